// SPDX-License-Identifier: Apache-2.0
// Mexican CLABE account number: 18 digits, the last a check digit over the first 17 weighted
// 3, 7, 1 (repeating), each product taken modulo 10. Everything but '0'..'9' is dropped first.
// A wrong length gives INVALID; a wrong check digit alone gives kCheckDigitMismatch, which
// hosts tell apart from INVALID.
#include "frame/validator.h"

namespace matchproof {

class VMCLABE final : public IRegExValidator {
 public:
  static constexpr std::int32_t kCheckDigitMismatch = -10;

  WideString getName() const override { return u"Mexico banking standard"; }
  WideString getGuid() const override { return u"{A8573774-E1F9-4c09-9336-AFADAD197786}"; }
  std::int32_t validate(WideString text) const override {
    const WideString digits = keepDigits(std::move(text));
    if (digits.size() != 18) return INVALID;
    static constexpr int kWeights[3] = {3, 7, 1};
    int sum = 0;
    for (std::size_t i = 0; i < 17; ++i) sum += (kWeights[i % 3] * (digits[i] - u'0')) % 10;
    return digits[17] - u'0' == mod10CheckDigit(sum) ? VALID : kCheckDigitMismatch;
  }
};

MATCHPROOF_VALIDATOR(VMCLABE)

}  // namespace matchproof
