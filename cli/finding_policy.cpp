// SPDX-License-Identifier: Apache-2.0
#include "cli/finding_policy.h"

#include "cli/fail_on.h"
#include "matchproof/scan.h"

namespace matchproof::cli {

// Decides finding by finding what a scan reports. load() runs first and fills the allow list,
// threshold, key and baseline that the other methods rely on. keep() then tests each finding,
// counts those held back in atomics and collects fingerprints under the mutex; finish() writes
// these once the scan is over, while exitStatus() and summary() turn the results into a status and
// a line of text.
bool FindingPolicy::load(const PolicyOptions& options, std::string& error, std::string& warning) {
  for (const std::string& file : options.allowFiles) {
    if (!allow_.load(file, error)) return false;
  }
  if (options.allowExamples) allow_.allowExamples(true);
  const auto failOn = parseFailOn(options.failOn);
  if (!failOn) {
    error = "--fail-on must be high, medium, low or never";
    return false;
  }
  failOn_ = *failOn;
  // Without a baseline to read or write no key is loaded, so a plain scan doesn't create the
  // per-user key.
  if (!options.baselineFile.empty() || !options.writeBaselineFile.empty()) {
    key_ = loadFingerprintKey(options.keyFile, error, warning);
    if (!key_) return false;
    // An earlier warning from loading the key is kept, not overwritten.
    if (!options.writeBaselineFile.empty() && warning.empty() && key_->source == defaultKeyPath()) {
      warning = "the baseline is written with this user's own key (" + key_->source +
                "); a baseline shared with others or with CI needs a shared --key-file";
    }
  }
  if (!options.baselineFile.empty()) {
    baseline_.emplace();
    if (!baseline_->load(options.baselineFile, key_->bytes, error)) return false;
  }
  writeBaselineFile_ = options.writeBaselineFile;
  active_ = !allow_.empty() || allow_.examplesAllowed() || baseline_ || key_;
  return true;
}

bool FindingPolicy::keep(std::string_view path, std::string_view alias, std::string_view value,
                         std::uint32_t flags, bool markedLine) {
  // Allowed findings leave before the fingerprint is made, so they don't enter a written baseline.
  if (markedLine || ((flags & MATCHPROOF_FINDING_EXAMPLE) != 0 && allow_.examplesAllowed()) ||
      allow_.allowsValue(alias, value) || allow_.allowsPath(path)) {
    allowed_.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  if (!key_) return true;
  std::string print = fingerprint(*key_, alias, value);
  // Looked up before `print` is moved from below.
  const bool known = baseline_ && baseline_->contains(print);
  if (!writeBaselineFile_.empty()) {
    std::lock_guard lock(mutex_);
    seen_.push_back(std::move(print));
  }
  if (known) {
    baselined_.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  return true;
}

bool FindingPolicy::finish(std::string& error) {
  if (writeBaselineFile_.empty()) return true;
  std::lock_guard lock(mutex_);
  // load() has set key_ whenever a baseline is to be written.
  return Baseline::write(writeBaselineFile_, seen_, key_->bytes, error);
}

int FindingPolicy::exitStatus(std::int32_t highestReported, bool errors) const {
  return scanExitStatus(failOn_, highestReported, errors);
}

std::string FindingPolicy::summary() const {
  const std::uint64_t allowed = allowed_.load();
  const std::uint64_t baselined = baselined_.load();
  if (allowed == 0 && baselined == 0) return {};
  std::string text = "not reported:";
  if (allowed > 0) text += " " + std::to_string(allowed) + " allowed";
  if (allowed > 0 && baselined > 0) text += ",";
  if (baselined > 0) text += " " + std::to_string(baselined) + " in the baseline";
  return text;
}

}  // namespace matchproof::cli
