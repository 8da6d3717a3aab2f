// SPDX-License-Identifier: Apache-2.0
// Many threads, one library: as many threads as there are cores each run a shuffled mix of
// every candidate of every table in tests/cases, with the verdicts the tables state, for a
// fixed stretch of wall time. Now and then a thread also fetches the catalogue and compares it
// with the text fetched before the threads started. Any difference fails the process.
//
//   concurrency_stress CASES_DIR [SECONDS]      (SECONDS defaults to 3)
//
// Run it under ThreadSanitizer (the tsan preset) to prove the exports share no unguarded state.
#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "case_file.h"
#include "frame/registry.h"
#include "matchproof/matchproof.h"

namespace {

struct Candidate {
  std::u16string guid;  // as the table writes it, or lower-cased
  std::u16string text;
  std::int32_t expected;
  std::string where;  // file:line, for messages
};

std::u16string lowerCased(std::u16string text) {
  for (char16_t& c : text) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  }
  return text;
}

std::u16string catalogue() {
  int32_t required = 0;
  getRegExValidatorsList(0, nullptr, &required);
  std::u16string text(static_cast<std::size_t>(required), u'#');
  if (getRegExValidatorsList(required, text.data(), &required) != 0) return u"(failed)";
  return text;
}

// A text that holds a NUL cannot pass through the export whole; it goes to the object.
std::int32_t validate(const Candidate& c) {
  if (c.text.find(u'\0') != std::u16string::npos) {
    matchproof::IRegExValidator* validator = matchproof::findValidator(c.guid);
    return validator == nullptr ? -1 : validator->validate(c.text);
  }
  return validateRegularExperssion(c.guid.c_str(), c.text.c_str());
}

}  // namespace

int main(int argc, char** argv) try {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s CASES_DIR [SECONDS]\n", argv[0]);
    return 2;
  }
  const double seconds = argc == 3 ? std::atof(argv[2]) : 3.0;
  if (!(seconds > 0)) {
    std::fprintf(stderr, "SECONDS must be a positive number\n");
    return 2;
  }

  std::vector<Candidate> candidates;
  for (const std::string& path : matchproof::test::caseFilePaths(argv[1])) {
    const matchproof::test::CaseFile file = matchproof::test::readCaseFile(path);
    for (const auto& c : file.cases) {
      const std::string where = path + ":" + std::to_string(c.line);
      candidates.push_back({file.guid, c.text, c.expected, where});
      candidates.push_back({lowerCased(file.guid), c.text, c.expected, where});
    }
  }
  if (candidates.empty()) {
    std::fprintf(stderr, "no candidates in %s\n", argv[1]);
    return 2;
  }
  // The reference texts come from this thread, before any other thread exists.
  const std::u16string reference = catalogue();
  for (const Candidate& c : candidates) {
    if (validate(c) != c.expected) {
      std::fprintf(stderr, "%s: wrong verdict even on one thread\n", c.where.c_str());
      return 1;
    }
  }

  const unsigned threads = std::max(2u, std::thread::hardware_concurrency());
  const auto duration = std::chrono::duration<double>(seconds);
  std::barrier start(static_cast<std::ptrdiff_t>(threads));
  std::atomic<long long> calls{0};
  std::atomic<long long> catalogues{0};
  std::atomic<long long> differences{0};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      std::vector<const Candidate*> order;
      for (const Candidate& c : candidates) order.push_back(&c);
      std::mt19937 random(t + 1);
      long long myCalls = 0, myCatalogues = 0, myDifferences = 0;
      start.arrive_and_wait();
      const auto end = std::chrono::steady_clock::now() + duration;
      while (std::chrono::steady_clock::now() < end) {
        std::shuffle(order.begin(), order.end(), random);
        for (const Candidate* c : order) {
          if (validate(*c) != c->expected) {
            if (++myDifferences <= 5) std::fprintf(stderr, "%s: differed\n", c->where.c_str());
          }
          if (++myCalls % 64 == 0) {
            ++myCatalogues;
            if (catalogue() != reference) ++myDifferences;
          }
        }
      }
      calls += myCalls;
      catalogues += myCatalogues;
      differences += myDifferences;
    });
  }
  for (auto& thread : pool) thread.join();

  std::printf(
      "%u threads, %.1f s: %lld validations of %zu candidates, %lld catalogues, %lld "
      "differences\n",
      threads, seconds, calls.load(), candidates.size(), catalogues.load(), differences.load());
  return differences == 0 && calls > 0 ? 0 : 1;
} catch (const std::exception& e) {
  std::fprintf(stderr, "%s\n", e.what());
  return 2;
}
