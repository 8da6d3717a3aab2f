// SPDX-License-Identifier: Apache-2.0
#include "cli/fingerprint.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "cli/sha256.h"

namespace matchproof::cli {
namespace {
constexpr std::size_t kMinimumKeyBytes = 16;
}

std::optional<FingerprintKey> loadFingerprintKey(const std::string& keyFile, std::string& error,
                                                 std::string& warning) {
  warning.clear();
  std::string path = keyFile;
  if (path.empty()) {
    const char* named = std::getenv("MATCHPROOF_FINGERPRINT_KEY_FILE");
    if (named != nullptr) path = named;
  }
  if (path.empty()) {
    error = "no fingerprint key: give --key-file FILE or set MATCHPROOF_FINGERPRINT_KEY_FILE";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  std::string key{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (!in.good() && !in.eof()) {
    error = "cannot read the fingerprint key file " + path;
    return std::nullopt;
  }
  if (!key.empty() && key.back() == '\n') key.pop_back();
  if (!key.empty() && key.back() == '\r') key.pop_back();
  if (key.size() < kMinimumKeyBytes) {
    error = "the fingerprint key in " + path + " is shorter than " +
            std::to_string(kMinimumKeyBytes) + " bytes";
    return std::nullopt;
  }
  return FingerprintKey{std::move(key), path};
}

std::string normaliseValue(std::string_view validatorAlias, std::string_view value) {
  if (validatorAlias == "ip" || validatorAlias == "lrc") return std::string(value);
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (c >= 'a' && c <= 'z') {
      out.push_back(static_cast<char>(c - 'a' + 'A'));
    } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      out.push_back(c);
    }
  }
  return out;
}

std::string fingerprint(const FingerprintKey& key, std::string_view validatorAlias,
                        std::string_view value) {
  std::string message = "matchproof-fingerprint-v1";
  message.push_back('\0');
  message.append(validatorAlias);
  message.push_back('\0');
  message.append(normaliseValue(validatorAlias, value));
  return toHex(hmacSha256(key.bytes, message));
}

}  // namespace matchproof::cli
