// SPDX-License-Identifier: Apache-2.0
#include "cli/scan_flows.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "cli/fingerprint.h"
#include "cli/input_source.h"
#include "cli/resolve.h"
#include "cli/scan_engine.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace matchproof::cli {
namespace {

// Gives the scan command its redaction, custom rules, baselines and allow-lists. Options are bound
// to fields first; after parsing, prepare() checks their combinations, loads the rules and the
// policy, and numbers the rules after the built-in validators, so that one index serves names and
// masks alike. Reporting and redaction then share the same rule search and the same keep()
// decision. Redaction walks the inputs, hands them to a pool of workers that scan, filter and
// rewrite one file at a time, and prints their notes in input order. It ends in finish(), which
// closes the policy and gives the exit status.
constexpr int kError = 2;

// Standard output is flushed first, so that where both streams go to one terminal the message
// comes after the output written before it. redactFile() does not call this: it leaves its
// messages in the outcome, to be printed in input order.
void complain(const std::string& message) {
  std::fflush(stdout);
  std::cerr << "matchproof scan: " << message << '\n';
}

// In redactFile() a UTF-16 reading of utf8 means that the text has no UTF-16 reading at all.
enum class Encoding { utf8, utf16le, utf16be };

// UTF-8 of 16-bit text; a lone surrogate becomes U+FFFD. With `unitAt`, records for each byte
// written the index of the code unit it came from (and one more entry for the end).
std::string utf16ToUtf8(std::u16string_view units, std::vector<std::uint32_t>* unitAt) {
  std::string out;
  out.reserve(units.size());
  // The bytes of one character share the index of its first unit. U+1F600 (two units, four bytes)
  // followed by "a" gives the entries 0, 0, 0, 0, 2, and then 3 for the end.
  auto put = [&](char c, std::size_t unit) {
    out.push_back(c);
    if (unitAt != nullptr) unitAt->push_back(static_cast<std::uint32_t>(unit));
  };
  for (std::size_t i = 0; i < units.size(); ++i) {
    const std::size_t first = i;
    std::uint32_t c = units[i];
    // The length is tested before the next unit is read, so a high surrogate at the very end
    // counts as a lone one.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] < 0xE000) {
      // For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of i passes
      // over the low surrogate, which would otherwise be taken for a lone one.
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      put(static_cast<char>(c), first);
    } else if (c < 0x800) {
      put(static_cast<char>(0xC0 | (c >> 6)), first);
      put(static_cast<char>(0x80 | (c & 0x3F)), first);
    } else if (c < 0x10000) {
      put(static_cast<char>(0xE0 | (c >> 12)), first);
      put(static_cast<char>(0x80 | ((c >> 6) & 0x3F)), first);
      put(static_cast<char>(0x80 | (c & 0x3F)), first);
    } else {
      put(static_cast<char>(0xF0 | (c >> 18)), first);
      put(static_cast<char>(0x80 | ((c >> 12) & 0x3F)), first);
      put(static_cast<char>(0x80 | ((c >> 6) & 0x3F)), first);
      put(static_cast<char>(0x80 | (c & 0x3F)), first);
    }
  }
  // The end entry lets a match that reaches the end of the text look up its end position like any
  // other.
  if (unitAt != nullptr) unitAt->push_back(static_cast<std::uint32_t>(units.size()));
  return out;
}

// An odd last byte is left out by the division. The bytes go through unsigned char so that values
// from 0x80 up are not sign-extended into the other half: 41 00 is 0x0041 as little-endian and
// 0x4100 as big-endian.
std::u16string decodeUnits(std::string_view bytes, bool little) {
  std::u16string units(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    const auto a = static_cast<unsigned char>(bytes[2 * i]);
    const auto b = static_cast<unsigned char>(bytes[2 * i + 1]);
    units[i] = static_cast<char16_t>(little ? (b << 8 | a) : (a << 8 | b));
  }
  return units;
}

// Replacements are ASCII, apart from what a mask keeps of a value; both come back as UTF-8.
std::string encodeUtf16(std::string_view utf8, bool little) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    std::uint32_t c = lead;
    std::size_t n = 1;
    // The lead byte gives the length and the top bits, and the loop below adds six bits for each
    // further byte. E2 82 AC starts as 0x2, then becomes 0x82, then 0x20AC.
    if (lead >= 0xF0) {
      n = 4;
      c = lead & 0x07u;
    } else if (lead >= 0xE0) {
      n = 3;
      c = lead & 0x0Fu;
    } else if (lead >= 0xC0) {
      n = 2;
      c = lead & 0x1Fu;
    }
    // A sequence that would run past the end becomes U+FFFD and uses up its lead byte alone, so
    // nothing is read beyond the text and the loop still moves on.
    if (i + n > utf8.size()) {
      n = 1;
      c = 0xFFFD;
    } else {
      for (std::size_t k = 1; k < n; ++k) {
        c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
      }
    }
    i += n;
    auto unit = [&](std::uint32_t u) {
      const char hi = static_cast<char>(u >> 8);
      const char lo = static_cast<char>(u & 0xFF);
      out.push_back(little ? lo : hi);
      out.push_back(little ? hi : lo);
    };
    // The reverse of the pairing in utf16ToUtf8(): 0x1F600 less 0x10000 is 0xF600, whose upper
    // bits give D83D and whose lower ten give DE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      unit(0xD800 + (c >> 10));
      unit(0xDC00 + (c & 0x3FF));
    } else {
      unit(c);
    }
  }
  return out;
}

// What the scanner's untyped user pointer refers to. It holds a pointer to the vector, not the
// vector, so redactFile() can empty the vector between pieces and go on using the same object.
struct Collected {
  std::vector<ExtraFinding>* out;
};

// Takes the scanner's findings unfiltered. Their offsets count from the start of the text given to
// the scanner, in bytes or in UTF-16 units; redactFile() turns them into file positions and
// applies keep() afterwards.
int32_t collect(void* user, const matchproof_finding* f) {
  auto* c = static_cast<Collected*>(user);
  c->out->push_back(
      {f->offset, f->length, f->validator, f->confidence, f->score, f->flags, f->context});
  return 0;
}

}  // namespace

// The options are bound to the fields by reference, so this object must stay where it is until the
// command line has been parsed. Which options go together is not checked here but in prepare().
void ScanFlows::addOptions(CLI::App& command) {
  command.add_flag("--redact", redact_,
                   "Write the input with every finding replaced (see --redact-style), instead "
                   "of reporting: to standard output for one input, or with --output or "
                   "--in-place");
  // prepare() uses the result of parseRedactStyle() without testing it, so a word added to this
  // list must be known there too.
  command
      .add_option("--redact-style", redactStyle_,
                  "With --redact: mask (format-preserving, as the reported values), label "
                  "([IBAN]) or hash (a keyed hash, the same for the same number; needs "
                  "--key-file)")
      ->check(CLI::IsMember({"mask", "label", "hash"}))
      ->capture_default_str();
  command
      .add_option("--output", outputDir_,
                  "With --redact: write a redacted copy of each input file under DIR, in "
                  "the same relative layout")
      ->type_name("DIR");
  command.add_flag("--in-place", inPlace_,
                   "With --redact: replace each input that has findings by its redacted copy "
                   "(through a temporary file and a rename); a file that changes meanwhile is "
                   "left as it was, and only the user's own writable files are replaced");
  command.add_flag("--force", force_,
                   "With --in-place: also replace files that belong to another user or are "
                   "read-only (by their mode bits, for root too)");
  command
      .add_option("--baseline", policyOptions_.baselineFile,
                  "Do not report findings whose fingerprints are in FILE (see "
                  "--write-baseline)")
      ->type_name("FILE");
  command
      .add_option("--write-baseline", policyOptions_.writeBaselineFile,
                  "Write the fingerprints of the current findings to FILE (JSON, sorted, no "
                  "values), to accept them")
      ->type_name("FILE");
  // With allow_extra_args(false) one --allow takes one value. Otherwise a vector option would also
  // swallow the paths that follow it on the command line. The same holds for --rules.
  command
      .add_option("--allow", policyOptions_.allowFiles,
                  "An allow file (TOML: values, patterns, paths, examples) whose entries are "
                  "never reported; may be repeated")
      ->type_name("FILE")
      ->allow_extra_args(false);
  command.add_flag("--allow-examples", policyOptions_.allowExamples,
                   "Do not report the well-known sample numbers (4111 1111 1111 1111, ...)");
  command
      .add_option("--fail-on", policyOptions_.failOn,
                  "Exit with status 1 only for findings at or above this level: high, "
                  "medium, low or never")
      ->check(CLI::IsMember({"high", "medium", "low", "never"}))
      ->capture_default_str();
  command
      .add_option("--rules", rulesFiles_,
                  "A rules file (TOML) of custom patterns, found beside the built-in "
                  "validators; may be repeated")
      ->type_name("FILE")
      ->allow_extra_args(false);
}

// Call once, after parsing and before any scan; false means that the reason has been printed.
// `validators` must arrive with the built-in ones alone, in the order of the scanner's numbers,
// because findings index aliases_ and maskValidator_ by that number. The rules are appended to it,
// and their numbers to `rules`.
bool ScanFlows::prepare(const std::string& keyFile, std::int32_t minConfidence,
                        std::vector<ValidatorIdentity>& validators,
                        std::vector<std::int32_t>& rules) {
  minConfidence_ = minConfidence;
  // Contradictory options are refused before any file is loaded or any output directory opened.
  if (!redact_ && (!outputDir_.empty() || inPlace_)) {
    complain(std::string(inPlace_ ? "--in-place" : "--output") + " needs --redact");
    return false;
  }
  if (force_ && !inPlace_) {
    complain("--force needs --in-place");
    return false;
  }
  if (!outputDir_.empty() && inPlace_) {
    complain("--output and --in-place exclude each other");
    return false;
  }
  for (const std::string& file : rulesFiles_) {
    std::string error;
    if (!rules_.load(file, error)) {
      complain(error);
      return false;
    }
  }
  policyOptions_.keyFile = keyFile;
  std::string error;
  std::string warning;
  if (!policy_.load(policyOptions_, error, warning)) {
    complain(error);
    return false;
  }
  if (!warning.empty()) complain("warning: " + warning);

  // The number of the first rule. With 40 built-in validators, rule 0 is reported as validator 40
  // and rule 2 as 42; addRuleFindings() does the same sum.
  ruleBase_ = static_cast<std::int32_t>(validators.size());
  for (const ValidatorIdentity& identity : validators) {
    aliases_.push_back(identity.alias);
    maskValidator_.push_back(static_cast<std::int32_t>(aliases_.size() - 1));
  }
  for (const Rule& rule : rules_.rules()) {
    // The number is taken before the rule is appended, so it is the index that the rule is about
    // to get.
    rules.push_back(static_cast<std::int32_t>(validators.size()));
    validators.push_back({rule.name, rule.description.empty() ? rule.name : rule.description, ""});
    aliases_.push_back(rule.name);
    // A rule confirmed by a built-in validator masks as that validator does.
    std::int32_t mask = -1;
    // The search stops at ruleBase_, so that it matches built-in validators and not an earlier
    // rule that happens to have the same name. Without a match the entry stays -1, which is no
    // validator's index.
    for (std::int32_t i = 0; rule.validator != nullptr && i < ruleBase_; ++i) {
      if (aliases_[static_cast<std::size_t>(i)] == rule.validator->alias) mask = i;
    }
    maskValidator_.push_back(mask);
  }

  if (redact_) {
    const auto style = parseRedactStyle(redactStyle_);
    std::string key;
    if (style == RedactStyle::kHash) {
      const char* named = std::getenv("MATCHPROOF_FINGERPRINT_KEY_FILE");
      // An environment variable that is set but empty counts as not set. Without a key named in
      // either place, the run stops here rather than make tokens without a secret.
      if (keyFile.empty() && (named == nullptr || *named == 0)) {
        complain(
            "--redact-style hash needs --key-file FILE: a secret of at least 16 bytes (for "
            "example 32 random bytes); the same key gives the same tokens");
        return false;
      }
      const auto loaded = loadFingerprintKey(keyFile, error, warning);
      if (!loaded) {
        complain(error);
        return false;
      }
      key = loaded->bytes;
    }
    redactor_ =
        std::make_unique<Redactor>(*style, key, [](std::int32_t validator, std::string_view value) {
          // Three bytes for each byte of the value and 16 more: a 16-byte value gets room for 64.
          // If the library reports a failure or a length beyond the buffer, the value goes through
          // genericMask() instead of being passed on as found.
          std::string masked(value.size() * 3 + 16, '\0');
          std::size_t written = 0;
          if (matchproof_mask(validator, value.data(), value.size(), masked.data(), masked.size(),
                              &written) == MATCHPROOF_SCAN_OK &&
              written <= masked.size()) {
            masked.resize(written);
            return masked;
          }
          return genericMask(value);
        });
    // Opened now so that an unusable directory ends the run before any input is read.
    if (!outputDir_.empty()) {
      output_ = OutputTree::open(pathFromUtf8(outputDir_), error);
      if (!output_) {
        complain(error);
        return false;
      }
    }
  }
  return true;
}

void ScanFlows::addRuleFindings(std::string_view text, std::vector<ExtraFinding>& out) const {
  addRuleFindings(text, 0, 0, text.size(), out);
}

// `text` may hold context on both sides; [begin, end) is the part whose matches are wanted, and
// `base` is where the text starts in the file. The offsets put out count from the start of `text`,
// like those of collect(), so that both kinds can be sorted and filtered together.
void ScanFlows::addRuleFindings(std::string_view text, std::uint64_t base, std::size_t begin,
                                std::size_t end, std::vector<ExtraFinding>& out) const {
  if (rules_.empty()) return;
  std::vector<RuleFinding> found;
  rules_.scan(text, base, begin, end, minConfidence_, found);
  for (const RuleFinding& f : found) {
    out.push_back({f.offset, f.length, ruleBase_ + static_cast<std::int32_t>(f.rule), f.confidence,
                   f.score, f.context != nullptr ? MATCHPROOF_FINDING_CONTEXT : 0u,
                   f.context != nullptr ? f.context->c_str() : nullptr});
  }
}

// The rules run on UTF-8, so the text is converted and the matches are mapped back to units. In
// "é1234" the digits start at byte 2 and end at byte 6, which unitAt turns into units 1 and 5:
// offset 1, length 4.
void ScanFlows::addRuleFindings(std::u16string_view text, std::vector<ExtraFinding>& out) const {
  if (rules_.empty()) return;
  std::vector<std::uint32_t> unitAt;
  const std::string utf8 = utf16ToUtf8(text, &unitAt);
  // The vector may already hold the scanner's findings, which are in units; the conversion below
  // must touch only what is added from here on.
  const std::size_t first = out.size();
  addRuleFindings(std::string_view(utf8), out);
  for (std::size_t i = first; i < out.size(); ++i) {
    const std::uint32_t start = unitAt[static_cast<std::size_t>(out[i].offset)];
    // Read before the offset is overwritten, since the end is found from the old byte offset.
    const std::uint32_t end = unitAt[static_cast<std::size_t>(out[i].offset) + out[i].length];
    out[i].offset = start;
    out[i].length = end - start;
  }
}

// Both keep() overloads meet here, so that a finding is judged by the same policy whatever its
// encoding. A number outside the table is passed on as "?" instead of being used as an index.
bool ScanFlows::keepAlias(std::string_view path, std::int32_t validator, std::string_view value,
                          std::uint32_t flags, bool markedLine) {
  const std::string_view alias =
      validator >= 0 && static_cast<std::size_t>(validator) < aliases_.size()
          ? std::string_view(aliases_[static_cast<std::size_t>(validator)])
          : std::string_view("?");
  return policy_.keep(path, alias, value, flags, markedLine);
}

// `at` counts from the start of `text`, not of the file: it serves to find the line that may carry
// an allow marker.
bool ScanFlows::keep(std::string_view path, const FindingRecord& record, std::string_view text,
                     std::uint64_t at) {
  return keepAlias(path, record.validator, record.value, record.flags,
                   lineHasAllowMarker(text, at, record.length));
}

// The length comes separately, in units, because the record's value is UTF-8 and its byte count
// would not fit positions in this text.
bool ScanFlows::keep(std::string_view path, const FindingRecord& record, std::u16string_view text,
                     std::uint64_t at, std::uint32_t units) {
  return keepAlias(path, record.validator, record.value, record.flags,
                   lineHasAllowMarker(text, at, units));
}

// Call after the last keep(). A policy that cannot be finished turns the run into an error, but
// the summary and the warnings about rules are still printed.
int ScanFlows::finish(std::int32_t highestReported, bool errors) {
  std::string error;
  if (!policy_.finish(error)) {
    complain(error);
    errors = true;
  }
  const std::string summary = policy_.summary();
  if (!summary.empty()) complain(summary);
  for (std::size_t i = 0; i < rules_.rules().size(); ++i) {
    const std::uint64_t count = rules_.overLong(i);
    if (count == 0) continue;
    const Rule& rule = rules_.rules()[i];
    complain("warning: rule '" + rule.name + "': " + std::to_string(count) +
             (count == 1 ? " match was" : " matches were") + " longer than its max_length (" +
             std::to_string(rule.maxLength) +
             " bytes) and may be cut short, and longer ones missed; a larger max_length in its "
             "rules file finds them whole");
  }
  return policy_.exitStatus(highestReported, errors);
}

// Reads, scans and rewrites one input, and may run on several threads at once. Messages and
// results go to `outcome` alone. The write comes last, so whatever fails before it leaves both the
// input and the output untouched.
void ScanFlows::redactFile(const matchproof_scanner* scanner, const InputFile& input, bool toStdout,
                           bool binary, FileOutcome& outcome) {
  std::string bytes;
  std::string out;
  std::vector<ExtraFinding> found;
  std::vector<RedactSpan> spans;
  const std::string& shown = input.display;
  if (input.standardInput && !toStdout) {
    outcome.messages.push_back(
        "standard input has no file to write: --output and --in-place need paths");
    outcome.failed = true;
    return;
  }
  // Opened as the scan opens it: a named pipe or device swapped in since the walk is refused,
  // and a file is read only as far as its size when opened (or a little past its size when
  // listed). A file that came up short or grew past that limit is not passed on as redacted.
  std::string error;
  InputSource source;
  if (!source.open(input, error)) {
    outcome.messages.push_back(shown + ": " + error);
    outcome.failed = true;
    return;
  }
  error = readWhole(source, input, bytes);
  if (!error.empty()) {
    outcome.messages.push_back(shown + ": " + error + (source.failed() ? "" : "; not redacted"));
    outcome.failed = true;
    return;
  }
  // Read as the scan reads it (the scanner library's sniff): a text may have a UTF-8 and a
  // UTF-16 reading, and each that it has is scanned.
  std::size_t bom = 0;
  // A negative result of the sniff becomes 0, that is no reading at all, and the file is then
  // refused below instead of being written out unscanned.
  const auto sniffed = static_cast<std::uint32_t>(std::max<std::int32_t>(
      0, matchproof_scan_sniff(bytes.empty() ? "" : bytes.data(),
                               std::min<std::size_t>(bytes.size(), MATCHPROOF_SNIFF_BYTES), &bom)));
  // --binary lifts the refusal of binary content and nothing more: the sniff must still have found
  // a UTF-8 reading.
  const bool readUtf8 =
      (sniffed & MATCHPROOF_TEXT_UTF8) != 0 && (binary || (sniffed & MATCHPROOF_TEXT_BINARY) == 0);
  const Encoding utf16 = (sniffed & MATCHPROOF_TEXT_UTF16LE) != 0   ? Encoding::utf16le
                         : (sniffed & MATCHPROOF_TEXT_UTF16BE) != 0 ? Encoding::utf16be
                                                                    : Encoding::utf8;
  if (!readUtf8 && utf16 == Encoding::utf8) {
    // Never pass on a file that was not scanned as if it were redacted.
    outcome.messages.push_back(shown +
                               ": a binary file, not redacted (--binary redacts it as text)");
    outcome.failed = true;
    return;
  }

  found.clear();
  spans.clear();
  Collected collected{&found};
  FindingRecord record;
  std::int32_t status = MATCHPROOF_SCAN_OK;
  std::vector<RedactSpan> spans16;
  if (utf16 != Encoding::utf8) {
    const bool little = utf16 == Encoding::utf16le;
    // The two bytes left out are the byte-order mark. The scanner's offsets therefore start after
    // it, which the span positions below make up for.
    const std::u16string units = decodeUnits(std::string_view(bytes).substr(2), little);
    status =
        matchproof_scan_utf16(scanner, reinterpret_cast<const matchproof_scan_char*>(units.data()),
                              units.size(), collect, &collected);
    addRuleFindings(std::u16string_view(units), found);
    for (const ExtraFinding& f : found) {
      record.validator = f.validator;
      record.flags = f.flags;
      record.value = utf16ToUtf8(
          std::u16string_view(units).substr(static_cast<std::size_t>(f.offset), f.length), nullptr);
      if (!keep(shown, record, std::u16string_view(units), f.offset, f.length)) continue;
      // From units after the mark to bytes of the file: a finding at unit 5 with 16 units becomes
      // byte 12 with 32 bytes.
      spans16.push_back({2 + 2 * f.offset, 2 * f.length,
                         maskValidator_[static_cast<std::size_t>(f.validator)],
                         aliases_[static_cast<std::size_t>(f.validator)]});
      outcome.highest = std::max(outcome.highest, f.confidence);
    }
  }
  if (readUtf8 && status >= 0) {
    // In the pieces that the report cuts a file into (see ScanSettings), each scanned with its
    // overlaps and keeping the findings that start in it, so that --redact replaces exactly
    // what the same scan reports, whatever the scanner's findings depend on around them.
    const std::string_view all(bytes);
    const std::size_t size = all.size();
    // Rounded up: 5 MiB in pieces of 2 MiB makes 3. An empty file still gets one piece, which the
    // loop then skips as having no bytes of its own.
    const std::size_t pieces = std::max<std::size_t>(1, (size + pieceSize_ - 1) / pieceSize_);
    std::size_t nextStart = 0;
    for (std::size_t k = 0; k < pieces && status >= 0; ++k) {
      // Cut where the report cuts (at a newline, or in a long line between two bytes that are
      // neither letters nor digits).
      const std::size_t ownStart = nextStart;
      // A cut can lie past the next nominal end when pieces are small. With pieces of 10 bytes and
      // the first newline at byte 35, the first piece ends at 36 and so do the next two, which are
      // then empty and skipped. The lower bound keeps a piece from ending before it starts.
      const std::size_t ownEnd =
          k + 1 == pieces
              ? size
              : std::max<std::size_t>(ownStart, cutNear(all.data(), size, (k + 1) * pieceSize_));
      nextStart = ownEnd;
      if (ownStart >= ownEnd) continue;
      // Compared before subtracting, because the unsigned difference would wrap near the start of
      // the file. A piece that starts at 2097152 with an overlap of 4096 is read from 2093056.
      const std::size_t from = ownStart > overlap_ ? ownStart - overlap_ : 0;
      const std::size_t to = std::min(size, ownEnd + overlap_);
      const std::string_view text = all.substr(from, to - from);
      // Offsets are relative to the current piece, so those of the last one must go, and so must
      // any left from the UTF-16 reading.
      found.clear();
      status = scanUtf8Piece(scanner, all.substr(0, kFileStartBytes), text.data(), text.size(),
                             from, collect, &collected);
      addRuleFindings(text, from, ownStart - from, ownEnd - from, found);
      // Rule findings were appended after the scanner's; the stable sort keeps the scanner's first
      // where two start at the same offset.
      std::stable_sort(
          found.begin(), found.end(),
          [](const ExtraFinding& a, const ExtraFinding& b) { return a.offset < b.offset; });
      for (const ExtraFinding& f : found) {
        const std::uint64_t at = from + f.offset;
        // A finding belongs to the piece in which it starts, so one seen again in an overlap is
        // not replaced twice. For a piece [100, 200), a finding at 100 is kept and one at 200 is
        // left to the next piece. One that starts inside the byte-order mark is dropped.
        if (at < ownStart || at >= ownEnd || at < bom) continue;
        record.validator = f.validator;
        record.flags = f.flags;
        record.length = f.length;
        record.value.assign(text.substr(static_cast<std::size_t>(f.offset), f.length));
        if (!keep(shown, record, text, f.offset)) continue;
        spans.push_back({at, f.length, maskValidator_[static_cast<std::size_t>(f.validator)],
                         aliases_[static_cast<std::size_t>(f.validator)]});
        outcome.highest = std::max(outcome.highest, f.confidence);
      }
    }
  }
  // Covers both readings. What was found before the failure is thrown away, since a text scanned
  // in part must not be written as redacted.
  if (status < 0) {
    outcome.messages.push_back(
        shown + (status == MATCHPROOF_SCAN_E_NO_MEMORY
                     ? std::string(": out of memory; not redacted")
                     : ": the scanner failed (result " + std::to_string(status) + ")"));
    outcome.failed = true;
    return;
  }
  // A text with two readings is written in the one that has findings; when both have, no
  // output could be called redacted in both: the file is refused.
  if (!spans.empty() && !spans16.empty()) {
    outcome.messages.push_back(
        shown +
        ": reads as UTF-16 and as UTF-8 text (a byte-order mark before text that is not "
        "plainly UTF-16) with findings in both; not redacted");
    outcome.failed = true;
    return;
  }
  // A text without findings in either reading is taken as UTF-8 where it can be, otherwise as
  // UTF-16. After the next line `spans` holds the findings of the chosen reading, which the write
  // and the counts below rely on.
  const Encoding encoding = spans16.empty() && readUtf8 ? Encoding::utf8 : utf16;
  if (encoding != Encoding::utf8) spans = std::move(spans16);

  out.clear();
  if (encoding == Encoding::utf8) {
    redactor_->redact(bytes, spans, out);
  } else {
    const bool little = encoding == Encoding::utf16le;
    // Lets the redactor work on values as UTF-8 and put the replacements back in the byte order of
    // the file.
    const TextCodec codec{
        [little](std::string_view raw) { return utf16ToUtf8(decodeUnits(raw, little), nullptr); },
        [little](std::string_view utf8) { return encodeUtf16(utf8, little); }};
    redactor_->redact(bytes, spans, out, &codec);
  }

  bool written = true;
  if (toStdout) {
#if defined(_WIN32)
    // In text mode Windows would write each line feed as CR LF and so change bytes outside the
    // findings.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    // The flush is part of the test, because a full disk or a closed pipe may show only when the
    // buffer is written out.
    written =
        std::fwrite(out.data(), 1, out.size(), stdout) == out.size() && std::fflush(stdout) == 0;
    if (!written) error = std::string("cannot write the output: ") + std::strerror(errno);
  } else if (inPlace_) {
    // A file without findings stays as it is, its time stamps included.
    std::string warning;
    ReplaceChecks checks;
    checks.asRead = source.regular() ? &source.identity() : nullptr;
    checks.ownedAndWritable = !force_;
    if (!spans.empty()) written = replaceFile(input.path, out, error, &warning, checks);
    if (!warning.empty()) outcome.messages.push_back("warning: " + warning);
  } else {
    // Unlike --in-place, this writes files without findings as well, so that the output directory
    // has a copy of them too.
    const auto relative = layoutPath(input.path, error);
    written = relative && output_->write(*relative, input.path, out, error);
  }
  if (!written) {
    outcome.messages.push_back(shown + ": " + error);
    outcome.failed = true;
    return;
  }
  // Reached only after a successful write or when none was needed; a failed file adds nothing to
  // the totals.
  outcome.findings = spans.size();
  outcome.redacted = !spans.empty();
}

// Needs a successful prepare() with --redact, which builds the redactor. The inputs are listed in
// full before any is redacted, so the number of inputs is known and copies written by this run are
// not walked into.
int ScanFlows::runRedaction(const matchproof_scanner* scanner,
                            const std::vector<std::string>& paths, const WalkOptions& walk,
                            bool binary, unsigned threads, std::size_t pieceSize,
                            std::size_t overlap) {
  // A size of 0 would be a division by zero in redactFile().
  pieceSize_ = std::max<std::size_t>(1, pieceSize);
  // The report widens its overlap for the rules the same way (Engine::overlap_).
  overlap_ = std::max(overlap, rules_.reach());
  bool errors = false;
  std::vector<InputFile> inputs;
  std::uint64_t ownOutput = 0;
  walkInputs(
      paths, walk,
      [&](InputFile&& input) {
        // A walk over the output directory's parent must not redact the last run's copies;
        // an input whose copy would be itself is left to the write, which refuses it.
        if (output_ && !input.standardInput && output_->contains(input.path)) {
          std::string ignored;
          const auto relative = layoutPath(input.path, ignored);
          std::error_code code;
          // An input in the output directory is skipped if it has no place in the layout, or if
          // its copy would be a different file or does not exist yet; in the last case
          // equivalent() gives false.
          if (!relative ||
              !std::filesystem::equivalent(output_->root() / *relative, input.path, code)) {
            ++ownOutput;
            return true;
          }
        }
        inputs.push_back(std::move(input));
        return true;
      },
      [&](const std::string& path, const std::string& message) {
        complain(path + ": " + message);
        errors = true;
      });
  if (ownOutput > 0) {
    complain("skipped " + std::to_string(ownOutput) + " file" + (ownOutput == 1 ? "" : "s") +
             " inside the output directory " + outputDir_);
  }
  const bool toStdout = !output_ && !inPlace_;
  if (toStdout && inputs.size() > 1) {
    complain("--redact writes one input to standard output; " + std::to_string(inputs.size()) +
             " inputs need --output DIR or --in-place");
    return kError;
  }

  // Files are redacted by a pool of workers; their notes go out in input order as soon as
  // all before them are done.
  std::vector<FileOutcome> outcomes(inputs.size());
  std::atomic<std::size_t> next{0};
  // Guards the print position, the done marks and the bytes in flight, and keeps the notes of two
  // files from mixing.
  std::mutex printing;
  std::size_t printed = 0;
  // Each file is held in memory twice (as read and as redacted): workers take large files one
  // at a time rather than all at once, within a budget of bytes in flight.
  constexpr std::uint64_t kBudget = std::uint64_t{512} << 20;
  std::uint64_t inFlight = 0;
  std::condition_variable budgetFreed;
  auto work = [&] {
    for (;;) {
      const std::size_t i = next.fetch_add(1);
      if (i >= inputs.size()) return;
      // Inputs that are not regular files have no size known beforehand and count as 0 towards the
      // budget.
      const std::uint64_t size = inputs[i].regular ? inputs[i].size : 0;
      {
        std::unique_lock lock(printing);
        // Two files of 300 MiB do not run together, since 600 is over 512. One of 600 MiB would
        // never fit, so it may start once nothing else is counted; without that case its worker
        // would wait for ever.
        budgetFreed.wait(lock, [&] { return inFlight == 0 || inFlight + size <= kBudget; });
        inFlight += size;
      }
      // A file that does not fit in memory is left as it was and counted as an error; the
      // others go on (they may be smaller). Nothing escapes the thread.
      try {
        redactFile(scanner, inputs[i], toStdout, binary, outcomes[i]);
      } catch (...) {
        FileOutcome& outcome = outcomes[i];
        outcome.failed = true;
        outcome.findings = 0;
        outcome.redacted = false;
        try {
          try {
            // Throws the caught exception again to sort it by type. The outer try is for the
            // message itself, whose string may also fail to be allocated; an exception that left
            // the thread would end the program.
            throw;
          } catch (const std::bad_alloc&) {
            outcome.messages.push_back(inputs[i].display + ": out of memory; not redacted");
          } catch (const std::exception& error) {
            outcome.messages.push_back(inputs[i].display + ": " + error.what() + "; not redacted");
          } catch (...) {
            outcome.messages.push_back(inputs[i].display + ": an unknown error; not redacted");
          }
        } catch (...) {
          // No room even for the message: the file still counts as failed.
        }
      }
      std::lock_guard lock(printing);
      // Reached after a failure too, since the exceptions end above; otherwise the bytes would
      // stay counted and waiting workers might not wake.
      inFlight -= size;
      budgetFreed.notify_all();
      outcomes[i].done = true;
      // If file 1 is done before file 0, nothing is printed yet; when file 0 is done, the notes of
      // both go out, 0 first.
      while (printed < outcomes.size() && outcomes[printed].done) {
        for (const std::string& message : outcomes[printed].messages) complain(message);
        ++printed;
      }
    }
  };
  std::vector<std::thread> pool;
  // No more workers than inputs, and a thread count of 0 is taken as 1. Without inputs no thread
  // is started and the calling thread's work() returns at once.
  const std::size_t workers = std::min<std::size_t>(std::max(1u, threads), inputs.size());
  // The calling thread is a worker too: threads that cannot be started leave the work to
  // those that were.
  std::string threadError;
  try {
    // With the room reserved, adding a thread does not move those already running, and a failure
    // to start one leaves the earlier ones in the pool to be joined.
    pool.reserve(workers);
    for (std::size_t i = 1; i < workers; ++i) pool.emplace_back(work);
  } catch (const std::system_error& error) {
    threadError = error.code().message();
  } catch (const std::bad_alloc&) {
    threadError = std::make_error_code(std::errc::not_enough_memory).message();
  }
  if (!threadError.empty()) {
    complain("warning: could start only " + std::to_string(pool.size() + 1) + " of " +
             std::to_string(workers) + " worker threads, the main one included (" + threadError +
             "); redacting with those");
  }
  work();
  // The workers use this function's locals by reference, and the totals below read the outcomes
  // without the lock, so all of them must have ended first.
  for (std::thread& thread : pool) thread.join();

  std::int32_t highest = 0;
  std::uint64_t redactedFiles = 0;
  std::uint64_t redactedFindings = 0;
  for (const FileOutcome& outcome : outcomes) {
    highest = std::max(highest, outcome.highest);
    errors = errors || outcome.failed;
    // A failed file has already counted towards the highest confidence and the error status; it is
    // left out of the totals of what was redacted.
    if (outcome.failed) continue;
    redactedFindings += outcome.findings;
    redactedFiles += outcome.redacted ? 1 : 0;
  }
  if (!toStdout) {
    complain("redacted " + std::to_string(redactedFindings) + " finding" +
             (redactedFindings == 1 ? "" : "s") + " in " + std::to_string(redactedFiles) + " of " +
             std::to_string(inputs.size()) + " file" + (inputs.size() == 1 ? "" : "s") +
             (output_ ? " into " + outputDir_ : std::string()));
  }
  // Replaced in place, the findings are gone from the files: a successful run is status 0,
  // as a tool that fixes what it finds gives (other hard links were warned about). With
  // --output or to standard output the inputs still hold them: 1, as for a scan.
  return finish(inPlace_ ? 0 : highest, errors);
}

}  // namespace matchproof::cli
