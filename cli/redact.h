// SPDX-License-Identifier: Apache-2.0
// Redaction: the input with each finding replaced, and nothing else changed. Bytes outside the
// findings are copied as they are (line ends, encodings, invalid UTF-8 and all), so a diff of
// input and output shows only the findings.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace matchproof::cli {

enum class RedactStyle {
  kMask,   // format-preserving: separators stay, most characters become '*'
  kLabel,  // "[IBAN]"
  kHash,   // "[IBAN:3f9a1c0b2d4e6f81]": a keyed hash, the same for the same value everywhere
};

// "mask", "label" or "hash"; nullopt for anything else.
std::optional<RedactStyle> parseRedactStyle(std::string_view name);

// One stretch of the input to replace: where it is and what found it.
struct RedactSpan {
  std::uint64_t offset = 0;  // bytes from the start of the input
  std::uint32_t length = 0;
  std::int32_t validator = -1;  // the built-in validator's index, or -1 (a custom rule)
  std::string label;            // the validator's alias or the custom rule's name
};

// The format-preserving mask of `value` found by built-in validator `validator`. The scan
// command passes the scanner library's mask; anything that keeps the value's length and
// separators will do.
using MaskFunction = std::function<std::string(std::int32_t validator, std::string_view value)>;

// The mask of a value that no built-in validator found (a custom rule without a validator):
// every ASCII letter and digit becomes '*', as the reports show it.
std::string genericMask(std::string_view value);

// How the bytes of an input stand for text, when they are not UTF-8: `decode` turns the bytes
// of a finding into UTF-8, `encode` turns a replacement back into the input's encoding.
struct TextCodec {
  std::function<std::string(std::string_view bytes)> decode;
  std::function<std::string(std::string_view utf8)> encode;
};

class Redactor {
 public:
  // `key` is required (non-empty) for kHash and ignored otherwise; `mask` serves kMask for
  // built-in validators and may be empty, then genericMask serves every value.
  Redactor(RedactStyle style, std::string key, MaskFunction mask);

  // The text that replaces `value`, found as `span` says.
  std::string replacement(const RedactSpan& span, std::string_view value) const;

  // `input` with every span replaced, appended to `out`. Spans may come in any order and may
  // overlap (one token reported by several validators): overlapping spans are replaced as one
  // stretch, by the replacement of a span that covers all of it, else by genericMask. Throws
  // std::out_of_range for a span that reaches past the input. With a `codec`, offsets and
  // lengths are still in bytes of the input, and replacements are written in its encoding.
  void redact(std::string_view input, std::vector<RedactSpan> spans, std::string& out,
              const TextCodec* codec = nullptr) const;

 private:
  RedactStyle style_;
  std::string key_;
  MaskFunction mask_;
};

}  // namespace matchproof::cli
