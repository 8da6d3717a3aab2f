// SPDX-License-Identifier: Apache-2.0
// Texts for the scanner: log lines with timestamps and sparse numbers, English-like prose,
// all-numeric CSV, and a planted corpus whose every sensitive number is known. The same kind,
// size and seed give the same bytes on every platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace matchproof::bench {

struct Planted {
  std::size_t offset = 0;  // bytes
  std::size_t length = 0;
  std::string alias;     // the validator it was made for
  bool valid = true;     // false: one character changed, so its validator rejects it
  bool context = false;  // written next to a context word of its validator
};

// kind: "log", "prose", "csv" or "planted". `planted` (may be null) receives the numbers
// written into the text on purpose. Returns an empty text for an unknown kind.
std::string generateScanCorpus(std::string_view kind, std::size_t bytes, std::uint64_t seed,
                               std::vector<Planted>* planted = nullptr);

}  // namespace matchproof::bench
