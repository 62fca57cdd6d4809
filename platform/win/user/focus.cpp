// Keyboard focus, mouse capture, the active window and enabling.
//
// Activating a top-level window sends, to the window that loses it, WM_NCACTIVATE(FALSE)
// and WM_ACTIVATE(WA_INACTIVE); to the new one WM_ACTIVATEAPP(TRUE) when the program had no
// active window, WM_NCACTIVATE(TRUE) and WM_ACTIVATE, whose default handling gives the
// window the focus. When the last window goes inactive, WM_ACTIVATEAPP(FALSE) follows.
#include "user/internal.h"

namespace user {

namespace {
struct FocusState {
  HWND focus = nullptr;
  HWND capture = nullptr;
  HWND active = nullptr;
  HWND sysModal = nullptr;
};
FocusState& F() {
  static FocusState f;
  return f;
}

Window* TopLevel(Window* w) {
  while (w && !IsTopLevel(w)) w = w->parent;
  return w;
}

bool Within(HWND inner, Window* outer) {
  Window* w = Find(inner);
  for (; w; w = w->parent)
    if (w == outer) return true;
  return false;
}

// Whom to activate when w stops being active: its owner, else the topmost visible,
// enabled, restored top-level window.
Window* NextActive(Window* w) {
  if (w && w->owner) {
    Window* o = Find(w->owner);
    if (o && Visible(o) && !(o->style & WS_DISABLED)) return o;
  }
  for (Window* c : Desktop()->children)
    if (c != w && !c->destroying && Visible(c) && !(c->style & (WS_DISABLED | WS_MINIMIZE))) return c;
  return nullptr;
}
}  // namespace

Window* ActiveWindow() { return Find(F().active); }
HWND CaptureWindow() {
  if (F().capture && !Find(F().capture)) F().capture = nullptr;
  return F().capture;
}

void ActivateTopLevel(Window* w, UINT how) {
  FocusState& f = F();
  HWND next = w ? w->hwnd : nullptr;
  if (next == f.active) return;
  if (w && !IsTopLevel(w)) return;
  HWND old = f.active;
  Window* ow = Find(old);
  if (ow) {
    Send(ow, WM_NCACTIVATE, FALSE, 0);
    if ((ow = Find(old)))
      Send(ow, WM_ACTIVATE, WA_INACTIVE, MAKELPARAM(WinHandleWord(next), (ow->style & WS_MINIMIZE) ? 1 : 0));
  }
  // The focus leaves the old window's tree.
  if (f.focus && ow && Within(f.focus, ow)) SetFocus(nullptr);
  f.active = next;
  if (!(w = Find(next))) {
    f.active = nullptr;
    if (old) {
      if (Window* o = Find(old)) Send(o, WM_ACTIVATEAPP, FALSE, 0);
    }
    return;
  }
  if (IsTopLevel(w)) {
    auto& list = Desktop()->children;
    if (list.front() != w) SetWindowPos(next, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  if (!old && (w = Find(next))) Send(w, WM_ACTIVATEAPP, TRUE, 0);
  if ((w = Find(next))) Send(w, WM_NCACTIVATE, TRUE, 0);
  if ((w = Find(next)))
    Send(w, WM_ACTIVATE, how, MAKELPARAM(WinHandleWord(old), (w->style & WS_MINIMIZE) ? 1 : 0));
}

void FocusLeaves(Window* w) {
  FocusState& f = F();
  if (f.focus && Within(f.focus, w)) {
    // The focus goes to the parent of a child, to nothing for a top-level window.
    Window* p = (w->style & WS_CHILD) ? w->parent : nullptr;
    SetFocus(p && !p->destroying && Visible(p) ? p->hwnd : nullptr);
  }
  if (f.capture && Within(f.capture, w)) f.capture = nullptr;
  if (f.active == w->hwnd) {
    Window* next = NextActive(w);
    ActivateTopLevel(next, WA_ACTIVE);
    if (f.active == w->hwnd) f.active = nullptr;
  }
  if (f.sysModal == w->hwnd) f.sysModal = nullptr;
}

}  // namespace user

using namespace user;

HWND SetFocus(HWND hwnd) {
  FocusState& f = F();
  HWND old = f.focus;
  if (old && !Find(old)) old = f.focus = nullptr;
  if (hwnd == old) return old;
  Window* w = nullptr;
  if (hwnd) {
    w = Find(hwnd);
    if (!w || w->destroying) return nullptr;
    Window* top = TopLevel(w);
    if (top && top->hwnd != f.active) {
      ActivateTopLevel(top, WA_ACTIVE);
      if (f.focus == hwnd) return old;
      old = f.focus;
    }
  }
  if (Window* o = Find(old)) {
    f.focus = nullptr;
    Send(o, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  }
  if (hwnd && (w = Find(hwnd))) {
    f.focus = hwnd;
    Send(w, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  } else {
    f.focus = nullptr;
  }
  return old;
}

HWND GetFocus() {
  if (F().focus && !Find(F().focus)) F().focus = nullptr;
  return F().focus;
}

HWND SetCapture(HWND hwnd) {
  HWND old = CaptureWindow();
  if (Find(hwnd)) F().capture = hwnd;
  return old;
}

void ReleaseCapture() { F().capture = nullptr; }
HWND GetCapture() { return CaptureWindow(); }

HWND SetActiveWindow(HWND hwnd) {
  HWND old = F().active;
  Window* w = Find(hwnd);
  if (!w) return nullptr;
  w = TopLevel(w);
  if (!w || (w->style & WS_DISABLED)) return old;
  ActivateTopLevel(w, WA_ACTIVE);
  return old;
}

HWND GetActiveWindow() {
  if (F().active && !Find(F().active)) F().active = nullptr;
  return F().active;
}

BOOL SetForegroundWindow(HWND hwnd) { return SetActiveWindow(hwnd) != nullptr || GetActiveWindow() == hwnd; }
HWND GetForegroundWindow() { return GetActiveWindow(); }

HWND SetSysModalWindow(HWND hwnd) {
  HWND old = F().sysModal;
  F().sysModal = hwnd;
  return old;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  BOOL wasDisabled = (w->style & WS_DISABLED) != 0;
  if (enable && wasDisabled) {
    w->style &= ~WS_DISABLED;
    Send(w, WM_ENABLE, TRUE, 0);
  } else if (!enable && !wasDisabled) {
    w->style |= WS_DISABLED;
    if (F().focus && Within(F().focus, w)) SetFocus(nullptr);
    if (F().capture && Within(F().capture, w)) F().capture = nullptr;
    if ((w = Find(hwnd))) Send(w, WM_ENABLE, FALSE, 0);
  }
  return wasDisabled;
}
