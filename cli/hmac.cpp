// SPDX-License-Identifier: Apache-2.0
#include "cli/hmac.h"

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

namespace {

// The HMAC-SHA-256 provider, opened once: opening one is the costly part of a BCrypt hash.
class Provider {
 public:
  // A failed open is not reported here: the handle is set to null, and hmacSha256 tests for that
  // on each call and throws. The HMAC flag is what lets hashes created from this handle take a
  // key.
  Provider() {
    if (BCryptOpenAlgorithmProvider(&handle_, BCRYPT_SHA256_ALGORITHM, nullptr,
                                    BCRYPT_ALG_HANDLE_HMAC_FLAG) < 0) {
      handle_ = nullptr;
    }
  }
  ~Provider() {
    if (handle_ != nullptr) BCryptCloseAlgorithmProvider(handle_, 0);
  }
  // A copy would close the same handle a second time in its destructor.
  Provider(const Provider&) = delete;
  Provider& operator=(const Provider&) = delete;
  BCRYPT_ALG_HANDLE get() const { return handle_; }

 private:
  BCRYPT_ALG_HANDLE handle_ = nullptr;
};

}  // namespace

Digest hmacSha256(std::string_view key, std::string_view message) {
  // Opened by the first call and kept until the program exits; C++ makes this initialisation
  // happen once even when threads race to it.
  static const Provider provider;
  Digest digest{};
  BCRYPT_HASH_HANDLE hash = nullptr;
  // BCrypt takes lengths as ULONG: a key or message past 4 GiB is not hashed here.
  if (provider.get() == nullptr || key.size() > 0xFFFFFFFFu || message.size() > 0xFFFFFFFFu ||
      BCryptCreateHash(provider.get(), &hash, nullptr, 0,
                       reinterpret_cast<PUCHAR>(const_cast<char*>(key.data())),
                       static_cast<ULONG>(key.size()), 0) < 0) {
    throw std::runtime_error("HMAC-SHA-256 is not available from BCrypt");
  }
  // The const_cast is there because BCrypt declares its input pointer non-const. When hashing the
  // data fails, && skips the finish step.
  const bool ok = BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(message.data())),
                                 static_cast<ULONG>(message.size()), 0) >= 0 &&
                  BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0) >= 0;
  // Destroyed before the result is tested, so the hash handle is released on the throwing path
  // too.
  BCryptDestroyHash(hash);
  if (!ok) throw std::runtime_error("HMAC-SHA-256 failed in BCrypt");
  return digest;
}

#else

Digest hmacSha256(std::string_view key, std::string_view message) {
  Digest digest{};
  unsigned int length = 0;
  // An empty key still needs a valid pointer.
  static const unsigned char none = 0;
  // An empty string_view may carry a null data pointer; only the pointer is replaced, the length
  // passed on stays 0.
  const void* keyData = key.empty() ? static_cast<const void*>(&none) : key.data();
  // HMAC takes the key length as an int, so a longer key is refused before the cast could change
  // its value.
  if (key.size() > static_cast<std::size_t>(INT32_MAX) ||
      HMAC(EVP_sha256(), keyData, static_cast<int>(key.size()),
           reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest.data(),
           &length) == nullptr ||
      length != digest.size()) {
    throw std::runtime_error("HMAC-SHA-256 failed in libcrypto");
  }
  return digest;
}

#endif

std::string toHex(const Digest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * digest.size());
  for (const std::uint8_t byte : digest) {
    // The high half of the byte comes first: 0xA7 gives "a" and then "7", and the 32 bytes give 64
    // characters.
    text.push_back(kHex[byte >> 4]);
    text.push_back(kHex[byte & 0x0F]);
  }
  return text;
}

}  // namespace matchproof::cli
