// SPDX-License-Identifier: Apache-2.0
// Custom rules: what they find, their validator and context words, and the errors of a rules
// file, each naming the rule and its position.
#include "cli/rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "matchproof/scan.h"

namespace {

using matchproof::cli::RuleFinding;
using matchproof::cli::RuleSet;

#if MATCHPROOF_HAVE_RE2

// Loads rules from TOML text into a RuleSet and then scans text with them, checking both the
// findings and the refusals. loadText() must succeed before a scan can find anything; its bool
// tells the outcome and the error string the reason. scan() here gathers the findings into a fresh
// vector, by default with the low minimum so that weaker ones are seen too. A build without RE2
// compiles only the last test, which expects every load to be refused.
std::vector<RuleFinding> scan(const RuleSet& rules, std::string_view text,
                              std::int32_t minimum = MATCHPROOF_CONFIDENCE_LOW) {
  std::vector<RuleFinding> found;
  rules.scan(text, minimum, found);
  return found;
}

TEST(Rules, FindTheValueGroupConfirmedByTheValidatorWithContext) {
  RuleSet rules;
  std::string error;
  ASSERT_TRUE(rules.loadText(R"(
[[rule]]
name = "badge-card"
regex = '\bEMP-(?P<value>\d{16})\b'
validator = "luhn10"
context = ["Badge"]
confidence = "high"

[[rule]]
name = "ticket"
regex = 'TCK-[0-9]{4}'
)",
                             "rules.toml", error))
      << error;
  ASSERT_EQ(rules.rules().size(), 2u);
  EXPECT_EQ(rules.rules()[0].line, 2u);
  // The second number matches the regex but fails the Luhn check, so three findings remain of four
  // matches. The last card lies over 100 characters after "badge", out of reach of the context
  // word.
  const std::string text =
      "badge EMP-4111111111111111 ok; EMP-4111111111111112 fails luhn; TCK-0042 and\n"
      "far away from any context word..................................................."
      " EMP-5500000000000004";
  const auto found = scan(rules, text);
  // Fatal, since the checks below index the vector.
  ASSERT_EQ(found.size(), 3u);
  // In offset order: the first card (with its context word), the ticket, the last card.
  EXPECT_EQ(text.substr(found[0].offset, found[0].length), "4111111111111111");
  EXPECT_EQ(found[0].confidence, MATCHPROOF_CONFIDENCE_HIGH);
  ASSERT_NE(found[0].context, nullptr);
  // The rule says "Badge", but the word is matched without regard to case and reported in lower
  // case.
  EXPECT_EQ(*found[0].context, "badge");
  EXPECT_EQ(text.substr(found[1].offset, found[1].length), "TCK-0042");
  // The rule is given as an index into rules(), so 1 is the ticket rule.
  EXPECT_EQ(found[1].rule, 1u);
  EXPECT_EQ(found[1].confidence, MATCHPROOF_CONFIDENCE_MEDIUM);
  EXPECT_EQ(text.substr(found[2].offset, found[2].length), "5500000000000004");
  EXPECT_EQ(found[2].context, nullptr);
  // The badge-card rule states high, but its context word is not near this card, so the finding
  // drops to medium.
  EXPECT_EQ(found[2].confidence, MATCHPROOF_CONFIDENCE_MEDIUM);  // one level lower
  EXPECT_EQ(scan(rules, text, MATCHPROOF_CONFIDENCE_HIGH).size(), 1u);
}

TEST(Rules, LinearTimeOnTextThatBacktrackingEnginesChokeOn) {
  // (a+)+$ on "aaaa...b" takes exponential time with backtracking; RE2 answers at once.
  RuleSet rules;
  std::string error;
  ASSERT_TRUE(rules.loadText("[[rule]]\nname = \"evil\"\nregex = '(a+)+$'\n", "r.toml", error))
      << error;
  // The final b keeps $ from matching after the run of a's, so every way of dividing the run would
  // have to be ruled out before answering no.
  const std::string text = std::string(100000, 'a') + "b";
  EXPECT_TRUE(scan(rules, text).empty());
}

// The findings of a text cut into parts, each scanned with reach() bytes around it, are those
// of the text scanned whole: for matches longer than the 4 KiB that pieces overlap by (a PEM key
// across a block's start and across cuts), values that start far after their match (after a
// cut), matches that overlap themselves (`aa` on a run of a's, where a search starts
// decides which pairs are found) and greedy tails on one long line.
TEST(Rules, PartsFindWhatTheWholeTextFinds) {
  RuleSet rules;
  std::string error;
  ASSERT_TRUE(rules.loadText(R"(
[[rule]]
name = "pem"
regex = '-----BEGIN [A-Z ]*PRIVATE KEY-----[\s\S]*?-----END [A-Z ]*PRIVATE KEY-----'
max_length = 12000

[[rule]]
name = "pair"
regex = 'aa'
max_length = 16

[[rule]]
name = "emp"
regex = 'EMP-(?P<value>\d{6})(?:.*badge)?'
context = ["badge"]

[[rule]]
name = "late"
regex = 'id=[^Z]*(?P<value>\bZ\d{5}\b)'
max_length = 400
)",
                             "rules.toml", error))
      << error;
  std::string key = "-----BEGIN RSA PRIVATE KEY-----\n";
  for (int line = 0; line < 140; ++line)
    key += std::string(64, static_cast<char>('A' + line % 26)) + "\n";
  key += "-----END RSA PRIVATE KEY-----";
  std::string text;
  for (int i = 0; text.size() < 60000; ++i) text += "EMP-" + std::to_string(100000 + i) + " door ";
  text += "badge\n";
  const std::size_t keyAt = RuleSet::kBlock - 3000;  // across the first block's end
  text.resize(keyAt, '.');
  text += key + "\n" + std::string(150001, 'a') + "\n";
  for (int i = 0; text.size() < 400000; ++i) text += "EMP-" + std::to_string(200000 + i) + " ";
  text += "\nbadge " + key + "\n";
  // Values far from where their matches start, some after a cut.
  for (int i = 0; i < 100; ++i)
    text += "id=" + std::string(250, '.') + " Z" + std::to_string(10000 + i) + "\n";

  const auto whole = scan(rules, text);
  ASSERT_EQ(std::count_if(whole.begin(), whole.end(),
                          [&](const RuleFinding& f) {
                            return f.rule == 0 && f.length == key.size() &&
                                   text.compare(f.offset, f.length, key) == 0;
                          }),
            2);
  // Every a of the run is in a pair found.
  std::size_t covered = 0;
  for (const RuleFinding& f : whole) {
    if (f.rule == 1) covered += f.length;
  }
  EXPECT_GE(covered, 150000u);

  const std::size_t reach = rules.reach();
  for (const std::size_t pieceSize : {std::size_t{4999}, std::size_t{65536}, std::size_t{100003}}) {
    std::vector<RuleFinding> parts;
    for (std::size_t start = 0; start < text.size(); start += pieceSize) {
      const std::size_t end = std::min(text.size(), start + pieceSize);
      const std::size_t from = start > reach ? start - reach : 0;
      const std::size_t to = std::min(text.size(), end + reach);
      std::vector<RuleFinding> found;
      rules.scan(std::string_view(text).substr(from, to - from), from, start - from, end - from,
                 MATCHPROOF_CONFIDENCE_LOW, found);
      for (RuleFinding& f : found) {
        f.offset += from;
        parts.push_back(f);
      }
    }
    ASSERT_EQ(parts.size(), whole.size()) << pieceSize;
    for (std::size_t i = 0; i < whole.size(); ++i) {
      EXPECT_EQ(parts[i].offset, whole[i].offset) << pieceSize << " " << i;
      EXPECT_EQ(parts[i].length, whole[i].length) << pieceSize << " " << i;
      EXPECT_EQ(parts[i].rule, whole[i].rule) << pieceSize << " " << i;
      EXPECT_EQ(parts[i].confidence, whole[i].confidence) << pieceSize << " " << i;
    }
  }
}

TEST(Rules, ErrorsNameTheRuleAndThePosition) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"[[rule]]\nname = \"bad\"\nregex = 'EMP-(\\d{6}'\n",
       "rules.toml:3:9: rule 'bad': the regex does not compile: missing ): EMP-(\\d{6}"},
      {"[[rule]]\nname = \"rep\"\nregex = 'a{2,1}'\n",
       "rules.toml:3:9: rule 'rep': the regex does not compile: invalid repetition size: {2,1} (at "
       "character 2 of the regex)"},
      {"[[rule]]\nname = \"empty\"\nregex = 'x*'\n", "rule 'empty': the regex matches the empty"},
      {"[[rule]]\nname = \"none\"\n", "rules.toml:1:1: rule 'none': needs a regex"},
      {"[[rule]]\nregex = 'x'\n", "rules.toml:1:1: a rule needs a name"},
      {"[[rule]]\nname = \"has space\"\nregex = 'x'\n", "rules.toml:2:8: a rule needs a name"},
      {"[[rule]]\nname = \"a\"\nregex = 'x'\n[[rule]]\nname = \"a\"\nregex = 'y'\n",
       "rules.toml:5:8: rule 'a': the name is used by another rule"},
      {"[[rule]]\nname = \"iban\"\nregex = 'x'\n", "the name is a built-in validator's alias"},
      {"[[rule]]\nname = \"v\"\nregex = 'x'\nvalidator = \"luhn11\"\n",
       "rules.toml:4:13: rule 'v': unknown validator 'luhn11'; closest: luhn10"},
      {"[[rule]]\nname = \"c\"\nregex = 'x'\nconfidence = \"certain\"\n",
       "rule 'c': 'confidence' must be"},
      {"[[rule]]\nname = \"w\"\nregex = 'x'\ncontext = \"badge\"\n",
       "rule 'w': 'context' must be an array"},
      {"[[rule]]\nname = \"k\"\nregex = 'x'\nregexp = 'y'\n", "rule 'k': unknown key 'regexp'"},
      {"[[rule]]\nname = \"m\"\nregex = 'x'\nmax_length = 0\n",
       "rules.toml:4:14: rule 'm': 'max_length' must be a whole number of bytes from 1 to 1048576"},
      {"[[rule]]\nname = \"m\"\nregex = 'x'\nmax_length = 1048577\n",
       "rule 'm': 'max_length' must be a whole number"},
      {"[[rule]]\nname = \"m\"\nregex = 'x'\nmax_length = \"16k\"\n",
       "rule 'm': 'max_length' must be a whole number"},
      {"[rules]\nname = \"x\"\n", "rules.toml:1:1: unknown key 'rules'"},
      {"rule = 1\n", "'rule' must be written as [[rule]] tables"},
      {"[[rule]\n", "rules.toml:1:"},
  };
  for (const Case& c : cases) {
    RuleSet rules;
    std::string error;
    EXPECT_FALSE(rules.loadText(c.text, "rules.toml", error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << "\n  gave: " << error;
    EXPECT_TRUE(rules.empty());
  }
}

#else

// The rule itself is valid, so the refusal comes from the build alone, and the caller gets the
// fixed kUnsupported text instead of an empty result.
TEST(Rules, ABuildWithoutRe2RefusesRulesClearly) {
  RuleSet rules;
  std::string error;
  EXPECT_FALSE(RuleSet::supported());
  EXPECT_FALSE(rules.loadText("[[rule]]\nname = \"a\"\nregex = 'x'\n", "rules.toml", error));
  EXPECT_EQ(error, RuleSet::kUnsupported);
}

#endif

}  // namespace
