// SPDX-License-Identifier: Apache-2.0
#include "frame/catalogue.h"

namespace matchproof {

// Builds the catalogue in one pass over the registry, in its iteration order; an empty registry
// gives just the opening and closing tags.
std::u16string buildCatalogue(const ValidatorRegistry& registry) {
  std::u16string text = u"<algorithms>";
  for (const auto& [key, validator] : registry) {
    text += u"<algorithm guid=\"";
    text += validator->getGuid().view();
    text += u"\" name=\"";
    text += validator->getName().view();
    text += u"\"\\>";
  }
  text += u"<\\algorithms>";
  return text;
}

}  // namespace matchproof
