// SPDX-License-Identifier: Apache-2.0
// The floor: hand-written, allocation-free checks that do the work of six validators and
// nothing else (no GUID, no registry, no copies), over 16-bit text whose length is known. They
// accept exactly what the library accepts for the corpora of the benchmark (corpus_test checks
// that), so the ratio of a validator's cost to its floor is the cost of the library's generality.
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

// ASCII letters (upper-cased) and digits kept, everything else skipped; seven of them, a digit
// last; weights 1, 3, 1, 7, 3, 9 and the check digit to a multiple of 10.
bool floorSedol(std::u16string_view text) noexcept;

// ASCII letters (upper-cased) and digits kept, everything else skipped; nine of them, digits
// first three and last; the Luhn sum over the values a multiple of 10.
bool floorCusip(std::u16string_view text) noexcept;

// Four dot-separated decimal numbers up to 255, each after optional ASCII white space and one
// optional sign, wrapping modulo 2^32; whatever follows the fourth is ignored.
bool floorIpv4(std::u16string_view text) noexcept;

}  // namespace matchproof::bench
