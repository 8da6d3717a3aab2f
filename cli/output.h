// SPDX-License-Identifier: Apache-2.0
// Standard output of the tool: buffered, checked, and flushed per record when a person or a
// pipeline is waiting for each one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace matchproof::cli {

// Thrown when standard output cannot be written (a full disk, a closed pipe with SIGPIPE
// ignored). main reports it once and exits with status 2.
struct WriteError {
  int error;  // errno of the failed write
};

class Output {
 public:
  // The process's standard output. Line-buffered from the start when it is a terminal.
  static Output& standard();

  void write(std::string_view text) { buffer_.append(text); }
  // Ends one record: writes it out at once when line-buffered, otherwise when the buffer is
  // full. Throws WriteError.
  void endRecord();
  // Writes out everything buffered. Throws WriteError.
  void flush();
  void setLineBuffered(bool on) { lineBuffered_ = lineBuffered_ || on; }
  // Drops what is buffered, so that nothing more is attempted after a write error.
  void discard() { buffer_.clear(); }

 private:
  Output();
  std::string buffer_;
  bool lineBuffered_;
};

// Appends `text` to `out` so that one record stays one line of tab-separated fields and
// shows what the bytes were: \\ for a backslash, \t \n \r, \xHH for each byte of other control
// characters (C0, DEL, C1 and the controls of bidirectional text, which would reorder what a
// terminal shows) and for each byte that is not part of valid UTF-8.
void appendEscaped(std::string& out, std::string_view text);

// `text` escaped as above: what the tool echoes from its input in a message, so that no
// argument can put control sequences on a terminal.
std::string escaped(std::string_view text);

// Reports a write error on standard error in the form "matchproof: write error: REASON".
void reportWriteError(const WriteError& error);

}  // namespace matchproof::cli
