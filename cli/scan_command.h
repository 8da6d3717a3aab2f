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
  // 1 findings, 2 errors (unreadable inputs, a failed write, bad options).
  int run();

 private:
  int runOnCluster();  // --dask
  std::string pointlessOption() const;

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
  unsigned threads_ = 0;
  std::uint64_t pieceBytes_ = 0;  // 0: the engine's default
  ScanFlows flows_;               // redaction, baselines, allow-lists, --fail-on, custom rules
  std::string dask_;  // the scheduler of a Dask cluster that runs the scan (cli/dask_hook.h)
};

}  // namespace matchproof::cli
