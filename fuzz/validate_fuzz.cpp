// SPDX-License-Identifier: Apache-2.0
// The export with a validator chosen by the first byte (sometimes in a spelling that is
// registered nowhere) over arbitrary 16-bit text: the result is 0 or negative, and -1 for an
// unregistered GUID. The sanitizers catch the rest.
#include "fuzz/fuzz_input.h"
#include "matchproof/matchproof.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const matchproof::fuzz::Input input = matchproof::fuzz::readInput(data, size);
  const std::vector<char16_t> guid = matchproof::fuzz::exactCopy(input.guid);
  const std::vector<char16_t> text = matchproof::fuzz::exactCopy(input.text);
  const std::int32_t result = validateRegularExperssion(guid.data(), text.data());
  if (result > 0) matchproof::fuzz::fail("a positive result");
  if (!input.registered && result != -1) matchproof::fuzz::fail("an unregistered GUID gave not -1");
  return 0;
}
