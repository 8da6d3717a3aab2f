// SPDX-License-Identifier: Apache-2.0
// How the frame may read a caller's NUL-terminated text (the GUID, the candidate). Outside the
// sanitizers it reads whole aligned blocks of 16 bytes, as the C library's string functions
// do: a block that holds a unit of the text lies in a page that holds it, so it is mapped,
// though it may reach past the NUL. The sanitizers would report those bytes, so their builds
// read one unit at a time (MATCHPROOF_PLAIN_READS); MATCHPROOF_BLOCK_READS is set where the
// block reads are used.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MATCHPROOF_PLAIN_READS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define MATCHPROOF_PLAIN_READS 1
#endif
#endif
#if !defined(MATCHPROOF_PLAIN_READS) && (defined(__SSE2__) || defined(_M_X64))
#define MATCHPROOF_BLOCK_READS 1
#include <emmintrin.h>
#endif
