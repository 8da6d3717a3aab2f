// SPDX-License-Identifier: Apache-2.0
// The benchmark suite: every validator through the export and through its object, the
// catalogue, the GUID lookup, the hand-written floors, and a mixed workload on 1 to N threads.
// Every run reports ns per call, calls per second and heap allocations per call; at the end a
// summary prints the ratios that matter (export against object, export against floor, thread
// scaling) from the figures of this one run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "bench/alloc_counter.h"
#include "bench/corpus.h"
#include "bench/floors.h"
#include "frame/registry.h"
#include "matchproof/matchproof.h"

namespace {

using matchproof::bench::Candidate;
using matchproof::bench::Kind;

constexpr std::size_t kCorpusSize = 1024;

// One kind's corpus, converted once to the 16-bit, NUL-terminated form hosts pass.
struct Prepared {
  std::u16string guid;
  std::vector<std::u16string> texts;
};

const Prepared& prepared(const Kind& kind) {
  static std::map<std::string, Prepared> cache;
  auto [it, fresh] = cache.try_emplace(kind.alias);
  if (fresh) {
    it->second.guid = std::u16string(kind.guid);
    for (const Candidate& c : matchproof::bench::generateCorpus(kind, kCorpusSize)) {
      it->second.texts.push_back(matchproof::bench::widen(c.text));
    }
  }
  return it->second;
}

const matchproof_char* wide(const std::u16string& text) {
  return reinterpret_cast<const matchproof_char*>(text.c_str());
}

// Per-call counters: calls per second, ns per call, allocations per call, share of valid.
void report(benchmark::State& state, std::size_t callsPerIteration, std::uint64_t allocations,
            std::uint64_t valid) {
  const double calls = static_cast<double>(callsPerIteration);
  const double total = calls * static_cast<double>(state.iterations());
  state.SetItemsProcessed(static_cast<std::int64_t>(total));
  state.counters["ns/call"] = benchmark::Counter(
      calls * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["allocs/call"] =
      benchmark::Counter(static_cast<double>(allocations) / total, benchmark::Counter::kAvgThreads);
  state.counters["valid"] =
      benchmark::Counter(static_cast<double>(valid) / total, benchmark::Counter::kAvgThreads);
}

void exportCalls(benchmark::State& state, const Kind* kind) {
  const Prepared& corpus = prepared(*kind);
  if (matchproof::findValidator(corpus.guid) == nullptr) {
    state.SkipWithError("validator not registered");
    return;
  }
  std::vector<const matchproof_char*> texts;
  for (const auto& t : corpus.texts) texts.push_back(wide(t));
  const matchproof_char* guid = wide(corpus.guid);
  std::uint64_t valid = 0;
  const std::uint64_t before = matchproof::bench::allocationsOnThisThread();
  for (auto _ : state) {
    for (const matchproof_char* text : texts) {
      const int32_t result = validateRegularExperssion(guid, text);
      benchmark::DoNotOptimize(result);
      valid += result == 0;
    }
  }
  report(state, texts.size(), matchproof::bench::allocationsOnThisThread() - before, valid);
}

void directCalls(benchmark::State& state, const Kind* kind) {
  const Prepared& corpus = prepared(*kind);
  const matchproof::IRegExValidator* validator = matchproof::findValidator(corpus.guid);
  if (validator == nullptr) {
    state.SkipWithError("validator not registered");
    return;
  }
  std::vector<std::u16string_view> texts(corpus.texts.begin(), corpus.texts.end());
  std::uint64_t valid = 0;
  const std::uint64_t before = matchproof::bench::allocationsOnThisThread();
  for (auto _ : state) {
    for (std::u16string_view text : texts) {
      const std::int32_t result = validator->validate(matchproof::WideString(text));
      benchmark::DoNotOptimize(result);
      valid += result == 0;
    }
  }
  report(state, texts.size(), matchproof::bench::allocationsOnThisThread() - before, valid);
}

void floorCalls(benchmark::State& state, const char* alias,
                bool (*check)(std::u16string_view) noexcept) {
  const Prepared& corpus = prepared(*matchproof::bench::findKind(alias));
  std::vector<std::u16string_view> texts(corpus.texts.begin(), corpus.texts.end());
  std::uint64_t valid = 0;
  const std::uint64_t before = matchproof::bench::allocationsOnThisThread();
  for (auto _ : state) {
    for (std::u16string_view text : texts) {
      const bool result = check(text);
      benchmark::DoNotOptimize(result);
      valid += result;
    }
  }
  report(state, texts.size(), matchproof::bench::allocationsOnThisThread() - before, valid);
}

// The parts of an exported call, over one kind's corpus: the copy of the text into a WideString
// (`copy`), that copy handed by move to a filter (`filter`: the copy, the move and the filter's
// pass), and the validator object's whole call for comparison (`Direct/<alias>`). With `Lookup`
// and the export's figure they show where the time of a call goes.
void copyCalls(benchmark::State& state, const Kind* kind) {
  const Prepared& corpus = prepared(*kind);
  std::vector<std::u16string_view> texts(corpus.texts.begin(), corpus.texts.end());
  const std::uint64_t before = matchproof::bench::allocationsOnThisThread();
  for (auto _ : state) {
    for (std::u16string_view text : texts) {
      matchproof::WideString copy(text);
      benchmark::DoNotOptimize(copy.data());
      benchmark::ClobberMemory();
    }
  }
  report(state, texts.size(), matchproof::bench::allocationsOnThisThread() - before, 0);
}

void filterCalls(benchmark::State& state, const Kind* kind,
                 matchproof::WideString (*filter)(matchproof::WideString)) {
  const Prepared& corpus = prepared(*kind);
  std::vector<std::u16string_view> texts(corpus.texts.begin(), corpus.texts.end());
  const std::uint64_t before = matchproof::bench::allocationsOnThisThread();
  std::uint64_t kept = 0;
  for (auto _ : state) {
    for (std::u16string_view text : texts) {
      matchproof::WideString copy(text);
      const matchproof::WideString filtered = filter(std::move(copy));
      benchmark::DoNotOptimize(filtered.data());
      kept += filtered.size();
    }
  }
  report(state, texts.size(), matchproof::bench::allocationsOnThisThread() - before, kept);
}

void catalogueCalls(benchmark::State& state) {
  std::vector<matchproof_char> buffer(8192);
  const std::uint64_t before = matchproof::bench::allocationsOnThisThread();
  std::uint64_t ok = 0;
  for (auto _ : state) {
    int32_t required = 0;
    const int32_t result =
        getRegExValidatorsList(static_cast<int32_t>(buffer.size()), buffer.data(), &required);
    benchmark::DoNotOptimize(buffer.data());
    ok += result == 0;
  }
  report(state, 1, matchproof::bench::allocationsOnThisThread() - before, ok);
}

// The GUIDs of every kind, as stored, in lower case and in upper case.
std::vector<std::u16string> lookupGuids() {
  std::vector<std::u16string> guids;
  for (const Kind& kind : matchproof::bench::kinds()) {
    std::u16string g(kind.guid);
    guids.push_back(g);
    for (char16_t& c : g) c = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    guids.push_back(g);
    for (char16_t& c : g) c = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
    guids.push_back(g);
  }
  return guids;
}

// `Lookup`: findValidator's view form (which copies the view into an aligned buffer first);
// `Lookup/terminated`: the NUL-terminated form, which the export uses.
void lookupCalls(benchmark::State& state, bool terminated) {
  const std::vector<std::u16string> guids = lookupGuids();
  std::uint64_t found = 0;
  const std::uint64_t before = matchproof::bench::allocationsOnThisThread();
  for (auto _ : state) {
    for (const std::u16string& guid : guids) {
      const auto* validator = terminated ? matchproof::findValidator(guid.c_str())
                                         : matchproof::findValidator(std::u16string_view(guid));
      benchmark::DoNotOptimize(validator);
      found += validator != nullptr;
    }
  }
  report(state, guids.size(), matchproof::bench::allocationsOnThisThread() - before, found);
}

// Every kind's corpus interleaved, each candidate with its validator's GUID: what a host sees.
struct MixedCall {
  const matchproof_char* guid;
  const matchproof_char* text;
};

const std::vector<MixedCall>& mixedWorkload() {
  static const std::vector<MixedCall> calls = [] {
    std::vector<MixedCall> result;
    constexpr std::size_t kPerKind = 256;
    for (std::size_t i = 0; i < kPerKind; ++i) {
      for (const Kind& kind : matchproof::bench::kinds()) {
        const Prepared& corpus = prepared(kind);
        if (corpus.texts.empty()) continue;
        result.push_back({wide(corpus.guid), wide(corpus.texts[i % corpus.texts.size()])});
      }
    }
    return result;
  }();
  return calls;
}

void mixedCalls(benchmark::State& state) {
  const std::vector<MixedCall>& calls = mixedWorkload();
  std::uint64_t valid = 0;
  const std::uint64_t before = matchproof::bench::allocationsOnThisThread();
  for (auto _ : state) {
    for (const MixedCall& call : calls) {
      const int32_t result = validateRegularExperssion(call.guid, call.text);
      benchmark::DoNotOptimize(result);
      valid += result == 0;
    }
  }
  report(state, calls.size(), matchproof::bench::allocationsOnThisThread() - before, valid);
}

// Prints the console output as usual, then the ratios between runs of this invocation.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // With --benchmark_repetitions the median of the repetitions stands for the benchmark, which
    // is what a shared machine needs; otherwise the one run.
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type != Run::RT_Iteration && !median) continue;
      Figures& f = figures_[run.run_name.str()];
      if (f.median && !median) continue;
      f.median = median;
      f.threads = run.threads;
      if (auto it = run.counters.find("ns/call"); it != run.counters.end()) f.ns = it->second;
      if (auto it = run.counters.find("items_per_second"); it != run.counters.end())
        f.perSecond = it->second;
      if (auto it = run.counters.find("allocs/call"); it != run.counters.end())
        f.allocs = it->second;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nSummary (ratios from this run)\n");
    std::printf("%-28s %10s %10s %10s %8s %11s\n", "validator", "export ns", "direct ns",
                "frame ns", "ratio", "allocs/call");
    double worst = 0;
    std::string worstName;
    double maxAllocs = 0;
    double worstFrame = 0;  // export minus direct: the frame's cost per call
    std::string worstFrameName;
    for (const Kind& kind : matchproof::bench::kinds()) {
      const Figures* e = find("Export/" + kind.alias);
      const Figures* d = find("Direct/" + kind.alias);
      if (e == nullptr) continue;
      const double ratio = d != nullptr && d->ns > 0 ? e->ns / d->ns : 0;
      const double frame = d != nullptr ? e->ns - d->ns : 0.0;
      std::printf("%-28s %10.1f %10.1f %10.1f %8.2f %11.3f\n", kind.alias.c_str(), e->ns,
                  d != nullptr ? d->ns : 0.0, frame, ratio, e->allocs);
      if (frame > worstFrame) {
        worstFrame = frame;
        worstFrameName = kind.alias;
      }
      if (ratio > worst) {
        worst = ratio;
        worstName = kind.alias;
      }
      maxAllocs = std::max(maxAllocs, e->allocs);
    }
    if (!worstName.empty()) {
      std::printf("export / direct, worst: %.2f (%s); most allocations per exported call: %.3f\n",
                  worst, worstName.c_str(), maxAllocs);
      std::printf("export - direct (the frame), worst: %.1f ns (%s)\n", worstFrame,
                  worstFrameName.c_str());
    }
    const std::pair<const char*, const char*> floors[] = {
        {"luhn10", "Floor/luhn"}, {"iban", "Floor/iban"},   {"rtn", "Floor/aba"},
        {"sedol", "Floor/sedol"}, {"cusip", "Floor/cusip"}, {"ip", "Floor/ipv4"}};
    for (const auto& [alias, floor] : floors) {
      const Figures* e = find(std::string("Export/") + alias);
      const Figures* f = find(floor);
      if (e != nullptr && f != nullptr && f->ns > 0) {
        std::printf("export %-7s / %-11s %6.1f ns / %5.1f ns = %5.2fx the floor\n", alias, floor,
                    e->ns, f->ns, e->ns / f->ns);
      }
    }
    const Figures* one = nullptr;
    for (const auto& [name, f] : figures_) {
      if (name.rfind("Mixed/", 0) == 0 && f.threads == 1) one = &f;
    }
    if (one != nullptr && one->perSecond > 0) {
      for (const auto& [name, f] : figures_) {
        if (name.rfind("Mixed/", 0) != 0) continue;
        std::printf("mixed, %2d threads: %12.0f calls/s, %5.2fx one thread = %.2f x N\n",
                    static_cast<int>(f.threads), f.perSecond, f.perSecond / one->perSecond,
                    f.perSecond / one->perSecond / static_cast<double>(f.threads));
      }
    }
  }

 private:
  struct Figures {
    double ns = 0;
    double perSecond = 0;
    double allocs = 0;
    std::int64_t threads = 1;
    bool median = false;  // the figures are the median of repetitions
  };
  const Figures* find(const std::string& name) const {
    auto it = figures_.find(name);
    return it == figures_.end() ? nullptr : &it->second;
  }
  std::map<std::string, Figures> figures_;
};

void registerBenchmarks() {
  // Every validator of the registration table that the corpus generator knows; one added
  // without a generator is named here and left out.
  std::vector<const Kind*> measured;
  for (const Kind& kind : matchproof::bench::kinds()) {
    if (matchproof::bench::hasGenerator(kind)) {
      measured.push_back(&kind);
    } else {
      std::fprintf(stderr, "no corpus generator for %s: not measured\n", kind.alias.c_str());
    }
  }
  for (const Kind* kind : measured) {
    benchmark::RegisterBenchmark(("Export/" + kind->alias).c_str(), exportCalls, kind);
  }
  for (const Kind* kind : measured) {
    benchmark::RegisterBenchmark(("Direct/" + kind->alias).c_str(), directCalls, kind);
  }
  benchmark::RegisterBenchmark("Floor/luhn", floorCalls, "luhn10", matchproof::bench::floorLuhn);
  benchmark::RegisterBenchmark("Floor/iban", floorCalls, "iban", matchproof::bench::floorIban);
  benchmark::RegisterBenchmark("Floor/aba", floorCalls, "rtn", matchproof::bench::floorAba);
  benchmark::RegisterBenchmark("Floor/sedol", floorCalls, "sedol", matchproof::bench::floorSedol);
  benchmark::RegisterBenchmark("Floor/cusip", floorCalls, "cusip", matchproof::bench::floorCusip);
  benchmark::RegisterBenchmark("Floor/ipv4", floorCalls, "ip", matchproof::bench::floorIpv4);
  const std::pair<const char*, matchproof::WideString (*)(matchproof::WideString)> parts[] = {
      {"luhn10", matchproof::keepDigits},
      {"sedol", matchproof::keepAlphanumerics},
      {"cusip", matchproof::keepAlphanumerics},
      {"pnip", matchproof::keepDigits},
      {"iban", nullptr},
      {"rtn", nullptr},
      {"ip", nullptr}};
  for (const auto& [alias, filter] : parts) {
    const Kind* kind = matchproof::bench::findKind(alias);
    if (kind == nullptr) continue;
    benchmark::RegisterBenchmark((std::string("Part/copy/") + alias).c_str(), copyCalls, kind);
    if (filter != nullptr) {
      benchmark::RegisterBenchmark((std::string("Part/filter/") + alias).c_str(), filterCalls, kind,
                                   filter);
    }
  }
  benchmark::RegisterBenchmark("Catalogue", catalogueCalls);
  benchmark::RegisterBenchmark("Lookup", lookupCalls, false);
  benchmark::RegisterBenchmark("Lookup/terminated", lookupCalls, true);
  auto* mixed = benchmark::RegisterBenchmark("Mixed", mixedCalls);
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (int threads = 1; threads < cores; threads *= 2) mixed->Threads(threads);
  mixed->Threads(cores)->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
  // A short warm-up before each measurement (unless the command line sets one), so that the
  // first benchmarks of a run are not timed against cold caches and a processor still raising
  // its clock.
  std::vector<char*> args(argv, argv + argc);
  std::string warmUp = "--benchmark_min_warmup_time=0.05";
  if (std::none_of(args.begin(), args.end(), [](const char* a) {
        return std::string_view(a).starts_with("--benchmark_min_warmup_time");
      })) {
    args.insert(args.begin() + 1, warmUp.data());
  }
  argc = static_cast<int>(args.size());
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  registerBenchmarks();
  mixedWorkload();  // build the shared workload before any thread starts
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
