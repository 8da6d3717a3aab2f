// SPDX-License-Identifier: Apache-2.0
// A throwaway validator that exists only to check that adding a validator takes its file, one
// row of the registration table, its case table and its README row: eight ASCII digits and
// nothing else, the last the sum of the first seven modulo 10. tests/new_validator/check.sh
// adds it to a copy of the sources; the library itself never holds it.
#include "frame/validator.h"

namespace matchproof {

class VExample final : public IRegExValidator {
 public:
  WideString getName() const override { return u"Example Check Number"; }
  WideString getGuid() const override { return u"{32085164-BCD5-40d5-A7D6-58EEC05B46DF}"; }
  std::int32_t validate(WideString text) const override {
    if (text.size() != 8) return INVALID;
    int sum = 0;
    for (std::size_t i = 0; i < 8; ++i) {
      if (text[i] < u'0' || text[i] > u'9') return INVALID;
      if (i < 7) sum += text[i] - u'0';
    }
    return text[7] - u'0' == sum % 10 ? VALID : INVALID;
  }
};

MATCHPROOF_VALIDATOR(VExample)

}  // namespace matchproof
