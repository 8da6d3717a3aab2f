// SPDX-License-Identifier: Apache-2.0
// The filters, checksum routines and calendar tests that the frame and the validators share.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "primitives/wide_string.h"

namespace matchproof {

inline constexpr std::int32_t VALID = 0;
inline constexpr std::int32_t INVALID = -1;

// Keeps the code units '0'..'9' of `text`, in order; everything else is dropped, including
// superscript digits and the digits of other scripts.
WideString keepDigits(WideString text);

// Keeps '0'..'9', 'a'..'z' and 'A'..'Z', in order, with the letters upper-cased. Accented and
// other non-ASCII letters are dropped.
WideString keepAlphanumerics(WideString text);

// Upper-cases 'a'..'z' (nothing else changes, no locale is consulted). A NUL ends the result.
WideString toUpperCopy(WideString text);

// The upper-casing used everywhere in the library: only 'a'..'z' change.
constexpr char16_t asciiUpper(char16_t c) noexcept {
  return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
}

// The digit and letter classes as the validators apply them: after keepDigits or
// keepAlphanumerics a digit is '0'..'9' and a letter 'A'..'Z', nothing else.
constexpr bool isDigit(char16_t c) noexcept {
  return c >= u'0' && c <= u'9';
}
constexpr bool isUpperLetter(char16_t c) noexcept {
  return c >= u'A' && c <= u'Z';
}

// The value of a digit or an upper-case letter: '0'..'9' count 0..9, 'A'..'Z' count 10..35
// (the code unit minus 55). Defined for those characters only, which is what keepDigits and
// keepAlphanumerics leave.
constexpr std::int32_t characterValue(char16_t c) noexcept {
  return c <= u'9' ? c - u'0' : c - 55;
}

// The value of the `count` digits ('0'..'9') of `text` from position `at`, read as one decimal
// number: a fixed field such as a month or a year. At most nine digits, so the value fits.
constexpr std::int32_t digitField(std::u16string_view text, std::size_t at,
                                  std::size_t count) noexcept {
  std::int32_t value = 0;
  for (std::size_t i = at; i < at + count; ++i) value = value * 10 + (text[i] - u'0');
  return value;
}

// The check digit that brings `sum` (not negative) up to a multiple of 10.
constexpr std::int32_t mod10CheckDigit(std::int64_t sum) noexcept {
  return static_cast<std::int32_t>((10 - sum % 10) % 10);
}

// The Luhn sum of `text`, digits and upper-case letters valued by characterValue: from the
// right, every second value (the rightmost not) is doubled, and the decimal digits of every
// term are added (a doubled 7 adds 1 + 4, a doubled 'M' = 22 adds 4 + 4). Over digits this is
// the Luhn sum of the number they spell.
std::int64_t luhnSum(std::u16string_view text) noexcept;

// The same over `length` code units of any width (the scanner reads bytes in place).
template <typename Unit>
constexpr std::int64_t luhnSum(const Unit* text, std::size_t length) noexcept {
  // 64 bits: a text of any length the exports accept cannot wrap the sum. Pairs from the
  // right: the first of each pair as it is, the second doubled; a term t below 100 has the
  // digit sum t - 9 * (t / 10). No branch depends on a character.
  const auto term = [](std::int64_t t) noexcept { return t - 9 * (t / 10); };
  const auto value = [&](std::size_t i) noexcept {
    return std::int64_t{characterValue(static_cast<char16_t>(text[i]))};
  };
  std::int64_t sum = 0;
  std::size_t i = length;
  for (; i >= 2; i -= 2) sum += term(value(i - 1)) + term(2 * value(i - 2));
  if (i == 1) sum += term(value(0));
  return sum;
}

// Luhn mod-10 test over a string of digits: VALID when the sum is a non-zero multiple of 10.
// The rightmost digit is not doubled. The string must come from keepDigits.
std::int32_t luhnCheck(const WideString& digits);

// The sum of each digit of `digits` times the weight of its place: the n-th weight belongs to
// the n-th digit. Digits past the last weight are not counted; a weight of 0 skips its place.
// The digits must come from keepDigits.
std::int64_t weightedDigitSum(std::u16string_view digits,
                              std::span<const std::int32_t> weights) noexcept;

// The value of the decimal number `digits` ('0'..'9' only) in 64 bits. Exact for up to 19
// digits, which covers every fixed-length field the validators read.
std::uint64_t decimalValue(std::u16string_view digits) noexcept;

// The remainder of the decimal number `digits` divided by `divisor`, computed in pieces of
// seven characters so that no intermediate value exceeds 32 bits. Each piece, with the
// previous remainder written in front of it, is read the way wcstol reads a base-10 number.
std::int32_t digitStringMod(WideString digits, std::int32_t divisor);

// Reads a signed decimal number the way wcstol does in base 10: leading white space
// (U+0009..U+000D, U+0020), one optional sign, then '0'..'9' up to the first other character.
// No digits give 0; values outside the 32-bit range are clamped to its ends.
std::int32_t readDecimal32(std::u16string_view text) noexcept;

// 1 for a leap year of the Gregorian calendar, 0 otherwise.
std::int32_t isLeapYear(std::int32_t year) noexcept;

// VALID when `day` exists in `month` (1..12) of `year`; the year only decides February.
std::int32_t checkDate(std::int32_t day, std::int32_t month, std::int32_t year) noexcept;

}  // namespace matchproof
