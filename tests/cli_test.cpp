// SPDX-License-Identifier: Apache-2.0
// Runs the real matchproof binary: output lines, exit codes, standard input, bad UTF-8, and
// what hostile use does to it: memory limits, huge lines, NULs, full disks, closed pipes.
// MATCHPROOF_CLI_UNDER_TEST in the environment runs the tests against another build.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frame/registry.h"

#if defined(__SANITIZE_ADDRESS__)
#define MATCHPROOF_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MATCHPROOF_SANITIZED 1
#endif
#endif

namespace {

const char* cliPath() {
  const char* other = std::getenv("MATCHPROOF_CLI_UNDER_TEST");
  return other != nullptr && *other != '\0' ? other : MATCHPROOF_CLI;
}

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs `matchproof ARGS` with `input` on standard input.
Outcome cli(const std::string& args, const std::string& input = "") {
  const auto dir =
      std::filesystem::temp_directory_path() / ("matchproof-cli-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "in", std::ios::binary) << input;
  const std::string command = std::string("'") + cliPath() + "' " + args + " <'" +
                              (dir / "in").string() + "' >'" + (dir / "out").string() + "' 2>'" +
                              (dir / "err").string() + "'";
  const int raw = std::system(command.c_str());
  Outcome run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(dir / "out"), slurp(dir / "err")};
  std::filesystem::remove_all(dir);
  return run;
}

// One run of the tool without a shell: arguments as given, standard input from `input`, and
// the limits and plumbing that hostile use imposes.
struct Spawn {
  std::vector<std::string> args;
  std::string input;
  std::filesystem::path inputPath;   // standard input from this file instead of `input`
  rlim_t addressSpace = 0;           // RLIMIT_AS of the tool, when not 0
  const char* stdoutPath = nullptr;  // standard output goes to this file (e.g. /dev/full)
  bool closedPipe = false;           // standard output is a pipe nobody reads, SIGPIPE ignored
};

struct Result {
  int status;
  std::string out;
  std::string err;
  long maxRssKiB;     // the tool's peak resident memory
  off_t inputOffset;  // how far the tool read its standard input
};

Result spawn(const Spawn& spawn);

Result runTool(std::vector<std::string> args, std::string input = "") {
  Spawn plain;
  plain.args = std::move(args);
  plain.input = std::move(input);
  return spawn(plain);
}

Result spawn(const Spawn& spawn) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("matchproof-spawn-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "in", std::ios::binary) << spawn.input;
  const int in = ::open((spawn.inputPath.empty() ? dir / "in" : spawn.inputPath).c_str(), O_RDONLY);
  const int err = ::open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int out = -1;
  if (spawn.stdoutPath != nullptr) {
    out = ::open(spawn.stdoutPath, O_WRONLY);
  } else if (spawn.closedPipe) {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    out = ends[1];
  } else {
    out = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  EXPECT_TRUE(in >= 0 && out >= 0 && err >= 0);
  std::vector<char*> argv{const_cast<char*>(cliPath())};
  for (const std::string& arg : spawn.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (spawn.closedPipe) ::signal(SIGPIPE, SIG_IGN);
    if (spawn.addressSpace != 0) {
      const rlimit limit{spawn.addressSpace, spawn.addressSpace};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out);
  ::close(err);
  int raw = 0;
  rusage usage{};
  ::wait4(pid, &raw, 0, &usage);
  Result result{WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw),
                spawn.stdoutPath != nullptr || spawn.closedPipe ? "" : slurp(dir / "out"),
                slurp(dir / "err"), usage.ru_maxrss, ::lseek(in, 0, SEEK_CUR)};
  ::close(in);
  std::filesystem::remove_all(dir);
  return result;
}

TEST(Cli, CheckPrintsOneLinePerCandidateAndExitsByVerdict) {
  Outcome valid = cli("check luhn10 '4111 1111 1111 1111' 79927398713");
  EXPECT_EQ(valid.status, 0);
  EXPECT_EQ(valid.out, "4111 1111 1111 1111\tvalid\t0\n79927398713\tvalid\t0\n");

  Outcome mixed = cli("check luhn10 79927398713 79927398710");
  EXPECT_EQ(mixed.status, 1);
  EXPECT_EQ(mixed.out, "79927398713\tvalid\t0\n79927398710\tinvalid\t-1\n");
}

TEST(Cli, ShowsTheClabeCheckDigitMismatchCode) {
  Outcome run = cli("check mclabe 032180000118359719 032180000118359710 03218000011835971");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            "032180000118359719\tvalid\t0\n032180000118359710\tinvalid\t-10\n"
            "03218000011835971\tinvalid\t-1\n");
}

TEST(Cli, NamesAValidatorByAliasDisplayNameOrGuidInAnyCase) {
  for (const char* name :
       {"luhn10", "LUHN10", "'Luhn10'", "'{d6e56390-59d0-4d06-8a27-9a729cb9a2ab}'",
        "'China UnionPay Card'", "'china unionpay card'"}) {
    Outcome run = cli(std::string("check ") + name + " 6221260000000000");
    EXPECT_EQ(run.status, 0) << name << ": " << run.err;
  }
}

TEST(Cli, UnknownValidatorIsAUsageErrorNamingTheClosestAliases) {
  Outcome run = cli("check lun10 79927398713");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("unknown validator 'lun10'"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("luhn10"), std::string::npos) << run.err;
}

TEST(Cli, ReadsStandardInputLineByLineWithCrLfEndings) {
  Outcome run = cli("check luhn10", "79927398713\r\n79927398710\n\n18");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            "79927398713\tvalid\t0\n79927398710\tinvalid\t-1\n\tinvalid\t-1\n18\tvalid\t0\n");
  Outcome dash = cli("check luhn10 -", "18\n");
  EXPECT_EQ(dash.status, 0);
  EXPECT_EQ(dash.out, "18\tvalid\t0\n");
}

TEST(Cli, BadUtf8LineGetsAnErrorLineAndTheRestStillChecked) {
  Outcome run = cli("check luhn10", "18\n\xff\xfe\n59\n");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "18\tvalid\t0\n\\xff\\xfe\terror\tnot valid UTF-8\n59\tvalid\t0\n");
  EXPECT_NE(run.err.find("line 2: not valid UTF-8"), std::string::npos) << run.err;
  Outcome all = cli("check --all", "18\n\xff\n");
  EXPECT_EQ(all.status, 2);
  EXPECT_NE(all.out.find("\n\\xff\terror\tnot valid UTF-8\n"), std::string::npos) << all.out;
}

// Control characters, backslashes and bytes that are not UTF-8 are escaped in the echoed
// candidate, so each record stays one line of three tab-separated fields.
TEST(Cli, EchoedCandidatesEscapeWhatWouldBreakTheRecord) {
  struct Case {
    std::string candidate;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"1\t8", "1\\t8\tvalid\t0\n"},
      {"1\n8", "1\\n8\tvalid\t0\n"},
      {"1\\8", "1\\\\8\tvalid\t0\n"},
      {"1\x01"
       "8\x7f",
       "1\\x018\\x7f\tvalid\t0\n"},
      {"1\r8", "1\\r8\tvalid\t0\n"},
      {"\xe2\x82\xac"
       "18",
       "\xe2\x82\xac"
       "18\tvalid\t0\n"},  // UTF-8 stays as it is
  };
  for (const Case& c : cases) {
    Result run = runTool({"check", "luhn10", c.candidate});
    EXPECT_EQ(run.out, c.line) << c.candidate;
    EXPECT_EQ(run.status, 0) << c.candidate << run.err;
  }
  Result all = runTool({"check", "--all", "6221260000000000\t"});
  EXPECT_NE(all.out.find("6221260000000000\\t\tluhn10\tLuhn10\n"), std::string::npos) << all.out;
}

// Messages that quote an argument escape it too: no argument puts control sequences on the
// terminal that shows standard error.
TEST(Cli, MessagesEscapeWhatTheyEcho) {
  struct Case {
    std::vector<std::string> args;
    std::string quoted;
  };
  for (const Case& c : {Case{{"check", "\x1b[31mred", "1"}, "unknown validator '\\x1b[31mred'"},
                        Case{{"\x1b[2J"}, "unknown command '\\x1b[2J'"},
                        Case{{"check", "--bogus\x1b", "1"}, "--bogus\\x1b"},
                        Case{{"check",
                              "a\xc2\x9b"
                              "b",
                              "1"},
                             "unknown validator 'a\\xc2\\x9bb'"}}) {
    Result run = runTool(c.args);
    EXPECT_NE(run.err.find(c.quoted), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("\xc2\x9b"), std::string::npos) << run.err;
  }
}

TEST(Cli, NulInsideALineIsAnInputErrorForThatLine) {
  // The library would read up to the NUL and call the whole line valid.
  const std::string input("4111111111111111\0garbage\n18\n", 28);
  Result run = runTool({"check", "luhn10"}, input);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out,
            "4111111111111111\\x00garbage\terror\tcontains a NUL character\n18\tvalid\t0\n");
  EXPECT_NE(run.err.find("line 1: contains a NUL character"), std::string::npos) << run.err;
}

// A line beyond --max-line-bytes is refused with its number and the rest is still checked,
// without holding the line: peak memory stays far below the line's size. (The input is
// written in pieces: a child forked while this process held it would count it as its own.)
TEST(Cli, OverlongLineIsRefusedInConstantMemory) {
  // The yardstick: the same tool's peak for one short line (a sanitized build starts much
  // higher), measured first, while this process is small.
  const long baseline = runTool({"check", "luhn10"}, "18\n").maxRssKiB;
  const auto path =
      std::filesystem::temp_directory_path() / ("matchproof-long-" + std::to_string(::getpid()));
  {
    std::ofstream file(path, std::ios::binary);
    file << "18\n";
    const std::string piece(1'000'000, '1');
    for (int i = 0; i < 50; ++i) file << piece;
    file << "\n59\n";
  }
  Spawn longLine;
  longLine.args = {"check", "luhn10"};
  longLine.inputPath = path;
  Result run = spawn(longLine);
  std::filesystem::remove(path);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "18\tvalid\t0\n\terror\tlonger than 4194304 bytes\n59\tvalid\t0\n");
  EXPECT_NE(run.err.find("line 2: longer than 4194304 bytes"), std::string::npos) << run.err;
  EXPECT_LT(run.maxRssKiB, baseline + 24'000) << "peak memory for a 50 MB line, in KiB";

  Result small = runTool({"check", "--max-line-bytes", "4", "luhn10"}, "1234\n12345\n18\n");
  EXPECT_EQ(small.status, 2);
  EXPECT_EQ(small.out, "1234\tinvalid\t-1\n\terror\tlonger than 4 bytes\n18\tvalid\t0\n");
  // The largest limit there is holds any line.
  Result largest = runTool({"check", "--max-line-bytes", "18446744073709551615", "luhn10"}, "18\n");
  EXPECT_EQ(largest.out, "18\tvalid\t0\n") << largest.err;
  // Within the limit, a long line is checked whole (its CR ending does not count).
  Result fits = runTool({"check", "--max-line-bytes", "20", "luhn10"}, "00000000000000000018\r\n");
  EXPECT_EQ(fits.status, 0) << fits.out << fits.err;
}

// Under an address-space limit, a line that memory cannot hold is reported as such, the
// results of earlier lines reach the output, later lines are checked, and the status is 2.
TEST(Cli, MemoryExhaustionIsReportedAndEarlierResultsKept) {
#ifdef MATCHPROOF_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than any limit allows";
#endif
  const std::string input = "18\n" + std::string(60'000'000, '1') + "\n59\n";
  // The default limit refuses the line before memory runs out.
  Spawn spawnArgs;
  spawnArgs.args = {"check", "luhn10"};
  spawnArgs.input = input;
  spawnArgs.addressSpace = 100'000'000;
  Result limited = spawn(spawnArgs);
  EXPECT_EQ(limited.status, 2);
  EXPECT_EQ(limited.out, "18\tvalid\t0\n\terror\tlonger than 4194304 bytes\n59\tvalid\t0\n");
  // A limit above what memory allows: the allocation fails and says so.
  spawnArgs.args = {"check", "--max-line-bytes", "1000000000", "luhn10"};
  Result exhausted = spawn(spawnArgs);
  EXPECT_EQ(exhausted.status, 2);
  EXPECT_EQ(exhausted.out, "18\tvalid\t0\n\terror\tout of memory\n59\tvalid\t0\n");
  EXPECT_NE(exhausted.err.find("line 2: out of memory"), std::string::npos) << exhausted.err;
}

// A failed read is not the end of the input: standard input that is a directory.
TEST(Cli, ReadErrorsAreReportedWithStatus2) {
  Spawn directory;
  directory.args = {"check", "luhn10"};
  directory.inputPath = "/";
  Result run = spawn(directory);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "matchproof: read error: Is a directory\n");
}

TEST(Cli, WriteErrorsAreReportedWithStatus2) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"check", "luhn10", "1"},
                                             {"check", "--all", "18"},
                                             {"check", "--format", "jsonl", "luhn10", "18"},
                                             {"list"},
                                             {"list", "--xml"},
                                             {"list", "--json"},
                                             {"help"}}) {
    Spawn full;
    full.args = args;
    full.stdoutPath = "/dev/full";
    Result run = spawn(full);
    EXPECT_EQ(run.status, 2) << args.back();
    EXPECT_EQ(run.err, "matchproof: write error: No space left on device\n") << args.back();
  }
}

// With SIGPIPE ignored, a reader that went away is a write error: the tool says so, stops
// reading and exits with 2 (not 1, which would mean "some candidate invalid").
TEST(Cli, ClosedPipeStopsTheRun) {
  std::string input;
  for (int i = 0; i < 1'000'000; ++i) input += "18\n";
  Spawn closed;
  closed.args = {"check", "luhn10"};
  closed.input = input;
  closed.closedPipe = true;
  Result run = spawn(closed);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "matchproof: write error: Broken pipe\n");
  EXPECT_LT(run.inputOffset, static_cast<off_t>(input.size() / 2)) << "read on after the error";
}

// Starts `matchproof ARGS` with standard input a pipe and standard output `outFd`, sends one
// line and waits up to ten seconds for its result, before the input ends.
std::string firstResultBeforeEndOfInput(const std::vector<std::string>& args, int outFd,
                                        int readFd) {
  int in[2];
  EXPECT_EQ(::pipe(in), 0);
  std::vector<char*> argv{const_cast<char*>(cliPath())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(outFd, 1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    ::close(in[1]);
    ::close(readFd);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(outFd);
  EXPECT_EQ(::write(in[1], "18\n", 3), 3);
  std::string got;
  pollfd wait{readFd, POLLIN, 0};
  while (got.find('\n') == std::string::npos && ::poll(&wait, 1, 10'000) > 0) {
    char buffer[256];
    const ssize_t n = ::read(readFd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(in[1]);
  ::waitpid(pid, nullptr, 0);
  ::close(readFd);
  std::erase(got, '\r');  // a terminal writes its line ends as CR LF
  return got;
}

TEST(Cli, ResultsArriveLineByLineOnATerminalAndWithLineBuffered) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  EXPECT_EQ(firstResultBeforeEndOfInput({"check", "--line-buffered", "luhn10"}, ends[1], ends[0]),
            "18\tvalid\t0\n");
  int master = -1;
  int slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(firstResultBeforeEndOfInput({"check", "luhn10"}, slave, master), "18\tvalid\t0\n");
}

TEST(Cli, NonAsciiCandidatesAreConvertedFromUtf8) {
  // An Arabic-Indic zero inside the digits is dropped, as the library drops it.
  Outcome run =
      cli("check luhn10 '7992739871\xd9\xa0"
          "3'");
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  // The magnetic-stripe check sees the single code unit U+20AC twice.
  Outcome lrc = cli("check lrc '\xe2\x82\xac\xe2\x82\xac'");
  EXPECT_EQ(lrc.status, 0) << lrc.out << lrc.err;
}

TEST(Cli, DoubleDashLetsCandidatesBeginWithADash) {
  // -0 reads as 0 in the IPv4 scan, so this address is valid.
  Outcome run = cli("check ip -- -0.1.2.3 1.2.3.4");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "-0.1.2.3\tvalid\t0\n1.2.3.4\tvalid\t0\n");
  Outcome all = cli("check --all -- -0.1.2.3");
  EXPECT_NE(all.out.find("-0.1.2.3\tip\tIP Validator\n"), std::string::npos) << all.out << all.err;
}

TEST(Cli, AllListsEveryValidatorThatAcceptsTheText) {
  Outcome run = cli("check --all 6221260000000000 XY");
  EXPECT_EQ(run.status, 1);  // XY is accepted by none
  EXPECT_NE(run.out.find("6221260000000000\tcupc\tChina UnionPay Card\n"), std::string::npos);
  EXPECT_NE(run.out.find("6221260000000000\tluhn10\tLuhn10\n"), std::string::npos);
  EXPECT_NE(run.out.find("XY\t(none)\n"), std::string::npos) << run.out;
}

TEST(Cli, ListShowsAliasesAndXmlIsTheRawCatalogue) {
  Outcome list = cli("list");
  EXPECT_EQ(list.status, 0);
  EXPECT_NE(list.out.find("luhn10"), std::string::npos);
  EXPECT_NE(list.out.find("{D6E56390-59D0-4D06-8A27-9A729CB9A2AB}"), std::string::npos);
  Outcome xml = cli("list --xml");
  EXPECT_EQ(xml.status, 0);
  EXPECT_EQ(xml.out.rfind("<algorithms><algorithm guid=", 0), 0u);
  EXPECT_NE(xml.out.find("name=\"Luhn10\"\\>"), std::string::npos);
  EXPECT_EQ(xml.out.substr(xml.out.size() - 14), "<\\algorithms>\n");
}

TEST(Cli, UsageErrorsHelpAndVersion) {
  EXPECT_EQ(cli("").status, 2);
  EXPECT_EQ(cli("frobnicate").status, 2);
  EXPECT_EQ(cli("check").status, 2);
  Outcome help = cli("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("check"), std::string::npos);
  Outcome version = cli("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("matchproof ", 0), 0u);
}

// Options that the combination would drop are refused: the limit on lines of standard input
// for candidates given as arguments, a command named with help --all or --man.
TEST(Cli, OptionsThatWouldChangeNothingAreRefused) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"check", "--max-line-bytes", "4", "luhn10", "18"}, "--max-line-bytes limits the lines"},
      {{"check", "--all", "--max-line-bytes", "4", "18"}, "--max-line-bytes limits the lines"},
      {{"help", "--all", "scan"}, "help --all covers every command"},
      {{"help", "--man", "check"}, "help --man covers every command"},
  };
  for (const auto& [args, message] : cases) {
    const Result run = runTool(args);
    EXPECT_EQ(run.status, 2) << args[0] << " " << args[1];
    EXPECT_EQ(run.out, "") << args[0] << " " << args[1];
    EXPECT_EQ(run.err.rfind("matchproof: " + message, 0), 0u) << run.err;
  }
  // From standard input the limit holds.
  EXPECT_EQ(runTool({"check", "--max-line-bytes", "4", "luhn10", "-"}, "18\n").status, 0);
}

TEST(Cli, FormatJsonlGivesOneObjectPerResult) {
  Result run = runTool({"check", "--format", "jsonl", "mclabe", "032180000118359719",
                        "032180000118359710", "\xff\"x"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out,
            "{\"input\":1,\"candidate\":\"032180000118359719\",\"validator\":\"mclabe\","
            "\"valid\":true,\"code\":0}\n"
            "{\"input\":2,\"candidate\":\"032180000118359710\",\"validator\":\"mclabe\","
            "\"valid\":false,\"code\":-10}\n"
            "{\"input\":3,\"candidate\":\"\xef\xbf\xbd\\\"x\",\"validator\":\"mclabe\","
            "\"valid\":false,\"code\":null,\"error\":\"not valid UTF-8\"}\n");
  Result all = runTool({"check", "--all", "--format", "jsonl"}, "6221260000000000\nXY\n");
  EXPECT_NE(all.out.find("{\"input\":1,\"candidate\":\"6221260000000000\",\"validator\":\"cupc\","
                         "\"valid\":true,\"code\":0}\n"),
            std::string::npos)
      << all.out;
  EXPECT_NE(all.out.find("{\"input\":2,\"candidate\":\"XY\",\"validator\":null,"
                         "\"valid\":false,\"code\":null}\n"),
            std::string::npos)
      << all.out;
  // JSON escapes a quote, a backslash and control characters its own way.
  Result escaped = runTool({"check", "--format", "jsonl", "luhn10", "1\t\"\\8\x01"});
  EXPECT_EQ(escaped.out,
            "{\"input\":1,\"candidate\":\"1\\t\\\"\\\\8\\u0001\",\"validator\":\"luhn10\","
            "\"valid\":true,\"code\":0}\n");
  Result tsv = runTool({"check", "--format", "tsv", "luhn10", "18"});
  EXPECT_EQ(tsv.out, "18\tvalid\t0\n");
  EXPECT_EQ(runTool({"check", "--format", "xml", "luhn10", "18"}).status, 2);
}

TEST(Cli, ListJsonHasAliasGuidNameAndTheUpperCasedGuid) {
  Result run = runTool({"list", "--json"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.rfind("[\n{\"alias\":\"krrn\",", 0), 0u) << run.out.substr(0, 80);
  EXPECT_NE(run.out.find("{\"alias\":\"rtn\",\"guid\":\"{C5B05BCE-88AB-481e-919B-8A45AB603B4D}\","
                         "\"name\":\"ABA Routing Transit Number\","
                         "\"guid_upper\":\"{C5B05BCE-88AB-481E-919B-8A45AB603B4D}\"}"),
            std::string::npos);
  EXPECT_EQ(run.out.substr(run.out.size() - 4), "}\n]\n");
  // One line per validator of the registration table, one per validator beyond the catalogue
  // (after them, marked), and the brackets.
  std::size_t beyond = 0;
  for (std::size_t at = run.out.find("\"beyond_catalogue\":true"); at != std::string::npos;
       at = run.out.find("\"beyond_catalogue\":true", at + 1)) {
    ++beyond;
  }
  EXPECT_GT(beyond, 0u);
  EXPECT_EQ(static_cast<std::size_t>(std::count(run.out.begin(), run.out.end(), '\n')),
            matchproof::registrationTable().size() + beyond + 2);
  EXPECT_NE(
      run.out.find("{\"alias\":\"es-nie\",\"guid\":\"{58193402-C043-449B-8332-A3F955E7F4D6}\","
                   "\"name\":\"Spanish Foreigner Identity Number (NIE)\","
                   "\"guid_upper\":\"{58193402-C043-449B-8332-A3F955E7F4D6}\","
                   "\"beyond_catalogue\":true,\"widens\":\"sdni\"}"),
      std::string::npos)
      << run.out;
  Result help = runTool({"list", "--help"});
  EXPECT_NE(help.out.find("not well-formed XML"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("--json"), std::string::npos) << help.out;
}

TEST(Cli, CurrentRuleValidatorsAreCheckedByNameAndListedApart) {
  // Only the current rule accepts these real numbers; the catalogue's validator stays as it is.
  Result qatar = runTool(
      {"check", "iban-registry", "QA58DOHB00001234567890ABCDEFG", "GB29NWBK60161331926818"});
  EXPECT_EQ(qatar.status, 1);
  EXPECT_EQ(qatar.out,
            "QA58DOHB00001234567890ABCDEFG\tvalid\t0\nGB29NWBK60161331926818\tinvalid\t-1\n");
  EXPECT_EQ(runTool({"check", "iban", "QA58DOHB00001234567890ABCDEFG"}).out,
            "QA58DOHB00001234567890ABCDEFG\tinvalid\t-1\n");
  // By alias, GUID or display name; "nie" stays a search word of the catalogue's sdni.
  EXPECT_EQ(runTool({"check", "es-nie", "X2482300W"}).out, "X2482300W\tvalid\t0\n");
  EXPECT_EQ(runTool({"check", "nie", "X2482300W"}).out, "X2482300W\tinvalid\t-1\n");
  EXPECT_EQ(runTool({"check", "58193402-c043-449b-8332-a3f955e7f4d6", "X2482300W"}).status, 0);
  EXPECT_EQ(runTool({"check", "CUSIP and CINS", "Y0488F100"}).status, 0);
  EXPECT_EQ(runTool({"check", "--format", "jsonl", "isrid-8", "39337423"}).out,
            "{\"input\":1,\"candidate\":\"39337423\",\"validator\":\"isrid-8\","
            "\"valid\":true,\"code\":0}\n");
  Result typo = runTool({"check", "iban-registr", "1"});
  EXPECT_EQ(typo.status, 2);
  EXPECT_NE(typo.err.find("closest: iban-registry"), std::string::npos) << typo.err;

  // The table lists them after the catalogue's, apart.
  Result list = runTool({"list"});
  const std::size_t apart = list.out.find("\n\nBeyond the catalogue");
  ASSERT_NE(apart, std::string::npos) << list.out;
  EXPECT_EQ(list.out.find("iban-registry"), list.out.find("\niban-registry ") + 1);
  EXPECT_GT(list.out.find("iban-registry"), apart);
  EXPECT_LT(list.out.find("\nluhn10 "), apart);
  EXPECT_NE(list.out.find("(widens cznhisn)\n"), std::string::npos);
  // The raw catalogue does not hold them.
  EXPECT_EQ(runTool({"list", "--xml"}).out.find("987B54DF"), std::string::npos);
}

TEST(Cli, UnknownCommandSuggestsTheClosest) {
  Result run = runTool({"chek", "luhn10", "18"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1),
            "matchproof: unknown command 'chek'; did you mean 'check'?\n");
  Result far = runTool({"frobnicate"});
  EXPECT_EQ(far.status, 2);
  EXPECT_EQ(far.err.rfind("matchproof: unknown command 'frobnicate'", 0), 0u) << far.err;
  EXPECT_EQ(far.err.find("did you mean"), std::string::npos) << far.err;
}

TEST(Cli, HelpCommandAndHelpTextsWithExitStatusesAndExamples) {
  Result top = runTool({"help"});
  EXPECT_EQ(top.status, 0);
  EXPECT_EQ(top.out, runTool({"--help"}).out);
  for (const char* command : {"check", "list"}) {
    Result help = runTool({"help", command});
    EXPECT_EQ(help.status, 0) << command;
    EXPECT_EQ(help.out, runTool({command, "--help"}).out) << command;
    for (const char* part : {"Exit status:", "Examples:", "matchproof "}) {
      EXPECT_NE(help.out.find(part), std::string::npos) << command << " lacks " << part;
    }
  }
  EXPECT_NE(top.out.find("Exit status:"), std::string::npos) << top.out;
  Result unknown = runTool({"help", "chek"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("did you mean 'check'?"), std::string::npos) << unknown.err;
}

// The manual page is made from the help texts: every command with its options, exit
// statuses and examples.
TEST(Cli, ManualPageHoldsEveryCommand) {
  Result man = runTool({"help", "--man"});
  EXPECT_EQ(man.status, 0);
  for (const char* part :
       {".TH MATCHPROOF 1 ", ".SH SYNOPSIS", ".SS \"matchproof check [OPTIONS]",
        ".SS \"matchproof list [OPTIONS]", ".SS \"matchproof help [OPTIONS]",
        ".B \\-\\-max\\-line\\-bytes", ".SH EXIT STATUS", ".SH EXAMPLES", ".SH ENVIRONMENT",
        ".B MATCHPROOF_FINGERPRINT_KEY_FILE", ".SH FILES", ".SH ALLOW FILES", ".SH RULES FILES",
        ".SH BASELINES", ".SS \"matchproof version"}) {
    EXPECT_NE(man.out.find(part), std::string::npos) << "lacks " << part;
  }
  // No text line may begin with a roff control character.
  std::istringstream lines(man.out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] != '.') continue;
    EXPECT_TRUE(line.rfind(".\\\"", 0) == 0 || line.rfind(".TH ", 0) == 0 ||
                line.rfind(".SH ", 0) == 0 || line.rfind(".SS ", 0) == 0 ||
                line.rfind(".B ", 0) == 0 || line.rfind(".BR ", 0) == 0 ||
                line.rfind(".I ", 0) == 0 || line == ".TP" || line == ".PP" || line == ".nf" ||
                line == ".fi")
        << line;
  }
}

TEST(Cli, SearchWordsAndBareGuidsNameValidators) {
  struct Case {
    const char* word;
    const char* alias;
  };
  for (const Case& c :
       {Case{"bsn", "netherlandssofinummer"}, Case{"nhs", "uknhs"}, Case{"card", "luhn10"},
        Case{"pan", "luhn10"}, Case{"CreditCard", "luhn10"}, Case{"sin", "csin"},
        Case{"routing", "rtn"}, Case{"aba", "rtn"}, Case{"nie", "sdni"}, Case{"nif", "sdni"},
        Case{"nric", "snric"}, Case{"ogrn", "rusrnc"}, Case{"tckn", "tid"},
        Case{"d6e56390-59d0-4d06-8a27-9a729cb9a2ab", "luhn10"},
        Case{"C5B05BCE-88AB-481E-919B-8A45AB603B4D", "rtn"}}) {
    Result run = runTool({"check", "--format", "jsonl", c.word, "1"});
    EXPECT_NE(run.out.find(std::string("\"validator\":\"") + c.alias + "\""), std::string::npos)
        << c.word << ": " << run.out << run.err;
  }
  // Suggestions know the search words too.
  Result typo = runTool({"check", "nhss", "1"});
  EXPECT_EQ(typo.status, 2);
  EXPECT_NE(typo.err.find("uknhs"), std::string::npos) << typo.err;
}

TEST(Cli, AllWarnsWhenItsFirstCandidateNamesAValidator) {
  Result run = runTool({"check", "--all", "luhn10", "18"});
  EXPECT_NE(run.err.find("warning: 'luhn10' names a validator"), std::string::npos) << run.err;
  EXPECT_EQ(run.out.rfind("luhn10\t", 0), 0u) << run.out;  // still checked as a candidate
  EXPECT_EQ(runTool({"check", "--all", "18"}).err, "");
}

}  // namespace
