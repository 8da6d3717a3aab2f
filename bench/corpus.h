// SPDX-License-Identifier: Apache-2.0
// Deterministic corpora of realistic written forms, one per validator, for the benchmarks, the
// CLI throughput run and the comparison with other libraries.
//
// Half of each corpus is valid numbers written the way people write them (grouped with spaces,
// dashes, dots or slashes where that is usual), their check characters computed here; the other
// half is the same numbers with one letter or digit replaced by another of its kind. The same
// seed always gives the same corpus, on every platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace matchproof::bench {

// splitmix64: small, fast and the same everywhere, unlike the standard distributions. The
// corpus generators draw from it.
class SplitMix64 {
 public:
  explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }

 private:
  std::uint64_t state_;
};

struct Candidate {
  std::string text;  // ASCII, apart from the check character of magnetic-stripe data
  bool mutated;      // false: valid as generated; true: one character replaced
};

// One kind of identifier: a row of the library's registration table (class and alias) with the
// GUID and display name of its validator.
struct Kind {
  std::string_view className;
  std::u16string guid;
  std::u16string name;
  std::string alias;
};

// Every validator of the library, in registration order.
std::span<const Kind> kinds();

// The kind with this alias, or nullptr.
const Kind* findKind(std::string_view alias);

// Whether this file has a generator of written forms for `kind`. A validator added without one
// is left out of the benchmarks, and generateCorpus gives it nothing.
bool hasGenerator(const Kind& kind);

// `count` candidates for `kind` (rounded down to an even number), valid and mutated in equal
// numbers, in a shuffled order. The check characters are computed by the generator itself.
std::vector<Candidate> generateCorpus(const Kind& kind, std::size_t count, std::uint64_t seed = 1);

// The text as 16-bit code units, NUL-terminated, for the C interface.
std::u16string widen(std::string_view text);

}  // namespace matchproof::bench
