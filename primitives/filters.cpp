// SPDX-License-Identifier: Apache-2.0
#include "primitives/primitives.h"

namespace matchproof {
namespace {

// 'A'..'Z' or 'a'..'z': setting bit 5 maps the upper-case range onto the lower-case one.
constexpr bool isAsciiLetter(char16_t c) noexcept {
  return static_cast<char16_t>((c | 0x20) - u'a') <= 25;
}

}  // namespace

// A filter takes its text by value and returns the kept units in order, in one pass and with no
// allocation. A text on the heap is filtered in its own buffer, which the result then takes
// over: each kept unit is written at the next free place, never ahead of the unit being read.
// An inline text is filtered straight into the result, which the caller's variable is (return
// value elision), so the units are written once and not moved again: filtering an inline text
// in place would leave a move of the freshly written units to the result, and reading them back
// a block at a time, before the unit-sized writes have reached the cache, stalls the processor
// (measured in docs/performance.md).
//
// Every unit is written and only kept ones advance the output, so the loop has no branch on the
// data, which separators scattered through a candidate would make unpredictable.
template <typename Keep>
WideString filter(WideString text, Keep keep) {
  WideString result;
  if (text.onHeap()) result = std::move(text);
  const char16_t* in = result.onHeap() ? result.data() : text.data();
  const std::size_t n = result.onHeap() ? result.size() : text.size();
  result.resize_and_overwrite(n, [in, n, keep](char16_t* out, std::size_t) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) kept += keep(in[i], out[kept]);
    return kept;
  });
  return result;
}

WideString keepDigits(WideString text) {
  return filter(std::move(text), [](char16_t c, char16_t& out) noexcept {
    out = c;
    return static_cast<std::size_t>(isDigit(c));
  });
}

WideString keepAlphanumerics(WideString text) {
  return filter(std::move(text), [](char16_t c, char16_t& out) noexcept {
    out = asciiUpper(c);
    return static_cast<std::size_t>(isDigit(c) || isAsciiLetter(c));
  });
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
