// SPDX-License-Identifier: Apache-2.0
// findValidator must find exactly what an exact find of toUpperCopy(guid) in the registry
// finds, for any GUID text, wherever it lies in memory, and must not read past the GUID's NUL
// into a page that is not mapped. The export's copy of the caller's text, read the same way,
// must be the text up to its NUL, whatever its length and position.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/registry.h"
#include "matchproof/matchproof.h"

#if defined(__unix__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace matchproof {
namespace {

IRegExValidator* exactFind(std::u16string_view guid) {
  const ValidatorRegistry& registry = validatorRegistry();
  const WideString key = toUpperCopy(WideString(guid));
  const auto found = registry.find(key.view());
  return found == registry.end() ? nullptr : found->second;
}

// Every registered GUID, and for each of its places a set of one-unit changes: the other case,
// the neighbours of the unit, bit 5 flipped (which folds some punctuation onto others), NUL,
// a non-ASCII unit; and the GUID cut short at every length and made one unit longer.
std::vector<std::u16string> variants() {
  std::vector<std::u16string> all = {u"", u"{", u"{}", u"{{"};
  for (const auto& [key, validator] : validatorRegistry()) {
    const std::u16string stored = validator->getGuid().str();
    all.push_back(stored);
    all.push_back(key);
    for (std::size_t i = 0; i <= stored.size(); ++i) {
      all.push_back(stored.substr(0, i));
      if (i == stored.size()) break;
      const char16_t c = stored[i];
      for (const char16_t replacement :
           {static_cast<char16_t>(c ^ 0x20), static_cast<char16_t>(c + 1),
            static_cast<char16_t>(c - 1), char16_t{0}, char16_t{0x20AC},
            static_cast<char16_t>(c | 0x8000)}) {
        std::u16string changed = stored;
        changed[i] = replacement;
        all.push_back(changed);
      }
    }
    for (const char16_t extra : {u'}', u' ', u'0'}) all.push_back(stored + extra);
  }
  return all;
}

TEST(GuidLookup, FindsWhatAnExactFindFindsAtEveryAlignment) {
  // The GUID is copied to each of the eight positions of a 16-byte block, so that every lane
  // arrangement of the block reads is taken; garbage follows the NUL, as in a caller's buffer.
  alignas(16) char16_t buffer[8 + 64 + 16];
  std::size_t checked = 0;
  for (const std::u16string& guid : variants()) {
    IRegExValidator* expected = exactFind(guid);
    EXPECT_EQ(findValidator(std::u16string_view(guid)), expected);
    for (std::size_t offset = 0; offset < 8; ++offset) {
      std::fill(std::begin(buffer), std::end(buffer), u'A');
      std::copy(guid.begin(), guid.end(), buffer + offset);
      buffer[offset + guid.size()] = 0;
      ASSERT_EQ(findValidator(buffer + offset), expected)
          << std::string(guid.begin(), guid.end()) << " at offset " << offset;
      ++checked;
    }
  }
  EXPECT_GT(checked, 34u * 8u * 38u);
}

#if defined(__unix__)
TEST(GuidLookup, ReadsNothingPastTheNulIntoAnUnmappedPage) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  void* mapping =
      mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapping, MAP_FAILED);
  char* base = static_cast<char*>(mapping);
  ASSERT_EQ(mprotect(base + page, page, PROT_NONE), 0);
  auto* end = reinterpret_cast<char16_t*>(base + page);  // the first unit that is not mapped
  // Each variant with its NUL as the last unit of the mapped page: a read past it faults.
  for (const std::u16string& guid : variants()) {
    char16_t* at = end - guid.size() - 1;
    std::copy(guid.begin(), guid.end(), at);
    at[guid.size()] = 0;
    EXPECT_EQ(findValidator(at), exactFind(guid)) << std::string(guid.begin(), guid.end());
  }
  munmap(mapping, 2 * page);
}

// Magnetic stripe data (VLRC) checks every unit of the text it is given, so its verdict through
// the export shows whether the export copied exactly the text: the last unit is the exclusive-or
// of the others, so a text of n units that is valid becomes invalid when a unit is lost, added
// or changed. Texts of every length up to past the inline capacity, at the end of a mapped page.
TEST(CallerText, IsCopiedExactlyAndNotReadPastItsNul) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  void* mapping =
      mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapping, MAP_FAILED);
  char* base = static_cast<char*>(mapping);
  ASSERT_EQ(mprotect(base + page, page, PROT_NONE), 0);
  auto* end = reinterpret_cast<char16_t*>(base + page);
  const char16_t* lrc = u"{77562A7B-1672-4fc2-9A6F-886FF8B02A51}";
  for (std::size_t length = 1; length <= 90; ++length) {
    std::u16string text;
    char16_t check = 0;
    for (std::size_t i = 0; i + 1 < length; ++i) {
      text.push_back(static_cast<char16_t>(u'0' + (i * 7 + length) % 43));
      check = static_cast<char16_t>(check ^ text.back());
    }
    text.push_back(check == 0 ? u'\0' : check);
    if (check == 0) continue;  // a NUL check unit would end the text early
    for (std::size_t slack = 0; slack < 9; ++slack) {
      char16_t* at = end - text.size() - 1 - slack;
      std::fill(at, end, u'7');
      std::copy(text.begin(), text.end(), at);
      at[text.size()] = 0;
      EXPECT_EQ(validateRegularExperssion(lrc, at), 0) << length << " units, " << slack;
      at[text.size() - 1] = static_cast<char16_t>(check ^ 1);
      EXPECT_EQ(validateRegularExperssion(lrc, at), -1) << length << " units, " << slack;
    }
  }
  munmap(mapping, 2 * page);
}
#endif

}  // namespace
}  // namespace matchproof
