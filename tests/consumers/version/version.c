/* SPDX-License-Identifier: Apache-2.0 */
#include <matchproof/matchproof.h>
#include <stdio.h>

/* Prints the header's version macros, the string first, then its three numbers. */
int main(void) {
  printf("%s %d.%d.%d\n", MATCHPROOF_VERSION_STRING, MATCHPROOF_VERSION_MAJOR,
         MATCHPROOF_VERSION_MINOR, MATCHPROOF_VERSION_PATCH);
  return 0;
}
