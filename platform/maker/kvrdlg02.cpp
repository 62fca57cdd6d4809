// Stand-in of the maker's dialogs library KVRDLG02: the five entries the program binds by
// ordinal. It keeps the program's instance while started and registers the window class
// it is asked for (as a plain dialog-like window class); the other entries only answer.
#include <cstring>

#include "windows.h"

namespace {

HINSTANCE g_owner = nullptr;
char g_className[64] = "";

LRESULT CALLBACK IconDialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Entry 100: the library starts for the program's instance.
int16_t WINAPI DlgStart(HINSTANCE instance) {
  g_owner = instance;
  return 1;
}

// Entry 101: the library stops.
int16_t WINAPI DlgStop() {
  if (g_className[0]) UnregisterClass(g_className, g_owner);
  g_className[0] = '\0';
  g_owner = nullptr;
  return 1;
}

// Entry 106: registers the window class of the icon dialogs under the given name.
int16_t WINAPI DlgRegisterClass(LPCSTR name) {
  if (!name || strlen(name) >= sizeof g_className) return 0;
  WNDCLASS wc{};
  wc.lpfnWndProc = IconDialogProc;
  wc.hInstance = g_owner;
  wc.lpszClassName = name;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  if (!RegisterClass(&wc)) return 0;
  strcpy(g_className, name);
  return 1;
}

// Entry 103: three values; nothing to do here.
int16_t WINAPI Dlg103(int16_t a, int16_t b, int16_t c) {
  (void)a;
  (void)b;
  (void)c;
  return 0;
}

// Entry 102: a window and four values; nothing to do here.
int16_t WINAPI Dlg102(HWND hwnd, int16_t a, int16_t b, int16_t c, int16_t d) {
  (void)hwnd;
  (void)a;
  (void)b;
  (void)c;
  (void)d;
  return 0;
}

#define ORD(n, fn) {n, #fn, reinterpret_cast<FARPROC>(&fn)}
const WinOrdinalEntry kOrdinals[] = {
    ORD(100, DlgStart), ORD(101, DlgStop), ORD(102, Dlg102), ORD(103, Dlg103), ORD(106, DlgRegisterClass),
};
#undef ORD

const WinModuleDescriptor kModule = {"KVRDLG02", nullptr, 0, nullptr, 0, kOrdinals,
                                     sizeof kOrdinals / sizeof kOrdinals[0]};

}  // namespace

BRISLE_MODULE(kModule)
