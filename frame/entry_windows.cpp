// SPDX-License-Identifier: Apache-2.0
// The DLL entry point. The run-time's own start-up has constructed the static objects before it
// calls this, and destroys them after the detach call. Registration happens here, on process
// attach, so that the library is complete before LoadLibrary returns; if it fails the loader
// refuses the library instead of handing out a half-filled registry.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "frame/registry.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID /*reserved*/) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  try {
    DisableThreadLibraryCalls(module);
    matchproof::validatorRegistry();  // fills the registry once, in registration order
    return TRUE;
  } catch (...) {
    return FALSE;
  }
}
