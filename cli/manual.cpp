// SPDX-License-Identifier: Apache-2.0
#include "cli/manual.h"

#include <sstream>

#include "matchproof/matchproof.h"

namespace matchproof::cli {
namespace {

// Text as roff reads it: backslashes and dashes escaped, and no line that begins with a
// control character.
std::string roff(const std::string& text) {
  std::string out;
  bool lineStart = true;
  for (char c : text) {
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
    lineStart = c == '\n';
  }
  return out;
}

std::string firstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

std::string afterFirstLine(const std::string& text) {
  const std::size_t end = text.find('\n');
  return end == std::string::npos ? std::string() : text.substr(end + 1);
}

std::string usage(const CLI::App& command) {
  std::string line = CLI::Formatter().make_usage(&command, "matchproof " + command.get_name());
  const std::string prefix = "Usage: ";
  if (line.rfind(prefix, 0) == 0) line.erase(0, prefix.size());
  while (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The footer's blocks ("Exit status:", "Examples:"), each heading in bold (or as a section
// of the page, in capitals, for the application's own footer) and its lines as they are.
void footer(std::ostringstream& out, const std::string& text, bool sections) {
  std::istringstream lines(text);
  std::string line;
  bool inBlock = false;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    if (line.back() == ':' && line[0] != ' ') {
      if (inBlock) out << ".fi\n";
      if (sections) {
        out << ".SH " << roff(upper(line.substr(0, line.size() - 1))) << "\n.nf\n";
      } else {
        out << ".PP\n.B " << roff(line) << "\n.nf\n";
      }
      inBlock = true;
    } else {
      if (!inBlock) out << ".PP\n";
      out << roff(line) << '\n';
    }
  }
  if (inBlock) out << ".fi\n";
}

void options(std::ostringstream& out, const CLI::App& command) {
  const CLI::Formatter formatter;
  for (const CLI::Option* option : command.get_options()) {
    out << ".TP\n.B " << roff(formatter.make_option_name(option, option->get_positional()));
    const std::string type = option->get_type_name();
    if (!type.empty() && !option->get_positional()) out << " \\fI" << roff(type) << "\\fR";
    out << '\n' << roff(option->get_description()) << '\n';
  }
}

}  // namespace

std::string manualPage(const CLI::App& app, const std::vector<const CLI::App*>& commands) {
  std::ostringstream out;
  out << ".\\\" SPDX-License-Identifier: Apache-2.0\n"
      << ".\\\" Made by 'matchproof help --man' from the texts of the tool's help.\n"
      << ".TH MATCHPROOF 1 \"\" \"matchproof " << MATCHPROOF_VERSION_STRING
      << "\" \"User Commands\"\n"
      << ".SH NAME\nmatchproof \\- confirm candidate matches of sensitive-data patterns\n"
      << ".SH SYNOPSIS\n.nf\n";
  for (const CLI::App* command : commands) out << roff(usage(*command)) << '\n';
  out << ".fi\n.SH DESCRIPTION\n" << roff(app.get_description()) << '\n';
  options(out, app);
  out << ".SH COMMANDS\n";
  for (const CLI::App* command : commands) {
    out << ".SS \"" << roff(usage(*command)) << "\"\n"
        << roff(firstLine(command->get_description())) << '\n';
    const std::string more = afterFirstLine(command->get_description());
    if (!more.empty()) out << ".PP\n" << roff(more) << '\n';
    options(out, *command);
    footer(out, command->get_footer(), false);
  }
  footer(out, app.get_footer(), true);
  return out.str();
}

std::string optionName(const CLI::Option& option) {
  if (!option.get_lnames().empty()) return "--" + option.get_lnames().front();
  if (!option.get_snames().empty()) return "-" + option.get_snames().front();
  return option.get_single_name();
}

std::string optionList(const CLI::App& command) {
  std::string out;
  const CLI::Option* help = command.get_help_ptr();
  for (const CLI::Option* option : command.get_options()) {
    if (option == help) continue;
    const char* kind = option->get_positional()          ? "positional"
                       : option->get_expected_max() == 0 ? "flag"
                                                         : "value";
    out += optionName(*option) + "\t" + kind + "\n";
  }
  return out;
}

}  // namespace matchproof::cli
