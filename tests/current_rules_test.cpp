// SPDX-License-Identifier: Apache-2.0
// The current-rule validators of the scanner library: their tables of candidates (through the
// object and through the C interface by alias), their identities beside the catalogue's, the C
// interface's argument checks, and the examples of docs/validators.md that set each one beside
// the catalogue validator it widens.
#include "scan/current_rules.h"

#include <gtest/gtest.h>
#include <utf8.h>

#include <fstream>
#include <set>
#include <string>

#include "case_file.h"
#include "frame/registry.h"
#include "matchproof/scan.h"

namespace {

using matchproof::test::CaseFile;

// Asks the C interface for a verdict. The status check doesn't stop the test, so `result` starts
// at 1: a call that fails without writing it then returns something other than 0, which would read
// as valid. The text goes with its explicit length, so a NUL inside it survives, whereas the name
// ends at its first NUL.
std::int32_t validateByName(const std::string& name, const std::string& text) {
  std::int32_t result = 1;
  const std::int32_t rc = matchproof_validate_utf8(name.c_str(), text.data(), text.size(), &result);
  EXPECT_EQ(rc, MATCHPROOF_SCAN_OK) << name;
  return result;
}

// Turns a path such as "cases/current/es-nie.cases" into "es-nie". Without a slash, find_last_of
// gives npos, and npos + 1 wraps to 0, so the whole string is kept. Without a dot, rfind gives
// npos and nothing is cut off.
std::string stem(const std::string& path) {
  const std::string name = path.substr(path.find_last_of('/') + 1);
  return name.substr(0, name.rfind('.'));
}

class CurrentRuleTable : public ::testing::TestWithParam<std::string> {};

// The parameter is the path of one table. The GUID written inside the table selects the object,
// while the file's own name serves as the alias for the C interface, so both routes must reach the
// stated verdict.
TEST_P(CurrentRuleTable, EveryCandidateGetsItsVerdict) {
  const CaseFile file = matchproof::test::readCaseFile(GetParam());
  const std::string alias = stem(file.path);
  matchproof::IRegExValidator* validator = matchproof::findAnyValidator(utf8::utf16to8(file.guid));
  ASSERT_NE(validator, nullptr) << file.path << ": no validator under "
                                << utf8::utf16to8(file.guid);
  // An empty table would skip the loop below and pass without testing anything.
  ASSERT_FALSE(file.cases.empty());
  for (const auto& c : file.cases) {
    SCOPED_TRACE(file.path + ":" + std::to_string(c.line) + " [" + c.written + "] " + c.note);
    EXPECT_EQ(validator->validate(c.text), c.expected) << "through the object";
    EXPECT_EQ(validateByName(alias, utf8::utf16to8(c.text)), c.expected)
        << "through matchproof_validate_utf8";
  }
}

// GoogleTest accepts only ASCII letters, digits and underscores in these names, so "iban-registry"
// becomes "iban_registry". Two files whose names differ only in punctuation would collide, and
// GoogleTest refuses duplicate names.
std::string fileName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = stem(info.param);
  for (char& ch : name) {
    // isalnum is undefined for negative values other than EOF, which a plain char can hold, hence
    // the cast.
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(
    CurrentRules, CurrentRuleTable,
    ::testing::ValuesIn(matchproof::test::caseFilePaths(MATCHPROOF_CURRENT_CASES_DIR)), fileName);

// Keeps account with sets. `aliases` and `guids` start out filled from the catalogue, so a failed
// insert reveals a clash with it or with an earlier rule. `tables` starts with every case file and
// loses one per rule, so whatever remains has no owner.
TEST(CurrentRules, EachHasATableNamedByItsAliasAndAnIdentityOfItsOwn) {
  std::set<std::string> tables;
  for (const std::string& path : matchproof::test::caseFilePaths(MATCHPROOF_CURRENT_CASES_DIR)) {
    tables.insert(stem(path));
  }
  std::set<std::string> aliases;
  std::set<std::u16string> guids;
  for (const matchproof::Registration& entry : matchproof::registrationTable()) {
    aliases.insert(entry.alias);
    // Upper-casing makes GUIDs that differ only in case count as the same one.
    guids.insert(matchproof::toUpperCopy(entry.object().getGuid()).str());
  }
  for (const matchproof::CurrentRule& rule : matchproof::currentRuleTable()) {
    SCOPED_TRACE(rule.className);
    EXPECT_EQ(tables.erase(rule.alias), 1u) << "no table tests/cases/current/" << rule.alias;
    EXPECT_TRUE(aliases.insert(rule.alias).second) << "alias taken: " << rule.alias;
    const std::u16string guid = matchproof::toUpperCopy(rule.object().getGuid()).str();
    // 32 hexadecimal digits, 4 hyphens and 2 braces.
    EXPECT_EQ(guid.size(), 38u);
    EXPECT_TRUE(guids.insert(guid).second) << "GUID taken";
    // The core library's registry does not know it.
    EXPECT_EQ(matchproof::findValidator(guid), nullptr);
    // It widens a catalogue validator, which stays what the name resolves to by that alias.
    const auto& table = matchproof::registrationTable();
    EXPECT_TRUE(std::any_of(table.begin(), table.end(), [&](const auto& entry) {
      return std::string_view(entry.alias) == rule.widens;
    })) << rule.widens;
    // Compares addresses, so the lookup must return the very instance that the rule table hands
    // out.
    EXPECT_EQ(matchproof::findAnyValidator(rule.alias), &rule.object());
  }
  for (const std::string& alias : tables) ADD_FAILURE() << alias << ".cases: no such validator";
}

TEST(CurrentRules, TheCInterfaceListsThemAndValidatesByAnyName) {
  const auto table = matchproof::currentRuleTable();
  ASSERT_EQ(matchproof_current_rule_count(), static_cast<std::int32_t>(table.size()));
  matchproof_current_rule_info info{};
  ASSERT_EQ(matchproof_current_rule_info_get(0, &info), MATCHPROOF_SCAN_OK);
  // These strings pin the first entry of the rule table; putting another rule ahead of it changes
  // what index 0 returns.
  EXPECT_STREQ(info.alias, "iban-registry");
  EXPECT_STREQ(info.widens, "iban");
  EXPECT_STREQ(info.guid, "{987B54DF-AACE-4CD7-A446-4E81E794062E}");
  EXPECT_STREQ(info.name, "IBAN (current registry)");
  // Valid indexes run from 0 to count - 1, so -1 and the count itself are the nearest ones
  // outside.
  EXPECT_EQ(matchproof_current_rule_info_get(-1, &info), MATCHPROOF_SCAN_E_ARGUMENT);
  EXPECT_EQ(matchproof_current_rule_info_get(matchproof_current_rule_count(), &info),
            MATCHPROOF_SCAN_E_ARGUMENT);
  EXPECT_EQ(matchproof_current_rule_info_get(0, nullptr), MATCHPROOF_SCAN_E_ARGUMENT);
  // The scanner's validators are still the catalogue's.
  EXPECT_EQ(matchproof_validator_count(),
            static_cast<std::int32_t>(matchproof::registrationTable().size()));

  // One number under five spellings of the name: letter case does not matter, and the GUID works
  // with or without braces. The check letter fits: X counts as 0, 2482300 mod 23 is 2, and
  // remainder 2 gives W.
  const std::string nie = "X2482300W";
  EXPECT_EQ(validateByName("es-nie", nie), 0);
  EXPECT_EQ(validateByName("ES-NIE", nie), 0);
  EXPECT_EQ(validateByName("Spanish Foreigner Identity Number (NIE)", nie), 0);
  EXPECT_EQ(validateByName("58193402-c043-449b-8332-a3f955e7f4d6", nie), 0);
  EXPECT_EQ(validateByName("{58193402-C043-449B-8332-A3F955E7F4D6}", nie), 0);
  EXPECT_EQ(validateByName("sdni", nie), -1);  // the catalogue's reading of the same number
  // Catalogue validators by any of their names, with their own result codes.
  EXPECT_EQ(validateByName("luhn10", "4111 1111 1111 1111"), 0);
  EXPECT_EQ(validateByName("{D6E56390-59D0-4D06-8A27-9A729CB9A2AB}", "79927398710"), -1);
  EXPECT_EQ(validateByName("mclabe", "032180000118359710"), -10);
  // A text with a NUL and bytes that are not UTF-8 are read as they stand.
  EXPECT_EQ(validateByName("isrid-8", std::string("3933742\0"
                                                  "3",
                                                  9)),
            0);
  EXPECT_EQ(validateByName("isrid-8",
                           "39337\xff"
                           "423"),
            0);

  // 7 is a marker: the three lookups that fail must leave it untouched, as checked after them. The
  // name with a trailing space shows that names are not trimmed.
  std::int32_t result = 7;
  EXPECT_EQ(matchproof_validate_utf8("no-such", "1", 1, &result),
            MATCHPROOF_SCAN_E_UNKNOWN_VALIDATOR);
  EXPECT_EQ(matchproof_validate_utf8("", "1", 1, &result), MATCHPROOF_SCAN_E_UNKNOWN_VALIDATOR);
  EXPECT_EQ(matchproof_validate_utf8("es-nie ", "1", 1, &result),
            MATCHPROOF_SCAN_E_UNKNOWN_VALIDATOR);
  EXPECT_EQ(result, 7);
  EXPECT_EQ(matchproof_validate_utf8(nullptr, "1", 1, &result), MATCHPROOF_SCAN_E_ARGUMENT);
  EXPECT_EQ(matchproof_validate_utf8("es-nie", nullptr, 1, &result), MATCHPROOF_SCAN_E_ARGUMENT);
  EXPECT_EQ(matchproof_validate_utf8("es-nie", "1", 1, nullptr), MATCHPROOF_SCAN_E_ARGUMENT);
  // A null text is allowed when its length is 0 and means the empty text. The call itself succeeds
  // and the refusal arrives in `result`, replacing the 7.
  EXPECT_EQ(matchproof_validate_utf8("es-nie", nullptr, 0, &result), MATCHPROOF_SCAN_OK);
  EXPECT_EQ(result, -1);
}

// docs/validators.md, after its heading "## Beyond the catalogue", holds one section per
// current-rule validator, headed "### `alias` beside `widens`", with rows
// "| `candidate` | widens's result | alias's result | note |". Each row runs through both.
TEST(CurrentRules, TheDocsSetEachBesideTheValidatorItWidensWithExamples) {
  std::ifstream in(MATCHPROOF_VALIDATOR_DOCS);
  ASSERT_TRUE(in) << MATCHPROOF_VALIDATOR_DOCS;
  std::set<std::string> documented;
  bool beyond = false;
  std::string alias;
  std::string widens;
  bool onlyCurrent = false;
  // A section's end shows only when the next heading arrives or the file runs out, so this runs at
  // both points. The empty alias before the first section is skipped.
  auto finish = [&] {
    if (!alias.empty()) {
      EXPECT_TRUE(onlyCurrent) << alias << ": no example that only it accepts";
    }
  };
  // Any word other than "valid" expects exactly -1, so a row cannot express another failure code
  // such as -10.
  auto verdict = [](const std::string& word) { return word == "valid" ? 0 : -1; };
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    // A "### " heading does not match here, since its third character is '#'. A later "## "
    // heading switches `beyond` off again.
    if (line.starts_with("## ")) beyond = line.starts_with("## Beyond the catalogue");
    if (!beyond) continue;
    if (line.starts_with("### `")) {
      finish();
      const std::size_t close = line.find("` beside `");
      ASSERT_NE(close, std::string::npos) << "docs/validators.md:" << number;
      // For "### `iban-registry` beside `iban`", the alias starts at 5 and `close` is 18, giving
      // 13 characters. The separator is 10 long, so `widens` starts at 28 and runs to the backtick
      // at 32.
      alias = line.substr(5, close - 5);
      widens = line.substr(close + 10, line.find('`', close + 10) - close - 10);
      onlyCurrent = false;
      const auto rules = matchproof::currentRuleTable();
      const auto rule =
          std::find_if(rules.begin(), rules.end(), [&](const auto& r) { return alias == r.alias; });
      ASSERT_NE(rule, rules.end()) << "docs/validators.md:" << number << ": " << alias;
      EXPECT_EQ(widens, rule->widens) << "docs/validators.md:" << number;
      documented.insert(alias);
      continue;
    }
    if (alias.empty() || !line.starts_with("| `")) continue;
    // For "| `X2482300W` | invalid | valid | note |", `end` is 12, the first result starts at 16,
    // `second` is 23 and the other result starts at 26. Searching for the backtick together with
    // the bar lets a candidate contain a bar of its own.
    const std::size_t end = line.find("` | ", 3);
    ASSERT_NE(end, std::string::npos) << "docs/validators.md:" << number;
    const std::string candidate = line.substr(3, end - 3);
    const std::size_t second = line.find(" | ", end + 4);
    const std::string catalogueResult = line.substr(end + 4, second - end - 4);
    const std::string currentResult =
        line.substr(second + 3, line.find(" |", second + 3) - second - 3);
    SCOPED_TRACE("docs/validators.md:" + std::to_string(number) + " [" + candidate + "]");
    EXPECT_EQ(validateByName(widens, candidate), verdict(catalogueResult)) << widens;
    EXPECT_EQ(validateByName(alias, candidate), verdict(currentResult)) << alias;
    // Stays true once a single row in the section shows a candidate that only the wider validator
    // accepts.
    onlyCurrent = onlyCurrent || (currentResult == "valid" && catalogueResult == "invalid");
  }
  finish();
  // The opposite direction to the lookup in the loop: there each section must name a rule, here
  // each rule must have a section.
  for (const matchproof::CurrentRule& rule : matchproof::currentRuleTable()) {
    EXPECT_TRUE(documented.count(rule.alias))
        << "docs/validators.md has no section for " << rule.alias;
  }
}

}  // namespace
