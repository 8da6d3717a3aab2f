// SPDX-License-Identifier: Apache-2.0
// The output formats of `matchproof scan`: human lines, JSON Lines and SARIF 2.1.0.
//
// Workers format their findings in parallel, all but the line number, which depends on the
// newlines of the pieces before (known only when the pieces are put in order); the writer then
// puts the pieces out in order with the line numbers filled in.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cli/fingerprint.h"

namespace matchproof::cli {

// One finding, in the units of the file as stored.
struct FindingRecord {
  std::uint64_t offset = 0;  // bytes from the start of the file
  std::uint32_t length = 0;  // bytes
  std::uint64_t line = 0;    // 0-based line within its piece; the writer adds the piece's first
  std::uint64_t column = 1;  // 1-based, in characters (code points)
  std::int32_t validator = 0;
  std::int32_t confidence = 0;  // MATCHPROOF_CONFIDENCE_*
  double score = 0;
  std::uint32_t flags = 0;        // MATCHPROOF_FINDING_*
  const char* context = nullptr;  // static storage, or null
  std::string value;              // the text as found, as UTF-8
  std::string shown;              // what the output prints: the masked value, or the raw one
};

struct ValidatorIdentity {
  std::string alias;
  std::string name;
  std::string guid;
};

enum class OutputFormat { human, jsonl, sarif };

// Findings formatted except for their line numbers.
struct FormattedFindings {
  struct Item {
    std::size_t lineAt;  // where the line number goes in `text`
    std::size_t end;     // end of the item in `text`
    std::uint64_t line;  // 0-based line within the piece
  };
  std::string text;
  std::vector<Item> items;
  void clear() {
    text.clear();
    items.clear();
  }
};

// A scanned input as the formats name it.
struct ReportFile {
  std::string display;      // the path as given; "-" for standard input
  std::string displayText;  // the same with control characters escaped, for a terminal
  std::string displayJson;  // the same as a JSON string, quotes included
  std::string uriJson;      // SARIF artifactLocation members, without braces
};

ReportFile makeReportFile(const std::string& display, bool standardInput);

class Report {
 public:
  struct Options {
    OutputFormat format = OutputFormat::jsonl;
    bool color = false;
    const FingerprintKey* key = nullptr;        // needed for SARIF
    std::vector<ValidatorIdentity> validators;  // every validator, by index
    std::vector<std::int32_t> rules;            // the validators the scan uses, SARIF rules
  };

  explicit Report(Options options);

  // Formats `finding` of `file`, appending to `out`. Thread-safe (the report is immutable).
  void format(const FindingRecord& finding, const ReportFile& file, FormattedFindings& out) const;

  // What goes before the first finding, between two findings, and after the last.
  std::string header() const;
  std::string_view separator() const { return options_.format == OutputFormat::sarif ? ",\n" : ""; }
  // `errors` lists the problems met (path, message), for SARIF's invocation record, and
  // `warnings` what else the user should know of (files skipped as binary), at level warning;
  // `stopped`, when not empty, says why the scan stopped before its end: the invocation is
  // then recorded as failed, with a notification that the results are incomplete.
  std::string footer(bool successful,
                     const std::vector<std::pair<std::string, std::string>>& errors,
                     const std::vector<std::pair<std::string, std::string>>& warnings = {},
                     std::string_view stopped = {}) const;
  // The end of a SARIF document whose scan stopped for want of memory, when even the footer
  // above cannot be made: a constant, so that the document can always be closed.
  static std::string_view outOfMemoryFooter();

  OutputFormat formatKind() const { return options_.format; }

 private:
  Options options_;
  std::vector<std::int32_t> ruleIndex_;  // validator -> index in the SARIF rules, or -1
  std::vector<std::string> aliasJson_, nameJson_, guidJson_;
};

// Appends `text` as a JSON string (quotes included); bytes that are not valid UTF-8 become
// U+FFFD.
void appendJsonString(std::string& out, std::string_view text);

const char* confidenceName(std::int32_t confidence);

}  // namespace matchproof::cli
