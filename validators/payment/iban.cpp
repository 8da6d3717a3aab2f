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
    // separators included, rejects the candidate.
    WideString work;
    work.reserve(text.size());
    for (char16_t c : text) {
      if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) {
        work.push_back(asciiUpper(c));
      } else if (c != u' ' && c != u'-') {
        return INVALID;
      }
    }

    const IbanLengthTable& lengths = ibanLengthTable();
    const auto country = lengths.find(work.substr(0, 2));
    if (country == lengths.end()) return INVALID;
    if (work.size() != static_cast<std::size_t>(country->second)) return INVALID;

    // The longest IBAN has 31 characters, so the expanded string has at most 62 digits.
    WideString digits;
    auto expand = [&digits](std::u16string_view part) {
      for (char16_t c : part) {
        if (c <= u'9') {
          digits.push_back(c);
        } else {
          const int value = c - 55;
          digits.push_back(static_cast<char16_t>(u'0' + value / 10));
          digits.push_back(static_cast<char16_t>(u'0' + value % 10));
        }
      }
    };
    expand(work.substr(4, work.size() - 4));
    expand(work.substr(0, 4));
    return digitStringMod(std::move(digits), 97) == 1 ? VALID : INVALID;
  }
};

MATCHPROOF_VALIDATOR(VIBAN)

}  // namespace matchproof
