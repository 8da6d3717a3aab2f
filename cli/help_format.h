// SPDX-License-Identifier: Apache-2.0
// How the tool's help reads: each option with a plain name for its value (FILE, DIR, N, or its
// choices) rather than the parser's type tags, its default after its description, and every
// description wrapped at word boundaries to the terminal's width.
#pragma once

#include <CLI/CLI.hpp>
#include <cstddef>
#include <string>

namespace matchproof::cli {

// The name of an option's value as help and the manual page show it: "" for a flag, the text
// the option names itself ("FILE", "DIR"), its choices ("{human,jsonl,sarif}"), "N" for a
// number, else the last word of its long name in capitals.
std::string optionValueName(const CLI::Option* option);

// The width that help is wrapped to: that of the terminal on standard output, else COLUMNS,
// else 80 (between 60 and 120).
std::size_t helpWidth();

class HelpFormatter : public CLI::Formatter {
 public:
  explicit HelpFormatter(std::size_t width) : width_(width) {}
  std::string make_subcommand(const CLI::App* sub) const override;
  std::string make_option(const CLI::Option* option, bool positional) const override;
  std::string make_option_opts(const CLI::Option* option) const override;

 private:
  // `text` wrapped at spaces to the width, each line after the first indented by `indent`,
  // the first starting at `column`.
  std::string wrap(const std::string& text, std::size_t column, std::size_t indent) const;

  std::size_t width_;
};

}  // namespace matchproof::cli
