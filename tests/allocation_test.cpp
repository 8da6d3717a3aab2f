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
thread_local std::size_t allocations = 0;

}  // namespace

void* operator new(std::size_t size) {
  if (counting) ++allocations;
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

TEST(Allocation, ExportedCallsWithShortCandidatesAllocateNothing) {
  for (const std::string& path : matchproof::test::caseFilePaths(MATCHPROOF_CASES_DIR)) {
    const matchproof::test::CaseFile file = matchproof::test::readCaseFile(path);
    // The GUID as hosts write it and in lower case: the lookup folds case without a copy.
    std::u16string lower = file.guid;
    for (char16_t& c : lower) c = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    for (const std::u16string* guid : {&file.guid, static_cast<const std::u16string*>(&lower)}) {
      const auto* g = reinterpret_cast<const matchproof_char*>(guid->c_str());
      auto call = [g](const std::u16string& text) {
        return validateRegularExperssion(g, reinterpret_cast<const matchproof_char*>(text.c_str()));
      };
      for (const auto& c : file.cases) (void)call(c.text);
      for (const auto& c : file.cases) {
        if (c.text.size() > matchproof::WideString::kInlineCapacity) continue;
        allocations = 0;
        counting = true;
        const int32_t result = call(c.text);
        counting = false;
        EXPECT_EQ(allocations, 0u) << path << ":" << c.line << " [" << c.written << "]";
        EXPECT_EQ(result, c.expected) << path << ":" << c.line;
      }
    }
  }
}

}  // namespace
