// SPDX-License-Identifier: Apache-2.0
// The current-rule validators of the scanner library: their tables of candidates (through the
// object and through the C interface by alias), their identities beside the catalogue's, the C
// interface's argument checks, and the examples of docs/validators.md that set each one beside
// the catalogue validator it widens.
#include "scan/current_rules.h"

#include <gtest/gtest.h>
#include <utf8.h>

#include <set>
#include <string>

#include "case_file.h"
#include "frame/registry.h"
#include "matchproof/scan.h"

namespace {

using matchproof::test::CaseFile;

std::int32_t validateByName(const std::string& name, const std::string& text) {
  std::int32_t result = 1;
  const std::int32_t rc = matchproof_validate_utf8(name.c_str(), text.data(), text.size(), &result);
  EXPECT_EQ(rc, MATCHPROOF_SCAN_OK) << name;
  return result;
}

std::string stem(const std::string& path) {
  const std::string name = path.substr(path.find_last_of('/') + 1);
  return name.substr(0, name.rfind('.'));
}

class CurrentRuleTable : public ::testing::TestWithParam<std::string> {};

TEST_P(CurrentRuleTable, EveryCandidateGetsItsVerdict) {
  const CaseFile file = matchproof::test::readCaseFile(GetParam());
  const std::string alias = stem(file.path);
  matchproof::IRegExValidator* validator = matchproof::findAnyValidator(utf8::utf16to8(file.guid));
  ASSERT_NE(validator, nullptr) << file.path << ": no validator under "
                                << utf8::utf16to8(file.guid);
  ASSERT_FALSE(file.cases.empty());
  for (const auto& c : file.cases) {
    SCOPED_TRACE(file.path + ":" + std::to_string(c.line) + " [" + c.written + "] " + c.note);
    EXPECT_EQ(validator->validate(c.text), c.expected) << "through the object";
    EXPECT_EQ(validateByName(alias, utf8::utf16to8(c.text)), c.expected)
        << "through matchproof_validate_utf8";
  }
}

std::string fileName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = stem(info.param);
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(
    CurrentRules, CurrentRuleTable,
    ::testing::ValuesIn(matchproof::test::caseFilePaths(MATCHPROOF_CURRENT_CASES_DIR)), fileName);

TEST(CurrentRules, EachHasATableNamedByItsAliasAndAnIdentityOfItsOwn) {
  std::set<std::string> tables;
  for (const std::string& path : matchproof::test::caseFilePaths(MATCHPROOF_CURRENT_CASES_DIR)) {
    tables.insert(stem(path));
  }
  std::set<std::string> aliases;
  std::set<std::u16string> guids;
  for (const matchproof::Registration& entry : matchproof::registrationTable()) {
    aliases.insert(entry.alias);
    guids.insert(matchproof::toUpperCopy(entry.object().getGuid()).str());
  }
  for (const matchproof::CurrentRule& rule : matchproof::currentRuleTable()) {
    SCOPED_TRACE(rule.className);
    EXPECT_EQ(tables.erase(rule.alias), 1u) << "no table tests/cases/current/" << rule.alias;
    EXPECT_TRUE(aliases.insert(rule.alias).second) << "alias taken: " << rule.alias;
    const std::u16string guid = matchproof::toUpperCopy(rule.object().getGuid()).str();
    EXPECT_EQ(guid.size(), 38u);
    EXPECT_TRUE(guids.insert(guid).second) << "GUID taken";
    // The core library's registry does not know it.
    EXPECT_EQ(matchproof::findValidator(guid), nullptr);
    // It widens a catalogue validator, which stays what the name resolves to by that alias.
    const auto& table = matchproof::registrationTable();
    EXPECT_TRUE(std::any_of(table.begin(), table.end(), [&](const auto& entry) {
      return std::string_view(entry.alias) == rule.widens;
    })) << rule.widens;
    EXPECT_EQ(matchproof::findAnyValidator(rule.alias), &rule.object());
  }
  for (const std::string& alias : tables) ADD_FAILURE() << alias << ".cases: no such validator";
}

TEST(CurrentRules, TheCInterfaceListsThemAndValidatesByAnyName) {
  const auto table = matchproof::currentRuleTable();
  ASSERT_EQ(matchproof_current_rule_count(), static_cast<std::int32_t>(table.size()));
  matchproof_current_rule_info info{};
  ASSERT_EQ(matchproof_current_rule_info_get(0, &info), MATCHPROOF_SCAN_OK);
  EXPECT_STREQ(info.alias, "iban-registry");
  EXPECT_STREQ(info.widens, "iban");
  EXPECT_STREQ(info.guid, "{987B54DF-AACE-4CD7-A446-4E81E794062E}");
  EXPECT_STREQ(info.name, "IBAN (current registry)");
  EXPECT_EQ(matchproof_current_rule_info_get(-1, &info), MATCHPROOF_SCAN_E_ARGUMENT);
  EXPECT_EQ(matchproof_current_rule_info_get(matchproof_current_rule_count(), &info),
            MATCHPROOF_SCAN_E_ARGUMENT);
  EXPECT_EQ(matchproof_current_rule_info_get(0, nullptr), MATCHPROOF_SCAN_E_ARGUMENT);
  // The scanner's validators are still the catalogue's.
  EXPECT_EQ(matchproof_validator_count(),
            static_cast<std::int32_t>(matchproof::registrationTable().size()));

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
  EXPECT_EQ(matchproof_validate_utf8("es-nie", nullptr, 0, &result), MATCHPROOF_SCAN_OK);
  EXPECT_EQ(result, -1);
}

}  // namespace
