// SPDX-License-Identifier: Apache-2.0
#include "case_file.h"

#include <utf8.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace matchproof::test {
namespace {

// Turns a text table into a CaseFile. readCaseFile splits each line at its tabs, passes the first
// field to verdict and the second to decode, and keeps the cases in file order. Both helpers get
// the "path:line" prefix as where, so the errors they raise themselves point at the offending
// line.
std::u16string decode(const std::string& written, const std::string& where) {
  std::u16string plain;
  const std::u16string raw = utf8::utf8to16(written);
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // A backslash that ends the candidate has nothing to escape and stays literal.
    if (raw[i] != u'\\' || i + 1 == raw.size()) {
      plain.push_back(raw[i]);
      continue;
    }
    const char16_t next = raw[++i];
    switch (next) {
      case u't':
        plain.push_back(u'\t');
        break;
      case u'r':
        plain.push_back(u'\r');
        break;
      case u'n':
        plain.push_back(u'\n');
        break;
      case u'\\':
        plain.push_back(u'\\');
        break;
      case u'u': {
        if (i + 4 >= raw.size()) {
          throw std::runtime_error(where + ": \\u needs four hex digits");
        }
        const std::string hex = utf8::utf16to8(raw.substr(i + 1, 4));
        std::size_t used = 0;
        const unsigned long value = std::stoul(hex, &used, 16);
        if (used != 4) throw std::runtime_error(where + ": \\u needs four hex digits");
        // One escape gives one UTF-16 code unit, so a character beyond U+FFFF takes two escapes,
        // and a NUL or a lone surrogate can be written too.
        plain.push_back(static_cast<char16_t>(value));
        i += 4;
        break;
      }
      default:
        throw std::runtime_error(where + ": unknown escape \\" +
                                 utf8::utf16to8(std::u16string(1, next)));
    }
  }
  return plain;
}

std::int32_t verdict(const std::string& field, const std::string& where) {
  if (field == "valid") return 0;
  if (field == "invalid") return -1;
  try {
    std::size_t used = 0;
    const int value = std::stoi(field, &used);
    // The whole field must be used up: -10 passes, but in -10x stoi uses 3 of 4 characters, so
    // control falls to the error below, as it does when stoi throws.
    if (used == field.size()) return value;
  } catch (const std::exception&) {
  }
  throw std::runtime_error(where + ": verdict must be valid, invalid or a number: " + field);
}

}  // namespace

CaseFile readCaseFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  CaseFile file;
  file.path = path;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string where = path + ":" + std::to_string(number);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind("guid ", 0) == 0) {
      file.guid = utf8::utf8to16(line.substr(5));
      continue;
    }
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) throw std::runtime_error(where + ": expected VERDICT<TAB>TEXT");
    Case c;
    c.line = number;
    c.expected = verdict(line.substr(0, tab), where);
    const std::size_t noteTab = line.find('\t', tab + 1);
    c.written =
        line.substr(tab + 1, noteTab == std::string::npos ? std::string::npos : noteTab - tab - 1);
    if (noteTab != std::string::npos) c.note = line.substr(noteTab + 1);
    c.text = decode(c.written, where);
    file.cases.push_back(std::move(c));
  }
  // Checked only after the loop, so the guid line may stand anywhere in the file.
  if (file.guid.empty()) throw std::runtime_error(path + ": no 'guid' line");
  return file;
}

std::vector<std::string> caseFilePaths(const std::string& directory) {
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    if (entry.path().extension() == ".cases") paths.push_back(entry.path().string());
  }
  // Directory iteration has no specified order.
  std::sort(paths.begin(), paths.end());
  return paths;
}

}  // namespace matchproof::test
