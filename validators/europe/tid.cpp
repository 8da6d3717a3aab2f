// SPDX-License-Identifier: Apache-2.0
// Turkish identification number: eleven digits, not starting with 0, ending in two check
// digits. With A the sum of the digits in odd places 1-9 and B of those in even places 2-8,
// the 10th digit is (7A - B) mod 10 and the 11th is the sum of the first ten mod 10. Both are
// computed as complements to a multiple of 10, which keeps every remainder non-negative.
// Non-digits are dropped first.
#include "frame/validator.h"

namespace matchproof {

class VTID final : public IRegExValidator {
 public:
  WideString getName() const override { return u"Turkish Identification Number"; }
  WideString getGuid() const override { return u"{5D6BC2DB-1D0A-4a14-9E2C-A9B73C2E9F25}"; }
  std::int32_t validate(WideString text) const override {
    const WideString digits = keepDigits(std::move(text));
    if (digits.size() != 11 || digits[0] == u'0') return INVALID;
    std::int32_t odd = 0;   // places 1, 3, 5, 7, 9
    std::int32_t even = 0;  // places 2, 4, 6, 8
    for (std::size_t i = 0; i < 9; ++i) (i % 2 == 0 ? odd : even) += digits[i] - u'0';
    const std::int32_t check10 = mod10CheckDigit(3 * odd + even);
    const std::int32_t check11 = mod10CheckDigit(odd + 3 * (even + check10));
    return digits[9] - u'0' == check10 && digits[10] - u'0' == check11 ? VALID : INVALID;
  }
};

MATCHPROOF_VALIDATOR(VTID)

}  // namespace matchproof
