// SPDX-License-Identifier: Apache-2.0
// The benchmark corpora must be what they claim: the generated numbers valid by the library's
// own verdict (else the generator's check arithmetic is wrong and every figure measures
// rejections), the mutants one replaced character away from them, and the same every run.
#include "bench/corpus.h"

#include <gtest/gtest.h>

#include <utility>

#include "bench/floors.h"
#include "frame/registry.h"
#include "matchproof/matchproof.h"
#include "tests/known_validators.h"

namespace matchproof::bench {
// Test names and messages show the alias, not the bytes of the struct.
void PrintTo(const Kind& kind, std::ostream* os) {
  *os << kind.alias;
}
}  // namespace matchproof::bench

namespace {

using matchproof::bench::Candidate;
using matchproof::bench::Kind;

class CorpusTest : public ::testing::TestWithParam<Kind> {};

TEST_P(CorpusTest, GeneratedNumbersAreValidAndMutantsDifferInOneCharacter) {
  const Kind& kind = GetParam();
  if (!matchproof::bench::hasGenerator(kind)) GTEST_SKIP() << "no generator: not benchmarked";
  const std::vector<Candidate> corpus = matchproof::bench::generateCorpus(kind, 2000);
  ASSERT_EQ(corpus.size(), 2000u);
  const std::u16string& guid = kind.guid;
  std::size_t valid = 0;
  std::size_t mutatedInvalid = 0;
  for (const Candidate& c : corpus) {
    const std::u16string text = matchproof::bench::widen(c.text);
    const int32_t result =
        validateRegularExperssion(reinterpret_cast<const matchproof_char*>(guid.c_str()),
                                  reinterpret_cast<const matchproof_char*>(text.c_str()));
    if (!c.mutated) {
      EXPECT_EQ(result, 0) << kind.alias << ": generated '" << c.text << "' is not valid";
      ++valid;
    } else if (result != 0) {
      ++mutatedInvalid;
    }
  }
  EXPECT_EQ(valid, 1000u);
  // Every kind rejects some of its mutants; the check-digit kinds reject nearly all of them.
  EXPECT_GT(mutatedInvalid, 0u) << kind.alias;
  RecordProperty("mutants_rejected", static_cast<int>(mutatedInvalid));
}

// Only a validator added after the published ones may lack a generator (and so be left out of
// the benchmarks until it gets one).
TEST(Corpus, EveryPublishedValidatorHasAGenerator) {
  for (const auto& known : matchproof::test::kKnownValidators) {
    const Kind* kind = matchproof::bench::findKind(known.alias);
    ASSERT_NE(kind, nullptr) << known.alias;
    EXPECT_TRUE(matchproof::bench::hasGenerator(*kind)) << known.alias;
  }
}

TEST(Corpus, MutantsReplaceOneLetterOrDigitByAnotherOfItsKind) {
  for (const Kind& kind : matchproof::bench::kinds()) {
    // Without the shuffle a valid number and its mutant would stand side by side; compare the
    // multiset instead: each mutant has a valid partner at distance one.
    const auto corpus = matchproof::bench::generateCorpus(kind, 200);
    std::vector<std::string> valid;
    for (const auto& c : corpus)
      if (!c.mutated) valid.push_back(c.text);
    for (const auto& c : corpus) {
      if (!c.mutated) continue;
      bool partner = false;
      for (const std::string& v : valid) {
        if (v.size() != c.text.size()) continue;
        std::size_t differences = 0;
        std::size_t at = 0;
        for (std::size_t i = 0; i < v.size(); ++i) {
          if (v[i] != c.text[i]) {
            ++differences;
            at = i;
          }
        }
        if (differences == 1) {
          const bool digits = std::isdigit(static_cast<unsigned char>(v[at])) &&
                              std::isdigit(static_cast<unsigned char>(c.text[at]));
          const bool letters = std::isupper(static_cast<unsigned char>(v[at])) &&
                               std::isupper(static_cast<unsigned char>(c.text[at]));
          partner = digits || letters;
          if (partner) break;
        }
      }
      EXPECT_TRUE(partner) << kind.alias << ": mutant '" << c.text << "' has no valid partner";
    }
  }
}

TEST(Corpus, SameSeedSameCorpusOtherSeedOtherCorpus) {
  const Kind& kind = *matchproof::bench::findKind("iban");
  const auto a = matchproof::bench::generateCorpus(kind, 100, 7);
  const auto b = matchproof::bench::generateCorpus(kind, 100, 7);
  const auto c = matchproof::bench::generateCorpus(kind, 100, 8);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].text, b[i].text);
  std::size_t same = 0;
  for (std::size_t i = 0; i < a.size(); ++i) same += a[i].text == c[i].text;
  EXPECT_LT(same, a.size());
}

INSTANTIATE_TEST_SUITE_P(EveryKind, CorpusTest,
                         ::testing::ValuesIn(matchproof::bench::kinds().begin(),
                                             matchproof::bench::kinds().end()),
                         [](const auto& info) { return info.param.alias; });

}  // namespace

// The floors stand for the work of their validators: on the benchmark's corpora they must give
// the library's verdict on every candidate, else the ratio to the floor compares different work.
TEST(Floors, AgreeWithTheLibraryOnTheirCorpora) {
  const std::pair<const char*, bool (*)(std::u16string_view) noexcept> floors[] = {
      {"luhn10", matchproof::bench::floorLuhn}, {"iban", matchproof::bench::floorIban},
      {"rtn", matchproof::bench::floorAba},     {"sedol", matchproof::bench::floorSedol},
      {"cusip", matchproof::bench::floorCusip}, {"ip", matchproof::bench::floorIpv4},
  };
  for (const auto& [alias, floor] : floors) {
    const Kind* kind = matchproof::bench::findKind(alias);
    ASSERT_NE(kind, nullptr) << alias;
    const matchproof::IRegExValidator* validator = matchproof::findValidator(kind->guid);
    ASSERT_NE(validator, nullptr) << alias;
    for (const Candidate& c : matchproof::bench::generateCorpus(*kind, 1024)) {
      const std::u16string text = matchproof::bench::widen(c.text);
      EXPECT_EQ(floor(text), validator->validate(text) == 0) << alias << ": '" << c.text << "'";
    }
  }
}
