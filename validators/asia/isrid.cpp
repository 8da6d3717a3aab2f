// SPDX-License-Identifier: Apache-2.0
// Israeli identity number: nine digits whose Luhn-type sum (weights 1, 2, 1, ... from the left,
// products above 9 reduced by 9) is a multiple of 10. Non-digits are dropped first; shorter
// numbers are not padded.
#include "frame/validator.h"

namespace matchproof {

class VIsrID final : public IRegExValidator {
 public:
  WideString getName() const override { return u"Israeli ID"; }
  WideString getGuid() const override { return u"{D74625F5-E538-48e1-B24C-1D539EC5E45A}"; }
  std::int32_t validate(WideString text) const override {
    const WideString digits = keepDigits(std::move(text));
    if (digits.size() != 9) return INVALID;
    // Weights 1, 2, 1, ... from the left over nine digits are the Luhn doubling from the right.
    // Nine zeros sum to 0 and pass, unlike luhnCheck.
    return luhnSum(digits.view()) % 10 == 0 ? VALID : INVALID;
  }
};

MATCHPROOF_VALIDATOR(VIsrID)

}  // namespace matchproof
