// SPDX-License-Identifier: Apache-2.0
#include "primitives/primitives.h"

namespace matchproof {
namespace {

// 'A'..'Z' or 'a'..'z': setting bit 5 maps the upper-case range onto the lower-case one.
constexpr bool isAsciiLetter(char16_t c) noexcept {
  return static_cast<char16_t>((c | 0x20) - u'a') <= 25;
}

}  // namespace

// The filters work in place on the string they were given: each kept unit is written at the
// next free place, which never lies ahead of the unit being read, so one pass and no second
// buffer do. Every unit is written and only kept ones advance the output, so the loop has no
// branch on the data, which separators scattered through a candidate would make unpredictable.

WideString keepDigits(WideString text) {
  char16_t* units = text.data();
  const std::size_t n = text.size();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t c = units[i];
    units[kept] = c;
    kept += isDigit(c);
  }
  text.truncate(kept);
  return text;
}

WideString keepAlphanumerics(WideString text) {
  char16_t* units = text.data();
  const std::size_t n = text.size();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t c = units[i];
    units[kept] = asciiUpper(c);
    kept += isDigit(c) || isAsciiLetter(c);
  }
  text.truncate(kept);
  return text;
}

WideString toUpperCopy(WideString text) {
  char16_t* units = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
  for (; i < n && units[i] != 0; ++i) units[i] = asciiUpper(units[i]);
  text.truncate(i);
  return text;
}

}  // namespace matchproof
