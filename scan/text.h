// SPDX-License-Identifier: Apache-2.0
// Character helpers of the scanner, on code units of either width: the ASCII classes that
// decide token boundaries, code point decoding for context words, and the case folding and
// word classes of those words. Everything is locale-free.
#pragma once

#include <cstddef>
#include <cstdint>

namespace matchproof::scan {

constexpr bool isDigitUnit(std::uint32_t c) noexcept {
  return c - '0' < 10u;
}
constexpr bool isUpperUnit(std::uint32_t c) noexcept {
  return c - 'A' < 26u;
}
constexpr bool isLowerUnit(std::uint32_t c) noexcept {
  return c - 'a' < 26u;
}
constexpr bool isLetterUnit(std::uint32_t c) noexcept {
  return ((c | 0x20u) - 'a') < 26u;
}
constexpr bool isAlnumUnit(std::uint32_t c) noexcept {
  return isDigitUnit(c) || isLetterUnit(c);
}

// Word classes of context words: 0 separates words, 1 continues a word, 2 is a word of its own
// (a Han, kana or Hangul character: those scripts write words without spaces between them).
constexpr int wordClass(std::uint32_t cp) noexcept {
  if (cp < 0x80) return isLetterUnit(cp) ? 1 : 0;
  if (cp >= 0xC0 && cp <= 0x24F) return (cp == 0xD7 || cp == 0xF7) ? 0 : 1;  // Latin
  if (cp >= 0x370 && cp <= 0x3FF) return 1;                                  // Greek
  if (cp >= 0x400 && cp <= 0x52F) return 1;                                  // Cyrillic
  if (cp >= 0x5D0 && cp <= 0x5EA) return 1;                                  // Hebrew letters
  if (cp >= 0x1100 && cp <= 0x11FF) return 2;                                // Hangul jamo
  if (cp >= 0x3040 && cp <= 0x30FF) return 2;                                // kana
  if (cp >= 0x3400 && cp <= 0x4DBF) return 2;                                // Han
  if (cp >= 0x4E00 && cp <= 0x9FFF) return 2;
  if (cp >= 0xAC00 && cp <= 0xD7AF) return 2;  // Hangul syllables
  if (cp >= 0xF900 && cp <= 0xFAFF) return 2;
  return 0;
}

// Whether a code point continues a word that a letter began: its letters, and ASCII digits
// ("ipv4", "cusip1" are words of their own, never "ipv" or "cusip").
constexpr bool continuesWord(std::uint32_t cp) noexcept {
  return wordClass(cp) == 1 || isDigitUnit(cp);
}

// A word also ends where a small ASCII letter is followed by a capital ("routingNumber" is
// "routing" and "number").
constexpr bool camelBreak(std::uint32_t prev, std::uint32_t cp) noexcept {
  return isLowerUnit(prev) && isUpperUnit(cp);
}

// Simple case folding of the scripts above: ASCII, Latin-1, Latin Extended-A, Greek and
// Cyrillic capitals to their small letters.
constexpr std::uint32_t foldCase(std::uint32_t cp) noexcept {
  if (cp < 0x80) return isUpperUnit(cp) ? cp + 32 : cp;
  if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 32;
  if (cp >= 0x100 && cp <= 0x17F) {
    const bool oddUpper = (cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E);
    if (cp == 0x130 || cp == 0x131 || cp == 0x138 || cp == 0x149 || cp == 0x17F) return cp;
    return ((cp & 1u) != 0) == oddUpper ? cp + 1 : cp;
  }
  if (cp >= 0x391 && cp <= 0x3AB && cp != 0x3A2) return cp + 32;
  if (cp >= 0x410 && cp <= 0x42F) return cp + 32;
  if (cp >= 0x400 && cp <= 0x40F) return cp + 80;
  return cp;
}

// Decodes the code point that starts at s[i] (i < n) and returns it, setting `next` past it.
// Malformed or cut sequences give U+FFFD and advance by one unit.
inline std::uint32_t decodeAt(const unsigned char* s, std::size_t i, std::size_t n,
                              std::size_t& next) noexcept {
  const std::uint32_t b = s[i];
  if (b < 0x80) {
    next = i + 1;
    return b;
  }
  std::size_t len = 0;
  std::uint32_t cp = 0;
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    cp = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    cp = b & 0x07;
  } else {
    next = i + 1;
    return 0xFFFD;
  }
  if (i + len > n) {
    next = i + 1;
    return 0xFFFD;
  }
  for (std::size_t k = 1; k < len; ++k) {
    const std::uint32_t c = s[i + k];
    if ((c & 0xC0) != 0x80) {
      next = i + 1;
      return 0xFFFD;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  next = i + len;
  return cp;
}

inline std::uint32_t decodeAt(const char16_t* s, std::size_t i, std::size_t n,
                              std::size_t& next) noexcept {
  const std::uint32_t u = s[i];
  if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
    const std::uint32_t v = s[i + 1];
    if (v >= 0xDC00 && v <= 0xDFFF) {
      next = i + 2;
      return 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00);
    }
  }
  next = i + 1;
  return u;
}

// Whether the unit starts a code point (is not a continuation unit).
constexpr bool startsCodePoint(unsigned char b) noexcept {
  return (b & 0xC0) != 0x80;
}
constexpr bool startsCodePoint(char16_t u) noexcept {
  return u < 0xDC00 || u > 0xDFFF;
}

// The 64-bit FNV-1a hash of a word, fed one folded code point at a time.
constexpr std::uint64_t kWordHashSeed = 0xcbf29ce484222325ull;
constexpr std::uint64_t hashCodePoint(std::uint64_t h, std::uint32_t cp) noexcept {
  constexpr std::uint64_t kPrime = 0x100000001b3ull;
  // Below U+0100 the two high bytes are zero, and xoring zero changes nothing: the three steps
  // are one xor and one multiply by the prime cubed (the same hash, without two dependent
  // multiplies on every letter of a context window).
  if (cp < 0x100) return (h ^ cp) * (kPrime * kPrime * kPrime);
  for (int k = 0; k < 3; ++k) {
    h ^= (cp >> (8 * k)) & 0xFF;
    h *= kPrime;
  }
  return h;
}

}  // namespace matchproof::scan
