// SPDX-License-Identifier: Apache-2.0
// Chinese resident identity number: the old 15-digit form, whose birth date (19YYMMDD) must
// exist, or the 18-character form, whose birth date (YYYYMMDD) must exist and whose last
// character is the ISO 7064 MOD 11-2 check character ('0'..'9' or 'X').
#include "frame/validator.h"

namespace matchproof {

class VCHNID final : public IRegExValidator {
 public:
  WideString getName() const override { return u"China National ID Number"; }
  WideString getGuid() const override { return u"{45BB3035-33B8-47b0-808D-F26F413D2286}"; }
  std::int32_t validate(WideString text) const override {
    WideString t = keepDigits(text);
    if (t.size() != 15 && t.size() != 17 && t.size() != 18) return INVALID;
    // Seventeen digits may be followed by the check character X: filter again, keeping letters.
    if (t.size() == 17) {
      t = keepAlphanumerics(std::move(text));
      if (t.size() != 18) return INVALID;
    }
    auto value = [&t](std::size_t position) { return t[position - 1] - u'0'; };

    if (t.size() == 15) {
      const int year = 1900 + 10 * value(7) + value(8);
      const int month = 10 * value(9) + value(10);
      const int day = 10 * value(11) + value(12);
      // The short form has no check character.
      return checkDate(day, month, year);
    }

    const int year = 1000 * value(7) + 100 * value(8) + 10 * value(9) + value(10);
    const int month = 10 * value(11) + value(12);
    const int day = 10 * value(13) + value(14);
    if (checkDate(day, month, year) != VALID) return INVALID;

    // Weight of position p is 2^(18-p) mod 11.
    static constexpr int kWeights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    int sum = 0;
    for (std::size_t p = 17; p >= 1; --p) {
      if (!isDigit(t[p - 1])) return INVALID;
      sum += value(p) * kWeights[p - 1];
    }
    static constexpr char16_t kCheck[] = u"10X98765432";
    return t[17] == kCheck[sum % 11] ? VALID : INVALID;
  }
};

MATCHPROOF_VALIDATOR(VCHNID)

}  // namespace matchproof
