// The binding of the maker's dialogs library KVRDLG02, loaded at start and freed at exit.
//
// The library is looked for in the directory that korvane.ini [Korvane Dialogs]
// "Program Path" names, or in the program directory when that is empty, and always
// loaded by an absolute path.
#pragma once

#include <cstdint>

#include "afxwin.h"

struct CDialogsLibrary {
  using Start = int16_t (*)(HINSTANCE);                                // entry 100
  using Stop = int16_t (*)();                                          // entry 101
  using RegisterClassFn = int16_t (*)(LPCSTR);                         // entry 106
  using Call103 = int16_t (*)(int16_t, int16_t, int16_t);              // entry 103
  using Call102 = int16_t (*)(HWND, int16_t, int16_t, int16_t, int16_t);  // entry 102

  HINSTANCE m_hLib = nullptr;  // 32 or less: not loaded
  Start m_start = nullptr;
  Stop m_stop = nullptr;
  RegisterClassFn m_registerClass = nullptr;
  Call103 m_call103 = nullptr;
  Call102 m_call102 = nullptr;
};

// The absolute path of the library file from korvane.ini (DOS form), into path.
CString DialogsLibraryPath();
// Loads and starts the library; FALSE (after telling the user) when it cannot be loaded or
// lacks one of its five entries.
BOOL LoadDialogsLibrary(HINSTANCE instance, CDialogsLibrary* lib);
// Stops and frees the library when it is loaded.
void UnloadDialogsLibrary(CDialogsLibrary* lib);
// The three calls of start-up; they answer the entry's result (0 when not bound).
int16_t DialogsLibraryRegisterClass(LPCSTR className, CDialogsLibrary* lib);
int16_t DialogsLibraryCall103(int16_t a, int16_t b, int16_t c, CDialogsLibrary* lib);
int16_t DialogsLibraryCall102(HWND hwnd, int16_t a, int16_t b, int16_t c, int16_t d, CDialogsLibrary* lib);

// The program's directory in DOS form, with a trailing backslash.
CString ProgramDirectory();
// A library directory from korvane.ini as an absolute DOS-style directory with a trailing
// backslash: empty means the program directory, a relative one is taken from there.
CString KorvaneLibraryDirectory(LPCSTR section);
