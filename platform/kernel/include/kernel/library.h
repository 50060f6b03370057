// Libraries loaded at run time (BWCC.DLL): LoadLibrary, GetProcAddress, FreeLibrary.
#pragma once

#include <cstdint>

// A loaded library: 32 or more. Values below 32 are the error LoadLibrary gave.
using HMODULE = uint16_t;
using FARPROC = void (*)();

namespace LoadError {
constexpr HMODULE FileNotFound = 2;
constexpr HMODULE PathNotFound = 3;
constexpr HMODULE AccessDenied = 5;
constexpr HMODULE NotALibrary = 11;  // not a shared library of this host
constexpr HMODULE InvalidLibrary = 20;  // no entry point, or the entry point refused
}  // namespace LoadError

// Every library must export this entry point:  extern "C" int LibMain(unsigned module);
// It runs once, when the library is first loaded, and returns non-zero when the library
// is ready for use; 0 makes the load fail.
constexpr const char* LibraryEntryPoint = "LibMain";

// The search order: a plain name ("BWCC.DLL", no drive and no backslash) is looked for in
// the system directory (the Windows directory's SYSTEM), then in the Windows directory, and
// nowhere else: never in the current directory nor in the folder of a document, so that a
// file of that name where a program starts cannot run. Anything else is taken as a DOS
// path and loaded from there alone. Loading a library that
// is loaded already gives the same handle and counts one more use. On failure the result
// is one of LoadError, and nothing stays loaded.
HMODULE LoadLibrary(const char* name);
// The exported function of that name, or nullptr when the library or the name is unknown.
FARPROC GetProcAddress(HMODULE module, const char* name);
// Counts one use less; the library is unloaded when none is left. Unknown handles do nothing.
void FreeLibrary(HMODULE module);
