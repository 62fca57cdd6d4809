// Static controls: text (left, centred, right, simple), icons, frames and rectangles.
#include "user/controls.h"

namespace user {

namespace {

// Implements static controls as a window procedure plus a painter. StaticProc finds the window by
// handle and hands WM_PAINT, through PaintControl, to Paint, which draws according to the kind
// held in the style. For icon controls the icon lives in per-window state, filled from the caption
// at creation and after a text change, or set directly by message. Paint and StaticCaptionLayout
// take their DrawText flags from the same Format, so measured and drawn text agree on wrapping and
// alignment.
struct StaticState : ExtraState {
  HICON icon = nullptr;
};

// The low four bits hold one number, not separate flags, so kinds are compared for equality and
// never tested bit by bit.
UINT Kind(const Window* w) { return w->style & 0x0F; }

// An icon control's caption names its resource: "#32" becomes integer id 32, anything else is
// looked up as a string. A control without its own instance borrows its parent's.
void LoadNamedIcon(Window* w) {
  if (Kind(w) != SS_ICON || w->text.empty()) return;
  const std::string& name = w->text;
  LPCSTR res = name[0] == '#' ? MAKEINTRESOURCE(atoi(name.c_str() + 1)) : name.c_str();
  HINSTANCE inst = w->instance ? w->instance : (w->parent ? w->parent->instance : nullptr);
  StaticState* s = StateOf<StaticState>(w);
  s->icon = LoadIcon(inst, res);
  // A null instance makes LoadIcon search the predefined system icons. If that fails too, the icon
  // stays null and Paint fills only the background.
  if (!s->icon) s->icon = LoadIcon(nullptr, res);
}

// The text kinds draw their caption; icons, frames and rectangles have none.
bool HasCaption(const Window* w) {
  switch (Kind(w)) {
    case SS_LEFT:
    case SS_CENTER:
    case SS_RIGHT:
    case SS_SIMPLE:
    case SS_LEFTNOWORDWRAP:
      return true;
  }
  return false;
}

UINT Format(const Window* w) {
  UINT k = Kind(w);
  UINT format = k == SS_CENTER ? DT_CENTER | DT_WORDBREAK
              : k == SS_RIGHT  ? DT_RIGHT | DT_WORDBREAK
              : k == SS_SIMPLE || k == SS_LEFTNOWORDWRAP ? DT_LEFT | DT_SINGLELINE
                               : DT_LEFT | DT_WORDBREAK;
  // Without DT_NOPREFIX, DrawText takes "&" as a mnemonic prefix and underlines the next
  // character.
  if (w->style & SS_NOPREFIX) format |= DT_NOPREFIX;
  return format;
}

void Paint(Window* w, HDC hdc) {
  RECT r;
  GetClientRect(w->hwnd, &r);
  UINT k = Kind(w);
  // Rectangles and frames return before ControlColors, so CTLCOLOR_STATIC has no part in their
  // colours.
  switch (k) {
    case SS_BLACKRECT: FillSys(hdc, r, COLOR_WINDOWFRAME); return;
    case SS_GRAYRECT: FillSys(hdc, r, COLOR_BACKGROUND); return;
    case SS_WHITERECT: FillSys(hdc, r, COLOR_WINDOW); return;
    case SS_BLACKFRAME: FrameSys(hdc, r, COLOR_WINDOWFRAME); return;
    case SS_GRAYFRAME: FrameSys(hdc, r, COLOR_BACKGROUND); return;
    case SS_WHITEFRAME: FrameSys(hdc, r, COLOR_WINDOW); return;
  }
  HBRUSH back = ControlColors(w, hdc, CTLCOLOR_STATIC);
  if (k == SS_ICON) {
    FillRect(hdc, &r, back);
    if (HICON icon = StateOf<StaticState>(w)->icon) DrawIcon(hdc, 0, 0, icon);
    return;
  }
  FillRect(hdc, &r, back);
  HFONT old = SelectObject(hdc, ControlFont(w));
  SetBkMode(hdc, TRANSPARENT);
  // This must follow ControlColors, so that grey replaces whatever text colour the DC holds by
  // then.
  if (w->style & WS_DISABLED) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
  DrawText(hdc, w->text.c_str(), static_cast<int>(w->text.size()), &r, Format(w));
  SelectObject(hdc, old);
}

}  // namespace

bool StaticCaptionLayout(Window* w, HDC hdc, RECT* area, RECT* text, UINT* format) {
  if (!HasCaption(w)) return false;
  RECT r;
  GetClientRect(w->hwnd, &r);
  UINT f = Format(w);
  // DT_CALCRECT needs the width to wrap against and extends the bottom from a zero height.
  RECT calc{r.left, r.top, r.right, r.top};
  DrawText(hdc, w->text.c_str(), static_cast<int>(w->text.size()), &calc, f | DT_CALCRECT);
  int cw = calc.right - calc.left;
  // DT_LEFT is zero and cannot be tested, so left is the fallback. With a client width of 100 and
  // text 40 wide, x is 30 when centred and 60 when right-aligned.
  int x = (f & DT_CENTER) ? r.left + (r.right - r.left - cw) / 2 : (f & DT_RIGHT) ? r.right - cw : r.left;
  *area = r;
  *text = {x, r.top, x + cw, calc.bottom};
  *format = f;
  return true;
}

LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  switch (msg) {
    case WM_CREATE:
      if (Kind(w) == SS_ICON) {
        LoadNamedIcon(w);
        if (StateOf<StaticState>(w)->icon)
          SetWindowPos(hwnd, nullptr, 0, 0, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON),
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return 0;
    // The previous icon goes back to the sender and is not destroyed here.
    case STM_SETICON: {
      StaticState* s = StateOf<StaticState>(w);
      HICON old = s->icon;
      s->icon = reinterpret_cast<HICON>(wParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETICON:
      return reinterpret_cast<LRESULT>(StateOf<StaticState>(w)->icon);
    case WM_SETTEXT:
      DefWindowProc(hwnd, msg, wParam, lParam);
      // LoadNamedIcon reads the stored text, so it runs after the default handler, on a freshly
      // looked-up window.
      if ((w = Find(hwnd)) && Kind(w) == SS_ICON) LoadNamedIcon(w);
      InvalidateRect(hwnd, nullptr, TRUE);
      UpdateWindow(hwnd);
      return TRUE;
    case WM_SETFONT:
      w->font = reinterpret_cast<HFONT>(wParam);
      if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(w->font);
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_NCHITTEST:
      // Mouse input passes through to the window underneath.
      return HTTRANSPARENT;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      return PaintControl(hwnd, w, Paint);
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace user
