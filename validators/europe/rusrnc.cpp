// SPDX-License-Identifier: Apache-2.0
// Russian state registration number of a corporation: thirteen digits, the last of which is
// the first twelve, read as one number, modulo 11. Twelve digits exceed 32 bits, so the value
// is read in 64. A remainder of 10 matches no digit. Non-digits are dropped first.
#include "frame/validator.h"

namespace matchproof {

class VRUSRNC final : public IRegExValidator {
 public:
  WideString getName() const override {
    return u"Russia State Registration Number for Corporation";
  }
  WideString getGuid() const override { return u"{BFACD262-6D4D-4aa9-8545-109CCE36CB4D}"; }
  std::int32_t validate(WideString text) const override {
    const WideString digits = keepDigits(std::move(text));
    if (digits.size() != 13) return INVALID;
    const std::uint64_t check = decimalValue(digits.substr(0, 12)) % 11;
    return static_cast<std::uint64_t>(digits[12] - u'0') == check ? VALID : INVALID;
  }
};

MATCHPROOF_VALIDATOR(VRUSRNC)

}  // namespace matchproof
