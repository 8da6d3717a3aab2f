// SPDX-License-Identifier: Apache-2.0
// The two exported C functions: size negotiation, unknown GUIDs and forbidden null pointers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/catalogue.h"
#include "frame/registry.h"
#include "matchproof/matchproof.h"

namespace {

// Calls the two exports directly and compares them with the registry and catalogue builder used
// from inside the library. The expected catalogue is rebuilt for each comparison, and its length
// plus one is the size the export must report, whether or not the copy succeeds. Buffers are
// filled with '#' beforehand, so a cleared unit can be told from one never written. The validation
// tests then cover verdicts, GUID matching, the end of the text and null arguments.
const matchproof_char* wide(const std::u16string& text) {
  return text.c_str();
}

std::u16string expectedCatalogue() {
  return matchproof::buildCatalogue(matchproof::validatorRegistry());
}

// Counted in UTF-16 units with the terminating NUL: a text of 100 units needs 101.
int32_t required() {
  return static_cast<int32_t>(expectedCatalogue().size() + 1);
}

TEST(GetRegExValidatorsList, CopiesTheCatalogueWhenTheBufferIsLargeEnough) {
  for (int32_t extra : {0, 1, 100}) {
    std::vector<char16_t> buffer(static_cast<std::size_t>(required() + extra), u'#');
    // No real size is negative, so -7 left in place would show that the count was never written.
    int32_t count = -7;
    ASSERT_EQ(getRegExValidatorsList(required() + extra, buffer.data(), &count), 0);
    EXPECT_EQ(count, required());
    EXPECT_EQ(std::u16string(buffer.data()), expectedCatalogue());
    // Starts at the NUL itself, so with 100 spare units 101 positions must be zero.
    for (std::size_t i = static_cast<std::size_t>(required()) - 1; i < buffer.size(); ++i) {
      EXPECT_EQ(buffer[i], 0) << "position " << i << " after the text is not cleared";
    }
  }
}

TEST(GetRegExValidatorsList, OneCharacterShortClearsTheBufferAndFails) {
  // Room for the whole text but not for its NUL, the tightest capacity that must fail.
  const int32_t capacity = required() - 1;
  std::vector<char16_t> buffer(static_cast<std::size_t>(capacity), u'#');
  int32_t count = -7;
  EXPECT_EQ(getRegExValidatorsList(capacity, buffer.data(), &count), -1);
  EXPECT_EQ(count, required());
  for (char16_t c : buffer) ASSERT_EQ(c, 0);
}

TEST(GetRegExValidatorsList, ZeroOrNegativeCapacityOnlyReportsTheSize) {
  // The last value is the smallest int32_t, written as a subtraction because 2147483648 does not
  // fit in an int and the list needs one type.
  for (int32_t capacity : {0, -1, -2147483647 - 1}) {
    int32_t count = -7;
    EXPECT_EQ(getRegExValidatorsList(capacity, nullptr, &count), -1);
    EXPECT_EQ(count, required());
    // A buffer passed with a non-positive capacity is not touched.
    char16_t untouched = u'#';
    EXPECT_EQ(getRegExValidatorsList(capacity, &untouched, &count), -1);
    EXPECT_EQ(untouched, u'#');
  }
}

TEST(GetRegExValidatorsList, NullPointersTheContractForbidsGiveMinusOne) {
  char16_t buffer[8] = {u'#'};
  EXPECT_EQ(getRegExValidatorsList(8, buffer, nullptr), -1);
  int32_t count = -7;
  EXPECT_EQ(getRegExValidatorsList(8, nullptr, &count), -1);
  EXPECT_EQ(count, required());  // the size is reported all the same
  // The capacity is sufficient this time, so the null buffer alone causes the failure.
  EXPECT_EQ(getRegExValidatorsList(required(), nullptr, &count), -1);
}

TEST(GetRegExValidatorsList, TwoCallsGiveTheSameText) {
  std::vector<char16_t> first(static_cast<std::size_t>(required())), second(first.size());
  int32_t count = 0;
  ASSERT_EQ(getRegExValidatorsList(required(), first.data(), &count), 0);
  ASSERT_EQ(getRegExValidatorsList(required(), second.data(), &count), 0);
  EXPECT_EQ(first, second);
}

TEST(ValidateRegularExperssion, PassesTheValidatorsResultThrough) {
  const std::u16string luhn = u"{D6E56390-59D0-4D06-8A27-9A729CB9A2AB}";
  EXPECT_EQ(validateRegularExperssion(wide(luhn), u"79927398713"), 0);
  // The valid number above has a Luhn sum of 70; ending in 0 instead of 3 makes it 67, which is no
  // multiple of ten.
  EXPECT_EQ(validateRegularExperssion(wide(luhn), u"79927398710"), -1);
  EXPECT_EQ(validateRegularExperssion(u"{d6e56390-59d0-4d06-8a27-9a729cb9a2ab}", u"18"), 0);
}

TEST(ValidateRegularExperssion, UnknownGuidsGiveMinusOne) {
  // The braces belong to the GUID and surrounding spaces are not trimmed, so each of these misses
  // a registered validator.
  for (const char16_t* guid :
       {u"", u"D6E56390-59D0-4D06-8A27-9A729CB9A2AB", u" {D6E56390-59D0-4D06-8A27-9A729CB9A2AB}",
        u"{D6E56390-59D0-4D06-8A27-9A729CB9A2AB} "}) {
    EXPECT_EQ(validateRegularExperssion(guid, u"79927398713"), -1);
  }
}

TEST(ValidateRegularExperssion, TheTextEndsAtItsNul) {
  // The literal is split because \0 followed directly by 1 would be read as the single octal
  // escape \01. Read up to the NUL, 18 has the Luhn sum 2 + 8 = 10 and passes; 181 would give 1 +
  // 7 + 1 = 9 and fail.
  const char16_t text[] =
      u"18\0"
      u"1";
  EXPECT_EQ(validateRegularExperssion(u"{D6E56390-59D0-4D06-8A27-9A729CB9A2AB}", text), 0);
}

TEST(ValidateRegularExperssion, NullPointersGiveMinusOne) {
  EXPECT_EQ(validateRegularExperssion(nullptr, u"79927398713"), -1);
  EXPECT_EQ(validateRegularExperssion(u"{D6E56390-59D0-4D06-8A27-9A729CB9A2AB}", nullptr), -1);
  EXPECT_EQ(validateRegularExperssion(nullptr, nullptr), -1);
}

}  // namespace
