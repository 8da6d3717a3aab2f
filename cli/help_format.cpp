// SPDX-License-Identifier: Apache-2.0
#include "cli/help_format.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace matchproof::cli {

// Builds the help text of a CLI11 application: option lines with wrapped descriptions, and one
// line for each subcommand. optionValueName finds the placeholder for an option's value, trying
// its own text, a list of choices, N for numbers, the type's name and at last the final word of
// the option's name. make_option_opts appends that to the name, and make_option adds the
// description, which wrap breaks into aligned lines. helpWidth chooses a width from the terminal,
// COLUMNS or 80.
std::string optionValueName(const CLI::Option* option) {
  if (!option->get_option_text().empty()) return option->get_option_text();
  // A flag has no type name.
  const std::string type = option->get_type_name();
  if (option->get_type_size() == 0 || type.empty()) return {};
  if (const std::size_t open = type.find('{'); open != std::string::npos) {
    return type.substr(open, type.find('}', open) - open + 1);
  }
  if (type == "UINT" || type == "INT" || type == "FLOAT") return "N";
  // A name of its own ("FILE", "DIR"), or the parser's kind after its generic type.
  if (const std::size_t colon = type.find(':'); colon != std::string::npos) {
    // For "TEXT:FILE(x)" the colon is at 4 and the parenthesis at 9, so 4 characters are taken:
    // "FILE". Without a parenthesis the count is huge and substr stops at the end.
    const std::string kind = type.substr(colon + 1, type.find('(') - colon - 1);
    if (!kind.empty()) return kind;
  }
  if (type != "TEXT" && type != "ENUM" && type != "BOOLEAN") return type;
  std::string name =
      option->get_lnames().empty() ? option->get_name() : option->get_lnames().front();
  // Keeps the last word only: "min-confidence" gives "CONFIDENCE".
  if (const std::size_t dash = name.rfind('-'); dash != std::string::npos) name.erase(0, dash + 1);
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name.empty() ? "VALUE" : name;
}

std::size_t helpWidth() {
  std::size_t width = 0;
#if defined(_WIN32)
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
    // Both edges belong to the window, hence the 1: columns 0 to 79 make 80.
    width = static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
  }
#else
  winsize size{};
  if (isatty(STDOUT_FILENO) && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) width = size.ws_col;
#endif
  if (width == 0) {
    if (const char* columns = std::getenv("COLUMNS"); columns != nullptr) {
      // Text that is no number gives 0 and so falls through to 80.
      width = static_cast<std::size_t>(std::strtoul(columns, nullptr, 10));
    }
  }
  if (width == 0) width = 80;
  return std::clamp<std::size_t>(width, 60, 120);
}

std::string HelpFormatter::make_subcommand(const CLI::App* sub) const {
  const std::string& description = sub->get_description();
  std::stringstream out;
  // Without a newline, find gives npos and the whole description is used.
  CLI::detail::format_help(out, sub->get_display_name(true),
                           description.substr(0, description.find('\n')), column_width_);
  return out.str();
}

std::string HelpFormatter::make_option_opts(const CLI::Option* option) const {
  if (option->get_positional()) {
    // A positional shows no value name, only the mark for an unlimited count.
    return option->get_expected_max() == CLI::detail::expected_max_vector_size ? " ..." : "";
  }
  std::string opts;
  const std::string value = optionValueName(option);
  if (!value.empty()) opts = " " + value;
  if (option->get_expected_max() == CLI::detail::expected_max_vector_size) opts += " ...";
  return opts;
}

std::string HelpFormatter::make_option(const CLI::Option* option, bool positional) const {
  std::string name = "  " + make_option_name(option, positional) + make_option_opts(option);
  std::string description = make_option_desc(option);
  const std::string fallback = option->get_default_str();
  // A description that already speaks of its default does not get a second one.
  if (!fallback.empty() && description.find("default") == std::string::npos &&
      description.find("Default") == std::string::npos) {
    description += " (default: " + fallback + ")";
  }
  std::string out = name;
  // At least two spaces must part name and description: with a column width of 30, a name of 28
  // characters stays on the line and one of 29 pushes the description to the next.
  if (name.size() + 2 > column_width_) {
    out += "\n" + std::string(column_width_, ' ');
  } else {
    out += std::string(column_width_ - name.size(), ' ');
  }
  return out + wrap(description, column_width_, column_width_) + "\n";
}

std::string HelpFormatter::wrap(const std::string& text, std::size_t column,
                                std::size_t indent) const {
  // The comparison avoids unsigned wrap-around when the indent exceeds the width, and leaves at
  // least 20 columns: width 80 and indent 30 give 50.
  const std::size_t room = width_ > indent + 20 ? width_ - indent : 20;
  std::string out;
  std::size_t used = column > indent ? column - indent : 0;
  std::istringstream words(text);
  std::string word;
  bool first = true;
  while (words >> word) {
    // The 1 is the space before the word. Words are not split, so one longer than the room runs
    // past the edge; the first word stays where it is, which avoids an empty line.
    if (!first && used + 1 + word.size() > room) {
      out += "\n" + std::string(indent, ' ');
      used = 0;
    } else if (!first) {
      out += ' ';
      ++used;
    }
    out += word;
    used += word.size();
    first = false;
  }
  return out;
}

}  // namespace matchproof::cli
