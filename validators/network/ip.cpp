// SPDX-License-Identifier: Apache-2.0
// IPv4 address in dotted-decimal form: four unsigned decimal numbers, each at most 255, read
// the way a formatted scan with "%u.%u.%u.%u" reads them. White space may stand before each
// number, never before a dot; a number may carry one sign; values wrap modulo 2^32; whatever
// follows the fourth number is ignored. The scan is written out here rather than left to the
// run-time, whose handling of white space, overflow and other scripts' digits differs between
// platforms.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "frame/validator.h"
#include "primitives/platform.h"

namespace matchproof {
namespace {

// White space of the scan: the ASCII spaces, the no-break space, and above U+00FF whatever
// the platform classifies as a space. Nothing else below U+0100 counts, U+0085 included.
bool isScanSpace(char16_t c) noexcept {
  if (c < 0x100) return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0;
  return isPlatformWideSpace(c);
}

// Reads up to four dot-separated numbers from `text` (a NUL ends it too). Returns how many
// were converted, or -1 when the text ends before the first one.
int scanDottedQuad(std::u16string_view text, std::array<std::uint32_t, 4>& numbers) noexcept {
  const std::size_t end = std::min(text.size(), text.find(u'\0'));
  std::size_t i = 0;
  int converted = 0;
  for (; converted < 4; ++converted) {
    if (converted > 0) {
      if (i >= end || text[i] != u'.') break;
      ++i;
    }
    while (i < end && isScanSpace(text[i])) ++i;
    if (i >= end) return converted == 0 ? -1 : converted;
    bool negative = false;
    if (text[i] == u'+' || text[i] == u'-') {
      negative = text[i] == u'-';
      ++i;
    }
    const std::size_t digitsStart = i;
    std::uint32_t value = 0;  // unsigned: wraps modulo 2^32 by definition
    while (i < end && isDigit(text[i])) {
      value = value * 10u + static_cast<std::uint32_t>(text[i] - u'0');
      ++i;
    }
    if (i == digitsStart) break;
    numbers[static_cast<std::size_t>(converted)] = negative ? 0u - value : value;
  }
  return converted;
}

}  // namespace

class VIP final : public IRegExValidator {
 public:
  WideString getName() const override { return u"IP Validator"; }
  WideString getGuid() const override { return u"{C7D571BC-6686-4c1c-B33D-51B22E0394F8}"; }
  std::int32_t validate(WideString text) const override {
    std::array<std::uint32_t, 4> numbers{};
    if (scanDottedQuad(text.view(), numbers) != 4) return INVALID;
    for (std::uint32_t number : numbers) {
      if (number > 255) return INVALID;
    }
    return VALID;
  }
};

MATCHPROOF_VALIDATOR(VIP)

}  // namespace matchproof
