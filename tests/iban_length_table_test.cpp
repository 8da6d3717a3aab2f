// SPDX-License-Identifier: Apache-2.0
// The table of IBAN countries and lengths, written here grouped by length so that a slip in
// either transcription shows.
#include <gtest/gtest.h>
#include <utf8.h>

#include <map>
#include <string>

#include "validators/payment/iban.h"

namespace matchproof {
namespace {

// Looking up each listed code proves that none is missing or has another length; comparing the
// sizes afterwards proves that the table holds no others.
TEST(IbanLengthTable, HoldsExactlyTheKnownCountriesWithTheirLengths) {
  const std::map<std::int32_t, std::u16string> kCountriesByLength = {
      {15, u"NO"},
      {16, u"BE"},
      {18, u"DK FI FO GL NL"},
      {19, u"MK SI"},
      {20, u"AT BA EE LT LU"},
      {21, u"CH HR LI LV"},
      {22, u"BG DE GB IE ME RS"},
      {23, u"GI IL"},
      {24, u"AD CZ ES RO SA SE SK TN"},
      {25, u"PT"},
      {26, u"IS TR"},
      {27, u"FR GR IT MC SM"},
      {28, u"AL CY HU LB PL"},
      {30, u"MU"},
      {31, u"MT"},
  };
  std::size_t countries = 0;
  const IbanLengthTable& table = ibanLengthTable();
  for (const auto& [length, codes] : kCountriesByLength) {
    // A code and its space take three units: "MK SI" gives i = 0 and 3, and 6 is past the end.
    for (std::size_t i = 0; i < codes.size(); i += 3) {
      const std::u16string_view code = std::u16string_view(codes).substr(i, 2);
      ++countries;
      const auto found = table.find(code);
      // Must stop the test here, since the next line dereferences the iterator.
      ASSERT_NE(found, table.end()) << utf8::utf16to8(std::u16string(code));
      EXPECT_EQ(found->second, length) << utf8::utf16to8(std::u16string(code));
    }
  }
  // Catches a code dropped from the list above, which the loop alone would not notice.
  EXPECT_EQ(countries, 49u);
  EXPECT_EQ(table.size(), countries);
}

}  // namespace
}  // namespace matchproof
