// SPDX-License-Identifier: Apache-2.0
// A fresh process and the table of issued social security number areas: candidates that fail
// before the area lookup leave the table unfilled; then the first lookups, arriving on many
// threads released at the same moment, fill it exactly once and completely.
//
// Run it under ThreadSanitizer (the tsan preset) as well.
#include <atomic>
#include <barrier>
#include <cstdio>
#include <string_view>
#include <thread>
#include <vector>

#include "matchproof/matchproof.h"
#include "validators/americas/ssn.h"

namespace {

constexpr char16_t kSsn[] = u"{E2F8E29E-CA70-4096-9A26-09A06D201591}";
constexpr char16_t kSsnRandomization[] = u"{F492A33F-A333-429B-8D7B-F9035353437C}";

struct Case {
  const char16_t* text;
  int32_t expected;
};

bool fillingsAre(int expected, const char* when) {
  const int actual = matchproof::highGroupTableFillings();
  if (actual == expected) return true;
  std::fprintf(stderr, "%s: the table was filled %d times, expected %d\n", when, actual, expected);
  return false;
}

}  // namespace

int main() {
  if (!fillingsAre(0, "at the start")) return 1;

  // Too few digits, or a zero area, group or serial: each call ends before the lookup. The
  // randomized validator never looks at the table.
  const Case early[] = {
      {u"", -1},
      {u"no digits", -1},
      {u"001-01-12", -1},
      {u"000-01-0001", -1},
      {u"001-00-0001", -1},
      {u"001-01-0000", -1},
      {u"001-01-000", -1},
  };
  int differences = 0;
  for (const Case& c : early) {
    if (validateRegularExperssion(kSsn, c.text) != c.expected) ++differences;
  }
  if (validateRegularExperssion(kSsnRandomization, u"734-01-0001") != 0) ++differences;
  if (differences != 0 || !fillingsAre(0, "after calls that stop before the lookup")) return 1;

  // Every one of these reaches the lookup, found or not.
  const Case lookups[] = {
      {u"001-11-0001", 0}, {u"001-13-0001", -1}, {u"666-01-0001", -1},
      {u"772-02-0001", 0}, {u"734-01-0001", -1}, {u"588-09-0001", 0},
  };
  const unsigned threads = std::max(8u, std::thread::hardware_concurrency());
  std::barrier start(static_cast<std::ptrdiff_t>(threads));
  std::atomic<int> wrong{0};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      start.arrive_and_wait();
      for (std::size_t k = 0; k < std::size(lookups); ++k) {
        const Case& c = lookups[(k + t) % std::size(lookups)];
        if (validateRegularExperssion(kSsn, c.text) != c.expected) ++wrong;
      }
    });
  }
  for (auto& thread : pool) thread.join();
  if (wrong != 0) {
    std::fprintf(stderr, "%d lookup results differed from the expected ones\n", wrong.load());
    return 1;
  }
  if (!fillingsAre(1, "after the first lookups")) return 1;
  if (matchproof::highGroupTable().size() != 755) {
    std::fprintf(stderr, "the table holds %zu areas\n", matchproof::highGroupTable().size());
    return 1;
  }
  std::printf("unfilled after %zu early calls; filled once by %u threads\n", std::size(early) + 1,
              threads);
  return 0;
}
