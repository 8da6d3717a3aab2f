// SPDX-License-Identifier: Apache-2.0
// The subcommands of the matchproof tool. Each one lives in its own source file and is one
// function that adds itself to the CLI11 application and returns what main runs once the
// command line names it. A new subcommand is one such function and one entry in kCommands
// (cli/main.cpp).
#pragma once

#include <CLI/CLI.hpp>
#include <functional>

namespace matchproof::cli {

// Exit statuses shared by every subcommand.
constexpr int kAllValid = 0;     // every candidate valid (or the command succeeded)
constexpr int kSomeInvalid = 1;  // some candidate invalid
constexpr int kUsageError = 2;   // usage, input, output or memory error

// A registered subcommand: its CLI11 node, and the action main runs when it was chosen.
// The action returns the exit status.
struct Command {
  CLI::App* app;
  std::function<int()> run;
};

using AddCommand = Command (*)(CLI::App& parent);

Command addListCommand(CLI::App& parent);
Command addCheckCommand(CLI::App& parent);
Command addScanCommand(CLI::App& parent);  // cli/scan_command.cpp

}  // namespace matchproof::cli
