// SPDX-License-Identifier: Apache-2.0
// Naming validators on the command line: by GUID, display name, alias or search word.
#pragma once

#include <string>
#include <vector>

namespace matchproof {
class IRegExValidator;
}

namespace matchproof::cli {

// One registered validator as the command line shows it, in catalogue order.
struct ValidatorInfo {
  std::string alias;  // class name without its leading V, lower case: "luhn10"
  std::string guid;   // as the validator stores it, mixed case
  std::string name;   // display name
  std::u16string guid16;
  std::vector<std::string> searchWords;  // what people type for it ("bsn", "card")
  // A current-rule validator, beyond the catalogue: its object, which the core library's
  // exports do not reach, and the alias of the catalogue validator it widens. For a catalogue
  // validator, nullptr and empty.
  const IRegExValidator* currentRule = nullptr;
  std::string widens;
};

// Every registered validator, in catalogue order (ascending upper-cased GUID).
const std::vector<ValidatorInfo>& validators();

// The current-rule validators of the scanner library, in their table's order.
const std::vector<ValidatorInfo>& currentRuleValidators();

// Which validators a name may resolve to.
enum class Beyond { kCatalogueOnly, kWithCurrentRules };

// The validator that `key` names, all in any letter case: a GUID with or without its braces,
// a display name, an alias, or a search word that belongs to one validator only. nullptr when
// none matches. With the current rules, a catalogue validator's GUID, name or alias comes
// first, then a current-rule validator's, then a search word of one validator of either set.
const ValidatorInfo* resolveValidator(const std::string& key,
                                      Beyond beyond = Beyond::kCatalogueOnly);

// The aliases closest to `key` by edit distance to the alias, the display name or a search
// word, best first.
std::vector<std::string> closestAliases(const std::string& key, std::size_t count,
                                        Beyond beyond = Beyond::kCatalogueOnly);

// The number of single-character insertions, deletions and substitutions that turn a into b.
std::size_t editDistance(const std::string& a, const std::string& b);

}  // namespace matchproof::cli
