// SPDX-License-Identifier: Apache-2.0
// The scanner's one way of using vector instructions. A level (scalar, SSE2, AVX2) is chosen
// once, when the scanner is built (detectSimd(), or a lower level asked for so that tests cover
// the others), and every loop that has a vector form is a template on that level:
// withSimdLevel() enters the engine instantiated for the level, so no test of the level and no
// call through a pointer is left inside the loops.
//
// What the compiler can emit is decided here only: the SSE2 forms where it targets SSE2 (all of
// x86-64), the AVX2 form of the digit skip with a function attribute, compiled for AVX2 alone
// and called only at that level. Elsewhere every level runs as the scalar one.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#define MATCHPROOF_SCAN_SSE2 1
#include <emmintrin.h>
#endif
#if defined(MATCHPROOF_SCAN_SSE2) && (defined(__GNUC__) || defined(__clang__))
#define MATCHPROOF_SCAN_AVX2 1
#endif

namespace matchproof::scan {

enum class SimdLevel { kScalar = 0, kSse2 = 1, kAvx2 = 2 };

// The best level this processor supports, among those compiled.
SimdLevel detectSimd() noexcept;
const char* simdName(SimdLevel level) noexcept;

// Whether code of `level` on units of type Ch takes the 16-unit vector forms below (bytes only:
// 16-bit text has a vector digit skip and scalar loops elsewhere).
template <SimdLevel level, typename Ch>
inline constexpr bool kVector16 =
#if defined(MATCHPROOF_SCAN_SSE2)
    level != SimdLevel::kScalar && sizeof(Ch) == 1;
#else
    false;
#endif

// Calls f.template operator()<L>() with L the level that `level` names, or the scalar level
// when that one is not compiled: the one place where a level chosen at run time becomes the
// level of a template.
template <typename F>
decltype(auto) withSimdLevel(SimdLevel level, F&& f) {
#if defined(MATCHPROOF_SCAN_AVX2)
  if (level == SimdLevel::kAvx2) return f.template operator()<SimdLevel::kAvx2>();
#endif
#if defined(MATCHPROOF_SCAN_SSE2)
  if (level == SimdLevel::kSse2) return f.template operator()<SimdLevel::kSse2>();
#endif
  (void)level;
  return f.template operator()<SimdLevel::kScalar>();
}

// The digit skip, to the next anchor: the index of the first ASCII digit in s[i, n), or n.
// Every shape holds a digit within its first few characters, so text without digits is passed
// over at the speed of a vector compare.
std::size_t findDigitScalar(const unsigned char* s, std::size_t i, std::size_t n) noexcept;
std::size_t findDigitScalar(const char16_t* s, std::size_t i, std::size_t n) noexcept;
#if defined(MATCHPROOF_SCAN_SSE2)
std::size_t findDigitSse2(const unsigned char* s, std::size_t i, std::size_t n) noexcept;
std::size_t findDigitSse2(const char16_t* s, std::size_t i, std::size_t n) noexcept;
#endif
#if defined(MATCHPROOF_SCAN_AVX2)
std::size_t findDigitAvx2(const unsigned char* s, std::size_t i, std::size_t n) noexcept;
std::size_t findDigitAvx2(const char16_t* s, std::size_t i, std::size_t n) noexcept;
#endif

template <SimdLevel level, typename Ch>
std::size_t findDigit(const Ch* s, std::size_t i, std::size_t n) noexcept {
#if defined(MATCHPROOF_SCAN_AVX2)
  if constexpr (level == SimdLevel::kAvx2) return findDigitAvx2(s, i, n);
#endif
#if defined(MATCHPROOF_SCAN_SSE2)
  if constexpr (level != SimdLevel::kScalar) return findDigitSse2(s, i, n);
#endif
  return findDigitScalar(s, i, n);
}

// The 16-byte masks of the vector forms: bit k describes byte k of the 16 at `at`. Only code
// for which kVector16 holds calls them.
#if defined(MATCHPROOF_SCAN_SSE2)
namespace simd {

inline __m128i load16(const unsigned char* at) noexcept {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}
inline unsigned mask(__m128i bytes) noexcept {
  return static_cast<unsigned>(_mm_movemask_epi8(bytes));
}

// Bit k set when byte k is an ASCII digit.
inline unsigned digits16(const unsigned char* at) noexcept {
  const __m128i v = load16(at);
  const __m128i d = _mm_sub_epi8(v, _mm_set1_epi8('0'));
  return mask(_mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d));
}

// Bit k set when byte k is an ASCII letter or digit.
inline unsigned alnum16(const unsigned char* at) noexcept {
  const __m128i v = load16(at);
  const __m128i d = _mm_sub_epi8(v, _mm_set1_epi8('0'));
  const __m128i l = _mm_sub_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
  return mask(_mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d),
                           _mm_cmpeq_epi8(_mm_min_epu8(l, _mm_set1_epi8(25)), l)));
}

// Bit k set when byte k is an ASCII letter or a byte outside ASCII (where a word may start).
inline unsigned word16(const unsigned char* at) noexcept {
  const __m128i v = load16(at);
  const __m128i l = _mm_sub_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
  const __m128i letter = _mm_cmpeq_epi8(_mm_min_epu8(l, _mm_set1_epi8(25)), l);
  return mask(_mm_or_si128(letter, v));
}

// Bit k set when byte k lies outside ASCII.
inline unsigned nonAscii16(const unsigned char* at) noexcept {
  return mask(load16(at));
}

// Bit k set when byte k is `c`.
inline unsigned equal16(const unsigned char* at, unsigned char c) noexcept {
  return mask(_mm_cmpeq_epi8(load16(at), _mm_set1_epi8(static_cast<char>(c))));
}

}  // namespace simd
#else
// The same masks without vector instructions, so that the vector forms compile everywhere (no
// level runs them here: kVector16 is false).
namespace simd {

template <typename Test>
unsigned bits16(const unsigned char* at, Test test) noexcept {
  unsigned bits = 0;
  for (unsigned k = 0; k < 16; ++k) bits |= (test(at[k]) ? 1u : 0u) << k;
  return bits;
}
inline unsigned digits16(const unsigned char* at) noexcept {
  return bits16(at, [](unsigned c) { return c - '0' < 10u; });
}
inline unsigned alnum16(const unsigned char* at) noexcept {
  return bits16(at, [](unsigned c) { return c - '0' < 10u || ((c | 0x20u) - 'a') < 26u; });
}
inline unsigned word16(const unsigned char* at) noexcept {
  return bits16(at, [](unsigned c) { return c >= 0x80 || ((c | 0x20u) - 'a') < 26u; });
}
inline unsigned nonAscii16(const unsigned char* at) noexcept {
  return bits16(at, [](unsigned c) { return c >= 0x80; });
}
inline unsigned equal16(const unsigned char* at, unsigned char c) noexcept {
  return bits16(at, [c](unsigned u) { return u == c; });
}

}  // namespace simd
#endif

}  // namespace matchproof::scan
