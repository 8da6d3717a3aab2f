// SPDX-License-Identifier: Apache-2.0
// The scanner's data, in one place: the written forms (shapes) of every validator, the context
// words that name each of them, how strong each validator's check is, and the published sample
// numbers. docs/scan.md explains the notation and the scores.
//
// A shape is matched against one whole token (never a part of one). Notation:
//   9  a digit            A  a capital letter A-Z      X  a digit or a capital letter
//   [..] one of the listed characters (ranges a-b)     .  any ASCII character
//   ~  any printable ASCII character but ^ and ?       _  the token's one separator
//   (..) a group       {n} {n,m} ? repeat the atom or group before
//   \c the character c itself; any other character stands for itself.
// "Separators" lists the characters that `_` may be, for that shape.
// Shape strength: 0 a plain digit run; 1 a run with a fixed structure (issuer prefix, date
// fields, a country code, letters at fixed places); 2 the official grouped form with one
// consistent separator, or sentinels. Rows marked kNeedsContext are a bare run whose check
// passes about one time in ten: without a context word they are reported as low. A row of
// small letters is read only in the forms the engine's smallLead() lets through: one or two
// letters that start a word, then digits (two letters and two digits, or one letter and seven).
#include "scan/shapes.h"

namespace matchproof::scan {

namespace {

constexpr ShapeRow kShapes[] = {
    // Payment cards: issuer prefixes of the plain runs, the printed groupings.
    {"luhn10", "[2-6]999_9999_9999_9999", " -", 2, 0},
    {"luhn10", "[2-6]999_9999_9999_9999_999", " -", 2, 0},
    {"luhn10", "3[47]99_999999_99999", " -", 2, 0},
    {"luhn10", "3[0689]99_999999_9999", " -", 2, 0},
    // Plain runs are a weak form: medium only at the lengths and issuer prefixes real cards
    // use (16 digits of Visa, Mastercard, Discover, JCB; 15 of Amex; 19 of UnionPay and
    // Maestro), low without a context word otherwise (13 or 19 digits led by a 4 are mostly
    // article numbers, byte counts and references).
    {"luhn10", "49{12}", "", 1, kNeedsContext},
    {"luhn10", "49{15}", "", 1, 0},
    {"luhn10", "49{18}", "", 1, kNeedsContext},
    {"luhn10", "5[1-5]9{14}", "", 1, 0},
    {"luhn10", "2[2-7]9{14}", "", 1, 0},
    {"luhn10", "3[47]9{13}", "", 1, 0},
    {"luhn10", "35[2-8]9{13}", "", 1, 0},
    {"luhn10", "3[0689]9{12,17}", "", 1, kNeedsContext},
    {"luhn10", "60119{12}", "", 1, 0},
    {"luhn10", "64[4-9]9{13}", "", 1, 0},
    {"luhn10", "659{14}", "", 1, 0},
    {"luhn10", "6[27]9{17}", "", 1, 0},
    {"luhn10", "6[024-9]9{14,17}", "", 1, kNeedsContext},
    {"cupc", "629{14}", "", 1, 0},
    {"cupc", "629{17}", "", 1, 0},
    {"cupc", "6299_9999_9999_9999(_999)?", " -", 2, 0},
    // Magnetic-stripe tracks: sentinels, the account number, the name, the expiry and the
    // service code, the end sentinel and the check character.
    {"lrc", "%B9{12,19}\\^~{2,26}\\^9{7}~{0,79}\\?.", "", 2, kTrack},
    {"lrc", ";9{12,19}=9{7}9{0,40}\\?.", "", 2, kTrack},
    // Bank and payment numbers.
    {"rtn", "[0-36-8]9{8}", "", 0, kNeedsContext},
    {"mclabe", "999_999_9{11}_9", " -", 2, 0},
    {"mclabe", "9{18}", "", 0, kNeedsContext},
    {"iban", "AA99X{11,30}", "", 2, 0},
    {"iban", "AA99(_XXXX){2,7}(_X{1,3})?", " -", 2, 0},
    // A space after the country code, or a country's own groups ("ES10 0075 0080 11
    // 0600658108"): read only to exactly the country's length (scan/tokens.h).
    {"iban", "AA_99X{0,28}(_X{1,30}){0,9}", " -", 2, 0},
    {"iban", "AA99X{0,28}(_X{1,30}){1,9}", " -", 2, 0},
    // In small letters, or with the first a capital (a keyboard's automatic capital): the same
    // number. Bare and in hexadecimal digits only, it is more often a trace, span or object
    // identifier (16, 20 or 24 of them: Belgium, Bosnia, Andorra), one in about 55,000 of which
    // passes the check: low without a context word.
    {"iban", "[a-f][a-f]99[0-9a-f]{11,30}", "", 2, kNeedsContext},
    {"iban", "[A-Za-z][a-z]99[0-9a-z]{11,30}", "", 2, 0},
    {"iban", "[A-Za-z][a-z]99(_[0-9a-z]{4}){2,7}(_[0-9a-z]{1,3})?", " -", 2, 0},
    // Securities.
    {"cusip", "9{9}", "", 0, kNeedsContext},
    {"cusip", "999XXXXX9", "", 1, 0},
    {"isin", "AAX{9}9", "", 1, 0},
    {"sedol", "9{7}", "", 0, kNeedsContext},
    // One to three capitals then digits only is the form of references far more often than of a
    // SEDOL (RFC3339, CMP0074, PR25461; 3 of python-stdnum's 207 SEDOLs), and so is any token
    // led by a digit or by another capital than B, the first letter of the SEDOLs issued with
    // letters (GHPR247, T77W968, P0482R6; all of python-stdnum's start with B): low without a
    // context word. The first rows take such tokens before the row of B.
    {"sedol", "[B-DF-HJ-NP-TV-Z]9{6}", "", 1, kNeedsContext},
    {"sedol", "[B-DF-HJ-NP-TV-Z]{2}9{5}", "", 1, kNeedsContext},
    {"sedol", "[B-DF-HJ-NP-TV-Z]{3}9{4}", "", 1, kNeedsContext},
    {"sedol", "B[0-9B-DF-HJ-NP-TV-Z]{5}9", "", 1, 0},
    {"sedol", "[0-9B-DF-HJ-NP-TV-Z]{6}9", "", 1, kNeedsContext},
    // The Americas and Oceania.
    {"ssn", "999_99_9999", " -", 2, 0},
    {"ssn", "9{9}", "", 0, kNeedsContext},
    {"ssnrandomization", "999_99_9999", " -", 2, 0},
    {"ssnrandomization", "9{9}", "", 0, kNeedsContext},
    {"csin", "[0-8]99_999_999", " -", 2, 0},
    {"csin", "[0-8]9{8}", "", 0, kNeedsContext},
    {"tfn", "999_999_999", " -", 2, kNeedsContext},
    {"tfn", "9{8,9}", "", 0, kNeedsContext},
    {"npi", "[12]9{9}", "", 0, kNeedsContext},
    {"npi", "80840[12]9{9}", "", 0, kNeedsContext},
    // Europe.
    {"dni", "9{8}A", "", 1, 0},
    {"dni", "9{8}-A", "", 2, 0},
    {"sdni", "[XYZ]9{7}A", "", 2, 0},
    {"sdni", "[XYZ]9{7}-A", "", 2, 0},
    {"sdni", "9{8}A", "", 1, 0},
    {"sdni", "9{8}-A", "", 2, 0},
    {"insee", "[1278]9{4}9[0-9AB]9{8}", "", 1, 0},
    {"insee", "[1278]_99_99_9[0-9AB]_999_999_99", " .", 2, 0},
    {"netherlandssofinummer", "9999_99_999", ".", 2, 0},
    {"netherlandssofinummer", "999_999_999", " .-", 2, kNeedsContext},
    {"netherlandssofinummer", "9{9}", "", 0, kNeedsContext},
    {"uknhs", "999_999_9999", " -", 2, kNeedsContext},
    {"uknhs", "9{10}", "", 0, kNeedsContext},
    // The third digit is the month's tens plus the century (0-1 1900s, 2-3 2000s, 4-7 the
    // 2100s and 2200s, 8-9 the 1800s). A birth in the 1900s or from 2000 to 2029 is a person's;
    // the other dates are those of large amounts in an export ("54902755328", a market
    // capitalisation) far more often: low without a context word.
    {"pesel", "99[01]9[0-3]9{6}", "", 1, 0},
    {"pesel", "[0-2]9[23]9[0-3]9{6}", "", 1, 0},
    {"pesel", "99[0-9]9[0-3]9{6}", "", 1, kNeedsContext},
    // Three capitals and six digits are as often a reference (ERR007805, "CID 179466"), and
    // the check passes one time in ten: low without a context word.
    {"pid", "AAA9{6}", "", 1, kNeedsContext},
    {"pid", "AAA 9{6}", "", 1, kNeedsContext},
    {"pnip", "999_999_99_99", "-", 2, 0},
    {"pnip", "999_99_99_999", "-", 2, 0},
    {"pnip", "PL9{10}", "", 1, 0},
    // The country code of a VAT number, with a space or a dash after it ("PL 777 26 68 285",
    // "PL-7532365958", "PL 584-030-44-72"): read from the capitals before the digits
    // (scan/tokens.h).
    {"pnip", "PL 9{10}", "", 1, 0},
    {"pnip", "PL-9{10}", "", 1, 0},
    {"pnip", "PL_999_999_99_99", " -", 2, 0},
    {"pnip", "PL_999_99_99_999", " -", 2, 0},
    {"pnip", "PL 999_999_99_99", "-", 2, 0},
    {"pnip", "PL 999_99_99_999", "-", 2, 0},
    {"pnip", "9{10}", "", 0, kNeedsContext},
    {"regon", "9{9}", "", 0, kNeedsContext},
    {"regon", "9{14}", "", 0, kNeedsContext},
    {"tid", "[1-9]9{10}", "", 0, 0},
    {"cznhisn", "99[0-35-8]9[0-3]9_9999", "/", 2, 0},
    {"cznhisn", "99[0-35-8]9[0-3]99999", "", 0, kNeedsContext},
    {"rusrnc", "[1-9]9{12}", "", 0, kNeedsContext},
    // Asia and the Middle East.
    {"chnid", "9{6}[12][09]99[01]9[0-3]9999[0-9Xx]", "", 1, 0},
    {"chnid", "9{6}99[01]9[0-3]9999", "", 0, kNeedsContext},
    {"hkid", "A{1,2}9{6}\\([0-9A]\\)", "", 2, 0},
    // Bare and digits only after the letters, it is as often a key or part id ("RSA key ID
    // B7227189"): low without a context word; with the check character A it stays medium.
    {"hkid", "A{1,2}9{7}", "", 1, kNeedsContext},
    {"hkid", "A{1,2}9{6}[0-9A]", "", 1, 0},
    {"twcid", "A[12]9{8}", "", 2, 0},
    // The seventh digit holds the century and sex: 1-8 for the 1900s and 2000s and for
    // foreigners, 9 and 0 for the 1800s.
    {"krrn", "99[01]9[0-3]9_9{7}", "-", 2, 0},
    // Bare, 13 digits are as often a time in milliseconds or a byte count.
    {"krrn", "99[01]9[0-3]99{7}", "", 1, kNeedsContext},
    {"juki", "9{11}", "", 0, kNeedsContext},
    {"isrid", "9{8}_9", "-", 1, kNeedsContext},
    {"isrid", "9{9}", "", 0, kNeedsContext},
    {"snric", "[STFG]9{7}A", "", 2, 0},
    {"snric", "[STFGstfg]9{7}[a-z]", "", 2, 0},
    // Network addresses.
    {"ip", "9{1,3}_9{1,3}_9{1,3}_9{1,3}", ".", 2, 0},
};

// Check strength: about -log10 of the share of random strings of the shape that the check
// accepts (1 for one mod-10 or mod-11 digit, 2 for mod 97 or a date with a check digit).
// Context words: case-folded, whole words, separated by '|'; a word of several parts matches
// those parts in a row; a word listed with a ':' after it counts only as a key, directly before
// a ':' or '=' ("src: /10.250.10.6", "src=10.0.0.1", but not the folder of "src/main.c").
// Words before or after a bare number that say it is a phone or order number, a time or a size.
constexpr const char* kNotAnIdentifier =
    "order|order no|invoice|phone|tel|mobile|sms|fax|call|tracking|ticket|ts|timestamp|epoch|"
    "bytes|size|ean|upc|gtin";

constexpr ValidatorTraits kTraits[] = {
    {"luhn10", 1.0, "card|credit card|debit|debit card|visa|mastercard|amex|pan|card number|cc",
     kNotAnIdentifier},
    {"rtn", 1.0, "routing number|routing|aba|rtn|routing no|transit"},
    {"ssn", 0.3, "ssn|social security number|social security|ss no"},
    {"ssnrandomization", 0.1, "ssn|social security number|social security"},
    {"cusip", 1.0, "cusip"},
    {"tfn", 1.0, "tfn|tax file number"},
    {"sedol", 1.0, "sedol"},
    {"isin", 1.0, "isin"},
    {"isrid", 1.0, "teudat zehut|israeli id|israel id"},
    {"npi", 1.0, "npi|national provider identifier|provider", kNotAnIdentifier},
    {"lrc", 2.0, "track|magstripe|magnetic stripe"},
    {"dni", 1.4, "dni|nif|documento nacional"},
    {"juki", 1.0, "住民票コード|住基|juki|resident code", kNotAnIdentifier},
    {"iban", 2.0, "iban"},
    {"ip", 0.5, "ip|ip address|client ip|ipv4|remote addr|src:|dst:",
     // A version or a section of a standard, an OID: dotted numbers that are no address.
     "version|ver|build|release|released|v|firmware|fw|rev|revision|kernel|agent|since|bump|"
     "upgrade|upgraded|merged|changes|section|sections|subsection|subsubsection|oid|"
     "oids|fixed|require|requires|older|newer"},
    {"chnid", 2.5, "身份证|居民身份证|resident id|id card"},
    {"csin", 1.0, "sin|social insurance number|social insurance|nas"},
    {"hkid", 1.0, "hkid|身份證|identity card"},
    {"insee", 2.4, "insee|nir|sécurité sociale|securite sociale"},
    {"krrn", 2.5, "rrn|주민등록번호|resident registration number", kNotAnIdentifier},
    {"mclabe", 1.0, "clabe|spei"},
    {"netherlandssofinummer", 1.0, "bsn|burgerservicenummer|sofinummer"},
    {"pesel", 1.7, "pesel", kNotAnIdentifier},
    {"pid", 1.0, "id card|dowód osobisty|dowod osobisty|nr dowodu"},
    {"pnip", 1.0, "nip"},
    {"regon", 1.0, "regon"},
    {"sdni", 1.3, "dni|nie|nif"},
    {"snric", 1.4, "nric|fin"},
    {"tid", 2.0, "tc kimlik|t.c. kimlik|t.c. kimlik no|kimlik no|tckn|tc kimlik no|kimlik",
     kNotAnIdentifier},
    {"twcid", 1.0, "身分證|taiwan id"},
    {"uknhs", 1.0, "nhs|nhs number|nhs no"},
    {"cupc", 1.2, "unionpay|UnionPay|银联|card", kNotAnIdentifier},
    {"cznhisn", 2.0, "rodné číslo|rodne cislo|birth number|rč"},
    {"rusrnc", 1.0, "ogrn|огрн", kNotAnIdentifier},
};

// The terms of the score beside the strengths above (what each one weighs: ScoreWeights). A
// context word lifts a row of shape 0 and a check of 1 from low to medium, or a grouped form to
// high; a row that needs context and has none stays below medium whatever its strengths.
constexpr ScoreWeights kScoreWeights = {
    .contextWord = 2.0,
    .repetitive = 2.0,
    .against = 2.0,
    .namedRejected = 1.5,
    .randomColumn = 1.5,
    .needsContext = 1.9,
    .high = 4.0,
    .medium = 2.0,
};

// Published sample numbers: still reported, flagged as examples. Letters and digits only,
// upper case.
constexpr const char* kExamples[] = {
    "4111111111111111",
    "4012888888881881",
    "4222222222222",
    "5555555555554444",
    "5105105105105100",
    "378282246310005",
    "371449635398431",
    "6011111111111117",
    "6011000990139424",
    "3530111333300000",
    "30569309025904",
    "38520000023237",
    "6221260000000000",
    "078051120",
    "219099999",
    "123456789",
    "GB82WEST12345698765432",
    "DE89370400440532013000",
    "FR1420041010050500013M02606",
    "NO9386011117947",
    "037833100",
    "US0378331005",
    "0263494",
    "B0YBKJ7",
    "123456782",
    "1234567893",
    "12345678Z",
    "X1234567L",
    "11010519491231002X",
    "S1234567D",
    "A123456789",
    "A1234563",
    "8001012234562",
    "10000000146",
    "9434765919",
    "1234563218",
    "123456785",
    "44051401359",
    "ABA300000",
    "111222333",
    "032180000118359719",
    "1234567890127",
    "7851011234",
    "12345678903",
    "295109912611193",
    // The placeholder addresses of command examples (1.2.3.4, 9.8.7.6, ...).
    "1234",
    "2345",
    "3456",
    "4567",
    "5678",
    "9876",
};

}  // namespace

std::span<const ShapeRow> shapeTable() noexcept {
  return kShapes;
}
std::span<const ValidatorTraits> validatorTraits() noexcept {
  return kTraits;
}
const ScoreWeights& scoreWeights() noexcept {
  return kScoreWeights;
}
std::span<const char* const> exampleNumbers() noexcept {
  return kExamples;
}

}  // namespace matchproof::scan
