// SPDX-License-Identifier: Apache-2.0
// Hong Kong identity card number: one or two letters, six digits and a check character
// ('0'..'9' or 'A') that makes the weighted sum, weights running down to 2 before the check
// character, a multiple of 11. Letters count A=1..K=11, L=1..V=11, W=1..Z=4.
// Only the lengths 8 and 9 fix where letters and digits stand; other lengths are judged by
// the check character alone.
#include "frame/validator.h"

namespace matchproof {

class VHKID final : public IRegExValidator {
 public:
  WideString getName() const override { return u"Hong Kong Identity Card Number"; }
  WideString getGuid() const override { return u"{7C8A6F35-874B-4c95-A827-BB9618B60021}"; }
  std::int32_t validate(WideString text) const override {
    const WideString chars = keepAlphanumerics(std::move(text));
    const std::size_t n = chars.size();
    // Nothing left means no check character to compare.
    if (n == 0) return INVALID;
    // Only the remainder modulo 11 matters; reducing as we go keeps the sum, which would grow
    // with the square of the length, small for a text of any length.
    std::uint64_t sum = 0;
    for (std::size_t p = 1; p < n; ++p) {
      const char16_t c = chars[p - 1];
      std::uint64_t value;
      if (isUpperLetter(c)) {
        if ((n == 8 && p > 1) || (n == 9 && p > 2)) return INVALID;
        value = static_cast<std::uint64_t>((c - u'A') % 11 + 1);
      } else {
        if ((n == 8 && p == 1) || (n == 9 && p <= 2)) return INVALID;
        value = static_cast<std::uint64_t>(c - u'0');
      }
      sum = (sum + value * ((n + 1 - p) % 11)) % 11;
    }
    static constexpr char16_t kCheck[] = u"0123456789A";
    return chars[n - 1] == kCheck[(11 - sum) % 11] ? VALID : INVALID;
  }
};

MATCHPROOF_VALIDATOR(VHKID)

}  // namespace matchproof
