// SPDX-License-Identifier: Apache-2.0
// How the fuzz targets read their input, shared so that the seed corpus (written by
// make_corpus.py) means the same thing to each of them.
//
// Byte 0 chooses the GUID: its low six bits pick a validator by its row in the registration
// table (frame/registration.cpp), counted from 0 and wrapping around, so a validator added at
// the end renumbers no seed; its top two bits
// pick a spelling: 0 as the validator stores it, 1 lower-cased, 2 without its braces, 3 with its
// last character dropped. Spellings 0 and 1 reach the validator; 2 and 3 are registered nowhere.
// The remaining bytes are the candidate, as little-endian 16-bit code units (an odd last byte
// is ignored).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frame/registry.h"

namespace matchproof::fuzz {

struct Input {
  IRegExValidator* validator;  // the validator byte 0 picks
  std::u16string guid;         // its GUID in the chosen spelling
  bool registered;             // whether that spelling finds the validator
  std::u16string text;         // the candidate, NULs and all
};

inline Input readInput(const std::uint8_t* data, std::size_t size) {
  Input input{};
  if (size == 0) return input;
  const std::span<const Registration> table = registrationTable();
  input.validator = &table[(data[0] & 0x3Fu) % table.size()].object();
  input.guid = input.validator->getGuid().str();
  switch (data[0] >> 6) {
    case 0:
      input.registered = true;
      break;
    case 1:
      for (char16_t& c : input.guid) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
      }
      input.registered = true;
      break;
    case 2:
      input.guid = input.guid.substr(1, input.guid.size() - 2);
      break;
    default:
      input.guid.pop_back();
      break;
  }
  for (std::size_t i = 1; i + 1 < size; i += 2) {
    input.text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }
  return input;
}

// A NUL-terminated copy in an allocation of exactly its size, so that AddressSanitizer
// reports any read past the NUL.
inline std::vector<char16_t> exactCopy(std::u16string_view text) {
  std::vector<char16_t> copy(text.size() + 1, u'\0');
  text.copy(copy.data(), text.size());
  return copy;
}

// Stops the run with a message; libFuzzer saves the input that got here.
[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "contract broken: %s\n", what);
  std::abort();
}

}  // namespace matchproof::fuzz
