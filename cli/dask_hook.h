// SPDX-License-Identifier: Apache-2.0
// `matchproof scan --dask SCHEDULER`: the scan runs on a Dask cluster through the Python
// package's entry point (what `python3 -m matchproof.dask` runs), started with an argument
// vector (never through a shell), its output and exit status passed through.
#pragma once

#include <string>
#include <vector>

namespace matchproof::cli {

struct DaskScan {
  std::string scheduler;  // the scheduler's address, e.g. tcp://10.0.0.5:8786
  std::vector<std::string> paths;
  std::string format;  // human or jsonl; empty: human on a terminal, else jsonl
  std::string color = "auto";
  std::string validators;
  std::string minConfidence = "medium";
  bool showValues = false;
  bool allMatches = false;
  bool binary = false;
  bool followSymlinks = false;
  std::string failOn;  // empty: the default (findings of any level)
  bool allowExamples = false;
};

// The interpreter's argument vector for `scan`: MATCHPROOF_PYTHON (else python3), -c and a
// few lines that run matchproof.dask's entry point (exit status 2 and a message when the
// package cannot be imported), the options, then "--" and the paths.
std::vector<std::string> daskCommand(const DaskScan& scan);

// Runs the scan; returns its exit status (0 nothing found, 1 findings, 2 errors), or 2 with a
// message when the interpreter cannot be started or ends otherwise.
int runDaskScan(const DaskScan& scan);

}  // namespace matchproof::cli
