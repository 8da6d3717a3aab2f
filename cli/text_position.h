// SPDX-License-Identifier: Apache-2.0
// Lines and columns of findings: newlines counted with SIMD (a whole piece's count is needed for
// the line numbers of the pieces after it), columns counted in characters from the line start.
#pragma once

#include <cstddef>
#include <cstdint>

namespace matchproof::cli {

// The number of '\n' bytes in [begin, end).
std::uint64_t countNewlines(const char* begin, const char* end);
// The number of '\n' units in [begin, end).
std::uint64_t countNewlines(const char16_t* begin, const char16_t* end);

// Characters (UTF-8 lead bytes, or UTF-16 units that are not trailing surrogates) in
// [begin, end).
std::uint64_t countCharacters(const char* begin, const char* end);
std::uint64_t countCharacters(const char16_t* begin, const char16_t* end);
// Just after the last '\n' in [begin, end); begin when there is none.
const char* afterLastNewline(const char* begin, const char* end);
const char16_t* afterLastNewline(const char16_t* begin, const char16_t* end);

// Follows a text from a line start to ever later positions, giving the 0-based line and the
// 1-based column (in characters: UTF-8 lead bytes, or UTF-16 units that are not trailing
// surrogates) of each. Positions must not decrease.
template <typename Unit>
class PositionTracker {
 public:
  // `column` is the column of `start` (1 at a line start).
  PositionTracker(const Unit* text, std::size_t start, std::uint64_t column = 1)
      : text_(text), cursor_(start), column_(column) {}

  void advanceTo(std::size_t position) {
    const Unit* from = text_ + cursor_;
    const Unit* to = text_ + position;
    const std::uint64_t newlines = countNewlines(from, to);
    if (newlines > 0) {
      line_ += newlines;
      column_ = 1 + countCharacters(afterLastNewline(from, to), to);
    } else {
      column_ += countCharacters(from, to);
    }
    cursor_ = position;
  }

  std::uint64_t line() const { return line_; }
  std::size_t position() const { return cursor_; }
  std::uint64_t column() const { return column_; }

 private:
  const Unit* text_;
  std::size_t cursor_;
  std::uint64_t line_ = 0;
  std::uint64_t column_;
};

}  // namespace matchproof::cli
