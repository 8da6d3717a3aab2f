// SPDX-License-Identifier: Apache-2.0
// The finding policy of a scan: allow-lists, examples, the marker and the baseline together,
// --write-baseline round trips, and the options' errors.
#include "cli/finding_policy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "matchproof/scan.h"

namespace {

namespace fs = std::filesystem;
using matchproof::cli::FindingPolicy;
using matchproof::cli::PolicyOptions;

// Drives FindingPolicy as a scan does: load the options, ask keep about each finding, then read
// the counters, the summary and the exit status, or call finish to write a baseline. Each test
// works in its own temporary directory, which also holds a key file for the tests that use a
// baseline. Allow files and baselines are real files there, so loading and writing go through the
// file system.
class Policy : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so tests of this fixture running side by side do not
    // delete each other's files.
    dir_ = fs::temp_directory_path() /
           ("matchproof_policy_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an interrupted earlier run may have left behind.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    key_ = file("key", "0123456789abcdef0123456789abcdef\n");
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string file(const char* name, std::string_view text) {
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the path is handed to a reader.
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return (dir_ / name).string();
  }
  fs::path dir_;
  std::string key_;
};

TEST_F(Policy, AllowFormsAndTheMarkerHoldFindingsBack) {
  PolicyOptions options;
  // The allowed value is written with hyphens while the finding below has spaces; the two must
  // still match.
  options.allowFiles = {
      file("allow.toml", "values = ['5500-0000-0000-0004']\npaths = ['*.sample']")};
  options.allowExamples = true;
  FindingPolicy policy;
  std::string error, warning;
  ASSERT_TRUE(policy.load(options, error, warning)) << error;
  struct Case {
    const char* path;
    const char* value;
    std::uint32_t flags;
    bool marked;
    bool kept;
  };
  // Each held-back row triggers one reason only, and the first row triggers none, so a broken rule
  // shows up in its own row.
  const Case cases[] = {
      {"app.log", "4111 1111 1111 1112", 0, false, true},
      {"app.log", "5500 0000 0000 0004", 0, false, false},                           // a value
      {"conf/app.sample", "4111 1111 1111 1112", 0, false, false},                   // a path
      {"app.log", "4111 1111 1111 1111", MATCHPROOF_FINDING_EXAMPLE, false, false},  // example
      {"app.log", "4111 1111 1111 1112", 0, true, false},                            // the marker
  };
  for (const Case& c : cases) {
    EXPECT_EQ(policy.keep(c.path, "luhn10", c.value, c.flags, c.marked), c.kept)
        << c.path << " " << c.value;
  }
  // Four of the five rows are held back, and all four reasons share one counter.
  EXPECT_EQ(policy.allowed(), 4u);
  EXPECT_EQ(policy.summary(), "not reported: 4 allowed");
}

TEST_F(Policy, WriteBaselineThenOnlyNewFindingsAreReported) {
  const std::string baseline = (dir_ / "baseline.json").string();
  {
    PolicyOptions options;
    options.writeBaselineFile = baseline;
    options.keyFile = key_;
    FindingPolicy policy;
    std::string error, warning;
    ASSERT_TRUE(policy.load(options, error, warning)) << error;
    // While a baseline is being written, findings are still reported as kept.
    EXPECT_TRUE(policy.keep("a.log", "luhn10", "4111 1111 1111 1111", 0, false));
    EXPECT_TRUE(policy.keep("b.log", "ssn", "078-05-1120", 0, false));
    // The baseline has to be complete on disk before the second policy below loads it.
    ASSERT_TRUE(policy.finish(error)) << error;
  }
  PolicyOptions options;
  options.baselineFile = baseline;
  options.keyFile = key_;
  options.failOn = "medium";
  FindingPolicy policy;
  std::string error, warning;
  ASSERT_TRUE(policy.load(options, error, warning)) << error;
  // The accepted findings, in another file and written another way, are known.
  EXPECT_FALSE(policy.keep("c.log", "luhn10", "4111-1111-1111-1111", 0, false));
  EXPECT_FALSE(policy.keep("b.log", "ssn", "078 05 1120", 0, false));
  // Differs from the accepted number in its last digit only, so it counts as new.
  EXPECT_TRUE(policy.keep("b.log", "ssn", "078-05-1121", 0, false));
  EXPECT_EQ(policy.baselined(), 2u);
  EXPECT_EQ(policy.summary(), "not reported: 2 in the baseline");
  // With the threshold at medium, a low finding leaves the status at 0, while one exactly at the
  // threshold gives 1.
  EXPECT_EQ(policy.exitStatus(MATCHPROOF_CONFIDENCE_LOW, false), 0);
  EXPECT_EQ(policy.exitStatus(MATCHPROOF_CONFIDENCE_MEDIUM, false), 1);

  // Another key cannot read it.
  PolicyOptions other = options;
  // Only the key changes, and it is long enough not to be refused for its length. Loading must
  // fail outright, since otherwise accepted findings would all come back as new.
  other.keyFile = file("other", "another key, also long enough");
  FindingPolicy refused;
  EXPECT_FALSE(refused.load(other, error, warning));
  EXPECT_NE(error.find("another key"), std::string::npos) << error;
}

TEST_F(Policy, BadOptionsAreErrors) {
  struct Case {
    PolicyOptions options;
    const char* message;
  };
  PolicyOptions badFailOn;
  badFailOn.failOn = "critical";
  PolicyOptions missingAllow;
  missingAllow.allowFiles = {(dir_ / "absent.toml").string()};
  PolicyOptions missingBaseline;
  missingBaseline.baselineFile = (dir_ / "absent.json").string();
  // The key is valid, so the absent baseline is the only thing that can fail.
  missingBaseline.keyFile = key_;
  const Case cases[] = {
      {badFailOn, "--fail-on"},
      {missingAllow, "cannot read the allow file"},
      {missingBaseline, "cannot read the baseline"},
  };
  for (const Case& c : cases) {
    FindingPolicy policy;
    std::string error, warning;
    EXPECT_FALSE(policy.load(c.options, error, warning));
    // Only a fragment is compared, which leaves the rest of the message free to change.
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

}  // namespace
