// SPDX-License-Identifier: Apache-2.0
// The scanner library through its C interface: the written forms of every validator found in
// a sentence, the near-misses that must not be, streams cut anywhere, 16-bit input, masks and
// the argument checks.
#include "matchproof/scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "frame/registry.h"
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
      {"ip", "client IP", "192.168.1.10", true},
      {"ip", "IP address", "10.20.30.40", true},
      {"chnid", "身份证", "11010519491231002X", true},
      {"chnid", "resident ID", "110105491231002", false},
      {"csin", "SIN", "046 454 286", true},
      {"csin", "social insurance number", "046454286", false},
      {"hkid", "HKID", "A123456(3)", true},
      {"hkid", "HKID", "AB987654(2)", true},
      {"insee", "INSEE", "2 95 10 99 126 111 93", true},
      {"insee", "NIR", "295109912611193", true},
      {"krrn", "RRN", "800101-2234562", true},
      {"krrn", "주민등록번호", "8001012234562", true},
      {"mclabe", "CLABE", "032180000118359719", false},
      {"mclabe", "CLABE", "032-180-00011835971-9", true},
      {"netherlandssofinummer", "BSN", "111222333", false},
      {"netherlandssofinummer", "burgerservicenummer", "1112.22.333", true},
      {"pesel", "PESEL", "44051401359", true},
      {"pid", "dowód osobisty", "ABA300000", true},
      {"pnip", "NIP", "123-456-32-18", true},
      {"pnip", "NIP", "526-02-50-995", true},
      {"pnip", "NIP", "5260250995", false},
      {"regon", "REGON", "123456785", false},
      {"regon", "REGON", "12345678512347", false},
      {"snric", "NRIC", "S4815162J", true},
      {"snric", "NRIC", "T4815162G", true},
      {"tid", "TC Kimlik", "10000000146", true},
      {"tid", "T.C. Kimlik No", "12345678950", true},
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
    // A longer run may be a number of some kind as a whole, never in part; the rest must
    // give nothing at all.
    const std::vector<std::string> longer = {f.value + "7", "7" + f.value};
    std::vector<std::string> misses = {
        f.value + ".5",         // a decimal
        f.value + ".2.1",       // a version number
        "x" + f.value,          // glued to letters
        f.value + "abc",        // glued to letters
        f.value + "_1",         // an identifier
        "v" + f.value + "-rc",  // a tag
    };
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
    if (last != std::string::npos && std::string(f.alias) != "hkid") {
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

}  // namespace
}  // namespace matchproof::scantest
