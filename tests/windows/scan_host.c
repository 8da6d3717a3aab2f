/* SPDX-License-Identifier: Apache-2.0 */
/*
 * A Windows host of matchproof_scan.dll, in plain C, linked through its import library: it
 * scans a text as UTF-8, as wchar_t and as a stream cut at every position, and checks that
 * the three agree and find what they should; then masks and argument checks.
 * Exits 0 when everything matched, 1 otherwise.
 */
#define __USE_MINGW_ANSI_STDIO 1 /* C99 formats (%zu) with mingw */
#include <matchproof/scan.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

/* Capacity of the arrays in Found, not a limit on the count: a 65th finding is counted but its
   details are not kept. */
#define MAX_FOUND 64

/* Parallel arrays: index i in each describes the i-th finding reported. Must be zeroed before a
   scan, because collect appends at count. */
typedef struct {
  size_t count;
  unsigned long long offset[MAX_FOUND];
  unsigned length[MAX_FOUND];
  int validator[MAX_FOUND];
} Found;

/* Callback for every scan and stream call below; user is the Found that the caller passed along
   with it. */
static int32_t collect(void* user, const matchproof_finding* f) {
  Found* found = (Found*)user;
  if (found->count < MAX_FOUND) {
    found->offset[found->count] = f->offset;
    found->length[found->count] = f->length;
    found->validator[found->count] = f->validator;
  }
  /* Counts outside the bounds check, so two scans that differ only past the stored entries still
     differ in count. */
  found->count++;
  return 0;
}

/* Compares in order of reporting, so the same findings delivered in another order count as
   different. */
static int same(const Found* a, const Found* b) {
  size_t i;
  if (a->count != b->count) return 0;
  for (i = 0; i < a->count && i < MAX_FOUND; ++i) {
    if (a->offset[i] != b->offset[i] || a->length[i] != b->length[i] ||
        a->validator[i] != b->validator[i]) {
      return 0;
    }
  }
  return 1;
}

int main(void) {
  static const char text[] =
      "card 4111 1111 1111 1111, IBAN GB82 WEST 1234 5698 7654 32, SSN 078-05-1120,\n"
      "version 1.2.3.4.5 and 4111111111111111.5 are not numbers; client IP 10.20.30.40\n";
  const size_t n = sizeof text - 1;
  wchar_t wide[sizeof text];
  matchproof_scanner* scanner = NULL;
  Found block, units, pieces;
  int failures = 0;
  size_t i, cut;
  char masked[64];
  size_t written = 0;

  if (matchproof_scanner_create(NULL, &scanner) != MATCHPROOF_SCAN_OK) {
    printf("scanner_create failed\n");
    return 1;
  }
  memset(&block, 0, sizeof block);
  /* The four are the card, the IBAN, the SSN and the client IP; the version string and the digits
     followed by .5 must add none. */
  if (matchproof_scan_utf8(scanner, text, n, collect, &block) != MATCHPROOF_SCAN_OK ||
      block.count != 4) {
    printf("UTF-8 scan: %zu findings, 4 expected\n", block.count);
    failures++;
  }
  /* The text is ASCII, so one byte becomes one unit and offsets from both scans can be compared
     directly. Running to n copies the terminator too. */
  for (i = 0; i <= n; ++i) wide[i] = (wchar_t)(unsigned char)text[i];
  memset(&units, 0, sizeof units);
  matchproof_scan_utf16(scanner, wide, n, collect, &units);
  if (!same(&block, &units)) {
    printf("wchar_t scan differs from the UTF-8 scan\n");
    failures++;
  }
  /* Cuts 0 and n are included, so an empty first or second write is tested as well. */
  for (cut = 0; cut <= n; ++cut) {
    matchproof_stream* stream = NULL;
    memset(&pieces, 0, sizeof pieces);
    /* Both writes and the close feed the same pieces, so offsets must count from the start of the
       stream, not of the piece, to equal the block's. */
    if (matchproof_stream_open(scanner, &stream) != MATCHPROOF_SCAN_OK ||
        matchproof_stream_write(stream, text, cut, collect, &pieces) != MATCHPROOF_SCAN_OK ||
        matchproof_stream_write(stream, text + cut, n - cut, collect, &pieces) !=
            MATCHPROOF_SCAN_OK ||
        matchproof_stream_close(stream, collect, &pieces) != MATCHPROOF_SCAN_OK ||
        !same(&block, &pieces)) {
      printf("stream cut at %zu differs from the block scan\n", cut);
      failures++;
    }
  }
  /* Six leading and four trailing digits stay, spaces keep their places, and written leaves out
     the terminator: 19 characters. */
  if (matchproof_mask(0, "4111 1111 1111 1111", 19, masked, sizeof masked, &written) !=
          MATCHPROOF_SCAN_OK ||
      strcmp(masked, "4111 11** **** 1111") != 0 || written != 19) {
    printf("mask: %s\n", masked);
    failures++;
  }
  {
    /* The current-rule validators are in this library, reached by name. */
    const char* qatar = "QA58DOHB00001234567890ABCDEFG";
    /* Both start at 1, which is neither expected result, so an output left unwritten fails the
       check. */
    int32_t current = 1;
    int32_t catalogue = 1;
    /* One string must give 0 under iban-registry and -1 under iban, which shows that the two names
       reach different rules. */
    if (matchproof_validate_utf8("iban-registry", qatar, strlen(qatar), &current) !=
            MATCHPROOF_SCAN_OK ||
        matchproof_validate_utf8("iban", qatar, strlen(qatar), &catalogue) != MATCHPROOF_SCAN_OK ||
        current != 0 || catalogue != -1 || matchproof_current_rule_count() < 1) {
      printf("current rules: iban-registry %d, iban %d\n", (int)current, (int)catalogue);
      failures++;
    }
  }
  if (matchproof_scan_utf8(NULL, text, n, collect, &block) != MATCHPROOF_SCAN_E_ARGUMENT ||
      matchproof_scanner_create(NULL, NULL) != MATCHPROOF_SCAN_E_ARGUMENT) {
    printf("bad arguments were not refused\n");
    failures++;
  }
  matchproof_scanner_destroy(scanner);
  printf("matchproof_scan.dll %s: %zu findings, %s\n", matchproof_scan_version(), block.count,
         failures ? "FAILED" : "UTF-8, wchar_t and every stream cut agree");
  return failures != 0;
}
