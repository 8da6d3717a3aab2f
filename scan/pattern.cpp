// SPDX-License-Identifier: Apache-2.0
#include "scan/pattern.h"

#include <functional>

namespace matchproof::scan {
namespace {

// Compiles pattern text into a tree of nodes and derives from it the facts that allow quick tests
// before a match. Parser reads the text left to right, recursing for groups, and stops at the
// first error. Pattern::compile then measures lengths and separator counts, collects the possible
// first characters and decides whether the pattern is simple. Pattern::digitMasks depends on that
// last result, because only a simple pattern fixes which node covers each place of a token.
void add(PatternNode& n, unsigned c) {
  n.bits[c >> 6] |= std::uint64_t{1} << (c & 63);
}
void addRange(PatternNode& n, unsigned from, unsigned to) {
  for (unsigned c = from; c <= to; ++c) add(n, c);
}

struct Parser {
  std::string_view s;
  std::size_t i = 0;
  std::string error;
  bool usesSeparator = false;

  bool fail(const char* what) {
    error = std::string(what) + " at " + std::to_string(i);
    return false;
  }

  bool number(unsigned& out) {
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return fail("a number expected");
    out = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      out = out * 10 + static_cast<unsigned>(s[i] - '0');
      ++i;
    }
    return out <= 255 || fail("a repeat above 255");
  }

  bool repeat(PatternNode& n) {
    if (i < s.size() && s[i] == '?') {
      ++i;
      n.min = 0;
      n.max = 1;
    } else if (i < s.size() && s[i] == '{') {
      ++i;
      unsigned lo = 0, hi = 0;
      if (!number(lo)) return false;
      hi = lo;
      if (i < s.size() && s[i] == ',') {
        ++i;
        if (!number(hi)) return false;
      }
      if (i >= s.size() || s[i] != '}') return fail("'}' expected");
      ++i;
      // A minimum of 0 is allowed but a maximum of 0 is not, so "{0,3}" compiles and "{0}" fails.
      if (hi < lo || hi == 0) return fail("a bad repeat");
      n.min = static_cast<std::uint16_t>(lo);
      n.max = static_cast<std::uint16_t>(hi);
    }
    return true;
  }

  // Appends one node per atom to out. Inside a group it returns with i still on the ')', which the
  // '(' case of the calling level consumes; at the top level a ')' is an error.
  bool sequence(std::vector<PatternNode>& out, bool inGroup) {
    while (i < s.size()) {
      const char c = s[i];
      if (c == ')') {
        if (!inGroup) return fail("unbalanced ')'");
        return true;
      }
      PatternNode n;
      ++i;
      switch (c) {
        case '9':
          addRange(n, '0', '9');
          break;
        case 'A':
          addRange(n, 'A', 'Z');
          break;
        case 'X':
          addRange(n, '0', '9');
          addRange(n, 'A', 'Z');
          break;
        case '.':
          addRange(n, 0, 127);
          break;
        case '~':
          addRange(n, 0x20, 0x7E);
          // Printable ASCII without two characters: '^' is 94, bit 30 of bits[1], and '?' is 63,
          // bit 63 of bits[0].
          n.bits['^' >> 6] &= ~(std::uint64_t{1} << ('^' & 63));
          n.bits['?' >> 6] &= ~(std::uint64_t{1} << ('?' & 63));
          break;
        case '_':
          // The node's bits stay empty, because a separator is compared with the one passed in at
          // match time.
          n.kind = PatternNode::kSeparator;
          usesSeparator = true;
          break;
        case '\\':
          if (i >= s.size()) return fail("a character expected after '\\'");
          add(n, static_cast<unsigned char>(s[i++]));
          break;
        case '[': {
          bool closed = false;
          while (i < s.size()) {
            const unsigned char from = static_cast<unsigned char>(s[i++]);
            if (from == ']') {
              closed = true;
              break;
            }
            // A '-' forms a range only when a character other than ']' follows, so "[A-]" accepts
            // 'A' and '-'. A backslash has no special meaning inside brackets.
            if (i + 1 < s.size() && s[i] == '-' && s[i + 1] != ']') {
              addRange(n, from, static_cast<unsigned char>(s[i + 1]));
              i += 2;
            } else {
              add(n, from);
            }
          }
          if (!closed) return fail("unbalanced '['");
          break;
        }
        case '(':
          n.kind = PatternNode::kGroup;
          if (!sequence(n.body, true)) return false;
          if (i >= s.size() || s[i] != ')') return fail("unbalanced '('");
          ++i;
          if (n.body.empty()) return fail("an empty group");
          break;
        case '{':
        case '}':
        case ']':
        case '?':
          return fail("a repeat without an atom");
        default:
          if (static_cast<unsigned char>(c) >= 128) return fail("a non-ASCII character");
          add(n, static_cast<unsigned char>(c));
          break;
      }
      // For a group this runs after its ')', so the repeat applies to the whole body.
      if (!repeat(n)) return false;
      out.push_back(std::move(n));
    }
    return !inGroup || fail("unbalanced '('");
  }
};

// Counts the fewest and most separators a match can hold, multiplying a group's own counts by its
// repeat: "(99_){2,3}" gives 2 and 3.
void separators(const std::vector<PatternNode>& nodes, std::size_t& lo, std::size_t& hi) {
  lo = hi = 0;
  for (const PatternNode& n : nodes) {
    std::size_t a = 0, b = 0;
    if (n.kind == PatternNode::kGroup) separators(n.body, a, b);
    if (n.kind == PatternNode::kSeparator) a = b = 1;
    lo += a * n.min;
    hi += b * n.max;
  }
}

// The same sum for characters, where a set or a separator counts as one: "(99_){2,3}" gives 6 and
// 9.
void lengths(const std::vector<PatternNode>& nodes, std::size_t& lo, std::size_t& hi) {
  lo = hi = 0;
  for (const PatternNode& n : nodes) {
    std::size_t a = 1, b = 1;
    if (n.kind == PatternNode::kGroup) lengths(n.body, a, b);
    lo += a * n.min;
    hi += b * n.max;
  }
}

}  // namespace

std::optional<Pattern> Pattern::compile(std::string_view text, std::string* error) {
  Parser parser;
  parser.s = text;
  Pattern p;
  if (!parser.sequence(p.nodes_, false)) {
    if (error) *error = parser.error;
    return std::nullopt;
  }
  p.usesSeparator_ = parser.usesSeparator;
  lengths(p.nodes_, p.min_, p.max_);
  separators(p.nodes_, p.minSeparators_, p.maxSeparators_);
  // The characters a match may start with: those of the first atoms, up to the first one that
  // must occur at least once.
  std::function<bool(const std::vector<PatternNode>&)> firsts =
      [&](const std::vector<PatternNode>& nodes) {
        for (const PatternNode& n : nodes) {
          bool required = n.min > 0;
          if (n.kind == PatternNode::kGroup) {
            // The recursive call comes first because it also records characters, which even an
            // optional group must contribute. A group whose body can be empty does not end the
            // search: "(A?)9" may start with 'A' or '9'.
            required = firsts(n.body) && n.min > 0;
          } else if (n.kind == PatternNode::kSeparator) {
            // The actual separator is unknown at compile time, so these four are all admitted as a
            // first character.
            for (const char c : {' ', '-', '.', '/'}) add(p.first_, static_cast<unsigned char>(c));
          } else {
            p.first_.bits[0] |= n.bits[0];
            p.first_.bits[1] |= n.bits[1];
          }
          if (required) return true;
        }
        return false;
      };
  firsts(p.nodes_);
  p.simple_ = true;
  for (std::size_t k = 0; k < p.nodes_.size(); ++k) {
    const PatternNode& n = p.nodes_[k];
    if (n.kind == PatternNode::kGroup) p.simple_ = false;
    if (n.min != n.max) {
      // A second node of variable length leaves the split of a token ambiguous, so the pattern
      // needs the backtracking match.
      if (p.variable_ != std::size_t(-1)) p.simple_ = false;
      p.variable_ = k;
    }
  }
  // Ten one bits shifted by 48 cover '0' to '9', all within bits[0].
  constexpr std::uint64_t kDigits = std::uint64_t{0x3FF} << '0';
  p.digitsOnly_ = p.simple_ && !p.nodes_.empty();
  p.digitsAlways_ = p.digitsOnly_;
  for (const PatternNode& n : p.nodes_) {
    // The kind is tested as well because a separator has no bits set and would otherwise pass as
    // digits. This test allows a subset such as "[1-9]", while the next one demands all ten
    // digits.
    if (n.kind != PatternNode::kSet || (n.bits[0] & ~kDigits) != 0 || n.bits[1] != 0) {
      p.digitsAlways_ = false;
    }
    if (n.kind != PatternNode::kSet || n.bits[0] != kDigits || n.bits[1] != 0) {
      p.digitsOnly_ = false;
    }
  }
  return p;
}

bool Pattern::digitMasks(std::size_t length, std::uint16_t* masks) const noexcept {
  // The range check also keeps the subtraction below from going under zero.
  if (!simple_ || length < min_ || length > max_) return false;
  // The same walk as matches(): each node covers a fixed count of units.
  std::size_t pos = 0;
  for (std::size_t k = 0; k < nodes_.size(); ++k) {
    const PatternNode& n = nodes_[k];
    // The variable node takes what the others leave. For "[1-9]9{2,4}" and length 5, min_ is 3, so
    // the second node covers 5 - (3 - 2) = 4 places; masks[0] becomes 0x3FE and the other four
    // 0x3FF.
    const std::size_t count = k == variable_ ? length - (min_ - n.min) : n.min;
    std::uint16_t mask = 0;
    if (n.kind == PatternNode::kSet) {
      for (unsigned d = 0; d < 10; ++d) {
        if (n.accepts('0' + d)) mask = static_cast<std::uint16_t>(mask | 1u << d);
      }
    }
    for (std::size_t r = 0; r < count; ++r, ++pos) {
      // An empty mask matters only for a node that covers a place: "A?999" still succeeds at
      // length 3, where 'A' covers none. On false, earlier entries of masks may already be
      // written.
      if (mask == 0 || pos >= length) return false;
      masks[pos] = mask;
    }
  }
  return pos == length;
}

}  // namespace matchproof::scan
