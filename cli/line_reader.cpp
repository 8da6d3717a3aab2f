// SPDX-License-Identifier: Apache-2.0
#include "cli/line_reader.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace matchproof::cli {
namespace {

constexpr std::size_t kBlockBytes = 1 << 16;

}  // namespace

LineReader::LineReader(std::size_t maxLineBytes)
    : maxLineBytes_(maxLineBytes), block_(kBlockBytes) {
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
#endif
}

// Reads what is available (a pipe or terminal gives each line as it comes, so `tail -f`
// works); false at the end of input.
bool LineReader::refill() {
  if (atEnd_) return false;
  for (;;) {
#ifdef _WIN32
    const int got = _read(0, block_.data(), static_cast<unsigned>(block_.size()));
#else
    const ssize_t got = ::read(STDIN_FILENO, block_.data(), block_.size());
#endif
    if (got > 0) {
      begin_ = 0;
      end_ = static_cast<std::size_t>(got);
      return true;
    }
    if (got == 0) break;
    if (errno != EINTR) throw ReadError{errno};
  }
  atEnd_ = true;
  return false;
}

LineReader::Status LineReader::next(std::string& line) {
  line.clear();
  bool any = false;  // a byte or the line end was seen: there is a line
  bool tooLong = false;
  bool outOfMemory = false;
  // A final \r is dropped, so a line may hold one byte more than the limit while it is read.
  const std::size_t holdLimit = maxLineBytes_ < SIZE_MAX ? maxLineBytes_ + 1 : SIZE_MAX;
  for (;;) {
    if (begin_ == end_ && !refill()) {
      if (!any) return Status::kEnd;
      break;
    }
    any = true;
    const char* start = block_.data() + begin_;
    const auto* newline = static_cast<const char*>(std::memchr(start, '\n', end_ - begin_));
    const std::size_t length =
        newline != nullptr ? static_cast<std::size_t>(newline - start) : end_ - begin_;
    if (!tooLong && !outOfMemory) {
      if (line.size() + length > holdLimit) {
        tooLong = true;
        line.clear();
      } else {
        try {
          line.append(start, length);
        } catch (const std::bad_alloc&) {
          outOfMemory = true;
          std::string().swap(line);  // give the memory back for the lines that follow
        }
      }
    }
    begin_ += length;
    if (newline != nullptr) {
      ++begin_;
      break;
    }
  }
  ++number_;
  if (outOfMemory) return Status::kOutOfMemory;
  if (!tooLong && !line.empty() && line.back() == '\r') line.pop_back();
  if (tooLong || line.size() > maxLineBytes_) {
    line.clear();
    return Status::kTooLong;
  }
  return Status::kLine;
}

}  // namespace matchproof::cli
