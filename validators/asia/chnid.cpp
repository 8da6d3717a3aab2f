// SPDX-License-Identifier: Apache-2.0
// Chinese resident identity number: the old 15-digit form, whose birth date (19YYMMDD) must
// exist, or the 18-character form, whose birth date (YYYYMMDD) must exist and whose last
// character is the ISO 7064 MOD 11-2 check character ('0'..'9' or 'X').
#include <algorithm>

#include "frame/validator.h"

namespace matchproof {

class VCHNID final : public IRegExValidator {
 public:
  WideString getName() const override { return u"China National ID Number"; }
  WideString getGuid() const override { return u"{45BB3035-33B8-47b0-808D-F26F413D2286}"; }
  std::int32_t validate(WideString text) const override {
    // The digits decide the form: 15 or 18 of them, or 17 followed by the check character X.
    // Filtering letters and digits first and the digits from that gives the same digits as
    // filtering the digits alone, and no second copy of the text is needed.
    WideString t = keepAlphanumerics(std::move(text));
    const auto digits = static_cast<std::size_t>(std::count_if(t.begin(), t.end(), isDigit));
    if (digits == 15 || digits == 18) {
      t = keepDigits(std::move(t));
    } else if (digits != 17 || t.size() != 18) {
      return INVALID;
    }
    // A field of the text, its position counted from 1.
    auto field = [&t](std::size_t position, std::size_t count) {
      return digitField(t.view(), position - 1, count);
    };
    auto value = [&t](std::size_t position) { return t[position - 1] - u'0'; };

    if (t.size() == 15) {
      // The short form has no check character.
      return checkDate(field(11, 2), field(9, 2), 1900 + field(7, 2));
    }

    if (checkDate(field(13, 2), field(11, 2), field(7, 4)) != VALID) return INVALID;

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
