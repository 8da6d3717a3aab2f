// SPDX-License-Identifier: Apache-2.0
// Format-preserving masks of found values: separators and punctuation stay where they are,
// letters and digits become '*', except that a payment card keeps its first six and last four
// digits and any other number its last two to four letters or digits (more for longer ones).
// A magnetic-stripe track keeps only its sentinels and punctuation. A character outside ASCII
// becomes one '*'.
#include <string_view>

#include "frame/registry.h"
#include "matchproof/scan.h"
#include "scan/text.h"

namespace {

using matchproof::scan::isAlnumUnit;
using matchproof::scan::isDigitUnit;

}  // namespace

extern "C" int32_t matchproof_mask(int32_t validator, const char* value, size_t length, char* out,
                                   size_t capacity, size_t* written) {
  const auto table = matchproof::registrationTable();
  if (validator < 0 || static_cast<std::size_t>(validator) >= table.size() ||
      (value == nullptr && length != 0) || (out == nullptr && capacity != 0)) {
    return MATCHPROOF_SCAN_E_ARGUMENT;
  }
  const std::string_view alias = table[static_cast<std::size_t>(validator)].alias;
  const bool card = alias == "luhn10" || alias == "cupc";
  const bool track = alias == "lrc";
  const auto* s = reinterpret_cast<const unsigned char*>(value);
  std::size_t digits = 0, alnums = 0;
  for (std::size_t i = 0; i < length; ++i) {
    digits += isDigitUnit(s[i]) ? 1 : 0;
    alnums += isAlnumUnit(s[i]) ? 1 : 0;
  }
  // Which letters or digits stay, counted from the first and from the last.
  std::size_t keepFirst = 0, keepLast = 0;
  if (card) {
    keepFirst = digits >= 13 ? 6 : 0;
    keepLast = 4;
  } else if (!track) {
    keepLast = alnums >= 12 ? 4 : alnums >= 8 ? 3 : 2;
  }
  if (keepFirst + keepLast >= (card ? digits : alnums)) keepFirst = keepLast = 0;
  std::size_t n = 0;
  std::size_t seen = 0;
  const std::size_t total = card ? digits : alnums;
  auto put = [&](char c) {
    if (n < capacity) out[n] = c;
    ++n;
  };
  for (std::size_t i = 0; i < length;) {
    const unsigned char c = s[i];
    if (c >= 0x80) {
      std::size_t next = i;
      matchproof::scan::decodeAt(s, i, length, next);
      put('*');
      i = next;
      continue;
    }
    ++i;
    const bool counted = card ? isDigitUnit(c) : isAlnumUnit(c);
    if (!counted) {
      put(isAlnumUnit(c) ? '*' : static_cast<char>(c));
      continue;
    }
    const bool keep = seen < keepFirst || seen + keepLast >= total;
    ++seen;
    put(keep ? static_cast<char>(c) : '*');
  }
  if (written != nullptr) *written = n;
  if (n + 1 > capacity) {
    if (capacity > 0) out[0] = '\0';
    return MATCHPROOF_SCAN_E_BUFFER_TOO_SMALL;
  }
  out[n] = '\0';
  return MATCHPROOF_SCAN_OK;
}
