// SPDX-License-Identifier: Apache-2.0
// Column names as context. An export of a table (CSV, TSV) names its columns once, in its first
// line, and its values stand far below that name: "id,ssn,nhs_number" and then a million lines
// of bare digit runs. When the first line of a text reads as such a header, the context words
// in each of its names count for the values in that column, as a word beside them would.
//
// The first line is a header when it is at most kMaxLine code units long and, split at its
// delimiter (tab, comma, semicolon or vertical bar: the most frequent one outside double
// quotes), gives at least two names, each at most kMaxName units long without its spaces and
// quotes, of at most kMaxWords words, with no run of kMaxDigits digits, and none beginning with
// a digit (a first line of values, a sentence or a log line is no header). A value's column is the
// number of delimiters outside double quotes between the start of its line and the value; a line
// break always ends a line. The column counts only when that line began at most kLineReach units
// before the value: a text cut into parts for scanning, each with at least that much text before
// its own start, gets the same columns as the whole.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scan/keywords.h"
#include "scan/simd.h"
#include "scan/text.h"

namespace matchproof::scan {

struct ColumnHeader {
  static constexpr std::size_t kMaxLine = 4096;
  static constexpr std::size_t kMaxName = 64;
  static constexpr std::size_t kMaxColumns = 64;
  static constexpr std::size_t kMaxPhrases = 4;  // context phrases kept per column
  static constexpr std::size_t kLineReach = 2048;
  static constexpr std::size_t kMaxWords = 5;   // in one name
  static constexpr std::size_t kMaxDigits = 4;  // a run this long is no part of a name

  enum State : std::uint8_t { kReading, kNone, kFound };
  struct Column {
    std::uint64_t validators = 0;             // named by the column's words
    std::uint64_t against = 0;                // words against these validators
    std::uint32_t phrases[kMaxPhrases] = {};  // indexes in KeywordTable::all()
    std::uint8_t phraseCount = 0;
  };

  State state = kReading;
  std::uint32_t delimiter = 0;
  std::size_t count = 0;
  Column columns[kMaxColumns];
  // The first line as read so far, while state is kReading (left uninitialised: only
  // [0, lineLength) is ever read).
  std::uint16_t line[kMaxLine];
  std::size_t lineLength = 0;
  // The line being counted: units are counted up to `pos` (absolute).
  std::uint64_t pos = 0;
  std::uint64_t lineStart = 0;
  bool lineKnown = false;  // lineStart is where the counted line began
  bool quoted = false;
  std::size_t column = 0;

  // Whether a column names or speaks against any validator: only then are lines counted.
  bool useful() const noexcept { return state == kFound && count > 0; }

  // Reads `units` as the first line (no line break in it) and decides kFound or kNone.
  template <typename Ch>
  void parse(const Ch* units, std::size_t length) noexcept;

  // Counts units [pos, to) of `text`, whose first unit is at absolute position `base`.
  template <SimdLevel level, typename Ch>
  void advance(const Ch* text, std::uint64_t base, std::uint64_t to) noexcept {
    if (to <= pos) return;
    if (pos < base) {
      // Text before this piece is gone uncounted (never so for a scan's own pieces): the line
      // is unknown up to the next line break.
      pos = base;
      lineKnown = false;
    }
    std::uint64_t at = pos;
    // A line break ends the line and any quote: only the units after the last one count.
    const std::uint64_t lastBreak = lastBreakBefore<level>(text, base, pos, to);
    if (lastBreak != kNoBreak) {
      lineStart = lastBreak + 1;
      lineKnown = true;
      quoted = false;
      column = 0;
      at = lastBreak + 1;
    }
    if constexpr (kVector16<level, Ch>) {
      // 16 units at a time while they hold no quote: only the line breaks and the delimiters
      // after the last of them count.
      const auto cell = static_cast<unsigned char>(delimiter);
      while (at + 16 <= to) {
        const unsigned char* v = text + (at - base);
        if (simd::equal16(v, '"') != 0) {
          for (const std::uint64_t end = at + 16; at < end; ++at) count1(text[at - base], at);
          continue;
        }
        const unsigned lines = simd::equal16(v, '\n');
        unsigned cells = simd::equal16(v, cell);
        if (lines != 0) {
          const unsigned last = 31u - static_cast<unsigned>(__builtin_clz(lines));
          lineStart = at + last + 1;
          lineKnown = true;
          quoted = false;
          column = 0;
          cells = last == 15 ? 0 : cells >> (last + 1);
        } else if (quoted) {
          cells = 0;
        }
        // The bits set in 16 (no popcnt instruction in the baseline instruction set).
        cells = cells - ((cells >> 1) & 0x5555u);
        cells = (cells & 0x3333u) + ((cells >> 2) & 0x3333u);
        cells = (cells + (cells >> 4)) & 0x0F0Fu;
        column += (cells + (cells >> 8)) & 0x1Fu;
        at += 16;
      }
    }
    for (; at < to; ++at) count1(text[at - base], at);
    pos = to;
  }

  static constexpr std::uint64_t kNoBreak = ~std::uint64_t{0};

  // The absolute position of the last line break in [from, to), or kNoBreak.
  template <SimdLevel level, typename Ch>
  static std::uint64_t lastBreakBefore(const Ch* text, std::uint64_t base, std::uint64_t from,
                                       std::uint64_t to) noexcept {
    std::uint64_t k = to;
    if constexpr (kVector16<level, Ch>) {
      for (; k >= from + 16; k -= 16) {
        const unsigned lines = simd::equal16(text + (k - 16 - base), '\n');
        if (lines != 0) return k - 16 + (31u - static_cast<unsigned>(__builtin_clz(lines)));
      }
    }
    while (k > from) {
      --k;
      if (text[k - base] == '\n') return k;
    }
    return kNoBreak;
  }

  // Counts the unit c at absolute position `at`.
  void count1(std::uint32_t c, std::uint64_t at) noexcept {
    if (c == '\n') {
      lineStart = at + 1;
      lineKnown = true;
      quoted = false;
      column = 0;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == delimiter && !quoted) {
      ++column;
    }
  }

  // The column of a value at absolute position `at`, counted to there; -1 for none.
  template <SimdLevel level, typename Ch>
  std::ptrdiff_t columnAt(const Ch* text, std::uint64_t base, std::uint64_t at) noexcept {
    advance<level>(text, base, at);
    if (!lineKnown || at < lineStart || at - lineStart > kLineReach || column >= count) return -1;
    return static_cast<std::ptrdiff_t>(column);
  }
};

template <typename Ch>
void ColumnHeader::parse(const Ch* units, std::size_t length) noexcept {
  state = kNone;
  count = 0;
  if (length > 0 && units[length - 1] == '\r') --length;
  // The delimiter: the most frequent candidate outside quotes, earlier candidates on a tie.
  constexpr std::uint32_t kDelimiters[] = {'\t', ',', ';', '|'};
  std::size_t seen[4] = {0, 0, 0, 0};
  bool inQuotes = false;
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint32_t c = units[i];
    if (c == '"') inQuotes = !inQuotes;
    for (std::size_t d = 0; d < 4; ++d) {
      if (!inQuotes && c == kDelimiters[d]) ++seen[d];
    }
  }
  std::size_t best = 0;
  for (std::size_t d = 1; d < 4; ++d) {
    if (seen[d] > seen[best]) best = d;
  }
  if (seen[best] == 0) return;
  delimiter = kDelimiters[best];
  const KeywordTable& table = KeywordTable::instance();
  const auto all = table.all();
  std::size_t cells = 0;
  std::size_t i = 0;
  bool useful = false;
  inQuotes = false;
  while (i <= length) {
    // One cell: [i, end).
    std::size_t end = i;
    while (end < length) {
      const std::uint32_t c = units[end];
      if (c == '"') inQuotes = !inQuotes;
      if (c == delimiter && !inQuotes) break;
      ++end;
    }
    std::size_t from = i, to = end;
    while (from < to && (units[from] == ' ' || units[from] == '"')) ++from;
    while (to > from && (units[to - 1] == ' ' || units[to - 1] == '"')) --to;
    if (to - from > kMaxName || (from < to && isDigitUnit(units[from]))) return;
    // A name is a few words: more than kMaxWords, or a run of kMaxDigits digits (a value, a
    // date), and the line is text or data, not names.
    std::size_t words = 0, digits = 0;
    bool inName = false;
    for (std::size_t k = from; k < to; ++k) {
      const std::uint32_t c = units[k];
      const bool part = isAlnumUnit(c) || c >= 0x80;
      if (part && !inName) ++words;
      inName = part;
      digits = isDigitUnit(c) ? digits + 1 : 0;
      if (words > kMaxWords || digits >= kMaxDigits) return;
    }
    if (cells < kMaxColumns) {
      Column& column = columns[cells];
      column = Column{};
      // The cell's words, hashed as the context pass hashes the words of the text; each word
      // that ends a phrase of the table completes it when the words before it match.
      std::uint64_t words[Phrase::kMaxWords];
      std::size_t wordCount = 0;
      forEachWordHash(units + from, to - from, [&](std::uint64_t h) {
        if (wordCount == Phrase::kMaxWords) {
          for (std::size_t k = 1; k < wordCount; ++k) words[k - 1] = words[k];
          --wordCount;
        }
        words[wordCount++] = h;
        for (const Phrase& p : table.endingWith(h)) {
          if (p.count > wordCount) continue;
          bool match = true;
          for (std::size_t k = 0; k + 1 < p.count; ++k) {
            if (words[wordCount - p.count + k] != p.words[k]) match = false;
          }
          if (!match) continue;
          column.validators |= p.validators;
          column.against |= p.against;
          if (p.validators != 0 && column.phraseCount < kMaxPhrases) {
            column.phrases[column.phraseCount++] = static_cast<std::uint32_t>(&p - all.data());
          }
        }
      });
      useful = useful || column.validators != 0 || column.against != 0;
    }
    ++cells;
    i = end + 1;
  }
  if (cells < 2) return;
  state = kFound;
  count = useful ? (cells < kMaxColumns ? cells : kMaxColumns) : 0;
}

}  // namespace matchproof::scan
