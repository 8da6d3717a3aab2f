// SPDX-License-Identifier: Apache-2.0
// HMAC-SHA-256 for the keyed hashes of the scan workflows, from the platform's cryptography
// (libcrypto on Linux, CNG on Windows).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace matchproof::cli {

using Digest = std::array<std::uint8_t, 32>;

// HMAC-SHA-256 of `message` under `key` (any length).
Digest hmacSha256(std::string_view key, std::string_view message);

// Lower-case hexadecimal.
std::string toHex(const Digest& digest);

}  // namespace matchproof::cli
