/* SPDX-License-Identifier: Apache-2.0 */
/*
 * matchproof: confirms candidate matches of sensitive-data patterns.
 *
 * Two functions, callable from C and C++, from any number of threads at once and in any order
 * once the library is loaded. Texts are NUL-terminated strings of 16-bit code units
 * (wchar_t on Windows, char16_t elsewhere).
 */
#ifndef MATCHPROOF_MATCHPROOF_H
#define MATCHPROOF_MATCHPROOF_H

#include <matchproof/version.h>
#include <stdint.h>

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
 * Returns 0 when the text is valid, a negative value when it is not (-1, or -10 for a CLABE
 * whose check digit alone is wrong), and -1 for an unregistered GUID or a null pointer.
 */
MATCHPROOF_API int32_t validateRegularExperssion(const matchproof_char* guid,
                                                 const matchproof_char* text);

#ifdef __cplusplus
}
#endif

#endif /* MATCHPROOF_MATCHPROOF_H */
