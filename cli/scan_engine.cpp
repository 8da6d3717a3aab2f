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
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "cli/mapped_file.h"
#include "cli/scan_flows.h"
#include "cli/text_position.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace matchproof::cli {
namespace {

constexpr std::size_t kSniffBytes = 8192;        // a NUL in here marks a binary file
constexpr std::size_t kSearchChunk = 64 * 1024;  // read size when looking for a newline
// A stream line longer than this is cut where it stands (only there can a number be cut).
constexpr std::size_t kLongestStreamLine = std::size_t{64} << 20;

enum class Encoding { utf8, utf16le, utf16be };

struct FileState {
  InputFile input;
  ReportFile report;
  // A file of several pieces is mapped once, by the walker, and shared by its pieces: one
  // mapping per piece would make every worker's page faults wait on the others' mmap and
  // munmap calls, which take the process's address-space lock.
  std::unique_ptr<MappedFile> mapping;
};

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
  std::uint64_t ownStart = 0;  // memory pieces: the part whose findings this piece reports
  std::uint64_t ownEnd = 0;
  Encoding encoding = Encoding::utf8;
  std::string error;
};

struct PieceResult {
  std::shared_ptr<const FileState> file;
  bool firstOfFile = true;
  bool lastOfFile = true;
  FormattedFindings formatted;
  std::uint64_t newlines = 0;
  std::uint64_t findings = 0;
  std::int32_t highest = 0;
  std::string error;
  bool binarySkipped = false;
  bool done = false;
};

struct RawFinding {
  std::uint64_t offset;  // in the scanned buffer's units
  std::uint32_t length;
  std::int32_t validator;
  std::int32_t confidence;
  double score;
  std::uint32_t flags;
  const char* context;
};

// Each worker's own state, on its own cache lines: the progress counters are written per
// piece and read by the progress line; sharing a line with another worker's would cost.
struct alignas(128) WorkerState {
  std::atomic<std::uint64_t> bytes{0};
  std::vector<RawFinding> raw;
  std::string buffer;
  std::u16string units;
};

Encoding detectEncoding(const char* head, std::size_t size, bool& binary) {
  binary = false;
  if (size >= 2 && static_cast<unsigned char>(head[0]) == 0xFF &&
      static_cast<unsigned char>(head[1]) == 0xFE) {
    return Encoding::utf16le;
  }
  if (size >= 2 && static_cast<unsigned char>(head[0]) == 0xFE &&
      static_cast<unsigned char>(head[1]) == 0xFF) {
    return Encoding::utf16be;
  }
  binary = std::memchr(head, 0, std::min(size, kSniffBytes)) != nullptr;
  return Encoding::utf8;
}

std::size_t utf8BomLength(const char* text, std::size_t size) {
  return size >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
                 static_cast<unsigned char>(text[1]) == 0xBB &&
                 static_cast<unsigned char>(text[2]) == 0xBF
             ? 3
             : 0;
}

std::string errnoText(int error) {
  return std::strerror(error);
}

// A file opened for reads at any offset.
class InputReader {
 public:
  ~InputReader() {
    if (file_ != nullptr) std::fclose(file_);
  }
  bool open(const std::filesystem::path& path) {
#if defined(_WIN32)
    file_ = _wfopen(path.c_str(), L"rb");
#else
    file_ = std::fopen(path.c_str(), "rb");
#endif
    if (file_ == nullptr) {
      error_ = errnoText(errno);
      return false;
    }
    std::setvbuf(file_, nullptr, _IONBF, 0);
    return true;
  }
  // Appends up to `count` bytes from `offset` to `out`; returns how many (fewer at the end of
  // the file). Sets failed() on a read error.
  std::size_t readAt(std::uint64_t offset, std::size_t count, std::string& out) {
#if defined(_WIN32)
    if (_fseeki64(file_, static_cast<long long>(offset), SEEK_SET) != 0) {
#else
    if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) {
#endif
      error_ = errnoText(errno);
      return 0;
    }
    const std::size_t before = out.size();
    out.resize(before + count);
    std::size_t got = 0;
    while (got < count) {
      const std::size_t n = std::fread(out.data() + before + got, 1, count - got, file_);
      if (n == 0) break;
      got += n;
    }
    if (std::ferror(file_)) error_ = errnoText(errno);
    out.resize(before + got);
    return got;
  }
  // Appends everything from `offset` to the end.
  void readToEnd(std::uint64_t offset, std::string& out) {
    while (readAt(offset, kSearchChunk * 16, out) > 0 && error_.empty()) {
      offset += kSearchChunk * 16;
    }
  }
  // The first line start at or after `position` (a position just after a newline), or the end
  // of the file.
  std::uint64_t lineStartFrom(std::uint64_t position, std::string& scratch) {
    std::uint64_t at = position - 1;
    for (;;) {
      scratch.clear();
      const std::size_t got = readAt(at, kSearchChunk, scratch);
      if (got == 0) return at;
      const void* newline = std::memchr(scratch.data(), '\n', got);
      if (newline != nullptr) {
        return at + static_cast<std::uint64_t>(static_cast<const char*>(newline) - scratch.data()) +
               1;
      }
      at += got;
    }
  }
  bool failed() const {
    return !error_.empty();
  }
  const std::string& error() const {
    return error_;
  }

 private:
  std::FILE* file_ = nullptr;
  std::string error_;
};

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
        window_(4 * threads_ + 8),
        results_(window_),
        workers_(threads_) {}

  ScanSummary run() {
    MappedFile::installTruncationGuard();
    std::thread producer([this] { produce(); });
    std::vector<std::thread> pool;
    pool.reserve(threads_);
    for (unsigned i = 0; i < threads_; ++i) {
      pool.emplace_back([this, i] { work(workers_[i]); });
    }
    emit();
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    queueReady_.notify_all();
    slotFree_.notify_all();
    producer.join();
    for (std::thread& thread : pool) thread.join();
    return summary_;
  }

 private:
  // ---- walker thread -------------------------------------------------------------------

  // Queues a task in walk order; false when the scan was stopped.
  bool push(Task task) {
    std::unique_lock lock(mutex_);
    slotFree_.wait(lock, [&] { return stop_ || produced_ - emitted_ < window_; });
    if (stop_) return false;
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
          if (file->input.regular) {
            std::uint64_t size = file->input.size;
            if (settings_.mapFiles && size > settings_.pieceSize) {
              auto mapping = std::make_unique<MappedFile>();
              std::string error;
              if (mapping->open(file->input.path, error)) {
                size = mapping->size();
                file->mapping = std::move(mapping);
              } else if (!error.empty()) {
                return pushError(file, error);
              }
            }
            const std::uint64_t pieces =
                std::max<std::uint64_t>(1, (size + settings_.pieceSize - 1) / settings_.pieceSize);
            for (std::uint64_t k = 0; k < pieces; ++k) {
              Task task;
              task.kind = TaskKind::filePiece;
              task.file = file;
              task.piece = k;
              task.pieces = pieces;
              task.firstOfFile = k == 0;
              task.lastOfFile = k + 1 == pieces;
              if (!push(std::move(task))) return false;
            }
            return true;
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

  // Standard input, or a named pipe or device: read in order, cut at newlines into memory
  // pieces with the same overlaps as file pieces.
  bool produceStream(const std::shared_ptr<FileState>& file) {
    std::FILE* in = nullptr;
    bool close = false;
    if (file->input.standardInput) {
      in = stdin;
#if defined(_WIN32)
      _setmode(_fileno(stdin), _O_BINARY);
#endif
    } else {
#if defined(_WIN32)
      in = _wfopen(file->input.path.c_str(), L"rb");
#else
      in = std::fopen(file->input.path.c_str(), "rb");
#endif
      if (in == nullptr) return pushError(file, errnoText(errno));
      close = true;
    }
    const bool result = readStream(in, file);
    if (close) std::fclose(in);
    return result;
  }

  bool pushError(const std::shared_ptr<FileState>& file, std::string message) {
    Task task;
    task.kind = TaskKind::error;
    task.file = file;
    task.error = std::move(message);
    return push(std::move(task));
  }

  bool readStream(std::FILE* in, const std::shared_ptr<FileState>& file) {
    const std::size_t overlap = settings_.overlap;
    std::string buffer;  // bytes from `base` on
    std::uint64_t base = 0;
    std::uint64_t ownFrom = 0;  // the first byte not yet given to a piece
    bool eof = false;
    bool first = true;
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
      task.firstOfFile = first;
      task.lastOfFile = last;
      const std::uint64_t from = std::max(base, ownFrom >= overlap ? ownFrom - overlap : 0);
      const std::uint64_t to = std::min<std::uint64_t>(base + buffer.size(), cut + overlap);
      task.memory.assign(buffer, static_cast<std::size_t>(from - base),
                         static_cast<std::size_t>(to - from));
      task.memoryBase = from;
      task.ownStart = ownFrom;
      task.ownEnd = cut;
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
    bool binary = false;
    const Encoding encoding = detectEncoding(buffer.data(), buffer.size(), binary);
    if (binary && !settings_.binary) {
      Task task;
      task.kind = TaskKind::binarySkipped;
      task.file = file;
      return push(std::move(task));
    }
    if (encoding != Encoding::utf8) {
      while (!eof) fill(settings_.pieceSize);
      if (std::ferror(in)) return pushError(file, errnoText(errno));
      Task task;
      task.kind = TaskKind::memoryPiece;
      task.file = file;
      task.memory = std::move(buffer);
      task.encoding = encoding;
      return push(std::move(task));
    }
    for (;;) {
      if (eof) {
        if (std::ferror(in)) return pushError(file, errnoText(errno));
        return piece(base + buffer.size(), true);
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
        if (end - ownFrom > kLongestStreamLine) {
          if (!piece(end - overlap, false)) return false;
          continue;
        }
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
      }
      PieceResult result;
      result.file = task.file;
      result.firstOfFile = task.firstOfFile;
      result.lastOfFile = task.lastOfFile;
      if (!stopped()) process(task, state, result);
      {
        std::lock_guard lock(mutex_);
        result.done = true;
        results_[task.seq % window_] = std::move(result);
      }
      resultReady_.notify_all();
    }
  }

  bool stopped() const {
    return outputFailed_.load(std::memory_order_relaxed);
  }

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
          scanUtf16(task.memory.data(), task.memory.size(), task.encoding, *task.file, state,
                    result);
        } else {
          const std::size_t bom =
              task.ownStart == 0 ? utf8BomLength(task.memory.data(), task.memory.size()) : 0;
          scanUtf8(task.memory.data(), task.memory.size(), task.memoryBase, task.ownStart,
                   task.ownEnd, bom, *task.file, state, result);
        }
        return;
      case TaskKind::filePiece:
        processFilePiece(task, state, result);
        return;
    }
  }

  // The first line start at or after `position` in `text`, or its end.
  static std::uint64_t lineStartIn(const char* text, std::uint64_t size, std::uint64_t position) {
    if (position >= size) return size;
    const void* newline = std::memchr(text + position - 1, '\n', size - position + 1);
    return newline == nullptr
               ? size
               : static_cast<std::uint64_t>(static_cast<const char*>(newline) - text) + 1;
  }

  void processFilePiece(const Task& task, WorkerState& state, PieceResult& result) {
    if (task.file->mapping) {
      processMappedPiece(task, *task.file->mapping, state, result);
      return;
    }
    MappedFile mapped;
    std::string error;
    if (settings_.mapFiles && mapped.open(task.file->input.path, error)) {
      processMappedPiece(task, mapped, state, result);
      return;
    }
    if (!error.empty()) {
      if (task.piece == 0) result.error = error;
      return;
    }
    readFilePiece(task, state, result);
  }

  void processMappedPiece(const Task& task, const MappedFile& file, WorkerState& state,
                          PieceResult& result) {
    const char* text = file.data();
    const std::uint64_t size = file.size();
    bool binary = false;
    const Encoding encoding = detectEncoding(
        text, static_cast<std::size_t>(std::min<std::uint64_t>(size, kSniffBytes)), binary);
    if (binary && !settings_.binary) {
      result.binarySkipped = task.piece == 0;
      return;
    }
    if (encoding != Encoding::utf8) {
      if (task.piece == 0)
        scanUtf16(text, static_cast<std::size_t>(size), encoding, *task.file, state, result);
    } else {
      const std::uint64_t piece = settings_.pieceSize;
      const std::uint64_t ownStart =
          task.piece == 0 ? 0 : lineStartIn(text, size, task.piece * piece);
      const std::uint64_t ownEnd =
          task.piece + 1 == task.pieces ? size : lineStartIn(text, size, (task.piece + 1) * piece);
      if (ownStart < ownEnd) {
        const std::uint64_t from = ownStart > settings_.overlap ? ownStart - settings_.overlap : 0;
        const std::uint64_t to = std::min(size, ownEnd + settings_.overlap);
        const std::size_t bom =
            ownStart == 0 ? utf8BomLength(text, static_cast<std::size_t>(size)) : 0;
        scanUtf8(text + from, static_cast<std::size_t>(to - from), from, ownStart, ownEnd, bom,
                 *task.file, state, result);
      }
    }
    if (file.shrunk() && result.error.empty()) {
      result.error = "the file shrank while it was scanned; its findings may be incomplete";
    }
  }

  // The same without a mapping: the bytes a piece needs are read into the worker's buffer.
  void readFilePiece(const Task& task, WorkerState& state, PieceResult& result) {
    InputReader reader;
    if (!reader.open(task.file->input.path)) {
      if (task.piece == 0) result.error = reader.error();
      return;
    }
    std::string& buffer = state.buffer;
    buffer.clear();
    reader.readAt(0, kSniffBytes, buffer);
    if (reader.failed()) {
      if (task.piece == 0) result.error = reader.error();
      return;
    }
    bool binary = false;
    const Encoding encoding = detectEncoding(buffer.data(), buffer.size(), binary);
    if (binary && !settings_.binary) {
      result.binarySkipped = task.piece == 0;
      return;
    }
    if (encoding != Encoding::utf8) {
      // 16-bit files are scanned whole, by the first piece.
      if (task.piece != 0) return;
      buffer.clear();
      reader.readToEnd(0, buffer);
      if (reader.failed()) {
        result.error = reader.error();
        return;
      }
      scanUtf16(buffer.data(), buffer.size(), encoding, *task.file, state, result);
      return;
    }
    const std::uint64_t size = settings_.pieceSize;
    const std::uint64_t ownStart =
        task.piece == 0 ? 0 : reader.lineStartFrom(task.piece * size, buffer);
    const bool last = task.piece + 1 == task.pieces;
    const std::uint64_t nominalEnd =
        last ? UINT64_MAX : reader.lineStartFrom((task.piece + 1) * size, buffer);
    if (reader.failed()) {
      result.error = reader.error();
      return;
    }
    if (ownStart >= nominalEnd) return;
    const std::uint64_t from = ownStart > settings_.overlap ? ownStart - settings_.overlap : 0;
    buffer.clear();
    if (last) {
      reader.readToEnd(from, buffer);
    } else {
      reader.readAt(from, static_cast<std::size_t>(nominalEnd - from) + settings_.overlap, buffer);
    }
    if (reader.failed()) {
      result.error = reader.error();
      return;
    }
    const std::uint64_t ownEnd = std::min<std::uint64_t>(nominalEnd, from + buffer.size());
    if (ownStart >= ownEnd) return;
    const std::size_t bom = ownStart == 0 ? utf8BomLength(buffer.data(), buffer.size()) : 0;
    scanUtf8(buffer.data(), buffer.size(), from, ownStart, ownEnd, bom, *task.file, state, result);
  }

  struct Collector {
    std::vector<RawFinding>* raw;
    std::uint64_t ownStart;  // in buffer units
    std::uint64_t ownEnd;
    const std::atomic<bool>* stop;
  };

  static int32_t collect(void* user, const matchproof_finding* f) {
    auto* c = static_cast<Collector*>(user);
    if (f->offset >= c->ownStart && f->offset < c->ownEnd) {
      c->raw->push_back(
          {f->offset, f->length, f->validator, f->confidence, f->score, f->flags, f->context});
    }
    return c->stop->load(std::memory_order_relaxed) ? 1 : 0;
  }

  // Custom-rule findings that start in [ownStart, ownEnd) of `text`.
  template <typename Text>
  void addRuleFindings(Text text, std::uint64_t ownStart, std::uint64_t ownEnd,
                       std::vector<RawFinding>& raw) const {
    if (settings_.flows == nullptr || !settings_.flows->hasRules()) return;
    std::vector<ExtraFinding> extra;
    settings_.flows->addRuleFindings(text, extra);
    for (const ExtraFinding& f : extra) {
      if (f.offset < ownStart || f.offset >= ownEnd) continue;
      raw.push_back({f.offset, f.length, f.validator, f.confidence, f.score, f.flags, f.context});
    }
  }

  void sortRaw(std::vector<RawFinding>& raw) {
    std::stable_sort(raw.begin(), raw.end(),
                     [](const RawFinding& a, const RawFinding& b) { return a.offset < b.offset; });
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

  void noteFinding(FindingRecord& record, const FileState& file, PieceResult& result) {
    if (settings_.keep && !settings_.keep(record, file.input)) return;
    shownValue(record);
    report_.format(record, file.report, result.formatted);
    ++result.findings;
    result.highest = std::max(result.highest, record.confidence);
  }

  // Scans `text` (bytes from `base` on) and reports the findings that start in
  // [ownStart, ownEnd); `bom` bytes at ownStart are not counted as characters.
  void scanUtf8(const char* text, std::size_t size, std::uint64_t base, std::uint64_t ownStart,
                std::uint64_t ownEnd, std::size_t bom, const FileState& file, WorkerState& state,
                PieceResult& result) {
    state.raw.clear();
    Collector collector{&state.raw, ownStart - base, ownEnd - base, &outputFailed_};
    const int32_t status = matchproof_scan_utf8(scanner_, text, size, collect, &collector);
    if (status < 0) {
      result.error = "the scanner failed (result " + std::to_string(status) + ")";
      return;
    }
    const std::size_t begin = static_cast<std::size_t>(ownStart - base);
    const std::size_t end = static_cast<std::size_t>(ownEnd - base);
    addRuleFindings(std::string_view(text, size), begin, end, state.raw);
    state.bytes.fetch_add(end - begin, std::memory_order_relaxed);
    sortRaw(state.raw);
    PositionTracker<char> position(text, begin + bom);
    FindingRecord record;
    for (const RawFinding& raw : state.raw) {
      const std::size_t at = static_cast<std::size_t>(raw.offset);
      if (at < begin + bom) continue;
      position.advanceTo(at);
      record.offset = base + raw.offset;
      record.length = raw.length;
      record.line = position.line();
      record.column = position.column();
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
      noteFinding(record, file, result);
    }
    // The newlines up to the last finding are counted already.
    result.newlines = position.line() + countNewlines(text + position.position(), text + end);
  }

  // A whole file of 16-bit text (its byte-order mark first); offsets and lengths are
  // reported in bytes of the file.
  void scanUtf16(const char* bytes, std::size_t size, Encoding encoding, const FileState& file,
                 WorkerState& state, PieceResult& result) {
    std::u16string& units = state.units;
    const std::size_t count = (size - 2) / 2;
    units.resize(count);
    const bool little = encoding == Encoding::utf16le;
    for (std::size_t i = 0; i < count; ++i) {
      const auto a = static_cast<unsigned char>(bytes[2 + 2 * i]);
      const auto b = static_cast<unsigned char>(bytes[3 + 2 * i]);
      units[i] = static_cast<char16_t>(little ? (b << 8 | a) : (a << 8 | b));
    }
    state.raw.clear();
    Collector collector{&state.raw, 0, count, &outputFailed_};
    const int32_t status =
        matchproof_scan_utf16(scanner_, reinterpret_cast<const matchproof_scan_char*>(units.data()),
                              count, collect, &collector);
    if (status < 0) {
      result.error = "the scanner failed (result " + std::to_string(status) + ")";
      return;
    }
    addRuleFindings(std::u16string_view(units), 0, count, state.raw);
    result.newlines = countNewlines(units.data(), units.data() + count);
    state.bytes.fetch_add(size, std::memory_order_relaxed);
    sortRaw(state.raw);
    PositionTracker<char16_t> position(units.data(), 0);
    FindingRecord record;
    for (const RawFinding& raw : state.raw) {
      const std::size_t at = static_cast<std::size_t>(raw.offset);
      const std::size_t length = std::min<std::size_t>(raw.length, count - at);
      position.advanceTo(at);
      record.offset = 2 + 2 * raw.offset;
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
      noteFinding(record, file, result);
    }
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

  void emit() {
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    std::uint64_t lineBase = 0;
    bool firstItem = true;
    bool progressShown = false;
    const FileState* lastErrorFile = nullptr;  // a file's error is reported once
    auto lastProgress = started;
    auto progress = [&] {
      if (!settings_.progress) return;
      const auto now = Clock::now();
      if (now - started < std::chrono::seconds(1) ||
          now - lastProgress < std::chrono::milliseconds(200)) {
        return;
      }
      lastProgress = now;
      showProgress(started);
      progressShown = true;
    };
    std::string out;
    for (;;) {
      PieceResult result;
      {
        std::unique_lock lock(mutex_);
        for (;;) {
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
      progress();

      if (!result.error.empty() && result.file.get() != lastErrorFile) {
        lastErrorFile = result.file.get();
        summary_.errors.emplace_back(result.file->input.display, result.error);
        if (progressShown) clearProgress();
        onError_(result.file->input.display, result.error);
      }
      if (result.binarySkipped) ++summary_.binarySkipped;
      if (result.firstOfFile) {
        lineBase = 0;
        if (result.error.empty() && !result.binarySkipped) ++summary_.files;
      }
      summary_.findings += result.findings;
      summary_.highestConfidence = std::max(summary_.highestConfidence, result.highest);
      out.clear();
      std::size_t at = 0;
      const std::string& text = result.formatted.text;
      for (const FormattedFindings::Item& item : result.formatted.items) {
        if (!firstItem) out += report_.separator();
        firstItem = false;
        out.append(text, at, item.lineAt - at);
        out += std::to_string(lineBase + item.line + 1);
        out.append(text, item.lineAt, item.end - item.lineAt);
        at = item.end;
      }
      lineBase += result.newlines;
      if (!out.empty() && !output_.write(out.data(), out.size())) {
        outputFailed_.store(true, std::memory_order_relaxed);
        summary_.outputFailed = true;
        break;
      }
    }
    if (progressShown) clearProgress();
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
  const std::uint64_t window_;  // pieces queued or scanned but not yet put out, at most

  std::mutex mutex_;
  std::condition_variable queueReady_;   // a task was queued (or the scan stopped)
  std::condition_variable resultReady_;  // a piece was scanned (or the walk ended)
  std::condition_variable slotFree_;     // a piece was put out (or the scan stopped)
  std::deque<Task> queue_;
  std::vector<PieceResult> results_;  // by sequence number modulo the window
  std::uint64_t produced_ = 0;
  std::uint64_t emitted_ = 0;
  bool producerDone_ = false;
  bool stop_ = false;
  std::atomic<bool> outputFailed_{false};

  std::vector<WorkerState> workers_;
  ScanSummary summary_;
};

}  // namespace

ScanSummary runScan(const matchproof_scanner* scanner, const Report& report,
                    const ScanSettings& settings, OutputSink& output,
                    const std::function<void(const std::string&, const std::string&)>& onError) {
  Engine engine(scanner, report, settings, output, onError);
  return engine.run();
}

}  // namespace matchproof::cli
