// SPDX-License-Identifier: Apache-2.0
// Singapore NRIC: a prefix letter S, T, F or G, seven digits and a check letter. The weighted
// sum of the digits, plus 4 for the prefixes T and G, modulo 11 picks the check letter from
// one table for S and T and another for F and G.
#include "frame/validator.h"

namespace matchproof {

class VSNRIC final : public IRegExValidator {
 public:
  WideString getName() const override { return u"Singapore National Registration Identity Card"; }
  WideString getGuid() const override { return u"{CBC0B11B-8D32-4171-AC88-45584982CF16}"; }
  std::int32_t validate(WideString text) const override {
    const WideString chars = keepAlphanumerics(std::move(text));
    if (chars.size() != 9 || !isUpperLetter(chars[8]) || !isUpperLetter(chars[0])) return INVALID;
    const char16_t prefix = chars[0];
    if (prefix != u'S' && prefix != u'T' && prefix != u'F' && prefix != u'G') return INVALID;

    static constexpr int kWeights[7] = {2, 7, 6, 5, 4, 3, 2};
    int sum = 0;
    for (std::size_t p = 1; p <= 7; ++p) {
      if (isUpperLetter(chars[p])) return INVALID;
      sum += (chars[p] - u'0') * kWeights[p - 1];
    }
    if (prefix == u'T' || prefix == u'G') sum += 4;

    static constexpr char kCitizen[] = "JZIHGFEDCBA";    // prefixes S and T
    static constexpr char kForeigner[] = "XWUTRQPNMLK";  // prefixes F and G
    const char expected =
        (prefix == u'S' || prefix == u'T') ? kCitizen[sum % 11] : kForeigner[sum % 11];
    return chars[8] == static_cast<char16_t>(expected) ? VALID : INVALID;
  }
};

MATCHPROOF_VALIDATOR(VSNRIC)

}  // namespace matchproof
