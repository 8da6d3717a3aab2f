// SPDX-License-Identifier: Apache-2.0
// Allow-lists: values in any written form, value patterns, path globs, the inline marker, and
// the errors of a bad allow file.
#include "cli/allow.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using matchproof::cli::AllowList;
using matchproof::cli::globMatches;
using matchproof::cli::lineHasAllowMarker;

TEST(Glob, MatchesLikeGitignore) {
  struct Case {
    const char* glob;
    const char* path;
    bool matches;
  };
  const Case cases[] = {
      {"*.md", "README.md", true},
      {"*.md", "docs/scan.md", true},  // no '/': any part of the path
      {"*.md", "docs/scan.mdx", false},
      {"fixtures", "tests/fixtures/a.csv", true},  // a directory matches all below it
      {"tests/fixtures/**", "tests/fixtures/a/b.csv", true},
      {"tests/fixtures/**", "tests/fixtures", false},
      {"tests/*.csv", "tests/a.csv", true},
      {"tests/*.csv", "tests/sub/a.csv", false},  // '*' stops at '/'
      {"tests/*.csv", "src/tests/a.csv", false},  // with '/': from the start
      {"/tests/*.csv", "tests/a.csv", true},
      {"**/secret?.txt", "a/b/secret1.txt", true},
      {"**/secret?.txt", "secret1.txt", true},
      {"**/secret?.txt", "secret12.txt", false},
      {"data/**/dump.sql", "data/dump.sql", true},
      {"data/**/dump.sql", "data/x/y/dump.sql", true},
      {"log[0-9].txt", "log7.txt", true},
      {"log[!0-9].txt", "log7.txt", false},
      {"log[!0-9].txt", "logx.txt", true},
      {"a\\*b", "a*b", true},
      {"a\\*b", "axb", false},
      {"[", "[", true},
      {"", "a", false},
      {"[]a]x", "]x", true},  // ']' first stands for itself
      {"[]a]x", "bx", false},
      {"a?c", "a/c", false},  // '?' and classes never match '/'
      {"a[/]c", "a/c", false},
      {"x/**/y/**/z", "x/1/y/2/3/z", true},
      {"x/**/y/**/z", "x/1/2/z", false},
      {"src/**", "src/a/b/c.txt", true},
      {"**.log", "var/log/app.log", true},  // "**" not before '/' crosses directories
      {"*a*a*a*a*b", "aaaaaaaaab", true},
      {"*a*a*a*a*b", "aaaaaaaaaa", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(globMatches(c.glob, c.path), c.matches) << c.glob << " ~ " << c.path;
  }
}

// Each '*' could start its match at any of the name's characters: trying every way in turn
// takes exponential time in the number of stars. The answer must come at once.
TEST(Glob, ManyStarsOnALongNameTakeLinearTime) {
  const std::string name(254, 'a');
  EXPECT_FALSE(globMatches("*a*a*a*a*a*a*a*a*a*a*a*a*b", name));
  EXPECT_TRUE(globMatches("*a*a*a*a*a*a*a*a*a*a*a*a*a", name));
  EXPECT_FALSE(globMatches("**a**a**a**a**a**a**a**a**b", "x/" + name + "/" + name));
}

// Verdicts are remembered per thread for the last path: another list, or the same list with a
// glob added since, must not get the remembered answer.
TEST(AllowFile, PathVerdictsAreNotSharedBetweenLists) {
  AllowList first;
  first.addGlob("*.md");
  AllowList second;
  second.addGlob("*.txt");
  EXPECT_TRUE(first.allowsPath("docs/a.md"));
  EXPECT_FALSE(second.allowsPath("docs/a.md"));
  EXPECT_TRUE(first.allowsPath("docs/a.md"));
  second.addGlob("docs");
  EXPECT_TRUE(second.allowsPath("docs/a.md"));
}

TEST(Glob, PathsAreSeenRelativeToTheCurrentDirectory) {
  EXPECT_EQ(matchproof::cli::globPath("./a/b.txt"), "a/b.txt");
  // The doubled slash collapses and "b/.." cancels out, leaving "a/c.txt".
  EXPECT_EQ(matchproof::cli::globPath("a//b/../c.txt"), "a/c.txt");
  // The directory is read at run time, so the test does not depend on where it is started.
  // generic_string gives forward slashes on every platform, as the globs use.
  const std::string here = std::filesystem::current_path().generic_string();
  EXPECT_EQ(matchproof::cli::globPath(here + "/x/y.txt"), "x/y.txt");
}

TEST(AllowFile, ValuesInAnyWrittenFormPatternsAndPaths) {
  AllowList allow;
  std::string error;
  ASSERT_TRUE(allow.loadText(R"(
values = ["4111-1111-1111-1111", "gb82 west 1234 5698 7654 32", "10.0.0.1"]
patterns = ['^000-', '(?i)^test']
paths = ["tests/fixtures/**", "*.sample"]
)",
                             "allow.toml", error))
      << error;
  struct Case {
    const char* alias;
    const char* value;
    bool allowed;
  };
  const Case cases[] = {
      {"luhn10", "4111 1111 1111 1111", true},
      {"luhn10", "4111111111111111", true},
      {"luhn10", "4111 1111 1111 1112", false},
      {"iban", "GB82WEST12345698765432", true},
      {"iban", "GB82-WEST-1234-5698-7654-32", true},
      {"ip", "10.0.0.1", true},
      {"ip", "10.0.0.10", false},
      {"ssn", "000-12-3456", true},  // a pattern, over the value as written
      {"ssn", "100-00-0000", false},
      {"custom-rule", "TEST-1234", true},
      {"custom-rule", "4111.1111.1111.1111", true},  // a rule's value normalises like others
  };
  for (const Case& c : cases) {
#if !MATCHPROOF_HAVE_RE2
    if (std::string_view(c.value).starts_with("000") || c.value[0] == 'T') continue;
#endif
    EXPECT_EQ(allow.allowsValue(c.alias, c.value), c.allowed) << c.alias << " " << c.value;
  }
  EXPECT_TRUE(allow.allowsPath("tests/fixtures/cards.csv"));
  // "*.sample" has no slash, so it matches the file name in any directory, and the leading "./"
  // does not get in the way.
  EXPECT_TRUE(allow.allowsPath("./config/app.sample"));
  EXPECT_FALSE(allow.allowsPath("src/app.log"));
  // Published example numbers are not allowed unless a file says so. The second load goes into the
  // same list and turns them on.
  EXPECT_FALSE(allow.examplesAllowed());
  ASSERT_TRUE(allow.loadText("examples = true", "more.toml", error)) << error;
  EXPECT_TRUE(allow.examplesAllowed());
}

TEST(AllowFile, ErrorsNameTheFileTheLineAndTheEntry) {
  struct Case {
    const char* text;
    const char* message;  // part of the error
  };
  // Positions count lines and columns from 1 and point at the offending value, not its key: in
  // `value = ["4111"]` the bracket is the ninth character, hence 1:9. The entry "--" is refused
  // because dropping its separators would leave nothing to compare. For the unclosed array just
  // the file and line are checked, not the parser's wording.
  const Case cases[] = {
    {"values = [\n  \"4111\",\n  12,\n]", "allow.toml:3:3: every entry of 'values'"},
    {"value = [\"4111\"]", "allow.toml:1:9: unknown key 'value'"},
    {"paths = \"*.md\"", "'paths' must be an array of strings"},
    {"values = [\"--\"]", "has no letter or digit"},
    {"examples = \"yes\"", "'examples' must be true or false"},
    {"values = [\"4111\"", "allow.toml:1:"},
#if MATCHPROOF_HAVE_RE2
    {"\npatterns = ['(unclosed']", "allow.toml:2:13: the pattern '(unclosed' does not compile"},
#else
    {"patterns = ['x']", "not supported in this build"},
#endif
  };
  for (const Case& c : cases) {
    // A new list for each row keeps one failed load from influencing the next.
    AllowList allow;
    std::string error;
    EXPECT_FALSE(allow.loadText(c.text, "allow.toml", error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << "\n  gave: " << error;
  }
  AllowList allow;
  std::string error;
  EXPECT_FALSE(allow.load("/nonexistent/allow.toml", error));
  EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

TEST(AllowMarker, OnTheFindingsLineOnly) {
  const std::string text =
      "first 4111 1111 1111 1111\n"
      "test card 4111 1111 1111 1111  # matchproof:allow\n"
      "// matchproof:allow\n"
      "last 4111 1111 1111 1111";
  // The other groups of the card are "1111", so searching for "4111" finds the start of each card,
  // and 19 is its length with the three spaces. The first card has a marker on the line below it
  // and the last one on the line above, and neither counts.
  const std::size_t first = text.find("4111");
  const std::size_t second = text.find("4111", first + 1);
  const std::size_t last = text.rfind("4111");
  EXPECT_FALSE(lineHasAllowMarker(text, first, 19));
  EXPECT_TRUE(lineHasAllowMarker(text, second, 19));
  EXPECT_FALSE(lineHasAllowMarker(text, last, 19));
  // The marker needs no comment sign before it, but it must be complete: the next case lacks its
  // last letter.
  EXPECT_TRUE(lineHasAllowMarker("4111 1111 1111 1111 matchproof:allow", 0, 19));
  EXPECT_FALSE(lineHasAllowMarker("matchproof:allo 4111", 16, 4));
  // The UTF-16 overload counts offset and length in its own code units: "x" and the newline put
  // the value at 2.
  EXPECT_TRUE(lineHasAllowMarker(u"x\n4111 # matchproof:allow\n", 2, 4));
  EXPECT_FALSE(lineHasAllowMarker(u"4111\n# matchproof:allow\n", 0, 4));
}

TEST(AllowMarker, OnAVeryLongLineOnlyTheNeighbourhoodOfTheFindingCounts) {
  // One line of a minified export: the marker near the finding counts, one far beyond the
  // reach does not (and the search costs no more than the reach, however long the line).
  const std::string padding(3 * matchproof::cli::kAllowMarkerReach, 'x');
  const std::string nearby = padding + " 4111 matchproof:allow " + padding;
  EXPECT_TRUE(lineHasAllowMarker(nearby, padding.size() + 1, 4));
  // The marker and its space take 17 units, so the finding starts at 17 + padding.size() + 1, the
  // last unit being the space before it.
  const std::string faraway = "matchproof:allow " + padding + " 4111 " + padding;
  EXPECT_FALSE(lineHasAllowMarker(faraway, 17 + padding.size() + 1, 4));
  // The offset is 17 + 100 + 1 = 118. The marker starts at 0, so this case also requires a reach
  // of at least 118 units.
  EXPECT_TRUE(lineHasAllowMarker("matchproof:allow " + std::string(100, 'x') + " 4111", 118, 4));
}

TEST(AllowMarker, TheReachIsExact) {
  // A marker wholly within the reach counts; one that starts or ends a unit beyond does not.
  const std::size_t reach = matchproof::cli::kAllowMarkerReach;
  const std::string marker(matchproof::cli::kAllowMarker);
  const std::string value = "4111";
  // The reach runs from the edge of the finding to the far end of the marker. With the first gap,
  // gap plus marker is exactly the reach and counts; the second gap is one unit longer and does
  // not.
  for (const std::size_t gap : {reach - marker.size(), reach - marker.size() + 1}) {
    const bool inside = gap + marker.size() <= reach;
    // The "a " and " z" at the ends keep the value and marker away from the ends of the text, so
    // the reach decides the result and not the text boundary.
    const std::string after = "a " + value + std::string(gap, ' ') + marker + " z";
    EXPECT_EQ(lineHasAllowMarker(after, 2, 4), inside) << gap;
    const std::string before = "a " + marker + std::string(gap, ' ') + value + " z";
    EXPECT_EQ(lineHasAllowMarker(before, 2 + marker.size() + gap, 4), inside) << gap;
    // Widening unit by unit is enough because the text is pure ASCII, so the offsets stay the same
    // in UTF-16.
    EXPECT_EQ(lineHasAllowMarker(std::u16string(before.begin(), before.end()),
                                 2 + marker.size() + gap, 4),
              inside)
        << gap;
  }
  // A newline anywhere between the marker and the finding puts it on another line.
  EXPECT_FALSE(lineHasAllowMarker("4111 x\n matchproof:allow", 0, 4));
  EXPECT_FALSE(lineHasAllowMarker("matchproof:allow\n 4111", 18, 4));
  // The marker on the line above is ignored, but it does not hide the one on the finding's own
  // line.
  EXPECT_TRUE(lineHasAllowMarker("matchproof:allow\n 4111 matchproof:allow", 18, 4));
}

}  // namespace
