// SPDX-License-Identifier: Apache-2.0
// French INSEE code: sex digit, year, month, department, commune, order number and a two-digit
// key equal to 97 minus the first thirteen digits modulo 97. The Corsican departments 2A and
// 2B count as 19 and 18. Any other letter in the department's second place is allowed and
// drops out of the key computation, since the remainder reads each piece only up to a letter.
#include "frame/validator.h"

namespace matchproof {

class VINSEE final : public IRegExValidator {
 public:
  WideString getName() const override { return u"French INSEE Code"; }
  WideString getGuid() const override { return u"{5E7FAE16-983A-4f57-9095-BE5AD9FFED06}"; }
  std::int32_t validate(WideString text) const override {
    WideString chars = keepAlphanumerics(std::move(text));
    if (chars.size() != 15) return INVALID;
    const char16_t sex = chars[0];
    if (sex != u'1' && sex != u'2' && sex != u'7' && sex != u'8') return INVALID;
    const std::int32_t month = digitField(chars.view(), 3, 2);
    if (month < 1 || (month >= 13 && month <= 20)) return INVALID;
    for (std::size_t i = 0; i < 15; ++i) {
      if (i != 6 && !isDigit(chars[i])) return INVALID;
    }
    if (chars[5] == u'2' && chars[6] == u'A') {
      chars[5] = u'1';
      chars[6] = u'9';
    } else if (chars[5] == u'2' && chars[6] == u'B') {
      chars[5] = u'1';
      chars[6] = u'8';
    }
    const std::int32_t key = digitField(chars.view(), 13, 2);
    const std::int32_t remainder = digitStringMod(chars.substr(0, 13), 97);
    return key == 97 - remainder ? VALID : INVALID;
  }
};

MATCHPROOF_VALIDATOR(VINSEE)

}  // namespace matchproof
