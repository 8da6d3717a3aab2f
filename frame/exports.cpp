// SPDX-License-Identifier: Apache-2.0
// The two exported functions. Nothing may escape them but a result code: a null pointer the
// contract forbids and memory exhaustion both give -1.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>

#include "frame/catalogue.h"
#include "frame/registry.h"
#include "matchproof/matchproof.h"

namespace {

static_assert(sizeof(matchproof_char) == sizeof(char16_t), "wide characters are 16-bit");

// The caller's NUL-terminated text as a view of 16-bit code units.
std::u16string_view callerText(const matchproof_char* text) noexcept {
  const auto* units = reinterpret_cast<const char16_t*>(text);
  std::size_t length = 0;
  while (units[length] != 0) ++length;
  return {units, length};
}

// The caller's NUL-terminated text as a WideString, copied in one pass: up to the inline
// capacity the units go straight into the string while the NUL is sought; only a longer text is
// measured first and then copied to the heap.
matchproof::WideString callerCopy(const matchproof_char* text) {
  const auto* units = reinterpret_cast<const char16_t*>(text);
  matchproof::WideString copy;
  bool complete = false;
  copy.resize_and_overwrite(matchproof::WideString::kInlineCapacity,
                            [units, &complete](char16_t* out, std::size_t capacity) {
                              std::size_t n = 0;
                              for (; n < capacity; ++n) {
                                if (units[n] == 0) {
                                  complete = true;
                                  break;
                                }
                                out[n] = units[n];
                              }
                              return n;
                            });
  if (!complete) copy = matchproof::WideString(callerText(text));
  return copy;
}

// The catalogue, built once: the registry does not change after it is filled. A function-local
// static, so the building is thread-safe and happens once; if it throws (memory exhaustion), the
// call reports -1 and the next call tries again.
const std::u16string& catalogueText() {
  static const std::u16string text = matchproof::buildCatalogue(matchproof::validatorRegistry());
  return text;
}

}  // namespace

extern "C" MATCHPROOF_API int32_t getRegExValidatorsList(int32_t capacityChars,
                                                         matchproof_char* buffer,
                                                         int32_t* requiredChars) {
  if (requiredChars == nullptr) return -1;
  try {
    const std::u16string& catalogue = catalogueText();
    if (catalogue.size() >= static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
      return -1;
    }
    // A positive capacity with a null buffer breaks the contract: nothing can be written, but
    // the size is still reported, as on every call.
    if (capacityChars > 0 && buffer != nullptr) {
      std::fill_n(buffer, capacityChars, matchproof_char{0});
    }
    const auto required = static_cast<int32_t>(catalogue.size() + 1);
    *requiredChars = required;
    if (capacityChars < required || buffer == nullptr) return -1;
    // c_str() ends with the NUL, so exactly `required` code units are copied.
    std::copy_n(catalogue.c_str(), required, reinterpret_cast<char16_t*>(buffer));
    return 0;
  } catch (...) {
    return -1;
  }
}

extern "C" MATCHPROOF_API int32_t validateRegularExperssion(const matchproof_char* guid,
                                                            const matchproof_char* text) {
  if (guid == nullptr || text == nullptr) return -1;
  try {
    matchproof::IRegExValidator* validator =
        matchproof::findValidator(reinterpret_cast<const char16_t*>(guid));
    if (validator == nullptr) return -1;
    return validator->validate(callerCopy(text));
  } catch (...) {
    return -1;
  }
}
