// SPDX-License-Identifier: Apache-2.0
// The objects behind the C interface's opaque handles, shared by its source files.
#pragma once

#include <cstdint>
#include <vector>

#include "matchproof/scan.h"
#include "scan/scanner.h"

struct matchproof_scanner {
  matchproof::scan::Scanner impl;
};

struct matchproof_stream {
  const matchproof::scan::Scanner* scanner = nullptr;
  matchproof::scan::EngineState state;
  std::vector<unsigned char> buffer;  // the text from `bufferBase` on, still needed
  std::uint64_t bufferBase = 0;
  bool stopped = false;  // the callback stopped the scan
  bool failed = false;   // memory ran out
};
