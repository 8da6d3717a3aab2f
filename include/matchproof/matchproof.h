/* SPDX-License-Identifier: Apache-2.0 */
/*
 * matchproof: confirms candidate matches of sensitive-data patterns.
 *
 * Two functions, callable from C (C11 or later) and C++ (C++11 or later), from any number of
 * threads at once and in any order once the library is loaded. Texts are NUL-terminated
 * strings of 16-bit code units (wchar_t on Windows, char16_t elsewhere).
 */
#ifndef MATCHPROOF_MATCHPROOF_H
#define MATCHPROOF_MATCHPROOF_H

/* Outside Windows the texts are char16_t, which C++ has from C++11 and C from C11 (<uchar.h>),
 * as it has the u"..." literals of <matchproof/guids.h>. */
#if !defined(_WIN32)
#if defined(__cplusplus)
#if __cplusplus < 201103L
#error "matchproof.h needs C++11 or later for char16_t: compile with -std=c++11 or newer"
#endif
#elif !defined(__STDC_VERSION__) || __STDC_VERSION__ < 201112L
#error "matchproof.h needs C11 or later for char16_t (<uchar.h>): compile with -std=c11 or newer"
#endif
#endif

#include <matchproof/guids.h>
#include <matchproof/version.h>
#include <stdint.h>

/* The results of validateRegularExperssion. */
#define MATCHPROOF_VALID 0
#define MATCHPROOF_INVALID (-1)            /* also: an unregistered GUID, a null pointer */
#define MATCHPROOF_CLABE_CHECK_DIGIT (-10) /* a CLABE whose check digit alone is wrong */

#if defined(_WIN32)
#include <wchar.h>
typedef wchar_t matchproof_char;
#else
#if !defined(__cplusplus)
#include <uchar.h>
#endif
typedef char16_t matchproof_char;
#endif

#if defined(_WIN32)
/* The DLL's export table comes from its module-definition file (matchproof.def). A program that
 * links the static library defines MATCHPROOF_STATIC. */
#if defined(MATCHPROOF_BUILDING) || defined(MATCHPROOF_STATIC)
#define MATCHPROOF_API
#else
#define MATCHPROOF_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define MATCHPROOF_API __attribute__((visibility("default")))
#else
#define MATCHPROOF_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Writes the XML catalogue of all validators (GUID and display name of each) into buffer.
 *
 * The number of characters the catalogue needs, terminating NUL included, is stored through
 * requiredChars on every call. The first capacityChars characters of buffer are cleared; when
 * capacityChars is at least the required count the catalogue and its NUL are copied and the
 * result is 0, otherwise the buffer stays cleared and the result is -1. buffer may be null
 * when capacityChars is 0 or less. A null requiredChars gives -1.
 */
MATCHPROOF_API int32_t getRegExValidatorsList(int32_t capacityChars, matchproof_char* buffer,
                                              int32_t* requiredChars);

/*
 * Runs the validator registered under guid (braces included, any letter case) over text.
 *
 * Returns MATCHPROOF_VALID (0) when the text is valid, a negative value when it is not
 * (MATCHPROOF_INVALID, -1, or MATCHPROOF_CLABE_CHECK_DIGIT, -10, for a CLABE whose check digit
 * alone is wrong), and MATCHPROOF_INVALID for an unregistered GUID or a null pointer. The GUIDs
 * are the MATCHPROOF_GUID_* macros of <matchproof/guids.h>, included above.
 */
MATCHPROOF_API int32_t validateRegularExperssion(const matchproof_char* guid,
                                                 const matchproof_char* text);

#ifdef __cplusplus
}
#endif

#endif /* MATCHPROOF_MATCHPROOF_H */
