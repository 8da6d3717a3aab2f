// SPDX-License-Identifier: Apache-2.0
// CUSIP as the numbering agency assigns it today, CINS included: nine characters, eight letters
// or digits in any place and a check digit. A CINS number (the international form) starts with
// a letter for its country or region, and issuer numbers with letters in their first places
// are assigned once the numeric ones run out. Letters count 10..35; the check digit makes the
// Luhn sum over the nine values a multiple of 10. Separators are dropped and lower case counts
// as upper case. The characters *, @ and # of private placement numbers are not read.
#include "frame/validator.h"

namespace matchproof {

class VCUSIPCINS final : public IRegExValidator {
 public:
  WideString getName() const override { return u"CUSIP and CINS"; }
  WideString getGuid() const override { return u"{1F087307-58AC-4EF4-B785-DA5B97BAAA44}"; }
  std::int32_t validate(WideString text) const override {
    const WideString chars = keepAlphanumerics(std::move(text));
    if (chars.size() != 9 || !isDigit(chars[8])) return INVALID;
    return luhnSum(chars.view()) % 10 == 0 ? VALID : INVALID;
  }
};

MATCHPROOF_VALIDATOR(VCUSIPCINS)

}  // namespace matchproof
