// SPDX-License-Identifier: Apache-2.0
// Korean resident registration number: thirteen digits, a birth date YYMMDD, a seventh digit
// that gives the century, and a check digit of 11 minus the weighted sum modulo 11. That check
// is not reduced, so a remainder of 0 or 1 leaves no digit that can match.
#include "frame/validator.h"

namespace matchproof {

class VKRRN final : public IRegExValidator {
 public:
  WideString getName() const override { return u"Korean Resident's Registration Number"; }
  WideString getGuid() const override { return u"{035C6D85-9EDA-43aa-A83F-FD7F875AAF30}"; }
  std::int32_t validate(WideString text) const override {
    const WideString digits = keepDigits(std::move(text));
    if (digits.size() != 13) return INVALID;
    auto value = [&digits](std::size_t position) { return digits[position - 1] - u'0'; };

    // Century of birth by the seventh digit, 0 to 9.
    static constexpr int kCentury[10] = {1800, 1900, 1900, 2000, 2000,
                                         1900, 1900, 2000, 2000, 1800};
    const std::int32_t year = kCentury[value(7)] + digitField(digits.view(), 0, 2);
    if (checkDate(digitField(digits.view(), 4, 2), digitField(digits.view(), 2, 2), year) !=
        VALID) {
      return INVALID;
    }

    static constexpr int kWeights[12] = {2, 3, 4, 5, 6, 7, 8, 9, 2, 3, 4, 5};
    int sum = 0;
    for (std::size_t p = 1; p <= 12; ++p) sum += value(p) * kWeights[p - 1];
    return value(13) == 11 - sum % 11 ? VALID : INVALID;
  }
};

MATCHPROOF_VALIDATOR(VKRRN)

}  // namespace matchproof
