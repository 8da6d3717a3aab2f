// SPDX-License-Identifier: Apache-2.0
// IBAN under the current IBAN registry (ISO 13616, registry release 101, 89 countries): the
// country code, two check digits from 02 to 98, and the country's BBAN, whose length and kind
// of character at each place (digit, capital letter, or either) the registry fixes. The whole
// IBAN leaves the remainder 1 modulo 97 once its first four characters move to the end, every
// letter counting as its two-digit value ('A' = 10 ... 'Z' = 35). Where a country's banks
// define public check digits inside the BBAN, those are tested too (the national check of each
// row below). Spaces, dashes and dots between the characters are dropped; lower case counts as
// upper case.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "frame/validator.h"

namespace matchproof {
namespace {

enum NationalCheck : std::uint8_t {
  kNone,
  kBelgium,      // the first ten digits modulo 97 (97 for 0) are the last two
  kCzechSlovak,  // account prefix and number each a multiple of 11 under weights
  kFinland,      // the fourteen digits pass the Luhn test
  kFrance,       // the RIB key: the 23 digits, letters read by the RIB's table, divide by 97
  kHungary,      // two weighted sums (9, 7, 3, 1) of bank code and account are multiples of 10
  kItaly,        // the CIN letter from the 22 characters after it (odd and even tables)
  kMod97,        // the whole BBAN leaves remainder 1 modulo 97 (ISO 7064 MOD 97-10)
  kNorway,       // the eleventh digit is the weighted sum of the ten before it modulo 11
  kPoland,       // the eighth digit of the sort code checks the seven before it
  kSpain,        // the two CCC check digits, of bank and branch, and of the account
};

struct Country {
  std::u16string_view code;
  // The BBAN in the registry's notation: "4!n" four digits, "4!a" four capital letters, "4!c"
  // four letters or digits.
  std::string_view bban;
  NationalCheck check;
};

// The registry, sorted by country code; the comment gives the length of the whole IBAN.
constexpr Country kRegistry[] = {
    {u"AD", "4!n4!n12!c", kNone},           // 24, Andorra
    {u"AE", "3!n16!n", kNone},              // 23, United Arab Emirates
    {u"AL", "8!n16!c", kNone},              // 28, Albania
    {u"AT", "5!n11!n", kNone},              // 20, Austria
    {u"AZ", "4!a20!c", kNone},              // 28, Azerbaijan
    {u"BA", "3!n3!n8!n2!n", kMod97},        // 20, Bosnia and Herzegovina
    {u"BE", "3!n7!n2!n", kBelgium},         // 16, Belgium
    {u"BG", "4!a4!n2!n8!c", kNone},         // 22, Bulgaria
    {u"BH", "4!a14!c", kNone},              // 22, Bahrain
    {u"BI", "5!n5!n11!n2!n", kNone},        // 27, Burundi
    {u"BR", "8!n5!n10!n1!a1!c", kNone},     // 29, Brazil
    {u"BY", "4!c4!n16!c", kNone},           // 28, Belarus
    {u"CH", "5!n12!c", kNone},              // 21, Switzerland
    {u"CR", "4!n14!n", kNone},              // 22, Costa Rica
    {u"CY", "3!n5!n16!c", kNone},           // 28, Cyprus
    {u"CZ", "4!n16!n", kCzechSlovak},       // 24, Czechia
    {u"DE", "8!n10!n", kNone},              // 22, Germany
    {u"DJ", "5!n5!n11!n2!n", kNone},        // 27, Djibouti
    {u"DK", "4!n9!n1!n", kNone},            // 18, Denmark
    {u"DO", "4!c20!n", kNone},              // 28, Dominican Republic
    {u"EE", "2!n14!n", kNone},              // 20, Estonia
    {u"EG", "4!n4!n17!n", kNone},           // 29, Egypt
    {u"ES", "4!n4!n1!n1!n10!n", kSpain},    // 24, Spain
    {u"FI", "3!n11!n", kFinland},           // 18, Finland
    {u"FK", "2!a12!n", kNone},              // 18, Falkland Islands
    {u"FO", "4!n9!n1!n", kNone},            // 18, Faroe Islands
    {u"FR", "5!n5!n11!c2!n", kFrance},      // 27, France
    {u"GB", "4!a6!n8!n", kNone},            // 22, United Kingdom
    {u"GE", "2!a16!n", kNone},              // 22, Georgia
    {u"GI", "4!a15!c", kNone},              // 23, Gibraltar
    {u"GL", "4!n9!n1!n", kNone},            // 18, Greenland
    {u"GR", "3!n4!n16!c", kNone},           // 27, Greece
    {u"GT", "4!c20!c", kNone},              // 28, Guatemala
    {u"HN", "4!a20!n", kNone},              // 28, Honduras
    {u"HR", "7!n10!n", kNone},              // 21, Croatia
    {u"HU", "3!n4!n1!n15!n1!n", kHungary},  // 28, Hungary
    {u"IE", "4!a6!n8!n", kNone},            // 22, Ireland
    {u"IL", "3!n3!n13!n", kNone},           // 23, Israel
    {u"IQ", "4!a3!n12!n", kNone},           // 23, Iraq
    {u"IS", "4!n2!n6!n10!n", kNone},        // 26, Iceland
    {u"IT", "1!a5!n5!n12!c", kItaly},       // 27, Italy
    {u"JO", "4!a4!n18!c", kNone},           // 30, Jordan
    {u"KW", "4!a22!c", kNone},              // 30, Kuwait
    {u"KZ", "3!n13!c", kNone},              // 20, Kazakhstan
    {u"LB", "4!n20!c", kNone},              // 28, Lebanon
    {u"LC", "4!a24!c", kNone},              // 32, Saint Lucia
    {u"LI", "5!n12!c", kNone},              // 21, Liechtenstein
    {u"LT", "5!n11!n", kNone},              // 20, Lithuania
    {u"LU", "3!n13!c", kNone},              // 20, Luxembourg
    {u"LV", "4!a13!c", kNone},              // 21, Latvia
    {u"LY", "3!n3!n15!n", kNone},           // 25, Libya
    {u"MC", "5!n5!n11!c2!n", kFrance},      // 27, Monaco
    {u"MD", "2!c18!c", kNone},              // 24, Moldova
    {u"ME", "3!n13!n2!n", kMod97},          // 22, Montenegro
    {u"MK", "3!n10!c2!n", kMod97},          // 19, North Macedonia
    {u"MN", "4!n12!n", kNone},              // 20, Mongolia
    {u"MR", "5!n5!n11!n2!n", kNone},        // 27, Mauritania
    {u"MT", "4!a5!n18!c", kNone},           // 31, Malta
    {u"MU", "4!a2!n2!n12!n3!n3!a", kNone},  // 30, Mauritius
    {u"NI", "4!a20!n", kNone},              // 28, Nicaragua
    {u"NL", "4!a10!n", kNone},              // 18, Netherlands
    {u"NO", "4!n6!n1!n", kNorway},          // 15, Norway
    {u"OM", "3!n16!c", kNone},              // 23, Oman
    {u"PK", "4!a16!c", kNone},              // 24, Pakistan
    {u"PL", "8!n16!n", kPoland},            // 28, Poland
    {u"PS", "4!a21!c", kNone},              // 29, Palestine
    {u"PT", "4!n4!n11!n2!n", kMod97},       // 25, Portugal
    {u"QA", "4!a21!c", kNone},              // 29, Qatar
    {u"RO", "4!a16!c", kNone},              // 24, Romania
    {u"RS", "3!n13!n2!n", kMod97},          // 22, Serbia
    {u"RU", "9!n5!n15!c", kNone},           // 33, Russian Federation
    {u"SA", "2!n18!c", kNone},              // 24, Saudi Arabia
    {u"SC", "4!a2!n2!n16!n3!a", kNone},     // 31, Seychelles
    {u"SD", "2!n12!n", kNone},              // 18, Sudan
    {u"SE", "3!n16!n1!n", kNone},           // 24, Sweden
    {u"SI", "5!n8!n2!n", kMod97},           // 19, Slovenia
    {u"SK", "4!n6!n10!n", kCzechSlovak},    // 24, Slovakia
    {u"SM", "1!a5!n5!n12!c", kItaly},       // 27, San Marino
    {u"SO", "4!n3!n12!n", kNone},           // 23, Somalia
    {u"ST", "4!n4!n11!n2!n", kNone},        // 25, Sao Tome and Principe
    {u"SV", "4!a20!n", kNone},              // 28, El Salvador
    {u"TL", "3!n14!n2!n", kNone},           // 23, Timor-Leste
    {u"TN", "2!n3!n13!n2!n", kNone},        // 24, Tunisia
    {u"TR", "5!n1!n16!c", kNone},           // 26, Turkiye
    {u"UA", "6!n19!c", kNone},              // 29, Ukraine
    {u"VA", "3!n15!n", kNone},              // 22, Holy See
    {u"VG", "4!a16!n", kNone},              // 24, Virgin Islands (British)
    {u"XK", "4!n10!n2!n", kNone},           // 20, Kosovo
    {u"YE", "4!a4!n18!c", kNone},           // 30, Yemen
};

constexpr bool byCode(const Country& a, const Country& b) noexcept {
  return a.code < b.code;
}
static_assert(std::is_sorted(std::begin(kRegistry), std::end(kRegistry), byCode));

// The number of characters a BBAN structure describes.
constexpr std::size_t bbanLength(std::string_view structure) noexcept {
  std::size_t total = 0;
  std::size_t count = 0;
  for (char c : structure) {
    if (c >= '0' && c <= '9') {
      count = count * 10 + static_cast<std::size_t>(c - '0');
    } else if (c != '!') {
      total += count;
      count = 0;
    }
  }
  return total;
}

constexpr std::size_t kLongest = [] {
  std::size_t longest = 0;
  for (const Country& country : kRegistry)
    longest = std::max(longest, 4 + bbanLength(country.bban));
  return longest;
}();

// Whether every character of `bban` (digits and capitals only) is of the kind its place needs.
bool fitsStructure(std::u16string_view bban, std::string_view structure) noexcept {
  std::size_t at = 0;
  std::size_t count = 0;
  for (char c : structure) {
    if (c >= '0' && c <= '9') {
      count = count * 10 + static_cast<std::size_t>(c - '0');
    } else if (c != '!') {
      for (; count > 0; --count, ++at) {
        if (c == 'n' && !isDigit(bban[at])) return false;
        if (c == 'a' && !isUpperLetter(bban[at])) return false;
      }
    }
  }
  return at == bban.size();
}

// Continues `remainder` modulo 97 over `text`, a digit adding one decimal place and a letter
// two (its value 10..35).
std::int32_t mod97(std::int32_t remainder, std::u16string_view text) noexcept {
  for (char16_t c : text) {
    remainder = isDigit(c) ? (remainder * 10 + (c - u'0')) % 97
                           : (remainder * 100 + characterValue(c)) % 97;
  }
  return remainder;
}

std::int32_t digit(std::u16string_view text, std::size_t at) noexcept {
  return text[at] - u'0';
}

std::int32_t weighted(std::u16string_view digits, std::span<const std::int32_t> weights) noexcept {
  return static_cast<std::int32_t>(weightedDigitSum(digits, weights));
}

// A Spanish CCC check digit: the weighted sum modulo 11, 11 minus it, 10 and 11 written 1 and 0.
std::int32_t spanishCheck(std::u16string_view ten) noexcept {
  static constexpr std::int32_t kWeights[] = {1, 2, 4, 8, 5, 10, 9, 7, 3, 6};
  const std::int32_t r = weighted(ten, kWeights) % 11;
  return r < 2 ? r : 11 - r;
}

bool nationalCheckPasses(NationalCheck check, std::u16string_view b) noexcept {
  switch (check) {
    case kNone:
      return true;
    case kBelgium: {
      const auto r = static_cast<std::int32_t>(decimalValue(b.substr(0, 10)) % 97);
      return digitField(b, 10, 2) == (r == 0 ? 97 : r);
    }
    case kCzechSlovak: {
      static constexpr std::int32_t kPrefix[] = {10, 5, 8, 4, 2, 1};
      static constexpr std::int32_t kNumber[] = {6, 3, 7, 9, 10, 5, 8, 4, 2, 1};
      return weighted(b.substr(4, 6), kPrefix) % 11 == 0 &&
             weighted(b.substr(10, 10), kNumber) % 11 == 0;
    }
    case kFinland:
      return luhnSum(b) % 10 == 0;
    case kFrance: {
      // Letters count as digits: A-I and J-R are 1-9, S-Z are 2-9.
      std::int32_t r = 0;
      for (char16_t c : b) {
        const std::int32_t i = c - u'A';
        const std::int32_t value = isDigit(c) ? c - u'0' : i < 9 ? i + 1 : i < 18 ? i - 8 : i - 16;
        r = (r * 10 + value) % 97;
      }
      return r == 0;
    }
    case kHungary: {
      static constexpr std::int32_t kWeights[] = {9, 7, 3, 1, 9, 7, 3, 1, 9, 7, 3, 1, 9, 7, 3, 1};
      return weighted(b.substr(0, 8), kWeights) % 10 == 0 &&
             weighted(b.substr(8, 16), kWeights) % 10 == 0;
    }
    case kItaly: {
      // Characters in odd places (the first, third, ...) count by the odd table, the others by
      // their value; a digit counts as the letter of its place in the alphabet ('0' as 'A').
      static constexpr std::int32_t kOdd[26] = {1,  0,  5, 7, 9, 13, 15, 17, 19, 21, 2,  4,  18,
                                                20, 11, 3, 6, 8, 12, 14, 16, 10, 22, 25, 24, 23};
      std::int32_t sum = 0;
      for (std::size_t i = 1; i < b.size(); ++i) {
        const std::int32_t k = isDigit(b[i]) ? b[i] - u'0' : b[i] - u'A';
        sum += i % 2 == 1 ? kOdd[k] : k;
      }
      return b[0] == u'A' + sum % 26;
    }
    case kMod97:
      return mod97(0, b) == 1;
    case kNorway: {
      static constexpr std::int32_t kWeights[] = {6, 7, 8, 9, 4, 5, 6, 7, 8, 9};
      return weighted(b.substr(0, 10), kWeights) % 11 == digit(b, 10);
    }
    case kPoland: {
      static constexpr std::int32_t kWeights[] = {3, 9, 7, 1, 3, 9, 7};
      return mod10CheckDigit(weighted(b.substr(0, 7), kWeights)) == digit(b, 7);
    }
    case kSpain: {
      // The first check digit covers bank and branch written as ten digits with two zeros in
      // front (which count nothing), the second the ten digits of the account.
      char16_t bankBranch[10] = {u'0', u'0'};
      std::copy_n(b.begin(), 8, bankBranch + 2);
      return digit(b, 8) == spanishCheck({bankBranch, 10}) &&
             digit(b, 9) == spanishCheck(b.substr(10, 10));
    }
  }
  return false;
}

}  // namespace

class VIBANRegistry final : public IRegExValidator {
 public:
  WideString getName() const override { return u"IBAN (current registry)"; }
  WideString getGuid() const override { return u"{987B54DF-AACE-4CD7-A446-4E81E794062E}"; }
  std::int32_t validate(WideString text) const override {
    char16_t work[kLongest];
    std::size_t length = 0;
    for (char16_t c : text) {
      if (isDigit(c) || isUpperLetter(asciiUpper(c))) {
        if (length == kLongest) return INVALID;
        work[length++] = asciiUpper(c);
      } else if (c != u' ' && c != u'-' && c != u'.') {
        return INVALID;
      }
    }
    if (length < 4) return INVALID;
    const std::u16string_view iban(work, length);

    const Country wanted{iban.substr(0, 2), {}, kNone};
    const Country* country =
        std::lower_bound(std::begin(kRegistry), std::end(kRegistry), wanted, byCode);
    if (country == std::end(kRegistry) || country->code != wanted.code) return INVALID;
    if (length != 4 + bbanLength(country->bban)) return INVALID;

    if (!isDigit(iban[2]) || !isDigit(iban[3])) return INVALID;
    const std::int32_t checkDigits = digitField(iban, 2, 2);
    if (checkDigits < 2 || checkDigits > 98) return INVALID;
    const std::u16string_view bban = iban.substr(4);
    if (!fitsStructure(bban, country->bban)) return INVALID;
    if (mod97(mod97(0, bban), iban.substr(0, 4)) != 1) return INVALID;
    return nationalCheckPasses(country->check, bban) ? VALID : INVALID;
  }
};

MATCHPROOF_VALIDATOR(VIBANRegistry)

}  // namespace matchproof
