// SPDX-License-Identifier: Apache-2.0
#include "primitives/primitives.h"

namespace matchproof {
namespace {

// 'A'..'Z' or 'a'..'z': setting bit 5 maps the upper-case range onto the lower-case one.
constexpr bool isAsciiLetter(char16_t c) noexcept {
  return static_cast<char16_t>((c | 0x20) - u'a') <= 25;
}

}  // namespace

// The filters write every unit to the result and advance past kept ones only, so the loop has
// no branch on the data, which separators scattered through a candidate would make
// unpredictable.

WideString keepDigits(WideString text) {
  WideString result;
  result.resize_and_overwrite(text.size(), [&text](char16_t* out, std::size_t n) {
    const char16_t* in = text.data();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const char16_t c = in[i];
      out[kept] = c;
      kept += isDigit(c);
    }
    return kept;
  });
  return result;
}

WideString keepAlphanumerics(WideString text) {
  WideString result;
  result.resize_and_overwrite(text.size(), [&text](char16_t* out, std::size_t n) {
    const char16_t* in = text.data();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const char16_t c = in[i];
      out[kept] = asciiUpper(c);
      kept += isDigit(c) || isAsciiLetter(c);
    }
    return kept;
  });
  return result;
}

WideString toUpperCopy(WideString text) {
  text.resize_and_overwrite(text.size(), [](char16_t* units, std::size_t n) {
    std::size_t i = 0;
    for (; i < n && units[i] != 0; ++i) units[i] = asciiUpper(units[i]);
    return i;
  });
  return text;
}

}  // namespace matchproof
