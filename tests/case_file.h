// SPDX-License-Identifier: Apache-2.0
// Reading the tables of candidates in tests/cases/*.cases.
//
// One file per validator. A line "guid {...}" names the validator; every other line that is
// not blank or a '#' comment is a case: the verdict ("valid", "invalid" or a result code such
// as -10), a tab, the candidate, and optionally a tab and a note. In the candidate \t, \r, \n,
// \\ and \uXXXX stand for those code units; everything else is taken literally, spaces too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace matchproof::test {

struct Case {
  std::int32_t expected;
  std::u16string text;
  std::string written;  // the candidate as the file writes it, for messages
  std::string note;
  int line;
};

struct CaseFile {
  std::string path;
  std::u16string guid;
  std::vector<Case> cases;
};

// Parses one file; throws std::runtime_error naming the file and line on a malformed line.
CaseFile readCaseFile(const std::string& path);

// Every *.cases file of `directory`, sorted by name.
std::vector<std::string> caseFilePaths(const std::string& directory);

}  // namespace matchproof::test
