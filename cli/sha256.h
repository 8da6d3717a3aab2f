// SPDX-License-Identifier: Apache-2.0
// SHA-256 and HMAC-SHA-256, for the keyed fingerprints of findings. Small and portable: the
// Windows build has no system library to take them from.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace matchproof::cli {

using Digest = std::array<std::uint8_t, 32>;

class Sha256 {
 public:
  Sha256();
  void update(const void* data, std::size_t length);
  void update(std::string_view text) { update(text.data(), text.size()); }
  Digest finish();

 private:
  void block(const std::uint8_t* data);

  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t total_ = 0;
};

Digest sha256(std::string_view data);

// HMAC-SHA-256 of `message` under `key` (any length).
Digest hmacSha256(std::string_view key, std::string_view message);

// Lower-case hexadecimal.
std::string toHex(const Digest& digest);

}  // namespace matchproof::cli
