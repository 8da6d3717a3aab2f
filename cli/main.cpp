// SPDX-License-Identifier: Apache-2.0
// matchproof: the command-line face of the library.
//
//   matchproof list [--json | --xml]
//   matchproof check [OPTIONS] VALIDATOR [TEXT...]   (no TEXT, or "-": one candidate per line)
//   matchproof check --all [OPTIONS] [TEXT...]
//   matchproof scan [OPTIONS] [PATH...|-]          (see cli/scan_command.cpp)
//   matchproof help [COMMAND | --all | --man | --completion SHELL]
//   matchproof version
//
// Exit status: 0 when every candidate is valid, 1 when any is invalid, 2 for usage, input,
// output and memory errors.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/completion.h"
#include "cli/help_format.h"
#include "cli/manual.h"
#include "cli/output.h"
#include "cli/resolve.h"
#include "matchproof/matchproof.h"

namespace {

using matchproof::cli::AddCommand;
using matchproof::cli::Command;
using matchproof::cli::escaped;
using matchproof::cli::kUsageError;
using matchproof::cli::Output;

// Every subcommand, in the order in which help lists them.
constexpr AddCommand kCommands[] = {
    matchproof::cli::addListCommand,
    matchproof::cli::addCheckCommand,
    matchproof::cli::addScanCommand,
};

constexpr const char* kDescription =
    "matchproof confirms candidate matches of sensitive-data patterns: card numbers, bank\n"
    "and securities identifiers, national ID, tax and health numbers, IPv4 addresses.\n"
    "A validator is named by its alias, display name, GUID (braces optional) or a search\n"
    "word such as 'card' or 'bsn' (see 'matchproof list').";

constexpr const char* kFooter =
    "Run 'matchproof help COMMAND' for the options of a command.\n"
    "\n"
    "Exit status:\n"
    "  0  every candidate valid (or the command succeeded)\n"
    "  1  some candidate invalid\n"
    "  2  usage error, a candidate that cannot be checked, out of memory, or a read or\n"
    "     write error\n"
    "\n"
    "Examples:\n"
    "  matchproof check luhn10 '4111 1111 1111 1111'\n"
    "  matchproof check iban < candidates.txt";

// "matchproof: unknown command 'chek'; did you mean 'check'?" when one name is close.
int unknownCommand(const std::string& name, const std::vector<std::string>& names) {
  std::string best;
  std::size_t bestDistance = 3;  // suggest only what is at most two edits away
  for (const std::string& candidate : names) {
    const std::size_t distance = matchproof::cli::editDistance(name, candidate);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = candidate;
    }
  }
  if (best.empty()) {
    std::fprintf(stderr, "matchproof: unknown command '%s'\n", escaped(name).c_str());
  } else {
    std::fprintf(stderr, "matchproof: unknown command '%s'; did you mean '%s'?\n",
                 escaped(name).c_str(), best.c_str());
  }
  std::fprintf(stderr, "Run 'matchproof help' for the list of commands.\n");
  return kUsageError;
}

int run(int argc, char** argv) {
  CLI::App app{kDescription, "matchproof"};
  // In the list of commands, each command shows the first line of its description; its own
  // help shows all of it.
  app.formatter(std::make_shared<matchproof::cli::HelpFormatter>(matchproof::cli::helpWidth()));
  app.set_version_flag("--version", std::string("matchproof ") + MATCHPROOF_VERSION_STRING);
  app.require_subcommand(1);

  std::vector<Command> commands;
  for (AddCommand add : kCommands) commands.push_back(add(app));

  CLI::App* help = app.add_subcommand("help", "Show the help of matchproof or of one command.");
  std::string helpTopic;
  bool helpAll = false;
  bool helpMan = false;
  help->add_option("COMMAND", helpTopic, "The command to explain");
  CLI::Option* all = help->add_flag("--all", helpAll, "Every command's help, one after the other");
  CLI::Option* man =
      help->add_flag("--man", helpMan, "The manual page, in roff (man -l <(matchproof help --man))")
          ->excludes(all);
  // For the tests: every option of COMMAND, hidden ones included, one a line: its name, then
  // "flag", "value" or "positional". A test that walks the options finds a new one this way.
  bool helpOptions = false;
  help->add_flag("--options", helpOptions)->excludes(all)->excludes(man)->group("");
  std::string completionShell;
  help->add_option("--completion", completionShell,
                   "A completion script for this shell: bash, zsh or fish (the packages install "
                   "them)")
      ->check(CLI::IsMember({"bash", "zsh", "fish"}))
      ->option_text("SHELL")
      ->excludes(all)
      ->excludes(man)
      ->excludes("--options");

  CLI::App* version = app.add_subcommand("version", "Show the version of matchproof.");
  version->footer(
      "Exit status:\n"
      "  0  the version was written\n"
      "  2  a write error");
  help->footer(
      "Exit status:\n"
      "  0  the help was written\n"
      "  2  an unknown command, or a write error\n"
      "\n"
      "Examples:\n"
      "  matchproof help check\n"
      "  matchproof help --all | less");
  app.footer(kFooter);

  std::vector<std::string> names;
  for (const CLI::App* command : app.get_subcommands({})) names.push_back(command->get_name());
  // The first argument that is not an option names the command; CLI11 would only say that
  // it was not expected.
  if (argc > 1 && argv[1][0] != '-' &&
      std::find(names.begin(), names.end(), argv[1]) == names.end()) {
    return unknownCommand(argv[1], names);
  }

  Output& output = Output::standard();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = app.exit(error, out, err);
    output.write(out.str());
    output.flush();
    // CLI11 quotes arguments in its messages: each line escaped, so that none reaches the
    // terminal raw.
    std::istringstream lines(err.str());
    for (std::string line; std::getline(lines, line);) {
      std::fprintf(stderr, "%s\n", escaped(line).c_str());
    }
    return status == 0 ? 0 : kUsageError;
  }
  if (help->parsed()) {
    if ((helpAll || helpMan) && !helpTopic.empty()) {
      std::fprintf(stderr, "matchproof: help %s covers every command; drop '%s'\n",
                   helpAll ? "--all" : "--man", escaped(helpTopic).c_str());
      return kUsageError;
    }
    if (helpOptions) {
      const CLI::App* topic = nullptr;
      for (const CLI::App* command : app.get_subcommands({})) {
        if (command->get_name() == helpTopic) topic = command;
      }
      if (topic == nullptr) return unknownCommand(helpTopic, names);
      output.write(matchproof::cli::optionList(*topic));
      output.flush();
      return 0;
    }
    // The application's own help, not that of the help command that was parsed.
    const std::string top =
        app.get_formatter()->make_help(&app, "matchproof", CLI::AppFormatMode::Normal);
    std::vector<const CLI::App*> pages;
    for (const CLI::App* command : app.get_subcommands({})) pages.push_back(command);
    if (helpMan) {
      output.write(matchproof::cli::manualPage(app, pages));
    } else if (!completionShell.empty()) {
      output.write(matchproof::cli::completionScript(app, pages, completionShell));
    } else if (helpAll) {
      output.write(top);
      for (const Command& command : commands) {
        output.write("\n");
        output.write(command.app->help("matchproof"));
      }
    } else if (helpTopic.empty()) {
      output.write(top);
    } else {
      const CLI::App* topic = nullptr;
      for (const CLI::App* command : app.get_subcommands({})) {
        if (command->get_name() == helpTopic) topic = command;
      }
      if (topic == nullptr) return unknownCommand(helpTopic, names);
      output.write(topic->help("matchproof"));
    }
    output.flush();
    return 0;
  }
  if (version->parsed()) {
    output.write(std::string("matchproof ") + MATCHPROOF_VERSION_STRING + "\n");
    output.flush();
    return 0;
  }
  for (const Command& command : commands) {
    if (command.app->parsed()) return command.run();
  }
  return kUsageError;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const matchproof::cli::WriteError& error) {
    Output::standard().discard();
    matchproof::cli::reportWriteError(error);
  } catch (const std::bad_alloc&) {
    // Whatever was computed still goes out.
    try {
      Output::standard().flush();
    } catch (const matchproof::cli::WriteError& error) {
      matchproof::cli::reportWriteError(error);
    }
    std::fputs("matchproof: out of memory\n", stderr);
  } catch (const std::exception& error) {
    try {
      Output::standard().flush();
    } catch (const matchproof::cli::WriteError& writeError) {
      matchproof::cli::reportWriteError(writeError);
    }
    std::fprintf(stderr, "matchproof: %s\n", error.what());
  }
  return kUsageError;
}
