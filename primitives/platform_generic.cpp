// SPDX-License-Identifier: Apache-2.0
// Non-Windows classification of white space above U+00FF: the characters of Unicode's
// White_Space property in that range (the Ogham space mark, the typographic spaces from the
// en quad to the hair space, the line and paragraph separators, the narrow no-break space,
// the medium mathematical space and the ideographic space).
#include "primitives/platform.h"

namespace matchproof {

bool isPlatformWideSpace(char16_t c) noexcept {
  return c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

}  // namespace matchproof
