// SPDX-License-Identifier: Apache-2.0
// Czech (and Slovak) birth number as the registry issues it: the birth date as YYMMDD, a serial
// and, since 1954, a check digit. Women's months are written plus 50; since 2004, when a day's
// serials run out, months are also written plus 20 (plus 70 for women). Ten-digit numbers
// belong to 1954..2053, and their check digit is the first nine digits modulo 11, a remainder of
// 10 being written 0. Nine-digit numbers, without check digit, were issued until the end of 1953
// (to people born from 1880 on). Non-digits are dropped.
#include "frame/validator.h"

namespace matchproof {

class VCZBirthNumber final : public IRegExValidator {
 public:
  WideString getName() const override { return u"Czech Birth Number (current rule)"; }
  WideString getGuid() const override { return u"{0BCE8111-AF77-4637-B933-4A1912DA5889}"; }
  std::int32_t validate(WideString text) const override {
    const WideString digits = keepDigits(std::move(text));
    if (digits.size() != 9 && digits.size() != 10) return INVALID;
    const auto field = [&digits](std::size_t at) { return digitField(digits.view(), at, 2); };
    const std::int32_t yy = field(0);
    std::int32_t year = 1900 + yy;
    if (digits.size() == 10) {
      if (yy < 54) year += 100;
    } else if (yy >= 80) {
      year -= 100;
    } else if (yy >= 54) {
      return INVALID;
    }
    std::int32_t month = field(2);
    const std::int32_t offset = month > 70 ? 70 : month > 50 ? 50 : month > 20 ? 20 : 0;
    if ((offset == 20 || offset == 70) && year < 2004) return INVALID;
    month -= offset;
    if (checkDate(field(4), month, year) != VALID) return INVALID;
    if (digits.size() == 9) return VALID;
    return digits[9] - u'0' == digitField(digits.view(), 0, 9) % 11 % 10 ? VALID : INVALID;
  }
};

MATCHPROOF_VALIDATOR(VCZBirthNumber)

}  // namespace matchproof
