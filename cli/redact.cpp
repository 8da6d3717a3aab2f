// SPDX-License-Identifier: Apache-2.0
#include "cli/redact.h"

#include <algorithm>
#include <stdexcept>

#include "cli/fingerprint.h"
#include "cli/hmac.h"

namespace matchproof::cli {
namespace {

bool isAsciiAlphanumeric(char c) {
  // Plain ranges rather than isalnum, so the answer does not depend on the locale.
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// "[LABEL]" or "[LABEL:suffix]". Built by appending: GCC 12 misreads the same built with
// operator+ as an overlapping copy (-Wrestrict).
std::string bracketed(std::string_view label, std::string_view suffix = {}) {
  // For example, "card" with suffix "1a2b" gives "[CARD:1a2b]"; the suffix keeps its case.
  std::string result = "[";
  for (char c : label)
    result.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  if (!suffix.empty()) result.append(":").append(suffix);
  result.push_back(']');
  return result;
}

}  // namespace

// Names must match exactly, case included; for others the caller gets nullopt.
std::optional<RedactStyle> parseRedactStyle(std::string_view name) {
  if (name == "mask") return RedactStyle::kMask;
  if (name == "label") return RedactStyle::kLabel;
  if (name == "hash") return RedactStyle::kHash;
  return std::nullopt;
}

std::string genericMask(std::string_view value) {
  std::string masked(value);
  for (char& c : masked) {
    // Separators and length are kept: "4111-1111" becomes "****-****".
    if (isAsciiAlphanumeric(c)) c = '*';
  }
  return masked;
}

Redactor::Redactor(RedactStyle style, std::string key, MaskFunction mask)
    : style_(style), key_(std::move(key)), mask_(std::move(mask)) {
  // Tests the member, since the parameter has been moved from. Failing here means replacement()
  // can rely on a key when it hashes.
  if (style_ == RedactStyle::kHash && key_.empty()) {
    throw std::invalid_argument("hash redaction needs a key");
  }
}

std::string Redactor::replacement(const RedactSpan& span, std::string_view value) const {
  switch (style_) {
    case RedactStyle::kMask:
      // A negative validator, or an empty mask function, falls back to the generic mask.
      if (span.validator >= 0 && mask_) return mask_(span.validator, value);
      return genericMask(value);
    case RedactStyle::kLabel:
      return bracketed(span.label);
    case RedactStyle::kHash: {
      // Its own domain under the key, so a token is never a prefix of the value's
      // fingerprint in a baseline or a SARIF report made with the same key.
      std::string message = "matchproof-redact-1";
      // The NULs mark where the label ends, so label "ab" with value "c" differs from "a" with
      // "bc". They are pushed as characters because appending "\0" as a C string would add
      // nothing.
      message.push_back('\0');
      message.append(span.label);
      message.push_back('\0');
      message.append(normaliseValue(span.label, value));
      // Keeps 16 hex digits, 64 bits of the MAC; under one key, the same label and normalised
      // value give the same token.
      return bracketed(span.label, toHex(hmacSha256(key_, message)).substr(0, 16));
    }
  }
  return genericMask(value);
}

void Redactor::redact(std::string_view input, std::vector<RedactSpan> spans, std::string& out,
                      const TextCodec* codec) const {
  for (const RedactSpan& span : spans) {
    // Subtracting avoids the overflow that offset + length could have. With 10 bytes of input,
    // offset 8 and length 3 fail, as 3 > 2. All spans are checked before out is touched.
    if (span.offset > input.size() || span.length > input.size() - span.offset) {
      throw std::out_of_range("a finding reaches past the end of the input");
    }
  }
  // An empty span covers no text, yet would still insert a label or token.
  std::erase_if(spans, [](const RedactSpan& span) { return span.length == 0; });
  // Leftmost first; of two at one place the longer first, so it heads its stretch.
  std::sort(spans.begin(), spans.end(), [](const RedactSpan& a, const RedactSpan& b) {
    return a.offset != b.offset ? a.offset < b.offset : a.length > b.length;
  });
  out.reserve(out.size() + input.size());
  std::size_t copied = 0;
  for (std::size_t i = 0; i < spans.size();) {
    const auto start = static_cast<std::size_t>(spans[i].offset);
    std::size_t end = start + spans[i].length;
    std::size_t j = i + 1;
    // Spans that merely touch stay separate. Spans 0-4 and 2-8 merge into 0-8.
    while (j < spans.size() && spans[j].offset < end) {
      end = std::max(end, static_cast<std::size_t>(spans[j].offset) + spans[j].length);
      ++j;
    }
    out.append(input.substr(copied, start - copied));
    const std::string_view raw = input.substr(start, end - start);
    // Held in a named string because stretch is a view into it.
    const std::string decoded = codec != nullptr ? codec->decode(raw) : std::string();
    const std::string_view stretch = codec != nullptr ? std::string_view(decoded) : raw;
    // The first span's own replacement is used when it covers the whole stretch, as 0-10 does over
    // 2-5. For 0-4 with 2-8 no single finding describes the text, so it is masked generically in
    // every style.
    const std::string text =
        start + spans[i].length == end ? replacement(spans[i], stretch) : genericMask(stretch);
    out.append(codec != nullptr ? codec->encode(text) : text);
    copied = end;
    i = j;
  }
  // Copies the tail, or the whole input when there were no spans.
  out.append(input.substr(copied));
}

}  // namespace matchproof::cli
