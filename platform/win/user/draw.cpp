// Drawing helpers shared by the window manager and the controls.
#include "user/draw.h"

#include <algorithm>

namespace user {

void FillSys(HDC hdc, const RECT& r, int color) { FillRect(hdc, &r, GetSysColorBrush(color)); }

void FrameSys(HDC hdc, const RECT& r, int color) { FrameRect(hdc, &r, GetSysColorBrush(color)); }

namespace {
// LineTo leaves out the end point, and the callers' coordinates allow for that. The pen is
// selected out before it is deleted, as GDI requires.
void Line(HDC hdc, int x0, int y0, int x1, int y1, int color) {
  HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(color));
  HPEN old = SelectObject(hdc, pen);
  MoveTo(hdc, x0, y0);
  LineTo(hdc, x1, y1);
  SelectObject(hdc, old);
  DeleteObject(pen);
}
}  // namespace

void DrawRaised(HDC hdc, const RECT& r, int depth) {
  FillSys(hdc, r, COLOR_BTNFACE);
  // Each round draws one ring, a pixel further in. In a 10 by 10 rectangle the first highlight
  // covers y 1 to 8 on the left and x 0 to 8 on top, while the shadow takes the top-right and
  // bottom-left corners.
  for (int i = 0; i < depth; ++i) {
    Line(hdc, r.left + i, r.bottom - 2 - i, r.left + i, r.top + i, COLOR_BTNHIGHLIGHT);
    Line(hdc, r.left + i, r.top + i, r.right - 1 - i, r.top + i, COLOR_BTNHIGHLIGHT);
    Line(hdc, r.right - 1 - i, r.top + i, r.right - 1 - i, r.bottom - 1 - i, COLOR_BTNSHADOW);
    Line(hdc, r.left + i, r.bottom - 1 - i, r.right - i, r.bottom - 1 - i, COLOR_BTNSHADOW);
  }
}

void DrawPushed(HDC hdc, const RECT& r) {
  FillSys(hdc, r, COLOR_BTNFACE);
  Line(hdc, r.left, r.bottom - 1, r.left, r.top, COLOR_BTNSHADOW);
  Line(hdc, r.left, r.top, r.right, r.top, COLOR_BTNSHADOW);
}

void DrawArrow(HDC hdc, const RECT& r, int dir, int color) {
  int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  // A quarter of the shorter side, but at least 2. In a 16 by 16 box size is 4, so the upward
  // arrow has its tip at (8, 5) and its base from (4, 10) to (12, 10).
  int size = std::max(2, std::min(r.right - r.left, r.bottom - r.top) / 4);
  POINT p[3];
  switch (dir) {
    case 0: p[0] = {cx, cy - size / 2 - 1}; p[1] = {cx - size, cy + size / 2}; p[2] = {cx + size, cy + size / 2}; break;
    case 1: p[0] = {cx, cy + size / 2 + 1}; p[1] = {cx - size, cy - size / 2}; p[2] = {cx + size, cy - size / 2}; break;
    case 2: p[0] = {cx - size / 2 - 1, cy}; p[1] = {cx + size / 2, cy - size}; p[2] = {cx + size / 2, cy + size}; break;
    default: p[0] = {cx + size / 2 + 1, cy}; p[1] = {cx - size / 2, cy - size}; p[2] = {cx - size / 2, cy + size}; break;
  }
  HBRUSH brush = GetSysColorBrush(color);
  HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(color));
  HBRUSH oldBrush = SelectObject(hdc, brush);
  HPEN oldPen = SelectObject(hdc, pen);
  Polygon(hdc, p, 3);
  SelectObject(hdc, oldBrush);
  SelectObject(hdc, oldPen);
  DeleteObject(pen);
}

void DrawLabel(HDC hdc, const std::string& text, RECT r, UINT format) {
  DrawText(hdc, text.c_str(), static_cast<int>(text.size()), &r, format);
}

HBRUSH ControlColors(Window* control, HDC hdc, UINT kind) {
  Window* parent = control->parent;
  // Default colours are set before the parent is asked, so a parent that changes only one leaves
  // the other usable. If it gives no brush, the window colour is used.
  SetBkColor(hdc, GetSysColor(COLOR_WINDOW));
  SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
  LRESULT r = 0;
  if (parent && parent != Desktop())
    r = Send(parent, WM_CTLCOLOR, reinterpret_cast<WPARAM>(hdc), MAKELPARAM(WinHandleWord(control->hwnd), kind));
  HBRUSH brush = reinterpret_cast<HBRUSH>(r);
  return brush ? brush : GetSysColorBrush(COLOR_WINDOW);
}

HFONT ControlFont(Window* control) {
  // The control's own font first, then its parent's, then the system font.
  if (control->font) return control->font;
  if (control->parent && control->parent->font) return control->parent->font;
  return reinterpret_cast<HFONT>(GetStockObject(SYSTEM_FONT));
}

}  // namespace user
