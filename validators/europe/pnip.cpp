// SPDX-License-Identifier: Apache-2.0
// Polish tax identification number (NIP): ten digits, the last of which is the sum of the
// first nine, weighted 6, 5, 7, 2, 3, 4, 5, 6, 7, modulo 11. A remainder of 10 is never
// issued, so no check digit matches it. Non-digits are dropped first.
#include "frame/validator.h"

namespace matchproof {

class VPNIP final : public IRegExValidator {
 public:
  WideString getName() const override { return u"Polish tax identification number"; }
  WideString getGuid() const override { return u"{878C001F-7DE6-45c1-9BA5-B47B574048DB}"; }
  std::int32_t validate(WideString text) const override {
    const WideString digits = keepDigits(std::move(text));
    if (digits.size() != 10) return INVALID;
    static constexpr std::int32_t kWeights[] = {6, 5, 7, 2, 3, 4, 5, 6, 7};
    return digits[9] - u'0' == weightedDigitSum(digits.view(), kWeights) % 11 ? VALID : INVALID;
  }
};

MATCHPROOF_VALIDATOR(VPNIP)

}  // namespace matchproof
