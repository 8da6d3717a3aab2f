// SPDX-License-Identifier: Apache-2.0
// Which findings a scan reports, and what its exit status is: the allow files and
// --allow-examples, the inline marker, the baseline, --write-baseline and --fail-on together.
// One object serves every worker thread of a scan.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cli/allow.h"
#include "cli/baseline.h"
#include "cli/fingerprint.h"

namespace matchproof::cli {

struct PolicyOptions {
  std::vector<std::string> allowFiles;
  bool allowExamples = false;
  std::string baselineFile;
  std::string writeBaselineFile;
  std::string keyFile;  // the fingerprint key; see loadFingerprintKey
  std::string failOn = "low";
};

class FindingPolicy {
 public:
  // Reads the allow files, the key and the baseline. False with `error` for the first that
  // fails; `warning` receives a note for the user, or stays empty.
  bool load(const PolicyOptions& options, std::string& error, std::string& warning);

  // Whether a finding of `alias` with `value` (as found) and MATCHPROOF_FINDING_* `flags`, in
  // the input shown as `path`, on a line that holds the inline marker or not, is reported.
  // Records its fingerprint for --write-baseline when the allow-lists let it through (a
  // finding in the baseline stays in the next one). Thread-safe.
  bool keep(std::string_view path, std::string_view alias, std::string_view value,
            std::uint32_t flags, bool markedLine);

  // Writes the baseline that --write-baseline asked for. False with `error` when it cannot.
  bool finish(std::string& error);

  // The exit status: 2 after errors, 1 for a reported finding at or above --fail-on, else 0.
  int exitStatus(std::int32_t highestReported, bool errors) const;

  // Findings held back, for the summary on standard error: allowed (by a value, a pattern, a
  // path, as an example or by the marker) and known to the baseline.
  std::uint64_t allowed() const { return allowed_.load(); }
  std::uint64_t baselined() const { return baselined_.load(); }
  // A line for standard error about the findings held back, or empty when none were.
  std::string summary() const;

  bool active() const { return active_; }

 private:
  AllowList allow_;
  std::optional<FingerprintKey> key_;
  std::optional<Baseline> baseline_;
  std::string writeBaselineFile_;
  std::int32_t failOn_ = 1;
  bool active_ = false;  // anything to check besides the marker

  std::mutex mutex_;
  std::vector<std::string> seen_;  // fingerprints for --write-baseline
  std::atomic<std::uint64_t> allowed_{0};
  std::atomic<std::uint64_t> baselined_{0};
};

}  // namespace matchproof::cli
