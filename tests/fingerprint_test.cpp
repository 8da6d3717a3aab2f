// SPDX-License-Identifier: Apache-2.0
// Keyed hashes, key files and value normalisation of the scan workflows.
#include "cli/fingerprint.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cli/sha256.h"

namespace {

using matchproof::cli::fingerprint;
using matchproof::cli::hmacSha256;
using matchproof::cli::normaliseValue;
using matchproof::cli::toHex;

// Checks the steps behind a keyed fingerprint, from the HMAC primitive through value normalisation
// to the fingerprint itself and the loading of its key from a file. The HMAC is held to published
// vectors, while fingerprints are compared only with each other: equal for different spellings of
// one value, different for another key or another validator name. The key test writes its own
// files in a temporary directory and removes them at the end.
TEST(HmacSha256, MatchesPublishedVectors) {
  // RFC 4231, test cases 1, 2 and 6 (a key longer than the block).
  struct Case {
    std::string key;
    std::string message;
    const char* hex;
  };
  const Case cases[] = {
      {std::string(20, '\x0b'), "Hi There",
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
  };
  for (const Case& c : cases) EXPECT_EQ(toHex(hmacSha256(c.key, c.message)), c.hex);
}

TEST(NormaliseValue, KeepsLettersAndDigitsInUpperCase) {
  // The no-break space case is split into two literals because a hex escape takes in every hex
  // digit after it, so \xA0 followed by 34 would become one oversized escape. A value of
  // punctuation alone normalises to an empty string.
  const std::pair<const char*, const char*> cases[] = {
      {"4111 1111 1111 1111", "4111111111111111"},
      {"gb82 west 1234 5698 7654 32", "GB82WEST12345698765432"},
      {"A123456(7)", "A1234567"},
      {"078-05-1120", "078051120"},
      {"12\xC2\xA0"
       "34",
       "1234"},  // a no-break space (two bytes of UTF-8)
      {"--", ""},
  };
  for (const auto& [written, normal] : cases) {
    EXPECT_EQ(normaliseValue("iban", written), normal) << written;
  }
  // Punctuation is part of an IPv4 address.
  EXPECT_EQ(normaliseValue("ip", "10.1.2.3"), "10.1.2.3");
}

TEST(Fingerprint, SameForEveryWrittenFormAndKeyDependent) {
  const matchproof::cli::FingerprintKey key{"0123456789abcdef0123", "test"};
  // Differs from the first key in its last character only.
  const matchproof::cli::FingerprintKey other{"0123456789abcdef0124", "test"};
  const std::string plain = fingerprint(key, "iban", "GB82WEST12345698765432");
  // A SHA-256 result has 32 bytes, written as two hex digits each.
  EXPECT_EQ(plain.size(), 64u);
  EXPECT_EQ(fingerprint(key, "iban", "gb82 west 1234 5698 7654 32"), plain);
  // The name takes part in the hash, so the same value found by two validators gives two
  // fingerprints.
  EXPECT_NE(fingerprint(key, "luhn10", "GB82WEST12345698765432"), plain);
  EXPECT_NE(fingerprint(other, "iban", "GB82WEST12345698765432"), plain);
  EXPECT_EQ(plain.find("GB82"), std::string::npos);
}

TEST(KeyFile, ReadsBytesWithoutOneLineEndAndRefusesShortOrMissingFiles) {
  const auto dir = std::filesystem::temp_directory_path() / "matchproof_key_test";
  std::filesystem::create_directories(dir);
  const auto write = [&](const char* name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return (dir / name).string();
  };
  std::string error;
  std::string warning;
  // 32 bytes, well above the minimum of 16, and none of them a line end, so only the appended
  // newline may be dropped.
  const std::string key(32, '\x07');
  auto loaded = matchproof::cli::loadFingerprintKey(write("good", key + "\n"), error, warning);
  ASSERT_TRUE(loaded) << error;
  EXPECT_EQ(loaded->bytes, key);
  // Without its line end this key has 3 bytes.
  EXPECT_FALSE(matchproof::cli::loadFingerprintKey(write("short", "abc\n"), error, warning));
  EXPECT_NE(error.find("shorter than 16"), std::string::npos) << error;
  // The same error string is reused, so the check below also shows that the new message replaced
  // the old one.
  EXPECT_FALSE(matchproof::cli::loadFingerprintKey((dir / "absent").string(), error, warning));
  EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
  std::filesystem::remove_all(dir);
}

}  // namespace
