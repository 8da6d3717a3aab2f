// SPDX-License-Identifier: Apache-2.0
// Luhn10: any run of digits that passes the Luhn mod-10 test, as card numbers do.
// Everything but '0'..'9' is dropped first; there is no length test, and a text whose digits
// sum to 0 (no digits, or zeros only) is invalid.
#include "frame/validator.h"

namespace matchproof {

class VLuhn10 final : public IRegExValidator {
 public:
  WideString getName() const override { return u"Luhn10"; }
  WideString getGuid() const override { return u"{D6E56390-59D0-4D06-8A27-9A729CB9A2AB}"; }
  std::int32_t validate(WideString text) const override {
    const WideString digits = keepDigits(std::move(text));
    return luhnCheck(digits);
  }
};

MATCHPROOF_VALIDATOR(VLuhn10)

}  // namespace matchproof
