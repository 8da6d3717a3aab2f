// SPDX-License-Identifier: Apache-2.0
#include "cli/walk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <system_error>

#include "cli/ignore.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace matchproof::cli {
namespace fs = std::filesystem;

// Turns the paths of the command line into a sequence of InputFile objects and opens them.
// walkInputs hands each path to one Walk, which passes files to `onFile` directly and lists, sorts
// and then descends into directories. Problems go to `onError` and count as "go on"; only a false
// from `onFile` travels back up through the recursion and ends the walk. Paths cross between UTF-8
// text and the native form in the two conversion functions.
std::string pathToUtf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

fs::path pathFromUtf8(const std::string& text) {
  // The char8_t string tells the path that its source is UTF-8; a plain std::string would be read
  // in the native narrow encoding, which on Windows need not be UTF-8.
  return fs::path(std::u8string(text.begin(), text.end()));
}

const char* skipReasonName(SkipReason reason) {
  switch (reason) {
    case SkipReason::excluded:
      return "excluded";
    case SkipReason::vcs:
      return "version-control folder";
    case SkipReason::ignoreFile:
      return "ignored";
    case SkipReason::hidden:
      return "hidden";
    case SkipReason::tooLarge:
      return "too large";
    case SkipReason::link:
      return "symbolic link";
    case SkipReason::special:
      return "special file";
    case SkipReason::binary:
      return "binary";
    case SkipReason::unreadable:
      return "unreadable";
  }
  return "?";
}

const char* skipReasonHint(SkipReason reason) {
  switch (reason) {
    case SkipReason::excluded:
      return "by --exclude or -g";
    case SkipReason::vcs:
      return "--hidden --no-ignore walks it";
    case SkipReason::ignoreFile:
      return "by .gitignore, .ignore or .matchproofignore; --no-ignore scans it";
    case SkipReason::hidden:
      return "--hidden walks it";
    case SkipReason::tooLarge:
      return "larger than --max-filesize";
    case SkipReason::link:
      return "--follow-symlinks follows it";
    case SkipReason::special:
      return "a device, socket or pipe";
    case SkipReason::binary:
      return "a NUL byte in its first 8 KiB; --binary scans it";
    case SkipReason::unreadable:
      return "its error is reported above";
  }
  return "";
}

bool skipIsChosen(SkipReason reason) {
  return reason != SkipReason::binary && reason != SkipReason::unreadable;
}

namespace {

bool isVcsFolder(std::string_view name) {
  for (const char* vcs : {".git", ".hg", ".svn", ".bzr", "_darcs", "CVS"}) {
    if (name == vcs) return true;
  }
  return false;
}

// Adds a separator only where one is missing: "src" and "src/" both give "src/a.c" for the name
// a.c.
std::string joinDisplay(const std::string& parent, const fs::path& name) {
  std::string out = parent;
  if (!out.empty() && out.back() != '/'
#if defined(_WIN32)
      && out.back() != '\\'
#endif
  ) {
    out.push_back('/');
  }
  return out + pathToUtf8(name);
}

class Walk {
 public:
  Walk(const WalkOptions& options, const std::function<bool(InputFile&&)>& onFile,
       const std::function<void(const std::string&, const std::string&)>& onError)
      : options_(options), onFile_(onFile), onError_(onError) {
    for (const std::string& line : options.excludes) excludes_.addLine(line);
    // A glob includes what it matches and "!GLOB" excludes it: the reverse of an ignore
    // file's sense, so each is given to the matcher turned round.
    for (const std::string& glob : options.globs) {
      if (glob.starts_with("!")) {
        globs_.addLine(std::string_view(glob).substr(1));
      } else {
        globs_.addLine("!" + glob);
        includingGlobs_ = true;
      }
    }
  }

  // Returns false when the walk was stopped.
  bool root(const std::string& given) {
    if (given == "-") {
      InputFile input;
      input.display = "-";
      input.standardInput = true;
      input.regular = false;
      return onFile_(std::move(input));
    }
    const fs::path path = pathFromUtf8(given);
    std::error_code error;
    const fs::file_status status = fs::status(path, error);  // follows a link
    if (error) {
      onError_(given, error.message());
      return true;
    }
    if (fs::is_directory(status)) {
      std::string relative = parentIgnoreFiles(path);
      prefix_ = relative.size();
      const bool going = directory(path, given, relative);
      while (pushed_ > 0) {
        ignores_.pop();
        --pushed_;
      }
      return going;
    }
    InputFile input;
    input.path = path;
    input.display = given;
    input.regular = fs::is_regular_file(status);
    if (input.regular) {
      input.size = fs::file_size(path, error);
      if (error) {
        onError_(given, error.message());
        return true;
      }
    }
    return onFile_(std::move(input));
  }

 private:
  void skip(std::string display, SkipReason reason) const {
    if (options_.onSkip) options_.onSkip({std::move(display), reason});
  }

  // The ignore files of the directories above the walked one `path`, up to the top of the
  // git work tree that holds it, pushed on the stack; returns the walked directory's path from
  // that top (ending in '/'), or "" outside a work tree, where none is read.
  std::string parentIgnoreFiles(const fs::path& path) {
    if (!options_.ignoreFiles) return {};
    std::error_code error;
    const fs::path walked = fs::absolute(path, error).lexically_normal();
    if (error) return {};
    std::vector<fs::path> above;  // from the walked directory's parent up to the top
    fs::path at = walked;
    if (!at.has_filename()) at = at.parent_path();  // "dir/" normalised
    bool top = fs::exists(at / ".git", error);
    while (!top && at.has_relative_path()) {
      at = at.parent_path();
      above.push_back(at);
      top = fs::exists(at / ".git", error);
    }
    if (!top || above.empty()) return {};
    std::string relative;  // of the directory being read, from the top
    for (auto dir = above.rbegin(); dir != above.rend(); ++dir) {
      if (dir != above.rbegin()) relative += pathToUtf8(dir->filename()) + "/";
      std::vector<std::string> present;
      if (dir == above.rbegin() && fs::is_regular_file(*dir / ".git" / "info" / "exclude", error)) {
        present.push_back(".git/info/exclude");
      }
      for (const char* name : kIgnoreFileNames) {
        if (fs::is_regular_file(*dir / name, error)) present.push_back(name);
      }
      if (!present.empty()) readIgnoreFiles(*dir, pathToUtf8(*dir), relative, present);
    }
    std::string inside = at == walked ? std::string() : pathToUtf8(walked.lexically_relative(at));
    if (!inside.empty() && inside.back() != '/') inside.push_back('/');
    return inside;
  }

  // Why the entry `name` at `relative` (from the top of the work tree, or the walked
  // directory; `prefix_` bytes lead to the walked directory) is left out, if it is.
  std::optional<SkipReason> leftOut(std::string_view name, const std::string& fromTop,
                                    bool directory) const {
    const std::string_view relative = std::string_view(fromTop).substr(prefix_);
    if (!excludes_.empty() && excludes_.match(relative, directory) == IgnoreMatch::ignore) {
      return SkipReason::excluded;
    }
    // Before the globs, so that a glob as broad as '*' does not walk a repository's objects.
    if (options_.ignoreFiles && directory && isVcsFolder(name)) return SkipReason::vcs;
    if (!globs_.empty()) {
      const IgnoreMatch glob = globs_.match(relative, directory);
      if (glob == IgnoreMatch::include) return std::nullopt;
      if (glob == IgnoreMatch::ignore || (includingGlobs_ && !directory)) {
        return SkipReason::excluded;
      }
    }
    IgnoreMatch ignore = IgnoreMatch::none;
    if (ignores_.depth() > 0) {
      ignore = ignores_.match(fromTop, directory);
      if (ignore == IgnoreMatch::ignore) return SkipReason::ignoreFile;
    }
    if (!options_.hidden && name.starts_with('.') && ignore != IgnoreMatch::include) {
      return SkipReason::hidden;
    }
    return std::nullopt;
  }

  // Reads the ignore files found in a directory (`present`, relative to it, in the order of
  // their precedence, lowest first) into one matcher, pushed on the stack for the walk below
  // it. One that cannot be read is reported and left out.
  void readIgnoreFiles(const fs::path& path, const std::string& display,
                       const std::string& relative, const std::vector<std::string>& present) {
    IgnoreFile file;
    for (const std::string& name : present) {
      std::ifstream in(path / pathFromUtf8(name), std::ios::binary);
      std::ostringstream text;
      if (in) text << in.rdbuf();
      if (!in || in.bad()) {
        onError_(joinDisplay(display, pathFromUtf8(name)),
                 std::string("cannot read the ignore file: ") + std::strerror(errno));
        continue;
      }
      file.add(text.str());
    }
    if (!file.empty()) {
      ignores_.push(relative, std::move(file));
      ++pushed_;
    }
  }

  // `relative` is the directory's path from the walked one: empty, or ending in '/'.
  bool directory(const fs::path& path, const std::string& display, std::string& relative) {
    if (options_.followSymlinks) {
      // A directory reached twice (through a link, or a loop) is walked once.
      std::error_code error;
      const fs::path canonical = fs::canonical(path, error);
      if (!error && !visited_.insert(canonical).second) return true;
    }
    struct Entry {
      std::string name;  // UTF-8, the sort key
      fs::directory_entry entry;
      fs::file_type type;
      bool link;
    };
    std::vector<Entry> entries;
    std::vector<std::string> ignoreFiles;
    std::error_code error;
    fs::directory_iterator it(path, fs::directory_options::none, error);
    if (error) {
      onError_(display, error.message());
      return true;
    }
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
      if (error) break;
      const fs::directory_entry& entry = *it;
      std::error_code statError;
      fs::file_status status = entry.symlink_status(statError);
      if (statError) {
        onError_(joinDisplay(display, entry.path().filename()), statError.message());
        continue;
      }
      std::string name = pathToUtf8(entry.path().filename());
      const bool link = fs::is_symlink(status);
      if (link && options_.followSymlinks) {
        status = entry.status(statError);
        if (statError) {
          onError_(joinDisplay(display, entry.path().filename()), statError.message());
          continue;
        }
      }
      if (options_.ignoreFiles && fs::is_regular_file(status)) {
        for (const char* ignoreName : kIgnoreFileNames) {
          if (name == ignoreName) ignoreFiles.push_back(name);
        }
      }
      if (options_.ignoreFiles && name == ".git" && fs::is_directory(status)) {
        // A repository's own excludes, below the work tree's ignore files.
        std::error_code ignored;
        if (fs::is_regular_file(entry.path() / "info" / "exclude", ignored)) {
          ignoreFiles.insert(ignoreFiles.begin(), ".git/info/exclude");
        }
      }
      entries.push_back({std::move(name), entry, status.type(), link});
    }
    if (error) onError_(display, error.message());
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    const std::size_t pushedBefore = pushed_;
    if (!ignoreFiles.empty()) {
      // In the order of their precedence, whatever the order of the directory's listing.
      auto rank = [](const std::string& name) {
        std::size_t at = 0;
        while (at < std::size(kIgnoreFileNames) && name != kIgnoreFileNames[at]) ++at;
        return at == std::size(kIgnoreFileNames) ? 0 : at + 1;  // .git/info/exclude first
      };
      std::stable_sort(
          ignoreFiles.begin(), ignoreFiles.end(),
          [&](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
      readIgnoreFiles(path, display, relative, ignoreFiles);
    }
    const bool matching = !excludes_.empty() || !globs_.empty() || ignores_.depth() > 0;
    const std::size_t relativeLength = relative.size();
    bool going = true;
    for (Entry& entry : entries) {
      const bool isDirectory = entry.type == fs::file_type::directory;
      std::string childDisplay = joinDisplay(display, fs::path(pathFromUtf8(entry.name)));
      if (isDirectory) childDisplay.push_back('/');
      // Links not followed and special files are never scanned; the rules decide first, so
      // that what the user excluded is counted as excluded.
      relative.resize(relativeLength);
      if (matching) relative += entry.name;
      if (const auto reason = leftOut(entry.name, relative, isDirectory)) {
        skip(std::move(childDisplay), *reason);
        continue;
      }
      if (entry.link && !options_.followSymlinks) {
        skip(std::move(childDisplay), SkipReason::link);
        continue;
      }
      if (isDirectory) {
        childDisplay.pop_back();
        relative.resize(relativeLength);
        relative += entry.name;
        relative.push_back('/');
        if (!directory(entry.entry.path(), childDisplay, relative)) {
          going = false;
          break;
        }
        continue;
      }
      if (entry.type != fs::file_type::regular) {
        skip(std::move(childDisplay), SkipReason::special);
        continue;
      }
      std::error_code sizeError;
      const std::uint64_t size = entry.entry.file_size(sizeError);  // follows a link
      if (options_.maxFileSize != 0 && !sizeError && size > options_.maxFileSize) {
        skip(std::move(childDisplay), SkipReason::tooLarge);
        continue;
      }
      InputFile input;
      input.path = entry.entry.path();
      input.display = std::move(childDisplay);
      input.size = sizeError ? 0 : size;
      input.followLink = options_.followSymlinks;
      if (!onFile_(std::move(input))) {
        going = false;
        break;
      }
    }
    relative.resize(relativeLength);
    while (pushed_ > pushedBefore) {
      ignores_.pop();
      --pushed_;
    }
    return going;
  }

  const WalkOptions& options_;
  const std::function<bool(InputFile&&)>& onFile_;
  const std::function<void(const std::string&, const std::string&)>& onError_;
  std::set<fs::path> visited_;
  IgnoreFile excludes_;
  IgnoreFile globs_;
  bool includingGlobs_ = false;
  IgnoreStack ignores_;
  std::size_t pushed_ = 0;
  std::size_t prefix_ = 0;  // bytes of the walked directory's path from the work tree's top
};

}  // namespace

void walkInputs(const std::vector<std::string>& paths, const WalkOptions& options,
                const std::function<bool(InputFile&&)>& onFile,
                const std::function<void(const std::string&, const std::string&)>& onError) {
  Walk walk(options, onFile, onError);
  for (const std::string& path : paths) {
    if (!walk.root(path)) return;
  }
}

std::FILE* openInput(const InputFile& input) {
  if (input.standardInput) {
#if defined(_WIN32)
    // In text mode the Windows run-time would turn CR LF into LF and take Ctrl-Z as the end of
    // input, which would shift offsets.
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    return stdin;
  }
#if defined(_WIN32)
  // The native path is wide on Windows, so names outside the narrow code page open as well.
  return _wfopen(input.path.c_str(), L"rb");
#else
  return std::fopen(input.path.c_str(), "rb");
#endif
}

}  // namespace matchproof::cli
