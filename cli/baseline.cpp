// SPDX-License-Identifier: Apache-2.0
#include "cli/baseline.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "cli/safe_write.h"
#include "cli/hmac.h"
#include "cli/walk.h"

namespace matchproof::cli {
namespace {

// Turns a set of accepted fingerprints into JSON text and back. render and loadText are the two
// ends of one format: both use kFormat and keyCheck, so a change to either constant text or number
// affects what can still be read. load and write only add file access around them. loadText
// settles the header first, then replaces the set that contains and size answer from.
constexpr int kFormat = 1;

// Upper-case digits are refused because contains compares text exactly: the same digest in another
// case would be a different entry.
bool isFingerprint(const std::string& text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

}  // namespace

std::string keyCheck(std::string_view key) {
  // Keeps 16 of the hash's 64 hex digits. The message is part of the file format: with other text,
  // baselines already written would fail the key comparison in loadText.
  return toHex(hmacSha256(key, "matchproof-baseline-key-check-1")).substr(0, 16);
}

bool Baseline::load(const std::string& path, std::string_view key, std::string& error) {
  std::string text;
  if (!readFile(pathFromUtf8(path), "baseline", text, error)) return false;
  return loadText(text, path, key, error);
}

bool Baseline::loadText(std::string_view text, const std::string& name, std::string_view key,
                        std::string& error) {
  // With exceptions turned off, a syntax error yields a discarded value to test instead of a
  // throw.
  const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
  if (document.is_discarded()) {
    error = name + ": not valid JSON";
    return false;
  }
  // These tests come first because operator[] on a const JSON object requires the key to exist.
  if (!document.is_object() || !document.contains("matchproof_baseline") ||
      !document.contains("fingerprints")) {
    error = name + ": not a matchproof baseline (write one with --write-baseline)";
    return false;
  }
  if (document["matchproof_baseline"] != kFormat) {
    error = name + ": baseline format " + document["matchproof_baseline"].dump() +
            " is not supported (this version reads format " + std::to_string(kFormat) + ")";
    return false;
  }
  if (!document.contains("key_check") || document["key_check"] != keyCheck(key)) {
    error = name +
            ": the baseline was written with another key; use the key file it was written "
            "with, or write a new baseline";
    return false;
  }
  const nlohmann::json& list = document["fingerprints"];
  if (!list.is_array()) {
    error = name + ": 'fingerprints' must be an array";
    return false;
  }
  // The old set survives a header error, but a bad entry returns with the ones before it already
  // inserted, so the contents count only after true.
  fingerprints_.clear();
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!list[i].is_string() || !isFingerprint(list[i].get<std::string>())) {
      error = name + ": fingerprint " + std::to_string(i + 1) +
              " is not 64 lower-case hexadecimal digits";
      return false;
    }
    fingerprints_.insert(list[i].get<std::string>());
  }
  return true;
}

std::string Baseline::render(std::vector<std::string> fingerprints, std::string_view key) {
  // unique drops only neighbouring duplicates, hence the sort: b, a, b becomes a, b, b and then a,
  // b.
  std::sort(fingerprints.begin(), fingerprints.end());
  fingerprints.erase(std::unique(fingerprints.begin(), fingerprints.end()), fingerprints.end());
  // Written by hand in a fixed key order, one fingerprint per line, so that a change of the
  // baseline is a readable diff.
  std::string text = "{\n  \"matchproof_baseline\": " + std::to_string(kFormat) +
                     ",\n  \"key_check\": \"" + keyCheck(key) + "\",\n  \"fingerprints\": [";
  for (std::size_t i = 0; i < fingerprints.size(); ++i) {
    // The comma goes before every entry but the first, so none trails the last, which JSON would
    // reject.
    text += i == 0 ? "\n    \"" : ",\n    \"";
    text += fingerprints[i];
    text += '"';
  }
  text += fingerprints.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return text;
}

bool Baseline::write(const std::string& path, std::vector<std::string> fingerprints,
                     std::string_view key, std::string& error) {
  return writeFile(path, render(std::move(fingerprints), key), error);
}

}  // namespace matchproof::cli
