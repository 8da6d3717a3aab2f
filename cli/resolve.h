// SPDX-License-Identifier: Apache-2.0
// Naming validators on the command line: by GUID, display name or alias.
#pragma once

#include <string>
#include <vector>

namespace matchproof::cli {

// One registered validator as the command line shows it, in catalogue order.
struct ValidatorInfo {
  std::string alias;  // class name without its leading V, lower case: "luhn10"
  std::string guid;   // as the validator stores it, mixed case
  std::string name;   // display name
  std::u16string guid16;
};

// Every registered validator, in catalogue order (ascending upper-cased GUID).
const std::vector<ValidatorInfo>& validators();

// The validator that `key` names: a GUID in any letter case, a display name or an alias
// (both case-insensitive). nullptr when none matches.
const ValidatorInfo* resolveValidator(const std::string& key);

// The aliases closest to `key` by edit distance, best first.
std::vector<std::string> closestAliases(const std::string& key, std::size_t count);

}  // namespace matchproof::cli
