// SPDX-License-Identifier: Apache-2.0
// ISIN: twelve characters, two letters, nine letters or digits, and a check digit. The check
// is the Luhn scheme over the payload with every letter written as its two-digit value
// ('A' = 10 ... 'Z' = 35), doubling the rightmost digit first. Separators are dropped and lower
// case counts as upper case.
#include "frame/validator.h"

namespace matchproof {

class VISIN final : public IRegExValidator {
 public:
  WideString getName() const override { return u"International Securities Identifying Number"; }
  WideString getGuid() const override { return u"{FF474966-9CA3-4b92-8573-1CA54BB320A6}"; }
  std::int32_t validate(WideString text) const override {
    text = keepAlphanumerics(text);
    if (text.size() != 12 || !isDigit(text[11])) return INVALID;
    int sum = 0;
    bool doubled = true;
    for (std::size_t i = 11; i-- > 0;) {
      const char16_t c = text[i];
      if (i < 2 && isDigit(c)) return INVALID;
      if (isDigit(c)) {
        int value = c - u'0';
        if (doubled) value *= 2;
        doubled = !doubled;
        sum += value % 10 + value / 10;
      } else {
        // A letter is two digits: the units digit takes the current phase, the tens digit the
        // other one, which leaves the phase unchanged for the characters to its left.
        const int value = c - 55;
        int tens = value / 10;
        int units = value % 10;
        if (doubled) {
          units *= 2;
        } else {
          tens *= 2;
        }
        sum += tens % 10 + tens / 10 + units % 10 + units / 10;
      }
    }
    const int check = (10 - sum % 10) % 10;
    return text[11] - u'0' == check ? VALID : INVALID;
  }
};

MATCHPROOF_VALIDATOR(VISIN)

}  // namespace matchproof
