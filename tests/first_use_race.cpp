// SPDX-License-Identifier: Apache-2.0
// First use under contention: a fresh process whose very first calls into the library come
// from many threads released at the same moment. Each thread validates the candidates given on
// the command line and compares with the expected results; any difference fails the process.
//
//   first_use_race GUID EXPECTED TEXT [EXPECTED TEXT]...
//
// Run it under ThreadSanitizer (the tsan preset) to prove the lazily filled tables and the
// registry are built once and completely before anyone reads them.
#include <utf8.h>

#include <atomic>
#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "matchproof/matchproof.h"

int main(int argc, char** argv) {
  if (argc < 4 || argc % 2 != 0) {
    std::fprintf(stderr, "usage: %s GUID EXPECTED TEXT [EXPECTED TEXT]...\n", argv[0]);
    return 2;
  }
  const std::u16string guid = utf8::utf8to16(std::string(argv[1]));
  std::vector<std::pair<int32_t, std::u16string>> cases;
  for (int i = 2; i + 1 < argc; i += 2) {
    cases.emplace_back(std::atoi(argv[i]), utf8::utf8to16(std::string(argv[i + 1])));
  }

  const unsigned threads = std::max(8u, std::thread::hardware_concurrency());
  std::barrier start(static_cast<std::ptrdiff_t>(threads));
  std::atomic<int> differences{0};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      start.arrive_and_wait();
      for (std::size_t k = 0; k < cases.size(); ++k) {
        // Threads start at different cases so that every case is somebody's first call.
        const auto& [expected, text] = cases[(k + t) % cases.size()];
        if (validateRegularExperssion(guid.c_str(), text.c_str()) != expected) ++differences;
      }
    });
  }
  for (auto& thread : pool) thread.join();
  if (differences != 0) {
    std::fprintf(stderr, "%d results differed from the expected ones\n", differences.load());
    return 1;
  }
  std::printf("%u threads, %zu candidates each: all as expected\n", threads, cases.size());
  return 0;
}
