// SPDX-License-Identifier: Apache-2.0
// One scanner shared by many threads, from the first call on (the tables that are built on
// first use included): every thread finds exactly what one thread alone finds. Labelled
// concurrency, so the tsan preset runs it.
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "scan_support.h"

int main() {
  using namespace matchproof::scantest;
  std::string text;
  for (int k = 0; k < 200; ++k) {
    text +=
        "card 4111 1111 1111 1111, IBAN GB82 WEST 1234 5698 7654 32, SSN 078-05-1120, "
        "NHS number 943 476 5919, 身份证 11010519491231002X, client IP 10.0.0." +
        std::to_string(k) + "\n";
  }
  const auto scanner = makeScanner();
  if (!scanner) return 1;
  const unsigned n = std::max(4u, std::thread::hardware_concurrency());
  std::vector<std::vector<Found>> results(n);
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < n; ++t) {
    threads.emplace_back([&, t] {
      results[t] = t % 2 == 0 ? scanBlock(scanner.get(), text)
                              : scanPieces(scanner.get(), text, {text.size() / 3, text.size() / 2});
    });
  }
  for (auto& thread : threads) thread.join();
  const auto alone = scanBlock(scanner.get(), text);
  for (unsigned t = 0; t < n; ++t) {
    if (results[t] != alone) {
      std::printf("thread %u found %zu, one thread alone %zu\n", t, results[t].size(),
                  alone.size());
      return 1;
    }
  }
  std::printf("%u threads, %zu findings each\n", n, alone.size());
  return alone.size() == 200 * 6 ? 0 : 1;
}
