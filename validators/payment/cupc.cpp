// SPDX-License-Identifier: Apache-2.0
// China UnionPay card: 16 or 19 digits with a prefix from 622126 to 622925 that pass the Luhn
// test. Separators and other non-digits are dropped first.
#include "frame/validator.h"

namespace matchproof {

class VCUPC final : public IRegExValidator {
 public:
  WideString getName() const override { return u"China UnionPay Card"; }
  WideString getGuid() const override { return u"{AAB7B140-D411-4b92-B54C-4A61B10942A4}"; }
  std::int32_t validate(WideString text) const override {
    const WideString digits = keepDigits(std::move(text));
    if (digits.size() != 16 && digits.size() != 19) return INVALID;
    if (digits[0] != u'6' || digits[1] != u'2' || digits[2] != u'2') return INVALID;
    const std::int32_t range = digitField(digits.view(), 3, 3);
    if (range < 126 || range > 925) return INVALID;
    // The first digit is 6, so the Luhn sum is never 0 here and luhnCheck decides alone.
    return luhnCheck(digits);
  }
};

MATCHPROOF_VALIDATOR(VCUPC)

}  // namespace matchproof
