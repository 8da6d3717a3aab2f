// SPDX-License-Identifier: Apache-2.0
// A finding's level and score are the scanner's judgement of the token and its text, not of the
// options that filter the report: the findings at the default level are exactly the medium and
// high findings of a scan at low, and a scan of some validators reports exactly those
// validators' findings of a scan of all. Checked on the real-text lines of
// tests/realtext/lines.tsv and on the generated corpora.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "bench/scan_corpus.h"
#include "matchproof/scan.h"

namespace {

struct Found {
  std::uint64_t offset;
  std::uint32_t length;
  std::string alias;
  std::int32_t confidence;
  double score;
  std::uint32_t flags;
  auto key() const { return std::tie(offset, length, alias, confidence, score, flags); }
  bool operator==(const Found& o) const { return key() == o.key(); }
};

std::ostream& operator<<(std::ostream& os, const Found& f) {
  return os << f.offset << "+" << f.length << " " << f.alias << " level " << f.confidence
            << " score " << f.score << " flags " << f.flags;
}

std::int32_t collect(void* user, const matchproof_finding* f) {
  static_cast<std::vector<Found>*>(user)->push_back(
      Found{f->offset, f->length, f->alias, f->confidence, f->score, f->flags});
  return 0;
}

std::vector<Found> scan(const std::string& text, std::int32_t minConfidence, std::uint32_t flags,
                        const char* validators = nullptr) {
  matchproof_scan_options o{sizeof o, flags, minConfidence, validators};
  matchproof_scanner* s = nullptr;
  EXPECT_EQ(matchproof_scanner_create(&o, &s), MATCHPROOF_SCAN_OK);
  std::vector<Found> out;
  if (s == nullptr) return out;
  EXPECT_EQ(matchproof_scan_utf8(s, text.data(), text.size(), collect, &out), MATCHPROOF_SCAN_OK);
  matchproof_scanner_destroy(s);
  return out;
}

// The texts of the real-text table, one a line, its ⏎ and ⇥ written back as line break and tab.
std::vector<std::string> fixtureTexts() {
  std::ifstream in(MATCHPROOF_REALTEXT_LINES);
  EXPECT_TRUE(in) << MATCHPROOF_REALTEXT_LINES;
  std::vector<std::string> texts;
  std::string line;
  bool columns = false;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (!columns) {  // the line of column names
      columns = true;
      continue;
    }
    std::string text = line.substr(line.rfind('\t') + 1);
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"⏎", "\n"}, {"⇥", "\t"}}) {
      for (std::size_t at; (at = text.find(from)) != std::string::npos;)
        text.replace(at, from.size(), to);
    }
    texts.push_back(text);
  }
  return texts;
}

// Every text: each line of the table alone, the whole table as one text, the generated corpora.
std::vector<std::pair<std::string, std::string>> texts() {
  std::vector<std::pair<std::string, std::string>> out;
  std::string all;
  const std::vector<std::string> lines = fixtureTexts();
  for (std::size_t k = 0; k < lines.size(); ++k) {
    out.emplace_back("table row " + std::to_string(k + 1), lines[k]);
    all += lines[k] + "\n";
  }
  out.emplace_back("table", all);
  for (const char* kind : {"log", "prose", "csv", "planted"}) {
    for (std::uint64_t seed : {1, 2}) {
      out.emplace_back(std::string(kind) + " " + std::to_string(seed),
                       matchproof::bench::generateScanCorpus(kind, 256 * 1024, seed));
    }
  }
  return out;
}

std::vector<Found> atLeast(const std::vector<Found>& all, std::int32_t level) {
  std::vector<Found> out;
  for (const Found& f : all) {
    if (f.confidence >= level) out.push_back(f);
  }
  return out;
}

std::vector<Found> of(const std::vector<Found>& all, const std::string& alias) {
  std::vector<Found> out;
  for (const Found& f : all) {
    if (f.alias == alias) out.push_back(f);
  }
  return out;
}

TEST(ScanConfidence, DefaultIsTheMediumAndHighPartOfLow) {
  for (const auto& [name, text] : texts()) {
    for (const std::uint32_t flags : {0u, MATCHPROOF_SCAN_ALL_MATCHES}) {
      const std::vector<Found> low = scan(text, MATCHPROOF_CONFIDENCE_LOW, flags);
      EXPECT_EQ(scan(text, 0, flags), atLeast(low, MATCHPROOF_CONFIDENCE_MEDIUM))
          << name << ", flags " << flags;
      EXPECT_EQ(scan(text, MATCHPROOF_CONFIDENCE_HIGH, flags),
                atLeast(low, MATCHPROOF_CONFIDENCE_HIGH))
          << name << ", flags " << flags;
    }
  }
}

TEST(ScanConfidence, OneValidatorFindsItsFindingsOfTheWholeScan) {
  const std::int32_t count = matchproof_validator_count();
  for (const auto& [name, text] : texts()) {
    const std::vector<Found> all =
        scan(text, MATCHPROOF_CONFIDENCE_LOW, MATCHPROOF_SCAN_ALL_MATCHES);
    for (std::int32_t v = 0; v < count; ++v) {
      matchproof_validator_info info{};
      ASSERT_EQ(matchproof_validator_info_get(v, &info), MATCHPROOF_SCAN_OK);
      // A validator gives a token one candidate at most: with or without all matches, a scan of
      // it alone reports its findings of the whole scan, and at the default level their medium
      // and high part.
      const std::vector<Found> mine = of(all, info.alias);
      for (const std::uint32_t flags : {0u, MATCHPROOF_SCAN_ALL_MATCHES}) {
        EXPECT_EQ(scan(text, MATCHPROOF_CONFIDENCE_LOW, flags, info.alias), mine)
            << name << ", --validators " << info.alias << ", flags " << flags;
      }
      EXPECT_EQ(scan(text, 0, 0, info.alias), atLeast(mine, MATCHPROOF_CONFIDENCE_MEDIUM))
          << name << ", --validators " << info.alias << " at the default level";
    }
  }
}

}  // namespace
