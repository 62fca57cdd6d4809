// The status window: its class, painting, and the mouse handling of buttons with capture,
// tracking, auto-repeat and double clicks.
//
// A button is idle, pressed (the capture held) and then released; while pressed it is
// drawn sunken only with the mouse inside it. Timer 1 runs only while an auto-repeat button
// is held: set at the press to the initial delay, reset to the repeat period at each tick
// and when the mouse comes back inside, killed when it leaves, at the release and when no
// pressed object is found.
#include <algorithm>
#include <cstring>

#include "statusbar.h"

namespace sb {

namespace {

constexpr UINT kRepeatTimer = 1;
constexpr UINT kShortestPeriod = 55;  // one tick of the original clock

// The first top-level object with left <= x <= right; group children are never hit apart.
StatusObject* ObjectAt(StatusArea* area, int x) {
  for (StatusObject* obj = area->First(); obj; obj = obj->Next())
    if (obj->m_left <= x && x <= obj->m_right) return obj;
  return nullptr;
}

StatusObject* FirstPressed(StatusArea* area) {
  for (StatusObject* obj = area->First(); obj; obj = obj->Next())
    if (obj->m_pressed) return obj;
  return nullptr;
}

void SetPressed(StatusObject* obj, int16_t value) {
  obj->m_pressed = value;
  if (obj->m_children)
    for (StatusObject* c = obj->m_children->Next(); c; c = c->Next()) c->m_pressed = value;
}

void InvalidateObject(StatusArea* area, StatusObject* obj, BOOL erase) {
  RECT r = obj->Rect();
  InvalidateRect(area->m_window, &r, erase);
}

// Presses the enabled button under x whose flags hold mask; answers the object found there.
StatusObject* Press(StatusArea* area, int x, WORD mask) {
  StatusObject* obj = ObjectAt(area, x);
  if (obj && obj->IsEnabledButton() && (obj->m_flags & mask)) {
    SetPressed(obj, 1);
    obj->m_repeatFired = 0;
    InvalidateObject(area, obj, TRUE);
  }
  return obj;
}

void Track(StatusArea* area, HWND hwnd, int x, int y) {
  StatusObject* obj = FirstPressed(area);
  if (!obj) return;
  RECT r = obj->Rect();
  const bool inside = PtInRect(&r, POINT{x, y}) != FALSE;
  if (inside && !obj->m_pressedIn) {
    InvalidateObject(area, obj, TRUE);
    UpdateWindow(hwnd);
    if (obj->m_flags & SBO_REPEAT) SetTimer(hwnd, kRepeatTimer, RepeatPeriod(), nullptr);
  } else if (!inside && obj->m_pressedIn) {
    InvalidateObject(area, obj, TRUE);
    UpdateWindow(hwnd);
    if (obj->m_flags & SBO_REPEAT) KillTimer(hwnd, kRepeatTimer);
  }
}

// Releases the pressed object; answers it when it was released with the mouse inside.
StatusObject* Release(StatusArea* area) {
  StatusObject* obj = FirstPressed(area);
  if (!obj) return nullptr;
  SetPressed(obj, 0);
  if (!obj->m_pressedIn) return nullptr;
  InvalidateObject(area, obj, TRUE);
  return obj;
}

void CallObject(StatusArea* area, int slot, StatusObject* obj) {
  if (area->HasSlot(slot)) area->Slot<StatusObjectProc>(slot)(obj->m_id, area->SlotData(slot));
}

int ProfileValue(UINT keyId, int def, int lo, int hi) {
  char section[16], key[32];
  LoadString(g_lib.instance, 2006, section, sizeof section);
  LoadString(g_lib.instance, keyId, key, sizeof key);
  const int value = static_cast<int>(GetProfileInt(section, key, def));
  return std::clamp(value, lo, hi);
}

LRESULT OnLeftUp(StatusArea* area, HWND hwnd) {
  ReleaseCapture();
  const BOOL wasOpen = StatusClosePopup();
  StatusObject* obj = Release(area);
  if (!obj || !obj->IsEnabledButton() || !(obj->m_flags & SBO_LEFTBUTTON)) return 0;
  if ((obj->m_flags & SBO_POPUP) && !wasOpen) {
    StatusOpenPopupList(area, obj);
  } else if (obj->m_flags & SBO_REPEAT) {
    KillTimer(hwnd, kRepeatTimer);
    if (obj->m_repeatFired)
      obj->m_repeatFired = 0;
    else
      CallObject(area, kStatusCbActivate, obj);
  } else {
    CallObject(area, kStatusCbActivate, obj);
  }
  return 0;
}

LRESULT OnDoubleClick(StatusArea* area, int x) {
  StatusObject* obj = ObjectAt(area, x);
  if (!obj || !obj->IsEnabledButton()) return 0;
  if (obj->m_flags & SBO_POPUP) {
    if (obj->m_popup)
      ClosePopupList(area, obj, -1, "");
    else
      StatusOpenPopupList(area, obj);
  } else if (obj->m_flags & SBO_DBLCLK) {
    CallObject(area, kStatusCbDoubleClick, obj);
  } else {
    CallObject(area, kStatusCbActivate, obj);
  }
  return 0;
}

void OnRepeatTick(StatusArea* area, HWND hwnd) {
  StatusObject* obj = area ? FirstPressed(area) : nullptr;
  if (!obj) {
    KillTimer(hwnd, kRepeatTimer);
    return;
  }
  obj->m_repeatFired = 1;
  CallObject(area, kStatusCbActivate, obj);
  SetTimer(hwnd, kRepeatTimer, RepeatPeriod(), nullptr);
}

}  // namespace

UINT RepeatInitialDelay() {
  const int delay = ProfileValue(2007, 2, 0, 3);
  return std::max<UINT>(kShortestPeriod, static_cast<UINT>(delay * 500));
}

UINT RepeatPeriod() {
  // KeyboardDelay 0..3 and KeyboardSpeed 0..31, as the control panel sets them: outside
  // values would divide by zero (a speed of 65535 wraps to 0 in 16 bits) or make a timer
  // with no period.
  const int delay = ProfileValue(2007, 2, 0, 3);
  const int speed = ProfileValue(2008, 32, 0, 31);
  const auto period = static_cast<UINT>(static_cast<uint16_t>(delay * 1000) / static_cast<uint16_t>(speed + 1));
  return std::max(kShortestPeriod, period);
}

void ActivateLeft(StatusArea* area, StatusObject* obj, bool listWasOpen) {
  if ((obj->m_flags & SBO_POPUP) && !listWasOpen)
    StatusOpenPopupList(area, obj);
  else
    CallObject(area, kStatusCbActivate, obj);
}

void RegisterClasses() {
  char status[32], popup[32];
  LoadString(g_lib.instance, 2000, status, sizeof status);
  LoadString(g_lib.instance, 2001, popup, sizeof popup);
  WNDCLASS wc{};
  wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  wc.lpfnWndProc = STATUSTEMPWNDPROC;
  wc.hInstance = g_lib.instance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
  wc.lpszClassName = status;
  RegisterClass(&wc);
  WNDCLASS pc{};
  pc.style = CS_VREDRAW | CS_HREDRAW | CS_SAVEBITS;
  pc.lpfnWndProc = STATUSPOPUPPROC;
  pc.hInstance = g_lib.instance;
  pc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  pc.lpszClassName = popup;
  RegisterClass(&pc);
}

void UnregisterClasses() {
  char status[32], popup[32];
  LoadString(g_lib.instance, 2000, status, sizeof status);
  LoadString(g_lib.instance, 2001, popup, sizeof popup);
  UnregisterClass(status, g_lib.instance);
  UnregisterClass(popup, g_lib.instance);
}

}  // namespace sb

using namespace sb;

KVRSB04_API LRESULT STATUSTEMPWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE) SetWindowLong(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&STATUSWNDPROC));
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

KVRSB04_API LRESULT STATUSWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  StatusArea* area = FindAreaByWindow(hwnd);
  const int x = static_cast<int16_t>(LOWORD(lParam));
  const int y = static_cast<int16_t>(HIWORD(lParam));
  switch (msg) {
    case WM_PAINT:
      if (!area) break;
      PaintArea(area);
      return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_LBUTTONDOWN:
      if (!area) break;
      SetCapture(hwnd);
      if (area->m_popupDismiss) {
        area->m_popupDismiss = 0;
        return 0;
      }
      if (StatusObject* obj = Press(area, x, SBO_LEFTBUTTON); obj && (obj->m_flags & SBO_REPEAT))
        SetTimer(hwnd, 1, RepeatInitialDelay(), nullptr);
      return 0;
    case WM_MOUSEMOVE:
      if (area && GetCapture() == hwnd) Track(area, hwnd, x, y);
      return 0;
    case WM_LBUTTONUP:
      if (!area) break;
      return OnLeftUp(area, hwnd);
    case WM_LBUTTONDBLCLK:
      if (!area) return 0;
      return OnDoubleClick(area, x);
    case WM_RBUTTONDOWN:
      if (!area) break;
      SetCapture(hwnd);
      Press(area, x, SBO_RIGHTBUTTON);
      return 0;
    case WM_RBUTTONUP: {
      if (!area) break;
      ReleaseCapture();
      StatusClosePopup();
      StatusObject* obj = Release(area);
      if (obj && obj->IsEnabledButton() && (obj->m_flags & SBO_RIGHTBUTTON)) CallObject(area, kStatusCbRightButton, obj);
      return 0;
    }
    case WM_TIMER:
      if (wParam != 1) break;
      OnRepeatTick(area, hwnd);
      return 0;
    case WM_NCHITTEST: {
      if (!area) return 0;
      const LRESULT def = DefWindowProc(hwnd, msg, wParam, lParam);
      if (!area->HasSlot(kStatusCbHitTest)) return def;
      return area->Slot<StatusHitTestProc>(kStatusCbHitTest)(def, hwnd, msg, wParam, lParam,
                                                              area->SlotData(kStatusCbHitTest));
    }
    case SBM_POPUPDONE: {
      StatusArea* open = nullptr;
      StatusObject* obj = nullptr;
      if (FindOpenPopup(&open, &obj))
        ClosePopupList(open, obj, static_cast<int16_t>(wParam), reinterpret_cast<LPCSTR>(lParam));
      break;
    }
    case WM_NCDESTROY:
      // The area outlives its window only until DESTROYSTATUSAREA; nothing may draw into a
      // handle that another window may get.
      if (area) area->m_window = nullptr;
      break;
    default:
      break;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}
