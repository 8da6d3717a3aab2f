// SPDX-License-Identifier: Apache-2.0
// getRegExValidatorsList with arbitrary capacities. The buffer is an allocation of exactly
// the capacity, so AddressSanitizer reports a write past it. Checked on every call: the
// required count is stored; a buffer that is too small is left cleared with result -1; one
// that is large enough holds exactly the reference catalogue, its NUL, then zeros, with 0.
//
// Byte 0 chooses how the capacity is read from the next four bytes (a little-endian int32):
// even, as an offset from the required count (the sizes around the boundary); odd, as the
// capacity itself, where values above kLargest are folded into 1..kLargest since no buffer
// that large can be allocated. A capacity of 0 or less gets a null buffer when byte 5 is even
// and a one-character sentinel otherwise, which must stay untouched.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/fuzz_input.h"
#include "matchproof/matchproof.h"

namespace {

constexpr std::int64_t kLargest = 1 << 16;

// The catalogue fetched once, by the size-then-text protocol.
const std::u16string& reference() {
  static const std::u16string text = [] {
    int32_t required = 0;
    getRegExValidatorsList(0, nullptr, &required);
    std::u16string fetched(static_cast<std::size_t>(required), u'#');
    if (getRegExValidatorsList(required, fetched.data(), &required) != 0) {
      matchproof::fuzz::fail("the reference catalogue could not be fetched");
    }
    return fetched;  // with its NUL: exactly `required` code units
  }();
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using matchproof::fuzz::fail;
  std::uint8_t bytes[6] = {};
  std::memcpy(bytes, data, size < sizeof bytes ? size : sizeof bytes);
  std::uint32_t raw = 0;
  for (int i = 4; i >= 1; --i) raw = (raw << 8) | bytes[i];
  const auto value = static_cast<std::int32_t>(raw);

  const std::u16string& expected = reference();
  const auto required = static_cast<std::int64_t>(expected.size());
  std::int64_t capacity = (bytes[0] & 1) == 0 ? required + value : value;
  if (capacity > kLargest) capacity = 1 + (capacity - 1) % kLargest;
  if (capacity < INT32_MIN) capacity = INT32_MIN;
  const auto capacityChars = static_cast<std::int32_t>(capacity);
  const std::size_t allocated = capacity > 0 ? static_cast<std::size_t>(capacity) : 0;

  std::unique_ptr<char16_t[]> buffer;
  char16_t sentinel = u'#';
  char16_t* passed = nullptr;
  if (capacityChars > 0) {
    buffer.reset(new char16_t[allocated]);
    for (std::size_t i = 0; i < allocated; ++i) buffer[i] = u'#';
    passed = buffer.get();
  } else if ((bytes[5] & 1) != 0) {
    passed = &sentinel;
  }

  int32_t stored = -12345;
  const int32_t result = getRegExValidatorsList(capacityChars, passed, &stored);
  if (stored != required) fail("the required count was not stored");
  if (capacityChars < required) {
    if (result != -1) fail("a buffer too small did not give -1");
    for (std::size_t i = 0; i < allocated; ++i) {
      if (buffer[i] != 0) fail("a buffer too small was not cleared");
    }
    if (sentinel != u'#') fail("a buffer of no capacity was written");
    return 0;
  }
  if (result != 0) fail("a buffer large enough did not give 0");
  if (expected.compare(0, expected.size(), buffer.get(), expected.size()) != 0) {
    fail("the catalogue differs from the reference");
  }
  for (std::size_t i = expected.size(); i < allocated; ++i) {
    if (buffer[i] != 0) fail("the buffer after the catalogue was not cleared");
  }
  return 0;
}
