// SPDX-License-Identifier: Apache-2.0
// Allow-lists: findings that are known not to be sensitive and are never reported.
//
// An allow file is TOML:
//
//   values   = ["4111 1111 1111 1111", "GB82WEST12345698765432"]  # any written form
//   patterns = ['^000-', '(?i)^test']   # regular expressions (RE2) over the value as written
//   paths    = ["tests/fixtures/**", "*.sample"]                 # path globs
//   examples = true                     # the well-known sample numbers, as --allow-examples
//
// Values are compared as the validators compare them: letters and digits only, letters in
// upper case, so "4111-1111-1111-1111" allows "4111 1111 1111 1111". A pattern allows a value
// when it matches anywhere in it (anchor it with ^ and $ to match the whole value). Globs
// follow .gitignore: '*' and '?' stop at '/', '**' spans directories, [a-z] and [!a-z] are
// classes; a glob without '/' matches any one part of the path ("*.md", "fixtures"), one with
// '/' matches the path from its start; a glob that matches a directory matches all below it.
// Paths are compared relative to the current directory, with '/' between parts.
//
// Besides the file: a line of the input that holds the marker "matchproof:allow" (usually in
// a comment) reports nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace matchproof::cli {

// Matches `path` ('/'-separated) against one glob as described above.
bool globMatches(std::string_view glob, std::string_view path);

// The path as globs see it: relative to the current directory when it lies inside it,
// '/'-separated, without a leading "./".
std::string globPath(std::string_view path);

// Whether the line (or lines) of `text` around the finding at [offset, offset + length) hold
// the inline marker "matchproof:allow". On a line longer than that, only the kAllowMarkerReach
// units before and after the finding are searched.
bool lineHasAllowMarker(std::string_view text, std::uint64_t offset, std::uint32_t length);
// The same in 16-bit text (offset and length in code units).
bool lineHasAllowMarker(std::u16string_view text, std::uint64_t offset, std::uint32_t length);

inline constexpr std::string_view kAllowMarker = "matchproof:allow";
inline constexpr std::size_t kAllowMarkerReach = 2048;

class AllowList {
 public:
  AllowList();
  ~AllowList();
  AllowList(AllowList&&) noexcept;
  AllowList& operator=(AllowList&&) noexcept;

  // Reads the allow file `path` and adds its entries. False with `error` naming the file,
  // the line and the entry for a file that cannot be read or parsed, an unknown key, an
  // entry of the wrong type, a value without letters or digits, a pattern that does not
  // compile, and patterns in a build without RE2.
  bool load(const std::string& path, std::string& error);
  // The same from TOML text; `name` stands for the file in messages.
  bool loadText(std::string_view text, const std::string& name, std::string& error);

  void addValue(std::string_view value);
  void addGlob(std::string glob);
  void allowExamples(bool allow) { examples_ = allow; }
  bool examplesAllowed() const { return examples_; }

  // Whether a finding of `alias` (a validator's or a custom rule's) with this value (as
  // written) is allowed by a value or a pattern.
  bool allowsValue(std::string_view alias, std::string_view value) const;
  // Whether every finding in the file `path` is allowed by a glob.
  bool allowsPath(std::string_view path) const;

  bool empty() const { return values_.empty() && globs_.empty() && patternCount() == 0; }

 private:
  std::size_t patternCount() const;

  std::vector<std::string> values_;  // as written in the allow file
  // Normalised as each built-in validator normalises; other aliases compare against values_.
  std::unordered_map<std::string, std::unordered_set<std::string>> normalised_;
  std::vector<std::string> globs_;
  std::uint64_t generation_ = 0;  // new for every glob added: the per-thread verdict cache's key
  struct Patterns;
  std::unique_ptr<Patterns> patterns_;
  bool examples_ = false;
};

}  // namespace matchproof::cli
