// SPDX-License-Identifier: Apache-2.0
// International Bank Account Number: ASCII letters and digits, optionally grouped by spaces or
// dashes, starting with a known country code, exactly as long as that country's IBAN, and
// leaving remainder 1 modulo 97 once the first four characters are moved to the end and every
// letter is written as its two-digit value ('A' = 10 ... 'Z' = 35).
#include "validators/payment/iban.h"

#include <utility>

#include "frame/validator.h"

namespace matchproof {

const IbanLengthTable& ibanLengthTable() {
  // A function-local static: the language guarantees that exactly one thread runs the
  // initialiser and that every other thread waits until the table is complete.
  static const IbanLengthTable table = [] {
    static constexpr std::pair<std::u16string_view, std::int32_t> kLengths[] = {
        {u"NO", 15}, {u"BE", 16}, {u"DK", 18}, {u"FI", 18}, {u"FO", 18}, {u"GL", 18}, {u"NL", 18},
        {u"MK", 19}, {u"SI", 19}, {u"AT", 20}, {u"BA", 20}, {u"EE", 20}, {u"LT", 20}, {u"LU", 20},
        {u"CH", 21}, {u"HR", 21}, {u"LI", 21}, {u"LV", 21}, {u"BG", 22}, {u"DE", 22}, {u"GB", 22},
        {u"IE", 22}, {u"ME", 22}, {u"RS", 22}, {u"GI", 23}, {u"IL", 23}, {u"AD", 24}, {u"CZ", 24},
        {u"ES", 24}, {u"RO", 24}, {u"SA", 24}, {u"SE", 24}, {u"SK", 24}, {u"TN", 24}, {u"PT", 25},
        {u"IS", 26}, {u"TR", 26}, {u"FR", 27}, {u"GR", 27}, {u"IT", 27}, {u"MC", 27}, {u"SM", 27},
        {u"AL", 28}, {u"CY", 28}, {u"HU", 28}, {u"LB", 28}, {u"PL", 28}, {u"MU", 30}, {u"MT", 31},
    };
    IbanLengthTable filled;
    for (const auto& [country, length] : kLengths) filled.insert_or_assign(country, length);
    return filled;
  }();
  return table;
}

class VIBAN final : public IRegExValidator {
 public:
  WideString getName() const override { return u"International Bank Account Number"; }
  WideString getGuid() const override { return u"{9EDD93F2-D899-4d41-8DCE-0DF6ECAE3030}"; }
  std::int32_t validate(WideString text) const override {
    // Keep the letters (upper-cased) and digits; skip spaces and dashes; anything else, other
    // separators included, rejects the candidate. No country's IBAN is longer than 31
    // characters, so a longer one is rejected as soon as it is seen: the length test further
    // down would reject it anyway.
    static constexpr std::size_t kLongest = 31;
    char16_t work[kLongest];
    std::size_t length = 0;
    for (char16_t c : text) {
      if (isDigit(c) || isUpperLetter(asciiUpper(c))) {
        if (length == kLongest) return INVALID;
        work[length++] = asciiUpper(c);
      } else if (c != u' ' && c != u'-') {
        return INVALID;
      }
    }

    const IbanLengthTable& lengths = ibanLengthTable();
    const auto country = lengths.find(std::u16string_view(work, length < 2 ? length : 2));
    if (country == lengths.end()) return INVALID;
    if (length != static_cast<std::size_t>(country->second)) return INVALID;

    // Country code and check digits move to the end; every letter becomes its two-digit value.
    // At most 62 digits, within the string's inline capacity.
    const std::u16string_view iban(work, length);
    WideString digits;
    digits.resize_and_overwrite(2 * length, [iban](char16_t* out, std::size_t) {
      std::size_t n = 0;
      auto expand = [out, &n](std::u16string_view part) {
        for (char16_t c : part) {
          if (c <= u'9') {
            out[n++] = c;
          } else {
            const std::int32_t value = characterValue(c);
            out[n++] = static_cast<char16_t>(u'0' + value / 10);
            out[n++] = static_cast<char16_t>(u'0' + value % 10);
          }
        }
      };
      expand(iban.substr(4));
      expand(iban.substr(0, 4));
      return n;
    });
    return digitStringMod(std::move(digits), 97) == 1 ? VALID : INVALID;
  }
};

MATCHPROOF_VALIDATOR(VIBAN)

}  // namespace matchproof
