// SPDX-License-Identifier: Apache-2.0
// US social security number of the randomized kind: nine digits (or eight, the ninth then read
// as 0) forming area, group and serial, none of them zero, with an area that is neither 666
// nor 900 or above. No table of issued areas applies.
#include <utility>

#include "frame/validator.h"
#include "validators/americas/ssn.h"

namespace matchproof {

class VSSNRandomization final : public IRegExValidator {
 public:
  WideString getName() const override { return u"US Social Security Randomization Number"; }
  WideString getGuid() const override { return u"{F492A33F-A333-429B-8D7B-F9035353437C}"; }
  std::int32_t validate(WideString text) const override {
    SsnFields f{};
    if (!readSsnFields(keepDigits(std::move(text)), f)) return INVALID;
    const bool valid =
        f.area != 0 && f.group != 0 && f.serial != 0 && f.area != 666 && f.area < 900;
    return valid ? VALID : INVALID;
  }
};

MATCHPROOF_VALIDATOR(VSSNRandomization)

}  // namespace matchproof
