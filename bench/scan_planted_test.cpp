// SPDX-License-Identifier: Apache-2.0
// The planted corpus: numbers of every kind, valid and with one character changed, with and
// without a context word, between log lines and prose. Measures recall and precision (printed,
// for docs/performance.md) and holds the scanner to them; and checks that every finding is a
// text that the library's export accepts for that validator.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bench/scan_corpus.h"
#include "matchproof/matchproof.h"
#include "matchproof/scan.h"

namespace {

struct Hit {
  std::uint64_t offset;
  std::uint32_t length;
  std::int32_t validator;
  std::string alias;
  std::int32_t confidence;
};

int32_t collect(void* user, const matchproof_finding* f) {
  static_cast<std::vector<Hit>*>(user)->push_back(
      Hit{f->offset, f->length, f->validator, f->alias, f->confidence});
  return 0;
}

std::vector<Hit> scan(const std::string& text, std::int32_t minConfidence) {
  matchproof_scan_options o{sizeof o, 0, minConfidence, nullptr};
  matchproof_scanner* s = nullptr;
  EXPECT_EQ(matchproof_scanner_create(&o, &s), MATCHPROOF_SCAN_OK);
  std::vector<Hit> hits;
  EXPECT_EQ(matchproof_scan_utf8(s, text.data(), text.size(), collect, &hits), MATCHPROOF_SCAN_OK);
  matchproof_scanner_destroy(s);
  return hits;
}

struct Tally {
  std::size_t planted = 0, found = 0;
};

struct Measure {
  std::map<std::string, Tally> withContext, bare;
  std::size_t findings = 0;
  std::size_t correct = 0;     // a valid planted number, as its kind
  std::size_t stillValid = 0;  // a changed planted number that its own validator still accepts
  std::size_t otherKind = 0;   // a planted number reported as another kind
  std::size_t inside = 0;      // inside a planted number (the account number of a broken track)
  std::size_t elsewhere = 0;   // in the filler text
  std::size_t falseFindings() const { return otherKind + elsewhere; }
};

// Social security numbers and their randomized form are one family: the scanner reports the
// stricter kind when both accept.
bool sameKind(const std::string& planted, const std::string& found) {
  const auto family = [](const std::string& a) { return a == "ssnrandomization" ? "ssn" : a; };
  return family(planted) == family(found);
}

Measure measure(const std::vector<matchproof::bench::Planted>& planted,
                const std::vector<Hit>& hits) {
  Measure m;
  std::map<std::uint64_t, const matchproof::bench::Planted*> byOffset;
  for (const auto& p : planted) byOffset[p.offset] = &p;
  std::map<std::uint64_t, const Hit*> hitAt;
  for (const Hit& h : hits) hitAt[h.offset] = &h;
  for (const auto& p : planted) {
    if (!p.valid) continue;
    Tally& t = (p.context ? m.withContext : m.bare)[p.alias];
    ++t.planted;
    auto it = hitAt.find(p.offset);
    if (it != hitAt.end() && it->second->length == p.length &&
        sameKind(p.alias, it->second->alias)) {
      ++t.found;
    }
  }
  m.findings = hits.size();
  for (const Hit& h : hits) {
    auto it = byOffset.upper_bound(h.offset);
    const matchproof::bench::Planted* p = it == byOffset.begin() ? nullptr : std::prev(it)->second;
    if (p != nullptr && p->offset == h.offset && p->length == h.length) {
      if (!sameKind(p->alias, h.alias)) {
        ++m.otherKind;
      } else if (p->valid) {
        ++m.correct;
      } else {
        ++m.stillValid;
      }
    } else if (p != nullptr && h.offset + h.length <= p->offset + p->length) {
      ++m.inside;
    } else {
      ++m.elsewhere;
    }
  }
  return m;
}

double ratio(std::size_t a, std::size_t b) {
  return b == 0 ? 1.0 : static_cast<double>(a) / static_cast<double>(b);
}

void report(const char* title, const Measure& m) {
  std::printf(
      "%s: %zu findings: %zu valid planted numbers as their kind, %zu changed ones that "
      "their validator still accepts, %zu inside a planted number, %zu as another kind, "
      "%zu in the filler; precision %.4f\n",
      title, m.findings, m.correct, m.stillValid, m.inside, m.otherKind, m.elsewhere,
      1.0 - ratio(m.falseFindings(), m.findings));
  std::size_t pc = 0, fc = 0, pb = 0, fb = 0;
  for (const auto& [alias, t] : m.withContext) {
    const Tally& b = m.bare.count(alias) ? m.bare.at(alias) : Tally{};
    std::printf("  %-22s with context %4zu/%-4zu  bare %4zu/%-4zu\n", alias.c_str(), t.found,
                t.planted, b.found, b.planted);
    pc += t.planted, fc += t.found, pb += b.planted, fb += b.found;
  }
  std::printf("  recall with context %.4f (%zu/%zu), bare %.4f (%zu/%zu)\n", ratio(fc, pc), fc, pc,
              ratio(fb, pb), fb, pb);
}

class Planted : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    text_ = matchproof::bench::generateScanCorpus("planted", 4 << 20, 7, &planted_);
  }
  static std::string text_;
  static std::vector<matchproof::bench::Planted> planted_;
};
std::string Planted::text_;
std::vector<matchproof::bench::Planted> Planted::planted_;

TEST_F(Planted, RecallAndPrecision) {
  const Measure m = measure(planted_, scan(text_, 0));
  report("default (medium and above)", m);
  for (const auto& [alias, t] : m.withContext) {
    EXPECT_GE(ratio(t.found, t.planted), 0.95) << alias << " with a context word";
  }
  EXPECT_LE(ratio(m.falseFindings(), m.findings), 0.03);
  report("all confidences", measure(planted_, scan(text_, MATCHPROOF_CONFIDENCE_LOW)));
}

// Every finding, of every confidence, is a text that validateRegularExperssion accepts for
// the finding's validator.
TEST_F(Planted, EveryFindingIsAcceptedByTheExport) {
  const auto hits = scan(text_, MATCHPROOF_CONFIDENCE_LOW);
  ASSERT_GT(hits.size(), planted_.size() / 3);
  for (const Hit& h : hits) {
    matchproof_validator_info info{};
    ASSERT_EQ(matchproof_validator_info_get(h.validator, &info), MATCHPROOF_SCAN_OK);
    const std::string value = text_.substr(h.offset, h.length);
    std::u16string guid(info.guid, info.guid + std::char_traits<char>::length(info.guid));
    std::u16string wide(value.begin(), value.end());
    EXPECT_EQ(validateRegularExperssion(reinterpret_cast<const matchproof_char*>(guid.c_str()),
                                        reinterpret_cast<const matchproof_char*>(wide.c_str())),
              0)
        << h.alias << " " << value;
  }
}

}  // namespace
