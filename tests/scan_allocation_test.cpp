// SPDX-License-Identifier: Apache-2.0
// A scan touches the heap a fixed number of times however many findings it reports: the
// program counts the global allocations (every form of operator new, through
// bench/alloc_counter.cpp) made by scans, streams and redactions of a text with thousands of
// findings, against those made on a text of the same length with a few, with one and with
// several validators per token.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "bench/alloc_counter.h"
#include "matchproof/scan.h"

namespace {

using matchproof::bench::allocationsOnThisThread;

struct Counted {
  std::uint64_t allocations = 0;
  std::uint64_t findings = 0;
};

std::int32_t countFinding(void* user, const matchproof_finding*) {
  ++*static_cast<std::uint64_t*>(user);
  return 0;
}

std::int32_t dropOutput(void*, const char*, std::size_t) {
  return 0;
}

// `lines` lines, each of the first `withNumbers` with a card number after its word, an IPv4
// address and a bare number of 9 digits that several validators accept (each a finding at low
// with all matches), the others of the same length with none.
std::string textWith(std::size_t lines, std::size_t withNumbers) {
  std::string text;
  for (std::size_t k = 0; k < lines; ++k) {
    if (k < withNumbers) {
      text += "payment by card 4111 1111 1111 1111 from host 10.1.";
      text += std::to_string(100 + k % 100);
      text += ".7 ref 046454286 done\n";
    } else {
      text += "payment by card xxxx xxxx xxxx xxxx from host xx.x.xxx.x ref xxxxxxxxx done\n";
    }
  }
  return text;
}

enum class Call { kBlock, kUtf16, kStream, kRedact };

Counted scanCounting(const matchproof_scanner* scanner, Call call, const std::string& text) {
  Counted c;
  // 16-bit copy made before counting.
  const std::u16string wide(text.begin(), text.end());
  const std::uint64_t before = allocationsOnThisThread();
  switch (call) {
    case Call::kBlock:
      EXPECT_EQ(matchproof_scan_utf8(scanner, text.data(), text.size(), countFinding, &c.findings),
                MATCHPROOF_SCAN_OK);
      break;
    case Call::kUtf16:
      EXPECT_EQ(
          matchproof_scan_utf16(scanner, reinterpret_cast<const matchproof_scan_char*>(wide.data()),
                                wide.size(), countFinding, &c.findings),
          MATCHPROOF_SCAN_OK);
      break;
    case Call::kStream: {
      matchproof_stream* stream = nullptr;
      EXPECT_EQ(matchproof_stream_open(scanner, &stream), MATCHPROOF_SCAN_OK);
      // Writes of 4 KiB, as a reader of a pipe hands them over.
      for (std::size_t at = 0; at < text.size(); at += 4096) {
        const std::size_t n = std::min<std::size_t>(4096, text.size() - at);
        EXPECT_EQ(matchproof_stream_write(stream, text.data() + at, n, countFinding, &c.findings),
                  MATCHPROOF_SCAN_OK);
      }
      EXPECT_EQ(matchproof_stream_close(stream, countFinding, &c.findings), MATCHPROOF_SCAN_OK);
      break;
    }
    case Call::kRedact:
      EXPECT_EQ(matchproof_redact_utf8(scanner, text.data(), text.size(), MATCHPROOF_REDACT_MASK,
                                       dropOutput, nullptr),
                MATCHPROOF_SCAN_OK);
      c.findings = 1;  // not counted by the redaction; the scans above count them
      break;
  }
  c.allocations = allocationsOnThisThread() - before;
  return c;
}

TEST(ScanAllocation, FindingsCostNoAllocation) {
  // Of one length, so that buffers that grow with the text grow alike.
  const std::string few = textWith(4000, 4);
  const std::string many = textWith(4000, 4000);
  struct Setting {
    const char* name;
    std::int32_t minConfidence;
    std::uint32_t flags;
  };
  const Setting settings[] = {
      {"default", 0, 0u},
      {"low", MATCHPROOF_CONFIDENCE_LOW, 0u},
      {"low, all matches", MATCHPROOF_CONFIDENCE_LOW, MATCHPROOF_SCAN_ALL_MATCHES},
  };
  for (const Setting& s : settings) {
    matchproof_scan_options o{sizeof o, s.flags, s.minConfidence, nullptr};
    matchproof_scanner* scanner = nullptr;
    ASSERT_EQ(matchproof_scanner_create(&o, &scanner), MATCHPROOF_SCAN_OK);
    for (Call call : {Call::kBlock, Call::kUtf16, Call::kStream, Call::kRedact}) {
      SCOPED_TRACE(testing::Message() << s.name << ", call " << static_cast<int>(call));
      (void)scanCounting(scanner, call, few);  // tables filled on first use
      const Counted small = scanCounting(scanner, call, few);
      const Counted large = scanCounting(scanner, call, many);
      if (call != Call::kRedact) {
        EXPECT_GE(large.findings, 8000u);
      }
      // A stream's buffer holds back the text of a token whose context is not all there yet,
      // so tokens near the end of a write may take it to a higher mark in a few more steps of
      // its growth; a block scan or a redaction allocates exactly as often.
      const std::uint64_t growth = call == Call::kStream ? 8 : 0;
      EXPECT_LE(large.allocations, small.allocations + growth)
          << large.findings << " findings against " << small.findings;
    }
    matchproof_scanner_destroy(scanner);
  }
}

}  // namespace
