// SPDX-License-Identifier: Apache-2.0
// Hostile candidate texts for every registered validator: empty, one code unit, a million code
// units, every single code unit, surrogates, embedded NULs, digits of other scripts and texts
// of separators only. Every call, through the export and through the validator object, must
// return 0 or a negative value; the asan preset runs this suite to prove that nothing reads or
// writes out of bounds on the way.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "case_file.h"
#include "frame/registry.h"
#include "matchproof/matchproof.h"

namespace matchproof {
// Test names and messages show the class name of a registration.
void PrintTo(const Registration& entry, std::ostream* out) {
  *out << entry.className;
}
}  // namespace matchproof

namespace {

using matchproof::Registration;

// Calls one validator both ways and records the first few failures, so that a fault in a loop
// over 65,536 texts reports a handful of lines instead of all of them.
class Prober {
 public:
  explicit Prober(const Registration& entry)
      : object_(entry.object()), guid_(object_.getGuid().str()) {}

  ~Prober() { EXPECT_EQ(failures_, 0) << failures_ << " hostile texts misbehaved"; }

  // The result through the export; the caller's text ends at its first NUL there.
  std::int32_t viaExport(const std::u16string& text) const {
    return validateRegularExperssion(guid_.c_str(), text.c_str());
  }
  // The result through the object, which sees every code unit, NULs included.
  std::int32_t viaObject(const std::u16string& text) const {
    return object_.validate(matchproof::WideString(text));
  }

  // Both results must be 0 or negative, and equal when the text holds no NUL.
  void probe(const std::u16string& text, const std::string& what) {
    const std::int32_t exported = viaExport(text);
    const std::int32_t direct = viaObject(text);
    if (exported > 0 || direct > 0) {
      fail(what, "a positive result: export " + std::to_string(exported) + ", object " +
                     std::to_string(direct));
    } else if (text.find(u'\0') == std::u16string::npos && exported != direct) {
      fail(what, "export " + std::to_string(exported) + " but object " + std::to_string(direct));
    }
  }

  void fail(const std::string& what, const std::string& how) {
    if (++failures_ <= 5) ADD_FAILURE() << what << ": " << how;
  }

 private:
  const matchproof::IRegExValidator& object_;
  std::u16string guid_;
  int failures_ = 0;
};

std::string hex(char16_t c) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out = "U+";
  for (int shift = 12; shift >= 0; shift -= 4) out += digits[(c >> shift) & 0xF];
  return out;
}

std::string describe(const std::u16string& text) {
  if (text.size() > 40) return std::to_string(text.size()) + " code units";
  std::string out;
  for (char16_t c : text) out += (c >= 0x20 && c < 0x7F) ? std::string(1, char(c)) : hex(c);
  return "[" + out + "]";
}

// A text of `length` code units that repeats `pattern`.
std::u16string repeat(std::u16string_view pattern, std::size_t length) {
  std::u16string text;
  text.reserve(length);
  for (std::size_t i = 0; i < length; ++i) text.push_back(pattern[i % pattern.size()]);
  return text;
}

struct Kind {
  const char* name;
  std::u16string_view pattern;
};

// The kinds of long text: each drives the filters and the length tests a different way.
constexpr Kind kKinds[] = {
    {"digits", u"0123456789"},
    {"letters", u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"},
    {"separators", u" -./\t\u00A0"},
    {"mixed", u"7a-Q 3\u00E9\u0663\uFF14\U0001F600/9z."},
};

// The written forms of the validator's own table: hostile variations of real candidates reach
// deeper into a validator than random text does.
const std::vector<matchproof::test::Case>& tableOf(const Registration& entry) {
  static const auto tables = [] {
    std::map<std::u16string, std::vector<matchproof::test::Case>> byGuid;
    for (const std::string& path : matchproof::test::caseFilePaths(MATCHPROOF_CASES_DIR)) {
      matchproof::test::CaseFile file = matchproof::test::readCaseFile(path);
      byGuid[matchproof::toUpperCopy(file.guid).str()] = std::move(file.cases);
    }
    return byGuid;
  }();
  static const std::vector<matchproof::test::Case> none;
  const auto found = tables.find(matchproof::toUpperCopy(entry.object().getGuid()).str());
  return found == tables.end() ? none : found->second;
}

class HostileInput : public ::testing::TestWithParam<Registration> {};

TEST_P(HostileInput, EmptyShortAndBoundaryLengths) {
  Prober prober(GetParam());
  prober.probe(u"", "the empty text");
  // One code unit, and the lengths around the 64 code units a string keeps inline.
  for (const Kind& kind : kKinds) {
    for (std::size_t length : {1, 2, 63, 64, 65, 128, 1000}) {
      prober.probe(repeat(kind.pattern, length),
                   std::string(kind.name) + " x" + std::to_string(length));
    }
  }
}

TEST_P(HostileInput, AMillionCodeUnits) {
  Prober prober(GetParam());
  for (const Kind& kind : kKinds) {
    prober.probe(repeat(kind.pattern, 1'000'000), std::string(kind.name) + " x1000000");
  }
  prober.probe(std::u16string(1'000'000, u'9'), "nines x1000000");
}

TEST_P(HostileInput, EverySingleCodeUnit) {
  Prober prober(GetParam());
  for (std::uint32_t c = 0; c <= 0xFFFF; ++c) {
    prober.probe(std::u16string(1, static_cast<char16_t>(c)), hex(static_cast<char16_t>(c)));
  }
}

TEST_P(HostileInput, LoneAndPairedSurrogates) {
  Prober prober(GetParam());
  const std::u16string surrogates[] = {
      u"\xD800",
      u"\xDBFF",
      u"\xDC00",
      u"\xDFFF",
      u"\xD83D\xDE00",
      u"\xDE00\xD83D",
      u"\xD800\xD800",
      u"\xDFFF\xDFFF\xDFFF",
      u"1\xD800",
      u"\xDC00"
      u"1",
      u"12\xD83D\xDE00"
      u"34",
  };
  for (const std::u16string& s : surrogates) prober.probe(s, describe(s));
  // A lone half before, inside and after each candidate of the table.
  for (const auto& c : tableOf(GetParam())) {
    const std::u16string& text = c.text;
    prober.probe(u"\xD800" + text, "high half + " + c.written);
    prober.probe(text + u"\xDC00", c.written + " + low half");
    prober.probe(text.substr(0, text.size() / 2) + u"\xDBFF" + text.substr(text.size() / 2),
                 c.written + " split by a high half");
  }
}

TEST_P(HostileInput, AnEmbeddedNulEndsTheTextAtTheExport) {
  Prober prober(GetParam());
  std::vector<std::u16string> prefixes = {u"", u"0", u"A", u"4111 1111 1111 1111"};
  for (const auto& c : tableOf(GetParam()))
    prefixes.push_back(c.text.substr(0, c.text.find(u'\0')));
  for (const std::u16string& prefix : prefixes) {
    for (const std::u16string& suffix : {std::u16string(u"1"), std::u16string(u"\0X", 2), prefix}) {
      std::u16string text = prefix;
      text.push_back(u'\0');
      text += suffix;
      const std::int32_t expected = prober.viaExport(prefix);
      if (prober.viaExport(text) != expected) {
        prober.fail(describe(text), "the export read past the NUL");
      }
      prober.probe(text, describe(text));
    }
  }
}

// The digits 0 to 9 of other scripts and forms, and full-width Latin letters.
std::u16string translate(const std::u16string& text, std::u16string_view digits, char16_t upperA) {
  std::u16string out;
  for (char16_t c : text) {
    if (c >= u'0' && c <= u'9') {
      out.push_back(digits[static_cast<std::size_t>(c - u'0')]);
    } else if (upperA != 0 && c >= u'A' && c <= u'Z') {
      out.push_back(static_cast<char16_t>(upperA + (c - u'A')));
    } else {
      out.push_back(c);
    }
  }
  return out;
}

TEST_P(HostileInput, DigitsOfOtherScriptsAndForms) {
  struct Script {
    const char* name;
    std::u16string_view digits;  // ten code units, for 0 to 9
    char16_t upperA;             // where 'A' goes, 0 to keep letters
  };
  const Script scripts[] = {
      {"Arabic-Indic", u"\u0660\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669", 0},
      {"extended Arabic-Indic", u"\u06F0\u06F1\u06F2\u06F3\u06F4\u06F5\u06F6\u06F7\u06F8\u06F9", 0},
      {"Devanagari", u"\u0966\u0967\u0968\u0969\u096A\u096B\u096C\u096D\u096E\u096F", 0},
      {"Thai", u"\u0E50\u0E51\u0E52\u0E53\u0E54\u0E55\u0E56\u0E57\u0E58\u0E59", 0},
      {"full-width", u"\uFF10\uFF11\uFF12\uFF13\uFF14\uFF15\uFF16\uFF17\uFF18\uFF19", 0xFF21},
      {"superscript", u"\u2070\u00B9\u00B2\u00B3\u2074\u2075\u2076\u2077\u2078\u2079", 0},
      {"subscript", u"\u2080\u2081\u2082\u2083\u2084\u2085\u2086\u2087\u2088\u2089", 0},
      {"circled", u"\u24EA\u2460\u2461\u2462\u2463\u2464\u2465\u2466\u2467\u2468", 0x24B6},
  };
  Prober prober(GetParam());
  for (const auto& c : tableOf(GetParam())) {
    for (const Script& script : scripts) {
      prober.probe(translate(c.text, script.digits, script.upperA),
                   c.written + " in " + script.name);
    }
    // Mathematical bold digits lie outside the 16-bit range: each one is a surrogate pair.
    std::u16string bold;
    for (char16_t ch : c.text) {
      if (ch >= u'0' && ch <= u'9') {
        bold += u'\xD835';
        bold += static_cast<char16_t>(0xDFCE + (ch - u'0'));
      } else {
        bold += ch;
      }
    }
    prober.probe(bold, c.written + " in mathematical bold");
  }
}

TEST_P(HostileInput, OnlySeparators) {
  const std::u16string_view separators[] = {
      u" ",      u"-",      u".",      u"/",      u"\t",     u"\r\n",
      u"\u00A0", u"\u2007", u"\u200B", u"\u3000", u"\uFEFF", u" -./_,:;()[]{}+*#'\"\\|~",
  };
  Prober prober(GetParam());
  for (std::u16string_view s : separators) {
    for (std::size_t length : {1, 2, 7, 11, 16, 64, 65, 200}) {
      const std::u16string text = repeat(s, length);
      prober.probe(text, describe(std::u16string(s)) + " x" + std::to_string(length));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Registered, HostileInput,
                         ::testing::ValuesIn(matchproof::registrationTable()),
                         [](const ::testing::TestParamInfo<Registration>& info) {
                           return std::string(info.param.className);
                         });

// Hostile GUID texts find no validator and give -1, whatever the candidate.
TEST(HostileGuid, UnregisteredGuidsGiveMinusOne) {
  std::vector<std::u16string> guids = {
      u"", u"{", u"}", u"{}", std::u16string(1'000'000, u'{'), u"\xD800", u"\uFFFF"};
  for (const Registration& entry : matchproof::registrationTable()) {
    const std::u16string guid = entry.object().getGuid().str();
    guids.push_back(guid.substr(1, guid.size() - 2));  // no braces
    guids.push_back(guid + guid);
    guids.push_back(guid.substr(0, guid.size() - 1));
    std::u16string wide = guid;
    for (char16_t& c : wide) {
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(0xFF21 + (c - u'A'));
    }
    guids.push_back(wide);  // full-width letters are not upper-cased to ASCII
  }
  for (const std::u16string& guid : guids) {
    EXPECT_EQ(validateRegularExperssion(guid.c_str(), u"79927398713"), -1) << describe(guid);
  }
}

}  // namespace

#if defined(MATCHPROOF_ANNOTATE_STRINGS)
// Under AddressSanitizer a read past the end of a text is reported also where the memory
// behind it belongs to the string (the inline buffer, spare heap capacity): without that, a
// validator reading beyond a short candidate would go unnoticed by the suite above.
TEST(WideStringUnderAsan, AReadPastTheEndIsReported) {
  auto readAt = [](const matchproof::WideString& text, std::size_t i) {
    return static_cast<int>(*(text.data() + i));
  };
  matchproof::WideString inlineText(u"1");
  EXPECT_DEATH(std::printf("%d", readAt(inlineText, 1)), "container-overflow");
  matchproof::WideString heapText(std::u16string(100, u'9'));
  heapText.reserve(200);
  EXPECT_DEATH(std::printf("%d", readAt(heapText, 100)), "container-overflow");
  heapText.clear();
  EXPECT_DEATH(std::printf("%d", readAt(heapText, 0)), "container-overflow");
  EXPECT_EQ(readAt(matchproof::WideString(u"12"), 1), u'2');
}
#endif
