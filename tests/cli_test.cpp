// SPDX-License-Identifier: Apache-2.0
// Runs the real matchproof binary: output lines, exit codes, standard input, bad UTF-8.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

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
  const std::string command = std::string("'") + MATCHPROOF_CLI + "' " + args + " <'" +
                              (dir / "in").string() + "' >'" + (dir / "out").string() + "' 2>'" +
                              (dir / "err").string() + "'";
  const int raw = std::system(command.c_str());
  Outcome run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(dir / "out"), slurp(dir / "err")};
  std::filesystem::remove_all(dir);
  return run;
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

TEST(Cli, BadUtf8LineIsReportedAndTheRestStillChecked) {
  Outcome run = cli("check luhn10", "18\n\xff\xfe\n59\n");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "18\tvalid\t0\n59\tvalid\t0\n");
  EXPECT_NE(run.err.find("line 2"), std::string::npos) << run.err;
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

}  // namespace
