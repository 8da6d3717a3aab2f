// SPDX-License-Identifier: Apache-2.0
// Czech health-insurance (NHIS) number: ten digits, the birth date as year, month and day
// digits, three serial digits and a check digit. Women's months are written plus 50; no other
// offset is recognised. The year goes to the calendar test as the two digits themselves, with
// no century, so 29 February passes whenever they form a multiple of 4. The check digit is the
// first nine digits as a number modulo 11, a remainder of 10 being written as 9.
#include "frame/validator.h"

namespace matchproof {

class VCZNHISN final : public IRegExValidator {
 public:
  WideString getName() const override { return u"Czech NHIS Number"; }
  WideString getGuid() const override { return u"{797962B0-C4C1-4b9d-B8E0-A240D4127B55}"; }
  std::int32_t validate(WideString text) const override {
    const WideString digits = keepDigits(std::move(text));
    if (digits.size() != 10) return INVALID;
    const auto field = [&digits](std::size_t at) { return digitField(digits.view(), at, 2); };
    std::int32_t month = field(2);
    if (month > 12) month -= 50;
    if (checkDate(field(4), month, field(0)) != VALID) return INVALID;
    std::int32_t check = digitField(digits.view(), 0, 9) % 11;
    if (check > 9) check = 9;
    return digits[9] - u'0' == check ? VALID : INVALID;
  }
};

MATCHPROOF_VALIDATOR(VCZNHISN)

}  // namespace matchproof
