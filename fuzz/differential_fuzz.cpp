// SPDX-License-Identifier: Apache-2.0
// The export against the validator object: for any GUID spelling and any text the export
// returns exactly what findValidator's object returns for the text up to its first NUL, and
// -1 when findValidator finds nothing. The object also takes the whole text, NULs included.
#include "fuzz/fuzz_input.h"
#include "matchproof/matchproof.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using matchproof::fuzz::fail;
  if (size == 0) return 0;
  const matchproof::fuzz::Input input = matchproof::fuzz::readInput(data, size);
  matchproof::IRegExValidator* found = matchproof::findValidator(input.guid);
  if (found != (input.registered ? input.validator : nullptr)) fail("findValidator found another");

  const std::vector<char16_t> guid = matchproof::fuzz::exactCopy(input.guid);
  const std::vector<char16_t> text = matchproof::fuzz::exactCopy(input.text);
  const std::int32_t exported = validateRegularExperssion(guid.data(), text.data());
  const std::u16string_view prefix(text.data());
  const std::int32_t direct = found == nullptr ? -1 : found->validate(prefix);
  if (exported != direct) fail("the export and the object differ");

  if (input.validator->validate(input.text) > 0) fail("a positive result for the whole text");
  return 0;
}
