// SPDX-License-Identifier: Apache-2.0
// Writes a scanner corpus to standard output, for the scripts that run other programs on the
// same bytes as the scanner's benchmarks.
//
//   matchproof_scan_corpus KIND MEGABYTES [SEED] [--truth FILE]
//
// KIND is log, prose, csv or planted. --truth writes the planted numbers as tab-separated
// lines: byte offset, length, validator alias, valid (1 or 0), context word nearby (1 or 0).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/scan_corpus.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string truth;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--truth" && i + 1 < args.size()) {
      truth = args[i + 1];
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                 args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
      break;
    }
  }
  char* end = nullptr;
  const double megabytes = args.size() >= 2 ? std::strtod(args[1].c_str(), &end) : 0;
  if (args.size() < 2 || args.size() > 3 || end == nullptr || *end != '\0' || megabytes <= 0) {
    std::fprintf(stderr, "usage: %s log|prose|csv|planted MEGABYTES [SEED] [--truth FILE]\n",
                 argv[0]);
    return 2;
  }
  const std::uint64_t seed = args.size() == 3 ? std::strtoull(args[2].c_str(), nullptr, 10) : 1;
  std::vector<matchproof::bench::Planted> planted;
  const std::string text = matchproof::bench::generateScanCorpus(
      args[0], static_cast<std::size_t>(megabytes * 1024 * 1024), seed, &planted);
  if (text.empty()) {
    std::fprintf(stderr, "%s: unknown kind '%s' (log, prose, csv, planted)\n", argv[0],
                 args[0].c_str());
    return 2;
  }
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "%s: write error\n", argv[0]);
    return 2;
  }
  if (!truth.empty()) {
    std::FILE* f = std::fopen(truth.c_str(), "w");
    if (f == nullptr) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], truth.c_str());
      return 2;
    }
    for (const auto& p : planted) {
      std::fprintf(f, "%zu\t%zu\t%s\t%d\t%d\n", p.offset, p.length, p.alias.c_str(),
                   p.valid ? 1 : 0, p.context ? 1 : 0);
    }
    if (std::fclose(f) != 0) return 2;
  }
  return 0;
}
