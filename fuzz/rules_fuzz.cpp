// SPDX-License-Identifier: Apache-2.0
// Custom rules over arbitrary text cut into parts, as the scan cuts a large file into pieces:
// byte 0 sets how often the searches start afresh (16 to 527 bytes, where a scan uses 64 KiB,
// so that a short text holds many blocks), byte 1 seeds where the text is cut and how much
// more than the rules' reach each part carries. The findings of the parts, each part reporting
// those that start in it, must equal those of the text scanned whole; each must lie inside the
// text, in offset order. The rules have small max_length values so that matches run past them
// and past the cuts. Slow searches show as timeouts; the sanitizers catch the rest.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "cli/rules.h"
#include "matchproof/scan.h"

namespace {

using matchproof::cli::RuleFinding;
using matchproof::cli::RuleSet;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "rules_fuzz: %s\n", what);
  std::abort();
}

// Rules of the shapes that cuts can break: a long block with its end marker, a match that
// overlaps itself, a longer alternative and a greedy tail, a value confirmed by a validator
// and scored by context words, anchors at lines and word boundaries.
constexpr std::string_view kRules = R"(
[[rule]]
name = "pem"
regex = '-----BEGIN [A-Z ]*KEY-----[\s\S]*?-----END [A-Z ]*KEY-----'
max_length = 300

[[rule]]
name = "pair"
regex = 'aa'
max_length = 4

[[rule]]
name = "longer"
regex = 'a+b|a'
max_length = 40

[[rule]]
name = "emp"
regex = 'EMP-(?P<value>\d{3,6})(?:.*badge)?'
context = ["badge", "staff"]
confidence = "high"
max_length = 90

[[rule]]
name = "card"
regex = '\b(?P<value>\d{13,19})\b'
validator = "luhn10"
context = ["card"]

[[rule]]
name = "line"
regex = '(?m)^x[a-z]*y$'
max_length = 12
)";

RuleSet& rulesFor(std::size_t block) {
  static RuleSet* sets[512] = {};
  RuleSet*& rules = sets[block % 512];
  if (rules == nullptr) {
    rules = new RuleSet;
    std::string error;
    if (!rules->loadText(kRules, "rules_fuzz.toml", error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      fail("the rules do not load");
    }
    rules->setBlock(16 + block % 512);
  }
  return *rules;
}

bool same(const RuleFinding& a, const RuleFinding& b) {
  const std::string empty;
  return std::tie(a.offset, a.length, a.rule, a.confidence, a.score) ==
             std::tie(b.offset, b.length, b.rule, b.confidence, b.score) &&
         (a.context != nullptr ? *a.context : empty) == (b.context != nullptr ? *b.context : empty);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const RuleSet& rules = rulesFor(data[0]);
  std::uint32_t seed = data[1] * 2654435761u + 1;
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

  std::vector<RuleFinding> whole;
  rules.scan(text, MATCHPROOF_CONFIDENCE_LOW, whole);
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if (whole[i].offset + whole[i].length > text.size() || whole[i].length == 0) {
      fail("a finding outside the text");
    }
    if (i > 0 && whole[i].offset < whole[i - 1].offset) fail("findings out of offset order");
  }

  std::vector<RuleFinding> parts;
  for (std::size_t start = 0; start < text.size();) {
    seed = seed * 1103515245u + 12345u;
    const std::size_t end = std::min(text.size(), start + 1 + (seed >> 16) % 211);
    seed = seed * 1103515245u + 12345u;
    const std::size_t reach = rules.reach() + (seed >> 16) % 3 * 17;
    const std::size_t from = start > reach ? start - reach : 0;
    const std::size_t to = std::min(text.size(), end + reach);
    std::vector<RuleFinding> found;
    rules.scan(text.substr(from, to - from), from, start - from, end - from,
               MATCHPROOF_CONFIDENCE_LOW, found);
    for (RuleFinding& f : found) {
      f.offset += from;
      if (f.offset < start || f.offset >= end) fail("a part reports a finding outside its range");
      parts.push_back(f);
    }
    start = end;
  }
  if (parts.size() != whole.size()) fail("the parts find more or fewer than the whole text");
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if (!same(parts[i], whole[i])) fail("a part's finding differs from the whole text's");
  }
  return 0;
}
