// SPDX-License-Identifier: Apache-2.0
// Polish identity card number: three series characters, a check digit, six digits. Letters
// count 'A' = 10 to 'Z' = 35 and may stand only in the series, where digits are accepted too.
// The check digit is the sum of the other eight values, weighted 7, 3, 1, 7, 3, 1, 7, 3,
// modulo 10. ASCII letters and digits are kept (letters upper-cased), everything else dropped.
#include "frame/validator.h"

namespace matchproof {

class VPID final : public IRegExValidator {
 public:
  WideString getName() const override { return u"Polish ID Number"; }
  WideString getGuid() const override { return u"{2245CC10-158D-4137-A232-9BDDF8E5CA5E}"; }
  std::int32_t validate(WideString text) const override {
    const WideString chars = keepAlphanumerics(std::move(text));
    constexpr std::size_t kCheck = 3;
    if (chars.size() != 9 || !isDigit(chars[kCheck])) return INVALID;
    static constexpr std::int32_t kWeights[] = {7, 3, 1, 0, 7, 3, 1, 7, 3};
    std::int32_t sum = 0;
    for (std::size_t i = 0; i < chars.size(); ++i) {
      if (i == kCheck) continue;
      // Letters only in the series; keepAlphanumerics leaves only 'A'..'Z' besides digits.
      if (i > kCheck && !isDigit(chars[i])) return INVALID;
      sum += characterValue(chars[i]) * kWeights[i];
    }
    return sum % 10 == chars[kCheck] - u'0' ? VALID : INVALID;
  }
};

MATCHPROOF_VALIDATOR(VPID)

}  // namespace matchproof
