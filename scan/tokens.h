// SPDX-License-Identifier: Apache-2.0
// The first steps of the scan, on UTF-8 bytes and 16-bit units alike: the skip to the next digit
// (the anchor of every shape), and the token grown around it, leftmost-longest: up to six
// capitals glued before it, letters and digits, further groups joined by one consistent
// separator (a space only between short groups), a trailing "(d)" or "-L"; a magnetic-stripe
// track from its sentinel to its check character. Then the boundary rule: no letter, digit or
// '_' glued to either end, no separator or decimal point that joins the token to another group.
// Short paths read the most common tokens (a plain run, groups joined by a dash, dot or slash, a
// log's date and time) by the same rules in fewer steps.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "scan/scanner.h"
#include "scan/simd.h"
#include "scan/text.h"

namespace matchproof::scan {

// What grow() made of the text around a digit: a token to confirm, a token glued to what is
// around it (no finding, passed over), or a run longer than any token (passed over to its end).
enum class Grown { kToken, kGlued, kOverlong };

template <typename Ch>
struct Token {
  std::size_t start = 0;
  std::size_t end = 0;
  Ch sep = 0;
  bool track = false;
  std::size_t spaced = 0;  // start of a spaced capital prefix, plus one; 0: none
  std::size_t groups = 0;  // groups joined by sep, as grown; 0: not counted
  bool digits = false;     // known to be digits only
  // The capitals at spaced - 1 stand before the digits with a dash ("PL-7532365958"): only the
  // reading with them counts, the digits alone are glued to them.
  bool prefixOnly = false;
};

// The text of one call (a block, or a piece of a stream) and the reading of tokens in it. The
// later steps of the scan (scan/context.h, scan/scoring.h, scan/confirm.h, scan/engine.h) build
// on it, each a class derived from the one before; a step's protected members are what the later
// steps use of it, its private ones its own.
template <typename Ch, SimdLevel level>
class TokenReader {
 protected:
  using Token = scan::Token<Ch>;
  static constexpr bool kVector = kVector16<level, Ch>;  // the vector forms run

  TokenReader(const Scanner& scanner, EngineState& state, const Ch* text, std::size_t length,
              std::uint64_t base, bool final) noexcept
      : sc_(scanner), st_(state), b_(text), n_(length), base_(base), final_(final) {}

  static constexpr std::size_t kMaxPrefix = 6;  // capitals glued before the first digit
  static constexpr std::size_t kMinToken = 7;   // no shape is shorter
  // A lower-case letter this soon after the first digit ends every shape but one (the 18th
  // character of a Chinese identity number may be a small x).
  static constexpr std::size_t kMaxDigitsBeforeLower = 17;

  // The first digit at or after i, or the end of the text.
  std::size_t findDigit(std::size_t i) const noexcept {
    if constexpr (kVector) {
      // Digits are close together in most text: look at the next 16 bytes here first.
      if (i + 16 <= n_) {
        const unsigned mask = simd::digits16(b_ + i);
        if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
      }
    }
    return scan::findDigit<level>(b_, i, n_);
  }

  // The unit at i; past the end 0, noting that more text is needed unless this is the end.
  std::uint32_t at(std::size_t i) noexcept {
    if (i < n_) return b_[i];
    if (!final_) need_ = true;
    return 0;
  }
  // The unit k places before i, 0 before the start of the text.
  std::uint32_t back(std::size_t i, std::size_t k) const noexcept { return i >= k ? b_[i - k] : 0; }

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
    if (p + kSeconds + kMaxToken + 9 > n_ || level == SimdLevel::kScalar || isAlnumUnit(b1) ||
        b1 == '_' || isJoin(b1) || b1 == '+' || b1 == ';') {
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

  bool allDigits(std::size_t from, std::size_t to) const noexcept {
    if constexpr (kVector) {
      while (from < to && from + 16 <= n_) {
        const std::size_t k = std::min<std::size_t>(to - from, 16);
        const unsigned want = k == 16 ? 0xFFFFu : (1u << k) - 1u;
        if ((simd::digits16(b_ + from) & want) != want) return false;
        from += k;
      }
    }
    for (std::size_t k = from; k < to; ++k) {
      if (!isDigitUnit(b_[k])) return false;
    }
    return true;
  }

  // The end of the digits from i on, stopping at `limit` and at the end of the text.
  std::size_t digitEnd(std::size_t i, std::size_t limit) const noexcept {
    if constexpr (kVector) {
      if (limit - i <= 16 && i + 16 <= n_) {
        const unsigned mask = simd::digits16(b_ + i);
        const std::size_t run = static_cast<std::size_t>(__builtin_ctz(~mask));
        return std::min(i + run, limit);
      }
    }
    const std::size_t stop = std::min(limit, n_);
    while (i < stop && isDigitUnit(b_[i])) ++i;
    return i;
  }

  // Passes over the rest of a word (letters and digits); at the end of a piece of a stream it
  // notes that the next piece starts inside the word.
  std::size_t skipWord(std::size_t i) noexcept {
    i = alnumEnd(i);
    st_.inWord = i == n_ && !final_;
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
    std::uint32_t joinedBefore = 0;  // a dash or slash that joins the token to a word before
    bool signBefore = false;         // a '+' or '-' right before the digits
    bool roffRange = false;          // that '-' written "\\-" after an address
    bool prefixOnly = false;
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
      const std::uint32_t before2 = back(s, 2);
      if (isAlnumUnit(before) || before == '_') {
        glued = true;
      } else if (before == '-' && letters == 0 && capitalsBefore(p - 1) != 0) {
        // A country code and a dash ("PL-951-157-77-68"): a reading with the capitals only.
        spaced = capitalsBefore(p - 1);
        prefixOnly = true;
      } else if ((before == '-' || before == '/') && (isAlnumUnit(before2) || before2 == '_')) {
        // A dash or slash joins the group before (glued, unless an address stands after it:
        // below), and after a '_' the dash joins as the '_' does ("blk_-5195120009388265").
        joinedBefore = before;
      } else if (before == '.' && !isLetterUnit(before2) && before2 != '.') {
        // A dot after a digit joins another group, and a lone decimal point (" .5", "-.25")
        // starts a fraction; after a letter it ends an abbreviation ("no.943 476 5919"), and
        // after another dot an ellipsis.
        glued = true;
      } else if ((before == '+' || before == '-') && letters == 0) {
        // A sign: "+18900472478" is a phone number in international form, "-232 545 699" a
        // negative number and what follows it, not an identifier. Roff writes a dash as "\-",
        // so an address after one that ends an address is the end of a range
        // ("10.0.0.1\-10.0.0.10"), checked below once the token is known to be a quad.
        signBefore = true;
        roffRange = before == '-' && before2 == '\\' && quadBefore(s - 2);
      }
      ibanLike = letters == 2 && !glued && joinedBefore == 0 && isDigitUnit(at(p + 1));
      // Up to three capitals and one space before the digits, kept aside: a second reading of
      // the token when the digits alone fit no shape (a Polish identity card "ABC 123456").
      if (letters == 0 && b1 == ' ') {
        spaced = capitalsBefore(p - 1);  // the start plus one: 0 means none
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
        // A prefix length after a dotted address (10.1.2.3/32) ends the address, and so does
        // the dash of a range (10.0.0.1-10.0.0.9).
        const bool cidr = c == '/' && isQuad(sep, groups);
        const bool range = c == '-' && isQuad(sep, groups) && quadAt(e + 1);
        if (c != ' ' && !cidr && !range) glued = true;
        // A host name or a number and an address after its slash or dash
        // ("msra-sa-41/10.190.173.170"): the token ends before the address, which is read
        // as a token of its own.
        if (glued && c == '.' && sep != ' ' && quadAt(groupStart)) e = groupStart - 1;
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
    // Digit groups joined by spaces after a capital that stands alone are the coordinates of a
    // path command (SVG, PostScript: "Q 3559 1806 3559 1356"), not one number.
    if (sep == ' ' && letters == 0 && b1 == ' ' && isUpperUnit(back(p, 2)) &&
        !isAlnumUnit(back(p, 3)) && back(p, 3) != '_') {
      glued = true;
    }
    const bool quad = isQuad(sep, groups);
    if (joinedBefore != 0 && !(quad && addressAfterJoin(joinedBefore, s))) glued = true;
    if (signBefore && !(quad && roffRange)) glued = true;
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
      const bool cidr = c == '/' && quad && isDigitUnit(d);
      if (isAlnumUnit(d) && !cidr && !(quad && c == '-' && quadAt(e + 1))) glued = true;
    } else if (c == ',') {
      // A decimal fraction (one or two digits and the end of the number) or a thousands group.
      std::size_t f = e + 1;
      while (f < e + 5 && isDigitUnit(at(f))) ++f;
      const std::size_t run = f - (e + 1);
      const std::uint32_t after = at(f);
      if ((run == 1 || run == 2) && !isDigitUnit(after) && after != ',' &&
          !(quad && quadAt(e + 1))) {
        glued = true;
      }
      if (run == 3 && e - s == 3 && sep == 0) glued = true;
    }
    if (quad && !glued && versionQuad(s, e)) glued = true;
    // An IBAN written with a space after its country code or in its country's own groups
    // ("NO 02 15037577003", "ES10 0075 0080 11 0600658108"): the whole number, when its
    // letters and digits are exactly as many as the country's IBAN has.
    if (!small && !need_) {
      const std::size_t code = ibanLike ? s : spaced != 0 && p - spaced == 2 ? spaced - 1 : p;
      std::size_t ibanEnd = 0;
      Ch ibanSep = 0;
      if (code != p && ibanExtent(code, ibanEnd, ibanSep) && (ibanEnd != e || glued || code != s)) {
        t.start = code;
        t.end = ibanEnd;
        t.sep = ibanSep;
        t.spaced = 0;
        t.groups = 0;
        t.prefixOnly = false;
        return Grown::kToken;
      }
    }
    if (need_) return Grown::kGlued;
    t.start = s;
    t.end = e;
    t.sep = sep;
    t.spaced = spaced;
    t.groups = groups;
    t.prefixOnly = prefixOnly;
    return glued ? Grown::kGlued : Grown::kToken;
  }

 private:
  // Four groups joined by dots: the written form of an IPv4 address (its shape tells the rest).
  static constexpr bool isQuad(Ch sep, std::size_t groups) noexcept {
    return sep == '.' && groups == 4;
  }

  // Whether a dotted quad of groups of one to three digits starts at i, as the second address
  // of a range ("10.0.0.1-10.0.0.9") or the next of a list ("10.11.21.122,10.11.10.1") does.
  bool quadAt(std::size_t i) noexcept {
    for (int group = 0; group < 4; ++group) {
      const std::size_t from = i;
      while (i - from < 3 && isDigitUnit(at(i))) ++i;
      if (i == from || (group < 3 && at(i++) != '.')) return false;
    }
    return !isDigitUnit(at(i));
  }
  // Whether a dotted quad ends just before i.
  bool quadBefore(std::size_t i) const noexcept {
    for (int group = 0; group < 4; ++group) {
      const std::size_t to = i;
      while (to - i < 3 && isDigitUnit(back(i, 1))) --i;
      if (i == to || (group < 3 && back(i--, 1) != '.')) return false;
    }
    return !isDigitUnit(back(i, 1)) && back(i, 1) != '.';
  }

  // Whether a dotted quad at s, after a dash or slash glued to a letter or digit before it, is
  // still an address: after a slash always (a host name and its address as Java writes a
  // socket address, "msra-sa-41/10.190.173.170:9000", or an address and its mask), after a dash
  // when an address stands before it (a range, "10.0.0.1-10.0.0.9").
  bool addressAfterJoin(std::uint32_t join, std::size_t s) const noexcept {
    return join == '/' || quadBefore(s - 1);
  }

  // Whether the dotted quad [s, e) is written as a version or a section number, not an
  // address, by what stands next to it:
  //  - a suffix: '+' and a letter or digit ("6.8.0.105+dfsg"), or '~' ("1.1.3.2~");
  //  - a '~' before it ("amd64~~6.1.1.4", a Windows servicing name);
  //  - a dependency operator before it (">= 1.2.2.3", "(= 2.17.0.1)", "(>= 1:1.2.3.3)" with an
  //    epoch); a bare '=' is a key's ("ip=10.5.0.46") unless a '(' opens it;
  //  - an arrow from another revision before it ("1.74->1.74.2.2"; not from an address);
  //  - a changelog header: "dpkg (1.16.1.1) unstable;";
  //  - a section number of a standard on a C comment line, in brackets or first in its text
  //    ("// [27.8.1.1] template class", "// 23.2.1.2 capacity:"; but an address in brackets
  //    elsewhere is one: "for ns.example.com [173.234.31.186] failed").
  bool versionQuad(std::size_t s, std::size_t e) noexcept {
    const std::uint32_t after = at(e);
    if ((after == '+' && isAlnumUnit(at(e + 1))) || after == '~') return true;
    const std::uint32_t before = back(s, 1);
    if (before == '~') return true;
    if (before == '>' && back(s, 2) == '-') return isDigitUnit(back(s, 3)) && !quadBefore(s - 2);
    if (dependencyBefore(s)) return true;
    if (before == '(' && after == ')') return distributionAfter(e + 1);
    // On a comment line, in brackets or heading its text ("// 23.2.1.2 capacity:").
    if (before == '[' && after == ']') return commentText(s) < s;
    return commentHeading(s);
  }

  // Whether a dependency operator stands before s: two characters (">=", "<=", "<<", ">>",
  // "==", "!=", "~=", not the "=>" of a hash), or one ('=', '<', '>') after a '('; spaces and
  // an epoch ("1:") between it and s.
  bool dependencyBefore(std::size_t s) const noexcept {
    std::size_t k = s;
    if (back(k, 1) == ':' && isDigitUnit(back(k, 2))) {
      --k;
      while (s - k < 6 && isDigitUnit(back(k, 1))) --k;
    }
    while (s - k < 12 && back(k, 1) == ' ') --k;
    const std::uint32_t op = back(k, 1), op2 = back(k, 2);
    if (op != '=' && op != '<' && op != '>') return false;
    if (op2 == '<' || op2 == '>' || op2 == '!' || op2 == '~' || (op2 == '=' && op == '=')) {
      return true;
    }
    --k;
    while (s - k < 16 && back(k, 1) == ' ') --k;
    return back(k, 1) == '(';
  }

  // Whether a changelog header's distribution follows i: a space, letters, digits or dashes,
  // and ';' ("(1.16.1.1) unstable; urgency=low", "(0.93.42.3) BETA; priority=LOW").
  bool distributionAfter(std::size_t i) noexcept {
    if (at(i) != ' ') return false;
    std::size_t k = i + 1;
    for (; k < i + 40; ++k) {
      const std::uint32_t c = at(k);
      if (!isAlnumUnit(c) && c != '-') break;
    }
    return k > i + 1 && at(k) == ';';
  }

  // Whether only a comment marker and blanks stand before s on its line ("// 23.2.1.2").
  bool commentHeading(std::size_t s) const noexcept {
    std::size_t k = s;
    bool marker = false;
    for (; k > 0 && s - k < 16; --k) {
      const Ch c = b_[k - 1];
      if (c == '/' || c == '*') {
        marker = true;
      } else if (c != ' ' && c != '\t') {
        break;
      }
    }
    return marker && (k == 0 ? base_ == 0 : b_[k - 1] == '\n');
  }

  // Where the text of a C comment line starts ("//", "///", "/*" or "*" and the blanks after
  // it), when the line of s, within 96 units before s, is one; else s + 1.
  std::size_t commentText(std::size_t s) const noexcept {
    std::size_t k = s;
    while (k > 0 && s - k < 96 && b_[k - 1] != '\n') --k;
    if (k > 0 && b_[k - 1] != '\n') return s + 1;
    while (k < s && (b_[k] == ' ' || b_[k] == '\t')) ++k;
    if (k + 1 < s && b_[k] == '/' && (b_[k + 1] == '/' || b_[k + 1] == '*')) {
      k += 2;
    } else if (k < s && b_[k] == '*') {
      ++k;
    } else {
      return s + 1;
    }
    while (k < s && (b_[k] == '/' || b_[k] == ' ' || b_[k] == '\t')) ++k;
    return k;
  }

  // Where one to three capitals end at `end` (a space or dash after them) and start a word (no
  // letter, digit or '_' before them, nor a separator that joins them to a group): their start
  // plus one; 0 when they do not.
  std::size_t capitalsBefore(std::size_t end) const noexcept {
    std::size_t k = end;
    while (k > 0 && end - k < 3 && isUpperUnit(b_[k - 1])) --k;
    const std::uint32_t b = back(k, 1);
    if (k == end || isLetterUnit(b) || isDigitUnit(b) || b == '_' ||
        ((b == '-' || b == '.' || b == '/') && isAlnumUnit(back(k, 2)))) {
      return 0;
    }
    return k + 1;
  }

  // The IBAN from the country code at `code`: two digits, then groups of capitals and digits,
  // one space or one dash between them (the same each time, after the code too), until they
  // number the country's length. False when the letters and digits do not end exactly there,
  // or more text is needed (need_ is then set).
  bool ibanExtent(std::size_t code, std::size_t& end, Ch& sep) noexcept {
    const std::size_t length = sc_.ibanLength(b_[code], b_[code + 1]);
    if (length == 0) return false;
    std::size_t count = 2;
    std::size_t i = code + 2;
    sep = 0;
    while (count < length) {
      std::uint32_t c = at(i);
      if (c == ' ' || c == '-') {
        if (sep != 0 && c != sep) return false;
        sep = static_cast<Ch>(c);
        c = at(++i);
      }
      if (!(isDigitUnit(c) || (count >= 4 && isUpperUnit(c)))) return false;
      while (count < length && (isDigitUnit(c) || (count >= 4 && isUpperUnit(c)))) {
        ++count;
        c = at(++i);
      }
    }
    // Nothing may continue the last group, nor start another group of digits.
    const std::uint32_t c = at(i);
    if (isAlnumUnit(c) || c == '_') return false;
    if ((c == ' ' || c == '-' || c == '/' || c == '.' || c == ',') && isDigitUnit(at(i + 1))) {
      return false;
    }
    if (need_) return false;
    end = i;
    return true;
  }

  // Bit k set when unit k of the 16 at `at` is an ASCII digit, or with `alnum` an ASCII letter
  // or digit: one compare for bytes, a loop for 16-bit units.
  static unsigned unitBits16(const Ch* at, bool alnum) noexcept {
    if constexpr (kVector) return alnum ? simd::alnum16(at) : simd::digits16(at);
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

  // The end of the digits from i on, before `stop` (at most the end of the text).
  std::size_t digitsTo(std::size_t i, std::size_t stop) const noexcept {
    if constexpr (kVector) {
      for (; i + 16 <= stop; i += 16) {
        const unsigned mask = simd::digits16(b_ + i);
        if (mask != 0xFFFFu) return i + static_cast<std::size_t>(__builtin_ctz(~mask));
      }
    }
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

  // The end of the letters and digits from i on, within the text at hand.
  std::size_t alnumEnd(std::size_t i) const noexcept { return alnumTo(i, n_); }

  // The end of the letters and digits from i on, before `stop` (at most the end of the text).
  std::size_t alnumTo(std::size_t i, std::size_t stop) const noexcept {
    if constexpr (kVector) {
      while (i + 16 <= stop) {
        const unsigned mask = simd::alnum16(b_ + i);
        if (mask != 0xFFFFu) return i + static_cast<std::size_t>(__builtin_ctz(~mask));
        i += 16;
      }
    }
    while (i < stop && isAlnumUnit(b_[i])) ++i;
    return i;
  }

  std::size_t alnumRun(std::size_t i, std::size_t limit) noexcept {
    const std::size_t stop = std::min(limit, n_);
    i = alnumTo(i, stop);
    if (i == n_ && i < limit && !final_) need_ = true;
    return i;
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
    if constexpr (kVector) {
      if (e + 17 <= n_) {
        run = std::min<std::size_t>(
            static_cast<std::size_t>(__builtin_ctz(~simd::digits16(b_ + e + 1))), 4);
      } else {
        count();
      }
    } else {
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
  Grown plainJoined(std::size_t p, std::size_t e, Token& t) noexcept {
    const std::size_t cap = p + kMaxToken + 1;
    std::size_t groups = 1;
    std::size_t groupStart = p;
    Ch sep = 0;
    bool glued = false;
    for (;;) {
      if (e >= cap) break;
      const std::uint32_t c = b_[e];
      if (!isJoin(c)) break;
      if (!isDigitUnit(b_[e + 1])) break;
      if (sep != 0 && c != sep) {
        // A prefix length after a dotted address (10.1.2.3/32) ends the address, and so does
        // the dash of a range (10.0.0.1-10.0.0.9).
        const bool cidr = c == '/' && isQuad(sep, groups);
        const bool range = c == '-' && isQuad(sep, groups) && quadAt(e + 1);
        if (c != ' ' && !cidr && !range) glued = true;
        // A host name or a number and an address after its slash or dash
        // ("msra-sa-41/10.190.173.170"): the token ends before the address, which is read
        // as a token of its own.
        if (glued && c == '.' && sep != ' ' && quadAt(groupStart)) e = groupStart - 1;
        break;
      }
      sep = static_cast<Ch>(c);
      groupStart = e + 1;
      e = alnumTo(e + 1, cap);
      ++groups;
    }
    if (e - p > kMaxToken) {
      t.start = p;
      t.end = e;
      return Grown::kOverlong;
    }
    // What follows must not continue the token.
    const bool quad = isQuad(sep, groups);
    const std::uint32_t c = b_[e];
    if (isAlnumUnit(c) || c == '_') {
      glued = true;
    } else if (c == '-' || c == '.' || c == '/') {
      const std::uint32_t d = b_[e + 1];
      const bool cidr = c == '/' && quad && isDigitUnit(d);
      if (isAlnumUnit(d) && !cidr && !(quad && c == '-' && quadAt(e + 1))) glued = true;
    } else if (c == ',' && commaGlues(e, false) && !(quad && quadAt(e + 1))) {
      glued = true;
    }
    if (quad && !glued && versionQuad(p, e)) glued = true;
    t.start = p;
    t.end = e;
    t.sep = sep;
    t.spaced = 0;
    t.groups = groups;
    return glued ? Grown::kGlued : Grown::kToken;
  }

 protected:
  const Scanner& sc_;
  EngineState& st_;
  const Ch* b_;
  std::size_t n_;
  std::uint64_t base_;
  bool final_;
  bool need_ = false;  // more text is needed to decide: the piece is held back from here
};

}  // namespace matchproof::scan
