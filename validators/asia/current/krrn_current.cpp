// SPDX-License-Identifier: Apache-2.0
// Korean resident registration number with the check digit as the registry computes it:
// thirteen digits, a birth date YYMMDD, a seventh digit that gives the century (9 and 0 for the
// 1800s, 1, 2, 5, 6 for the 1900s, 3, 4, 7, 8 for the 2000s) and a last digit equal to
// (11 - the weighted sum modulo 11) modulo 10, so that remainders 0 and 1 give the digits 1 and
// 0. Non-digits are dropped. Numbers issued since October 2020 carry random digits after the
// seventh and are not covered.
#include "frame/validator.h"

namespace matchproof {

class VKRRNCurrent final : public IRegExValidator {
 public:
  WideString getName() const override {
    return u"Korean Resident Registration Number (current check)";
  }
  WideString getGuid() const override { return u"{215928DE-1AAB-418E-ACD8-B0D3A475EB1E}"; }
  std::int32_t validate(WideString text) const override {
    const WideString digits = keepDigits(std::move(text));
    if (digits.size() != 13) return INVALID;
    static constexpr std::int32_t kCentury[10] = {1800, 1900, 1900, 2000, 2000,
                                                  1900, 1900, 2000, 2000, 1800};
    const std::int32_t year = kCentury[digits[6] - u'0'] + digitField(digits.view(), 0, 2);
    if (checkDate(digitField(digits.view(), 4, 2), digitField(digits.view(), 2, 2), year) !=
        VALID) {
      return INVALID;
    }
    static constexpr std::int32_t kWeights[12] = {2, 3, 4, 5, 6, 7, 8, 9, 2, 3, 4, 5};
    const std::int64_t sum = weightedDigitSum(digits.view(), kWeights);
    return digits[12] - u'0' == (11 - sum % 11) % 10 ? VALID : INVALID;
  }
};

MATCHPROOF_VALIDATOR(VKRRNCurrent)

}  // namespace matchproof
