// SPDX-License-Identifier: Apache-2.0
#include "bench/floors.h"

#include <array>

namespace matchproof::bench {

// Walks from the right, so the last digit is always undoubled whatever the length: "18" gives 8 +
// 2 = 10 and passes.
bool floorLuhn(std::u16string_view text) noexcept {
  std::uint64_t sum = 0;
  bool doubled = false;
  for (std::size_t i = text.size(); i-- > 0;) {
    // The subtraction is unsigned, so characters below '0' wrap to huge values and the single test
    // against 9 rejects both sides.
    const unsigned v = static_cast<unsigned>(text[i]) - u'0';
    if (v > 9) continue;
    // Subtracting 9 adds the two digits of a doubled value: 7 becomes 14, then 5.
    sum += doubled ? (v * 2 > 9 ? v * 2 - 9 : v * 2) : v;
    // Flips on digits only; a skipped separator must not shift which digits are doubled.
    doubled = !doubled;
  }
  // The non-zero test turns away empty text, text without digits and all zeros.
  return sum != 0 && sum % 10 == 0;
}

namespace {

// IBAN length by country code, indexed by the two letters; 0 for an unknown country.
constexpr std::array<std::uint8_t, 26 * 26> kIbanLengths = [] {
  std::array<std::uint8_t, 26 * 26> table{};
  struct Entry {
    const char* codes;
    std::uint8_t length;
  };
  constexpr Entry kEntries[] = {
      {"NO", 15},           {"BE", 16},         {"DKFIFOGLNL", 18},
      {"MKSI", 19},         {"ATBAEELTLU", 20}, {"CHHRLILV", 21},
      {"BGDEGBIEMERS", 22}, {"GIIL", 23},       {"ADCZESROSASESKTN", 24},
      {"PT", 25},           {"ISTR", 26},       {"FRGRITMCSM", 27},
      {"ALCYHULBPL", 28},   {"MU", 30},         {"MT", 31},
  };
  for (const Entry& e : kEntries) {
    // Codes are packed two letters each, so every string needs an even length. "NO" lands at 13 *
    // 26 + 14 = 352.
    for (const char* c = e.codes; *c != 0; c += 2)
      table[(c[0] - 'A') * 26 + (c[1] - 'A')] = e.length;
  }
  return table;
}();

}  // namespace

bool floorIban(std::u16string_view text) noexcept {
  char16_t work[64];
  std::size_t n = 0;
  for (char16_t c : text) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z')) {
      // Checked before the write to keep it inside the buffer; the longest length in the table is
      // 31, so no acceptable text is lost.
      if (n == 64) return false;
      work[n++] = c;
    } else if (c != u' ' && c != u'-') {
      return false;
    }
  }
  // Only digits and capitals were kept, so this leaves two letters and bounds the table index to
  // 0..675.
  if (n < 2 || work[0] < u'A' || work[1] < u'A') return false;
  // An unknown country has length 0, which cannot equal n here.
  if (kIbanLengths[static_cast<std::size_t>((work[0] - u'A') * 26 + (work[1] - u'A'))] != n) {
    return false;
  }
  // Reduce only when the 64-bit accumulator could overflow, not after every character.
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Starts at the fifth character and wraps, so the first four come last without moving
    // anything.
    const char16_t c = work[(i + 4) % n];
    // A letter adds two decimal digits ('A' is 10), hence the factor 100.
    value = c <= u'9' ? value * 10 + (c - u'0') : value * 100 + (c - 55);
    // Below 2^56, even a step of times 100 plus 35 fits in 64 bits.
    if (value >= (std::uint64_t{1} << 56)) value %= 97;
  }
  const std::uint64_t remainder = value % 97;
  return remainder == 1;
}

bool floorAba(std::u16string_view text) noexcept {
  if (text.size() != 9) return false;
  static constexpr unsigned kWeights[9] = {3, 7, 1, 3, 7, 1, 3, 7, 1};
  unsigned sum = 0;
  for (std::size_t i = 0; i < 9; ++i) {
    const unsigned v = static_cast<unsigned>(text[i]) - u'0';
    if (v > 9) return false;
    sum += kWeights[i] * v;
  }
  return sum % 10 == 0;
}

namespace {

// Keeps ASCII letters (upper-cased) and digits into `out`, at most `capacity`; false when there
// are more.
bool alphanumerics(std::u16string_view text, char16_t* out, std::size_t capacity,
                   std::size_t& n) noexcept {
  n = 0;
  for (char16_t c : text) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z')) {
      if (n == capacity) return false;
      out[n++] = c;
    }
  }
  return true;
}

unsigned valueOf(char16_t c) noexcept {
  return c <= u'9' ? static_cast<unsigned>(c - u'0') : static_cast<unsigned>(c - 55);
}

}  // namespace

bool floorSedol(std::u16string_view text) noexcept {
  char16_t work[7];
  std::size_t n = 0;
  // The length test must precede work[6], which is unset for shorter input.
  if (!alphanumerics(text, work, 7, n) || n != 7 || work[6] > u'9') return false;
  static constexpr unsigned kWeights[6] = {1, 3, 1, 7, 3, 9};
  unsigned sum = 0;
  for (std::size_t i = 0; i < 6; ++i) sum += kWeights[i] * valueOf(work[i]);
  // The outer modulo maps 10 to 0 when the sum is already a multiple of 10; a sum of 23 needs
  // check digit 7.
  return (10 - sum % 10) % 10 == static_cast<unsigned>(work[6] - u'0');
}

bool floorCusip(std::u16string_view text) noexcept {
  char16_t work[9];
  std::size_t n = 0;
  if (!alphanumerics(text, work, 9, n) || n != 9) return false;
  if (work[0] > u'9' || work[1] > u'9' || work[2] > u'9' || work[8] > u'9') return false;
  unsigned sum = 0;
  for (std::size_t i = 0; i < 9; ++i) {
    // The largest term is 'Z' doubled, 70, so adding tens and units covers every digit.
    const unsigned term = valueOf(work[i]) << (i % 2);  // from the left: odd places doubled
    sum += term / 10 + term % 10;
  }
  return sum % 10 == 0;
}

bool floorIpv4(std::u16string_view text) noexcept {
  std::size_t i = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (i >= text.size() || text[i] != u'.') return false;
      ++i;
    }
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    // Taken after the sign, so a lone sign counts as no digits.
    const std::size_t start = i;
    std::uint32_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
      value = value * 10u + static_cast<std::uint32_t>(text[i] - u'0');
    }
    if (i == start) return false;
    // "-0" stays 0 and passes, while "-1" wraps to 4294967295 and fails the range test.
    if (negative) value = 0u - value;
    if (value > 255) return false;
  }
  return true;
}

}  // namespace matchproof::bench
