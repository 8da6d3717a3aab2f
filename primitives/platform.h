// SPDX-License-Identifier: Apache-2.0
// The one platform seam of the library: which code units of U+0100 and above count as white
// space for the IPv4 scan. On Windows the answer comes from the system's character-type
// classification; elsewhere from a table of the Unicode space characters.
#pragma once

namespace matchproof {

// True when the code unit `c` (U+0100 or above) is a space character on this platform.
bool isPlatformWideSpace(char16_t c) noexcept;

}  // namespace matchproof
