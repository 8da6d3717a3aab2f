// SPDX-License-Identifier: Apache-2.0
// The Windows side of the platform seam: the system's character-type table must call the
// Unicode space characters above U+00FF spaces, and letters and digits of other scripts not.
#include <cstdio>
#include <iterator>

#include "primitives/platform.h"

namespace {

struct Expectation {
  char16_t unit;
  bool space;
  const char* what;
};

constexpr Expectation kExpectations[] = {
    {u'\u1680', true, "Ogham space mark"},
    {u'\u2000', true, "en quad"},
    {u'\u2003', true, "em space"},
    {u'\u200A', true, "hair space"},
    {u'\u2028', true, "line separator"},
    {u'\u2029', true, "paragraph separator"},
    {u'\u202F', true, "narrow no-break space"},
    {u'\u205F', true, "medium mathematical space"},
    {u'\u3000', true, "ideographic space"},
    {u'\u0100', false, "Latin capital A with macron"},
    {u'\u0410', false, "Cyrillic capital A"},
    {u'\u0660', false, "Arabic-Indic digit zero"},
    {u'\u4E00', false, "CJK ideograph one"},
    {u'\uFF10', false, "full-width digit zero"},
    {u'\uFF0E', false, "full-width full stop"},
};

}  // namespace

int main() {
  int differences = 0;
  for (const Expectation& e : kExpectations) {
    if (matchproof::isPlatformWideSpace(e.unit) != e.space) {
      std::fprintf(stderr, "U+%04X (%s): expected %s\n", static_cast<unsigned>(e.unit), e.what,
                   e.space ? "a space" : "no space");
      ++differences;
    }
  }
  if (differences != 0) return 1;
  std::printf("platform spaces: %zu code units as expected\n", std::size(kExpectations));
  return 0;
}
