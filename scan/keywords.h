// SPDX-License-Identifier: Apache-2.0
// Context words: every validator's list from scan/shapes.cpp, split into words the way the
// scanner splits text, each word hashed after case folding. The scanner hashes the words of
// the text near a candidate in one forward pass and looks each one up here by its hash.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "scan/text.h"

namespace matchproof::scan {

struct Phrase {
  static constexpr std::size_t kMaxWords = 8;
  std::uint64_t words[kMaxWords] = {};  // hashes, first word first
  std::size_t count = 0;
  std::uint64_t validators = 0;  // bit i: registration index i
  std::uint64_t against = 0;     // bit i: a word against registration index i
  std::string text;              // as listed
  bool key = false;              // listed with a ':': counts only before ':' or '=' ("src:")
};

class KeywordTable {
 public:
  // The one table, built on first use and never changed afterwards.
  static const KeywordTable& instance();

  // The phrases whose last word hashes to `hash`.
  std::span<const Phrase> endingWith(std::uint64_t hash) const noexcept {
    // Most words of a text end no phrase: one bit of a small filter says so.
    const std::uint64_t slot = hash >> (64 - kFilterBits);
    if ((endFilter_[slot / 64] >> (slot % 64) & 1u) == 0) return {};
    return search(hash);
  }
  std::span<const Phrase> all() const noexcept { return phrases_; }

 private:
  static constexpr unsigned kFilterBits = 12;  // 4,096 slots for a few hundred phrases
  KeywordTable();
  std::span<const Phrase> search(std::uint64_t hash) const noexcept;
  std::vector<Phrase> phrases_;  // sorted by the hash of the last word
  // Bit k set when some phrase's last word has k as the top kFilterBits bits of its hash.
  std::array<std::uint64_t, (std::size_t{1} << kFilterBits) / 64> endFilter_{};
};

// Calls onWord(hash) for each word of units [0, length) of `text` (UTF-8 bytes or 16-bit
// units), split and hashed as the context pass splits and hashes the words of a text.
template <typename Ch, typename OnWord>
void forEachWordHash(const Ch* text, std::size_t length, OnWord&& onWord) {
  std::uint64_t h = 0;
  bool inWord = false;
  std::uint32_t prev = 0;
  const auto finish = [&] {
    if (inWord) onWord(h);
    inWord = false;
  };
  for (std::size_t i = 0; i < length;) {
    std::size_t next = i;
    const std::uint32_t cp = decodeAt(text, i, length, next);
    const int cls = wordClass(cp);
    if (inWord && continuesWord(cp) && !camelBreak(prev, cp)) {
      h = hashCodePoint(h, foldCase(cp));
    } else {
      finish();
      if (cls != 0) {
        h = hashCodePoint(kWordHashSeed, foldCase(cp));
        inWord = true;
        if (cls == 2) finish();  // a Han, kana or Hangul character is a word of its own
      }
    }
    prev = cp;
    i = next;
  }
  finish();
}

// Splits a UTF-8 text into the hashes of its words (at most Phrase::kMaxWords are kept).
std::size_t hashWords(const std::string& utf8, std::uint64_t* out, std::size_t capacity);

}  // namespace matchproof::scan
