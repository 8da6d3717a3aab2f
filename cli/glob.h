// SPDX-License-Identifier: Apache-2.0
// Globs over '/'-separated paths, as allow-lists and ignore files write them: '*' is any
// characters but '/', '?' one character but '/', "[a-z]" and "[!a-z]" (or "[^a-z]") a class
// (']' first stands for itself; a class never matches '/'), "**/" any number of whole
// directories (none included), "**" elsewhere any characters, '/' included, and '\' makes the
// next character plain. A glob matches a text only as a whole.
//
// A glob is compiled into a small automaton whose states are its tokens; the set of states
// reached is carried along the text one character at a time, so a match takes time
// proportional to the glob's length times the text's, whatever the glob ("*a*a*a*a*b" too),
// where trying each way a '*' could match in turn would take exponential time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace matchproof::cli {

class Glob {
 public:
  explicit Glob(std::string_view glob);
  bool matches(std::string_view text) const;

 private:
  enum class Token : std::uint8_t {
    literal,     // one character
    any,         // '?'
    set,         // "[...]"
    star,        // '*'
    deepStar,    // "**" not before '/'
    directories  // "**/"
  };
  struct Step {
    Token token;
    char literal;
    bool negated;
    std::string members;  // a class's text between its brackets, negation mark removed
  };
  void advance(const Step& step, char c, std::size_t i, std::vector<char>& next) const;
  void close(std::vector<char>& states) const;

  std::vector<Step> steps_;
};

// Whether `glob` matches the whole of `text` (compiles the glob each time).
bool globMatchesWhole(std::string_view glob, std::string_view text);

}  // namespace matchproof::cli
