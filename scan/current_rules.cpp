// SPDX-License-Identifier: Apache-2.0
// The table of the current-rule validators: the one place where each one's alias, search words
// and the catalogue validator it widens are written. The GUID and the display name stay with
// the class, in validators/<subsystem>/current/.
//
// Row: class, alias (lower case), search words (lower case, separated by spaces), the alias of
// the catalogue validator of the same identifier.
#include "scan/current_rules.h"

#include "frame/registry.h"

#define MATCHPROOF_CURRENT_RULES(X)                   \
  X(VIBANRegistry, "iban-registry", "", "iban")       \
  X(VNIE, "es-nie", "extranjero foreigner", "sdni")   \
  X(VCUSIPCINS, "cusip-cins", "cins", "cusip")        \
  X(VCZBirthNumber, "cz-birth-number", "", "cznhisn") \
  X(VKRRNCurrent, "krrn-current", "", "krrn")         \
  X(VIsrID8, "isrid-8", "", "isrid")

namespace matchproof {

#define MATCHPROOF_DECLARE(Class, alias, searchWords, widens) \
  IRegExValidator& Class##Object() noexcept;
MATCHPROOF_CURRENT_RULES(MATCHPROOF_DECLARE)
#undef MATCHPROOF_DECLARE

std::span<const CurrentRule> currentRuleTable() noexcept {
#define MATCHPROOF_ENTRY(Class, alias, searchWords, widens) \
  CurrentRule{#Class, alias, searchWords, widens, &Class##Object},
  static constexpr CurrentRule kTable[] = {MATCHPROOF_CURRENT_RULES(MATCHPROOF_ENTRY)};
#undef MATCHPROOF_ENTRY
  return kTable;
}

namespace {

char lower(char16_t c) noexcept {
  return (c >= u'A' && c <= u'Z') ? static_cast<char>(c + 32) : static_cast<char>(c);
}

// Whether `text` (16-bit, ASCII where it matters) equals `name` in any letter case.
bool sameFolded(std::u16string_view text, std::string_view name) noexcept {
  if (text.size() != name.size()) return false;
  for (std::size_t k = 0; k < name.size(); ++k) {
    if (text[k] >= 128 || lower(text[k]) != lower(static_cast<char16_t>(name[k]))) return false;
  }
  return true;
}

bool sameFolded(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (lower(static_cast<unsigned char>(a[k])) != lower(static_cast<unsigned char>(b[k]))) {
      return false;
    }
  }
  return true;
}

bool names(IRegExValidator& validator, const char* alias, std::string_view name) {
  if (sameFolded(name, alias)) return true;
  const WideString guid = validator.getGuid();
  if (sameFolded(guid.view(), name)) return true;
  if (guid.size() == name.size() + 2 && sameFolded(guid.view().substr(1, name.size()), name)) {
    return true;
  }
  return sameFolded(validator.getName().view(), name);
}

}  // namespace

IRegExValidator* findAnyValidator(std::string_view name) {
  for (const Registration& row : registrationTable()) {
    if (names(row.object(), row.alias, name)) return &row.object();
  }
  for (const CurrentRule& row : currentRuleTable()) {
    if (names(row.object(), row.alias, name)) return &row.object();
  }
  return nullptr;
}

}  // namespace matchproof
