// Device contexts of windows. Drawing joins when the graphics layer is there; until then
// windows are painted without a device.
#include "user/internal.h"
#include "user/menu_impl.h"
#include "user/menuloop.h"
#include "win/harness.h"

namespace user {
HDC WinPaintDC(Window*, const RECT&) { return nullptr; }
void ForgetDCs(Window*) {}
}  // namespace user

HDC GetDC(HWND) { return nullptr; }
HDC GetWindowDC(HWND) { return nullptr; }
int ReleaseDC(HWND, HDC) { return 0; }
BOOL InvalidateRgn(HWND hwnd, HRGN, BOOL erase) { return InvalidateRect(hwnd, nullptr, erase); }
BOOL ValidateRgn(HWND hwnd, HRGN) { return ValidateRect(hwnd, nullptr); }

namespace user {
int ScreenWidth() { return 1024; }
int ScreenHeight() { return 768; }
LRESULT EraseBackground(Window*, HDC) { return 0; }
LRESULT DefaultCtlColor(HDC, UINT) { return 0; }
void NcPaint(Window*) {}
}  // namespace user

namespace user {
SIZE SystemTextSize(const std::string& text) {
  int n = 0;
  for (char c : text) n += c != '&';
  return SIZE{7 * n, 16};
}
}  // namespace user

namespace user {
void PaintPopup(const MenuLevel&, HDC) {}
}  // namespace user

BOOL WinWriteScreenshot(const char*) { return FALSE; }

namespace user {
void DrawCaret(HWND, POINT, SIZE, bool) {}
}  // namespace user

COLORREF WinHarness::Pixel(HWND, int, int) { return 0; }
