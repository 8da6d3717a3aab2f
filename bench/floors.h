// SPDX-License-Identifier: Apache-2.0
// The floor: hand-written, allocation-free checks that do the work of three validators and
// nothing else (no GUID, no registry, no copies), over 16-bit text whose length is known. They
// accept exactly what the library accepts for the corpora of the benchmark, so the ratio of a
// validator's cost to its floor is the cost of the library's generality.
#pragma once

#include <cstdint>
#include <string_view>

namespace matchproof::bench {

// Digits anywhere in the text, everything else skipped; Luhn sum a non-zero multiple of 10.
bool floorLuhn(std::u16string_view text) noexcept;

// Letters and digits with spaces and dashes skipped, anything else rejects; the country's
// length; the rearranged number modulo 97 is 1, computed character by character.
bool floorIban(std::u16string_view text) noexcept;

// Exactly nine '0'..'9'; weights 3, 7, 1 repeating; sum a multiple of 10.
bool floorAba(std::u16string_view text) noexcept;

}  // namespace matchproof::bench
