// SPDX-License-Identifier: Apache-2.0
// Windows classification of white space above U+00FF: the system's character-type table
// (CT_CTYPE1) decides, as it does for the run-time's own wide-character scans.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "primitives/platform.h"

namespace matchproof {

bool isPlatformWideSpace(char16_t c) noexcept {
  const wchar_t unit = static_cast<wchar_t>(c);
  WORD type = 0;
  return GetStringTypeW(CT_CTYPE1, &unit, 1, &type) != 0 && (type & C1_SPACE) != 0;
}

}  // namespace matchproof
