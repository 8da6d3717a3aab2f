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
    text = keepDigits(std::move(text));
    if (text.size() != 9) return INVALID;
    int sum = 0;
    for (std::size_t i = 0; i < 9; ++i) {
      int value = (text[i] - u'0') * (i % 2 == 0 ? 1 : 2);
      if (value > 9) value -= 9;
      sum += value;
    }
    return sum % 10 == 0 ? VALID : INVALID;
  }
};

MATCHPROOF_VALIDATOR(VIsrID)

}  // namespace matchproof
