// SPDX-License-Identifier: Apache-2.0
#include "scan/simd.h"

#include <cstdint>

#if defined(MATCHPROOF_SCAN_AVX2)
#include <immintrin.h>
#endif

namespace matchproof::scan {

// Finds the first ASCII digit at or after an index, in bytes or 16-bit units, and picks the widest
// vector level the processor can run. Each search tests whole blocks while they fit before n, then
// hands the rest to the next narrower form: AVX2 to SSE2, SSE2 to the scalar loop. All forms
// therefore give the same index, or n when no digit is left.
std::size_t findDigitScalar(const unsigned char* s, std::size_t i, std::size_t n) noexcept {
  while (i < n && static_cast<unsigned>(s[i] - '0') >= 10u) ++i;
  return i;
}

// The cast to unsigned makes one compare test both ends of the range: '/' gives 47 - 48, which
// wraps to a huge value and fails like ':' (10) does.
std::size_t findDigitScalar(const char16_t* s, std::size_t i, std::size_t n) noexcept {
  while (i < n && static_cast<unsigned>(s[i] - u'0') >= 10u) ++i;
  return i;
}

#if defined(MATCHPROOF_SCAN_SSE2)

// Bytes '0'..'9': subtracting '0' + 128 maps them to -128..-119, the only values below -118.
std::size_t findDigitSse2(const unsigned char* s, std::size_t i, std::size_t n) noexcept {
  const __m128i bias = _mm_set1_epi8(static_cast<char>(-('0' + 128)));
  const __m128i limit = _mm_set1_epi8(static_cast<char>(-118));
  // Only whole blocks inside the text are loaded, so nothing at or past n is read; up to 15 bytes
  // remain for the scalar loop.
  while (i + 16 <= n) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i d = _mm_cmplt_epi8(_mm_add_epi8(v, bias), limit);
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(d));
    // The zero test must come first, since __builtin_ctz(0) is undefined.
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
    i += 16;
  }
  return findDigitScalar(s, i, n);
}

std::size_t findDigitSse2(const char16_t* s, std::size_t i, std::size_t n) noexcept {
  // The byte trick at 16 bits: '0' maps to -32768 and '9' to -32759, while ':' lands on -32758 and
  // fails the strict compare.
  const __m128i bias = _mm_set1_epi16(static_cast<short>(-('0' + 32768)));
  const __m128i limit = _mm_set1_epi16(static_cast<short>(-32758));
  while (i + 8 <= n) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i d = _mm_cmplt_epi16(_mm_add_epi16(v, bias), limit);
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(d));
    // The byte mask holds two bits per unit, hence the halving: a first digit in unit 3 sets bits
    // 6 and 7, and 6 / 2 = 3.
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask)) / 2;
    i += 8;
  }
  return findDigitScalar(s, i, n);
}

#endif

#if defined(MATCHPROOF_SCAN_AVX2)

__attribute__((target("avx2"))) std::size_t findDigitAvx2(const unsigned char* s, std::size_t i,
                                                          std::size_t n) noexcept {
  const __m256i bias = _mm256_set1_epi8(static_cast<char>(-('0' + 128)));
  const __m256i limit = _mm256_set1_epi8(static_cast<char>(-118));
  while (i + 64 <= n) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 32));
    // AVX2 has no less-than compare for bytes, so the operands are swapped: limit > value.
    const __m256i da = _mm256_cmpgt_epi8(limit, _mm256_add_epi8(a, bias));
    const __m256i db = _mm256_cmpgt_epi8(limit, _mm256_add_epi8(b, bias));
    if (!_mm256_testz_si256(_mm256_or_si256(da, db), _mm256_or_si256(da, db))) {
      // Each half goes through uint32_t so that a set top bit is not sign-extended over the other
      // half. A first digit at byte 5 of b gives bit 37.
      const std::uint64_t mask =
          static_cast<std::uint32_t>(_mm256_movemask_epi8(da)) |
          (static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(db))) << 32);
      return i + static_cast<std::size_t>(__builtin_ctzll(mask));
    }
    i += 64;
  }
  return findDigitSse2(s, i, n);
}

__attribute__((target("avx2"))) std::size_t findDigitAvx2(const char16_t* s, std::size_t i,
                                                          std::size_t n) noexcept {
  const __m256i bias = _mm256_set1_epi16(static_cast<short>(-('0' + 32768)));
  const __m256i limit = _mm256_set1_epi16(static_cast<short>(-32758));
  while (i + 16 <= n) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    const __m256i d = _mm256_cmpgt_epi16(limit, _mm256_add_epi16(v, bias));
    const unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(d));
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask)) / 2;
    i += 16;
  }
  return findDigitSse2(s, i, n);
}

#endif

SimdLevel detectSimd() noexcept {
#if defined(MATCHPROOF_SCAN_AVX2)
  // Must precede the unconditional SSE2 return. The AVX2 functions are compiled for that
  // instruction set whatever the build targets, so only a run-time test allows calling them.
  if (__builtin_cpu_supports("avx2")) return SimdLevel::kAvx2;
#endif
#if defined(MATCHPROOF_SCAN_SSE2)
  return SimdLevel::kSse2;
#else
  return SimdLevel::kScalar;
#endif
}

const char* simdName(SimdLevel level) noexcept {
  switch (level) {
    case SimdLevel::kAvx2:
      return "avx2";
    case SimdLevel::kSse2:
      return "sse2";
    default:
      return "scalar";
  }
}

}  // namespace matchproof::scan
