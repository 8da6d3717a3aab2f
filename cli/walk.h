// SPDX-License-Identifier: Apache-2.0
// The inputs of `matchproof scan`: the files that the command-line paths name, directories
// walked recursively in a stable order.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace matchproof::cli {

struct InputFile {
  std::filesystem::path path;  // empty for standard input
  std::string display;         // as printed: the path as given, joined with the names below it
  bool standardInput = false;
  bool regular = true;     // a regular file (read in pieces); else read as a stream
  std::uint64_t size = 0;  // for regular files, when walked
  // Whether a symbolic link found in its place when it is opened is followed: named on the
  // command line, or walked with --follow-symlinks. Otherwise the walk saw no link there.
  bool followLink = true;
};

// Opens an input for reading bytes: standard input (in binary mode on Windows), or the file,
// which the caller closes. Null when the file cannot be opened (errno says why).
std::FILE* openInput(const InputFile& input);

struct WalkOptions {
  bool followSymlinks = false;
};

// Visits the inputs that `paths` name, in order: "-" is standard input; a file is itself;
// a directory is its regular files, depth first, the entries of each directory in byte order
// of their names. Symbolic links given on the command line are followed; those met inside a
// directory are followed only with `followSymlinks` (directories once each, so a loop ends),
// and otherwise skipped, as are devices, sockets and pipes met inside a directory. Problems
// (a missing path, an unreadable directory) go to `onError` with the display path and a
// message; the walk goes on. `onFile` returns false to stop the walk.
void walkInputs(const std::vector<std::string>& paths, const WalkOptions& options,
                const std::function<bool(InputFile&&)>& onFile,
                const std::function<void(const std::string&, const std::string&)>& onError);

// The path as UTF-8 text.
std::string pathToUtf8(const std::filesystem::path& path);
std::filesystem::path pathFromUtf8(const std::string& text);

}  // namespace matchproof::cli
