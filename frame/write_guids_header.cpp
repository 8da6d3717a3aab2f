// SPDX-License-Identifier: Apache-2.0
// A build-time program, not part of the library: writes <matchproof/guids.h>, one macro per row
// of the registration table, MATCHPROOF_GUID_ and the alias in upper case, whose value is the
// GUID that the validator's class returns. The header is committed (so that a cross build needs
// no program run on the build machine); a test regenerates it and compares.
//
//   write_guids_header OUTPUT
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "frame/registry.h"

namespace {

// GUIDs and display names are ASCII; anything else would need escaping in a literal or a
// comment, so it stops the program instead.
bool ascii(const std::u16string& text, std::string& out) {
  out.clear();
  for (char16_t c : text) {
    if (c < 0x20 || c > 0x7E) return false;
    out.push_back(static_cast<char>(c));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_guids_header OUTPUT\n");
    return 2;
  }
  std::ostringstream h;
  h << "/* SPDX-License-Identifier: Apache-2.0 */\n"
       "/*\n"
       " * The GUID of every validator, as a text that validateRegularExperssion takes: L\"...\" "
       "on\n"
       " * Windows (wchar_t), u\"...\" elsewhere (char16_t). Included by "
       "<matchproof/matchproof.h>.\n"
       " *\n"
       " * Generated from the library's registration table by frame/write_guids_header.cpp; do\n"
       " * not edit. One macro per validator, in the order of registration: MATCHPROOF_GUID_ and\n"
       " * the validator's alias (its name on the command line) in upper case.\n"
       " */\n"
       "#ifndef MATCHPROOF_GUIDS_H\n"
       "#define MATCHPROOF_GUIDS_H\n"
       "\n"
       "#if defined(_WIN32)\n"
       "#define MATCHPROOF_GUID_TEXT_(text) L##text\n"
       "#else\n"
       "#define MATCHPROOF_GUID_TEXT_(text) u##text\n"
       "#endif\n"
       "\n"
       "/* clang-format off */\n";
  for (const matchproof::Registration& entry : matchproof::registrationTable()) {
    const matchproof::IRegExValidator& validator = entry.object();
    std::string guid;
    std::string name;
    if (!ascii(validator.getGuid().str(), guid) || !ascii(validator.getName().str(), name) ||
        guid.find('"') != std::string::npos || guid.find('\\') != std::string::npos ||
        name.find("*/") != std::string::npos) {
      std::fprintf(stderr, "write_guids_header: %s: GUID or name not plain ASCII\n",
                   entry.className);
      return 1;
    }
    std::string macro = "MATCHPROOF_GUID_";
    for (const char* c = entry.alias; *c != '\0'; ++c) {
      macro.push_back(*c >= 'a' && *c <= 'z' ? static_cast<char>(*c - 'a' + 'A') : *c);
    }
    h << "/* " << name << " */\n"
      << "#define " << macro << " MATCHPROOF_GUID_TEXT_(\"" << guid << "\")\n";
  }
  h << "/* clang-format on */\n"
       "\n"
       "#endif /* MATCHPROOF_GUIDS_H */\n";

  std::ofstream out(argv[1], std::ios::binary);
  out << h.str();
  out.close();
  if (!out) {
    std::fprintf(stderr, "write_guids_header: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
