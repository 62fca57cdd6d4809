/*
 * Locates the dialogs library on disk, loads it and keeps its entry points in a struct that the
 * caller owns. The path is built from korvane.ini by KorvaneLibraryDirectory, which the icon bar
 * uses for its own library too. LoadDialogsLibrary has to succeed before the call wrappers do any
 * work: on a fresh struct, and again after UnloadDialogsLibrary, their pointers are null and they
 * answer 0.
 */
#include "monitor/dialogslib.h"

#include <string>

namespace {

bool IsAbsolute(const CString& p) {
  const int n = p.GetLength();
  return (n >= 1 && (p[0] == '\\' || p[0] == '/')) || (n >= 2 && p[1] == ':');
}

}  // namespace

CString ProgramDirectory() {
  char path[260];
  const int n = GetModuleFileName(nullptr, path, sizeof path);
  // A length equal to the buffer size means a truncated path. It counts as a failure, and the
  // directory comes out empty.
  std::string dir(path, n > 0 && n < static_cast<int>(sizeof path) ? n : 0);
  const size_t cut = dir.find_last_of('\\');
  dir = cut == std::string::npos ? std::string() : dir.substr(0, cut + 1);
  return CString(dir.c_str());
}

CString KorvaneLibraryDirectory(LPCSTR section) {
  char value[256];
  GetPrivateProfileString(section, "Program Path", "", value, sizeof value, "korvane.ini");
  CString dir(value);
  if (!dir.IsEmpty() && dir[dir.GetLength() - 1] != '\\') dir += '\\';
  // An empty entry gets no backslash above and is not absolute, so it becomes the program
  // directory itself; "LIB" becomes "LIB\" and then, for a program in C:\APP\, "C:\APP\LIB\".
  if (!IsAbsolute(dir)) dir = ProgramDirectory() + dir;
  return dir;
}

CString DialogsLibraryPath() { return KorvaneLibraryDirectory("Korvane Dialogs") + "KVRDLG02.dll"; }

BOOL LoadDialogsLibrary(HINSTANCE instance, CDialogsLibrary* lib) {
  const CString path = DialogsLibraryPath();
  lib->m_hLib = LoadLibrary(path);
  if (reinterpret_cast<uintptr_t>(lib->m_hLib) <= 32) {
    lib->m_hLib = nullptr;
    AfxMessageBox("Unable to load KVRDLG02.DLL", MB_OK, 0);
    return FALSE;
  }
  auto bind = [&](WORD ordinal) { return GetProcAddress(lib->m_hLib, MAKEINTRESOURCE(ordinal)); };
  lib->m_start = reinterpret_cast<CDialogsLibrary::Start>(bind(100));
  lib->m_stop = reinterpret_cast<CDialogsLibrary::Stop>(bind(101));
  lib->m_registerClass = reinterpret_cast<CDialogsLibrary::RegisterClassFn>(bind(106));
  lib->m_call103 = reinterpret_cast<CDialogsLibrary::Call103>(bind(103));
  lib->m_call102 = reinterpret_cast<CDialogsLibrary::Call102>(bind(102));
  // One missing entry rejects the whole library. It is freed before m_start has run, so m_stop is
  // not due.
  if (!lib->m_start || !lib->m_stop || !lib->m_registerClass || !lib->m_call103 || !lib->m_call102) {
    FreeLibrary(lib->m_hLib);
    *lib = CDialogsLibrary{};
    AfxMessageBox("Unable to initialize KVRDLG02.DLL", MB_OK, 0);
    return FALSE;
  }
  lib->m_start(instance);
  return TRUE;
}

void UnloadDialogsLibrary(CDialogsLibrary* lib) {
  if (!lib->m_hLib) return;
  // The stop entry is code inside the library, so it must run before FreeLibrary.
  if (lib->m_stop) lib->m_stop();
  FreeLibrary(lib->m_hLib);
  *lib = CDialogsLibrary{};
}

int16_t DialogsLibraryRegisterClass(LPCSTR className, CDialogsLibrary* lib) {
  return lib->m_registerClass ? lib->m_registerClass(className) : 0;
}

int16_t DialogsLibraryCall103(int16_t a, int16_t b, int16_t c, CDialogsLibrary* lib) {
  return lib->m_call103 ? lib->m_call103(a, b, c) : 0;
}

int16_t DialogsLibraryCall102(HWND hwnd, int16_t a, int16_t b, int16_t c, int16_t d, CDialogsLibrary* lib) {
  return lib->m_call102 ? lib->m_call102(hwnd, a, b, c, d) : 0;
}
