/* SPDX-License-Identifier: Apache-2.0 */
/* The public header from C11 (and, compiled as header_test.cpp, from C++11): the GUID macros
 * reach their validators through the export, and the result-code macros are the results. */
#include <matchproof/matchproof.h>
#include <stdio.h>

static int failures = 0;

static void expect(const char* what, int32_t got, int32_t wanted) {
  if (got != wanted) {
    printf("FAIL %s: %d, expected %d\n", what, (int)got, (int)wanted);
    ++failures;
  }
}

/* Whether the catalogue holds this GUID, as written in an element: the macro names a
 * registered validator, not just some text the export rejects with -1. */
static int listed(const matchproof_char* catalogue, const matchproof_char* guid) {
  for (const matchproof_char* at = catalogue; *at != 0; ++at) {
    size_t n = 0;
    while (guid[n] != 0 && at[n] == guid[n]) ++n;
    if (guid[n] == 0) return 1;
  }
  return 0;
}

int main(void) {
  static matchproof_char catalogue[8192];
  int32_t required = 0;
  if (getRegExValidatorsList((int32_t)(sizeof catalogue / sizeof catalogue[0]), catalogue,
                             &required) != 0) {
    printf("FAIL the catalogue needs %d characters\n", (int)required);
    return 1;
  }
  const matchproof_char* const guids[] = {
      MATCHPROOF_GUID_LUHN10, MATCHPROOF_GUID_IBAN, MATCHPROOF_GUID_MCLABE,
      MATCHPROOF_GUID_KRRN,   MATCHPROOF_GUID_ISIN, MATCHPROOF_GUID_NETHERLANDSSOFINUMMER};
  for (size_t i = 0; i < sizeof guids / sizeof guids[0]; ++i) {
    if (!listed(catalogue, guids[i])) {
      printf("FAIL GUID macro %u is not in the catalogue\n", (unsigned)i);
      ++failures;
    }
  }

  expect("iban valid",
         validateRegularExperssion(MATCHPROOF_GUID_IBAN, u"GB82 WEST 1234 5698 7654 32"),
         MATCHPROOF_VALID);
  expect("iban invalid",
         validateRegularExperssion(MATCHPROOF_GUID_IBAN, u"GB82 WEST 1234 5698 7654 33"),
         MATCHPROOF_INVALID);
  expect("luhn10 valid", validateRegularExperssion(MATCHPROOF_GUID_LUHN10, u"4111 1111 1111 1111"),
         MATCHPROOF_VALID);
  expect("clabe check digit",
         validateRegularExperssion(MATCHPROOF_GUID_MCLABE, u"032180000118359710"),
         MATCHPROOF_CLABE_CHECK_DIGIT);
  expect("clabe valid", validateRegularExperssion(MATCHPROOF_GUID_MCLABE, u"032180000118359719"),
         MATCHPROOF_VALID);
  if (failures == 0) printf("header macros: all checks passed\n");
  return failures == 0 ? 0 : 1;
}
