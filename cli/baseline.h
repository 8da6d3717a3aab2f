// SPDX-License-Identifier: Apache-2.0
// Baselines: the fingerprints of findings that a team has accepted, so that a check fails only
// on new ones. The file is JSON, sorted, and holds no value:
//
//   {
//     "matchproof_baseline": 1,
//     "key_check": "9c1f04a2b7d3e6f0",
//     "fingerprints": ["0a4e...", "f29c..."]
//   }
//
// Fingerprints are keyed (see fingerprint.h); "key_check" is a keyed hash of a fixed text, so a
// baseline read with another key is an error rather than a silent flood of "new" findings.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace matchproof::cli {

// The short keyed hash that identifies `key` in a baseline without revealing it.
std::string keyCheck(std::string_view key);

class Baseline {
 public:
  // Reads the baseline file `path`, written with `key`. False with `error` for a file that
  // cannot be read, is not a baseline, holds a malformed fingerprint or was written with
  // another key.
  bool load(const std::string& path, std::string_view key, std::string& error);
  bool loadText(std::string_view text, const std::string& name, std::string_view key,
                std::string& error);

  bool contains(const std::string& fingerprint) const {
    return fingerprints_.contains(fingerprint);
  }
  std::size_t size() const { return fingerprints_.size(); }

  // The baseline text for `fingerprints` (any order, duplicates allowed).
  static std::string render(std::vector<std::string> fingerprints, std::string_view key);
  // Writes it to `path` (through a temporary file and a rename).
  static bool write(const std::string& path, std::vector<std::string> fingerprints,
                    std::string_view key, std::string& error);

 private:
  std::set<std::string, std::less<>> fingerprints_;
};

}  // namespace matchproof::cli
