// SPDX-License-Identifier: Apache-2.0
// SEDOL: seven characters, six letters or digits weighted 1, 3, 1, 7, 3, 9 (letters count
// 10..35) and a check digit that brings the weighted sum to a multiple of 10. Separators are
// dropped and lower case counts as upper case; any letter is accepted.
#include "frame/validator.h"

namespace matchproof {

class VSEDOL final : public IRegExValidator {
 public:
  WideString getName() const override { return u"Stock Exchange Daily Official List"; }
  WideString getGuid() const override { return u"{F511E6AE-BC21-4317-84D1-5D00B7BFB775}"; }
  std::int32_t validate(WideString text) const override {
    const WideString chars = keepAlphanumerics(std::move(text));
    if (chars.size() != 7 || !isDigit(chars[6])) return INVALID;
    static constexpr int kWeights[6] = {1, 3, 1, 7, 3, 9};
    int sum = 0;
    for (std::size_t i = 0; i < 6; ++i) sum += characterValue(chars[i]) * kWeights[i];
    return chars[6] - u'0' == mod10CheckDigit(sum) ? VALID : INVALID;
  }
};

MATCHPROOF_VALIDATOR(VSEDOL)

}  // namespace matchproof
