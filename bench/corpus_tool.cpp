// SPDX-License-Identifier: Apache-2.0
// Writes a generated corpus to standard output, one candidate per line, for the scripts that
// feed other programs (the CLI, other libraries) with the same candidates as the benchmarks.
//
//   matchproof_corpus ALIAS COUNT [SEED]     one kind
//   matchproof_corpus --aliases              the alias of every kind with a generator, one per line
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/corpus.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--aliases") {
    for (const auto& kind : matchproof::bench::kinds()) {
      if (matchproof::bench::hasGenerator(kind)) std::printf("%s\n", kind.alias.c_str());
    }
    return 0;
  }
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: %s ALIAS COUNT [SEED] | --aliases\n", argv[0]);
    return 2;
  }
  const auto* kind = matchproof::bench::findKind(argv[1]);
  if (kind == nullptr) {
    std::fprintf(stderr, "%s: unknown kind '%s'\n", argv[0], argv[1]);
    return 2;
  }
  if (!matchproof::bench::hasGenerator(*kind)) {
    std::fprintf(stderr, "%s: no generator for '%s'\n", argv[0], argv[1]);
    return 2;
  }
  const std::size_t count = std::strtoull(argv[2], nullptr, 10);
  const std::uint64_t seed = argc == 4 ? std::strtoull(argv[3], nullptr, 10) : 1;
  // Large counts are generated in blocks so that memory stays small.
  constexpr std::size_t kBlock = 1 << 16;
  std::string out;
  for (std::size_t done = 0, block = 0; done < count; done += kBlock, ++block) {
    const std::size_t n = std::min(kBlock, count - done);
    out.clear();
    for (const auto& c : matchproof::bench::generateCorpus(*kind, n, seed + block)) {
      out += c.text;
      out += '\n';
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
  }
  return 0;
}
