// SPDX-License-Identifier: Apache-2.0
// ISIN: twelve characters, two letters, nine letters or digits, and a check digit. The check
// is the Luhn scheme over the payload with every letter written as its two-digit value
// ('A' = 10 ... 'Z' = 35), doubling the rightmost digit first. Separators are dropped and lower
// case counts as upper case.
#include "frame/validator.h"

namespace matchproof {

class VISIN final : public IRegExValidator {
 public:
  WideString getName() const override { return u"International Securities Identifying Number"; }
  WideString getGuid() const override { return u"{FF474966-9CA3-4b92-8573-1CA54BB320A6}"; }
  std::int32_t validate(WideString text) const override {
    const WideString chars = keepAlphanumerics(std::move(text));
    if (chars.size() != 12 || !isDigit(chars[11])) return INVALID;
    if (isDigit(chars[0]) || isDigit(chars[1])) return INVALID;
    // Each letter written as its two digits, then the Luhn sum over them, the check digit the
    // rightmost term: at most 23 digits.
    char16_t digits[24];
    std::size_t n = 0;
    for (const char16_t c : chars) {
      const std::int32_t value = characterValue(c);
      if (value >= 10) digits[n++] = static_cast<char16_t>(u'0' + value / 10);
      digits[n++] = static_cast<char16_t>(u'0' + value % 10);
    }
    return luhnSum(std::u16string_view(digits, n)) % 10 == 0 ? VALID : INVALID;
  }
};

MATCHPROOF_VALIDATOR(VISIN)

}  // namespace matchproof
