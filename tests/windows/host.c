/* SPDX-License-Identifier: Apache-2.0 */
/*
 * A Windows host of matchproof.dll, in plain C: it loads the DLL with LoadLibraryW, binds the
 * two functions by name with GetProcAddress and checks what a host relies on.
 *
 *   matchproof_host DLL EXPECTED_CATALOGUE CASES_DIR
 *
 * EXPECTED_CATALOGUE is a UTF-8 file holding the catalogue text the DLL must return; CASES_DIR
 * holds the tables of candidates (*.cases) that the Linux tests run, read here with the same
 * rules: a "guid {...}" line, then VERDICT<TAB>CANDIDATE[<TAB>NOTE] lines, with the escapes
 * \t \r \n \\ and \uXXXX in the candidate.
 *
 * In this order: many threads make the library's first validations at the same moment (the
 * tables that fill on first use included), the catalogue's size negotiation, every table
 * candidate by candidate, and unloading. Exits 0 when everything matched, 1 otherwise.
 */
#define WIN32_LEAN_AND_MEAN
#define __USE_MINGW_ANSI_STDIO 1 /* C99 formats (%zu) with mingw */
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

typedef int32_t (*ListFn)(int32_t, wchar_t*, int32_t*);
typedef int32_t (*ValidateFn)(const wchar_t*, const wchar_t*);

static ListFn getList;
static ValidateFn validate;
static long failures;

/* Reports one difference; threads may call it at once, so each message is one write. */
static void fail(const char* format, ...) {
  char message[2048];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof message, format, args);
  va_end(args);
  fprintf(stderr, "host: %s\n", message);
  InterlockedIncrement(&failures);
}

static void* checkedAlloc(size_t bytes) {
  void* block = malloc(bytes == 0 ? 1 : bytes);
  if (block == NULL) {
    fputs("host: out of memory\n", stderr);
    exit(1);
  }
  return block;
}

static void* checkedRealloc(void* block, size_t bytes) {
  void* grown = realloc(block, bytes);
  if (grown == NULL) {
    fputs("host: out of memory\n", stderr);
    exit(1);
  }
  return grown;
}

/* ---- UTF-8 and the case files ---------------------------------------------------------- */

typedef struct {
  wchar_t* units;
  size_t length;
  size_t capacity;
} Text;

static void push(Text* text, wchar_t unit) {
  if (text->length + 1 >= text->capacity) {
    const size_t capacity = text->capacity == 0 ? 64 : text->capacity * 2;
    text->units = checkedRealloc(text->units, capacity * sizeof *text->units);
    text->capacity = capacity;
  }
  text->units[text->length++] = unit;
  text->units[text->length] = 0;
}

/* Appends the UTF-8 bytes [begin, end) as UTF-16; 0 when they are not valid UTF-8. */
static int appendUtf8(Text* text, const unsigned char* begin, const unsigned char* end) {
  while (begin < end) {
    const unsigned char lead = *begin++;
    uint32_t code = lead;
    int more = 0;
    if (lead >= 0xF0 && lead <= 0xF4) {
      code = lead & 0x07u;
      more = 3;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      code = lead & 0x0Fu;
      more = 2;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      code = lead & 0x1Fu;
      more = 1;
    } else if (lead >= 0x80) {
      return 0;
    }
    if (end - begin < more) return 0;
    for (int i = 0; i < more; ++i) {
      if ((begin[i] & 0xC0) != 0x80) return 0;
      code = (code << 6) | (begin[i] & 0x3Fu);
    }
    begin += more;
    if ((more == 2 && code < 0x800) || (more == 3 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF)) {
      return 0;
    }
    if (code >= 0x10000) {
      code -= 0x10000;
      push(text, (wchar_t)(0xD800 + (code >> 10)));
      push(text, (wchar_t)(0xDC00 + (code & 0x3FF)));
    } else {
      push(text, (wchar_t)code);
    }
  }
  return 1;
}

static int hexValue(wchar_t unit) {
  if (unit >= L'0' && unit <= L'9') return unit - L'0';
  if (unit >= L'a' && unit <= L'f') return unit - L'a' + 10;
  if (unit >= L'A' && unit <= L'F') return unit - L'A' + 10;
  return -1;
}

/* Replaces the escapes of a candidate in place; 0 on a malformed escape. A backslash at the end
 * of the candidate stands for itself. */
static int decodeEscapes(Text* text) {
  size_t out = 0;
  for (size_t i = 0; i < text->length; ++i) {
    wchar_t unit = text->units[i];
    if (unit == L'\\' && i + 1 < text->length) {
      const wchar_t next = text->units[++i];
      if (next == L't') {
        unit = L'\t';
      } else if (next == L'r') {
        unit = L'\r';
      } else if (next == L'n') {
        unit = L'\n';
      } else if (next == L'\\') {
        unit = L'\\';
      } else if (next == L'u') {
        if (i + 4 >= text->length) return 0;
        int value = 0;
        for (int k = 1; k <= 4; ++k) {
          const int digit = hexValue(text->units[i + (size_t)k]);
          if (digit < 0) return 0;
          value = value * 16 + digit;
        }
        unit = (wchar_t)value;
        i += 4;
      } else {
        return 0;
      }
    }
    text->units[out++] = unit;
  }
  text->length = out;
  if (text->units != NULL) text->units[out] = 0;
  return 1;
}

typedef struct {
  const wchar_t* guid;
  int32_t expected;
  Text text;
  char where[300];
} Case;

typedef struct {
  Case* items;
  size_t count;
  size_t capacity;
} CaseList;

static Case* newCase(CaseList* list) {
  if (list->count == list->capacity) {
    const size_t capacity = list->capacity == 0 ? 256 : list->capacity * 2;
    list->items = checkedRealloc(list->items, capacity * sizeof *list->items);
    list->capacity = capacity;
  }
  Case* c = &list->items[list->count++];
  memset(c, 0, sizeof *c);
  return c;
}

static unsigned char* readWholeFile(const wchar_t* path, size_t* size) {
  FILE* file = _wfopen(path, L"rb");
  if (file == NULL) return NULL;
  size_t capacity = 1 << 16;
  size_t used = 0;
  unsigned char* bytes = checkedAlloc(capacity);
  for (;;) {
    used += fread(bytes + used, 1, capacity - used, file);
    if (used < capacity) break;
    capacity *= 2;
    bytes = checkedRealloc(bytes, capacity);
  }
  fclose(file);
  *size = used;
  return bytes;
}

static int parseVerdict(const unsigned char* begin, const unsigned char* end, int32_t* verdict) {
  const size_t length = (size_t)(end - begin);
  char field[32];
  if (length == 0 || length >= sizeof field) return 0;
  memcpy(field, begin, length);
  field[length] = 0;
  if (strcmp(field, "valid") == 0) {
    *verdict = 0;
    return 1;
  }
  if (strcmp(field, "invalid") == 0) {
    *verdict = -1;
    return 1;
  }
  char* stop = NULL;
  const long value = strtol(field, &stop, 10);
  if (*stop != 0) return 0;
  *verdict = (int32_t)value;
  return 1;
}

/* Reads one table into `list`; 0 (with a message) when the file is malformed. */
static int readCaseFile(const wchar_t* path, const char* name, CaseList* list) {
  size_t size = 0;
  unsigned char* bytes = readWholeFile(path, &size);
  if (bytes == NULL) {
    fail("%s: cannot read", name);
    return 0;
  }
  const wchar_t* guid = NULL;
  const size_t first = list->count;
  const unsigned char* end = bytes + size;
  int number = 0;
  for (const unsigned char* line = bytes; line < end;) {
    const unsigned char* stop = memchr(line, '\n', (size_t)(end - line));
    const unsigned char* next = stop == NULL ? end : stop + 1;
    if (stop == NULL) stop = end;
    if (stop > line && stop[-1] == '\r') --stop;
    ++number;
    if (stop == line || line[0] == '#') {
      line = next;
      continue;
    }
    if (stop - line > 5 && memcmp(line, "guid ", 5) == 0) {
      Text text = {0};
      if (!appendUtf8(&text, line + 5, stop)) {
        fail("%s:%d: not UTF-8", name, number);
        return 0;
      }
      guid = text.units;
      line = next;
      continue;
    }
    const unsigned char* tab = memchr(line, '\t', (size_t)(stop - line));
    if (tab == NULL) {
      fail("%s:%d: expected VERDICT<TAB>TEXT", name, number);
      return 0;
    }
    const unsigned char* noteTab = memchr(tab + 1, '\t', (size_t)(stop - tab - 1));
    Case* c = newCase(list);
    snprintf(c->where, sizeof c->where, "%s:%d [%.*s]", name, number,
             (int)((noteTab == NULL ? stop : noteTab) - tab - 1), (const char*)(tab + 1));
    push(&c->text, 0); /* an empty candidate is still a string */
    c->text.length = 0;
    if (!parseVerdict(line, tab, &c->expected) ||
        !appendUtf8(&c->text, tab + 1, noteTab == NULL ? stop : noteTab) ||
        !decodeEscapes(&c->text)) {
      fail("%s: malformed case", c->where);
      return 0;
    }
    line = next;
  }
  free(bytes);
  if (guid == NULL) {
    fail("%s: no 'guid' line", name);
    return 0;
  }
  if (list->count == first) {
    fail("%s: no cases", name);
    return 0;
  }
  for (size_t i = first; i < list->count; ++i) list->items[i].guid = guid;
  return 1;
}

static int compareNames(const void* a, const void* b) {
  return wcscmp(*(const wchar_t* const*)a, *(const wchar_t* const*)b);
}

/* Every *.cases file of `directory`, in name order. */
static int readCaseDirectory(const wchar_t* directory, CaseList* list, size_t* files) {
  wchar_t pattern[MAX_PATH];
  swprintf(pattern, MAX_PATH, L"%ls\\*.cases", directory);
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) {
    fail("no *.cases files in %ls", directory);
    return 0;
  }
  wchar_t* names[512];
  size_t count = 0;
  do {
    if (count == sizeof names / sizeof names[0]) {
      fail("too many tables");
      return 0;
    }
    names[count++] = _wcsdup(found.cFileName);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  qsort(names, count, sizeof names[0], compareNames);
  int ok = 1;
  for (size_t i = 0; i < count; ++i) {
    wchar_t path[MAX_PATH];
    char name[MAX_PATH];
    swprintf(path, MAX_PATH, L"%ls\\%ls", directory, names[i]);
    snprintf(name, sizeof name, "%ls", names[i]);
    ok = readCaseFile(path, name, list) && ok;
    free(names[i]);
  }
  *files = count;
  return ok;
}

/* ---- checks ----------------------------------------------------------------------------- */

static int sameGuid(const wchar_t* a, const wchar_t* b) {
  return _wcsicmp(a, b) == 0;
}

/* Whether the export can see the case: a candidate with a NUL in it cannot cross the C
 * boundary whole, so only the Linux tests, which also call the validator object, run it. */
static int crossesBoundary(const Case* c) {
  return wcslen(c->text.units) == c->text.length;
}

static int checkCase(const Case* c, const wchar_t* guid) {
  const int32_t result = validate(guid, c->text.units);
  if (result == c->expected) return 1;
  fail("%s: got %d, expected %d", c->where, (int)result, (int)c->expected);
  return 0;
}

/* Validators whose tables fill on first use: their first calls are the ones raced. */
static const wchar_t* const kLazilyFilled[] = {
    L"{9EDD93F2-D899-4d41-8DCE-0DF6ECAE3030}", /* IBAN: lengths by country */
    L"{E2F8E29E-CA70-4096-9A26-09A06D201591}", /* SSN: highest group by area */
};

enum { kThreads = 16, kRounds = 3 };

typedef struct {
  const Case* const* order;
  size_t count;
  size_t offset;
  HANDLE start;
} Worker;

static DWORD WINAPI runWorker(LPVOID parameter) {
  const Worker* worker = parameter;
  WaitForSingleObject(worker->start, INFINITE);
  for (int round = 0; round < kRounds; ++round) {
    for (size_t k = 0; k < worker->count; ++k) {
      /* The first round starts every thread at the beginning of the list, where the lazily
       * filled validators stand, so that their first calls collide; later rounds spread. */
      const size_t index = round == 0 ? k : (k + worker->offset) % worker->count;
      const Case* c = worker->order[index];
      if (!checkCase(c, c->guid)) return 1;
    }
  }
  return 0;
}

static void raceFirstCalls(const CaseList* list) {
  const Case** order = checkedAlloc(list->count * sizeof *order);
  size_t count = 0;
  size_t lazy = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < list->count; ++i) {
      const Case* c = &list->items[i];
      int preferred = 0;
      for (size_t k = 0; k < sizeof kLazilyFilled / sizeof kLazilyFilled[0]; ++k) {
        preferred |= sameGuid(c->guid, kLazilyFilled[k]);
      }
      if (crossesBoundary(c) && preferred == (pass == 0)) order[count++] = c;
    }
    if (pass == 0) lazy = count;
  }

  HANDLE start = CreateEventW(NULL, TRUE, FALSE, NULL);
  Worker workers[kThreads];
  HANDLE threads[kThreads];
  for (int t = 0; t < kThreads; ++t) {
    workers[t] = (Worker){order, count, (size_t)t * (count / kThreads + 1), start};
    threads[t] = CreateThread(NULL, 0, runWorker, &workers[t], 0, NULL);
    if (threads[t] == NULL) {
      fail("CreateThread failed: %lu", GetLastError());
      exit(1);
    }
  }
  SetEvent(start);
  WaitForMultipleObjects(kThreads, threads, TRUE, INFINITE);
  for (int t = 0; t < kThreads; ++t) {
    DWORD code = 1;
    GetExitCodeThread(threads[t], &code);
    if (code != 0) fail("thread %d saw a wrong result", t);
    CloseHandle(threads[t]);
  }
  CloseHandle(start);
  printf(
      "host: %d threads x %d rounds over %zu candidates (%zu of lazily filled validators "
      "first)\n",
      kThreads, kRounds, count, lazy);
  free(order);
}

static wchar_t* fetchCatalogue(const Text* expected) {
  int32_t required = -5;
  if (getList(0, NULL, &required) != -1) fail("capacity 0 did not give -1");
  const size_t size = (size_t)required;
  if (required <= 0 || size != expected->length + 1) {
    fail("required count %d, expected %zu", (int)required, expected->length + 1);
    return NULL;
  }
  required = -5;
  if (getList(-7, NULL, &required) != -1 || (size_t)required != size) {
    fail("a negative capacity did not give -1 and the required count");
  }

  /* Two units past the capacity guard against writing beyond it. */
  wchar_t* buffer = checkedAlloc((size + 2) * sizeof *buffer);
  for (size_t i = 0; i < size + 2; ++i) buffer[i] = 0xAAAA;
  required = -5;
  if (getList((int32_t)size - 1, buffer, &required) != -1 || (size_t)required != size) {
    fail("capacity one short did not give -1 and the required count");
  }
  for (size_t i = 0; i < size - 1; ++i) {
    if (buffer[i] != 0) {
      fail("capacity one short: unit %zu not cleared", i);
      break;
    }
  }
  if (buffer[size - 1] != 0xAAAA) fail("capacity one short: wrote past the capacity");

  for (size_t i = 0; i < size + 2; ++i) buffer[i] = 0xAAAA;
  if (getList((int32_t)size, buffer, &required) != 0 || (size_t)required != size) {
    fail("a buffer of the required size did not give 0");
  }
  if (buffer[size - 1] != 0 || buffer[size] != 0xAAAA) fail("catalogue not NUL-terminated");
  if (wmemcmp(buffer, expected->units, expected->length) != 0) {
    fail("catalogue differs from the expected text:\n  got      %.*ls\n  expected %ls",
         (int)(size - 1), buffer, expected->units);
  }
  return buffer;
}

/* Every GUID in the catalogue has a table, so every registered validator was exercised. */
static void checkEveryValidatorHasCases(const wchar_t* catalogue, const CaseList* list) {
  size_t validators = 0;
  for (const wchar_t* at = wcsstr(catalogue, L"guid=\""); at != NULL;
       at = wcsstr(at + 1, L"guid=\"")) {
    wchar_t guid[64] = {0};
    const wchar_t* begin = at + 6;
    const wchar_t* end = wcschr(begin, L'"');
    if (end == NULL || (size_t)(end - begin) >= sizeof guid / sizeof guid[0]) break;
    wmemcpy(guid, begin, (size_t)(end - begin));
    int covered = 0;
    for (size_t i = 0; i < list->count && !covered; ++i) {
      covered = sameGuid(list->items[i].guid, guid);
    }
    if (!covered) fail("no table of candidates for %ls", guid);
    ++validators;
  }
  printf("host: catalogue of %zu validators, %zu characters\n", validators, wcslen(catalogue));
}

static void runTables(const CaseList* list) {
  size_t run = 0;
  const wchar_t* previous = NULL;
  for (size_t i = 0; i < list->count; ++i) {
    const Case* c = &list->items[i];
    if (!crossesBoundary(c)) continue;
    checkCase(c, c->guid);
    ++run;
    if (c->guid != previous) {
      /* Once per table: the GUID in lower case reaches the same validator. */
      wchar_t lower[64];
      swprintf(lower, 64, L"%ls", c->guid);
      _wcslwr(lower);
      checkCase(c, lower);
      previous = c->guid;
    }
  }
  if (validate(L"D6E56390-59D0-4D06-8A27-9A729CB9A2AB", L"79927398713") != -1) {
    fail("a GUID without braces was accepted");
  }
  printf("host: %zu candidates as expected\n", run);
}

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    fputs("usage: matchproof_host DLL EXPECTED_CATALOGUE CASES_DIR\n", stderr);
    return 2;
  }
  HMODULE library = LoadLibraryW(argv[1]);
  if (library == NULL) {
    fprintf(stderr, "host: LoadLibraryW(%ls) failed: %lu\n", argv[1], GetLastError());
    return 1;
  }
  /* GetProcAddress returns a generic function pointer; the cast names the real signature. */
  getList = (ListFn)(void (*)(void))GetProcAddress(library, "getRegExValidatorsList");
  validate = (ValidateFn)(void (*)(void))GetProcAddress(library, "validateRegularExperssion");
  if (getList == NULL || validate == NULL) {
    fputs("host: the DLL does not export both functions by name\n", stderr);
    return 1;
  }

  size_t size = 0;
  unsigned char* bytes = readWholeFile(argv[2], &size);
  Text expected = {0};
  push(&expected, 0);
  expected.length = 0;
  if (bytes == NULL || !appendUtf8(&expected, bytes, bytes + size)) {
    fprintf(stderr, "host: cannot read %ls as UTF-8\n", argv[2]);
    return 1;
  }
  free(bytes);

  CaseList list = {0};
  size_t files = 0;
  if (!readCaseDirectory(argv[3], &list, &files)) return 1;
  printf("host: %zu candidates in %zu tables\n", list.count, files);

  raceFirstCalls(&list);
  wchar_t* catalogue = fetchCatalogue(&expected);
  if (catalogue != NULL) {
    checkEveryValidatorHasCases(catalogue, &list);
    free(catalogue);
  }
  runTables(&list);

  if (!FreeLibrary(library)) fail("FreeLibrary failed: %lu", GetLastError());
  if (failures != 0) {
    fprintf(stderr, "host: %ld failures\n", failures);
    return 1;
  }
  puts("host: all as expected");
  return 0;
}
