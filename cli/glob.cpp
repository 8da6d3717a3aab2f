// SPDX-License-Identifier: Apache-2.0
#include "cli/glob.h"

#include <algorithm>

namespace matchproof::cli {
namespace {

// Whether `c` is in the class `members` ("abc", "a-z", ']' first standing for itself).
bool inClass(std::string_view members, char c) {
  for (std::size_t q = 0; q < members.size();) {
    // A '-' makes a range only with a character on both sides: "a-z" is a range, while "a-" is the
    // two characters 'a' and '-'. A reversed range such as "z-a" matches nothing.
    if (q + 2 < members.size() && members[q + 1] == '-') {
      if (c >= members[q] && c <= members[q + 2]) return true;
      q += 3;
    } else {
      if (c == members[q]) return true;
      ++q;
    }
  }
  return false;
}

}  // namespace

// Compiles the glob from left to right into one step per token. State i means that the steps
// before i have matched, so the order of steps_ is the order of matching. No glob is rejected:
// malformed parts become plain characters.
Glob::Glob(std::string_view glob) {
  for (std::size_t p = 0; p < glob.size(); ++p) {
    const char c = glob[p];
    if (c == '*') {
      if (p + 1 < glob.size() && glob[p + 1] == '*') {
        while (p + 1 < glob.size() && glob[p + 1] == '*') ++p;
        if (p + 1 < glob.size() && glob[p + 1] == '/') {
          ++p;
          steps_.push_back({Token::directories, 0, false, {}});
        } else {
          steps_.push_back({Token::deepStar, 0, false, {}});
        }
      } else {
        steps_.push_back({Token::star, 0, false, {}});
      }
    } else if (c == '?') {
      steps_.push_back({Token::any, 0, false, {}});
    } else if (c == '[') {
      // Without a closing ']' the '[' is a plain character.
      std::size_t q = p + 1;
      const bool negated = q < glob.size() && (glob[q] == '!' || glob[q] == '^');
      if (negated) ++q;
      const std::size_t first = q;
      while (q < glob.size() && (glob[q] != ']' || q == first)) {
        // A '-' right before ']' starts no range, so "[a-]" closes at its bracket with the members
        // "a-".
        q += q + 2 < glob.size() && glob[q + 1] == '-' && glob[q + 2] != ']' ? 3 : 1;
      }
      if (q >= glob.size()) {
        steps_.push_back({Token::literal, '[', false, {}});
      } else {
        steps_.push_back({Token::set, 0, negated, std::string(glob.substr(first, q - first))});
        p = q;
      }
    } else {
      char literal = c;
      // A backslash at the very end has nothing to escape and stands for itself.
      if (c == '\\' && p + 1 < glob.size()) literal = glob[++p];
      steps_.push_back({Token::literal, literal, false, {}});
    }
  }
}

// Adds to `states` every state reached from those in it without reading a character (the
// empty match of a '*', "**" or "**/").
void Glob::close(std::vector<char>& states) const {
  // Going upwards settles a chain in one pass, since a state marked at i + 1 is looked at next.
  // The comparison depends on the order of Token: a kind added after star would be passed over
  // here too.
  for (std::size_t i = 0; i < steps_.size(); ++i) {
    if (states[i] && steps_[i].token >= Token::star) states[i + 1] = 1;
  }
}

// The states that reading `c` in state `i` (at `step`) leads to, marked in `next`.
void Glob::advance(const Step& step, char c, std::size_t i, std::vector<char>& next) const {
  switch (step.token) {
    case Token::literal:
      if (c == step.literal) next[i + 1] = 1;
      break;
    case Token::any:
      if (c != '/') next[i + 1] = 1;
      break;
    case Token::set:
      // The '/' is tested apart, because a negated class such as "[!a]" would otherwise accept it.
      if (c != '/' && inClass(step.members, c) != step.negated) next[i + 1] = 1;
      break;
    case Token::star:
      // Stays in its own state to take more characters; moving on is left to close.
      if (c != '/') next[i] = 1;
      break;
    case Token::deepStar:
      next[i] = 1;
      break;
    case Token::directories:
      next[i] = 1;
      if (c == '/') next[i + 1] = 1;
      break;
  }
}

bool Glob::matches(std::string_view text) const {
  // One state more than there are steps: the last one means that the whole glob has matched.
  std::vector<char> states(steps_.size() + 1, 0);
  std::vector<char> next(steps_.size() + 1, 0);
  states[0] = 1;
  close(states);
  for (const char c : text) {
    std::fill(next.begin(), next.end(), 0);
    bool alive = false;
    for (std::size_t i = 0; i < steps_.size(); ++i) {
      if (!states[i]) continue;
      advance(steps_[i], c, i, next);
      alive = true;
    }
    // The final state has no step and does not count as alive, so text left over ends the match:
    // "a" on "ab" stops at 'b'. An empty glob thus matches only empty text.
    if (!alive) return false;
    close(next);
    states.swap(next);
  }
  return states[steps_.size()] != 0;
}

bool globMatchesWhole(std::string_view glob, std::string_view text) {
  return Glob(glob).matches(text);
}

}  // namespace matchproof::cli
