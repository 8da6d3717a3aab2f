// SPDX-License-Identifier: Apache-2.0
// The scan workflows run as a user runs them: redaction byte for byte on the benchmark corpora
// and the sample, into an output directory and in place, and its refusals; a baseline written
// and then used; allow files and the inline marker; --fail-on; custom rules and their errors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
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

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

class Flows : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("matchproof-flows-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "io");
    write("key", "a secret key of thirty-two bytes");
    ::chmod((dir_ / "key").c_str(), 0600);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path write(const std::string& relative, const std::string& text) {
    const fs::path path = dir_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // Runs `COMMAND` (a shell command line) in the test's directory.
  Outcome run(const std::string& command, const std::string& input = "") {
    const fs::path io = dir_ / "io";
    std::ofstream(io / "stdin", std::ios::binary) << input;
    const std::string line = "cd '" + dir_.string() + "' && " + command + " <'" +
                             (io / "stdin").string() + "' >'" + (io / "stdout").string() + "' 2>'" +
                             (io / "stderr").string() + "'";
    const int raw = std::system(line.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(io / "stdout"), slurp(io / "stderr")};
  }
  Outcome scan(const std::string& args, const std::string& input = "") {
    return run(std::string("'") + MATCHPROOF_CLI + "' scan " + args, input);
  }

  static std::vector<json> lines(const std::string& out) {
    std::vector<json> parsed;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) parsed.push_back(json::parse(line));
    return parsed;
  }

  // Checks that `redacted` is `original` with each finding replaced as `style` replaces it,
  // and not one byte else changed. `masked` are the findings as reported (values masked),
  // `raw` the same with the values as found.
  static void expectRedacted(const std::string& original, const std::string& redacted,
                             const std::vector<json>& masked, const std::vector<json>& raw,
                             const std::string& style, const std::string& name) {
    ASSERT_EQ(masked.size(), raw.size()) << name;
    std::size_t in = 0;
    std::size_t out = 0;
    std::map<std::string, std::string> tokens;  // raw value -> hash token
    const std::regex hashToken("\\[[A-Z0-9]+:[0-9a-f]{16}\\]");
    for (std::size_t i = 0; i < masked.size(); ++i) {
      const auto offset = masked[i]["offset"].get<std::size_t>();
      const auto length = masked[i]["length"].get<std::size_t>();
      ASSERT_GE(offset, in) << name << ": findings overlap or are out of order";
      // The bytes before the finding are the input's, exactly.
      ASSERT_EQ(redacted.compare(out, offset - in, original, in, offset - in), 0)
          << name << ": changed outside a finding, before offset " << offset;
      out += offset - in;
      const std::string alias = masked[i]["validator"].get<std::string>();
      std::string expected;
      if (style == "mask") {
        expected = masked[i]["value"].get<std::string>();
      } else if (style == "label") {
        expected = "[" + upper(alias) + "]";
      } else {
        const std::size_t end = redacted.find(']', out);
        ASSERT_NE(end, std::string::npos) << name;
        expected = redacted.substr(out, end + 1 - out);
        EXPECT_TRUE(std::regex_match(expected, hashToken)) << name << ": " << expected;
        EXPECT_TRUE(expected.starts_with("[" + upper(alias) + ":")) << name << ": " << expected;
        // The same value gives the same token.
        const auto [known, fresh] = tokens.emplace(raw[i]["value"].get<std::string>(), expected);
        if (!fresh) {
          EXPECT_EQ(known->second, expected) << name;
        }
      }
      ASSERT_EQ(redacted.compare(out, expected.size(), expected), 0)
          << name << ": at offset " << offset << " expected " << expected;
      EXPECT_NE(expected, original.substr(offset, length)) << name << ": left as found";
      out += expected.size();
      in = offset + length;
    }
    EXPECT_EQ(redacted.substr(out), original.substr(in)) << name << ": changed after the end";
  }

  void checkRedaction(const std::string& file, const std::string& extra = "") {
    const std::string original = slurp(dir_ / file);
    const Outcome reported = scan("--format jsonl " + extra + " " + file);
    const Outcome shown = scan("--format jsonl --show-values " + extra + " " + file);
    ASSERT_EQ(reported.status, 1) << file << ": " << reported.err;
    const std::vector<json> masked = lines(reported.out);
    ASSERT_FALSE(masked.empty());
    for (const std::string style : {"mask", "label", "hash"}) {
      const Outcome redacted =
          scan("--redact --redact-style " + style + (style == "hash" ? " --key-file key " : " ") +
               extra + " " + file);
      EXPECT_EQ(redacted.status, 1) << redacted.err;
      expectRedacted(original, redacted.out, masked, lines(shown.out), style,
                     file + " (" + style + ")");
    }
  }

  fs::path dir_;
};

TEST_F(Flows, RedactionChangesOnlyTheFindingsOfTheSample) {
  fs::copy_file(MATCHPROOF_SAMPLE, dir_ / "sample.log");
  checkRedaction("sample.log");
  // The same with every level of confidence and every validator that accepts a number.
  checkRedaction("sample.log", "--min-confidence low");
  // Line ends, a byte-order mark, bytes that are not UTF-8 and a finding on the last byte stay.
  write("mixed.txt",
        "\xEF\xBB\xBF"
        "card 4111 1111 1111 1111\r\n\xFF\xFE odd bytes, IBAN GB82 WEST 1234 "
        "5698 7654 32\rSSN 078-05-1120");
  checkRedaction("mixed.txt");
}

// A table whose bare numbers are findings by their column's name alone: every piece of the
// report and of the redaction reads the names from the file's first line.
TEST_F(Flows, RedactionOfATableInPiecesKeepsItsColumnNames) {
  std::mt19937 random(5);
  std::string table = "id,name,bsn,\"NHS number\"\n";
  for (int row = 0; row < 6000; ++row) {
    std::string bsn, nhs;
    for (int k = 0; k < 9; ++k) bsn += static_cast<char>('0' + random() % 10);
    for (int k = 0; k < 10; ++k) nhs += static_cast<char>('0' + random() % 10);
    table += std::to_string(row) + ",user " + std::to_string(row) + "," + bsn + "," + nhs + "\n";
  }
  write("table.csv", table);
  const Outcome whole = scan("--format jsonl table.csv");
  ASSERT_EQ(whole.status, 1) << whole.err;
  const Outcome cut = scan("--format jsonl --piece-bytes 20011 -j 3 table.csv");
  EXPECT_EQ(cut.out, whole.out);
  EXPECT_GT(lines(whole.out).size(), 500u);
  checkRedaction("table.csv", "--piece-bytes 20011");
}

// A file of one long line (a JSON export) is cut inside the line, between two bytes that are
// neither letters nor digits, by the report and the redaction alike: no number is lost or
// redacted twice at a cut.
TEST_F(Flows, RedactionOfOneLongLineInPieces) {
  std::string json = "[";
  for (int row = 0; row < 4000; ++row) {
    json += "{\"id\":" + std::to_string(row) +
            ",\"card\":\"4111 1111 1111 1111\",\"iban\":\"GB82 WEST 1234 5698 7654 32\"},";
  }
  json += "{}]";
  write("export.json", json);
  const Outcome whole = scan("--format jsonl export.json");
  const Outcome cut = scan("--format jsonl --piece-bytes 20011 -j 3 export.json");
  ASSERT_EQ(whole.status, 1) << whole.err;
  EXPECT_EQ(cut.out, whole.out);
  EXPECT_EQ(lines(whole.out).size(), 8000u);
  checkRedaction("export.json", "--piece-bytes 20011");
}

#if defined(MATCHPROOF_SCAN_CORPUS)
TEST_F(Flows, RedactionChangesOnlyTheFindingsOfEveryBenchmarkCorpus) {
  // The log corpus is larger than one piece of the scan (2 MiB), so that the report, made of
  // pieces, and the redaction, made of the whole file, are compared across piece boundaries.
  const std::pair<const char*, const char*> corpora[] = {
      {"log", "5"}, {"prose", "1"}, {"csv", "0.5"}, {"planted", "0.5"}};
  for (const auto& [kind, megabytes] : corpora) {
    const Outcome generated =
        run(std::string("'") + MATCHPROOF_SCAN_CORPUS + "' " + kind + " " + megabytes + " 7");
    ASSERT_EQ(generated.status, 0) << kind << ": " << generated.err;
    write(std::string(kind) + ".txt", generated.out);
    checkRedaction(std::string(kind) + ".txt");
  }
}
#endif

TEST_F(Flows, RedactionOfSixteenBitTextKeepsItsEncoding) {
  const std::u16string text = u"\uFEFFcard 4111 1111 1111 1111, caf\u00e9 SSN 078-05-1120\n";
  std::string little;
  std::string big;
  for (char16_t unit : text) {
    little.push_back(static_cast<char>(unit & 0xFF));
    little.push_back(static_cast<char>(unit >> 8));
    big.push_back(static_cast<char>(unit >> 8));
    big.push_back(static_cast<char>(unit & 0xFF));
  }
  for (const auto& [name, bytes] : {std::pair{"le.txt", little}, std::pair{"be.txt", big}}) {
    write(name, bytes);
    const Outcome redacted = scan(std::string("--redact --redact-style label ") + name);
    ASSERT_EQ(redacted.status, 1) << redacted.err;
    std::string expected;
    const std::u16string want = u"\uFEFFcard [LUHN10], caf\u00e9 SSN [SSN]\n";
    for (char16_t unit : want) {
      const char lo = static_cast<char>(unit & 0xFF);
      const char hi = static_cast<char>(unit >> 8);
      expected.push_back(name[0] == 'l' ? lo : hi);
      expected.push_back(name[0] == 'l' ? hi : lo);
    }
    EXPECT_EQ(redacted.out, expected) << name;
  }
}

// Two bytes FF FE or FE FF before a UTF-8 text do not make it UTF-16: its findings are
// redacted, in each style, and a copy written with --output has the card masked. A text with
// findings in both its readings (here with --binary: UTF-16 text, then UTF-8 bytes) is refused,
// named, and not written.
TEST_F(Flows, RedactionAfterAByteOrderMarkOfUtf16) {
  const std::string sample = slurp(MATCHPROOF_SAMPLE);
  for (const char* mark : {"\xFF\xFE", "\xFE\xFF"}) {
    write("export.log", mark + sample);
    checkRedaction("export.log");
    fs::remove_all(dir_ / "out");
    const Outcome copied = scan("--redact --output out export.log");
    ASSERT_EQ(copied.status, 1) << copied.err;
    EXPECT_NE(copied.err.find("redacted 6 findings"), std::string::npos) << copied.err;
    const std::string out = slurp(dir_ / "out/export.log");
    EXPECT_EQ(out.find("4167 9840 5820 8030"), std::string::npos);
    EXPECT_NE(out.find("card 4167 98** **** 8030"), std::string::npos);
  }
  std::string both = "\xFF\xFE";
  for (char c : std::string("card 4111 1111 1111 1111\n")) {
    both += c;
    both += '\0';
  }
  both += "card 4167 9840 5820 8030 declined\n";
  write("both.log", both);
  const Outcome found = scan("--format jsonl --show-values --binary both.log");
  EXPECT_EQ(found.status, 1) << found.err;
  const auto findings = lines(found.out);
  ASSERT_EQ(findings.size(), 2u) << found.out;
  EXPECT_EQ(findings[0]["value"], "4111 1111 1111 1111");
  EXPECT_EQ(findings[1]["value"], "4167 9840 5820 8030");
  const Outcome refused = scan("--redact --binary --output out both.log");
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("both.log: reads as UTF-16 and as UTF-8"), std::string::npos)
      << refused.err;
  EXPECT_FALSE(fs::exists(dir_ / "out/both.log"));
  // Without --binary the UTF-8 reading is a binary file's: the UTF-16 text alone is redacted.
  const Outcome redacted = scan("--redact --redact-style label both.log");
  EXPECT_EQ(redacted.status, 1) << redacted.err;
  EXPECT_NE(redacted.out.find(std::string("[\0L\0U\0H\0N\0", 10)), std::string::npos);
}

TEST_F(Flows, RedactionIntoADirectoryAndInPlace) {
  const std::string card = "card 4111 1111 1111 1111\n";
  write("in/a.log", card);
  write("in/sub/b.log", "nothing to see\n");
  ::chmod((dir_ / "in/a.log").c_str(), 0640);

  Outcome out = scan("--redact --redact-style label --output out in");
  ASSERT_EQ(out.status, 1) << out.err;
  EXPECT_EQ(slurp(dir_ / "out/in/a.log"), "card [LUHN10]\n");
  EXPECT_EQ(slurp(dir_ / "out/in/sub/b.log"), "nothing to see\n");
  EXPECT_EQ(slurp(dir_ / "in/a.log"), card);
  struct stat status {};
  ASSERT_EQ(::stat((dir_ / "out/in/a.log").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
  // A second run over the parent skips the first run's copies.
  out = scan("--redact --redact-style label --output out .");
  EXPECT_EQ(out.status, 1) << out.err;
  EXPECT_NE(out.err.find("inside the output directory"), std::string::npos) << out.err;
  EXPECT_FALSE(fs::exists(dir_ / "out/out"));

  // Any number of workers writes the same tree, and the notes come in input order.
  for (int i = 0; i < 12; ++i) {
    write("many/f" + std::to_string(i) + ".log", "card 4111 1111 1111 1111 #" + std::to_string(i));
  }
  const Outcome one = scan("--redact --output one -j 1 many");
  const Outcome four = scan("--redact --output four -j 4 many");
  EXPECT_EQ(one.status, 1) << one.err;
  EXPECT_EQ(four.status, 1) << four.err;
  for (int i = 0; i < 12; ++i) {
    const std::string name = "many/f" + std::to_string(i) + ".log";
    EXPECT_EQ(slurp(dir_ / "four" / name), slurp(dir_ / "one" / name)) << name;
    EXPECT_EQ(slurp(dir_ / "one" / name), "card 4111 11** **** 1111 #" + std::to_string(i));
  }

  // In place: the file with a finding is replaced, keeping its mode; the other is untouched.
  const auto before = fs::last_write_time(dir_ / "in/sub/b.log");
  out = scan("--redact --redact-style label --in-place in");
  ASSERT_EQ(out.status, 0) << out.err;  // the findings are gone from the files
  EXPECT_EQ(slurp(dir_ / "in/a.log"), "card [LUHN10]\n");
  ASSERT_EQ(::stat((dir_ / "in/a.log").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
  EXPECT_EQ(fs::last_write_time(dir_ / "in/sub/b.log"), before);
  for (const auto& entry : fs::recursive_directory_iterator(dir_ / "in")) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".matchproof-")) << entry.path();
  }
}

TEST_F(Flows, RedactionIntoADirectoryWalksAsTheScanDoes) {
  const std::string card = "card 4111 1111 1111 1111\n";
  write("in/a.log", card);
  write("in/.git/config", card);
  write("in/.git/objects/pack", "binary-ish\n");
  write("in/.gitignore", "local.env\n");
  write("in/local.env", card);
  const Outcome out = scan("--redact --redact-style label --output out in");
  ASSERT_EQ(out.status, 1) << out.err;
  EXPECT_EQ(slurp(dir_ / "out/in/a.log"), "card [LUHN10]\n");
  // Neither the repository's folder nor what it ignores is copied into the redacted tree.
  EXPECT_FALSE(fs::exists(dir_ / "out/in/.git"));
  EXPECT_FALSE(fs::exists(dir_ / "out/in/local.env"));
  EXPECT_NE(out.err.find("in 1 of 1 file"), std::string::npos) << out.err;
}

TEST_F(Flows, RedactionRefusals) {
  write("in/a.log", "card 4111 1111 1111 1111\n");
  write("in/b.log", "card 5500 0000 0000 0004\n");
  fs::create_directories(dir_ / "elsewhere");
  fs::create_directories(dir_ / "out");
  fs::create_directory_symlink(dir_ / "elsewhere", dir_ / "out/in");
  struct Case {
    std::string args;
    const char* message;
  };
  const Case cases[] = {
      {"--redact in", "need --output DIR or --in-place"},
      {"--redact --output . in", "it is written over only with --in-place"},
      {"--redact --output out in", "is a symbolic link; it is not followed"},
      {"--redact --output out -", "standard input has no file to write"},
      {"--redact --output out --in-place in", "exclude each other"},
      {"--redact --force --output out in", "--force needs --in-place"},
      {"--output out in", "--output needs --redact"},
      {"--redact --redact-style hash in/a.log", "needs --key-file"},
      {"--redact --redact-style stars in/a.log", "--redact-style"},
  };
  for (const Case& c : cases) {
    const Outcome out = scan(c.args);
    EXPECT_EQ(out.status, 2) << c.args;
    EXPECT_NE(out.err.find(c.message), std::string::npos) << c.args << "\n  gave: " << out.err;
  }
  EXPECT_TRUE(fs::is_empty(dir_ / "elsewhere"));
  EXPECT_EQ(slurp(dir_ / "in/a.log"), "card 4111 1111 1111 1111\n");
  // A binary file is never passed on unredacted.
  write("bin.dat", std::string("card 4111 1111 1111 1111\0", 25));
  const Outcome binary = scan("--redact bin.dat");
  EXPECT_EQ(binary.status, 2);
  EXPECT_TRUE(binary.out.empty());
}

TEST_F(Flows, BaselineAcceptsTodaysFindingsAndFailsOnNewOnes) {
  write("src/a.log", "card 4111 1111 1111 1112 x\nssn 078-05-1121 ssn\n");
  Outcome out = scan("--key-file key --write-baseline baseline.json --format jsonl src");
  ASSERT_EQ(out.status, 1) << out.err;
  const std::size_t accepted = lines(out.out).size();
  ASSERT_GE(accepted, 1u);
  const json baseline = json::parse(slurp(dir_ / "baseline.json"));
  EXPECT_EQ(baseline["fingerprints"].size(), accepted);
  EXPECT_TRUE(std::is_sorted(baseline["fingerprints"].begin(), baseline["fingerprints"].end()));
  EXPECT_EQ(slurp(dir_ / "baseline.json").find("4111"), std::string::npos);

  out = scan("--key-file key --baseline baseline.json --fail-on medium --format sarif src");
  EXPECT_EQ(out.status, 0) << out.err;
  EXPECT_TRUE(json::parse(out.out)["runs"][0]["results"].empty());
  EXPECT_NE(out.err.find("in the baseline"), std::string::npos) << out.err;

  // A new number in another file fails; the known one written another way does not.
  write("src/b.log", "card 4111-1111-1111-1112 and card 5500 0000 0000 0004\n");
  out = scan("--key-file key --baseline baseline.json --format jsonl src");
  EXPECT_EQ(out.status, 1) << out.err;
  const auto found = lines(out.out);
  ASSERT_EQ(found.size(), 1u) << out.out;
  EXPECT_EQ(found[0]["path"], "src/b.log");
  EXPECT_EQ(found[0]["value"], "5500 00** **** 0004");

  write("other.key", "another secret key of 32 bytes..");
  out = scan("--key-file other.key --baseline baseline.json src");
  EXPECT_EQ(out.status, 2);
  EXPECT_NE(out.err.find("written with another key"), std::string::npos) << out.err;
}

TEST_F(Flows, AllowFilesExamplesAndTheMarker) {
  write("a.log",
        "card 4111 1111 1111 1111\n"  // a sample number
        "card 5500 0000 0000 0004\n"  // allowed by value, written otherwise
        "card 4012 8888 8888 1881 # matchproof:allow\n"
        "ssn 078-05-1120 ssn\n"         // a sample number
        "card 4167 9840 5820 8030\n");  // reported
  write("fixtures/b.log", "card 4167 9840 5820 8030\n");
  write("allow.toml", "values = ['5500-0000-0000-0004']\npaths = ['fixtures/**']\n");
  const Outcome out = scan("--format jsonl --allow allow.toml --allow-examples a.log fixtures");
  EXPECT_EQ(out.status, 1) << out.err;
  const auto found = lines(out.out);
  ASSERT_EQ(found.size(), 1u) << out.out;
  EXPECT_EQ(found[0]["path"], "a.log");
  EXPECT_EQ(found[0]["line"], 5);
  EXPECT_NE(out.err.find("5 allowed"), std::string::npos) << out.err;

  const Outcome bad = scan("--allow a.log a.log");
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("a.log:1:"), std::string::npos) << bad.err;
}

TEST_F(Flows, FailOnLevels) {
  // A high finding (card with its context word) and a low one (a bare routing number).
  write("high.log", "card 4167 9840 5820 8030\n");
  write("low.log", "ref 021000021\n");
  struct Case {
    const char* args;
    int status;
  };
  const Case cases[] = {
      {"high.log", 1},
      {"--fail-on high high.log", 1},
      {"--fail-on never high.log", 0},
      {"--min-confidence low --fail-on medium low.log", 0},
      {"--min-confidence low --fail-on low low.log", 1},
      {"--min-confidence low low.log", 1},
      {"--fail-on never missing.log", 2},
      {"--fail-on severe high.log", 2},
  };
  for (const Case& c : cases) {
    const Outcome out = scan(std::string("--format jsonl ") + c.args);
    EXPECT_EQ(out.status, c.status) << c.args << "\n" << out.out << out.err;
  }
}

#if MATCHPROOF_HAVE_RE2
TEST_F(Flows, CustomRulesAreFoundReportedAndRedacted) {
  write("rules.toml",
        "[[rule]]\n"
        "name = \"badge\"\n"
        "description = \"Staff badge card\"\n"
        "regex = 'EMP-(?P<value>\\d{16})'\n"
        "validator = \"luhn10\"\n"
        "context = [\"badge\"]\n"
        "confidence = \"high\"\n");
  write("a.log", "badge EMP-4167984058208030, EMP-4167984058208031 fails its check\n");
  Outcome out = scan("--format jsonl --rules rules.toml a.log");
  ASSERT_EQ(out.status, 1) << out.err;
  const auto found = lines(out.out);
  ASSERT_EQ(found.size(), 1u) << out.out;
  EXPECT_EQ(found[0]["validator"], "badge");
  EXPECT_EQ(found[0]["name"], "Staff badge card");
  EXPECT_TRUE(found[0]["guid"].is_null());
  EXPECT_EQ(found[0]["offset"], 10);
  EXPECT_EQ(found[0]["context"], "badge");
  // Masked as the validator that confirms it masks a card.
  EXPECT_EQ(found[0]["value"], "416798******8030");
  out = scan("--redact --redact-style label --rules rules.toml a.log");
  EXPECT_EQ(out.out, "badge EMP-[BADGE], EMP-4167984058208031 fails its check\n");
  out = scan("--format sarif --key-file key --rules rules.toml a.log");
  ASSERT_EQ(out.status, 1) << out.err;
  const json sarif = json::parse(out.out);
  EXPECT_EQ(sarif["runs"][0]["results"][0]["ruleId"], "badge");

  write("bad.toml", "[[rule]]\nname = \"broken\"\nregex = 'EMP-(\\d{4}'\n");
  out = scan("--rules bad.toml a.log");
  EXPECT_EQ(out.status, 2);
  EXPECT_NE(out.err.find("bad.toml:3:9: rule 'broken': the regex does not compile"),
            std::string::npos)
      << out.err;
  EXPECT_TRUE(out.out.empty());
}

// A PEM private key of 9.5 KB, more than the 4 KiB that pieces of a large file overlap by,
// across the first cut of a file of 2.8 MB: found whole by the piece where it starts, whether
// the file is mapped, read, or comes on standard input, and masked by --redact.
TEST_F(Flows, ARuleMatchAcrossAPieceCutIsFoundWholeAndRedacted) {
  write("rules.toml",
        "[[rule]]\nname = \"pem\"\n"
        "regex = '-----BEGIN [A-Z ]*PRIVATE KEY-----[\\s\\S]*?-----END [A-Z ]*PRIVATE KEY-----'\n");
  std::mt19937 random(21);
  static constexpr char kBase64[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<std::string> body;
  std::string key = "-----BEGIN PRIVATE KEY-----\n";
  for (int line = 0; line < 145; ++line) {
    std::string chars;
    for (int i = 0; i < 64; ++i) chars += kBase64[random() % 64];
    key += chars + "\n";
    body.push_back(chars);
  }
  key += "-----END PRIVATE KEY-----";
  std::string filler;
  for (int i = 0; filler.size() < (std::size_t{3} << 20); ++i) {
    filler += "log line " + std::to_string(i) + " nothing to see here\n";
  }
  // The file is cut into pieces at the first newline after 2 MiB: inside the key.
  const std::size_t keyAt = filler.rfind('\n', (std::size_t{2} << 20) - 5000) + 1;
  const std::string text = filler.substr(0, keyAt) + key + "\n" + filler.substr(0, 800000);
  write("big.log", text);

  struct Case {
    const char* args;
    bool standardInput;
  };
  const Case cases[] = {
      {"--format jsonl --rules rules.toml big.log", false},
      {"--format jsonl --rules rules.toml --no-mmap big.log", false},
      {"--format jsonl --rules rules.toml -", true},
      {"--format jsonl --rules rules.toml -j4 big.log", false},
  };
  for (const Case& c : cases) {
    const Outcome out = scan(c.args, c.standardInput ? text : "");
    EXPECT_EQ(out.status, 1) << c.args << "\n" << out.err;
    std::vector<json> keys;
    for (const json& finding : lines(out.out)) {
      if (finding["validator"] == "pem") keys.push_back(finding);
    }
    ASSERT_EQ(keys.size(), 1u) << c.args;
    EXPECT_EQ(keys[0]["offset"], keyAt) << c.args;
    EXPECT_EQ(keys[0]["length"], key.size()) << c.args;
  }

  for (const Case& c : {Case{"--redact --rules rules.toml big.log", false},
                        Case{"--redact --rules rules.toml -", true}}) {
    const Outcome out = scan(c.args, c.standardInput ? text : "");
    EXPECT_EQ(out.status, 1) << c.args << "\n" << out.err;
    ASSERT_EQ(out.out.size(), text.size()) << c.args;
    EXPECT_EQ(out.out.substr(0, keyAt), text.substr(0, keyAt)) << c.args;
    EXPECT_EQ(out.out.substr(keyAt + key.size()), text.substr(keyAt + key.size())) << c.args;
    const auto clear = std::count_if(body.begin(), body.end(), [&](const std::string& line) {
      return out.out.find(line) != std::string::npos;
    });
    EXPECT_EQ(clear, 0) << c.args << ": key lines left in clear";
  }
}

// A match longer than its rule's max_length is found only as far as the rule reads: the scan
// says so rather than pass it over in silence.
TEST_F(Flows, AMatchLongerThanMaxLengthIsFoundCutWithAWarning) {
  write("rules.toml", "[[rule]]\nname = \"token\"\nregex = 'tok_[a-z]+'\nmax_length = 16\n");
  write("a.log", "short tok_abcdef here\nlong tok_" + std::string(60, 'q') + " there\n");
  const Outcome out = scan("--format jsonl --show-values --rules rules.toml a.log");
  EXPECT_EQ(out.status, 1) << out.err;
  const auto found = lines(out.out);
  ASSERT_EQ(found.size(), 2u) << out.out;
  EXPECT_EQ(found[0]["value"], "tok_abcdef");
  // Cut where the search's window ends: at most twice max_length from where it started.
  const std::string cut = found[1]["value"];
  EXPECT_EQ(cut.substr(0, 8), "tok_qqqq");
  EXPECT_LE(cut.size(), 32u);
  EXPECT_NE(out.err.find("warning: rule 'token': 1 match was longer than its max_length (16 "
                         "bytes) and may be cut short"),
            std::string::npos)
      << out.err;
}

TEST_F(Flows, ARuleMaxLengthOutOfRangeIsRefused) {
  write("a.log", "nothing\n");
  for (const char* value : {"0", "-1", "1048577", "\"64k\"", "1.5"}) {
    write("rules.toml",
          std::string("[[rule]]\nname = \"pem\"\nregex = 'BEGIN'\nmax_length = ") + value + "\n");
    const Outcome out = scan("--rules rules.toml a.log");
    EXPECT_EQ(out.status, 2) << value;
    EXPECT_NE(out.err.find("rules.toml:4:14: rule 'pem': 'max_length' must be a whole number of "
                           "bytes from 1 to 1048576"),
              std::string::npos)
        << value << "\n"
        << out.err;
    EXPECT_TRUE(out.out.empty()) << value;
  }
}
#else
TEST_F(Flows, CustomRulesAreRefusedWithoutRe2) {
  write("rules.toml", "[[rule]]\nname = \"x\"\nregex = 'x'\n");
  const Outcome out = scan("--rules rules.toml rules.toml");
  EXPECT_EQ(out.status, 2);
  EXPECT_NE(out.err.find("custom rules are not supported in this build"), std::string::npos);
}
#endif

// An option that would change nothing in the combination given is refused, before anything
// is read or written, naming it.
TEST_F(Flows, OptionsThatWouldChangeNothingAreRefused) {
  write("a.log", "card 4111 1111 1111 1111\n");
  write("key", std::string(32, 'k'));
  const char* cases[][2] = {
      {"--redact-style label a.log", "--redact-style needs --redact"},
      {"--redact --format jsonl a.log", "--format does nothing with --redact"},
      {"--redact --color always a.log", "--color does nothing with --redact"},
      {"--redact --show-values a.log", "--show-values does nothing with --redact"},
      {"--format jsonl --color always a.log", "--color colours the human format only"},
      {"--format sarif --color never --key-file key a.log", "--color colours the human format"},
      {"--key-file key a.log", "--key-file serves"},
      {"--format jsonl --key-file missing.key a.log", "--key-file serves"},
      {"--redact --key-file key a.log", "--key-file serves"},
      {"--redact --redact-style label --key-file key a.log", "--key-file serves"},
  };
  for (const auto& [args, message] : cases) {
    const Outcome out = scan(args);
    EXPECT_EQ(out.status, 2) << args;
    EXPECT_EQ(out.out, "") << args;
    EXPECT_EQ(out.err.rfind(std::string("matchproof scan: ") + message, 0), 0u)
        << args << "\n  gave: " << out.err;
  }
  // Where the key is used, it is taken.
  for (const char* args :
       {"--format sarif --key-file key a.log", "--redact --redact-style hash --key-file key a.log",
        "--key-file key --write-baseline b.json a.log", "--format human --color never a.log"}) {
    EXPECT_EQ(scan(args).status, 1) << args;
  }
}

// A live log, appended to by a process that holds it open, all the while it is redacted in
// place: the rename would leave every line written after the read in the old, unlinked file.
// The file is left as it was, with every line appended, and the run says so (exit 2).
TEST_F(Flows, InPlaceLeavesALogThatGrowsWhileItIsRedacted) {
  std::string text;
  for (int i = 0; text.size() < (std::size_t{8} << 20); ++i) {
    text += i % 20 == 0 ? "card 4111 1111 1111 1111\n" : "an ordinary line of the log\n";
  }
  const fs::path log = write("live.log", text);
  std::atomic<bool> done{false};
  std::atomic<int> appended{0};
  std::thread writer([&] {
    const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    for (int i = 0; fd >= 0 && !done.load(); ++i) {
      const std::string line = "appended " + std::to_string(i) + "\n";
      if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) break;
      appended = i + 1;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (fd >= 0) ::close(fd);
  });
  while (appended.load() == 0) std::this_thread::yield();
  const Outcome out = scan("--redact --in-place live.log");
  done = true;
  writer.join();
  EXPECT_EQ(out.status, 2) << out.err;
  EXPECT_NE(out.err.find("live.log: 'live.log' changed while it was redacted (it was "),
            std::string::npos)
      << out.err;
  EXPECT_NE(out.err.find("; it is left as it was"), std::string::npos) << out.err;
  std::string expected = text;
  for (int i = 0; i < appended.load(); ++i) expected += "appended " + std::to_string(i) + "\n";
  const std::string now = slurp(log);
  EXPECT_EQ(now.size(), expected.size());
  EXPECT_TRUE(now == expected) << "the log lost lines or was replaced";
}

// --in-place replaces the user's own writable files; a read-only file or another user's is
// refused unless --force (the owner and the mode bits decide, for root too: as root the test
// gives the file to nobody). A replacement that succeeds is status 0, the findings being gone
// from the file; another hard link, which still names the old contents, is warned about.
TEST_F(Flows, InPlaceReplacesOnlyOwnWritableFilesUnlessForced) {
  const std::string card = "card 4111 1111 1111 1111\n";
  struct Case {
    const char* what;
    mode_t mode;
    bool otherOwner;
    bool hardLink;
    const char* args;
    int status;
    const char* message;
    bool replaced;
  };
  const Case cases[] = {
      {"own", 0644, false, false, "", 0, "redacted 1 finding in 1 of 1 file", true},
      {"read-only", 0444, false, false, "", 2,
       "in.log: 'in.log' is read-only (mode 0444); --in-place does not replace it (--force "
       "replaces it anyway)",
       false},
      {"read-only, forced", 0444, false, false, "--force", 0, "redacted 1 finding in 1 of 1 file",
       true},
      {"another user's", 0644, true, false, "", 2,
       "in.log: 'in.log' belongs to another user (uid 65534); --in-place replaces only the "
       "user's own files (--force replaces it anyway)",
       false},
      {"another user's, forced", 0644, true, false, "--force", 0,
       "redacted 1 finding in 1 of 1 file", true},
      {"another hard link", 0644, false, true, "", 0, "1 other hard link(s)", true},
      {"another hard link, --fail-on never", 0644, false, true, "--fail-on never", 0,
       "1 other hard link(s)", true},
  };
  for (const Case& c : cases) {
    fs::remove(dir_ / "in.log");
    fs::remove(dir_ / "link.log");
    const fs::path input = write("in.log", card);
    ASSERT_EQ(::chmod(input.c_str(), c.mode), 0);
    if (c.otherOwner && (::geteuid() != 0 || ::chown(input.c_str(), 65534, 65534) != 0)) {
      std::cout << "skipped (needs root to give a file away): " << c.what << "\n";
      continue;
    }
    if (c.hardLink) fs::create_hard_link(input, dir_ / "link.log");
    const Outcome out = scan(std::string("--redact --in-place ") + c.args + " in.log");
    EXPECT_EQ(out.status, c.status) << c.what << ": " << out.err;
    EXPECT_NE(out.err.find(c.message), std::string::npos) << c.what << ": " << out.err;
    EXPECT_EQ(slurp(input), c.replaced ? "card 4111 11** **** 1111\n" : card) << c.what;
    struct stat status {};
    ASSERT_EQ(::stat(input.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, c.mode) << c.what;
    if (c.hardLink) {
      EXPECT_EQ(slurp(dir_ / "link.log"), card) << c.what;
    }
  }
}

}  // namespace
