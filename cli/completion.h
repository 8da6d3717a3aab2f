// SPDX-License-Identifier: Apache-2.0
// Shell completions for bash, zsh and fish, made from the application's own commands and
// options (as the manual page is), so that they never fall behind the help.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace matchproof::cli {

// The completion script for `shell` ("bash", "zsh" or "fish"); empty for another name.
std::string completionScript(const CLI::App& app, const std::vector<const CLI::App*>& commands,
                             std::string_view shell);

}  // namespace matchproof::cli
