// SPDX-License-Identifier: Apache-2.0
// `matchproof scan`: finds sensitive numbers in files, directories or standard input and
// confirms each with its validator.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/scan_flows.h"

namespace matchproof::cli {

class ScanCommand {
 public:
  // Adds the `scan` subcommand and its options to `app`.
  explicit ScanCommand(CLI::App& app);

  CLI::App* app() const { return command_; }

  // Runs the scan with the parsed options; returns the exit status: 0 nothing found,
  // 1 findings, 2 errors (unreadable inputs, a failed write, bad options). Binary files
  // skipped are reported on standard error and in SARIF, not in the status.
  int run();

 private:
  int runOnCluster();  // --dask
  std::string pointlessOption() const;
  void reportSkipped(const std::vector<SkippedInput>& walk,
                     const std::vector<SkippedInput>& scan) const;

  CLI::App* command_;
  std::vector<std::string> paths_;
  std::string format_;
  std::string color_ = "auto";
  std::string validators_;
  std::string minConfidence_ = "medium";
  std::string keyFile_;
  bool showValues_ = false;
  bool allMatches_ = false;
  bool binary_ = false;
  bool followSymlinks_ = false;
  bool noMmap_ = false;
  bool hidden_ = false;                // --hidden
  bool noIgnore_ = false;              // --no-ignore
  std::vector<std::string> globs_;     // -g/--glob
  std::vector<std::string> excludes_;  // --exclude
  std::string maxFileSize_;            // --max-filesize, as given
  bool stats_ = false;
  bool verbose_ = false;
  unsigned threads_ = 0;
  std::uint64_t pieceBytes_ = 0;  // 0: the engine's default
  ScanFlows flows_;               // redaction, baselines, allow-lists, --fail-on, custom rules
  std::string dask_;  // the scheduler of a Dask cluster that runs the scan (cli/dask_hook.h)
};

}  // namespace matchproof::cli
