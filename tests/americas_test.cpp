// SPDX-License-Identifier: Apache-2.0
// The table of issued social security number areas, and the two written forms of a national
// provider identifier.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "frame/registry.h"
#include "validators/americas/ssn.h"

namespace matchproof {
namespace {

TEST(HighGroupTable, HoldsExactlyTheIssuedAreas) {
  const HighGroupTable& table = highGroupTable();
  EXPECT_EQ(table.size(), 755u);
  for (std::int32_t area = 0; area <= 999; ++area) {
    const bool issued = area >= 1 && area <= 772 && area != 666 && (area < 734 || area > 749);
    EXPECT_EQ(table.contains(area), issued) << "area " << area;
  }
  for (const auto& [area, high] : table) {
    EXPECT_GE(high, 2) << "area " << area;
    EXPECT_LE(high, 99) << "area " << area;
  }
}

TEST(HighGroupTable, RunsKeepTheirHighGroupToBothEnds) {
  struct Run {
    std::int32_t first, last, high;
  };
  // Neighbouring runs of the published list, so that each boundary between them is checked.
  const Run runs[] = {
      {1, 2, 11},     {3, 3, 8},      {4, 5, 13},     {50, 105, 2},   {106, 134, 98},
      {221, 221, 13}, {222, 222, 11}, {223, 231, 99}, {587, 587, 99}, {588, 588, 9},
      {589, 595, 99}, {661, 665, 22}, {667, 675, 48}, {729, 732, 28}, {733, 733, 26},
      {750, 750, 20}, {751, 751, 18}, {766, 766, 4},  {767, 772, 2},
  };
  const HighGroupTable& table = highGroupTable();
  for (const Run& run : runs) {
    ASSERT_TRUE(table.contains(run.first) && table.contains(run.last)) << run.first;
    EXPECT_EQ(table.at(run.first), run.high) << "area " << run.first;
    EXPECT_EQ(table.at(run.last), run.high) << "area " << run.last;
  }
}

TEST(HighGroupTable, IsFilledOnceHoweverOftenItIsUsed) {
  highGroupTable();
  const HighGroupTable* first = &highGroupTable();
  EXPECT_EQ(&highGroupTable(), first);
  EXPECT_EQ(highGroupTableFillings(), 1);
}

// Either form of the same ten digits gets the same verdict, and of the ten possible check
// digits exactly one passes.
TEST(VNPI, BothFormsAgreeAndOneCheckDigitInTenPasses) {
  IRegExValidator* npi = findValidator(u"{DC62CCE4-24F2-4fea-98E3-BBC194F09448}");
  ASSERT_NE(npi, nullptr);
  std::uint64_t state = 20240611;
  for (int body = 0; body < 300; ++body) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    std::u16string nine;
    std::uint64_t digits = state >> 16;
    for (int i = 0; i < 9; ++i, digits /= 10) nine += static_cast<char16_t>(u'0' + digits % 10);
    int passing = 0;
    for (char16_t check = u'0'; check <= u'9'; ++check) {
      const std::u16string ten = nine + check;
      const std::int32_t shortForm = npi->validate(ten);
      EXPECT_EQ(npi->validate(u"80840" + ten), shortForm) << std::string(ten.begin(), ten.end());
      if (shortForm == VALID) ++passing;
    }
    EXPECT_EQ(passing, 1) << std::string(nine.begin(), nine.end());
  }
}

}  // namespace
}  // namespace matchproof
