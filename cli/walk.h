// SPDX-License-Identifier: Apache-2.0
// The inputs of `matchproof scan`: the files that the command-line paths name, directories
// walked recursively in a stable order, leaving out what the user would not search: hidden
// names, version-control folders, what ignore files and globs exclude, files past a size.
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

// Why an input was not scanned. The walk decides the first ones; the scan the last two.
enum class SkipReason : std::uint8_t {
  excluded,    // by --exclude, or by -g/--glob
  vcs,         // a version-control folder (.git, .hg, .svn, .bzr, _darcs, CVS)
  ignoreFile,  // by a pattern of a .gitignore, .ignore or .matchproofignore
  hidden,      // a name starting with '.'
  tooLarge,    // larger than --max-filesize
  link,        // a symbolic link inside a directory, not followed
  special,     // a device, socket or pipe inside a directory
  binary,      // a NUL byte in its first 8 KiB
  unreadable,  // could not be opened or read (also reported as an error)
};
inline constexpr std::size_t kSkipReasons = 9;

// What a reason is called in messages ("binary", "ignored", ...), and a few words on what
// decided it or what would scan it.
const char* skipReasonName(SkipReason reason);
const char* skipReasonHint(SkipReason reason);
// Whether the user chose it (an exclusion, an ignore rule, a size limit, links not followed):
// then the scan names it only when asked (--stats, --verbose). The others, files the user
// meant to scan and that were not, are always reported.
bool skipIsChosen(SkipReason reason);

struct SkippedInput {
  std::string display;  // as printed; a directory's ends in '/'
  SkipReason reason;
};

struct WalkOptions {
  bool followSymlinks = false;
  bool hidden = false;                // walk names starting with '.' too (--hidden)
  bool ignoreFiles = true;            // honour ignore files and skip version-control folders
  std::uint64_t maxFileSize = 0;      // files larger are skipped; 0: no limit
  std::vector<std::string> globs;     // -g: a glob includes, "!GLOB" excludes
  std::vector<std::string> excludes;  // --exclude, gitignore lines
  // Called, from the walking thread, for each entry that the walk leaves out.
  std::function<void(SkippedInput&&)> onSkip;
};

// The names of ignore files, read in this order in each directory: a pattern of a later one
// decides over the earlier ones' (the tool's own file over the general one over git's). Below
// them all, in a directory that holds a .git folder, its info/exclude.
inline constexpr const char* kIgnoreFileNames[] = {".gitignore", ".ignore", ".matchproofignore"};

// Visits the inputs that `paths` name, in order: "-" is standard input; a file is itself;
// a directory is its regular files, depth first, the entries of each directory in byte order
// of their names. Symbolic links given on the command line are followed; those met inside a
// directory are followed only with `followSymlinks` (directories once each, so a loop ends),
// and otherwise skipped, as are devices, sockets and pipes met inside a directory.
//
// What a directory's walk finds is left out (and passed to `options.onSkip`) when, first to
// last: an --exclude pattern excludes it; it is a version-control folder; a -g glob excludes
// it, or globs that include were given and it is a file that none includes (a glob that
// includes it decides here, over what follows); the ignore files of its directory and those above
// it ignore it (up to the walked directory, or, inside a git work tree, up to its top; the
// deepest file with a matching pattern decides; a negated pattern includes it, hidden or not);
// its name starts with '.'; it is a file larger than `maxFileSize`. Globs are matched against
// the path relative to the walked directory, ignore patterns against the path relative to
// their file's directory, in git's syntax (cli/ignore.h); an ignored directory is not
// entered. What `paths` name is never left out.
//
// Problems (a missing path, an unreadable directory or ignore file) go to `onError` with the
// display path and a message; the walk goes on. `onFile` returns false to stop the walk.
void walkInputs(const std::vector<std::string>& paths, const WalkOptions& options,
                const std::function<bool(InputFile&&)>& onFile,
                const std::function<void(const std::string&, const std::string&)>& onError);

// The path as UTF-8 text.
std::string pathToUtf8(const std::filesystem::path& path);
std::filesystem::path pathFromUtf8(const std::string& text);

}  // namespace matchproof::cli
