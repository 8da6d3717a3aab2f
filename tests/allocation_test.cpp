// SPDX-License-Identifier: Apache-2.0
// Validation runs on every candidate a host finds, so it must not touch the heap for texts of
// up to WideString::kInlineCapacity code units. This program counts the global allocations
// made while each registered validator checks each candidate of its table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <utility>

#include "case_file.h"
#include "frame/registry.h"
#include "matchproof/matchproof.h"

namespace {

thread_local bool counting = false;
thread_local bool exhausted = false;  // every allocation fails, as when memory has run out
thread_local std::size_t allocations = 0;

}  // namespace

void* operator new(std::size_t size) {
  if (counting) ++allocations;
  if (exhausted) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

TEST(Allocation, ValidatingShortCandidatesAllocatesNothing) {
  for (const std::string& path : matchproof::test::caseFilePaths(MATCHPROOF_CASES_DIR)) {
    const matchproof::test::CaseFile file = matchproof::test::readCaseFile(path);
    const matchproof::IRegExValidator* validator = matchproof::findValidator(file.guid);
    ASSERT_NE(validator, nullptr) << path;
    // A lookup table is filled on its first use, once per process: run every case once
    // before counting.
    for (const auto& c : file.cases) (void)validator->validate(c.text);
    for (const auto& c : file.cases) {
      if (c.text.size() > matchproof::WideString::kInlineCapacity) continue;
      matchproof::WideString text(c.text);
      allocations = 0;
      counting = true;
      (void)validator->validate(std::move(text));
      counting = false;
      EXPECT_EQ(allocations, 0u) << path << ":" << c.line << " [" << c.written << "]";
    }
  }
}

TEST(Allocation, ExportedCallsOnShortCandidatesAllocateNothing) {
  for (const std::string& path : matchproof::test::caseFilePaths(MATCHPROOF_CASES_DIR)) {
    const matchproof::test::CaseFile file = matchproof::test::readCaseFile(path);
    // The GUID as stored and in lower case: the lookup folds the case without a copy.
    std::u16string lower = file.guid;
    for (char16_t& c : lower) c = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    for (const std::u16string& guid : {file.guid, lower}) {
      for (const auto& c : file.cases)
        (void)validateRegularExperssion(guid.c_str(), c.text.c_str());
      for (const auto& c : file.cases) {
        if (c.text.size() > matchproof::WideString::kInlineCapacity) continue;
        allocations = 0;
        counting = true;
        const int32_t result = validateRegularExperssion(guid.c_str(), c.text.c_str());
        counting = false;
        EXPECT_EQ(allocations, 0u) << path << ":" << c.line << " [" << c.written << "]";
        EXPECT_EQ(result, c.expected) << path << ":" << c.line;
      }
    }
  }
}

TEST(Allocation, MemoryExhaustionInsideTheExportsGivesMinusOne) {
  const std::u16string luhn = u"{D6E56390-59D0-4D06-8A27-9A729CB9A2AB}";
  // A candidate longer than the inline capacity has to go to the heap.
  const std::u16string longCandidate(200, u'0');
  (void)validateRegularExperssion(luhn.c_str(), u"18");  // fill the registry first
  int32_t required = -7;
  exhausted = true;
  const int32_t validated = validateRegularExperssion(luhn.c_str(), longCandidate.c_str());
  const int32_t listed = getRegExValidatorsList(0, nullptr, &required);
  exhausted = false;
  EXPECT_EQ(validated, -1);
  EXPECT_EQ(listed, -1);
  // With memory back, the same calls work again.
  EXPECT_EQ(validateRegularExperssion(luhn.c_str(), u"18"), 0);
  EXPECT_EQ(getRegExValidatorsList(0, nullptr, &required), -1);
  EXPECT_GT(required, 0);
}

}  // namespace
