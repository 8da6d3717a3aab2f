// SPDX-License-Identifier: Apache-2.0
// --fail-on: which findings make the scan's exit status 1.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace matchproof::cli {

// The lowest confidence (MATCHPROOF_CONFIDENCE_LOW = 1 .. HIGH = 3) that fails the scan, from
// "high", "medium", "low" or "never" (never: kNeverFail). nullopt for anything else.
inline constexpr std::int32_t kNeverFail = 4;
std::optional<std::int32_t> parseFailOn(std::string_view level);

// The exit status of a scan: 2 after any error (an unreadable file, a write error), else 1 when
// a reported finding is at or above `threshold`, else 0. `highest` is the highest confidence
// reported, 0 for none.
int scanExitStatus(std::int32_t threshold, std::int32_t highest, bool errors);

}  // namespace matchproof::cli
