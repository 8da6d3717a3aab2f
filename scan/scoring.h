// SPDX-License-Identifier: Apache-2.0
// Scoring, the step of the scan that turns the validators that accepted a token into findings:
// each candidate's score is its shape's strength and its validator's check (scan/shapes.cpp)
// plus the terms of the score weights (kScoreWeights, beside them) for a context word, a word
// against, a column the validator mostly rejects and a number that repeats itself; the score
// gives the level; the candidates are ordered (a named validator first) and reported to the
// callback.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "frame/validator.h"
#include "matchproof/scan.h"
#include "scan/context.h"
#include "scan/scanner.h"
#include "scan/shapes.h"
#include "scan/simd.h"
#include "scan/text.h"

namespace matchproof::scan {

inline constexpr std::size_t kMaxCandidates = 16;

struct Candidate {
  std::size_t row;
  double score;
  std::int32_t confidence;
  const Hit* hit;
};

// What confirmation has found out about a token so far.
struct Verdict {
  std::uint64_t seen = 0;      // validators whose shape fits
  std::uint64_t accepted = 0;  // ... and whose check passes
  std::uint64_t needy = 0;     // ... whose first shape that fits needs a context word
  Candidate cands[kMaxCandidates];
  std::size_t count = 0;
  bool passed = false;  // whether the context window is open
  std::size_t wStart = 0, wEnd = 0;
};

template <typename Ch, SimdLevel level>
class Scorer : public ContextReader<Ch, level> {
  using Base = ContextReader<Ch, level>;

 protected:
  using Base::againstHit;
  using Base::b_;
  using Base::base_;
  using Base::contextHit;
  using Base::final_;
  using Base::hitDistance;
  using Base::inRandomColumn;
  using Base::kw_;
  using Base::n_;
  using Base::need_;
  using Base::pass;
  using Base::remember;
  using Base::sc_;
  using Base::st_;
  using Base::walkBack;
  using Base::walkForward;
  using typename Base::Token;

  Scorer(const Scanner& scanner, EngineState& state, const Ch* text, std::size_t length,
         std::uint64_t base, bool final, matchproof_on_finding onFinding, void* user) noexcept
      : Base(scanner, state, text, length, base, final), onFinding_(onFinding), user_(user) {}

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
      remember(base_ + t.start, t.end - t.start, seen & ~v.needy, accepted);
      return MATCHPROOF_SCAN_OK;
    }
    const std::size_t len = t.end - t.start;
    // The context window needs text after the token: hold the token back until it is there.
    if (!final_ && t.end + kContextAfter * 4 + 8 > n_) {
      need_ = true;
      return MATCHPROOF_SCAN_OK;
    }
    if (!passed) {
      wStart = walkBack(t.start, kContextBefore);
      wEnd = walkForward(t.end, kContextAfter);
      pass(wStart, wEnd);
    }
    const ScoreWeights& w = sc_.weights();
    double penalty = repetitive(t) || sameGroups(t) ? w.repetitive : 0.0;
    // A context word of a validator whose shape fits but whose check fails: the token is
    // most likely a mistyped number of that kind, not a number of another.
    // A word of another validator that lies farther off than such a word names nothing.
    // The validators left out of the scan (--validators) count as in a scan of all: one named
    // by a word in the window is tried on the token here.
    std::uint64_t rejected = seen & ~accepted;
    std::uint64_t untried = ~sc_.settings().enabled;
    bool namedRejected = false;
    std::uint64_t rejectedAt = ~std::uint64_t{0};  // how near the nearest such word is
    for (std::size_t k = 0; k < st_.hitCount && (rejected | untried) != 0; ++k) {
      const Hit& h = st_.hits[k];
      if (h.start < base_ + wStart || h.end > base_ + wEnd) continue;
      const std::uint64_t named = kw_.all()[h.phrase].validators;
      for (std::uint64_t bits = named & untried; bits != 0; bits &= bits - 1) {
        const int other = __builtin_ctzll(bits);
        untried &= ~(std::uint64_t{1} << other);
        if (rejects(t, other)) rejected |= std::uint64_t{1} << other;
      }
      if ((named & rejected) != 0) {
        namedRejected = true;
        rejectedAt = std::min(rejectedAt, hitDistance(h));
      }
    }
    // Every candidate is scored and ordered, whatever the filter: the filter then only drops
    // findings, and never changes another's level or which validator a token is reported as.
    // A shape that needs a context word and has none is validated only when low findings are
    // wanted, so it neither counts as a finding for the engine (found_) nor is ever ordered
    // before a candidate of medium or high (its score is at most needsContext).
    const std::int32_t minimum = sc_.settings().minConfidence;
    for (std::size_t k = 0; k < count; ++k) {
      Candidate& c = cands[k];
      const CompiledRow& row = rows[c.row];
      c.hit = contextHit(row.validator, base_ + wStart, base_ + wEnd);
      if (c.hit != nullptr || (row.flags & kNeedsContext) == 0) found_ = true;
      if (c.hit != nullptr && namedRejected && hitDistance(*c.hit) > rejectedAt) c.hit = nullptr;
      double score =
          row.shape + row.check + (c.hit ? w.contextWord : 0.0) - penalty -
          (c.hit == nullptr && inRandomColumn(base_ + t.start, len, row.validator) ? w.randomColumn
                                                                                   : 0.0) -
          (namedRejected && c.hit == nullptr ? w.namedRejected : 0.0) -
          (c.hit == nullptr && againstHit(row.validator, base_ + wStart, base_ + wEnd) ? w.against
                                                                                       : 0.0);
      if ((row.flags & kNeedsContext) != 0 && c.hit == nullptr) {
        score = std::min(score, w.needsContext);
      }
      c.score = score;
      c.confidence = score >= w.high     ? MATCHPROOF_CONFIDENCE_HIGH
                     : score >= w.medium ? MATCHPROOF_CONFIDENCE_MEDIUM
                                         : MATCHPROOF_CONFIDENCE_LOW;
    }
    // The list rule may need more text below the token: it is held back and read again.
    if (need_) return MATCHPROOF_SCAN_OK;
    remember(base_ + t.start, len, seen & ~v.needy, accepted);
    std::size_t kept = count;
    // A validator named by a context word before one that is not; of two named by different
    // words, the one whose word is nearer the token (see hitDistance); else the stronger.
    // An insertion sort: stable, in place (std::stable_sort takes a buffer from the heap on
    // every call, once per finding), and quick over the few candidates of one token.
    const auto before = [&](const Candidate& a, const Candidate& b) {
      if ((a.hit != nullptr) != (b.hit != nullptr)) return a.hit != nullptr;
      if (a.hit != nullptr && a.hit->phrase != b.hit->phrase) {
        const std::uint64_t da = hitDistance(*a.hit), db = hitDistance(*b.hit);
        if (da != db) return da < db;
      }
      return a.score > b.score;
    };
    for (std::size_t k = 1; k < kept; ++k) {
      const Candidate c = cands[k];
      std::size_t j = k;
      for (; j > 0 && before(c, cands[j - 1]); --j) cands[j] = cands[j - 1];
      cands[j] = c;
    }
    if ((sc_.settings().flags & MATCHPROOF_SCAN_ALL_MATCHES) == 0) kept = 1;
    const bool example = isExample(t);
    for (std::size_t k = 0; k < kept; ++k) {
      const Candidate& c = cands[k];
      if (c.confidence < minimum) continue;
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

 private:
  // The first row of `validator` whose shape fits the token t, in the order confirmation tries
  // them; null for none.
  const CompiledRow* firstFit(const Token& t, int validator) const noexcept {
    const std::size_t len = t.end - t.start;
    if (len > kMaxToken) return nullptr;
    const std::size_t kind = t.track                    ? kTrackToken
                             : isDigitUnit(b_[t.start]) ? kDigitLed
                                                        : kLetterLed;
    std::size_t separators = 0;
    if (t.sep != 0) {
      for (std::size_t k = t.start; k < t.end; ++k) separators += b_[k] == t.sep ? 1 : 0;
    }
    const std::uint8_t sepBit = separatorBit(t.sep);
    for (const std::uint16_t index : sc_.bucket(kind, len)) {
      const CompiledRow& row = sc_.rows()[index];
      if (row.validator != validator || !row.pattern.mayStartWith(b_[t.start])) continue;
      if (t.sep != 0 && !row.pattern.mayHaveSeparators(separators)) continue;
      if (row.pattern.usesSeparator() ? (row.separators & sepBit) == 0 : t.sep != 0) continue;
      if (row.pattern.matches(b_ + t.start, len, t.sep)) return &row;
    }
    return nullptr;
  }

  bool validates(const Token& t, int validator) const {
    const std::size_t len = t.end - t.start;
    WideString w;
    w.resize_and_overwrite(len, [&](char16_t* out, std::size_t) {
      for (std::size_t k = 0; k < len; ++k) out[k] = static_cast<char16_t>(b_[t.start + k]);
      return len;
    });
    return sc_.validator(validator).validate(std::move(w)) == 0;
  }

  // Whether `validator`, left out of the scan, rejects the token t: a shape fits, the check fails.
  bool rejects(const Token& t, int validator) const {
    return firstFit(t, validator) != nullptr && !validates(t, validator);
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

  matchproof_on_finding onFinding_;
  void* user_;

 protected:
  // What the validators left out of the scan (--validators) make of the token t: kTaken when
  // one takes it by a shape that needs no context word, kFitted when only a shape fits, else
  // kNone. The engine then reads the text as in a scan of all (a token that some validator
  // takes holds no other token).
  enum Others { kNone, kFitted, kTaken };
  Others others(const Token& t) const {
    const std::uint64_t left = ~sc_.settings().enabled;
    if (left == 0) return kNone;
    const std::size_t kind = t.track                    ? kTrackToken
                             : isDigitUnit(b_[t.start]) ? kDigitLed
                                                        : kLetterLed;
    if (t.end - t.start > kMaxToken) return kNone;
    Others verdict = kNone;
    std::uint64_t tried = 0;
    for (const std::uint16_t index : sc_.bucket(kind, t.end - t.start)) {
      const int other = sc_.rows()[index].validator;
      const std::uint64_t bit = std::uint64_t{1} << other;
      if ((left & bit) == 0 || (tried & bit) != 0) continue;
      tried |= bit;
      const CompiledRow* row = firstFit(t, other);
      if (row == nullptr) continue;
      verdict = kFitted;
      if ((row->flags & kNeedsContext) == 0 && validates(t, other)) return kTaken;
    }
    return verdict;
  }

  bool found_ = false;         // a validator accepted the last token confirmed
  bool shapeMatched_ = false;  // some validator's shape fitted it
};

}  // namespace matchproof::scan
