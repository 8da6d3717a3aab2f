// SPDX-License-Identifier: Apache-2.0
#include "frame/registry.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace matchproof {
namespace {

// A hash index over the registry's keys, built once from the filled registry and only read
// afterwards. It finds the same validator as an exact find in the registry, without building
// an upper-cased copy of the GUID and without a chain of string comparisons: the first few
// code units of the GUID, upper-cased, choose a slot, and the key there must then match the
// whole GUID, letter case aside, up to the GUID's end.
class RegistryIndex {
 public:
  explicit RegistryIndex(const ValidatorRegistry& registry) {
    std::vector<std::pair<std::uint64_t, Slot>> keys;
    for (const auto& [key, validator] : registry) {
      // A key that does not fit cannot be indexed; the registry lookup stays its fallback.
      if (key.size() > kMaxKeyLength) {
        overflow_ = true;
        continue;
      }
      Slot s;
      s.length = key.size();
      s.validator = validator;
      for (std::size_t i = 0; i < key.size(); ++i) {
        // Bit 5 set on both sides folds 'a'..'z' onto 'A'..'Z' for letter units only: a GUID
        // unit matches a letter key unit when (unit | 0x20) equals the key unit with bit 5 set,
        // which only the two cases of that letter do, and any other key unit exactly.
        const char16_t k = key[i];
        s.fold[i] = isUpperLetter(k) ? 0x20 : 0;
        s.folded[i] = static_cast<char16_t>(k | s.fold[i]);
      }
      keys.push_back({hashUnits(key.data(), key.size()), s});
    }
    // Choose the seed of the slot function so that every key has a slot of its own, which
    // makes every lookup of a registered GUID a single probe; linear probing still copes
    // should no seed among those tried separate them all.
    for (std::uint64_t attempt = 0; attempt < 4096; ++attempt) {
      const std::uint64_t seed = attempt * 0x632BE59BD9B4E019ULL;
      std::array<bool, kSlots> taken{};
      bool distinct = true;
      for (const auto& [units, slot] : keys) {
        bool& t = taken[mix(units, seed)];
        distinct = distinct && !t;
        t = true;
      }
      if (distinct) {
        seed_ = seed;
        break;
      }
    }
    for (const auto& [units, s] : keys) {
      std::size_t slot = mix(units, seed_);
      while (slots_[slot].validator != nullptr) slot = (slot + 1) & kMask;
      slots_[slot] = s;
    }
  }

  // True when some key was too long for the index and lookups must also ask the registry.
  bool incomplete() const noexcept { return overflow_; }

  // `unitAt(i)` yields the i-th code unit of the GUID, or 0 at and past its end; it is never
  // asked for a unit past the first 0 it returned.
  template <typename UnitAt>
  IRegExValidator* find(UnitAt unitAt) const noexcept {
    std::uint64_t h = 0;
    for (std::size_t n = 0; n < kHashedUnits; ++n) {
      const char16_t c = unitAt(n);
      if (c == 0) break;
      h = (h << 13) ^ (h >> 51) ^ asciiUpper(c);
    }
    for (std::size_t slot = mix(h, seed_);; slot = (slot + 1) & kMask) {
      const Slot& s = slots_[slot];
      if (s.validator == nullptr) return nullptr;
      if (matches(s, unitAt)) return s.validator;
    }
  }

 private:
  static constexpr std::size_t kMaxKeyLength = 48;
  struct Slot {
    std::size_t length = 0;
    IRegExValidator* validator = nullptr;
    char16_t fold[kMaxKeyLength] = {};
    char16_t folded[kMaxKeyLength] = {};
  };

  // Keys hold no NUL, so a GUID unit of 0 (its end) never matches a key unit: the scan stops
  // at the first difference and never reads past the GUID's end.
  template <typename UnitAt>
  static bool matches(const Slot& s, UnitAt unitAt) noexcept {
    // A GUID in braces has 38 units; with that length known the compiler unrolls the loop.
    if (s.length == kGuidLength) return matchesFirst<kGuidLength>(s, unitAt);
    return matchesFirst(s, unitAt, s.length);
  }
  template <std::size_t kLength, typename UnitAt>
  static bool matchesFirst(const Slot& s, UnitAt unitAt) noexcept {
#pragma GCC unroll 64
    for (std::size_t i = 0; i < kLength; ++i) {
      if ((unitAt(i) | s.fold[i]) != s.folded[i]) return false;
    }
    return unitAt(kLength) == 0;
  }
  template <typename UnitAt>
  static bool matchesFirst(const Slot& s, UnitAt unitAt, std::size_t length) noexcept {
    for (std::size_t i = 0; i < length; ++i) {
      if ((unitAt(i) | s.fold[i]) != s.folded[i]) return false;
    }
    return unitAt(length) == 0;
  }

  // A hash of the first kHashedUnits code units (fewer for a shorter text), upper-cased, which
  // already tell the GUIDs apart: '{' and four hex digits. mix turns it into a slot.
  static std::uint64_t hashUnits(const char16_t* units, std::size_t length) noexcept {
    std::uint64_t h = 0;
    for (std::size_t i = 0; i < length && i < kHashedUnits; ++i) {
      h = (h << 13) ^ (h >> 51) ^ asciiUpper(units[i]);
    }
    return h;
  }
  static std::size_t mix(std::uint64_t h, std::uint64_t seed) noexcept {
    return static_cast<std::size_t>(((h ^ seed) * 0x9E3779B97F4A7C15ULL) >> 57) & kMask;
  }

  static constexpr std::size_t kHashedUnits = 5;
  static constexpr std::size_t kGuidLength = 38;
  static constexpr std::size_t kSlots = 128;  // a power of two, well above the key count
  static constexpr std::size_t kMask = kSlots - 1;
  std::array<Slot, kSlots> slots_{};
  std::uint64_t seed_ = 0;
  bool overflow_ = false;
};

const RegistryIndex& registryIndex() {
  static const RegistryIndex index(validatorRegistry());
  return index;
}

}  // namespace

void registerValidators(ValidatorRegistry& registry) {
  for (const Registration& entry : registrationTable()) {
    IRegExValidator& validator = entry.object();
    registry.insert_or_assign(toUpperCopy(validator.getGuid()).str(), &validator);
  }
}

const ValidatorRegistry& validatorRegistry() {
  // A function-local static: construction is thread-safe and happens once; if it throws, the
  // next call runs it again.
  static const ValidatorRegistry registry = [] {
    ValidatorRegistry filled;
    registerValidators(filled);
    return filled;
  }();
  return registry;
}

namespace {

IRegExValidator* findInRegistry(std::u16string_view guid) {
  const ValidatorRegistry& registry = validatorRegistry();
  const WideString key = toUpperCopy(WideString(guid));
  const auto found = registry.find(key.view());
  return found == registry.end() ? nullptr : found->second;
}

}  // namespace

IRegExValidator* findValidator(std::u16string_view guid) {
  const RegistryIndex& index = registryIndex();
  // toUpperCopy ends a key at its first NUL, and so does this view of the GUID.
  IRegExValidator* found = index.find(
      [guid](std::size_t i) noexcept -> char16_t { return i < guid.size() ? guid[i] : 0; });
  if (found == nullptr && index.incomplete()) found = findInRegistry(guid);
  return found;
}

IRegExValidator* findValidator(const char16_t* nulTerminated) {
  const RegistryIndex& index = registryIndex();
  IRegExValidator* found =
      index.find([nulTerminated](std::size_t i) noexcept { return nulTerminated[i]; });
  if (found == nullptr && index.incomplete()) {
    found = findInRegistry(std::u16string_view(nulTerminated));
  }
  return found;
}

}  // namespace matchproof
