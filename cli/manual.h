// SPDX-License-Identifier: Apache-2.0
// The manual page of the tool, in roff, made from the same texts as its help.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace matchproof::cli {

// A man(7) page for `app` and its `commands`: name, synopsis, description, one section per
// command with its options, exit statuses and examples.
std::string manualPage(const CLI::App& app, const std::vector<const CLI::App*>& commands);

// The name an option is known by in messages, hidden ones too: its first long name, else its
// first short one, else (a positional) its name.
std::string optionName(const CLI::Option& option);

// Every option of `command` but --help, hidden ones included, one a line: its name, a tab, and
// "flag", "value" or "positional" (for `matchproof help --options COMMAND`).
std::string optionList(const CLI::App& command);

}  // namespace matchproof::cli
