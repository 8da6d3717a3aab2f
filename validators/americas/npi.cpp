// SPDX-License-Identifier: Apache-2.0
// US national provider identifier: ten digits, or fifteen beginning with the prefix 80840,
// whose Luhn sum, taken with 80840 in front of the ten digits, is a multiple of 10. Letters
// survive the filter (upper-cased), so a letter among the characters makes the number invalid.
#include <string_view>
#include <utility>

#include "frame/validator.h"

namespace matchproof {

class VNPI final : public IRegExValidator {
 public:
  WideString getName() const override { return u"National Provider Identifier (HIPPA)"; }
  WideString getGuid() const override { return u"{DC62CCE4-24F2-4fea-98E3-BBC194F09448}"; }
  std::int32_t validate(WideString text) const override {
    const WideString chars = keepAlphanumerics(std::move(text));
    std::int64_t sum = 0;
    if (chars.size() == 15 && chars.substr(0, 5) == kPrefix) {
      sum = 0;  // the prefix is in the text and adds its own share below
    } else if (chars.size() == 10) {
      sum = kPrefixShare;
    } else {
      return INVALID;
    }
    for (const char16_t c : chars) {
      if (!isDigit(c)) return INVALID;
    }
    return (sum + luhnSum(chars.view())) % 10 == 0 ? VALID : INVALID;
  }

 private:
  static constexpr std::u16string_view kPrefix = u"80840";
  // The Luhn share of 80840 standing at positions 14 to 10 in front of ten digits:
  // 8 + 0*2 + 8 + 4*2 + 0*2.
  static constexpr std::int32_t kPrefixShare = 24;
};

MATCHPROOF_VALIDATOR(VNPI)

}  // namespace matchproof
