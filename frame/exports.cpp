// SPDX-License-Identifier: Apache-2.0
// The two exported functions. Nothing may escape them but a result code: a null pointer the
// contract forbids and memory exhaustion both give -1.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "frame/catalogue.h"
#include "frame/registry.h"
#include "matchproof/matchproof.h"
#include "primitives/block_reads.h"

namespace {

static_assert(sizeof(matchproof_char) == sizeof(char16_t), "wide characters are 16-bit");

// The caller's NUL-terminated text as a view of 16-bit code units.
std::u16string_view callerText(const matchproof_char* text) noexcept {
  const auto* units = reinterpret_cast<const char16_t*>(text);
  std::size_t length = 0;
  while (units[length] != 0) ++length;
  return {units, length};
}

constexpr std::size_t kNotCopied = static_cast<std::size_t>(-1);

// Unit by unit up to the NUL: the length, or kNotCopied when the text is longer than `capacity`.
std::size_t copyByUnits(const char16_t* units, char16_t* out, std::size_t capacity) noexcept {
  for (std::size_t n = 0; n < capacity; ++n) {
    if (units[n] == 0) return n;
    out[n] = units[n];
  }
  return kNotCopied;
}

#if defined(MATCHPROOF_BLOCK_READS)
// Block by block: the text's first unit is in lane kShift of the aligned block `blocks[0]`; each
// output block of eight units joins the upper lanes of one block and the lower lanes of the
// next. A block is read only when the one before it held no NUL of the text, so the text goes on
// into it. `out` has room for `capacity` units, a multiple of eight; units past the NUL may be
// written there. The length, or kNotCopied when the text is longer than `capacity`.
template <int kShift>
std::size_t copyByBlocks(const __m128i* blocks, char16_t* out, std::size_t capacity) noexcept {
  const __m128i zero = _mm_setzero_si128();
  __m128i block = _mm_load_si128(blocks);
  const int first = _mm_movemask_epi8(_mm_cmpeq_epi16(block, zero)) & (0xFFFF << (2 * kShift));
  if (first != 0) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_srli_si128(block, 2 * kShift));
    return static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(first)) / 2 - kShift);
  }
  for (std::size_t k = 0; 8 * k + 8 <= capacity; ++k) {
    const __m128i next = _mm_load_si128(blocks + k + 1);
    const __m128i joined =
        _mm_or_si128(_mm_srli_si128(block, 2 * kShift), _mm_slli_si128(next, 16 - 2 * kShift));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * k), joined);
    const int nul = _mm_movemask_epi8(_mm_cmpeq_epi16(next, zero));
    if (nul != 0) {
      const std::size_t n = 8 * k + 8 - kShift +
                            static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(nul)) / 2);
      if (n <= 8 * k + 8) return n;
      if (8 * k + 16 > capacity) return kNotCopied;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * k + 8),
                       _mm_srli_si128(next, 2 * kShift));
      return n;
    }
    block = next;
  }
  return kNotCopied;
}

std::size_t copyCallerUnits(const char16_t* units, char16_t* out, std::size_t capacity) noexcept {
  const auto address = reinterpret_cast<std::uintptr_t>(units);
  if ((address & 1) != 0) return copyByUnits(units, out, capacity);
  const auto* blocks = reinterpret_cast<const __m128i*>(address & ~std::uintptr_t{15});
  switch ((address & 15) >> 1) {
    case 0:
      return copyByBlocks<0>(blocks, out, capacity);
    case 1:
      return copyByBlocks<1>(blocks, out, capacity);
    case 2:
      return copyByBlocks<2>(blocks, out, capacity);
    case 3:
      return copyByBlocks<3>(blocks, out, capacity);
    case 4:
      return copyByBlocks<4>(blocks, out, capacity);
    case 5:
      return copyByBlocks<5>(blocks, out, capacity);
    case 6:
      return copyByBlocks<6>(blocks, out, capacity);
    default:
      return copyByBlocks<7>(blocks, out, capacity);
  }
}
#else
std::size_t copyCallerUnits(const char16_t* units, char16_t* out, std::size_t capacity) noexcept {
  return copyByUnits(units, out, capacity);
}
#endif

// The caller's NUL-terminated text as a WideString, copied in one pass: up to the inline
// capacity the units go straight into the string while the NUL is sought; only a longer text is
// measured first and then copied to the heap.
matchproof::WideString callerCopy(const matchproof_char* text) {
  const auto* units = reinterpret_cast<const char16_t*>(text);
  matchproof::WideString copy;
  bool complete = false;
  static_assert(matchproof::WideString::kInlineCapacity % 8 == 0);
  copy.resize_and_overwrite(matchproof::WideString::kInlineCapacity,
                            [units, &complete](char16_t* out, std::size_t capacity) {
                              const std::size_t n = copyCallerUnits(units, out, capacity);
                              complete = n != kNotCopied;
                              return complete ? n : 0;
                            });
  if (!complete) copy = matchproof::WideString(callerText(text));
  return copy;
}

// The catalogue, built once: the registry does not change after it is filled. A function-local
// static, so the building is thread-safe and happens once; if it throws (memory exhaustion), the
// call reports -1 and the next call tries again.
const std::u16string& catalogueText() {
  static const std::u16string text = matchproof::buildCatalogue(matchproof::validatorRegistry());
  return text;
}

}  // namespace

extern "C" MATCHPROOF_API int32_t getRegExValidatorsList(int32_t capacityChars,
                                                         matchproof_char* buffer,
                                                         int32_t* requiredChars) {
  if (requiredChars == nullptr) return -1;
  try {
    const std::u16string& catalogue = catalogueText();
    if (catalogue.size() >= static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
      return -1;
    }
    // A positive capacity with a null buffer breaks the contract: nothing can be written, but
    // the size is still reported, as on every call.
    if (capacityChars > 0 && buffer != nullptr) {
      std::fill_n(buffer, capacityChars, matchproof_char{0});
    }
    const auto required = static_cast<int32_t>(catalogue.size() + 1);
    *requiredChars = required;
    if (capacityChars < required || buffer == nullptr) return -1;
    // c_str() ends with the NUL, so exactly `required` code units are copied.
    std::copy_n(catalogue.c_str(), required, reinterpret_cast<char16_t*>(buffer));
    return 0;
  } catch (...) {
    return -1;
  }
}

extern "C" MATCHPROOF_API int32_t validateRegularExperssion(const matchproof_char* guid,
                                                            const matchproof_char* text) {
  if (guid == nullptr || text == nullptr) return -1;
  try {
    matchproof::IRegExValidator* validator =
        matchproof::findValidator(reinterpret_cast<const char16_t*>(guid));
    if (validator == nullptr) return -1;
    return validator->validate(callerCopy(text));
  } catch (...) {
    return -1;
  }
}
