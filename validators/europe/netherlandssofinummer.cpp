// SPDX-License-Identifier: Apache-2.0
// Dutch social-fiscal number: nine digits passing the 11-test, the first eight weighted 9 down
// to 2 and the sum modulo 11 equal to the ninth digit (a remainder of 10 matches no digit).
#include "frame/validator.h"

namespace matchproof {

class VNetherlandsSofinummer final : public IRegExValidator {
 public:
  WideString getName() const override {
    return u"Social-fiscal number used by the Dutch Tax Authority";
  }
  WideString getGuid() const override { return u"{9A3F5583-1EA6-48f6-81BA-084FDF11B547}"; }
  std::int32_t validate(WideString text) const override {
    const WideString digits = keepDigits(std::move(text));
    if (digits.size() != 9) return INVALID;
    static constexpr std::int32_t kWeights[] = {9, 8, 7, 6, 5, 4, 3, 2};
    const std::int64_t sum = weightedDigitSum(digits.view(), kWeights);
    return digits[8] - u'0' == sum % 11 ? VALID : INVALID;
  }
};

MATCHPROOF_VALIDATOR(VNetherlandsSofinummer)

}  // namespace matchproof
