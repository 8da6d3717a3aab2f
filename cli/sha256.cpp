// SPDX-License-Identifier: Apache-2.0
#include "cli/sha256.h"

#include <stdexcept>

#if defined(_WIN32)
// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on
#else
#include <openssl/evp.h>
#include <openssl/hmac.h>
#endif

namespace matchproof::cli {

#if defined(_WIN32)
// Computes an HMAC-SHA-256 with the platform's own library, Windows CNG or libcrypto, and turns a
// digest into hexadecimal text. Both variants of the function give the same 32 raw bytes, throw
// std::runtime_error when the library reports failure, and keep no state between calls.
Digest hmacSha256(std::string_view key, std::string_view message) {
  Digest digest{};
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  auto bytes = [](std::string_view text) {
    return reinterpret_cast<PUCHAR>(const_cast<char*>(text.data()));
  };
  // Without the HMAC flag the provider would make a plain hash and take no key.
  bool ok = BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr,
                                        BCRYPT_ALG_HANDLE_HMAC_FLAG) >= 0;
  ok = ok && BCryptCreateHash(algorithm, &hash, nullptr, 0, bytes(key),
                              static_cast<ULONG>(key.size()), 0) >= 0;
  ok = ok && BCryptHashData(hash, bytes(message), static_cast<ULONG>(message.size()), 0) >= 0;
  ok = ok && BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0) >= 0;
  // Handles are released before the throw below, the hash ahead of the provider it was created
  // from.
  if (hash != nullptr) BCryptDestroyHash(hash);
  if (algorithm != nullptr) BCryptCloseAlgorithmProvider(algorithm, 0);
  if (!ok) throw std::runtime_error("HMAC-SHA-256 is not available (Windows CNG)");
  return digest;
}
#else
Digest hmacSha256(std::string_view key, std::string_view message) {
  Digest digest{};
  unsigned int length = 0;
  static const unsigned char kEmpty = 0;
  // An empty view may hold a null pointer; kEmpty supplies a real address while the length stays
  // 0.
  const void* keyData = key.empty() ? &kEmpty : static_cast<const void*>(key.data());
  const unsigned char* data =
      message.empty() ? &kEmpty : reinterpret_cast<const unsigned char*>(message.data());
  if (HMAC(EVP_sha256(), keyData, static_cast<int>(key.size()), data, message.size(), digest.data(),
           &length) == nullptr ||
      length != digest.size()) {
    throw std::runtime_error("HMAC-SHA-256 is not available (libcrypto)");
  }
  return digest;
}
#endif

std::string toHex(const Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * digest.size());
  for (const std::uint8_t byte : digest) {
    // High half first, so 0xA5 becomes "a5" and a digest gives 64 characters.
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 0xF]);
  }
  return hex;
}

}  // namespace matchproof::cli
