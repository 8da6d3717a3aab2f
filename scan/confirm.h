// SPDX-License-Identifier: Apache-2.0
// Confirmation, the step of the scan between a token and its findings: the shapes of the token's
// kind and length (scan/shapes.cpp), the first that fits for each validator, then the validator
// itself on exactly the token's text; a shape that is low without a context word is validated
// only when one is near, or when low findings are wanted. A token of digits only, the most
// common kind, meets its plan (the rows of its length and first digit and a few digit tests)
// instead of the patterns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "frame/validator.h"
#include "primitives/primitives.h"
#include "scan/scanner.h"
#include "scan/scoring.h"
#include "scan/shapes.h"
#include "scan/simd.h"
#include "scan/text.h"

namespace matchproof::scan {

template <typename Ch, SimdLevel level>
class Confirmer : public Scorer<Ch, level> {
  using Base = Scorer<Ch, level>;

 protected:
  using Base::allDigits;
  using Base::anyHit;
  using Base::b_;
  using Base::base_;
  using Base::columnPhrase;
  using Base::contextHit;
  using Base::found_;
  using Base::knownWindow;
  using Base::need_;
  using Base::openWindow;
  using Base::openWindowFully;
  using Base::remember;
  using Base::report;
  using Base::sc_;
  using Base::shapeMatched_;
  using Base::token_;
  using typename Base::Token;

  using Base::Base;

  // Finds the candidates of the token, scores them and reports. found_ tells whether any
  // validator accepted the token.
  std::int32_t confirm(const Token& token) {
    found_ = false;
    shapeMatched_ = false;
    // Kept by address: reading the token here would wait on the stores that grow() made.
    token_ = &token;
    Verdict v;
    int reading = 0;
    // With capitals and a space or a dash before the digits, the reading with them comes first:
    // a number that a validator takes with its prefix ("PL 5211355116") is reported so.
    if (token.spaced != 0) {
      const std::int32_t rc = general(token, v, 1, 2);
      if (need_ || found_ || rc != MATCHPROOF_SCAN_OK || token.prefixOnly) return rc;
      v = Verdict{};
      reading = -1;  // the digits alone, and no second try of the prefix
    }
    // Digits only and no separator, the most common token: the plan of its length and first
    // digit says which rows fit, by a few digit tests.
    const std::size_t len = token.end - token.start;
    if (!token.track && token.sep == 0 && len <= kMaxToken && isDigitUnit(b_[token.start])) {
      const DigitPlan& plan = sc_.digitPlan(len, b_[token.start]);
      if (plan.usable && (token.digits || allDigits(token.start + 1, token.end))) {
        if (!planned(token, plan, v)) return MATCHPROOF_SCAN_OK;
        if (v.count == 0 && (v.seen != 0 || token.spaced == 0 || reading < 0)) {
          // No validator accepts it (by far the most common verdict).
          shapeMatched_ = v.seen != 0;
          remember(base_ + token.start, len, v.seen & ~v.needy, 0);
          return MATCHPROOF_SCAN_OK;
        }
        if (v.count != 0) return report(token, v);
        reading = 1;  // the spaced reading, by the general rules
      }
    }
    // Digit groups joined by a separator: no shape of their bucket has that many groups (a
    // number with a decimal fraction, a date).
    if (reading <= 0 && !token.track && token.sep != 0 && token.spaced == 0 && token.groups != 0 &&
        len <= kMaxToken && isDigitUnit(b_[token.start]) &&
        !sc_.mayHaveSeparators(len, token.sep, b_[token.start], token.groups - 1)) {
      return MATCHPROOF_SCAN_OK;
    }
    return reading < 0 ? general(token, v, 0, 1) : general(token, v, reading, 2);
  }

 private:
  // Widens the token into the validator's text type.
  void widen(const Token& t, WideString& w) const {
    const std::size_t len = t.end - t.start;
    w.resize_and_overwrite(len, [&](char16_t* out, std::size_t) {
      for (std::size_t k = 0; k < len; ++k) out[k] = static_cast<char16_t>(b_[t.start + k]);
      return len;
    });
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
        // No phrase is recorded at all; one may stand in a column name or name a list.
        near = columnPhrase() || this->listPhrases() != 0;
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
          if (row.needsContext) v.needy |= bit;
          if (!row.needsContext) checkDigits(t, row, bit, v);
        }
        v.needy |= plan.always & ~v.seen;
        v.seen |= plan.always;
        return true;
      }
    }
    for (const DigitPlanRow& row : plan.rows) {
      const std::uint64_t bit = std::uint64_t{1} << row.validator;
      if ((v.seen & bit) != 0 || !fits(row, checks, token)) continue;
      v.seen |= bit;
      if (row.needsContext) v.needy |= bit;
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

  // The readings of the token from `first` up to `last` (0 the token as grown, 1 with its
  // capital prefix), by matching the shapes of its bucket; then the report.
  std::int32_t general(const Token& token, Verdict& v, int first, int last) {
    if (first == 0) {
      const std::size_t kind0 = token.track                    ? kTrackToken
                                : isDigitUnit(b_[token.start]) ? kDigitLed
                                                               : kLetterLed;
      if (token.end - token.start > kMaxToken ||
          (sc_.bucket(kind0, token.end - token.start).empty() && (token.spaced == 0 || last < 2))) {
        return MATCHPROOF_SCAN_OK;
      }
    }
    const bool gate = sc_.settings().minConfidence > MATCHPROOF_CONFIDENCE_LOW;
    const auto& rows = sc_.rows();
    const std::uint64_t enabled = sc_.settings().enabled;
    // The token as grown, and then, if that fits no shape, with its spaced capital prefix.
    Token prefixed;
    const Token* current = &token;
    for (int reading = first; reading < last && v.count == 0; ++reading) {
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
        if ((row.flags & kNeedsContext) != 0) v.needy |= bit;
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
};

}  // namespace matchproof::scan
