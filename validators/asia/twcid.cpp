// SPDX-License-Identifier: Apache-2.0
// Taiwan citizen identity number: a letter, the digit 1 or 2, seven digits and a check digit.
// The letter counts as a two-digit number (A=10 ... with I, O and W out of alphabetical order);
// with weights 1, 9, 8, ..., 1 over those two digits and the next eight, the check digit makes
// the sum a multiple of 10.
#include "frame/validator.h"

namespace matchproof {

class VTWCID final : public IRegExValidator {
 public:
  WideString getName() const override { return u"Taiwan Citizen ID"; }
  WideString getGuid() const override { return u"{F9E2624E-362D-4f5e-A298-2DCE094A7C9B}"; }
  std::int32_t validate(WideString text) const override {
    const WideString chars = keepAlphanumerics(std::move(text));
    if (chars.size() != 10 || !isDigit(chars[9]) || !isUpperLetter(chars[0]) ||
        !isDigit(chars[1])) {
      return INVALID;
    }
    if (chars[1] != u'1' && chars[1] != u'2') return INVALID;

    // A letter's number is its index here; the leading fill makes the numbers start at 10.
    static constexpr std::u16string_view kLetters = u"==========ABCDEFGHJKLMNPQRSTUVXYWZIO";
    const int letter = static_cast<int>(kLetters.find(chars[0]));
    int sum = letter / 10 + 9 * (letter % 10);
    for (std::size_t i = 1; i <= 8; ++i) {
      if (!isDigit(chars[i])) return INVALID;
      sum += (chars[i] - u'0') * static_cast<int>(9 - i);
    }
    return chars[9] - u'0' == mod10CheckDigit(sum) ? VALID : INVALID;
  }
};

MATCHPROOF_VALIDATOR(VTWCID)

}  // namespace matchproof
