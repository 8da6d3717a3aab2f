// SPDX-License-Identifier: Apache-2.0
// docs/validators.md, which tells users what each validator's "valid" means, holds one section
// per registered validator, headed by its alias and display name, with a table of examples.
// Every example runs through the export and must give the result the page states, so the page
// cannot drift from what the library does.
#include <gtest/gtest.h>
#include <utf8.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "frame/registry.h"
#include "matchproof/matchproof.h"

namespace {

struct Example {
  std::string written;
  std::int32_t expected;
  int line;
};

struct Section {
  std::string name;
  std::vector<Example> examples;
  int line;
};

// The page's candidates are UTF-8 in which \uXXXX stands for one code unit.
std::u16string decode(const std::string& written) {
  std::u16string out;
  std::string pending;
  for (std::size_t i = 0; i < written.size(); ++i) {
    if (written.compare(i, 2, "\\u") == 0 && i + 6 <= written.size()) {
      out += utf8::utf8to16(pending);
      pending.clear();
      out.push_back(static_cast<char16_t>(std::stoul(written.substr(i + 2, 4), nullptr, 16)));
      i += 5;
    } else {
      pending.push_back(written[i]);
    }
  }
  return out + utf8::utf8to16(pending);
}

std::map<std::string, Section> readPage(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::map<std::string, Section> sections;
  Section* current = nullptr;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (line.starts_with("## ")) {
      // ## `alias`: Display name
      current = nullptr;
      const std::size_t close = line.find("`: ");
      if (!line.starts_with("## `") || close == std::string::npos) continue;
      const std::string alias = line.substr(4, close - 4);
      Section& s = sections[alias];
      if (s.line != 0) throw std::runtime_error(path + ": two sections for " + alias);
      s.name = line.substr(close + 3);
      s.line = number;
      current = &s;
      continue;
    }
    // | `candidate` | valid, invalid or a result code | note |
    if (current == nullptr || !line.starts_with("| `")) continue;
    const std::size_t end = line.find("` | ", 3);
    if (end == std::string::npos) throw std::runtime_error(path + ": bad row " + line);
    const std::size_t resultEnd = line.find(" |", end + 4);
    const std::string result = line.substr(end + 4, resultEnd - end - 4);
    std::int32_t expected;
    if (result == "valid") {
      expected = MATCHPROOF_VALID;
    } else if (result == "invalid") {
      expected = MATCHPROOF_INVALID;
    } else {
      expected = static_cast<std::int32_t>(std::stol(result));
    }
    current->examples.push_back({line.substr(3, end - 3), expected, number});
  }
  return sections;
}

TEST(ValidatorDocs, EveryValidatorHasItsSectionAndEveryExampleItsResult) {
  std::map<std::string, Section> page = readPage(MATCHPROOF_VALIDATOR_DOCS);
  for (const matchproof::Registration& entry : matchproof::registrationTable()) {
    const auto found = page.find(entry.alias);
    if (found == page.end()) {
      ADD_FAILURE() << "docs/validators.md: no section \"## `" << entry.alias << "`: ...\"";
      continue;
    }
    const Section& section = found->second;
    const std::u16string guid = entry.object().getGuid().str();
    EXPECT_EQ(section.name, utf8::utf16to8(entry.object().getName().str()))
        << "docs/validators.md:" << section.line;
    bool confirms = false;
    bool refuses = false;
    for (const Example& e : section.examples) {
      const std::u16string text = decode(e.written);
      EXPECT_EQ(validateRegularExperssion(guid.c_str(), text.c_str()), e.expected)
          << "docs/validators.md:" << e.line << ": " << entry.alias << " [" << e.written << "]";
      confirms = confirms || e.expected == MATCHPROOF_VALID;
      refuses = refuses || e.expected != MATCHPROOF_VALID;
    }
    EXPECT_TRUE(confirms && refuses) << "docs/validators.md:" << section.line << ": " << entry.alias
                                     << " needs an example of a valid and of an invalid candidate";
    page.erase(found);
  }
  for (const auto& [alias, section] : page) {
    ADD_FAILURE() << "docs/validators.md:" << section.line << ": `" << alias << "` is no alias";
  }
}

}  // namespace
