// SPDX-License-Identifier: Apache-2.0
#include "cli/text_position.h"

#include <algorithm>

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
// Counts newlines and characters and finds the last line start in a range of 8-bit or 16-bit text.
// On x86-64 the byte versions work on SIMD blocks and finish the remaining bytes one at a time;
// elsewhere, and for 16-bit text, plain loops give the same results. The newline counter is picked
// once at run time by what the processor supports, while the other SIMD helpers need only SSE2,
// which x86-64 guarantees.
#define MATCHPROOF_CLI_X86 1
#endif

namespace matchproof::cli {
namespace {

std::uint64_t countScalar(const char* begin, const char* end) {
  return static_cast<std::uint64_t>(std::count(begin, end, '\n'));
}

#if defined(MATCHPROOF_CLI_X86)
// Per 32-byte block, each byte lane of an accumulator subtracts -1 for a newline; before a lane
// can overflow (255 blocks), the lanes are summed into 64-bit counts. Four accumulators over
// 128 bytes a step keep the loads independent of each other.
__attribute__((target("avx2"))) std::uint64_t countAvx2(const char* begin, const char* end) {
  const __m256i newline = _mm256_set1_epi8('\n');
  const __m256i zero = _mm256_setzero_si256();
  __m256i sums = zero;
  while (end - begin >= 128) {
    // At most 255 steps, since a lane gains at most 1 per step and a byte holds no more than 255.
    // A range of 300 bytes takes 2 steps here (256 bytes), then one 32-byte block below, and
    // leaves 12 bytes to countScalar.
    const std::size_t steps =
        std::min<std::size_t>(255, static_cast<std::size_t>(end - begin) / 128);
    __m256i a = zero, b = zero, c = zero, d = zero;
    for (std::size_t i = 0; i < steps; ++i, begin += 128) {
      const auto* at = reinterpret_cast<const __m256i*>(begin);
      a = _mm256_sub_epi8(a, _mm256_cmpeq_epi8(_mm256_loadu_si256(at), newline));
      b = _mm256_sub_epi8(b, _mm256_cmpeq_epi8(_mm256_loadu_si256(at + 1), newline));
      c = _mm256_sub_epi8(c, _mm256_cmpeq_epi8(_mm256_loadu_si256(at + 2), newline));
      d = _mm256_sub_epi8(d, _mm256_cmpeq_epi8(_mm256_loadu_si256(at + 3), newline));
    }
    // The sum of absolute differences against zero adds each group of eight byte lanes into a
    // 64-bit lane, at most 8 * 255 = 2040 per group, so nothing is lost when the four accumulators
    // are added.
    sums = _mm256_add_epi64(
        sums,
        _mm256_add_epi64(_mm256_add_epi64(_mm256_sad_epu8(a, zero), _mm256_sad_epu8(b, zero)),
                         _mm256_add_epi64(_mm256_sad_epu8(c, zero), _mm256_sad_epu8(d, zero))));
  }
  // Fewer than 128 bytes remain, so at most three blocks follow and these lanes cannot overflow.
  __m256i lanes = zero;
  for (; end - begin >= 32; begin += 32) {
    lanes = _mm256_sub_epi8(
        lanes,
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(begin)), newline));
  }
  sums = _mm256_add_epi64(sums, _mm256_sad_epu8(lanes, zero));
  const std::uint64_t total = static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 0)) +
                              static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 1)) +
                              static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 2)) +
                              static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 3));
  return total + countScalar(begin, end);
}

// The bytes of whole 16-byte blocks from `begin` for which `match` (a compare giving -1 in a
// byte's lane) holds, counted in byte lanes that are summed before they can overflow (255
// blocks); `begin` is left at the first byte not counted.
template <typename Match>
std::uint64_t countLanesSse2(const char*& begin, const char* end, Match match) {
  std::uint64_t total = 0;
  while (end - begin >= 16) {
    const std::size_t blocks =
        std::min<std::size_t>(255, static_cast<std::size_t>(end - begin) / 16);
    __m128i lanes = _mm_setzero_si128();
    for (std::size_t i = 0; i < blocks; ++i, begin += 16) {
      lanes = _mm_sub_epi8(lanes, match(_mm_loadu_si128(reinterpret_cast<const __m128i*>(begin))));
    }
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    // The sums sit in the two 64-bit halves; the unpack moves the upper half down so that it can
    // be read too.
    total += static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
             static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  }
  return total;
}

std::uint64_t countSse2(const char* begin, const char* end) {
  const __m128i newline = _mm_set1_epi8('\n');
  const std::uint64_t total =
      countLanesSse2(begin, end, [&](__m128i bytes) { return _mm_cmpeq_epi8(bytes, newline); });
  return total + countScalar(begin, end);
}

// Continuation bytes (0x80..0xBF) are the signed bytes below -64.
std::uint64_t charactersSse2(const char* begin, const char* end) {
  // Taken before the count moves `begin`. The result is all bytes less the continuation bytes: C3
  // A9 0A has 3 bytes, one of them a continuation, so 2 characters.
  const std::uint64_t all = static_cast<std::uint64_t>(end - begin);
  const __m128i limit = _mm_set1_epi8(-64);
  std::uint64_t continuation =
      countLanesSse2(begin, end, [&](__m128i bytes) { return _mm_cmplt_epi8(bytes, limit); });
  for (; begin < end; ++begin) continuation += (static_cast<unsigned char>(*begin) & 0xC0) == 0x80;
  return all - continuation;
}

// Searches backwards in blocks, so the cost depends on the distance from `end` to the last
// newline, not on the length of the range.
const char* afterLastNewlineSse2(const char* begin, const char* end) {
  const __m128i newline = _mm_set1_epi8('\n');
  while (end - begin >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, newline)));
    // The highest set bit is the last newline of the block, and the result lies one past it. With
    // a newline only in byte 5 the mask is 0x20, the leading zeros are 26, and the result is end -
    // 16 + 6.
    if (mask != 0) return end - 16 + (32 - __builtin_clz(mask));
    end -= 16;
  }
  while (end > begin && end[-1] != '\n') --end;
  return end;
}

using CountFunction = std::uint64_t (*)(const char*, const char*);

CountFunction chooseCount() {
  __builtin_cpu_init();
  // The AVX2 version may run only after this check; on a processor without it, its instructions
  // would fault.
  return __builtin_cpu_supports("avx2") ? countAvx2 : countSse2;
}
#endif

}  // namespace

std::uint64_t countNewlines(const char* begin, const char* end) {
#if defined(MATCHPROOF_CLI_X86)
  // A function-local static, so the choice is made once, on the first call, even when threads race
  // to it.
  static const CountFunction count = chooseCount();
  return count(begin, end);
#else
  return countScalar(begin, end);
#endif
}

std::uint64_t countCharacters(const char* begin, const char* end) {
#if defined(MATCHPROOF_CLI_X86)
  return charactersSse2(begin, end);
#else
  std::uint64_t count = 0;
  for (; begin < end; ++begin) count += (static_cast<unsigned char>(*begin) & 0xC0) != 0x80;
  return count;
#endif
}

std::uint64_t countCharacters(const char16_t* begin, const char16_t* end) {
  std::uint64_t count = 0;
  // A surrogate pair such as D83D DE00 counts once, for its leading unit; an unpaired trailing
  // surrogate adds nothing.
  for (; begin < end; ++begin) count += (*begin & 0xFC00) != 0xDC00;
  return count;
}

const char* afterLastNewline(const char* begin, const char* end) {
#if defined(MATCHPROOF_CLI_X86)
  return afterLastNewlineSse2(begin, end);
#else
  while (end > begin && end[-1] != '\n') --end;
  return end;
#endif
}

const char16_t* afterLastNewline(const char16_t* begin, const char16_t* end) {
  while (end > begin && end[-1] != u'\n') --end;
  return end;
}

std::uint64_t countNewlines(const char16_t* begin, const char16_t* end) {
  return static_cast<std::uint64_t>(std::count(begin, end, u'\n'));
}

}  // namespace matchproof::cli
