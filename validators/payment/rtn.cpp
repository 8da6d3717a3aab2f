// SPDX-License-Identifier: Apache-2.0
// ABA routing transit number: nine digits whose sum weighted 3, 7, 1 (repeating, check digit
// included) is a multiple of 10. The text is taken as it stands: no separator is allowed, and
// only the code units '0'..'9' count as digits.
#include "frame/validator.h"

namespace matchproof {

class VRtn final : public IRegExValidator {
 public:
  WideString getName() const override { return u"ABA Routing Transit Number"; }
  WideString getGuid() const override { return u"{C5B05BCE-88AB-481e-919B-8A45AB603B4D}"; }
  std::int32_t validate(WideString text) const override {
    if (text.size() != 9) return INVALID;
    static constexpr int kWeights[9] = {3, 7, 1, 3, 7, 1, 3, 7, 1};
    int sum = 0;
    for (std::size_t i = 0; i < 9; ++i) {
      const int value = text[i] - u'0';
      if (value < 0 || value > 9) return INVALID;
      sum += kWeights[i] * value;
    }
    return sum % 10 == 0 ? VALID : INVALID;
  }
};

MATCHPROOF_VALIDATOR(VRtn)

}  // namespace matchproof
