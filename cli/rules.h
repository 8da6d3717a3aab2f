// SPDX-License-Identifier: Apache-2.0
// Custom rules: a team's own patterns beside the built-in validators. A rules file is TOML:
//
//   [[rule]]
//   name = "employee-card"            # letters, digits, '-', '_', '.'; the finding's validator
//   description = "Staff badge card"  # optional, for reports
//   regex = '\bEMP-(?P<value>\d{16})\b'  # RE2; the group named "value", if any, is the finding
//   validator = "luhn10"              # optional: a built-in validator must accept the value
//   context = ["badge", "employee"]   # optional context words
//   confidence = "high"               # high, medium (the default) or low
//   max_length = 16384                # optional: the longest match, in bytes (default 64 KiB)
//
// A rule with context words reports at its confidence when one of them stands within 64 bytes
// before or after the value (case-insensitive, whole words), and one level lower otherwise.
// Regular expressions run on RE2; the built-in shapes do not use it. Builds without RE2
// (Windows) refuse rules files with a clear message.
//
// A rule's matches are found left to right, each from the end of the one before. RE2 is linear
// in the text of one search, but one search from each match's end reads on as far as the
// pattern could still continue (`a+b|a` to the end of a run of a's), which made many short
// matches on a long line quadratic. So each search reads a window from where it stands, first
// 64 bytes, doubled until the match it finds ends within the window's first half, and at most
// twice max_length: no search reads much further than the match it returns, and the time stays
// linear in the text whatever the pattern. A match of up to max_length bytes is always found; a
// longer one is found cut to what fits the window (a greedy tail) or not at all (a pattern that
// needs its far end, as a PEM block needs its END line); matches found longer than max_length
// are counted (overLong), for a warning. The search also starts afresh every
// 64 KiB of the text (kBlock), at the same offsets however the text is cut into pieces, so that
// a piece scanned with reach() bytes around it finds what the whole text finds.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace matchproof::cli {

struct ValidatorInfo;

struct Rule {
  std::string name;
  std::string description;
  std::string regex;
  const ValidatorInfo* validator = nullptr;  // confirms each match when set
  std::vector<std::string> context;          // lower case
  std::int32_t confidence = 2;               // MATCHPROOF_CONFIDENCE_*
  std::uint32_t line = 0;                    // where the rule starts in its file
  std::size_t maxLength = 0;                 // bytes; kDefaultMaxLength when not given
};

struct RuleFinding {
  std::uint64_t offset = 0;  // bytes
  std::uint32_t length = 0;
  std::size_t rule = 0;  // index in RuleSet::rules()
  std::int32_t confidence = 0;
  double score = 0;
  const std::string* context = nullptr;  // the context word found, or nullptr
};

class RuleSet {
 public:
  RuleSet();
  ~RuleSet();
  RuleSet(RuleSet&&) noexcept;
  RuleSet& operator=(RuleSet&&) noexcept;

  // Whether this build runs custom rules at all.
  static bool supported();
  // The message for a build that does not.
  static constexpr std::string_view kUnsupported =
      "custom rules are not supported in this build (it was built without RE2)";
  // A rule's max_length when its file gives none (PEM private keys take a few KiB), and
  // the most a file may give: each piece of a large file is read with about twice the longest
  // max_length around it.
  static constexpr std::size_t kDefaultMaxLength = std::size_t{64} << 10;
  static constexpr std::size_t kMaxLengthCeiling = std::size_t{1} << 20;
  // The searches of every rule start afresh at each multiple of this offset in the text.
  static constexpr std::size_t kBlock = std::size_t{64} << 10;

  // Reads the rules file `path` and adds its rules. False with `error` naming the file, the
  // line and the rule for TOML that does not parse, a rule without a name or regex, a name
  // used twice or taken by a built-in validator, an unknown key, validator or confidence, a
  // regex that does not compile or that matches the empty text, a max_length that is not a
  // whole number from 1 to kMaxLengthCeiling; and always in a build without RE2.
  bool load(const std::string& path, std::string& error);
  bool loadText(std::string_view text, const std::string& name, std::string& error);

  const std::vector<Rule>& rules() const { return rules_; }
  bool empty() const { return rules_.empty(); }

  // The findings of every rule in `text` at or above `minConfidence`, in offset order (then
  // rule order). Thread-safe: any number of threads may scan with one rule set.
  void scan(std::string_view text, std::int32_t minConfidence, std::vector<RuleFinding>& out) const;
  // The same for a part of a larger text: the findings whose values start in [begin, end) of
  // `text`, which begins `base` bytes into the larger text (offsets in `out` are in `text`).
  // They equal those of the larger text scanned whole when `text` holds reach() bytes of it
  // before `begin` and after `end`, or reaches the larger text's start or end.
  void scan(std::string_view text, std::uint64_t base, std::size_t begin, std::size_t end,
            std::int32_t minConfidence, std::vector<RuleFinding>& out) const;
  // The bytes around a part that scan() needs (see above): 0 without rules.
  std::size_t reach() const;
  // How many matches of rule `rule` the scans so far found longer than its max_length: each
  // may have been cut short (a greedy tail stops at the window), and longer ones of the same
  // pattern may have been missed.
  std::uint64_t overLong(std::size_t rule) const;
  // Where the searches start afresh: every kBlock bytes, unless a test of the cuts sets a
  // smaller spacing to have many blocks in a short text. Not while scans run.
  void setBlock(std::size_t bytes) { block_ = std::max<std::size_t>(1, bytes); }

 private:
  std::vector<Rule> rules_;
  std::size_t block_ = kBlock;
  struct Compiled;
  std::unique_ptr<Compiled> compiled_;
};

}  // namespace matchproof::cli
