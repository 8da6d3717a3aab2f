// SPDX-License-Identifier: Apache-2.0
// matchproof check: validates candidates, from the command line or one per line of standard
// input, with one validator or with all of them.
#include <utf8.h>

#include <algorithm>
#include <charconv>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/resolve.h"
#include "matchproof/matchproof.h"

namespace matchproof::cli {
namespace {

const matchproof_char* wide(const std::u16string& text) {
  return reinterpret_cast<const matchproof_char*>(text.c_str());
}

// Converts a candidate to UTF-16; false when it is not valid UTF-8.
bool toUtf16(const std::string& text, std::u16string& out) {
  out.clear();
  // Plain ASCII, the usual candidate, is valid UTF-8 and widens unit by unit.
  if (std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; })) {
    out.resize(text.size());
    std::transform(text.begin(), text.end(), out.begin(),
                   [](char c) { return static_cast<char16_t>(c); });
    return true;
  }
  if (utf8::find_invalid(text.begin(), text.end()) != text.end()) return false;
  utf8::unchecked::utf8to16(text.begin(), text.end(), std::back_inserter(out));
  return true;
}

// Runs one candidate; writes its line and returns whether it is valid.
class Checker {
 public:
  explicit Checker(const ValidatorInfo* validator) : validator_(validator) {}

  // Returns the exit status this candidate calls for. `where` and `number` name the candidate
  // in an error message ("line", 12).
  int check(const std::string& candidate, const char* where, std::size_t number) {
    if (!toUtf16(candidate, text_)) {
      std::cout.flush();
      std::cerr << "matchproof: " << where << ' ' << number << ": not valid UTF-8\n";
      return kUsageError;
    }
    if (validator_ != nullptr) {
      const int32_t result = validateRegularExperssion(wide(validator_->guid16), wide(text_));
      out_.assign(candidate).append(result == 0 ? "\tvalid\t" : "\tinvalid\t");
      char code[12];
      const auto written = std::to_chars(code, code + sizeof code, result);
      out_.append(code, written.ptr).push_back('\n');
      std::cout.write(out_.data(), static_cast<std::streamsize>(out_.size()));
      return result == 0 ? kAllValid : kSomeInvalid;
    }
    bool any = false;
    for (const ValidatorInfo& info : validators()) {
      if (validateRegularExperssion(wide(info.guid16), wide(text_)) == 0) {
        std::cout << candidate << '\t' << info.alias << '\t' << info.name << '\n';
        any = true;
      }
    }
    if (!any) std::cout << candidate << "\t(none)\n";
    return any ? kAllValid : kSomeInvalid;
  }

 private:
  const ValidatorInfo* validator_;
  std::u16string text_;
  std::string out_;
};

int runCheck(Checker& checker, const std::vector<std::string>& texts) {
  int status = kAllValid;
  auto note = [&status](int result) { status = std::max(status, result); };
  if (!texts.empty() && !(texts.size() == 1 && texts[0] == "-")) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
      note(checker.check(texts[i], "argument", i + 1));
    }
    return status;
  }
  std::string line;
  for (std::size_t number = 1; std::getline(std::cin, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    note(checker.check(line, "line", number));
  }
  return status;
}

struct CheckOptions {
  bool all = false;
  std::string validatorName;
  std::vector<std::string> args;
};

int runCheckCommand(const CLI::App& check, CheckOptions& options) {
  std::vector<std::string>& args = options.args;
  const ValidatorInfo* validator = nullptr;
  // With --all there is no validator to name: the first positional is a candidate too.
  if (!options.validatorName.empty() || check.count("VALIDATOR") > 0) {
    args.insert(args.begin(), options.validatorName);
  }
  if (!options.all) {
    if (args.empty()) {
      std::cerr << "matchproof: check needs a VALIDATOR (or --all); see 'matchproof list'\n";
      return kUsageError;
    }
    validator = resolveValidator(args.front());
    if (validator == nullptr) {
      std::cerr << "matchproof: unknown validator '" << args.front() << "'; closest:";
      for (const std::string& alias : closestAliases(args.front(), 3)) std::cerr << ' ' << alias;
      std::cerr << " (see 'matchproof list')\n";
      return kUsageError;
    }
    args.erase(args.begin());
  }
  Checker checker(validator);
  const int status = runCheck(checker, args);
  std::cout.flush();
  return status;
}

}  // namespace

Command addCheckCommand(CLI::App& parent) {
  CLI::App* check = parent.add_subcommand(
      "check",
      "Validate candidates: one line each with the candidate, valid or invalid, and the\n"
      "library's result code. Without TEXT (or with '-') candidates are read from standard\n"
      "input, one per line, UTF-8. Put '--' before candidates that begin with '-'.");
  auto options = std::make_shared<CheckOptions>();
  check->add_flag("--all", options->all, "Show every validator that accepts each candidate");
  check->add_option("VALIDATOR", options->validatorName,
                    "Alias, display name or GUID of the validator (not with --all)");
  check->add_option("TEXT", options->args, "Candidates; none or '-' reads standard input");
  return {check, [check, options] { return runCheckCommand(*check, *options); }};
}

}  // namespace matchproof::cli
