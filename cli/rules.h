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
//
// A rule with context words reports at its confidence when one of them stands within 64 bytes
// before or after the value (case-insensitive, whole words), and one level lower otherwise.
// Regular expressions run on RE2, in time linear in the text whatever the pattern; the built-in
// shapes do not use it. Builds without RE2 (Windows) refuse rules files with a clear message.
#pragma once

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

  // Reads the rules file `path` and adds its rules. False with `error` naming the file, the
  // line and the rule for TOML that does not parse, a rule without a name or regex, a name
  // used twice or taken by a built-in validator, an unknown key, validator or confidence, a
  // regex that does not compile or that matches the empty text; and always in a build
  // without RE2.
  bool load(const std::string& path, std::string& error);
  bool loadText(std::string_view text, const std::string& name, std::string& error);

  const std::vector<Rule>& rules() const { return rules_; }
  bool empty() const { return rules_.empty(); }

  // The findings of every rule in `text` at or above `minConfidence`, in offset order (then
  // rule order). Thread-safe: any number of threads may scan with one rule set.
  void scan(std::string_view text, std::int32_t minConfidence, std::vector<RuleFinding>& out) const;

 private:
  std::vector<Rule> rules_;
  struct Compiled;
  std::unique_ptr<Compiled> compiled_;
};

}  // namespace matchproof::cli
