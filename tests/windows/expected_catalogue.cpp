// SPDX-License-Identifier: Apache-2.0
// Writes the catalogue that the Windows DLL must return, as UTF-8, for the host test to compare
// with. It is built from the published validators' GUIDs and names (known_validators.h) for the
// classes in the registration table, not from the catalogue writer, so the DLL is held to the
// known texts and the registered set rather than to another run of the same code.
//
//   expected_catalogue OUTPUT
#include <utf8.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "frame/registry.h"
#include "tests/known_validators.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: expected_catalogue OUTPUT\n");
    return 2;
  }
  // GUID and name of each registered validator: a published one's from the tests' own copy, one
  // added since from its object (its case table and README row hold it to its texts).
  struct Element {
    std::u16string guid, name;
  };
  std::vector<Element> registered;
  for (const matchproof::Registration& entry : matchproof::registrationTable()) {
    const auto* known = std::find_if(std::begin(matchproof::test::kKnownValidators),
                                     std::end(matchproof::test::kKnownValidators),
                                     [&](const auto& k) { return k.className == entry.className; });
    if (known != std::end(matchproof::test::kKnownValidators)) {
      registered.push_back({std::u16string(known->guid), std::u16string(known->name)});
    } else {
      registered.push_back({entry.object().getGuid().str(), entry.object().getName().str()});
    }
  }
  auto key = [](const Element& e) {
    return matchproof::toUpperCopy(matchproof::WideString(e.guid));
  };
  std::sort(registered.begin(), registered.end(),
            [&](const Element& a, const Element& b) { return key(a).view() < key(b).view(); });

  std::u16string text = u"<algorithms>";
  for (const Element& e : registered) {
    text.append(u"<algorithm guid=\"").append(e.guid).append(u"\" name=\"");
    text.append(e.name).append(u"\"\\>");
  }
  text += u"<\\algorithms>";

  std::ofstream out(argv[1], std::ios::binary);
  out << utf8::utf16to8(text);
  return out.good() ? 0 : 1;
}
