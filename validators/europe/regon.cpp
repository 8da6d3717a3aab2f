// SPDX-License-Identifier: Apache-2.0
// Polish business register number (REGON) in its 7-, 9- and 14-digit forms. Each form has its
// own weights; the last digit is the weighted sum of the others modulo 11, with a remainder of
// 10 written as 0. Only the last digit is checked, so the 9-digit stem of a 14-digit number
// need not be valid by itself. Non-digits are dropped first.
#include <span>

#include "frame/validator.h"

namespace matchproof {

class VREGON final : public IRegExValidator {
 public:
  WideString getName() const override { return u"Polish National Official Business Register"; }
  WideString getGuid() const override { return u"{2DF59545-DFDC-4d76-9756-AE3246A1A0AE}"; }
  std::int32_t validate(WideString text) const override {
    const WideString digits = keepDigits(std::move(text));
    static constexpr std::int32_t kWeights7[] = {2, 3, 4, 5, 6, 7};
    static constexpr std::int32_t kWeights9[] = {8, 9, 2, 3, 4, 5, 6, 7};
    static constexpr std::int32_t kWeights14[] = {2, 4, 8, 5, 0, 9, 7, 3, 6, 1, 2, 4, 8};
    std::span<const std::int32_t> weights;
    switch (digits.size()) {
      case 7:
        weights = kWeights7;
        break;
      case 9:
        weights = kWeights9;
        break;
      case 14:
        weights = kWeights14;
        break;
      default:
        return INVALID;
    }
    std::int64_t check = weightedDigitSum(digits.view(), weights) % 11;
    if (check == 10) check = 0;
    return digits.back() - u'0' == check ? VALID : INVALID;
  }
};

MATCHPROOF_VALIDATOR(VREGON)

}  // namespace matchproof
