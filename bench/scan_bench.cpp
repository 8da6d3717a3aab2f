// SPDX-License-Identifier: Apache-2.0
// Scanner throughput, one thread: find + confirm (tokenize, classify, validate, context,
// score) over each generated corpus, as one block, as a stream of 64 KiB writes, and as 16-bit
// text. Bytes per second are those of the UTF-8 text (for 16-bit text: of its units). Two
// floors beside them: MemoryFloor reads every byte with plain AVX2 loads and no test (what the
// memory allows one core), DigitSkip runs only the digit skip from each digit to the next.
//
//   matchproof_scan_bench [--benchmark_filter=...]    MATCHPROOF_SCAN_BENCH_MB sets the size
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>

#include "bench/scan_corpus.h"
#include "matchproof/scan.h"
#include "scan/scanner.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

std::size_t corpusBytes() {
  const char* mb = std::getenv("MATCHPROOF_SCAN_BENCH_MB");
  return static_cast<std::size_t>(mb ? std::atof(mb) * 1024 * 1024 : 64.0 * 1024 * 1024);
}

const std::string& corpus(const std::string& kind) {
  static std::map<std::string, std::string> cache;
  auto it = cache.find(kind);
  if (it == cache.end()) {
    it = cache.emplace(kind, matchproof::bench::generateScanCorpus(kind, corpusBytes(), 1)).first;
  }
  return it->second;
}

const std::u16string& corpus16(const std::string& kind) {
  static std::map<std::string, std::u16string> cache;
  auto it = cache.find(kind);
  if (it == cache.end()) {
    const std::string& text = corpus(kind);
    it = cache.emplace(kind, std::u16string(text.begin(), text.end())).first;
    // Only the planted words are outside ASCII; widening bytes keeps the length comparable.
  }
  return it->second;
}

int32_t count(void* user, const matchproof_finding*) {
  ++*static_cast<std::size_t*>(user);
  return 0;
}

matchproof_scanner* scanner() {
  static matchproof_scanner* s = [] {
    matchproof_scanner* made = nullptr;
    matchproof_scanner_create(nullptr, &made);
    return made;
  }();
  return s;
}

void ScanBlock(benchmark::State& state, const std::string& kind) {
  const std::string& text = corpus(kind);
  std::size_t findings = 0;
  for (auto _ : state) {
    findings = 0;
    matchproof_scan_utf8(scanner(), text.data(), text.size(), count, &findings);
    benchmark::DoNotOptimize(findings);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["findings"] = static_cast<double>(findings);
}

void ScanStream(benchmark::State& state, const std::string& kind) {
  const std::string& text = corpus(kind);
  constexpr std::size_t kPiece = 64 * 1024;
  std::size_t findings = 0;
  for (auto _ : state) {
    findings = 0;
    matchproof_stream* stream = nullptr;
    matchproof_stream_open(scanner(), &stream);
    for (std::size_t at = 0; at < text.size(); at += kPiece) {
      matchproof_stream_write(stream, text.data() + at, std::min(kPiece, text.size() - at), count,
                              &findings);
    }
    matchproof_stream_close(stream, count, &findings);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["findings"] = static_cast<double>(findings);
}

void ScanUtf16(benchmark::State& state, const std::string& kind) {
  const std::u16string& text = corpus16(kind);
  std::size_t findings = 0;
  for (auto _ : state) {
    findings = 0;
    matchproof_scan_utf16(scanner(), reinterpret_cast<const matchproof_scan_char*>(text.data()),
                          text.size(), count, &findings);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["findings"] = static_cast<double>(findings);
}

// The same block scan at the scalar level (no vector instruction), for comparison.
void ScanScalar(benchmark::State& state, const std::string& kind) {
  const std::string& text = corpus(kind);
  matchproof::scan::Scanner::Settings settings;
  settings.simd = matchproof::scan::SimdLevel::kScalar;
  const matchproof::scan::Scanner scalar(settings);
  std::size_t findings = 0;
  for (auto _ : state) {
    findings = 0;
    matchproof::scan::EngineState st;
    scalar.scan(reinterpret_cast<const unsigned char*>(text.data()), text.size(), 0, true, st,
                count, &findings);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["findings"] = static_cast<double>(findings);
}

// A floor: reading every byte once (counting digits, which the compiler vectorizes), the least
// that any scan of the whole text does.
void ReadFloor(benchmark::State& state, const std::string& kind) {
  const std::string& text = corpus(kind);
  std::size_t digits = 0;
  for (auto _ : state) {
    digits = 0;
    for (const char c : text) digits += static_cast<unsigned char>(c - '0') < 10 ? 1 : 0;
    benchmark::DoNotOptimize(digits);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["digits"] = static_cast<double>(digits);
}

// The memory floor: the plainest AVX2 read of every byte (aligned 32-byte loads OR-ed together),
// with no test at all. No skip over the text can be faster than this on the same buffer.
#if defined(__x86_64__)
__attribute__((target("avx2"))) std::uint64_t readAll(const char* s, std::size_t n) noexcept {
  std::size_t i = 0;
  __m256i a = _mm256_setzero_si256(), b = a, c = a, d = a;
  while (i < n && reinterpret_cast<std::uintptr_t>(s + i) % 32 != 0) ++i;
  for (; i + 128 <= n; i += 128) {
    a = _mm256_or_si256(a, _mm256_load_si256(reinterpret_cast<const __m256i*>(s + i)));
    b = _mm256_or_si256(b, _mm256_load_si256(reinterpret_cast<const __m256i*>(s + i + 32)));
    c = _mm256_or_si256(c, _mm256_load_si256(reinterpret_cast<const __m256i*>(s + i + 64)));
    d = _mm256_or_si256(d, _mm256_load_si256(reinterpret_cast<const __m256i*>(s + i + 96)));
  }
  const __m256i all = _mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d));
  std::uint64_t out[4];
  std::memcpy(out, &all, sizeof out);
  return out[0] | out[1] | out[2] | out[3];
}

void MemoryFloor(benchmark::State& state, const std::string& kind) {
  const std::string& text = corpus(kind);
  if (!__builtin_cpu_supports("avx2")) {
    state.SkipWithError("no AVX2");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(readAll(text.data(), text.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
#endif

// The digit skip alone, from each digit to the next over the whole text.
void DigitSkip(benchmark::State& state, const std::string& kind) {
  const std::string& text = corpus(kind);
  using matchproof::scan::SimdLevel;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t digits = 0;
  for (auto _ : state) {
    digits = matchproof::scan::withSimdLevel(matchproof::scan::detectSimd(), [&]<SimdLevel L>() {
      std::size_t count = 0;
      const auto find = [&](std::size_t i) {
        return matchproof::scan::findDigit<L>(s, i, text.size());
      };
      for (std::size_t i = find(0); i < text.size(); i = find(i + 1)) ++count;
      return count;
    });
    benchmark::DoNotOptimize(digits);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["digits"] = static_cast<double>(digits);
}

// Thread scaling of the library alone: each thread scans its own slice of the corpus, either a
// small one that stays in its core's cache (what the software allows) or its share of the
// whole text (what the memory allows as well). Bytes per second are summed over the threads.
void ScanThreads(benchmark::State& state, const std::string& kind, bool cached) {
  const std::string& text = corpus(kind);
  const auto threads = static_cast<std::size_t>(state.threads());
  const std::size_t share =
      cached ? std::min<std::size_t>(256 * 1024, text.size() / threads) : text.size() / threads;
  const char* slice = text.data() + static_cast<std::size_t>(state.thread_index()) * share;
  std::size_t findings = 0;
  for (auto _ : state) {
    findings = 0;
    matchproof_scan_utf8(scanner(), slice, share, count, &findings);
    benchmark::DoNotOptimize(findings);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * share));
}

}  // namespace

// ScanThreads/KIND_cached and KIND_whole, in real time, at each of the thread counts.
const bool kThreadBenchmarks = [] {
  const auto add = [](const char* name, const char* kind, bool cached,
                      std::initializer_list<int> threads) {
    auto* b = benchmark::RegisterBenchmark(name, ScanThreads, std::string(kind), cached)
                  ->Unit(benchmark::kMillisecond)
                  ->UseRealTime();
    for (const int t : threads) b->Threads(t);
  };
  add("ScanThreads/log_cached", "log", true, {1, 2, 4, 8, 15});
  add("ScanThreads/log_whole", "log", false, {1, 8, 15});
  add("ScanThreads/prose_cached", "prose", true, {1, 4, 8, 15});
  add("ScanThreads/prose_whole", "prose", false, {1, 4, 8, 15});
  return true;
}();
#if defined(__x86_64__)
BENCHMARK_CAPTURE(MemoryFloor, prose, std::string("prose"))->Unit(benchmark::kMillisecond);
#endif
BENCHMARK_CAPTURE(DigitSkip, prose, std::string("prose"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ScanBlock, log, std::string("log"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ScanBlock, prose, std::string("prose"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ScanBlock, csv, std::string("csv"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ScanBlock, planted, std::string("planted"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ScanStream, log, std::string("log"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ScanStream, csv, std::string("csv"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ScanUtf16, log, std::string("log"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ScanUtf16, prose, std::string("prose"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ScanScalar, log, std::string("log"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ScanScalar, prose, std::string("prose"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadFloor, log, std::string("log"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadFloor, prose, std::string("prose"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadFloor, csv, std::string("csv"))->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
