// SPDX-License-Identifier: Apache-2.0
// Magnetic stripe data: the last character is the longitudinal redundancy check, the
// exclusive-or of the 16-bit code units of every character before it, sentinels included.
// The text is taken unchanged; an empty text has no check character and is invalid.
#include "frame/validator.h"

namespace matchproof {

class VLRC final : public IRegExValidator {
 public:
  WideString getName() const override { return u"Magnetic Stripe Data"; }
  WideString getGuid() const override { return u"{77562A7B-1672-4fc2-9A6F-886FF8B02A51}"; }
  std::int32_t validate(WideString text) const override {
    if (text.empty()) return INVALID;
    char16_t lrc = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) lrc = static_cast<char16_t>(lrc ^ text[i]);
    return lrc == text.back() ? VALID : INVALID;
  }
};

MATCHPROOF_VALIDATOR(VLRC)

}  // namespace matchproof
