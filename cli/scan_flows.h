// SPDX-License-Identifier: Apache-2.0
// The workflows of `matchproof scan` beyond finding and reporting: redaction (--redact),
// baselines (--baseline, --write-baseline), allow-lists (--allow, --allow-examples, the inline
// marker), the exit policy (--fail-on) and custom rules (--rules). The scan command adds these
// options, prepares them after parsing, and asks this object about every finding; redaction
// replaces the report with the redacted text.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/finding_policy.h"
#include "cli/redact.h"
#include "cli/report.h"
#include "cli/rules.h"
#include "cli/safe_write.h"
#include "cli/walk.h"
#include "matchproof/scan.h"

namespace matchproof::cli {

// A finding of a custom rule, in the units of the buffer it was found in.
struct ExtraFinding {
  std::uint64_t offset;
  std::uint32_t length;
  std::int32_t validator;  // the rule's index in the report's validators
  std::int32_t confidence;
  double score;
  std::uint32_t flags;
  const char* context;
};

class ScanFlows {
 public:
  // Adds the options to `command` (the scan subcommand).
  void addOptions(CLI::App& command);

  // After parsing: reads the allow files, the baseline, the rules and the keys, and checks the
  // options against each other. Custom rules are appended to `validators` (and to `rules`, the
  // SARIF rules); `keyFile` is the scan's --key-file. On an error prints it and returns false:
  // the command exits with status 2.
  bool prepare(const std::string& keyFile, std::int32_t minConfidence,
               std::vector<ValidatorIdentity>& validators, std::vector<std::int32_t>& rules);

  bool redacting() const { return redact_; }

  // --redact: writes the inputs with their findings replaced, and returns the exit status.
  // Files are redacted by up to `threads` workers.
  // `pieceSize` and `overlap` are the report's (ScanSettings), so that both find the same.
  int runRedaction(const matchproof_scanner* scanner, const std::vector<std::string>& paths,
                   const WalkOptions& walk, bool binary, unsigned threads, std::size_t pieceSize,
                   std::size_t overlap);

  // Custom-rule findings in a buffer of UTF-8 or of 16-bit text (offsets and lengths in its
  // units), appended to `out`. Thread-safe.
  void addRuleFindings(std::string_view text, std::vector<ExtraFinding>& out) const;
  void addRuleFindings(std::u16string_view text, std::vector<ExtraFinding>& out) const;
  // Those that start in [begin, end) of `text`, a piece of a file that begins `base` bytes into
  // it and holds ruleReach() bytes of the file on each side of that range (or the file's ends):
  // then they are the findings of the whole file that start there.
  void addRuleFindings(std::string_view text, std::uint64_t base, std::size_t begin,
                       std::size_t end, std::vector<ExtraFinding>& out) const;
  bool hasRules() const { return !rules_.empty(); }
  // The overlap that pieces need for the rules (RuleSet::reach()): 0 without rules.
  std::size_t ruleReach() const { return rules_.reach(); }
  // The built-in validator whose mask serves findings of `validator`: itself, the validator
  // that confirms a custom rule, or -1 (every letter and digit is masked).
  std::int32_t maskFor(std::int32_t validator) const {
    return validator >= 0 && static_cast<std::size_t>(validator) < maskValidator_.size()
               ? maskValidator_[static_cast<std::size_t>(validator)]
               : validator;
  }

  // Whether the finding `record` (its validator, value and flags), found in `text` at `at`
  // (in the units of `text`), in the input shown as `path`, is reported. Thread-safe.
  bool keep(std::string_view path, const FindingRecord& record, std::string_view text,
            std::uint64_t at);
  bool keep(std::string_view path, const FindingRecord& record, std::u16string_view text,
            std::uint64_t at, std::uint32_t units);

  // After the scan: writes the baseline that was asked for, notes on standard error what was
  // not reported, and returns the exit status for the highest confidence reported.
  int finish(std::int32_t highestReported, bool errors);

 private:
  struct FileOutcome {
    std::vector<std::string> messages;  // for standard error, in order
    bool failed = false;
    bool redacted = false;  // written with at least one finding replaced
    std::uint64_t findings = 0;
    std::int32_t highest = 0;
    bool done = false;
  };
  void redactFile(const matchproof_scanner* scanner, const InputFile& input, bool toStdout,
                  bool binary, FileOutcome& outcome);
  bool keepAlias(std::string_view path, std::int32_t validator, std::string_view value,
                 std::uint32_t flags, bool markedLine);

  // Options.
  bool redact_ = false;
  std::string redactStyle_ = "mask";
  std::string outputDir_;
  bool inPlace_ = false;
  bool force_ = false;  // --in-place over other users' and read-only files
  PolicyOptions policyOptions_;
  std::vector<std::string> rulesFiles_;

  // Prepared.
  FindingPolicy policy_;
  RuleSet rules_;
  std::int32_t minConfidence_ = MATCHPROOF_CONFIDENCE_MEDIUM;
  std::vector<std::string> aliases_;         // by validator index, custom rules included
  std::vector<std::int32_t> maskValidator_;  // by validator index: whose mask, or -1
  std::int32_t ruleBase_ = 0;                // the first custom rule's validator index
  std::unique_ptr<Redactor> redactor_;
  std::unique_ptr<OutputTree> output_;
  std::size_t pieceSize_ = std::size_t{2} << 20;
  std::size_t overlap_ = 4096;
};

}  // namespace matchproof::cli
