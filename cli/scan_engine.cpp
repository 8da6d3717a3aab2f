// SPDX-License-Identifier: Apache-2.0
#include "cli/scan_engine.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "cli/input_source.h"
#include "cli/mapped_file.h"
#include "cli/scan_flows.h"
#include "cli/text_position.h"

namespace matchproof::cli {
namespace {

constexpr std::size_t kSniffBytes = 8192;  // a NUL in here marks a binary file
// A piece ends at the first newline this far from its nominal end; a line longer than that is
// cut between two bytes that are neither letters nor digits (or, failing that too, anywhere:
// the overlaps still give each number whole to the piece where it starts).
constexpr std::size_t kCutReach = 64 * 1024;
// The findings that scanned pieces may hold while they wait for earlier pieces to be put
// out; past it, a worker starts no piece but the next one to go out.
constexpr std::size_t kHeldBudget = std::size_t{16} << 20;
constexpr std::size_t kOutputChunk = std::size_t{1} << 20;  // output is written in pieces of this

enum class Encoding { utf8, utf16le, utf16be };

struct FileState {
  InputFile input;
  ReportFile report;
  // A file of several pieces is mapped once, by the walker, and shared by its pieces: one
  // mapping per piece would make every worker's page faults wait on the others' mmap and
  // munmap calls, which take the process's address-space lock.
  std::unique_ptr<MappedFile> mapping;
  // The file's first line (at most the length of a header line), which the scanner reads as
  // a table's header when it is one: pieces after the first are scanned with it.
  std::string firstLine;
  std::u16string firstLine16;  // the same of the UTF-16 reading, when the file has one
  std::size_t utf8Start = 0;   // the byte-order mark before the UTF-8 reading
};

// The first line of a text, without its line break, as far as a header line may reach.
std::string firstLineOf(const char* text, std::size_t size) {
  const std::size_t reach = std::min<std::size_t>(size, kFileStartBytes);
  const void* newline = std::memchr(text, '\n', reach);
  return std::string(text, newline ? static_cast<const char*>(newline) - text : reach);
}

enum class TaskKind { filePiece, memoryPiece, binarySkipped, error };

struct Task {
  TaskKind kind = TaskKind::filePiece;
  std::uint64_t seq = 0;
  std::shared_ptr<const FileState> file;
  bool firstOfFile = true;
  bool lastOfFile = true;
  std::uint64_t piece = 0;  // file pieces: which one, of `pieces`
  std::uint64_t pieces = 1;
  std::string memory;  // memory pieces: the bytes, from `memoryBase`, overlaps included
  std::uint64_t memoryBase = 0;
  // The part whose findings this piece reports (file pieces of a mapped file and memory
  // pieces; a file of one piece reports all of it).
  std::uint64_t ownStart = 0;
  std::uint64_t ownEnd = 0;
  std::uint64_t columnBase = 0;        // characters of the line before ownStart
  Encoding encoding = Encoding::utf8;  // the reading a piece scans
  std::string error;
};

// A finding held until its piece goes out: formatted only then, so that a piece holds a few
// dozen bytes per finding rather than its output text.
struct HeldFinding {
  std::uint64_t offset;  // in the file, as reported
  std::uint64_t line;    // 0-based, within the piece
  std::uint64_t column;
  double score;
  const char* context;
  std::uint32_t length;
  std::uint32_t flags;
  std::int32_t validator;
  std::int32_t confidence;
  std::uint32_t shownLength;
  std::size_t textAt;  // in the piece's arena: the shown value, then the raw one if kept
  std::uint32_t valueLength;
};

struct PieceResult {
  std::shared_ptr<const FileState> file;
  bool firstOfFile = true;
  bool lastOfFile = true;
  bool utf16 = false;  // the piece's lines are those of the file's UTF-16 reading
  std::vector<HeldFinding> held;
  std::string arena;
  std::size_t heldBytes = 0;
  std::uint64_t newlines = 0;
  std::uint64_t findings = 0;
  std::int32_t highest = 0;
  std::string error;
  bool binarySkipped = false;
  bool done = false;
};

// Each worker's own state, on its own cache lines: the progress counters are written per
// piece and read by the progress line; sharing a line with another worker's would cost.
struct alignas(128) WorkerState {
  std::atomic<std::uint64_t> bytes{0};
  std::size_t lastFindings = 0;  // of the worker's last piece: room for as many is reserved
  std::string buffer;
  std::u16string units;
};

// How a text is read, by the scanner library's rule (matchproof_scan_sniff): its UTF-8
// reading unless that is a binary file's and binary files are not scanned, and its UTF-16
// reading when it has one; a text with neither is a binary file, skipped.
struct Readings {
  bool utf8 = true;
  Encoding utf16 = Encoding::utf8;  // utf16le or utf16be when the text has a UTF-16 reading
  std::size_t utf8Start = 0;        // the byte-order mark before the UTF-8 reading
  bool hasUtf16() const { return utf16 != Encoding::utf8; }
  bool none() const { return !utf8 && !hasUtf16(); }
};

Readings sniffReadings(const char* head, std::size_t size, bool binary) {
  Readings r;
  const std::int32_t found = matchproof_scan_sniff(
      size == 0 ? "" : head, std::min<std::size_t>(size, MATCHPROOF_SNIFF_BYTES), &r.utf8Start);
  const auto bits = static_cast<std::uint32_t>(std::max(found, 0));
  r.utf8 = (bits & MATCHPROOF_TEXT_UTF8) != 0 && (binary || (bits & MATCHPROOF_TEXT_BINARY) == 0);
  r.utf16 = (bits & MATCHPROOF_TEXT_UTF16LE) != 0   ? Encoding::utf16le
            : (bits & MATCHPROOF_TEXT_UTF16BE) != 0 ? Encoding::utf16be
                                                    : Encoding::utf8;
  return r;
}

// 16-bit text is stored from byte 2 on, after its mark: unit `i` at bytes 2 + 2i.
char16_t unitAt(const char* bytes, bool little) {
  const auto a = static_cast<unsigned char>(bytes[0]);
  const auto b = static_cast<unsigned char>(bytes[1]);
  return static_cast<char16_t>(little ? (b << 8 | a) : (a << 8 | b));
}

bool wordUnit(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// The first line of the UTF-16 reading of a text (mark included), as far as a header reaches.
std::u16string firstLine16Of(const char* text, std::size_t size, bool little) {
  std::u16string line;
  for (std::size_t at = 2; at + 1 < size && line.size() < kFileStartBytes; at += 2) {
    const char16_t c = unitAt(text + at, little);
    if (c == u'\n') break;
    line.push_back(c);
  }
  return line;
}

// Where a piece of 16-bit text (bytes [low, nominal] of `text`, whose byte 0 is at file offset
// `base`, with a unit after `nominal`) may end: just after the last line break, else between
// two units that are neither letters nor digits within reach of `nominal`, else at `nominal`
// (or one unit past `low` when that is farther); always at a unit's start.
std::size_t cutNear16(const char* text, std::size_t low, std::size_t nominal, std::uint64_t base,
                      bool little) {
  auto aligned = [&](std::size_t at) { return (base + at) % 2 == 0 ? at : at - 1; };
  nominal = aligned(nominal);
  for (std::size_t at = nominal; at >= low + 2 && at >= 4; at -= 2) {
    if (unitAt(text + at - 2, little) == u'\n') return at;
  }
  const std::size_t floor = nominal > low + kCutReach ? nominal - kCutReach : low + 2;
  for (std::size_t at = nominal; at >= floor + 2; at -= 2) {
    if (!wordUnit(unitAt(text + at - 2, little)) && !wordUnit(unitAt(text + at, little))) return at;
  }
  // Past at least one unit, however small the pieces.
  return std::max(nominal, low + 2);
}

// The characters before byte `to` on its line in a 16-bit text, given those before byte
// `from` (both at units' starts, at or after the mark).
std::uint64_t columnBase16(const char* text, std::uint64_t from, std::uint64_t to, bool little,
                           std::uint64_t baseAtFrom) {
  std::uint64_t characters = 0;
  for (std::uint64_t at = to; at >= from + 2; at -= 2) {
    const char16_t c = unitAt(text + at - 2, little);
    if (c == u'\n') return characters;
    if (c < 0xDC00 || c > 0xDFFF) ++characters;
  }
  return baseAtFrom + characters;
}

bool wordByte(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The characters before `to` on its line, given those before `from` (a position before `to`
// in the same text).
std::uint64_t columnBaseAt(const char* text, std::uint64_t from, std::uint64_t to,
                           std::uint64_t baseAtFrom) {
  const char* lineStart = afterLastNewline(text + from, text + to);
  if (lineStart != text + from) return countCharacters(lineStart, text + to);
  return baseAtFrom + countCharacters(text + from, text + to);
}

std::string errnoText(int error) {
  return std::strerror(error);
}

// Why the scanner stopped on a text, for the file's error.
std::string scannerFailure(std::int32_t status) {
  if (status == MATCHPROOF_SCAN_E_NO_MEMORY) return "out of memory; its findings are incomplete";
  return "the scanner failed (result " + std::to_string(status) + ")";
}

class Engine {
 public:
  Engine(const matchproof_scanner* scanner, const Report& report, const ScanSettings& settings,
         OutputSink& output,
         const std::function<void(const std::string&, const std::string&)>& onError)
      : scanner_(scanner),
        report_(report),
        settings_(settings),
        output_(output),
        onError_(onError),
        threads_(std::max(1u, settings.threads)),
        overlap_(std::max(settings.overlap,
                          settings.flows != nullptr ? settings.flows->ruleReach() : 0)),
        window_(4 * threads_ + 8),
        results_(window_),
        workers_(threads_) {}

  // Starts the walker and the workers and puts out their findings. A thread that cannot be
  // started leaves the scan to those that were; with none, the calling thread does it all.
  // A failure while scanning (out of memory, above all) stops the scan: no exception leaves
  // a thread, and the summary says why the scan stopped.
  ScanSummary run() {
    MappedFile::installTruncationGuard();
    std::thread producer;
    std::vector<std::thread> pool;
    std::error_code threadError;
    try {
      pool.reserve(threads_);
      // The walker waits for the workers to be started: until then nothing is read, so that
      // the scan can still move to the calling thread.
      producer = std::thread([this] {
        try {
          if (waitForStart()) produce();
        } catch (...) {
          fail(std::current_exception());
        }
      });
      for (unsigned i = 0; i < threads_; ++i) {
        pool.emplace_back([this, i] {
          try {
            work(workers_[i]);
          } catch (...) {
            fail(std::current_exception());
          }
        });
      }
    } catch (const std::system_error& error) {
      threadError = error.code();
    } catch (const std::bad_alloc&) {
      threadError = std::make_error_code(std::errc::not_enough_memory);
    }
    const bool threaded = producer.joinable() && !pool.empty();
    {
      std::lock_guard lock(mutex_);
      if (threaded) {
        started_ = true;
      } else {
        stop_ = true;
      }
    }
    queueReady_.notify_all();
    if (!threaded) {
      if (producer.joinable()) producer.join();
      for (std::thread& thread : pool) thread.join();
      pool.clear();
      stop_ = false;
      inline_ = true;
    }
    try {
      if (inline_) {
        produce();
      } else {
        emit();
      }
    } catch (...) {
      fail(std::current_exception());
    }
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    queueReady_.notify_all();
    slotFree_.notify_all();
    heldFreed_.notify_all();
    if (producer.joinable()) producer.join();
    for (std::thread& thread : pool) thread.join();
    finishEmit();
    summary_.threadsStarted = static_cast<unsigned>(pool.size());
    if (threadError) summary_.threadError = threadError.message();
    if (fatal_) summary_.stopped = describe(fatal_);
    return summary_;
  }

 private:
  // Stops the scan for good after `error`, the first one kept: the threads finish what they
  // are doing and take no more work, and the output ends after the pieces already put out.
  void fail(std::exception_ptr error) noexcept {
    {
      std::lock_guard lock(mutex_);
      if (!fatal_) fatal_ = std::move(error);
      stop_ = true;
    }
    outputFailed_.store(true, std::memory_order_relaxed);
    queueReady_.notify_all();
    resultReady_.notify_all();
    slotFree_.notify_all();
    heldFreed_.notify_all();
  }

  static std::string describe(const std::exception_ptr& error) {
    try {
      try {
        std::rethrow_exception(error);
      } catch (const std::bad_alloc&) {
        return "out of memory";
      } catch (const std::system_error& failure) {
        return failure.code().message();
      } catch (const std::exception& failure) {
        return failure.what();
      } catch (...) {
        return "an unknown error";
      }
    } catch (const std::bad_alloc&) {
      return "out of memory";  // short enough to need no allocation
    }
  }

  // The walker's start: true once the workers run, false when the scan moved to the calling
  // thread.
  bool waitForStart() {
    std::unique_lock lock(mutex_);
    queueReady_.wait(lock, [&] { return started_ || stop_; });
    return started_ && !stop_;
  }

  // ---- walker thread -------------------------------------------------------------------

  // Queues a task in walk order; false when the scan was stopped.
  bool push(Task task) {
    if (inline_) return runInline(std::move(task));
    std::unique_lock lock(mutex_);
    // Pieces read from a stream hold their bytes until a worker is done with them: no more of
    // them wait in the queue than there are workers.
    const bool memory = task.kind == TaskKind::memoryPiece;
    slotFree_.wait(lock, [&] {
      return stop_ || (produced_ - emitted_ < window_ && (!memory || queuedMemory_ < threads_));
    });
    if (stop_) return false;
    if (memory) ++queuedMemory_;
    task.seq = produced_++;
    PieceResult& slot = results_[task.seq % window_];
    slot = PieceResult{};
    queue_.push_back(std::move(task));
    lock.unlock();
    queueReady_.notify_one();
    return true;
  }

  void produce() {
    walkInputs(
        settings_.paths, settings_.walk,
        [this](InputFile&& input) {
          auto file = std::make_shared<FileState>();
          file->report = makeReportFile(input.display, input.standardInput);
          file->input = std::move(input);
          if (file->input.regular && file->input.size > settings_.pieceSize) {
            if (settings_.mapFiles) {
              auto mapping = std::make_unique<MappedFile>();
              std::string error;
              if (mapping->open(file->input, error)) {
                file->mapping = std::move(mapping);
                return produceMapped(file);
              }
              if (!error.empty()) return pushError(file, error);
            }
            // Not mapped: read in order and cut like a stream.
            return produceStream(file);
          }
          if (file->input.regular) {
            Task task;
            task.kind = TaskKind::filePiece;
            task.file = file;
            task.ownEnd = UINT64_MAX;
            return push(std::move(task));
          }
          return produceStream(file);
        },
        [this](const std::string& path, const std::string& message) {
          auto file = std::make_shared<FileState>();
          file->input.display = path;
          Task task;
          task.kind = TaskKind::error;
          task.file = std::move(file);
          task.error = message;
          push(std::move(task));
        });
    {
      std::lock_guard lock(mutex_);
      producerDone_ = true;
    }
    resultReady_.notify_all();
  }

  // A mapped file above the piece size, cut into pieces here (each worker scans its piece with
  // the overlaps): those of its UTF-16 reading, then those of its UTF-8 reading.
  bool produceMapped(const std::shared_ptr<FileState>& file) {
    const MappedFile& mapping = *file->mapping;
    const char* text = mapping.data();
    const std::uint64_t size = mapping.size();
    file->firstLine = firstLineOf(text, static_cast<std::size_t>(size));
    const Readings readings = sniffReadings(text, static_cast<std::size_t>(size), settings_.binary);
    file->utf8Start = readings.utf8Start;
    if (readings.none()) {
      Task task;
      task.kind = TaskKind::filePiece;
      task.file = file;
      task.ownEnd = UINT64_MAX;
      return push(std::move(task));
    }
    bool first = true;
    if (readings.hasUtf16()) {
      const bool little = readings.utf16 == Encoding::utf16le;
      file->firstLine16 = firstLine16Of(text, static_cast<std::size_t>(size), little);
      const std::uint64_t pieces =
          std::max<std::uint64_t>(1, (size + settings_.pieceSize - 1) / settings_.pieceSize);
      std::uint64_t start = 0;
      std::uint64_t columnBase = 0;
      for (std::uint64_t k = 0; k < pieces; ++k) {
        Task task;
        task.kind = TaskKind::filePiece;
        task.file = file;
        task.encoding = readings.utf16;
        task.piece = k;
        task.pieces = pieces;
        task.firstOfFile = first;
        task.lastOfFile = k + 1 == pieces;
        task.ownStart = start;
        const std::uint64_t nominal = (k + 1) * settings_.pieceSize;
        task.ownEnd =
            k + 1 == pieces || nominal + 2 > size
                ? size
                : std::max(start,
                           std::uint64_t{cutNear16(text, static_cast<std::size_t>(start),
                                                   static_cast<std::size_t>(nominal), 0, little)});
        task.columnBase = columnBase;
        const std::uint64_t end = task.ownEnd;
        first = false;
        if (!push(std::move(task))) return false;
        if (end > start) {
          columnBase =
              columnBase16(text, std::max<std::uint64_t>(start, 2), end, little, columnBase);
          start = end;
        }
      }
      if (!readings.utf8) return true;
    }
    const std::uint64_t pieces =
        std::max<std::uint64_t>(1, (size + settings_.pieceSize - 1) / settings_.pieceSize);
    const std::uint64_t bom = readings.utf8Start;
    std::uint64_t start = 0;
    std::uint64_t columnBase = 0;
    for (std::uint64_t k = 0; k < pieces; ++k) {
      Task task;
      task.kind = TaskKind::filePiece;
      task.file = file;
      task.piece = k;
      task.pieces = pieces;
      task.firstOfFile = first;
      task.lastOfFile = k + 1 == pieces;
      task.ownStart = start;
      first = false;
      task.ownEnd = k + 1 == pieces
                        ? size
                        : std::max(start, cutNear(text, size, (k + 1) * settings_.pieceSize));
      task.columnBase = columnBase;
      const std::uint64_t end = task.ownEnd;
      if (!push(std::move(task))) return false;
      if (end > start) {
        columnBase = columnBaseAt(text, start + (start == 0 ? bom : 0), end, columnBase);
        start = end;
      }
    }
    return true;
  }

  // Standard input, or a named pipe or device: read in order, cut at newlines into memory
  // pieces with the same overlaps as file pieces.
  // A regular file is read as far as its size when it was opened, never further (a file that
  // grows as fast as it is read would otherwise never end).
  bool produceStream(const std::shared_ptr<FileState>& file) {
    InputSource source;
    std::string error;
    if (!source.open(file->input, error)) return pushError(file, error);
    std::FILE* in = source.stream();
    if (in == nullptr) return pushError(file, errnoText(errno));
    return readStream(in, file, source.regular() ? source.size() : UINT64_MAX);
  }

  bool pushError(const std::shared_ptr<FileState>& file, std::string message) {
    Task task;
    task.kind = TaskKind::error;
    task.file = file;
    task.error = std::move(message);
    return push(std::move(task));
  }

  // Reads `in` in order, at most `limit` bytes (UINT64_MAX: to its end). A stream that ends
  // before a limit it was given came from a file that shrank while it was read.
  bool readStream(std::FILE* in, const std::shared_ptr<FileState>& file, std::uint64_t limit) {
    const std::size_t overlap = overlap_;
    std::string buffer;  // bytes from `base` on
    std::uint64_t base = 0;
    std::uint64_t ownFrom = 0;  // the first byte not yet given to a piece
    bool eof = false;
    bool first = true;
    std::uint64_t columnBase = 0;  // characters of the line before ownFrom
    std::size_t bom = 0;
    auto fill = [&](std::size_t want) {
      const std::uint64_t read = base + buffer.size();
      if (limit - read < want) want = static_cast<std::size_t>(limit - read);
      const std::size_t before = buffer.size();
      buffer.resize(before + want);
      std::size_t got = 0;
      while (got < want) {
        const std::size_t n = std::fread(buffer.data() + before + got, 1, want - got, in);
        if (n == 0) break;
        got += n;
      }
      buffer.resize(before + got);
      if (got < want || base + buffer.size() == limit) eof = true;
    };
    auto piece = [&](std::uint64_t cut, bool last) {
      Task task;
      task.kind = TaskKind::memoryPiece;
      task.file = file;
      task.firstOfFile = first;
      task.lastOfFile = last;
      const std::uint64_t from = std::max(base, ownFrom >= overlap ? ownFrom - overlap : 0);
      const std::uint64_t to = std::min<std::uint64_t>(base + buffer.size(), cut + overlap);
      task.memory.assign(buffer, static_cast<std::size_t>(from - base),
                         static_cast<std::size_t>(to - from));
      task.memoryBase = from;
      task.ownStart = ownFrom;
      task.ownEnd = cut;
      task.columnBase = columnBase;
      const std::size_t skip = first ? bom : 0;
      columnBase = columnBaseAt(buffer.data(), static_cast<std::size_t>(ownFrom - base) + skip,
                                static_cast<std::size_t>(cut - base), columnBase);
      first = false;
      ownFrom = cut;
      // Keep the overlap before the next piece.
      const std::uint64_t keep = ownFrom >= overlap ? ownFrom - overlap : 0;
      if (keep > base) {
        buffer.erase(0, static_cast<std::size_t>(keep - base));
        base = keep;
      }
      return push(std::move(task));
    };

    fill(std::max(settings_.pieceSize, kSniffBytes));
    if (std::ferror(in)) return pushError(file, errnoText(errno));
    file->firstLine = firstLineOf(buffer.data(), buffer.size());
    const Readings readings = sniffReadings(buffer.data(), buffer.size(), settings_.binary);
    if (readings.none()) {
      Task task;
      task.kind = TaskKind::binarySkipped;
      task.file = file;
      return push(std::move(task));
    }
    bom = readings.utf8Start;
    file->utf8Start = bom;
    if (readings.hasUtf16()) return readStream16(in, file, std::move(buffer), eof, readings);
    for (;;) {
      if (eof) {
        if (std::ferror(in)) return pushError(file, errnoText(errno));
        const bool shrank = limit != UINT64_MAX && base + buffer.size() < limit;
        if (!piece(base + buffer.size(), true)) return false;
        return !shrank || pushError(file, kShrankNote);
      }
      const std::uint64_t end = base + buffer.size();
      if (end - ownFrom >= settings_.pieceSize + overlap) {
        // The last newline that leaves a full overlap after it.
        const std::size_t low = static_cast<std::size_t>(ownFrom - base);
        std::size_t i = buffer.size() - overlap;
        while (i > low && buffer[i - 1] != '\n') --i;
        if (i > low) {
          if (!piece(base + i, false)) return false;
          continue;
        }
        // No newline: between two bytes that are neither letters nor digits, else anywhere.
        const std::size_t nominal = buffer.size() - overlap;
        std::size_t at = nominal;
        const std::size_t floor = nominal > low + kCutReach ? nominal - kCutReach : low + 1;
        while (at > floor && (wordByte(buffer[at - 1]) || wordByte(buffer[at]))) --at;
        if (at <= floor) at = nominal;
        if (!piece(base + at, false)) return false;
        continue;
      }
      fill(settings_.pieceSize);
    }
  }

  // A stream with a UTF-16 reading (and maybe a UTF-8 one): cut as UTF-8 streams are, in
  // bounded memory, but at units' starts, with an overlap of as many units as UTF-8 pieces
  // have bytes. Each cut gives a piece of each reading, scanned by any worker.
  bool readStream16(std::FILE* in, const std::shared_ptr<FileState>& file, std::string buffer,
                    bool eof, const Readings& readings) {
    const std::size_t overlap = 2 * overlap_;
    const bool little = readings.utf16 == Encoding::utf16le;
    file->firstLine16 = firstLine16Of(buffer.data(), buffer.size(), little);
    std::uint64_t base = 0;  // the file offset of buffer[0]; always even
    std::uint64_t ownFrom = 0;
    bool first = true;
    std::uint64_t columns16 = 0;
    std::uint64_t columns8 = 0;
    auto fill = [&](std::size_t want) {
      const std::size_t before = buffer.size();
      buffer.resize(before + want);
      std::size_t got = 0;
      while (got < want) {
        const std::size_t n = std::fread(buffer.data() + before + got, 1, want - got, in);
        if (n == 0) break;
        got += n;
      }
      buffer.resize(before + got);
      if (got < want) eof = true;
    };
    auto piece = [&](std::uint64_t cut, bool last) {
      Task task;
      task.kind = TaskKind::memoryPiece;
      task.file = file;
      task.encoding = readings.utf16;
      task.firstOfFile = first;
      task.lastOfFile = last;
      const std::uint64_t from = std::max(base, ownFrom >= overlap ? ownFrom - overlap : 0);
      const std::uint64_t to = std::min<std::uint64_t>(base + buffer.size(), cut + overlap);
      task.memory.assign(buffer, static_cast<std::size_t>(from - base),
                         static_cast<std::size_t>(to - from));
      task.memoryBase = from;
      task.ownStart = ownFrom;
      task.ownEnd = cut;
      task.columnBase = columns16;
      Task twin;
      if (readings.utf8) {
        twin.kind = TaskKind::memoryPiece;
        twin.file = file;
        twin.firstOfFile = false;
        twin.lastOfFile = last;
        twin.memory = task.memory;
        twin.memoryBase = from;
        twin.ownStart = ownFrom;
        twin.ownEnd = cut;
        twin.columnBase = columns8;
        const std::size_t skip = first ? readings.utf8Start : 0;
        columns8 = columnBaseAt(buffer.data(), static_cast<std::size_t>(ownFrom - base) + skip,
                                static_cast<std::size_t>(cut - base), columns8);
      }
      columns16 = columnBase16(buffer.data(), std::max<std::uint64_t>(ownFrom, 2) - base,
                               cut - base, little, columns16);
      first = false;
      ownFrom = cut;
      const std::uint64_t keep = ownFrom >= overlap ? ownFrom - overlap : 0;
      if (keep > base) {
        buffer.erase(0, static_cast<std::size_t>(keep - base));
        base = keep;
      }
      return push(std::move(task)) && (!readings.utf8 || push(std::move(twin)));
    };
    for (;;) {
      if (eof) {
        if (std::ferror(in)) return pushError(file, errnoText(errno));
        return piece(base + buffer.size(), true);
      }
      if (base + buffer.size() - ownFrom >= settings_.pieceSize + overlap) {
        const std::size_t low = static_cast<std::size_t>(ownFrom - base);
        const std::size_t cut =
            cutNear16(buffer.data(), low, buffer.size() - overlap, base, little);
        if (!piece(base + cut, false)) return false;
        continue;
      }
      fill(settings_.pieceSize);
    }
  }

  // ---- workers -----------------------------------------------------------------------------

  void work(WorkerState& state) {
    for (;;) {
      Task task;
      {
        std::unique_lock lock(mutex_);
        queueReady_.wait(lock, [&] { return stop_ || !queue_.empty(); });
        if (queue_.empty()) return;
        task = std::move(queue_.front());
        queue_.pop_front();
        if (task.kind == TaskKind::memoryPiece) --queuedMemory_;
      }
      if (task.kind == TaskKind::memoryPiece) slotFree_.notify_one();
      {
        // Scanned pieces waiting to go out hold their findings: past the budget, only the
        // next piece to go out is scanned (the pieces before it are all taken already, so it
        // is never waiting here behind this one).
        std::unique_lock lock(mutex_);
        heldFreed_.wait(lock,
                        [&] { return stop_ || heldBytes_ <= kHeldBudget || task.seq == emitted_; });
      }
      PieceResult result;
      result.file = task.file;
      result.firstOfFile = task.firstOfFile;
      result.lastOfFile = task.lastOfFile;
      if (!stopped()) process(task, state, result);
      result.heldBytes = result.held.capacity() * sizeof(HeldFinding) + result.arena.capacity();
      {
        std::lock_guard lock(mutex_);
        result.done = true;
        heldBytes_ += result.heldBytes;
        results_[task.seq % window_] = std::move(result);
      }
      resultReady_.notify_all();
    }
  }

  bool stopped() const { return outputFailed_.load(std::memory_order_relaxed); }

  void process(Task& task, WorkerState& state, PieceResult& result) {
    switch (task.kind) {
      case TaskKind::error:
        result.error = task.error;
        return;
      case TaskKind::binarySkipped:
        result.binarySkipped = true;
        return;
      case TaskKind::memoryPiece:
        if (task.encoding != Encoding::utf8) {
          scanUtf16(task.memory.data(), task.memory.size(), task.memoryBase, task.ownStart,
                    task.ownEnd, task.columnBase, task.encoding, *task.file, state, result);
        } else {
          const std::size_t bom = task.ownStart == 0 ? task.file->utf8Start : 0;
          scanUtf8(task.memory.data(), task.memory.size(), task.memoryBase, task.ownStart,
                   task.ownEnd, bom, task.columnBase, *task.file, state, result);
        }
        return;
      case TaskKind::filePiece:
        processFilePiece(task, state, result);
        return;
    }
  }

  void processFilePiece(const Task& task, WorkerState& state, PieceResult& result) {
    if (task.file->mapping) {
      processMappedPiece(task, *task.file->mapping, state, result);
      return;
    }
    MappedFile mapped;
    std::string error;
    if (settings_.mapFiles && mapped.open(task.file->input, error)) {
      processMappedPiece(task, mapped, state, result);
      return;
    }
    if (!error.empty()) {
      if (task.piece == 0) result.error = error;
      return;
    }
    readFilePiece(task, state, result);
  }

  // A file of one piece, mapped here, is scanned as far as it is read without a mapping (see
  // readWhole): the same findings and notes on both paths.
  void processMappedPiece(const Task& task, const MappedFile& file, WorkerState& state,
                          PieceResult& result) {
    const char* text = file.data();
    const std::uint64_t limit = task.file->mapping ? UINT64_MAX : wholeReadLimit(task.file->input);
    const std::uint64_t size = std::min(file.size(), limit);
    const Readings readings = sniffReadings(text, static_cast<std::size_t>(size), settings_.binary);
    if (readings.none()) {
      result.binarySkipped = task.piece == 0;
      return;
    }
    if (task.ownEnd == UINT64_MAX) {
      scanReadings(text, static_cast<std::size_t>(size), readings, *task.file, state, result);
    } else if (task.encoding != Encoding::utf8) {
      const std::uint64_t ownStart = std::min(size, task.ownStart);
      const std::uint64_t ownEnd = std::min(size, task.ownEnd);
      if (ownStart < ownEnd) {
        const std::uint64_t reach = 2 * overlap_;
        const std::uint64_t from = ownStart > reach ? ownStart - reach : 0;
        const std::uint64_t to = std::min(size, ownEnd + reach);
        scanUtf16(text + from, static_cast<std::size_t>(to - from), from, ownStart, ownEnd,
                  task.columnBase, task.encoding, *task.file, state, result);
        if (task.pieces > 1 && threads_ > 1) file.release(ownStart, ownEnd);
      }
    } else {
      const std::uint64_t ownStart = std::min(size, task.ownStart);
      const std::uint64_t ownEnd = std::min(size, task.ownEnd);
      if (ownStart < ownEnd) {
        const std::uint64_t from = ownStart > overlap_ ? ownStart - overlap_ : 0;
        const std::uint64_t to = std::min(size, ownEnd + overlap_);
        const std::size_t bom = ownStart == 0 ? readings.utf8Start : 0;
        scanUtf8(text + from, static_cast<std::size_t>(to - from), from, ownStart, ownEnd, bom,
                 task.columnBase, *task.file, state, result);
        // With one worker the teardown runs on one thread either way.
        if (task.pieces > 1 && threads_ > 1) file.release(ownStart, ownEnd);
      }
    }
    if (file.shrunk() && result.error.empty()) result.error = kShrankNote;
    if (file.size() > size && result.error.empty()) {
      result.error = grewNote(task.file->input, file.size(), size);
    }
  }

  // The same without a mapping, for a file of one piece: read whole into the worker's buffer.
  // What was read is scanned even when the file shrank or grew past the limit; the note then
  // reports the file.
  void readFilePiece(const Task& task, WorkerState& state, PieceResult& result) {
    InputSource source;
    if (!source.open(task.file->input, result.error)) return;
    std::string& buffer = state.buffer;
    result.error = readWhole(source, task.file->input, buffer);
    if (source.failed()) return;
    const Readings readings = sniffReadings(buffer.data(), buffer.size(), settings_.binary);
    if (readings.none()) {
      result.binarySkipped = true;
      return;
    }
    scanReadings(buffer.data(), buffer.size(), readings, *task.file, state, result);
  }

  // A whole file in one piece, in each of its readings; the findings of both, when it has two,
  // in offset order.
  void scanReadings(const char* text, std::size_t size, const Readings& readings,
                    const FileState& file, WorkerState& state, PieceResult& result) {
    if (readings.hasUtf16()) {
      scanUtf16(text, size, 0, 0, size, 0, readings.utf16, file, state, result);
      if (!readings.utf8 || !result.error.empty()) return;
      PieceResult second;
      second.file = result.file;
      second.lastOfFile = result.lastOfFile;
      if (size > 0) scanUtf8(text, size, 0, 0, size, readings.utf8Start, 0, file, state, second);
      if (!second.error.empty()) result.error = second.error;
      for (HeldFinding held : second.held) {
        held.textAt += result.arena.size();
        result.held.push_back(held);
      }
      result.arena += second.arena;
      result.findings += second.findings;
      result.highest = std::max(result.highest, second.highest);
      sortHeld(result.held);
      return;
    }
    if (size == 0) return;
    scanUtf8(text, size, 0, 0, size, readings.utf8Start, 0, file, state, result);
  }

  // Collects the findings of a buffer into a piece's held findings (offsets in buffer units,
  // values filled in later). With a position tracker, the line and column of each finding are
  // found as it arrives, while the text before it is still in the cache from the scan; this
  // holds as long as the findings arrive in offset order (as the scanner reports them), and
  // `inOrder` says whether they did.
  struct Collector {
    std::vector<HeldFinding>* held;
    std::uint64_t ownStart;  // in buffer units
    std::uint64_t ownEnd;
    const std::atomic<bool>* stop;
    PositionTracker<char>* position = nullptr;
    std::uint64_t positionFrom = 0;  // where the tracker starts: findings before it are dropped
    bool inOrder = true;
  };

  static int32_t collect(void* user, const matchproof_finding* f) {
    auto* c = static_cast<Collector*>(user);
    if (f->offset >= c->ownStart && f->offset < c->ownEnd) {
      HeldFinding held{f->offset,     0, 0, f->score, f->context, f->length, f->flags, f->validator,
                       f->confidence, 0, 0, 0};
      if (c->position != nullptr && c->inOrder && f->offset >= c->positionFrom) {
        const auto at = static_cast<std::size_t>(f->offset);
        if (at >= c->position->position()) {
          c->position->advanceTo(at);
          held.line = c->position->line();
          held.column = c->position->column();
        } else {
          c->inOrder = false;
        }
      }
      c->held->push_back(held);
    }
    return c->stop->load(std::memory_order_relaxed) ? 1 : 0;
  }

  // Custom-rule findings that start in [ownStart, ownEnd) of `text`, which begins `base` bytes
  // into its file (16-bit text: the whole file, base 0).
  void addRuleFindings(std::string_view text, std::uint64_t base, std::uint64_t ownStart,
                       std::uint64_t ownEnd, std::vector<HeldFinding>& held) const {
    if (settings_.flows == nullptr || !settings_.flows->hasRules()) return;
    std::vector<ExtraFinding> extra;
    settings_.flows->addRuleFindings(text, base, static_cast<std::size_t>(ownStart),
                                     static_cast<std::size_t>(ownEnd), extra);
    keepRuleFindings(extra, ownStart, ownEnd, held);
  }
  void addRuleFindings(std::u16string_view text, std::uint64_t ownStart, std::uint64_t ownEnd,
                       std::vector<HeldFinding>& held) const {
    if (settings_.flows == nullptr || !settings_.flows->hasRules()) return;
    std::vector<ExtraFinding> extra;
    settings_.flows->addRuleFindings(text, extra);
    keepRuleFindings(extra, ownStart, ownEnd, held);
  }
  static void keepRuleFindings(const std::vector<ExtraFinding>& extra, std::uint64_t ownStart,
                               std::uint64_t ownEnd, std::vector<HeldFinding>& held) {
    for (const ExtraFinding& f : extra) {
      if (f.offset < ownStart || f.offset >= ownEnd) continue;
      held.push_back({f.offset, 0, 0, f.score, f.context, f.length, f.flags, f.validator,
                      f.confidence, 0, 0, 0});
    }
  }

  static void sortHeld(std::vector<HeldFinding>& held) {
    std::stable_sort(held.begin(), held.end(), [](const HeldFinding& a, const HeldFinding& b) {
      return a.offset < b.offset;
    });
  }

  void shownValue(FindingRecord& record) const {
    if (settings_.showValues) {
      record.shown = record.value;
      return;
    }
    record.shown.resize(record.value.size() * 3 + 16);
    std::size_t written = 0;
    const std::int32_t masker =
        settings_.flows != nullptr ? settings_.flows->maskFor(record.validator) : record.validator;
    if (matchproof_mask(masker, record.value.data(), record.value.size(), record.shown.data(),
                        record.shown.size(), &written) == MATCHPROOF_SCAN_OK &&
        written <= record.shown.size()) {
      record.shown.resize(written);
      return;
    }
    // The library could not mask it: hide every letter and digit rather than show any.
    record.shown = record.value;
    for (char& c : record.shown) {
      if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) c = '*';
    }
  }

  // Keeps `record` (unless the keep hook drops it) as the piece's next held finding, the
  // `kept`th; returns whether it did.
  bool noteFinding(FindingRecord& record, const FileState& file, PieceResult& result,
                   std::size_t kept) {
    if (settings_.keep && !settings_.keep(record, file.input)) return false;
    shownValue(record);
    HeldFinding& held = result.held[kept];
    held = {record.offset,       record.line,
            record.column,       record.score,
            record.context,      record.length,
            record.flags,        record.validator,
            record.confidence,   static_cast<std::uint32_t>(record.shown.size()),
            result.arena.size(), 0};
    result.arena += record.shown;
    // SARIF needs the raw value too (its fingerprint and end column); the other formats
    // print only what is shown.
    if (report_.formatKind() == OutputFormat::sarif) {
      held.valueLength = static_cast<std::uint32_t>(record.value.size());
      result.arena += record.value;
    }
    ++result.findings;
    result.highest = std::max(result.highest, record.confidence);
    return true;
  }

  // Drops the held findings past the `kept` first, and spare capacity worth keeping.
  static void trimHeld(PieceResult& result, std::size_t kept) {
    result.held.resize(kept);
    if (result.held.capacity() > kept + kept / 4 + 64) result.held.shrink_to_fit();
  }

  // Scans `text` (bytes from `base` on) and reports the findings that start in
  // [ownStart, ownEnd); `bom` bytes at ownStart are not counted as characters.
  void scanUtf8(const char* text, std::size_t size, std::uint64_t base, std::uint64_t ownStart,
                std::uint64_t ownEnd, std::size_t bom, std::uint64_t columnBase,
                const FileState& file, WorkerState& state, PieceResult& result) {
    // Room for about as many findings as the last piece had, not twice what this one needs.
    result.held.reserve(state.lastFindings + state.lastFindings / 8);
    const std::size_t begin = static_cast<std::size_t>(ownStart - base);
    const std::size_t end = static_cast<std::size_t>(ownEnd - base);
    PositionTracker<char> position(text, begin + bom, 1 + columnBase);
    Collector collector{&result.held, begin, end, &outputFailed_, &position, begin + bom};
    const int32_t status =
        scanUtf8Piece(scanner_, file.firstLine, text, size, base, collect, &collector);
    if (status < 0) {
      result.error = scannerFailure(status);
      return;
    }
    const std::size_t found = result.held.size();
    addRuleFindings(std::string_view(text, size), base, begin, end, result.held);
    state.bytes.fetch_add(end - begin, std::memory_order_relaxed);
    sortHeld(result.held);
    // Rule findings, or findings out of order, interleave with those already placed: then all
    // are placed again, in offset order.
    const bool placed = collector.inOrder && result.held.size() == found;
    if (!placed) position = PositionTracker<char>(text, begin + bom, 1 + columnBase);
    FindingRecord record;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < result.held.size(); ++i) {
      const HeldFinding raw = result.held[i];
      const std::size_t at = static_cast<std::size_t>(raw.offset);
      if (at < begin + bom) continue;
      if (!placed) position.advanceTo(at);
      record.offset = base + raw.offset;
      record.length = raw.length;
      record.line = placed ? raw.line : position.line();
      record.column = placed ? raw.column : position.column();
      record.validator = raw.validator;
      record.confidence = raw.confidence;
      record.score = raw.score;
      record.flags = raw.flags;
      record.context = raw.context;
      record.value.assign(text + at, std::min<std::size_t>(raw.length, size - at));
      if (settings_.flows != nullptr &&
          !settings_.flows->keep(file.input.display, record, std::string_view(text, size), at)) {
        continue;
      }
      if (noteFinding(record, file, result, kept)) ++kept;
    }
    state.lastFindings = result.held.size();
    trimHeld(result, kept);
    // The newlines up to the last finding are counted already; the rest matter only to the
    // line numbers of the file's later pieces.
    result.newlines = position.line();
    if (!result.lastOfFile)
      result.newlines += countNewlines(text + position.position(), text + end);
  }

  // Scans the 16-bit text in `bytes` (file bytes from `base` on, `base` at a unit's start or
  // 0, where the byte-order mark is) and reports the findings that start in file bytes
  // [ownStart, ownEnd); offsets and lengths are reported in bytes of the file.
  void scanUtf16(const char* bytes, std::size_t size, std::uint64_t base, std::uint64_t ownStart,
                 std::uint64_t ownEnd, std::uint64_t columnBase, Encoding encoding,
                 const FileState& file, WorkerState& state, PieceResult& result) {
    result.utf16 = true;
    const std::uint64_t textStart = std::max<std::uint64_t>(base, 2);  // the file byte of unit 0
    const std::size_t lead = static_cast<std::size_t>(textStart - base);
    std::u16string& units = state.units;
    const std::size_t count = size > lead ? (size - lead) / 2 : 0;
    units.resize(count);
    const bool little = encoding == Encoding::utf16le;
    for (std::size_t i = 0; i < count; ++i) units[i] = unitAt(bytes + lead + 2 * i, little);
    auto unitOf = [&](std::uint64_t offset) {
      return offset <= textStart ? std::size_t{0}
                                 : static_cast<std::size_t>(std::min<std::uint64_t>(
                                       count, (offset - textStart + 1) / 2));
    };
    const std::size_t begin = unitOf(ownStart);
    const std::size_t end = ownEnd >= textStart + 2 * std::uint64_t{count} ? count : unitOf(ownEnd);
    Collector collector{&result.held, begin, end, &outputFailed_};
    const auto* text = reinterpret_cast<const matchproof_scan_char*>(units.data());
    // A piece after the first is part of a text: its first line is no header, the file's is.
    const int32_t status =
        textStart == 2
            ? matchproof_scan_utf16(scanner_, text, count, collect, &collector)
            : matchproof_scan_utf16_part(
                  scanner_, reinterpret_cast<const matchproof_scan_char*>(file.firstLine16.data()),
                  file.firstLine16.size(), text, count, collect, &collector);
    if (status < 0) {
      result.error = scannerFailure(status);
      return;
    }
    addRuleFindings(std::u16string_view(units), begin, end, result.held);
    state.bytes.fetch_add(2 * (end - begin), std::memory_order_relaxed);
    sortHeld(result.held);
    PositionTracker<char16_t> position(units.data(), begin, 1 + columnBase);
    FindingRecord record;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < result.held.size(); ++i) {
      const HeldFinding raw = result.held[i];
      const std::size_t at = static_cast<std::size_t>(raw.offset);
      const std::size_t length = std::min<std::size_t>(raw.length, count - at);
      position.advanceTo(at);
      record.offset = textStart + 2 * raw.offset;
      record.length = static_cast<std::uint32_t>(2 * length);
      record.line = position.line();
      record.column = position.column();
      record.validator = raw.validator;
      record.confidence = raw.confidence;
      record.score = raw.score;
      record.flags = raw.flags;
      record.context = raw.context;
      record.value = toUtf8(units.data() + at, length);
      if (settings_.flows != nullptr &&
          !settings_.flows->keep(file.input.display, record, std::u16string_view(units), at,
                                 static_cast<std::uint32_t>(length))) {
        continue;
      }
      if (noteFinding(record, file, result, kept)) ++kept;
    }
    trimHeld(result, kept);
    result.newlines = position.line();
    if (!result.lastOfFile)
      result.newlines += countNewlines(units.data() + position.position(), units.data() + end);
  }

  static std::string toUtf8(const char16_t* units, std::size_t length) {
    std::string out;
    for (std::size_t i = 0; i < length; ++i) {
      std::uint32_t c = units[i];
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < length && units[i + 1] >= 0xDC00 &&
          units[i + 1] < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
        ++i;
      } else if (c >= 0xD800 && c < 0xE000) {
        c = 0xFFFD;  // a lone surrogate
      }
      if (c < 0x80) {
        out.push_back(static_cast<char>(c));
      } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
      } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
      } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
      }
    }
    return out;
  }

  // ---- main thread: ordered output ---------------------------------------------------------

  // Takes the scanned pieces in order and puts them out, until the last one or a failure.
  void emit() {
    for (;;) {
      PieceResult result;
      {
        std::unique_lock lock(mutex_);
        for (;;) {
          if (fatal_) return;
          if (results_[emitted_ % window_].done) break;
          if (producerDone_ && emitted_ == produced_) break;
          resultReady_.wait_for(lock, std::chrono::milliseconds(200));
          lock.unlock();
          progress();
          lock.lock();
        }
        if (!results_[emitted_ % window_].done) break;
        result = std::move(results_[emitted_ % window_]);
        results_[emitted_ % window_].done = false;
        ++emitted_;
      }
      slotFree_.notify_one();
      heldFreed_.notify_all();
      if (!emitResult(result)) break;
    }
  }

  // With no thread to hand it to, a task is scanned and put out as soon as it is made.
  bool runInline(Task task) {
    if (stop_) return false;
    task.seq = produced_++;
    PieceResult result;
    result.file = task.file;
    result.firstOfFile = task.firstOfFile;
    result.lastOfFile = task.lastOfFile;
    if (!stopped()) process(task, workers_[0], result);
    ++emitted_;
    if (emitResult(result)) return true;
    stop_ = true;
    return false;
  }

  void progress() {
    if (!settings_.progress) return;
    const auto now = Clock::now();
    if (now - emitState_.started < std::chrono::seconds(1) ||
        now - emitState_.lastProgress < std::chrono::milliseconds(200)) {
      return;
    }
    emitState_.lastProgress = now;
    showProgress(emitState_.started);
    emitState_.progressShown = true;
  }

  // Puts out the findings of the next piece; false when the output failed.
  bool emitResult(PieceResult& result) {
    EmitState& e = emitState_;
    progress();
    if (!result.error.empty() && result.file != e.lastErrorFile) {
      e.lastErrorFile = result.file;
      summary_.errors.emplace_back(result.file->input.display, result.error);
      if (e.progressShown) clearProgress();
      onError_(result.file->input.display, result.error);
      // An error after some of the file was scanned (it shrank, say) is no skipped file.
      if (result.file != e.lastScanned) {
        summary_.skipped.push_back({result.file->input.display, SkipReason::unreadable});
      }
    }
    if (result.binarySkipped) {
      ++summary_.binarySkipped;
      summary_.skipped.push_back({result.file->input.display, SkipReason::binary});
    }
    if (result.firstOfFile) {
      e.lineBases[0] = e.lineBases[1] = 0;
      if (result.error.empty() && !result.binarySkipped) {
        ++summary_.files;
        e.lastScanned = result.file;
      }
    }
    summary_.findings += result.findings;
    summary_.highestConfidence = std::max(summary_.highestConfidence, result.highest);
    // Formatted one finding at a time and written in chunks, so that the output of a piece
    // is never held whole. Only whole findings are written.
    std::uint64_t& lineBase = e.lineBases[result.utf16 ? 1 : 0];
    bool written = true;
    std::string& out = e.out;
    FindingRecord& record = e.record;
    out.clear();
    for (const HeldFinding& held : result.held) {
      record.offset = held.offset;
      record.length = held.length;
      record.line = held.line;
      record.column = held.column;
      record.validator = held.validator;
      record.confidence = held.confidence;
      record.score = held.score;
      record.flags = held.flags;
      record.context = held.context;
      record.shown.assign(result.arena, held.textAt, held.shownLength);
      record.value.assign(result.arena, held.textAt + held.shownLength, held.valueLength);
      e.formatted.clear();
      report_.format(record, result.file->report, e.formatted);
      const std::string& text = e.formatted.text;
      std::size_t at = 0;
      for (const FormattedFindings::Item& item : e.formatted.items) {
        if (!e.firstItem) out += report_.separator();
        e.firstItem = false;
        out.append(text, at, item.lineAt - at);
        out += std::to_string(lineBase + item.line + 1);
        out.append(text, item.lineAt, item.end - item.lineAt);
        at = item.end;
      }
      if (out.size() >= kOutputChunk) {
        written = output_.write(out.data(), out.size());
        out.clear();
        if (!written) break;
      }
    }
    lineBase += result.newlines;
    if (written && !out.empty()) written = output_.write(out.data(), out.size());
    out.clear();
    {
      std::lock_guard lock(mutex_);
      heldBytes_ -= result.heldBytes;
    }
    result = PieceResult{};
    heldFreed_.notify_all();
    if (!written) {
      outputFailed_.store(true, std::memory_order_relaxed);
      summary_.outputFailed = true;
    }
    return written;
  }

  // After the last piece went out (or the scan stopped), with every thread done.
  void finishEmit() {
    if (emitState_.progressShown) clearProgress();
    for (const WorkerState& worker : workers_) summary_.bytes += worker.bytes.load();
  }

  void showProgress(std::chrono::steady_clock::time_point started) {
    std::uint64_t bytes = 0;
    for (const WorkerState& worker : workers_)
      bytes += worker.bytes.load(std::memory_order_relaxed);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double megabytes = static_cast<double>(bytes) / 1e6;
    std::fprintf(stderr, "\rmatchproof: %llu file%s, %.1f MB, %.0f MB/s\x1b[K",
                 static_cast<unsigned long long>(summary_.files), summary_.files == 1 ? "" : "s",
                 megabytes, seconds > 0 ? megabytes / seconds : 0.0);
    std::fflush(stderr);
  }

  static void clearProgress() {
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
  }

  const matchproof_scanner* scanner_;
  const Report& report_;
  const ScanSettings& settings_;
  OutputSink& output_;
  const std::function<void(const std::string&, const std::string&)>& onError_;
  const unsigned threads_;
  // The overlap of pieces: the settings', or what custom rules need to find each match whole
  // in the piece where it starts, if more.
  const std::size_t overlap_;
  const std::uint64_t window_;  // pieces queued or scanned but not yet put out, at most

  std::mutex mutex_;
  std::condition_variable queueReady_;   // a task was queued (or the scan stopped)
  std::condition_variable resultReady_;  // a piece was scanned (or the walk ended)
  std::condition_variable slotFree_;     // a piece was put out (or the scan stopped)
  std::condition_variable heldFreed_;    // held findings went out (or the scan stopped)
  std::deque<Task> queue_;
  std::vector<PieceResult> results_;  // by sequence number modulo the window
  std::uint64_t produced_ = 0;
  std::uint64_t emitted_ = 0;
  std::size_t heldBytes_ = 0;  // of the scanned pieces' findings not yet put out
  unsigned queuedMemory_ = 0;  // memory pieces in the queue
  bool producerDone_ = false;
  bool stop_ = false;
  bool started_ = false;      // the workers run: the walker may start
  bool inline_ = false;       // no thread could be started: the calling thread does all the work
  std::exception_ptr fatal_;  // what stopped the scan, if anything did
  // The scan stops: the output failed, or a failure stopped the scan.
  std::atomic<bool> outputFailed_{false};

  std::vector<WorkerState> workers_;
  ScanSummary summary_;

  // The output's state from one piece to the next (the calling thread's alone).
  using Clock = std::chrono::steady_clock;
  struct EmitState {
    Clock::time_point started = Clock::now();
    Clock::time_point lastProgress = started;
    // The lines before the piece, in the file's UTF-8 and UTF-16 readings (a file with both has
    // pieces of each, in turn or interleaved).
    std::uint64_t lineBases[2] = {0, 0};
    bool firstItem = true;
    bool progressShown = false;
    // A file's error is reported once. Held, not just its address: a file freed after its
    // error went out could leave its address to the next file's, whose error would be lost.
    std::shared_ptr<const FileState> lastErrorFile;
    std::shared_ptr<const FileState> lastScanned;  // the last file whose scan began
    std::string out;
    FormattedFindings formatted;
    FindingRecord record;
  };
  EmitState emitState_;
};

}  // namespace

std::uint64_t cutNear(const char* text, std::uint64_t size, std::uint64_t position) {
  if (position >= size) return size;
  if (position == 0) return 0;
  const std::uint64_t limit = std::min<std::uint64_t>(size, position + kCutReach);
  const void* newline = std::memchr(text + position - 1, '\n', limit - position + 1);
  if (newline != nullptr) {
    return static_cast<std::uint64_t>(static_cast<const char*>(newline) - text) + 1;
  }
  for (std::uint64_t at = position; at < limit; ++at) {
    if (!wordByte(text[at - 1]) && !wordByte(text[at])) return at;
  }
  return position;
}

std::int32_t scanUtf8Piece(const matchproof_scanner* scanner, std::string_view fileStart,
                           const char* text, std::size_t size, std::uint64_t base,
                           matchproof_on_finding onFinding, void* user) {
  // A piece after the first is part of a text: its first line is no header, the file's is.
  if (base == 0) return matchproof_scan_utf8(scanner, text, size, onFinding, user);
  return matchproof_scan_utf8_part(scanner, fileStart.data(), fileStart.size(), text, size,
                                   onFinding, user);
}

ScanSummary runScan(const matchproof_scanner* scanner, const Report& report,
                    const ScanSettings& settings, OutputSink& output,
                    const std::function<void(const std::string&, const std::string&)>& onError) {
  Engine engine(scanner, report, settings, output, onError);
  return engine.run();
}

}  // namespace matchproof::cli
