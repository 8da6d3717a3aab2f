// SPDX-License-Identifier: Apache-2.0
#include "cli/ignore.h"

namespace matchproof::cli {

void IgnoreFile::add(std::string_view text) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // On a last line without a newline, end is npos and substr takes all that is left.
    addLine(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

void IgnoreFile::addLine(std::string_view line) {
  // Done before the test for an empty line, so that a blank line ending in CRLF counts as blank.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty() || line.front() == '#') return;
  // Trailing spaces go, unless the last one is escaped by a backslash (which itself may be
  // escaped: "a\\ " ends in a backslash and loses its space).
  while (!line.empty() && line.back() == ' ') {
    std::size_t backslashes = 0;
    // Counts the backslashes right before the final space; the bound keeps the index inside the
    // line. One backslash is odd and keeps the space, two are an escaped backslash and the space
    // goes.
    while (backslashes + 1 < line.size() && line[line.size() - 2 - backslashes] == '\\') {
      ++backslashes;
    }
    if (backslashes % 2 == 1) break;
    line.remove_suffix(1);
  }
  bool negated = false;
  if (line.front() == '!') {
    negated = true;
    line.remove_prefix(1);
  } else if (line.starts_with("\\!") || line.starts_with("\\#")) {
    line.remove_prefix(1);
  }
  bool directoryOnly = false;
  if (!line.empty() && line.back() == '/') {
    directoryOnly = true;
    line.remove_suffix(1);
  }
  if (line.empty()) return;
  // Tested after the trailing slash is gone and before the leading one goes: "build/" matches at
  // any depth, while "/build" stays tied to the file's directory.
  const bool anyDepth = line.find('/') == std::string_view::npos;
  if (line.front() == '/') line.remove_prefix(1);
  rules_.push_back({Glob(line), negated, directoryOnly, anyDepth});
}

IgnoreMatch IgnoreFile::match(std::string_view path, bool directory) const {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // Walked from the back, so the first match found is the last pattern written.
  for (auto rule = rules_.rbegin(); rule != rules_.rend(); ++rule) {
    if (rule->directoryOnly && !directory) continue;
    if (rule->glob.matches(rule->anyDepth ? name : path)) {
      return rule->negated ? IgnoreMatch::include : IgnoreMatch::ignore;
    }
  }
  return IgnoreMatch::none;
}

IgnoreMatch IgnoreStack::match(std::string_view path, bool directory) const {
  for (auto entry = files_.rbegin(); entry != files_.rend(); ++entry) {
    // Because a stored directory ends in '/', "src/" does not claim "src2/a"; the root's "" is a
    // prefix of every path.
    if (!path.starts_with(entry->directory)) continue;
    const IgnoreMatch verdict = entry->file.match(path.substr(entry->directory.size()), directory);
    if (verdict != IgnoreMatch::none) return verdict;
  }
  return IgnoreMatch::none;
}

}  // namespace matchproof::cli
