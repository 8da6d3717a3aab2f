// SPDX-License-Identifier: Apache-2.0
// Runs `matchproof scan` as a user does: exit codes, the JSON Lines output parsed, values
// masked and shown, inputs as files, directories, standard input and UTF-16, binary and
// unreadable files, links, a failing output, and the same output for any number of threads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Scan : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("matchproof-scan-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "io");
    sample_ = slurp(MATCHPROOF_SAMPLE);
    ASSERT_FALSE(sample_.empty());
  }
  void TearDown() override {
    std::error_code ignored;
    if (fs::exists(dir_ / "in" / "locked.log")) {
      fs::permissions(dir_ / "in" / "locked.log", fs::perms::owner_all, ignored);
    }
    fs::remove_all(dir_);
  }

  fs::path write(const std::string& relative, const std::string& text) {
    const fs::path path = dir_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // Runs `matchproof scan ARGS` in the test's directory, with `input` on standard input.
  Outcome scan(const std::string& args, const std::string& input = "",
               const std::string& redirect = "", const std::string& runAs = "") {
    const fs::path io = dir_ / "io";
    std::ofstream(io / "stdin", std::ios::binary) << input;
    const std::string out = redirect.empty() ? "'" + (io / "stdout").string() + "'" : redirect;
    const std::string command = "cd '" + dir_.string() + "' && " + runAs + " '" + cli_.string() +
                                "' scan " + args + " <'" + (io / "stdin").string() + "' >" + out +
                                " 2>'" + (io / "stderr").string() + "'";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(io / "stdout"), slurp(io / "stderr")};
  }

  static std::vector<json> lines(const std::string& out) {
    std::vector<json> parsed;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) parsed.push_back(json::parse(line));
    return parsed;
  }

  fs::path dir_;
  std::string sample_;
  fs::path cli_ = MATCHPROOF_CLI;  // the tool that scan() runs
};

// What a finding is, apart from where: compared across encodings and inputs.
std::string identity(const json& f) {
  return f["validator"].get<std::string>() + " " + f["value"].get<std::string>() + " " +
         std::to_string(f["line"].get<int>()) + ":" + std::to_string(f["column"].get<int>()) + " " +
         f["confidence"].get<std::string>();
}

TEST_F(Scan, JsonLinesHaveExactlyTheDocumentedKeysAndPointAtTheValue) {
  write("sample.log", sample_);
  const Outcome run = scan("--format jsonl --show-values sample.log");
  ASSERT_EQ(run.status, 1) << run.err;
  const auto findings = lines(run.out);
  ASSERT_GE(findings.size(), 4u) << run.out;
  const std::vector<std::string> keys = {"column", "confidence", "context", "example", "guid",
                                         "length", "line",       "name",    "offset",  "path",
                                         "score",  "validator",  "value"};
  for (const json& f : findings) {
    std::vector<std::string> got;
    for (const auto& [key, value] : f.items()) got.push_back(key);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, keys) << f.dump();
    EXPECT_EQ(f["path"], "sample.log");
    const auto offset = f["offset"].get<std::size_t>();
    const auto length = f["length"].get<std::size_t>();
    EXPECT_EQ(sample_.substr(offset, length), f["value"].get<std::string>());
    // Line and column, counted here from the offset (the sample is ASCII).
    const std::string before = sample_.substr(0, offset);
    const auto lineStart = before.rfind('\n');
    EXPECT_EQ(f["line"], std::count(before.begin(), before.end(), '\n') + 1);
    EXPECT_EQ(f["column"], offset - (lineStart == std::string::npos ? 0 : lineStart + 1) + 1);
    EXPECT_TRUE(f["confidence"] == "high" || f["confidence"] == "medium") << f.dump();
    EXPECT_TRUE(f["context"].is_null() || f["context"].is_string());
    EXPECT_TRUE(f["example"].is_boolean());
    EXPECT_TRUE(f["score"].is_number());
    EXPECT_EQ(f["guid"].get<std::string>().front(), '{');
  }
  // The card with the wrong check digit is no finding.
  EXPECT_EQ(run.out.find("8033"), std::string::npos);
}

TEST_F(Scan, ValuesAreMaskedUnlessAsked) {
  write("sample.log", sample_);
  const auto masked = lines(scan("--format jsonl sample.log").out);
  const auto shown = lines(scan("--format jsonl --show-values sample.log").out);
  ASSERT_EQ(masked.size(), shown.size());
  for (std::size_t i = 0; i < masked.size(); ++i) {
    const std::string m = masked[i]["value"], s = shown[i]["value"];
    EXPECT_NE(m, s);
    EXPECT_EQ(m.size(), s.size()) << "format-preserving: " << m << " for " << s;
    EXPECT_NE(m.find('*'), std::string::npos);
    for (std::size_t c = 0; c < s.size(); ++c) {
      if (m[c] != '*') {
        EXPECT_EQ(m[c], s[c]) << m << " for " << s;
      }
    }
  }
}

TEST_F(Scan, ExitStatusZeroOneTwo) {
  write("clean.log", "2026-12-01 INFO nothing here but version 4.12.3 and 129.90 EUR\n");
  write("sample.log", sample_);
  EXPECT_EQ(scan("clean.log").status, 0);
  EXPECT_EQ(scan("sample.log").status, 1);
  EXPECT_EQ(scan("--format nonsense sample.log").status, 2);
  EXPECT_EQ(scan("--validators no-such-one sample.log").status, 2);
  // A missing input is reported, the others are still scanned, and the status is 2.
  const Outcome missing = scan("--format jsonl missing.log sample.log");
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("missing.log"), std::string::npos) << missing.err;
  EXPECT_FALSE(lines(missing.out).empty());
}

TEST_F(Scan, ValidatorsAndMinimumConfidenceSelect) {
  write("sample.log", sample_);
  const auto all = lines(scan("--format jsonl sample.log").out);
  const auto cards = lines(scan("--format jsonl --validators luhn10,IBAN sample.log").out);
  ASSERT_FALSE(cards.empty());
  for (const json& f : cards) EXPECT_TRUE(f["validator"] == "luhn10" || f["validator"] == "iban");
  EXPECT_LT(cards.size(), all.size());
  const auto high = lines(scan("--format jsonl --min-confidence high sample.log").out);
  for (const json& f : high) EXPECT_EQ(f["confidence"], "high");
  const auto low = lines(scan("--format jsonl --min-confidence low sample.log").out);
  EXPECT_GE(low.size(), all.size());
  EXPECT_GE(lines(scan("--format jsonl --all-matches sample.log").out).size(), all.size());
}

TEST_F(Scan, SameOutputForAnyNumberOfThreadsAndForStandardInput) {
  // A directory of small files and one file large enough to be cut into pieces.
  std::string big;
  const int repeats = 60000 / static_cast<int>(std::count(sample_.begin(), sample_.end(), '\n'));
  for (int i = 0; i < repeats; ++i) big += sample_;
  ASSERT_GT(big.size(), std::size_t{5} << 20);
  write("tree/big.log", big);
  for (int i = 0; i < 40; ++i)
    write("tree/d" + std::to_string(i % 5) + "/f" + std::to_string(i) + ".log", sample_);
  const Outcome one = scan("--format jsonl -j 1 tree");
  const Outcome eight = scan("--format jsonl -j 8 tree");
  ASSERT_EQ(one.status, 1) << one.err;
  EXPECT_EQ(one.out, eight.out);

  // Every copy of the sample in the large file gives the sample's findings, on the lines
  // of that copy: nothing lost or doubled at the cuts.
  write("sample.log", sample_);
  const auto single = lines(scan("--format jsonl sample.log").out);
  const auto pieces = lines(scan("--format jsonl -j 8 tree/big.log").out);
  ASSERT_EQ(pieces.size(), single.size() * static_cast<std::size_t>(repeats));
  const auto sampleLines = std::count(sample_.begin(), sample_.end(), '\n');
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    json expected = single[i % single.size()];
    const auto copy = static_cast<long>(i / single.size());
    expected["line"] = expected["line"].get<long>() + copy * sampleLines;
    expected["offset"] =
        expected["offset"].get<std::size_t>() + static_cast<std::size_t>(copy) * sample_.size();
    expected["path"] = "tree/big.log";
    ASSERT_EQ(pieces[i], expected) << "finding " << i;
  }
  // The same text on standard input, read as a stream and cut the same way.
  const Outcome piped = scan("--format jsonl -j 4 -", big);
  const auto streamed = lines(piped.out);
  ASSERT_EQ(streamed.size(), pieces.size());
  for (std::size_t i = 0; i < streamed.size(); ++i) {
    json expected = pieces[i];
    expected["path"] = "-";
    ASSERT_EQ(streamed[i], expected) << "finding " << i;
  }
}

std::string utf16(const std::string& ascii, bool little) {
  std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
  for (char c : ascii) {
    out.push_back(little ? c : '\0');
    out.push_back(little ? '\0' : c);
  }
  return out;
}

TEST_F(Scan, Utf16FilesGiveTheFindingsOfTheirUtf8Text) {
  write("utf8.log", sample_);
  write("le.log", utf16(sample_, true));
  write("be.log", utf16(sample_, false));
  const auto expected = lines(scan("--format jsonl --show-values utf8.log").out);
  ASSERT_FALSE(expected.empty());
  for (const char* name : {"le.log", "be.log"}) {
    const auto got = lines(scan(std::string("--format jsonl --show-values ") + name).out);
    ASSERT_EQ(got.size(), expected.size()) << name;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(identity(got[i]), identity(expected[i])) << name;
      // Offsets and lengths in bytes of the file as stored: after the mark, two per character.
      EXPECT_EQ(got[i]["offset"], 2 + 2 * expected[i]["offset"].get<std::size_t>()) << name;
      EXPECT_EQ(got[i]["length"], 2 * expected[i]["length"].get<std::size_t>()) << name;
    }
  }
}

// Two bytes FF FE or FE FF before a UTF-8 text do not make it UTF-16: the text gives its
// findings, on the same lines and columns, two bytes further on; from a file, cut in pieces,
// without a mapping and from standard input.
TEST_F(Scan, AByteOrderMarkBeforeAUtf8TextHidesNothing) {
  write("plain.log", sample_);
  const auto expected = lines(scan("--format jsonl --show-values plain.log").out);
  ASSERT_EQ(expected.size(), 6u);
  for (const char* mark : {"\xFF\xFE", "\xFE\xFF"}) {
    write("export.log", mark + sample_);
    for (const std::string& how : {std::string("export.log"), std::string("--no-mmap export.log"),
                                   std::string("--piece-bytes 300 export.log"),
                                   std::string("--piece-bytes 300 -"), std::string("-")}) {
      const Outcome run =
          scan("--format jsonl --show-values -j 3 " + how, how.back() == '-' ? mark + sample_ : "");
      EXPECT_EQ(run.status, 1) << how << run.err;
      const auto got = lines(run.out);
      ASSERT_EQ(got.size(), expected.size()) << how;
      for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(identity(got[i]), identity(expected[i])) << how;
        EXPECT_EQ(got[i]["offset"], 2 + expected[i]["offset"].get<std::size_t>()) << how;
      }
    }
  }
}

// A 16-bit text cut into pieces (mapped, read as a stream, from standard input) gives the
// findings of the whole text, with their lines and columns: the sample in UTF-16, with long
// lines of two- and three-byte characters, and small pieces that put a cut near every finding.
TEST_F(Scan, Utf16CutInPiecesGivesTheFindingsOfTheWholeText) {
  std::string copy = sample_;
  std::replace(copy.begin(), copy.end(), '\n', ' ');
  std::u16string text;
  for (std::size_t n = 0; text.size() < 150'000; ++n) {
    text += u"\u00FC\u20AC ";
    text += std::u16string(copy.begin(), copy.end());
    if (n % 7 == 6) text += u'\n';
  }
  for (const bool little : {true, false}) {
    std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
    for (char16_t u : text) {
      const char lo = static_cast<char>(u & 0xFF);
      const char hi = static_cast<char>(u >> 8);
      bytes += little ? lo : hi;
      bytes += little ? hi : lo;
    }
    write("long.txt", bytes);
    const Outcome uncut = scan("--format jsonl -j 2 --piece-bytes 1099511627776 long.txt");
    ASSERT_EQ(uncut.status, 1) << uncut.err;
    const auto reference = lines(uncut.out);
    ASSERT_GT(reference.size(), 500u);
    for (const char* pieces : {"1021", "4099", "65537"}) {
      const std::string options = std::string("--format jsonl -j 3 --piece-bytes ") + pieces;
      for (const std::string& how :
           {std::string(" long.txt"), std::string(" --no-mmap long.txt"), std::string(" -")}) {
        const Outcome cut = scan(options + how, how == " -" ? bytes : "");
        ASSERT_EQ(cut.status, 1) << cut.err;
        auto found = lines(cut.out);
        ASSERT_EQ(found.size(), reference.size()) << options << how;
        for (std::size_t i = 0; i < found.size(); ++i) {
          found[i]["path"] = "long.txt";
          ASSERT_EQ(found[i], reference[i]) << options << how << " finding " << i;
        }
      }
    }
  }
}

TEST_F(Scan, BinaryFilesAreSkippedUnlessAsked) {
  write("in/data.bin", std::string("\x7f"
                                   "ELF\0\0\0",
                                   7) +
                           sample_);
  const Outcome skipped = scan("--format jsonl in");
  EXPECT_EQ(skipped.status, 0);
  EXPECT_EQ(skipped.out, "");
  EXPECT_NE(skipped.err.find("1 file skipped: 1 binary"), std::string::npos) << skipped.err;
  const Outcome scanned = scan("--format jsonl --binary in");
  EXPECT_EQ(scanned.status, 1);
  EXPECT_FALSE(lines(scanned.out).empty());
}

TEST_F(Scan, UnreadableFilesAndDirectoriesAreReportedSkippedAndGiveTwo) {
  // Root reads any file: run the scan as nobody then.
  std::string runAs;
  if (::geteuid() == 0) {
    if (std::system("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "root, no setpriv";
    runAs = "setpriv --reuid=65534 --regid=65534 --clear-groups";
  }
  write("in/a.log", sample_);
  write("in/locked.log", sample_);
  write("in/shut/inside.log", sample_);
  write("in/z.log", sample_);
  fs::permissions(dir_ / "in" / "locked.log", fs::perms::none);
  fs::permissions(dir_ / "in" / "shut", fs::perms::none);
  const Outcome run = scan("--format jsonl in", "", "", runAs);
  fs::permissions(dir_ / "in" / "shut", fs::perms::owner_all);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("in/locked.log: Permission denied"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("in/shut: Permission denied"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("2 files skipped: 2 unreadable"), std::string::npos) << run.err;
  const auto findings = lines(run.out);
  ASSERT_FALSE(findings.empty());
  EXPECT_EQ(findings.front()["path"], "in/a.log");
  EXPECT_EQ(findings.back()["path"], "in/z.log");
}

TEST_F(Scan, LinksInsideDirectoriesAreNotFollowedUnlessAsked) {
  write("elsewhere/sample.log", sample_);
  write("in/clean.log", "nothing\n");
  fs::create_symlink(dir_ / "elsewhere" / "sample.log", dir_ / "in" / "link.log");
  EXPECT_EQ(scan("in").status, 0);
  const Outcome followed = scan("--format jsonl --follow-symlinks in");
  EXPECT_EQ(followed.status, 1);
  EXPECT_EQ(lines(followed.out).front()["path"], "in/link.log");
}

TEST_F(Scan, AFailedWriteIsReportedAndGivesTwo) {
  write("sample.log", sample_);
  const Outcome run = scan("--format jsonl sample.log", "", "/dev/full");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("cannot write the output"), std::string::npos) << run.err;
}

TEST_F(Scan, HumanFormatIsOneLinePerFinding) {
  write("sample.log", sample_);
  const Outcome run = scan("--format human sample.log");
  ASSERT_EQ(run.status, 1);
  const auto findings = lines(scan("--format jsonl sample.log").out);
  std::string expected;
  for (const json& f : findings) {
    expected += "sample.log:" + std::to_string(f["line"].get<int>()) + ":" +
                std::to_string(f["column"].get<int>()) + ": " + f["validator"].get<std::string>() +
                " (" + f["confidence"].get<std::string>() + ") " + f["value"].get<std::string>() +
                (f["example"].get<bool>() ? " [example]" : "") + "\n";
  }
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << "no colour when not a terminal";

  // A file name cannot put control sequences on the terminal, in the output or a message.
  write("in/a\x1b[2Jb.log", sample_);
  const Outcome named = scan("--format human in 'no\x1b]0;such'");
  EXPECT_EQ(named.out.find('\x1b'), std::string::npos) << named.out;
  EXPECT_NE(named.out.find("in/a\\x1b[2Jb.log:"), std::string::npos) << named.out;
  EXPECT_EQ(named.err.find('\x1b'), std::string::npos) << named.err;
  EXPECT_NE(named.err.find("no\\x1b]0;such"), std::string::npos) << named.err;
}

// A line longer than a piece is cut where there is no newline; each number is still found
// once, as an uncut scan finds it, with its column in characters. The sample's lines joined
// by spaces (with two- and three-byte characters before each copy) make one long line; small
// pieces put a cut near every finding, and pieces of a few sizes move the cuts across them.
TEST_F(Scan, CutsInALongLineGiveTheFindingsOfAnUncutScan) {
  std::string copy = sample_;
  std::replace(copy.begin(), copy.end(), '\n', ' ');
  std::string oneLine;
  while (oneLine.size() < 300'000) oneLine += "\xC3\xBC\xE2\x82\xAC " + copy;
  // The same with a newline after every few copies: long lines, cut inside and at their ends.
  std::string longLines;
  for (std::size_t at = 0, n = 0; at < oneLine.size(); at += copy.size() + 6, ++n) {
    longLines += oneLine.substr(at, copy.size() + 6);
    if (n % 7 == 6) longLines += '\n';
  }
  for (const std::string* text : {&oneLine, &longLines}) {
    write("long.txt", *text);
    const Outcome uncut = scan("--format jsonl -j 2 --piece-bytes 1099511627776 long.txt");
    ASSERT_EQ(uncut.status, 1) << uncut.err;
    const auto reference = lines(uncut.out);
    ASSERT_GT(reference.size(), 1000u);
    // The uncut scan's columns are the characters before each finding on its line.
    for (const json& f : reference) {
      const auto offset = f["offset"].get<std::size_t>();
      const std::size_t lineStart = text->rfind('\n', offset) + 1;  // npos + 1 is 0
      std::size_t characters = 0;
      for (std::size_t i = lineStart; i < offset; ++i) {
        characters += (static_cast<unsigned char>((*text)[i]) & 0xC0) != 0x80;
      }
      ASSERT_EQ(f["column"].get<std::size_t>(), characters + 1) << f.dump();
      ASSERT_EQ(f["line"].get<std::size_t>(),
                1 + static_cast<std::size_t>(std::count(
                        text->begin(), text->begin() + static_cast<long>(offset), '\n')));
    }
    for (const char* pieces : {"509", "4099", "65537"}) {
      const std::string options = std::string("--format jsonl -j 3 --piece-bytes ") + pieces;
      // Mapped, read as a stream, and from standard input.
      for (const std::string& how :
           {std::string(" long.txt"), std::string(" --no-mmap long.txt"), std::string(" -")}) {
        const Outcome cut = scan(options + how, how == " -" ? *text : "");
        ASSERT_EQ(cut.status, 1) << cut.err;
        auto found = lines(cut.out);
        ASSERT_EQ(found.size(), reference.size()) << options << how;
        for (std::size_t i = 0; i < found.size(); ++i) {
          found[i]["path"] = "long.txt";
          ASSERT_EQ(found[i], reference[i]) << options << how << " finding " << i;
        }
      }
    }
  }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MATCHPROOF_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MATCHPROOF_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define MATCHPROOF_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MATCHPROOF_TSAN 1
#endif
#endif

// Memory does not grow with the findings of a line: a one-line JSON array of 1.2 million
// addresses (18 MB; about 1 GB when every finding of the line was held at once) is scanned
// within 500 MB of address space, from a file and from standard input, with every finding.
TEST_F(Scan, OneLineWithManyFindingsIsScannedInBoundedMemory) {
#ifdef MATCHPROOF_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#endif
  const std::string limit = "ulimit -v 500000 &&";
  // The yardstick: the limit leaves the tool room to work on a small input.
  write("sample.log", sample_);
  const Outcome small = scan("--format human -j 4 sample.log", "", "", limit);
  ASSERT_EQ(small.status, 1) << small.err;

  std::string text = "[";
  const std::size_t count = 1'200'000;
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) text += ',';
    text += "\"10." + std::to_string(i % 250) + "." + std::to_string(i / 250 % 250) + "." +
            std::to_string(i / 62'500 + 1) + "\"";
  }
  text += "]";
  write("export.json", text);
  for (const std::string& input : {std::string("export.json"), std::string("-")}) {
    const Outcome run = scan("--format human -j 4 --min-confidence low " + input,
                             input == "-" ? text : "", "", limit);
    ASSERT_EQ(run.status, 1) << input << ": " << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(static_cast<std::size_t>(std::count(run.out.begin(), run.out.end(), '\n')), count)
        << input;
    const std::string path = input == "-" ? "-" : "export.json";
    EXPECT_EQ(run.out.rfind(path + ":1:3: ip (", 0), 0u) << input;
    const std::size_t lastLine = run.out.rfind('\n', run.out.size() - 2) + 1;
    const std::string lastColumn = std::to_string(text.rfind("\"10.") + 2);
    EXPECT_EQ(run.out.rfind(path + ":1:" + lastColumn + ": ip (", lastLine), lastLine) << input;
  }
}

// A run of `matchproof scan ARGS` whose output the test reads at its own pace: while the test
// holds back, the scan soon waits on the full pipe, a bounded way into its inputs. The test can
// so change a file between two known points of a scan: after the walk listed it (output has
// come) and before a worker reads it (the scan is held far before it). Outside the sanitizers
// the run gets 1 GB of address space, so that a read that never ends fails quickly.
class HeldScan {
 public:
  HeldScan(const fs::path& dir, const std::vector<std::string>& args)
      : err_(dir / "io" / "held-err") {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[1], 1);
      const int err = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(err, 2);
      ::close(fds[0]);
      ::close(fds[1]);
      if (::chdir(dir.c_str()) != 0) ::_exit(127);
#ifndef MATCHPROOF_SANITIZED
      const rlimit limit{rlim_t{1} << 30, rlim_t{1} << 30};
      ::setrlimit(RLIMIT_AS, &limit);
#endif
      std::vector<std::string> words{MATCHPROOF_CLI, "scan"};
      words.insert(words.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (std::string& word : words) argv.push_back(word.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    out_ = fds[0];
  }
  ~HeldScan() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
  }

  // Reads until some output has come; false when none came within `seconds`.
  bool firstOutput(int seconds) {
    return readSome(seconds) > 0;
  }

  // Reads the rest and waits for the exit; false when the scan did not end within `seconds`
  // (it is then killed).
  bool finish(int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::seconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      const long got = readSome(static_cast<int>(left.count()));
      if (got == 0) break;
      if (got < 0) return false;
    }
    int raw = 0;
    ::waitpid(pid_, &raw, 0);
    reaped_ = true;
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    err = slurp(err_);
    if (WIFSIGNALED(raw)) err += "(killed by signal " + std::to_string(WTERMSIG(raw)) + ")";
    return true;
  }

  int status = -1;  // the exit status, -1 when a signal ended the scan (err then says which)
  std::string out;
  std::string err;

 private:
  // Bytes read (0 at the end of the output), or -1 when nothing came within `seconds`.
  long readSome(int seconds) {
    pollfd wait{out_, POLLIN, 0};
    if (::poll(&wait, 1, seconds * 1000) <= 0) return -1;
    char buffer[1 << 16];
    const ssize_t got = ::read(out_, buffer, sizeof buffer);
    if (got > 0) out.append(buffer, static_cast<std::size_t>(got));
    return got < 0 ? -1 : static_cast<long>(got);
  }

  fs::path err_;
  pid_t pid_ = -1;
  int out_ = -1;
  bool reaped_ = false;
};

// A listed file that becomes a named pipe or a link to /dev/zero before a worker opens it is
// skipped with a note (exit 2), and the scan ends: it neither waits for the pipe's writer nor
// reads the device, on either read path.
TEST_F(Scan, AListedFileSwappedForAPipeOrADeviceIsSkippedWithANote) {
  std::string text;
  for (int i = 0; i < 1500; ++i) text += "card 4111 1111 1111 1111\n";
  constexpr int kFiles = 48;
  auto name = [](int i) { return "tree/f" + std::to_string(10 + i) + ".log"; };
  const std::string last = name(kFiles - 1);
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::function<void(const fs::path&)> swap;
    const char* note;
  };
  auto pipe = [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); };
  auto zero = [](const fs::path& path) { fs::create_symlink("/dev/zero", path); };
  const Case cases[] = {
      {"a pipe, mapped", {}, pipe, "is now a named pipe; skipped"},
      {"a pipe, read", {"--no-mmap"}, pipe, "is now a named pipe; skipped"},
      {"a link to /dev/zero, mapped", {}, zero, "is now a symbolic link"},
      {"a link to /dev/zero, read", {"--no-mmap"}, zero, "is now a symbolic link"},
      {"a followed link to /dev/zero",
       {"--follow-symlinks", "--no-mmap"},
       zero,
       "is now a character device; skipped"},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir_ / "tree");
    for (int i = 0; i < kFiles; ++i) write(name(i), text);
    std::vector<std::string> args = c.args;
    for (const char* word : {"--format", "jsonl", "-j", "2", "tree"}) args.push_back(word);
    HeldScan run(dir_, args);
    ASSERT_TRUE(run.firstOutput(60)) << c.what;
    fs::remove(dir_ / last);
    c.swap(dir_ / last);
    if (!run.finish(20)) {
      ADD_FAILURE() << c.what << ": the scan did not end";
      continue;
    }
    EXPECT_EQ(run.status, 2) << c.what << ": " << run.err;
    EXPECT_NE(run.err.find(last + ": it was listed as a regular file and " + c.note),
              std::string::npos)
        << c.what << ": " << run.err;
    EXPECT_EQ(static_cast<std::size_t>(std::count(run.out.begin(), run.out.end(), '\n')),
              std::size_t{1500} * (kFiles - 1))
        << c.what;
  }
}

// A large file cut shorter while it is read is reported, with the same note and status whether
// it is mapped or read (the scan is held on its output part of the way into the file).
TEST_F(Scan, AFileTruncatedWhileItIsScannedIsReportedOnBothReadPaths) {
#ifdef MATCHPROOF_TSAN
  // The pages past the new end are replaced by zeros (mmap from the SIGBUS handler) while
  // other workers read the mapping: by design, but ThreadSanitizer reports the mmap as a race.
  GTEST_SKIP() << "ThreadSanitizer takes the truncation guard's page replacement for a race";
#endif
  std::string text;
  for (int i = 0; text.size() < (std::size_t{16} << 20); ++i) {
    text += i % 10 == 0 ? "card 4111 1111 1111 1111\n" : "nothing to see on this line\n";
  }
  for (const std::string& path : {std::string("--mmap"), std::string("--no-mmap")}) {
    write("big.log", text);
    std::vector<std::string> args{"--format",      "jsonl", "-j",     "2",
                                  "--piece-bytes", "65536", "big.log"};
    if (path == "--no-mmap") args.insert(args.begin(), path);
    HeldScan run(dir_, args);
    ASSERT_TRUE(run.firstOutput(60)) << path;
    fs::resize_file(dir_ / "big.log", 65536);
    ASSERT_TRUE(run.finish(60)) << path << ": the scan did not end";
    EXPECT_EQ(run.status, 2) << path << ": " << run.err;
    EXPECT_NE(run.err.find("big.log: the file shrank while it was scanned; its findings may be "
                           "incomplete"),
              std::string::npos)
        << path << ": " << run.err;
  }
}

// Worker threads that cannot be started (a limit on the user's processes) leave the work to
// those that were, down to the main thread alone: the output is that of an unlimited run, and
// a warning says so. The limit does not bind root, so root runs the command as nobody.
TEST_F(Scan, AThreadLimitLeavesTheWorkToTheThreadsThatStarted) {
#ifdef MATCHPROOF_SANITIZED
  GTEST_SKIP() << "the sanitizers start threads of their own";
#endif
  if (std::system("command -v prlimit >/dev/null") != 0) GTEST_SKIP() << "no prlimit";
  std::string runAs;
  if (::geteuid() == 0) {
    if (std::system("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "root, no setpriv";
    runAs = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    // The build tree may be closed to other users (a checkout in a private folder): nobody runs
    // a copy of the tool from the test's own folder.
    fs::create_directories(dir_ / "bin");
    fs::copy_file(MATCHPROOF_CLI, dir_ / "bin" / "matchproof");
    fs::permissions(dir_ / "bin" / "matchproof",
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec);
    cli_ = dir_ / "bin" / "matchproof";
  }
  // Files cut into many pieces, so that every thread has work; and a directory the redaction,
  // run as the same user, can write into.
  std::string big;
  for (int i = 0; i < 20; ++i) big += sample_;
  write("in/a.log", sample_);
  write("in/b.log", big);
  write("in/c.log", sample_);
  const std::string scanArgs = "--format jsonl --piece-bytes 4096 -j 8 in";
  const Outcome whole = scan(scanArgs);
  ASSERT_EQ(whole.status, 1) << whole.err;
  ASSERT_EQ(whole.err, "");
  ASSERT_EQ(scan("--redact -j 8 --output whole in").status, 1);
  // Nobody else's processes may count against the limit too: however many threads start,
  // the output is the same.
  for (const int limit : {1, 2, 3, 5}) {
    const std::string limited = runAs + "prlimit --nproc=" + std::to_string(limit);
    const Outcome run = scan(scanArgs, "", "", limited);
    EXPECT_EQ(run.status, 1) << limit << ": " << run.err;
    EXPECT_EQ(run.out, whole.out) << limit;
    EXPECT_EQ(run.err.rfind("matchproof scan: warning: could start only ", 0), 0u)
        << limit << ": " << run.err;

    const fs::path out = dir_ / ("red" + std::to_string(limit));
    fs::create_directories(out);
    fs::permissions(out, fs::perms::all);
    const Outcome redacted =
        scan("--redact -j 8 --output " + out.filename().string() + " in", "", "", limited);
    EXPECT_EQ(redacted.status, 1) << limit << ": " << redacted.err;
    if (limit == 1) {
      EXPECT_NE(redacted.err.find("warning: could start only 1 of 3 worker threads"),
                std::string::npos)
          << redacted.err;
    }
    for (const char* name : {"a.log", "b.log", "c.log"}) {
      EXPECT_EQ(slurp(out / "in" / name), slurp(dir_ / "whole" / "in" / name)) << name;
    }
  }
}

// Out of memory, the scan stops with a message and exit 2, and its report stays valid: JSON
// Lines of whole objects, those of an unlimited run in the same order; a SARIF document
// closed as a failed invocation whose notification says why. A one-line file of 12 MB under
// address-space limits from where little fits to where the scan completes: each run either
// completes (with the output of an unlimited run) or stops so, and both happen.
TEST_F(Scan, OutOfMemoryStopsTheScanWithAValidReport) {
#ifdef MATCHPROOF_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#endif
  std::string unit(3000, 'x');
  unit += " card 4167 9840 5820 8030 ";
  std::string text;
  for (int i = 0; i < 4000; ++i) text += unit;
  write("export.log", text);
  write("key", std::string(32, 'k'));
  fs::permissions(dir_ / "key", fs::perms::owner_read | fs::perms::owner_write);
  for (const std::string format : {"jsonl", "sarif"}) {
    // The key serves SARIF's fingerprints; JSON Lines have none (and refuse a key).
    const std::string key = format == "sarif" ? " --key-file key" : "";
    const std::string args = "--format " + format + key + " -j 4 export.log";
    const Outcome whole = scan(args);
    ASSERT_EQ(whole.status, 1) << whole.err;
    std::vector<json> expected;
    if (format == "jsonl") {
      expected = lines(whole.out);
    } else {
      const json sarif = json::parse(whole.out);
      for (const json& result : sarif["runs"][0]["results"]) expected.push_back(result);
    }
    ASSERT_EQ(expected.size(), 4000u);
    int completed = 0;
    int stopped = 0;
    for (int megabytes = 16; megabytes <= 144; megabytes += 16) {
      const std::string limit = "ulimit -v " + std::to_string(megabytes * 1024) + " &&";
      const Outcome run = scan(args, "", "", limit);
      const std::string where = format + " at " + std::to_string(megabytes) + " MB";
      ASSERT_TRUE(run.status == 1 || run.status == 2) << where << ": " << run.status << run.err;
      if (run.status == 1) {
        ++completed;
        EXPECT_EQ(run.out, whole.out) << where;
        continue;
      }
      ++stopped;
      EXPECT_NE(run.err.find("out of memory"), std::string::npos) << where << ": " << run.err;
      std::istringstream messages(run.err);
      for (std::string message; std::getline(messages, message);) {
        EXPECT_EQ(message.rfind("matchproof scan: ", 0), 0u) << where << ": " << message;
      }
      std::vector<json> found;
      if (format == "jsonl") {
        ASSERT_TRUE(run.out.empty() || run.out.back() == '\n') << where;
        std::istringstream in(run.out);
        for (std::string line; std::getline(in, line);) {
          ASSERT_TRUE(json::accept(line)) << where << ": " << line;
          found.push_back(json::parse(line));
        }
      } else {
        ASSERT_TRUE(json::accept(run.out)) << where << ": " << run.out.substr(0, 2000);
        const json sarif = json::parse(run.out);
        const json& invocation = sarif["runs"][0]["invocations"][0];
        EXPECT_EQ(invocation["executionSuccessful"], false) << where;
        bool said = false;
        for (const json& note : invocation["toolExecutionNotifications"]) {
          said = said || note["message"]["text"].get<std::string>().find("out of memory") !=
                             std::string::npos;
        }
        EXPECT_TRUE(said) << where << ": " << invocation.dump();
        for (const json& result : sarif["runs"][0]["results"]) found.push_back(result);
      }
      // What was put out are findings of the whole scan, in its order.
      std::size_t at = 0;
      for (const json& finding : found) {
        while (at < expected.size() && expected[at] != finding) ++at;
        ASSERT_LT(at, expected.size()) << where << ": " << finding.dump();
        ++at;
      }
    }
    EXPECT_GT(completed, 0) << format;
    EXPECT_GT(stopped, 0) << format;
  }
}

// A 16-bit stream is scanned in pieces: 64 MiB of UTF-16 on standard input (one long line,
// with a card every MiB, and one more at the end) within 200 MB of address space, every card
// found.
TEST_F(Scan, Utf16StreamIsScannedInBoundedMemory) {
#ifdef MATCHPROOF_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#endif
  const std::string limit = "ulimit -v 200000 &&";
  const std::u16string card = u" payment card 4167 9840 5820 8030 declined ";
  std::u16string text;
  const std::size_t units = std::size_t{32} << 20;
  text.reserve(units + card.size());
  std::size_t cards = 0;
  while (text.size() < units) {
    text.append((std::size_t{1} << 19) - card.size(), u'x');
    text += card;
    ++cards;
  }
  text += u"\nlast " + card + u"\n";
  ++cards;
  std::string bytes = "\xFF\xFE";
  bytes.reserve(2 + 2 * text.size());
  for (char16_t u : text) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  text.clear();
  text.shrink_to_fit();
  const Outcome run = scan("--format human -j 2 -", bytes, "", limit);
  ASSERT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(static_cast<std::size_t>(std::count(run.out.begin(), run.out.end(), '\n')), cards);
  EXPECT_EQ(run.out.rfind("-:2:20: luhn10 ("), run.out.rfind('\n', run.out.size() - 2) + 1)
      << run.out.substr(run.out.size() - 200);
}

// The paths of the findings, in order.
std::vector<std::string> paths(const std::string& out) {
  std::vector<std::string> found;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) found.push_back(json::parse(line)["path"].get<std::string>());
  return found;
}

TEST_F(Scan, DirectoriesAreWalkedWithoutHiddenIgnoredAndVersionControlFiles) {
  const std::string card = "card 4556 7375 8689 9855\n";
  write("tree/a.log", card);
  write("tree/.git/config", card);
  write("tree/.env", card);
  write("tree/.gitignore", "ignored.log\n");
  write("tree/ignored.log", card);
  write("tree/sub/.matchproofignore", "secret.txt\n");
  write("tree/sub/secret.txt", card);
  using Paths = std::vector<std::string>;
  EXPECT_EQ(paths(scan("--format jsonl tree").out), Paths{"tree/a.log"});
  // Named on the command line, a file is scanned whatever the rules say.
  EXPECT_EQ(paths(scan("--format jsonl tree/ignored.log tree/.env").out),
            (Paths{"tree/ignored.log", "tree/.env"}));
  EXPECT_EQ(paths(scan("--format jsonl --hidden --no-ignore tree").out),
            (Paths{"tree/.env", "tree/.git/config", "tree/a.log", "tree/ignored.log",
                   "tree/sub/secret.txt"}));
  EXPECT_EQ(paths(scan("--format jsonl -g '*.txt' tree").out), Paths{"tree/sub/secret.txt"});
  EXPECT_EQ(paths(scan("--format jsonl -g '*.txt' -g '!sub/' --glob a.log tree").out),
            Paths{"tree/a.log"});
  // Left out by the user's own choice: no finding, status 0, and no warning.
  for (const char* args : {"--exclude a.log tree", "--max-filesize 10 tree"}) {
    const Outcome run = scan(std::string("--format jsonl ") + args);
    EXPECT_EQ(run.status, 0) << args;
    EXPECT_EQ(run.out, "") << args;
    EXPECT_EQ(run.err, "") << args;
  }
  EXPECT_EQ(scan("--format jsonl --max-filesize 1K tree").status, 1);
  for (const char* bad : {"--max-filesize 5Q tree", "--max-filesize 0 tree", "-g '' tree"}) {
    const Outcome run = scan(bad);
    EXPECT_EQ(run.status, 2) << bad;
    EXPECT_TRUE(run.err.starts_with("matchproof scan: ")) << bad << ": " << run.err;
  }
}

TEST_F(Scan, WithoutAPathStandardInputIsReadOnlyWhenItIsAPipeOrAFile) {
  write("tree/card.log", "card 4556 7375 8689 9855\n");
  write("empty", "");
  const fs::path io = dir_ / "io";
  // Runs the scan with no PATH in tree/, standard input given by `before` (a pipe into it)
  // or `after` (a redirection).
  auto run = [&](const std::string& before, const std::string& after) {
    const std::string command = "cd '" + (dir_ / "tree").string() + "' && " + before + " '" +
                                MATCHPROOF_CLI + "' scan --format jsonl >'" +
                                (io / "stdout").string() + "' 2>'" + (io / "stderr").string() +
                                "' " + after;
    const int raw = std::system(command.c_str());
    return Outcome{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(io / "stdout"),
                   slurp(io / "stderr")};
  };
  // Under cron, CI or `ssh host cmd` standard input may be /dev/null, or closed: the current
  // directory is scanned.
  for (const char* nothing : {"</dev/null", "<&-"}) {
    const Outcome scanned = run("", nothing);
    EXPECT_EQ(scanned.status, 1) << nothing << ": " << scanned.err;
    EXPECT_EQ(paths(scanned.out), std::vector<std::string>{"./card.log"}) << nothing;
  }
  // A pipe or a regular file is read, even an empty one.
  const Outcome empty = run("", "<'" + (dir_ / "empty").string() + "'");
  EXPECT_EQ(empty.status, 0) << empty.err;
  EXPECT_EQ(empty.out, "");
  const Outcome piped = run("echo 'card 4556 7375 8689 9855' |", "");
  EXPECT_EQ(piped.status, 1) << piped.err;
  EXPECT_EQ(paths(piped.out), std::vector<std::string>{"-"});
  EXPECT_EQ(run("true |", "").status, 0);
}

TEST_F(Scan, SkippedFilesAreCountedByReasonAndListedWhenAsked) {
  write("tree/data.bin", std::string("\0\1", 2) + " card 4556 7375 8689 9855\n");
  write("tree/.hidden", "x\n");
  write("tree/.gitignore", "ignored.log\n");
  write("tree/ignored.log", "x\n");
  write("tree/.git/HEAD", "x\n");
  write("tree/notes.txt", "nothing here\n");
  const Outcome quiet = scan("--format jsonl tree");
  EXPECT_EQ(quiet.status, 0);
  // Only the file that was meant to be scanned and was not is mentioned, without --stats.
  EXPECT_EQ(quiet.err,
            "matchproof scan: 1 file skipped: 1 binary (--stats lists them; --binary scans "
            "binary files)\n");
  const std::vector<std::string> listed = {
      "matchproof scan: skipped tree/.git/: version-control folder (",
      "matchproof scan: skipped tree/ignored.log: ignored (",
      "matchproof scan: skipped tree/.gitignore: hidden (",
      "matchproof scan: skipped tree/.hidden: hidden (",
      "matchproof scan: skipped tree/data.bin: binary ("};
  for (const char* option : {"--verbose", "--stats"}) {
    const Outcome run = scan(std::string("--format jsonl tree ") + option);
    EXPECT_EQ(run.status, 0) << option;
    std::size_t at = 0;
    for (const std::string& line : listed) {
      const std::size_t found = run.err.find(line, at);
      EXPECT_NE(found, std::string::npos) << option << ": '" << line << "' in order in\n"
                                          << run.err;
      if (found != std::string::npos) at = found;
    }
  }
  EXPECT_NE(scan("--format jsonl --stats tree")
                .err.find("matchproof scan: 5 entries not scanned: 1 version-control folder, 1 "
                          "ignored, 2 hidden, 1 binary\n"),
            std::string::npos);
  // SARIF lists the binary file among the invocation's notifications; the scan succeeded.
  write("key", "a secret key of thirty-two bytes");
  const Outcome keyed = scan("--format sarif --key-file key tree");
  ASSERT_EQ(keyed.status, 0) << keyed.err;
  const json invocation = json::parse(keyed.out)["runs"][0]["invocations"][0];
  EXPECT_EQ(invocation["executionSuccessful"], true);
  ASSERT_EQ(invocation["toolExecutionNotifications"].size(), 1u) << invocation;
  EXPECT_EQ(invocation["toolExecutionNotifications"][0]["level"], "warning");
  EXPECT_TRUE(
      invocation["toolExecutionNotifications"][0]["message"]["text"].get<std::string>().starts_with(
          "tree/data.bin: skipped: binary"))
      << invocation;
}

}  // namespace
