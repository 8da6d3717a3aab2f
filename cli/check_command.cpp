// SPDX-License-Identifier: Apache-2.0
// matchproof check: validates candidates, from the command line or one per line of standard
// input, with one validator or with all of them. Every candidate gets a record (one with
// --all for each validator that accepts it), and a candidate that cannot be checked gets an
// error record in the same place, so that the output lines up with the input.
#include <utf8.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "cli/line_reader.h"
#include "cli/output.h"
#include "cli/resolve.h"
#include "frame/validator.h"
#include "matchproof/matchproof.h"

namespace matchproof::cli {
namespace {

constexpr std::size_t kDefaultMaxLineBytes = std::size_t{4} << 20;

enum class Format { kTsv, kJsonl };

const matchproof_char* wide(const std::u16string& text) {
  return reinterpret_cast<const matchproof_char*>(text.c_str());
}

// Converts a candidate to UTF-16; false when it is not valid UTF-8.
bool toUtf16(std::string_view text, std::u16string& out) {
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

// Appends `text`, valid UTF-8, as a JSON string. Text that needs no escaping (printable ASCII
// without quote or backslash, the usual candidate) is copied; the rest nlohmann-json escapes.
void appendJsonString(std::string& out, std::string_view text) {
  const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
    return c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
  });
  if (plain) {
    out.append("\"").append(text).append("\"");
  } else {
    out.append(nlohmann::json(text).dump());
  }
}

// Runs candidates through one validator or all of them and writes their records.
class Checker {
 public:
  Checker(const ValidatorInfo* validator, Format format, const char* where)
      : validator_(validator), format_(format), where_(where) {}

  // Checks one candidate, number `number` of its kind; returns the exit status it calls for.
  int check(std::string_view candidate, std::size_t number) {
    try {
      if (candidate.find('\0') != std::string_view::npos) {
        return fail(candidate, number, "contains a NUL character");
      }
      if (!toUtf16(candidate, text_)) return fail(candidate, number, "not valid UTF-8");
      if (validator_ != nullptr) {
        // A current-rule validator is not in the core library's registry: its object answers.
        const int32_t code = validator_->currentRule != nullptr
                                 ? validator_->currentRule->validate(WideString(text_))
                                 : validateRegularExperssion(wide(validator_->guid16), wide(text_));
        record(candidate, number, validator_, code);
        return code == 0 ? kAllValid : kSomeInvalid;
      }
      bool any = false;
      for (const ValidatorInfo& info : validators()) {
        if (validateRegularExperssion(wide(info.guid16), wide(text_)) == 0) {
          record(candidate, number, &info, 0);
          any = true;
        }
      }
      if (!any) record(candidate, number, nullptr, -1);
      return any ? kAllValid : kSomeInvalid;
    } catch (const std::bad_alloc&) {
      std::string().swap(out_);
      std::u16string().swap(text_);
      return fail({}, number, "out of memory");
    }
  }

  // Writes an error record for a candidate that cannot be checked, and the same on standard
  // error with its number; returns the exit status for an input error.
  int fail(std::string_view candidate, std::size_t number, const std::string& reason) {
    out_.clear();
    if (format_ == Format::kJsonl) {
      nlohmann::ordered_json object;
      object["input"] = number;
      object["candidate"] = candidate;
      object["validator"] =
          validator_ != nullptr ? nlohmann::ordered_json(validator_->alias) : nullptr;
      object["valid"] = false;
      object["code"] = nullptr;
      object["error"] = reason;
      out_ = object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    } else {
      appendEscaped(out_, candidate);
      out_.append("\terror\t").append(reason);
    }
    out_ += '\n';
    Output& output = Output::standard();
    output.write(out_);
    // What went before reaches the output before the message, so the two line up.
    output.flush();
    std::fprintf(stderr, "matchproof: %s %zu: %s\n", where_, number, reason.c_str());
    return kUsageError;
  }

 private:
  // One record: `validator` accepted the candidate or gave `code`; nullptr with --all when
  // no validator accepts it.
  void record(std::string_view candidate, std::size_t number, const ValidatorInfo* validator,
              int32_t code) {
    out_.clear();
    if (format_ == Format::kJsonl) {
      // The same object as nlohmann-json writes it, assembled in place: one object per
      // candidate made a jsonl run seven times slower than a tsv one.
      char digits[24];
      out_.append("{\"input\":")
          .append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr)
          .append(",\"candidate\":");
      appendJsonString(out_, candidate);
      if (validator != nullptr) {
        out_.append(",\"validator\":");
        appendJsonString(out_, validator->alias);
        out_.append(code == 0 ? ",\"valid\":true,\"code\":" : ",\"valid\":false,\"code\":")
            .append(digits, std::to_chars(digits, digits + sizeof digits, code).ptr)
            .append("}");
      } else {
        out_.append(",\"validator\":null,\"valid\":false,\"code\":null}");
      }
    } else {
      appendEscaped(out_, candidate);
      if (validator_ != nullptr) {
        out_.append(code == 0 ? "\tvalid\t" : "\tinvalid\t");
        char digits[12];
        const auto written = std::to_chars(digits, digits + sizeof digits, code);
        out_.append(digits, written.ptr);
      } else if (validator != nullptr) {
        out_.append("\t").append(validator->alias).append("\t").append(validator->name);
      } else {
        out_.append("\t(none)");
      }
    }
    out_ += '\n';
    Output::standard().write(out_);
    Output::standard().endRecord();
  }

  const ValidatorInfo* validator_;
  Format format_;
  const char* where_;
  std::u16string text_;
  std::string out_;
};

struct CheckOptions {
  bool all = false;
  bool lineBuffered = false;
  std::size_t maxLineBytes = kDefaultMaxLineBytes;
  std::string format = "tsv";
  std::string validatorName;
  std::vector<std::string> args;
};

int checkStandardInput(const ValidatorInfo* validator, const CheckOptions& options) {
  Checker checker(validator, options.format == "jsonl" ? Format::kJsonl : Format::kTsv, "line");
  LineReader reader(options.maxLineBytes);
  int status = kAllValid;
  std::string line;
  try {
    for (;;) {
      const LineReader::Status got = reader.next(line);
      if (got == LineReader::Status::kEnd) break;
      int result = kAllValid;
      if (got == LineReader::Status::kLine) {
        result = checker.check(line, reader.number());
      } else if (got == LineReader::Status::kTooLong) {
        result = checker.fail({}, reader.number(),
                              "longer than " + std::to_string(options.maxLineBytes) + " bytes");
      } else {
        result = checker.fail({}, reader.number(), "out of memory");
      }
      status = std::max(status, result);
    }
  } catch (const ReadError& error) {
    Output::standard().flush();
    std::fprintf(stderr, "matchproof: read error: %s\n", std::strerror(error.error));
    return kUsageError;
  }
  return status;
}

int runCheckCommand(const CLI::App& check, CheckOptions& options) {
  std::vector<std::string>& args = options.args;
  Output::standard().setLineBuffered(options.lineBuffered);
  const ValidatorInfo* validator = nullptr;
  // With --all there is no validator to name: the first positional is a candidate too.
  if (!options.validatorName.empty() || check.count("VALIDATOR") > 0) {
    args.insert(args.begin(), options.validatorName);
  }
  if (!options.all) {
    if (args.empty()) {
      std::fprintf(stderr,
                   "matchproof: check needs a VALIDATOR (or --all); see 'matchproof list'\n");
      return kUsageError;
    }
    validator = resolveValidator(args.front(), Beyond::kWithCurrentRules);
    if (validator == nullptr) {
      std::string closest;
      for (const std::string& alias : closestAliases(args.front(), 3, Beyond::kWithCurrentRules)) {
        closest += ' ' + alias;
      }
      std::fprintf(stderr,
                   "matchproof: unknown validator '%s'; closest:%s (see 'matchproof list')\n",
                   escaped(args.front()).c_str(), closest.c_str());
      return kUsageError;
    }
    args.erase(args.begin());
  } else if (!args.empty() && args.front() != "-" && resolveValidator(args.front()) != nullptr) {
    std::fprintf(stderr,
                 "matchproof: warning: '%s' names a validator; with --all it is checked as a "
                 "candidate\n",
                 escaped(args.front()).c_str());
  }

  int status = kAllValid;
  if (args.empty() || (args.size() == 1 && args[0] == "-")) {
    status = checkStandardInput(validator, options);
  } else if (check.count("--max-line-bytes") > 0) {
    std::fprintf(stderr,
                 "matchproof: --max-line-bytes limits the lines of standard input; the "
                 "candidates here are arguments\n");
    return kUsageError;
  } else {
    Checker checker(validator, options.format == "jsonl" ? Format::kJsonl : Format::kTsv,
                    "argument");
    for (std::size_t i = 0; i < args.size(); ++i) {
      status = std::max(status, checker.check(args[i], i + 1));
    }
  }
  Output::standard().flush();
  return status;
}

}  // namespace

Command addCheckCommand(CLI::App& parent) {
  CLI::App* check = parent.add_subcommand(
      "check",
      "Validate candidates with one validator, or with all of them.\n"
      "Each candidate gets one line: the candidate, 'valid' or 'invalid', and the library's\n"
      "result code (0 valid, -1 invalid, -10 a CLABE whose check digit alone is wrong),\n"
      "tab-separated; with --all, one line per validator that accepts it (alias and display\n"
      "name), or '(none)'; --all asks the catalogue's validators only, and a current-rule\n"
      "validator ('matchproof list', beyond the catalogue) is named on its own. A candidate\n"
      "that cannot be checked (not UTF-8, a NUL character, a line longer than\n"
      "--max-line-bytes, out of memory) gets 'error' and the reason in the\n"
      "same columns, and a message with its number on standard error. In an echoed\n"
      "candidate, \\\\ \\t \\n \\r and \\xHH stand for a backslash, a control character\n"
      "or a byte that is not UTF-8.\n"
      "Without TEXT (or with '-') candidates are read from standard input, one per line\n"
      "(\\n or \\r\\n endings), UTF-8, in constant memory. Output is flushed per line when it\n"
      "is a terminal or with --line-buffered. Put '--' before candidates that begin with '-'.");
  auto options = std::make_shared<CheckOptions>();
  // A candidate or a path may begin with '/' on Windows too (Z:/ under Wine, MSYS shells):
  // no "/option".
  check->allow_windows_style_options(false);
  check->add_flag("--all", options->all, "Show every validator that accepts each candidate");
  check
      ->add_option("--format", options->format,
                   "tsv (the default, as above) or jsonl: one JSON\n"
                   "object per line with input (the line or argument\n"
                   "number), candidate, validator (alias), valid, code,\n"
                   "and error for a candidate that cannot be checked")
      ->check(CLI::IsMember({"tsv", "jsonl"}));
  check
      ->add_option("--max-line-bytes", options->maxLineBytes,
                   "Longest input line checked (default 4194304, 4 MiB);\n"
                   "a longer one gets an error record")
      ->check(CLI::PositiveNumber);
  check->add_flag("--line-buffered", options->lineBuffered,
                  "Write each result at once, as on a terminal\n"
                  "(for tail -f ... | matchproof check ...)");
  check->add_option("VALIDATOR", options->validatorName,
                    "Alias, display name, search word or GUID of the\n"
                    "validator (not with --all); see 'matchproof list'");
  check->add_option("TEXT", options->args, "Candidates; none or '-' reads standard input");
  check->footer(
      "Exit status:\n"
      "  0  every candidate valid (with --all: each accepted by some validator)\n"
      "  1  some candidate invalid (with --all: accepted by none)\n"
      "  2  usage error, a candidate that cannot be checked, out of memory, or a read or\n"
      "     write error\n"
      "\n"
      "Examples:\n"
      "  matchproof check luhn10 '4111 1111 1111 1111' 79927398710\n"
      "  matchproof check iban-registry QA58DOHB00001234567890ABCDEFG\n"
      "  grep -Eo '[0-9]{9}' records.txt | matchproof check --format jsonl bsn");
  return {check, [check, options] { return runCheckCommand(*check, *options); }};
}

}  // namespace matchproof::cli
