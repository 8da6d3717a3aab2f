// SPDX-License-Identifier: Apache-2.0
// The validator interface and the result codes shared by every validator.
#pragma once

#include <cstdint>
#include <utility>

#include "primitives/primitives.h"
#include "primitives/wide_string.h"

namespace matchproof {

// A validator: a display name, a GUID, and a check of one candidate text.
//
// Validators hold no data. Each one lives in static storage for the life of the process and is
// never destroyed through this interface, which is why the destructor is neither virtual nor
// public.
class IRegExValidator {
 public:
  // The display name, for example "Luhn10".
  virtual WideString getName() const = 0;
  // The GUID in braces, in the letter case in which the validator stores it.
  virtual WideString getGuid() const = 0;
  // VALID (0) for a valid candidate, a negative value otherwise. Works on its own copy.
  virtual std::int32_t validate(WideString text) const = 0;

 protected:
  constexpr IRegExValidator() = default;
  ~IRegExValidator() = default;
};

}  // namespace matchproof

// Placed after a validator class: defines the accessor that the registration table in
// frame/registration.cpp uses to reach the class's one object.
#define MATCHPROOF_VALIDATOR(Class)                         \
  ::matchproof::IRegExValidator& Class##Object() noexcept { \
    static constinit Class object;                          \
    return object;                                          \
  }
