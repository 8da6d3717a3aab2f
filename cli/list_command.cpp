// SPDX-License-Identifier: Apache-2.0
// matchproof list: the registered validators, as a table, as JSON, or as the library's raw
// catalogue.
#include <utf8.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/command.h"
#include "cli/output.h"
#include "cli/resolve.h"
#include "matchproof/matchproof.h"

namespace matchproof::cli {
namespace {

// Changes ASCII letters only, whatever the locale; other bytes, such as those of UTF-8 text, pass
// through.
std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

int listCatalogue(Output& output) {
  int32_t required = 0;
  // Called without a buffer just to learn the needed length through required. Its result is not
  // looked at: the second call, with a buffer of that length, decides whether the catalogue could
  // be read.
  getRegExValidatorsList(0, nullptr, &required);
  std::u16string buffer(static_cast<std::size_t>(required), u'\0');
  if (getRegExValidatorsList(required, reinterpret_cast<matchproof_char*>(buffer.data()),
                             &required) != 0) {
    std::fprintf(stderr, "matchproof: could not read the catalogue\n");
    // Returned before anything is written, so a failure leaves no partial catalogue on the output.
    return kUsageError;
  }
  // The length includes the terminating null, which must not reach the output.
  buffer.resize(static_cast<std::size_t>(required - 1));
  output.write(utf8::utf16to8(buffer));
  output.write("\n");
  return kAllValid;
}

// A JSON array with one object per line, so that it reads and greps as well as it parses.
void listJson(Output& output) {
  output.write("[\n");
  // The separator is written before each object except the first, so that no comma trails the last
  // one, which JSON forbids.
  bool first = true;
  for (const ValidatorInfo& info : validators()) {
    // The ordered variant keeps the keys as inserted; the plain json type would sort them by name.
    nlohmann::ordered_json object;
    object["alias"] = info.alias;
    object["guid"] = info.guid;
    object["name"] = info.name;
    object["guid_upper"] = upper(info.guid);
    if (!first) output.write(",\n");
    output.write(object.dump());
    first = false;
  }
  // The current-rule validators come after the catalogue's, marked, with the alias of the
  // catalogue validator each one widens.
  for (const ValidatorInfo& info : currentRuleValidators()) {
    nlohmann::ordered_json object;
    object["alias"] = info.alias;
    object["guid"] = info.guid;
    object["name"] = info.name;
    object["guid_upper"] = upper(info.guid);
    object["beyond_catalogue"] = true;
    object["widens"] = info.widens;
    // Written without a test of first: this counts on the loop above having put at least one
    // object into the array.
    output.write(",\n");
    output.write(object.dump());
  }
  output.write("\n]\n");
}

void listTable(Output& output) {
  // Starts at the length of the heading "ALIAS", then grows to the longest alias of both lists, so
  // that the two tables share their columns.
  std::size_t aliasWidth = 5;
  for (const ValidatorInfo& info : validators()) {
    aliasWidth = std::max(aliasWidth, info.alias.size());
  }
  for (const ValidatorInfo& info : currentRuleValidators()) {
    aliasWidth = std::max(aliasWidth, info.alias.size());
  }
  auto row = [&](const std::string& alias, const std::string& guid, const std::string& name) {
    // aliasWidth is at least as long as any alias passed in, so the unsigned subtraction cannot
    // wrap: at width 12, an alias of 5 characters is followed by 9 spaces. The GUID column is 40
    // wide, so 36 characters get 4 spaces; a text of 40 or more still gets one, which keeps it
    // apart from the name.
    output.write(alias + std::string(aliasWidth + 2 - alias.size(), ' ') + guid +
                 std::string(guid.size() < 40 ? 40 - guid.size() : 1, ' ') + name + '\n');
  };
  row("ALIAS", "GUID", "NAME");
  for (const ValidatorInfo& info : validators()) row(info.alias, info.guid, info.name);
  // Apart, after a blank line: the validators beyond the catalogue.
  output.write(
      "\nBeyond the catalogue: the issuer's current rule, beside the catalogue validator it\n"
      "widens (in the scanner library only; the core library's catalogue does not hold them)\n");
  row("ALIAS", "GUID", "NAME");
  for (const ValidatorInfo& info : currentRuleValidators()) {
    // The widened alias goes into the name column, the last one, where its length disturbs no
    // alignment.
    row(info.alias, info.guid, info.name + " (widens " + info.widens + ")");
  }
}

// The parser writes into these fields through the flags bound in addListCommand; with neither set,
// runList prints the table.
struct ListOptions {
  bool xml = false;
  bool json = false;
};

int runList(const ListOptions& options) {
  Output& output = Output::standard();
  int status = kAllValid;
  // The order of the tests settles nothing between the two flags, since the parser refuses them
  // together. Only the raw catalogue can change the status here.
  if (options.xml) {
    status = listCatalogue(output);
  } else if (options.json) {
    listJson(output);
  } else {
    listTable(output);
  }
  output.flush();
  return status;
}

}  // namespace

Command addListCommand(CLI::App& parent) {
  CLI::App* list = parent.add_subcommand(
      "list",
      "List the registered validators.\n"
      "In catalogue order (ascending upper-cased GUID): a table of alias, GUID and display\n"
      "name, the same as JSON, or the library's raw catalogue. The table and the JSON then\n"
      "list, apart, the validators beyond the catalogue, which apply an issuer's current\n"
      "rule beside the catalogue validator they widen.");
  // Shared because the flags keep references to the fields and the command runs after this
  // function has returned. The lambda below holds a copy of the pointer, so the options live as
  // long as the returned command does.
  auto options = std::make_shared<ListOptions>();
  // A candidate or a path may begin with '/' on Windows too (Z:/ under Wine, MSYS shells):
  // no "/option".
  list->allow_windows_style_options(false);
  // The option is kept so that --xml can name it in excludes, which makes giving both flags a
  // usage error.
  CLI::Option* json = list->add_flag("--json", options->json,
                                     "A JSON array for programs, one object per validator:\n"
                                     "alias, guid (as the validator stores it), name\n"
                                     "(display name) and guid_upper (the registry's key);\n"
                                     "those beyond the catalogue last, with\n"
                                     "beyond_catalogue true and widens (an alias)");
  list->add_flag("--xml", options->xml,
                 "The raw catalogue exactly as the library returns it\n"
                 "to hosts. It is not well-formed XML (each element\n"
                 "and the closing tag carry a reverse solidus, nothing\n"
                 "is escaped): programs should read --json instead")
      ->excludes(json);
  list->footer(
      "Exit status:\n"
      "  0  the list was written\n"
      "  2  usage error, or a write error\n"
      "\n"
      "Examples:\n"
      "  matchproof list\n"
      "  matchproof list --json | jq -r '.[] | .alias + \" \" + .guid'");
  // The options are read when the callback runs, not when it is made, so it sees the values that
  // parsing has set.
  return {list, [options] { return runList(*options); }};
}

}  // namespace matchproof::cli
