// Registration of the built-in window classes and helpers shared by the controls.
#include <cstring>

#include "user/controls.h"

namespace user {

namespace {
// Registers the built-in window classes with their procedures and gives the controls small helpers
// for mnemonics, font metrics, bounded text copies and painting. A class background is null or a
// system colour index plus one, which keeps index 0 apart from null; BrushOf in dc.cpp turns that
// number into a real brush when a window is erased.
HBRUSH SysBrush(int index) { return reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(index + 1)); }
}  // namespace

LRESULT DefDlgProcEntry(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

void RegisterControlClasses() {
  HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
  RegisterSystemClass("BUTTON", CS_DBLCLKS | CS_PARENTDC, ButtonProc, 0, arrow, nullptr);
  RegisterSystemClass("STATIC", CS_PARENTDC, StaticProc, 0, arrow, nullptr);
  RegisterSystemClass("EDIT", CS_DBLCLKS | CS_PARENTDC, EditProc, 0, LoadCursor(nullptr, IDC_IBEAM), nullptr);
  RegisterSystemClass("LISTBOX", CS_DBLCLKS | CS_PARENTDC, ListBoxProc, 0, arrow, nullptr);
  RegisterSystemClass("COMBOBOX", CS_DBLCLKS | CS_PARENTDC, ComboBoxProc, 0, arrow, nullptr);
  RegisterSystemClass("SCROLLBAR", CS_DBLCLKS | CS_PARENTDC, ScrollBarProc, 0, arrow, nullptr);
  RegisterSystemClass("MDICLIENT", 0, MdiClientProc, 0, arrow, SysBrush(COLOR_APPWORKSPACE));
  RegisterSystemClass("#32770", CS_SAVEBITS, DefDlgProcEntry, DLGWINDOWEXTRA, arrow, SysBrush(COLOR_WINDOW));
}

int LabelMnemonic(const std::string& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == '&') {
      // A doubled ampersand is a literal one, so both characters are passed over: "A&&B&c" gives
      // 'C'.
      if (text[i + 1] == '&') {
        ++i;
        continue;
      }
      return toupper(static_cast<unsigned char>(text[i + 1]));
    }
  return 0;
}

TEXTMETRIC ControlMetrics(Window* control) {
  TEXTMETRIC tm{};
  HDC hdc = CreateCompatibleDC(nullptr);
  HFONT old = SelectObject(hdc, ControlFont(control));
  GetTextMetrics(hdc, &tm);
  // The font that came with the DC goes back in before the DC is deleted, so the control's font is
  // no longer in use there.
  SelectObject(hdc, old);
  DeleteDC(hdc);
  return tm;
}

int CopyOut(const std::string& text, char* buf, int size) {
  if (!buf || size <= 0) return 0;
  // One byte is kept for the terminator: size 4 and "Hello" copy "Hel" and answer 3.
  int n = std::min<int>(size - 1, static_cast<int>(text.size()));
  memcpy(buf, text.data(), n);
  buf[n] = 0;
  return n;
}

LRESULT PaintControl(HWND hwnd, Window* w, void (*paint)(Window*, HDC)) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  if (hdc) paint(w, hdc);
  EndPaint(hwnd, &ps);
  return 0;
}

}  // namespace user
