// The library's module, its window class, the registrations and the exports that work on
// them, and the bubble window's procedure.
#include <string>

#include "bubble.h"
#include "win/memory.h"
#include "win/module.h"

namespace bubble {

const char kClassName[] = "VqBubble";

namespace {

HLOCAL g_first = nullptr;  // the newest registration

BubbleOwner* Lock(HLOCAL h) { return static_cast<BubbleOwner*>(LocalLock(h)); }

// Walks the records; f answers true to stop at one.
template <typename F>
BubbleOwner* FindIf(F f) {
  for (HLOCAL h = g_first; h != nullptr;) {
    BubbleOwner* rec = Lock(h);
    LocalUnlock(h);  // fixed blocks: the address stays valid
    if (rec == nullptr) return nullptr;
    if (f(*rec)) return rec;
    h = rec->next;
  }
  return nullptr;
}

// Takes the record out of the list, destroys its bubble window and frees it.
void RemoveRecord(HLOCAL h, HLOCAL* link) {
  BubbleOwner* rec = Lock(h);
  LocalUnlock(h);
  *link = rec->next;
  if (rec->bubble != nullptr && IsWindow(rec->bubble)) DestroyWindow(rec->bubble);
  LocalFree(h);
}

#define ORD(n, fn) {n, #fn, reinterpret_cast<FARPROC>(&fn)}
const WinOrdinalEntry kOrdinals[] = {
    ORD(1, WEP),
    ORD(2, BUBBLEUNREGISTER),
    ORD(3, BUBBLEREGISTER),
    ORD(4, BUBBLEEND),
    ORD(5, BUBBLEHELP),
    ORD(6, BUBBLEWNDPROC),
    ORD(7, BUBBLEGETBUBBLEWINDOW),
    ORD(8, BUBBLESETCOLOR),
    ORD(9, BUBBLEGETCOLOR),
    ORD(10, BUBBLESETTEXTCOLOR),
    ORD(11, BUBBLEGETTEXTCOLOR),
    ORD(12, BUBBLESETFONT),
    ORD(13, BUBBLEGETFONT),
    ORD(14, BUBBLE_ENUMCHILDWINDOWS),
    ORD(15, BUBBLE_ENUMWINDOWS),
};
#undef ORD

const WinModuleDescriptor kModule = {
    "KVRBUB01", nullptr, 0, nullptr, 0, kOrdinals, sizeof kOrdinals / sizeof kOrdinals[0],
};

}  // namespace

HINSTANCE LibraryInstance() { return WinModuleInstance(&kModule); }

BubbleOwner* FindOwner(HWND owner) {
  return FindIf([owner](const BubbleOwner& r) { return r.owner == owner; });
}

BubbleOwner* FindBubble(HWND bubble) {
  return FindIf([bubble](const BubbleOwner& r) { return r.bubble == bubble; });
}

void RepaintBeneath(HWND bubble) {
  EnumWindows(BUBBLE_ENUMWINDOWS, reinterpret_cast<LPARAM>(bubble));
}

}  // namespace bubble

using namespace bubble;

namespace {

// The accessors of one field of the owner's registration: setters answer 0 for an owner
// that is not registered, getters answer 0 then.
template <typename T>
int16_t SetField(HWND owner, T BubbleOwner::*field, T value) {
  BubbleOwner* rec = FindOwner(owner);
  if (rec == nullptr) return 0;
  rec->*field = value;
  return 1;
}

template <typename T>
T GetField(HWND owner, T BubbleOwner::*field) {
  BubbleOwner* rec = FindOwner(owner);
  return rec ? rec->*field : T{};
}

}  // namespace

BRISLE_MODULE(bubble::kModule)

// Registers the window class when the library loads; without it the library is useless,
// and the load fails.
extern "C" __attribute__((visibility("default"))) int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  WNDCLASS wc{};
  wc.style = CS_VREDRAW | CS_HREDRAW | CS_SAVEBITS | CS_GLOBALCLASS;
  wc.lpfnWndProc = BUBBLEWNDPROC;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = nullptr;
  wc.lpszClassName = kClassName;
  return RegisterClass(&wc) != 0;
}

KVRBUB_API int16_t WEP(int16_t) {
  UnregisterClass(kClassName, LibraryInstance());
  return 1;
}

KVRBUB_API int16_t BUBBLEREGISTER(HWND owner) {
  HLOCAL h = LocalAlloc(LPTR, sizeof(BubbleOwner));
  if (h == nullptr) return BUBBLE_NO_MEMORY;
  BubbleOwner* rec = static_cast<BubbleOwner*>(LocalLock(h));
  LocalUnlock(h);
  rec->owner = owner;
  rec->bubbleColor = RGB(255, 255, 128);
  rec->textColor = RGB(0, 0, 0);
  rec->next = g_first;
  g_first = h;
  return BUBBLE_DONE;
}

KVRBUB_API int16_t BUBBLEUNREGISTER(HWND owner) {
  if (g_first == nullptr) return 0;
  BubbleOwner* first = static_cast<BubbleOwner*>(LocalLock(g_first));
  LocalUnlock(g_first);
  if (first->owner == owner) {
    RemoveRecord(g_first, &g_first);
    return 1;
  }
  HLOCAL* link = &g_first;
  while (*link != nullptr) {
    BubbleOwner* rec = static_cast<BubbleOwner*>(LocalLock(*link));
    LocalUnlock(*link);
    if (rec->owner == owner) RemoveRecord(*link, link);
    else link = &rec->next;
  }
  return 1;
}

KVRBUB_API void BUBBLEEND(HWND owner) {
  BubbleOwner* rec = FindOwner(owner);
  if (rec == nullptr || rec->bubble == nullptr) return;
  HWND bubble = rec->bubble;
  ShowWindow(bubble, SW_HIDE);
  RepaintBeneath(bubble);
  DestroyWindow(bubble);  // WM_DESTROY clears it from the record
}

KVRBUB_API int16_t BUBBLEHELP(HWND owner, LPCSTR text, WORD placement, int x, int y, WORD shape, HCURSOR cursor) {
  if (text == nullptr || *text == 0) return BUBBLE_DONE;
  // The caller's cursor is shown for the time of the call, the previous one set back on
  // every way out.
  struct CursorScope {
    bool set;
    HCURSOR previous;
    ~CursorScope() {
      if (set) SetCursor(previous);
    }
  } scope{cursor != nullptr, cursor != nullptr ? SetCursor(cursor) : nullptr};
  POINT pt{x, y};
  ClientToScreen(owner, &pt);
  BubbleOwner* rec = FindOwner(owner);
  if (rec == nullptr) return BUBBLE_NOT_REGISTERED;
  if (rec->bubble != nullptr) {
    SetWindowText(rec->bubble, text);
    ShowWindow(rec->bubble, SW_HIDE);
    RepaintBeneath(rec->bubble);
  } else {
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLong(owner, GWL_HINSTANCE));
    HWND bubble = CreateWindow(kClassName, text, WS_CHILD, 0, 0, 0, 0, owner,
                               reinterpret_cast<HMENU>(static_cast<uintptr_t>(kBubbleId)), instance, nullptr);
    if (bubble == nullptr) return BUBBLE_NO_WINDOW;
    SetParent(bubble, nullptr);  // a window of the screen from here on, above its owner
    rec->bubble = bubble;
  }
  rec->placement = placement;
  rec->shape = shape;
  int16_t result = BubbleLayout(rec, pt);
  if (result != BUBBLE_DONE) return result;
  RepaintBeneath(rec->bubble);
  ShowWindow(rec->bubble, SW_SHOWNOACTIVATE);
  UpdateWindow(rec->bubble);
  return BUBBLE_DONE;
}

KVRBUB_API HWND BUBBLEGETBUBBLEWINDOW(HWND owner) { return GetField(owner, &BubbleOwner::bubble); }


KVRBUB_API int16_t BUBBLESETCOLOR(HWND owner, COLORREF color) { return SetField(owner, &BubbleOwner::bubbleColor, color); }
KVRBUB_API COLORREF BUBBLEGETCOLOR(HWND owner) { return GetField(owner, &BubbleOwner::bubbleColor); }
KVRBUB_API int16_t BUBBLESETTEXTCOLOR(HWND owner, COLORREF color) { return SetField(owner, &BubbleOwner::textColor, color); }
KVRBUB_API COLORREF BUBBLEGETTEXTCOLOR(HWND owner) { return GetField(owner, &BubbleOwner::textColor); }
KVRBUB_API int16_t BUBBLESETFONT(HWND owner, HFONT font) { return SetField(owner, &BubbleOwner::font, font); }
KVRBUB_API HFONT BUBBLEGETFONT(HWND owner) { return GetField(owner, &BubbleOwner::font); }

KVRBUB_API BOOL BUBBLE_ENUMCHILDWINDOWS(HWND hwnd, LPARAM bubble) {
  if (hwnd != reinterpret_cast<HWND>(bubble)) {
    UpdateWindow(hwnd);
    EnumChildWindows(hwnd, BUBBLE_ENUMCHILDWINDOWS, bubble);
  }
  return TRUE;
}

KVRBUB_API BOOL BUBBLE_ENUMWINDOWS(HWND hwnd, LPARAM bubble) {
  if (hwnd != reinterpret_cast<HWND>(bubble)) {
    UpdateWindow(hwnd);
    EnumChildWindows(hwnd, BUBBLE_ENUMCHILDWINDOWS, bubble);
  }
  return TRUE;
}

namespace {

// A mouse message on the bubble goes to the window beneath it at the same screen point
// (with a capture: to the capture window as it is).
void PassMouseOn(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (HWND capture = GetCapture()) {
    SendMessage(capture, msg, wParam, lParam);
    return;
  }
  POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  ClientToScreen(hwnd, &pt);
  // For a moment the bubble is not visible, so that the point finds what lies beneath.
  LONG_PTR style = GetWindowLong(hwnd, GWL_STYLE);
  SetWindowLong(hwnd, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_VISIBLE));
  HWND target = WindowFromPoint(pt);
  if (target != nullptr) ScreenToClient(target, &pt);
  SetWindowLong(hwnd, GWL_STYLE, style);
  if (target != nullptr) SendMessage(target, msg, wParam, MAKELPARAM(pt.x, pt.y));
}

}  // namespace

KVRBUB_API LRESULT BUBBLEWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_DESTROY:
      if (BubbleOwner* rec = FindBubble(hwnd)) rec->bubble = nullptr;
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      std::string text(static_cast<size_t>(GetWindowTextLength(hwnd)) + 1, '\0');
      GetWindowText(hwnd, text.data(), static_cast<int>(text.size()));
      if (BubbleOwner* rec = FindBubble(hwnd)) {
        RepaintBeneath(hwnd);
        if (dc != nullptr) DrawBubble(*rec, hwnd, dc, text.c_str());
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
      if (FindBubble(hwnd) != nullptr) PassMouseOn(hwnd, msg, wParam, lParam);
      return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}
