// SPDX-License-Identifier: Apache-2.0
// Polish personal number (PESEL): eleven digits, the birth date as year, month and day digits,
// four serial digits and a check digit. The month digits also carry the century, in blocks of
// twenty: 01-12 for the 1900s, 21-32 for the 2000s, 41-52 for the 2100s, 61-72 for the 2200s
// and 81-92 for the 1800s. The check digit brings the sum of the first ten digits, weighted
// 1, 3, 7, 9 in turn, to a multiple of 10. Non-digits are dropped first.
#include "frame/validator.h"

namespace matchproof {

class VPESEL final : public IRegExValidator {
 public:
  WideString getName() const override { return u"Polish national identification number"; }
  WideString getGuid() const override { return u"{C0B1FDB7-0C2C-447b-9640-DBDD7DD482AF}"; }
  std::int32_t validate(WideString text) const override {
    const WideString digits = keepDigits(std::move(text));
    if (digits.size() != 11) return INVALID;
    const auto field = [&digits](std::size_t at) { return digitField(digits.view(), at, 2); };
    // Two month digits fall in one of the five blocks 00-19 to 80-99; within its block the
    // month must be 1 to 12.
    const std::int32_t monthDigits = field(2);
    const std::int32_t block = monthDigits / 20;
    const std::int32_t month = monthDigits % 20;
    if (month < 1 || month > 12) return INVALID;
    static constexpr std::int32_t kCenturyOfBlock[] = {1900, 2000, 2100, 2200, 1800};
    if (checkDate(field(4), month, kCenturyOfBlock[block] + field(0)) != VALID) return INVALID;
    static constexpr std::int32_t kWeights[] = {1, 3, 7, 9, 1, 3, 7, 9, 1, 3};
    const std::int32_t check = mod10CheckDigit(weightedDigitSum(digits.view(), kWeights));
    return digits[10] - u'0' == check ? VALID : INVALID;
  }
};

MATCHPROOF_VALIDATOR(VPESEL)

}  // namespace matchproof
