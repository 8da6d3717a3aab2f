// SPDX-License-Identifier: Apache-2.0
// The registration table, the registry and the catalogue text.
#include "frame/registry.h"

#include <gtest/gtest.h>
#include <utf8.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "frame/catalogue.h"
#include "known_validators.h"
#include "matchproof/matchproof.h"

namespace matchproof {
namespace {

using test::kKnownValidators;
using test::KnownValidator;

// Holds the program's validators to the tests' own copy of the published ones, so a changed GUID,
// name, alias or position fails here. Data is followed from the registration table to the registry
// keyed by upper-cased GUID, then to the catalogue text and the exported C call. known() looks a
// class name up in the tests' copy and gives null for a validator added later; object() looks it
// up in the live table. Later validators may only follow the published rows, so these tests allow
// a longer table but no change to its beginning.
const KnownValidator* known(std::string_view className) {
  for (const auto& k : kKnownValidators) {
    if (k.className == className) return &k;
  }
  return nullptr;
}

// Gives the table's own object by reference, not a copy: the registry and lookup tests compare its
// address with the pointers they get back.
IRegExValidator& object(std::string_view className) {
  for (const Registration& entry : registrationTable()) {
    if (entry.className == className) return entry.object();
  }
  // There is no null reference to return, so a misspelt class name throws, and the test that asked
  // for it fails with the name in the message.
  throw std::runtime_error("not registered: " + std::string(className));
}

TEST(RegistrationTable, EveryPublishedValidatorHasItsGuidNameAliasAndPosition) {
  // The published validators come first, in their order; any validator added since follows.
  const std::span<const Registration> table = registrationTable();
  // Fatal, because the loop below indexes the table by the published count and would run past the
  // end of a shorter one.
  ASSERT_GE(table.size(), std::size(kKnownValidators));
  for (std::size_t i = 0; i < std::size(kKnownValidators); ++i) {
    const KnownValidator& expected = kKnownValidators[i];
    const Registration& entry = table[i];
    EXPECT_EQ(entry.className, expected.className) << "row " << i + 1;
    EXPECT_EQ(entry.alias, expected.alias) << entry.className;
    EXPECT_EQ(entry.object().getGuid(), expected.guid) << entry.className;
    EXPECT_EQ(entry.object().getName(), expected.name) << entry.className;
  }
  // A later row may not reuse a published class name, or known() would treat it as the published
  // validator and expectedElement() would take its texts from the wrong place.
  for (std::size_t i = std::size(kKnownValidators); i < table.size(); ++i) {
    EXPECT_EQ(known(table[i].className), nullptr) << table[i].className << " registered twice";
  }
}

TEST(RegistrationTable, AliasesAreDistinctLowerCaseWordsAndNoOtherValidatorsName) {
  std::set<std::string_view> aliases;
  std::set<std::string_view> classes;
  std::set<std::u16string> guids;
  for (const Registration& entry : registrationTable()) {
    const std::string_view alias = entry.alias;
    EXPECT_FALSE(alias.empty()) << entry.className;
    EXPECT_TRUE(
        std::all_of(alias.begin(), alias.end(),
                    [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }))
        << entry.className << ": alias '" << alias << "'";
    EXPECT_TRUE(aliases.insert(alias).second) << "alias '" << alias << "' twice";
    EXPECT_TRUE(classes.insert(entry.className).second) << entry.className << " twice";
    // Compared in upper case because that is the registry's key: two GUIDs that differ only in
    // letter case would share one entry, and one validator would be lost.
    EXPECT_TRUE(guids.insert(toUpperCopy(entry.object().getGuid()).str()).second)
        << entry.className << ": its GUID is another validator's";
  }
  // A search word resolves to one validator only if no validator has it as its alias.
  for (const Registration& entry : registrationTable()) {
    std::string_view words = entry.searchWords;
    // Splits the words at single spaces. For "card luhn", find gives 4, the word is "card" and 5
    // characters go; then find gives npos, which is cut to 4, the word is "luhn" and min(5, 4)
    // empties the view. Without the two min calls the last word would ask to remove more than is
    // left.
    while (!words.empty()) {
      const std::size_t end = std::min(words.find(' '), words.size());
      const std::string_view word = words.substr(0, end);
      // A validator may list its own alias among its search words; only a clash with another one's
      // alias is a failure.
      EXPECT_FALSE(word != entry.alias && aliases.count(word))
          << entry.className << ": search word '" << word << "' is another validator's alias";
      words.remove_prefix(std::min(end + 1, words.size()));
    }
  }
}

// Equal sizes together with a hit for each table row mean that the registry has no extra entries
// and that no two rows fell on one key.
TEST(Registry, HoldsEveryRegisteredValidatorUnderItsUpperCasedGuid) {
  const ValidatorRegistry& registry = validatorRegistry();
  EXPECT_EQ(registry.size(), registrationTable().size());
  for (const Registration& entry : registrationTable()) {
    const auto found = registry.find(toUpperCopy(entry.object().getGuid()).view());
    ASSERT_NE(found, registry.end()) << entry.className;
    EXPECT_EQ(found->second, &entry.object());
  }
}

TEST(Registry, LaterRegistrationUnderTheSameKeyWins) {
  ValidatorRegistry registry;
  // insert_or_assign overwrites the value under an existing key, where insert or emplace would
  // keep the first one. The size stays 1 and VLRC replaces VLuhn10.
  registry.insert_or_assign(u"{X}", &object("VLuhn10"));
  registry.insert_or_assign(u"{X}", &object("VLRC"));
  EXPECT_EQ(registry.size(), 1u);
  EXPECT_EQ(registry.at(u"{X}"), &object("VLRC"));
}

TEST(FindValidator, MatchesTheWholeGuidInAnyLetterCase) {
  IRegExValidator* luhn = &object("VLuhn10");
  EXPECT_EQ(findValidator(u"{D6E56390-59D0-4D06-8A27-9A729CB9A2AB}"), luhn);
  EXPECT_EQ(findValidator(u"{d6e56390-59d0-4d06-8a27-9a729cb9a2ab}"), luhn);
  EXPECT_EQ(findValidator(u"{d6E56390-59d0-4D06-8a27-9A729cB9A2aB}"), luhn);
  // A GUID stored in mixed case is found by its upper-cased form too.
  EXPECT_EQ(findValidator(u"{77562A7B-1672-4FC2-9A6F-886FF8B02A51}"), &object("VLRC"));

  // Only letter case is forgiven: the text is neither trimmed nor completed, and both near misses
  // in length guard against a comparison that stops at the shorter string.
  const std::u16string_view misses[] = {
      u"D6E56390-59D0-4D06-8A27-9A729CB9A2AB",     // no braces
      u" {D6E56390-59D0-4D06-8A27-9A729CB9A2AB}",  // leading space
      u"{D6E56390-59D0-4D06-8A27-9A729CB9A2AB} ",  // trailing space
      u"{D6E56390-59D0-4D06-8A27-9A729CB9A2A}",    // a prefix of a key
      u"{D6E56390-59D0-4D06-8A27-9A729CB9A2ABB}",  // a key is a prefix of it
      u"",
      u"{00000000-0000-0000-0000-000000000000}",
  };
  for (std::u16string_view guid : misses) {
    // The copy to std::string narrows each UTF-16 unit to a char, which is enough for a message
    // because these strings are ASCII.
    EXPECT_EQ(findValidator(guid), nullptr) << std::string(guid.begin(), guid.end());
  }
}

// Builds one element from the tests' own texts. The backslash before the closing bracket belongs
// to the expected output, as does the one in the closing algorithms tag; a forward slash would
// break the comparison.
std::u16string element(const KnownValidator& k) {
  return u"<algorithm guid=\"" + std::u16string(k.guid) + u"\" name=\"" + std::u16string(k.name) +
         u"\"\\>";
}

// Registration goes D6E5, 7756, AAB7 but the text comes out as 7756, AAB7, D6E5, so the order is
// that of the keys. The keys are upper-cased, yet each element shows the GUID as its validator
// spells it, such as 4fc2.
TEST(Catalogue, ThreeCardValidatorsGiveTheirElementsInGuidOrder) {
  ValidatorRegistry registry;
  for (const char* name : {"VLuhn10", "VLRC", "VCUPC"}) {
    registry.insert_or_assign(toUpperCopy(object(name).getGuid()).str(), &object(name));
  }
  const std::u16string text = buildCatalogue(registry);
  EXPECT_EQ(
      text,
      u"<algorithms>"
      u"<algorithm guid=\"{77562A7B-1672-4fc2-9A6F-886FF8B02A51}\" name=\"Magnetic Stripe Data\"\\>"
      u"<algorithm guid=\"{AAB7B140-D411-4b92-B54C-4A61B10942A4}\" name=\"China UnionPay Card\"\\>"
      u"<algorithm guid=\"{D6E56390-59D0-4D06-8A27-9A729CB9A2AB}\" name=\"Luhn10\"\\>"
      u"<\\algorithms>");
  // The outer tags take 12 + 13 characters and each element 66 besides its name, so 25 + 3 * 66 +
  // (20 + 19 + 6) = 268.
  EXPECT_EQ(text.size(), 268u);
}

std::u16string element(const IRegExValidator& v) {
  return u"<algorithm guid=\"" + v.getGuid().str() + u"\" name=\"" + v.getName().str() + u"\"\\>";
}

// The texts of a published validator come from the tests' own copy, those of a validator added
// since from its object (its GUID and name are held to its case table and README row).
std::u16string expectedElement(const Registration& entry) {
  const KnownValidator* k = known(entry.className);
  return k != nullptr ? element(*k) : element(entry.object());
}

TEST(Catalogue, ListsExactlyTheRegisteredValidatorsInUpperCasedGuidOrder) {
  std::vector<const Registration*> registered;
  for (const Registration& entry : registrationTable()) registered.push_back(&entry);
  // Sorting the GUIDs as stored would give another order, since lower-case letters come after all
  // upper-case ones in code order. The views point into temporaries that live until the end of the
  // comparison, so they must not be kept in variables.
  std::sort(registered.begin(), registered.end(), [](const auto* a, const auto* b) {
    return toUpperCopy(a->object().getGuid()).view() < toUpperCopy(b->object().getGuid()).view();
  });
  std::u16string expected = u"<algorithms>";
  for (const Registration* entry : registered) expected += expectedElement(*entry);
  expected += u"<\\algorithms>";
  EXPECT_EQ(buildCatalogue(validatorRegistry()), expected);
}

// The README's table of validators, which users and hosts read: one row per registered
// validator with its alias, display name and GUID, and no row for anything else.
TEST(Readme, TheValidatorTableHasARowForEveryRegisteredValidator) {
  std::ifstream readme(MATCHPROOF_README);
  ASSERT_TRUE(readme) << MATCHPROOF_README;
  struct Row {
    std::string name, guid;
  };
  std::map<std::string, Row> rows;
  bool inTable = false;
  for (std::string line; std::getline(readme, line);) {
    // Each second-level heading switches the state on or off, so tables in other sections are
    // passed over. A "### " line does not start with "## " and leaves the state alone.
    if (line.starts_with("## ")) inTable = line == "## Validators";
    // Asking for a backquote after the bar also skips the table's heading and separator rows.
    if (!inTable || !line.starts_with("| `")) continue;
    // | `alias` | Display name | `{GUID}` | what it checks |
    std::vector<std::string> cells;
    // Each round starts at the space after a bar. In "| `a` | B |", at = 1 finds the next " |" at
    // 5 and takes 3 characters from 2, giving `a` with its backquotes; at = 7 finds 9 and takes
    // "B"; at = 11 is the end.
    for (std::size_t at = 1; at < line.size();) {
      const std::size_t end = std::min(line.find(" |", at), line.size());
      cells.push_back(line.substr(at + 1, end - at - 1));
      at = end + 2;
    }
    ASSERT_GE(cells.size(), 3u) << line;
    auto code = [&](const std::string& cell) {
      EXPECT_TRUE(cell.size() > 2 && cell.front() == '`' && cell.back() == '`') << line;
      return cell.size() > 2 ? cell.substr(1, cell.size() - 2) : cell;
    };
    // emplace refuses a key that is already there, so a second row for the same alias fails
    // instead of hiding the first.
    EXPECT_TRUE(rows.emplace(code(cells[0]), Row{cells[1], code(cells[2])}).second) << line;
  }
  for (const Registration& entry : registrationTable()) {
    const auto row = rows.find(entry.alias);
    if (row == rows.end()) {
      ADD_FAILURE() << "README.md: no row for `" << entry.alias << "` (" << entry.className << ")";
      continue;
    }
    EXPECT_EQ(row->second.name, utf8::utf16to8(entry.object().getName().str())) << entry.alias;
    EXPECT_EQ(row->second.guid, utf8::utf16to8(entry.object().getGuid().str())) << entry.alias;
    // Matched rows are taken out, so whatever remains after the loop is a row whose alias no
    // validator has.
    rows.erase(row);
  }
  for (const auto& [alias, row] : rows) ADD_FAILURE() << "README.md: `" << alias << "` is no alias";
}

// The published contract, pinned: the 34 validators, the catalogue of 3217 characters they
// make and its order. A validator added since adds its element and leaves all this as it is.
TEST(PublishedContract, ThirtyFourValidatorsAndTheirCatalogueOf3217Characters) {
  static_assert(std::size(kKnownValidators) == 34);
  // Ascending upper-cased GUID, written out so that the ordering itself is under test.
  // clang-format off
  static constexpr std::string_view kOrder[] = {
      "VKRRN", "VPID", "VREGON", "VDNI", "VCHNID", "VUKNHS", "VTID", "VINSEE", "VLRC", "VCZNHISN",
      "VHKID", "VPNIP", "VSDNI", "VJUKI", "VNetherlandsSofinummer", "VIBAN", "VMCLABE", "VCUPC",
      "VRUSRNC", "VPESEL", "VRtn", "VIP", "VTFN", "VSNRIC", "VCUSIP", "VLuhn10", "VIsrID", "VNPI",
      "VSSN", "VCSIN", "VSSNRandomization", "VSEDOL", "VTWCID", "VISIN"
  };
  // clang-format on
  static_assert(std::size(kOrder) == 34);
  std::u16string expected = u"<algorithms>";
  // known() is dereferenced unchecked, so each name in kOrder must be in the tests' copy.
  for (std::string_view className : kOrder) expected += element(*known(className));
  expected += u"<\\algorithms>";
  // Checks the test's own expectation before the program's output is held to it: a slip in the
  // order list or the copied names stops here.
  ASSERT_EQ(expected.size(), 3217u);

  // The export, with the elements of validators added after the 34 taken out.
  const std::span<const Registration> table = registrationTable();
  ASSERT_GE(table.size(), 34u);
  std::vector<std::u16string> added;
  std::size_t addedLength = 0;
  for (const Registration& entry : table.subspan(34)) {
    added.push_back(element(entry.object()));
    addedLength += added.back().size();
  }
  int32_t required = 0;
  // The first call passes no buffer and gets -1 along with the size needed; the second passes a
  // buffer of that size and gets 0.
  EXPECT_EQ(getRegExValidatorsList(0, nullptr, &required), -1);
  // The count includes the terminating null: 3217 characters and 1 more, plus the elements of
  // later validators.
  ASSERT_EQ(required, static_cast<int32_t>(3218 + addedLength));
  // Filled with '#' so that a place the export leaves unwritten shows up in the text and cannot
  // pass for the terminator.
  std::vector<char16_t> buffer(static_cast<std::size_t>(required), u'#');
  ASSERT_EQ(getRegExValidatorsList(required, buffer.data(), &required), 0);
  std::u16string text(buffer.data());
  // Each later element is cut out wherever its GUID sorted it, so what is left must be the
  // published catalogue, character for character.
  for (const std::u16string& e : added) {
    const std::size_t at = text.find(e);
    ASSERT_NE(at, std::u16string::npos);
    text.erase(at, e.size());
  }
  EXPECT_EQ(text, expected);
  // rfind with position 0 can match only at the start, so this asks whether the text begins with
  // the Korean element.
  EXPECT_EQ(text.rfind(u"<algorithms><algorithm guid=\"{035C6D85-9EDA-43aa-A83F-FD7F875AAF30}\" "
                       u"name=\"Korean Resident's Registration Number\"\\>",
                       0),
            0u);
  const std::u16string_view tail =
      u"<algorithm guid=\"{FF474966-9CA3-4b92-8573-1CA54BB320A6}\" "
      u"name=\"International Securities Identifying Number\"\\><\\algorithms>";
  // Without this, a shorter text would make the unsigned subtraction below wrap round.
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(std::u16string_view(text).substr(text.size() - tail.size()), tail);
}

}  // namespace
}  // namespace matchproof
