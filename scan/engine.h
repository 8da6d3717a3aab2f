// SPDX-License-Identifier: Apache-2.0
// The scanning loop, for UTF-8 bytes and for 16-bit units alike. Its steps, each in a file of
// its own and each a class derived from the one before:
//   1. skip to the next digit, grow the whole token around it and apply the boundary rule
//      (scan/tokens.h; the vector forms of its loops: scan/simd.h);
//   2. context: the words near a token that name a validator or speak against one, a table's
//      column names, the column rule (scan/context.h);
//   3. scoring: the score of each validator that accepted the token, its level, the report to
//      the callback (scan/scoring.h; the weights: scan/shapes.cpp);
//   4. confirmation: the shapes of the token's kind and length, the first that fits for each
//      validator, the validator itself on exactly the token's text (scan/confirm.h);
// and here, the loop that drives them over a piece of text. Every decision depends only on the
// text and on EngineState, so a stream fed in pieces finds exactly what one block scan finds.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "matchproof/scan.h"
#include "scan/columns.h"
#include "scan/confirm.h"
#include "scan/scanner.h"
#include "scan/simd.h"
#include "scan/text.h"

namespace matchproof::scan {

template <typename Ch, SimdLevel level>
class Engine : private Confirmer<Ch, level> {
  using Base = Confirmer<Ch, level>;
  using Base::b_;
  using Base::back;
  using Base::base_;
  using Base::confirm;
  using Base::dateTimeEnd;
  using Base::digitEnd;
  using Base::findDigit;
  using Base::found_;
  using Base::grow;
  using Base::growTrack;
  using Base::kJoinEnd;
  using Base::kMaxDigitsBeforeLower;
  using Base::kMinToken;
  using Base::kPlainEnd;
  using Base::n_;
  using Base::need_;
  using Base::readHeader;
  using Base::shapeMatched_;
  using Base::skipRun;
  using Base::skipWord;
  using Base::smallLead;
  using Base::st_;
  using Base::unitClass;
  using typename Base::Token;

 public:
  Engine(const Scanner& scanner, EngineState& state, const Ch* text, std::size_t length,
         std::uint64_t base, bool final, matchproof_on_finding onFinding, void* user) noexcept
      : Base(scanner, state, text, length, base, final, onFinding, user) {}

  std::int32_t run() {
    ColumnHeader& header = st_.header;
    if (header.state == ColumnHeader::kReading) readHeader(header);
    const std::int32_t rc = scanText();
    // Every unit before the resume point is counted now: the next piece may not hold it.
    if (header.useful()) header.advance<level>(b_, base_, st_.pos);
    return rc;
  }

 private:
  std::int32_t scanText() {
    std::size_t i = static_cast<std::size_t>(st_.pos - base_);
    for (;;) {
      if (st_.inWord) {
        i = skipWord(i);
        if (st_.inWord) return holdAt(n_);
      }
      if (st_.skipping) {
        i = skipRun(i);
        if (need_) return holdAt(i);
        st_.skipping = false;
      }
      const std::size_t p = findDigit(i);
      std::size_t skipTo = 0;
      if (p >= n_) {
        st_.pos = base_ + n_;
        return MATCHPROOF_SCAN_OK;
      }
      // A magnetic-stripe track, read from its start sentinel to its check character.
      const std::uint32_t before = back(p, 1);
      if (before == ';' || (before == 'B' && back(p, 2) == '%')) {
        Token track;
        if (growTrack(p, track)) {
          const std::int32_t rc = confirm(track);
          if (need_) return holdAt(p);
          if (rc != MATCHPROOF_SCAN_OK) {
            st_.pos = base_ + track.end;
            return rc;
          }
          const auto others = this->others(track);
          if (found_ || others == Base::kTaken) {
            i = track.end;
            continue;
          }
          // A track of the right form whose check fails: its account number is still read
          // as a token of its own, the rest of the track is passed over.
          if (shapeMatched_ || others == Base::kFitted) skipTo = track.end;
        }
        if (need_) return holdAt(p);
      }
      // Most digit runs are short and stand alone (a time, a count, a status), or are glued to
      // a word ("v2", "550ms"): no shape fits them, and nothing before or after can change that.
      const std::uint32_t b1 = back(p, 1);
      if (isLowerUnit(b1)) {
        const std::size_t next = afterGlued(p);
        if (next == kStop) return stopped_;
        i = std::max(next, skipTo);
        continue;
      }
      std::size_t digitsEnd = 0;  // where the digits from p end, when measured here
      if (!isLetterUnit(b1) && !(b1 == ' ' && isUpperUnit(back(p, 2)))) {
        const std::size_t e = digitEnd(p + 1, p + kMaxDigitsBeforeLower);
        if (e < p + kMaxDigitsBeforeLower) digitsEnd = e;
        if (e + 1 < n_) {
          const Ch c = b_[e];
          const unsigned kc = unitClass(c);
          if (e - p < kMinToken &&
              ((kc & kPlainEnd) != 0 || ((kc & kJoinEnd) != 0 && !isDigitUnit(b_[e + 1])))) {
            i = std::max(e, skipTo);
            continue;
          }
          if (isLowerUnit(c) && e - p < kMaxDigitsBeforeLower) {
            i = std::max(skipWord(e), skipTo);
            if (st_.inWord) return holdAt(n_);
            continue;
          }
          if (c == '-' && e - p == 4) {
            const std::size_t end = dateTimeEnd(p, b1);
            if (end != 0) {
              i = std::max(end, skipTo);
              continue;
            }
          }
        }
      }
      Token t;
      const Grown g = grow(p, t, digitsEnd);
      if (need_) return holdAt(p);
      if (g == Grown::kGlued) {
        i = std::max(t.end, skipTo);
        continue;
      }
      if (g == Grown::kOverlong) {
        i = t.end;
        st_.skipping = true;
        continue;
      }
      const std::int32_t rc = confirm(t);
      if (need_) return holdAt(p);
      if (rc != MATCHPROOF_SCAN_OK) {
        st_.pos = base_ + t.end;
        return rc;
      }
      i = std::max(t.end, skipTo);
    }
  }

  std::int32_t holdAt(std::size_t i) noexcept {
    st_.pos = base_ + i;
    return MATCHPROOF_SCAN_OK;
  }

  static constexpr std::size_t kStop = ~std::size_t{0};

  // Where the scan goes on after a digit glued to a small letter at p: past the word, or past a
  // number written in small letters that a validator takes (smallLead(), readSmall()). kStop
  // when the scan returns stopped_ now (st_.pos is set): more text is needed, or the callback
  // stopped the scan.
  std::size_t afterGlued(std::size_t p) {
    if (smallLead(p)) {
      const std::size_t end = readSmall(p);
      if (need_) {
        holdAt(p);
        return kStop;
      }
      if (stopped_ != MATCHPROOF_SCAN_OK) return kStop;
      if (end != 0) return end;
    }
    const std::size_t end = skipWord(p);
    if (st_.inWord) {
      holdAt(n_);
      return kStop;
    }
    return end;
  }

  // The token that smallLead() found at p, grown by the rules of growFrom() for small letters,
  // and its findings (only shapes that take small letters can fit it): the end of the token when
  // a validator takes it, else 0 (it is a word like any other). When the callback stops the
  // scan, stopped_ says so.
  [[gnu::noinline]] std::size_t readSmall(std::size_t p) {
    Token t;
    if (this->template growFrom<true>(p, t, false, 0) != Grown::kToken || need_) return 0;
    const std::int32_t rc = confirm(t);
    if (rc != MATCHPROOF_SCAN_OK) {
      stopped_ = rc;
      st_.pos = base_ + t.end;
    }
    return found_ || this->others(t) == Base::kTaken ? t.end : 0;
  }

  std::int32_t stopped_ = MATCHPROOF_SCAN_OK;  // why readSmall() stopped the scan
};

}  // namespace matchproof::scan
