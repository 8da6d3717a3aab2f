// SPDX-License-Identifier: Apache-2.0
// The C interface of the scanner library (include/matchproof/scan.h). Every entry point checks
// its arguments, catches every exception and answers with a result code.
#include <new>
#include <string>
#include <vector>

#include "frame/registry.h"
#include "matchproof/scan.h"
#include "scan/scanner.h"
#include "scan/stream.h"

using matchproof::scan::EngineState;
using matchproof::scan::Scanner;

namespace {

// UTF-8 copies of every validator's GUID and name, made once.
struct Identity {
  std::string guid;
  std::string name;
};

// Surrogate pairs are joined into one code point first; the four branches then write it in one to
// four bytes, the lead byte telling the length and each later byte carrying six bits.
std::string toUtf8(const matchproof::WideString& w) {
  std::string out;
  for (std::size_t i = 0; i < w.size(); ++i) {
    std::uint32_t c = w[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < w.size() && w[i + 1] >= 0xDC00 &&
        w[i + 1] <= 0xDFFF) {
      // For D83D DE00 this gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written below as F0 9F 98 80.
      // The ++i consumes the low half, which the loop would otherwise encode a second time.
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<std::uint32_t>(w[++i]) - 0xDC00);
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // 0xE9 becomes C3 A9: the top bits, 3, go into the lead byte and the low six, 0x29, into the
      // second.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Built on the first call; if that throws, the static stays uninitialised and the next call tries
// again. Entries stand in the order of registrationTable(), so one index serves both. The vector
// must not change once built, because matchproof_validator_info_get() hands out pointers into its
// strings.
const std::vector<Identity>& identities() {
  static const std::vector<Identity> all = [] {
    std::vector<Identity> v;
    for (const matchproof::Registration& r : matchproof::registrationTable()) {
      v.push_back({toUtf8(r.object().getGuid()), toUtf8(r.object().getName())});
    }
    return v;
  }();
  return all;
}

// An exception must not cross into a C caller, and out of this noexcept function it would end the
// program. Code that may allocate or scan therefore belongs inside f, whose result passes through
// unchanged.
template <typename Function>
std::int32_t guarded(Function f) noexcept {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return MATCHPROOF_SCAN_E_NO_MEMORY;
  } catch (...) {
    return MATCHPROOF_SCAN_E_INTERNAL;
  }
}

constexpr std::uint32_t kKnownFlags = MATCHPROOF_SCAN_ALL_MATCHES;

}  // namespace

extern "C" {

const char* matchproof_scan_version(void) {
  return MATCHPROOF_VERSION_STRING;
}

int32_t matchproof_validator_count(void) {
  return static_cast<int32_t>(matchproof::registrationTable().size());
}

// The guid and name pointers are borrowed from identities(): the caller must not free them, and
// they last until the program's static objects are destroyed.
int32_t matchproof_validator_info_get(int32_t index, matchproof_validator_info* out) {
  if (out == nullptr || index < 0 || index >= matchproof_validator_count()) {
    return MATCHPROOF_SCAN_E_ARGUMENT;
  }
  return guarded([&] {
    // The first call builds the table and may throw, so it comes before any field of out is
    // written.
    const auto& id = identities()[static_cast<std::size_t>(index)];
    out->alias = matchproof::registrationTable()[static_cast<std::size_t>(index)].alias;
    out->guid = id.guid.c_str();
    out->name = id.name.c_str();
    return MATCHPROOF_SCAN_OK;
  });
}

// Null options mean the defaults of Settings with the detected SIMD level. Once out itself is
// known to be non-null, *out is null after every failure.
int32_t matchproof_scanner_create(const matchproof_scan_options* options,
                                  matchproof_scanner** out) {
  if (out == nullptr) return MATCHPROOF_SCAN_E_ARGUMENT;
  *out = nullptr;
  Scanner::Settings settings;
  settings.simd = matchproof::scan::detectSimd();
  if (options != nullptr) {
    // Checked before the other fields are read: a caller with a smaller struct may not have them.
    // A larger size is accepted.
    if (options->size < sizeof(matchproof_scan_options)) return MATCHPROOF_SCAN_E_ARGUMENT;
    if ((options->flags & ~kKnownFlags) != 0) return MATCHPROOF_SCAN_E_ARGUMENT;
    if (options->min_confidence < 0 || options->min_confidence > MATCHPROOF_CONFIDENCE_HIGH) {
      return MATCHPROOF_SCAN_E_ARGUMENT;
    }
    settings.flags = options->flags;
    // Zero stands for "not given" and keeps the default of Settings.
    if (options->min_confidence != 0) settings.minConfidence = options->min_confidence;
  }
  return guarded([&] {
    if (options != nullptr && options->validators != nullptr) {
      // Null validators leave settings.enabled at its default; a list that does not parse ends the
      // call with the parser's own code, before anything is allocated for the scanner.
      const std::int32_t rc = Scanner::parseValidators(options->validators, settings.enabled);
      if (rc != MATCHPROOF_SCAN_OK) return rc;
    }
    *out = new matchproof_scanner{Scanner(settings)};
    return MATCHPROOF_SCAN_OK;
  });
}

// Null is allowed. Streams opened on this scanner point into it, so they must be closed first.
void matchproof_scanner_destroy(matchproof_scanner* scanner) {
  delete scanner;
}

int32_t matchproof_scan_utf8(const matchproof_scanner* scanner, const char* text, size_t length,
                             matchproof_on_finding on_finding, void* user) {
  if (scanner == nullptr || on_finding == nullptr || (text == nullptr && length != 0)) {
    return MATCHPROOF_SCAN_E_ARGUMENT;
  }
  return guarded([&] {
    // The state is new for each call and the scanner is const, so nothing carries over from one
    // text to the next. The 0 is the absolute position of the first unit; true says that no more
    // text follows.
    EngineState state;
    return scanner->impl.scan(reinterpret_cast<const unsigned char*>(text), length, 0, true, state,
                              on_finding, user);
  });
}

int32_t matchproof_scan_utf8_part(const matchproof_scanner* scanner, const char* header,
                                  size_t header_length, const char* text, size_t length,
                                  matchproof_on_finding on_finding, void* user) {
  if (scanner == nullptr || on_finding == nullptr || (text == nullptr && length != 0) ||
      (header == nullptr && header_length != 0)) {
    return MATCHPROOF_SCAN_E_ARGUMENT;
  }
  return guarded([&] {
    EngineState state;
    matchproof::scan::ColumnHeader& columns = state.header;
    // A new state is kReading, which would take the part's own first line for the header. kNone
    // prevents that, and parse() replaces it with kFound when the given line reads as column
    // names.
    columns.state = matchproof::scan::ColumnHeader::kNone;
    const auto* line = reinterpret_cast<const unsigned char*>(header);
    // Only the header's first line is used: "id,ssn\n1,2" gives a length of 6. An empty line, or
    // one longer than kMaxLine, leaves the state at kNone, and the part is scanned without column
    // context.
    std::size_t lineLength = 0;
    while (lineLength < header_length && line[lineLength] != '\n') ++lineLength;
    if (lineLength > 0 && lineLength <= matchproof::scan::ColumnHeader::kMaxLine) {
      columns.parse(line, lineLength);
    }
    // The part's first line may be cut: lines are counted from its first line break.
    columns.pos = 0;
    // While this is false columnAt() answers -1, so values before the part's first line break get
    // no context from a column.
    columns.lineKnown = false;
    return scanner->impl.scan(reinterpret_cast<const unsigned char*>(text), length, 0, true, state,
                              on_finding, user);
  });
}

// Lengths are in 16-bit units, not bytes.
int32_t matchproof_scan_utf16(const matchproof_scanner* scanner, const matchproof_scan_char* text,
                              size_t length, matchproof_on_finding on_finding, void* user) {
  // The casts below reinterpret the caller's array in place, which needs units of equal width.
  static_assert(sizeof(matchproof_scan_char) == sizeof(char16_t));
  if (scanner == nullptr || on_finding == nullptr || (text == nullptr && length != 0)) {
    return MATCHPROOF_SCAN_E_ARGUMENT;
  }
  return guarded([&] {
    EngineState state;
    return scanner->impl.scan(reinterpret_cast<const char16_t*>(text), length, 0, true, state,
                              on_finding, user);
  });
}

int32_t matchproof_scan_utf16_part(const matchproof_scanner* scanner,
                                   const matchproof_scan_char* header, size_t header_length,
                                   const matchproof_scan_char* text, size_t length,
                                   matchproof_on_finding on_finding, void* user) {
  static_assert(sizeof(matchproof_scan_char) == sizeof(char16_t));
  if (scanner == nullptr || on_finding == nullptr || (text == nullptr && length != 0) ||
      (header == nullptr && header_length != 0)) {
    return MATCHPROOF_SCAN_E_ARGUMENT;
  }
  return guarded([&] {
    EngineState state;
    matchproof::scan::ColumnHeader& columns = state.header;
    // As in the UTF-8 version, this keeps the part's first line from being read as a header.
    columns.state = matchproof::scan::ColumnHeader::kNone;
    const auto* line = reinterpret_cast<const char16_t*>(header);
    std::size_t lineLength = 0;
    while (lineLength < header_length && line[lineLength] != u'\n') ++lineLength;
    if (lineLength > 0 && lineLength <= matchproof::scan::ColumnHeader::kMaxLine) {
      columns.parse(line, lineLength);
    }
    columns.pos = 0;
    columns.lineKnown = false;
    return scanner->impl.scan(reinterpret_cast<const char16_t*>(text), length, 0, true, state,
                              on_finding, user);
  });
}

int32_t matchproof_stream_open(const matchproof_scanner* scanner, matchproof_stream** out) {
  if (out == nullptr) return MATCHPROOF_SCAN_E_ARGUMENT;
  *out = nullptr;
  if (scanner == nullptr) return MATCHPROOF_SCAN_E_ARGUMENT;
  return guarded([&] {
    auto* stream = new matchproof_stream;
    // The stream keeps an address, not a copy: the scanner must outlive it.
    stream->scanner = &scanner->impl;
    *out = stream;
    return MATCHPROOF_SCAN_OK;
  });
}

int32_t matchproof_stream_write(matchproof_stream* stream, const char* text, size_t length,
                                matchproof_on_finding on_finding, void* user) {
  if (stream == nullptr || on_finding == nullptr || (text == nullptr && length != 0)) {
    return MATCHPROOF_SCAN_E_ARGUMENT;
  }
  // After a stop or an error the stream takes no more text; only matchproof_stream_close() is left
  // to call.
  if (stream->stopped || stream->failed) return MATCHPROOF_SCAN_E_STATE;
  const std::int32_t rc = guarded([&] {
    // New text joins the tail kept by earlier writes, so a token cut between two writes is seen
    // whole.
    stream->buffer.insert(stream->buffer.end(), reinterpret_cast<const unsigned char*>(text),
                          reinterpret_cast<const unsigned char*>(text) + length);
    const std::int32_t result =
        stream->scanner->scan(stream->buffer.data(), stream->buffer.size(), stream->bufferBase,
                              false, stream->state, on_finding, user);
    // Keep the text from a little before the resume point: the look-back of the next scan.
    const std::uint64_t pos = stream->state.pos;
    // The comparison keeps the unsigned subtraction from wrapping and the base from moving back.
    // With a base of 1000, a resume point of 5000 and a history of, say, 100, keep is 4900 and
    // 3900 units are dropped.
    const std::uint64_t keep = pos > stream->bufferBase + matchproof::scan::kHistory
                                   ? pos - matchproof::scan::kHistory
                                   : stream->bufferBase;
    const auto drop = static_cast<std::size_t>(keep - stream->bufferBase);
    if (drop > 0) {
      stream->buffer.erase(stream->buffer.begin(),
                           stream->buffer.begin() + static_cast<std::ptrdiff_t>(drop));
      // Must move together with the erase: the unit at buffer[k] has absolute position bufferBase
      // + k, and state.pos is absolute too.
      stream->bufferBase = keep;
    }
    return result;
  });
  if (rc == MATCHPROOF_SCAN_STOPPED) stream->stopped = true;
  // Negative codes are errors. An exception may have left the buffer and the state out of step, so
  // the stream is not resumed.
  if (rc < 0) stream->failed = true;
  return rc;
}

// Scans what is left with the final flag set, so that text held back for more input is decided
// now. The stream is deleted on every path that gets a non-null one, even when an error is
// returned, and must not be used again.
int32_t matchproof_stream_close(matchproof_stream* stream, matchproof_on_finding on_finding,
                                void* user) {
  if (stream == nullptr) return MATCHPROOF_SCAN_E_ARGUMENT;
  std::int32_t rc = MATCHPROOF_SCAN_OK;
  if (stream->failed) {
    rc = MATCHPROOF_SCAN_E_STATE;
  } else if (!stream->stopped) {
    // The callback is needed only here: a stream that was stopped closes with MATCHPROOF_SCAN_OK
    // and no further scan, a failed one with MATCHPROOF_SCAN_E_STATE.
    if (on_finding == nullptr) {
      rc = MATCHPROOF_SCAN_E_ARGUMENT;
    } else {
      rc = guarded([&] {
        return stream->scanner->scan(stream->buffer.data(), stream->buffer.size(),
                                     stream->bufferBase, true, stream->state, on_finding, user);
      });
    }
  }
  delete stream;
  return rc;
}

}  // extern "C"
