// SPDX-License-Identifier: Apache-2.0
#include "bench/scan_corpus.h"

#include <array>

#include "bench/corpus.h"

namespace matchproof::bench {
namespace {

// Builds benchmark text of four kinds from one seeded generator, appending record after record
// until the requested size is reached. The writers draw from the same Rng in a fixed order, so
// adding, dropping or reordering a draw changes the bytes that follow for the same seed. For three
// of the kinds, generateScanCorpus also takes candidate numbers from per-kind pools, and plant
// writes each with a phrase and records its byte offset. Those offsets stay right because text is
// only appended.
class Rng : public SplitMix64 {
 public:
  using SplitMix64::SplitMix64;
  // Gives 0 to n - 1, so n must not be zero. chance builds on it: chance(20) is true for draws 0
  // to 19 out of 1000, or 2 percent.
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
  bool chance(std::size_t perMille) { return below(1000) < perMille; }
  void digits(std::string& out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out += static_cast<char>('0' + below(10));
  }
  // The maximum itself is never written: number(out, 16) gives 0 to 15, without leading zeros, so
  // the width varies where digits keeps it fixed.
  void number(std::string& out, std::size_t maximum) { out += std::to_string(below(maximum)); }
  template <typename T, std::size_t N>
  const T& pick(const std::array<T, N>& items) {
    return items[below(N)];
  }
};

// Each word must begin with a lower-case ASCII letter, because sentence capitalises the first one
// by subtracting 32 from its first byte.
constexpr std::array<std::string_view, 64> kWords = {
    "the",      "of",      "and",     "to",       "in",      "a",        "is",      "that",
    "for",      "it",      "as",      "was",      "with",    "be",       "by",      "on",
    "not",      "he",      "this",    "are",      "or",      "his",      "from",    "at",
    "which",    "but",     "have",    "an",       "had",     "they",     "you",     "were",
    "their",    "one",     "all",     "we",       "can",     "her",      "has",     "there",
    "been",     "if",      "more",    "when",     "will",    "would",    "who",     "so",
    "customer", "account", "request", "delivery", "meeting", "document", "service", "report",
    "system",   "office",  "morning", "quarter",  "policy",  "team",     "review",  "number"};

// Repeated entries act as weights, since pick is uniform: INFO fills 4 of 8 slots, DEBUG 2, WARN
// and ERROR 1 each.
constexpr std::array<std::string_view, 8> kLevels = {"INFO", "INFO", "INFO",  "DEBUG",
                                                     "WARN", "INFO", "ERROR", "DEBUG"};
constexpr std::array<std::string_view, 8> kPaths = {"/api/v1/orders",   "/api/v1/users",  "/health",
                                                    "/api/v2/payments", "/static/app.js", "/login",
                                                    "/api/v1/carts",    "/metrics"};

// A context word that names each kind (the first of its list in the scanner's table).
struct KindContext {
  std::string_view alias;
  std::string_view word;
};
// The position in this table is the index k in generateScanCorpus, shared by pools and taken. Each
// alias must be one findKind knows, since its result is dereferenced at once.
constexpr KindContext kContexts[] = {
    {"luhn10", "card"},
    {"rtn", "routing number"},
    {"ssn", "SSN"},
    {"ssnrandomization", "SSN"},
    {"cusip", "CUSIP"},
    {"tfn", "TFN"},
    {"sedol", "SEDOL"},
    {"isin", "ISIN"},
    {"isrid", "Israeli ID"},
    {"npi", "NPI"},
    {"lrc", "track"},
    {"dni", "DNI"},
    {"juki", "住民票コード"},
    {"iban", "IBAN"},
    {"ip", "client IP"},
    {"chnid", "身份证"},
    {"csin", "SIN"},
    {"hkid", "HKID"},
    {"insee", "INSEE"},
    {"krrn", "RRN"},
    {"mclabe", "CLABE"},
    {"netherlandssofinummer", "BSN"},
    {"pesel", "PESEL"},
    {"pid", "dowód osobisty"},
    {"pnip", "NIP"},
    {"regon", "REGON"},
    {"sdni", "NIE"},
    {"snric", "NRIC"},
    {"tid", "TC Kimlik"},
    {"twcid", "Taiwan ID"},
    {"uknhs", "NHS number"},
    {"cupc", "UnionPay"},
    {"cznhisn", "rodné číslo"},
    {"rusrnc", "OGRN"},
};

void timestamp(Rng& rng, std::string& out, std::uint64_t line) {
  const std::uint64_t second = line / 7;
  out += "2026-12-";
  out += std::to_string(10 + (second / 86400) % 20);
  out += 'T';
  const auto two = [&](std::uint64_t v) {
    out += static_cast<char>('0' + v / 10 % 10);
    out += static_cast<char>('0' + v % 10);
  };
  two(second / 3600 % 24);
  out += ':';
  two(second / 60 % 60);
  out += ':';
  two(second % 60);
  out += '.';
  rng.digits(out, 3);
  out += 'Z';
}

void logLine(Rng& rng, std::string& out, std::uint64_t line) {
  timestamp(rng, out, line);
  out += ' ';
  out += rng.pick(kLevels);
  out += " [worker-";
  rng.number(out, 16);
  out += "] GET ";
  out += rng.pick(kPaths);
  out += '/';
  rng.number(out, 100000);
  out += " status=";
  out += rng.chance(900) ? "200" : "404";
  out += " bytes=";
  rng.number(out, 20000);
  out += " duration=";
  rng.number(out, 900);
  out += "ms user=";
  out += rng.pick(kWords);
  rng.number(out, 100);
  out += " trace=";
  for (int i = 0; i < 4; ++i) out += "abcdef"[rng.below(6)];
  rng.digits(out, 2);
  out += '\n';
}

void sentence(Rng& rng, std::string& out) {
  const std::size_t words = 8 + rng.below(14);
  for (std::size_t w = 0; w < words; ++w) {
    std::string_view word = rng.pick(kWords);
    if (w == 0) {
      out += static_cast<char>(word[0] - 32);
      out += word.substr(1);
    } else {
      out += ' ';
      if (rng.chance(8)) {
        out += rng.chance(500) ? "in " : "page ";
        rng.number(out, rng.chance(500) ? 2030 : 400);
        continue;
      }
      out += word;
    }
    if (rng.chance(60)) out += ',';
  }
  out += ". ";
  if (rng.chance(80)) out += "\n\n";
}

// The columns must follow the header that generateScanCorpus writes. The digit runs are plain
// random draws and are not reported as planted, even if one happens to satisfy a validator.
void csvRow(Rng& rng, std::string& out, std::uint64_t row) {
  out += std::to_string(1000000 + row);
  out += ',';
  rng.digits(out, 16);
  out += ',';
  rng.number(out, 100000);
  out += '.';
  rng.digits(out, 2);
  out += ',';
  rng.digits(out, 10);
  out += ",2026";
  out += static_cast<char>('0' + rng.below(2));
  out += static_cast<char>('1' + rng.below(9));
  out += static_cast<char>('1' + rng.below(2));
  out += static_cast<char>('0' + rng.below(10));
  out += ',';
  rng.digits(out, 9);
  out += ',';
  rng.number(out, 1000);
  out += '\n';
}

// One planted number in a short phrase, with its context word before it, after it, or none.
void plant(Rng& rng, std::string& out, std::vector<Planted>* planted, const Candidate& c,
           std::string_view alias, std::string_view word) {
  // 0 puts the context word before the number, 1 after it in brackets, 2 leaves it out; the
  // record's context flag is therefore how != 2.
  const std::size_t how = rng.below(3);
  if (how == 0) {
    out += "the ";
    out += word;
    out += " on file is ";
  } else {
    out += "reference ";
  }
  const std::size_t at = out.size();
  out += c.text;
  if (how == 1) {
    out += " (";
    out += word;
    out += ')';
  }
  out += rng.chance(500) ? ".\n" : ", then ";
  if (planted) {
    planted->push_back(Planted{at, c.text.size(), std::string(alias), !c.mutated, how != 2});
  }
}

}  // namespace

std::string generateScanCorpus(std::string_view kind, std::size_t bytes, std::uint64_t seed,
                               std::vector<Planted>* planted) {
  Rng rng(seed);
  std::string out;
  // The loops test the size before each record, so the last one can run past bytes; the extra 256
  // leaves some room for that.
  out.reserve(bytes + 256);
  std::uint64_t line = 0;
  // Planted numbers of every kind, generated in blocks and taken in turn.
  std::vector<std::vector<Candidate>> pools;
  std::vector<std::size_t> taken;
  auto next = [&](std::size_t k) -> const Candidate& {
    // Both are zero at first, so the first request for a kind fills its pool, and a used-up pool
    // is replaced. Adding line to the seed lets later blocks differ. The returned reference lasts
    // until that pool is refilled.
    if (taken[k] == pools[k].size()) {
      pools[k] = generateCorpus(*findKind(kContexts[k].alias), 256, seed * 131 + line);
      taken[k] = 0;
    }
    return pools[k][taken[k]++];
  };
  constexpr std::size_t kKinds = std::size(kContexts);
  pools.resize(kKinds);
  taken.assign(kKinds, 0);
  if (kind == "log") {
    while (out.size() < bytes) {
      logLine(rng, out, line++);
      if (rng.chance(20)) {  // one line in fifty carries a number
        timestamp(rng, out, line);
        out += " INFO payment accepted, ";
        const std::size_t k = rng.below(kKinds);
        plant(rng, out, planted, next(k), kContexts[k].alias, kContexts[k].word);
        out += '\n';
      }
    }
  } else if (kind == "prose") {
    while (out.size() < bytes) {
      sentence(rng, out);
      ++line;
      if (rng.chance(2)) {  // about one number per 50 KB
        const std::size_t k = rng.below(kKinds);
        plant(rng, out, planted, next(k), kContexts[k].alias, kContexts[k].word);
      }
    }
  } else if (kind == "csv") {
    out += "id,account,amount,phone,date,reference,branch\n";
    while (out.size() < bytes) csvRow(rng, out, line++);
  } else if (kind == "planted") {
    while (out.size() < bytes) {
      // About 30 percent of rounds begin with a log line, 21 percent (0.7 x 0.3) with a sentence,
      // and 49 percent go straight to the planted number.
      if (rng.chance(300)) {
        logLine(rng, out, line);
      } else if (rng.chance(300)) {
        sentence(rng, out);
        out += '\n';
      }
      ++line;
      const std::size_t k = rng.below(kKinds);
      plant(rng, out, planted, next(k), kContexts[k].alias, kContexts[k].word);
      out += '\n';
    }
  } else {
    return {};
  }
  return out;
}

}  // namespace matchproof::bench
