// SPDX-License-Identifier: Apache-2.0
// CUSIP: nine characters, three digits for the issuer's start, five letters or digits, and a
// check digit. Letters count 10..35; every second value from the right of the payload is
// doubled, and the decimal digits of all values are summed. Separators are dropped and
// lower case counts as upper case.
#include "frame/validator.h"

namespace matchproof {

class VCUSIP final : public IRegExValidator {
 public:
  WideString getName() const override { return u"North American CUSIP"; }
  WideString getGuid() const override { return u"{D17E096F-3957-4284-9C7C-81CB432A2E90}"; }
  std::int32_t validate(WideString text) const override {
    text = keepAlphanumerics(text);
    if (text.size() != 9 || !isDigit(text[8])) return INVALID;
    int sum = 0;
    bool doubled = true;
    for (std::size_t i = 8; i-- > 0;) {
      const char16_t c = text[i];
      if (i < 3 && !isDigit(c)) return INVALID;
      // After the filter a character is either 'A'..'Z' or '0'..'9'.
      int value = isDigit(c) ? c - u'0' : c - 55;
      if (doubled) value *= 2;
      doubled = !doubled;
      sum += value % 10 + value / 10;
    }
    const int check = (10 - sum % 10) % 10;
    return text[8] - u'0' == check ? VALID : INVALID;
  }
};

MATCHPROOF_VALIDATOR(VCUSIP)

}  // namespace matchproof
