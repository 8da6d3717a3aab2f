// SPDX-License-Identifier: Apache-2.0
// Redaction: the text with every finding replaced by its mask or its label, written out in
// pieces. A block and a stream share the writer below, and the stream's findings are the
// block's, so their output is the same byte for byte.
#include <algorithm>
#include <new>
#include <string>

#include "frame/registry.h"
#include "matchproof/scan.h"
#include "scan/stream.h"

namespace {

// Writes the text between findings unchanged and each finding's replacement. The text it
// reads starts at absolute position `base`; everything before `done` is written.
struct Writer {
  std::int32_t style = MATCHPROOF_REDACT_MASK;
  matchproof_on_output onOutput = nullptr;
  void* user = nullptr;
  const char* text = nullptr;  // the text from `base` on
  std::uint64_t base = 0;
  std::uint64_t done = 0;
  bool stopped = false;

  bool put(const char* p, std::size_t n) {
    if (n == 0 || stopped) return !stopped;
    if (onOutput(user, p, n) != 0) stopped = true;
    return !stopped;
  }
  // Writes the unchanged text up to `to`.
  bool copyTo(std::uint64_t to) {
    if (to <= done) return !stopped;
    const bool ok = put(text + (done - base), static_cast<std::size_t>(to - done));
    done = to;
    return ok;
  }
  bool replace(const matchproof_finding& f) {
    if (f.offset < done) return !stopped;  // a second validator of the same token
    if (!copyTo(f.offset)) return false;
    const char* value = text + (f.offset - base);
    char out[2 * matchproof::scan::kMaxToken + 8];
    std::size_t n = 0;
    if (style == MATCHPROOF_REDACT_LABEL) {
      out[n++] = '[';
      for (const char* a = f.alias; *a && n < sizeof out - 2; ++a) {
        out[n++] = (*a >= 'a' && *a <= 'z') ? static_cast<char>(*a - 32) : *a;
      }
      out[n++] = ']';
    } else if (matchproof_mask(f.validator, value, f.length, out, sizeof out, &n) !=
               MATCHPROOF_SCAN_OK) {
      n = 0;
    }
    done = f.offset + f.length;
    return put(out, n);
  }
};

int32_t onFinding(void* user, const matchproof_finding* f) {
  return static_cast<Writer*>(user)->replace(*f) ? 0 : 1;
}

int32_t stopAtOnce(void*, const matchproof_finding*) {
  return 1;
}

bool validStyle(std::int32_t style) {
  return style == MATCHPROOF_REDACT_MASK || style == MATCHPROOF_REDACT_LABEL;
}

}  // namespace

struct matchproof_redact_stream {
  matchproof_stream* scan = nullptr;
  std::int32_t style = MATCHPROOF_REDACT_MASK;
  std::string pending;  // written text from `pendingBase` on that is not yet output
  std::uint64_t pendingBase = 0;
  bool failed = false;
};

namespace {

// Scans the new text of a redacting stream and writes out what no finding can reach any more.
std::int32_t advance(matchproof_redact_stream* r, const char* text, std::size_t length, bool close,
                     matchproof_on_output onOutput, void* user) {
  if (length != 0) r->pending.append(text, length);
  Writer w;
  w.style = r->style;
  w.onOutput = onOutput;
  w.user = user;
  w.text = r->pending.data();
  w.base = r->pendingBase;
  w.done = r->pendingBase;
  std::int32_t rc;
  if (close) {
    rc = matchproof_stream_close(r->scan, onFinding, &w);
    r->scan = nullptr;
  } else {
    rc = matchproof_stream_write(r->scan, text, length, onFinding, &w);
  }
  if (rc == MATCHPROOF_SCAN_OK || w.stopped) {
    // Findings start at most kTokenLookBack units before the scan's resume point.
    const std::uint64_t end = r->pendingBase + r->pending.size();
    std::uint64_t safe = end;
    if (!close) {
      const std::uint64_t pos = r->scan->state.pos;
      safe = pos > matchproof::scan::kTokenLookBack ? pos - matchproof::scan::kTokenLookBack : 0;
      safe = std::min(std::max(safe, w.done), end);
    }
    if (!w.stopped) w.copyTo(safe);
  }
  if (w.stopped) rc = MATCHPROOF_SCAN_STOPPED;
  const auto drop = static_cast<std::size_t>(w.done - r->pendingBase);
  r->pending.erase(0, drop);
  r->pendingBase = w.done;
  return rc;
}

}  // namespace

extern "C" {

int32_t matchproof_redact_utf8(const matchproof_scanner* scanner, const char* text, size_t length,
                               int32_t style, matchproof_on_output on_output, void* user) {
  if (scanner == nullptr || on_output == nullptr || (text == nullptr && length != 0) ||
      !validStyle(style)) {
    return MATCHPROOF_SCAN_E_ARGUMENT;
  }
  Writer w;
  w.style = style;
  w.onOutput = on_output;
  w.user = user;
  w.text = text;
  const std::int32_t rc = matchproof_scan_utf8(scanner, text, length, onFinding, &w);
  if (rc == MATCHPROOF_SCAN_OK) w.copyTo(length);
  if (w.stopped) return MATCHPROOF_SCAN_STOPPED;
  return rc;
}

int32_t matchproof_redact_stream_open(const matchproof_scanner* scanner, int32_t style,
                                      matchproof_redact_stream** out) {
  if (out == nullptr) return MATCHPROOF_SCAN_E_ARGUMENT;
  *out = nullptr;
  if (scanner == nullptr || !validStyle(style)) return MATCHPROOF_SCAN_E_ARGUMENT;
  auto* r = new (std::nothrow) matchproof_redact_stream;
  if (r == nullptr) return MATCHPROOF_SCAN_E_NO_MEMORY;
  r->style = style;
  const std::int32_t rc = matchproof_stream_open(scanner, &r->scan);
  if (rc != MATCHPROOF_SCAN_OK) {
    delete r;
    return rc;
  }
  *out = r;
  return MATCHPROOF_SCAN_OK;
}

int32_t matchproof_redact_stream_write(matchproof_redact_stream* stream, const char* text,
                                       size_t length, matchproof_on_output on_output, void* user) {
  if (stream == nullptr || on_output == nullptr || (text == nullptr && length != 0)) {
    return MATCHPROOF_SCAN_E_ARGUMENT;
  }
  if (stream->failed) return MATCHPROOF_SCAN_E_STATE;
  std::int32_t rc;
  try {
    rc = advance(stream, text, length, false, on_output, user);
  } catch (const std::bad_alloc&) {
    rc = MATCHPROOF_SCAN_E_NO_MEMORY;
  }
  if (rc != MATCHPROOF_SCAN_OK) stream->failed = true;
  return rc;
}

int32_t matchproof_redact_stream_close(matchproof_redact_stream* stream,
                                       matchproof_on_output on_output, void* user) {
  if (stream == nullptr) return MATCHPROOF_SCAN_E_ARGUMENT;
  std::int32_t rc = MATCHPROOF_SCAN_E_STATE;
  if (!stream->failed && on_output != nullptr) {
    try {
      rc = advance(stream, nullptr, 0, true, on_output, user);
    } catch (const std::bad_alloc&) {
      rc = MATCHPROOF_SCAN_E_NO_MEMORY;
    }
  } else if (on_output == nullptr) {
    rc = MATCHPROOF_SCAN_E_ARGUMENT;
  }
  if (stream->scan != nullptr) matchproof_stream_close(stream->scan, stopAtOnce, nullptr);
  delete stream;
  return rc;
}

}  // extern "C"
