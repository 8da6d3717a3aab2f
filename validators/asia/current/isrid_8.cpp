// SPDX-License-Identifier: Apache-2.0
// Israeli identity number as it is written in practice: nine digits, or eight when the leading
// zero is dropped, whose Luhn-type sum (weights 1, 2, 1, ... from the left of the nine digits,
// products above 9 reduced by 9) is a multiple of 10. A dropped leading zero changes no term,
// so the sum over the eight digits is the same. The number 0 is no one's. Non-digits are
// dropped.
#include "frame/validator.h"

namespace matchproof {

class VIsrID8 final : public IRegExValidator {
 public:
  WideString getName() const override { return u"Israeli ID (leading zero optional)"; }
  WideString getGuid() const override { return u"{7F5358F0-4A9C-4CDD-940D-16C94B570FBA}"; }
  std::int32_t validate(WideString text) const override {
    const WideString digits = keepDigits(std::move(text));
    if (digits.size() != 8 && digits.size() != 9) return INVALID;
    if (digits.view().find_first_not_of(u'0') == std::u16string_view::npos) return INVALID;
    return luhnSum(digits.view()) % 10 == 0 ? VALID : INVALID;
  }
};

MATCHPROOF_VALIDATOR(VIsrID8)

}  // namespace matchproof
