// SPDX-License-Identifier: Apache-2.0
// Opening the inputs that the walk listed, checked against what it saw: between the walk and
// the read, a listed file may have been replaced by a named pipe (whose open would wait for a
// writer forever), by a symbolic link to a device such as /dev/zero (whose read never ends), or
// cut shorter or made larger. A file the walk found regular is therefore opened without waiting
// (O_NONBLOCK), without following a symbolic link in its place unless the walk followed links
// to it (O_NOFOLLOW), and scanned only if the descriptor is still a regular file; and it is read
// up to its size when it was opened, never further. What the user named on the command line as
// a stream (standard input, a named pipe, a device) is read as one, to its end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "cli/walk.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace matchproof::cli {

// What a regular file was when it was opened: compared again before a file is replaced, to
// find out whether something else wrote to it meanwhile.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // nanoseconds since the epoch
  std::int64_t changed = 0;   // the inode's change time, where there is one
  bool operator==(const FileIdentity&) const = default;
};

#if !defined(_WIN32)
FileIdentity identityOf(const struct stat& info);
#endif

// The note for a file that came up shorter than it was when opened (read or mapped alike).
inline constexpr const char* kShrankNote =
    "the file shrank while it was scanned; its findings may be incomplete";

// A file read whole (one that the walk found no larger than a piece) is read up to the size the
// walk recorded plus at most this much that it grew since: a small file that became a huge one
// (say a sparse file swapped in) does not take all memory.
inline constexpr std::uint64_t kGrowthAllowance = std::uint64_t{2} << 20;

// At most how many bytes of `input` are read whole: the size the walk recorded plus the
// allowance.
std::uint64_t wholeReadLimit(const InputFile& input);

// The note for a file of `size` bytes at open that is read only to `limit`.
std::string grewNote(const InputFile& input, std::uint64_t size, std::uint64_t limit);

class InputSource {
 public:
  InputSource() = default;
  InputSource(const InputSource&) = delete;
  InputSource& operator=(const InputSource&) = delete;
  ~InputSource();

  // Opens `input`. False with `error` for a file that cannot be opened, or that the walk found
  // regular and is no longer one (a named pipe, a device, a symbolic link that is not to be
  // followed): the message says what it is now.
  bool open(const InputFile& input, std::string& error);

  // Whether it was opened as a regular file (else as a stream, read to its end).
  bool regular() const { return regular_; }
  // Regular files: what the file was when opened; its size is how far it is read.
  const FileIdentity& identity() const { return identity_; }
  std::uint64_t size() const { return identity_.size; }

  // Regular files: appends up to `count` bytes from `offset` to `out`, never past size();
  // returns how many (fewer at the end). Sets failed() on a read error.
  std::size_t readAt(std::uint64_t offset, std::size_t count, std::string& out);

  // The input as a stdio stream for reading in order (owned by this object; standard input
  // is never closed). Of a regular file, read no more than size() bytes.
  std::FILE* stream();

  // Regular files: whether the file is now shorter than size().
  bool shrunk() const;

  // POSIX: the descriptor (-1 for a stream opened through stdio).
  int descriptor() const { return fd_; }

  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  bool regular_ = false;
  bool standardInput_ = false;
  FileIdentity identity_;
  int fd_ = -1;
  std::FILE* stream_ = nullptr;
  std::string error_;
};

// Reads the opened input whole into `out` (replacing what it held): a regular file up to its
// size at open but no further than wholeReadLimit(); a stream to its end. Empty on success,
// else what went wrong, as a note for the file: a read error, kShrankNote, or grewNote() (`out`
// then holds what was read, as far as the limit).
std::string readWhole(InputSource& source, const InputFile& input, std::string& out);

}  // namespace matchproof::cli
