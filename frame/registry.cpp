#include "frame/registry.h"

namespace matchproof {

void registerValidators(ValidatorRegistry& registry) {
  for (const Registration& entry : registrationTable()) {
    IRegExValidator& validator = entry.object();
    registry.insert_or_assign(toUpperCopy(validator.getGuid()).str(), &validator);
  }
}

const ValidatorRegistry& validatorRegistry() {
  // A function-local static: construction is thread-safe and happens once; if it throws, the
  // next call runs it again.
  static const ValidatorRegistry registry = [] {
    ValidatorRegistry filled;
    registerValidators(filled);
    return filled;
  }();
  return registry;
}

IRegExValidator* findValidator(std::u16string_view guid) {
  const ValidatorRegistry& registry = validatorRegistry();
  WideString key = toUpperCopy(WideString(guid));
  auto found = registry.find(key.view());
  return found == registry.end() ? nullptr : found->second;
}

}  // namespace matchproof
