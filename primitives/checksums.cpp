// SPDX-License-Identifier: Apache-2.0
#include <algorithm>
#include <limits>

#include "primitives/primitives.h"

namespace matchproof {

std::int64_t luhnSum(std::u16string_view text) noexcept {
  return luhnSum(text.data(), text.size());
}

std::int32_t luhnCheck(const WideString& digits) {
  const std::int64_t sum = luhnSum(digits.view());
  if (sum == 0) return INVALID;
  return sum % 10 == 0 ? VALID : INVALID;
}

std::int64_t weightedDigitSum(std::u16string_view digits,
                              std::span<const std::int32_t> weights) noexcept {
  std::int64_t sum = 0;
  const std::size_t places = std::min(digits.size(), weights.size());
  for (std::size_t i = 0; i < places; ++i) sum += std::int64_t{digits[i] - u'0'} * weights[i];
  return sum;
}

std::uint64_t decimalValue(std::u16string_view digits) noexcept {
  std::uint64_t value = 0;
  for (const char16_t digit : digits) value = value * 10 + static_cast<std::uint64_t>(digit - u'0');
  return value;
}

std::int32_t readDecimal32(std::u16string_view text) noexcept {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  // Accumulate the magnitude, stopping its growth once it is past the 32-bit range.
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t magnitude = 0;
  for (; i < text.size() && isDigit(text[i]); ++i) {
    if (magnitude <= kLimit) magnitude = magnitude * 10 + (text[i] - u'0');
  }
  std::int64_t value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<std::int32_t>::max())
    return std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min())
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

std::int32_t digitStringMod(WideString digits, std::int32_t divisor) {
  if (divisor == 0) return 0;  // not a remainder; callers always pass 97 or 23
  // Digits only and a divisor of at most 100: a previous remainder has at most two digits, so
  // no piece read below exceeds nine digits and each is read exactly; the pieces then give
  // the plain remainder of the whole number, which is computed here directly, reducing only
  // when the 64-bit accumulator could overflow.
  if (divisor > 0 && divisor <= 100 &&
      std::all_of(digits.begin(), digits.end(), [](char16_t c) { return isDigit(c); })) {
    std::uint64_t value = 0;
    const auto d = static_cast<std::uint64_t>(divisor);
    for (char16_t c : digits) {
      value = value * 10 + static_cast<std::uint64_t>(c - u'0');
      if (value >= (std::uint64_t{1} << 59)) value %= d;
    }
    return static_cast<std::int32_t>(value % d);
  }
  std::size_t position = 0;
  std::size_t pieceLength = 7;
  std::int32_t remainder = 0;
  WideString piece;
  while (position < digits.size()) {
    if (position + pieceLength > digits.size()) pieceLength = digits.size() - position;
    piece.clear();
    if (remainder > 0) {
      // The previous remainder in plain decimal, no sign and no leading zeros.
      char16_t text[12];
      std::size_t n = 0;
      for (std::int32_t r = remainder; r > 0; r /= 10)
        text[n++] = static_cast<char16_t>(u'0' + r % 10);
      while (n > 0) piece.push_back(text[--n]);
    }
    piece.append(digits.substr(position, pieceLength));
    remainder = readDecimal32(piece.view()) % divisor;
    position += pieceLength;
  }
  return remainder;
}

}  // namespace matchproof
