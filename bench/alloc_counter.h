// SPDX-License-Identifier: Apache-2.0
// Heap allocations of the calling thread, counted by the replacement of the global operator new
// in alloc_counter.cpp. Linked into the benchmark binary only, never into the library.
#pragma once

#include <cstdint>

namespace matchproof::bench {

// How many times this thread has called any form of operator new so far.
std::uint64_t allocationsOnThisThread() noexcept;

}  // namespace matchproof::bench
