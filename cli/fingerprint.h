// SPDX-License-Identifier: Apache-2.0
// Keyed fingerprints of findings: an HMAC-SHA-256 of the validator and the normalised value,
// so that equal numbers give equal fingerprints across files and runs without the number
// itself (or an unkeyed hash of it, which a short number space would give away) leaving the
// machine. The key is the user's: from --key-file, from the file that
// MATCHPROOF_FINGERPRINT_KEY_FILE names, or a per-user random key created on first use.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace matchproof::cli {

struct FingerprintKey {
  std::string bytes;
  std::string source;  // the file it came from, for messages
};

// Where the per-user key lives: $XDG_CONFIG_HOME/matchproof/fingerprint.key, else
// ~/.config/matchproof/fingerprint.key (%APPDATA%\matchproof\fingerprint.key on Windows).
// Empty when no home directory is known.
std::string defaultKeyPath();

// Loads the key: `keyFile` when given, else the file named by MATCHPROOF_FINGERPRINT_KEY_FILE,
// else the per-user key, created (32 random bytes, hexadecimal, mode 0600 in a 0700 directory)
// when it does not exist yet. On failure returns nothing and sets `error`. `warning` receives a
// note for the user (a key file that others can read), or stays empty.
std::optional<FingerprintKey> loadFingerprintKey(const std::string& keyFile, std::string& error,
                                                 std::string& warning);

// The value as its validator compares it: ASCII letters upper-cased and every character other
// than a letter or a digit dropped, except for IPv4 addresses and magnetic-stripe tracks, whose
// punctuation is part of the value.
std::string normaliseValue(std::string_view validatorAlias, std::string_view value);

// Hexadecimal HMAC-SHA-256 of "matchproof-fingerprint-v1\0ALIAS\0NORMALISED".
std::string fingerprint(const FingerprintKey& key, std::string_view validatorAlias,
                        std::string_view value);

}  // namespace matchproof::cli
