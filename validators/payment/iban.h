// SPDX-License-Identifier: Apache-2.0
// The countries whose IBANs the library knows, with the length of each country's IBAN.
#pragma once

#include <cstdint>
#include <map>
#include <string_view>

#include "primitives/wide_string.h"

namespace matchproof {

// Orders country codes code unit by code unit. Transparent, so that a lookup by a
// std::u16string_view needs no key object and allocates nothing.
struct CountryCodeLess {
  using is_transparent = void;
  bool operator()(std::u16string_view a, std::u16string_view b) const noexcept { return a < b; }
  bool operator()(const WideString& a, const WideString& b) const noexcept {
    return a.view() < b.view();
  }
  bool operator()(const WideString& a, std::u16string_view b) const noexcept {
    return a.view() < b;
  }
  bool operator()(std::u16string_view a, const WideString& b) const noexcept {
    return a < b.view();
  }
};

// Country code (two upper-case ASCII letters) to the total length of that country's IBAN,
// country code and check digits included, separators not counted.
using IbanLengthTable = std::map<WideString, std::int32_t, CountryCodeLess>;

// The table, filled completely on the first call (once, even when the first calls arrive on
// several threads at once) and only read afterwards, so lookups need no lock.
const IbanLengthTable& ibanLengthTable();

}  // namespace matchproof
