// SPDX-License-Identifier: Apache-2.0
// The scanner over arbitrary text: byte 0 picks the options (bit 0 every accepting validator,
// bits 1-2 the minimum confidence), byte 1 seeds how a stream cuts the rest into pieces. The
// stream's findings must equal the block scan's, and so must those of the scalar loop (no
// vector skips), and the block scan's findings must be those of a scan at low that reach its
// minimum; every finding must lie inside the text and be
// accepted by the library's export for its validator; the 16-bit scan must not fail. Read as a
// file, the text's byte-order mark and readings are sniffed as the command reads them: a mark
// never takes away the UTF-8 reading, and the UTF-16 reading scans whole and in parts. The
// sanitizers catch the rest.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "matchproof/matchproof.h"
#include "matchproof/scan.h"
#include "scan/scanner.h"

namespace {

// Copies the values to compare out of a finding, which is valid only during the callback. alias
// and context are not copied, so the comparisons below do not cover them.
struct Found {
  std::uint64_t offset;
  std::uint32_t length;
  std::int32_t validator;
  std::int32_t confidence;
  double score;
  std::uint32_t flags;
  // Scores are compared exactly, with no tolerance, so the scan paths must arrive at the same
  // double.
  bool operator==(const Found& o) const {
    return std::tie(offset, length, validator, confidence, score, flags) ==
           std::tie(o.offset, o.length, o.validator, o.confidence, o.score, o.flags);
  }
};

// user must point to a std::vector<Found>. Findings are appended as reported, so the vector
// comparisons also catch a difference in order.
int32_t collect(void* user, const matchproof_finding* f) {
  static_cast<std::vector<Found>*>(user)->push_back(
      Found{f->offset, f->length, f->validator, f->confidence, f->score, f->flags});
  // Zero lets the scan go on; another value would end it with MATCHPROOF_SCAN_STOPPED, which the
  // callers here treat as a failure.
  return 0;
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "scan_fuzz: %s\n", what);
  std::abort();
}

// Builds a scanner on the first use of its option set and keeps it for the life of the process.
// Options byte 5 (binary 101) gives flag 1 and minimum confidence 2; byte 13 shares that scanner,
// as only the low three bits count.
matchproof_scanner* scannerFor(std::uint8_t options) {
  static matchproof_scanner* scanners[8] = {};
  const std::uint8_t key = options & 7;
  if (scanners[key] == nullptr) {
    matchproof_scan_options o{sizeof o, key & 1u, (key >> 1) & 3, nullptr};
    if (o.min_confidence > MATCHPROOF_CONFIDENCE_HIGH) o.min_confidence = 0;
    if (matchproof_scanner_create(&o, &scanners[key]) != MATCHPROOF_SCAN_OK) fail("create");
  }
  return scanners[key];
}

// The same options as scannerFor, on the scalar path.
const matchproof::scan::Scanner& scalarFor(std::uint8_t options) {
  using matchproof::scan::Scanner;
  static const Scanner* scanners[8] = {};
  const std::uint8_t key = options & 7;
  if (scanners[key] == nullptr) {
    Scanner::Settings settings;
    settings.flags = key & 1u;
    const std::int32_t minimum = (key >> 1) & 3;
    // Zero keeps the default of Settings, which has to agree with the C interface, where 0 means
    // MEDIUM, or the two scans could report different findings.
    if (minimum != 0 && minimum <= MATCHPROOF_CONFIDENCE_HIGH) settings.minConfidence = minimum;
    settings.simd = matchproof::scan::SimdLevel::kScalar;
    scanners[key] = new Scanner(settings);
  }
  return *scanners[key];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const matchproof_scanner* scanner = scannerFor(data[0]);
  std::uint32_t seed = data[1] * 2654435761u + 1;
  const char* text = reinterpret_cast<const char*>(data + 2);
  const std::size_t n = size - 2;

  std::vector<Found> block;
  if (matchproof_scan_utf8(scanner, text, n, collect, &block) != MATCHPROOF_SCAN_OK) fail("block");

  std::vector<Found> scalar;
  matchproof::scan::EngineState state;
  if (scalarFor(data[0]).scan(reinterpret_cast<const unsigned char*>(text), n, 0, true, state,
                              collect, &scalar) != MATCHPROOF_SCAN_OK) {
    fail("scalar");
  }
  if (scalar != block) fail("the scalar loop's findings differ from the vector loop's");

  // The minimum only drops findings: those of the block scan are exactly the findings of a scan
  // at low (with the same all-matches bit) that reach it, at the same levels and scores.
  std::int32_t minimum = (data[0] >> 1) & 3;
  if (minimum == 0) minimum = MATCHPROOF_CONFIDENCE_MEDIUM;
  std::vector<Found> low, reaching;
  if (matchproof_scan_utf8(scannerFor(static_cast<std::uint8_t>((data[0] & 1) | 2)), text, n,
                           collect, &low) != MATCHPROOF_SCAN_OK) {
    fail("low");
  }
  for (const Found& f : low) {
    if (f.confidence >= minimum) reaching.push_back(f);
  }
  if (reaching != block) fail("the findings at this minimum differ from those of a scan at low");

  std::vector<Found> pieces;
  matchproof_stream* stream = nullptr;
  if (matchproof_stream_open(scanner, &stream) != MATCHPROOF_SCAN_OK) fail("open");
  for (std::size_t at = 0; at < n;) {
    seed = seed * 1103515245u + 12345u;
    const std::size_t piece = std::min<std::size_t>(n - at, 1 + (seed >> 16) % 97);
    if (matchproof_stream_write(stream, text + at, piece, collect, &pieces) != MATCHPROOF_SCAN_OK) {
      fail("write");
    }
    at += piece;
  }
  if (matchproof_stream_close(stream, collect, &pieces) != MATCHPROOF_SCAN_OK) fail("close");
  if (pieces != block) fail("the stream's findings differ from the block's");

  for (const Found& f : block) {
    if (f.offset + f.length > n || f.length == 0) fail("a finding outside the text");
    matchproof_validator_info info{};
    if (matchproof_validator_info_get(f.validator, &info) != MATCHPROOF_SCAN_OK) fail("info");
    std::u16string guid(info.guid, info.guid + std::char_traits<char>::length(info.guid));
    std::u16string value(text + f.offset, text + f.offset + f.length);
    for (char16_t& c : value) c = static_cast<char16_t>(c & 0xFF);
    if (value.find(u'\0') != std::u16string::npos) continue;  // the export reads up to a NUL
    if (validateRegularExperssion(reinterpret_cast<const matchproof_char*>(guid.c_str()),
                                  reinterpret_cast<const matchproof_char*>(value.c_str())) != 0) {
      fail("a finding that its validator rejects");
    }
  }

  // Redaction: the stream's output is the block's.
  const auto append = [](void* user, const char* p, std::size_t k) -> int32_t {
    static_cast<std::string*>(user)->append(p, k);
    return 0;
  };
  std::string redactedBlock, redactedPieces;
  if (matchproof_redact_utf8(scanner, text, n, data[1] & 1, append, &redactedBlock) !=
      MATCHPROOF_SCAN_OK) {
    fail("redact");
  }
  matchproof_redact_stream* redacting = nullptr;
  if (matchproof_redact_stream_open(scanner, data[1] & 1, &redacting) != MATCHPROOF_SCAN_OK) {
    fail("redact open");
  }
  for (std::size_t at = 0; at < n;) {
    seed = seed * 1103515245u + 12345u;
    const std::size_t piece = std::min<std::size_t>(n - at, 1 + (seed >> 16) % 97);
    if (matchproof_redact_stream_write(redacting, text + at, piece, append, &redactedPieces) !=
        MATCHPROOF_SCAN_OK) {
      fail("redact write");
    }
    at += piece;
  }
  if (matchproof_redact_stream_close(redacting, append, &redactedPieces) != MATCHPROOF_SCAN_OK) {
    fail("redact close");
  }
  if (redactedPieces != redactedBlock)
    fail("the redacting stream's output differs from the block's");

  std::u16string wide(text, text + n);
  std::vector<Found> units;
  if (matchproof_scan_utf16(scanner, reinterpret_cast<const matchproof_scan_char*>(wide.data()),
                            wide.size(), collect, &units) != MATCHPROOF_SCAN_OK) {
    fail("16-bit");
  }

  // The text as a file: how the sniff says to read it. Its answer is well formed; a mark never
  // takes away the UTF-8 reading of a text with no NUL byte in its first 8 KiB; and a UTF-16
  // reading scans without failing, whole and as a part after its first line.
  std::size_t utf8Start = 99;
  const std::int32_t readings = matchproof_scan_sniff(text, n, &utf8Start);
  constexpr std::uint32_t kKnown = MATCHPROOF_TEXT_UTF8 | MATCHPROOF_TEXT_UTF16LE |
                                   MATCHPROOF_TEXT_UTF16BE | MATCHPROOF_TEXT_BINARY;
  const auto bits = static_cast<std::uint32_t>(readings);
  if (readings <= 0 || (bits & ~kKnown) != 0 || utf8Start > n) fail("a sniff out of range");
  const bool marked =
      n >= 2 && ((data[2] == 0xFF && data[3] == 0xFE) || (data[2] == 0xFE && data[3] == 0xFF));
  const std::size_t start = marked ? 2 : 0;
  const std::size_t window = std::min<std::size_t>(n - start, 8192);
  const bool nul = std::char_traits<char>::find(text + start, window, '\0') != nullptr;
  if ((bits & MATCHPROOF_TEXT_UTF8) == 0 || ((bits & MATCHPROOF_TEXT_BINARY) != 0) != nul) {
    if (!marked || !nul) fail("a mark took the UTF-8 reading away, or a NUL went unseen");
  }
  if ((bits & (MATCHPROOF_TEXT_UTF16LE | MATCHPROOF_TEXT_UTF16BE)) != 0) {
    if (!marked || utf8Start != 2) fail("a UTF-16 reading without its mark");
    const bool little = (bits & MATCHPROOF_TEXT_UTF16LE) != 0;
    std::u16string reading;
    for (std::size_t at = 2; at + 1 < n; at += 2) {
      const auto a = static_cast<unsigned char>(text[at]);
      const auto b = static_cast<unsigned char>(text[at + 1]);
      reading.push_back(static_cast<char16_t>(little ? (b << 8 | a) : (a << 8 | b)));
    }
    std::vector<Found> whole;
    if (matchproof_scan_utf16(scanner,
                              reinterpret_cast<const matchproof_scan_char*>(reading.data()),
                              reading.size(), collect, &whole) != MATCHPROOF_SCAN_OK) {
      fail("the UTF-16 reading");
    }
    const std::size_t lineEnd = std::min(reading.find(u'\n'), reading.size());
    std::vector<Found> part;
    if (matchproof_scan_utf16_part(
            scanner, reinterpret_cast<const matchproof_scan_char*>(reading.data()), lineEnd,
            reinterpret_cast<const matchproof_scan_char*>(reading.data() + lineEnd),
            reading.size() - lineEnd, collect, &part) != MATCHPROOF_SCAN_OK) {
      fail("a part of the UTF-16 reading");
    }
    for (const Found& f : whole) {
      if (f.offset + f.length > reading.size() || f.length == 0) fail("a unit finding outside");
    }
    for (const Found& f : part) {
      if (f.offset + f.length > reading.size() - lineEnd || f.length == 0) {
        fail("a part's finding outside");
      }
    }
  }
  return 0;
}
