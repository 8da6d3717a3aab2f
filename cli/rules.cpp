// SPDX-License-Identifier: Apache-2.0
#include "cli/rules.h"

#include <algorithm>
#include <atomic>

#include "cli/resolve.h"
#include "cli/safe_write.h"
#include "cli/walk.h"
#include "matchproof/scan.h"

#if MATCHPROOF_HAVE_RE2
#include <re2/re2.h>
#include <toml++/toml.h>
#include <utf8.h>

#include "matchproof/matchproof.h"
#endif

namespace matchproof::cli {

#if MATCHPROOF_HAVE_RE2

namespace {

// Loads custom rules from TOML, compiles their regexes with RE2 and scans text for them. loadText
// checks a whole file before it adds anything, then extends rules_ and the compiled entries
// together, so that one index serves both. scan searches rule by rule in blocks placed by offset
// in the whole input, so that parts scanned separately agree with a scan of the whole, given
// enough surrounding text. Scanning changes nothing in the rule set but the atomic counters of
// over-long matches. Built without RE2, the same methods refuse to load and find nothing.
constexpr std::size_t kContextWindow = 64;
// A search's first window; it doubles until its match ends within its first half.
constexpr std::size_t kFirstWindow = 64;

// Bytes from 0x80 up count as word bytes, so a non-ASCII letter next to a word prevents a
// whole-word match: "card" is not found in "écard".
bool isWordByte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
         c >= 0x80;
}

char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `word` (lower case) stands as a whole word in `text`, case-insensitively.
bool containsWord(std::string_view text, std::string_view word) {
  // An empty word has no front() or back() to test below.
  if (word.empty() || word.size() > text.size()) return false;
  for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < word.size() && lowerAscii(text[i + k]) == word[k]) ++k;
    if (k != word.size()) continue;
    // A boundary is asked for only where the word's own edge is a word byte. "pan" is not found in
    // "span", but "no." is found in "no.5", because it ends in a dot.
    const bool before = i == 0 || !isWordByte(static_cast<unsigned char>(text[i - 1])) ||
                        !isWordByte(static_cast<unsigned char>(word.front()));
    const std::size_t end = i + word.size();
    const bool after = end == text.size() || !isWordByte(static_cast<unsigned char>(text[end])) ||
                       !isWordByte(static_cast<unsigned char>(word.back()));
    if (before && after) return true;
  }
  return false;
}

bool validName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
           c == '_' || c == '.';
  });
}

std::string position(const std::string& file, const toml::source_region& region) {
  return file + ":" + std::to_string(region.begin.line) + ":" + std::to_string(region.begin.column);
}

}  // namespace

// One entry per rule, at the same index as in rules_.
struct RuleSet::Compiled {
  struct Entry {
    std::unique_ptr<re2::RE2> regex;
    int valueGroup = 0;  // 0: the whole match
    std::u16string guid;
    // Matches found longer than the rule's max_length, which may have been cut short.
    std::unique_ptr<std::atomic<std::uint64_t>> overLong =
        std::make_unique<std::atomic<std::uint64_t>>(0);
  };
  std::vector<Entry> entries;
};

bool RuleSet::supported() {
  return true;
}

// Stops at the first problem with its position in `error`. The rules gather in local vectors until
// all have passed, so a failed file leaves the set as it was. A file without rules succeeds, and
// further calls add to the rules already loaded.
bool RuleSet::loadText(std::string_view text, const std::string& file, std::string& error) {
  toml::table table;
  try {
    table = toml::parse(text, file);
  } catch (const toml::parse_error& failure) {
    error = position(file, failure.source()) + ": " + std::string(failure.description());
    return false;
  }
  // Unknown keys are refused, so that a misspelt table such as [[rules]] is reported and not
  // silently ignored.
  for (const auto& [key, node] : table) {
    if (key != "rule") {
      error = position(file, node.source()) + ": unknown key '" + std::string(key.str()) +
              "' (a rules file holds [[rule]] tables)";
      return false;
    }
  }
  const toml::node* list = table.get("rule");
  if (list == nullptr) return true;
  const toml::array* array = list->as_array();
  if (array == nullptr || !array->is_array_of_tables()) {
    error = position(file, list->source()) + ": 'rule' must be written as [[rule]] tables";
    return false;
  }
  std::vector<Rule> added;
  std::vector<Compiled::Entry> compiled;
  for (const toml::node& element : *array) {
    const toml::table& entry = *element.as_table();
    Rule rule;
    rule.line = static_cast<std::uint32_t>(entry.source().begin.line);
    const std::string at = position(file, entry.source());
    // The rule's name first, so that every later message can name it.
    const auto* name = entry.get_as<std::string>("name");
    if (name == nullptr || !validName(name->get())) {
      error = (name != nullptr ? position(file, name->source()) : at) +
              ": a rule needs a name of letters, digits, '-', '_' and '.'";
      return false;
    }
    rule.name = name->get();
    const std::string named = ": rule '" + rule.name + "': ";
    // Names must be unique across files loaded earlier as well as within this one.
    const bool taken =
        std::any_of(rules_.begin(), rules_.end(),
                    [&](const Rule& r) { return r.name == rule.name; }) ||
        std::any_of(added.begin(), added.end(), [&](const Rule& r) { return r.name == rule.name; });
    if (taken) {
      error = position(file, name->source()) + named + "the name is used by another rule";
      return false;
    }
    for (const ValidatorInfo& info : validators()) {
      if (info.alias == rule.name) {
        error = position(file, name->source()) + named +
                "the name is a built-in validator's alias; choose another";
        return false;
      }
    }
    for (const auto& [key, value] : entry) {
      // A new rule key must be listed here too, or files that use it are refused.
      static constexpr std::string_view kKeys[] = {
          "name", "description", "regex", "validator", "context", "confidence", "max_length"};
      if (std::find(std::begin(kKeys), std::end(kKeys), key.str()) == std::end(kKeys)) {
        error = position(file, value.source()) + named + "unknown key '" + std::string(key.str()) +
                "' (a rule has name, description, regex, validator, context, confidence)";
        return false;
      }
    }
    if (const toml::node* description = entry.get("description")) {
      if (!description->is_string()) {
        error = position(file, description->source()) + named + "'description' must be a string";
        return false;
      }
      rule.description = description->as_string()->get();
    }
    const toml::node* regex = entry.get("regex");
    if (regex == nullptr || !regex->is_string()) {
      error = (regex != nullptr ? position(file, regex->source()) : at) + named +
              "needs a regex (a string)";
      return false;
    }
    rule.regex = regex->as_string()->get();
    re2::RE2::Options options;
    // RE2 would otherwise log the failure itself; here it is returned through `error`.
    options.set_log_errors(false);
    Compiled::Entry compiledEntry;
    compiledEntry.regex = std::make_unique<re2::RE2>(rule.regex, options);
    if (!compiledEntry.regex->ok()) {
      std::string detail = compiledEntry.regex->error();
      error = position(file, regex->source()) + named + "the regex does not compile: " + detail;
      const std::string& fragment = compiledEntry.regex->error_arg();
      // RE2 names the faulty part but not its place, so its first occurrence in the regex is
      // taken: index 2 is reported as character 3.
      const std::size_t offset = fragment.empty() ? std::string::npos : rule.regex.find(fragment);
      if (offset != std::string::npos) {
        error += " (at character " + std::to_string(offset + 1) + " of the regex)";
      }
      return false;
    }
    // Refuses a regex such as "a*". One that needs surroundings, such as "\b", passes this test,
    // so scan still has to cope with empty matches.
    if (re2::RE2::FullMatch("", *compiledEntry.regex)) {
      error = position(file, regex->source()) + named +
              "the regex matches the empty text; it would find nothing to report";
      return false;
    }
    const auto& groups = compiledEntry.regex->NamedCapturingGroups();
    // A group named "value" narrows what is reported: in id=(?P<value>\d+) only the digits count.
    // Without it the value is the whole match, group 0.
    if (const auto group = groups.find("value"); group != groups.end()) {
      compiledEntry.valueGroup = group->second;
    }
    if (const toml::node* validator = entry.get("validator")) {
      const auto* alias = validator->as_string();
      // Only catalogue validators can be named here, since that is the default of
      // resolveValidator. A node that is not a string ends in the same error, without suggestions.
      rule.validator = alias != nullptr ? resolveValidator(alias->get()) : nullptr;
      if (rule.validator == nullptr) {
        error = position(file, validator->source()) + named + "unknown validator";
        if (alias != nullptr) {
          error += " '" + alias->get() + "'; closest:";
          for (const std::string& close : closestAliases(alias->get(), 3)) error += " " + close;
        }
        return false;
      }
      // Converted once at load time, because the validation call in scan takes the GUID as UTF-16
      // for every candidate.
      compiledEntry.guid = utf8::utf8to16(rule.validator->guid);
    }
    if (const toml::node* context = entry.get("context")) {
      const toml::array* words = context->as_array();
      bool ok = words != nullptr;
      for (std::size_t i = 0; ok && i < words->size(); ++i) {
        const auto* word = (*words)[i].as_string();
        ok = word != nullptr && !word->get().empty();
        if (ok) {
          std::string lower = word->get();
          // containsWord folds only the text, so the word has to be in lower case already.
          std::transform(lower.begin(), lower.end(), lower.begin(), lowerAscii);
          rule.context.push_back(std::move(lower));
        }
      }
      if (!ok) {
        error = position(file, context->source()) + named +
                "'context' must be an array of non-empty strings";
        return false;
      }
    }
    if (const toml::node* confidence = entry.get("confidence")) {
      const auto* level = confidence->as_string();
      const std::string levelName = level != nullptr ? level->get() : "";
      if (levelName == "high") {
        rule.confidence = MATCHPROOF_CONFIDENCE_HIGH;
      } else if (levelName == "medium") {
        rule.confidence = MATCHPROOF_CONFIDENCE_MEDIUM;
      } else if (levelName == "low") {
        rule.confidence = MATCHPROOF_CONFIDENCE_LOW;
      } else {
        error = position(file, confidence->source()) + named +
                "'confidence' must be \"high\", \"medium\" or \"low\"";
        return false;
      }
    }
    rule.maxLength = kDefaultMaxLength;
    if (const toml::node* maxLength = entry.get("max_length")) {
      const auto* bytes = maxLength->as_integer();
      // Compared as a signed number before the cast below, so a negative length is refused and
      // does not turn into a huge one. The ceiling also bounds the search windows, which grow with
      // this length.
      if (bytes == nullptr || bytes->get() < 1 ||
          bytes->get() > static_cast<std::int64_t>(kMaxLengthCeiling)) {
        error = position(file, maxLength->source()) + named +
                "'max_length' must be a whole number of bytes from 1 to " +
                std::to_string(kMaxLengthCeiling);
        return false;
      }
      rule.maxLength = static_cast<std::size_t>(bytes->get());
    }
    added.push_back(std::move(rule));
    compiled.push_back(std::move(compiledEntry));
  }
  // Nothing can be refused from here on. Both vectors grow in step, which keeps their indexes
  // paired.
  for (std::size_t i = 0; i < added.size(); ++i) {
    rules_.push_back(std::move(added[i]));
    compiled_->entries.push_back(std::move(compiled[i]));
  }
  return true;
}

void RuleSet::scan(std::string_view text, std::int32_t minConfidence,
                   std::vector<RuleFinding>& out) const {
  scan(text, 0, 0, text.size(), minConfidence, out);
}

// The count adds up over all scans of this set. Relaxed order is enough, since no other data
// depends on it.
std::uint64_t RuleSet::overLong(std::size_t rule) const {
  return compiled_->entries[rule].overLong->load(std::memory_order_relaxed);
}

// How much text a part needs around it to report what a scan of the whole would. With rules of at
// most 100 and 300 bytes it is block_ + 600 + 128; the longest rule decides for all.
std::size_t RuleSet::reach() const {
  std::size_t longest = 0;
  for (const Rule& rule : rules_) longest = std::max(longest, rule.maxLength);
  // Before `begin`: back to the block's start, and the context window before a value. After
  // `end`: the first search of a match that starts just before it, its context window after.
  return rules_.empty() ? 0 : block_ + 2 * longest + 2 * kContextWindow;
}

// `base` is the offset of `text` in the whole input, while `begin` and `end` are offsets in `text`
// and bound where a reported value may start. The offsets of the findings are relative to `text`,
// without `base`. Findings are appended, and what `out` held before stays untouched.
void RuleSet::scan(std::string_view text, std::uint64_t base, std::size_t begin, std::size_t end,
                   std::int32_t minConfidence, std::vector<RuleFinding>& out) const {
  const std::size_t first = out.size();
  end = std::min(end, text.size());
  const re2::StringPiece whole(text.data(), text.size());
  std::u16string wide;
  for (std::size_t index = 0; index < rules_.size(); ++index) {
    const Rule& rule = rules_[index];
    const Compiled::Entry& entry = compiled_->entries[index];
    // Group 0 and those up to the value's group; later groups are not asked for, which spares RE2
    // work.
    const int groups = std::max(entry.valueGroup, 0) + 1;
    re2::StringPiece match[8];
    std::vector<re2::StringPiece> many;
    re2::StringPiece* captured = match;
    // The array on the stack serves up to eight groups; only a rule whose value is group 8 or
    // later needs the vector.
    if (groups > 8) {
      many.resize(static_cast<std::size_t>(groups));
      captured = many.data();
    }
    const std::size_t longest = rule.maxLength;
    // Twice the longest match, so that a match of full length from `at` still ends in the first
    // half of the widest window.
    const std::size_t widest = 2 * longest;
    // The next match from `at`: the leftmost in a window from `at` that doubles until the match
    // ends within its first half, or spans `widest` bytes, or reaches the end of the text.
    // False when no match of up to `longest` bytes starts within `skip` bytes of `at`.
    auto next = [&](std::size_t at, std::size_t& skip) {
      // First whether there is a match at all: a search without submatches stops where the
      // first match ends, and reads a window that doubles while it holds no match, so that a
      // far match is approached in a few steps that read about twice the way there.
      const std::size_t probeMax = block_ + widest;
      std::size_t clear = 0;  // no match lies wholly within [at, at + clear]
      for (std::size_t window = std::min(probeMax, 2 * widest);;
           window = std::min(probeMax, 2 * window)) {
        const std::size_t to = std::min(text.size(), at + window);
        // The whole text is passed with offsets instead of a cut-out piece, so that "^" and "\b"
        // at `at` take the bytes before it into account.
        if (entry.regex->Match(whole, at, to, re2::RE2::UNANCHORED, nullptr, 0)) break;
        if (to == text.size()) {
          // One past the end of the text, which also ends the caller's loop.
          skip = text.size() - at + 1;
          return false;
        }
        clear = window;
        if (window >= probeMax) break;
      }
      if (clear > longest) {
        // With `longest` 100 and nothing in the first 400 bytes, skip is 301: a match of 100 bytes
        // from at + 300 would end at at + 400 and would have been seen.
        skip = clear - longest + 1;  // no match of up to `longest` bytes starts before
        return false;
      }
      for (std::size_t window = std::min(kFirstWindow, widest);;
           window = std::min(widest, 2 * window)) {
        const std::size_t to = std::min(text.size(), at + window);
        const bool last = window >= widest || to == text.size();
        if (entry.regex->Match(whole, at, to, re2::RE2::UNANCHORED, captured, groups)) {
          const auto matchEnd =
              static_cast<std::size_t>(captured[0].data() - text.data()) + captured[0].size();
          // A match near the window's end may have been cut short by it, so the search is repeated
          // with more text. A match that ends 40 bytes after `at` is not accepted from a window of
          // 64, since 80 is more, but is from one of 128.
          if (last || 2 * (matchEnd - at) <= window) return true;
        } else if (last) {
          // The widest window holds any match of up to `longest` bytes that starts within
          // `longest` bytes of `at`, so the next possible start lies one byte further.
          skip = longest + 1;  // no match of up to `longest` bytes starts in [at, at + skip)
          return false;
        }
      }
    };
    // Block by block, each searched from its start whichever part of it is reported, so that
    // the searches stand where they stand in the whole text. A finding belongs where its value
    // starts, which may be up to `widest` bytes after the match's start.
    const std::uint64_t earliest = base + begin - std::min<std::uint64_t>(base + begin, widest);
    // Rounded down in offsets of the whole input, not of `text`, so that different parts share the
    // same block starts. If block_ were 1000, an earliest offset of 4788 would give 4000.
    const std::uint64_t firstBlock = earliest / block_ * block_;
    for (std::uint64_t block = firstBlock; block < base + end; block += block_) {
      if (block + block_ <= base) continue;  // before the text (a part without its reach)
      const std::size_t blockStart = block > base ? static_cast<std::size_t>(block - base) : 0;
      const std::size_t stop =
          static_cast<std::size_t>(std::min<std::uint64_t>(block + block_, base + end) - base);
      std::size_t position = blockStart;
      while (position < stop) {
        std::size_t skip = 0;
        if (!next(position, skip)) {
          // skip is at least 1 whenever next returns false, so the loop always advances.
          position += skip;
          continue;
        }
        const re2::StringPiece all = captured[0];
        const std::size_t matchStart = static_cast<std::size_t>(all.data() - text.data());
        const std::size_t matchEnd = matchStart + all.size();
        // A match that starts in the next block is left to that block's own search.
        if (matchStart >= stop) break;
        // Past an empty match by one byte, else past the match.
        position = all.empty() ? matchEnd + 1 : matchEnd;
        const re2::StringPiece value = captured[entry.valueGroup];
        // A group that took no part in the match has a null data pointer, as an optional "value"
        // group may.
        if (value.data() == nullptr || value.empty()) continue;
        const auto start = static_cast<std::size_t>(value.data() - text.data());
        // The range is half-open, so a value that starts exactly at `end` is left to the part that
        // begins there.
        if (start < begin || start >= end) continue;
        // Counted after the range test, so that a part which only reads the match as surrounding
        // text does not count it. The match goes on to be checked and reported like others, and it
        // counts even if the validator then rejects it.
        if (all.size() > longest) entry.overLong->fetch_add(1, std::memory_order_relaxed);
        const std::size_t valueEnd = start + value.size();
        if (rule.validator != nullptr) {
          const std::string_view candidate(value.data(), value.size());
          wide.clear();
          // The unchecked conversion below requires valid UTF-8. A candidate that is not valid
          // cannot be put to the validator and is dropped, whereas a rule without a validator
          // reports its bytes as they are.
          if (utf8::find_invalid(candidate.begin(), candidate.end()) != candidate.end()) continue;
          utf8::unchecked::utf8to16(candidate.begin(), candidate.end(), std::back_inserter(wide));
          // Zero means that the validator accepts the value.
          if (validateRegularExperssion(
                  reinterpret_cast<const matchproof_char*>(entry.guid.c_str()),
                  reinterpret_cast<const matchproof_char*>(wide.c_str())) != 0) {
            continue;
          }
        }
        RuleFinding finding;
        finding.offset = start;
        finding.length = static_cast<std::uint32_t>(value.size());
        finding.rule = index;
        finding.confidence = rule.confidence;
        if (!rule.context.empty()) {
          // Clamped to the text: a value at offset 100 looks back to 36, one at offset 10 to the
          // start.
          const std::size_t from = start > kContextWindow ? start - kContextWindow : 0;
          const std::size_t to = std::min(text.size(), valueEnd + kContextWindow);
          // The two sides are searched apart and without the value, so a context word inside the
          // value does not support it.
          const std::string_view before = text.substr(from, start - from);
          const std::string_view after = text.substr(valueEnd, to - valueEnd);
          for (const std::string& word : rule.context) {
            if (containsWord(before, word) || containsWord(after, word)) {
              // Points into the rule itself, so a finding must not outlive the rule set. The first
              // word in the rule's order wins.
              finding.context = &word;
              break;
            }
          }
          if (finding.context == nullptr) {
            // A rule with context words loses one level when none is near, but never drops below
            // low. A rule without such words keeps its level.
            finding.confidence = std::max(MATCHPROOF_CONFIDENCE_LOW, finding.confidence - 1);
          }
        }
        // The half point ranks a finding with context above one of equal confidence without: 2.5
        // against 2.
        finding.score = finding.confidence + (finding.context != nullptr ? 0.5 : 0.0);
        // Tested after the lowering, so a missing context word can take a finding below the
        // minimum.
        if (finding.confidence >= minConfidence) out.push_back(finding);
      }
    }
  }
  // Taken from the saved index only now, because the push_back calls may have moved the vector's
  // storage.
  const auto from = out.begin() + static_cast<std::ptrdiff_t>(first);
  // Findings arrive rule by rule; this puts them in text order, with rules at the same offset in
  // load order, and brings repeated findings together for the unique below.
  std::stable_sort(from, out.end(), [](const RuleFinding& a, const RuleFinding& b) {
    return a.offset != b.offset ? a.offset < b.offset : a.rule < b.rule;
  });
  // Where a match runs across the start of a block, the search from the block's start may find
  // its value again.
  out.erase(std::unique(from, out.end(),
                        [](const RuleFinding& a, const RuleFinding& b) {
                          return a.offset == b.offset && a.length == b.length && a.rule == b.rule;
                        }),
            out.end());
}

#else  // no RE2

// Empty, but still a complete type, which the constructor below needs in order to create one.
struct RuleSet::Compiled {};

bool RuleSet::supported() {
  return false;
}

// Always fails, so no rule can enter the set through it, and the empty scan below matches that.
bool RuleSet::loadText(std::string_view, const std::string&, std::string& error) {
  error = std::string(kUnsupported);
  return false;
}

void RuleSet::scan(std::string_view, std::int32_t, std::vector<RuleFinding>&) const {}
void RuleSet::scan(std::string_view, std::uint64_t, std::size_t, std::size_t, std::int32_t,
                   std::vector<RuleFinding>&) const {}
std::size_t RuleSet::reach() const {
  return 0;
}
std::uint64_t RuleSet::overLong(std::size_t) const {
  return 0;
}

#endif

// Defined after both versions of Compiled, because make_unique needs the full type.
RuleSet::RuleSet() : compiled_(std::make_unique<Compiled>()) {}
RuleSet::~RuleSet() = default;
// A move leaves the source without its compiled entries, so it must be assigned anew before rules
// are loaded into it.
RuleSet::RuleSet(RuleSet&&) noexcept = default;
RuleSet& RuleSet::operator=(RuleSet&&) noexcept = default;

bool RuleSet::load(const std::string& path, std::string& error) {
  // Tested before the file is read, so that a build without RE2 reports that reason even when the
  // path is wrong too.
  if (!supported()) {
    error = std::string(kUnsupported);
    return false;
  }
  std::string text;
  if (!readFile(pathFromUtf8(path), "rules file", text, error)) return false;
  // The path is passed on as the file name that starts each error position.
  return loadText(text, path, error);
}

}  // namespace matchproof::cli
