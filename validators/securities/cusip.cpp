// SPDX-License-Identifier: Apache-2.0
// CUSIP: nine characters, three digits for the issuer's start, five letters or digits, and a
// check digit. Letters count 10..35; every second value from the right of the payload is
// doubled, and the decimal digits of all values are summed (the Luhn sum over values). Separators
// are dropped and lower case counts as upper case.
#include "frame/validator.h"

namespace matchproof {

class VCUSIP final : public IRegExValidator {
 public:
  WideString getName() const override { return u"North American CUSIP"; }
  WideString getGuid() const override { return u"{D17E096F-3957-4284-9C7C-81CB432A2E90}"; }
  std::int32_t validate(WideString text) const override {
    const WideString chars = keepAlphanumerics(std::move(text));
    if (chars.size() != 9 || !isDigit(chars[8])) return INVALID;
    if (!isDigit(chars[0]) || !isDigit(chars[1]) || !isDigit(chars[2])) return INVALID;
    // The check digit is the rightmost, undoubled term: it is right when the Luhn sum over all
    // nine values is a multiple of 10.
    return luhnSum(chars.view()) % 10 == 0 ? VALID : INVALID;
  }
};

MATCHPROOF_VALIDATOR(VCUSIP)

}  // namespace matchproof
