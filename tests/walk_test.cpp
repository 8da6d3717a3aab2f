// SPDX-License-Identifier: Apache-2.0
// What the walk of `matchproof scan` leaves out, on one generated tree: version-control
// folders, hidden names, nested ignore files with negation, the three kinds of ignore file,
// --no-ignore, --hidden, -g, --exclude, --max-filesize, and paths named on the command line.
#include "cli/walk.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace matchproof::cli;

// Gives each test a fresh tree on disk and a walk() that turns the walker's callbacks into plain
// lists. The tests change options, and some add or remove entries, so they rely on SetUp
// rebuilding the tree each time.
class WalkRules : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so tests of this fixture running in parallel processes
    // do not delete each other's tree.
    root_ =
        fs::temp_directory_path() /
        ("matchproof-walk-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was killed leaves its tree behind, and stale files would show up in the walked
    // lists. Removing a path that does not exist is not an error.
    fs::remove_all(root_);
    // Keys are paths below root_, values the file contents. The text matters in the ignore files;
    // elsewhere it is filler, and its length counts for the size limit: big.txt has 2000 bytes,
    // above the 1024 that some tests set, and the other files are far below.
    const std::map<std::string, std::string> tree = {
        {".git/config", "x"},
        {".git/objects/ab", "x"},
        // The repository's own excludes, below the work tree's .gitignore.
        {".git/info/exclude", "local.txt\nkept.txt\n"},
        {"local.txt", "x"},
        {"kept.txt", "x"},
        {"CVS/Entries", "x"},
        {".hidden.txt", "x"},
        {".config/app.txt", "x"},
        {".github/ci.txt", "x"},
        {".gitignore", "*.log\n!keep.log\nbuild/\n!.github/\n!kept.txt\n"},
        {"app.log", "x"},
        {"keep.log", "x"},
        {"build/out.txt", "x"},
        {"src/main.c", "x"},
        // A deeper file decides first: it includes again what the root's excludes.
        {"src/.gitignore", "*.tmp\n!important.log\n"},
        {"src/important.log", "x"},
        {"src/scratch.tmp", "x"},
        {"src/deep/x.tmp", "x"},
        {"src/deep/y.c", "x"},
        // In one directory .matchproofignore decides over .ignore, which decides over .gitignore.
        {"docs/.gitignore", "guide.md\n"},
        {"docs/.ignore", "draft.md\nnotes.md\n!guide.md\n"},
        {"docs/.matchproofignore", "!notes.md\n"},
        {"docs/draft.md", "x"},
        {"docs/notes.md", "x"},
        {"docs/guide.md", "x"},
        {"big.txt", std::string(2000, 'x')},
        {"small.txt", "x"},
    };
    for (const auto& [name, text] : tree) {
      fs::create_directories((root_ / name).parent_path());
      // The temporary stream closes at the end of the statement, so the text is on disk before a
      // walk reads it. Binary mode keeps the line ends as written.
      std::ofstream(root_ / name, std::ios::binary) << text;
    }
  }
  void TearDown() override { fs::remove_all(root_); }

  // The files walked from `roots` (relative to the tree), as paths relative to the tree, and
  // what was left out with its reason.
  std::vector<std::string> walk(WalkOptions options, const std::vector<std::string>& roots = {""},
                                std::map<std::string, SkipReason>* skipped = nullptr) {
    // The same prefix builds the roots and is cut off the reported paths, so the walker must
    // report paths spelled as the root was given. The default root "" becomes the tree's path with
    // a trailing slash.
    const std::string prefix = root_.string() + "/";
    std::vector<std::string> absolute;
    for (const std::string& root : roots) absolute.push_back(prefix + root);
    std::vector<std::string> files;
    // options is a copy, so setting the callback does not touch the caller's object. It is set
    // even when skipped is null, and then drops what it receives.
    options.onSkip = [&](SkippedInput&& input) {
      if (skipped != nullptr) (*skipped)[input.display.substr(prefix.size())] = input.reason;
    };
    walkInputs(
        absolute, options,
        [&](InputFile&& file) {
          files.push_back(file.display.substr(prefix.size()));
          return true;
        },
        [&](const std::string& path, const std::string& message) {
          // An error reported by the walker fails the test without stopping it, so the lists are
          // still compared.
          ADD_FAILURE() << path << ": " << message;
        });
    // Files stay in the order the walker passed them on, and the tests compare vectors, so the
    // expected lists fix the order as well as the set.
    return files;
  }

  fs::path root_;
};

// What the default walk scans.
const std::vector<std::string> kDefault = {
    ".github/ci.txt", "big.txt",   "docs/guide.md", "docs/notes.md",     "keep.log",
    "kept.txt",       "small.txt", "src/deep/y.c",  "src/important.log", "src/main.c"};

std::vector<std::string> without(std::vector<std::string> files,
                                 const std::vector<std::string>& gone) {
  // Keeps the order of what remains, which the comparison needs. A name in gone that is not in
  // files is ignored.
  std::erase_if(files, [&](const std::string& file) {
    return std::find(gone.begin(), gone.end(), file) != gone.end();
  });
  return files;
}

TEST_F(WalkRules, WhatEachOptionLeavesOut) {
  struct Case {
    const char* name;
    bool hidden;
    // Named after the command-line flag, so it is the inverse of WalkOptions::ignoreFiles and is
    // negated when copied.
    bool noIgnore;
    // Order matters: with "*.log" then "!keep.log", keep.log matches both and the later one leaves
    // it out.
    std::vector<std::string> globs;
    std::vector<std::string> excludes;
    // In bytes; 0 sets no limit, as the defaults case shows by listing the 2000-byte big.txt.
    std::uint64_t maxFileSize;
    std::vector<std::string> expected;
  };
  // In the defaults, docs/notes.md is excluded by .ignore and brought back by .matchproofignore,
  // while docs/draft.md stays out. With --no-ignore, .github/ci.txt disappears: the "!.github/"
  // line that let this hidden folder in is no longer read.
  const Case cases[] = {
      {"defaults", false, false, {}, {}, 0, kDefault},
      {"--hidden walks hidden names, not .git",
       true,
       false,
       {},
       {},
       0,
       {".config/app.txt", ".github/ci.txt", ".gitignore", ".hidden.txt", "big.txt",
        "docs/.gitignore", "docs/.ignore", "docs/.matchproofignore", "docs/guide.md",
        "docs/notes.md", "keep.log", "kept.txt", "small.txt", "src/.gitignore", "src/deep/y.c",
        "src/important.log", "src/main.c"}},
      {"--no-ignore walks what ignore files exclude, and CVS, not hidden names",
       false,
       true,
       {},
       {},
       0,
       {"CVS/Entries", "app.log", "big.txt", "build/out.txt", "docs/draft.md", "docs/guide.md",
        "docs/notes.md", "keep.log", "kept.txt", "local.txt", "small.txt", "src/deep/x.tmp",
        "src/deep/y.c", "src/important.log", "src/main.c", "src/scratch.tmp"}},
      {"--hidden --no-ignore walks everything",
       true,
       true,
       {},
       {},
       0,
       {".config/app.txt",   ".git/config",
        ".git/info/exclude", ".git/objects/ab",
        ".github/ci.txt",    ".gitignore",
        ".hidden.txt",       "CVS/Entries",
        "app.log",           "big.txt",
        "build/out.txt",     "docs/.gitignore",
        "docs/.ignore",      "docs/.matchproofignore",
        "docs/draft.md",     "docs/guide.md",
        "docs/notes.md",     "keep.log",
        "kept.txt",          "local.txt",
        "small.txt",         "src/.gitignore",
        "src/deep/x.tmp",    "src/deep/y.c",
        "src/important.log", "src/main.c",
        "src/scratch.tmp"}},
      {"a glob includes only what it matches, over the ignore files",
       false,
       false,
       {"*.md"},
       {},
       0,
       {"docs/draft.md", "docs/guide.md", "docs/notes.md"}},
      {"'!GLOB' leaves a directory out",
       false,
       false,
       {"!docs/"},
       {},
       0,
       without(kDefault, {"docs/guide.md", "docs/notes.md"})},
      {"the last glob that matches decides",
       false,
       false,
       {"*.log", "!keep.log"},
       {},
       0,
       {"app.log", "src/important.log"}},
      {"a glob with a '/' is anchored at the walked directory",
       false,
       false,
       {"src/*.c"},
       {},
       0,
       {"src/main.c"}},
      {"--exclude",
       false,
       false,
       {},
       {"*.md", "/src/deep/"},
       0,
       without(kDefault, {"docs/guide.md", "docs/notes.md", "src/deep/y.c"})},
      {"--exclude wins over -g",
       false,
       false,
       {"*.log"},
       {"keep.log"},
       0,
       {"app.log", "src/important.log"}},
      {"--max-filesize", false, false, {}, {}, 1024, without(kDefault, {"big.txt"})},
      {"a glob includes hidden names, never version-control folders",
       false,
       false,
       {"*"},
       {},
       0,
       {".config/app.txt",   ".github/ci.txt",
        ".gitignore",        ".hidden.txt",
        "app.log",           "big.txt",
        "build/out.txt",     "docs/.gitignore",
        "docs/.ignore",      "docs/.matchproofignore",
        "docs/draft.md",     "docs/guide.md",
        "docs/notes.md",     "keep.log",
        "kept.txt",          "local.txt",
        "small.txt",         "src/.gitignore",
        "src/deep/x.tmp",    "src/deep/y.c",
        "src/important.log", "src/main.c",
        "src/scratch.tmp"}},
  };
  for (const Case& c : cases) {
    // Fresh options for each case, so no glob or limit carries over. The walks share one tree,
    // which this test does not change.
    WalkOptions options;
    options.hidden = c.hidden;
    options.ignoreFiles = !c.noIgnore;
    options.globs = c.globs;
    options.excludes = c.excludes;
    options.maxFileSize = c.maxFileSize;
    EXPECT_EQ(walk(options), c.expected) << c.name;
  }
}

TEST_F(WalkRules, EachEntryLeftOutIsPassedOnOnceWithItsReason) {
  std::map<std::string, SkipReason> skipped;
#if !defined(_WIN32)
  // The link points at a regular file inside the tree, so being a link is the reason to leave it
  // out, not a broken target.
  fs::create_symlink(root_ / "small.txt", root_ / "src/link.txt");
  // Opening a pipe for reading can block until a writer appears, so the walk has to recognise it
  // by type. ASSERT stops the test here if the pipe cannot be made.
  ASSERT_EQ(::mkfifo((root_ / "src/pipe").c_str(), 0600), 0);
#endif
  WalkOptions options;
  options.maxFileSize = 1024;
  options.excludes = {"small.txt"};
  // The returned files are not needed here; the result is the map filled through onSkip.
  walk(options, {""}, &skipped);
  // Directories carry a trailing slash and stand for all that is below them, so .git/config has no
  // entry of its own.
  std::map<std::string, SkipReason> expected = {
      {".config/", SkipReason::hidden},
      {".git/", SkipReason::vcs},
      {".gitignore", SkipReason::hidden},
      {".hidden.txt", SkipReason::hidden},
      {"CVS/", SkipReason::vcs},
      {"app.log", SkipReason::ignoreFile},
      {"big.txt", SkipReason::tooLarge},
      {"build/", SkipReason::ignoreFile},  // not entered: nothing below it is listed
      {"docs/.gitignore", SkipReason::hidden},
      {"docs/.ignore", SkipReason::hidden},
      {"docs/.matchproofignore", SkipReason::hidden},
      {"docs/draft.md", SkipReason::ignoreFile},
      {"local.txt", SkipReason::ignoreFile},
      {"small.txt", SkipReason::excluded},
      {"src/.gitignore", SkipReason::hidden},
      {"src/deep/x.tmp", SkipReason::ignoreFile},
      {"src/scratch.tmp", SkipReason::ignoreFile},
  };
#if !defined(_WIN32)
  expected["src/link.txt"] = SkipReason::link;
  expected["src/pipe"] = SkipReason::special;
#endif
  // Comparing whole maps also catches an entry that was left out unexpectedly, not just a wrong
  // reason.
  EXPECT_EQ(skipped, expected);
}

TEST_F(WalkRules, PathsNamedOnTheCommandLineAreNeverLeftOut) {
  WalkOptions options;
  options.maxFileSize = 1024;
  options.excludes = {"*.txt"};
  // The files come in the order of the arguments, sorted within a directory. app.log is named
  // despite "*.log", big.txt despite the limit, and the .txt files despite the exclude. build adds
  // nothing, since "*.txt" still applies to the out.txt found below it.
  EXPECT_EQ(walk(options, {"app.log", ".hidden.txt", "big.txt", ".git", "build"}),
            (std::vector<std::string>{"app.log", ".hidden.txt", "big.txt", ".git/config",
                                      ".git/info/exclude", ".git/objects/ab"}));
  // A named directory is walked, and its own rules apply below it: build/out.txt is excluded
  // by --exclude, not by the .gitignore above the named directory.
  options.excludes.clear();
  EXPECT_EQ(walk(options, {"build"}), (std::vector<std::string>{"build/out.txt"}));
}

TEST_F(WalkRules, IgnoreFilesAboveTheWalkedDirectoryApplyUpToTheWorkTreesTop) {
  // Matches "*.log" in the top's .gitignore, and src/.gitignore has no line that brings it back,
  // so this file shows whether rules from two levels up are applied.
  std::ofstream(root_ / "src/deep/debug.log") << "x";
  // src/.gitignore ignores x.tmp, the top's .gitignore debug.log.
  EXPECT_EQ(walk({}, {"src/deep"}), (std::vector<std::string>{"src/deep/y.c"}));
  // A trailing slash on the root must not double the separator in the reported path.
  EXPECT_EQ(walk({}, {"src/deep/"}), (std::vector<std::string>{"src/deep/y.c"}));
  // Globs stay relative to the walked directory.
  WalkOptions options;
  // Anchored at src/deep this matches y.c; anchored at the work tree's top it would match nothing
  // and the list would be empty.
  options.globs = {"/y.c"};
  EXPECT_EQ(walk(options, {"src/deep"}), (std::vector<std::string>{"src/deep/y.c"}));
  // Outside a work tree only the walked directory's own ignore files and those below count.
  fs::remove_all(root_ / ".git");
  // Both .gitignore files above are still on disk; without .git they no longer count, so debug.log
  // and x.tmp appear.
  EXPECT_EQ(walk({}, {"src/deep"}),
            (std::vector<std::string>{"src/deep/debug.log", "src/deep/x.tmp", "src/deep/y.c"}));
  // Drops the "/y.c" glob, which would otherwise limit the walk to that file.
  options = {};
  options.ignoreFiles = false;
  // .git is put back so that the list below, the same as the one above, rests on ignoreFiles being
  // false and not on .git being absent.
  fs::create_directory(root_ / ".git");
  EXPECT_EQ(walk(options, {"src/deep"}),
            (std::vector<std::string>{"src/deep/debug.log", "src/deep/x.tmp", "src/deep/y.c"}));
}

}  // namespace
