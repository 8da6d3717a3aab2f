// SPDX-License-Identifier: Apache-2.0
// The machinery of `matchproof scan`: a walker thread feeds a bounded queue of pieces (whole
// small files, or parts of large ones cut at newlines, with an overlap on both sides so that
// no number or context word is cut) to N workers that share one immutable scanner; the main
// thread puts the pieces' findings out in walk order, then offset order. Pieces depend on
// the files alone, never on N, so the output is the same for any number of threads.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/report.h"
#include "cli/walk.h"
#include "matchproof/scan.h"

namespace matchproof::cli {

class ScanFlows;

struct ScanSettings {
  std::vector<std::string> paths;  // "-" is standard input
  WalkOptions walk;
  bool binary = false;      // scan files with a NUL in their first 8 KiB too
  bool showValues = false;  // print values as found instead of masked
  unsigned threads = 1;
  std::size_t pieceSize = std::size_t{2} << 20;  // files above this are cut into pieces
  std::size_t overlap = 4096;                    // bytes of context on each side of a piece
  bool progress = false;                         // a progress line on standard error
  ScanFlows* flows = nullptr;  // custom rules and which findings to report (cli/scan_flows.h)
  bool mapFiles = true;        // map regular files rather than read them
  // When set, called by the workers for each finding (the raw value filled in, not yet
  // masked); false drops the finding. The seam for baselines and allow-lists. Must be
  // thread-safe.
  std::function<bool(const FindingRecord&, const InputFile&)> keep;
};

// Where the formatted output goes. A false result of write() stops the scan.
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  virtual bool write(const char* data, std::size_t length) = 0;
  virtual bool flush() = 0;
  virtual std::string error() const = 0;
};

struct ScanSummary {
  std::uint64_t files = 0;  // inputs scanned
  std::uint64_t bytes = 0;
  std::uint64_t findings = 0;
  std::int32_t highestConfidence = 0;  // of the findings reported, 0 when none
  std::uint64_t binarySkipped = 0;
  // The inputs that the scan did not read (binary, unreadable), in walk order; what the walk
  // left out goes to the walk's own callback (WalkOptions::onSkip).
  std::vector<SkippedInput> skipped;
  std::vector<std::pair<std::string, std::string>> errors;  // (path, message), in walk order
  bool outputFailed = false;
  // Set when the scan stopped before its end (out of memory, or another failure of the
  // machine rather than of an input): what was put out are whole records, but not all of
  // them. The message says what failed.
  std::string stopped;
  // The worker threads that ran (0: the calling thread did all the work). When fewer than
  // asked could be started, threadError says why; the scan is whole all the same.
  unsigned threadsStarted = 0;
  std::string threadError;
};

// How many of a file's first bytes reach past the longest line that is read as a table's header.
inline constexpr std::size_t kFileStartBytes = 4097;

// Where the piece of a file whose nominal end is `position` of `text` (`size` bytes) ends:
// after the first newline within 64 KiB, else at the first place within it between two bytes
// that are neither letters nor digits, else at `position`.
std::uint64_t cutNear(const char* text, std::uint64_t size, std::uint64_t position);

// Scans `size` bytes of UTF-8 at `text`, which begin `base` bytes into a file cut into pieces:
// the first piece as a whole text, a later one as a part of the file, with the file's first
// bytes `fileStart` (what follows their first line break is not read), whose first line may be
// a table's header.
std::int32_t scanUtf8Piece(const matchproof_scanner* scanner, std::string_view fileStart,
                           const char* text, std::size_t size, std::uint64_t base,
                           matchproof_on_finding onFinding, void* user);

// Scans every input. `onError` is called in walk order, from the calling thread, for each
// input that could not be read (the scan goes on).
ScanSummary runScan(const matchproof_scanner* scanner, const Report& report,
                    const ScanSettings& settings, OutputSink& output,
                    const std::function<void(const std::string&, const std::string&)>& onError);

}  // namespace matchproof::cli
