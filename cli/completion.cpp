// SPDX-License-Identifier: Apache-2.0
#include "cli/completion.h"

#include <algorithm>
#include <sstream>

#include "cli/help_format.h"

namespace matchproof::cli {
namespace {

// Builds the text of tab-completion scripts for three shells from the CLI11 command tree.
// completionScript picks the generator by shell name, and each generator walks the commands and
// prints shell code around their names and flags. flagsOf is the common source: it reduces a
// command's options to Flag records, so an option added to a command shows up in all three
// scripts. Descriptions pass through plain first, because they land inside single quotes in the
// generated code.
struct Flag {
  std::string longName;   // without "--", may be empty
  std::string shortName;  // without "-", may be empty
  std::string help;       // first line, shell-safe
  bool takesValue;
  std::string choices;  // the values it takes, space-separated, when they are a fixed set
};

// Text safe inside single quotes and in zsh's "[...]" descriptions: no quote, bracket, colon
// or backslash, one line.
std::string plain(const std::string& text) {
  std::string out;
  // Without a newline, find gives npos and substr takes the whole text.
  for (const char c : text.substr(0, text.find('\n'))) {
    if (c == '\'' || c == '[' || c == ']' || c == ':' || c == '\\' || c == '`' || c == '$' ||
        c == '"') {
      out += ' ';
    } else {
      out += c;
    }
  }
  // The dots count towards the limit: 80 bytes become the first 69 plus three dots, 72 in all.
  if (out.size() > 72) out = out.substr(0, 69) + "...";
  return out;
}

std::vector<Flag> flagsOf(const CLI::App& command) {
  std::vector<Flag> flags;
  for (const CLI::Option* option : command.get_options()) {
    // CLI11 leaves options with an empty group out of its help, and they are left out here too.
    if (option->get_positional() || option->get_group().empty()) continue;  // hidden
    Flag flag;
    // Only the first long and the first short name are kept; further aliases of an option are not
    // completed.
    if (!option->get_lnames().empty()) flag.longName = option->get_lnames().front();
    if (!option->get_snames().empty()) flag.shortName = option->get_snames().front();
    if (flag.longName.empty() && flag.shortName.empty()) continue;
    flag.help = plain(option->get_description());
    const std::string value = optionValueName(option);
    flag.takesValue = !value.empty();
    // A value name in braces is a fixed set: "{tsv,jsonl}" loses its braces and becomes "tsv
    // jsonl", the form the bash and zsh word lists need. The size test keeps an empty "{}" from
    // counting as a set.
    if (value.size() > 2 && value.front() == '{' && value.back() == '}') {
      flag.choices = value.substr(1, value.size() - 2);
      std::replace(flag.choices.begin(), flag.choices.end(), ',', ' ');
    }
    flags.push_back(flag);
  }
  return flags;
}

std::string words(const std::vector<Flag>& flags) {
  std::string out;
  for (const Flag& flag : flags) {
    if (!flag.longName.empty()) out += " --" + flag.longName;
    if (!flag.shortName.empty()) out += " -" + flag.shortName;
  }
  // Each name was added with a space before it, so the first character is dropped. substr(1) on an
  // empty string would throw, hence the test.
  return out.empty() ? out : out.substr(1);
}

// The generated function takes the first word before the cursor that has no leading dash as the
// command, then sets opts from that command's case branch.
std::string bash(const CLI::App& app, const std::vector<const CLI::App*>& commands) {
  std::ostringstream out;
  out << "# bash completion for matchproof (written by 'matchproof help --completion bash')\n"
         "_matchproof() {\n"
         "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} command='' i "
         "opts=''\n"
         "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
         "    case ${COMP_WORDS[i]} in\n"
         "      -*) ;;\n"
         "      *) command=${COMP_WORDS[i]}; break ;;\n"
         "    esac\n"
         "  done\n"
         "  case $command in\n";
  std::string names;
  for (const CLI::App* command : commands) names += " " + command->get_name();
  // While no command is typed, a word starting with a dash falls through to the global options,
  // and any other word is completed from the command names. names.substr(1) needs at least one
  // command in the list.
  out << "    '') opts='" << words(flagsOf(app)) << "'\n"
      << "        [[ $cur == -* ]] || { COMPREPLY=($(compgen -W '" << names.substr(1)
      << "' -- \"$cur\")); return; } ;;\n";
  for (const CLI::App* command : commands) {
    const std::vector<Flag> flags = flagsOf(*command);
    out << "    " << command->get_name() << ") opts='" << words(flags) << "'\n"
        << "      case $prev in\n";
    // When the word before the cursor is a flag with a fixed set, only its choices are offered,
    // and the return skips the general completion at the end. A flag with both names gives one
    // pattern such as "--name|-n".
    for (const Flag& flag : flags) {
      if (flag.choices.empty()) continue;
      out << "        ";
      if (!flag.longName.empty()) out << "--" << flag.longName;
      if (!flag.longName.empty() && !flag.shortName.empty()) out << "|";
      if (!flag.shortName.empty()) out << "-" << flag.shortName;
      out << ") COMPREPLY=($(compgen -W '" << flag.choices << "' -- \"$cur\")); return ;;\n";
    }
    out << "      esac ;;\n";
  }
  // Reached when no branch returned: a dash completes from opts, anything else as a file name.
  out << "  esac\n"
         "  if [[ $cur == -* ]]; then\n"
         "    COMPREPLY=($(compgen -W \"$opts\" -- \"$cur\"))\n"
         "  else\n"
         "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
         "  fi\n"
         "}\n"
         "complete -o filenames -o bashdefault -F _matchproof matchproof\n";
  return out.str();
}

std::string zsh(const CLI::App& app, const std::vector<const CLI::App*>& commands) {
  (void)app;
  std::ostringstream out;
  out << "#compdef matchproof\n"
         "# zsh completion for matchproof (written by 'matchproof help --completion zsh')\n"
         "_matchproof() {\n"
         "  local -a commands\n"
         "  commands=(\n";
  // zsh's _describe splits each entry at the colon between name and description, one reason plain
  // removes colons from the text.
  for (const CLI::App* command : commands) {
    out << "    '" << command->get_name() << ":" << plain(command->get_description()) << "'\n";
  }
  // Word 2 is the command. Dropping the first word and lowering CURRENT to match makes the command
  // look like the program name, which is how _arguments expects its words.
  out << "  )\n"
         "  if (( CURRENT == 2 )); then\n"
         "    _describe command commands\n"
         "    return\n"
         "  fi\n"
         "  local command=$words[2]\n"
         "  shift words\n"
         "  (( CURRENT-- ))\n"
         "  case $command in\n";
  for (const CLI::App* command : commands) {
    out << "    " << command->get_name() << ")\n      _arguments -s \\\n";
    for (const Flag& flag : flagsOf(*command)) {
      // The suffix tells _arguments what follows the flag: ":value:(tsv jsonl)" offers the
      // choices, ":value:_files" offers files, and an empty one marks a flag without a value.
      const std::string value = !flag.choices.empty() ? ":value:(" + flag.choices + ")"
                                : flag.takesValue     ? ":value:_files"
                                                      : "";
      if (!flag.longName.empty()) {
        out << "        '--" << flag.longName << "[" << flag.help << "]" << value << "' \\\n";
      }
      if (!flag.shortName.empty()) {
        out << "        '-" << flag.shortName << "[" << flag.help << "]" << value << "' \\\n";
      }
    }
    // Each flag line ends in a backslash, so this line without one must come last to close the
    // _arguments call. It completes the remaining words as files.
    out << "        '*:file:_files'\n      ;;\n";
  }
  out << "  esac\n"
         "}\n"
         "_matchproof \"$@\"\n";
  return out.str();
}

std::string fish(const CLI::App& app, const std::vector<const CLI::App*>& commands) {
  (void)app;
  std::ostringstream out;
  out << "# fish completion for matchproof (written by 'matchproof help --completion fish')\n";
  // Command names are offered only until a subcommand is present, and -f keeps file names out of
  // that list.
  for (const CLI::App* command : commands) {
    out << "complete -c matchproof -f -n __fish_use_subcommand -a " << command->get_name()
        << " -d '" << plain(command->get_description()) << "'\n";
  }
  for (const CLI::App* command : commands) {
    for (const Flag& flag : flagsOf(*command)) {
      out << "complete -c matchproof -n '__fish_seen_subcommand_from " << command->get_name()
          << "'";
      if (!flag.longName.empty()) out << " -l " << flag.longName;
      if (!flag.shortName.empty()) out << " -s " << flag.shortName;
      // -r tells fish that the option requires a value, so the next word is completed as its
      // argument.
      if (flag.takesValue) out << " -r";
      out << " -d '" << flag.help << "'\n";
    }
  }
  return out.str();
}

}  // namespace

std::string completionScript(const CLI::App& app, const std::vector<const CLI::App*>& commands,
                             std::string_view shell) {
  if (shell == "bash") return bash(app, commands);
  if (shell == "zsh") return zsh(app, commands);
  if (shell == "fish") return fish(app, commands);
  // An unknown shell name gives an empty string, not an error; the comparison is exact, so "Bash"
  // is unknown too.
  return {};
}

}  // namespace matchproof::cli
