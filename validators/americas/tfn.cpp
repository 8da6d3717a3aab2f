// SPDX-License-Identifier: Apache-2.0
// Australian tax file number: eight or nine digits whose weighted sum is a multiple of 11.
// The nine places weigh 1, 4, 3, 7, 5, 8, 6, 9, 10. An eight-digit number fills the first seven
// places and the last one, leaving the eighth place 0, so its weights are 1, 4, 3, 7, 5, 8, 6
// and 10.
#include <utility>

#include "frame/validator.h"

namespace matchproof {

class VTFN final : public IRegExValidator {
 public:
  WideString getName() const override { return u"Australian Tax File Number"; }
  WideString getGuid() const override { return u"{C8E82060-28ED-4052-A565-7A3BE26378F4}"; }
  std::int32_t validate(WideString text) const override {
    const WideString digits = keepDigits(std::move(text));
    if (digits.size() != 8 && digits.size() != 9) return INVALID;
    std::int32_t e[9] = {};
    for (std::size_t i = 0; i < 7; ++i) e[i] = digits[i] - u'0';
    if (digits.size() == 9) {
      e[7] = digits[7] - u'0';
      e[8] = digits[8] - u'0';
    } else {
      e[8] = digits[7] - u'0';
    }
    static constexpr std::int32_t kWeights[9] = {1, 4, 3, 7, 5, 8, 6, 9, 10};
    std::int32_t sum = 0;
    for (std::size_t i = 0; i < 9; ++i) sum += kWeights[i] * e[i];
    return sum % 11 == 0 ? VALID : INVALID;
  }
};

MATCHPROOF_VALIDATOR(VTFN)

}  // namespace matchproof
