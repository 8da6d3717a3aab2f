// SPDX-License-Identifier: Apache-2.0
// Lines of standard input, read in fixed blocks into one reused buffer, so that memory stays
// bounded by the longest line allowed whatever the input holds.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace matchproof::cli {

class LineReader {
 public:
  enum class Status {
    kLine,         // a line, without its \n or \r\n ending
    kTooLong,      // a line longer than the limit; its bytes were skipped, not kept
    kOutOfMemory,  // memory ran out while holding the line; the rest of it was skipped
    kEnd,          // end of input
  };

  // Reads standard input (in binary mode on Windows, so that 0x1A is a byte like any other).
  explicit LineReader(std::size_t maxLineBytes);

  // The next line into `line`, whose storage is reused from call to call. A read error is
  // thrown as ReadError.
  Status next(std::string& line);
  // The number of the line last returned, from 1.
  std::size_t number() const { return number_; }

 private:
  bool refill();

  std::size_t maxLineBytes_;
  std::vector<char> block_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool atEnd_ = false;
  std::size_t number_ = 0;
};

struct ReadError {
  int error;  // errno of the failed read
};

}  // namespace matchproof::cli
