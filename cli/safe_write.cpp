// SPDX-License-Identifier: Apache-2.0
#include "cli/safe_write.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <utility>

#if defined(_WIN32)
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace matchproof::cli {
namespace fs = std::filesystem;
namespace {

// Builds a 32-character name from one 64-bit draw, taking four bits per hex digit from the low
// end: a draw ending in 0x2f adds 'f', then '2'. A clash with an existing file is possible, so
// both versions of writeBeside create the file exclusively and draw again.
std::string temporaryName() {
  // Seeded once in each thread, so threads share no generator and need no lock.
  static thread_local std::mt19937_64 random{std::random_device{}()};
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string name = ".matchproof-";
  std::uint64_t bits = random();
  for (int i = 0; i < 16; ++i, bits >>= 4) name.push_back(kDigits[bits & 0xF]);
  return name + ".tmp";
}

// The path in quotes, for messages (appended: see bracketed() in redact.cpp for why).
std::string describe(const fs::path& path) {
  std::string text = "'";
  text.append(path.generic_string()).push_back('\'');
  return text;
}

// The relative path's parts, or an error when it is empty, absolute or climbs.
bool checkRelative(const fs::path& relative, std::string& error) {
  // has_root_path() also catches a Windows path with a drive but no root directory, such as "C:x",
  // which is_absolute() would let through.
  if (relative.empty() || relative.has_root_path()) {
    error = describe(relative) + " is not a relative path";
    return false;
  }
  // The test is by whole parts: "a..b" passes, while "a/../b" is refused even though it would end
  // inside. A trailing slash, as in "a/", gives an empty last part and is refused too.
  for (const fs::path& part : relative) {
    if (part == ".." || part == "." || part.empty()) {
      error = describe(relative) + " would leave the output directory";
      return false;
    }
  }
  return true;
}

#if !defined(_WIN32)

// Reads errno, so call it right after the failing call, before any cleanup that could change the
// value.
std::string systemError(const std::string& what, const fs::path& path) {
  return what + " " + describe(path) + ": " + std::strerror(errno);
}

// Owns one file descriptor, with -1 for none, and closes it on every way out of a scope. It moves
// but does not copy, since two owners would close the same number twice.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  // The swap hands the old descriptor to `other`; when that is a temporary, as in `file =
  // Descriptor(...)`, it is closed at the end of the statement.
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int get() const { return fd_; }
  // Gives up ownership without closing: from here the caller must close the descriptor or store
  // it.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Writes `data` as `name` in the directory `directory`, through a temporary file renamed over
// it. `shown` names the destination in messages.
// `beforeRename`, when given, runs after the temporary file is on disk and just before the
// rename; false (with `error` set) leaves the destination as it was.
bool writeBeside(int directory, const std::string& name, std::string_view data, mode_t mode,
                 const struct stat* owner, const fs::path& shown, std::string& error,
                 const std::function<bool()>& beforeRename = {}) {
  std::string temporary;
  Descriptor file;
  for (int attempt = 0; attempt < 100 && file.get() < 0; ++attempt) {
    temporary = temporaryName();
    // O_EXCL makes the call fail rather than open something that already has the name, and mode
    // 0600 keeps the contents from other users until the final mode is set below.
    file = Descriptor(::openat(directory, temporary.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    // Only a name already taken is worth another draw; any other error would come back each time.
    if (file.get() < 0 && errno != EEXIST) break;
  }
  if (file.get() < 0) {
    error = systemError("cannot create a temporary file beside", shown);
    return false;
  }
  // The message is built before the unlink, which could overwrite errno. Each failure from here to
  // the rename must remove the temporary file.
  auto fail = [&](const std::string& what) {
    error = systemError(what, shown);
    ::unlinkat(directory, temporary.c_str(), 0);
    return false;
  };
  // write() may take fewer bytes than asked: of 10 bytes it may take 6, and the next call then
  // asks for the 4 from offset 6. Empty data skips the loop and leaves an empty file.
  for (std::size_t done = 0; done < data.size();) {
    const ssize_t written = ::write(file.get(), data.data() + done, data.size() - done);
    // A signal arrived before anything was written, so the same bytes are tried again.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return fail("cannot write");
    done += static_cast<std::size_t>(written);
  }
  // The owner first: changing it may clear set-id bits, which the mode then restores.
  if (owner != nullptr && ::fchown(file.get(), owner->st_uid, owner->st_gid) != 0) {
    // Only a privileged process may give a file away; the file stays the writer's.
  }
  // fchmod() sets the mode exactly, whereas a mode given to openat() would be reduced by the
  // umask.
  if (::fchmod(file.get(), mode) != 0) return fail("cannot set the mode of");
  // The data must be on disk before the rename; otherwise a crash could leave the destination's
  // name on an incomplete file.
  if (::fsync(file.get()) != 0) return fail("cannot flush");
  // close() can report a late write error, so it is called by hand. The release comes first, or
  // the destructor would close the number again, when another thread may already have it.
  if (::close(file.release()) != 0) return fail("cannot write");
  // The callback has set `error` itself, so this branch does not go through fail(), which would
  // replace that message with one made from errno.
  if (beforeRename && !beforeRename()) {
    ::unlinkat(directory, temporary.c_str(), 0);
    return false;
  }
  // Both names are in the same directory, hence on one file system, where the rename is atomic: a
  // reader opening the name gets either the old contents or the new, not a mixture.
  if (::renameat(directory, temporary.c_str(), directory, name.c_str()) != 0) {
    return fail("cannot replace");
  }
  // The rename itself reaches the disk with the directory.
  ::fsync(directory);
  return true;
}

#else  // _WIN32

std::string windowsError(const std::string& what, const fs::path& path) {
  return what + " " + describe(path) + ": error " + std::to_string(GetLastError());
}

// The Windows counterpart works by path instead of by directory descriptor. `attributes` are those
// of the file to imitate, or INVALID_FILE_ATTRIBUTES when there is none.
bool writeBeside(const fs::path& destination, std::string_view data, DWORD attributes,
                 std::string& error) {
  fs::path temporary;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = destination.parent_path() / temporaryName();
    // CREATE_NEW refuses an existing name, and the share mode of 0 keeps others from opening the
    // file while it is written.
    file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (file == INVALID_HANDLE_VALUE) {
    error = windowsError("cannot create a temporary file beside", destination);
    return false;
  }
  bool ok = true;
  for (std::size_t done = 0; ok && done < data.size();) {
    DWORD written = 0;
    // WriteFile takes a 32-bit length, so the data goes in pieces of at most 1 GiB: 2.5 GiB takes
    // calls of 1, 1 and 0.5 GiB if each is written in full.
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1u << 30));
    // A call that succeeds but writes nothing counts as a failure, or the loop would not advance.
    ok = WriteFile(file, data.data() + done, chunk, &written, nullptr) != 0 && written > 0;
    done += written;
  }
  ok = ok && FlushFileBuffers(file) != 0;
  // Built before CloseHandle, which could change the last error.
  if (!ok) error = windowsError("cannot write", destination);
  // The handle must be closed before the move: it shares no access, so Windows would refuse to
  // rename the file while it is open.
  CloseHandle(file);
  if (ok && !MoveFileExW(temporary.c_str(), destination.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = windowsError("cannot replace", destination);
    ok = false;
  }
  if (!ok) {
    DeleteFileW(temporary.c_str());
    return false;
  }
  // Only the read-only bit is carried over, and only once the new file has its final name.
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    SetFileAttributesW(destination.c_str(), attributes & FILE_ATTRIBUTE_READONLY);
  }
  return true;
}

#endif

}  // namespace

// Fills `out` only on success; on failure it keeps its former value and `error` gives the reason.
// Binary mode keeps line endings and every other byte as they are on disk.
bool readFile(const fs::path& path, std::string_view what, std::string& out, std::string& error) {
  auto fail = [&](const std::string& reason) {
    error = "cannot read the ";
    error.append(what).append(" ").append(describe(path)).append(": ").append(reason);
    return false;
  };
  std::error_code code;
  // Some platforms open a directory as a stream and fail only on reading, so it is ruled out
  // first. An error from this test is ignored: a missing path goes on to the open, which reports
  // it.
  if (fs::is_directory(path, code)) return fail("it is a directory");
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(std::strerror(errno));
  std::ostringstream contents;
  // An empty file inserts no characters, which sets the fail bit of `contents` but not of `in`;
  // that bit is not tested, so the result is an empty string and success.
  contents << in.rdbuf();
  if (in.bad()) return fail("a read error");
  out = std::move(contents).str();
  return true;
}

// Turns an input path into its place under the output directory by text alone, without looking at
// the disk: "/home/a/x.txt" gives "home/a/x.txt", and "a/../b.txt" gives "b.txt".
std::optional<fs::path> layoutPath(const fs::path& input, std::string& error) {
  fs::path relative = input.lexically_normal().relative_path();
  // "dir/" names the same as "dir"; a trailing separator leaves an empty last part.
  if (!relative.empty() && relative.filename().empty()) relative = relative.parent_path();
  // "/" has nothing left without its root, and "a/.." normalizes to ".".
  if (relative.empty() || relative == ".") {
    error = describe(input) + " names no file to place under the output directory";
    return std::nullopt;
  }
  // In a normalized relative path, ".." can stand only at the front, so the first part is enough
  // to look at.
  if (*relative.begin() == "..") {
    error = describe(input) +
            " lies above the current directory; give it as an absolute path or from a "
            "directory above it, so that its copy stays inside the output directory";
    return std::nullopt;
  }
  return relative;
}

#if !defined(_WIN32)

namespace {

// Why --in-place does not replace a file whose owner or mode says it is not the user's to
// write; empty when it may.
std::string notOwnWritable(const fs::path& path, const struct stat& status) {
  if (status.st_uid != ::geteuid()) {
    return describe(path) + " belongs to another user (uid " + std::to_string(status.st_uid) +
           "); --in-place replaces only the user's own files (--force replaces it anyway)";
  }
  if ((status.st_mode & S_IWUSR) == 0) {
    // The mask 07777 leaves at most four octal digits, so the text and its terminator fit in 8
    // bytes; a file readable by all and writable by none shows as "0444".
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
    return describe(path) + " is read-only (mode " + mode +
           "); --in-place does not replace it (--force replaces it anyway)";
  }
  return {};
}

// How `now` differs from the file as it was read, for the message that leaves it alone.
std::string changeSince(const FileIdentity& read, const FileIdentity& now) {
  // The order matters: sizes are worth comparing only when both identities are the same file. The
  // last answer covers differences that neither test names, such as a changed time.
  if (read.device != now.device || read.inode != now.inode) return "another file took its name";
  if (now.size != read.size) {
    return "it was " + std::to_string(read.size) + " bytes when read and is " +
           std::to_string(now.size) + " now";
  }
  return "it was written to or changed";
}

}  // namespace

// Refuses anything but a regular file, compares it with `checks.asRead` when given, then has
// writeBeside swap in a new file with the old mode and, where permitted, owner. The comparison is
// made before the write, just before the rename, and once more after it through the old file's
// descriptor.
bool replaceFile(const fs::path& path, std::string_view data, std::string& error,
                 std::string* warning, const ReplaceChecks& checks) {
  // lstat() looks at the entry itself, so a link is seen as a link and not as its target.
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    error = systemError("cannot read", path);
    return false;
  }
  if (S_ISLNK(status.st_mode)) {
    error = describe(path) + " is a symbolic link; --in-place writes only regular files";
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    error = describe(path) + " is not a regular file";
    return false;
  }
  if (checks.ownedAndWritable) {
    // An empty result means permission, so `error` ends up empty when the check passes.
    error = notOwnWritable(path, status);
    if (!error.empty()) return false;
  }
  fs::path directory = path.parent_path();
  // A bare name such as "a.txt" has an empty parent path, which open() would reject.
  if (directory.empty()) directory = ".";
  Descriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) {
    error = systemError("cannot open the directory", directory);
    return false;
  }
  const std::string name = path.filename().string();
  // Dereferences checks.asRead, so it may be called only where that pointer is known to be set.
  auto changed = [&](const FileIdentity& now) {
    error = describe(path) + " changed while it was redacted (" + changeSince(*checks.asRead, now) +
            "); it is left as it was";
    return false;
  };
  // The old file stays open, so that writes to it after the last check can be seen after the
  // rename.
  Descriptor old;
  if (checks.asRead != nullptr) {
    // The name may have changed hands since the lstat(): O_NOFOLLOW refuses a link, and O_NONBLOCK
    // keeps the open from waiting if a FIFO is there now.
    old = Descriptor(
        ::openat(fd.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened {};
    if (old.get() < 0 || ::fstat(old.get(), &opened) != 0) {
      error = systemError("cannot read", path);
      return false;
    }
    if (identityOf(opened) != *checks.asRead) return changed(identityOf(opened));
  }
  // Runs as writeBeside's beforeRename. It looks the name up again instead of asking `old`,
  // because the rename acts on the name: another file moved there would leave `old` looking
  // unchanged.
  auto unchanged = [&] {
    if (checks.asRead == nullptr) return true;
    struct stat named {};
    if (::fstatat(fd.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
      error = systemError("cannot read", path);
      return false;
    }
    if (identityOf(named) != *checks.asRead) return changed(identityOf(named));
    return true;
  };
  if (!writeBeside(fd.get(), name, data, status.st_mode & 07777, &status, path, error, unchanged)) {
    return false;
  }
  if (old.get() >= 0) {
    // Unlinking the old file changes its change time; its size and contents are what count.
    struct stat after {};
    if (::fstat(old.get(), &after) == 0) {
      const FileIdentity now = identityOf(after);
      if (now.size != checks.asRead->size || now.modified != checks.asRead->modified) {
        error = describe(path) +
                " was written to during its replacement: the redacted copy has its name, and "
                "what was written after the last check went to the old file, which no longer has "
                "it (" +
                changeSince(*checks.asRead, now) + ")";
        // False here does not mean the original is still in place: the rename has already
        // happened.
        return false;
      }
    }
  }
  // The count was taken before the replacement: with 3 links, this name now leads to the new file
  // and the message speaks of 2 others.
  if (warning != nullptr && status.st_nlink > 1) {
    *warning = describe(path) + " had " + std::to_string(status.st_nlink - 1) +
               " other hard link(s); they still hold the old contents";
  }
  return true;
}

// Whatever already has the name, even a dangling link, goes to replaceFile, which refuses links
// and special files and keeps the mode. Only a name that does not exist gets a new file, with mode
// 0644 whatever the umask.
bool writeFile(const fs::path& path, std::string_view data, std::string& error) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0) return replaceFile(path, data, error);
  if (errno != ENOENT) {
    error = systemError("cannot read", path);
    return false;
  }
  fs::path directory = path.parent_path();
  if (directory.empty()) directory = ".";
  Descriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) {
    error = systemError("cannot open the directory", directory);
    return false;
  }
  return writeBeside(fd.get(), path.filename().string(), data, 0644, nullptr, path, error);
}

// Creates the root if needed and keeps a descriptor to it, from which write() starts, so later
// writes reach the same directory even if its path is renamed. Returns null with `error` set on
// failure.
std::unique_ptr<OutputTree> OutputTree::open(const fs::path& root, std::string& error) {
  std::error_code code;
  fs::create_directories(root, code);
  if (code) {
    error = "cannot create the output directory " + describe(root) + ": " + code.message();
    return nullptr;
  }
  Descriptor fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) {
    error = systemError("cannot open the output directory", root);
    return nullptr;
  }
  std::unique_ptr<OutputTree> tree(new OutputTree());
  tree->root_ = root;
  tree->canonicalRoot_ = fs::canonical(root, code);
  if (code) {
    error = "cannot resolve the output directory " + describe(root) + ": " + code.message();
    return nullptr;
  }
  // Handed over last: on the earlier returns the local Descriptor still owns the number and closes
  // it.
  tree->rootFd_ = fd.release();
  return tree;
}

OutputTree::~OutputTree() {
  if (rootFd_ >= 0) ::close(rootFd_);
}

bool OutputTree::write(const fs::path& relative, const fs::path& input, std::string_view data,
                       std::string& error) {
  if (!checkRelative(relative, error)) return false;
  // stat() follows links, so an input given through a link is compared by its target, and the
  // copy's mode comes from that target.
  struct stat source {};
  if (::stat(input.c_str(), &source) != 0) {
    error = systemError("cannot read", input);
    return false;
  }
  // Down from the root one directory at a time, creating what is missing and refusing every
  // symbolic link: O_NOFOLLOW on each step, so a link planted on the way is never followed.
  Descriptor directory(::dup(rootFd_));
  // Used only in messages; the walk itself goes from descriptor to descriptor.
  fs::path reached = root_;
  const fs::path parent = relative.parent_path();
  for (const fs::path& part : parent) {
    reached /= part;
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int next = ::openat(directory.get(), part.c_str(), flags);
    if (next < 0 && errno == ENOENT) {
      // EEXIST is accepted because another process may have created the directory since the
      // openat(). The second openat() then decides whether the entry really is a directory.
      if (::mkdirat(directory.get(), part.c_str(), 0777) != 0 && errno != EEXIST) {
        error = systemError("cannot create the directory", reached);
        return false;
      }
      next = ::openat(directory.get(), part.c_str(), flags);
    }
    if (next < 0) {
      // The errno for a refused link is not the same everywhere, so the entry itself is examined
      // to choose the message.
      struct stat link {};
      if (::fstatat(directory.get(), part.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(link.st_mode)) {
        error = describe(reached) +
                " is a symbolic link; it is not followed out of the output directory";
      } else {
        error = systemError("cannot open the directory", reached);
      }
      return false;
    }
    // Closes the level above. The first one closed is the dup of rootFd_, so rootFd_ stays open
    // for the next write.
    directory = Descriptor(next);
  }
  const std::string name = relative.filename().string();
  const fs::path destination = root_ / relative;
  struct stat existing {};
  if (::fstatat(directory.get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    // Device and inode identify the file however its path is spelled, so a hard link to the input
    // is caught as well.
    if (existing.st_dev == source.st_dev && existing.st_ino == source.st_ino) {
      error = describe(destination) + " is the input " + describe(input) +
              "; it is written over only with --in-place";
      return false;
    }
    if (S_ISDIR(existing.st_mode)) {
      error = describe(destination) + " is a directory";
      return false;
    }
    // A symbolic link or an older copy: the rename replaces the entry itself, never a target.
  }
  // The mask 0777 drops the set-id and sticky bits, and with no owner passed the copy belongs to
  // whoever runs the program.
  return writeBeside(directory.get(), name, data, source.st_mode & 0777, nullptr, destination,
                     error);
}

#else  // _WIN32

bool replaceFile(const fs::path& path, std::string_view data, std::string& error,
                 std::string* warning, const ReplaceChecks& checks) {
  std::error_code code;
  const fs::file_status status = fs::symlink_status(path, code);
  if (code) {
    error = "cannot read " + describe(path) + ": " + code.message();
    return false;
  }
  if (fs::is_symlink(status)) {
    error = describe(path) + " is a symbolic link; --in-place writes only regular files";
    return false;
  }
  if (!fs::is_regular_file(status)) {
    error = describe(path) + " is not a regular file";
    return false;
  }
  if (checks.ownedAndWritable &&
      (GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY) != 0) {
    error = describe(path) +
            " is read-only; --in-place does not replace it (--force replaces it "
            "anyway)";
    return false;
  }
  // The modification time comes in whole seconds and is scaled to nanoseconds for the comparison:
  // 5 s becomes 5000000000.
  if (checks.asRead != nullptr) {
    struct _stat64 info {};
    if (_wstat64(path.c_str(), &info) != 0 ||
        static_cast<std::uint64_t>(info.st_size) != checks.asRead->size ||
        static_cast<std::int64_t>(info.st_mtime) * 1000000000 != checks.asRead->modified) {
      error = describe(path) + " changed while it was redacted; it is left as it was";
      return false;
    }
  }
  // Counted before the replacement, after which the name leads to a new file. If the count fails,
  // only the warning is lost.
  const std::uintmax_t links = fs::hard_link_count(path, code);
  if (!writeBeside(fs::absolute(path), data, GetFileAttributesW(path.c_str()), error)) {
    return false;
  }
  if (warning != nullptr && !code && links > 1) {
    *warning = describe(path) + " had " + std::to_string(links - 1) +
               " other hard link(s); they still hold the old contents";
  }
  return true;
}

bool writeFile(const fs::path& path, std::string_view data, std::string& error) {
  std::error_code code;
  // symlink_status() does not follow links, so a dangling link counts as existing and is refused
  // by replaceFile.
  if (fs::exists(fs::symlink_status(path, code))) return replaceFile(path, data, error);
  return writeBeside(fs::absolute(path), data, INVALID_FILE_ATTRIBUTES, error);
}

std::unique_ptr<OutputTree> OutputTree::open(const fs::path& root, std::string& error) {
  std::error_code code;
  fs::create_directories(root, code);
  if (!code && !fs::is_directory(root, code)) {
    error = describe(root) + " is not a directory";
    return nullptr;
  }
  std::unique_ptr<OutputTree> tree(new OutputTree());
  tree->root_ = root;
  // Runs only if the steps before left `code` clear, so the one test below reports a failure of
  // either creating or resolving the directory.
  if (!code) tree->canonicalRoot_ = fs::canonical(root, code);
  if (code) {
    error = "cannot create the output directory " + describe(root) + ": " + code.message();
    return nullptr;
  }
  return tree;
}

OutputTree::~OutputTree() = default;

// Walks down by path, checking each level before going deeper: a link is refused, a missing
// directory is created, and the result is looked at again, so a plain file of that name stops the
// walk.
bool OutputTree::write(const fs::path& relative, const fs::path& input, std::string_view data,
                       std::string& error) {
  if (!checkRelative(relative, error)) return false;
  std::error_code code;
  fs::path reached = root_;
  for (const fs::path& part : relative.parent_path()) {
    reached /= part;
    const fs::file_status status = fs::symlink_status(reached, code);
    if (fs::is_symlink(status)) {
      error =
          describe(reached) + " is a symbolic link; it is not followed out of the output directory";
      return false;
    }
    if (!fs::exists(status)) fs::create_directory(reached, code);
    if (code || !fs::is_directory(fs::symlink_status(reached, code))) {
      error = "cannot create the directory " + describe(reached);
      return false;
    }
  }
  const fs::path destination = root_ / relative;
  // equivalent() compares the files themselves, not their spelling. The existence test comes first
  // because a missing destination cannot be the input.
  if (fs::exists(destination, code) && fs::equivalent(destination, input, code)) {
    error = describe(destination) + " is the input " + describe(input) +
            "; it is written over only with --in-place";
    return false;
  }
  if (fs::is_directory(fs::symlink_status(destination, code))) {
    error = describe(destination) + " is a directory";
    return false;
  }
  // The input's attributes are passed on, so the copy of a read-only input becomes read-only.
  return writeBeside(fs::absolute(destination), data, GetFileAttributesW(input.c_str()), error);
}

#endif

// Tells whether `path`, with its links resolved, is the root or lies below it. weakly_canonical()
// accepts a path whose last parts do not exist yet; one that cannot be resolved counts as outside.
bool OutputTree::contains(const fs::path& path) const {
  std::error_code code;
  const fs::path resolved = fs::weakly_canonical(path, code);
  if (code) return false;
  auto inside = resolved.begin();
  // Compares part by part, not as text: with the root /srv/out, /srv/out/a matches all its parts,
  // /srv/out2 differs at the last one, and /srv runs out before the root does.
  for (const fs::path& part : canonicalRoot_) {
    if (inside == resolved.end() || *inside != part) return false;
    ++inside;
  }
  return true;
}

}  // namespace matchproof::cli
