// SPDX-License-Identifier: Apache-2.0
#include "bench/corpus.h"

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <utility>

#include "frame/registry.h"

namespace matchproof::bench {
namespace {

// Builds the benchmark corpora from one generator function per alias, each writing a number with
// its check character computed and, for many, optional separators. generateCorpus looks the
// generator up by alias, seeds one Rng from the seed and the GUID, then alternates generator and
// mutate calls and shuffles the result. That Rng is the state shared by a whole run, so an added,
// dropped or reordered draw changes what follows it. The arithmetic rests on small helpers, among
// them val, weighted and luhnDigit, which expect digits and capital letters without separators;
// grouping therefore comes after the check character.
class Rng : public SplitMix64 {
 public:
  using SplitMix64::SplitMix64;
  // `n` must be positive: zero would divide by zero, and a negative value would turn into a huge
  // unsigned divisor. The result lies in 0..n-1.
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
  // Both ends are included, hence the + 1: range(1, 12) draws below(12), 0..11, and shifts it to
  // 1..12.
  int range(int lo, int hi) { return lo + below(hi - lo + 1); }
  bool chance(int percent) { return below(100) < percent; }
  char digit() { return static_cast<char>('0' + below(10)); }
  char letter() { return static_cast<char>('A' + below(26)); }
  // Leading zeros are kept, which is why numbers are built as text. A count of zero or less gives
  // an empty string and draws nothing.
  std::string digits(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(digit());
    return s;
  }
  template <typename T, std::size_t N>
  const T& pick(const std::array<T, N>& items) {
    return items[static_cast<std::size_t>(below(static_cast<int>(N)))];
  }
};

// Digits map to 0..9 and capitals to 10..35: 'A' is 65, less 55 is 10. Other characters have no
// meaningful value here.
int val(char c) {
  return c <= '9' ? c - '0' : c - 55;
}
// Holds for 0..9 only; 10 would give ':', so callers reduce the value or redraw before they get
// here.
char dig(int v) {
  return static_cast<char>('0' + v);
}
// Keeps the last two decimal digits and pads with a zero: 7 becomes "07".
std::string two(int v) {
  return {dig(v / 10 % 10), dig(v % 10)};
}

// Splits `s` into groups of the given sizes (the last group takes the rest) joined by `sep`.
std::string group(const std::string& s, std::initializer_list<int> sizes, std::string_view sep) {
  std::string out;
  std::size_t at = 0;
  for (int size : sizes) {
    // A text that ends early stops the loop before a separator is added, so a size list may be
    // longer than needed: 16 digits with {4, 4, 4, 4, 3} end cleanly after the fourth group.
    if (at >= s.size()) break;
    if (at > 0) out += sep;
    out += s.substr(at, static_cast<std::size_t>(size));
    // `at` may pass the end when the last group is short, as substr clamps the length; the test
    // after the loop then adds nothing.
    at += static_cast<std::size_t>(size);
  }
  if (at < s.size()) {
    if (at > 0) out += sep;
    out += s.substr(at);
  }
  return out;
}

// Returns a view, not a copy: the literals live for the whole program, but a caller's own `other`
// must outlive the result. No separator, a space and `other` are equally likely.
std::string_view separator(Rng& rng, std::string_view other = "-") {
  const int r = rng.below(3);
  return r == 0 ? "" : r == 1 ? " " : other;
}

// The Luhn check digit that completes `payload`.
char luhnDigit(const std::string& payload) {
  // For "1234" the sum from the right is 8 + 3 + 4 + 1 = 16, so the check digit is 4. The payload
  // must be digits only; letters have to be expanded first, as isin does.
  int sum = 0;
  bool doubled = true;  // the check digit will stand rightmost, undoubled
  for (auto it = payload.rbegin(); it != payload.rend(); ++it, doubled = !doubled) {
    int v = *it - '0';
    if (doubled) v = v * 2 > 9 ? v * 2 - 9 : v * 2;
    sum += v;
  }
  // The outer % 10 turns the 10 that a sum divisible by ten gives into 0.
  return dig((10 - sum % 10) % 10);
}

// `s` needs at least as many characters as there are weights, since the index is not checked;
// characters beyond the last weight are ignored. Letters count with their val, so A weighs in as
// 10.
int weighted(const std::string& s, std::initializer_list<int> weights) {
  int sum = 0;
  std::size_t i = 0;
  for (int w : weights) sum += val(s[i++]) * w;
  return sum;
}

std::string cardNumber(Rng& rng) {
  static constexpr std::array<std::string_view, 6> kPrefixes = {"4",  "51",   "53",
                                                                "55", "2221", "6011"};
  std::string pan(rng.pick(kPrefixes));
  // Filling up to 15 digits makes the card 16 digits long with its check digit, whatever the
  // length of the prefix.
  pan += rng.digits(15 - static_cast<int>(pan.size()));
  return pan + luhnDigit(pan);
}

// Birth dates from 1940 to 2009, with real day counts.
struct Date {
  int year, month, day;
};
Date birthDate(Rng& rng, int from = 1940, int to = 2009) {
  // February is fixed at 28 days, so 29 February never comes up and the year needs no leap test.
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // A braced list is evaluated from left to right, so the year is drawn before the month; the day
  // has to wait because its limit depends on the month.
  Date d{rng.range(from, to), rng.range(1, 12), 0};
  d.day = rng.range(1, kDays[d.month - 1]);
  return d;
}

using Generator = std::function<std::string(Rng&)>;

std::string luhn10(Rng& rng) {
  if (rng.chance(15)) {  // 15-digit cards, written 4-6-5
    // 2 + 12 digits and the check digit make the 15.
    std::string pan = "37" + rng.digits(12);
    return group(pan + luhnDigit(pan), {4, 6, 5}, separator(rng));
  }
  return group(cardNumber(rng), {4, 4, 4, 4}, separator(rng));
}

std::string rtn(Rng& rng) {
  // Federal reserve routing symbol 01..12 or thrift 21..32, then six digits and the check.
  std::string s = two(rng.chance(80) ? rng.range(1, 12) : rng.range(21, 32)) + rng.digits(6);
  // Example: 01100001 gives 7 + 1 + 7 = 15, and the check digit 5 brings the sum to the next
  // multiple of ten.
  const int sum = weighted(s, {3, 7, 1, 3, 7, 1, 3, 7});
  return s + dig((10 - sum % 10) % 10);
}

// Returns nine bare digits; the callers add separators, since the local `group` hides the function
// of that name in here. `issuedTable` selects the narrower set of areas and groups.
std::string ssnDigits(Rng& rng, bool issuedTable) {
  int area;
  std::string group;
  if (issuedTable) {
    // Issued areas, and a group of the first class to be issued (odd, below 10), which every
    // issued area has reached.
    do area = rng.range(1, 772);
    while (area == 666 || (area >= 734 && area <= 749));
    // Gives 01, 03, 05 or 07.
    group = two(2 * rng.range(0, 3) + 1);
  } else {
    do area = rng.range(1, 899);
    while (area == 666);
    group = two(rng.range(1, 99));
  }
  std::string serial;
  do serial = rng.digits(4);
  while (serial == "0000");
  // Adding 1000 and dropping the first character pads the area to three digits: 7 becomes 1007,
  // then "007".
  return std::to_string(1000 + area).substr(1) + group + serial;
}

std::string ssn(Rng& rng) {
  return group(ssnDigits(rng, true), {3, 2, 4}, separator(rng));
}
std::string ssnRandomization(Rng& rng) {
  return group(ssnDigits(rng, false), {3, 2, 4}, separator(rng));
}

std::string cusip(Rng& rng) {
  std::string s = rng.digits(3);
  for (int i = 0; i < 3; ++i) s.push_back(rng.chance(30) ? rng.letter() : rng.digit());
  s += rng.chance(50) ? "10" : std::string{rng.letter(), rng.digit()};
  int sum = 0;
  for (int p = 7; p >= 0; --p) {
    // Every second character is doubled, then the decimal digits of the value are added up: Z in
    // such a place is 35, doubled 70, and adds 7. A value never exceeds 70, so two digits are
    // enough.
    int v = val(s[static_cast<std::size_t>(p)]);
    if (p % 2 == 1) v *= 2;
    sum += v % 10 + v / 10;
  }
  return s + dig((10 - sum % 10) % 10);
}

std::string tfn(Rng& rng) {
  for (;;) {
    std::string s = rng.digits(8);
    const int sum = weighted(s, {1, 4, 3, 7, 5, 8, 6, 9});
    // 10 is its own inverse modulo 11: the ninth digit d needs 10 d = -sum (mod 11).
    const int d = (11 - sum % 11) % 11 * 10 % 11;
    // A remainder of 10 has no single digit, so the whole number is drawn again. A remainder of 3
    // works: (11 - 3) * 10 = 80, which is 3 modulo 11, and 3 + 10 * 3 = 33 divides by 11.
    if (d == 10) continue;
    return group(s + dig(d), {3, 3, 3}, separator(rng));
  }
}

std::string sedol(Rng& rng) {
  static constexpr std::string_view kConsonants = "BCDFGHJKLMNPQRSTVWXYZ";
  std::string s;
  // Half the numbers are all digits; the others start with a consonant. Vowels never appear.
  if (rng.chance(50)) {
    s = rng.digits(6);
  } else {
    s.push_back(kConsonants[static_cast<std::size_t>(rng.below(21))]);
    for (int i = 0; i < 5; ++i)
      s.push_back(rng.chance(40) ? kConsonants[static_cast<std::size_t>(rng.below(21))]
                                 : rng.digit());
  }
  const int sum = weighted(s, {1, 3, 1, 7, 3, 9});
  return s + dig((10 - sum % 10) % 10);
}

std::string isin(Rng& rng) {
  static constexpr std::array<std::string_view, 8> kCountries = {"US", "GB", "DE", "FR",
                                                                 "CH", "JP", "NL", "CA"};
  std::string s(rng.pick(kCountries));
  for (int i = 0; i < 9; ++i) s.push_back(rng.chance(15) ? rng.letter() : rng.digit());
  std::string expanded;
  // Each letter becomes two digits before the Luhn sum, US turning into 3028. The doubling
  // therefore follows the expanded text, not the positions in `s`.
  for (char c : s) expanded += c <= '9' ? std::string(1, c) : std::to_string(val(c));
  return s + luhnDigit(expanded);
}

std::string isrId(Rng& rng) {
  std::string s = rng.digits(8);
  int sum = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    // Doubles every second digit from the left. With eight digits these are the same places
    // luhnDigit doubles from the right.
    int v = (s[i] - '0') * (i % 2 == 0 ? 1 : 2);
    sum += v > 9 ? v - 9 : v;
  }
  return s + dig((10 - sum % 10) % 10);
}

std::string npi(Rng& rng) {
  std::string s = std::string(1, rng.chance(50) ? '1' : '2') + rng.digits(8);
  // The check digit completes the Luhn sum of 80840 followed by the ten digits.
  const std::string full = "80840" + s;
  // The 80840 enters the sum only and is not part of the returned number.
  return s + luhnDigit(full);
}

std::string lrc(Rng& rng) {
  for (;;) {
    std::string track;
    const std::string pan = cardNumber(rng);
    const std::string expiry = two(rng.range(25, 35)) + two(rng.range(1, 12));
    if (rng.chance(50)) {  // track 2
      track = ";" + pan + "=" + expiry + "101" + rng.digits(rng.range(5, 8)) + "?";
    } else {  // track 1
      static constexpr std::array<std::string_view, 4> kNames = {"DOE/JOHN", "SMITH/ANNA",
                                                                 "MULLER/KARL", "ROSSI/LUCA"};
      track = "%B" + pan + "^" + std::string(rng.pick(kNames)) + "^" + expiry + "101" +
              rng.digits(rng.range(6, 10)) + "?";
    }
    char check = 0;
    // The check character is the XOR of the whole track, its start and end marks included. ASCII
    // input keeps it below 128, but it may be a control character.
    for (char c : track) check = static_cast<char>(check ^ c);
    // A NUL would end the text early and a line break would split a corpus file.
    if (check == '\0' || check == '\n' || check == '\r') continue;
    return track + check;
  }
}

// 23 letters, indexed by a number modulo 23: 12345678 leaves 14, which is Z. dni and sdni share
// the table, so its order must not change.
constexpr std::string_view kSpanishLetters = "TRWAGMYFPDXBNJZSQVHLCKE";

std::string dni(Rng& rng) {
  const std::string s = rng.digits(8);
  const char letter = kSpanishLetters[static_cast<std::size_t>(std::stoi(s) % 23)];
  return s + (rng.chance(30) ? "-" : "") + letter;
}

std::string juki(Rng& rng) {
  const std::string s = rng.digits(10);
  // Lies in 1..11 before the next line; remainders 1 and 0 give 10 and 11, which both become 0.
  int check = 11 - weighted(s, {5, 4, 3, 2, 7, 6, 5, 4, 3, 2}) % 11;
  if (check > 9) check = 0;
  return s + dig(check);
}

std::string iban(Rng& rng) {
  struct Country {
    std::string_view code;
    std::string_view pattern;  // n: digit, a: letter, c: letter or digit
  };
  static constexpr std::array<Country, 10> kCountries = {{
      {"DE", "nnnnnnnnnnnnnnnnnn"},
      {"GB", "aaaannnnnnnnnnnnnn"},
      {"FR", "nnnnnnnnnncccccccccccnn"},
      {"NL", "aaaannnnnnnnnn"},
      {"ES", "nnnnnnnnnnnnnnnnnnnn"},
      {"IT", "annnnnnnnnncccccccccccc"},
      {"BE", "nnnnnnnnnnnn"},
      {"CH", "nnnnncccccccccccc"},
      {"PL", "nnnnnnnnnnnnnnnnnnnnnnnn"},
      {"NO", "nnnnnnnnnnn"},
  }};
  const Country& country = rng.pick(kCountries);
  // The account part is drawn freely from the pattern; no national check digit inside it is
  // computed.
  std::string bban;
  for (char p : country.pattern)
    bban.push_back(p == 'n'                     ? rng.digit()
                   : p == 'a' || rng.chance(30) ? rng.letter()
                                                : rng.digit());
  // The check digits make the rearranged number, country code and check digits at its end,
  // leave 1 modulo 97: they are 98 minus the remainder with "00" in their place.
  int remainder = 0;
  for (char c : bban + std::string(country.code) + "00") {
    const int v = val(c);
    // A letter stands for two digits and so shifts the remainder by 100, a digit by 10. Reducing
    // at each step keeps the value below 10000 however long the number is. From 0, "GB00" runs 16,
    // 59, 8, 80, which would give the check digits 18.
    remainder = (v > 9 ? remainder * 100 + v : remainder * 10 + v) % 97;
  }
  const std::string full = std::string(country.code) + two(98 - remainder) + bban;
  // The eight groups cover the longest pattern here; shorter numbers end inside the list.
  return rng.chance(60) ? group(full, {4, 4, 4, 4, 4, 4, 4, 4}, " ") : full;
}

std::string ip(Rng& rng) {
  auto octet = [&rng] {
    // Three in ten octets have one digit, two in ten have two and the rest three, so short forms
    // are far more common than in a uniform draw over 0..255. No octet has a leading zero.
    const int r = rng.below(10);
    return std::to_string(r < 3   ? rng.range(0, 9)
                          : r < 5 ? rng.range(10, 99)
                                  : rng.range(100, 255));
  };
  return octet() + "." + octet() + "." + octet() + "." + octet();
}

std::string chnid(Rng& rng) {
  static constexpr std::array<std::string_view, 12> kRegions = {
      "110101", "120102", "130104", "310104", "320102", "330106",
      "370102", "410105", "440103", "440305", "510104", "610113"};
  const Date d = birthDate(rng);
  const std::string s = std::string(rng.pick(kRegions)) + std::to_string(d.year) + two(d.month) +
                        two(d.day) + rng.digits(3);
  const int sum = weighted(s, {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2});
  // The remainder indexes the table directly: 0 gives '1', 2 gives 'X'. The 17 weights match 6
  // region, 8 date and 3 serial digits.
  return s + "10X98765432"[sum % 11];
}

std::string csin(Rng& rng) {
  const std::string s = std::string(1, dig(rng.range(1, 7))) + rng.digits(7);
  return group(s + luhnDigit(s), {3, 3, 3}, separator(rng));
}

std::string hkid(Rng& rng) {
  std::string letters(1, rng.letter());
  if (rng.chance(10)) letters.push_back(rng.letter());
  const std::string digits = rng.digits(6);
  const std::string body = letters + digits;
  // Length with the check character. The weights fall from n to 2, so they adapt to one or two
  // leading letters.
  const std::size_t n = body.size() + 1;
  int sum = 0;
  for (std::size_t p = 1; p < n; ++p) {
    const char c = body[p - 1];
    // Letters count 1..11 and then start over, K being 11 and L 1 again, which is enough for a sum
    // taken modulo 11.
    const int v = c >= 'A' ? (c - 'A') % 11 + 1 : c - '0';
    sum += v * static_cast<int>(n + 1 - p);
  }
  // A123456 sums to 85, remainder 8, so the check is 3; 'A' stands for 10.
  const char check = "0123456789A"[(11 - sum % 11) % 11];
  return rng.chance(60) ? body + "(" + check + ")" : body + check;
}

std::string insee(Rng& rng) {
  const Date d = birthDate(rng);
  std::string department;
  const int r = rng.below(20);
  if (r == 0)
    department = "2A";
  else if (r == 1)
    department = "2B";
  else
    department = two(rng.range(1, 95));
  const std::string s = std::string(1, rng.chance(50) ? '1' : '2') + two(d.year % 100) +
                        two(d.month) + department + rng.digits(3) + rng.digits(3);
  // The key needs a plain number, so a copy has the two characters after sex, year and month
  // replaced for 2A and 2B; the written form keeps the letter. The key lies in 1..97.
  std::string numeric = s;
  if (department == "2A") numeric.replace(5, 2, "19");
  if (department == "2B") numeric.replace(5, 2, "18");
  const int key = 97 - static_cast<int>(std::stoll(numeric) % 97);
  const std::string full = s + two(key);
  return rng.chance(60) ? group(full, {1, 2, 2, 2, 3, 3, 2}, " ") : full;
}

std::string krrn(Rng& rng) {
  for (;;) {
    const Date d = birthDate(rng, 1940, 2015);
    // The digit carries the century that the two-digit year loses: 1 or 2 before 2000, 3 or 4 from
    // then on.
    const char centuryDigit =
        d.year < 2000 ? (rng.chance(50) ? '1' : '2') : (rng.chance(50) ? '3' : '4');
    const std::string s =
        two(d.year % 100) + two(d.month) + two(d.day) + centuryDigit + rng.digits(5);
    const int check = 11 - weighted(s, {2, 3, 4, 5, 6, 7, 8, 9, 2, 3, 4, 5}) % 11;
    if (check > 9) continue;  // no digit matches 10 or 11
    return s.substr(0, 6) + (rng.chance(80) ? "-" : "") + s.substr(6) + dig(check);
  }
}

std::string mclabe(Rng& rng) {
  static constexpr std::array<std::string_view, 6> kBanks = {"002", "012", "014",
                                                             "021", "030", "072"};
  const std::string s = std::string(rng.pick(kBanks)) + rng.digits(3) + rng.digits(11);
  static constexpr int kWeights[] = {3, 7, 1};
  int sum = 0;
  // Each product is reduced to its last digit before it is added; the check digit depends only on
  // the sum modulo ten.
  for (std::size_t i = 0; i < 17; ++i) sum += (s[i] - '0') * kWeights[i % 3] % 10;
  const std::string full = s + dig((10 - sum % 10) % 10);
  return rng.chance(50) ? group(full, {3, 3, 11, 1}, " ") : full;
}

std::string sofinummer(Rng& rng) {
  for (;;) {
    const std::string s = rng.digits(8);
    // The check digit is the remainder itself, not its complement, so 10 has to be redrawn.
    const int check = weighted(s, {9, 8, 7, 6, 5, 4, 3, 2}) % 11;
    if (check == 10) continue;
    const std::string full = s + dig(check);
    return rng.chance(40) ? group(full, {4, 2, 3}, ".") : full;
  }
}

std::string pesel(Rng& rng) {
  const Date d = birthDate(rng, 1940, 2015);
  // Births from 2000 on add 20 to the month: March 2005 is written 0523.
  const int month = d.month + (d.year >= 2000 ? 20 : 0);
  const std::string s = two(d.year % 100) + two(month) + two(d.day) + rng.digits(4);
  const int sum = weighted(s, {1, 3, 7, 9, 1, 3, 7, 9, 1, 3});
  return s + dig((10 - sum % 10) % 10);
}

std::string pid(Rng& rng) {
  const std::string series = {rng.letter(), rng.letter(), rng.letter()};
  const std::string number = rng.digits(5);
  // The "0" holds the place of the check digit, with weight 0, so the weights line up with the
  // finished number. ABA and 00000 sum to 70 + 33 + 10 = 113, giving ABA300000.
  const std::string valued = series + "0" + number;
  const int sum = weighted(valued, {7, 3, 1, 0, 7, 3, 1, 7, 3});
  const std::string full = series + dig(sum % 10) + number;
  return rng.chance(40) ? series + " " + full.substr(3) : full;
}

std::string pnip(Rng& rng) {
  for (;;) {
    const std::string s = rng.digits(9);
    const int check = weighted(s, {6, 5, 7, 2, 3, 4, 5, 6, 7}) % 11;
    if (check == 10) continue;
    const std::string full = s + dig(check);
    return rng.chance(50) ? group(full, {3, 3, 2, 2}, "-") : full;
  }
}

std::string regon(Rng& rng) {
  if (rng.chance(25)) {
    const std::string s = rng.digits(13);
    // The final % 10 folds a remainder of 10 into 0, so no redraw is needed here, unlike in pnip.
    const int check = weighted(s, {2, 4, 8, 5, 0, 9, 7, 3, 6, 1, 2, 4, 8}) % 11 % 10;
    return s + dig(check);
  }
  const std::string s = rng.digits(8);
  return s + dig(weighted(s, {8, 9, 2, 3, 4, 5, 6, 7}) % 11 % 10);
}

std::string sdni(Rng& rng) {
  if (rng.chance(25)) {
    // A leading control letter stands for its position in the table, in front of 7 digits.
    static constexpr std::array<char, 3> kLeading = {'X', 'Y', 'Z'};
    const char lead = rng.pick(kLeading);
    const std::string digits = rng.digits(7);
    const long long number = std::stoll(std::to_string(kSpanishLetters.find(lead)) + digits);
    return std::string(1, lead) + digits + kSpanishLetters[static_cast<std::size_t>(number % 23)];
  }
  const std::string s = rng.digits(8);
  return s + (rng.chance(30) ? "-" : "") +
         kSpanishLetters[static_cast<std::size_t>(std::stoi(s) % 23)];
}

std::string snric(Rng& rng) {
  static constexpr std::array<char, 4> kPrefixes = {'S', 'T', 'F', 'G'};
  const char prefix = rng.pick(kPrefixes);
  const std::string s = rng.digits(7);
  int sum = weighted(s, {2, 7, 6, 5, 4, 3, 2});
  // The prefix enters the check twice: T and G shift the sum by 4, and the pair S/T or F/G picks
  // the letter table. S1234567 sums to 106, remainder 7, letter D.
  if (prefix == 'T' || prefix == 'G') sum += 4;
  const std::string_view table = prefix == 'S' || prefix == 'T' ? "JZIHGFEDCBA" : "XWUTRQPNMLK";
  return std::string(1, prefix) + s + table[static_cast<std::size_t>(sum % 11)];
}

std::string tid(Rng& rng) {
  const std::string s = std::string(1, dig(rng.range(1, 9))) + rng.digits(8);
  int odd = 0, even = 0;
  for (std::size_t i = 0; i < 9; ++i) (i % 2 == 0 ? odd : even) += s[i] - '0';
  // The difference can be negative, and % keeps the sign in C++: 7 - 9 = -2 becomes 8 only through
  // the added 10.
  const int d10 = ((7 * odd - even) % 10 + 10) % 10;
  // Includes d10, so it must come second. For 100000001 the sums are 2 and 0, giving 4 and then 6.
  const int d11 = (odd + even + d10) % 10;
  return s + dig(d10) + dig(d11);
}

std::string twcid(Rng& rng) {
  static constexpr std::string_view kLetters = "ABCDEFGHJKLMNPQRSTUVXYWZIO";
  const std::size_t index = static_cast<std::size_t>(rng.below(26));
  // The letter's number is its place in kLetters plus 10, and that order is not alphabetical near
  // the end. A is 10 and adds 1 + 9 * 0; A12345678 then sums to 121, check digit 9.
  const int number = static_cast<int>(index) + 10;
  const std::string s = std::string(1, rng.chance(50) ? '1' : '2') + rng.digits(7);
  int sum = number / 10 + 9 * (number % 10);
  for (std::size_t i = 0; i < 8; ++i) sum += (s[i] - '0') * static_cast<int>(8 - i);
  return std::string(1, kLetters[index]) + s + dig((10 - sum % 10) % 10);
}

std::string ukNhs(Rng& rng) {
  for (;;) {
    const std::string s = rng.digits(9);
    // The outer % 11 maps remainder 0 to check digit 0; remainder 1 gives 10 and is redrawn.
    const int check = (11 - weighted(s, {10, 9, 8, 7, 6, 5, 4, 3, 2}) % 11) % 11;
    if (check == 10) continue;
    return group(s + dig(check), {3, 3, 4}, separator(rng));
  }
}

std::string cupc(Rng& rng) {
  const std::string prefix = std::to_string(rng.range(622126, 622925));
  const int length = rng.chance(75) ? 16 : 19;
  // Six prefix digits and the check digit account for the 7.
  const std::string s = prefix + rng.digits(length - 7);
  const std::string full = s + luhnDigit(s);
  return group(full, {4, 4, 4, 4, 3}, separator(rng));
}

std::string czNhisn(Rng& rng) {
  for (;;) {
    // Two year digits, the month (plus 50 for women), the day, three serial digits, check.
    // 29 February is avoided: the calendar test sees only the two year digits.
    Date d = birthDate(rng, 1954, 2009);
    if (d.month == 2 && d.day == 29) d.day = 28;
    const int month = d.month + (rng.chance(50) ? 50 : 0);
    const std::string s = two(d.year % 100) + two(month) + two(d.day) + rng.digits(3);
    // Appending the remainder makes the ten-digit number divisible by 11, because 10 n + n is 11
    // n. A leading zero is harmless, as stoll reads base ten.
    const long long check = std::stoll(s) % 11;
    if (check == 10) continue;
    return s.substr(0, 6) + (rng.chance(70) ? "/" : "") + s.substr(6) +
           dig(static_cast<int>(check));
  }
}

std::string rusrnc(Rng& rng) {
  for (;;) {
    // Kind of record (1 or 5), year, region, tax office, record number, check.
    const std::string s = std::string(1, rng.chance(50) ? '1' : '5') + rng.digits(11);
    // Twelve digits do not fit a 32-bit int, hence stoll.
    const long long check = std::stoll(s) % 11;
    if (check == 10) continue;
    return s + dig(static_cast<int>(check));
  }
}

// The generator of each kind, by alias.
const std::map<std::string_view, Generator>& generators() {
  // Built on first use. The keys must equal the aliases in the registration table; one that
  // matches nothing raises no error, its kind merely counts as having no generator.
  static const std::map<std::string_view, Generator> table = {
      {"luhn10", luhn10},   {"rtn", rtn},
      {"ssn", ssn},         {"ssnrandomization", ssnRandomization},
      {"cusip", cusip},     {"tfn", tfn},
      {"sedol", sedol},     {"isin", isin},
      {"isrid", isrId},     {"npi", npi},
      {"lrc", lrc},         {"dni", dni},
      {"juki", juki},       {"iban", iban},
      {"ip", ip},           {"chnid", chnid},
      {"csin", csin},       {"hkid", hkid},
      {"insee", insee},     {"krrn", krrn},
      {"mclabe", mclabe},   {"netherlandssofinummer", sofinummer},
      {"pesel", pesel},     {"pid", pid},
      {"pnip", pnip},       {"regon", regon},
      {"sdni", sdni},       {"snric", snric},
      {"tid", tid},         {"twcid", twcid},
      {"uknhs", ukNhs},     {"cupc", cupc},
      {"cznhisn", czNhisn}, {"rusrnc", rusrnc},
  };
  return table;
}

// Replaces one letter or digit by another of its kind; separators and the rest stay.
std::string mutate(const std::string& text, Rng& rng) {
  // Only digits and capitals are candidates. A text without any comes back unchanged. A mutant may
  // still be valid, for instance an IP address with another digit, so `mutated` does not mean
  // invalid.
  std::vector<std::size_t> positions;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) positions.push_back(i);
  }
  std::string out = text;
  if (positions.empty()) return out;
  const std::size_t at =
      positions[static_cast<std::size_t>(rng.below(static_cast<int>(positions.size())))];
  const char c = out[at];
  if (c <= '9') {
    // A shift of 1..9 modulo 10 can never land on the same digit: 7 shifted by 5 gives 2. Letters
    // use 1..25 modulo 26 for the same reason.
    out[at] = static_cast<char>('0' + (c - '0' + rng.range(1, 9)) % 10);
  } else {
    out[at] = static_cast<char>('A' + (c - 'A' + rng.range(1, 25)) % 26);
  }
  return out;
}

std::vector<Kind> makeKinds() {
  std::vector<Kind> result;
  for (const Registration& entry : registrationTable()) {
    const IRegExValidator& validator = entry.object();
    // className is stored as a view, so the characters behind it must outlive the list; the other
    // three fields are strings of their own.
    result.push_back(
        {entry.className, validator.getGuid().str(), validator.getName().str(), entry.alias});
  }
  return result;
}

}  // namespace

std::span<const Kind> kinds() {
  // Built once and never changed afterwards, so the span and the pointers findKind returns stay
  // valid while the program runs.
  static const std::vector<Kind> list = makeKinds();
  return list;
}

const Kind* findKind(std::string_view alias) {
  for (const Kind& kind : kinds()) {
    if (kind.alias == alias) return &kind;
  }
  return nullptr;
}

bool hasGenerator(const Kind& kind) {
  return generators().count(kind.alias) != 0;
}

std::vector<Candidate> generateCorpus(const Kind& kind, std::size_t count, std::uint64_t seed) {
  const auto found = generators().find(kind.alias);
  if (found == generators().end()) return {};
  // The seed and the GUID together pick the stream, so every kind has its own numbers.
  std::uint64_t stream = seed;
  // Unsigned arithmetic wraps on overflow by definition, so the mix is the same everywhere; each
  // step depends on the one before, so the order of the characters counts too.
  for (char16_t c : kind.guid) stream = stream * 1099511628211ULL + c;
  Rng rng(stream);
  std::vector<Candidate> corpus;
  corpus.reserve(count);
  // Writing i + 1 < count rather than subtracting from `count` avoids wrapping at zero: 0 and 1
  // give nothing, 5 gives two pairs.
  for (std::size_t i = 0; i + 1 < count; i += 2) {
    std::string valid = found->second(rng);
    // Must run before `valid` is moved from below.
    std::string mutated = mutate(valid, rng);
    corpus.push_back({std::move(valid), false});
    corpus.push_back({std::move(mutated), true});
  }
  // Fisher-Yates with the same generator, so the order is as reproducible as the numbers.
  for (std::size_t i = corpus.size(); i > 1; --i) {
    // The partner may be the element itself, as a fair shuffle requires. The cast limits a corpus
    // to sizes that fit an int.
    std::swap(corpus[i - 1], corpus[static_cast<std::size_t>(rng.below(static_cast<int>(i)))]);
  }
  return corpus;
}

std::u16string widen(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  // Going through unsigned char prevents sign extension where char is signed: byte 0xE9 becomes
  // 0x00E9, not 0xFFE9.
  for (char c : text) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace matchproof::bench
