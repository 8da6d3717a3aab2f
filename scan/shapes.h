// SPDX-License-Identifier: Apache-2.0
// The scanner's data tables (defined in scan/shapes.cpp): shapes, validator traits with their
// context words, the weights of the score, and published sample numbers.
#pragma once

#include <cstdint>
#include <span>

namespace matchproof::scan {

enum ShapeFlags : std::uint8_t {
  kNeedsContext = 1,  // low without a context word of its validator
  kTrack = 2,         // a magnetic-stripe track, read from its start sentinel
};

struct ShapeRow {
  const char* alias;       // the validator's alias (registration table)
  const char* pattern;     // the written form, in the notation of scan/shapes.cpp
  const char* separators;  // what `_` may stand for
  double shape;            // shape strength, 0 to 2
  std::uint8_t flags;      // ShapeFlags
};

struct ValidatorTraits {
  const char* alias;
  double check;         // check strength
  const char* context;  // context words, '|'-separated, lower case
  // Words that say a number near them is something else (a version, an order, a byte count):
  // without a context word they lower the score.
  const char* against = "";
};

// A finding's score is its row's shape strength plus its validator's check strength, plus or
// minus these terms; the score gives its level (scan/scoring.h).
struct ScoreWeights {
  // Added: a context word of the validator near the token, or in the name of its column.
  double contextWord;
  // Taken off: all digits the same or in sequence, or four or more groups all the same.
  double repetitive;
  // Taken off without a context word of the validator: a word against it near the token.
  double against;
  // Taken off without a context word of the validator: a word of another validator whose shape
  // fits the token but whose check fails (a mistyped number of that kind).
  double namedRejected;
  // Taken off without a context word of the validator: the token stands in a column of numbers
  // of its length that the validator mostly rejects (the few it accepts pass by chance).
  double randomColumn;
  // The most a row marked kNeedsContext scores without a context word of its validator.
  double needsContext;
  // The least score of a high finding, and of a medium one; below that, low.
  double high;
  double medium;
};

std::span<const ShapeRow> shapeTable() noexcept;
std::span<const ValidatorTraits> validatorTraits() noexcept;
const ScoreWeights& scoreWeights() noexcept;
std::span<const char* const> exampleNumbers() noexcept;

}  // namespace matchproof::scan
