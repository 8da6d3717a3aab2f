// SPDX-License-Identifier: Apache-2.0
// The control letters of the Spanish identity numbers: the letter at position r is the check
// letter of a number that leaves the remainder r when divided by 23. I, O and U are not used.
#pragma once

#include <string_view>

namespace matchproof {

inline constexpr std::u16string_view kSpanishControlLetters = u"TRWAGMYFPDXBNJZSQVHLCKE";

}  // namespace matchproof
