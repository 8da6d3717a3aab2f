// SPDX-License-Identifier: Apache-2.0
// matchproof: the command-line face of the library.
//
//   matchproof list [--xml]
//   matchproof check VALIDATOR [TEXT...]     (no TEXT, or "-": one candidate per stdin line)
//   matchproof check --all [TEXT...]
//   matchproof scan [PATH...|-]              (see cli/scan_command.cpp)
//
// Exit status: 0 when every candidate is valid, 1 when any is invalid, 2 for usage or input
// errors (an unknown validator, a candidate that is not valid UTF-8).
#include <CLI/CLI.hpp>
#include <iostream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "matchproof/matchproof.h"

namespace {

using matchproof::cli::AddCommand;
using matchproof::cli::Command;

// Every subcommand, in the order in which help lists them.
constexpr AddCommand kCommands[] = {
    matchproof::cli::addListCommand,
    matchproof::cli::addCheckCommand,
    matchproof::cli::addScanCommand,
};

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

  std::vector<Command> commands;
  for (AddCommand add : kCommands) commands.push_back(add(app));

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return app.exit(error) == 0 ? 0 : matchproof::cli::kUsageError;
  }
  for (const Command& command : commands) {
    if (command.app->parsed()) return command.run();
  }
  return matchproof::cli::kUsageError;
}
