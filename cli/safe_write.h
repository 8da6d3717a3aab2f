// SPDX-License-Identifier: Apache-2.0
// Writing redacted files without ever leaving a half-written one, writing over an input by
// accident, or following a symbolic link out of the output directory.
//
// Every file is written to a new temporary file in its destination directory, flushed to disk,
// given its mode, and renamed over the destination; the directory is flushed after the rename.
// A crash at any point leaves either the old file or the new one, and at worst a stray
// ".matchproof-*.tmp" file beside it.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cli/input_source.h"

namespace matchproof::cli {

// Where the copy of `input` goes under an output directory: a relative path is kept as it is
// (lexically normalised), an absolute one loses its root ("/data/a.csv" -> "data/a.csv"). A
// path that climbs out ("../a.csv") or names no file is an error.
std::optional<std::filesystem::path> layoutPath(const std::filesystem::path& input,
                                                std::string& error);

// Reads the whole file `path` into `out`. False with `error` ("cannot read the WHAT 'PATH':
// REASON") for a file that is missing, unreadable or a directory.
bool readFile(const std::filesystem::path& path, std::string_view what, std::string& out,
              std::string& error);

// What is checked before a file is replaced in place.
struct ReplaceChecks {
  // The file as it was read: it is replaced only while it is still that file, unchanged (the
  // same device and inode, size, modification and change times), checked once more just before
  // the rename. After the rename, the old file is checked again: what was written to it in
  // between is reported as an error (it went to the old file, which no longer has the name).
  const FileIdentity* asRead = nullptr;
  // Refuse a file that the user does not own, or whose mode does not let its owner write it
  // (a read-only file). The mode bits decide, not access(2): root is held to them too.
  bool ownedAndWritable = false;
};

// Replaces the regular file `path` with `data`, keeping its permission bits (and its owner
// where the process may), after `checks`. A symbolic link is refused, not followed. A file
// with other hard links is replaced under this name only; `warning`, when given, then says so.
bool replaceFile(const std::filesystem::path& path, std::string_view data, std::string& error,
                 std::string* warning = nullptr, const ReplaceChecks& checks = {});

// Writes `data` as the file `path`, new or replacing an old one (whose mode and owner stay);
// a new file gets mode 0644. The same temporary file and rename as above.
bool writeFile(const std::filesystem::path& path, std::string_view data, std::string& error);

// An output directory. Files are written below it by relative path; no directory between the
// root and a file may be a symbolic link (the root itself may be one: the user named it).
class OutputTree {
 public:
  // Opens `root`, creating it (and its parents) when missing.
  static std::unique_ptr<OutputTree> open(const std::filesystem::path& root, std::string& error);
  ~OutputTree();
  OutputTree(const OutputTree&) = delete;
  OutputTree& operator=(const OutputTree&) = delete;

  // Writes `data` as root/`relative`, the redacted copy of `input`, with the input's permission
  // bits. Refused when the destination is `input` itself (or another name of it), when
  // `relative` climbs out of the root, or when a directory on the way is a symbolic link.
  bool write(const std::filesystem::path& relative, const std::filesystem::path& input,
             std::string_view data, std::string& error);

  // Whether the existing path `path` lies inside the output directory (a walk of the inputs
  // skips it, so a second run does not redact the first run's output).
  bool contains(const std::filesystem::path& path) const;

  const std::filesystem::path& root() const { return root_; }

 private:
  OutputTree() = default;
  std::filesystem::path root_;
  std::filesystem::path canonicalRoot_;
  int rootFd_ = -1;  // POSIX: the open root directory, where every walk down starts
};

}  // namespace matchproof::cli
