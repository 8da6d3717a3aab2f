// SPDX-License-Identifier: Apache-2.0
// Runs every table of candidates in tests/cases through the export and through the validator
// object directly; both must give the verdict the table states.
#include <gtest/gtest.h>
#include <utf8.h>

#include <set>

#include "case_file.h"
#include "frame/registry.h"
#include "matchproof/matchproof.h"

namespace {

using matchproof::test::CaseFile;

// Checks the tables and the registry against each other in both directions. The parameterized test
// runs once per table file and looks its validator up by the guid the file names; the plain test
// walks the registration table and demands a matching file for each entry, then reports files left
// over.
class CaseTable : public ::testing::TestWithParam<std::string> {};

TEST_P(CaseTable, EveryCandidateGetsItsVerdict) {
  const CaseFile file = matchproof::test::readCaseFile(GetParam());
  matchproof::IRegExValidator* validator = matchproof::findValidator(file.guid);
  ASSERT_NE(validator, nullptr) << file.path << ": no validator under "
                                << utf8::utf16to8(file.guid);
  // Without this, a table that holds no cases would pass having checked nothing.
  ASSERT_FALSE(file.cases.empty());
  for (const auto& c : file.cases) {
    SCOPED_TRACE(file.path + ":" + std::to_string(c.line) + " [" + c.written + "] " + c.note);
    EXPECT_EQ(validator->validate(c.text), c.expected) << "through the object";
    if (c.text.find(u'\0') == std::u16string::npos) {
      EXPECT_EQ(validateRegularExperssion(file.guid.c_str(), c.text.c_str()), c.expected)
          << "through the export";
    }
  }
}

// Test names allow only letters, digits and underscores and must be unique, so a-b.cases becomes
// a_b and would clash with a_b.cases.
std::string fileName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param.substr(info.param.find_last_of('/') + 1);
  name = name.substr(0, name.find('.'));
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Validators, CaseTable,
                         ::testing::ValuesIn(matchproof::test::caseFilePaths(MATCHPROOF_CASES_DIR)),
                         fileName);

TEST(CaseTables, EveryRegisteredValidatorHasATableNamedByItsAlias) {
  std::set<std::string> tables;
  for (const std::string& path : matchproof::test::caseFilePaths(MATCHPROOF_CASES_DIR)) {
    tables.insert(path);
  }
  for (const matchproof::Registration& entry : matchproof::registrationTable()) {
    // Matched as plain text against the listed paths, so the directory must be spelled without a
    // trailing slash.
    const std::string path = std::string(MATCHPROOF_CASES_DIR) + "/" + entry.alias + ".cases";
    if (!tables.count(path)) {
      ADD_FAILURE() << "no table tests/cases/" << entry.alias << ".cases for " << entry.className;
      continue;
    }
    EXPECT_EQ(matchproof::toUpperCopy(matchproof::test::readCaseFile(path).guid).str(),
              matchproof::toUpperCopy(entry.object().getGuid()).str())
        << path << " names another validator than " << entry.className;
    // Whatever remains in the set after the loop belongs to no alias.
    tables.erase(path);
  }
  for (const std::string& path : tables) ADD_FAILURE() << path << ": no validator has its alias";
}

}  // namespace
