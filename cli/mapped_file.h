// SPDX-License-Identifier: Apache-2.0
// A whole regular file mapped read-only, where the system has mmap: scanning a mapping skips
// the copy that read() makes, which on page-cached text costs more than the scan itself.
//
// A file cut shorter while it is mapped would raise SIGBUS on the pages past its new end (a
// log rotated by truncation, say). installTruncationGuard() handles that signal for the
// mappings made here: it maps zero-filled pages over the missing ones, so the scan reads NULs
// instead of ending the process, and shrunk() then tells the worker to report the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "cli/input_source.h"
#include "cli/walk.h"

namespace matchproof::cli {

class MappedFile {
 public:
  MappedFile() = default;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  // Installs the SIGBUS handler, once per process. Does nothing where there is no mmap.
  static void installTruncationGuard();

  // Maps the regular file `input`, opened as InputSource opens it (so a named pipe or device
  // swapped in since the walk is refused, not waited on or read). False with `error` set when
  // it cannot be opened or is no longer a regular file; false with `error` empty when it
  // opened but cannot be mapped (no mmap here, an empty file, a file system that refuses):
  // read it instead.
  bool open(const InputFile& input, std::string& error);

  const char* data() const { return data_; }
  std::uint64_t size() const { return size_; }

  // Drops this process's page-table entries for the 2 MiB blocks of the mapping that end
  // within (from, to]. Each worker calls it with the part of a large file that its piece
  // reports, so that every whole block is dropped once, and tearing down the mapping is shared
  // out among the workers rather than left to one thread at the end (on a file of 256 MB,
  // milliseconds in which nothing else runs). Whole blocks, because the system may map a block
  // as one huge page: dropping part of one would split it. The mapping stays valid: a later
  // read (a neighbouring piece's overlap) maps the pages again from the file.
  void release(std::uint64_t from, std::uint64_t to) const;

  // Whether the file is now shorter than when it was mapped.
  bool shrunk() const;

 private:
  const char* data_ = nullptr;
  std::uint64_t size_ = 0;
  InputSource source_;
  int slot_ = -1;
};

}  // namespace matchproof::cli
