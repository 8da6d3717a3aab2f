// SPDX-License-Identifier: Apache-2.0
#include "cli/resolve.h"

#include <utf8.h>

#include <algorithm>
#include <map>

#include "frame/registry.h"
#include "scan/current_rules.h"

namespace matchproof::cli {
namespace {

// Builds the two lists of validators and looks names up in them. Each list is made on first use
// and then kept unchanged, so the pointers that resolveValidator returns stay valid. A lookup
// tries identifiers through all chosen lists before it tries search words, and closestAliases
// ranks the same lists for a suggestion when nothing matched. Names are compared in lower case,
// folding ASCII letters only.
std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The terminating NUL is handled like a space before the loop ends, so the last word is kept.
// Repeated spaces add no empty words.
std::vector<std::string> splitWords(const char* words) {
  std::vector<std::string> result;
  std::string word;
  for (const char* c = words;; ++c) {
    if (*c == ' ' || *c == '\0') {
      if (!word.empty()) result.push_back(lower(word));
      word.clear();
      if (*c == '\0') break;
    } else {
      word += *c;
    }
  }
  return result;
}

}  // namespace

// Keeps one row of the usual distance table: after round i, row[j] is the distance from the first
// i bytes of `a` to the first j of `b`. A swap of neighbours costs two, so "bsn" to "bns" gives 2.
std::size_t editDistance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // The old value is the diagonal of the next column and would be lost once row[j] is
      // overwritten.
      std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

const std::vector<ValidatorInfo>& validators() {
  static const std::vector<ValidatorInfo> list = [] {
    // The registry gives the order and the objects, the registration table the aliases and search
    // words; the object's address joins them. Each registry entry needs a row, as a missing one
    // would yield a null pointer below.
    std::map<const IRegExValidator*, const Registration*> rows;
    for (const Registration& entry : registrationTable()) rows[&entry.object()] = &entry;
    std::vector<ValidatorInfo> result;
    for (const auto& [key, validator] : validatorRegistry()) {
      ValidatorInfo info;
      info.alias = rows[validator]->alias;
      info.searchWords = splitWords(rows[validator]->searchWords);
      info.guid16 = validator->getGuid().str();
      info.guid = utf8::utf16to8(info.guid16);
      info.name = utf8::utf16to8(validator->getName().str());
      result.push_back(std::move(info));
    }
    return result;
  }();
  return list;
}

const std::vector<ValidatorInfo>& currentRuleValidators() {
  static const std::vector<ValidatorInfo> list = [] {
    std::vector<ValidatorInfo> result;
    for (const CurrentRule& rule : currentRuleTable()) {
      ValidatorInfo info;
      info.alias = rule.alias;
      info.searchWords = splitWords(rule.searchWords);
      info.guid16 = rule.object().getGuid().str();
      info.guid = utf8::utf16to8(info.guid16);
      info.name = utf8::utf16to8(rule.object().getName().str());
      // Set only in this list, which is how a caller tells these validators from the catalogue's.
      info.currentRule = &rule.object();
      info.widens = rule.widens;
      result.push_back(std::move(info));
    }
    return result;
  }();
  return list;
}

namespace {

// The lists a name is looked up in, in order.
std::vector<const std::vector<ValidatorInfo>*> listsFor(Beyond beyond) {
  if (beyond == Beyond::kCatalogueOnly) return {&validators()};
  return {&validators(), &currentRuleValidators()};
}

}  // namespace

const ValidatorInfo* resolveValidator(const std::string& key, Beyond beyond) {
  const std::string wanted = lower(key);
  const auto lists = listsFor(beyond);
  for (const auto* list : lists) {
    for (const ValidatorInfo& info : *list) {
      // Lower-cased because GUIDs are stored in mixed case; the substr below drops the first and
      // last character, the braces.
      const std::string guid = lower(info.guid);
      if (wanted == info.alias || wanted == guid || wanted == lower(info.name) ||
          wanted == guid.substr(1, guid.size() - 2)) {
        return &info;
      }
    }
  }
  const ValidatorInfo* found = nullptr;
  for (const auto* list : lists) {
    for (const ValidatorInfo& info : *list) {
      if (std::find(info.searchWords.begin(), info.searchWords.end(), wanted) !=
          info.searchWords.end()) {
        // The loop runs on after the first hit to find such a second owner, which may be in the
        // other list.
        if (found != nullptr) return nullptr;  // a word of two validators names neither
        found = &info;
      }
    }
  }
  return found;
}

std::vector<std::string> closestAliases(const std::string& key, std::size_t count, Beyond beyond) {
  const std::string wanted = lower(key);
  std::vector<std::pair<std::size_t, std::string>> ranked;
  for (const auto* list : listsFor(beyond)) {
    for (const ValidatorInfo& info : *list) {
      std::size_t distance =
          std::min(editDistance(wanted, info.alias), editDistance(wanted, lower(info.name)));
      for (const std::string& word : info.searchWords) {
        distance = std::min(distance, editDistance(wanted, word));
      }
      ranked.emplace_back(distance, info.alias);
    }
  }
  // The stable sort leaves equal distances in list order, so the suggestions are the same on each
  // run.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> result;
  for (std::size_t i = 0; i < ranked.size() && i < count; ++i) result.push_back(ranked[i].second);
  return result;
}

}  // namespace matchproof::cli
