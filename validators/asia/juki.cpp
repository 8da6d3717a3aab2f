// SPDX-License-Identifier: Apache-2.0
// Japanese resident card code: eleven digits at the very start of the text, the last a check
// digit of 11 minus the weighted sum modulo 11 (0 when that is 10 or 11). Nothing is filtered,
// so a separator among the first eleven characters makes the text invalid; characters after
// the eleventh are not read.
#include "frame/validator.h"

namespace matchproof {

class VJUKI final : public IRegExValidator {
 public:
  WideString getName() const override { return u"Resident Card Code (Japan)"; }
  WideString getGuid() const override { return u"{937E9664-D6A8-4b6b-A6B5-5A4B162DA0C2}"; }
  std::int32_t validate(WideString text) const override {
    if (text.size() < 11) return INVALID;
    for (std::size_t i = 0; i < 11; ++i) {
      if (!isDigit(text[i])) return INVALID;
    }
    static constexpr int kWeights[10] = {5, 4, 3, 2, 7, 6, 5, 4, 3, 2};
    int sum = 0;
    for (std::size_t i = 0; i < 10; ++i) sum += (text[i] - u'0') * kWeights[i];
    int check = 11 - sum % 11;
    if (check > 9) check = 0;
    return text[10] - u'0' == check ? VALID : INVALID;
  }
};

MATCHPROOF_VALIDATOR(VJUKI)

}  // namespace matchproof
