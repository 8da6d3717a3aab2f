// SPDX-License-Identifier: Apache-2.0
#include "scan/scanner.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "frame/registry.h"
#include "scan/engine.h"
#include "scan/shapes.h"
#include "validators/payment/iban.h"

namespace matchproof::scan {
namespace {

// Compares exactly, case included, for the aliases written in the scanner's own tables; names from
// the options go through findByName(). The index is also the validator's bit number in
// Settings::enabled.
std::int32_t registrationIndex(std::string_view alias) noexcept {
  const auto table = registrationTable();
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (alias == table[i].alias) return static_cast<std::int32_t>(i);
  }
  return -1;
}

char lower(char c) noexcept {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// The sizes are compared first because std::equal reads as many characters of b as a has.
bool equalsFolded(std::string_view a, std::string_view b) noexcept {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
}

// Whether a 16-bit ASCII text equals `name` in any letter case.
bool equalsFolded16(const WideString& text, std::string_view name) {
  if (text.size() != name.size()) return false;
  for (std::size_t k = 0; k < name.size(); ++k) {
    const char16_t c = text[k];
    // Units from 128 up are refused before the narrowing cast, which would otherwise keep just the
    // low byte: U+0141 would turn into 0x41 and match 'A'.
    if (c >= 128 || lower(static_cast<char>(c)) != lower(name[k])) return false;
  }
  return true;
}

// The index of the validator named by `name`, its alias, display name or GUID (with or without
// its braces), in any letter case, or -1.
std::int32_t findByName(std::string_view name) {
  const auto table = registrationTable();
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (equalsFolded(name, table[i].alias)) return static_cast<std::int32_t>(i);
    const WideString guid = table[i].object().getGuid();
    if (equalsFolded16(guid, name)) return static_cast<std::int32_t>(i);
    // A name two units shorter than the GUID is compared with the GUID less its first and last
    // unit, so the form without braces is found too.
    if (guid.size() == name.size() + 2 &&
        equalsFolded16(WideString(guid.str().substr(1, name.size())), name)) {
      return static_cast<std::int32_t>(i);
    }
    if (equalsFolded16(table[i].object().getName(), name)) return static_cast<std::int32_t>(i);
  }
  return -1;
}

}  // namespace

// Writes `enabled` on success only; an unknown or empty item returns early and leaves the caller's
// value as it was. A name given twice sets the same bit again.
std::int32_t Scanner::parseValidators(std::string_view list, std::uint64_t& enabled) {
  std::uint64_t mask = 0;
  bool any = false;
  // No names at all: every validator.
  if (list.find_first_not_of(" \t") == std::string_view::npos) {
    enabled = ~std::uint64_t{0};
    return MATCHPROOF_SCAN_OK;
  }
  while (true) {
    // Without a further comma, find() gives npos, which min() turns into the list's size: the mark
    // of the last item.
    const std::size_t comma = std::min(list.find(','), list.size());
    std::string_view item = list.substr(0, comma);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
    // An empty item (",,", "luhn10,,iban", a trailing comma) names no validator.
    if (item.empty()) return MATCHPROOF_SCAN_E_UNKNOWN_VALIDATOR;
    const std::int32_t index = findByName(item);
    if (index < 0) return MATCHPROOF_SCAN_E_UNKNOWN_VALIDATOR;
    mask |= std::uint64_t{1} << index;
    any = true;
    // A trailing comma does not end the loop here: in "luhn10," the comma is at 6 and the size is
    // 7, so one more round meets an empty item and refuses it.
    if (comma >= list.size()) break;
    list.remove_prefix(comma + 1);
  }
  enabled = any ? mask : ~std::uint64_t{0};
  return MATCHPROOF_SCAN_OK;
}

// The steps build on one another and must keep their order: rows, buckets by kind and length, the
// split by separator, the split by first digit, then the digit plans. Disabled validators stay in
// rows_ and buckets_ and are dropped from the separator split on.
Scanner::Scanner(const Settings& settings) : settings_(settings) {
  luhn_ = registrationIndex("luhn10");
  for (const auto& [code, length] : ibanLengthTable()) {
    if (code.size() == 2) {
      // A two-letter code is a base-26 number: "DE" goes to 3 * 26 + 4 = 82. Codes absent from the
      // table keep the 0 that ibanLength() reports as no country.
      ibanLengths_[static_cast<std::size_t>((code[0] - u'A') * 26 + (code[1] - u'A'))] =
          static_cast<std::uint8_t>(length);
    }
  }
  const auto traits = validatorTraits();
  std::size_t distinct = 0;
  for (const ShapeRow& row : shapeTable()) {
    std::string error;
    auto pattern = Pattern::compile(row.pattern, &error);
    if (!pattern) throw std::logic_error(std::string("shape ") + row.pattern + ": " + error);
    CompiledRow compiled{std::move(*pattern)};
    compiled.validator = registrationIndex(row.alias);
    if (compiled.validator < 0) throw std::logic_error(std::string("shape of ") + row.alias);
    compiled.shape = row.shape;
    compiled.flags = row.flags;
    for (const char* s = row.separators; *s; ++s)
      compiled.separators |= separatorBit(static_cast<unsigned char>(*s));
    for (const ValidatorTraits& t : traits) {
      if (std::string_view(t.alias) == row.alias) compiled.check = t.check;
    }
    std::size_t id = 0;
    while (id < rows_.size() && std::string_view(shapeTable()[id].pattern) != row.pattern) ++id;
    // Rows are pushed in table order, so rows_.size() is the current row's own index and the
    // search above covers earlier rows only. Patterns A, B, A, C get the ids 0, 1, 0, 2.
    compiled.patternId =
        id < rows_.size() ? rows_[id].patternId : static_cast<std::uint8_t>(distinct++);
    if (distinct > 128) throw std::logic_error("more than 128 distinct shapes");
    rows_.push_back(std::move(compiled));
  }
  // Buckets by the token's kind and length, in table order.
  for (std::size_t index = 0; index < rows_.size(); ++index) {
    const CompiledRow& row = rows_[index];
    bool digitLed = false, letterLed = false;
    const std::size_t lo = row.pattern.minLength();
    // The bucket arrays end at kMaxToken, so longer lengths are cut off; a pattern whose minimum
    // is above that enters no bucket.
    const std::size_t hi = std::min(row.pattern.maxLength(), kMaxToken);
    if ((row.flags & kTrack) != 0) {
      for (std::size_t len = lo; len <= hi; ++len)
        buckets_[kTrackToken][len].push_back(static_cast<std::uint16_t>(index));
      continue;
    }
    // The kind follows from the characters the pattern accepts first.
    const char* text = shapeTable()[index].pattern;
    // This is a character of the notation, not of a token: "\d{9}" begins with a backslash, so it
    // takes the last branch and is filed under both kinds.
    const char first = text[0];
    if (first == '9' || (first >= '0' && first <= '8')) {
      digitLed = true;
    } else if (first == 'A' || (first >= 'B' && first <= 'Z' && first != 'X')) {
      letterLed = true;
    } else {
      digitLed = letterLed = true;  // X, a set: both, the match decides
    }
    for (std::size_t len = lo; len <= hi; ++len) {
      if (digitLed) buckets_[kDigitLed][len].push_back(static_cast<std::uint16_t>(index));
      if (letterLed) buckets_[kLetterLed][len].push_back(static_cast<std::uint16_t>(index));
    }
  }
  // The same buckets, split by the token's separator, without the rows a token with that
  // separator can never match (and without the validators not enabled).
  const std::uint32_t separators[5] = {0, ' ', '-', '.', '/'};
  for (std::size_t kind = 0; kind < kKinds; ++kind) {
    for (std::size_t len = 0; len <= kMaxToken; ++len) {
      for (const std::uint16_t index : buckets_[kind][len]) {
        const CompiledRow& row = rows_[index];
        if ((settings_.enabled >> row.validator & 1u) == 0) continue;
        // A row without `_` is filed under no separator only. A row with `_` is filed under each
        // separator its bits name, and never under 0, since separatorBit(0) is 0.
        for (const std::uint32_t sep : separators) {
          const bool fits =
              row.pattern.usesSeparator() ? (row.separators & separatorBit(sep)) != 0 : sep == 0;
          if (fits) bySeparator_[kind][separatorClass(sep)][len].push_back(index);
        }
      }
    }
  }
  // The separator counts each row may have (bit 63: 63 or more).
  std::vector<std::uint64_t> counts(rows_.size(), 0);
  for (std::size_t index = 0; index < rows_.size(); ++index) {
    for (std::size_t count = 0; count <= kMaxToken; ++count) {
      if (rows_[index].pattern.mayHaveSeparators(count)) {
        // Counts from 63 up share the top bit; Scanner::mayHaveSeparators() clamps its count the
        // same way.
        counts[index] |= std::uint64_t{1} << std::min<std::size_t>(count, 63);
      }
    }
  }
  for (std::size_t sep = 0; sep < 5; ++sep) {
    for (std::size_t len = 0; len <= kMaxToken; ++len) {
      for (const std::uint16_t index : bySeparator_[kDigitLed][sep][len]) {
        for (std::uint32_t d = 0; d < 10; ++d) {
          if (!rows_[index].pattern.mayStartWith('0' + d)) continue;
          byFirstDigit_[sep][len][d].push_back(index);
          separatorCounts_[sep][len][d] |= counts[index];
        }
      }
    }
  }
  // Plans of the tokens of digits only: a row whose shape takes no such token of the length is
  // left out; a row that is not simple makes the general match necessary for the whole bucket.
  std::uint16_t masks[kMaxToken];
  // Length 0 has no first digit, so its plans keep usable false.
  for (std::size_t len = 1; len <= kMaxToken; ++len) {
    for (std::uint32_t d = 0; d < 10; ++d) {
      DigitPlan& plan = digitPlans_[len][d];
      // An empty bucket stays usable: its plan has no rows, which says that no such token fits.
      plan.usable = true;
      for (const std::uint16_t index : byFirstDigit_[0][len][d]) {
        const Pattern& pattern = rows_[index].pattern;
        if (!pattern.simple()) {
          plan.usable = false;
          break;
        }
        if (!pattern.digitMasks(len, masks) || (masks[0] >> d & 1u) == 0) continue;
        // `first` is taken before the row's checks are appended, so they lie together from there
        // on. The cast to 16 bits relies on the size test after the loops.
        DigitPlanRow planned{index, static_cast<std::uint16_t>(digitChecks_.size()), 0,
                             static_cast<std::uint8_t>(rows_[index].validator),
                             (rows_[index].flags & kNeedsContext) != 0};
        for (std::size_t k = 1; k < len; ++k) {
          // 0x3FF has the bits of all ten digits, so the place needs no test. "[1-9]\d{8}" at
          // length 9 gives 0x3FE for place 0, settled by d, and 0x3FF for the other eight: a row
          // without checks.
          if (masks[k] == 0x3FF) continue;
          if (planned.count == 0xFF) throw std::logic_error("too many digit checks in a shape");
          digitChecks_.push_back(DigitCheck{static_cast<std::uint8_t>(k), masks[k]});
          ++planned.count;
        }
        plan.rows.push_back(planned);
      }
      if (!plan.usable) plan.rows.clear();
      std::uint64_t any = 0;  // validators with a row so far
      // Say one validator has the rows r1 (no context needed), r2 (context, no checks) and r3. r1
      // goes to `others`, r2 sets the bit in `always`, and r3 is skipped. `opens` stays false
      // because r1 came first; with r2 in front it would be set, and neither r1 nor r3 would be
      // kept.
      for (const DigitPlanRow& row : plan.rows) {
        const std::uint64_t bit = std::uint64_t{1} << row.validator;
        if ((plan.always & bit) != 0) continue;
        if (row.needsContext && row.count == 0) {
          if ((any & bit) == 0) plan.opens = true;
          plan.always |= bit;
        } else {
          plan.others.push_back(row);
        }
        any |= bit;
      }
    }
  }
  if (digitChecks_.size() > 0xFFFF) throw std::logic_error("too many digit checks");
  // The entries are views, not copies, so the strings must outlive the scanner.
  for (const char* e : exampleNumbers()) examples_.emplace_back(e);
  // isExample() searches by halving and needs this order.
  std::sort(examples_.begin(), examples_.end());
}

bool Scanner::isExample(std::string_view normalised) const noexcept {
  return std::binary_search(examples_.begin(), examples_.end(), normalised);
}

// The index is not checked: it must be a registration index, such as CompiledRow::validator.
IRegExValidator& Scanner::validator(std::int32_t index) const noexcept {
  return registrationTable()[static_cast<std::size_t>(index)].object();
}

const char* Scanner::alias(std::int32_t index) const noexcept {
  return registrationTable()[static_cast<std::size_t>(index)].alias;
}

std::int32_t Scanner::scan(const unsigned char* text, std::size_t length, std::uint64_t base,
                           bool final, EngineState& state, matchproof_on_finding onFinding,
                           void* user) const {
  // The level becomes a template argument, so the engine is compiled for each level rather than
  // testing it as it runs. An engine lives for one call; what the next piece needs is carried in
  // `state`.
  return withSimdLevel(settings_.simd, [&]<SimdLevel level>() {
    return Engine<unsigned char, level>(*this, state, text, length, base, final, onFinding, user)
        .run();
  });
}

std::int32_t Scanner::scan(const char16_t* text, std::size_t length, std::uint64_t base, bool final,
                           EngineState& state, matchproof_on_finding onFinding, void* user) const {
  return withSimdLevel(settings_.simd, [&]<SimdLevel level>() {
    return Engine<char16_t, level>(*this, state, text, length, base, final, onFinding, user).run();
  });
}

}  // namespace matchproof::scan
