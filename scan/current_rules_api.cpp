// SPDX-License-Identifier: Apache-2.0
// The C interface to the current-rule validators and to validation by name
// (include/matchproof/scan.h). Every entry point checks its arguments, catches every exception
// and answers with a result code.
#include <new>
#include <string>
#include <vector>

#include "matchproof/scan.h"
#include "scan/current_rules.h"
#include "scan/text.h"

namespace {

// UTF-8 of a 16-bit text of the basic multilingual plane (GUIDs and display names).
std::string toUtf8(std::u16string_view text) {
  std::string out;
  for (const char16_t unit : text) {
    const auto c = static_cast<std::uint32_t>(unit);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

struct Identity {
  std::string guid;
  std::string name;
};

// UTF-8 copies of every current-rule validator's GUID and name, made once.
const std::vector<Identity>& identities() {
  static const std::vector<Identity> all = [] {
    std::vector<Identity> v;
    for (const matchproof::CurrentRule& rule : matchproof::currentRuleTable()) {
      v.push_back({toUtf8(rule.object().getGuid().view()), toUtf8(rule.object().getName().view())});
    }
    return v;
  }();
  return all;
}

template <typename Function>
std::int32_t guarded(Function f) noexcept {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return MATCHPROOF_SCAN_E_NO_MEMORY;
  } catch (...) {
    return MATCHPROOF_SCAN_E_INTERNAL;
  }
}

}  // namespace

extern "C" {

int32_t matchproof_current_rule_count(void) {
  return static_cast<int32_t>(matchproof::currentRuleTable().size());
}

int32_t matchproof_current_rule_info_get(int32_t index, matchproof_current_rule_info* out) {
  if (out == nullptr || index < 0 || index >= matchproof_current_rule_count()) {
    return MATCHPROOF_SCAN_E_ARGUMENT;
  }
  return guarded([&] {
    const auto i = static_cast<std::size_t>(index);
    const matchproof::CurrentRule& rule = matchproof::currentRuleTable()[i];
    out->alias = rule.alias;
    out->guid = identities()[i].guid.c_str();
    out->name = identities()[i].name.c_str();
    out->widens = rule.widens;
    return MATCHPROOF_SCAN_OK;
  });
}

int32_t matchproof_validate_utf8(const char* validator, const char* text, size_t length,
                                 int32_t* result) {
  if (validator == nullptr || result == nullptr || (text == nullptr && length != 0)) {
    return MATCHPROOF_SCAN_E_ARGUMENT;
  }
  return guarded([&] {
    matchproof::IRegExValidator* found = matchproof::findAnyValidator(validator);
    if (found == nullptr) return MATCHPROOF_SCAN_E_UNKNOWN_VALIDATOR;
    // Code points outside the basic plane become their surrogate pairs; malformed bytes read as
    // U+FFFD, which every validator drops or refuses like any other character it does not take.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    matchproof::WideString wide;
    for (std::size_t i = 0; i < length;) {
      const std::uint32_t cp = matchproof::scan::decodeAt(bytes, i, length, i);
      if (cp >= 0x10000) {
        wide.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
        wide.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
      } else {
        wide.push_back(static_cast<char16_t>(cp));
      }
    }
    *result = found->validate(std::move(wide));
    return MATCHPROOF_SCAN_OK;
  });
}

}  // extern "C"
