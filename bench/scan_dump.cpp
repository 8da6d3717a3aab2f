// SPDX-License-Identifier: Apache-2.0
// Prints every finding of a file, as scanned by the library in each mode, one line each: a
// whole UTF-8 block, a UTF-8 stream cut into pieces of varied sizes, and the 16-bit form of the
// text (its offsets mapped back to bytes); each with low findings and all matches, and with the
// default options. Two builds of the scanner find exactly the same when their outputs are the
// same file (bench/scan_exactness compares them).
//
//   matchproof_scan_dump FILE...
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/scan_support.h"

namespace {

using matchproof::scantest::Found;

void print(const char* file, const char* mode, const std::vector<Found>& found) {
  for (const Found& f : found) {
    std::printf("%s %s %llu %u %s %d %.17g %u %s\n", file, mode,
                static_cast<unsigned long long>(f.offset), f.length, f.alias.c_str(), f.confidence,
                f.score, f.flags, f.context.c_str());
  }
}

// Cuts of varied sizes, from a single byte to a few KiB, always the same for the same text.
std::vector<std::size_t> cuts(std::size_t size) {
  std::vector<std::size_t> out;
  std::uint64_t x = 0x9E3779B97F4A7C15ull ^ size;
  for (std::size_t at = 0;;) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    const std::size_t sizes[] = {1, 7, 63, 500, 4096};
    at += 1 + static_cast<std::size_t>(x >> 40) % sizes[x % 5];
    if (at >= size) break;
    out.push_back(at);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE...\n", argv[0]);
    return 2;
  }
  struct Setting {
    const char* name;
    std::int32_t confidence;
    std::uint32_t flags;
  };
  const Setting settings[] = {{"low-all", MATCHPROOF_CONFIDENCE_LOW, MATCHPROOF_SCAN_ALL_MATCHES},
                              {"default", 0, 0}};
  for (int a = 1; a < argc; ++a) {
    std::ifstream in(argv[a], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[a]);
      return 2;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const Setting& s : settings) {
      const auto scanner = matchproof::scantest::makeScanner(s.confidence, s.flags);
      if (!scanner) {
        std::fprintf(stderr, "%s: cannot build a scanner\n", argv[0]);
        return 2;
      }
      const std::string mode = s.name;
      print(argv[a], (mode + "/block").c_str(),
            matchproof::scantest::scanBlock(scanner.get(), text));
      print(argv[a], (mode + "/stream").c_str(),
            matchproof::scantest::scanPieces(scanner.get(), text, cuts(text.size())));
      print(argv[a], (mode + "/utf16").c_str(),
            matchproof::scantest::scanAsUtf16(scanner.get(), text));
    }
  }
  return std::fflush(stdout) == 0 ? 0 : 2;
}
