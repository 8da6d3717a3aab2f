// SPDX-License-Identifier: Apache-2.0
// Ignore files in git's syntax: the rules of git's documentation (gitignore(5)), case by case.
#include "cli/ignore.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using matchproof::cli::IgnoreFile;
using matchproof::cli::IgnoreMatch;
using matchproof::cli::IgnoreStack;

TEST(IgnoreFile, GitsDocumentedRules) {
  struct Case {
    const char* patterns;  // the ignore file's text
    const char* path;      // relative to its directory
    bool directory;
    IgnoreMatch expected;
  };
  constexpr auto none = IgnoreMatch::none;
  constexpr auto ignore = IgnoreMatch::ignore;
  constexpr auto include = IgnoreMatch::include;
  const Case cases[] = {
      // No '/': a name at any depth.
      {"*.log", "a.log", false, ignore},
      {"*.log", "var/log/b.log", false, ignore},
      {"*.log", "a.logs", false, none},
      {"build", "src/build", true, ignore},
      // The last matching pattern decides; '!' includes again.
      {"*.log\n!keep.log", "keep.log", false, include},
      {"!keep.log\n*.log", "keep.log", false, ignore},
      // A leading or middle '/' anchors the pattern at the file's directory.
      {"/build", "build", true, ignore},
      {"/build", "src/build", true, none},
      {"doc/frotz", "doc/frotz", false, ignore},
      {"doc/frotz", "a/doc/frotz", false, none},
      // A trailing '/' matches directories only.
      {"build/", "build", true, ignore},
      {"build/", "build", false, none},
      {"frotz/", "a/frotz", true, ignore},
      {"doc/frotz/", "doc/frotz", true, ignore},
      {"doc/frotz/", "a/doc/frotz", true, none},
      // '*' stops at '/'.
      {"foo/*", "foo/test.json", false, ignore},
      {"foo/*", "foo/bar", true, ignore},
      {"foo/*", "foo/bar/hello.c", false, none},
      // "**" in its three places.
      {"**/foo", "foo", true, ignore},
      {"**/foo", "a/b/foo", false, ignore},
      {"**/foo/bar", "x/foo/bar", false, ignore},
      {"abc/**", "abc/x/y", false, ignore},
      {"abc/**", "abc", true, none},
      {"a/**/b", "a/b", false, ignore},
      {"a/**/b", "a/x/y/b", false, ignore},
      {"a/**/b", "a/x/c", false, none},
      // Comments, escapes, blanks and spaces.
      {"# comment", "# comment", false, none},
      {"\\#file", "#file", false, ignore},
      {"\\!important", "!important", false, ignore},
      {"\n\n   \n", "anything", false, none},
      {"trail   ", "trail", false, ignore},
      {"trail\\ ", "trail ", false, ignore},
      {"trail\\ ", "trail", false, none},
      {"*.o\r\n", "main.o", false, ignore},
      {"log[0-9].txt", "log7.txt", false, ignore},
      {"log[!0-9].txt", "log7.txt", false, none},
  };
  for (const Case& c : cases) {
    IgnoreFile file;
    file.add(c.patterns);
    EXPECT_EQ(file.match(c.path, c.directory), c.expected)
        << "patterns '" << c.patterns << "' on '" << c.path << "'";
  }
}

TEST(IgnoreStack, ADeeperFileDecidesFirst) {
  IgnoreFile root;
  root.add("*.txt\n/top-only\n");
  IgnoreFile sub;
  sub.add("!keep.txt\nsecret/\n");
  IgnoreStack stack;
  stack.push("", std::move(root));
  stack.push("sub/", std::move(sub));
  EXPECT_TRUE(stack.ignored("notes.txt", false));
  EXPECT_TRUE(stack.ignored("keep.txt", false));  // sub's rule is not for the root
  EXPECT_FALSE(stack.ignored("sub/keep.txt", false));
  EXPECT_TRUE(stack.ignored("sub/other.txt", false));  // the root's rule, at any depth
  EXPECT_TRUE(stack.ignored("sub/secret", true));
  EXPECT_FALSE(stack.ignored("secret", true));
  EXPECT_TRUE(stack.ignored("top-only", false));
  EXPECT_FALSE(stack.ignored("sub/top-only", false));
  stack.pop();
  EXPECT_TRUE(stack.ignored("sub/keep.txt", false));
}

}  // namespace
