// SPDX-License-Identifier: Apache-2.0
// Shape patterns: a small notation for the written form of one token (see scan/shapes.cpp),
// compiled once when a scanner is built and matched against whole tokens only. A token is at
// most a few dozen characters, so a backtracking match is cheap; no pattern is ever run over
// the text itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace matchproof::scan {

struct PatternNode {
  enum Kind : std::uint8_t { kSet, kSeparator, kGroup };
  Kind kind = kSet;
  std::uint64_t bits[2] = {0, 0};  // the ASCII characters a kSet accepts
  std::uint16_t min = 1;
  std::uint16_t max = 1;
  std::vector<PatternNode> body;  // kGroup

  bool accepts(std::uint32_t c) const noexcept {
    return c < 128 && ((bits[c >> 6] >> (c & 63)) & 1u) != 0;
  }
};

class Pattern {
 public:
  // Compiles `text`; nullopt when it is malformed (an unbalanced bracket or group, a bad
  // repeat). `error` then says where.
  static std::optional<Pattern> compile(std::string_view text, std::string* error = nullptr);

  std::size_t minLength() const noexcept { return min_; }
  std::size_t maxLength() const noexcept { return max_; }
  bool usesSeparator() const noexcept { return usesSeparator_; }
  // Whether a token with this many separators may fit (a quick test before matching).
  bool mayHaveSeparators(std::size_t count) const noexcept {
    return count >= minSeparators_ && count <= maxSeparators_;
  }
  // Whether a token may start with the unit c (a quick test before matching).
  bool mayStartWith(std::uint32_t c) const noexcept { return first_.accepts(c); }
  // Whether the pattern is digits only ("\d{9}", "\d{12,19}"): a token then fits exactly when
  // its length is in range and every unit is a digit, which the caller can test once for all
  // such patterns.
  bool digitsOnly() const noexcept { return digitsOnly_; }
  // Whether every unit of a match is a digit ("[1-9]\d{8}" too): a token that is not all
  // digits then cannot fit.
  bool digitsAlways() const noexcept { return digitsAlways_; }
  // Whether the pattern has no group and at most one repeat of variable length: then every
  // unit of a token of a given length meets one node, known before the token is seen.
  bool simple() const noexcept { return simple_; }
  // For a simple pattern and a token of `length` units that are all digits: the digits that
  // may stand at each place (bit d of masks[k]: the digit d at place k), so that the token fits
  // exactly when each of its digits is allowed at its place. False when no such token fits
  // (the length is out of range, or some place takes no digit); masks holds `length` entries.
  bool digitMasks(std::size_t length, std::uint16_t* masks) const noexcept;

  // Whether the whole of `token` (code units) fits; `_` stands for `separator`.
  template <typename Ch>
  bool matches(const Ch* token, std::size_t length, Ch separator) const noexcept {
    if (length < min_ || length > max_) return false;
    if (simple_) {
      // No group and at most one repeat of variable length: its length follows from the
      // token's, and every unit is tested once.
      std::size_t pos = 0;
      const Matcher<Ch> m{token, length, separator};
      for (std::size_t k = 0; k < nodes_.size(); ++k) {
        const PatternNode& n = nodes_[k];
        const std::size_t count = k == variable_ ? length - (min_ - n.min) : n.min;
        for (std::size_t r = 0; r < count; ++r, ++pos) {
          if (!m.one(n, pos)) return false;
        }
      }
      return pos == length;
    }
    Matcher<Ch> m{token, length, separator};
    return m.run(nodes_.data(), nodes_.size(), 0, nullptr);
  }

 private:
  struct Continuation {
    const PatternNode* rest;
    std::size_t restCount;
    const Continuation* next;
    const PatternNode* loop;  // non-null: the group `loop` has matched `done` times so far
    unsigned done;
  };

  template <typename Ch>
  struct Matcher {
    const Ch* s;
    std::size_t n;
    Ch separator;

    bool one(const PatternNode& a, std::size_t pos) const noexcept {
      if (pos >= n) return false;
      const Ch c = s[pos];
      if (a.kind == PatternNode::kSeparator) return separator != 0 && c == separator;
      return a.accepts(static_cast<std::uint32_t>(c));
    }

    bool run(const PatternNode* p, std::size_t count, std::size_t pos,
             const Continuation* k) const noexcept {
      if (count == 0) {
        if (k == nullptr) return pos == n;
        if (k->loop != nullptr) return loop(*k->loop, k->done, pos, k->rest, k->restCount, k->next);
        return run(k->rest, k->restCount, pos, k->next);
      }
      const PatternNode& a = p[0];
      if (a.kind == PatternNode::kGroup) return loop(a, 0, pos, p + 1, count - 1, k);
      std::size_t most = 0;
      while (most < a.max && one(a, pos + most)) ++most;
      if (most < a.min) return false;
      for (std::size_t t = most + 1; t-- > a.min;) {
        if (run(p + 1, count - 1, pos + t, k)) return true;
      }
      return false;
    }

    bool loop(const PatternNode& g, unsigned done, std::size_t pos, const PatternNode* rest,
              std::size_t restCount, const Continuation* k) const noexcept {
      if (done < g.max) {
        const Continuation again{rest, restCount, k, &g, done + 1};
        if (run(g.body.data(), g.body.size(), pos, &again)) return true;
      }
      return done >= g.min && run(rest, restCount, pos, k);
    }
  };

  std::vector<PatternNode> nodes_;
  std::size_t min_ = 0;
  std::size_t max_ = 0;
  bool usesSeparator_ = false;
  std::size_t minSeparators_ = 0;  // how many `_` a match holds, at least and at most
  std::size_t maxSeparators_ = 0;
  PatternNode first_;                       // the characters a match may start with
  bool simple_ = false;                     // no group, at most one repeat of variable length
  std::size_t variable_ = std::size_t(-1);  // the index of that repeat
  bool digitsOnly_ = false;                 // simple, and every node accepts exactly 0-9
  bool digitsAlways_ = false;               // simple, and every node accepts digits only
};

}  // namespace matchproof::scan
