// SPDX-License-Identifier: Apache-2.0
// Spanish foreigner identity number (NIE), as the Spanish police issue it: a letter X, Y or Z,
// seven digits and a control letter. The leading letter stands for the digit 0, 1 or 2 in front
// of the seven digits; the eight-digit number modulo 23 chooses the control letter from the
// same table as the national identity document's. Separators are dropped and lower case counts
// as upper case.
#include "frame/validator.h"
#include "validators/europe/spanish_control_letters.h"

namespace matchproof {

class VNIE final : public IRegExValidator {
 public:
  WideString getName() const override { return u"Spanish Foreigner Identity Number (NIE)"; }
  WideString getGuid() const override { return u"{58193402-C043-449B-8332-A3F955E7F4D6}"; }
  std::int32_t validate(WideString text) const override {
    const WideString chars = keepAlphanumerics(std::move(text));
    if (chars.size() != 9 || !isUpperLetter(chars[8])) return INVALID;
    const std::size_t lead = std::u16string_view(u"XYZ").find(chars[0]);
    if (lead == std::u16string_view::npos) return INVALID;
    for (std::size_t i = 1; i < 8; ++i) {
      if (!isDigit(chars[i])) return INVALID;
    }
    const std::int32_t number =
        static_cast<std::int32_t>(lead) * 10000000 + digitField(chars.view(), 1, 7);
    return chars[8] == kSpanishControlLetters[static_cast<std::size_t>(number % 23)] ? VALID
                                                                                     : INVALID;
  }
};

MATCHPROOF_VALIDATOR(VNIE)

}  // namespace matchproof
