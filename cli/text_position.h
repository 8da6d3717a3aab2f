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
      const Unit* lineStart = to;
      while (lineStart[-1] != '\n') --lineStart;
      column_ = 1 + characters(lineStart, to);
    } else {
      column_ += characters(from, to);
    }
    cursor_ = position;
  }

  std::uint64_t line() const { return line_; }
  std::size_t position() const { return cursor_; }
  std::uint64_t column() const { return column_; }

 private:
  static std::uint64_t characters(const char* from, const char* to) {
    std::uint64_t count = 0;
    for (; from < to; ++from) count += (static_cast<unsigned char>(*from) & 0xC0) != 0x80;
    return count;
  }
  static std::uint64_t characters(const char16_t* from, const char16_t* to) {
    std::uint64_t count = 0;
    for (; from < to; ++from) count += (*from & 0xFC00) != 0xDC00;
    return count;
  }

  const Unit* text_;
  std::size_t cursor_;
  std::uint64_t line_ = 0;
  std::uint64_t column_;
};

}  // namespace matchproof::cli
