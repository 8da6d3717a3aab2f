// SPDX-License-Identifier: Apache-2.0
#include "cli/allow.h"

#include <toml++/toml.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>

#include "cli/fingerprint.h"
#include "cli/glob.h"
#include "cli/resolve.h"
#include "cli/safe_write.h"
#include "cli/walk.h"

#if MATCHPROOF_HAVE_RE2
#include <re2/re2.h>
#endif

namespace matchproof::cli {
namespace {

// Gives the "name:line:column" prefix of every load error, such as "allow.toml:3:10".
std::string where(const std::string& name, const toml::source_region& region) {
  return name + ":" + std::to_string(region.begin.line) + ":" + std::to_string(region.begin.column);
}

}  // namespace

// A glob without an inner or leading slash is compared with each single component of the path, so
// "build" matches "src/build/x.o". One with a slash is compared with the whole path and then with
// each parent directory, so "src/gen" matches "src/gen/a.c" but not "lib/src/gen/a.c".
bool globMatches(std::string_view glob, std::string_view path) {
  while (!glob.empty() && glob.back() == '/') glob.remove_suffix(1);
  // A glob made only of slashes is empty by now and matches nothing.
  if (glob.empty()) return false;
  // Decided after the trailing slashes are gone, so "build/" still matches at any depth, while
  // "/build" matches only at the top.
  const bool anchored = glob.find('/') != std::string_view::npos;
  if (anchored) {
    if (glob.front() == '/') glob.remove_prefix(1);
    // The path itself, or one of its directories.
    for (std::size_t end = path.size();;) {
      if (globMatchesWhole(glob, path.substr(0, end))) return true;
      // The search starts one before end because path[end] is the slash found last time; starting
      // on it would find it again forever. For "a/b/c", end goes 5, 3, 1, and then no slash is
      // left.
      end = path.rfind('/', end == 0 ? 0 : end - 1);
      if (end == std::string_view::npos || end == 0) return false;
    }
  }
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (globMatchesWhole(glob, path.substr(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

// Brings a path to the form globs are written in: "./src/../lib/a.c" becomes "lib/a.c", and an
// absolute path under the working directory becomes relative to it.
std::string globPath(std::string_view path) {
  namespace fs = std::filesystem;
  fs::path normal = fs::path(std::string(path)).lexically_normal();
  if (normal.is_absolute()) {
    std::error_code code;
    const fs::path relative = normal.lexically_relative(fs::current_path(code));
    // A path outside the working directory stays absolute. The first component is compared as a
    // whole, so a directory named "..x" does not count as a step up.
    if (!code && !relative.empty() && *relative.begin() != "..") normal = relative;
  }
  std::string text = normal.generic_string();
  while (text.starts_with("./")) text.erase(0, 2);
  return text;
}

namespace {

template <typename Char>
bool markedLine(std::basic_string_view<Char> text, std::uint64_t offset, std::uint32_t length) {
  // Checked on the 64-bit offset before it is narrowed, and it keeps start within the text for the
  // arithmetic below.
  if (offset > text.size()) return false;
  const auto start = static_cast<std::size_t>(offset);
  const std::size_t end = std::min(text.size(), start + length);
  // The line is sought only within kAllowMarkerReach units on either side of the finding, so a
  // file of one long line with many findings costs a bounded amount per finding, and the answer
  // does not depend on where the tool cuts a long line into pieces.
  const std::size_t lowest = start > kAllowMarkerReach ? start - kAllowMarkerReach : 0;
  const std::size_t highest = std::min(text.size(), end + kAllowMarkerReach);
  const auto newlineIn = [&](std::size_t from, std::size_t to) {
    return std::char_traits<Char>::find(text.data() + from, to - from, Char('\n')) != nullptr;
  };
  // Markers are rare: each one in reach is found by its colon (a rare character in text, where
  // the marker's first letter is common) and is on the finding's line when no newline lies
  // between the two.
  constexpr std::size_t kColon = kAllowMarker.find(':');
  static_assert(kColon != std::string_view::npos);
  const std::size_t size = kAllowMarker.size();
  // Without room for one whole marker, the pointers formed next could fall outside the window.
  if (highest - lowest < size) return false;
  // A colon counts only if the rest of the marker fits after it: with 5 characters behind the
  // colon, it must lie before highest - 5. The loop likewise starts kColon units in, so from never
  // drops below lowest.
  const Char* const last = text.data() + highest - (size - kColon - 1);
  for (const Char* colon = text.data() + lowest + kColon; colon < last; ++colon) {
    colon = std::char_traits<Char>::find(colon, static_cast<std::size_t>(last - colon), Char(':'));
    if (colon == nullptr) break;
    const std::size_t from = static_cast<std::size_t>(colon - text.data()) - kColon;
    if (!std::equal(kAllowMarker.begin(), kAllowMarker.end(), text.data() + from,
                    [](char a, Char b) { return Char(a) == b; })) {
      continue;
    }
    const std::size_t to = from + size;
    // Only the gap between marker and finding is tested for a newline, first for a marker that
    // begins before the finding, then for one that ends after it. A marker within the finding
    // needs neither test.
    if (from < start && newlineIn(from, start)) continue;
    if (to > end && newlineIn(end, to)) continue;
    return true;
  }
  return false;
}

}  // namespace

// Offset and length count units of the text passed: bytes here, 16-bit units in the overload
// below.
bool lineHasAllowMarker(std::string_view text, std::uint64_t offset, std::uint32_t length) {
  return markedLine(text, offset, length);
}

bool lineHasAllowMarker(std::u16string_view text, std::uint64_t offset, std::uint32_t length) {
  return markedLine(text, offset, length);
}

// Defined in both builds, empty without RE2, so the constructor and the moves are the same in
// each.
struct AllowList::Patterns {
#if MATCHPROOF_HAVE_RE2
  std::vector<std::unique_ptr<re2::RE2>> compiled;
#endif
};

// These members are defined here because unique_ptr needs the complete Patterns type to delete it.
// A moved-from list has a null patterns_ and may only be assigned to or destroyed.
AllowList::AllowList() : patterns_(std::make_unique<Patterns>()) {}
AllowList::~AllowList() = default;
AllowList::AllowList(AllowList&&) noexcept = default;
AllowList& AllowList::operator=(AllowList&&) noexcept = default;

std::size_t AllowList::patternCount() const {
#if MATCHPROOF_HAVE_RE2
  return patterns_->compiled.size();
#else
  return 0;
#endif
}

// Normalises the value once per validator, so that allowsValue needs one set lookup per finding.
// The raw value is kept for aliases that have no set.
void AllowList::addValue(std::string_view value) {
  values_.emplace_back(value);
  for (const ValidatorInfo& info : validators()) {
    normalised_[info.alias].insert(normaliseValue(info.alias, value));
  }
}

bool AllowList::load(const std::string& path, std::string& error) {
  std::string text;
  if (!readFile(pathFromUtf8(path), "allow file", text, error)) return false;
  return loadText(text, path, error);
}

// Adds to what the list already holds, so several files can be loaded in turn. Entries are added
// as they are read: after a false return, those before the error remain.
bool AllowList::loadText(std::string_view text, const std::string& name, std::string& error) {
  toml::table table;
  try {
    table = toml::parse(text, name);
  } catch (const toml::parse_error& failure) {
    error = where(name, failure.source()) + ": " + std::string(failure.description());
    return false;
  }
  // Every entry of an array of strings, or an error naming the key.
  auto strings = [&](const toml::node& node, std::string_view key,
                     std::vector<std::pair<std::string, toml::source_region>>& out) {
    const toml::array* array = node.as_array();
    if (array == nullptr) {
      error =
          where(name, node.source()) + ": '" + std::string(key) + "' must be an array of strings";
      return false;
    }
    for (const toml::node& entry : *array) {
      const auto* value = entry.as_string();
      if (value == nullptr) {
        error = where(name, entry.source()) + ": every entry of '" + std::string(key) +
                "' must be a string";
        return false;
      }
      // The region travels with the string so that a later error can point at this entry, not at
      // the whole array.
      out.emplace_back(value->get(), entry.source());
    }
    return true;
  };
  for (const auto& [key, node] : table) {
    std::vector<std::pair<std::string, toml::source_region>> entries;
    if (key == "values") {
      if (!strings(node, key.str(), entries)) return false;
      for (const auto& [value, region] : entries) {
        // An entry that normalises to nothing is refused, as it would equal any other value that
        // normalises to nothing.
        if (normaliseValue("", value).empty()) {
          error =
              where(name, region) + ": the allowed value '" + value + "' has no letter or digit";
          return false;
        }
        addValue(value);
      }
    } else if (key == "paths") {
      if (!strings(node, key.str(), entries)) return false;
      for (auto& entry : entries) addGlob(std::move(entry.first));
    } else if (key == "patterns") {
      if (!strings(node, key.str(), entries)) return false;
#if MATCHPROOF_HAVE_RE2
      for (const auto& [pattern, region] : entries) {
        re2::RE2::Options options;
        // RE2 would otherwise log the failure itself; it is reported through error instead.
        options.set_log_errors(false);
        auto compiled = std::make_unique<re2::RE2>(pattern, options);
        if (!compiled->ok()) {
          error = where(name, region) + ": the pattern '" + pattern +
                  "' does not compile: " + compiled->error();
          return false;
        }
        patterns_->compiled.push_back(std::move(compiled));
      }
#else
      // An empty array is accepted, so such a file loads with or without RE2.
      if (!entries.empty()) {
        error = where(name, node.source()) +
                ": value patterns are not supported in this build (it has no RE2); allow "
                "values and paths instead";
        return false;
      }
#endif
    } else if (key == "examples") {
      const auto* flag = node.as_boolean();
      if (flag == nullptr) {
        error = where(name, node.source()) + ": 'examples' must be true or false";
        return false;
      }
      // Only ever switches on: "examples = false" in a later file does not undo an earlier true.
      if (flag->get()) examples_ = true;
    } else {
      error = where(name, node.source()) + ": unknown key '" + std::string(key.str()) +
              "' (an allow file has values, patterns, paths and examples)";
      return false;
    }
  }
  return true;
}

bool AllowList::allowsValue(std::string_view alias, std::string_view value) const {
  if (!values_.empty()) {
    const std::string found = normaliseValue(alias, value);
    // For a known alias its set is the whole answer; only an unknown alias pays for normalising
    // each allowed value again.
    if (const auto known = normalised_.find(std::string(alias)); known != normalised_.end()) {
      if (known->second.contains(found)) return true;
    } else {
      for (const std::string& allowed : values_) {
        if (normaliseValue(alias, allowed) == found) return true;
      }
    }
  }
#if MATCHPROOF_HAVE_RE2
  for (const auto& pattern : patterns_->compiled) {
    // Patterns see the value as found, not normalised, and may match any part of it: "555" allows
    // "1-555-2" unless anchored with ^ and $.
    if (re2::RE2::PartialMatch(re2::StringPiece(value.data(), value.size()), *pattern)) {
      return true;
    }
  }
#endif
  return false;
}

void AllowList::addGlob(std::string glob) {
  // One counter serves all lists, so no two addGlob calls share a number. A new list at the
  // address of a destroyed one therefore cannot pick up its cached verdict.
  static std::atomic<std::uint64_t> generations{0};
  globs_.push_back(std::move(glob));
  generation_ = ++generations;
}

bool AllowList::allowsPath(std::string_view path) const {
  if (globs_.empty()) return false;
  // Asked once per finding, and a file's findings come one after another from one worker:
  // each thread keeps the verdict of the last path it asked about.
  struct LastPath {
    // Only compared with this, never dereferenced, so it may outlive the list.
    const AllowList* list = nullptr;
    std::uint64_t generation = 0;
    std::string path;
    bool allowed = false;
  };
  thread_local LastPath last;
  if (last.list == this && last.generation == generation_ && last.path == path) {
    return last.allowed;
  }
  // Reached only when the path, the list or its globs changed, which spares repeated findings the
  // normalising and the working directory query.
  const std::string relative = globPath(path);
  bool allowed = false;
  for (const std::string& glob : globs_) {
    if (globMatches(glob, relative)) {
      allowed = true;
      break;
    }
  }
  last.list = this;
  last.generation = generation_;
  // The key is the path as passed in, so a hit needs no globPath call.
  last.path.assign(path);
  last.allowed = allowed;
  return allowed;
}

}  // namespace matchproof::cli
