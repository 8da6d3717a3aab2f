// SPDX-License-Identifier: Apache-2.0
#include "cli/scan_command.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <thread>

#include "cli/dask_hook.h"
#include "cli/fingerprint.h"
#include "cli/manual.h"
#include "cli/output.h"
#include "cli/report.h"
#include "cli/resolve.h"
#include "cli/scan_engine.h"
#include "matchproof/scan.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace matchproof::cli {
namespace {

constexpr int kNothingFound = kAllValid;
constexpr int kFound = kSomeInvalid;
// Returned for each refusal and failure in this file, a failed write or a stopped scan as well as
// a bad option. The help text promises users status 2 for these cases.
constexpr int kError = kUsageError;

// Asks about the descriptor behind the stream, so a redirect to a file or a pipe gives false. For
// standard output this decides the default format and automatic colour, for standard error whether
// progress is turned on.
bool isTerminal(std::FILE* stream) {
#if defined(_WIN32)
  return _isatty(_fileno(stream)) != 0;
#else
  return ::isatty(fileno(stream)) != 0;
#endif
}

// Whether standard input has something to scan when no PATH is given: a pipe or a regular
// file. A terminal, /dev/null or another device, a socket, or a closed descriptor has not
// (under cron, CI or `ssh host cmd` it is often one of these), and the current directory is
// scanned instead, so that no such run passes having scanned nothing.
bool standardInputHasInput() {
#if defined(_WIN32)
  const HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
  // GetStdHandle gives INVALID_HANDLE_VALUE on failure and null when the process has no such
  // handle, so both count as nothing to scan.
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return false;
  const DWORD type = GetFileType(handle);
  return type == FILE_TYPE_PIPE ||
         type == FILE_TYPE_DISK;  // the console and NUL are FILE_TYPE_CHAR
#else
  struct stat status {};
  // fstat fails on a closed descriptor, which makes the caller fall back to the current directory.
  if (::fstat(STDIN_FILENO, &status) != 0) return false;
  // The size is not looked at: an empty regular file redirected to standard input still counts as
  // input and is scanned in place of the current directory.
  return S_ISFIFO(status.st_mode) || S_ISREG(status.st_mode);
#endif
}

// SIZE of --max-filesize: a number of bytes, with K, M or G for KiB, MiB or GiB.
std::optional<std::uint64_t> parseSize(const std::string& text) {
  // Reads leading digits, then at most one suffix letter, which becomes a left shift: "10M" gives
  // 10 << 20 = 10485760. Zero is a valid result here; run() is what refuses it.
  std::uint64_t value = 0;
  std::size_t i = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    const auto digit = static_cast<std::uint64_t>(text[i] - '0');
    // Tests before multiplying, because unsigned overflow would wrap silently. UINT64_MAX ends in
    // ...1615, so after 1844674407370955161 a digit 5 still fits (the limit is that same number),
    // while a digit 6 lowers the limit by one and is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
    ++i;
  }
  // Without a single digit there is no number: "", "M" and "-5" all end here.
  if (i == 0) return std::nullopt;
  unsigned shift = 0;
  // Exactly one character after the digits is taken as a suffix. "10" skips both branches and
  // keeps shift 0, while "10MB" has two characters left and is refused below.
  if (i + 1 == text.size()) {
    switch (text[i]) {
      case 'K':
      case 'k':
        shift = 10;
        break;
      case 'M':
      case 'm':
        shift = 20;
        break;
      case 'G':
      case 'g':
        shift = 30;
        break;
      default:
        return std::nullopt;
    }
  } else if (i != text.size()) {
    return std::nullopt;
  }
  // The shift must not push bits out at the top. For G the limit is UINT64_MAX >> 30 =
  // 17179869183, so 17179869183G is accepted and 17179869184G is not.
  if (value > (UINT64_MAX >> shift)) return std::nullopt;
  return value << shift;
}

// Colours on a Windows console need its escape-sequence mode.
bool enableTerminalColours() {
#if defined(_WIN32)
  HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  // GetConsoleMode also fails when standard output is not a console, so the answer is then false.
  if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode)) return false;
  // The flag is added to the mode just read, so the console's other settings stay as they were.
  return SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
#else
  return true;
#endif
}

// Sends the report to standard output through a large stdio buffer. Because of the buffer, a full
// disk or a closed pipe may show up only in a later write or in flush(), so success is known only
// after the last flush().
class StdoutSink : public OutputSink {
 public:
  // The C standard allows setvbuf only before any other operation on the stream, so the sink has
  // to be built before the header is written. The buffer is 1 << 20 = 1048576 bytes.
  StdoutSink() { std::setvbuf(stdout, nullptr, _IOFBF, 1 << 20); }
  bool write(const char* data, std::size_t length) override {
    if (std::fwrite(data, 1, length, stdout) == length) return true;
    // errno is read straight after the failed call, before another library call can change it.
    error_ = std::strerror(errno);
    return false;
  }
  bool flush() override {
    // The stream's error flag stays set after a failed fwrite, and a later fflush with nothing
    // left to write can still succeed. Checking ferror keeps such an early loss from passing as
    // success.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    // An earlier message from write() is kept: it names the first cause, and errno may have
    // changed since.
    if (error_.empty()) error_ = std::strerror(errno);
    return false;
  }
  std::string error() const override { return error_; }

 private:
  std::string error_;
};

// Lists the scanner's validators so that position i in the result is the scanner's own index i.
// run() turns these positions into the rule numbers of the report, so the list must never be
// sorted, filtered or shortened.
std::vector<ValidatorIdentity> scannerValidators() {
  std::vector<ValidatorIdentity> out;
  const int32_t count = matchproof_validator_count();
  for (int32_t i = 0; i < count; ++i) {
    matchproof_validator_info info{};
    if (matchproof_validator_info_get(i, &info) != MATCHPROOF_SCAN_OK) {
      // A placeholder fills the slot of an entry that cannot be read. Skipping it would move the
      // later validators down by one and attach their findings to the wrong names.
      out.push_back({"?", "?", "?"});
      continue;
    }
    out.push_back({info.alias, info.name, info.guid});
  }
  return out;
}

// Prints the message only; the caller still has to return kError. Standard output is flushed first
// so that the two streams keep their order when both go to one place.
void usageError(const std::string& message) {
  std::cout.flush();
  std::cerr << "matchproof scan: " << message << '\n';
}

}  // namespace

// Registers the subcommand and binds its options to members of this object. The parser writes
// through those references when it parses, so the object must stay alive and at the same address
// until then. Checks that need several options together are left to run() and runOnCluster().
ScanCommand::ScanCommand(CLI::App& app) {
  command_ = app.add_subcommand(
      "scan",
      "Find sensitive numbers in files, directories or standard input\n"
      "Each number is found by its written form and confirmed by its validator. Scans files,\n"
      "directories (recursively, leaving out hidden names, version-control folders and what\n"
      "ignore files exclude) or standard input ('-'; the default when it is a pipe or a file,\n"
      "else the current directory).");
  command_->footer(
      "Exit status:\n"
      "  0  nothing found\n"
      "  1  findings (at or above --fail-on)\n"
      "  2  errors: a bad option, an unreadable input (also counted as skipped), a failed\n"
      "     write\n"
      "Files skipped because they are binary are named on standard error with a count per\n"
      "reason, and in SARIF as toolExecutionNotifications; they leave the status 0 or 1.\n"
      "What ignore rules, -g, --exclude or --max-filesize leave out is listed only with\n"
      "--stats or --verbose.");
  // A path may begin with '/' on Windows too (Z:/ under Wine, MSYS shells): no "/option".
  command_->allow_windows_style_options(false);
  command_->add_option("PATH", paths_, "Files, directories, or '-' for standard input");
  // With no --format the member stays empty, and run() chooses by whether standard output is a
  // terminal. The cluster scan receives the empty text as it is.
  command_
      ->add_option("--format", format_,
                   "Output: human (path:line:column: validator (confidence) value), jsonl (one "
                   "JSON object per finding) or sarif (SARIF 2.1.0). Default: human on a "
                   "terminal, jsonl otherwise")
      ->check(CLI::IsMember({"human", "jsonl", "sarif"}));
  command_->add_option("--color", color_, "Colour the human format: auto, always or never")
      ->check(CLI::IsMember({"auto", "always", "never"}))
      ->capture_default_str();
  command_->add_option("--validators", validators_,
                       "Comma-separated validators to look for (alias, display name or GUID); "
                       "default all");
  command_
      ->add_option("--min-confidence", minConfidence_,
                   "Report findings at or above this level: high, medium or low")
      ->check(CLI::IsMember({"high", "medium", "low"}))
      ->capture_default_str();
  command_->add_flag("--all-matches", allMatches_,
                     "Report every validator that accepts a number, not only the likeliest");
  command_->add_flag("--show-values", showValues_,
                     "Print the numbers as found (default: masked, format-preserving)");
  // A count of 0 is treated by run() the same as leaving the option out.
  command_->add_option("-j,--threads", threads_, "Worker threads (default: the number of cores)");
  command_->add_flag("--binary", binary_,
                     "Also scan files with a NUL byte in their first 8 KiB (skipped by default)");
  command_->add_flag("--follow-symlinks", followSymlinks_,
                     "Follow symbolic links inside directories (links named as PATH always are)");
  command_->add_flag("--hidden", hidden_,
                     "Also walk hidden files and directories (names starting with '.'); "
                     "version-control folders stay out unless --no-ignore is given too");
  command_->add_flag("--no-ignore", noIgnore_,
                     "Do not honour .gitignore, .ignore and .matchproofignore files, and walk "
                     "version-control folders (.git, .hg, .svn, .bzr, _darcs, CVS) too");
  // An option bound to a vector would otherwise take several arguments after one flag: in "-g
  // '*.csv' data" the path "data" would be swallowed as a second glob. One argument per flag
  // leaves it as a PATH.
  command_
      ->add_option("-g,--glob", globs_,
                   "Scan only files that GLOB matches (gitignore syntax, relative to the "
                   "walked directory); '!GLOB' leaves them out. May be repeated, the last "
                   "match decides; overrides ignore files and hidden names")
      ->type_name("GLOB")
      ->allow_extra_args(false);
  command_
      ->add_option("--exclude", excludes_,
                   "Leave out what GLOB matches (gitignore syntax, relative to the walked "
                   "directory), whatever -g says; may be repeated")
      ->type_name("GLOB")
      ->allow_extra_args(false);
  // Kept as text here, since the K, M and G suffixes are read by parseSize() in run().
  command_
      ->add_option("--max-filesize", maxFileSize_,
                   "Skip files found in a directory that are larger than SIZE bytes (K, M "
                   "or G for KiB, MiB, GiB)")
      ->type_name("SIZE");
  command_->add_flag("--stats", stats_,
                     "On standard error, list each file or directory not scanned with its "
                     "reason, and the counts per reason");
  command_->add_flag("--verbose", verbose_,
                     "On standard error, list each file or directory not scanned with its "
                     "reason");
  command_->add_flag("--no-mmap", noMmap_,
                     "Read files instead of mapping them into memory (slower on cached files)");
  // Where files are cut into pieces for the workers; the tests use small pieces to put cuts
  // everywhere. Not for users: the output is the same for any value.
  command_->add_option("--piece-bytes", pieceBytes_)
      ->check(CLI::Range(std::uint64_t{1}, std::uint64_t{1} << 40))
      ->group("");
  command_->add_option("--key-file", keyFile_,
                       "Key of the SARIF fingerprints (default: the file that "
                       "MATCHPROOF_FINGERPRINT_KEY_FILE names, else a per-user key created on "
                       "first use)");
  // The workflow options join the same subcommand. The code below looks several of them up by name
  // on command_, such as --redact and --fail-on, so renaming one there means changing those names
  // here too.
  flows_.addOptions(*command_);
  command_->add_option("--dask", dask_,
                       "Scan on the Dask cluster of this scheduler (tcp://HOST:PORT), through "
                       "python3 -m matchproof.dask (Debian: python3-matchproof); human and "
                       "jsonl output");
}

// With --dask the scan runs in Python, on the cluster: every option given is either passed on
// to it (these) or refused, never dropped. An option added to the command is refused with
// --dask until it is passed on here and honoured by python3 -m matchproof.dask.
int ScanCommand::runOnCluster() {
  static const std::string kWalkNotPassedOn =
      "the cluster's workers walk the directories without this machine's walk rules; run it "
      "without --dask";
  // The names must be spelled as optionName() returns them. An option belongs here only if it is
  // also copied into DaskScan below, otherwise it would be accepted and then lost.
  static const std::set<std::string> kPassedOn = {
      "PATH",          "--format",         "--color",
      "--validators",  "--min-confidence", "--all-matches",
      "--show-values", "--binary",         "--follow-symlinks",
      "--fail-on",     "--allow-examples", "--dask"};
  // This table only improves the message. An option missing from both tables is still refused,
  // with the general advice to run without --dask.
  static const std::map<std::string, std::string> kWhyNot = {
      {"--threads", "the cluster's workers decide how many files are scanned at once"},
      {"--no-mmap", "the cluster's workers always read files, they never map them"},
      {"--piece-bytes", "the cluster cuts files into pieces of its own size"},
      {"--key-file",
       "a key serves SARIF, baselines and hashed redaction, none of which runs with --dask"},
      {"--redact", "redaction writes files on this machine; run it without --dask"},
      {"--redact-style", "redaction writes files on this machine; run it without --dask"},
      {"--output", "redaction writes files on this machine; run it without --dask"},
      {"--in-place", "redaction writes files on this machine; run it without --dask"},
      {"--baseline", "baselines are applied by a scan on one machine; run it without --dask"},
      {"--write-baseline", "baselines are written by a scan on one machine; run it without --dask"},
      {"--allow",
       "allow files are applied by a scan on one machine; run it without --dask "
       "(--allow-examples works with --dask)"},
      {"--rules", "custom rules run in a scan on one machine; run it without --dask"},
      {"--hidden", kWalkNotPassedOn},
      {"--no-ignore", kWalkNotPassedOn},
      {"--glob", kWalkNotPassedOn},
      {"--exclude", kWalkNotPassedOn},
      {"--max-filesize", kWalkNotPassedOn},
      {"--stats", "the cluster's scan does not report what it skipped; run it without --dask"},
      {"--verbose", "the cluster's scan does not report what it skipped; run it without --dask"},
  };
  for (const CLI::Option* option : command_->get_options()) {
    // Only options present on the command line are judged; one left at its default is not a reason
    // to refuse.
    if (option->count() == 0) continue;
    const std::string name = optionName(*option);
    if (kPassedOn.count(name) != 0) continue;
    const auto why = kWhyNot.find(name);
    usageError(name + " cannot be used with --dask: " +
               (why != kWhyNot.end() ? why->second : "run the scan without --dask"));
    return kError;
  }
  // What is left to find here are clashes between options that are passed on, such as --color
  // together with --format jsonl.
  if (const std::string pointless = pointlessOption(); !pointless.empty()) {
    usageError(pointless);
    return kError;
  }
  // Reached with --dask given but its value empty, since run() comes here on the option's presence
  // and not on its text.
  if (dask_.empty()) {
    usageError("--dask needs the scheduler's address (tcp://HOST:PORT)");
    return kError;
  }
  // The workers read the files; standard input cannot be sent to them.
  if (std::find(paths_.begin(), paths_.end(), "-") != paths_.end()) {
    usageError(
        "--dask scans files that the cluster's workers read; standard input ('-') "
        "cannot be sent to them");
    return kError;
  }
  // A plain scan would read standard input in this case. Refusing is better than quietly scanning
  // the current directory while piped data goes unread.
  if (paths_.empty() && standardInputHasInput()) {
    usageError(
        "--dask needs a PATH: without one the scan reads standard input, which cannot "
        "be sent to the cluster's workers");
    return kError;
  }
  DaskScan dask;
  dask.scheduler = dask_;
  // Standard input was ruled out above, so no PATH means the current directory, as in a scan on
  // this machine.
  dask.paths = paths_.empty() ? std::vector<std::string>{"."} : paths_;
  dask.format = format_;
  dask.color = color_;
  dask.validators = validators_;
  dask.minConfidence = minConfidence_;
  dask.showValues = showValues_;
  dask.allMatches = allMatches_;
  dask.binary = binary_;
  dask.followSymlinks = followSymlinks_;
  // Options of the workflows (cli/scan_flows.h), as given.
  if (command_->count("--fail-on") > 0) {
    dask.failOn = command_->get_option("--fail-on")->as<std::string>();
  }
  dask.allowExamples = command_->count("--allow-examples") > 0;
  return runDaskScan(dask);
}

// An option that changes nothing in this combination: the message that refuses it, else
// empty. The combinations of --output and --in-place are checked with the workflows
// (cli/scan_flows.cpp).
std::string ScanCommand::pointlessOption() const {
  // Counts uses on the command line, so a default value such as that of --color never looks like
  // something the user asked for.
  auto given = [this](const char* name) { return command_->count(name) > 0; };
  const bool redact = given("--redact");
  if (!redact && given("--redact-style")) return "--redact-style needs --redact";
  if (redact) {
    for (const char* name : {"--format", "--color", "--show-values"}) {
      if (given(name)) {
        return std::string(name) +
               " does nothing with --redact: the redacted text is written instead of a report";
      }
    }
  }
  // Only an explicit --format clashes. When the format is chosen by run() because output is
  // redirected, --color is accepted and simply has no effect on jsonl.
  if (given("--color") && given("--format") && format_ != "human") {
    return "--color colours the human format only, not --format " + format_;
  }
  const bool hashed = redact && given("--redact-style") &&
                      command_->get_option("--redact-style")->as<std::string>() == "hash";
  // A key is used for SARIF, for either baseline option and for hashed redaction. "--key-file k
  // --format jsonl" is refused, while "--key-file k --redact --redact-style hash" passes.
  if (given("--key-file") && format_ != "sarif" && !given("--baseline") &&
      !given("--write-baseline") && !hashed) {
    return "--key-file serves --format sarif, --baseline, --write-baseline and --redact-style "
           "hash only; none of them is given";
  }
  return {};
}

// Checks the options, loads the key, prepares the workflows and builds the scanner before any
// report byte is written, so a refusal leaves standard output without a partial report. It then
// either hands over to redaction or writes header, findings and footer in that order, and derives
// the exit status last.
int ScanCommand::run() {
  if (command_->count("--dask") > 0) return runOnCluster();
  if (const std::string pointless = pointlessOption(); !pointless.empty()) {
    usageError(pointless);
    return kError;
  }
  ScanSettings settings;
  settings.paths = paths_;
  if (settings.paths.empty()) settings.paths.push_back(standardInputHasInput() ? "-" : ".");
  settings.walk.followSymlinks = followSymlinks_;
  settings.walk.hidden = hidden_;
  settings.walk.ignoreFiles = !noIgnore_;
  settings.walk.globs = globs_;
  settings.walk.excludes = excludes_;
  // The loop runs over pointers so that the message can tell from the address which option the bad
  // glob came from. A lone "!" is refused too, as it negates an empty pattern.
  for (const auto* list : {&globs_, &excludes_}) {
    for (const std::string& glob : *list) {
      if (glob.empty() || glob == "!") {
        usageError(std::string(list == &globs_ ? "-g/--glob" : "--exclude") +
                   " needs a glob, not an empty text");
        return kError;
      }
    }
  }
  if (!maxFileSize_.empty()) {
    const std::optional<std::uint64_t> size = parseSize(maxFileSize_);
    // Zero would leave out every file that has any content, so it is refused along with text that
    // parseSize() cannot read.
    if (!size || *size == 0) {
      usageError(
          "--max-filesize needs a size in bytes greater than 0, with K, M or G for "
          "KiB, MiB or GiB (e.g. 10M), not '" +
          escaped(maxFileSize_) + "'");
      return kError;
    }
    settings.walk.maxFileSize = *size;
  }
  // What the walk leaves out, from the walking thread; read once the walk is over.
  std::vector<SkippedInput> walkSkipped;
  settings.walk.onSkip = [&walkSkipped](SkippedInput&& skipped) {
    walkSkipped.push_back(std::move(skipped));
  };
  settings.binary = binary_;
  settings.mapFiles = !noMmap_;
  if (pieceBytes_ != 0) settings.pieceSize = static_cast<std::size_t>(pieceBytes_);
  settings.showValues = showValues_;
  // hardware_concurrency() may return 0 when the number of cores is not known; at least one worker
  // is asked for then.
  settings.threads = threads_ != 0 ? threads_ : std::max(1u, std::thread::hardware_concurrency());
  settings.progress = isTerminal(stderr);

  const bool terminal = isTerminal(stdout);
  Report::Options reportOptions;
  reportOptions.format = format_.empty() ? (terminal ? OutputFormat::human : OutputFormat::jsonl)
                         : format_ == "human" ? OutputFormat::human
                         : format_ == "sarif" ? OutputFormat::sarif
                                              : OutputFormat::jsonl;
  const char* noColor = std::getenv("NO_COLOR");
  // Automatic colour needs a terminal and NO_COLOR unset or empty; "always" overrides both.
  // enableTerminalColours() stands last because it changes the console's mode, which must happen
  // only once colour is really wanted.
  reportOptions.color = reportOptions.format == OutputFormat::human &&
                        (color_ == "always" ||
                         (color_ == "auto" && terminal && (noColor == nullptr || *noColor == 0))) &&
                        enableTerminalColours();
  reportOptions.validators = scannerValidators();

  // The validators to look for, named as everywhere on the command line; the scanner gets
  // their GUIDs.
  std::string guids;
  if (!validators_.empty()) {
    std::size_t start = 0;
    // The comparison is <= so that a trailing comma is noticed. For "a," (size 2) the second round
    // starts at 2, finds an empty name and is refused; for "a,b" (size 3) start becomes 4 after
    // "b" and the loop ends.
    while (start <= validators_.size()) {
      std::size_t comma = validators_.find(',', start);
      if (comma == std::string::npos) comma = validators_.size();
      const std::string name = validators_.substr(start, comma - start);
      start = comma + 1;
      if (name.empty()) {
        usageError("--validators has an empty name (two commas, or one at either end)");
        return kError;
      }
      const ValidatorInfo* info = resolveValidator(name);
      if (info == nullptr) {
        std::string message = "unknown validator '" + escaped(name) + "'; closest:";
        for (const std::string& alias : closestAliases(name, 3)) message += " " + alias;
        usageError(message + " (see 'matchproof list')");
        return kError;
      }
      // Translates the resolved name into the scanner's index by comparing aliases, since the
      // report refers to validators by position and not by GUID.
      for (std::size_t i = 0; i < reportOptions.validators.size(); ++i) {
        if (reportOptions.validators[i].alias == info->alias) {
          reportOptions.rules.push_back(static_cast<std::int32_t>(i));
        }
      }
      if (!guids.empty()) guids.push_back(',');
      guids += info->guid;
    }
    if (guids.empty()) {
      usageError("--validators names no validator");
      return kError;
    }
  } else {
    // No selection means each validator is a rule of the report, while guids stays empty and the
    // scanner later gets a null list.
    for (std::size_t i = 0; i < reportOptions.validators.size(); ++i) {
      reportOptions.rules.push_back(static_cast<std::int32_t>(i));
    }
  }

  // The report keeps a pointer into this object. It is declared outside the block and before the
  // report so that it outlives it.
  std::optional<FingerprintKey> key;
  if (reportOptions.format == OutputFormat::sarif) {
    std::string error, warning;
    key = loadFingerprintKey(keyFile_, error, warning);
    if (!key) {
      usageError(escaped(error));
      return kError;
    }
    if (!warning.empty()) std::cerr << "matchproof scan: warning: " << escaped(warning) << '\n';
    reportOptions.key = &*key;
  }

  matchproof_scan_options options{};
  options.size = sizeof options;
  options.flags = allMatches_ ? MATCHPROOF_SCAN_ALL_MATCHES : 0u;
  options.min_confidence = minConfidence_ == "high"  ? MATCHPROOF_CONFIDENCE_HIGH
                           : minConfidence_ == "low" ? MATCHPROOF_CONFIDENCE_LOW
                                                     : MATCHPROOF_CONFIDENCE_MEDIUM;
  // Must come before reportOptions is moved into the report, because it reads the validator and
  // rule lists from it.
  if (!flows_.prepare(keyFile_, options.min_confidence, reportOptions.validators,
                      reportOptions.rules)) {
    return kError;
  }
  // Points into guids, which must not be changed or destroyed before the scanner has been created.
  options.validators = guids.empty() ? nullptr : guids.c_str();
  matchproof_scanner* raw = nullptr;
  const int32_t created = matchproof_scanner_create(&options, &raw);
  if (created != MATCHPROOF_SCAN_OK) {
    usageError("could not build the scanner (result " + std::to_string(created) + ")");
    return kError;
  }
  // Owns the scanner from here on, so that each return below destroys it.
  std::unique_ptr<matchproof_scanner, decltype(&matchproof_scanner_destroy)> scanner(
      raw, matchproof_scanner_destroy);
  // Redaction writes files in place of a report, so it leaves before the sink and the header
  // exist. Its own status is returned, and only the walk's skipped entries can be listed.
  if (flows_.redacting()) {
    const int status =
        flows_.runRedaction(scanner.get(), settings.paths, settings.walk, settings.binary,
                            settings.threads, settings.pieceSize, settings.overlap);
    reportSkipped(walkSkipped, {});
    return status;
  }
  settings.flows = &flows_;

  const Report report(std::move(reportOptions));
  StdoutSink sink;
  const std::string header = report.header();
  // A format without a header writes nothing here and counts as written. If the header cannot be
  // written, the scan is not started at all.
  bool written = header.empty() || sink.write(header.data(), header.size());
  ScanSummary summary;
  // Binary files, which the user meant to scan, are listed in SARIF; unreadable ones are
  // there already, as errors.
  std::vector<std::pair<std::string, std::string>> notes;
  if (written) {
    summary = runScan(scanner.get(), report, settings, sink,
                      [](const std::string& path, const std::string& message) {
                        // Findings already in the stdio buffer go out first, so the message
                        // appears after them. This flushes stdout itself because the sink writes
                        // through stdio and not through std::cout.
                        std::fflush(stdout);
                        std::cerr << "matchproof scan: " << escaped(path) << ": " << message
                                  << '\n';
                      });
    written = !summary.outputFailed;
  }
  for (const SkippedInput& skipped : summary.skipped) {
    if (skipped.reason == SkipReason::binary) {
      notes.emplace_back(skipped.display,
                         "skipped: binary, a NUL byte in its first 8 KiB (--binary scans it)");
    }
  }
  if (written) {
    // A scan that stopped still ends its SARIF document, as a failed invocation.
    std::string footer;
    std::string_view end;
    try {
      footer = report.footer(summary.errors.empty(), summary.errors, notes, summary.stopped);
      end = footer;
    } catch (const std::bad_alloc&) {
      // Building the footer can itself run out of memory. SARIF is one JSON document and would be
      // unreadable without its end, so a ready-made ending is used; the other formats simply end.
      if (report.formatKind() == OutputFormat::sarif) end = Report::outOfMemoryFooter();
      // An earlier reason for stopping is kept, as it is the first cause. Setting the field also
      // makes the run end with kError below.
      if (summary.stopped.empty()) summary.stopped = "out of memory";
    }
    written = end.empty() || sink.write(end.data(), end.size());
  }
  // flush() stands on the left so that it runs even after a failed write; the other order would
  // skip it.
  written = sink.flush() && written;
  if (!summary.threadError.empty()) {
    std::cerr << "matchproof scan: warning: could start only " << summary.threadsStarted << " of "
              << settings.threads << " worker threads (" << summary.threadError << "); "
              << (summary.threadsStarted == 0 ? "scanned on the main thread" : "scanned with those")
              << '\n';
  }
  reportSkipped(walkSkipped, summary.skipped);
  // Checked before the other outcomes: once the report is lost, neither its findings nor a
  // baseline may decide the status.
  if (!written) {
    std::cerr << "matchproof scan: cannot write the output: " << sink.error() << '\n';
    return kError;
  }
  if (!summary.stopped.empty()) {
    // Nothing that depends on the whole scan is written (a baseline, above all).
    std::cerr << "matchproof scan: " << summary.stopped
              << "; the scan stopped and its report is incomplete\n";
    return kError;
  }
  // Reached only with a complete scan and a fully written report. Unreadable inputs do not stop a
  // scan, so they are passed on here for the exit status.
  return flows_.finish(summary.highestConfidence, !summary.errors.empty());
}

// On standard error: with --stats or --verbose, each input left out with its reason (grouped
// by reason, in walk order within each); with --stats, the counts per reason; and always, when
// inputs the user meant to scan were not (binary, unreadable), their count per reason.
void ScanCommand::reportSkipped(const std::vector<SkippedInput>& walk,
                                const std::vector<SkippedInput>& scan) const {
  // Indexed by the numeric value of SkipReason, so those values must run from 0 and stay below
  // kSkipReasons.
  std::array<std::uint64_t, kSkipReasons> counts{};
  for (const auto* list : {&walk, &scan}) {
    for (const SkippedInput& skipped : *list) ++counts[static_cast<std::size_t>(skipped.reason)];
  }
  std::cout.flush();
  if (stats_ || verbose_) {
    // The outer loop over reasons does the grouping without sorting. Within one reason the walk's
    // entries come before those that the scan itself skipped.
    for (std::size_t reason = 0; reason < kSkipReasons; ++reason) {
      if (counts[reason] == 0) continue;
      for (const auto* list : {&walk, &scan}) {
        for (const SkippedInput& skipped : *list) {
          if (static_cast<std::size_t>(skipped.reason) != reason) continue;
          std::cerr << "matchproof scan: skipped " << escaped(skipped.display) << ": "
                    << skipReasonName(skipped.reason) << " (" << skipReasonHint(skipped.reason)
                    << ")\n";
        }
      }
    }
  }
  // The reasons that name a thing ("symbolic link") rather than a quality ("hidden").
  auto countable = [](SkipReason why) {
    return why == SkipReason::vcs || why == SkipReason::link || why == SkipReason::special;
  };
  // Builds the total and its text, such as "2 hidden" or "2 symbolic links". With chosen false it
  // drops reasons the user asked for, so that only unexpected gaps are counted.
  auto tally = [&](bool chosen) {
    std::uint64_t total = 0;
    std::string parts;
    for (std::size_t reason = 0; reason < kSkipReasons; ++reason) {
      const auto why = static_cast<SkipReason>(reason);
      if (counts[reason] == 0 || (!chosen && skipIsChosen(why))) continue;
      total += counts[reason];
      parts += (parts.empty() ? "" : ", ") + std::to_string(counts[reason]) + " " +
               skipReasonName(why) + (counts[reason] > 1 && countable(why) ? "s" : "");
    }
    return std::make_pair(total, parts);
  };
  if (stats_) {
    const auto [total, parts] = tally(true);
    std::cerr << "matchproof scan: " << total << (total == 1 ? " entry" : " entries")
              << " not scanned" << (total == 0 ? "" : ": " + parts) << '\n';
    // The full count above already includes the unexpected ones, so the shorter summary is not
    // printed as well.
    return;
  }
  const auto [total, parts] = tally(false);
  // Nothing unexpected was left out, so a normal run stays silent.
  if (total == 0) return;
  std::cerr << "matchproof scan: " << total << " file" << (total == 1 ? "" : "s")
            << " skipped: " << parts << " (--stats lists them"
            << (counts[static_cast<std::size_t>(SkipReason::binary)] > 0
                    ? "; --binary scans binary files)\n"
                    : ")\n");
}

Command addScanCommand(CLI::App& parent) {
  // The parser holds references into this object and the returned callback runs it later. Shared
  // ownership, captured by the callback, keeps it alive at one address for both.
  auto command = std::make_shared<ScanCommand>(parent);
  return {command->app(), [command] { return command->run(); }};
}

}  // namespace matchproof::cli
