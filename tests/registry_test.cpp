// SPDX-License-Identifier: Apache-2.0
// The registration table, the registry and the catalogue text.
#include "frame/registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frame/catalogue.h"
#include "known_validators.h"
#include "matchproof/matchproof.h"

namespace matchproof {
namespace {

using test::kKnownValidators;
using test::KnownValidator;

const KnownValidator* known(std::string_view className) {
  for (const auto& k : kKnownValidators) {
    if (k.className == className) return &k;
  }
  return nullptr;
}

std::ptrdiff_t position(std::string_view className) {
  return known(className) - std::begin(kKnownValidators);
}

IRegExValidator& object(std::string_view className) {
  for (const Registration& entry : registrationTable()) {
    if (entry.className == className) return entry.object();
  }
  throw std::runtime_error("not registered: " + std::string(className));
}

TEST(RegistrationTable, EveryValidatorHasItsGuidNameAndPosition) {
  std::ptrdiff_t previous = -1;
  for (const Registration& entry : registrationTable()) {
    const KnownValidator* expected = known(entry.className);
    ASSERT_NE(expected, nullptr) << entry.className;
    EXPECT_EQ(entry.object().getGuid(), expected->guid) << entry.className;
    EXPECT_EQ(entry.object().getName(), expected->name) << entry.className;
    EXPECT_GT(position(entry.className), previous) << entry.className << " registered out of order";
    previous = position(entry.className);
  }
}

TEST(Registry, HoldsEveryRegisteredValidatorUnderItsUpperCasedGuid) {
  const ValidatorRegistry& registry = validatorRegistry();
  EXPECT_EQ(registry.size(), registrationTable().size());
  for (const Registration& entry : registrationTable()) {
    const auto found = registry.find(toUpperCopy(entry.object().getGuid()).view());
    ASSERT_NE(found, registry.end()) << entry.className;
    EXPECT_EQ(found->second, &entry.object());
  }
}

TEST(Registry, LaterRegistrationUnderTheSameKeyWins) {
  ValidatorRegistry registry;
  registry.insert_or_assign(u"{X}", &object("VLuhn10"));
  registry.insert_or_assign(u"{X}", &object("VLRC"));
  EXPECT_EQ(registry.size(), 1u);
  EXPECT_EQ(registry.at(u"{X}"), &object("VLRC"));
}

TEST(FindValidator, MatchesTheWholeGuidInAnyLetterCase) {
  IRegExValidator* luhn = &object("VLuhn10");
  EXPECT_EQ(findValidator(u"{D6E56390-59D0-4D06-8A27-9A729CB9A2AB}"), luhn);
  EXPECT_EQ(findValidator(u"{d6e56390-59d0-4d06-8a27-9a729cb9a2ab}"), luhn);
  EXPECT_EQ(findValidator(u"{d6E56390-59d0-4D06-8a27-9A729cB9A2aB}"), luhn);
  // A GUID stored in mixed case is found by its upper-cased form too.
  EXPECT_EQ(findValidator(u"{77562A7B-1672-4FC2-9A6F-886FF8B02A51}"), &object("VLRC"));

  const std::u16string_view misses[] = {
      u"D6E56390-59D0-4D06-8A27-9A729CB9A2AB",     // no braces
      u" {D6E56390-59D0-4D06-8A27-9A729CB9A2AB}",  // leading space
      u"{D6E56390-59D0-4D06-8A27-9A729CB9A2AB} ",  // trailing space
      u"{D6E56390-59D0-4D06-8A27-9A729CB9A2A}",    // a prefix of a key
      u"{D6E56390-59D0-4D06-8A27-9A729CB9A2ABB}",  // a key is a prefix of it
      u"",
      u"{00000000-0000-0000-0000-000000000000}",
  };
  for (std::u16string_view guid : misses) {
    EXPECT_EQ(findValidator(guid), nullptr) << std::string(guid.begin(), guid.end());
  }
}

std::u16string element(const KnownValidator& k) {
  return u"<algorithm guid=\"" + std::u16string(k.guid) + u"\" name=\"" + std::u16string(k.name) +
         u"\"\\>";
}

TEST(Catalogue, ThreeCardValidatorsGiveTheirElementsInGuidOrder) {
  ValidatorRegistry registry;
  for (const char* name : {"VLuhn10", "VLRC", "VCUPC"}) {
    registry.insert_or_assign(toUpperCopy(object(name).getGuid()).str(), &object(name));
  }
  const std::u16string text = buildCatalogue(registry);
  EXPECT_EQ(
      text,
      u"<algorithms>"
      u"<algorithm guid=\"{77562A7B-1672-4fc2-9A6F-886FF8B02A51}\" name=\"Magnetic Stripe Data\"\\>"
      u"<algorithm guid=\"{AAB7B140-D411-4b92-B54C-4A61B10942A4}\" name=\"China UnionPay Card\"\\>"
      u"<algorithm guid=\"{D6E56390-59D0-4D06-8A27-9A729CB9A2AB}\" name=\"Luhn10\"\\>"
      u"<\\algorithms>");
  EXPECT_EQ(text.size(), 268u);
}

TEST(Catalogue, ListsExactlyTheRegisteredValidatorsInUpperCasedGuidOrder) {
  std::vector<const KnownValidator*> registered;
  for (const Registration& entry : registrationTable())
    registered.push_back(known(entry.className));
  std::sort(registered.begin(), registered.end(), [](const auto* a, const auto* b) {
    return toUpperCopy(WideString(a->guid)).view() < toUpperCopy(WideString(b->guid)).view();
  });
  std::u16string expected = u"<algorithms>";
  for (const KnownValidator* k : registered) expected += element(*k);
  expected += u"<\\algorithms>";
  EXPECT_EQ(buildCatalogue(validatorRegistry()), expected);
}

TEST(Catalogue, AllThirtyFourValidatorsThroughTheExport) {
  ASSERT_EQ(registrationTable().size(), std::size(kKnownValidators));
  // Ascending upper-cased GUID, written out so that the ordering itself is under test.
  // clang-format off
  static constexpr std::string_view kOrder[] = {
      "VKRRN", "VPID", "VREGON", "VDNI", "VCHNID", "VUKNHS", "VTID", "VINSEE", "VLRC", "VCZNHISN",
      "VHKID", "VPNIP", "VSDNI", "VJUKI", "VNetherlandsSofinummer", "VIBAN", "VMCLABE", "VCUPC",
      "VRUSRNC", "VPESEL", "VRtn", "VIP", "VTFN", "VSNRIC", "VCUSIP", "VLuhn10", "VIsrID", "VNPI",
      "VSSN", "VCSIN", "VSSNRandomization", "VSEDOL", "VTWCID", "VISIN"
  };
  // clang-format on
  std::u16string expected = u"<algorithms>";
  for (std::string_view className : kOrder) expected += element(*known(className));
  expected += u"<\\algorithms>";

  int32_t required = 0;
  EXPECT_EQ(getRegExValidatorsList(0, nullptr, &required), -1);
  EXPECT_EQ(required, 3218);
  std::vector<char16_t> buffer(3218, u'#');
  ASSERT_EQ(getRegExValidatorsList(3218, buffer.data(), &required), 0);
  const std::u16string text(buffer.data());
  EXPECT_EQ(text.size(), 3217u);
  EXPECT_EQ(text, expected);
  EXPECT_EQ(text.rfind(u"<algorithms><algorithm guid=\"{035C6D85-9EDA-43aa-A83F-FD7F875AAF30}\" "
                       u"name=\"Korean Resident's Registration Number\"\\>",
                       0),
            0u);
  const std::u16string_view tail =
      u"<algorithm guid=\"{FF474966-9CA3-4b92-8573-1CA54BB320A6}\" "
      u"name=\"International Securities Identifying Number\"\\><\\algorithms>";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(std::u16string_view(text).substr(text.size() - tail.size()), tail);
}

}  // namespace
}  // namespace matchproof
