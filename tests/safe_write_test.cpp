// SPDX-License-Identifier: Apache-2.0
// Writing redacted files: the layout under an output directory, symbolic links on the way,
// never writing over an input by accident, and in-place replacement that keeps the mode.
#include "cli/safe_write.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using matchproof::cli::layoutPath;
using matchproof::cli::OutputTree;

// Writes redacted text through an OutputTree, replaceFile() and writeFile(), then reads the disk
// back to see what changed and what did not. The fixture gives each test its own directory holding
// one input, in/sub/a.txt with "secret", and removes it afterwards. Tests put contents in place
// with spill() and read them with slurp(), both in binary so that the bytes are compared
// unchanged. slurp() gives an empty string for a file it cannot open, and strays() counts
// temporary files left behind.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, closed at the end of the statement, so the text is in the file before
// the next line reads it.
void spill(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

class SafeWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so different tests do not share a directory.
    dir_ = fs::temp_directory_path() /
           ("matchproof_safe_write_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an interrupted earlier run may have left, since TearDown() did not get to it.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "in" / "sub");
    spill(dir_ / "in" / "sub" / "a.txt", "secret");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The names in `directory` that a temporary file would leave behind.
  static int strays(const fs::path& directory) {
    int count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
      // Adds 1 or 0 for each entry, at every depth, since a temporary file may lie beside its
      // target in a subdirectory.
      count += entry.path().filename().string().starts_with(".matchproof-");
    }
    return count;
  }

  fs::path dir_;
};

TEST(LayoutPath, KeepsRelativePathsDropsRootsRefusesClimbing) {
  // Dots and doubled slashes are resolved first and a leading root is dropped, so "logs/../a.csv"
  // stays inside and becomes "a.csv".
  const std::pair<const char*, const char*> kept[] = {
      {"a.csv", "a.csv"},         {"./logs/app.log", "logs/app.log"},
      {"logs/../a.csv", "a.csv"}, {"/data/exports/a.csv", "data/exports/a.csv"},
      {"logs//x/", "logs/x"},
  };
  std::string error;
  for (const auto& [input, relative] : kept) {
    const auto path = layoutPath(input, error);
    ASSERT_TRUE(path) << input << ": " << error;
    EXPECT_EQ(path->generic_string(), relative) << input;
  }
  // "a/../../b" climbs one level more than it went down, while "." and "/" leave no name to write
  // to.
  for (const char* refused : {"../a.csv", "a/../../b", ".", "/"}) {
    EXPECT_FALSE(layoutPath(refused, error)) << refused;
  }
}

TEST_F(SafeWrite, WritesTheCopyInTheSameLayoutAndReplacesAnOlderOne) {
  std::string error;
  auto tree = OutputTree::open(dir_ / "out", error);
  ASSERT_TRUE(tree) << error;
  const fs::path input = dir_ / "in" / "sub" / "a.txt";
  // The first path is the place under the output directory, the second the file the text came
  // from, which write() needs in order to notice that both are the same file. The directories
  // in/sub under out do not exist yet and are made on the way.
  ASSERT_TRUE(tree->write("in/sub/a.txt", input, "******", error)) << error;
  EXPECT_EQ(slurp(dir_ / "out" / "in" / "sub" / "a.txt"), "******");
  ASSERT_TRUE(tree->write("in/sub/a.txt", input, "[X]", error)) << error;
  EXPECT_EQ(slurp(dir_ / "out" / "in" / "sub" / "a.txt"), "[X]");
  EXPECT_EQ(slurp(input), "secret");
  EXPECT_EQ(strays(dir_), 0);
  EXPECT_TRUE(tree->contains(dir_ / "out" / "in" / "sub" / "a.txt"));
  EXPECT_FALSE(tree->contains(input));
}

TEST_F(SafeWrite, RefusesToWriteOverTheInputOrClimbOut) {
  std::string error;
  // The output directory is the input's own directory: the copy would be the input.
  auto tree = OutputTree::open(dir_, error);
  // Opening the input's own directory is allowed; the refusal comes with the single file that
  // would be overwritten.
  ASSERT_TRUE(tree) << error;
  const fs::path input = dir_ / "in" / "sub" / "a.txt";
  EXPECT_FALSE(tree->write("in/sub/a.txt", input, "******", error));
  EXPECT_NE(error.find("--in-place"), std::string::npos) << error;
  EXPECT_EQ(slurp(input), "secret");
  // write() takes a path that is already relative: layoutPath() would turn "/etc/x.txt" into
  // "etc/x.txt", but here the absolute path is refused.
  for (const char* climbing : {"../x.txt", "in/../../x.txt", "/etc/x.txt"}) {
    EXPECT_FALSE(tree->write(climbing, input, "******", error)) << climbing;
  }
  // The first two climbing paths would both end here, one level above the output directory.
  EXPECT_FALSE(fs::exists(dir_.parent_path() / "x.txt"));
}

#if !defined(_WIN32)
TEST_F(SafeWrite, NeverFollowsASymbolicLinkOutOfTheOutputDirectory) {
  std::string error;
  fs::create_directories(dir_ / "out");
  fs::create_directories(dir_ / "elsewhere");
  // A link planted where a directory of the layout goes, and one where the file goes.
  fs::create_directory_symlink(dir_ / "elsewhere", dir_ / "out" / "in");
  auto tree = OutputTree::open(dir_ / "out", error);
  ASSERT_TRUE(tree) << error;
  const fs::path input = dir_ / "in" / "sub" / "a.txt";
  EXPECT_FALSE(tree->write("in/sub/a.txt", input, "******", error));
  EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
  // Not even the directory sub was made through the link, so the refusal comes before anything is
  // created.
  EXPECT_TRUE(fs::is_empty(dir_ / "elsewhere"));

  spill(dir_ / "elsewhere" / "target.txt", "keep");
  fs::create_symlink(dir_ / "elsewhere" / "target.txt", dir_ / "out" / "b.txt");
  // A link in the last place is no error: the link itself gives way to a regular file, and its
  // target keeps its contents.
  ASSERT_TRUE(tree->write("b.txt", input, "******", error)) << error;
  EXPECT_FALSE(fs::is_symlink(dir_ / "out" / "b.txt"));
  EXPECT_EQ(slurp(dir_ / "out" / "b.txt"), "******");
  EXPECT_EQ(slurp(dir_ / "elsewhere" / "target.txt"), "keep");
}

TEST_F(SafeWrite, InPlaceKeepsTheModeAndRefusesLinks) {
  const fs::path input = dir_ / "in" / "sub" / "a.txt";
  ASSERT_EQ(::chmod(input.c_str(), 0640), 0);
  std::string error;
  ASSERT_TRUE(matchproof::cli::replaceFile(input, "******", error)) << error;
  EXPECT_EQ(slurp(input), "******");
  struct stat status {};
  ASSERT_EQ(::stat(input.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(strays(dir_), 0);

  // Another hard link keeps the old contents, and the caller is told.
  fs::create_hard_link(input, dir_ / "hard.txt");
  std::string warning;
  ASSERT_TRUE(matchproof::cli::replaceFile(input, "[X]", error, &warning)) << error;
  EXPECT_EQ(slurp(dir_ / "hard.txt"), "******");
  EXPECT_NE(warning.find("1 other hard link"), std::string::npos) << warning;
  ASSERT_TRUE(matchproof::cli::replaceFile(input, "******", error, &warning)) << error;

  fs::create_symlink(input, dir_ / "link.txt");
  EXPECT_FALSE(matchproof::cli::replaceFile(dir_ / "link.txt", "[X]", error));
  EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
  EXPECT_EQ(slurp(input), "******");
  EXPECT_FALSE(matchproof::cli::replaceFile(dir_ / "in", "[X]", error));
}
// The file as the scan read it, for the check before it is replaced.
matchproof::cli::FileIdentity readIdentity(const fs::path& path) {
  matchproof::cli::InputFile input;
  input.path = path;
  input.size = fs::file_size(path);
  matchproof::cli::InputSource source;
  std::string error;
  EXPECT_TRUE(source.open(input, error)) << error;
  return source.identity();
}

// A file that changed between the read and the replacement is left as it is, whatever changed.
TEST_F(SafeWrite, InPlaceLeavesAFileThatChangedSinceItWasRead) {
  const fs::path input = dir_ / "in" / "live.log";
  struct Case {
    const char* what;
    std::function<void()> change;
    const char* error;  // empty: replaced
  };
  const Case cases[] = {
      {"unchanged", [] {}, ""},
      {"appended to",
       [&] { std::ofstream(input, std::ios::binary | std::ios::app) << " and more"; },
       "(it was 11 bytes when read and is 20 now); it is left as it was"},
      {"rewritten at the same size",
       [&] {
         spill(input, "card 99999\n");
         fs::last_write_time(input, fs::last_write_time(input) + std::chrono::seconds(5));
       },
       "(it was written to or changed); it is left as it was"},
      {"replaced by another file",
       [&] {
         spill(dir_ / "in" / "other.log", "card 12345\n");
         fs::rename(dir_ / "in" / "other.log", input);
       },
       "(another file took its name); it is left as it was"},
  };
  for (const Case& c : cases) {
    spill(input, "card 12345\n");
    const matchproof::cli::FileIdentity identity = readIdentity(input);
    c.change();
    const std::string now = slurp(input);
    matchproof::cli::ReplaceChecks checks;
    checks.asRead = &identity;
    std::string error;
    const bool replaced =
        matchproof::cli::replaceFile(input, "card *****\n", error, nullptr, checks);
    if (*c.error == 0) {
      EXPECT_TRUE(replaced) << c.what << ": " << error;
      EXPECT_EQ(slurp(input), "card *****\n") << c.what;
    } else {
      EXPECT_FALSE(replaced) << c.what;
      EXPECT_NE(
          error.find("'" + input.generic_string() + "' changed while it was redacted " + c.error),
          std::string::npos)
          << c.what << ": " << error;
      EXPECT_EQ(slurp(input), now) << c.what;
    }
    EXPECT_EQ(strays(dir_), 0) << c.what;
  }
}

// Only the user's own files whose mode lets the owner write them, unless forced. The rule is
// the mode bits and the owner, not access(2), so that root (which access() lets write anything,
// and as which CI runs) is held to it too; as root the test gives a file to nobody (65534).
TEST_F(SafeWrite, InPlaceReplacesOnlyOwnWritableFilesUnlessForced) {
  const fs::path input = dir_ / "in" / "held.log";
  struct Case {
    const char* what;
    mode_t mode;
    bool otherOwner;
    bool force;
    const char* error;  // empty: replaced
  };
  const Case cases[] = {
      {"own, writable", 0640, false, false, ""},
      {"own, read-only", 0444, false, false,
       "is read-only (mode 0444); --in-place does not replace it (--force replaces it anyway)"},
      {"own, read-only, forced", 0444, false, true, ""},
      {"another user's", 0644, true, false,
       "belongs to another user (uid 65534); --in-place replaces only the user's own files "
       "(--force replaces it anyway)"},
      {"another user's, forced", 0644, true, true, ""},
  };
  for (const Case& c : cases) {
    spill(input, "card 12345\n");
    ASSERT_EQ(::chmod(input.c_str(), c.mode), 0);
    if (c.otherOwner && (::geteuid() != 0 || ::chown(input.c_str(), 65534, 65534) != 0)) {
      std::cout << "skipped (needs root to give a file away): " << c.what << "\n";
      continue;
    }
    matchproof::cli::ReplaceChecks checks;
    checks.ownedAndWritable = !c.force;
    std::string error;
    const bool replaced =
        matchproof::cli::replaceFile(input, "card *****\n", error, nullptr, checks);
    struct stat status {};
    ASSERT_EQ(::stat(input.c_str(), &status), 0);
    if (*c.error == 0) {
      EXPECT_TRUE(replaced) << c.what << ": " << error;
      EXPECT_EQ(slurp(input), "card *****\n") << c.what;
      // The mode and the owner stay.
      EXPECT_EQ(status.st_mode & 07777, c.mode) << c.what;
      EXPECT_EQ(status.st_uid, c.otherOwner ? 65534u : ::geteuid()) << c.what;
    } else {
      EXPECT_FALSE(replaced) << c.what;
      EXPECT_EQ(error, "'" + input.generic_string() + "' " + c.error) << c.what;
      EXPECT_EQ(slurp(input), "card 12345\n") << c.what;
    }
    ::chmod(input.c_str(), 0644);
  }
}
#endif

TEST_F(SafeWrite, WriteFileCreatesOrReplaces) {
  std::string error;
  const fs::path path = dir_ / "baseline.json";
  ASSERT_TRUE(matchproof::cli::writeFile(path, "one", error)) << error;
  ASSERT_TRUE(matchproof::cli::writeFile(path, "two", error)) << error;
  EXPECT_EQ(slurp(path), "two");
  // A missing parent directory is an error here, whereas OutputTree makes the directories of its
  // layout.
  EXPECT_FALSE(matchproof::cli::writeFile(dir_ / "absent" / "x.json", "one", error));
  EXPECT_EQ(strays(dir_), 0);
}

}  // namespace
