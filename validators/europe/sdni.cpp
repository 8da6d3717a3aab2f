// SPDX-License-Identifier: Apache-2.0
// Spanish national identity document: eight digits and a control letter chosen by the number
// modulo 23. A leading letter from the control-letter table stands for its position in that
// table, written in decimal in front of the seven digits (X is 10, Y is 6, Z is 14); a leading
// I, O or U, or a letter anywhere else in the number, is invalid.
#include "frame/validator.h"
#include "validators/europe/spanish_control_letters.h"

namespace matchproof {

class VSDNI final : public IRegExValidator {
 public:
  WideString getName() const override { return u"Spanish National Identity Document"; }
  WideString getGuid() const override { return u"{8B48179C-C650-4cb4-A69E-89D8109D6563}"; }
  std::int32_t validate(WideString text) const override {
    const WideString chars = keepAlphanumerics(std::move(text));
    if (chars.size() != 9 || !isUpperLetter(chars[8])) return INVALID;
    for (std::size_t i = 1; i < 8; ++i) {
      if (!isDigit(chars[i])) return INVALID;
    }
    WideString number;
    if (isUpperLetter(chars[0])) {
      const std::size_t position = kSpanishControlLetters.find(chars[0]);
      if (position == std::u16string_view::npos) return INVALID;
      if (position >= 10) number.push_back(static_cast<char16_t>(u'0' + position / 10));
      number.push_back(static_cast<char16_t>(u'0' + position % 10));
      number.append(chars.substr(1, 7));
    } else {
      number.append(chars.substr(0, 8));
    }
    const std::int32_t remainder = digitStringMod(std::move(number), 23);
    return chars[8] == kSpanishControlLetters[static_cast<std::size_t>(remainder)] ? VALID
                                                                                   : INVALID;
  }
};

MATCHPROOF_VALIDATOR(VSDNI)

}  // namespace matchproof
