// SPDX-License-Identifier: Apache-2.0
// Two builds of the shared library side by side: an earlier one (MATCHPROOF_OLD, a path) and the
// one under test (MATCHPROOF_NEW). Both are loaded with dlopen, each keeping its own symbols,
// and every input must give the same result from both: the same catalogue once at start, and
// for each input the same result of validateRegularExperssion on the same GUID and text.
// fuzz/old-vs-new builds both libraries and runs this target; it is not part of CI.
//
// Input: byte 0 chooses the GUID. Its low six bits pick a validator of the catalogue (in
// catalogue order, wrapping around), its top two bits a spelling: 0 as the catalogue writes it,
// 1 with its letters in the case chosen by byte 1's bits (one bit per letter, repeating), 2 with
// one code unit replaced (bytes 1-3: the position, then the new unit; a position past the end
// appends), 3 with its last character dropped. The rest is the candidate, as little-endian
// 16-bit code units (an odd last byte is ignored). Byte 0 means the same as in
// fuzz/fuzz_input.h for spellings 0 and 3, so the seeds under fuzz/corpus/validate serve here.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using ListFunction = std::int32_t (*)(std::int32_t, char16_t*, std::int32_t*);
using ValidateFunction = std::int32_t (*)(const char16_t*, const char16_t*);

struct Library {
  ListFunction list = nullptr;
  ValidateFunction validate = nullptr;
};

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "old and new differ: %s\n", what);
  std::abort();
}

Library load(const char* variable) {
  const char* path = std::getenv(variable);
  if (path == nullptr) {
    std::fprintf(stderr, "set %s to the path of a libmatchproof shared library\n", variable);
    std::exit(2);
  }
  void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::fprintf(stderr, "%s: %s\n", path, dlerror());
    std::exit(2);
  }
  Library library;
  library.list = reinterpret_cast<ListFunction>(dlsym(handle, "getRegExValidatorsList"));
  library.validate = reinterpret_cast<ValidateFunction>(dlsym(handle, "validateRegularExperssion"));
  if (library.list == nullptr || library.validate == nullptr) {
    std::fprintf(stderr, "%s: the two exports are missing\n", path);
    std::exit(2);
  }
  return library;
}

std::u16string catalogue(const Library& library) {
  std::int32_t required = 0;
  if (library.list(0, nullptr, &required) != -1 || required <= 0) fail("catalogue size");
  std::u16string text(static_cast<std::size_t>(required), u'\0');
  if (library.list(required, text.data(), &required) != 0) fail("catalogue copy");
  text.resize(static_cast<std::size_t>(required - 1));
  return text;
}

Library oldLibrary;
Library newLibrary;
std::vector<std::u16string> guids;  // in catalogue order, as the catalogue writes them

// A NUL-terminated copy in an allocation of exactly its size, so that AddressSanitizer reports
// any read past the NUL.
std::vector<char16_t> exactCopy(std::u16string_view text) {
  std::vector<char16_t> copy(text.size() + 1, u'\0');
  text.copy(copy.data(), text.size());
  return copy;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  oldLibrary = load("MATCHPROOF_OLD");
  newLibrary = load("MATCHPROOF_NEW");
  const std::u16string text = catalogue(oldLibrary);
  if (catalogue(newLibrary) != text) fail("the catalogues");
  for (std::size_t at = 0; (at = text.find(u"guid=\"", at)) != std::u16string::npos;) {
    at += 6;
    const std::size_t end = text.find(u'"', at);
    guids.push_back(text.substr(at, end - at));
  }
  if (guids.empty()) fail("no validators in the catalogue");
  // Every capacity around the required count, and the buffer's contents after each call.
  std::int32_t required = 0;
  oldLibrary.list(0, nullptr, &required);
  for (std::int32_t capacity = required - 2; capacity <= required + 2; ++capacity) {
    std::u16string a(static_cast<std::size_t>(required + 2), u'x');
    std::u16string b = a;
    std::int32_t ra = -5;
    std::int32_t rb = -5;
    if (oldLibrary.list(capacity, a.data(), &ra) != newLibrary.list(capacity, b.data(), &rb) ||
        ra != rb || a != b) {
      fail("the catalogue at one capacity");
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::u16string guid = guids[(data[0] & 0x3F) % guids.size()];
  std::size_t textStart = 1;
  switch (data[0] >> 6) {
    case 0:
      break;
    case 1: {
      const std::uint8_t bits = size > 1 ? data[1] : 0;
      std::size_t letter = 0;
      for (char16_t& c : guid) {
        const char16_t lower = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
        if (lower < u'a' || lower > u'z') continue;
        c = (bits >> (letter++ % 8)) & 1 ? static_cast<char16_t>(lower - 32) : lower;
      }
      textStart = 2;
      break;
    }
    case 2: {
      const std::size_t position = size > 1 ? data[1] % (guid.size() + 2) : 0;
      const char16_t unit =
          static_cast<char16_t>((size > 2 ? data[2] : 0) | (size > 3 ? data[3] << 8 : 0));
      if (position < guid.size()) {
        guid[position] = unit;
      } else {
        guid.push_back(unit);
      }
      textStart = 4;
      break;
    }
    default:
      guid.pop_back();
      break;
  }
  std::u16string text;
  for (std::size_t i = textStart; i + 1 < size; i += 2) {
    text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }
  const std::vector<char16_t> g = exactCopy(guid);
  const std::vector<char16_t> t = exactCopy(text);
  const std::int32_t before = oldLibrary.validate(g.data(), t.data());
  const std::int32_t after = newLibrary.validate(g.data(), t.data());
  if (before != after) {
    std::fprintf(stderr, "old %d, new %d\n", before, after);
    fail("validateRegularExperssion");
  }
  return 0;
}
