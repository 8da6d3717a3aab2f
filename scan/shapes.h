// SPDX-License-Identifier: Apache-2.0
// The scanner's data tables (defined in scan/shapes.cpp): shapes, validator traits with their
// context words, and published sample numbers.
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

std::span<const ShapeRow> shapeTable() noexcept;
std::span<const ValidatorTraits> validatorTraits() noexcept;
std::span<const char* const> exampleNumbers() noexcept;

}  // namespace matchproof::scan
