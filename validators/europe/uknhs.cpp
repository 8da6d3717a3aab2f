// SPDX-License-Identifier: Apache-2.0
// UK NHS number: ten digits, the first nine weighted 10 down to 2; the tenth digit is 11 minus
// the sum modulo 11, with 11 written as 0 and 10 matching no digit.
#include "frame/validator.h"

namespace matchproof {

class VUKNHS final : public IRegExValidator {
 public:
  WideString getName() const override { return u"UK National Health Service"; }
  WideString getGuid() const override { return u"{50A794FD-722C-45bb-8BBC-5B3F2131C423}"; }
  std::int32_t validate(WideString text) const override {
    const WideString digits = keepDigits(std::move(text));
    if (digits.size() != 10) return INVALID;
    static constexpr std::int32_t kWeights[] = {10, 9, 8, 7, 6, 5, 4, 3, 2};
    const std::int64_t check = (11 - weightedDigitSum(digits.view(), kWeights) % 11) % 11;
    return digits[9] - u'0' == check ? VALID : INVALID;
  }
};

MATCHPROOF_VALIDATOR(VUKNHS)

}  // namespace matchproof
