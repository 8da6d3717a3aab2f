// SPDX-License-Identifier: Apache-2.0
#include "cli/report.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "cli/output.h"
#include "matchproof/scan.h"
#include "matchproof/version.h"

namespace matchproof::cli {
namespace {

using nlohmann::json;

// Formats scan findings as human lines, JSON Lines or SARIF, and builds the text that opens and
// closes a SARIF document. The constructor prepares the rule index and the escaped validator
// strings, and makeReportFile does the same for a file's names, so that Report::format mostly
// appends ready pieces for each finding. format leaves a gap where the line number belongs and
// records its place in an item, so its text is complete only once those numbers are inserted. For
// SARIF, header leaves the results array open, and either footer or outOfMemoryFooter has to close
// it.
void appendNumber(std::string& out, std::uint64_t value) {
  // The largest 64-bit value has 20 digits, so the conversion always fits and its error code needs
  // no check.
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

void appendScore(std::string& out, double score) {
  // JSON has no form for NaN or infinity, which to_chars would write as words.
  if (!std::isfinite(score)) score = 0;
  // Two decimals are all the precision a score carries.
  char digits[32];
  // With no precision given, to_chars writes the shortest form: 2.456 is rounded to 2.46, and 3.0
  // comes out as "3".
  const auto result = std::to_chars(digits, digits + sizeof digits, std::round(score * 100) / 100,
                                    std::chars_format::general);
  out.append(digits, result.ptr);
}

std::string jsonString(std::string_view text) {
  std::string out;
  appendJsonString(out, text);
  return out;
}

// Characters (code points) of UTF-8 text.
std::uint64_t characters(std::string_view text) {
  std::uint64_t count = 0;
  // UTF-8 continuation bytes look like 10xxxxxx; counting the other bytes counts the code points.
  // "aé" is three bytes and gives 2.
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

// The URI characters that need no escape, plus '/', which has to stay readable as the path
// separator. A ':' is not among them and gets encoded.
bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || c == '/';
}

// Encodes byte by byte, so a multi-byte character becomes one triple per byte: a space gives %20
// and "é" gives %C3%A9. The unsigned char keeps the table index from going negative for bytes from
// 0x80 up.
std::string percentEncode(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if (isUnreserved(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

// Any value other than high and medium falls to "note", as confidenceName calls it "low".
const char* sarifLevel(std::int32_t confidence) {
  switch (confidence) {
    case MATCHPROOF_CONFIDENCE_HIGH:
      return "error";
    case MATCHPROOF_CONFIDENCE_MEDIUM:
      return "warning";
    default:
      return "note";
  }
}

// Terminal colours of the human format.
constexpr const char* kReset = "\x1b[0m";
constexpr const char* kPathColor = "\x1b[35m";
constexpr const char* kPlaceColor = "\x1b[32m";
constexpr const char* kValidatorColor = "\x1b[1m";

const char* confidenceColor(std::int32_t confidence) {
  switch (confidence) {
    case MATCHPROOF_CONFIDENCE_HIGH:
      return "\x1b[1;31m";
    case MATCHPROOF_CONFIDENCE_MEDIUM:
      return "\x1b[33m";
    default:
      return "\x1b[36m";
  }
}

}  // namespace

// format puts these names between quotes without escaping them, so they must stay plain ASCII with
// no quote or backslash.
const char* confidenceName(std::int32_t confidence) {
  switch (confidence) {
    case MATCHPROOF_CONFIDENCE_HIGH:
      return "high";
    case MATCHPROOF_CONFIDENCE_MEDIUM:
      return "medium";
    default:
      return "low";
  }
}

// Most of the work is avoided for printable ASCII without quotes or backslashes, which is copied
// between quotes as it stands. Everything else goes through the JSON library.
void appendJsonString(std::string& out, std::string_view text) {
  bool plain = true;
  for (unsigned char c : text) {
    if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') {
      plain = false;
      break;
    }
  }
  if (plain) {
    out.push_back('"');
    out.append(text);
    out.push_back('"');
    return;
  }
  // The -1 keeps the result on one line and false leaves valid UTF-8 unescaped. The replace
  // handler matters because dump throws on invalid UTF-8 by default.
  out += json(std::string(text)).dump(-1, ' ', false, json::error_handler_t::replace);
}

// Prepares each form of the name once per input, so that format only has to append it for every
// finding.
ReportFile makeReportFile(const std::string& display, bool standardInput) {
  ReportFile file;
  file.display = display;
  file.displayText = escaped(display);
  file.displayJson = jsonString(display);
  if (standardInput) {
    // Standard input has no address, so the SARIF location carries a description in place of a
    // uri.
    file.uriJson = R"("description":{"text":"standard input"})";
    return file;
  }
  std::string path = display;
#if defined(_WIN32)
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  const bool absolute = path.size() >= 2 && path[1] == ':';
  if (absolute) path.insert(0, "/");
#else
  const bool absolute = !path.empty() && path[0] == '/';
#endif
  std::string uri = percentEncode(path);
  // Added after the encoding, which would have escaped the colon of the scheme. A relative path
  // gets no scheme and stays a relative reference.
  if (absolute) uri.insert(0, "file://");
  file.uriJson = "\"uri\":" + jsonString(uri);
  return file;
}

Report::Report(Options options) : options_(std::move(options)) {
  // ruleIndex_ is the inverse of options_.rules: with rules {4, 9}, entry 4 holds 0, entry 9 holds
  // 1 and the others keep -1. header writes the rules in the same order, which is what makes these
  // indexes right.
  ruleIndex_.assign(options_.validators.size(), -1);
  for (std::size_t i = 0; i < options_.rules.size(); ++i) {
    const auto validator = static_cast<std::size_t>(options_.rules[i]);
    if (validator < ruleIndex_.size()) ruleIndex_[validator] = static_cast<std::int32_t>(i);
  }
  for (const ValidatorIdentity& identity : options_.validators) {
    aliasJson_.push_back(jsonString(identity.alias));
    nameJson_.push_back(jsonString(identity.name));
    // A custom rule has no GUID.
    guidJson_.push_back(identity.guid.empty() ? "null" : jsonString(identity.guid));
  }
}

// Appends one finding and its item. The validator number is used as an index unchecked, so it must
// lie within options_.validators. Of the two texts in the record, `shown` is printed, while
// `value` serves only the SARIF end column and fingerprint. Workers that run at the same time each
// need an `out` of their own.
void Report::format(const FindingRecord& f, const ReportFile& file, FormattedFindings& out) const {
  std::string& t = out.text;
  const auto v = static_cast<std::size_t>(f.validator);
  const bool example = (f.flags & MATCHPROOF_FINDING_EXAMPLE) != 0;
  std::size_t lineAt = 0;
  switch (options_.format) {
    case OutputFormat::human: {
      const bool c = options_.color;
      if (c) t += kPathColor;
      t += file.displayText;
      if (c) t += kReset;
      t.push_back(':');
      if (c) t += kPlaceColor;
      // The line number goes between the colon after the path and the one pushed next, inside the
      // colour of the place.
      lineAt = t.size();
      t.push_back(':');
      appendNumber(t, f.column);
      if (c) t += kReset;
      t += ": ";
      if (c) t += kValidatorColor;
      t += options_.validators[v].alias;
      if (c) t += kReset;
      t += " (";
      if (c) t += confidenceColor(f.confidence);
      t += confidenceName(f.confidence);
      if (c) t += kReset;
      t += ") ";
      // The text stems from the scanned input, so it is escaped on its way to the terminal.
      appendEscaped(t, f.shown);
      if (example) t += " [example]";
      t.push_back('\n');
      break;
    }
    case OutputFormat::jsonl: {
      t += "{\"path\":";
      t += file.displayJson;
      t += ",\"line\":";
      lineAt = t.size();
      t += ",\"column\":";
      appendNumber(t, f.column);
      t += ",\"offset\":";
      appendNumber(t, f.offset);
      t += ",\"length\":";
      appendNumber(t, f.length);
      t += ",\"validator\":";
      t += aliasJson_[v];
      t += ",\"name\":";
      t += nameJson_[v];
      t += ",\"guid\":";
      t += guidJson_[v];
      t += ",\"confidence\":\"";
      t += confidenceName(f.confidence);
      t += "\",\"score\":";
      appendScore(t, f.score);
      t += ",\"context\":";
      if (f.context != nullptr) {
        appendJsonString(t, f.context);
      } else {
        t += "null";
      }
      t += example ? ",\"example\":true" : ",\"example\":false";
      t += ",\"value\":";
      appendJsonString(t, f.shown);
      // The newline is part of the item here; a SARIF item ends without one, because separator()
      // supplies the comma and newline between results.
      t += "}\n";
      break;
    }
    case OutputFormat::sarif: {
      const ValidatorIdentity& identity = options_.validators[v];
      t += "{\"ruleId\":";
      t += aliasJson_[v];
      t += ",\"ruleIndex\":";
      appendNumber(t, static_cast<std::uint64_t>(std::max(ruleIndex_[v], 0)));
      t += ",\"level\":\"";
      t += sarifLevel(f.confidence);
      t += "\",\"message\":{\"text\":";
      appendJsonString(
          t, identity.name + " (" + confidenceName(f.confidence) + " confidence): " + f.shown);
      t += "},\"locations\":[{\"physicalLocation\":{\"artifactLocation\":{";
      t += file.uriJson;
      t += "},\"region\":{\"startLine\":";
      lineAt = t.size();
      t += ",\"startColumn\":";
      appendNumber(t, f.column);
      t += ",\"endColumn\":";
      // The end column is exclusive: 16 characters from column 5 end at 21. It counts the
      // characters of `value`, not f.length, which is in bytes of the stored file.
      appendNumber(t, f.column + characters(f.value));
      t += ",\"byteOffset\":";
      appendNumber(t, f.offset);
      t += ",\"byteLength\":";
      appendNumber(t, f.length);
      t += "}}}],\"fingerprints\":{\"matchproofValue/v1\":\"";
      // Computed from the unmasked value, so the result does not depend on how `shown` was masked.
      // The key pointer is dereferenced here and must be set for SARIF.
      t += fingerprint(*options_.key, identity.alias, f.value);
      t += "\"},\"properties\":{\"confidence\":\"";
      t += confidenceName(f.confidence);
      t += "\",\"score\":";
      appendScore(t, f.score);
      t += ",\"context\":";
      if (f.context != nullptr) {
        appendJsonString(t, f.context);
      } else {
        t += "null";
      }
      t += example ? ",\"example\":true" : ",\"example\":false";
      t += ",\"value\":";
      appendJsonString(t, f.shown);
      t += "}}";
      break;
    }
  }
  // An item's end is also where the next one starts, so the items divide the text without gaps.
  out.items.push_back({lineAt, t.size(), f.line});
}

// Empty for the other formats. The results array stays open at the end, so findings can be written
// as they come instead of being collected into one JSON value.
std::string Report::header() const {
  if (options_.format != OutputFormat::sarif) return {};
  json rules = json::array();
  for (std::int32_t index : options_.rules) {
    const ValidatorIdentity& identity = options_.validators[static_cast<std::size_t>(index)];
    rules.push_back({{"id", identity.alias},
                     {"name", identity.alias},
                     {"shortDescription", {{"text", identity.name}}},
                     {"fullDescription",
                      {{"text", "A number that the " + identity.alias + " validator (" +
                                    identity.name + ") confirms, found in text"}}},
                     {"defaultConfiguration", {{"level", "warning"}}},
                     {"properties", {{"guid", identity.guid}, {"tags", {"security", "privacy"}}}}});
  }
  json driver = {{"name", "matchproof"},
                 {"version", MATCHPROOF_VERSION_STRING},
                 {"semanticVersion", MATCHPROOF_VERSION_STRING},
                 {"rules", rules}};
  std::string out =
      R"({"$schema":"https://json.schemastore.org/sarif-2.1.0.json","version":"2.1.0",)"
      R"("runs":[{"tool":{"driver":)";
  out += driver.dump(-1, ' ', false, json::error_handler_t::replace);
  // Tells readers that columns count code points, the unit that characters() uses.
  out += R"(},"columnKind":"unicodeCodePoints","results":[)";
  out += "\n";
  return out;
}

std::string Report::footer(bool successful,
                           const std::vector<std::pair<std::string, std::string>>& errors,
                           const std::vector<std::pair<std::string, std::string>>& warnings,
                           std::string_view stopped) const {
  // Human lines and JSON Lines have nothing to close.
  if (options_.format != OutputFormat::sarif) return {};
  json notifications = json::array();
  for (const auto& [path, message] : errors) {
    notifications.push_back({{"level", "error"}, {"message", {{"text", path + ": " + message}}}});
  }
  for (const auto& [path, message] : warnings) {
    notifications.push_back({{"level", "warning"}, {"message", {{"text", path + ": " + message}}}});
  }
  if (!stopped.empty()) {
    notifications.push_back({{"level", "error"},
                             {"message",
                              {{"text", "the scan stopped: " + std::string(stopped) +
                                            "; the results are incomplete"}}}});
  }
  // A stopped scan counts as failed even when `successful` is true.
  json invocation = {{"executionSuccessful", successful && stopped.empty()}};
  if (!notifications.empty()) invocation["toolExecutionNotifications"] = notifications;
  // Closes what header opened, from the inside out: the results, then, after the invocations, the
  // run, the list of runs and the document.
  return "\n],\"invocations\":[" + invocation.dump(-1, ' ', false, json::error_handler_t::replace) +
         "]}]}\n";
}

// The same bytes as footer gives for a failed scan stopped by "out of memory" with no errors or
// warnings, so a change to the footer's layout has to be made here too. It does not look at the
// format; the caller must use it for SARIF only.
std::string_view Report::outOfMemoryFooter() {
  return "\n],\"invocations\":[{\"executionSuccessful\":false,\"toolExecutionNotifications\":"
         "[{\"level\":\"error\",\"message\":{\"text\":\"the scan stopped: out of memory; the "
         "results are incomplete\"}}]}]}]}\n";
}

}  // namespace matchproof::cli
