// SPDX-License-Identifier: Apache-2.0
// Naming validators on the command line: by GUID, display name, alias or search word.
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
  std::vector<std::string> searchWords;  // what people type for it ("bsn", "card")
};

// Every registered validator, in catalogue order (ascending upper-cased GUID).
const std::vector<ValidatorInfo>& validators();

// The validator that `key` names, all in any letter case: a GUID with or without its braces,
// a display name, an alias, or a search word that belongs to one validator only. nullptr when
// none matches.
const ValidatorInfo* resolveValidator(const std::string& key);

// The aliases closest to `key` by edit distance to the alias, the display name or a search
// word, best first.
std::vector<std::string> closestAliases(const std::string& key, std::size_t count);

// The number of single-character insertions, deletions and substitutions that turn a into b.
std::size_t editDistance(const std::string& a, const std::string& b);

}  // namespace matchproof::cli
