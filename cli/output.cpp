// SPDX-License-Identifier: Apache-2.0
#include "cli/output.h"

#include <utf8.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace matchproof::cli {
namespace {

// A threshold of 262144 bytes, not a limit: write() may grow the buffer past it, and the size is
// checked when a record ends.
constexpr std::size_t kBufferBytes = 1 << 18;

bool stdoutIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stdout)) != 0;
#else
  return ::isatty(STDOUT_FILENO) != 0;
#endif
}

// Length of the UTF-8 sequence that `lead` begins, 0 for a byte that cannot begin one.
std::size_t sequenceLength(unsigned char lead) {
  // C0 and C1 could only begin overlong forms of ASCII, 80 to BF are continuation bytes, and leads
  // above F4 would pass U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Whether a whole UTF-8 sequence is one of the controls of bidirectional text: U+061C (Arabic
// letter mark), U+200E and U+200F (left-to-right and right-to-left marks), U+202A to U+202E
// (embeddings and overrides) and U+2066 to U+2069 (isolates).
bool isBidiControl(std::string_view sequence) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(sequence[i]); };
  if (sequence.size() == 2) return at(0) == 0xD8 && at(1) == 0x9C;
  if (sequence.size() != 3 || at(0) != 0xE2) return false;
  if (at(1) == 0x80) return at(2) == 0x8E || at(2) == 0x8F || (at(2) >= 0xAA && at(2) <= 0xAE);
  return at(1) == 0x81 && at(2) >= 0xA6 && at(2) <= 0xA9;
}

void appendHex(std::string& out, unsigned char byte) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0xF];
}

}  // namespace

// Created at first use. Destruction does not write the buffer out, so flush() must run before the
// process ends or the last records are lost.
Output& Output::standard() {
  static Output output;
  return output;
}

Output::Output() : lineBuffered_(stdoutIsTerminal()) {
  buffer_.reserve(kBufferBytes);
}

void Output::endRecord() {
  if (lineBuffered_ || buffer_.size() >= kBufferBytes) flush();
}

void Output::flush() {
  if (!buffer_.empty()) {
    // Cleared so that a short write which sets no errno is reported as "unknown error", not with a
    // stale reason.
    errno = 0;
    const std::size_t size = buffer_.size();
    const std::size_t written = std::fwrite(buffer_.data(), 1, size, stdout);
    // Emptied before the check, so a failed write is not repeated by a later flush.
    buffer_.clear();
    if (written != size) throw WriteError{errno};
  }
  // Runs even when buffer_ is empty: stdio has a buffer of its own, and a full disk may show up
  // only here.
  errno = 0;
  if (std::fflush(stdout) != 0) throw WriteError{errno};
}

void appendEscaped(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte < 0x7F) {
      if (byte == '\\') out += '\\';
      out += static_cast<char>(byte);
      ++i;
      continue;
    }
    if (byte < 0x80) {
      switch (byte) {
        case '\t':
          out += "\\t";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        default:
          appendHex(out, byte);
      }
      ++i;
      continue;
    }
    const std::size_t length = sequenceLength(byte);
    const bool whole = length != 0 && i + length <= text.size() &&
                       utf8::find_invalid(text.begin() + static_cast<std::ptrdiff_t>(i),
                                          text.begin() + static_cast<std::ptrdiff_t>(i + length)) ==
                           text.begin() + static_cast<std::ptrdiff_t>(i + length);
    // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F; the bidirectional controls
    // would reorder what a terminal shows around them.
    const bool control = whole && (byte == 0xC2 ? static_cast<unsigned char>(text[i + 1]) < 0xA0
                                                : isBidiControl(text.substr(i, length)));
    if (whole && !control) {
      out.append(text.substr(i, length));
    } else {
      for (std::size_t j = 0; j < (control ? length : 1); ++j) {
        appendHex(out, static_cast<unsigned char>(text[i + j]));
      }
    }
    i += whole ? length : 1;
  }
}

std::string escaped(std::string_view text) {
  std::string out;
  appendEscaped(out, text);
  return out;
}

void reportWriteError(const WriteError& error) {
  std::fprintf(stderr, "matchproof: write error: %s\n",
               error.error != 0 ? std::strerror(error.error) : "unknown error");
}

}  // namespace matchproof::cli
