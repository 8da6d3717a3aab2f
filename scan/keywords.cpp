// SPDX-License-Identifier: Apache-2.0
#include "scan/keywords.h"

#include <algorithm>
#include <string_view>

#include "frame/registry.h"
#include "scan/shapes.h"
#include "scan/text.h"

namespace matchproof::scan {

// Returns the number of words in the text even when it exceeds capacity, so a caller can tell that
// the stored hashes are incomplete.
std::size_t hashWords(const std::string& utf8, std::uint64_t* out, std::size_t capacity) {
  std::size_t count = 0;
  forEachWordHash(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size(),
                  [&](std::uint64_t h) {
                    if (count < capacity) out[count] = h;
                    ++count;
                  });
  return count;
}

KeywordTable::KeywordTable() {
  const auto table = registrationTable();
  for (const ValidatorTraits& traits : validatorTraits()) {
    // The index becomes a bit position in the 64-bit masks below, so it must stay under 64.
    std::size_t index = 0;
    while (index < table.size() && std::string_view(table[index].alias) != traits.alias) ++index;
    if (index == table.size()) continue;
    for (const bool negative : {false, true}) {
      std::string_view list = negative ? traits.against : traits.context;
      while (!list.empty()) {
        // Without a further bar, find() gives npos and the minimum takes the rest: "a|bc" yields
        // "a" (bar 1), then "bc" (bar 2), and the clamped removal leaves the list empty.
        const std::size_t bar = std::min(list.find('|'), list.size());
        const std::string word(list.substr(0, bar));
        list.remove_prefix(std::min(list.size(), bar + 1));
        Phrase phrase;
        phrase.key = word.ends_with(':');
        phrase.count = hashWords(word, phrase.words, Phrase::kMaxWords);
        if (phrase.count == 0 || phrase.count > Phrase::kMaxWords) continue;
        // Validators that list the same words share one phrase and add their bits to it; "src" and
        // "src:" stay apart because key differs.
        auto same = std::find_if(phrases_.begin(), phrases_.end(), [&](const Phrase& p) {
          return p.count == phrase.count && p.key == phrase.key &&
                 std::equal(p.words, p.words + p.count, phrase.words);
        });
        if (same == phrases_.end()) {
          phrase.text = word;
          phrases_.push_back(std::move(phrase));
          // push_back may reallocate and invalidate the iterator, so it is taken again.
          same = phrases_.end() - 1;
        }
        (negative ? same->against : same->validators) |= std::uint64_t{1} << index;
      }
    }
  }
  // search() does a binary search on the last word's hash and needs this order.
  std::stable_sort(phrases_.begin(), phrases_.end(), [](const Phrase& a, const Phrase& b) {
    return a.words[a.count - 1] < b.words[b.count - 1];
  });
  for (const Phrase& p : phrases_) {
    // The shift must match endingWith(), or listed phrases would be missed. Slot 130 is bit 2 of
    // element 2.
    const std::uint64_t slot = p.words[p.count - 1] >> (64 - kFilterBits);
    endFilter_[slot / 64] |= std::uint64_t{1} << (slot % 64);
  }
}

const KeywordTable& KeywordTable::instance() {
  static const KeywordTable table;
  return table;
}

// Returns an empty span when another hash with the same top bits let this one through the filter.
std::span<const Phrase> KeywordTable::search(std::uint64_t hash) const noexcept {
  auto lo =
      std::lower_bound(phrases_.begin(), phrases_.end(), hash,
                       [](const Phrase& p, std::uint64_t h) { return p.words[p.count - 1] < h; });
  auto hi = lo;
  while (hi != phrases_.end() && hi->words[hi->count - 1] == hash) ++hi;
  return {lo, hi};
}

}  // namespace matchproof::scan
