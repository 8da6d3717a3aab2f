// SPDX-License-Identifier: Apache-2.0
#include "cli/mapped_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#define MATCHPROOF_CLI_MMAP 1
#endif

namespace matchproof::cli {

#if defined(MATCHPROOF_CLI_MMAP)
namespace {

// The live mappings, for the signal handler: it may only read lock-free atomics.
constexpr int kSlots = 1024;
// A begin of 0 marks a free slot. The range is half-open: end is the first address past the
// mapping.
struct Slot {
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::uintptr_t> end{0};
};
Slot slots[kSlots];

// The exchange on begin lets one thread win a free slot. Until end is stored it is 0, so the
// handler matches no address there; open() hands out the mapping only afterwards. Returns -1 when
// all slots are taken.
int claimSlot(std::uintptr_t begin, std::uintptr_t end) {
  for (int i = 0; i < kSlots; ++i) {
    std::uintptr_t expected = 0;
    if (slots[i].begin.compare_exchange_strong(expected, begin)) {
      slots[i].end.store(end);
      return i;
    }
  }
  return -1;
}

void onBusError(int signal, siginfo_t* info, void*) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (const Slot& slot : slots) {
    const std::uintptr_t begin = slot.begin.load();
    if (begin != 0 && address >= begin && address < slot.end.load()) {
      const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
      // Clears the offset within the page, as MAP_FIXED needs an aligned address: with pages of
      // 0x1000 bytes, 0x5123 becomes 0x5000.
      void* at = reinterpret_cast<void*>(address & ~(page - 1));
      // Zero-filled in place of the vanished page; the read is retried and sees NULs.
      if (::mmap(at, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
          MAP_FAILED) {
        return;
      }
      // Returning with the page still missing would fault again without end, so a failed mmap
      // falls through to the default action.
      break;
    }
  }
  // Not a mapping of ours: the default action, once the faulting access runs again.
  ::signal(signal, SIG_DFL);
}

}  // namespace

void MappedFile::installTruncationGuard() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    // SA_SIGINFO is what makes the system pass siginfo_t, from which the handler takes the
    // faulting address.
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    return ::sigaction(SIGBUS, &action, nullptr) == 0;
  }();
  (void)installed;
}

bool MappedFile::open(const InputFile& input, std::string& error) {
  if (!source_.open(input, error)) return false;
  if (!source_.regular() || source_.size() == 0) return false;
  size_ = source_.size();
  void* mapping = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, source_.descriptor(), 0);
  if (mapping == MAP_FAILED) {
    size_ = 0;
    return false;
  }
  const auto begin = reinterpret_cast<std::uintptr_t>(mapping);
  const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  slot_ = claimSlot(begin, begin + (size_ + page - 1) / page * page);
  if (slot_ < 0) {  // more live mappings than the guard can watch: read instead
    ::munmap(mapping, size_);
    size_ = 0;
    return false;
  }
  data_ = static_cast<const char*>(mapping);
  return true;
}

void MappedFile::release(std::uint64_t from, std::uint64_t to) const {
  constexpr std::uint64_t kBlock = std::uint64_t{2} << 20;
  if (data_ == nullptr) return;
  const std::uint64_t first = from / kBlock * kBlock;
  // Both ends round down, so adjoining pieces neither skip nor share a block: 1 to 5 MiB drops 0
  // to 4, and 5 to 9 MiB drops 4 to 8. A partial block at the end of the file is left to munmap.
  const std::uint64_t last = std::min(to, size_) / kBlock * kBlock;
  // The mapping is private, read-only and never written: dropping its pages loses nothing.
  if (first < last) {
    (void)::madvise(const_cast<char*>(data_) + first, static_cast<std::size_t>(last - first),
                    MADV_DONTNEED);
  }
}

bool MappedFile::shrunk() const {
  return source_.shrunk();
}

MappedFile::~MappedFile() {
  if (data_ != nullptr) {
    slots[slot_].end.store(0);
    slots[slot_].begin.store(0);
    ::munmap(const_cast<char*>(data_), size_);
  }
}

#else

void MappedFile::installTruncationGuard() {}
void MappedFile::release(std::uint64_t, std::uint64_t) const {}
bool MappedFile::open(const InputFile&, std::string&) {
  return false;
}
bool MappedFile::shrunk() const {
  return false;
}
MappedFile::~MappedFile() = default;

#endif

}  // namespace matchproof::cli
