// Modules: the program and its libraries, with their compiled-in resources and exports.
//
// Every module (the program, each deliverable library, each platform stand-in library)
// describes itself with one WinModuleDescriptor: its name, its string table, its other
// resources and, for libraries that are bound by ordinal, its ordinal table.
//
//   - A library exports its descriptor with BRISLE_MODULE(desc); LoadLibrary finds it there.
//   - Code inside a library gets its own instance handle with WinModuleInstance(&desc).
//   - The program registers its descriptor once at start with WinSetProgramModule(&desc);
//     GetModuleHandle(NULL) then answers the program.
//
// A resource entry's data is whatever its consumer expects for its type: the bytes of an
// RCDATA or custom resource, or a pointer to a compiled-in table (menus, dialogs, bitmaps).
#pragma once

#include "win/types.h"

#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_ACCELERATOR MAKEINTRESOURCE(9)
#define RT_RCDATA MAKEINTRESOURCE(10)

struct WinStringEntry {
  UINT id;
  const char* text;  // 8-bit ANSI
};

struct WinResourceEntry {
  LPCSTR type;       // RT_* or a type name such as "yyYACCTBL"
  LPCSTR name;       // MAKEINTRESOURCE(id) or a name such as "FuncNames"
  const void* data;  // bytes, or a compiled-in table for the window-system types
  DWORD size;        // size of data in bytes
};

struct WinOrdinalEntry {
  WORD ordinal;
  const char* name;  // the export name, upper case
  FARPROC proc;
};

// The fixed file information of a version resource (GetFileVersionInfo, VerQueryValue).
struct VS_FIXEDFILEINFO {
  DWORD dwSignature;  // 0xFEEF04BD
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;  // major in the high word, minor in the low word
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};

struct WinModuleDescriptor {
  const char* name;  // module name without extension, upper case ("TALWEXPR")
  const WinStringEntry* strings;
  size_t stringCount;
  const WinResourceEntry* resources;
  size_t resourceCount;
  const WinOrdinalEntry* ordinals;
  size_t ordinalCount;
  const VS_FIXEDFILEINFO* version = nullptr;  // version resource, for libraries that have one
};

// Exports a library's descriptor under the one name that LoadLibrary looks for.
#define BRISLE_MODULE(desc)                                                   \
  extern "C" __attribute__((visibility("default"))) const WinModuleDescriptor* \
  BrisleModuleDescriptor() {                                                  \
    return &(desc);                                                           \
  }

// Registers (once) and returns the instance handle of a module. REQUIRES: desc lives
// as long as the process (a static descriptor).
HINSTANCE WinModuleInstance(const WinModuleDescriptor* desc);

// Makes desc the program module: GetModuleHandle(NULL) and the program's resources.
void WinSetProgramModule(const WinModuleDescriptor* desc);

// Removes a registration; for tests that build modules of their own.
void WinForgetModule(HINSTANCE instance);

// The descriptor behind an instance handle, or nullptr.
const WinModuleDescriptor* WinModuleDescriptorOf(HINSTANCE instance);

// The registered modules in the order they were registered: the instance at index, or
// nullptr past the last one. For whoever walks every module's resources.
HINSTANCE WinModuleAt(size_t index);

// Loads a library by its DOS-style path (a bare name is looked for in the program
// directory only; other relative paths are refused). "NAME.DLL" also finds "libname.so"
// beside it. The file and its directory must belong to this user (or to root) and must
// not be writable by others. Returns the instance handle, or a value below 32 on failure:
// 2 file not found, 5 refused (owner or permissions), 11 not a library of ours, 20 its
// initialisation failed. A library already loaded gets its count raised.
// A library may export (C linkage, default visibility) an initialisation routine
//   int LibMain(HINSTANCE instance, WORD dataSegment, WORD heapSize, LPSTR commandLine)
// which runs once after the first load (the segment and heap words are 0 here); when it
// answers 0 the library is unloaded again and the load fails with 20.
HINSTANCE LoadLibrary(LPCSTR path);

// Drops one load of the library; the last one calls its exit procedure WEP(0) (found like
// GetProcAddress finds "WEP") and unloads it.
void FreeLibrary(HINSTANCE instance);

// An export by name, or by ordinal when name is MAKEINTRESOURCE(n); nullptr when absent.
FARPROC GetProcAddress(HINSTANCE instance, LPCSTR name);

// The instance of a registered module by its name ("TALWEXPR", extension ignored), or the
// program's for nullptr; nullptr when no such module is registered.
HMODULE GetModuleHandle(LPCSTR name);

// Copies string resource id of the module into buf (at most size-1 characters and a NUL).
// Returns the number of characters copied; 0 when the string does not exist.
int LoadString(HINSTANCE instance, UINT id, LPSTR buf, int size);

// The text of a string resource, or nullptr when it does not exist.
const char* WinFindString(HINSTANCE instance, UINT id);

// Finds a resource of the module; nullptr when it does not exist.
HRSRC FindResource(HINSTANCE instance, LPCSTR name, LPCSTR type);
HGLOBAL LoadResource(HINSTANCE instance, HRSRC res);
LPVOID LockResource(HGLOBAL res);
BOOL UnlockResource(HGLOBAL res);
BOOL FreeResource(HGLOBAL res);
DWORD SizeofResource(HINSTANCE instance, HRSRC res);

// The full path of the module's file in DOS form (backslashes: "\home\me\bin\talwiew"), which
// WinHostPath turns back into the Linux path. For the program this is the executable unless
// tests set another with WinSetProgramPath. Returns the length copied, 0 on failure.
int GetModuleFileName(HINSTANCE instance, LPSTR buf, int size);

// Sets the path that GetModuleFileName answers for the program (tests use a temporary
// program directory this way). An empty path restores the real one.
void WinSetProgramPath(const char* path);

// The directory of the program (no trailing slash), as a Linux path.
const char* WinProgramDirectory();
