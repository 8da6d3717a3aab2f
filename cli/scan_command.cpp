// SPDX-License-Identifier: Apache-2.0
#include "cli/scan_command.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <new>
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
#include <unistd.h>
#endif

namespace matchproof::cli {
namespace {

constexpr int kNothingFound = kAllValid;
constexpr int kFound = kSomeInvalid;
constexpr int kError = kUsageError;

bool isTerminal(std::FILE* stream) {
#if defined(_WIN32)
  return _isatty(_fileno(stream)) != 0;
#else
  return ::isatty(fileno(stream)) != 0;
#endif
}

// Colours on a Windows console need its escape-sequence mode.
bool enableTerminalColours() {
#if defined(_WIN32)
  HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode)) return false;
  return SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
#else
  return true;
#endif
}

class StdoutSink : public OutputSink {
 public:
  StdoutSink() { std::setvbuf(stdout, nullptr, _IOFBF, 1 << 20); }
  bool write(const char* data, std::size_t length) override {
    if (std::fwrite(data, 1, length, stdout) == length) return true;
    error_ = std::strerror(errno);
    return false;
  }
  bool flush() override {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    if (error_.empty()) error_ = std::strerror(errno);
    return false;
  }
  std::string error() const override { return error_; }

 private:
  std::string error_;
};

std::vector<ValidatorIdentity> scannerValidators() {
  std::vector<ValidatorIdentity> out;
  const int32_t count = matchproof_validator_count();
  for (int32_t i = 0; i < count; ++i) {
    matchproof_validator_info info{};
    if (matchproof_validator_info_get(i, &info) != MATCHPROOF_SCAN_OK) {
      out.push_back({"?", "?", "?"});
      continue;
    }
    out.push_back({info.alias, info.name, info.guid});
  }
  return out;
}

void usageError(const std::string& message) {
  std::cout.flush();
  std::cerr << "matchproof scan: " << message << '\n';
}

}  // namespace

ScanCommand::ScanCommand(CLI::App& app) {
  command_ = app.add_subcommand(
      "scan",
      "Find sensitive numbers in files, directories or standard input\n"
      "Each number is found by its written form and confirmed by its validator. Scans files,\n"
      "directories (recursively) or standard input ('-'; the default when it is not a\n"
      "terminal, else the current directory). Exit status: 0 nothing found, 1 findings,\n"
      "2 errors.");
  // A path may begin with '/' on Windows too (Z:/ under Wine, MSYS shells): no "/option".
  command_->allow_windows_style_options(false);
  command_->add_option("PATH", paths_, "Files, directories, or '-' for standard input");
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
  command_->add_option("-j,--threads", threads_, "Worker threads (default: the number of cores)");
  command_->add_flag("--binary", binary_,
                     "Also scan files with a NUL byte in their first 8 KiB (skipped by default)");
  command_->add_flag("--follow-symlinks", followSymlinks_,
                     "Follow symbolic links inside directories (links named as PATH always are)");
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
  static const std::set<std::string> kPassedOn = {
      "PATH",          "--format",         "--color",
      "--validators",  "--min-confidence", "--all-matches",
      "--show-values", "--binary",         "--follow-symlinks",
      "--fail-on",     "--allow-examples", "--dask"};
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
  };
  for (const CLI::Option* option : command_->get_options()) {
    if (option->count() == 0) continue;
    const std::string name = optionName(*option);
    if (kPassedOn.count(name) != 0) continue;
    const auto why = kWhyNot.find(name);
    usageError(name + " cannot be used with --dask: " +
               (why != kWhyNot.end() ? why->second : "run the scan without --dask"));
    return kError;
  }
  if (const std::string pointless = pointlessOption(); !pointless.empty()) {
    usageError(pointless);
    return kError;
  }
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
  if (paths_.empty() && !isTerminal(stdin)) {
    usageError(
        "--dask needs a PATH: without one the scan reads standard input, which cannot "
        "be sent to the cluster's workers");
    return kError;
  }
  DaskScan dask;
  dask.scheduler = dask_;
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
  if (given("--color") && given("--format") && format_ != "human") {
    return "--color colours the human format only, not --format " + format_;
  }
  const bool hashed = redact && given("--redact-style") &&
                      command_->get_option("--redact-style")->as<std::string>() == "hash";
  if (given("--key-file") && format_ != "sarif" && !given("--baseline") &&
      !given("--write-baseline") && !hashed) {
    return "--key-file serves --format sarif, --baseline, --write-baseline and --redact-style "
           "hash only; none of them is given";
  }
  return {};
}

int ScanCommand::run() {
  if (command_->count("--dask") > 0) return runOnCluster();
  if (const std::string pointless = pointlessOption(); !pointless.empty()) {
    usageError(pointless);
    return kError;
  }
  ScanSettings settings;
  settings.paths = paths_;
  if (settings.paths.empty()) settings.paths.push_back(isTerminal(stdin) ? "." : "-");
  settings.walk.followSymlinks = followSymlinks_;
  settings.binary = binary_;
  settings.mapFiles = !noMmap_;
  if (pieceBytes_ != 0) settings.pieceSize = static_cast<std::size_t>(pieceBytes_);
  settings.showValues = showValues_;
  settings.threads = threads_ != 0 ? threads_ : std::max(1u, std::thread::hardware_concurrency());
  settings.progress = isTerminal(stderr);

  const bool terminal = isTerminal(stdout);
  Report::Options reportOptions;
  reportOptions.format = format_.empty() ? (terminal ? OutputFormat::human : OutputFormat::jsonl)
                         : format_ == "human" ? OutputFormat::human
                         : format_ == "sarif" ? OutputFormat::sarif
                                              : OutputFormat::jsonl;
  const char* noColor = std::getenv("NO_COLOR");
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
    for (std::size_t i = 0; i < reportOptions.validators.size(); ++i) {
      reportOptions.rules.push_back(static_cast<std::int32_t>(i));
    }
  }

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
  if (!flows_.prepare(keyFile_, options.min_confidence, reportOptions.validators,
                      reportOptions.rules)) {
    return kError;
  }
  options.validators = guids.empty() ? nullptr : guids.c_str();
  matchproof_scanner* raw = nullptr;
  const int32_t created = matchproof_scanner_create(&options, &raw);
  if (created != MATCHPROOF_SCAN_OK) {
    usageError("could not build the scanner (result " + std::to_string(created) + ")");
    return kError;
  }
  std::unique_ptr<matchproof_scanner, decltype(&matchproof_scanner_destroy)> scanner(
      raw, matchproof_scanner_destroy);
  if (flows_.redacting()) {
    return flows_.runRedaction(scanner.get(), settings.paths, settings.walk, settings.binary,
                               settings.threads, settings.pieceSize, settings.overlap);
  }
  settings.flows = &flows_;

  const Report report(std::move(reportOptions));
  StdoutSink sink;
  const std::string header = report.header();
  bool written = header.empty() || sink.write(header.data(), header.size());
  ScanSummary summary;
  if (written) {
    summary = runScan(scanner.get(), report, settings, sink,
                      [](const std::string& path, const std::string& message) {
                        std::fflush(stdout);
                        std::cerr << "matchproof scan: " << escaped(path) << ": " << message
                                  << '\n';
                      });
    written = !summary.outputFailed;
  }
  if (written) {
    // A scan that stopped still ends its SARIF document, as a failed invocation.
    std::string footer;
    std::string_view end;
    try {
      footer = report.footer(summary.errors.empty(), summary.errors, summary.stopped);
      end = footer;
    } catch (const std::bad_alloc&) {
      if (report.formatKind() == OutputFormat::sarif) end = Report::outOfMemoryFooter();
      if (summary.stopped.empty()) summary.stopped = "out of memory";
    }
    written = end.empty() || sink.write(end.data(), end.size());
  }
  written = sink.flush() && written;
  if (!summary.threadError.empty()) {
    std::cerr << "matchproof scan: warning: could start only " << summary.threadsStarted << " of "
              << settings.threads << " worker threads (" << summary.threadError << "); "
              << (summary.threadsStarted == 0 ? "scanned on the main thread" : "scanned with those")
              << '\n';
  }
  if (summary.binarySkipped > 0) {
    std::cerr << "matchproof scan: " << summary.binarySkipped << " binary file"
              << (summary.binarySkipped == 1 ? "" : "s") << " skipped (--binary scans them)\n";
  }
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
  return flows_.finish(summary.highestConfidence, !summary.errors.empty());
}

Command addScanCommand(CLI::App& parent) {
  auto command = std::make_shared<ScanCommand>(parent);
  return {command->app(), [command] { return command->run(); }};
}

}  // namespace matchproof::cli
