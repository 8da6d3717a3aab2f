// SPDX-License-Identifier: Apache-2.0
#include "frame/registry.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include "primitives/block_reads.h"

namespace matchproof {
namespace {

// An index over the registry's keys, built once from the filled registry and only read
// afterwards. It finds the same validator as an exact find in the registry, without an
// upper-cased copy of the GUID: the second and third code units choose a bucket, and the key
// there is compared with the whole GUID, letter case aside, unit for unit up to the GUID's NUL.
class GuidIndex {
 public:
  // Every key is a GUID in braces: 38 code units.
  static constexpr std::size_t kGuidLength = 38;

  explicit GuidIndex(const ValidatorRegistry& registry) {
    if (registry.size() > kMaxEntries) throw std::length_error("too many validators to index");
    entries_.reserve(registry.size());
    for (const auto& [key, validator] : registry) {
      if (key.size() != kGuidLength) throw std::invalid_argument("a GUID key of another length");
      Entry& entry = entries_.emplace_back();
      std::copy(key.begin(), key.end(), entry.units + kPad);
      entry.validator = validator;
      // Buckets chain their entries; a later entry goes in front, which changes nothing, since
      // keys are unique.
      std::uint8_t& first = buckets_[bucket(key[1], key[2])];
      entry.next = first;
      first = static_cast<std::uint8_t>(entries_.size());
    }
  }

  // `guid` is NUL-terminated.
  IRegExValidator* find(const char16_t* guid) const noexcept {
#if defined(MATCHPROOF_BLOCK_READS)
    if ((reinterpret_cast<std::uintptr_t>(guid) & 1) == 0) return findByBlocks(guid);
#endif
    return findByUnits(guid);
  }

 private:
  static constexpr std::size_t kMaxEntries = 255;  // entry numbers are bytes, 0 ends a chain
  // A key is stored with room on either side, so that a block of eight units can be read at
  // any offset from -7 to 38 + 7 around it (the padding is never compared).
  static constexpr std::size_t kPad = 8;
  struct Entry {
    char16_t units[kPad + kGuidLength + 1 + 2 * kPad] = {};  // the key, then its NUL
    IRegExValidator* validator = nullptr;
    std::uint8_t next = 0;  // the next entry of the bucket, plus 1; 0 ends the chain
  };

  // The bucket of a key by its second and third units, both hex digits in a registered GUID.
  // The low five bits keep digits and letters apart and are the same for either case of a
  // letter, so the caller's GUID needs no upper-casing to choose it.
  static std::size_t bucket(char16_t second, char16_t third) noexcept {
    return static_cast<std::size_t>((second & 0x1F) << 5 | (third & 0x1F));
  }

  // Unit by unit: each unit of the GUID is read once, up to the first that differs from the
  // key, which is at the latest its NUL (the key's units are not 0, the unit after them is).
  IRegExValidator* findByUnits(const char16_t* guid) const noexcept {
    const char16_t u0 = guid[0];
    if (u0 == 0) return nullptr;
    const char16_t u1 = guid[1];
    if (u1 == 0) return nullptr;
    const char16_t u2 = guid[2];
    for (std::uint8_t e = buckets_[bucket(u1, u2)]; e != 0; e = entries_[e - 1].next) {
      const Entry& entry = entries_[e - 1];
      const char16_t* key = entry.units + kPad;
      if (asciiUpper(u0) != key[0] || asciiUpper(u1) != key[1] || asciiUpper(u2) != key[2]) {
        continue;
      }
      std::size_t i = 3;
      while (i <= kGuidLength && asciiUpper(guid[i]) == key[i]) ++i;
      if (i > kGuidLength) return entry.validator;
    }
    return nullptr;
  }

#if defined(MATCHPROOF_BLOCK_READS)
  // Block by block: the GUID's units 0..38 (38 is its NUL when it matches) are compared with
  // the key eight at a time, in the aligned blocks that hold them. A block is read only when
  // every unit of the GUID before it matched a key unit, none of which is 0, so the GUID goes
  // on into that block: each block read holds a unit of the GUID. Each unit is read once by
  // the blocks; units 1 and 2 are read once more for the bucket.
  IRegExValidator* findByBlocks(const char16_t* guid) const noexcept {
    const auto address = reinterpret_cast<std::uintptr_t>(guid);
    const std::size_t shift = (address & 15) >> 1;  // the GUID's first unit's lane in block 0
    const auto* blocks = reinterpret_cast<const __m128i*>(address - 2 * shift);
    const std::size_t count = (shift + kGuidLength + 1 + 7) / 8;  // blocks holding units 0..38
    __m128i folded[6] = {};
    std::size_t read = 0;
    auto readBlock = [&](std::size_t j) noexcept {
      folded[j] = upperCased(_mm_load_si128(blocks + j));
      read = j + 1;
    };
    // Units 1 and 2 choose the bucket. They are read on their own, beside block 0, so that
    // the choice does not wait for the block (measured: taking them out of the block through
    // memory costs more than reading them again); when the GUID ends before them, it matches
    // no key, and the block compare below says so without reading past the NUL.
    readBlock(0);
    const char16_t u1 = guid[1 - (guid[0] == 0)];  // unit 0 when the GUID is empty
    const char16_t u2 = u1 == 0 || guid[0] == 0 ? char16_t{0} : guid[2];
    const std::size_t b = bucket(u1, u2);

    for (std::uint8_t e = buckets_[b]; e != 0; e = entries_[e - 1].next) {
      const Entry& entry = entries_[e - 1];
      // The key's units lined up with the lanes of the GUID's blocks.
      const char16_t* key = entry.units + kPad - shift;
      std::size_t j = 0;
      for (; j < count; ++j) {
        if (j == read) readBlock(j);
        const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key + 8 * j));
        const int equal = _mm_movemask_epi8(_mm_cmpeq_epi16(folded[j], k));
        if ((~equal & kWindows[shift][j]) != 0) break;
      }
      if (j == count) return entry.validator;
    }
    return nullptr;
  }

  // 'a'..'z' in each lane become 'A'..'Z'; code units from 0x8000 compare as negative and stay.
  static __m128i upperCased(__m128i units) noexcept {
    const __m128i lower = _mm_and_si128(_mm_cmpgt_epi16(units, _mm_set1_epi16(u'a' - 1)),
                                        _mm_cmplt_epi16(units, _mm_set1_epi16(u'z' + 1)));
    return _mm_sub_epi16(units, _mm_and_si128(lower, _mm_set1_epi16(0x20)));
  }

  // For each lane of the GUID's first unit (0..7) and each block (0..5), the bits of
  // _mm_movemask_epi8 that belong to units 0..38 of the GUID.
  static constexpr std::array<std::array<int, 6>, 8> kWindows = [] {
    std::array<std::array<int, 6>, 8> windows{};
    for (std::size_t shift = 0; shift < 8; ++shift) {
      for (std::size_t j = 0; j < 6; ++j) {
        for (std::size_t lane = 0; lane < 8; ++lane) {
          const std::size_t unit = 8 * j + lane;  // counted from the block start
          if (unit >= shift && unit - shift <= kGuidLength) windows[shift][j] |= 3 << (2 * lane);
        }
      }
    }
    return windows;
  }();
#endif

  std::vector<Entry> entries_;
  std::array<std::uint8_t, 1024> buckets_{};  // the first entry of each bucket, plus 1
};

// The registry and its index, filled together exactly once.
struct Registered {
  ValidatorRegistry registry;
  GuidIndex index;
};

const Registered& registered() {
  // A function-local static: construction is thread-safe and happens once; if it throws, the
  // next call runs it again.
  static const Registered instance = [] {
    ValidatorRegistry filled;
    registerValidators(filled);
    GuidIndex index(filled);
    return Registered{std::move(filled), std::move(index)};
  }();
  return instance;
}

}  // namespace

void registerValidators(ValidatorRegistry& registry) {
  for (const Registration& entry : registrationTable()) {
    IRegExValidator& validator = entry.object();
    registry.insert_or_assign(toUpperCopy(validator.getGuid()).str(), &validator);
  }
}

const ValidatorRegistry& validatorRegistry() {
  return registered().registry;
}

IRegExValidator* findValidator(std::u16string_view guid) {
  // Up to the first NUL, as the NUL-terminated form reads it; only 38 units can match.
  guid = guid.substr(0, guid.find(u'\0'));
  if (guid.size() != GuidIndex::kGuidLength) return nullptr;
  // Aligned and a whole number of blocks long, so the block reads stay inside it.
  alignas(16) char16_t terminated[48] = {};
  std::copy(guid.begin(), guid.end(), terminated);
  return registered().index.find(terminated);
}

IRegExValidator* findValidator(const char16_t* nulTerminated) {
  return registered().index.find(nulTerminated);
}

}  // namespace matchproof
