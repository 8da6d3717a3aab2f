// SPDX-License-Identifier: Apache-2.0
// What the two social security number validators share: reading the area, group and serial
// from a candidate, and the table of issued areas with their high groups, which VSSN consults
// and the tests inspect.
#pragma once

#include <cstdint>
#include <map>

#include "primitives/primitives.h"

namespace matchproof {

struct SsnFields {
  std::int32_t area;    // 0..999
  std::int32_t group;   // 0..99
  std::int32_t serial;  // 0..9999
};

// Reads the first nine digits of `digits` (the output of keepDigits) as area, group and serial;
// later digits are ignored. Eight digits are enough: the missing ninth counts as 0. Returns
// false for fewer than eight digits.
inline bool readSsnFields(const WideString& digits, SsnFields& fields) noexcept {
  if (digits.size() < 8) return false;
  fields.area = digitField(digits.view(), 0, 3);
  fields.group = digitField(digits.view(), 3, 2);
  fields.serial =
      digits.size() == 8 ? 10 * digitField(digits.view(), 5, 3) : digitField(digits.view(), 5, 4);
  return true;
}

// Issued area number to its high group, in ascending order of area: 755 entries, every area
// from 1 to 772 but 666 and 734..749.
using HighGroupTable = std::map<std::int32_t, std::int32_t>;

// The table, filled completely on the first call (also when first calls come from several
// threads at once) and only read afterwards. Throws only when memory runs out during that
// filling; a later call tries again.
const HighGroupTable& highGroupTable();

// How often the table has been filled: 0 until the first call of highGroupTable, 1 from then
// on. For tests that check when, and how often, the filling happens.
int highGroupTableFillings() noexcept;

}  // namespace matchproof
