// SPDX-License-Identifier: Apache-2.0
// How a file is read from its first bytes (matchproof_scan_sniff): two bytes FF FE or FE FF
// before a text must not decide alone that it is UTF-16, real UTF-16 with its mark must be
// UTF-16, and a text without a NUL byte keeps its UTF-8 reading whatever comes before it.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "matchproof/scan.h"

namespace {

constexpr std::uint32_t kUtf8 = MATCHPROOF_TEXT_UTF8;
constexpr std::uint32_t kLe = MATCHPROOF_TEXT_UTF16LE;
constexpr std::uint32_t kBe = MATCHPROOF_TEXT_UTF16BE;
constexpr std::uint32_t kBinary = MATCHPROOF_TEXT_BINARY;

const std::string kLog =
    "2026-12-01T08:15:10.011Z WARN  [pay-2] payment retry: card 4167 9840 5820 8030 declined\n"
    "2026-12-01T08:15:11.250Z ERROR [pay-2] refund to IBAN DE26 1344 8398 3265 2279 89 failed\n";

// 16-bit units as bytes in the given byte order.
std::string utf16(const std::u16string& units, bool little) {
  std::string out;
  for (char16_t u : units) {
    const char lo = static_cast<char>(u & 0xFF);
    const char hi = static_cast<char>(u >> 8);
    out += little ? lo : hi;
    out += little ? hi : lo;
  }
  return out;
}

std::u16string widen(const std::string& ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

std::string randomBytes(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(random() & 0xFF);
  return out;
}

template <typename Text>
Text repeat(const Text& s, std::size_t times) {
  Text out;
  for (std::size_t i = 0; i < times; ++i) out += s;
  return out;
}

struct Case {
  const char* name;
  std::string bytes;
  std::uint32_t readings;
  std::size_t utf8Start;
};

std::vector<Case> cases() {
  const std::string le = "\xFF\xFE";
  const std::string be = "\xFE\xFF";
  const std::u16string cjk = u"\u4F1A\u8BA1\u62A5\u544A\u7B2C\u4E09\u5B63\u5EA6\u6536\u5165";
  const std::u16string hiragana =
      u"\u308F\u305F\u3057\u306F\u304D\u306E\u3046\u3068\u3082\u3060\u3061";
  std::u16string lone = widen(kLog);
  lone.insert(10, 1, u'\xD800');
  std::u16string pair = widen(kLog);
  pair.insert(10, u"\U0001F600");
  return {
      // Without a UTF-16 mark nothing changes: UTF-8, binary by a NUL in the first 8 KiB.
      {"plain text", kLog, kUtf8, 0},
      {"empty", "", kUtf8, 0},
      {"UTF-8 mark", "\xEF\xBB\xBF" + kLog, kUtf8, 3},
      {"NUL in the first 8 KiB", kLog + std::string(1, '\0'), kUtf8 | kBinary, 0},
      {"NUL past 8 KiB", std::string(8192, 'a') + std::string(1, '\0'), kUtf8, 0},
      // Real UTF-16 text with its mark.
      {"UTF-16LE log", le + utf16(widen(kLog), true), kLe | kUtf8 | kBinary, 2},
      {"UTF-16BE log", be + utf16(widen(kLog), false), kBe | kUtf8 | kBinary, 2},
      {"UTF-16LE CJK with a line break", le + utf16(cjk + u"\n" + cjk, true), kLe | kUtf8 | kBinary,
       2},
      {"UTF-16LE, one lone surrogate", le + utf16(lone, true), kLe | kUtf8 | kBinary, 2},
      {"UTF-16LE, a surrogate pair", le + utf16(pair, true), kLe | kUtf8 | kBinary, 2},
      {"UTF-16LE, odd length", le + utf16(widen(kLog), true) + "\x41", kLe | kUtf8 | kBinary, 2},
      {"UTF-16LE, 8 KiB window cut in a pair",
       le + utf16(std::u16string(4095, u'a') + u"\U0001F600" + widen(kLog), true),
       kLe | kUtf8 | kBinary, 2},
      {"UTF-16LE, one unit", le + utf16(u"4", true), kLe | kUtf8 | kBinary, 2},
      {"UTF-16BE hiragana, lines", be + utf16(repeat(std::u16string(hiragana + u"\n"), 20), false),
       kBe | kUtf8 | kBinary, 2},
      // CJK text with no zero byte: both readings may hold, both are read.
      {"UTF-16LE CJK only", le + utf16(cjk, true), kLe | kUtf8, 2},
      // The mark before a text that is not UTF-16: the text keeps its UTF-8 reading.
      {"FF FE + ASCII log", le + kLog, kUtf8, 2},
      {"FE FF + ASCII log", be + kLog, kUtf8, 2},
      {"FF FE + UTF-8 text", le + "Kunde M\xC3\xBCller, Karte 4167 9840 5820 8030\n", kUtf8, 2},
      {"FF FE + log with control bytes", le + std::string(600, '\x01') + repeat(kLog, 20),
       kLe | kUtf8, 2},
      {"FF FE + Latin-1 log", le + "Kunde M\xFCller: " + kLog, kUtf8, 2},
      {"FF FE + random bytes", le + randomBytes(16384, 7), kUtf8 | kBinary, 2},
      {"FE FF + random bytes", be + randomBytes(16384, 8), kUtf8 | kBinary, 2},
      {"FF FE + ASCII log and a NUL", le + kLog + std::string(1, '\0') + kLog, kUtf8 | kBinary, 2},
      // Short files.
      {"FF FE alone", le, kUtf8, 2},
      {"FE FF alone", be, kUtf8, 2},
      {"FF alone", "\xFF", kUtf8, 0},
      {"FF FE + one byte", le + "4", kUtf8, 2},
      {"FF FE + one NUL", le + std::string(1, '\0'), kUtf8 | kBinary, 2},
  };
}

TEST(Sniff, TableOfMarksAndTexts) {
  for (const Case& c : cases()) {
    std::size_t start = 99;
    const std::int32_t got = matchproof_scan_sniff(c.bytes.data(), c.bytes.size(), &start);
    EXPECT_EQ(got, static_cast<std::int32_t>(c.readings)) << c.name;
    EXPECT_EQ(start, c.utf8Start) << c.name;
  }
}

// A text without a NUL byte in its window is read as UTF-8 with or without a mark before it:
// a mark never takes that reading away. Random texts of printable bytes and a few controls.
TEST(Sniff, AMarkNeverTakesAwayTheUtf8Reading) {
  std::mt19937 random(21);
  for (int round = 0; round < 2000; ++round) {
    std::string text(1 + random() % 300, ' ');
    for (char& c : text) {
      const auto r = static_cast<unsigned>(random() % 100);
      c = static_cast<char>(r < 90   ? 0x20 + random() % 95
                            : r < 95 ? 1 + random() % 31
                                     : 0x80 + random() % 128);
    }
    for (const char* mark : {"\xFF\xFE", "\xFE\xFF"}) {
      const std::string bytes = mark + text;
      const std::int32_t got = matchproof_scan_sniff(bytes.data(), bytes.size(), nullptr);
      ASSERT_GT(got, 0);
      EXPECT_NE(static_cast<std::uint32_t>(got) & kUtf8, 0u) << round;
      EXPECT_EQ(static_cast<std::uint32_t>(got) & kBinary, 0u) << round;
    }
  }
}

TEST(Sniff, Arguments) {
  EXPECT_EQ(matchproof_scan_sniff(nullptr, 1, nullptr), MATCHPROOF_SCAN_E_ARGUMENT);
  EXPECT_EQ(matchproof_scan_sniff(nullptr, 0, nullptr), static_cast<std::int32_t>(kUtf8));
}

// A part of a 16-bit text is scanned with the header of the text's first line, as UTF-8
// parts are: the findings of a table's column are those of the whole text.
TEST(Sniff, Utf16PartReadsTheHeader) {
  matchproof_scanner* scanner = nullptr;
  ASSERT_EQ(matchproof_scanner_create(nullptr, &scanner), MATCHPROOF_SCAN_OK);
  const std::string header = "name,ssn,city\n";
  const std::string rows = "Ann,078-05-1120,Leeds\nBob,352-30-1598,York\n";
  auto count = [](void* user, const matchproof_finding*) -> std::int32_t {
    ++*static_cast<int*>(user);
    return 0;
  };
  const std::u16string h = widen(header);
  const std::u16string r = widen(rows);
  int withHeader = 0;
  int utf8WithHeader = 0;
  ASSERT_EQ(
      matchproof_scan_utf16_part(scanner, reinterpret_cast<const matchproof_scan_char*>(h.data()),
                                 h.size(), reinterpret_cast<const matchproof_scan_char*>(r.data()),
                                 r.size(), count, &withHeader),
      MATCHPROOF_SCAN_OK);
  ASSERT_EQ(matchproof_scan_utf8_part(scanner, header.data(), header.size(), rows.data(),
                                      rows.size(), count, &utf8WithHeader),
            MATCHPROOF_SCAN_OK);
  EXPECT_EQ(withHeader, utf8WithHeader);
  EXPECT_GT(withHeader, 0);
  EXPECT_EQ(matchproof_scan_utf16_part(scanner, nullptr, 1,
                                       reinterpret_cast<const matchproof_scan_char*>(r.data()),
                                       r.size(), count, &withHeader),
            MATCHPROOF_SCAN_E_ARGUMENT);
  matchproof_scanner_destroy(scanner);
}

}  // namespace
