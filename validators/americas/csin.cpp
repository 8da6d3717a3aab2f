// SPDX-License-Identifier: Apache-2.0
// Canadian social insurance number: nine digits, the first of them not 9, that pass the Luhn
// test. Separators and other non-digits are dropped first.
#include <utility>

#include "frame/validator.h"

namespace matchproof {

class VCSIN final : public IRegExValidator {
 public:
  WideString getName() const override { return u"Canadian Social Insurance Number"; }
  WideString getGuid() const override { return u"{EEC01225-E23E-4b19-B757-4776B98F3E88}"; }
  std::int32_t validate(WideString text) const override {
    const WideString digits = keepDigits(std::move(text));
    if (digits.size() != 9) return INVALID;
    if (digits[0] == u'9') return INVALID;
    // luhnCheck also rejects nine zeros, whose Luhn sum is 0.
    return luhnCheck(digits);
  }
};

MATCHPROOF_VALIDATOR(VCSIN)

}  // namespace matchproof
