/* SPDX-License-Identifier: Apache-2.0 */
/*
 * matchproof scanner: finds sensitive numbers in text and confirms each one with its validator.
 *
 * A scanner is built once from options and is immutable afterwards: any number of threads may
 * scan with one scanner at once. A stream (one thread at a time) scans text that arrives in
 * pieces cut anywhere. Findings reach a callback, in offset order; the library allocates
 * nothing per finding, keeps no global mutable state, and reports every failure as a result
 * code. The library is libmatchproof_scan (matchproof_scan.dll on Windows); it exports only the
 * functions declared here.
 */
#ifndef MATCHPROOF_SCAN_H
#define MATCHPROOF_SCAN_H

#include <matchproof/version.h>
#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#include <wchar.h>
typedef wchar_t matchproof_scan_char;
#else
#if !defined(__cplusplus)
#include <uchar.h>
#endif
typedef char16_t matchproof_scan_char;
#endif

#if defined(_WIN32)
#if defined(MATCHPROOF_SCAN_BUILDING) || defined(MATCHPROOF_SCAN_STATIC)
#define MATCHPROOF_SCAN_API
#else
#define MATCHPROOF_SCAN_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define MATCHPROOF_SCAN_API __attribute__((visibility("default")))
#else
#define MATCHPROOF_SCAN_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes. Every function returns one of these (or a count, where it says so). */
#define MATCHPROOF_SCAN_OK 0
#define MATCHPROOF_SCAN_STOPPED 1              /* the callback returned non-zero */
#define MATCHPROOF_SCAN_E_ARGUMENT (-1)        /* a null pointer, a bad size or flag */
#define MATCHPROOF_SCAN_E_UNKNOWN_VALIDATOR (-2) /* the validator list names no validator */
#define MATCHPROOF_SCAN_E_NO_MEMORY (-3)
#define MATCHPROOF_SCAN_E_BUFFER_TOO_SMALL (-4)
#define MATCHPROOF_SCAN_E_STATE (-5)           /* a stream used after it failed or was stopped */
#define MATCHPROOF_SCAN_E_INTERNAL (-6)        /* an exception escaped the callback */

/* Confidence levels, lowest first. */
#define MATCHPROOF_CONFIDENCE_LOW 1
#define MATCHPROOF_CONFIDENCE_MEDIUM 2
#define MATCHPROOF_CONFIDENCE_HIGH 3

/* matchproof_scan_options.flags */
#define MATCHPROOF_SCAN_ALL_MATCHES 0x1u /* one finding per accepting validator, not one per token */

/* matchproof_finding.flags */
#define MATCHPROOF_FINDING_EXAMPLE 0x1u /* a well-known sample number (4111 1111 1111 1111, ...) */
#define MATCHPROOF_FINDING_CONTEXT 0x2u /* a context word of the validator was found nearby */

typedef struct matchproof_scan_options {
  uint32_t size;           /* sizeof(matchproof_scan_options) */
  uint32_t flags;          /* MATCHPROOF_SCAN_* flags */
  int32_t min_confidence;  /* MATCHPROOF_CONFIDENCE_*; 0 means MEDIUM */
  const char* validators;  /* comma-separated aliases, display names or GUIDs (braces optional),
                              in any case (UTF-8); NULL or "" for all; an empty name gives
                              MATCHPROOF_SCAN_E_UNKNOWN_VALIDATOR */
} matchproof_scan_options;

typedef struct matchproof_finding {
  uint64_t offset;         /* bytes (UTF-8) or code units (16-bit) from the start of the buffer
                              or of the stream */
  uint32_t length;         /* in the same units */
  int32_t validator;       /* index in registration order, 0 .. matchproof_validator_count()-1 */
  const char* alias;       /* the validator's alias, static storage */
  int32_t confidence;      /* MATCHPROOF_CONFIDENCE_* */
  double score;            /* higher is more certain; sorts findings within a level */
  uint32_t flags;          /* MATCHPROOF_FINDING_* */
  const char* context;     /* the context word found (static storage, as listed), or NULL */
} matchproof_finding;

/* Called once per finding; a non-zero result stops the scan (the call then returns
 * MATCHPROOF_SCAN_STOPPED). The finding is valid only during the call. */
typedef int32_t (*matchproof_on_finding)(void* user, const matchproof_finding* finding);

typedef struct matchproof_scanner matchproof_scanner;
typedef struct matchproof_stream matchproof_stream;

typedef struct matchproof_validator_info {
  const char* alias; /* "luhn10" */
  const char* guid;  /* as the validator stores it, mixed case, in braces */
  const char* name;  /* the display name, UTF-8 */
} matchproof_validator_info;

/* The library's version, "MAJOR.MINOR.PATCH". */
MATCHPROOF_SCAN_API const char* matchproof_scan_version(void);

/* The number of validators, and the identity of the one at `index` (registration order). */
MATCHPROOF_SCAN_API int32_t matchproof_validator_count(void);
MATCHPROOF_SCAN_API int32_t matchproof_validator_info_get(int32_t index,
                                                          matchproof_validator_info* out);

/* The validators beyond the catalogue. Each one confirms an identifier that a catalogue
 * validator (`widens`, its alias) also confirms, by the rule its issuer applies today, where
 * that rule accepts numbers the catalogue's rule refuses (IBANs of the whole current registry,
 * NIEs, CINS numbers, ...). They are not in the core library's catalogue, the scanner does not
 * use them, and they have no index among the validators above; matchproof_validate_utf8 reaches
 * them by name. */
typedef struct matchproof_current_rule_info {
  const char* alias;  /* "iban-registry" */
  const char* guid;   /* in braces */
  const char* name;   /* the display name, UTF-8 */
  const char* widens; /* the alias of the catalogue validator of the same identifier: "iban" */
} matchproof_current_rule_info;

MATCHPROOF_SCAN_API int32_t matchproof_current_rule_count(void);
MATCHPROOF_SCAN_API int32_t matchproof_current_rule_info_get(int32_t index,
                                                             matchproof_current_rule_info* out);

/* Validates one candidate, `length` bytes of UTF-8 (malformed bytes read as U+FFFD), with the
 * validator that `validator` names (NUL-terminated): the alias, display name or GUID (braces
 * optional), in any case, of a catalogue validator or else of a current-rule one. `*result`
 * receives the validator's verdict: 0 valid, negative otherwise (-1; -10 for a CLABE whose
 * check digit alone is wrong). Returns MATCHPROOF_SCAN_OK, MATCHPROOF_SCAN_E_UNKNOWN_VALIDATOR
 * or MATCHPROOF_SCAN_E_ARGUMENT (a null pointer). */
MATCHPROOF_SCAN_API int32_t matchproof_validate_utf8(const char* validator, const char* text,
                                                     size_t length, int32_t* result);

/* Builds a scanner. `options` may be NULL for the defaults. */
MATCHPROOF_SCAN_API int32_t matchproof_scanner_create(const matchproof_scan_options* options,
                                                      matchproof_scanner** out);
MATCHPROOF_SCAN_API void matchproof_scanner_destroy(matchproof_scanner* scanner);

/* Scans one whole buffer of UTF-8 or of 16-bit code units (UTF-16 in host byte order). */
MATCHPROOF_SCAN_API int32_t matchproof_scan_utf8(const matchproof_scanner* scanner,
                                                 const char* text, size_t length,
                                                 matchproof_on_finding on_finding, void* user);
MATCHPROOF_SCAN_API int32_t matchproof_scan_utf16(const matchproof_scanner* scanner,
                                                  const matchproof_scan_char* text,
                                                  size_t length, matchproof_on_finding on_finding,
                                                  void* user);

/* Scans `text`, a part of a larger UTF-8 text cut for scanning (for example by threads),
 * whose first line is `header` (`header_length` bytes; whatever follows a line break in it is
 * ignored; NULL or 0 for none). The first line of `text` itself is never read as a header. When
 * the whole text's first line is the header of a table (CSV, TSV: see docs/scan.md), its
 * column names give context to the values of `text` as in a scan of the whole text, provided
 * `text` begins at least 2 KiB before the first value whose findings the caller keeps. */
MATCHPROOF_SCAN_API int32_t matchproof_scan_utf8_part(const matchproof_scanner* scanner,
                                                      const char* header, size_t header_length,
                                                      const char* text, size_t length,
                                                      matchproof_on_finding on_finding,
                                                      void* user);

/* The same for 16-bit units: `text` is a part of a larger text of 16-bit units whose first line
 * is `header` (`header_length` units; NULL or 0 for none). */
MATCHPROOF_SCAN_API int32_t matchproof_scan_utf16_part(const matchproof_scanner* scanner,
                                                       const matchproof_scan_char* header,
                                                       size_t header_length,
                                                       const matchproof_scan_char* text,
                                                       size_t length,
                                                       matchproof_on_finding on_finding,
                                                       void* user);

/* How to read a file, from its first bytes: the readings to scan, a set of MATCHPROOF_TEXT_*
 * bits (or a negative result code). Pass the first MATCHPROOF_SNIFF_BYTES bytes (all of a
 * shorter file); `*utf8_start` (may be NULL) receives where the UTF-8 reading starts: after a
 * byte-order mark of 3 (UTF-8) or 2 (UTF-16) bytes, else 0. A UTF-16 reading starts after the
 * 2-byte mark and has the mark's byte order. Scan every reading given, the UTF-8 one only if
 * BINARY is clear or binary files are asked for; nothing to scan is a binary file. Two bytes
 * FF FE or FE FF alone decide nothing: the text after them is UTF-16 only when it reads as
 * UTF-16 text and not as clean UTF-8, and it keeps the UTF-8 reading it would have without the
 * mark (see docs/scan.md, "Encodings"). */
#define MATCHPROOF_TEXT_UTF8 0x1u    /* read the bytes from *utf8_start on as UTF-8 */
#define MATCHPROOF_TEXT_UTF16LE 0x2u /* read the units after the mark as UTF-16LE */
#define MATCHPROOF_TEXT_UTF16BE 0x4u /* read the units after the mark as UTF-16BE */
#define MATCHPROOF_TEXT_BINARY 0x8u  /* the UTF-8 reading has a NUL byte in its first 8 KiB */
#define MATCHPROOF_SNIFF_BYTES 8194
MATCHPROOF_SCAN_API int32_t matchproof_scan_sniff(const char* head, size_t length,
                                                  size_t* utf8_start);

/* A UTF-8 stream: writes may cut the text anywhere; offsets count from the stream's start.
 * Close reports what the last write held back and frees the stream (also on error). */
MATCHPROOF_SCAN_API int32_t matchproof_stream_open(const matchproof_scanner* scanner,
                                                   matchproof_stream** out);
MATCHPROOF_SCAN_API int32_t matchproof_stream_write(matchproof_stream* stream, const char* text,
                                                    size_t length,
                                                    matchproof_on_finding on_finding, void* user);
MATCHPROOF_SCAN_API int32_t matchproof_stream_close(matchproof_stream* stream,
                                                    matchproof_on_finding on_finding, void* user);

/* Writes the format-preserving mask of a value found by `validator` into `out` (UTF-8, NUL
 * terminated): separators stay, most characters become '*'. `*written` receives the length
 * without the NUL, also when the buffer is too small. */
MATCHPROOF_SCAN_API int32_t matchproof_mask(int32_t validator, const char* value, size_t length,
                                            char* out, size_t capacity, size_t* written);

/* Redaction: the text with every finding replaced, written to a callback in pieces. The output
 * differs from the input only inside findings. When several validators report one token
 * (MATCHPROOF_SCAN_ALL_MATCHES), it is replaced once. */
#define MATCHPROOF_REDACT_MASK 0  /* the format-preserving mask of matchproof_mask */
#define MATCHPROOF_REDACT_LABEL 1 /* the validator's alias in capitals, in brackets: "[IBAN]" */

/* Receives the next piece of output; a non-zero result stops (the call then returns
 * MATCHPROOF_SCAN_STOPPED). The piece is valid only during the call. */
typedef int32_t (*matchproof_on_output)(void* user, const char* text, size_t length);

typedef struct matchproof_redact_stream matchproof_redact_stream;

MATCHPROOF_SCAN_API int32_t matchproof_redact_utf8(const matchproof_scanner* scanner,
                                                   const char* text, size_t length,
                                                   int32_t style, matchproof_on_output on_output,
                                                   void* user);

/* A redacting UTF-8 stream: writes may cut the text anywhere, and the output is exactly that of
 * matchproof_redact_utf8 on the whole text. Output is held back only as long as a finding may
 * still start there. Close writes the rest and frees the stream (also on error). */
MATCHPROOF_SCAN_API int32_t matchproof_redact_stream_open(const matchproof_scanner* scanner,
                                                          int32_t style,
                                                          matchproof_redact_stream** out);
MATCHPROOF_SCAN_API int32_t matchproof_redact_stream_write(matchproof_redact_stream* stream,
                                                           const char* text, size_t length,
                                                           matchproof_on_output on_output,
                                                           void* user);
MATCHPROOF_SCAN_API int32_t matchproof_redact_stream_close(matchproof_redact_stream* stream,
                                                           matchproof_on_output on_output,
                                                           void* user);

#ifdef __cplusplus
}
#endif

#endif /* MATCHPROOF_SCAN_H */
