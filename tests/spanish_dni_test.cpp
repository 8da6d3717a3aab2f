// SPDX-License-Identifier: Apache-2.0
// The two Spanish identity validators read the same nine characters differently: one takes
// the leading run of digits as the number, the other requires seven digits in the middle and
// turns a leading table letter into its position. One table runs both over the same inputs.
#include <gtest/gtest.h>
#include <utf8.h>

#include <string>

#include "frame/registry.h"

namespace {

struct Row {
  std::u16string candidate;
  std::int32_t dni;
  std::int32_t sdni;
  const char* why;
};

constexpr std::int32_t V = matchproof::VALID;
constexpr std::int32_t I = matchproof::INVALID;

const Row kRows[] = {
    {u"12345678Z", V, V, "eight digits and their letter"},
    {u"12345678A", I, I, "eight digits and a wrong letter"},
    {u"X1234567T", V, I, "leading X: number 0 for one, 101234567 for the other"},
    {u"X1234567K", I, V, "101234567 leaves 21, K"},
    {u"X1234567L", I, I, "X is neither dropped nor read as 0 by the second"},
    {u"X2482300W", I, I, "a foreigner's number with X read as 0 fits neither"},
    {u"Y1234567B", I, V, "Y is 6: 61234567 leaves 11, B"},
    {u"Y1234567T", V, I, "leading Y: number 0 for the first"},
    {u"Z1234567P", I, V, "Z is 14: 141234567 leaves 8, P"},
    {u"T1234567L", I, V, "T is 0: the same as 01234567L for the second"},
    {u"01234567L", V, V, "leading zero"},
    {u"1234A678S", V, I, "the letter cuts the number to 1234, which leaves 15, S"},
    {u"1234A678Z", I, I, "a letter inside the number, letter of 12345678"},
    {u"XXXXXXXXT", V, I, "nine letters: number 0, T"},
    {u"I1234567T", V, I, "leading I: number 0 for the first, not in the table for the second"},
    {u"O1234567T", V, I, "leading O"},
    {u"U1234567T", V, I, "leading U"},
    {u"123456789", I, I, "a digit in last place"},
    {u"12345678", I, I, "eight characters"},
};

TEST(SpanishIdentityValidators, DifferOnlyWhereTheirReadingsDiffer) {
  matchproof::IRegExValidator* dni =
      matchproof::findValidator(u"{3E0889A3-DB2C-4f1c-9160-83CE6E20C959}");
  matchproof::IRegExValidator* sdni =
      matchproof::findValidator(u"{8B48179C-C650-4cb4-A69E-89D8109D6563}");
  ASSERT_NE(dni, nullptr);
  ASSERT_NE(sdni, nullptr);
  for (const Row& row : kRows) {
    SCOPED_TRACE(utf8::utf16to8(row.candidate) + ": " + row.why);
    EXPECT_EQ(dni->validate(row.candidate), row.dni) << "Spanish ID Card";
    EXPECT_EQ(sdni->validate(row.candidate), row.sdni) << "Spanish National Identity Document";
  }
}

}  // namespace
