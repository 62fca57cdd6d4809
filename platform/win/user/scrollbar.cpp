// Scroll bars: the window's own (WS_HSCROLL, WS_VSCROLL) and the scroll-bar control, with
// their ranges and positions and the WM_HSCROLL/WM_VSCROLL messages a click makes.
#include <algorithm>

#include "user/controls.h"
#include "user/wm.h"

namespace user {

namespace {

struct ScrollControl : ExtraState {
  ScrollBarState bar;
};

// SB_CTL may be asked only of a scroll-bar control, as its extra state is read as a ScrollControl.
// Any value other than SB_CTL and SB_VERT gives the horizontal bar.
ScrollBarState* BarOf(Window* w, int bar) {
  if (bar == SB_CTL) return &StateOf<ScrollControl>(w)->bar;
  return bar == SB_VERT ? &w->vscroll : &w->hscroll;
}

// A control repaints through its own WM_PAINT, at once; a window's bar is part of the frame, so
// the frame is drawn.
void RedrawBar(Window* w, int bar) {
  if (!Visible(w)) return;
  if (bar == SB_CTL) {
    InvalidateRect(w->hwnd, nullptr, FALSE);
    UpdateWindow(w->hwnd);
  } else {
    DrawFrameNow(w);
  }
}

// The part of a bar at a point along it: SB_LINEUP, SB_PAGEUP, the thumb (SB_THUMBTRACK),
// SB_PAGEDOWN or SB_LINEDOWN.
int PartAt(const RECT& r, bool vertical, const ScrollBarState& s, POINT p) {
  int len = vertical ? r.bottom - r.top : r.right - r.left;
  // Each arrow gets at most half the bar, so they never overlap: a bar of 20 with 16-pixel arrows
  // has two of 10.
  int arrow = std::min(vertical ? GetSystemMetrics(SM_CYVSCROLL) : GetSystemMetrics(SM_CXHSCROLL), len / 2);
  int at = vertical ? p.y - r.top : p.x - r.left;
  if (at < arrow) return SB_LINEUP;
  if (at >= len - arrow) return SB_LINEDOWN;
  RECT track = vertical ? RECT{r.left + 1, r.top + arrow + 1, r.right - 1, r.bottom - arrow - 1}
                        : RECT{r.left + arrow + 1, r.top + 1, r.right - arrow - 1, r.bottom - 1};
  RECT thumb;
  // Without a thumb the space between the arrows answers -1 and Click ignores it; the arrows still
  // work.
  if (!ThumbRect(track, vertical, s, &thumb)) return -1;
  int t0 = vertical ? thumb.top : thumb.left, t1 = vertical ? thumb.bottom : thumb.right;
  int pos = vertical ? p.y : p.x;
  if (pos < t0) return SB_PAGEUP;
  if (pos >= t1) return SB_PAGEDOWN;
  return SB_THUMBTRACK;
}

// Runs a click on a bar: target gets WM_xSCROLL with lParam's high word ctl (0 for a
// window's own bar); the thumb follows the mouse until the button goes up.
void Click(Window* owner, Window* target, const RECT& screenBar, bool vertical, ScrollBarState* s, HWND ctl,
           POINT screenPt) {
  UINT msg = vertical ? WM_VSCROLL : WM_HSCROLL;
  HWND t = target->hwnd;
  int part = PartAt(screenBar, vertical, *s, screenPt);
  if (part < 0) return;
  // An arrow or page click sends one scroll message, however long the button is held; tracking
  // only delays SB_ENDSCROLL until it ends.
  if (part != SB_THUMBTRACK) {
    SendMessage(t, msg, part, MAKELPARAM(0, WinHandleWord(ctl)));
    TrackMouse(owner, screenPt, [](POINT) {});
    SendMessage(t, msg, SB_ENDSCROLL, MAKELPARAM(0, WinHandleWord(ctl)));
    return;
  }
  int len = vertical ? screenBar.bottom - screenBar.top : screenBar.right - screenBar.left;
  int arrow = vertical ? GetSystemMetrics(SM_CYVSCROLL) : GetSystemMetrics(SM_CXHSCROLL);
  int size = vertical ? GetSystemMetrics(SM_CYVTHUMB) : GetSystemMetrics(SM_CXHTHUMB);
  // The pixels the thumb can move. A bar of 200 with arrows and thumb of 16 leaves 152, so over a
  // range of 0 to 100 a drag of 38 pixels moves the position by 25. The minimum of 1 prevents a
  // division by zero on a short bar.
  int travel = std::max(1, len - 2 * arrow - size);
  int startPos = s->pos, range = s->maxPos - s->minPos;
  int pos = startPos;
  auto toPos = [&](POINT p) {
    // Measured from the starting point and not from the last move, so rounding does not add up and
    // dragging back returns to the old position.
    int d = vertical ? p.y - screenPt.y : p.x - screenPt.x;
    return std::clamp(startPos + d * range / travel, s->minPos, s->maxPos);
  };
  POINT last = TrackMouse(owner, screenPt, [&](POINT p) {
    pos = toPos(p);
    // The position travels in the low word, so only 16 bits of it arrive. Nothing here writes
    // s->pos: the target moves the thumb by calling SetScrollPos.
    SendMessage(t, msg, SB_THUMBTRACK, MAKELPARAM(pos, WinHandleWord(ctl)));
  });
  pos = toPos(last);
  SendMessage(t, msg, SB_THUMBPOSITION, MAKELPARAM(pos, WinHandleWord(ctl)));
  SendMessage(t, msg, SB_ENDSCROLL, MAKELPARAM(0, WinHandleWord(ctl)));
}

}  // namespace

// The layout is relative to the window's corner and is shifted to the screen, where Click compares
// it with the mouse.
void ScrollBarClick(Window* w, int bar, POINT screenPt) {
  FrameLayout l = Layout(w);
  RECT r = bar == SB_VERT ? l.vscroll : l.hscroll;
  POINT o = ScreenOrigin(w);
  OffsetRect(&r, o.x, o.y);
  Click(w, w, r, bar == SB_VERT, BarOf(w, bar), nullptr, screenPt);
}

LRESULT ScrollBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  ScrollBarState* s = BarOf(w, SB_CTL);
  bool vertical = (w->style & SBS_VERT) != 0;
  switch (msg) {
    case WM_CREATE:
      s->minPos = s->maxPos = s->pos = 0;
      s->shown = true;
      return 0;
    case WM_LBUTTONDOWN:
    // A fast second press arrives as a double click and must scroll like the first.
    case WM_LBUTTONDBLCLK: {
      if (!w->parent || (w->style & WS_DISABLED)) return 0;
      // The halves are signed 16-bit values; without the cast a coordinate of -1 would read as
      // 65535.
      POINT p{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
      ClientToScreen(hwnd, &p);
      RECT r;
      GetWindowRect(hwnd, &r);
      Click(w, w->parent, r, vertical, s, hwnd, p);
      return 0;
    }
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_ERASEBKGND:
      // Claims the background as erased, leaving the drawing to WM_PAINT.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(hwnd, &ps);
      if (hdc) {
        RECT r;
        GetClientRect(hwnd, &r);
        DrawScrollBar(hdc, r, vertical, *s, !(w->style & WS_DISABLED));
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace user

using namespace user;

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  ScrollBarState* s = BarOf(w, bar);
  int old = s->pos;
  // The range may be set with its ends reversed; ordering them first keeps std::clamp within its
  // precondition.
  s->pos = std::clamp(pos, std::min(s->minPos, s->maxPos), std::max(s->minPos, s->maxPos));
  if (redraw && old != s->pos) RedrawBar(w, bar);
  return old;
}

int GetScrollPos(HWND hwnd, int bar) {
  Window* w = Find(hwnd);
  return w ? BarOf(w, bar)->pos : 0;
}

void SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw) {
  Window* w = Find(hwnd);
  if (!w) return;
  ScrollBarState* s = BarOf(w, bar);
  s->minPos = minPos;
  s->maxPos = maxPos;
  s->pos = std::clamp(s->pos, std::min(minPos, maxPos), std::max(minPos, maxPos));
  if (bar != SB_CTL) {
    // A window's bar shows while its range is not empty.
    bool show = maxPos > minPos;
    if (show != s->shown) {
      // ShowScrollBar changes the frame, so no further redraw is needed. A range of 0 to 0 hides
      // the bar, 0 to 10 brings it back.
      ShowScrollBar(hwnd, bar, show);
      return;
    }
  }
  if (redraw) RedrawBar(w, bar);
}

void GetScrollRange(HWND hwnd, int bar, LPINT minPos, LPINT maxPos) {
  Window* w = Find(hwnd);
  if (!w) return;
  ScrollBarState* s = BarOf(w, bar);
  if (minPos) *minPos = s->minPos;
  if (maxPos) *maxPos = s->maxPos;
}

// For a window's own bars the style bit and the shown flag are changed together. A control is
// shown or hidden as a window.
void ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  Window* w = Find(hwnd);
  if (!w) return;
  if (bar == SB_CTL) {
    ShowWindow(hwnd, show ? SW_SHOWNA : SW_HIDE);
    return;
  }
  DWORD before = w->style;
  for (int b : {SB_HORZ, SB_VERT}) {
    if (bar != b && bar != SB_BOTH) continue;
    BarOf(w, b)->shown = show != FALSE;
    DWORD flag = b == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
    if (show) w->style |= flag;
    else w->style &= ~flag;
  }
  // The client area changes size with the bars, so SWP_FRAMECHANGED asks for a new frame layout,
  // but only when a style bit really changed.
  if (w->style != before)
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

BOOL EnableScrollBar(HWND hwnd, int, UINT) { return IsWindow(hwnd); }
