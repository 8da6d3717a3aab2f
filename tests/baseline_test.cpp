// SPDX-License-Identifier: Apache-2.0
// Baselines: the round trip of fingerprints, the file's form, and its errors; and --fail-on.
#include "cli/baseline.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "cli/fail_on.h"
#include "cli/fingerprint.h"

namespace {

using matchproof::cli::Baseline;

// Fingerprints and the file's key check both depend on the key, so a test passes the same key to
// fingerprint() and its bytes to render() and load(); other bytes make loading fail, as a case in
// ErrorsNameWhatIsWrong shows.
const matchproof::cli::FingerprintKey kKey{"a team's secret key, 32 bytes..", "test"};

TEST(Baseline, RoundTripSortedWithoutDuplicatesOrValues) {
  const std::string card = matchproof::cli::fingerprint(kKey, "luhn10", "4111 1111 1111 1111");
  const std::string ssn = matchproof::cli::fingerprint(kKey, "ssn", "078-05-1120");
  // The ssn fingerprint goes in twice, so the size of 2 after loading shows that the duplicate was
  // dropped.
  const std::string text = Baseline::render({ssn, card, ssn}, kKey.bytes);
  // Hex digits could spell these fragments by chance; the fixed key and values make the outcome
  // the same on each run, but another key could upset it.
  EXPECT_EQ(text.find("4111"), std::string::npos);
  EXPECT_EQ(text.find("078"), std::string::npos);
  // Which fingerprint sorts first depends on the key, so min and max pick the expected order
  // instead of naming one.
  EXPECT_LT(text.find(std::min(card, ssn)), text.find(std::max(card, ssn)));
  Baseline baseline;
  std::string error;
  ASSERT_TRUE(baseline.loadText(text, "b.json", kKey.bytes, error)) << error;
  EXPECT_EQ(baseline.size(), 2u);
  EXPECT_TRUE(baseline.contains(card));
  // The same card written another way is the same finding.
  EXPECT_TRUE(baseline.contains(matchproof::cli::fingerprint(kKey, "luhn10", "4111111111111111")));
  EXPECT_FALSE(baseline.contains(matchproof::cli::fingerprint(kKey, "luhn10", "5500000000000004")));
  // Rendering what was read gives the same text: a rewrite is no diff.
  EXPECT_EQ(Baseline::render({card, ssn}, kKey.bytes), text);
  // With no findings the array is still written, since loading refuses a file whose 'fingerprints'
  // is not an array.
  EXPECT_NE(Baseline::render({}, kKey.bytes).find("\"fingerprints\": []"), std::string::npos);
}

// A baseline written by an earlier build: users keep theirs in their repositories, so its key
// check and fingerprints must be read, and written again, exactly as they were.
TEST(Baseline, AFileFromAnEarlierBuildStillMatches) {
  // The stored text below belongs to this key alone, so the key and the two values fingerprinted
  // later must not change.
  const matchproof::cli::FingerprintKey key{"0123456789abcdef0123456789abcdef", "test"};
  const std::string earlier = R"({
  "matchproof_baseline": 1,
  "key_check": "cfdb9d304feba371",
  "fingerprints": [
    "3a1d0995771c927e40413ebf464e6a5d2ce1f3e926de57ab6a7a45aff1f41801",
    "cc66606e0a648f1cec91225acfa23458e14b145fa947210f345ed96cf186f441"
  ]
}
)";
  Baseline baseline;
  std::string error;
  ASSERT_TRUE(baseline.loadText(earlier, "earlier.json", key.bytes, error)) << error;
  const std::string card = matchproof::cli::fingerprint(key, "luhn10", "4111 1111 1111 1111");
  const std::string ssn = matchproof::cli::fingerprint(key, "ssn", "078-05-1120");
  EXPECT_TRUE(baseline.contains(card));
  EXPECT_TRUE(baseline.contains(ssn));
  // The comparison is byte for byte, so indentation, field order and the final newline are part of
  // the format too.
  EXPECT_EQ(Baseline::render({card, ssn}, key.bytes), earlier);
}

TEST(Baseline, WriteAndLoadAFile) {
  const auto path = std::filesystem::temp_directory_path() / "matchproof_baseline_test.json";
  std::string error;
  const std::string card = matchproof::cli::fingerprint(kKey, "luhn10", "4111 1111 1111 1111");
  ASSERT_TRUE(Baseline::write(path.string(), {card}, kKey.bytes, error)) << error;
  Baseline baseline;
  ASSERT_TRUE(baseline.load(path.string(), kKey.bytes, error)) << error;
  EXPECT_TRUE(baseline.contains(card));
  // Removing the file cleans up and also sets up the missing-file case that follows.
  std::filesystem::remove(path);
  EXPECT_FALSE(baseline.load(path.string(), kKey.bytes, error));
  EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

TEST(Baseline, ErrorsNameWhatIsWrong) {
  const std::string good = Baseline::render({std::string(64, 'a')}, kKey.bytes);
  // The offset 13 skips key_check (9 characters) and the quote, colon, space and quote after it,
  // landing on the first of 16 digits; it relies on the spacing that render() writes.
  const std::string check = good.substr(good.find("key_check") + 13, 16);
  struct Case {
    std::string text;
    std::string key;
    const char* message;
  };
  // The last two texts embed the true key check, because with a wrong one loading would stop at
  // the key error before reaching the fingerprints. Entries are counted from 1 in messages.
  const Case cases[] = {
      {"{", kKey.bytes, "not valid JSON"},
      {"[]", kKey.bytes, "not a matchproof baseline"},
      {R"({"fingerprints": []})", kKey.bytes, "not a matchproof baseline"},
      {R"({"matchproof_baseline": 2, "key_check": "", "fingerprints": []})", kKey.bytes,
       "format 2 is not supported"},
      {good, "another key of at least 16 bytes", "written with another key"},
      {R"({"matchproof_baseline": 1, "key_check": ")" + check + R"(", "fingerprints": {}})",
       kKey.bytes, "'fingerprints' must be an array"},
      {R"({"matchproof_baseline": 1, "key_check": ")" + check +
           R"(", "fingerprints": ["4111111111111111"]})",
       kKey.bytes, "fingerprint 1 is not 64"},
  };
  for (const Case& c : cases) {
    // A fresh baseline and error string for each case keep an earlier message from satisfying a
    // later check.
    Baseline baseline;
    std::string error;
    EXPECT_FALSE(baseline.loadText(c.text, "b.json", c.key, error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << "\n  gave: " << error;
  }
}

TEST(FailOn, ExitStatusForEachLevel) {
  using matchproof::cli::parseFailOn;
  using matchproof::cli::scanExitStatus;
  struct Case {
    const char* level;
    int highest;  // highest confidence reported, 0 for none
    bool errors;
    int status;
  };
  // Status is 1 once the highest confidence reaches the level: medium is 2, so 2 gives 1 and 1
  // gives 0. Errors win over everything, so never with 3 and errors gives 2, not 0.
  const Case cases[] = {
      {"high", 3, false, 1},   {"high", 2, false, 0}, {"medium", 2, false, 1},
      {"medium", 1, false, 0}, {"low", 1, false, 1},  {"low", 0, false, 0},
      {"never", 3, false, 0},  {"never", 3, true, 2}, {"high", 0, true, 2},
  };
  for (const Case& c : cases) {
    const auto threshold = parseFailOn(c.level);
    // The threshold is dereferenced next, so an unparsed level must end the test here.
    ASSERT_TRUE(threshold) << c.level;
    EXPECT_EQ(scanExitStatus(*threshold, c.highest, c.errors), c.status)
        << c.level << " " << c.highest << " " << c.errors;
  }
  EXPECT_FALSE(parseFailOn("critical"));
  // Level names are case-sensitive.
  EXPECT_FALSE(parseFailOn("High"));
}

}  // namespace
