// SPDX-License-Identifier: Apache-2.0
// The scanner library through its C interface: the written forms of every validator found in
// a sentence, the near-misses that must not be, streams cut anywhere, 16-bit input, masks and
// the argument checks.
#include "matchproof/scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "frame/registry.h"
#include "scan/pattern.h"
#include "scan/scanner.h"
#include "scan/shapes.h"
#include "scan/simd.h"
#include "scan_support.h"

namespace matchproof::scantest {
namespace {

struct Form {
  const char* alias;    // the validator that must report it
  const char* context;  // a context word of it
  std::string value;    // the written form
  bool bareShown;       // reported at the default confidence without the context word
};

std::vector<Form> forms() {
  return {
      {"luhn10", "card", "4111 1111 1111 1111", true},
      {"luhn10", "card", "4111-1111-1111-1111", true},
      {"luhn10", "card", "4111111111111111", true},
      {"luhn10", "Amex", "3782 822463 10005", true},
      {"luhn10", "Mastercard", "5105105105105100", true},
      {"cupc", "UnionPay", "6221260000000000", true},
      {"cupc", "UnionPay", "6221 2600 0000 0000", true},
      {"lrc", "track", withLrc("%B4111111111111111^DOE/JOHN^25121010000000000000?"), true},
      {"lrc", "track", withLrc(";4111111111111111=25121010000000000000?"), true},
      {"rtn", "routing number", "011000015", false},
      {"rtn", "ABA", "021000021", false},
      {"ssn", "SSN", "078-05-1120", true},
      {"ssn", "social security number", "078 05 1120", true},
      {"ssn", "SSN", "078051120", false},
      {"cusip", "CUSIP", "037833100", false},
      {"cusip", "CUSIP", "38259P508", true},
      {"tfn", "TFN", "123 456 782", false},
      {"tfn", "tax file number", "648188480", false},
      {"sedol", "SEDOL", "0263494", false},
      {"sedol", "SEDOL", "B0YBKJ7", true},
      {"sedol", "SEDOL", "B123456", false},
      {"sedol", "SEDOL", "C0YBKJ6", false},
      {"isin", "ISIN", "US0378331005", true},
      {"isin", "ISIN", "AU0000XVGZA3", true},
      {"isrid", "Teudat Zehut", "123456782", false},
      {"isrid", "Israeli ID", "12345678-2", false},
      {"npi", "NPI", "1234567893", false},
      {"npi", "NPI", "808401234567893", false},
      {"dni", "DNI", "12345678Z", false},
      {"dni", "DNI", "48151623-L", true},
      {"sdni", "NIE", "X4815162E", true},
      {"sdni", "NIE", "Y2718281-H", true},
      {"juki", "住民票コード", "12345678903", false},
      {"iban", "IBAN", "GB82 WEST 1234 5698 7654 32", true},
      {"iban", "IBAN", "GB82WEST12345698765432", true},
      {"iban", "IBAN", "DE89-3704-0044-0532-0130-00", true},
      {"iban", "IBAN", "NO93 8601 1117 947", true},
      // A space after the country code, a country's own groups: read to its exact length.
      {"iban", "IBAN", "NO 02 15037577003", true},
      {"iban", "IBAN", "ES10 0075 0080 11 0600658108", true},
      // Typed in small letters, or with a keyboard's automatic capital first.
      {"iban", "IBAN", "gb82west12345698765432", true},
      {"iban", "IBAN", "gb82 west 1234 5698 7654 32", true},
      {"iban", "IBAN", "nl91-abna-0417-1643-00", true},
      {"iban", "IBAN", "Gb82west12345698765432", true},
      {"iban", "IBAN", "Gb82 west 1234 5698 7654 32", true},
      {"ip", "client IP", "192.168.1.10", true},
      {"ip", "IP address", "10.20.30.40", true},
      {"chnid", "身份证", "11010519491231002X", true},
      {"chnid", "resident ID", "110105491231002", false},
      {"csin", "SIN", "046 454 286", true},
      {"csin", "social insurance number", "046454286", false},
      {"hkid", "HKID", "A123456(3)", true},
      {"hkid", "HKID", "AB987654(2)", true},
      {"hkid", "HKID", "A1234563", false},
      {"insee", "INSEE", "2 95 10 99 126 111 93", true},
      {"insee", "NIR", "295109912611193", true},
      {"krrn", "RRN", "800101-2234562", true},
      {"krrn", "주민등록번호", "8001012234562", false},
      {"krrn", "RRN", "971013-9019902", true},  // born in 1897: century digit 9
      {"mclabe", "CLABE", "032180000118359719", false},
      {"mclabe", "CLABE", "032-180-00011835971-9", true},
      {"netherlandssofinummer", "BSN", "111222333", false},
      {"netherlandssofinummer", "burgerservicenummer", "1112.22.333", true},
      {"pesel", "PESEL", "44051401359", true},
      {"pesel", "PESEL", "54902755328", false},
      {"pid", "dowód osobisty", "ABA300000", false},
      {"pnip", "NIP", "123-456-32-18", true},
      {"pnip", "NIP", "526-02-50-995", true},
      {"pnip", "NIP", "5260250995", false},
      {"pnip", "NIP", "PL 777 26 68 285", true},
      {"pnip", "NIP", "PL 5211355116", true},
      {"regon", "REGON", "123456785", false},
      {"regon", "REGON", "12345678512347", false},
      {"snric", "NRIC", "S4815162J", true},
      {"snric", "NRIC", "T4815162G", true},
      {"snric", "NRIC", "s4815162j", true},
      {"snric", "NRIC", "S4815162j", true},
      {"tid", "TC Kimlik", "10000000146", true},
      {"tid", "T.C. Kimlik No", "12345678950", true},
      {"tid", "T.C. Kimlik", "12345678950", true},
      {"twcid", "Taiwan ID", "A123456789", false},
      {"twcid", "身分證", "F131104093", true},
      {"uknhs", "NHS number", "943 476 5919", false},
      {"uknhs", "NHS no.", "9434765919", false},
      {"cznhisn", "rodné číslo", "785101/1234", true},
      {"cznhisn", "birth number", "7360285163", false},
      {"rusrnc", "OGRN", "1027700132195", false},
  };
}

// Every form is valid for its validator as the export would judge it.
TEST(ScanForms, EveryFormIsValidForItsValidator) {
  for (const Form& f : forms()) {
    std::size_t index = 0;
    const auto table = registrationTable();
    while (index < table.size() && std::string(table[index].alias) != f.alias) ++index;
    ASSERT_LT(index, table.size()) << f.alias;
    std::u16string wide(f.value.begin(), f.value.end());
    EXPECT_EQ(table[index].object().validate(WideString(wide)), 0) << f.alias << " " << f.value;
  }
}

TEST(ScanForms, FoundWithContextWord) {
  const auto scanner = makeScanner();
  ASSERT_TRUE(scanner);
  for (const Form& f : forms()) {
    for (const std::string& sentence :
         {std::string("The ") + f.context + " on file is " + f.value + ", as agreed.",
          std::string("Value ") + f.value + " (" + f.context + ")\n"}) {
      const auto found = scanBlock(scanner.get(), sentence);
      const std::size_t at = sentence.find(f.value);
      ASSERT_EQ(found.size(), 1u) << sentence;
      EXPECT_EQ(found[0].alias, f.alias) << sentence;
      EXPECT_EQ(found[0].offset, at) << sentence;
      EXPECT_EQ(found[0].length, f.value.size()) << sentence;
      EXPECT_NE(found[0].flags & MATCHPROOF_FINDING_CONTEXT, 0u) << sentence;
      EXPECT_GE(found[0].confidence, MATCHPROOF_CONFIDENCE_MEDIUM) << sentence;
    }
  }
}

TEST(ScanForms, WithoutContextWord) {
  const auto byDefault = makeScanner();
  const auto all = makeScanner(MATCHPROOF_CONFIDENCE_LOW, MATCHPROOF_SCAN_ALL_MATCHES);
  for (const Form& f : forms()) {
    const std::string sentence = "Reference " + f.value + " was entered twice.";
    bool shown = false;
    for (const Found& x : scanBlock(byDefault.get(), sentence)) shown |= x.alias == f.alias;
    EXPECT_EQ(shown, f.bareShown) << sentence;
    // Every validator that accepts the token, at any confidence: the form's one is there.
    const auto low = scanBlock(all.get(), sentence);
    const Found* mine = nullptr;
    for (const Found& x : low) {
      if (x.alias == f.alias) mine = &x;
    }
    ASSERT_NE(mine, nullptr) << sentence;
    EXPECT_EQ(mine->flags & MATCHPROOF_FINDING_CONTEXT, 0u) << sentence;
    if (!f.bareShown) {
      EXPECT_EQ(mine->confidence, MATCHPROOF_CONFIDENCE_LOW) << sentence;
    }
  }
}

// Near-misses: the same text made part of something longer. With the context word right
// there, nothing may be reported, not even a part of the token.
TEST(ScanForms, NearMissesAreNotFound) {
  const auto scanner = makeScanner(MATCHPROOF_CONFIDENCE_LOW);
  for (const Form& f : forms()) {
    if (std::string(f.alias) == "lrc") continue;
    // Capitals and a space before the digits ("PL 5211355116") are a word of their own: glued
    // to something before them, the number after the space still stands alone. Such forms are
    // tested at their end only.
    const std::size_t space = f.value.find(' ');
    const bool spacedPrefix =
        space != std::string::npos && space > 0 &&
        std::all_of(f.value.begin(), f.value.begin() + static_cast<std::ptrdiff_t>(space),
                    [](char c) { return c >= 'A' && c <= 'Z'; });
    // A longer run may be a number of some kind as a whole, never in part; the rest must
    // give nothing at all.
    std::vector<std::string> longer = {f.value + "7"};
    std::vector<std::string> misses = {
        f.value + ".5",    // a decimal
        f.value + ".2.1",  // a version number
        f.value + "abc",   // glued to letters
        f.value + "_1",    // an identifier
    };
    if (!spacedPrefix) {
      longer.push_back("7" + f.value);
      misses.push_back("x" + f.value);          // glued to letters
      misses.push_back("v" + f.value + "-rc");  // a tag
      misses.push_back("blk_-" + f.value);      // a dash after '_' joins as the '_' does
    }
    if (f.value[0] >= '0' && f.value[0] <= '9') {
      misses.push_back("-" + f.value);  // a sign
      misses.push_back("(+" + f.value + ")");
      misses.push_back("." + f.value);   // a lone decimal point
      misses.push_back("-." + f.value);  // and after a sign
    }
    for (const std::string& miss : longer) {
      const std::string sentence = std::string(f.context) + ": " + miss + " ok";
      const std::size_t at = sentence.find(miss);
      for (const Found& x : scanBlock(scanner.get(), sentence)) {
        EXPECT_TRUE(x.offset == at && x.length == miss.size())
            << sentence << " gave " << x.alias << " at " << x.offset << "+" << x.length;
      }
    }
    // A mixed separator: the last separator replaced by another.
    const std::size_t last = f.value.find_last_of(" -./");
    if (last != std::string::npos && std::string(f.alias) != "hkid" && !spacedPrefix) {
      std::string mixed = f.value;
      mixed[last] = f.value[last] == '-' ? '.' : '-';
      misses.push_back(mixed);
    }
    for (const std::string& miss : misses) {
      const std::string sentence = std::string(f.context) + ": " + miss + " ok";
      for (const Found& x : scanBlock(scanner.get(), sentence)) {
        ADD_FAILURE() << sentence << " gave " << x.alias << " at " << x.offset << "+" << x.length;
      }
    }
  }
}

// One text with a number of every kind, with and without context, and traps between them.
std::string mixedText() {
  std::string text = "2026-12-24T08:30:03.120Z INFO start v1.2.3 pid=4711\n";
  for (const Form& f : forms()) {
    text += "user 17 gave " + std::string(f.context) + " " + f.value + " then " + f.value +
            "; total 1,234.50 at 10:30\n";
  }
  text += "身份证号码 11010519491231002X，电话 13800138000。\n";
  // Words glued to digits, and long runs, right before numbers.
  text += "user=one70 20.2.0.1 v2 550ms 4111 1111 1111 1111 q" + std::string(150, '7') +
          " 4111 1111 1111 1111 x" + std::string(140, '7') + "-" + std::string(20, '5') +
          " card 5555 5555 5555 4444\n";
  return text;
}

TEST(ScanStream, EveryCutGivesTheBlockFindings) {
  const auto scanner = makeScanner(MATCHPROOF_CONFIDENCE_LOW, MATCHPROOF_SCAN_ALL_MATCHES);
  const std::string text = mixedText();
  const auto block = scanBlock(scanner.get(), text);
  ASSERT_GT(block.size(), forms().size());
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    ASSERT_EQ(scanPieces(scanner.get(), text, {cut}), block) << "cut at " << cut;
  }
}

TEST(ScanStream, RandomPiecesAndSingleBytesGiveTheBlockFindings) {
  const auto scanner = makeScanner();
  const std::string text = mixedText();
  const auto block = scanBlock(scanner.get(), text);
  std::mt19937 random(14);
  for (int round = 0; round < 50; ++round) {
    std::vector<std::size_t> cuts;
    for (std::size_t at = 0; at < text.size();) {
      at += 1 + random() % 40;
      if (at < text.size()) cuts.push_back(at);
    }
    ASSERT_EQ(scanPieces(scanner.get(), text, cuts), block) << "round " << round;
  }
  std::vector<std::size_t> everyByte;
  for (std::size_t at = 1; at < text.size(); ++at) everyByte.push_back(at);
  EXPECT_EQ(scanPieces(scanner.get(), text, everyByte), block);
}

// Bytes that continue no character (here 300 of 0xAB) start no code point: the context window
// before a number still ends four bytes a character back, and a stream, which keeps only that
// much text behind it, finds what one block finds (the word IBAN is out of reach in both).
TEST(ScanStream, StrayContinuationBytesDoNotWidenTheWindow) {
  const auto scanner = makeScanner();
  const std::string text = "IBAN " + std::string(300, '\xAB') + " GB82 WEST 1234 5698 7654 32 ok";
  const auto block = scanBlock(scanner.get(), text);
  ASSERT_EQ(block.size(), 1u);
  EXPECT_EQ(block[0].context, "");
  for (const std::size_t cut : {1u, 100u, 250u, 300u, 306u}) {
    EXPECT_EQ(scanPieces(scanner.get(), text, {cut}), block) << "cut at " << cut;
  }
}

TEST(ScanStream, OffsetsAreAbsoluteAndLongRunsAreNotHeld) {
  const auto scanner = makeScanner();
  matchproof_stream* stream = nullptr;
  ASSERT_EQ(matchproof_stream_open(scanner.get(), &stream), MATCHPROOF_SCAN_OK);
  std::vector<Found> found;
  const std::string filler(1000, 'x');
  for (int k = 0; k < 3; ++k) {
    ASSERT_EQ(matchproof_stream_write(stream, filler.data(), filler.size(), collect, &found),
              MATCHPROOF_SCAN_OK);
  }
  const std::string digits(100000, '7');  // one run, no number: passed over whole
  ASSERT_EQ(matchproof_stream_write(stream, digits.data(), digits.size(), collect, &found),
            MATCHPROOF_SCAN_OK);
  const std::string tail = " card 4111 1111 1111 1111 ok";
  ASSERT_EQ(matchproof_stream_write(stream, tail.data(), tail.size(), collect, &found),
            MATCHPROOF_SCAN_OK);
  ASSERT_EQ(matchproof_stream_close(stream, collect, &found), MATCHPROOF_SCAN_OK);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].offset, 3000 + digits.size() + 6);
}

TEST(ScanUtf16, SameFindingsAsUtf8) {
  for (const auto& scanner :
       {makeScanner(), makeScanner(MATCHPROOF_CONFIDENCE_LOW, MATCHPROOF_SCAN_ALL_MATCHES)}) {
    const std::string text = mixedText();
    const auto utf8 = scanBlock(scanner.get(), text);
    EXPECT_EQ(scanAsUtf16(scanner.get(), text), utf8);
  }
}

int32_t stopAtFirst(void* user, const matchproof_finding* f) {
  collect(user, f);
  return 1;
}

TEST(ScanApi, CallbackStopsTheScan) {
  const auto scanner = makeScanner();
  const std::string text = "card 4111 1111 1111 1111 and card 5555 5555 5555 4444";
  std::vector<Found> found;
  EXPECT_EQ(matchproof_scan_utf8(scanner.get(), text.data(), text.size(), stopAtFirst, &found),
            MATCHPROOF_SCAN_STOPPED);
  EXPECT_EQ(found.size(), 1u);
  matchproof_stream* stream = nullptr;
  ASSERT_EQ(matchproof_stream_open(scanner.get(), &stream), MATCHPROOF_SCAN_OK);
  found.clear();
  const std::string twice = text + " " + text + std::string(200, ' ');
  EXPECT_EQ(matchproof_stream_write(stream, twice.data(), twice.size(), stopAtFirst, &found),
            MATCHPROOF_SCAN_STOPPED);
  EXPECT_EQ(matchproof_stream_write(stream, "x", 1, collect, &found), MATCHPROOF_SCAN_E_STATE);
  EXPECT_EQ(matchproof_stream_close(stream, collect, &found), MATCHPROOF_SCAN_OK);
  EXPECT_EQ(found.size(), 1u);
}

TEST(ScanApi, BadArgumentsGiveErrorCodes) {
  const auto scanner = makeScanner();
  matchproof_scanner* s = nullptr;
  EXPECT_EQ(matchproof_scanner_create(nullptr, nullptr), MATCHPROOF_SCAN_E_ARGUMENT);
  matchproof_scan_options small{sizeof(matchproof_scan_options) - 1, 0, 0, nullptr};
  EXPECT_EQ(matchproof_scanner_create(&small, &s), MATCHPROOF_SCAN_E_ARGUMENT);
  EXPECT_EQ(s, nullptr);
  matchproof_scan_options o{sizeof o, 0x80, 0, nullptr};
  EXPECT_EQ(matchproof_scanner_create(&o, &s), MATCHPROOF_SCAN_E_ARGUMENT);
  o = {sizeof o, 0, 4, nullptr};
  EXPECT_EQ(matchproof_scanner_create(&o, &s), MATCHPROOF_SCAN_E_ARGUMENT);
  o = {sizeof o, 0, -1, nullptr};
  EXPECT_EQ(matchproof_scanner_create(&o, &s), MATCHPROOF_SCAN_E_ARGUMENT);
  // Names that are no validator, empty names included, as the command line rejects them.
  for (const char* list : {"luhn10,nosuch", ",,", "luhn10,,iban", "luhn10,", ",iban", " , "}) {
    o = {sizeof o, 0, 0, list};
    EXPECT_EQ(matchproof_scanner_create(&o, &s), MATCHPROOF_SCAN_E_UNKNOWN_VALIDATOR) << list;
    EXPECT_EQ(s, nullptr);
  }
  matchproof_scanner_destroy(nullptr);

  std::vector<Found> found;
  EXPECT_EQ(matchproof_scan_utf8(nullptr, "1", 1, collect, &found), MATCHPROOF_SCAN_E_ARGUMENT);
  EXPECT_EQ(matchproof_scan_utf8(scanner.get(), nullptr, 1, collect, &found),
            MATCHPROOF_SCAN_E_ARGUMENT);
  EXPECT_EQ(matchproof_scan_utf8(scanner.get(), "1", 1, nullptr, &found),
            MATCHPROOF_SCAN_E_ARGUMENT);
  EXPECT_EQ(matchproof_scan_utf8(scanner.get(), nullptr, 0, collect, &found), MATCHPROOF_SCAN_OK);
  EXPECT_EQ(matchproof_scan_utf16(scanner.get(), nullptr, 3, collect, &found),
            MATCHPROOF_SCAN_E_ARGUMENT);
  EXPECT_EQ(matchproof_scan_utf8_part(nullptr, "a,b", 3, "1", 1, collect, &found),
            MATCHPROOF_SCAN_E_ARGUMENT);
  EXPECT_EQ(matchproof_scan_utf8_part(scanner.get(), nullptr, 3, "1", 1, collect, &found),
            MATCHPROOF_SCAN_E_ARGUMENT);
  EXPECT_EQ(matchproof_scan_utf8_part(scanner.get(), "a,b", 3, nullptr, 1, collect, &found),
            MATCHPROOF_SCAN_E_ARGUMENT);
  EXPECT_EQ(matchproof_scan_utf8_part(scanner.get(), "a,b", 3, "1", 1, nullptr, &found),
            MATCHPROOF_SCAN_E_ARGUMENT);
  EXPECT_EQ(matchproof_scan_utf8_part(scanner.get(), nullptr, 0, nullptr, 0, collect, &found),
            MATCHPROOF_SCAN_OK);
  EXPECT_EQ(matchproof_stream_open(scanner.get(), nullptr), MATCHPROOF_SCAN_E_ARGUMENT);
  matchproof_stream* stream = reinterpret_cast<matchproof_stream*>(&found);
  EXPECT_EQ(matchproof_stream_open(nullptr, &stream), MATCHPROOF_SCAN_E_ARGUMENT);
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(matchproof_stream_write(nullptr, "1", 1, collect, &found), MATCHPROOF_SCAN_E_ARGUMENT);
  EXPECT_EQ(matchproof_stream_close(nullptr, collect, &found), MATCHPROOF_SCAN_E_ARGUMENT);
  ASSERT_EQ(matchproof_stream_open(scanner.get(), &stream), MATCHPROOF_SCAN_OK);
  EXPECT_EQ(matchproof_stream_write(stream, nullptr, 2, collect, &found),
            MATCHPROOF_SCAN_E_ARGUMENT);
  EXPECT_EQ(matchproof_stream_close(stream, collect, &found), MATCHPROOF_SCAN_OK);
  EXPECT_TRUE(found.empty());

  matchproof_validator_info info{};
  EXPECT_EQ(matchproof_validator_info_get(-1, &info), MATCHPROOF_SCAN_E_ARGUMENT);
  EXPECT_EQ(matchproof_validator_info_get(matchproof_validator_count(), &info),
            MATCHPROOF_SCAN_E_ARGUMENT);
  EXPECT_EQ(matchproof_validator_info_get(0, nullptr), MATCHPROOF_SCAN_E_ARGUMENT);
  char out[8];
  std::size_t written = 0;
  EXPECT_EQ(matchproof_mask(-1, "1", 1, out, sizeof out, &written), MATCHPROOF_SCAN_E_ARGUMENT);
  EXPECT_EQ(matchproof_mask(0, nullptr, 1, out, sizeof out, &written), MATCHPROOF_SCAN_E_ARGUMENT);
  EXPECT_EQ(matchproof_mask(0, "1", 1, nullptr, 4, &written), MATCHPROOF_SCAN_E_ARGUMENT);
}

TEST(ScanApi, ValidatorListAndIdentity) {
  EXPECT_STREQ(matchproof_scan_version(), MATCHPROOF_VERSION_STRING);
  ASSERT_EQ(static_cast<std::size_t>(matchproof_validator_count()), registrationTable().size());
  matchproof_validator_info info{};
  ASSERT_EQ(matchproof_validator_info_get(0, &info), MATCHPROOF_SCAN_OK);
  EXPECT_STREQ(info.alias, "luhn10");
  EXPECT_STREQ(info.guid, "{D6E56390-59D0-4D06-8A27-9A729CB9A2AB}");
  EXPECT_STREQ(info.name, "Luhn10");
  // By alias, display name or GUID (braces optional) in any case; blanks around the names are
  // ignored; no names at all is every validator.
  for (const char* list : {" IBAN , {d6e56390-59d0-4d06-8a27-9a729cb9a2ab}",
                           "iban,D6E56390-59D0-4D06-8A27-9A729CB9A2AB", "iban,luhn10"}) {
    EXPECT_TRUE(makeScanner(0, 0, list)) << list;
  }
  EXPECT_TRUE(makeScanner(0, 0, ""));
  EXPECT_TRUE(makeScanner(0, 0, "  "));
  const auto only = makeScanner(0, 0, "iban,d6e56390-59d0-4d06-8a27-9a729cb9a2ab");
  ASSERT_TRUE(only);
  const auto found = scanBlock(only.get(),
                               "card 4111 1111 1111 1111, IBAN GB82 WEST 1234 5698 7654 32, "
                               "SSN 078-05-1120");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].alias, "luhn10");
  EXPECT_EQ(found[1].alias, "iban");
}

TEST(ScanApi, OneFindingPerTokenUnlessAllMatches) {
  const std::string text = "SSN 078-05-1120";
  const auto one = scanBlock(makeScanner().get(), text);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].alias, "ssn");
  const auto all = scanBlock(makeScanner(0, MATCHPROOF_SCAN_ALL_MATCHES).get(), text);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].alias, "ssn");
  EXPECT_EQ(all[1].alias, "ssnrandomization");
  EXPECT_EQ(all[0].offset, all[1].offset);
}

TEST(ScanApi, ExamplesAreFlagged) {
  const auto found =
      scanBlock(makeScanner().get(), "card 4111 1111 1111 1111 and card 4539 5787 6362 1486");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_NE(found[0].flags & MATCHPROOF_FINDING_EXAMPLE, 0u);
  EXPECT_EQ(found[1].flags & MATCHPROOF_FINDING_EXAMPLE, 0u);
}

std::string mask(const char* alias, const std::string& value) {
  std::int32_t index = 0;
  while (std::string(registrationTable()[static_cast<std::size_t>(index)].alias) != alias) ++index;
  char out[128];
  std::size_t written = 0;
  EXPECT_EQ(matchproof_mask(index, value.data(), value.size(), out, sizeof out, &written),
            MATCHPROOF_SCAN_OK);
  EXPECT_EQ(written, std::strlen(out));
  return out;
}

TEST(ScanMask, FormatPreserving) {
  EXPECT_EQ(mask("luhn10", "4111 1111 1111 1111"), "4111 11** **** 1111");
  EXPECT_EQ(mask("luhn10", "4111111111111111"), "411111******1111");
  EXPECT_EQ(mask("luhn10", "3782-822463-10005"), "3782-82****-*0005");
  EXPECT_EQ(mask("ssn", "078-05-1120"), "***-**-*120");
  EXPECT_EQ(mask("iban", "GB82 WEST 1234 5698 7654 32"), "**** **** **** **** **54 32");
  EXPECT_EQ(mask("hkid", "A123456(3)"), "*****56(3)");
  EXPECT_EQ(mask("snric", "S4815162J"), "******62J");
  EXPECT_EQ(mask("snric", "s4815162j"), "******62j");
  EXPECT_EQ(mask("iban", "gb82 west 1234 5698 7654 32"), "**** **** **** **** **54 32");
  EXPECT_EQ(mask("ip", "192.168.1.10"), "***.***.1.10");
  EXPECT_EQ(mask("lrc", ";4111111111111111=2512?x"), ";****************=****?*");
  EXPECT_EQ(mask("dni", "12"), "**");  // too short to keep anything
}

TEST(ScanMask, SizeNegotiation) {
  char out[5];
  std::size_t written = 0;
  EXPECT_EQ(matchproof_mask(2, "078-05-1120", 11, out, sizeof out, &written),
            MATCHPROOF_SCAN_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(written, 11u);
  EXPECT_EQ(matchproof_mask(2, "078-05-1120", 11, nullptr, 0, &written),
            MATCHPROOF_SCAN_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(written, 11u);
}

// The vector skips find the same first digit as the scalar loop, wherever it stands.
TEST(ScanSimd, SkipsAgreeWithTheScalarLoop) {
  using scan::SimdLevel;
  std::string bytes(300, 'a');
  std::u16string units(300, u'\u0660');  // an Arabic-Indic zero is no ASCII digit
  for (std::size_t digit = 0; digit <= bytes.size(); ++digit) {
    if (digit < bytes.size()) bytes[digit] = '5', units[digit] = u'5';
    for (std::size_t from = 0; from < 70; from += 7) {
      const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
      const auto find = [&](SimdLevel level, const auto* text, std::size_t n) {
        return scan::withSimdLevel(
            level, [&]<SimdLevel L>() { return scan::findDigit<L>(text, from, n); });
      };
      const std::size_t want = find(SimdLevel::kScalar, b, bytes.size());
      const std::size_t want16 = find(SimdLevel::kScalar, units.data(), units.size());
      for (SimdLevel level : {SimdLevel::kSse2, SimdLevel::kAvx2}) {
        if (level > scan::detectSimd()) continue;
        ASSERT_EQ(find(level, b, bytes.size()), want) << digit << " " << from;
        ASSERT_EQ(find(level, units.data(), units.size()), want16);
      }
    }
    if (digit < bytes.size()) bytes[digit] = '/', units[digit] = u':';  // neighbours of the digits
  }
}

// A token of digits only fits a simple shape exactly when each digit is one its place allows
// (the digit tests that a plan of the scanner runs instead of the matcher).
TEST(ScanShapes, DigitMasksAgreeWithTheMatcher) {
  std::mt19937 rng(7);
  std::size_t simple = 0, fitted = 0;
  for (const scan::ShapeRow& row : scan::shapeTable()) {
    const auto pattern = scan::Pattern::compile(row.pattern);
    ASSERT_TRUE(pattern) << row.pattern;
    if (!pattern->simple()) continue;
    ++simple;
    for (std::size_t len = 1; len <= 24; ++len) {
      std::uint16_t masks[24];
      const bool some = pattern->digitMasks(len, masks);
      for (int trial = 0; trial < 64; ++trial) {
        // Random digits; when some token fits, also allowed digits everywhere, then one
        // place changed at random.
        std::string token(len, '0');
        for (char& c : token) c = static_cast<char>('0' + rng() % 10);
        if (some && trial % 2 == 1) {
          for (std::size_t k = 0; k < len; ++k) {
            std::vector<char> allowed;
            for (int d = 0; d < 10; ++d) {
              if (masks[k] >> d & 1) allowed.push_back(static_cast<char>('0' + d));
            }
            token[k] = allowed[rng() % allowed.size()];
          }
          if (trial % 4 == 3) token[rng() % len] = static_cast<char>('0' + rng() % 10);
        }
        bool byMasks = some;
        for (std::size_t k = 0; k < len && byMasks; ++k)
          byMasks = (masks[k] >> (token[k] - '0') & 1);
        ASSERT_EQ(pattern->matches(token.data(), len, '\0'), byMasks)
            << row.pattern << " " << token;
        fitted += byMasks ? 1 : 0;
      }
    }
  }
  EXPECT_GT(simple, 50u);
  EXPECT_GT(fitted, 1000u);
}

// Scans units of either width at the level, with low findings.
template <typename Unit>
std::vector<Found> scanUnits(scan::SimdLevel level, const Unit* units, std::size_t count) {
  scan::Scanner::Settings settings;
  settings.simd = level;
  settings.minConfidence = MATCHPROOF_CONFIDENCE_LOW;
  const scan::Scanner scanner(settings);
  scan::EngineState state;
  std::vector<Found> out;
  scanner.scan(units, count, 0, true, state, collect, &out);
  return out;
}

std::vector<Found> scanWith(scan::SimdLevel level, const std::string& text) {
  return scanUnits(level, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// The same, on the text widened to 16-bit units (its offsets are those of the bytes).
std::vector<Found> scanWith16(scan::SimdLevel level, const std::string& text) {
  const std::u16string units(text.begin(), text.end());
  return scanUnits(level, units.data(), units.size());
}

TEST(ScanSimd, ScalarPathFindsTheSame) {
  const std::string text = mixedText() + mixedText();
  const auto scalar = scanWith(scan::SimdLevel::kScalar, text);
  EXPECT_GT(scalar.size(), forms().size());
  EXPECT_EQ(scanWith(scan::SimdLevel::kSse2, text), scalar);
  EXPECT_EQ(scanWith(scan::detectSimd(), text), scalar);
}

// Dates and times as logs write them are passed over in one step by the vector levels; the
// general rules, which the scalar level keeps to, must find exactly the same around them:
// numbers glued to them, after them, in their fraction, and forms that are nearly theirs.
TEST(ScanSimd, DateTimesFindTheSame) {
  const char* const stamps[] = {
      "2026-12-10T00:00:00.590Z ",
      "2026-12-10 00:00:00 ",
      "2026-12-10 00:00:00,123 ",
      "2026-12-10 00:00:00,12 ",
      "2026-12-10 00:00:00,4111111111111111 ",
      "2026-12-10 00:00:00,1234 ",
      "2026-12-10T00:00:00Z ",
      "2026-12-10T00:00:00.123456+01:00 ",
      "2026-12-10T00:00:00.590Z-05:00 ",
      "2026-12-10T00:00:00.4111111111111111 ",
      "2026-12-10T00:00:00.590.12 ",
      "2026-12-10T00:00:00.590Zabcdefghijklmnopqrstuvwxyz ",
      "4111-11-11T11:11:11.1111 ",
      "0780-51-12T00:00:00.000Z ",
      "x2026-12-10T00:00:00.590Z ",
      "-2026-12-10T00:00:00.590Z ",
      "+2026-12-10T00:00:00.590Z ",
      ";2026-12-10T00:00:00.590Z ",
      "2026-12-10T00:00:004111111111111111 ",
      "2026-12-10T00:00:00.590Z 4111 1111 1111 1111 ",
      "2026-12-10T00:00:00.590Z SSN 078-05-1120 ",
      "2026-12-10 4111111111111111 ",
      "2026-12-1000:00:00 ",
  };
  std::string text;
  for (const char* stamp : stamps) {
    text += stamp;
    text += "card 4111111111111111 ok\n";
  }
  // The longest token after the seconds must fit before the end for the one-step path.
  text += std::string(200, ' ');
  const auto scalar = scanWith(scan::SimdLevel::kScalar, text);
  EXPECT_GE(scalar.size(), std::size(stamps) + 2);
  EXPECT_EQ(scanWith(scan::SimdLevel::kSse2, text), scalar);
  EXPECT_EQ(scanWith(scan::detectSimd(), text), scalar);
  const auto scalar16 = scanWith16(scan::SimdLevel::kScalar, text);
  EXPECT_EQ(scalar16, scalar);  // the text is ASCII: units are bytes
  EXPECT_EQ(scanWith16(scan::detectSimd(), text), scalar16);
}

// docs/scan.md shows every shape and every context word of the data.
TEST(ScanDocs, ShapeTableIsDocumented) {
  std::ifstream in(MATCHPROOF_SCAN_DOC);
  ASSERT_TRUE(in) << MATCHPROOF_SCAN_DOC;
  std::stringstream page;
  page << in.rdbuf();
  const std::string doc = page.str();
  for (const scan::ShapeRow& row : scan::shapeTable()) {
    EXPECT_NE(doc.find("`" + std::string(row.pattern) + "`"), std::string::npos) << row.pattern;
  }
  for (const scan::ValidatorTraits& t : scan::validatorTraits()) {
    std::string words = t.context;
    for (std::size_t bar; (bar = words.find('|')) != std::string::npos;)
      words.replace(bar, 1, ", ");
    EXPECT_NE(doc.find(words), std::string::npos) << t.alias;
  }
}

// Appends the Luhn check digit to a string of digits.
std::string withLuhn(std::string digits) {
  int sum = 0;
  for (std::size_t k = 0; k < digits.size(); ++k) {
    int d = digits[digits.size() - 1 - k] - '0';
    if (k % 2 == 0) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
    sum += d;
  }
  return digits + static_cast<char>('0' + (10 - sum % 10) % 10);
}

// A column of same-length numbers that mostly fail the check: the few that pass are chance.
// A column of card numbers that all pass is reported in full.
TEST(ScanScore, ColumnOfRandomNumbersIsLow) {
  std::mt19937 random(16);
  std::string randomColumn = "id,account\n", cardColumn = "id,card\n";
  std::size_t passing = 0;
  for (int row = 0; row < 200; ++row) {
    std::string digits = "4";
    for (int k = 0; k < 15; ++k) digits += static_cast<char>('0' + random() % 10);
    randomColumn += std::to_string(row) + "," + digits + "\n";
    passing += withLuhn(digits.substr(0, 15)) == digits ? 1 : 0;
    cardColumn += std::to_string(row) + "," + withLuhn(digits.substr(0, 15)) + "\n";
  }
  ASSERT_GT(passing, 5u);
  const auto scanner = makeScanner();
  EXPECT_LT(scanBlock(scanner.get(), randomColumn).size(), 3u);
  EXPECT_EQ(scanBlock(scanner.get(), cardColumn).size(), 200u);
  // At every confidence the chance passes are there, as low.
  std::size_t low = 0;
  for (const Found& f : scanBlock(makeScanner(MATCHPROOF_CONFIDENCE_LOW).get(), randomColumn)) {
    low += f.confidence == MATCHPROOF_CONFIDENCE_LOW ? 1 : 0;
  }
  EXPECT_GE(low, passing - 3);
}

// A number typed in small letters scores as the same number in capitals: the same validator,
// score and context word, in a sentence with its context word and in one without.
TEST(ScanScore, SmallLettersScoreAsCapitals) {
  const std::pair<const char*, const char*> pairs[] = {
      {"gb82west12345698765432", "GB82WEST12345698765432"},
      {"gb82 west 1234 5698 7654 32", "GB82 WEST 1234 5698 7654 32"},
      {"de89-3704-0044-0532-0130-00", "DE89-3704-0044-0532-0130-00"},
      {"s4815162j", "S4815162J"},
      {"t4815162g", "T4815162G"},
      {"g1234567x", "G1234567X"},
  };
  const auto scanner = makeScanner(MATCHPROOF_CONFIDENCE_LOW, MATCHPROOF_SCAN_ALL_MATCHES);
  for (const auto& [small, capitals] : pairs) {
    for (const std::string before : {"IBAN and NRIC on file: ", "user=alice ref "}) {
      const auto a = scanBlock(scanner.get(), before + small + " ok");
      const auto b = scanBlock(scanner.get(), before + capitals + " ok");
      ASSERT_EQ(a.size(), 1u) << before << small;
      ASSERT_EQ(b.size(), 1u) << before << capitals;
      EXPECT_EQ(a[0].key(), b[0].key()) << before << small;
    }
  }
}

// Sentences from logs and forms: the finding each must give (at the lowest confidence, one
// finding per token), its confidence and the context word it names ("" for none).
struct Scored {
  const char* text;
  const char* value;
  const char* alias;
  std::int32_t confidence;
  const char* context;
};

TEST(ScanScore, ContextBoundariesAndPenalties) {
  constexpr std::int32_t kLow = MATCHPROOF_CONFIDENCE_LOW, kMedium = MATCHPROOF_CONFIDENCE_MEDIUM,
                         kHigh = MATCHPROOF_CONFIDENCE_HIGH;
  const Scored cases[] = {
      // Context words keep their digits.
      {"ipv4 1.2.3.4", "1.2.3.4", "ip", kHigh, "ipv4"},
      {"ipv6 1.2.3.4", "1.2.3.4", "ip", kMedium, ""},
      {"ipv9 1.2.3.4", "1.2.3.4", "ip", kMedium, ""},
      {"IPv44 1.2.3.4", "1.2.3.4", "ip", kMedium, ""},
      {"ip4 10.20.30.40", "10.20.30.40", "ip", kMedium, ""},
      {"cusip1 037833100 x", "037833100", nullptr, kLow, ""},
      // camelCase keys are words.
      {"{\"routingNumber\": \"011000015\"}", "011000015", "rtn", kMedium, "routing number"},
      {"clientIP=10.20.30.40", "10.20.30.40", "ip", kHigh, "client ip"},
      // A dot after a letter ends an abbreviation; it joins no group.
      {"NHS no.943 476 5919", "943 476 5919", "uknhs", kHigh, "nhs no"},
      {"SSN No.078-05-1120", "078-05-1120", "ssn", kHigh, "ssn"},
      {"card no.4556 7375 8689 9855", "4556 7375 8689 9855", "luhn10", kHigh, "card"},
      {"IBAN.GB82WEST12345698765432", "GB82WEST12345698765432", "iban", kHigh, "iban"},
      // An ellipsis is no decimal point, nor is a dot after a letter; a space is no sign.
      {"card ...4556 7375 8689 9855", "4556 7375 8689 9855", "luhn10", kHigh, "card"},
      {"SSN - 078-05-1120", "078-05-1120", "ssn", kHigh, "ssn"},
      // A word before spaced digit groups (not a capital alone, a path command: below).
      {"Visa 4556 7375 8689 9855", "4556 7375 8689 9855", "luhn10", kHigh, "visa"},
      // In small hexadecimal digits only, a bare IBAN is more often a trace or object identifier.
      {"trace=be68539007547034 ok", "be68539007547034", "iban", kLow, ""},
      {"IBAN be68539007547034", "be68539007547034", "iban", kHigh, "iban"},
      {"trace=BE68539007547034 ok", "BE68539007547034", "iban", kHigh, ""},
      {"ref be68 5390 0754 7034 ok", "be68 5390 0754 7034", "iban", kHigh, ""},
      {"ref Be68539007547034 ok", "Be68539007547034", "iban", kHigh, ""},
      // The address part of a CIDR block.
      {"route 10.1.2.3/32 added", "10.1.2.3", "ip", kMedium, ""},
      {"IP 192.168.1.1/24", "192.168.1.1", "ip", kHigh, "ip"},
      // Words after the number, up to 32 characters on.
      {"She wrote \"206436592\" in the burgerservicenummer field", "206436592",
       "netherlandssofinummer", kMedium, "burgerservicenummer"},
      // Version strings, and addresses that are all the same.
      {"Version 20.2.243.204 installed", "20.2.243.204", "ip", kLow, ""},
      {"build 4.12.0.255 released", "4.12.0.255", "ip", kLow, ""},
      {"listening on 0.0.0.0:59820", "0.0.0.0", "ip", kLow, ""},
      {"mask 255.255.255.255 set", "255.255.255.255", "ip", kLow, ""},
      // Plain card numbers: medium only with a real issuer prefix and length.
      {"ref 378282246310005 ok", "378282246310005", "luhn10", kMedium, ""},
      {"ref 6011111111111117 ok", "6011111111111117", "luhn10", kMedium, ""},
      {"ref 3530111333300000 ok", "3530111333300000", "luhn10", kMedium, ""},
      {"ref 4480807764062500646 ok", "4480807764062500646", "luhn10", kLow, ""},
      {"card 4480807764062500646 ok", "4480807764062500646", "luhn10", kHigh, "card"},
      {"tx_bytes=4103853721502", "4103853721502", "luhn10", kLow, ""},
      {"EAN 4339960565594", "4339960565594", "luhn10", kLow, ""},
      // A bare Korean number is a time in milliseconds as often; the dashed form stays.
      {"{\"ts\":8001012234562}", "8001012234562", "krrn", kLow, ""},
      {"RRN 8001012234562", "8001012234562", "krrn", kHigh, "rrn"},
      {"id 800101-2234562 ok", "800101-2234562", "krrn", kHigh, ""},
      // Of two validators named by different words, the one whose word is nearer: on the
      // number's line rather than the next or the last.
      {"reference 016553554 (Israeli ID), then \nthe SIN on file is pending", "016553554", "isrid",
       kMedium, "israeli id"},
      {"reference 255-298-002 (SIN).\n\nthe Israeli ID on file is 769080912.\n\nreference "
       "D0832600 (HKID).",
       "769080912", "isrid", kMedium, "israeli id"},
      {"the DNI on file is 34139718J.\n\nthe NIE on file is 34028871A, then", "34028871A", "sdni",
       kHigh, "nie"},
      {"reference 2826137220 (NHS number), then \nreference 225577320 (REGON), then \nthe TFN on "
       "file is pending",
       "225577320", "regon", kMedium, "regon"},
      // A number that fails the check of the validator whose word is nearest is a mistyped
      // number of that kind: a farther word of another validator names nothing.
      {"reference 44051401350 (PESEL), then \nthe 住民票コード on file is x.", "44051401350",
       "juki", kLow, ""},
      {"juki list, then the PESEL is 44051401350.", "44051401350", "juki", kLow, ""},
      {"the PESEL is 44051401350 (住民票コード 2)", "44051401350", "juki", kMedium, "住民票コード"},
      // Order numbers are not identity numbers.
      {"Order #44051401359 shipped", "44051401359", "pesel", kLow, ""},
      {"PESEL 44051401359", "44051401359", "pesel", kHigh, "pesel"},
  };
  const auto scanner = makeScanner(MATCHPROOF_CONFIDENCE_LOW);
  for (const Scored& c : cases) {
    const std::string text = c.text;
    const auto found = scanBlock(scanner.get(), text);
    const Found* mine = nullptr;
    for (const Found& f : found) {
      if (f.offset == text.find(c.value) && f.length == std::strlen(c.value)) mine = &f;
    }
    ASSERT_NE(mine, nullptr) << text;
    if (c.alias != nullptr) {
      EXPECT_EQ(mine->alias, c.alias) << text;
    }
    EXPECT_EQ(mine->confidence, c.confidence) << text << " score " << mine->score;
    EXPECT_EQ(mine->context, c.context) << text;
  }
  // A '+' right before the digits: a phone number, no identifier; a '-' or a lone decimal
  // point: a negative number or a fraction; a capital alone before spaced groups: a path.
  for (const char* text :
       {"sms to +44051401359 delivered", "call +10000000146 now", "card -4556737586899855 x",
        "card .4556737586899855 x", "card: M 4556 7375 8689 9855 Z"}) {
    EXPECT_TRUE(scanBlock(scanner.get(), text).empty()) << text;
  }
}

// Dotted quads as logs, package lists, changelogs and headers write them: the addresses each
// line must give (at the lowest confidence), and the versions and section numbers that must give
// no ip finding at all.
TEST(ScanScore, DottedQuadsAddressesAndVersions) {
  constexpr std::int32_t kLow = MATCHPROOF_CONFIDENCE_LOW, kMedium = MATCHPROOF_CONFIDENCE_MEDIUM,
                         kHigh = MATCHPROOF_CONFIDENCE_HIGH;
  const Scored addresses[] = {
      // A host name and its address, as Java writes a socket address; the mask after an address.
      {"connecting to master at node-7/10.20.30.41:9000", "10.20.30.41", "ip", kMedium, ""},
      {"net 192.0.2.0/0.0.0.255 permitted", "0.0.0.255", "ip", kMedium, ""},
      // Lists and ranges: every address of them.
      {"peers 10.11.21.122,10.11.10.1 \"GET /", "10.11.21.122", "ip", kMedium, ""},
      {"peers 10.11.21.122,10.11.10.1 \"GET /", "10.11.10.1", "ip", kMedium, ""},
      {"pool 10.0.0.1-10.0.0.9 reserved", "10.0.0.1", "ip", kMedium, ""},
      {"pool 10.0.0.1-10.0.0.9 reserved", "10.0.0.9", "ip", kMedium, ""},
      // The unspecified address names no host: low, on either side of the slash.
      {"bound to 0.0.0.0/0.0.0.0:2181", "0.0.0.0", "ip", kLow, ""},
      {"bound to 0.0.0.0/10.0.0.1:2181", "0.0.0.0", "ip", kLow, ""},
      // src and dst name an address as keys only, not as a folder.
      {"Receiving block src: /10.250.10.6:50010", "10.250.10.6", "ip", kHigh, "src:"},
      {"DROP src=10.250.10.6 proto=TCP", "10.250.10.6", "ip", kHigh, "src:"},
      {"moved dshow/src/codec.cpp to 10.250.10.6 today", "10.250.10.6", "ip", kMedium, ""},
      // Brackets and parentheses around an address outside a comment or changelog header.
      {"for ns.example.com [173.234.31.186] failed", "173.234.31.186", "ip", kMedium, ""},
      {"from 163.27.187.39 (163.27.187.39)", "(163.27.187.39)", "ip", kMedium, ""},
      {"ip=10.5.0.46 user=x", "10.5.0.46", "ip", kHigh, "ip"},
      // A roff request is no word: ".IP" names nothing, a line's word "IP" does.
      {".IP\nhost 10.20.30.40 up", "10.20.30.40", "ip", kMedium, ""},
      {"IP\nhost 10.20.30.40 up", "10.20.30.40", "ip", kHigh, "ip"},
      // Words against an address.
      {"see RFC 5280 section 40.20.10.4 for it", "40.20.10.4", "ip", kLow, ""},
      {"Bump to 10.20.99.2", "10.20.99.2", "ip", kLow, ""},
  };
  const auto scanner = makeScanner(MATCHPROOF_CONFIDENCE_LOW);
  for (const Scored& c : addresses) {
    const std::string text = c.text;
    std::string value = c.value;
    std::size_t at = text.rfind(value);
    if (value.front() == '(') {
      value = value.substr(1, value.size() - 2);
      at += 1;
    }
    const Found* mine = nullptr;
    const auto found = scanBlock(scanner.get(), text);
    for (const Found& f : found) {
      if (f.offset == at && f.length == value.size()) mine = &f;
    }
    ASSERT_NE(mine, nullptr) << text << " / " << value;
    EXPECT_EQ(mine->alias, c.alias) << text;
    EXPECT_EQ(mine->confidence, c.confidence) << text << " score " << mine->score;
    EXPECT_EQ(mine->context, c.context) << text;
  }
  const char* versions[] = {
      // After a dependency operator, with or without parentheses and an epoch.
      "Depends: libpam0g (>= 0.99.7.1), libva2 (<< 2.17.0.1)",
      "libelf1 (= 10.188.20.1), zlib1g (>= 1:10.2.3.3)",
      "need zlib >= 10.2.2.3.",
      // A changelog header.
      "dpkg (10.16.1.1) unstable; urgency=low",
      "dpkg (10.93.42.3) BETA; priority=LOW",
      // Suffixes and a Windows servicing name.
      "linux (6.8.0.105+dfsg) and 10.5.0.1-4 and 10.2.3.4~rc1",
      "Package_for_KB3121255~31bf3856ad364e35~amd64~~6.1.1.0, State: 112",
      // A revision after another, after a path.
      "dshow/src/CXvidDecoder.cpp:1.25->10.25.2.4",
      // Section numbers of a standard on a comment line.
      "// [27.4.5.1] fmtflags manipulators",
      "  * prohibited.  [17.4.3.6]/2",
      "      // 23.2.1.2 capacity:",
      // A quad inside a longer dotted run (an OID).
      "arc 1.3.6.1.4.1.311.21 here",
  };
  for (const char* text : versions) {
    for (const Found& f : scanBlock(scanner.get(), text)) {
      EXPECT_NE(f.alias, "ip") << text << " at " << f.offset;
    }
  }
}

// A large text is scanned by the command line and the Python bindings in pieces, each with 4 KiB
// of the text on either side, keeping the findings that start inside it (scanInPieces). Sparse
// same-length numbers (one per 120-byte line, a tenth of them passing the check by chance) make the
// column rule decide their confidence: every piece must judge each number as the whole text does.
TEST(ScanScore, PiecesWithOverlapGiveTheBlockFindings) {
  std::mt19937 random(7);
  std::string text;
  for (int row = 0; row < 600; ++row) {
    std::string digits = "4";
    for (int k = 0; k < 15; ++k) digits += static_cast<char>('0' + random() % 10);
    if (row % 7 == 0) digits = withLuhn(digits.substr(0, 15));
    std::string line = "2026-12-24T08:30:03Z host=web" + std::to_string(row) + " ref " + digits;
    line.resize(119, ' ');
    text += line + "\n";
  }
  const auto scanner = makeScanner(MATCHPROOF_CONFIDENCE_LOW);
  const auto block = scanBlock(scanner.get(), text);
  ASSERT_GT(block.size(), 80u);
  for (const std::size_t pieceSize : {5000u, 9000u, 20000u}) {
    const auto pieces = scanInPieces(scanner.get(), text, pieceSize);
    ASSERT_EQ(pieces.size(), block.size()) << pieceSize;
    for (std::size_t k = 0; k < block.size(); ++k) {
      EXPECT_EQ(pieces[k].key(), block[k].key()) << pieceSize << " at " << block[k].offset;
    }
  }
}

// Valid REGON numbers (nine digits, weights 8 9 2 3 4 5 6 7 modulo 11, 10 written 0), all
// different: the numbers of the lists below.
std::vector<std::string> regonNumbers(std::size_t count) {
  std::mt19937 random(22);
  std::vector<std::string> out;
  while (out.size() < count) {
    std::string digits;
    int sum = 0;
    for (const int weight : {8, 9, 2, 3, 4, 5, 6, 7}) {
      const int d = static_cast<int>(random() % 10);
      digits += static_cast<char>('0' + d);
      sum += weight * d;
    }
    digits += static_cast<char>('0' + sum % 11 % 10);
    if (digits[0] != '0') out.push_back(digits);
  }
  return out;
}

// A list of numbers one a line, as python-stdnum's tests write them, with the kind's word at
// its top or bottom, takes that word; lines that hold more than the number are no list.
std::string numberList(const std::vector<std::string>& numbers, const std::string& top,
                       const std::string& lead, const std::string& tail,
                       const std::string& bottom) {
  std::string text = "Some text before the list.\n" + top + "\n";
  for (const std::string& n : numbers) text += lead + n + tail + "\n";
  return text + bottom + "\nAnd some text after it.\n";
}

TEST(ScanLists, AWordAboveOrBelowNamesTheList) {
  const auto byDefault = makeScanner();
  const auto low = makeScanner(MATCHPROOF_CONFIDENCE_LOW);
  const auto numbers = regonNumbers(30);
  const std::string bottom = ">>> [x for x in numbers.splitlines() if x and not regon.is_valid(x)]";
  // Numbers more than 100 units from every "regon" of the text: beyond the context window, so
  // only the list rule can name them.
  const auto far = [](const std::string& text, std::uint64_t from, std::uint64_t to) {
    std::string folded = text;
    for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (std::size_t at = folded.find("regon"); at != std::string::npos;
         at = folded.find("regon", at + 1)) {
      if ((at < from && from - at <= 100) || (at >= to && at - to <= 100)) return false;
    }
    return true;
  };
  struct Case {
    std::string text;
    bool named;  // whether the numbers far from the word are reported (else: none of them)
  };
  const Case cases[] = {
      {numberList(numbers, ">>> numbers = '''\n...", "... ", "", "...\n... '''\n" + bottom), true},
      {numberList(numbers, "REGON numbers of the offices:", "  - ", ",", ""), true},
      // Two blank lines in a row between the list and its word still count; three do not.
      {numberList(numbers, "REGON\n", "", "", ""), true},
      {numberList(numbers, "REGON\n\n", "", "", ""), true},
      {numberList(numbers, "REGON\n\n\n", "", "", ""), false},
      // More than a number on each line: no list.
      {numberList(numbers, "REGON numbers:", "", " is the office in town", ""), false},
      {numberList(numbers, "REGON numbers:", "office ", "", ""), false},
      // Lines of numbers of another length between the word and the list.
      {numberList(numbers, "REGON\n12345678\n87654321", "", "", ""), false},
      // No word of the kind at either end.
      {numberList(numbers, "Numbers:", "... ", "", "The end."), false},
  };
  for (const Case& c : cases) {
    const auto found = scanBlock(byDefault.get(), c.text);
    std::size_t farNumbers = 0, named = 0;
    for (const std::string& n : numbers) {
      const std::size_t at = c.text.find(n);
      farNumbers += far(c.text, at, at + n.size()) ? 1 : 0;
    }
    for (const Found& f : found) {
      if (!far(c.text, f.offset, f.offset + f.length)) continue;
      EXPECT_EQ(f.alias, "regon") << c.text;
      EXPECT_EQ(f.context, "regon") << c.text;
      ++named;
    }
    ASSERT_GT(farNumbers, 5u) << c.text;
    EXPECT_EQ(named, c.named ? farNumbers : 0) << c.text;
    // The default report is the medium-and-up part of the low one.
    std::vector<Found> upper;
    for (const Found& f : scanBlock(low.get(), c.text)) {
      if (f.confidence >= MATCHPROOF_CONFIDENCE_MEDIUM) upper.push_back(f);
    }
    EXPECT_EQ(upper, found) << c.text;
  }
}

// The word line counts within kListReach (2048 units) of a number; a stream cut anywhere and a
// text scanned in pieces with their overlaps judge each number as one scan of the whole text.
TEST(ScanLists, ReachStreamsAndPieces) {
  const auto numbers = regonNumbers(300);  // 300 lines of 14 units: 4200 units
  const std::string text = numberList(numbers, "Numbers:", "... ", "", ">>> regon.is_valid(x)");
  const std::size_t word = text.find(">>> regon");
  const auto scanner = makeScanner();
  const auto block = scanBlock(scanner.get(), text);
  std::size_t near = 0;
  for (const std::string& n : numbers) {
    const std::size_t end = text.find(n) + n.size();
    near += word - end <= 2048 ? 1 : 0;
  }
  ASSERT_GT(near, 100u);
  ASSERT_LT(near, numbers.size());
  EXPECT_EQ(block.size(), near);
  for (const Found& f : block) EXPECT_LE(word - (f.offset + f.length), 2048u) << f.offset;
  std::mt19937 random(5);
  for (int round = 0; round < 20; ++round) {
    std::vector<std::size_t> cuts;
    for (std::size_t at = 0; at < text.size();) {
      at += 1 + random() % 700;
      if (at < text.size()) cuts.push_back(at);
    }
    ASSERT_EQ(scanPieces(scanner.get(), text, cuts), block) << "round " << round;
  }
  for (const std::size_t pieceSize : {1000u, 5000u}) {
    EXPECT_EQ(scanInPieces(scanner.get(), text, pieceSize), block) << pieceSize;
  }
  // The word at the top: the first lines take it.
  const std::string topText = numberList(numbers, "REGON:", "... ", "", "The end.");
  const auto fromTop = scanBlock(scanner.get(), topText);
  ASSERT_FALSE(fromTop.empty());
  const std::size_t topWord = topText.find("REGON:");
  for (const Found& f : fromTop) EXPECT_LE(f.offset - topWord, 2048u) << f.offset;
  for (int round = 0; round < 20; ++round) {
    std::vector<std::size_t> cuts;
    for (std::size_t at = 0; at < topText.size();) {
      at += 1 + random() % 700;
      if (at < topText.size()) cuts.push_back(at);
    }
    ASSERT_EQ(scanPieces(scanner.get(), topText, cuts), fromTop) << "round " << round;
  }
  EXPECT_EQ(scanInPieces(scanner.get(), topText, 1000), fromTop);
}

// A table's first line names its columns: the context words in a name count for the values
// below it. Rows of filler keep every value beyond the reach of the header line's words as
// plain context.
std::string table(const std::string& header, const std::string& row) {
  std::string text = header + "\n";
  for (int k = 0; k < 3; ++k) text += "filler,row,with,nothing,to,find,at,all,here,nor,there\n";
  return text + row + "\n";
}

TEST(ScanColumns, HeaderNamesGiveContext) {
  constexpr std::int32_t kLow = MATCHPROOF_CONFIDENCE_LOW, kMedium = MATCHPROOF_CONFIDENCE_MEDIUM;
  const std::string longLine = "1," + std::string(2100, ' ') + " 206436592";
  struct Case {
    std::string header;
    std::string row;
    const char* value;
    const char* alias;
    std::int32_t confidence;
    const char* context;
  };
  const Case tableCases[] = {
      {"id,bsn,nhs_number", "1,206436592,4010232137", "206436592", "netherlandssofinummer", kMedium,
       "bsn"},
      {"id,bsn,nhs_number", "1,206436592,4010232137", "4010232137", "uknhs", kMedium, "nhs number"},
      // Semicolons, tabs and bars; names in any case, quoted, with a delimiter inside quotes.
      {"id;Burgerservicenummer;NHS no", "1;206436592;4010232137", "206436592",
       "netherlandssofinummer", kMedium, "burgerservicenummer"},
      {"id\tbsn", "1\t206436592", "206436592", "netherlandssofinummer", kMedium, "bsn"},
      {"id|bsn", "1|206436592", "206436592", "netherlandssofinummer", kMedium, "bsn"},
      {"\"id\",\"social security number\"", "1,536904399", "536904399", "ssn", kMedium,
       "social security number"},
      {"id,\"tax, file number\",nhs", "1,\"x,y\",4010232137", "4010232137", "uknhs", kMedium,
       "nhs"},
      {"id,bsn\r", "1,\"206436592\"\r", "206436592", "netherlandssofinummer", kMedium, "bsn"},
      // A word against a validator counts from the header too.
      {"name,phone", "A,4556737586899855", "4556737586899855", "luhn10", kLow, ""},
      {"name,ref", "A,4556737586899855", "4556737586899855", "luhn10", kMedium, ""},
      // No header: a first line with a name that begins with a digit, or a single name; a value
      // past the last name, or on a line that began more than 2 KiB before it.
      {"住民票コード,名前", "44051401350,x", "44051401350", "juki", kMedium, "住民票コード"},
      {"2026-12-10,bsn", "1,206436592", "206436592", nullptr, kLow, ""},
      // A sentence with a comma, or a name with a value in it, makes no header either.
      {"the BSN on file is pending, then", "206436592, ok", "206436592", nullptr, kLow, ""},
      {"id,bsn 12345", "1,206436592", "206436592", nullptr, kLow, ""},
      {"bsn", "206436592", "206436592", nullptr, kLow, ""},
      {"id,bsn", "1,2,206436592", "206436592", nullptr, kLow, ""},
      {"id,bsn", longLine, "206436592", nullptr, kLow, ""},
  };
  const auto scanner = makeScanner(MATCHPROOF_CONFIDENCE_LOW);
  for (const Case& c : tableCases) {
    const std::string text = table(c.header, c.row);
    const std::size_t at = text.rfind(c.value);
    const Found* mine = nullptr;
    const auto found = scanBlock(scanner.get(), text);
    for (const Found& f : found) {
      if (f.offset == at && f.length == std::strlen(c.value)) mine = &f;
    }
    ASSERT_NE(mine, nullptr) << text;
    if (c.alias != nullptr) {
      EXPECT_EQ(mine->alias, c.alias) << c.header;
    }
    EXPECT_EQ(mine->confidence, c.confidence) << c.header << " score " << mine->score;
    EXPECT_EQ(mine->context, c.context) << c.header;
    // The same in 16-bit text.
    EXPECT_EQ(scanAsUtf16(scanner.get(), text), found) << c.header;
  }
}

// Streams cut anywhere, and parts scanned with the text's first line, judge every value as one
// scan of the whole text does.
TEST(ScanColumns, CutsAndPartsGiveTheWholeTextFindings) {
  std::mt19937 random(3);
  std::string text = "id,name,bsn,\"NHS number\",phone\n";
  for (int row = 0; row < 400; ++row) {
    std::string bsn, nhs;
    for (int k = 0; k < 9; ++k) bsn += static_cast<char>('0' + random() % 10);
    for (int k = 0; k < 10; ++k) nhs += static_cast<char>('0' + random() % 10);
    // Some names are long: a stream keeps less of its past than such a line.
    const std::string name = row % 25 == 0 ? std::string(600, 'a') : "user";
    text += std::to_string(row) + ",\"" + name + " " + std::to_string(row) + "\"," + bsn + "," +
            nhs + ",2025550" + std::to_string(100 + row) + "\n";
    // Rows with no number at all, longer than a stream keeps of its past.
    if (row == 200) {
      for (int k = 0; k < 200; ++k) text += "none,\"no one\",none,none,none\n";
    }
  }
  const auto scanner = makeScanner(MATCHPROOF_CONFIDENCE_LOW);
  const auto block = scanBlock(scanner.get(), text);
  std::size_t named = 0;
  for (const Found& f : block) named += f.context.empty() ? 0 : 1;
  ASSERT_GT(named, 40u);
  for (int round = 0; round < 20; ++round) {
    std::vector<std::size_t> cuts;
    for (std::size_t at = 1 + random() % 400; at < text.size(); at += 1 + random() % 400) {
      cuts.push_back(at);
    }
    ASSERT_EQ(scanPieces(scanner.get(), text, cuts), block) << "round " << round;
  }
  std::vector<std::size_t> everyByte;
  for (std::size_t at = 1; at < text.size(); ++at) everyByte.push_back(at);
  ASSERT_EQ(scanPieces(scanner.get(), text, everyByte), block);
  for (const std::size_t pieceSize : {3000u, 5000u}) {
    const auto pieces = scanInPieces(scanner.get(), text, pieceSize);
    EXPECT_EQ(pieces, block) << pieceSize;
  }
  // A part's own first line is never a header.
  const std::string fake = "id,bsn\n" + table("x", "1,206436592");
  std::vector<Found> part;
  ASSERT_EQ(matchproof_scan_utf8_part(scanner.get(), nullptr, 0, fake.data(), fake.size(), collect,
                                      &part),
            MATCHPROOF_SCAN_OK);
  ASSERT_EQ(part.size(), 1u);
  EXPECT_EQ(part[0].context, "");
}

int32_t appendOutput(void* user, const char* text, std::size_t length) {
  static_cast<std::string*>(user)->append(text, length);
  return 0;
}

std::string redact(const matchproof_scanner* s, const std::string& text, std::int32_t style) {
  std::string out;
  EXPECT_EQ(matchproof_redact_utf8(s, text.data(), text.size(), style, appendOutput, &out),
            MATCHPROOF_SCAN_OK);
  return out;
}

std::string redactPieces(const matchproof_scanner* s, const std::string& text,
                         const std::vector<std::size_t>& cuts, std::int32_t style) {
  std::string out;
  matchproof_redact_stream* stream = nullptr;
  EXPECT_EQ(matchproof_redact_stream_open(s, style, &stream), MATCHPROOF_SCAN_OK);
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    EXPECT_EQ(
        matchproof_redact_stream_write(stream, text.data() + from, cut - from, appendOutput, &out),
        MATCHPROOF_SCAN_OK);
    from = cut;
  }
  EXPECT_EQ(matchproof_redact_stream_write(stream, text.data() + from, text.size() - from,
                                           appendOutput, &out),
            MATCHPROOF_SCAN_OK);
  EXPECT_EQ(matchproof_redact_stream_close(stream, appendOutput, &out), MATCHPROOF_SCAN_OK);
  return out;
}

// The masked text differs from the input only inside findings, which keep their length.
TEST(ScanRedact, MaskChangesOnlyTheFindings) {
  const auto scanner = makeScanner(0, MATCHPROOF_SCAN_ALL_MATCHES);
  const std::string text = mixedText();
  const std::string masked = redact(scanner.get(), text, MATCHPROOF_REDACT_MASK);
  ASSERT_EQ(masked.size(), text.size());  // the findings are ASCII
  std::vector<bool> inside(text.size(), false);
  const auto found = scanBlock(scanner.get(), text);
  ASSERT_FALSE(found.empty());
  for (const Found& f : found) {
    for (std::size_t k = 0; k < f.length; ++k) inside[f.offset + k] = true;
    EXPECT_NE(masked.substr(f.offset, f.length), text.substr(f.offset, f.length));
  }
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (!inside[k]) {
      ASSERT_EQ(masked[k], text[k]) << "at " << k;
    }
  }
  EXPECT_TRUE(scanBlock(makeScanner().get(), masked).empty());
}

TEST(ScanRedact, Labels) {
  const auto scanner = makeScanner();
  EXPECT_EQ(redact(scanner.get(), "IBAN GB82 WEST 1234 5698 7654 32; card 4111-1111-1111-1111.",
                   MATCHPROOF_REDACT_LABEL),
            "IBAN [IBAN]; card [LUHN10].");
  EXPECT_EQ(redact(scanner.get(), "SSN 078-05-1120", MATCHPROOF_REDACT_MASK), "SSN ***-**-*120");
  EXPECT_EQ(redact(scanner.get(), "", MATCHPROOF_REDACT_MASK), "");
}

TEST(ScanRedact, EveryCutGivesTheBlockOutput) {
  const auto scanner = makeScanner();
  const std::string text = mixedText();
  const std::string block = redact(scanner.get(), text, MATCHPROOF_REDACT_LABEL);
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    ASSERT_EQ(redactPieces(scanner.get(), text, {cut}, MATCHPROOF_REDACT_LABEL), block)
        << "cut at " << cut;
  }
  std::vector<std::size_t> everyByte;
  for (std::size_t at = 1; at < text.size(); ++at) everyByte.push_back(at);
  EXPECT_EQ(redactPieces(scanner.get(), text, everyByte, MATCHPROOF_REDACT_MASK),
            redact(scanner.get(), text, MATCHPROOF_REDACT_MASK));
}

TEST(ScanRedact, BadArguments) {
  const auto scanner = makeScanner();
  std::string out;
  EXPECT_EQ(matchproof_redact_utf8(nullptr, "1", 1, 0, appendOutput, &out),
            MATCHPROOF_SCAN_E_ARGUMENT);
  EXPECT_EQ(matchproof_redact_utf8(scanner.get(), "1", 1, 7, appendOutput, &out),
            MATCHPROOF_SCAN_E_ARGUMENT);
  EXPECT_EQ(matchproof_redact_utf8(scanner.get(), "1", 1, 0, nullptr, &out),
            MATCHPROOF_SCAN_E_ARGUMENT);
  matchproof_redact_stream* stream = nullptr;
  EXPECT_EQ(matchproof_redact_stream_open(scanner.get(), 9, &stream), MATCHPROOF_SCAN_E_ARGUMENT);
  EXPECT_EQ(matchproof_redact_stream_open(scanner.get(), 0, nullptr), MATCHPROOF_SCAN_E_ARGUMENT);
  EXPECT_EQ(matchproof_redact_stream_write(nullptr, "1", 1, appendOutput, &out),
            MATCHPROOF_SCAN_E_ARGUMENT);
  EXPECT_EQ(matchproof_redact_stream_close(nullptr, appendOutput, &out),
            MATCHPROOF_SCAN_E_ARGUMENT);
  ASSERT_EQ(matchproof_redact_stream_open(scanner.get(), 0, &stream), MATCHPROOF_SCAN_OK);
  EXPECT_EQ(matchproof_redact_stream_write(stream, nullptr, 1, appendOutput, &out),
            MATCHPROOF_SCAN_E_ARGUMENT);
  const std::string text = "card 4111 1111 1111 1111 " + std::string(300, 'x');
  EXPECT_EQ(matchproof_redact_stream_write(stream, text.data(), text.size(), appendOutput, &out),
            MATCHPROOF_SCAN_OK);
  EXPECT_EQ(matchproof_redact_stream_close(stream, appendOutput, &out), MATCHPROOF_SCAN_OK);
  EXPECT_EQ(out, "card 4111 11** **** 1111 " + std::string(300, 'x'));
}

}  // namespace
}  // namespace matchproof::scantest
