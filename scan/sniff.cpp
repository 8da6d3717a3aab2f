// SPDX-License-Identifier: Apache-2.0
// How to read a file from its first bytes (matchproof_scan_sniff): the one rule that the
// command, the Python package and any other caller share, so that no caller can be made to
// skip a reading that another would scan.
//
// Without a UTF-16 byte-order mark a text is UTF-8 (a UTF-8 mark is skipped), binary when a NUL
// byte is in its first 8 KiB. Two bytes FF FE or FE FF alone decide nothing: anyone can put them
// before a text. The bytes after them (up to 8 KiB) are read both ways:
// - the UTF-8 reading is clean when it is valid UTF-8 with no NUL and no control character but
//   tab, line breaks and escape;
// - the UTF-16 reading is plausible when at least 90 % of its units are in the ranges that text
//   uses (letters of the world's scripts, punctuation, symbols, CJK, Hangul, whole surrogate
//   pairs; lone surrogates, controls, private-use units and noncharacters count against it)
//   and at most 95 % of them are two ASCII text bytes: ASCII text read two bytes at a time
//   gives units that look like CJK ideographs (only its non-ASCII bytes break the pattern),
//   while real CJK text has other bytes too (30 % to 76 % of pairs in samples of Chinese,
//   Japanese and pure hiragana).
// A clean UTF-8 reading is UTF-8: a UTF-16 text holding any ASCII character (every digit a
// validator reads, a space, a line break) has a zero byte, which a clean reading has not.
// Otherwise a plausible UTF-16 reading is UTF-16, and the text keeps the UTF-8 reading it would
// get without the mark: always when its bytes hold no NUL, as a binary file's (scanned when
// binary files are asked for) when they do. So a mark never takes away a reading. Neither
// clean nor plausible: UTF-8, binary if a NUL is there, as without the mark.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "matchproof/scan.h"

namespace {

constexpr std::size_t kWindow = 8192;

struct Range {
  std::uint16_t first;
  std::uint16_t last;
};

// The units that text uses, in order.
constexpr Range kTextUnits[] = {
    {0x0009, 0x000D},  // tab, line breaks
    {0x0020, 0x007E},  // ASCII
    {0x00A0, 0x08FF},  // Latin, IPA, Greek, Cyrillic, Armenian, Hebrew, Arabic, Syriac, ...
    {0x0900, 0x18AF},  // Indic, Thai, Lao, Tibetan, Myanmar, Georgian, Jamo, Ethiopic, ...
    {0x1D00, 0x2BFF},  // phonetic, Latin and Greek extended, punctuation, symbols, arrows, ...
    {0x2C00, 0x2FDF},  // Glagolitic, Coptic, Tifinagh, CJK radicals
    {0x3000, 0x9FFF},  // CJK symbols, kana, Bopomofo, CJK ideographs
    {0xA000, 0xA4CF},  // Yi
    {0xAC00, 0xD7AF},  // Hangul syllables
    {0xF900, 0xFDCF},  // CJK compatibility, presentation forms
    {0xFDF0, 0xFFEF},  // presentation forms, half- and full-width forms, the mark itself
    {0xFFFD, 0xFFFD},  // the replacement character
};

bool textUnit(std::uint32_t c) {
  for (const Range& r : kTextUnits) {
    if (c < r.first) return false;
    if (c <= r.last) return true;
  }
  return false;
}

bool plausibleUtf16(const unsigned char* p, std::size_t n, bool little) {
  const std::size_t units = n / 2;
  auto unit = [&](std::size_t i) -> std::uint32_t {
    const std::uint32_t a = p[2 * i];
    const std::uint32_t b = p[2 * i + 1];
    return little ? (b << 8 | a) : (a << 8 | b);
  };
  auto asciiText = [](std::uint32_t b) {
    return (b >= 0x20 && b < 0x7F) || b == '\t' || b == '\n' || b == '\r';
  };
  std::size_t good = 0;
  std::size_t asciiPairs = 0;
  for (std::size_t i = 0; i < units; ++i) {
    const std::uint32_t c = unit(i);
    if (asciiText(c & 0xFF) && asciiText(c >> 8)) ++asciiPairs;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 == units) {
        ++good;  // its partner may lie past the window
      } else if (const std::uint32_t d = unit(i + 1); d >= 0xDC00 && d <= 0xDFFF) {
        good += 2;
        ++i;
      }
    } else if (textUnit(c)) {
      ++good;
    }
  }
  return units > 0 && good * 10 >= units * 9 && asciiPairs * 20 <= units * 19;
}

bool cleanUtf8(const unsigned char* p, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    const unsigned c = p[i];
    if (c < 0x80) {
      if (c < 0x20 && (c < 0x09 || c > 0x0D) && c != 0x1B) return false;
      ++i;
      continue;
    }
    std::size_t length = 0;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    for (std::size_t k = 1; k < length; ++k) {
      if (i + k == n) return true;  // a character cut by the window's end
      const unsigned d = p[i + k];
      if (d < (k == 1 ? low : 0x80) || d > (k == 1 ? high : 0xBF)) return false;
    }
    i += length;
  }
  return true;
}

}  // namespace

extern "C" int32_t matchproof_scan_sniff(const char* head, size_t length, size_t* utf8_start) {
  if (head == nullptr && length != 0) return MATCHPROOF_SCAN_E_ARGUMENT;
  const auto* p = reinterpret_cast<const unsigned char*>(head);
  if (utf8_start != nullptr) *utf8_start = 0;
  if (length == 0) return static_cast<int32_t>(MATCHPROOF_TEXT_UTF8);
  const bool le = length >= 2 && p[0] == 0xFF && p[1] == 0xFE;
  const bool be = length >= 2 && p[0] == 0xFE && p[1] == 0xFF;
  if (!le && !be) {
    if (length >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF && utf8_start != nullptr) {
      *utf8_start = 3;
    }
    const bool nul = std::memchr(p, 0, length < kWindow ? length : kWindow) != nullptr;
    return static_cast<int32_t>(MATCHPROOF_TEXT_UTF8 | (nul ? MATCHPROOF_TEXT_BINARY : 0u));
  }
  if (utf8_start != nullptr) *utf8_start = 2;
  const unsigned char* text = p + 2;
  const std::size_t n = length - 2 < kWindow ? length - 2 : kWindow;
  const std::uint32_t utf16 = le ? MATCHPROOF_TEXT_UTF16LE : MATCHPROOF_TEXT_UTF16BE;
  if (cleanUtf8(text, n)) return static_cast<int32_t>(MATCHPROOF_TEXT_UTF8);
  const bool nul = std::memchr(text, 0, n) != nullptr;
  if (plausibleUtf16(text, n, le)) {
    return static_cast<int32_t>(utf16 | MATCHPROOF_TEXT_UTF8 | (nul ? MATCHPROOF_TEXT_BINARY : 0u));
  }
  return static_cast<int32_t>(MATCHPROOF_TEXT_UTF8 | (nul ? MATCHPROOF_TEXT_BINARY : 0u));
}
