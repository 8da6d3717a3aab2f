// SPDX-License-Identifier: Apache-2.0
// The validators beyond the catalogue: each applies the rule its issuer applies today to an
// identifier that a catalogue validator also confirms, where the issuer's rule accepts numbers
// that the catalogue's rule refuses. They live in the scanner library only; the core library's
// registry, catalogue and exports know nothing of them.
#pragma once

#include <span>
#include <string_view>

#include "frame/validator.h"

namespace matchproof {

// One row of the current-rule table: the class name, the public alias, the search words (lower
// case, space-separated), the alias of the catalogue validator whose identifier it checks, and
// the accessor of its object.
struct CurrentRule {
  const char* className;
  const char* alias;
  const char* searchWords;
  const char* widens;
  IRegExValidator& (*object)() noexcept;
};

// The current-rule validators, in a fixed order.
std::span<const CurrentRule> currentRuleTable() noexcept;

// The validator that `name` names, in any letter case: the alias, the display name or the GUID
// (braces optional) of a catalogue validator, or else of a current-rule validator. nullptr when
// none matches.
IRegExValidator* findAnyValidator(std::string_view name);

}  // namespace matchproof
