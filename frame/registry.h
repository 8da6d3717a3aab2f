// SPDX-License-Identifier: Apache-2.0
// The process-wide registry that maps an upper-cased GUID to its validator.
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>

#include "frame/validator.h"

namespace matchproof {

// Keys are GUID texts after toUpperCopy, ordered by code unit; lookups take a string view,
// so finding a validator copies no key.
using ValidatorRegistry = std::map<std::u16string, IRegExValidator*, std::less<>>;

// One row of the registration table: the class name, the public alias, the search words
// (lower case, space-separated) and the accessor of its object.
struct Registration {
  const char* className;
  const char* alias;
  const char* searchWords;
  IRegExValidator& (*object)() noexcept;
};

// The registration table, in the order in which the validators are registered.
std::span<const Registration> registrationTable() noexcept;

// Enters every validator of the registration table into `registry`, in table order, under its
// upper-cased GUID (a later entry under the same key replaces an earlier one). Throws only
// when memory runs out.
void registerValidators(ValidatorRegistry& registry);

// The process-wide registry, filled exactly once on first use, also when the first uses come
// from several threads at once. Throws only when memory runs out during that filling; a later
// call tries again.
const ValidatorRegistry& validatorRegistry();

// The validator registered under `guid` in any letter case, or nullptr: the registry entry
// whose key equals toUpperCopy(guid) as a whole. Both forms read the GUID only up to its first
// NUL; the second reads a NUL-terminated GUID without measuring it first.
IRegExValidator* findValidator(std::u16string_view guid);
IRegExValidator* findValidator(const char16_t* nulTerminated);

}  // namespace matchproof
