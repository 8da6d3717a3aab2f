// SPDX-License-Identifier: Apache-2.0
// The skip to the next anchor: the first ASCII digit at or after a position. Every shape holds
// a digit within its first four characters, so text without digits is passed over at the speed
// of a vector compare. AVX2 and SSE2 versions are chosen at run time; the scalar one runs
// everywhere else (and when asked for, so that tests cover it).
#pragma once

#include <cstddef>

namespace matchproof::scan {

enum class SimdLevel { kScalar = 0, kSse2 = 1, kAvx2 = 2 };

// The best level this processor supports.
SimdLevel detectSimd() noexcept;
const char* simdName(SimdLevel level) noexcept;

using FindDigit8 = std::size_t (*)(const unsigned char* s, std::size_t i, std::size_t n) noexcept;
using FindDigit16 = std::size_t (*)(const char16_t* s, std::size_t i, std::size_t n) noexcept;

// The index of the first digit in s[i, n), or n.
FindDigit8 findDigit8(SimdLevel level) noexcept;
FindDigit16 findDigit16(SimdLevel level) noexcept;

}  // namespace matchproof::scan
