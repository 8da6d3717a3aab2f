// SPDX-License-Identifier: Apache-2.0
#include "cli/manual.h"

#include <sstream>

#include "cli/help_format.h"
#include "matchproof/matchproof.h"

namespace matchproof::cli {
namespace {

// Text as roff reads it: backslashes and dashes escaped, and no line that begins with a
// control character.
std::string roff(const std::string& text) {
  // Starts true because the text may be put at the start of an output line. Where it follows a
  // macro such as .B instead, the added \& still does no harm, since it prints nothing and has no
  // width.
  std::string out;
  bool lineStart = true;
  for (char c : text) {
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\') {
      // Input is read one character at a time, so a backslash added here is not escaped again: \d
      // goes out as \ed, which prints as \d.
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
    // Newlines are copied through, so the check applies again to each line of a longer text.
    lineStart = c == '\n';
  }
  return out;
}

std::string firstLine(const std::string& text) {
  // Without a newline, find returns npos and substr takes the whole text.
  return text.substr(0, text.find('\n'));
}

std::string afterFirstLine(const std::string& text) {
  const std::size_t end = text.find('\n');
  return end == std::string::npos ? std::string() : text.substr(end + 1);
}

std::string usage(const CLI::App& command) {
  // A plain CLI::Formatter makes the line, whatever formatter the application has set. The "Usage:
  // " prefix and the trailing newlines are cut, because the result must fit on one synopsis line
  // and inside the quoted argument of .SS.
  std::string line = CLI::Formatter().make_usage(&command, "matchproof " + command.get_name());
  const std::string prefix = "Usage: ";
  if (line.rfind(prefix, 0) == 0) line.erase(0, prefix.size());
  while (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

std::string upper(std::string text) {
  for (char& c : text) {
    // Changes ASCII letters alone, whatever the locale; the bytes of other characters pass
    // through.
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
    // Must come before the test below, which reads the first and last character of the line. Blank
    // lines part the blocks in the help text; here the macros do that.
    if (line.empty()) continue;
    // An indented line that ends in a colon is body text, not a heading.
    if (line.back() == ':' && line[0] != ' ') {
      // Each heading opens a no-fill block with .nf, so the one before it has to be closed first,
      // or the paragraph macros that follow would still be in no-fill mode.
      if (inBlock) out << ".fi\n";
      if (sections) {
        // "Exit status:" loses its colon and becomes ".SH EXIT STATUS".
        out << ".SH " << roff(upper(line.substr(0, line.size() - 1))) << "\n.nf\n";
      } else {
        out << ".PP\n.B " << roff(line) << "\n.nf\n";
      }
      inBlock = true;
    } else {
      // Text before the first heading has no block to keep its line breaks, so each such line
      // becomes a filled paragraph of its own.
      if (!inBlock) out << ".PP\n";
      out << roff(line) << '\n';
    }
  }
  // No heading follows the last block to close it.
  if (inBlock) out << ".fi\n";
}

void options(std::ostringstream& out, const CLI::App& command) {
  const CLI::Formatter formatter;
  for (const CLI::Option* option : command.get_options()) {
    out << ".TP\n.B " << roff(formatter.make_option_name(option, option->get_positional()));
    const std::string value = optionValueName(option);
    // A positional is already shown by its name, so no value name is added. The font changes \fI
    // and \fR stay outside roff(), which would escape their backslashes and make them print as
    // text.
    if (!value.empty() && !option->get_positional()) out << " \\fI" << roff(value) << "\\fR";
    out << '\n' << roff(option->get_description()) << '\n';
  }
}

// Sections written in roff here, since no help text holds them.
constexpr const char* kEnvironment = R"(.SH ENVIRONMENT
.TP
.B MATCHPROOF_FINGERPRINT_KEY_FILE
The key file of the keyed fingerprints (SARIF, baselines) and hashes (\fB\-\-redact\-style hash\fR)
when \fB\-\-key\-file\fR is not given.
.TP
.B MATCHPROOF_PYTHON
The Python interpreter that \fBscan \-\-dask\fR runs (default: the one the package was built for).
.TP
.B NO_COLOR
When set and not empty, the human format is not coloured unless \fB\-\-color always\fR.
.TP
.B COLUMNS
The width that help is wrapped to when standard output is not a terminal.
.TP
.BR XDG_CONFIG_HOME ", " HOME
Where the per\-user fingerprint key is kept (see FILES).
)";

// Like the other raw sections, this goes out without passing through roff(): dashes and
// backslashes must be escaped by hand, and no text line may begin with a dot or an apostrophe.
constexpr const char* kFiles = R"(.SH FILES
.TP
.I $XDG_CONFIG_HOME/matchproof/fingerprint.key
(or \fI~/.config/matchproof/fingerprint.key\fR) The per\-user fingerprint key, created on first
use when no key file is given. Fingerprints made with it match no other machine's: pass
\fB\-\-key\-file\fR in CI.
.TP
.I .matchproof\-allow.toml
An allow file, by convention (see ALLOW FILES); read only when named with \fB\-\-allow\fR.
.TP
.I .matchproof\-baseline.json
A baseline, by convention (see BASELINES); read only when named with \fB\-\-baseline\fR.
)";

// The regex below is written with \ed so that the page shows \d.
constexpr const char* kFormats = R"(.SH ALLOW FILES
TOML, with any of these keys:
.nf
values   = ["4111 1111 1111 1111"]      # numbers, in any written form
patterns = ["^TEST\-"]                   # RE2 regular expressions over the value
paths    = ["tests/fixtures/**"]        # path globs: no finding in these files
examples = true                         # the well\-known sample numbers
.fi
A line of the input holding \fBmatchproof:allow\fR reports nothing either.
.SH RULES FILES
TOML, one table per custom rule:
.nf
[[rule]]
name       = "badge"                    # reported as the validator
regex      = 'EMP\-(?P<value>\ed{6})'     # RE2; the group "value" is the finding
confidence = "medium"                   # high, medium or low
validator  = "luhn10"                   # optional: the value must pass it too
.fi
.SH BASELINES
JSON written by \fB\-\-write\-baseline\fR: the format number, a check of the key, and the sorted
keyed fingerprints of the findings, never the values. A finding whose fingerprint is in the
baseline given to \fB\-\-baseline\fR is not reported.
.SH SEE ALSO
The full documentation: docs/scan.md and docs/validators.md in the source.
)";

}  // namespace

// Text taken from the help goes through roff(), while macros are written directly. The sections
// follow one another in output order, so moving a call moves its text into another section.
std::string manualPage(const CLI::App& app, const std::vector<const CLI::App*>& commands) {
  std::ostringstream out;
  out << ".\\\" SPDX-License-Identifier: Apache-2.0\n"
      << ".\\\" Made by 'matchproof help --man' from the texts of the tool's help.\n"
      << ".TH MATCHPROOF 1 \"\" \"matchproof " << MATCHPROOF_VERSION_STRING
      << "\" \"User Commands\"\n"
      << ".SH NAME\nmatchproof \\- confirm candidate matches of sensitive-data patterns\n"
      << ".SH SYNOPSIS\n.nf\n";
  // The .nf before this loop keeps each command's usage on its own line.
  for (const CLI::App* command : commands) out << roff(usage(*command)) << '\n';
  out << ".fi\n.SH DESCRIPTION\n" << roff(app.get_description()) << '\n';
  options(out, app);
  out << ".SH COMMANDS\n";
  for (const CLI::App* command : commands) {
    out << ".SS \"" << roff(usage(*command)) << "\"\n"
        << roff(firstLine(command->get_description())) << '\n';
    const std::string more = afterFirstLine(command->get_description());
    // A one-line description leaves nothing here, and an empty .PP is avoided.
    if (!more.empty()) out << ".PP\n" << roff(more) << '\n';
    options(out, *command);
    // Passing false keeps the headings as bold paragraphs inside this command's subsection.
    footer(out, command->get_footer(), false);
  }
  // Passing true turns the headings into sections of the page. Any text before the first heading
  // still lands at the end of COMMANDS.
  footer(out, app.get_footer(), true);
  out << kEnvironment << kFiles << kFormats;
  return out.str();
}

std::string optionName(const CLI::Option& option) {
  // CLI11 stores names without their dashes, so they are put back here.
  if (!option.get_lnames().empty()) return "--" + option.get_lnames().front();
  if (!option.get_snames().empty()) return "-" + option.get_snames().front();
  return option.get_single_name();
}

std::string optionList(const CLI::App& command) {
  std::string out;
  const CLI::Option* help = command.get_help_ptr();
  for (const CLI::Option* option : command.get_options()) {
    // Compared by pointer, so the help option is left out whatever its name; a null pointer, when
    // there is none, matches nothing.
    if (option == help) continue;
    // A CLI11 flag expects no values, so its maximum is 0; a named option that can take one is a
    // "value".
    const char* kind = option->get_positional()          ? "positional"
                       : option->get_expected_max() == 0 ? "flag"
                                                         : "value";
    out += optionName(*option) + "\t" + kind + "\n";
  }
  return out;
}

}  // namespace matchproof::cli
