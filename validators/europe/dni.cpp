// SPDX-License-Identifier: Apache-2.0
// Spanish ID card: eight digits and a control letter, the letter chosen by the number modulo
// 23. The number is the leading run of digits only, so a letter inside it cuts it short and a
// leading letter makes it 0; the first eight characters are not otherwise tested.
#include "frame/validator.h"
#include "validators/europe/spanish_control_letters.h"

namespace matchproof {

class VDNI final : public IRegExValidator {
 public:
  WideString getName() const override { return u"Spanish ID Card"; }
  WideString getGuid() const override { return u"{3E0889A3-DB2C-4f1c-9160-83CE6E20C959}"; }
  std::int32_t validate(WideString text) const override {
    const WideString chars = keepAlphanumerics(std::move(text));
    if (chars.size() != 9) return INVALID;
    // Nine characters hold at most 999999999, well inside 32 bits.
    const std::int32_t number = readDecimal32(chars.view());
    return chars[8] == kSpanishControlLetters[static_cast<std::size_t>(number % 23)] ? VALID
                                                                                     : INVALID;
  }
};

MATCHPROOF_VALIDATOR(VDNI)

}  // namespace matchproof
