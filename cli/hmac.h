// SPDX-License-Identifier: Apache-2.0
// HMAC-SHA-256, for the keyed fingerprints of findings, the keyed hashes of redaction and the
// key check of baselines: from the system's cryptography library (OpenSSL's libcrypto, or
// BCrypt on Windows) rather than code of our own.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace matchproof::cli {

using Digest = std::array<std::uint8_t, 32>;

// HMAC-SHA-256 of `message` under `key` (any length). Throws std::runtime_error when the
// library fails (it does not for these inputs; a broken installation might).
Digest hmacSha256(std::string_view key, std::string_view message);

// Lower-case hexadecimal.
std::string toHex(const Digest& digest);

}  // namespace matchproof::cli
