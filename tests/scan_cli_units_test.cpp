// SPDX-License-Identifier: Apache-2.0
// The parts of `matchproof scan` that work without a scanner: HMAC-SHA-256 against the
// published vectors, fingerprints, the walk order and its treatment of links, lines and
// columns, and the output formats.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "cli/fingerprint.h"
#include "cli/hmac.h"
#include "cli/input_source.h"
#include "cli/mapped_file.h"
#include "cli/report.h"
#include "cli/text_position.h"
#include "cli/walk.h"
#include "matchproof/scan.h"

namespace {

namespace fs = std::filesystem;
using namespace matchproof::cli;

// Reads two digits at a time, so "0b0b" gives two bytes of 0x0b. The test i + 1 < size leaves out
// the last digit of an odd-length string, and std::stoi throws when a pair does not start with a
// hex digit.
std::string unhex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

TEST(HmacSha256, Rfc4231Vectors) {
  struct Case {
    std::string key, data, mac;
  };
  const std::vector<Case> cases = {
      {unhex("0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b"), "Hi There",
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::string(20, '\xaa'), std::string(50, '\xdd'),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {unhex("0102030405060708090a0b0c0d0e0f10111213141516171819"), std::string(50, '\xcd'),
       "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      // A key longer than the block is hashed first.
      {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {std::string(131, '\xaa'),
       "This is a test using a larger than block-size key and a larger than block-size data. "
       "The key needs to be hashed before being used by the HMAC algorithm.",
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  for (const Case& c : cases) EXPECT_EQ(toHex(hmacSha256(c.key, c.data)), c.mac) << c.data;
}

TEST(Fingerprint, KeyedOnTheNormalisedValueAndTheValidator) {
  const FingerprintKey key{"0123456789abcdef0123456789abcdef", "test"};
  const FingerprintKey other{"fedcba9876543210fedcba9876543210", "test"};
  const std::string card = fingerprint(key, "luhn10", "4111 1111 1111 1111");
  EXPECT_EQ(card.size(), 64u);
  EXPECT_EQ(card, fingerprint(key, "luhn10", "4111-1111-1111-1111"));
  EXPECT_EQ(card, fingerprint(key, "luhn10", "4111111111111111"));
  EXPECT_NE(card, fingerprint(key, "luhn10", "4111111111111112"));
  EXPECT_NE(card, fingerprint(key, "cupc", "4111111111111111"));
  EXPECT_NE(card, fingerprint(other, "luhn10", "4111111111111111"));
  // Neither the value nor an unkeyed hash of it.
  EXPECT_EQ(card.find("4111"), std::string::npos);
  // SHA-256 of "4111111111111111", unkeyed.
  EXPECT_NE(card, "9bbef19476623ca56c17da75fd57734dbf82530686043a6e491c6d71befe8f6e");
  EXPECT_EQ(fingerprint(key, "iban", "gb82 west 1234 5698 7654 32"),
            fingerprint(key, "iban", "GB82WEST12345698765432"));
  // The dots of an address are part of it: 1.23.4.5 is not 12.3.4.5.
  EXPECT_NE(fingerprint(key, "ip", "1.23.4.5"), fingerprint(key, "ip", "12.3.4.5"));
}

// Fingerprints are stored in users' baselines and compared across
// releases: these were written by an earlier build and must never change.
TEST(Fingerprint, StableAcrossReleases) {
  const FingerprintKey key{"0123456789abcdef0123456789abcdef", "test"};
  EXPECT_EQ(fingerprint(key, "luhn10", "4111 1111 1111 1111"),
            "3a1d0995771c927e40413ebf464e6a5d2ce1f3e926de57ab6a7a45aff1f41801");
  EXPECT_EQ(fingerprint(key, "iban", "GB82WEST12345698765432"),
            "043cfd4df717bc3946daa231cca36b65fa77937898fbf34995f24e22012d70f0");
}

// Gives each test an empty directory of its own and removes it afterwards. The aliases below reuse
// this fixture under other suite names. The directory's name holds the test's name but not the
// suite's, so tests on this fixture need different names if they are to run side by side.
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("matchproof-scan-units-" +
            std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // An earlier run that ended before TearDown may have left files under the same name, and they
    // would turn up in the walks.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Parent directories are made on the way, so "a/b/c.txt" needs no preparation. The stream is a
  // temporary that closes at the end of its statement, so the text is in the file when this
  // returns. Binary mode keeps "\n" as one byte on Windows too.
  void write(const fs::path& relative, const std::string& text) {
    fs::create_directories((dir_ / relative).parent_path());
    std::ofstream(dir_ / relative, std::ios::binary) << text;
  }
  fs::path dir_;
};

using FingerprintKeyFile = TempDir;

TEST_F(FingerprintKeyFile, PerUserKeyIsCreatedOncePrivateAndReused) {
#if !defined(_WIN32)
  ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  ::unsetenv("MATCHPROOF_FINGERPRINT_KEY_FILE");
  std::string error, warning;
  // With no path given and the key file variable unset, the key comes from the per-user place
  // under XDG_CONFIG_HOME. That was pointed into dir_ above, so the key of the person running the
  // test is not touched.
  const auto first = loadFingerprintKey("", error, warning);
  ASSERT_TRUE(first) << error;
  const fs::path file = dir_ / "matchproof" / "fingerprint.key";
  EXPECT_EQ(first->source, file.string());
  EXPECT_EQ(first->bytes.size(), 64u);
  // The mask drops bits such as set-user-ID and sticky, leaving only the nine read, write and
  // execute bits to compare: 0600 here and 0700 for the directory.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(file.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
  const auto second = loadFingerprintKey("", error, warning);
  ASSERT_TRUE(second);
  // Equal bytes show that the second call read the stored file and did not make a new key over it.
  EXPECT_EQ(first->bytes, second->bytes);
  EXPECT_TRUE(warning.empty()) << warning;

  // An explicit file wins, then the environment; a short key and a missing file are errors;
  // a key that others can read is used with a warning.
  write("explicit.key", "an explicit key of some length\n");
  const auto explicitKey = loadFingerprintKey((dir_ / "explicit.key").string(), error, warning);
  ASSERT_TRUE(explicitKey);
  // The file ends in a newline and the key does not: the line end an editor adds is not part of
  // the key.
  EXPECT_EQ(explicitKey->bytes, "an explicit key of some length");
  // Relies on a umask such as 022, under which the file just written gets mode 0644 and is
  // readable by others.
  EXPECT_FALSE(warning.empty());
  write("env.key", "the key named by the environment");
  ::setenv("MATCHPROOF_FINGERPRINT_KEY_FILE", (dir_ / "env.key").c_str(), 1);
  warning.clear();
  // The per-user key made above is still in place, so getting this one shows that the variable
  // goes before it.
  EXPECT_EQ(loadFingerprintKey("", error, warning)->bytes, "the key named by the environment");
  ::unsetenv("MATCHPROOF_FINGERPRINT_KEY_FILE");
  write("short.key", "short");
  EXPECT_FALSE(loadFingerprintKey((dir_ / "short.key").string(), error, warning));
  EXPECT_NE(error.find("shorter than"), std::string::npos) << error;
  EXPECT_FALSE(loadFingerprintKey((dir_ / "missing.key").string(), error, warning));
  ::unsetenv("XDG_CONFIG_HOME");
#endif
}

using Walk = TempDir;

// Returns the display paths in the order the walk hands them over, which is what the tests
// compare. Paths with problems go to `errors` if it is given and are dropped otherwise.
std::vector<std::string> walked(const std::vector<std::string>& roots, bool follow,
                                std::vector<std::string>* errors = nullptr) {
  std::vector<std::string> files;
  WalkOptions options;
  options.followSymlinks = follow;
  // Both callbacks write to locals by reference, so this helper depends on walkInputs having made
  // its calls by the time it returns.
  walkInputs(
      roots, options,
      [&](InputFile&& file) {
        files.push_back(file.display);
        return true;
      },
      [&](const std::string& path, const std::string&) {
        if (errors != nullptr) errors->push_back(path);
      });
  return files;
}

TEST_F(Walk, StableDepthFirstOrderByName) {
  for (const char* name : {"b.txt", "a/z.txt", "a/b/c.txt", "A.txt", "c/d.txt", "a/a.txt"}) {
    write(name, "x");
  }
  const std::string root = dir_.string();
  // Names compare by byte value, so "A.txt" (0x41) comes before "a" (0x61) whatever the locale. A
  // directory is walked at its own place among its siblings: all of "a" comes before "b.txt", and
  // inside it "b/c.txt" falls between "a.txt" and "z.txt".
  EXPECT_EQ(walked({root}, false),
            (std::vector<std::string>{root + "/A.txt", root + "/a/a.txt", root + "/a/b/c.txt",
                                      root + "/a/z.txt", root + "/b.txt", root + "/c/d.txt"}));
  // Paths keep the order given; "-" is standard input.
  EXPECT_EQ(walked({root + "/c", "-", root + "/b.txt"}, false),
            (std::vector<std::string>{root + "/c/d.txt", "-", root + "/b.txt"}));
}

TEST_F(Walk, LinksInsideDirectoriesAreFollowedOnlyWhenAsked) {
#if !defined(_WIN32)
  write("real/file.txt", "x");
  write("tree/own.txt", "x");
  fs::create_symlink(dir_ / "real" / "file.txt", dir_ / "tree" / "link.txt");
  fs::create_directory_symlink(dir_ / "real", dir_ / "tree" / "linkdir");
  fs::create_directory_symlink(dir_ / "tree", dir_ / "tree" / "loop");
  const std::string tree = (dir_ / "tree").string();
  // Links that are not followed are left out of the list, whether they point to a file or to a
  // directory.
  EXPECT_EQ(walked({tree}, false), (std::vector<std::string>{tree + "/own.txt"}));
  // real/file.txt is listed twice, under each link that leads to it, and with the link's path
  // instead of the target's. "loop" points back at the tree and adds nothing; entering it would
  // list the same files again without end.
  EXPECT_EQ(walked({tree}, true),
            (std::vector<std::string>{tree + "/link.txt", tree + "/linkdir/file.txt",
                                      tree + "/own.txt"}));
  // A link named on the command line is followed.
  EXPECT_EQ(walked({tree + "/link.txt"}, false), (std::vector<std::string>{tree + "/link.txt"}));
#endif
}

TEST_F(Walk, ProblemsAreReportedAndTheWalkGoesOn) {
  write("ok.txt", "x");
  std::vector<std::string> errors;
  const std::string missing = (dir_ / "missing").string();
  // The bad path comes first, so finding ok.txt shows that the walk went on after the error.
  EXPECT_EQ(walked({missing, (dir_ / "ok.txt").string()}, false, &errors),
            (std::vector<std::string>{(dir_ / "ok.txt").string()}));
  EXPECT_EQ(errors, (std::vector<std::string>{missing}));
}

using Mapping = TempDir;

// A regular file as the walk lists it: its path and its size then.
InputFile listed(const fs::path& path) {
  InputFile input;
  input.path = path;
  input.display = path.string();
  std::error_code error;
  input.size = fs::file_size(path, error);
  return input;
}

TEST_F(Mapping, AFileTruncatedUnderTheMappingReadsAsZerosAndIsReported) {
#if !defined(_WIN32)
  MappedFile::installTruncationGuard();
  const std::string text(3 * 65536 + 100, '7');
  write("grow.log", text);
  MappedFile file;
  std::string error;
  ASSERT_TRUE(file.open(listed(dir_ / "grow.log"), error)) << error;
  ASSERT_EQ(file.size(), text.size());
  EXPECT_EQ(std::string(file.data(), file.size()), text);
  EXPECT_FALSE(file.shrunk());
  fs::resize_file(dir_ / "grow.log", 100);
  // Past the new end the pages are gone: without the guard this read ends the process.
  std::size_t sevens = 0;
  for (std::size_t i = 0; i < file.size(); ++i) sevens += file.data()[i] == '7';
  EXPECT_LT(sevens, text.size());
  EXPECT_EQ(file.data()[file.size() - 1], '\0');
  EXPECT_TRUE(file.shrunk());
  // Missing files fail with a reason; empty ones are read instead of mapped.
  MappedFile missing;
  EXPECT_FALSE(missing.open(listed(dir_ / "missing.log"), error));
  EXPECT_FALSE(error.empty());
  write("empty.log", "");
  MappedFile empty;
  error.clear();
  EXPECT_FALSE(empty.open(listed(dir_ / "empty.log"), error));
  EXPECT_TRUE(error.empty());
#endif
}

TEST_F(Mapping, ReleasedPagesReadTheSameAgain) {
#if !defined(_WIN32)
  // A piece releases its blocks when done; a neighbour's overlap may read them again.
  std::string text;
  for (int i = 0; text.size() < (std::size_t{9} << 20); ++i) text += std::to_string(i) + " ";
  write("pieces.log", text);
  MappedFile file;
  std::string error;
  ASSERT_TRUE(file.open(listed(dir_ / "pieces.log"), error)) << error;
  const std::uint64_t mib = 1 << 20;
  for (const auto& [from, to] : std::vector<std::pair<std::uint64_t, std::uint64_t>>{
           {0, 1}, {100, 3 * mib}, {3 * mib, 5 * mib + 7}, {7 * mib + 1, text.size() + 99}}) {
    file.release(from, to);
    EXPECT_EQ(std::string(file.data(), file.size()), text) << from << " " << to;
  }
#endif
}

using Reading = TempDir;

// A listed file read whole: as far as its size when opened, the note when it came up shorter
// than that, and the limit on what it grew since the walk.
TEST_F(Reading, AFileIsReadToItsSizeAtOpenAndChangesAreNoted) {
  const std::string text(300000, 'x');
  struct Case {
    const char* what;
    std::uint64_t listedSize;  // what the walk recorded
    std::function<void(const fs::path&)> afterOpen;
    std::size_t read;  // bytes read
    std::string note;
  };
  auto cut = [](const fs::path& path) { fs::resize_file(path, 1000); };
  auto append = [](const fs::path& path) {
    std::ofstream(path, std::ios::binary | std::ios::app) << "more";
  };
  const std::uint64_t small = 1000;  // listed far smaller than it is now
  const Case cases[] = {
      {"unchanged", text.size(), {}, text.size(), ""},
      {"cut shorter after the open", text.size(), cut, 1000, kShrankNote},
      {"appended to after the open", text.size(), append, text.size(), ""},
      {"shrank before the open", text.size() + 5000, {}, text.size(), ""},
  };
  for (const Case& c : cases) {
    write("f.log", text);
    InputFile input = listed(dir_ / "f.log");
    input.size = c.listedSize;
    InputSource source;
    std::string error;
    ASSERT_TRUE(source.open(input, error)) << c.what << ": " << error;
    if (c.afterOpen) c.afterOpen(dir_ / "f.log");
    std::string out;
    EXPECT_EQ(readWhole(source, input, out), c.note) << c.what;
    EXPECT_EQ(out.size(), c.read) << c.what;
    EXPECT_EQ(out, text.substr(0, c.read)) << c.what;
  }
  // Grown past the allowance since the walk: read to the limit, and said so.
  const std::string large(kGrowthAllowance + 4096, 'y');
  write("grown.log", large);
  InputFile input = listed(dir_ / "grown.log");
  input.size = small;
  InputSource source;
  std::string error;
  ASSERT_TRUE(source.open(input, error)) << error;
  std::string out;
  EXPECT_EQ(readWhole(source, input, out), grewNote(input, large.size(), small + kGrowthAllowance));
  EXPECT_EQ(out.size(), small + kGrowthAllowance);
}

TEST_F(Reading, AListedFileThatIsNoLongerRegularIsRefusedAtOnce) {
#if !defined(_WIN32)
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    bool followLink;
    const char* error;
  };
  const Case cases[] = {
      {"a named pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, false,
       "it was listed as a regular file and is now a named pipe; skipped"},
      {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, false,
       "it was listed as a regular file and is now a symbolic link, which is not followed "
       "without --follow-symlinks; skipped"},
      {"a followed link to /dev/zero",
       [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, true,
       "it was listed as a regular file and is now a character device; skipped"},
      {"a directory", [](const fs::path& p) { fs::create_directory(p); }, false,
       "it was listed as a regular file and is now a directory; skipped"},
  };
  for (const Case& c : cases) {
    write("f.log", "card 4111 1111 1111 1111\n");
    InputFile input = listed(dir_ / "f.log");
    input.followLink = c.followLink;
    fs::remove(dir_ / "f.log");
    c.make(dir_ / "f.log");
    InputSource source;
    std::string error;
    EXPECT_FALSE(source.open(input, error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    MappedFile mapped;
    error.clear();
    EXPECT_FALSE(mapped.open(input, error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    fs::remove_all(dir_ / "f.log");
  }
  // What the user named as a stream is read as one: a pipe with a writer, to its end.
  ASSERT_EQ(::mkfifo((dir_ / "named").c_str(), 0600), 0);
  std::thread writer([&] { std::ofstream(dir_ / "named") << "through the pipe"; });
  InputFile named;
  named.path = dir_ / "named";
  named.regular = false;
  InputSource source;
  std::string error;
  ASSERT_TRUE(source.open(named, error)) << error;
  std::string out;
  EXPECT_EQ(readWhole(source, named, out), "");
  writer.join();
  EXPECT_EQ(out, "through the pipe");
#endif
}

TEST(TextPosition, NewlineCountsAgreeWithAPlainCountAtEveryAlignment) {
  std::string text;
  // Two periods, 7 and 97, keep the newlines from falling at the same place in every vector.
  for (int i = 0; i < 20000; ++i) text.push_back(i % 7 == 0 || i % 97 == 0 ? '\n' : 'x');
  for (std::size_t begin : {0u, 1u, 5u, 31u, 33u}) {
    // The ends leave tails of different lengths after the last full vector, and begin + 40 gives a
    // range of only a vector or two.
    for (std::size_t end : {text.size(), text.size() - 1, text.size() - 17, begin + 40}) {
      EXPECT_EQ(
          countNewlines(text.data() + begin, text.data() + end),
          static_cast<std::uint64_t>(std::count(text.begin() + static_cast<long>(begin),
                                                text.begin() + static_cast<long>(end), '\n')));
    }
  }
  // Runs of newlines longer than a SIMD lane can count (255 vector steps of 16 to 128 bytes).
  for (const std::size_t run : {10000u, 100000u, 100000u + 127u}) {
    const std::string lines(run, '\n');
    EXPECT_EQ(countNewlines(lines.data(), lines.data() + lines.size()), run);
  }
}

TEST(TextPosition, CharactersAndLineStartsAgreeWithAPlainWalkAtEveryAlignment) {
  // Two-, three- and four-byte characters and newlines at irregular places.
  std::string text;
  for (int i = 0; text.size() < 300; ++i) {
    text += i % 5 == 0    ? "\xC3\xA9"
            : i % 7 == 0  ? "\xE2\x82\xAC"
            : i % 11 == 0 ? "\xF0\x9F\x98\x80"
                          : "x";
    if (i % 13 == 0) text += '\n';
  }
  // Forty starts cover every alignment within a 32-byte vector, and some of them fall inside a
  // character.
  for (std::size_t begin = 0; begin < 40; ++begin) {
    // Begins with the empty range, for which the count is 0 and the line start is `begin` itself.
    for (std::size_t end = begin; end <= text.size(); end += 7) {
      std::uint64_t characters = 0;
      // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so E2 82 AC counts
      // once, for its E2. A character cut by `begin` is not counted, and one cut by `end` is.
      for (std::size_t k = begin; k < end; ++k)
        characters += (static_cast<unsigned char>(text[k]) & 0xC0) != 0x80;
      // Walks back to just after the last newline, or to `begin` when the range has none.
      std::size_t lineStart = end;
      while (lineStart > begin && text[lineStart - 1] != '\n') --lineStart;
      EXPECT_EQ(countCharacters(text.data() + begin, text.data() + end), characters);
      EXPECT_EQ(afterLastNewline(text.data() + begin, text.data() + end), text.data() + lineStart);
    }
  }
  // Past a byte lane's limit (255 vector steps): 8000 two-byte characters.
  std::string accents;
  // 16000 bytes are 1000 steps of 16, well past 255.
  for (int i = 0; i < 8000; ++i) accents += "\xC3\xA9";
  EXPECT_EQ(countCharacters(accents.data(), accents.data() + accents.size()), 8000u);
  // Seven units but six characters, as the emoji takes units 2 and 3. The last newline is unit 5,
  // so its line starts at 6. Units 2 to 4 hold no newline, and the answer for them is the start of
  // the range.
  const std::u16string units = u"a\n\U0001F600b\nc";
  EXPECT_EQ(countCharacters(units.data(), units.data() + units.size()), 6u);
  EXPECT_EQ(afterLastNewline(units.data(), units.data() + units.size()), units.data() + 6);
  EXPECT_EQ(afterLastNewline(units.data() + 2, units.data() + 5), units.data() + 2);
}

// Lines count from 0 and columns from 1. The literal is split before "d" because a hex escape
// would take that letter as another digit.
TEST(TextPosition, LinesAndColumnsInCharacters) {
  // "é" is two bytes and one character; "€" three bytes.
  const std::string text =
      "ab\nc\xc3\xa9"
      "d 12\n\n\xe2\x82\xac 34 56";
  PositionTracker<char> position(text.data(), 0);
  struct Case {
    std::size_t offset;
    std::uint64_t line, column;
  };
  for (const Case& c : {Case{0, 0, 1}, Case{1, 0, 2}, Case{3, 1, 1}, Case{8, 1, 5}, Case{12, 3, 1},
                        Case{16, 3, 3}, Case{19, 3, 6}}) {
    position.advanceTo(c.offset);
    EXPECT_EQ(position.line(), c.line) << c.offset;
    EXPECT_EQ(position.column(), c.column) << c.offset;
  }
  // A character beyond U+FFFF is two UTF-16 units and one column.
  const std::u16string units = u"x\n\U0001F600 7";
  PositionTracker<char16_t> wide(units.data(), 0);
  // The offset counts UTF-16 units, not bytes: unit 5 is the "7", after the emoji in column 1 and
  // the space in column 2.
  wide.advanceTo(5);
  EXPECT_EQ(wide.line(), 1u);
  EXPECT_EQ(wide.column(), 3u);
}

Report makeReport(OutputFormat format, const FingerprintKey* key = nullptr) {
  Report::Options options;
  options.format = format;
  options.key = key;
  // A finding names its validator by its index in this list. The second name contains quotes so
  // that the output has to escape them.
  options.validators = {{"luhn10", "Luhn10", "{D6E56390-59D0-4D06-8A27-9A729CB9A2AB}"},
                        {"iban", "IBAN \"quoted\"", "{9EDD93F2-D899-4d41-8DCE-0DF6ECAE3030}"}};
  options.rules = {0, 1};
  return Report(std::move(options));
}

// The line is counted from 0 and the column from 1, as the position tracker gives them. `value` is
// the text as found and `shown` its masked form; the length of 19 is that of the value, 16 digits
// and 3 spaces.
FindingRecord sampleFinding() {
  FindingRecord f;
  f.offset = 120;
  f.length = 19;
  f.line = 2;
  f.column = 7;
  f.validator = 0;
  f.confidence = MATCHPROOF_CONFIDENCE_HIGH;
  f.score = 4.25;
  f.flags = MATCHPROOF_FINDING_EXAMPLE;
  f.context = "card";
  f.value = "4111 1111 1111 1111";
  f.shown = "4111 11** **** 1111";
  return f;
}

// Puts the formatted findings out as the writer does, with `lineBase` added.
std::string fill(const FormattedFindings& formatted, std::uint64_t lineBase) {
  std::string out;
  std::size_t at = 0;
  for (const auto& item : formatted.items) {
    out.append(formatted.text, at, item.lineAt - at);
    out += std::to_string(lineBase + item.line + 1);
    out.append(formatted.text, item.lineAt, item.end - item.lineAt);
    at = item.end;
  }
  return out;
}

TEST(Report, JsonLinesCarryExactlyTheDocumentedKeys) {
  const Report report = makeReport(OutputFormat::jsonl);
  FormattedFindings formatted;
  FindingRecord f = sampleFinding();
  // The path has quotes and a control character, both of which JSON requires to be escaped.
  report.format(f, makeReportFile("logs/\"odd\" name\x01.log", false), formatted);
  f.validator = 1;
  // Without a context the key stays in the line with the value null, so the set of keys does not
  // change from finding to finding.
  f.context = nullptr;
  f.flags = 0;
  f.line = 5;
  f.shown = "caf\xc3\xa9";
  report.format(f, makeReportFile("-", true), formatted);
  const std::string out = fill(formatted, 10);
  const auto newline = out.find('\n');
  ASSERT_NE(newline, std::string::npos);
  ASSERT_EQ(out.back(), '\n');
  const auto first = nlohmann::json::parse(out.substr(0, newline));
  // Parses all that is left after the first line. The final newline is allowed as white space, but
  // a third record would make the parser throw.
  const auto second = nlohmann::json::parse(out.substr(newline + 1));
  std::vector<std::string> keys;
  for (const auto& [key, value] : first.items()) keys.push_back(key);
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"column", "confidence", "context", "example", "guid",
                                            "length", "line", "name", "offset", "path", "score",
                                            "validator", "value"}));
  EXPECT_EQ(first["path"], "logs/\"odd\" name\x01.log");
  EXPECT_EQ(first["line"], 13);
  EXPECT_EQ(first["column"], 7);
  EXPECT_EQ(first["offset"], 120);
  EXPECT_EQ(first["length"], 19);
  EXPECT_EQ(first["validator"], "luhn10");
  EXPECT_EQ(first["name"], "Luhn10");
  EXPECT_EQ(first["guid"], "{D6E56390-59D0-4D06-8A27-9A729CB9A2AB}");
  EXPECT_EQ(first["confidence"], "high");
  // 4.25 is exact in binary, so comparing with == is sound.
  EXPECT_EQ(first["score"], 4.25);
  EXPECT_EQ(first["context"], "card");
  EXPECT_EQ(first["example"], true);
  // The masked form is what gets printed, although the record also carries the full number.
  EXPECT_EQ(first["value"], "4111 11** **** 1111");
  EXPECT_EQ(second["path"], "-");
  EXPECT_EQ(second["line"], 16);
  EXPECT_EQ(second["name"], "IBAN \"quoted\"");
  EXPECT_TRUE(second["context"].is_null());
  EXPECT_EQ(second["example"], false);
  EXPECT_EQ(second["value"], "caf\xc3\xa9");
}

TEST(Report, HumanLinesWithAndWithoutColour) {
  FormattedFindings plain;
  // The report and the finding are temporaries, gone before fill reads the result, so the
  // formatted findings may not point into either.
  makeReport(OutputFormat::human).format(sampleFinding(), makeReportFile("a.log", false), plain);
  EXPECT_EQ(fill(plain, 0), "a.log:3:7: luhn10 (high) 4111 11** **** 1111 [example]\n");
  Report::Options options;
  options.format = OutputFormat::human;
  options.color = true;
  options.validators = {{"luhn10", "Luhn10", "{D6E56390-59D0-4D06-8A27-9A729CB9A2AB}"}};
  FormattedFindings coloured;
  Report(options).format(sampleFinding(), makeReportFile("a.log", false), coloured);
  const std::string out = fill(coloured, 0);
  EXPECT_NE(out.find("\x1b["), std::string::npos);
  std::string stripped;
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Skips from the escape byte to the "m" that ends a colour sequence; the loop's own ++i then
    // steps over the "m".
    if (out[i] == '\x1b') {
      while (out[i] != 'm') ++i;
      continue;
    }
    stripped.push_back(out[i]);
  }
  // Colour may add escape sequences and nothing else, and the line number has to land in the same
  // place among them.
  EXPECT_EQ(stripped, fill(plain, 0));
}

// A control of bidirectional text in a file name would reorder the line a terminal shows
// (U+202E turns "invoice\u202Egol.exe" into "invoiceexe.log"); the human format shows each
// byte of one as \xHH, as it does for other control characters, and leaves the characters
// around those ranges, and text that merely starts like them, as they are.
TEST(Report, HumanLinesEscapeTheControlsOfBidirectionalText) {
  const Report report = makeReport(OutputFormat::human);
  struct Case {
    std::string name, shown;
  };
  const std::vector<Case> cases = {
      {"invoice\xe2\x80\xaegol.exe", "invoice\\xe2\\x80\\xaegol.exe"},  // U+202E
      {"a\xe2\x80\xaaz", "a\\xe2\\x80\\xaaz"},                          // U+202A
      {"a\xe2\x80\xabz", "a\\xe2\\x80\\xabz"},                          // U+202B
      {"a\xe2\x80\xacz", "a\\xe2\\x80\\xacz"},                          // U+202C
      {"a\xe2\x80\xadz", "a\\xe2\\x80\\xadz"},                          // U+202D
      {"a\xe2\x81\xa6z", "a\\xe2\\x81\\xa6z"},                          // U+2066
      {"a\xe2\x81\xa7z", "a\\xe2\\x81\\xa7z"},                          // U+2067
      {"a\xe2\x81\xa8z", "a\\xe2\\x81\\xa8z"},                          // U+2068
      {"a\xe2\x81\xa9z", "a\\xe2\\x81\\xa9z"},                          // U+2069
      {"a\xe2\x80\x8ez", "a\\xe2\\x80\\x8ez"},                          // U+200E
      {"a\xe2\x80\x8fz", "a\\xe2\\x80\\x8fz"},                          // U+200F
      {"a\xd8\x9cz", "a\\xd8\\x9cz"},                                   // U+061C
      {"\xe2\x80\xae\xe2\x81\xa6", "\\xe2\\x80\\xae\\xe2\\x81\\xa6"},   // two in a row
      // Neighbours and look-alikes stay as they are.
      {"a\xe2\x80\x8dz", "a\xe2\x80\x8dz"},  // U+200D, zero-width joiner
      {"a\xe2\x80\x90z", "a\xe2\x80\x90z"},  // U+2010, hyphen
      {"a\xe2\x80\xa9z", "a\xe2\x80\xa9z"},  // U+2029, next to U+202A
      {"a\xe2\x80\xafz", "a\xe2\x80\xafz"},  // U+202F, next to U+202E
      {"a\xe2\x81\xa5z", "a\xe2\x81\xa5z"},  // U+2065, next to U+2066
      {"a\xe2\x81\xaaz", "a\xe2\x81\xaaz"},  // U+206A, next to U+2069
      {"a\xd8\x9bz", "a\xd8\x9bz"},          // U+061B, Arabic semicolon
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      // A truncated sequence is bytes that are not UTF-8, escaped one by one.
      {"a\xe2\x80", "a\\xe2\\x80"},
  };
  for (const Case& c : cases) {
    FormattedFindings formatted;
    FindingRecord f = sampleFinding();
    f.shown = c.name;  // the value goes through the same escaping
    report.format(f, makeReportFile(c.name, false), formatted);
    EXPECT_EQ(fill(formatted, 0), c.shown + ":3:7: luhn10 (high) " + c.shown + " [example]\n")
        << c.shown;
  }
}

// A scan that stopped still closes its SARIF document, as a failed invocation that says why;
// the constant end used when even that cannot be made is a valid end too.
TEST(Report, SarifOfAStoppedScanIsAFailedInvocation) {
  FingerprintKey key{};
  const Report report = makeReport(OutputFormat::sarif, &key);
  FormattedFindings formatted;
  report.format(sampleFinding(), makeReportFile("a.log", false), formatted);
  const std::string body = report.header() + fill(formatted, 0);
  const std::vector<std::pair<std::string, std::string>> errors = {{"b.log", "Permission denied"}};
  for (const std::string& end : {report.footer(true, errors, {}, "out of memory"),
                                 std::string(Report::outOfMemoryFooter())}) {
    ASSERT_TRUE(nlohmann::json::accept(body + end)) << end;
    const auto sarif = nlohmann::json::parse(body + end);
    EXPECT_EQ(sarif["runs"][0]["results"].size(), 1u);
    const auto& invocation = sarif["runs"][0]["invocations"][0];
    EXPECT_EQ(invocation["executionSuccessful"], false);
    EXPECT_EQ(invocation["toolExecutionNotifications"].back()["message"]["text"],
              "the scan stopped: out of memory; the results are incomplete");
  }
  const auto whole = nlohmann::json::parse(body + report.footer(true, {}));
  EXPECT_EQ(whole["runs"][0]["invocations"][0]["executionSuccessful"], true);
}

TEST(Report, SarifUrisArePercentEncodedAndStandardInputHasNone) {
  // The percent sign is encoded too, as %25, or a reader would take it for the start of an escape.
  // The slash stays as it is, and a relative path gets no scheme, unlike the absolute one below.
  EXPECT_EQ(makeReportFile("dir/a b%.log", false).uriJson, R"("uri":"dir/a%20b%25.log")");
  EXPECT_EQ(makeReportFile("/abs/x.log", false).uriJson, R"("uri":"file:///abs/x.log")");
  EXPECT_EQ(makeReportFile("-", true).uriJson, R"("description":{"text":"standard input"})");
}

}  // namespace
