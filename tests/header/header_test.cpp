// SPDX-License-Identifier: Apache-2.0
// The C test compiled as C++11.
#include "header_test.c"
