// SPDX-License-Identifier: Apache-2.0
// Redaction of findings: the three styles, overlapping findings, and that nothing outside a
// finding changes.
#include "cli/redact.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using matchproof::cli::genericMask;
using matchproof::cli::Redactor;
using matchproof::cli::RedactSpan;
using matchproof::cli::RedactStyle;

// A stand-in for the scanner's mask: keeps the last two characters.
std::string lastTwo(std::int32_t, std::string_view value) {
  std::string masked(value);
  std::size_t keep = 2;
  for (std::size_t i = masked.size(); i-- > 0;) {
    if (masked[i] == ' ' || masked[i] == '-') continue;
    if (keep > 0) {
      --keep;
    } else {
      masked[i] = '*';
    }
  }
  return masked;
}

std::string redact(const Redactor& redactor, std::string_view input,
                   std::vector<RedactSpan> spans) {
  std::string out;
  redactor.redact(input, std::move(spans), out);
  return out;
}

TEST(Redact, EachStyleReplacesOnlyTheFindings) {
  const std::string input = "card 4111 1111 1111 1111, ssn 078-05-1120.\n";
  const std::vector<RedactSpan> spans = {{5, 19, 0, "luhn10"}, {30, 11, 2, "ssn"}};
  const std::string key(32, 'k');
  struct Case {
    RedactStyle style;
    const char* expected;
  };
  const Case cases[] = {
      {RedactStyle::kMask, "card **** **** **** **11, ssn ***-**-**20.\n"},
      {RedactStyle::kLabel, "card [LUHN10], ssn [SSN].\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(redact(Redactor(c.style, key, lastTwo), input, spans), c.expected);
  }
  const std::string hashed = redact(Redactor(RedactStyle::kHash, key, lastTwo), input, spans);
  ASSERT_TRUE(hashed.starts_with("card [LUHN10:")) << hashed;
  EXPECT_EQ(hashed.find("4111"), std::string::npos);
  EXPECT_EQ(hashed.find("1120"), std::string::npos);
  EXPECT_TRUE(hashed.ends_with("].\n"));
}

TEST(Redact, HashTokensDependOnValueAndKeyNotOnHowItIsWritten) {
  const Redactor one(RedactStyle::kHash, std::string(32, 'a'), nullptr);
  const Redactor two(RedactStyle::kHash, std::string(32, 'b'), nullptr);
  const RedactSpan iban{0, 0, 13, "iban"};
  const std::string token = one.replacement(iban, "GB82WEST12345698765432");
  EXPECT_EQ(token.size(), std::string("[IBAN:0123456789abcdef]").size()) << token;
  EXPECT_EQ(one.replacement(iban, "gb82 west 1234 5698 7654 32"), token);
  EXPECT_NE(one.replacement(iban, "GB33BUKB20201555555555"), token);
  EXPECT_NE(two.replacement(iban, "GB82WEST12345698765432"), token);
  EXPECT_THROW(Redactor(RedactStyle::kHash, "", nullptr), std::invalid_argument);
}

TEST(Redact, OverlappingFindingsBecomeOneStretch) {
  const Redactor label(RedactStyle::kLabel, "", nullptr);
  // Two validators on the same token, and a third finding inside it: one replacement.
  EXPECT_EQ(redact(label, "x 123456782 y",
                   {{2, 9, 5, "netherlandssofinummer"}, {2, 9, 1, "rtn"}, {4, 3, 2, "ssn"}}),
            "x [NETHERLANDSSOFINUMMER] y");
  // Two that overlap without either covering both: masked as one generic stretch.
  EXPECT_EQ(redact(label, "ab 1234-5678 cd", {{3, 6, 0, "a"}, {6, 6, 1, "b"}}), "ab ****-**** cd");
  // Spans in any order; empty spans change nothing.
  EXPECT_EQ(redact(label, "1 2 3", {{4, 1, 0, "c"}, {0, 1, 0, "a"}, {2, 0, 0, "b"}}), "[A] 2 [C]");
  EXPECT_THROW(redact(label, "short", {{3, 3, 0, "a"}}), std::out_of_range);
}

TEST(Redact, GenericMaskKeepsOnlySeparators) {
  const std::pair<const char*, const char*> cases[] = {
      {"EMP-123456", "***-******"},
      {"sk_live_4eC39HqLyjWDarjtT1zdp7dc", "**_****_************************"},
      {"12 34", "** **"},
      {"", ""},
  };
  for (const auto& [value, masked] : cases) EXPECT_EQ(genericMask(value), masked) << value;
}

TEST(Redact, StylesByName) {
  EXPECT_EQ(matchproof::cli::parseRedactStyle("mask"), RedactStyle::kMask);
  EXPECT_EQ(matchproof::cli::parseRedactStyle("label"), RedactStyle::kLabel);
  EXPECT_EQ(matchproof::cli::parseRedactStyle("hash"), RedactStyle::kHash);
  EXPECT_FALSE(matchproof::cli::parseRedactStyle("Mask"));
  EXPECT_FALSE(matchproof::cli::parseRedactStyle(""));
}

}  // namespace
