// SPDX-License-Identifier: Apache-2.0
// matchproof: the command-line face of the library.
//
//   matchproof list [--xml]
//   matchproof check VALIDATOR [TEXT...]     (no TEXT, or "-": one candidate per stdin line)
//   matchproof check --all [TEXT...]
//
// Exit status: 0 when every candidate is valid, 1 when any is invalid, 2 for usage or input
// errors (an unknown validator, a candidate that is not valid UTF-8).
#include <utf8.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/resolve.h"
#include "matchproof/matchproof.h"

namespace {

using matchproof::cli::ValidatorInfo;

constexpr int kAllValid = 0;
constexpr int kSomeInvalid = 1;
constexpr int kUsageError = 2;

const matchproof_char* wide(const std::u16string& text) {
  return reinterpret_cast<const matchproof_char*>(text.c_str());
}

int listValidators(bool xml) {
  if (xml) {
    int32_t required = 0;
    getRegExValidatorsList(0, nullptr, &required);
    std::u16string buffer(static_cast<std::size_t>(required), u'\0');
    if (getRegExValidatorsList(required, reinterpret_cast<matchproof_char*>(buffer.data()),
                               &required) != 0) {
      std::cerr << "matchproof: could not read the catalogue\n";
      return kUsageError;
    }
    buffer.resize(static_cast<std::size_t>(required - 1));
    std::cout << utf8::utf16to8(buffer) << '\n';
    return kAllValid;
  }
  std::size_t aliasWidth = 5;
  for (const ValidatorInfo& info : matchproof::cli::validators()) {
    aliasWidth = std::max(aliasWidth, info.alias.size());
  }
  auto row = [&](const std::string& alias, const std::string& guid, const std::string& name) {
    std::cout << alias << std::string(aliasWidth + 2 - alias.size(), ' ') << guid
              << std::string(guid.size() < 40 ? 40 - guid.size() : 1, ' ') << name << '\n';
  };
  row("ALIAS", "GUID", "NAME");
  for (const ValidatorInfo& info : matchproof::cli::validators()) {
    row(info.alias, info.guid, info.name);
  }
  return kAllValid;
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
    for (const ValidatorInfo& info : matchproof::cli::validators()) {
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

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  // Reading a line must not flush the previous line's result: with the default tie, every
  // read from standard input flushed standard output, one system call per candidate.
  std::cin.tie(nullptr);
  // Large stream buffers: one read and one write system call per 256 KiB.
  static char inputBuffer[1 << 18];
  static char outputBuffer[1 << 18];
  std::cin.rdbuf()->pubsetbuf(inputBuffer, sizeof inputBuffer);
  std::cout.rdbuf()->pubsetbuf(outputBuffer, sizeof outputBuffer);

  CLI::App app{
      "matchproof confirms candidate matches of sensitive-data patterns: card numbers, bank\n"
      "and securities identifiers, national ID, tax and health numbers, IPv4 addresses.\n"
      "A validator is named by its alias, display name or GUID (see 'matchproof list').",
      "matchproof"};
  app.set_version_flag("--version", std::string("matchproof ") + MATCHPROOF_VERSION_STRING);
  app.require_subcommand(1);

  CLI::App* list = app.add_subcommand("list", "List the registered validators");
  bool xml = false;
  list->add_flag("--xml", xml, "Print the raw XML catalogue exactly as the library returns it");

  CLI::App* check = app.add_subcommand(
      "check",
      "Validate candidates: one line each with the candidate, valid or invalid, and the\n"
      "library's result code. Without TEXT (or with '-') candidates are read from standard\n"
      "input, one per line, UTF-8. Put '--' before candidates that begin with '-'.");
  bool all = false;
  std::string validatorName;
  std::vector<std::string> args;
  check->add_flag("--all", all, "Show every validator that accepts each candidate");
  check->add_option("VALIDATOR", validatorName,
                    "Alias, display name or GUID of the validator (not with --all)");
  check->add_option("TEXT", args, "Candidates; none or '-' reads standard input");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return app.exit(error) == 0 ? 0 : kUsageError;
  }

  if (list->parsed()) return listValidators(xml);

  const ValidatorInfo* validator = nullptr;
  // With --all there is no validator to name: the first positional is a candidate too.
  if (!validatorName.empty() || check->count("VALIDATOR") > 0) {
    args.insert(args.begin(), validatorName);
  }
  if (!all) {
    if (args.empty()) {
      std::cerr << "matchproof: check needs a VALIDATOR (or --all); see 'matchproof list'\n";
      return kUsageError;
    }
    validator = matchproof::cli::resolveValidator(args.front());
    if (validator == nullptr) {
      std::cerr << "matchproof: unknown validator '" << args.front() << "'; closest:";
      for (const std::string& alias : matchproof::cli::closestAliases(args.front(), 3)) {
        std::cerr << ' ' << alias;
      }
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
