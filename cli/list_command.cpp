// SPDX-License-Identifier: Apache-2.0
// matchproof list: the registered validators, as a table or as the library's raw catalogue.
#include <utf8.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>

#include "cli/command.h"
#include "cli/resolve.h"
#include "matchproof/matchproof.h"

namespace matchproof::cli {
namespace {

int listValidators(bool xml) {
  if (xml) {
    int32_t required = 0;
    getRegExValidatorsList(0, nullptr, &required);
    std::u16string buffer(static_cast<std::size_t>(required), u'\0');
    if (getRegExValidatorsList(required, reinterpret_cast<matchproof_char*>(buffer.data()),
                               &required) != 0) {
      std::cerr << "matchproof: could not read the catalogue\n";
      return kUsageError;
    }
    buffer.resize(static_cast<std::size_t>(required - 1));
    std::cout << utf8::utf16to8(buffer) << '\n';
    return kAllValid;
  }
  std::size_t aliasWidth = 5;
  for (const ValidatorInfo& info : validators()) {
    aliasWidth = std::max(aliasWidth, info.alias.size());
  }
  auto row = [&](const std::string& alias, const std::string& guid, const std::string& name) {
    std::cout << alias << std::string(aliasWidth + 2 - alias.size(), ' ') << guid
              << std::string(guid.size() < 40 ? 40 - guid.size() : 1, ' ') << name << '\n';
  };
  row("ALIAS", "GUID", "NAME");
  for (const ValidatorInfo& info : validators()) row(info.alias, info.guid, info.name);
  return kAllValid;
}

}  // namespace

Command addListCommand(CLI::App& parent) {
  CLI::App* list = parent.add_subcommand("list", "List the registered validators");
  auto xml = std::make_shared<bool>(false);
  list->add_flag("--xml", *xml, "Print the raw XML catalogue exactly as the library returns it");
  return {list, [xml] { return listValidators(*xml); }};
}

}  // namespace matchproof::cli
