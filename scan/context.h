// SPDX-License-Identifier: Apache-2.0
// Context, the step of the scan that says what the text around a token names: the context
// window (48 characters before the token, 32 after), one lazy, forward pass that hashes the words
// near candidates once each and records the phrases of the keyword table they complete (words
// for a validator, and words against one: a version, an order, a size); the names of a table's
// columns (scan/columns.h) as words for the values below them; and the column rule, which notes
// the tokens whose shape fitted so that a column of same-length numbers that a validator mostly
// rejects lowers the few it accepts.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "scan/columns.h"
#include "scan/keywords.h"
#include "scan/scanner.h"
#include "scan/simd.h"
#include "scan/text.h"
#include "scan/tokens.h"

namespace matchproof::scan {

template <typename Ch, SimdLevel level>
class ContextReader : public TokenReader<Ch, level> {
  using Base = TokenReader<Ch, level>;

 protected:
  using Base::b_;
  using Base::base_;
  using Base::final_;
  using Base::kVector;
  using Base::n_;
  using Base::need_;
  using Base::sc_;
  using Base::st_;
  using typename Base::Token;

  ContextReader(const Scanner& scanner, EngineState& state, const Ch* text, std::size_t length,
                std::uint64_t base, bool final) noexcept
      : Base(scanner, state, text, length, base, final), kw_(KeywordTable::instance()) {}

  // The context window of t, and the context pass over it; false when a piece of a stream
  // ends too soon for it (need_ is then set).
  bool openWindow(const Token& t, std::size_t& wStart, std::size_t& wEnd) {
    return knownWindow(t, wStart, wEnd) || openWindowFully(t, wStart, wEnd);
  }

  // Most often, in a column of numbers, all of the window is known already: it holds no letter,
  // the pass has reached it and no phrase is recorded. False: not known so.
  bool knownWindow(const Token& t, std::size_t& wStart, std::size_t& wEnd) noexcept {
    const std::size_t a = t.start - kContextBefore, b = t.end + kContextAfter;
    if (t.start < kContextBefore || t.end + kContextAfter * 4 + 8 > n_ || a < clean_.from ||
        b > clean_.to || !st_.passValid || st_.passEnd < base_ + a || st_.hitCount != 0) {
      return false;
    }
    wStart = a;
    wEnd = b;
    st_.passEnd = std::max(st_.passEnd, base_ + b);
    return true;
  }

  bool openWindowFully(const Token& t, std::size_t& wStart, std::size_t& wEnd) {
    if (!final_ && t.end + kContextAfter * 4 + 8 > n_) {
      need_ = true;
      return false;
    }
    // No letter in the whole window (columns of numbers): it is all ASCII, and the pass goes
    // on where it stopped and over this text it would only move on.
    if (t.start >= kContextBefore && t.end + kContextAfter <= n_ &&
        noWords(t.start - kContextBefore, t.end + kContextAfter)) {
      wStart = t.start - kContextBefore;
      wEnd = t.end + kContextAfter;
      if (st_.passValid && st_.passEnd >= base_ + wStart) {
        dropHitsBefore(base_ + wStart);
        st_.passEnd = std::max(st_.passEnd, base_ + wEnd);
        return true;
      }
      pass(wStart, wEnd);
      return true;
    }
    if (t.start >= kContextBefore && t.end + kContextAfter <= n_ &&
        allAscii(t.start - kContextBefore, t.end + kContextAfter)) {
      wStart = t.start - kContextBefore;
      wEnd = t.end + kContextAfter;
    } else {
      wStart = walkBack(t.start, kContextBefore);
      wEnd = walkForward(t.end, kContextAfter);
    }
    // The pass goes on where it stopped; over text with no letter it would only move on.
    const std::uint64_t absStart = base_ + wStart;
    if (st_.passValid && st_.passEnd >= absStart) {
      const std::size_t from = static_cast<std::size_t>(st_.passEnd - base_);
      if (from >= wEnd || noWords(from, wEnd)) {
        dropHitsBefore(absStart);
        if (from < wEnd) st_.passEnd = base_ + wEnd;
        return true;
      }
    }
    pass(wStart, wEnd);
    return true;
  }

  // Notes a token whose shape fitted, for the column rule below: for each validator of `seen`,
  // whether it is among those that `accepted`. A shape that needs a context word counts in no
  // validator's column (the caller leaves it out of `seen`): without its word it is validated
  // only when low findings are wanted, and a statistic of such tokens would change the level of
  // other findings with the filter.
  // A token read again after a piece of a stream held it back is not noted twice.
  void remember(std::uint64_t start, std::size_t len, std::uint64_t seen,
                std::uint64_t accepted) noexcept {
    if (seen == 0 || (st_.rememberedAny && start <= st_.lastRemembered)) return;
    st_.rememberedAny = true;
    st_.lastRemembered = start;
    for (std::uint64_t bits = seen; bits != 0; bits &= bits - 1) {
      const auto v = static_cast<std::size_t>(__builtin_ctzll(bits));
      std::uint8_t& next = st_.recentNext[v];
      st_.recent[v][next] =
          RecentFit{start, static_cast<std::uint32_t>(len), (accepted >> v & 1u) != 0};
      next = static_cast<std::uint8_t>((next + 1) % EngineState::kRecent);
      if (st_.recentCount[v] < EngineState::kRecent) ++st_.recentCount[v];
    }
  }

  // A column of same-length numbers of which the validator accepts fewer than a quarter (random
  // identifiers, phone numbers): the few it accepts pass by chance.
  // Only tokens that start within kColumnReach before this one count.
  bool inRandomColumn(std::uint64_t start, std::size_t len, std::int32_t validator) const noexcept {
    const auto v = static_cast<std::size_t>(validator);
    std::size_t fitted = 0, accepted = 0;
    for (std::size_t k = 0; k < st_.recentCount[v]; ++k) {
      const RecentFit& r = st_.recent[v][k];
      if (r.length != len || r.start + kColumnReach < start) continue;
      ++fitted;
      if (r.accepted) ++accepted;
    }
    return fitted >= 3 && accepted * 4 < fitted;
  }

  // The position `chars` code points before i (or the start of the text), and `chars` code
  // points after i (or the end of the text).
  std::size_t walkBack(std::size_t i, std::size_t chars) noexcept {
    if (i >= chars && allAscii(i - chars, i)) return i - chars;
    // A character is at most four units; stray continuation bytes, which start no code point,
    // must not stretch the window past that (a stream keeps only so much text behind it).
    const std::size_t floor = i > chars * 4 ? i - chars * 4 : 0;
    std::size_t count = 0;
    while (i > floor && count < chars) {
      --i;
      if (startsCodePoint(b_[i])) ++count;
    }
    return i;
  }
  std::size_t walkForward(std::size_t i, std::size_t chars) noexcept {
    if (i + chars <= n_ && allAscii(i, i + chars)) return i + chars;
    std::size_t count = 0;
    while (i < n_ && count < chars) {
      std::size_t next = i;
      decodeAt(b_, i, n_, next);
      i = next;
      ++count;
    }
    return i;
  }

  // Hashes the words of [wStart, wEnd) that the pass has not seen yet, and records the context
  // phrases they complete.
  void pass(std::size_t wStart, std::size_t wEnd) {
    const std::uint64_t absStart = base_ + wStart;
    std::size_t i;
    if (!st_.passValid || st_.passEnd < absStart) {
      st_.wordCount = 0;
      st_.hitCount = 0;
      i = wStart;
      // A word cut by the window's start is no whole word: skip it.
      if (i > 0) {
        std::size_t prevStart = i - 1;
        while (prevStart > 0 && !startsCodePoint(b_[prevStart])) --prevStart;
        std::size_t next = 0;
        if (wordClass(decodeAt(b_, prevStart, n_, next)) == 1) {
          while (i < n_) {
            const std::uint32_t cp = decodeAt(b_, i, n_, next);
            if (!continuesWord(cp)) break;
            i = next;
          }
        }
      }
    } else {
      i = static_cast<std::size_t>(st_.passEnd - base_);
    }
    dropHitsBefore(absStart);
    const KeywordTable& table = kw_;
    while (i < wEnd) {
      if constexpr (sizeof(Ch) == 1) {
        // To the next letter or unit outside ASCII, 16 units at a time (the 16 may reach past
        // the window, not past the text).
        if (kVector && i + 16 <= n_) {
          const unsigned mask = simd::word16(b_ + i);
          const std::size_t next =
              mask == 0 ? i + 16 : i + static_cast<std::size_t>(__builtin_ctz(mask));
          if (next >= wEnd) {
            i = wEnd;
            break;
          }
          if (mask == 0) {
            i = next;
            continue;
          }
          i = next;
        }
        // Eight units at a time while they hold no letter and nothing outside ASCII.
        if (i + 8 <= wEnd) {
          std::uint64_t word;
          std::memcpy(&word, b_ + i, 8);
          if (!mayHoldLetter(word)) {
            i += 8;
            continue;
          }
        }
      }
      if (b_[i] < 0x80 && !isLetterUnit(b_[i])) {
        ++i;
        continue;
      }
      std::size_t next = i + 1;
      std::uint32_t cp = b_[i];
      // An ASCII unit here is a letter; anything else is decoded and classified.
      const int cls = cp < 0x80 ? 1 : wordClass(cp = decodeAt(b_, i, n_, next));
      if (cls == 0) {
        i = next;
        continue;
      }
      const std::size_t start = i;
      std::uint64_t h = hashCodePoint(kWordHashSeed, foldCase(cp));
      std::size_t end = next;
      if (cls == 1) {
        while (end < n_) {
          // ASCII letters and digits, the most of every word, without decoding: the rules of
          // continuesWord() and camelBreak() below, on one unit.
          const std::uint32_t u = b_[end];
          if (u < 0x80) {
            if (!isAlnumUnit(u) || camelBreak(cp, u)) break;
            h = hashCodePoint(h, isUpperUnit(u) ? u + 32 : u);
            cp = u;
            ++end;
            continue;
          }
          std::size_t after = end;
          const std::uint32_t prev = cp;
          cp = decodeAt(b_, end, n_, after);
          if (!continuesWord(cp) || camelBreak(prev, cp)) break;
          h = hashCodePoint(h, foldCase(cp));
          end = after;
        }
      }
      if (end > wEnd || (end == n_ && !final_)) break;
      // A roff request (".IP", ".SH" at the start of a line) is markup, not a word of the text.
      const bool request =
          start > 0 && b_[start - 1] == '.' && (start == 1 ? base_ == 0 : b_[start - 2] == '\n');
      if (!request) addWord(h, base_ + start, base_ + end, table);
      i = end;
    }
    st_.passEnd = base_ + i;
    st_.passValid = true;
  }

  // How far a phrase lies from the token that confirm() works on: the units between them, and
  // farther on another line than any on the token's line; a column's name farthest of all.
  std::uint64_t hitDistance(const Hit& h) const noexcept {
    if (&h == &columnHit_ || &h == &listHit_) return ~std::uint64_t{0};
    const std::uint64_t tokenFrom = base_ + token_->start, tokenTo = base_ + token_->end;
    const bool before = h.end <= tokenFrom;
    const std::uint64_t from = before ? h.end : tokenTo, to = before ? tokenFrom : h.start;
    if (to <= from) return 0;
    bool otherLine = false;
    for (std::uint64_t k = std::max(from, base_); k < to && k < base_ + n_ && !otherLine; ++k) {
      otherLine = b_[k - base_] == '\n';
    }
    return (to - from) + (otherLine ? std::uint64_t{1} << 32 : 0);
  }

  // The nearest recorded phrase of `validator` inside [from, to); else a phrase of the name of
  // the current token's column that names it.
  const Hit* contextHit(std::int32_t validator, std::uint64_t from, std::uint64_t to) noexcept {
    const auto all = kw_.all();
    const Hit* best = nullptr;
    std::uint64_t bestDistance = 0;
    bool measured = false;  // distances are measured only once a second phrase names it
    for (std::size_t k = 0; k < st_.hitCount; ++k) {
      const Hit& h = st_.hits[k];
      if (h.start < from || h.end > to) continue;
      if ((all[h.phrase].validators >> validator & 1u) == 0) continue;
      if (best == nullptr) {
        best = &h;
        continue;
      }
      if (!measured) bestDistance = hitDistance(*best);
      measured = true;
      const std::uint64_t distance = hitDistance(h);
      if (distance <= bestDistance) {
        best = &h;
        bestDistance = distance;
      }
    }
    if (best == nullptr) {
      if (const ColumnHeader::Column* column = tokenColumn()) {
        // The last phrase that names it: the longest of phrases that end alike.
        for (std::size_t k = column->phraseCount; k-- > 0;) {
          if ((all[column->phrases[k]].validators >> validator & 1u) != 0) {
            columnHit_ = Hit{base_ + token_->start, base_ + token_->start, column->phrases[k]};
            return &columnHit_;
          }
        }
      }
      for (std::size_t k = 0, n = listPhrases(); k < n; ++k) {
        if ((all[listPhrase_[k]].validators >> validator & 1u) != 0) {
          listHit_ = Hit{base_ + token_->start, base_ + token_->start, listPhrase_[k]};
          return &listHit_;
        }
      }
    }
    return best;
  }

  // Whether contextHit() may find a phrase for some validator: one recorded inside [from, to),
  // or one in the name of the current token's column.
  bool anyHit(std::uint64_t from, std::uint64_t to) noexcept {
    for (std::size_t k = 0; k < st_.hitCount; ++k) {
      if (st_.hits[k].start >= from && st_.hits[k].end <= to) return true;
    }
    return columnPhrase() || listPhrases() != 0;
  }
  bool columnPhrase() noexcept {
    const ColumnHeader& header = st_.header;
    if (!header.useful()) return false;
    // Most headers name no validator at all (only words against some): no column to find.
    if (headerPhrases_ < 0) {
      headerPhrases_ = 0;
      for (std::size_t k = 0; k < header.count; ++k) {
        if (header.columns[k].phraseCount > 0) headerPhrases_ = 1;
      }
    }
    if (headerPhrases_ == 0) return false;
    const ColumnHeader::Column* column = tokenColumn();
    return column != nullptr && column->phraseCount > 0;
  }

  // Whether a word against `validator` was recorded inside [from, to), or stands in the name of
  // the current token's column.
  bool againstHit(std::int32_t validator, std::uint64_t from, std::uint64_t to) noexcept {
    const auto all = KeywordTable::instance().all();
    for (std::size_t k = 0; k < st_.hitCount; ++k) {
      const Hit& h = st_.hits[k];
      if (h.start >= from && h.end <= to && (all[h.phrase].against >> validator & 1u) != 0) {
        return true;
      }
    }
    const ColumnHeader::Column* column = tokenColumn();
    return column != nullptr && (column->against >> validator & 1u) != 0;
  }

  // Reads the text's first line, as far as this piece holds it, and decides whether it is a
  // header once it is whole.
  void readHeader(ColumnHeader& header) noexcept {
    if (header.lineLength < base_) {
      header.state = ColumnHeader::kNone;  // the start of the text is gone
      return;
    }
    for (std::size_t i = static_cast<std::size_t>(header.lineLength - base_); i < n_; ++i) {
      const Ch c = b_[i];
      if (c == '\n') {
        Ch units[ColumnHeader::kMaxLine];
        for (std::size_t k = 0; k < header.lineLength; ++k)
          units[k] = static_cast<Ch>(header.line[k]);
        header.parse(units, header.lineLength);
        header.pos = base_ + i + 1;
        header.lineStart = header.pos;
        header.lineKnown = true;
        return;
      }
      if (header.lineLength == ColumnHeader::kMaxLine) {
        header.state = ColumnHeader::kNone;
        return;
      }
      header.line[header.lineLength++] = static_cast<std::uint16_t>(c);
    }
    if (final_) header.state = ColumnHeader::kNone;  // one line, and nothing below it
  }

  // The list rule: the phrases that name the numbers of the list the current token stands in,
  // as a table's header names a column. A list is a run of lines that each hold one number of
  // the same count of letters and digits and little else (kListLead units of indentation or
  // markers before it, such as "... " or "- ", and kListTail units of punctuation after it), at
  // most two blank lines in a row among them, the token's own line one of them and at least one
  // other. Its words are those of the first other line above it and the first below it (a word
  // line), when that line lies within kListReach of the token. Phrases are found as the context
  // pass finds them. Returns their count (in listPhrase_); 0 when the token stands in no list,
  // or more text is needed (need_ is then set).
  std::size_t listPhrases() noexcept {
    const std::uint64_t at = base_ + token_->start;
    if (listFor_ == at + 1) return listCount_;
    listFor_ = at + 1;
    listCount_ = 0;
    ListRun& run = st_.list;
    std::size_t count = 0;
    for (std::size_t k = token_->start; k < token_->end; ++k) count += isAlnumUnit(b_[k]) ? 1 : 0;
    // A token with as many letters and digits as the lines of the run it stands in is the number
    // of its line: the run's lines are list lines.
    if (!(run.valid && run.count == count && run.first <= at && at < run.scanned)) {
      if (listLine(token_->start, token_->end) != count) return 0;
      // The token's line: from the line start (after kListLead units at most) to its '\n'.
      std::size_t lineStart = token_->start;
      while (lineStart > 0 && b_[lineStart - 1] != '\n') --lineStart;
      std::size_t lineEnd = token_->end;
      while (lineEnd < n_ && b_[lineEnd] != '\n') ++lineEnd;
      // A new run: read the lines above the token.
      ListRun fresh;
      fresh.valid = true;
      fresh.count = count;
      fresh.first = base_ + lineStart;
      fresh.scanned = base_ + (lineEnd < n_ ? lineEnd + 1 : n_);
      fresh.lines = 1;
      std::size_t pos = lineStart, blanks = 0;
      for (;;) {
        if (pos == 0) break;  // the start of the text (or of what a stream keeps: out of reach)
        const std::size_t prevEnd = pos - 1;
        std::size_t prevStart = prevEnd;
        while (prevStart > 0 && prevEnd - prevStart < kLineMax && b_[prevStart - 1] != '\n') {
          --prevStart;
        }
        if (token_->start - prevStart > kListReach) break;
        const std::size_t c = lineKind(prevStart, prevEnd);
        if (c == count) {
          fresh.first = base_ + prevStart;
          ++fresh.lines;
          blanks = 0;
        } else if (c == kBlankLine && blanks < 2) {
          ++blanks;
        } else {
          fresh.topStart = base_ + prevStart;
          if (c != kBlankLine) fresh.topCount = phrasesOf(prevStart, prevEnd, fresh.topPhrases);
          break;
        }
        pos = prevStart;
      }
      run = fresh;
    }
    // The lines below, from where the run was read to.
    if (!run.ended) {
      std::size_t pos = static_cast<std::size_t>(run.scanned - base_), blanks = 0;
      for (;;) {
        if (pos - token_->end > kListReach) break;
        if (pos >= n_) {
          if (!final_) {
            need_ = true;
            return 0;
          }
          run.ended = true;  // the end of the text: no word line below
          run.bottom = base_ + pos;
          break;
        }
        std::size_t end = pos;
        while (end < n_ && end - pos < kLineMax && b_[end] != '\n') ++end;
        if (end == n_ && !final_) {
          need_ = true;
          return 0;
        }
        const std::size_t c = lineKind(pos, end);
        const std::size_t next = end < n_ && b_[end] == '\n' ? end + 1 : end;
        if (c == count) {
          run.scanned = base_ + next;
          ++run.lines;
          blanks = 0;
        } else if (c == kBlankLine && blanks < 2 && next != pos) {
          ++blanks;
        } else {
          run.ended = true;
          run.bottom = base_ + pos;
          if (c != kBlankLine) run.bottomCount = phrasesOf(pos, end, run.bottomPhrases);
          break;
        }
        pos = next;
      }
    }
    // Another line of the list beside the token's.
    if (run.lines < 2) return 0;
    if (run.topCount != 0 && at - run.topStart <= kListReach) {
      for (std::size_t k = 0; k < run.topCount; ++k) listPhrase_[listCount_++] = run.topPhrases[k];
    }
    if (run.ended && run.bottomCount != 0 && run.bottom - (base_ + token_->end) <= kListReach) {
      for (std::size_t k = 0; k < run.bottomCount; ++k) {
        listPhrase_[listCount_++] = run.bottomPhrases[k];
      }
    }
    return listCount_;
  }

 private:
  static constexpr std::size_t kListLead = 8, kListTail = 4;
  static constexpr std::size_t kLineMax = 256;  // the longest line the list rule reads
  static constexpr std::size_t kBlankLine = ~std::size_t{0};

  static bool leadUnit(std::uint32_t c) noexcept {
    return c == ' ' || c == '\t' || c == '.' || c == '>' || c == '-' || c == '*' || c == '#' ||
           c == '\'' || c == '"' || c == '`' || c == '|';
  }
  static bool tailUnit(std::uint32_t c) noexcept {
    return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '\'' || c == '"' || c == '`' ||
           c == '|' || c == '\r';
  }

  // Whether [from, to) holds a number as a list line does around it (lead and tail units up to
  // the line's ends): its count of letters and digits; 0 when not. The number is letters and
  // digits, at least one a digit, no small letter, in groups joined by one space or one dash.
  std::size_t listLine(std::size_t from, std::size_t to) const noexcept {
    std::size_t lead = 0;
    while (from > 0 && b_[from - 1] != '\n') {
      if (++lead > kListLead || !leadUnit(b_[from - 1])) return 0;
      --from;
    }
    std::size_t count = 0, digits = 0;
    std::uint32_t sep = 0;
    for (std::size_t k = from + lead; k < to; ++k) {
      const std::uint32_t c = b_[k];
      if (isDigitUnit(c) || isUpperUnit(c)) {
        ++count;
        digits += isDigitUnit(c) ? 1 : 0;
      } else if ((c == ' ' || c == '-') && (sep == 0 || c == sep) && k > from + lead &&
                 isAlnumUnit(b_[k - 1]) && k + 1 < to && isAlnumUnit(b_[k + 1])) {
        sep = c;
      } else {
        return 0;
      }
    }
    if (digits == 0) return 0;
    std::size_t tail = 0;
    for (std::size_t k = to; k < n_ && b_[k] != '\n'; ++k) {
      if (++tail > kListTail || !tailUnit(b_[k])) return 0;
    }
    return count;
  }

  // The kind of the line [from, to): the count of its number when it is a list line, kBlankLine
  // when it holds no letter or digit, else 0.
  std::size_t lineKind(std::size_t from, std::size_t to) const noexcept {
    std::size_t k = from;
    while (k < to && !isAlnumUnit(b_[k])) ++k;
    if (k == to) return kBlankLine;
    if (k - from > kListLead) return 0;
    std::size_t e = to;
    while (e > k && !isAlnumUnit(b_[e - 1])) --e;
    if (to - e > kListTail) return 0;
    for (std::size_t j = e; j < to; ++j) {
      if (!tailUnit(b_[j])) return 0;
    }
    for (std::size_t j = from; j < k; ++j) {
      if (!leadUnit(b_[j])) return 0;
    }
    std::size_t count = 0, digits = 0;
    std::uint32_t sep = 0;
    for (std::size_t j = k; j < e; ++j) {
      const std::uint32_t c = b_[j];
      if (isDigitUnit(c) || isUpperUnit(c)) {
        ++count;
        digits += isDigitUnit(c) ? 1 : 0;
      } else if ((c == ' ' || c == '-') && (sep == 0 || c == sep) && isAlnumUnit(b_[j - 1]) &&
                 isAlnumUnit(b_[j + 1])) {
        sep = c;
      } else {
        return 0;
      }
    }
    return digits == 0 ? 0 : count;
  }

  // The phrases of the keyword table that the words of [from, to) complete, read as the context
  // pass reads words; at most ListRun::kMaxPhrases, each once.
  std::size_t phrasesOf(std::size_t from, std::size_t to, std::uint32_t* out) const noexcept {
    std::uint64_t words[EngineState::kMaxWords];
    std::size_t count = 0, found = 0;
    std::size_t i = from;
    while (i < to && found < ListRun::kMaxPhrases) {
      std::size_t next = i + 1;
      std::uint32_t cp = b_[i];
      const int cls =
          cp < 0x80 ? (isLetterUnit(cp) ? 1 : 0) : wordClass(cp = decodeAt(b_, i, n_, next));
      if (cls == 0) {
        i = next;
        continue;
      }
      std::uint64_t h = hashCodePoint(kWordHashSeed, foldCase(cp));
      std::size_t end = next;
      while (cls == 1 && end < to) {
        std::size_t after = end;
        const std::uint32_t prev = cp;
        cp = decodeAt(b_, end, n_, after);
        if (!continuesWord(cp) || camelBreak(prev, cp)) break;
        h = hashCodePoint(h, foldCase(cp));
        end = after;
      }
      if (count == EngineState::kMaxWords) {
        std::memmove(words, words + 1, sizeof(words[0]) * (EngineState::kMaxWords - 1));
        --count;
      }
      words[count++] = h;
      const auto all = kw_.all();
      for (const Phrase& p : kw_.endingWith(h)) {
        if (p.count > count || found == ListRun::kMaxPhrases) continue;
        bool same = true;
        for (std::size_t k = 0; k + 1 < p.count; ++k) {
          if (words[count - p.count + k] != p.words[k]) same = false;
        }
        const auto index = static_cast<std::uint32_t>(&p - all.data());
        for (std::size_t k = 0; k < found; ++k) same = same && out[k] != index;
        if (same && p.validators != 0) out[found++] = index;
      }
      i = end;
    }
    return found;
  }

  // Whether eight bytes may hold an ASCII letter or a byte outside ASCII (exact for ASCII:
  // a byte is a letter when, with bit 5 set, it lies between 0x60 and 0x7B).
  static bool mayHoldLetter(std::uint64_t w) noexcept {
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    if ((w & (ones * 0x80)) != 0) return true;
    const std::uint64_t x = w | (ones * 0x20);
    const std::uint64_t low = x & (ones * 127);
    return (((ones * (127 + 0x7B) - low) & ~x & (low + ones * (127 - 0x60))) & (ones * 128)) != 0;
  }

  // The first unit of [from, to) outside ASCII, or `to`.
  std::size_t asciiEnd(std::size_t from, std::size_t to) const noexcept {
    return firstUnit<simd::nonAscii16>(from, to, [](std::uint32_t c) { return c >= 0x80; });
  }

  // The first unit of [from, to) that is a letter or outside ASCII (where a word may start), or
  // `to`.
  std::size_t wordsEnd(std::size_t from, std::size_t to) const noexcept {
    return firstUnit<simd::word16>(from, to,
                                   [](std::uint32_t c) { return c >= 0x80 || isLetterUnit(c); });
  }

  // The first unit of [from, to) that `stops`, or `to`. The vector forms test 16 units at a time
  // with mask16, which sets the bits of the units that stop (the last 16 may reach past `to`,
  // not past the text).
  template <unsigned (*mask16)(const unsigned char*), typename Stops>
  std::size_t firstUnit(std::size_t from, std::size_t to, Stops stops) const noexcept {
    if constexpr (kVector) {
      for (; from < to && from + 16 <= n_; from += 16) {
        const unsigned mask = mask16(b_ + from);
        if (mask != 0) return std::min(to, from + static_cast<std::size_t>(__builtin_ctz(mask)));
      }
      if (from >= to) return to;
    }
    while (from < to && !stops(b_[from])) ++from;
    return from;
  }

  // A range of the text known to pass one of the tests above: the context windows of tokens
  // close together overlap, and each unit is then tested about once. Ahead of the window, the
  // test goes on some way, so that the next few windows find their units known.
  struct KnownRange {
    std::size_t from = 0, to = 0;
    static constexpr std::size_t kAhead = 256;

    // Whether [a, b) passes; `end(x, y)` gives the first unit of [x, y) that fails, or y.
    template <typename End>
    bool covers(std::size_t a, std::size_t b, std::size_t n, End end) noexcept {
      if (a >= from && b <= to) return true;
      const std::size_t limit = std::min(n, b + kAhead);
      if (b < from || a > to) {
        from = a;
        to = end(a, limit);
        return to >= b;
      }
      if (a < from) {
        if (end(a, from) < from) return false;
        from = a;
      }
      if (b > to) to = end(to, limit);
      return to >= b;
    }
  };

  bool allAscii(std::size_t from, std::size_t to) noexcept {
    return ascii_.covers(from, to, n_,
                         [this](std::size_t x, std::size_t y) { return asciiEnd(x, y); });
  }
  // Whether [from, to) holds no letter and nothing outside ASCII: no word can start there.
  bool noWords(std::size_t from, std::size_t to) noexcept {
    return clean_.covers(from, to, n_,
                         [this](std::size_t x, std::size_t y) { return wordsEnd(x, y); });
  }

  // Hits that no later window can reach are dropped.
  void dropHitsBefore(std::uint64_t absStart) noexcept {
    std::size_t keep = 0;
    for (std::size_t k = 0; k < st_.hitCount; ++k) {
      if (st_.hits[k].start >= absStart) st_.hits[keep++] = st_.hits[k];
    }
    st_.hitCount = keep;
  }

  void addWord(std::uint64_t h, std::uint64_t start, std::uint64_t end, const KeywordTable& table) {
    if (st_.wordCount == EngineState::kMaxWords) {
      std::memmove(st_.words, st_.words + 1, sizeof(WordRecord) * (EngineState::kMaxWords - 1));
      st_.wordCount = EngineState::kMaxWords - 1;
    }
    st_.words[st_.wordCount++] = WordRecord{h, start};
    const auto phrases = table.endingWith(h);
    for (const Phrase& p : phrases) {
      if (p.count > st_.wordCount) continue;
      bool all = true;
      for (std::size_t k = 0; k + 1 < p.count; ++k) {
        if (st_.words[st_.wordCount - p.count + k].hash != p.words[k]) all = false;
      }
      if (!all) continue;
      // A key's name counts only as a key: "src: /10.250.10.6", "src=...", not "dshow/src/x.h".
      if (p.key && !keyAfter(end)) continue;
      if (st_.hitCount == EngineState::kMaxHits) {
        std::memmove(st_.hits, st_.hits + 1, sizeof(Hit) * (EngineState::kMaxHits - 1));
        --st_.hitCount;
      }
      st_.hits[st_.hitCount++] = Hit{st_.words[st_.wordCount - p.count].start, end,
                                     static_cast<std::uint32_t>(&p - table.all().data())};
    }
  }

  // Whether a ':' or '=' follows the word that ends at `end` (an absolute position).
  bool keyAfter(std::uint64_t end) const noexcept {
    const std::size_t k = static_cast<std::size_t>(end - base_);
    return k < n_ && (b_[k] == ':' || b_[k] == '=');
  }

  // The column of the token that confirm() works on, when the text has a header.
  const ColumnHeader::Column* tokenColumn() noexcept {
    ColumnHeader& header = st_.header;
    if (!header.useful()) return nullptr;
    const std::ptrdiff_t column = header.columnAt<level>(b_, base_, base_ + token_->start);
    return column < 0 ? nullptr : &header.columns[column];
  }

  KnownRange ascii_;                // all ASCII
  KnownRange clean_;                // no letter, nothing outside ASCII
  std::int8_t headerPhrases_ = -1;  // whether a column name holds a phrase; -1: not yet known
  Hit columnHit_;                   // the phrase of a column name, as contextHit() reports it
  Hit listHit_;                     // the phrase of a list's word line, likewise
  std::uint64_t listFor_ = 0;       // the token listPhrases() last read, plus one
  std::size_t listCount_ = 0;
  std::uint32_t listPhrase_[2 * ListRun::kMaxPhrases] = {};

 protected:
  const KeywordTable& kw_;        // looked up once per call, not once per word
  const Token* token_ = nullptr;  // the token that confirm() works on, as grown
};

}  // namespace matchproof::scan
