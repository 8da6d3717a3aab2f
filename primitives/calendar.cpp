// SPDX-License-Identifier: Apache-2.0
#include "primitives/primitives.h"

namespace matchproof {

std::int32_t isLeapYear(std::int32_t year) noexcept {
  if (year % 4 != 0) return 0;
  // Tested before 100, because 2000 divides by both and is a leap year, while 1900 is not.
  if (year % 400 == 0) return 1;
  if (year % 100 == 0) return 0;
  return 1;
}

std::int32_t checkDate(std::int32_t day, std::int32_t month, std::int32_t year) noexcept {
  static constexpr std::int32_t kDaysPerMonth[12] = {31, 28, 31, 30, 31, 30,
                                                     31, 31, 30, 31, 30, 31};
  // Must come before the table is read: month 0 or 13 would index outside its twelve entries.
  if (month < 1 || month > 12) return INVALID;
  std::int32_t days = kDaysPerMonth[month - 1];
  if (month == 2 && isLeapYear(year) == 1) days = 29;
  if (day < 1 || day > days) return INVALID;
  return VALID;
}

}  // namespace matchproof
