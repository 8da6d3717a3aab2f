// SPDX-License-Identifier: Apache-2.0
// The scanning loop, for UTF-8 bytes and for 16-bit units alike:
//   1. skip to the next digit (vector compare);
//   2. grow the whole token around it, leftmost-longest: up to three capitals glued before it,
//      letters and digits, further groups joined by one consistent separator (a space only
//      between short groups), a trailing "(d)" or "-L"; a magnetic-stripe track from its
//      sentinel to its check character;
//   3. the boundary rule: no letter, digit or '_' glued to either end, no separator or
//      decimal point that joins the token to another group;
//   4. the shapes of that token's kind and length, the first that fits for each validator;
//   5. the validators themselves, on exactly the token's text;
//   6. context words (one lazy, forward, hashed pass over the text near candidates) and the
//      score; the finding goes to the callback.
// Every decision depends only on the text and on EngineState, so a stream fed in pieces finds
// exactly what one block scan finds.
#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "frame/validator.h"
#include "scan/columns.h"
#include "scan/keywords.h"
#include "scan/scanner.h"
#include "scan/shapes.h"
#include "scan/text.h"

namespace matchproof::scan {

template <typename Ch>
class Engine {
 public:
  Engine(const Scanner& scanner, EngineState& state, const Ch* text, std::size_t length,
         std::uint64_t base, bool final, matchproof_on_finding onFinding, void* user) noexcept
      : sc_(scanner),
        kw_(KeywordTable::instance()),
        st_(state),
        b_(text),
        n_(length),
        base_(base),
        final_(final),
        onFinding_(onFinding),
        user_(user) {}

  std::int32_t run() {
    ColumnHeader& header = st_.header;
    if (header.state == ColumnHeader::kReading) readHeader(header);
    const std::int32_t rc = scanText();
    // Every unit before the resume point is counted now: the next piece may not hold it.
    if (header.useful()) header.advance(b_, base_, st_.pos);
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
          if (found_) {
            i = track.end;
            continue;
          }
          // A track of the right form whose check fails: its account number is still read
          // as a token of its own, the rest of the track is passed over.
          if (shapeMatched_) skipTo = track.end;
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

  enum class Grown { kToken, kGlued, kOverlong };

  struct Token {
    std::size_t start = 0;
    std::size_t end = 0;
    Ch sep = 0;
    bool track = false;
    std::size_t spaced = 0;  // start of a spaced capital prefix, plus one; 0: none
    std::size_t groups = 0;  // groups joined by sep, as grown; 0: not counted
    bool digits = false;     // known to be digits only
  };

  static constexpr std::size_t kMaxCandidates = 16;
  static constexpr std::size_t kMaxPrefix = 6;  // capitals glued before the first digit
  static constexpr std::size_t kMinToken = 7;   // no shape is shorter
  // A lower-case letter this soon after the first digit ends every shape but one (the 18th
  // character of a Chinese identity number may be a small x).
  static constexpr std::size_t kMaxDigitsBeforeLower = 17;
  struct Candidate {
    std::size_t row;
    double score;
    std::int32_t confidence;
    const Hit* hit;
  };

  std::int32_t holdAt(std::size_t i) noexcept {
    st_.pos = base_ + i;
    return MATCHPROOF_SCAN_OK;
  }

  std::size_t findDigit(std::size_t i) const noexcept {
    if constexpr (sizeof(Ch) == 1) {
#if defined(__SSE2__)
      // Digits are close together in most text: look at the next 16 bytes here first.
      if (i + 16 <= n_ && vector_) {
        const unsigned mask = digitMask16(b_ + i);
        if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
      }
#endif
      return sc_.findDigit8()(b_, i, n_);
    } else {
      return sc_.findDigit16()(b_, i, n_);
    }
  }

  // The unit at i; past the end 0, noting that more text is needed unless this is the end.
  std::uint32_t at(std::size_t i) noexcept {
    if (i < n_) return b_[i];
    if (!final_) need_ = true;
    return 0;
  }
  // The unit k places before i, 0 before the start of the text.
  std::uint32_t back(std::size_t i, std::size_t k) const noexcept {
    return i >= k ? b_[i - k] : 0;
  }

  // A date and time as logs write them ("2026-12-10T00:00:00.590Z", "2026-12-10 00:00:00"),
  // from its first digit p, where nothing glues to it before (b1). The general rules read it
  // as a date token ("2026-12-10T00", or "2026-12-10" before a space), the short runs of the
  // hours and minutes, and the seconds with their fraction ("00.590Z"); each token is digit
  // groups joined by one separator, whose count no shape of its length and first digit has,
  // so none of them is a finding. This returns where the rules would go on after the tokens
  // known to be empty: past the seconds token, or at the seconds when they are written in
  // another way; 0 when the text is not of this form, or a shape may fit, or the text ends
  // too soon for the rules to read it as written here. The scalar level always takes the
  // general rules, so that the tests compare the two.
  std::size_t dateTimeEnd(std::size_t p, std::uint32_t b1) const noexcept {
    // Room for the longest token after the seconds, as the joined-groups path needs.
    constexpr std::size_t kSeconds = 17;
    if (p + kSeconds + kMaxToken + 9 > n_ || !vector_ || isAlnumUnit(b1) || b1 == '_' ||
        isJoin(b1) || b1 == '+' || b1 == ';') {
      return 0;
    }
    // Digits at 0-3, 5-6, 8-9, 11-12, 14-15 of "dddd-dd-ddTdd:dd:dd".
    constexpr unsigned kDigits = 0xDB6Fu;
    const Ch* s = b_ + p;
    const Ch at10 = s[10];
    if ((unitBits16(s, false) & kDigits) != kDigits || s[7] != '-' || s[13] != ':' ||
        s[16] != ':' || !isDigitUnit(s[17]) || !isDigitUnit(s[18]) ||
        (at10 != 'T' && at10 != ' ')) {
      return 0;
    }
    const std::size_t dateLength = at10 == 'T' ? 13 : 10;
    if (sc_.mayHaveSeparators(dateLength, '-', s[0], 2)) return 0;
    // The seconds and a fraction: the groups "dd" and the letters and digits after the dot.
    const std::size_t resume = p + kSeconds - 1;
    // Milliseconds after a comma ("00:00:00,123"): the seconds are a token of two digits (or
    // glued to a short decimal fraction), and no shape has two digits alone.
    if (s[19] == ',') return sc_.bucket(kDigitLed, 2).empty() ? p + 19 : resume;
    if (s[19] != '.' || !isDigitUnit(s[20])) return resume;
    // The letters and digits from 20 on, up to 31 (a longer run takes the general rules).
    const unsigned run = ~unitBits16(s + 16, true) >> 4;
    if ((run & 0xFFFu) == 0) return resume;
    const std::size_t end = p + 20 + static_cast<std::size_t>(__builtin_ctz(run));
    const std::size_t length = end - (p + kSeconds);
    if ((b_[end] == '.' && isDigitUnit(b_[end + 1])) ||
        sc_.mayHaveSeparators(length, '.', s[kSeconds], 1)) {
      return resume;
    }
    return end;
  }

  // Bit k set when unit k of the 16 at `at` is an ASCII digit, or with `alnum` an ASCII letter
  // or digit: one compare for bytes, a loop for 16-bit units.
  static unsigned unitBits16(const Ch* at, bool alnum) noexcept {
#if defined(__SSE2__)
    if constexpr (sizeof(Ch) == 1) return alnum ? alnumMask16(at) : digitMask16(at);
#endif
    unsigned bits = 0;
    for (unsigned k = 0; k < 16; ++k) {
      bits |= ((alnum ? isAlnumUnit(at[k]) : isDigitUnit(at[k])) ? 1u : 0u) << k;
    }
    return bits;
  }

  static constexpr bool isJoin(std::uint32_t c) noexcept {
    return c == ' ' || c == '-' || c == '.' || c == '/';
  }
  // A unit after a digit run that can neither join it to more nor extend it.
  static constexpr bool isPlainEnd(std::uint32_t c) noexcept {
    return !isAlnumUnit(c) && !isJoin(c) && c != '(' && c != ',' && c != '_';
  }

  // Passes over the rest of an over-long run: letters, digits, and single dashes, dots, slashes
  // or commas between them. A space ends it.
  std::size_t skipRun(std::size_t i) noexcept {
    for (;;) {
      const std::uint32_t c = at(i);
      if (need_) return i;
      if (isAlnumUnit(c)) {
        ++i;
        continue;
      }
      if (c == '-' || c == '.' || c == '/' || c == ',') {
        const std::uint32_t d = at(i + 1);
        if (need_) return i;
        if (isAlnumUnit(d)) {
          i += 2;
          continue;
        }
      }
      return i;
    }
  }

#if defined(__SSE2__)
  // Bit k set when byte k of the 16 at `at` is an ASCII digit.
  static unsigned digitMask16(const Ch* at) noexcept {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i d = _mm_sub_epi8(v, _mm_set1_epi8('0'));
    const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d);
    return static_cast<unsigned>(_mm_movemask_epi8(digit));
  }

  // Bit k set when byte k of the 16 at `at` is an ASCII letter or digit.
  static unsigned alnumMask16(const Ch* at) noexcept {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i d = _mm_sub_epi8(v, _mm_set1_epi8('0'));
    const __m128i l = _mm_sub_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    const __m128i alnum = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d),
                                       _mm_cmpeq_epi8(_mm_min_epu8(l, _mm_set1_epi8(25)), l));
    return static_cast<unsigned>(_mm_movemask_epi8(alnum));
  }

  // Bit k set when byte k of the 16 at `at` is an ASCII letter or a byte outside ASCII.
  static unsigned wordMask16(const Ch* at) noexcept {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i l = _mm_sub_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    const __m128i letter = _mm_cmpeq_epi8(_mm_min_epu8(l, _mm_set1_epi8(25)), l);
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(letter, v)));
  }
#endif

  // The end of the digits from i on, before `stop` (at most the end of the text).
  std::size_t digitsTo(std::size_t i, std::size_t stop) const noexcept {
#if defined(__SSE2__)
    if constexpr (sizeof(Ch) == 1) {
      for (; i + 16 <= stop; i += 16) {
        const unsigned mask = digitMask16(b_ + i);
        if (mask != 0xFFFFu) return i + static_cast<std::size_t>(__builtin_ctz(~mask));
      }
    }
#endif
    while (i < stop && isDigitUnit(b_[i])) ++i;
    return i;
  }

  bool allDigits(std::size_t from, std::size_t to) const noexcept {
#if defined(__SSE2__)
    if constexpr (sizeof(Ch) == 1) {
      while (from < to && from + 16 <= n_) {
        const std::size_t k = std::min<std::size_t>(to - from, 16);
        const unsigned want = k == 16 ? 0xFFFFu : (1u << k) - 1u;
        if ((digitMask16(b_ + from) & want) != want) return false;
        from += k;
      }
    }
#endif
    for (std::size_t k = from; k < to; ++k) {
      if (!isDigitUnit(b_[k])) return false;
    }
    return true;
  }

  // The end of the digits from i on, stopping at `limit` and at the end of the text.
  std::size_t digitEnd(std::size_t i, std::size_t limit) const noexcept {
#if defined(__SSE2__)
    if constexpr (sizeof(Ch) == 1) {
      if (limit - i <= 16 && i + 16 <= n_) {
        const unsigned mask = digitMask16(b_ + i);
        const std::size_t run = static_cast<std::size_t>(__builtin_ctz(~mask));
        return std::min(i + run, limit);
      }
    }
#endif
    const std::size_t stop = std::min(limit, n_);
    while (i < stop && isDigitUnit(b_[i])) ++i;
    return i;
  }

  // Whether some unit of [from, to) within the text passes `test` (isLowerUnit, isDigitUnit).
  bool hasUnit(std::size_t from, std::size_t to, bool (*test)(std::uint32_t)) const noexcept {
    for (std::size_t k = from; k < to && k < n_; ++k) {
      if (test(b_[k])) return true;
    }
    return false;
  }

  // Passes over the rest of a word (letters and digits); at the end of a piece of a stream it
  // notes that the next piece starts inside the word.
  std::size_t skipWord(std::size_t i) noexcept {
    i = alnumEnd(i);
    st_.inWord = i == n_ && !final_;
    return i;
  }

  // The end of the letters and digits from i on, within the text at hand.
  std::size_t alnumEnd(std::size_t i) const noexcept {
    return alnumTo(i, n_);
  }

  // The end of the letters and digits from i on, before `stop` (at most the end of the text).
  std::size_t alnumTo(std::size_t i, std::size_t stop) const noexcept {
#if defined(__SSE2__)
    if constexpr (sizeof(Ch) == 1) {
      while (i + 16 <= stop) {
        const unsigned mask = alnumMask16(b_ + i);
        if (mask != 0xFFFFu) return i + static_cast<std::size_t>(__builtin_ctz(~mask));
        i += 16;
      }
    }
#endif
    while (i < stop && isAlnumUnit(b_[i])) ++i;
    return i;
  }

  std::size_t alnumRun(std::size_t i, std::size_t limit) noexcept {
    const std::size_t stop = std::min(limit, n_);
    i = alnumTo(i, stop);
    if (i == n_ && i < limit && !final_) need_ = true;
    return i;
  }

  bool growTrack(std::size_t p, Token& t) noexcept {
    const std::size_t start = back(p, 1) == ';' ? p - 1 : p - 2;
    std::size_t q = p;
    for (;; ++q) {
      if (q - start >= 112) return false;
      const std::uint32_t c = at(q);
      if (need_ || c == '\n' || (c == 0 && q >= n_)) return false;
      if (c == '?') break;
    }
    if (q + 1 >= n_) {
      if (!final_) need_ = true;
      return false;
    }
    t.start = start;
    t.end = q + 2;
    t.track = true;
    return true;
  }

  // `digitsEnd`: where the digits from p end, when the caller measured it; 0 when not.
  Grown grow(std::size_t p, Token& t, std::size_t digitsEnd = 0) noexcept {
    // Nothing before the first digit that glues to it or prefixes it (a letter, a digit, '_',
    // '+', a space, or a separator that may join a group before): the rules of growFrom() would
    // find no prefix and nothing glued.
    const std::uint32_t b1 = back(p, 1);
    if (isAlnumUnit(b1) || b1 == '_' || isJoin(b1) || b1 == '+') return growFrom(p, t, false, 0);
    // The letters and digits from p (as alnumRun()), digits first.
    const std::size_t cap = p + kMaxToken + 1;
    const std::size_t stop = std::min(cap, n_);
    std::size_t e = digitsEnd != 0 ? digitsEnd : digitsTo(p, stop);
    const bool digits = e == stop || !isLetterUnit(b_[e]);
    if (!digits) e = alnumTo(e, stop);
    if (e == n_ && e < cap && !final_) need_ = true;
    // The most common token: nothing joins another group after it either, and the text goes on
    // far enough for every test of what follows.
    if (e < cap && e + 6 <= n_ && !isJoin(b_[e])) return plainEnd(p, e, digits, t);
    // Groups joined by a dash, a dot or a slash ("59555.14", "2026-12-10").
    if (e < cap && cap + 8 <= n_ && b_[e] != ' ' && isDigitUnit(b_[e + 1])) {
      return plainJoined(p, e, t);
    }
    return growFrom(p, t, true, e);
  }

  // Whether the digit at p, glued to a small letter, may start a number written in small
  // letters, as far as a few units tell: two letters that start a word, two digits, and eleven
  // letters or digits more or a group of four after a space or a dash (an IBAN, "gb82west...",
  // "gb82 west 1234 ..."); one letter that starts a word, seven digits and a letter (an NRIC,
  // "s1234567d"). These are the forms of the rows that take small letters (scan/shapes.cpp).
  // Most digits glued to a word fail the first test or two ("one70", "ceef51", "if20 trace").
  // A test only: near either end of the text it leaves the decision to growFrom().
  bool smallLead(std::size_t p) const noexcept {
    if (p < 3) return true;
    const unsigned c2 = unitClass(b_[p - 2]) & kAlnumClass;
    if ((c2 & kLetterClass) != 0 && (unitClass(b_[p - 3]) & kAlnumClass) != 0) return false;
    if (p + 13 > n_) return true;
    if (c2 == 0) return isDigitUnit(b_[p + 6]) && isLetterUnit(b_[p + 7]);
    if (c2 != kLetterClass || !isDigitUnit(b_[p + 1])) return false;
    const std::uint32_t c = b_[p + 2];
    return isAlnumUnit(c) ? isAlnumUnit(b_[p + 12]) : (c == ' ' || c == '-') && b_[p + 7] == c;
  }

  // What a unit is, by one table look-up: an ASCII letter, a digit, and after a digit run a
  // plain end (isPlainEnd) or a join (isJoin). Every unit outside ASCII is a plain end only.
  static constexpr unsigned kLetterClass = 1, kDigitClass = 2, kAlnumClass = 3, kPlainEnd = 4,
                            kJoinEnd = 8;
  static unsigned unitClass(Ch c) noexcept {
    static constexpr auto kTable = [] {
      std::array<std::uint8_t, 256> table{};
      for (std::uint32_t u = 0; u < table.size(); ++u) {
        table[u] = static_cast<std::uint8_t>(
            (isLetterUnit(u) ? kLetterClass : 0) | (isDigitUnit(u) ? kDigitClass : 0) |
            (isPlainEnd(u) ? kPlainEnd : 0) | (isJoin(u) ? kJoinEnd : 0));
      }
      return table;
    }();
    if constexpr (sizeof(Ch) == 1) {
      return kTable[c];
    } else {
      return kTable[std::min<std::uint32_t>(c, 255)];
    }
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
    if (growFrom<true>(p, t, false, 0) != Grown::kToken || need_) return 0;
    const std::int32_t rc = confirm(t);
    if (rc != MATCHPROOF_SCAN_OK) {
      stopped_ = rc;
      st_.pos = base_ + t.end;
    }
    return found_ ? t.end : 0;
  }

  // The general rules of grow(); with plainStart, nothing comes before p and the letters and
  // digits from p end at `end`. With `small`, the letters before p may be small ones, and so may
  // those of the groups joined after them.
  template <bool small = false>
  Grown growFrom(std::size_t p, Token& t, bool plainStart, std::size_t end) noexcept {
    std::size_t s = p;
    std::size_t letters = 0;
    bool glued = false;
    bool ibanLike = false;
    std::size_t spaced = 0;
    const std::uint32_t b1 = back(p, 1);
    if (!plainStart) {
      // Capitals glued before the first digit.
      while (s > 0 && letters <= kMaxPrefix && isLetterUnit(b_[s - 1])) {
        --s;
        ++letters;
        if (isLowerUnit(b_[s]) && !small) glued = true;
      }
      if (letters > kMaxPrefix) glued = true;
      const std::uint32_t before = back(s, 1);
      if (isAlnumUnit(before) || before == '_') {
        glued = true;
      } else if ((before == '-' || before == '/') && isAlnumUnit(back(s, 2))) {
        glued = true;
      } else if (before == '.' && isDigitUnit(back(s, 2))) {
        // A dot after a digit joins another group; after a letter it ends an abbreviation
        // ("no.943 476 5919").
        glued = true;
      } else if (before == '+' && letters == 0) {
        // "+18900472478": a phone number in international form, not an identifier.
        glued = true;
      }
      ibanLike = letters == 2 && !glued && isDigitUnit(at(p + 1));
      // Up to three capitals and one space before the digits, kept aside: a second reading of
      // the token when the digits alone fit no shape (a Polish identity card "ABC 123456").
      if (letters == 0 && b1 == ' ') {
        std::size_t k = p - 1;
        while (k > 0 && p - 1 - k < 3 && isUpperUnit(b_[k - 1])) --k;
        const std::uint32_t b = back(k, 1);
        if (k < p - 1 && !isLetterUnit(b) && !isDigitUnit(b) && b != '_' &&
            !((b == '-' || b == '.' || b == '/') && isAlnumUnit(back(k, 2)))) {
          spaced = k + 1;  // stored plus one: 0 means none
        }
      }
    }
    const std::size_t cap = s + kMaxToken + 1;
    std::size_t e = plainStart ? end : alnumRun(p, cap);
    std::size_t groupStart = s;
    std::size_t lastGroup = e - s;
    std::size_t groups = 1;
    std::size_t lens[3] = {lastGroup, 0, 0};
    Ch sep = 0;
    for (;;) {
      if (e >= cap) break;
      const std::uint32_t c = at(e);
      if (!isJoin(c)) break;
      const std::uint32_t d = at(e + 1);
      if (!(isDigitUnit(d) || (ibanLike && (small ? isLetterUnit(d) : isUpperUnit(d))))) break;
      if (sep != 0 && c != sep) {
        // A prefix length after a dotted address (10.1.2.3/32) ends the address.
        const bool cidr = c == '/' && sep == '.' && groups == 4;
        if (c != ' ' && !cidr) glued = true;
        break;
      }
      const std::size_t f = alnumRun(e + 1, std::min(cap, e + 14));
      const std::size_t next = f - (e + 1);
      // A space joins short groups only, and the long group of a bank account number
      // written 3 3 11 1 (a Mexican CLABE).
      const bool clabe =
          (groups == 2 && lens[0] == 3 && lens[1] == 3 && next == 11) ||
          (groups == 3 && lens[0] == 3 && lens[1] == 3 && lens[2] == 11 && next == 1);
      const std::size_t f2 = alnumRun(f, cap);
      // A group with small letters is a word, which a space does not join. Among small letters,
      // a group of letters only is a word unless it follows the first ("gb82 west 1234 ..."
      // but "... 7654 32 from").
      const bool words =
          c == ' ' &&
          (small ? groups > 1 && !isDigitUnit(d) && !hasUnit(e + 1, f2, isDigitUnit)
                 : hasUnit(groupStart, e, isLowerUnit) || hasUnit(e + 1, f2, isLowerUnit));
      if (c == ' ' && (((lastGroup > 6 || next > 6) && !clabe) || words)) break;
      groupStart = e + 1;
      sep = static_cast<Ch>(c);
      lastGroup = f2 - (e + 1);
      if (groups < 3) lens[groups] = lastGroup;
      e = f2;
      ++groups;
    }
    if (need_) return Grown::kGlued;
    if (e - s > kMaxToken) {
      t.start = s;
      t.end = e;
      return Grown::kOverlong;
    }
    // A check character in brackets, or a check letter after a dash.
    std::uint32_t c = at(e);
    if (c == '(' && letters > 0 && groups == 1) {
      const std::uint32_t d = at(e + 1);
      if ((isDigitUnit(d) || d == 'A') && at(e + 2) == ')') e += 3;
    } else if (c == '-' && sep == 0 && isUpperUnit(at(e + 1)) && !isAlnumUnit(at(e + 2))) {
      e += 2;
    }
    // What follows must not continue the token.
    c = at(e);
    if (isAlnumUnit(c) || c == '_') {
      glued = true;
    } else if (c == '-' || c == '.' || c == '/') {
      const std::uint32_t d = at(e + 1);
      const bool cidr = c == '/' && sep == '.' && groups == 4 && isDigitUnit(d);
      if (isAlnumUnit(d) && !cidr) glued = true;
    } else if (c == ',') {
      // A decimal fraction (one or two digits and the end of the number) or a thousands group.
      std::size_t f = e + 1;
      while (f < e + 5 && isDigitUnit(at(f))) ++f;
      const std::size_t run = f - (e + 1);
      const std::uint32_t after = at(f);
      if ((run == 1 || run == 2) && !isDigitUnit(after) && after != ',') glued = true;
      if (run == 3 && e - s == 3 && sep == 0) glued = true;
    }
    if (need_) return Grown::kGlued;
    t.start = s;
    t.end = e;
    t.sep = sep;
    t.spaced = spaced;
    t.groups = groups;
    return glued ? Grown::kGlued : Grown::kToken;
  }

  // The end of a token of letters and digits [p, e) with nothing before it and no separator
  // after it: the rules of what follows, as in grow(), on units known to be in the text.
  Grown plainEnd(std::size_t p, std::size_t e, bool digits, Token& t) const noexcept {
    const std::uint32_t c = b_[e];
    const bool glued = c == '_' || (c == ',' && commaGlues(e, e - p == 3));
    t.start = p;
    t.end = e;
    t.sep = 0;
    t.spaced = 0;
    t.groups = 1;
    t.digits = digits;
    return glued ? Grown::kGlued : Grown::kToken;
  }

  // Whether the comma at e, after a number, glues it to what follows: a decimal fraction (one
  // or two digits and the end of the number), or with `thousands` a group of three digits. The
  // five units after the comma are known to be in the text.
  bool commaGlues(std::size_t e, bool thousands) const noexcept {
    std::size_t run = 0;  // digits after the comma, at most four
    const auto count = [&] {
      while (run < 4 && isDigitUnit(b_[e + 1 + run])) ++run;
    };
#if defined(__SSE2__)
    if constexpr (sizeof(Ch) == 1) {
      if (e + 17 <= n_) {
        run = std::min<std::size_t>(
            static_cast<std::size_t>(__builtin_ctz(~digitMask16(b_ + e + 1))), 4);
      } else {
        count();
      }
    } else
#endif
    {
      count();
    }
    const std::uint32_t after = b_[e + 1 + run];
    return ((run == 1 || run == 2) && !isDigitUnit(after) && after != ',') ||
           (thousands && run == 3);
  }

  // The rules of growFrom() for a token with nothing before it whose first group [p, e) is
  // followed by a dash, a dot or a slash and a digit, with room in the text for the longest
  // token and what follows it. (A space, which joins only short groups of digits, is not
  // followed here, nor are the rules of a single group: a check letter after a dash.)
  Grown plainJoined(std::size_t p, std::size_t e, Token& t) const noexcept {
    const std::size_t cap = p + kMaxToken + 1;
    std::size_t groups = 1;
    Ch sep = 0;
    bool glued = false;
    for (;;) {
      if (e >= cap) break;
      const std::uint32_t c = b_[e];
      if (!isJoin(c)) break;
      if (!isDigitUnit(b_[e + 1])) break;
      if (sep != 0 && c != sep) {
        // A prefix length after a dotted address (10.1.2.3/32) ends the address.
        const bool cidr = c == '/' && sep == '.' && groups == 4;
        if (c != ' ' && !cidr) glued = true;
        break;
      }
      sep = static_cast<Ch>(c);
      e = alnumTo(e + 1, cap);
      ++groups;
    }
    if (e - p > kMaxToken) {
      t.start = p;
      t.end = e;
      return Grown::kOverlong;
    }
    // What follows must not continue the token.
    const std::uint32_t c = b_[e];
    if (isAlnumUnit(c) || c == '_') {
      glued = true;
    } else if (c == '-' || c == '.' || c == '/') {
      const std::uint32_t d = b_[e + 1];
      const bool cidr = c == '/' && sep == '.' && groups == 4 && isDigitUnit(d);
      if (isAlnumUnit(d) && !cidr) glued = true;
    } else if (c == ',' && commaGlues(e, false)) {
      glued = true;
    }
    t.start = p;
    t.end = e;
    t.sep = sep;
    t.spaced = 0;
    t.groups = groups;
    return glued ? Grown::kGlued : Grown::kToken;
  }

  // Widens the token into the validator's text type.
  void widen(const Token& t, WideString& w) const {
    const std::size_t len = t.end - t.start;
    w.resize_and_overwrite(len, [&](char16_t* out, std::size_t) {
      for (std::size_t k = 0; k < len; ++k) out[k] = static_cast<char16_t>(b_[t.start + k]);
      return len;
    });
  }

  // What confirm() has found out about a token so far.
  struct Verdict {
    std::uint64_t seen = 0;      // validators whose shape fits
    std::uint64_t accepted = 0;  // ... and whose check passes
    Candidate cands[kMaxCandidates];
    std::size_t count = 0;
    bool passed = false;  // whether the context window is open
    std::size_t wStart = 0, wEnd = 0;
  };

  // Finds the candidates of the token, scores them and reports. found_ tells whether any
  // validator accepted the token.
  std::int32_t confirm(const Token& token) {
    found_ = false;
    shapeMatched_ = false;
    // Kept by address: reading the token here would wait on the stores that grow() made.
    token_ = &token;
    Verdict v;
    int reading = 0;
    // Digits only and no separator, the most common token: the plan of its length and first
    // digit says which rows fit, by a few digit tests.
    const std::size_t len = token.end - token.start;
    if (!token.track && token.sep == 0 && len <= kMaxToken && isDigitUnit(b_[token.start])) {
      const DigitPlan& plan = sc_.digitPlan(len, b_[token.start]);
      if (plan.usable && (token.digits || allDigits(token.start + 1, token.end))) {
        if (!planned(token, plan, v)) return MATCHPROOF_SCAN_OK;
        if (v.count == 0 && (v.seen != 0 || token.spaced == 0)) {
          // No validator accepts it (by far the most common verdict).
          shapeMatched_ = v.seen != 0;
          remember(base_ + token.start, len, v.seen, 0);
          return MATCHPROOF_SCAN_OK;
        }
        if (v.count != 0) return report(token, v);
        reading = 1;  // the spaced reading, by the general rules
      }
    }
    // Digit groups joined by a separator: no shape of their bucket has that many groups (a
    // number with a decimal fraction, a date).
    if (reading == 0 && !token.track && token.sep != 0 && token.spaced == 0 && token.groups != 0 &&
        len <= kMaxToken && isDigitUnit(b_[token.start]) &&
        !sc_.mayHaveSeparators(len, token.sep, b_[token.start], token.groups - 1)) {
      return MATCHPROOF_SCAN_OK;
    }
    return general(token, v, reading);
  }

  // Validates the token for a row whose shape fits (behind its context word, if it needs one).
  void check(const Token& t, std::size_t index, const CompiledRow& row, std::uint64_t bit,
             Verdict& v) const {
    // The validator takes its text by value: each gets a fresh copy.
    WideString w;
    widen(t, w);
    if (sc_.validator(row.validator).validate(std::move(w)) != 0) return;
    v.accepted |= bit;
    if (v.count < kMaxCandidates) v.cands[v.count++] = Candidate{index, 0, 0, nullptr};
  }

  // Whether a token of digits only passes the digit tests of a row of its plan.
  static bool fits(const DigitPlanRow& row, const DigitCheck* checks, const Ch* token) noexcept {
    // All tests, without a branch on each (the digits of a number are hard to foretell).
    unsigned all = 1;
    for (std::size_t k = row.first; k < row.first + row.count; ++k) {
      all &= checks[k].mask >> (token[checks[k].pos] - '0');
    }
    return (all & 1u) != 0;
  }

  // The rows of a plan, in order, for a token of digits only; false when more text is needed.
  bool planned(const Token& t, const DigitPlan& plan, Verdict& v) {
    // Shapes that are low without a context word are not worth validating when low findings
    // are not wanted and no context word is near: the context pass runs first for them.
    const bool gate = sc_.settings().minConfidence > MATCHPROOF_CONFIDENCE_LOW;
    const DigitCheck* checks = sc_.digitChecks();
    const Ch* token = b_ + t.start;
    bool near = false;  // whether any context phrase lies in the window
    if (gate && plan.opens) {
      if (knownWindow(t, v.wStart, v.wEnd)) {
        near = columnPhrase();  // no phrase is recorded at all; one may stand in a column name
      } else {
        if (!openWindowFully(t, v.wStart, v.wEnd)) return false;
        near = anyHit(base_ + v.wStart, base_ + v.wEnd);
      }
      v.passed = true;
      if (!near) {
        // No row that needs context can count: only the first row that fits of each validator
        // among the others, validated when it needs no context.
        for (const DigitPlanRow& row : plan.others) {
          const std::uint64_t bit = std::uint64_t{1} << row.validator;
          if ((v.seen & bit) != 0 || !fits(row, checks, token)) continue;
          v.seen |= bit;
          if (!row.needsContext) checkDigits(t, row, bit, v);
        }
        v.seen |= plan.always;
        return true;
      }
    }
    for (const DigitPlanRow& row : plan.rows) {
      const std::uint64_t bit = std::uint64_t{1} << row.validator;
      if ((v.seen & bit) != 0 || !fits(row, checks, token)) continue;
      v.seen |= bit;
      if (gate && row.needsContext) {
        if (!v.passed) {
          if (!openWindow(t, v.wStart, v.wEnd)) return false;
          v.passed = true;
          near = anyHit(base_ + v.wStart, base_ + v.wEnd);
        }
        if (!near || contextHit(row.validator, base_ + v.wStart, base_ + v.wEnd) == nullptr) {
          continue;
        }
      }
      checkDigits(t, row, bit, v);
    }
    return true;
  }

  // check() for a row of a plan (a token of digits only), after the tests that the validator's
  // check is known to make on such a token: Luhn's sum is a multiple of 10.
  void checkDigits(const Token& t, const DigitPlanRow& row, std::uint64_t bit, Verdict& v) const {
    if (row.validator == sc_.luhnValidator() && luhnSum(b_ + t.start, t.end - t.start) % 10 != 0) {
      return;
    }
    check(t, row.row, sc_.rows()[row.row], bit, v);
  }

  // The readings of the token from `first` on, by matching the shapes of its bucket; then the
  // report.
  std::int32_t general(const Token& token, Verdict& v, int first) {
    if (first == 0) {
      const std::size_t kind0 = token.track                    ? kTrackToken
                                : isDigitUnit(b_[token.start]) ? kDigitLed
                                                               : kLetterLed;
      if (token.end - token.start > kMaxToken ||
          (sc_.bucket(kind0, token.end - token.start).empty() && token.spaced == 0)) {
        return MATCHPROOF_SCAN_OK;
      }
    }
    const bool gate = sc_.settings().minConfidence > MATCHPROOF_CONFIDENCE_LOW;
    const auto& rows = sc_.rows();
    const std::uint64_t enabled = sc_.settings().enabled;
    // The token as grown, and then, if that fits no shape, with its spaced capital prefix.
    Token prefixed;
    const Token* current = &token;
    for (int reading = first; reading < 2 && v.count == 0; ++reading) {
      if (reading == 1) {
        if (token.spaced == 0 || v.seen != 0) break;
        prefixed = token;
        prefixed.start = token.spaced - 1;
        current = &prefixed;
      }
      const Token& t = *current;
      const std::size_t len = t.end - t.start;
      if (len > kMaxToken) break;
      const std::size_t kind = t.track                    ? kTrackToken
                               : isDigitUnit(b_[t.start]) ? kDigitLed
                                                          : kLetterLed;
      const std::uint8_t sepBit = separatorBit(t.sep);
      // Each join of the grown token is one separator; the spaced reading adds its space.
      std::size_t separators = 0;
      if (t.sep != 0 && reading == 0 && t.groups != 0) {
        separators = t.groups - 1;
      } else if (t.sep != 0) {
        for (std::size_t k = t.start; k < t.end; ++k) separators += b_[k] == t.sep ? 1 : 0;
      }
      std::uint64_t known[2] = {0, 0};
      std::uint64_t fits[2] = {0, 0};
      int digits = -1;  // whether the reading is all digits; -1: not yet tested
      const std::vector<std::uint16_t>& bucket = kind == kDigitLed
                                                     ? sc_.digitBucket(len, t.sep, b_[t.start])
                                                     : sc_.bucket(kind, len, t.sep);
      for (const std::uint16_t index : bucket) {
        const CompiledRow& row = rows[index];
        const std::uint64_t bit = std::uint64_t{1} << row.validator;
        if ((enabled & bit) == 0 || (v.seen & bit) != 0) continue;
        if (!row.pattern.mayStartWith(b_[t.start])) continue;
        if (t.sep != 0 && !row.pattern.mayHaveSeparators(separators)) continue;
        if (row.pattern.usesSeparator() ? (row.separators & sepBit) == 0 : t.sep != 0) continue;
        // Several validators share a pattern: each is matched once per reading.
        const std::uint64_t word = std::uint64_t{1} << (row.patternId & 63);
        const std::size_t half = row.patternId >> 6;
        if ((known[half] & word) == 0) {
          known[half] |= word;
          bool fit;
          if (row.pattern.digitsAlways()) {
            if (digits < 0) digits = allDigits(t.start, t.end) ? 1 : 0;
            if (digits == 0) {
              fit = false;
            } else if (row.pattern.digitsOnly()) {
              fit = len >= row.pattern.minLength() && len <= row.pattern.maxLength();
            } else {
              fit = row.pattern.matches(b_ + t.start, len, t.sep);
            }
          } else {
            fit = row.pattern.matches(b_ + t.start, len, t.sep);
          }
          if (fit) fits[half] |= word;
        }
        if ((fits[half] & word) == 0) continue;
        v.seen |= bit;
        if (gate && (row.flags & kNeedsContext) != 0) {
          if (!v.passed) {
            if (!openWindow(t, v.wStart, v.wEnd)) return MATCHPROOF_SCAN_OK;
            v.passed = true;
          }
          if (contextHit(row.validator, base_ + v.wStart, base_ + v.wEnd) == nullptr) continue;
        }
        check(t, index, row, bit, v);
      }
    }
    return report(*current, v);
  }

  // Scores the candidates of the token's reading t and reports them; notes the token for the
  // column rule.
  std::int32_t report(const Token& t, Verdict& v) {
    const auto& rows = sc_.rows();
    const std::uint64_t seen = v.seen;
    const std::uint64_t accepted = v.accepted;
    Candidate* cands = v.cands;
    const std::size_t count = v.count;
    bool passed = v.passed;
    std::size_t wStart = v.wStart, wEnd = v.wEnd;
    shapeMatched_ = seen != 0;
    if (count == 0) {
      remember(base_ + t.start, t.end - t.start, seen, accepted);
      return MATCHPROOF_SCAN_OK;
    }
    const std::size_t len = t.end - t.start;
    // The context window needs text after the token: hold the token back until it is there.
    if (!final_ && t.end + kContextAfter * 4 + 8 > n_) {
      need_ = true;
      return MATCHPROOF_SCAN_OK;
    }
    found_ = true;
    if (!passed) {
      wStart = walkBack(t.start, kContextBefore);
      wEnd = walkForward(t.end, kContextAfter);
      pass(wStart, wEnd);
    }
    double penalty = repetitive(t) || sameGroups(t) ? 2.0 : 0.0;
    // A context word of a validator whose shape fits but whose check fails: the token is
    // most likely a mistyped number of that kind, not a number of another.
    // A word of another validator that lies farther off than such a word names nothing.
    const std::uint64_t rejected = seen & ~accepted;
    bool namedRejected = false;
    std::uint64_t rejectedAt = ~std::uint64_t{0};  // how near the nearest such word is
    for (std::size_t k = 0; k < st_.hitCount && rejected != 0; ++k) {
      const Hit& h = st_.hits[k];
      if (h.start >= base_ + wStart && h.end <= base_ + wEnd &&
          (kw_.all()[h.phrase].validators & rejected) != 0) {
        namedRejected = true;
        rejectedAt = std::min(rejectedAt, hitDistance(h));
      }
    }
    const std::int32_t minimum = sc_.settings().minConfidence;
    std::size_t kept = 0;
    for (std::size_t k = 0; k < count; ++k) {
      Candidate c = cands[k];
      const CompiledRow& row = rows[c.row];
      c.hit = contextHit(row.validator, base_ + wStart, base_ + wEnd);
      if (c.hit != nullptr && namedRejected && hitDistance(*c.hit) > rejectedAt) c.hit = nullptr;
      double score =
          row.shape + row.check + (c.hit ? 2.0 : 0.0) - penalty -
          (c.hit == nullptr && inRandomColumn(base_ + t.start, len, row.validator) ? 1.5 : 0.0) -
          (namedRejected && c.hit == nullptr ? 1.5 : 0.0) -
          (c.hit == nullptr && againstHit(row.validator, base_ + wStart, base_ + wEnd) ? 2.0 : 0.0);
      if ((row.flags & kNeedsContext) != 0 && c.hit == nullptr) score = std::min(score, 1.9);
      c.score = score;
      c.confidence = score >= 4.0   ? MATCHPROOF_CONFIDENCE_HIGH
                     : score >= 2.0 ? MATCHPROOF_CONFIDENCE_MEDIUM
                                    : MATCHPROOF_CONFIDENCE_LOW;
      if (c.confidence >= minimum) cands[kept++] = c;
    }
    remember(base_ + t.start, len, seen, accepted);
    if (kept == 0) return MATCHPROOF_SCAN_OK;
    // A validator named by a context word before one that is not; of two named by different
    // words, the one whose word is nearer the token (see hitDistance); else the stronger.
    const auto distance = [&](const Hit* h) { return hitDistance(*h); };
    std::stable_sort(cands, cands + kept, [&](const Candidate& a, const Candidate& b) {
      if ((a.hit != nullptr) != (b.hit != nullptr)) return a.hit != nullptr;
      if (a.hit != nullptr && a.hit->phrase != b.hit->phrase) {
        const std::uint64_t da = distance(a.hit), db = distance(b.hit);
        if (da != db) return da < db;
      }
      return a.score > b.score;
    });
    if ((sc_.settings().flags & MATCHPROOF_SCAN_ALL_MATCHES) == 0) kept = 1;
    const bool example = isExample(t);
    for (std::size_t k = 0; k < kept; ++k) {
      const Candidate& c = cands[k];
      const CompiledRow& row = rows[c.row];
      matchproof_finding f{};
      f.offset = base_ + t.start;
      f.length = static_cast<std::uint32_t>(len);
      f.validator = row.validator;
      f.alias = sc_.alias(row.validator);
      f.confidence = c.confidence;
      f.score = c.score;
      f.flags =
          (example ? MATCHPROOF_FINDING_EXAMPLE : 0u) | (c.hit ? MATCHPROOF_FINDING_CONTEXT : 0u);
      f.context = c.hit ? kw_.all()[c.hit->phrase].text.c_str() : nullptr;
      if (onFinding_ != nullptr && onFinding_(user_, &f) != 0) return MATCHPROOF_SCAN_STOPPED;
    }
    return MATCHPROOF_SCAN_OK;
  }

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

  // Notes a token whose shape fitted, for the column rule below.
  // A token read again after a piece of a stream held it back is not noted twice.
  void remember(std::uint64_t start, std::size_t len, std::uint64_t seen,
                std::uint64_t accepted) noexcept {
    if (seen == 0 || (st_.rememberedAny && start <= st_.lastRemembered)) return;
    st_.rememberedAny = true;
    st_.lastRemembered = start;
    st_.recent[st_.recentNext] = RecentToken{start, len, seen, accepted};
    st_.recentNext = (st_.recentNext + 1) % EngineState::kRecent;
    st_.recentCount = std::min(st_.recentCount + 1, EngineState::kRecent);
  }

  // A column of same-length numbers of which the validator accepts fewer than a quarter (random
  // identifiers, phone numbers): the few it accepts pass by chance.
  // Only tokens that start within kColumnReach before this one count.
  bool inRandomColumn(std::uint64_t start, std::size_t len, std::int32_t validator) const noexcept {
    const std::uint64_t bit = std::uint64_t{1} << validator;
    std::size_t fitted = 0, accepted = 0;
    for (std::size_t k = 0; k < st_.recentCount; ++k) {
      const RecentToken& r = st_.recent[k];
      if (r.length != len || (r.seen & bit) == 0 || r.start + kColumnReach < start) continue;
      ++fitted;
      if ((r.accepted & bit) != 0) ++accepted;
    }
    return fitted >= 3 && accepted * 4 < fitted;
  }

  // All digits the same, or each digit one more (or one less) than the one before.
  bool repetitive(const Token& t) const noexcept {
    std::uint32_t first = 0, prev = 0;
    std::size_t digits = 0;
    bool same = true, up = true, down = true;
    for (std::size_t k = t.start; k < t.end; ++k) {
      const std::uint32_t c = b_[k];
      if (!isDigitUnit(c)) continue;
      if (digits == 0) {
        first = c;
      } else {
        same = same && c == first;
        up = up && c == (prev == '9' ? '0' : prev + 1);
        down = down && c == (prev == '0' ? '9' : prev - 1);
      }
      prev = c;
      ++digits;
    }
    return digits >= 6 && (same || up || down);
  }

  // Four or more groups, all the same ("0.0.0.0", "255.255.255.255").
  bool sameGroups(const Token& t) const noexcept {
    if (t.sep == 0) return false;
    std::size_t groups = 1, first = t.start;
    while (first < t.end && b_[first] != t.sep) ++first;
    const std::size_t width = first - t.start;
    for (std::size_t k = first; k < t.end; k += width + 1) {
      if (b_[k] != t.sep || k + 1 + width > t.end) return false;
      if (k + 1 + width < t.end && b_[k + 1 + width] != t.sep) return false;
      for (std::size_t j = 0; j < width; ++j) {
        if (b_[k + 1 + j] != b_[t.start + j]) return false;
      }
      ++groups;
    }
    return groups >= 4;
  }

  bool isExample(const Token& t) const noexcept {
    char buffer[kMaxToken];
    std::size_t n = 0;
    for (std::size_t k = t.start; k < t.end; ++k) {
      const std::uint32_t c = b_[k];
      if (isAlnumUnit(c)) buffer[n++] = static_cast<char>(isLowerUnit(c) ? c - 32 : c);
    }
    return sc_.isExample(std::string_view(buffer, n));
  }

  // The position `chars` code points before i (or the start of the text).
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
    if constexpr (sizeof(Ch) == 1) {
#if defined(__SSE2__)
      for (; from < to && from + 16 <= n_; from += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b_ + from));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(v));
        if (mask != 0) return std::min(to, from + static_cast<std::size_t>(__builtin_ctz(mask)));
      }
      if (from >= to) return to;
#endif
    }
    while (from < to && b_[from] < 0x80) ++from;
    return from;
  }

  // The first unit of [from, to) that is a letter or outside ASCII (where a word may start), or
  // `to`.
  std::size_t wordsEnd(std::size_t from, std::size_t to) const noexcept {
#if defined(__SSE2__)
    if constexpr (sizeof(Ch) == 1) {
      // (The last 16 may reach past `to`, not past the text.)
      for (; from < to && from + 16 <= n_; from += 16) {
        const unsigned mask = wordMask16(b_ + from);
        if (mask != 0) return std::min(to, from + static_cast<std::size_t>(__builtin_ctz(mask)));
      }
      if (from >= to) return to;
    }
#endif
    while (from < to && b_[from] < 0x80 && !isLetterUnit(b_[from])) ++from;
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
#if defined(__SSE2__)
        // To the next letter or unit outside ASCII, 16 units at a time (the 16 may reach past
        // the window, not past the text).
        if (i + 16 <= n_ && vector_) {
          const unsigned mask = wordMask16(b_ + i);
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
#endif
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
      addWord(h, base_ + start, base_ + end, table);
      i = end;
    }
    st_.passEnd = base_ + i;
    st_.passValid = true;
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
      if (st_.hitCount == EngineState::kMaxHits) {
        std::memmove(st_.hits, st_.hits + 1, sizeof(Hit) * (EngineState::kMaxHits - 1));
        --st_.hitCount;
      }
      st_.hits[st_.hitCount++] = Hit{st_.words[st_.wordCount - p.count].start, end,
                                     static_cast<std::uint32_t>(&p - table.all().data())};
    }
  }

  // How far a phrase lies from the token that confirm() works on: the units between them, and
  // farther on another line than any on the token's line; a column's name farthest of all.
  std::uint64_t hitDistance(const Hit& h) const noexcept {
    if (&h == &columnHit_) return ~std::uint64_t{0};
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
    }
    return best;
  }

  // Whether contextHit() may find a phrase for some validator: one recorded inside [from, to),
  // or one in the name of the current token's column.
  bool anyHit(std::uint64_t from, std::uint64_t to) noexcept {
    for (std::size_t k = 0; k < st_.hitCount; ++k) {
      if (st_.hits[k].start >= from && st_.hits[k].end <= to) return true;
    }
    return columnPhrase();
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

  // The column of the token that confirm() works on, when the text has a header.
  const ColumnHeader::Column* tokenColumn() noexcept {
    ColumnHeader& header = st_.header;
    if (!header.useful()) return nullptr;
    const std::ptrdiff_t column = header.columnAt(b_, base_, base_ + token_->start);
    return column < 0 ? nullptr : &header.columns[column];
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

  const Scanner& sc_;
  const KeywordTable& kw_;  // looked up once per call, not once per word
  EngineState& st_;
  const Ch* b_;
  std::size_t n_;
  std::uint64_t base_;
  bool final_;
  matchproof_on_finding onFinding_;
  void* user_;
  KnownRange ascii_;                                         // all ASCII
  KnownRange clean_;                                         // no letter, nothing outside ASCII
  bool vector_ = sc_.settings().simd != SimdLevel::kScalar;  // the vector paths may run
  bool need_ = false;
  bool found_ = false;
  bool shapeMatched_ = false;
  std::int32_t stopped_ = MATCHPROOF_SCAN_OK;  // why readSmall() stopped the scan
  const Token* token_ = nullptr;               // the token that confirm() works on, as grown
  std::int8_t headerPhrases_ = -1;  // whether a column name holds a phrase; -1: not yet known
  Hit columnHit_;                   // the phrase of a column name, as contextHit() reports it
};

}  // namespace matchproof::scan
