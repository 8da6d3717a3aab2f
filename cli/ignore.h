// SPDX-License-Identifier: Apache-2.0
// Ignore files (.gitignore, .ignore, .matchproofignore) in git's syntax, for the walk of
// `matchproof scan`:
// - a blank line matches nothing; a line starting with '#' is a comment ("\#" for a '#');
// - trailing spaces are dropped unless the last is escaped ("\ ");
// - '!' in front negates: a path that the pattern matches is included again ("\!" for a '!');
// - a pattern ending in '/' matches directories only;
// - a pattern with a '/' at its start or in its middle matches paths relative to the ignore
//   file's directory; one without matches a name at any depth below it;
// - '*', '?', classes and "**" as in cli/glob.h.
// Of the patterns that match a path, the last one decides; an ignore file deeper in the tree
// decides before those above it. A path below an ignored directory is never seen, since the
// walk does not enter that directory: as in git, a file cannot be included again when a
// directory above it is ignored.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/glob.h"

namespace matchproof::cli {

enum class IgnoreMatch { none, ignore, include };

class IgnoreFile {
 public:
  // Adds the patterns of `text` (the contents of an ignore file, lines ending in LF or CRLF).
  void add(std::string_view text);
  // Adds one pattern line.
  void addLine(std::string_view line);
  // What the last pattern matching `path` ('/'-separated, relative to this file's directory)
  // says of it.
  IgnoreMatch match(std::string_view path, bool directory) const;
  bool empty() const { return rules_.empty(); }

 private:
  struct Rule {
    Glob glob;
    bool negated;
    bool directoryOnly;
    bool anyDepth;  // matched against the last name of the path only
  };
  std::vector<Rule> rules_;
};

// The ignore files that apply at one point of a walk: those of the directories from the
// walk's root down, each with its directory (relative to the root, "" for the root itself,
// otherwise ending in '/').
class IgnoreStack {
 public:
  void push(std::string directory, IgnoreFile file) {
    files_.push_back({std::move(directory), std::move(file)});
  }
  void pop() { files_.pop_back(); }
  std::size_t depth() const { return files_.size(); }
  // Whether `path` (relative to the root) is ignored: the deepest file with a matching pattern
  // decides.
  bool ignored(std::string_view path, bool directory) const {
    return match(path, directory) == IgnoreMatch::ignore;
  }
  // What the deepest file with a matching pattern says of `path`: `include` when a negated
  // pattern ("!name") matched it, which also makes a hidden name visible to the walk.
  IgnoreMatch match(std::string_view path, bool directory) const;

 private:
  struct Entry {
    std::string directory;
    IgnoreFile file;
  };
  std::vector<Entry> files_;
};

}  // namespace matchproof::cli
