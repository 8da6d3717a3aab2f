// SPDX-License-Identifier: Apache-2.0
// Helpers of the scanner tests: collect findings of a block, a stream or 16-bit text in one
// comparable form.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "matchproof/scan.h"

namespace matchproof::scantest {

struct Found {
  std::uint64_t offset = 0;
  std::uint32_t length = 0;
  std::string alias;
  std::int32_t confidence = 0;
  double score = 0;
  std::uint32_t flags = 0;
  std::string context;

  auto key() const { return std::tie(offset, length, alias, confidence, score, flags, context); }
  bool operator==(const Found& o) const { return key() == o.key(); }
};

inline std::int32_t collect(void* user, const matchproof_finding* f) {
  static_cast<std::vector<Found>*>(user)->push_back(Found{f->offset, f->length, f->alias,
                                                          f->confidence, f->score, f->flags,
                                                          f->context ? f->context : ""});
  return 0;
}

struct ScannerDeleter {
  void operator()(matchproof_scanner* s) const { matchproof_scanner_destroy(s); }
};
using ScannerPtr = std::unique_ptr<matchproof_scanner, ScannerDeleter>;

inline ScannerPtr makeScanner(std::int32_t minConfidence = 0, std::uint32_t flags = 0,
                              const char* validators = nullptr) {
  matchproof_scan_options o{sizeof o, flags, minConfidence, validators};
  matchproof_scanner* s = nullptr;
  if (matchproof_scanner_create(&o, &s) != MATCHPROOF_SCAN_OK) return nullptr;
  return ScannerPtr(s);
}

inline std::vector<Found> scanBlock(const matchproof_scanner* s, std::string_view text) {
  std::vector<Found> out;
  matchproof_scan_utf8(s, text.data(), text.size(), collect, &out);
  return out;
}

// Scans `text` as the command line scans a large file: in pieces of about `pieceSize` bytes,
// each ending after a newline, scanned with 4 KiB of the text on either side (those after the
// first as parts of the text, given its first line), keeping the findings that start inside.
inline std::vector<Found> scanInPieces(const matchproof_scanner* s, std::string_view text,
                                       std::size_t pieceSize) {
  constexpr std::size_t kOverlap = 4096;
  const std::string_view header = text.substr(0, std::min(text.find('\n'), text.size()));
  std::vector<Found> pieces;
  for (std::size_t from = 0; from < text.size();) {
    std::size_t to = std::min(text.size(), from + pieceSize);
    if (to < text.size()) {
      const std::size_t newline = text.find('\n', to);
      to = newline == std::string_view::npos ? text.size() : newline + 1;
    }
    const std::size_t lo = from >= kOverlap ? from - kOverlap : 0;
    const std::size_t hi = std::min(text.size(), to + kOverlap);
    std::vector<Found> part;
    if (lo == 0) {
      matchproof_scan_utf8(s, text.data(), hi, collect, &part);
    } else {
      matchproof_scan_utf8_part(s, header.data(), header.size(), text.data() + lo, hi - lo, collect,
                                &part);
    }
    for (Found f : part) {
      f.offset += lo;
      if (f.offset >= from && f.offset < to) pieces.push_back(f);
    }
    from = to;
  }
  return pieces;
}

// Writes `text` cut at the given positions (ascending) into a stream.
inline std::vector<Found> scanPieces(const matchproof_scanner* s, std::string_view text,
                                     const std::vector<std::size_t>& cuts) {
  std::vector<Found> out;
  matchproof_stream* stream = nullptr;
  if (matchproof_stream_open(s, &stream) != MATCHPROOF_SCAN_OK) return out;
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    matchproof_stream_write(stream, text.data() + from, cut - from, collect, &out);
    from = cut;
  }
  matchproof_stream_write(stream, text.data() + from, text.size() - from, collect, &out);
  matchproof_stream_close(stream, collect, &out);
  return out;
}

// UTF-8 to 16-bit units, and each unit's byte offset (with one more for the end).
inline std::u16string toUtf16(std::string_view s, std::vector<std::size_t>* byteOffsets = nullptr) {
  std::u16string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::uint32_t cp = b;
    std::size_t len = 1;
    if (b >= 0xF0) {
      cp = b & 0x07u;
      len = 4;
    } else if (b >= 0xE0) {
      cp = b & 0x0Fu;
      len = 3;
    } else if (b >= 0xC0) {
      cp = b & 0x1Fu;
      len = 2;
    }
    for (std::size_t k = 1; k < len && i + k < s.size(); ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
    }
    if (cp >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
      if (byteOffsets) byteOffsets->push_back(i), byteOffsets->push_back(i);
    } else {
      out += static_cast<char16_t>(cp);
      if (byteOffsets) byteOffsets->push_back(i);
    }
    i += len;
  }
  if (byteOffsets) byteOffsets->push_back(s.size());
  return out;
}

// Scans the 16-bit form of `text` and maps offsets and lengths back to bytes, so that the
// findings compare with those of the UTF-8 scan.
inline std::vector<Found> scanAsUtf16(const matchproof_scanner* s, std::string_view text) {
  std::vector<std::size_t> bytes;
  const std::u16string wide = toUtf16(text, &bytes);
  std::vector<Found> out;
  matchproof_scan_utf16(s, reinterpret_cast<const matchproof_scan_char*>(wide.data()), wide.size(),
                        collect, &out);
  for (Found& f : out) {
    const std::size_t end = bytes[f.offset + f.length];
    f.offset = bytes[f.offset];
    f.length = static_cast<std::uint32_t>(end - f.offset);
  }
  return out;
}

// The exclusive-or check character of a magnetic-stripe track.
inline std::string withLrc(std::string track) {
  char lrc = 0;
  for (char c : track) lrc = static_cast<char>(lrc ^ c);
  return track + lrc;
}

}  // namespace matchproof::scantest
