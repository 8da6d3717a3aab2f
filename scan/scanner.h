// SPDX-License-Identifier: Apache-2.0
// The scanner behind the C interface: the compiled shape table, the validators in use and the
// options, immutable once built; and the state that a scan carries from one piece of text to
// the next (a block scan is one piece).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "matchproof/scan.h"
#include "scan/columns.h"
#include "scan/pattern.h"
#include "scan/shapes.h"
#include "scan/simd.h"

namespace matchproof {
class IRegExValidator;
}

namespace matchproof::scan {

// The longest token the scanner reads; a run of letters, digits and joined groups beyond this
// is no number of any kind and is passed over whole.
inline constexpr std::size_t kMaxToken = 128;
// How much text before the resume point a stream keeps: the look-back of the boundary rule, of
// the context window and of the list rule (kListReach), with room to spare.
inline constexpr std::size_t kHistory = 2048 + 512;
// How far before its first digit a token may start: six capitals, or three and a space, or the
// two characters of a track's start sentinel, with one to spare.
inline constexpr std::size_t kTokenLookBack = 8;
// The context window, in characters before the token and after it.
inline constexpr std::size_t kContextBefore = 48;
inline constexpr std::size_t kContextAfter = 32;
// How far back the column rule looks, in code units: well inside the 4 KiB overlap with which
// the command line and the Python bindings cut large texts, so that a piece scanned with its
// overlap judges every token as one scan of the whole text does.
inline constexpr std::uint64_t kColumnReach = 2048;
// How far the list rule looks for the word line above or below a list of numbers, in code units
// from the token: within the overlap of cut texts likewise, and within kHistory.
inline constexpr std::size_t kListReach = 2048;

struct CompiledRow {
  Pattern pattern;
  std::int32_t validator = 0;  // registration index
  double shape = 0;
  double check = 0;
  std::uint8_t flags = 0;
  std::uint8_t separators = 0;  // kSep* bits that `_` may stand for
  std::uint8_t patternId = 0;   // rows with the same pattern text share one id (below 128)
};

enum SeparatorBits : std::uint8_t { kSepSpace = 1, kSepDash = 2, kSepDot = 4, kSepSlash = 8 };
constexpr std::uint8_t separatorBit(std::uint32_t c) noexcept {
  return c == ' ' ? kSepSpace : c == '-' ? kSepDash : c == '.' ? kSepDot : c == '/' ? kSepSlash : 0;
}

// The rows a token of digits only, without a separator, can fit, for one length and first
// digit: in bucket order, each with the places whose digit its shape restricts (the first
// place is already known). Built once with the scanner, so that such a token, the most common
// kind, is matched by a few digit tests and no pattern.
struct DigitCheck {
  std::uint8_t pos = 0;
  std::uint16_t mask = 0;  // bit d: the digit d may stand at pos
};
struct DigitPlanRow {
  std::uint16_t row = 0;    // index in Scanner::rows()
  std::uint16_t first = 0;  // its checks: Scanner::digitChecks()[first, first + count)
  std::uint8_t count = 0;
  std::uint8_t validator = 0;  // as in the row
  bool needsContext = false;   // the row's kNeedsContext flag
};
struct DigitPlan {
  bool usable = false;  // false: some row of the bucket needs the general match
  std::vector<DigitPlanRow> rows;
  // When context words are required for the rows that need them and none is near, a row that
  // needs one and has no check only marks its validator as seen, and the rows of that
  // validator after it never count. So, for that case:
  bool opens = false;        // some validator's first row needs context and has no check: the
                             // context window is always opened
  std::uint64_t always = 0;  // the validators of the rows that need context, no check
  std::vector<DigitPlanRow> others;  // the rows that still count, in order
};

// Token kinds, the first index of the shape buckets.
enum TokenKind : std::size_t { kDigitLed = 0, kLetterLed = 1, kTrackToken = 2, kKinds = 3 };

struct Hit {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint32_t phrase = 0;
};

// A token whose shape fitted a validator, for the column rule: where it starts, its length,
// whether that validator accepted it. Left uninitialised in the state: only the entries counted
// are read.
struct RecentFit {
  std::uint64_t start;
  std::uint32_t length;
  bool accepted;
};

// What the list rule (scan/context.h) knows of the run of list lines it read last, as absolute
// positions: the lines from `first` up to `scanned` (the start of the first line not read yet)
// are list lines of `count` letters and digits, with at most two blank lines in a row. Above
// them, the word line starting at `topStart` with its phrases (none: no word line within reach);
// below them, once `ended`, the word line at `bottom`. Facts about the text only: a cache, so that
// each line of a long list is read about once.
struct ListRun {
  static constexpr std::size_t kMaxPhrases = 4;
  bool valid = false;
  std::uint64_t first = 0, scanned = 0;
  std::size_t count = 0;
  std::size_t lines = 0;  // the list lines from `first` to `scanned`
  std::uint64_t topStart = 0;
  std::uint32_t topPhrases[kMaxPhrases] = {};
  std::size_t topCount = 0;
  bool ended = false;
  std::uint64_t bottom = 0;
  std::uint32_t bottomPhrases[kMaxPhrases] = {};
  std::size_t bottomCount = 0;
};

struct WordRecord {
  std::uint64_t hash = 0;
  std::uint64_t start = 0;
};

// What a scan carries between pieces of text. Positions are absolute (from the start of the
// text or stream), in code units.
struct EngineState {
  std::uint64_t pos = 0;  // where the next piece resumes
  bool skipping = false;  // inside an over-long run, passed over to its end
  bool inWord = false;    // inside a word glued to digits, passed over to its end
  // The context pass: words are hashed once, left to right, up to passEnd.
  std::uint64_t passEnd = 0;
  bool passValid = false;
  static constexpr std::size_t kMaxWords = 8;
  WordRecord words[kMaxWords];
  std::size_t wordCount = 0;
  static constexpr std::size_t kMaxHits = 64;
  Hit hits[kMaxHits];
  std::size_t hitCount = 0;
  // The last tokens whose shape fitted each validator, a ring for each: what one validator
  // remembers does not depend on which others are enabled.
  static constexpr std::size_t kValidators = 64;  // bits of a validator mask
  static constexpr std::size_t kRecent = 16;
  RecentFit recent[kValidators][kRecent];
  std::uint8_t recentCount[kValidators] = {};
  std::uint8_t recentNext[kValidators] = {};
  std::uint64_t lastRemembered = 0;  // the start of the last token noted
  bool rememberedAny = false;
  // The first line, when it is a table's header: its column names as context words.
  ColumnHeader header;
  ListRun list;
};

class Scanner {
 public:
  struct Settings {
    std::uint32_t flags = 0;
    std::int32_t minConfidence = MATCHPROOF_CONFIDENCE_MEDIUM;
    std::uint64_t enabled = ~std::uint64_t{0};  // bit i: registration index i
    SimdLevel simd = SimdLevel::kScalar;
  };

  // Builds a scanner; throws std::bad_alloc only.
  explicit Scanner(const Settings& settings);

  // Parses the validator list of the options ("luhn10,iban", GUIDs in any case) into
  // `enabled`. Returns a MATCHPROOF_SCAN_* code.
  static std::int32_t parseValidators(std::string_view list, std::uint64_t& enabled);

  const Settings& settings() const noexcept { return settings_; }
  const std::vector<CompiledRow>& rows() const noexcept { return rows_; }
  // The terms of the score beside each row's strengths (scan/shapes.cpp).
  const ScoreWeights& weights() const noexcept { return weights_; }
  const std::vector<std::uint16_t>& bucket(std::size_t kind, std::size_t length) const noexcept {
    return buckets_[kind][length];
  }
  // The rows of bucket(kind, length) that are enabled and may be written with the token's
  // separator `sep` (0 for none), in the same order: the only ones a token can match.
  const std::vector<std::uint16_t>& bucket(std::size_t kind, std::size_t length,
                                           std::uint32_t sep) const noexcept {
    return bySeparator_[kind][separatorClass(sep)][length];
  }
  // The same for a token led by the digit `first`, without the rows that cannot start with it.
  const std::vector<std::uint16_t>& digitBucket(std::size_t length, std::uint32_t sep,
                                                std::uint32_t first) const noexcept {
    return byFirstDigit_[separatorClass(sep)][length][first - '0'];
  }
  // Whether some row of digitBucket(length, sep, first) may be written with `count` separators.
  bool mayHaveSeparators(std::size_t length, std::uint32_t sep, std::uint32_t first,
                         std::size_t count) const noexcept {
    const std::uint64_t counts = separatorCounts_[separatorClass(sep)][length][first - '0'];
    return (counts >> std::min<std::size_t>(count, 63) & 1u) != 0;
  }
  // The plan of a token of `length` digits led by the digit `first`, without a separator.
  const DigitPlan& digitPlan(std::size_t length, std::uint32_t first) const noexcept {
    return digitPlans_[length][first - '0'];
  }
  const DigitCheck* digitChecks() const noexcept { return digitChecks_.data(); }
  // The registration index of the Luhn validator, whose check the plans test on the bytes
  // before validating (a token of digits only: its Luhn sum is what the validator tests).
  std::int32_t luhnValidator() const noexcept { return luhn_; }
  // The letters and digits of an IBAN of the country whose code is the capitals a, b; 0 for a
  // code that is no country's.
  std::size_t ibanLength(std::uint32_t a, std::uint32_t b) const noexcept {
    if (a < 'A' || a > 'Z' || b < 'A' || b > 'Z') return 0;
    return ibanLengths_[(a - 'A') * 26 + (b - 'A')];
  }
  // 0 for no separator, 1 to 4 for a space, a dash, a dot and a slash.
  static constexpr std::size_t separatorClass(std::uint32_t sep) noexcept {
    return sep == 0 ? 0 : sep == ' ' ? 1 : sep == '-' ? 2 : sep == '.' ? 3 : 4;
  }
  bool isExample(std::string_view normalised) const noexcept;
  IRegExValidator& validator(std::int32_t index) const noexcept;
  const char* alias(std::int32_t index) const noexcept;

  // Scans units [0, length) of `text`, whose first unit is at absolute position `base`,
  // resuming at state.pos. When `final` is false the scan stops before anything that needs
  // text beyond the end and leaves state.pos there. Returns MATCHPROOF_SCAN_OK or _STOPPED.
  std::int32_t scan(const unsigned char* text, std::size_t length, std::uint64_t base, bool final,
                    EngineState& state, matchproof_on_finding onFinding, void* user) const;
  std::int32_t scan(const char16_t* text, std::size_t length, std::uint64_t base, bool final,
                    EngineState& state, matchproof_on_finding onFinding, void* user) const;

 private:
  Settings settings_;
  std::vector<CompiledRow> rows_;
  ScoreWeights weights_ = scoreWeights();
  std::vector<std::uint16_t> buckets_[kKinds][kMaxToken + 1];
  std::vector<std::uint16_t> bySeparator_[kKinds][5][kMaxToken + 1];
  std::vector<std::uint16_t> byFirstDigit_[5][kMaxToken + 1][10];
  // Bit k: some row of the digit bucket may have k separators (bit 63: 63 or more).
  std::uint64_t separatorCounts_[5][kMaxToken + 1][10] = {};
  DigitPlan digitPlans_[kMaxToken + 1][10];
  std::vector<DigitCheck> digitChecks_;
  std::vector<std::string_view> examples_;  // sorted
  std::int32_t luhn_ = -1;
  std::array<std::uint8_t, 26 * 26> ibanLengths_{};  // the IBAN validator's table, by code
};

}  // namespace matchproof::scan
