// SPDX-License-Identifier: Apache-2.0
// The shared filters, checksum routines and calendar tests.
#include "primitives/primitives.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

namespace matchproof {
namespace {

struct FilterCase {
  std::u16string_view input;
  std::u16string_view expected;
};

TEST(KeepDigits, KeepsOnlyAsciiDigitsInOrder) {
  const FilterCase cases[] = {
      {u"4111-1111 1111.1111", u"4111111111111111"},
      {u"a1b2c3", u"123"},
      {u"1\u00B22", u"12"},       // superscript two
      {u"\u0660\u0669 5", u"5"},  // Arabic-Indic digits
      {u"\uFF11\uFF12", u""},     // full-width digits
      {u"", u""},
      {u"no digits", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(keepDigits(c.input), c.expected);
}

TEST(KeepAlphanumerics, KeepsAsciiLettersUpperCasedAndDigits) {
  const FilterCase cases[] = {
      {u"ab-12 cd", u"AB12CD"},
      {u"caf\u00E9 1", u"CAF1"},  // accented letter dropped, not upper-cased
      {u"Zz0_9.", u"ZZ09"},
      {u"`{@[", u""},  // the neighbours of the ranges
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(keepAlphanumerics(c.input), c.expected);
}

// A validator hands its text to a filter by move: the filter works in the same buffer, so even
// a text on the heap is filtered without a new allocation. A copy has to be written out, so the
// form that would copy by accident, `text = keepDigits(text)`, does not compile.
static_assert(!std::is_convertible_v<const WideString&, WideString>);
static_assert(!std::is_convertible_v<WideString&, WideString>);
static_assert(std::is_constructible_v<WideString, const WideString&>);
static_assert(std::is_nothrow_move_constructible_v<WideString>);

TEST(Filters, WorkInPlaceOnAMovedText) {
  std::u16string written;
  for (int i = 0; i < 100; ++i) written += u"1-a ";  // 400 units: on the heap
  WideString text(written);
  const char16_t* buffer = text.data();
  text = keepDigits(std::move(text));
  EXPECT_EQ(text.data(), buffer);
  EXPECT_EQ(text.view(), std::u16string(100, u'1'));

  WideString mixed(written);
  buffer = mixed.data();
  mixed = keepAlphanumerics(std::move(mixed));
  EXPECT_EQ(mixed.data(), buffer);
  EXPECT_EQ(mixed.size(), 200u);
  EXPECT_EQ(mixed.substr(0, 4), u"1A1A");

  // A short text stays inline through the same steps.
  WideString shortText(u"12-34");
  shortText = keepDigits(std::move(shortText));
  EXPECT_EQ(shortText, u"1234");
}

TEST(CharacterValue, DigitsAndLetters) {
  EXPECT_EQ(characterValue(u'0'), 0);
  EXPECT_EQ(characterValue(u'9'), 9);
  EXPECT_EQ(characterValue(u'A'), 10);
  EXPECT_EQ(characterValue(u'Z'), 35);
}

TEST(DigitField, ReadsFixedFields) {
  EXPECT_EQ(digitField(u"19840229", 0, 4), 1984);
  EXPECT_EQ(digitField(u"19840229", 4, 2), 2);
  EXPECT_EQ(digitField(u"19840229", 6, 2), 29);
  EXPECT_EQ(digitField(u"x999999999", 1, 9), 999999999);
  EXPECT_EQ(digitField(u"12", 1, 0), 0);
}

TEST(Mod10CheckDigit, BringsTheSumToAMultipleOfTen) {
  const std::pair<std::int64_t, std::int32_t> cases[] = {{0, 0}, {10, 0}, {1, 9},
                                                         {9, 1}, {75, 5}, {2250000001, 9}};
  for (const auto& [sum, digit] : cases) EXPECT_EQ(mod10CheckDigit(sum), digit) << sum;
}

TEST(LuhnSum, DigitsAndLetterValues) {
  const std::pair<std::u16string_view, std::int64_t> cases[] = {
      {u"", 0},
      {u"79927398713", 70},  // the classic example: 7+(1+8)+9+(4)+7+(6)+9+(1+6)+7+(2)+3
      {u"18", 10},           // the 1 doubled
      {u"5", 5},             // the rightmost is never doubled
      {u"50", 1},            // 5 doubled is 10: 1 + 0
      // Letters count 10..35, the digits of each term added: 'M' = 22 doubled is 44 (8), 'Z'
      // = 35 undoubled is 3 + 5, 'A' = 10 doubled is 20 (2).
      {u"MZ", 16},
      {u"AZ", 10},
      {u"037833100", 30},  // a CUSIP with its check digit
  };
  for (const auto& [text, sum] : cases) {
    EXPECT_EQ(luhnSum(text), sum) << std::string(text.begin(), text.end());
  }
}

TEST(ToUpperCopy, UpperCasesAsciiLettersOnlyAndStopsAtNul) {
  EXPECT_EQ(toUpperCopy(u"{45BB3035-33B8-47b0-808D-F26F413D2286}"),
            u"{45BB3035-33B8-47B0-808D-F26F413D2286}");
  EXPECT_EQ(toUpperCopy(WideString(u"ab\0cd", 5)), u"AB");
  EXPECT_EQ(toUpperCopy(u"\u00E9\u00FFx"), u"\u00E9\u00FFX");
  EXPECT_EQ(toUpperCopy(u""), u"");
}

TEST(LuhnCheck, Table) {
  const std::pair<std::u16string_view, std::int32_t> cases[] = {
      {u"79927398713", VALID}, {u"79927398710", INVALID},
      {u"0", INVALID},         {u"0000", INVALID},
      {u"", INVALID},          {u"18", VALID},
      {u"59", VALID},          {u"91", VALID},
      {u"19", INVALID},
  };
  for (const auto& [digits, expected] : cases) {
    EXPECT_EQ(luhnCheck(WideString(digits)), expected) << std::string(digits.begin(), digits.end());
  }
}

TEST(LuhnCheck, LongRunsDoNotOverflow) {
  // 250 million nines: each pair adds 9 + 9 = 18, so the sum is 18 * 125000000 = 2250000000,
  // a multiple of 10 beyond the 32-bit range (a 32-bit sum would wrap to a negative value).
  WideString nines;
  nines.reserve(250'000'001);
  for (int i = 0; i < 250'000'000; ++i) nines.push_back(u'9');
  EXPECT_EQ(luhnCheck(nines), VALID);
  nines.push_back(u'9');  // one more undoubled nine: 2250000009
  EXPECT_EQ(luhnCheck(nines), INVALID);
}

TEST(DigitStringMod, EqualsTheWholeNumberModuloTheDivisor) {
  const std::tuple<std::u16string_view, std::int32_t, std::int32_t> cases[] = {
      {u"", 97, 0},
      {u"", 23, 0},
      {u"1000000000", 97, 34},  // pieces of 7 and 3 digits
      {u"123456789012345678", 97, 68},
      {u"3214282912345698765432161182", 97, 1},
      {u"12345678", 23, 14},
      {u"00000000", 23, 0},
      {u"96", 97, 96},
      {u"0000097", 97, 0},
  };
  for (const auto& [digits, divisor, expected] : cases) {
    EXPECT_EQ(digitStringMod(WideString(digits), divisor), expected)
        << std::string(digits.begin(), digits.end());
  }
}

TEST(DigitStringMod, ReadsEachPieceLikeWcstol) {
  // A letter ends a piece's number: "12A4567" reads as 12.
  EXPECT_EQ(digitStringMod(u"12A4567", 97), 12);
  // The next piece starts after seven code units, with the remainder in front: "12" + "89".
  EXPECT_EQ(digitStringMod(u"12A456789", 97), 1289 % 97);
  // A sign and leading blanks are taken as wcstol takes them.
  EXPECT_EQ(digitStringMod(u" -5", 97), -5);
  EXPECT_EQ(digitStringMod(u"+5", 97), 5);
}

TEST(WeightedDigitSum, WeighsEachPlaceByItsOwnWeight) {
  static constexpr std::int32_t kWeights[] = {1, 3, 7, 9, 0, 2};
  const std::pair<std::u16string_view, std::int64_t> cases[] = {
      {u"111111", 22},    // the weights themselves
      {u"120000", 7},     // 1*1 + 2*3: the places are not reversed
      {u"000090", 0},     // a weight of 0 skips its place
      {u"11", 4},         // fewer digits than weights: only those places count
      {u"11111199", 22},  // digits past the last weight are not counted
      {u"999999", 198},  {u"", 0},
  };
  for (const auto& [digits, expected] : cases) {
    EXPECT_EQ(weightedDigitSum(digits, kWeights), expected)
        << std::string(digits.begin(), digits.end());
  }
}

TEST(DecimalValue, ReadsTheWholeRunIn64Bits) {
  EXPECT_EQ(decimalValue(u""), 0u);
  EXPECT_EQ(decimalValue(u"007"), 7u);
  EXPECT_EQ(decimalValue(u"78"), 78u);
  // Twelve and nineteen digits: beyond what 32 bits hold.
  EXPECT_EQ(decimalValue(u"102770013219"), 102770013219u);
  EXPECT_EQ(decimalValue(u"9999999999999999999"), 9999999999999999999u);
}

TEST(ReadDecimal32, FollowsWcstolBase10) {
  const std::pair<std::u16string_view, std::int32_t> cases[] = {
      {u"123", 123},
      {u"  \t\n42x", 42},
      {u"-17", -17},
      {u"+0", 0},
      {u"", 0},
      {u"abc", 0},
      {u"- 5", 0},  // a sign must touch its digits
      {u"+-5", 0},  // one sign only
      {u"2147483647", 2147483647},
      {u"2147483648", 2147483647},  // clamped
      {u"-2147483648", -2147483647 - 1},
      {u"-99999999999999999999", -2147483647 - 1},
      {u"\u00A012", 0},  // no-break space is not skipped
      {u"\uFF11", 0},    // a full-width digit is no digit
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(readDecimal32(text), expected) << std::string(text.begin(), text.end());
  }
}

TEST(IsLeapYear, GregorianRules) {
  EXPECT_EQ(isLeapYear(2000), 1);
  EXPECT_EQ(isLeapYear(1900), 0);
  EXPECT_EQ(isLeapYear(2004), 1);
  EXPECT_EQ(isLeapYear(2001), 0);
  EXPECT_EQ(isLeapYear(0), 1);
  EXPECT_EQ(isLeapYear(-4), 1);
  EXPECT_EQ(isLeapYear(-1), 0);
}

TEST(CheckDate, Table) {
  const std::tuple<int, int, int, std::int32_t> cases[] = {
      {29, 2, 2000, VALID}, {29, 2, 1900, INVALID}, {28, 2, 1900, VALID},   {31, 4, 2020, INVALID},
      {30, 4, 2020, VALID}, {0, 1, 2020, INVALID},  {1, 13, 2020, INVALID}, {1, 0, 2020, INVALID},
      {31, 12, 0, VALID},   {29, 2, 96, VALID},     {32, 1, 2020, INVALID}, {31, 1, -5, VALID},
  };
  for (const auto& [day, month, year, expected] : cases) {
    EXPECT_EQ(checkDate(day, month, year), expected) << day << "." << month << "." << year;
  }
}

TEST(WideString, InlineAndHeapStorageBehaveAlike) {
  WideString text;
  for (int i = 0; i < 200; ++i) text.push_back(static_cast<char16_t>(u'a' + i % 26));
  ASSERT_EQ(text.size(), 200u);
  WideString copy(text);
  EXPECT_EQ(copy, text);
  WideString moved = std::move(copy);
  EXPECT_EQ(moved, text);
  WideString shortText = u"abc";
  shortText = moved;
  EXPECT_EQ(shortText, text);
  shortText = u"xyz";
  EXPECT_EQ(shortText, u"xyz");
  EXPECT_EQ(text.substr(1, 2), u"bc");
}

TEST(WideString, AppendingAPartOfItselfSurvivesGrowing) {
  // Growing frees the old buffer; the appended part must be read before that.
  for (std::size_t length : {40, 64, 100, 128}) {
    WideString text;
    std::u16string expected;
    for (std::size_t i = 0; i < length; ++i) {
      text.push_back(static_cast<char16_t>(u'0' + i % 10));
      expected.push_back(static_cast<char16_t>(u'0' + i % 10));
    }
    text.append(text.substr(0, length));  // the whole text again: always grows
    expected += expected;
    EXPECT_EQ(text.view(), expected) << length;
    text += text.substr(1, 4);
    expected += expected.substr(1, 4);
    EXPECT_EQ(text.view(), expected) << length;
  }
}

}  // namespace
}  // namespace matchproof
