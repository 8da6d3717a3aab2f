// SPDX-License-Identifier: Apache-2.0
#include "cli/input_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#if defined(_WIN32)
#include <sys/stat.h>
#include <sys/types.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace matchproof::cli {
namespace {

// 1 MiB, the most that readWhole asks of a single readAt call.
constexpr std::size_t kReadChunk = std::size_t{1} << 20;

#if !defined(_WIN32)
// What a file that is not regular is, for the message that skips it.
const char* kindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISDIR(mode)) return "a directory";
  return "not a regular file";
}

#endif

}  // namespace

#if !defined(_WIN32)
FileIdentity identityOf(const struct stat& info) {
  FileIdentity identity;
  identity.device = static_cast<std::uint64_t>(info.st_dev);
  identity.inode = static_cast<std::uint64_t>(info.st_ino);
  // A negative size would turn into a huge unsigned one, so it counts as 0.
  identity.size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  // Seconds and nanoseconds become one number, so that times compare as plain integers: 2 s and 5
  // ns give 2000000005.
  identity.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 +
                      static_cast<std::int64_t>(info.st_mtim.tv_nsec);
  identity.changed = static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 +
                     static_cast<std::int64_t>(info.st_ctim.tv_nsec);
  return identity;
}
#endif

std::uint64_t wholeReadLimit(const InputFile& input) {
  // Stops at the largest value instead of wrapping round to a small limit. A file listed at 1000
  // bytes gets 2097152 + 1000 = 2098152.
  return input.size > UINT64_MAX - kGrowthAllowance ? UINT64_MAX : input.size + kGrowthAllowance;
}

std::string grewNote(const InputFile& input, std::uint64_t size, std::uint64_t limit) {
  return "the file grew from " + std::to_string(input.size) + " to " + std::to_string(size) +
         " bytes after it was listed; only its first " + std::to_string(limit) + " bytes were read";
}

InputSource::~InputSource() {
  // The two are closed independently: on POSIX, stream() wraps a duplicate of fd_, so fclose does
  // not close fd_ itself.
  if (stream_ != nullptr && !standardInput_) std::fclose(stream_);
#if !defined(_WIN32)
  if (fd_ >= 0) ::close(fd_);
#endif
}

#if !defined(_WIN32)

bool InputSource::open(const InputFile& input, std::string& error) {
  if (input.standardInput || !input.regular) {
    // Named by the user as a stream: read as one, waiting for a pipe's writer as cat would.
    standardInput_ = input.standardInput;
    stream_ = openInput(input);
    if (stream_ == nullptr) {
      error = std::strerror(errno);
      return false;
    }
    return true;
  }
  // O_CLOEXEC keeps the descriptor out of programs that this process starts. With O_NONBLOCK a
  // named pipe opens at once and reaches the type check below.
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
  if (!input.followLink) flags |= O_NOFOLLOW;
  fd_ = ::open(input.path.c_str(), flags);
  if (fd_ < 0) {
    // With O_NOFOLLOW, ELOOP is how open reports a link as the last part of the path. When links
    // are followed it means a chain that is circular or too long, so the system's own message is
    // used.
    if (errno == ELOOP && !input.followLink) {
      error =
          "it was listed as a regular file and is now a symbolic link, which is not followed "
          "without --follow-symlinks; skipped";
    } else {
      error = std::strerror(errno);
    }
    return false;
  }
  struct stat info {};
  // Asks the descriptor, not the path: what is checked here is what will be read, even if the path
  // is replaced in the meantime.
  if (::fstat(fd_, &info) != 0) {
    error = std::strerror(errno);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    error = std::string("it was listed as a regular file and is now ") + kindOf(info.st_mode) +
            "; skipped";
    // The descriptor stays in fd_ and is closed by the destructor; regular_ is still false.
    return false;
  }
  regular_ = true;
  identity_ = identityOf(info);
  return true;
}

std::size_t InputSource::readAt(std::uint64_t offset, std::size_t count, std::string& out) {
  // Must come before the subtraction below, which would wrap for an offset past the end.
  if (offset >= identity_.size) return 0;
  // Cuts the request at the size seen at open: with size 100, offset 90 and count 50, 10 bytes are
  // asked for.
  count = static_cast<std::size_t>(std::min<std::uint64_t>(count, identity_.size - offset));
  const std::size_t before = out.size();
  // The string is grown to the full request so that pread can write into it directly, and trimmed
  // at the end to what arrived.
  out.resize(before + count);
  std::size_t got = 0;
  while (got < count) {
    // pread may return less than asked, hence the loop. It leaves the descriptor's own position
    // alone, which the stream from stream() shares through dup.
    const ssize_t n =
        ::pread(fd_, out.data() + before + got, count - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_ = std::strerror(errno);
      break;
    }
    // The file ends earlier than it did at open. This is not an error here; the caller sees it
    // from the short count.
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(before + got);
  return got;
}

std::FILE* InputSource::stream() {
  if (stream_ == nullptr && fd_ >= 0) {
    // The stream gets its own descriptor because fclose closes the one it holds, and readAt and
    // shrunk still need fd_. If dup or fdopen fails, the result is null and a later call tries
    // again.
    const int copy = ::dup(fd_);
    if (copy >= 0) {
      stream_ = ::fdopen(copy, "rb");
      if (stream_ == nullptr) ::close(copy);
    }
  }
  return stream_;
}

bool InputSource::shrunk() const {
  struct stat info {};
  // A failed fstat counts as not shrunk.
  return regular_ && fd_ >= 0 && ::fstat(fd_, &info) == 0 &&
         static_cast<std::uint64_t>(info.st_size) < identity_.size;
}

#else  // _WIN32

bool InputSource::open(const InputFile& input, std::string& error) {
  standardInput_ = input.standardInput;
  stream_ = openInput(input);
  if (stream_ == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  if (input.standardInput || !input.regular) return true;
  struct _stat64 info {};
  if (_fstat64(_fileno(stream_), &info) != 0) {
    error = std::strerror(errno);
    return false;
  }
  if ((info.st_mode & _S_IFMT) != _S_IFREG) {
    error = "it was listed as a regular file and is no longer one; skipped";
    return false;
  }
  regular_ = true;
  // Device, inode and change time keep their zeros on Windows, and the modification time has whole
  // seconds only, so an identity tells less here than on POSIX.
  identity_.size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  identity_.modified = static_cast<std::int64_t>(info.st_mtime) * 1000000000;
  return true;
}

std::size_t InputSource::readAt(std::uint64_t offset, std::size_t count, std::string& out) {
  if (offset >= identity_.size) return 0;
  count = static_cast<std::size_t>(std::min<std::uint64_t>(count, identity_.size - offset));
  // Moves the position of the same stream that stream() returns, so a caller reading that in order
  // loses its place after a readAt.
  if (_fseeki64(stream_, static_cast<long long>(offset), SEEK_SET) != 0) {
    error_ = std::strerror(errno);
    return 0;
  }
  const std::size_t before = out.size();
  out.resize(before + count);
  std::size_t got = 0;
  while (got < count) {
    const std::size_t n = std::fread(out.data() + before + got, 1, count - got, stream_);
    if (n == 0) break;
    got += n;
  }
  // fread returns 0 both at the end and on an error; only ferror tells them apart.
  if (std::ferror(stream_)) error_ = std::strerror(errno);
  out.resize(before + got);
  return got;
}

std::FILE* InputSource::stream() {
  return stream_;
}

bool InputSource::shrunk() const {
  struct _stat64 info {};
  return regular_ && _fstat64(_fileno(stream_), &info) == 0 &&
         static_cast<std::uint64_t>(info.st_size) < identity_.size;
}

#endif

std::string readWhole(InputSource& source, const InputFile& input, std::string& out) {
  out.clear();
  if (!source.regular()) {
    std::FILE* in = source.stream();
    char buffer[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) out.append(buffer, got);
    return std::ferror(in) != 0 ? std::string(std::strerror(errno)) : std::string();
  }
  const std::uint64_t limit = wholeReadLimit(input);
  // The size at open or the limit, whichever is less. A file listed at 1000 bytes and opened at 5
  // MiB is read to 2098152 bytes and gets the grown note.
  const std::uint64_t want = std::min(source.size(), limit);
  out.reserve(static_cast<std::size_t>(want));
  while (out.size() < want) {
    const std::size_t chunk =
        static_cast<std::size_t>(std::min<std::uint64_t>(kReadChunk, want - out.size()));
    // out.size() doubles as the next offset, since out started empty. A count of 0 means the file
    // ended early; failed() is tested too because an error can follow bytes already read.
    if (source.readAt(out.size(), chunk, out) == 0 || source.failed()) break;
  }
  // The read error is tested first, since it also leaves out short and would otherwise be reported
  // as a file that shrank.
  if (source.failed()) return source.error();
  if (out.size() < want) return kShrankNote;
  if (source.size() > limit) return grewNote(input, source.size(), limit);
  return {};
}

}  // namespace matchproof::cli
