// SPDX-License-Identifier: Apache-2.0
#include "cli/fail_on.h"

#include "matchproof/scan.h"

namespace matchproof::cli {

// Maps a --fail-on word, matched exactly, to a threshold, and weighs the highest reported
// confidence against it for the exit status.
std::optional<std::int32_t> parseFailOn(std::string_view level) {
  if (level == "high") return MATCHPROOF_CONFIDENCE_HIGH;
  if (level == "medium") return MATCHPROOF_CONFIDENCE_MEDIUM;
  if (level == "low") return MATCHPROOF_CONFIDENCE_LOW;
  if (level == "never") return kNeverFail;
  return std::nullopt;
}

int scanExitStatus(std::int32_t threshold, std::int32_t highest, bool errors) {
  if (errors) return 2;
  // "never" gives 4, so even a highest of 3 stays at 0.
  return highest > 0 && highest >= threshold ? 1 : 0;
}

}  // namespace matchproof::cli
