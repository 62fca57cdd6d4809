// Window classes, the window table, creation and destruction, the tree, text, words and
// properties.
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "user/internal.h"
#include "win/user_host.h"

namespace user {

namespace {

// Holds the window table, the class list and the window tree, and builds the public window calls
// on them. A handle is an index into the table; Find turns it back into a Window and sets up the
// desktop on first use. Sent messages can destroy windows, so creation and destruction look a
// handle up again after sending instead of keeping the old pointer. A freed window leaves the
// table and tree at once, but its memory waits in a graveyard until EmptyGraveyard. Child lists
// run from front to back, and hit testing and sibling lookup depend on that order.
constexpr int kHandleCount = 0x10000;
// Handles below this value are not given out; 0 has to stay free because it is the null handle.
constexpr int kFirstHandle = 0x20;

// Classes sit behind unique_ptr so that the WndClass pointers held by windows survive growth of
// the vector. The windows array holds plain pointers, and ownership passes to the graveyard when a
// window is freed.
struct Tables {
  Window* windows[kHandleCount] = {};
  int nextHandle = kFirstHandle;
  std::vector<std::unique_ptr<WndClass>> classes;
  ATOM nextAtom = 0xC000;
  Window* desktop = nullptr;
  std::vector<std::unique_ptr<Window>> graveyard;  // freed windows, deleted when no call runs
  int cascade = 0;                                  // CW_USEDEFAULT positions handed out
};

// The tables are allocated once and never deleted, so no destructor tears them down at process
// exit while windows may still be in use.
Tables& T() {
  static Tables* tables = new Tables;
  return *tables;
}

// The search goes on from the last handle given out, not from the lowest free slot, so a freed
// handle is not reused until the counter comes round again. After 0xFFFF it wraps to 0x20. A full
// table gives null.
HWND AllocHandle(Window* w) {
  Tables& t = T();
  for (int tries = 0; tries < kHandleCount; ++tries) {
    int h = t.nextHandle;
    t.nextHandle = h + 1 >= kHandleCount ? kFirstHandle : h + 1;
    if (!t.windows[h]) {
      t.windows[h] = w;
      return reinterpret_cast<HWND>(static_cast<uintptr_t>(h));
    }
  }
  return nullptr;
}

LRESULT DesktopProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// The desktop pointer is set last, so nothing called from here may go through Find or Desktop:
// that would enter this function again before it is done.
void EnsureDesktop() {
  Tables& t = T();
  if (t.desktop) return;
  GraphicsReady();
  RegisterControlClasses();
  auto* cls = new WndClass;
  cls->name = "#32769";
  cls->proc = DesktopProc;
  cls->system = true;
  // A system colour used as a class brush is stored as its index plus one, which keeps colour 0
  // distinct from a null brush.
  cls->background = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BACKGROUND + 1));
  t.classes.emplace_back(cls);
  auto* w = new Window;
  w->cls = cls;
  w->proc = DesktopProc;
  w->style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN;
  w->rect = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  w->client = w->rect;
  w->update = w->rect;
  w->hasUpdate = true;  // the screen starts with the desktop to paint
  w->eraseNeeded = true;
  w->created = true;
  w->hwnd = AllocHandle(w);
  t.desktop = w;
}

// Reads or writes n bytes (2 or 4) of extra bytes at offset; false when out of range.
bool ExtraBytes(std::vector<BYTE>& bytes, int offset, int n, LONG* value, bool write) {
  // Values are stored low byte first: writing 0x1234 as two bytes at offset 2 puts 0x34 in byte 2
  // and 0x12 in byte 3. The whole value must fit, so four bytes at offset 2 of a 4-byte block
  // fail. Two-byte reads are zero-extended, so 0xFFFF reads as 65535, not -1.
  if (offset < 0 || offset + n > static_cast<int>(bytes.size())) return false;
  if (write) {
    for (int i = 0; i < n; ++i) bytes[offset + i] = static_cast<BYTE>(static_cast<DWORD>(*value) >> (8 * i));
  } else {
    DWORD v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<DWORD>(bytes[offset + i]) << (8 * i);
    *value = n == 2 ? static_cast<LONG>(static_cast<WORD>(v)) : static_cast<LONG>(v);
  }
  return true;
}

// Clears the parent as well as the list entry, keeping the rule that a window has a parent exactly
// when it is in that parent's list. The desktop has no parent and is left alone.
void Unlink(Window* w) {
  if (!w->parent) return;
  auto& list = w->parent->children;
  list.erase(std::remove(list.begin(), list.end(), w), list.end());
  w->parent = nullptr;
}

// Everything keyed by the handle or the tree is cleaned up before the table slot is cleared,
// because from then on the handle can belong to a new window. The object itself goes to the
// graveyard, since callers further up the stack may still hold the pointer.
void FreeWindow(Window* w) {
  Tables& t = T();
  ForgetQueued(w->hwnd);
  ForgetDCs(w);
  CaretWindowGone(w->hwnd);
  DestroyWindowMenus(w);
  Unlink(w);
  t.windows[reinterpret_cast<uintptr_t>(w->hwnd)] = nullptr;
  if (w->cls) --w->cls->windows;
  w->props.clear();
  t.graveyard.emplace_back(w);
}

// WM_DESTROY reaches the parent before its children. Child handles are copied after the send, so
// the list reflects what the handler did, and later changes to it cannot upset the loop.
void SendDestroy(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return;
  Send(w, WM_DESTROY, 0, 0);
  std::vector<HWND> kids;
  if ((w = Find(hwnd)) != nullptr)
    for (Window* c : w->children) kids.push_back(c->hwnd);
  for (HWND c : kids) SendDestroy(c);
}

// Works in the opposite order to SendDestroy: children get WM_NCDESTROY and are freed first, so no
// child outlives its parent's place in the tree.
void SendNcDestroyAndFree(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return;
  std::vector<HWND> kids;
  for (Window* c : w->children) kids.push_back(c->hwnd);
  for (HWND c : kids) SendNcDestroyAndFree(c);
  if ((w = Find(hwnd)) == nullptr) return;
  Send(w, WM_NCDESTROY, 0, 0);
  if ((w = Find(hwnd)) != nullptr) FreeWindow(w);
}

// The flag covers the whole subtree, and CreateWindowEx refuses a parent that carries it, so no
// new window can join a tree that is being taken down.
void MarkDestroying(Window* w) {
  w->destroying = true;
  for (Window* c : w->children) MarkDestroying(c);
}

// Default position and size for CW_USEDEFAULT: a cascade over the screen, 3/4 of it.
void DefaultPlacement(int* x, int* y, int* cx, int* cy) {
  int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
  if (*x == CW_USEDEFAULT) {
    // The x value alone decides for both coordinates. With a step of 24 the third window lands at
    // (48, 48), and the ninth starts again at (0, 0).
    int n = T().cascade++ % 8;
    *x = n * step;
    *y = n * step;
  }
  // Likewise, the width decides for the height too. A 640 by 480 screen gives 480 by 360.
  if (*cx == CW_USEDEFAULT) {
    *cx = sw * 3 / 4;
    *cy = sh * 3 / 4;
  }
}

}  // namespace

// Zero and out-of-range handles are rejected before the table is read. The result may be null for
// any handle, and a pointer obtained here should not be kept across a sent message.
Window* Find(HWND hwnd) {
  uintptr_t h = reinterpret_cast<uintptr_t>(hwnd);
  if (h == 0 || h >= kHandleCount) return nullptr;
  EnsureDesktop();
  return T().windows[h];
}

Window* Desktop() {
  EnsureDesktop();
  return T().desktop;
}

bool IsTopLevel(const Window* w) { return w->parent == Desktop(); }

void EmptyGraveyard() { T().graveyard.clear(); }

bool SameText(const std::string& a, const char* b) { return b && strcasecmp(a.c_str(), b) == 0; }

// Gives integer and string names one text form: id 5 becomes "#5", which CreateWindowEx turns back
// into a number for class menus. Null is tested first because it would also pass as an integer id.
std::string ResourceKey(LPCSTR name) {
  if (!name) return "";
  if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<uintptr_t>(name));
  return name;
}

// A non-system class of the same instance wins at once, so a program's own class hides a system
// class of the same name. Failing that, the last matching system or global class is taken, and
// another module's private class serves only if nothing better turns up. A name below 0x10000 is
// compared as an atom.
WndClass* FindClass(LPCSTR name, HINSTANCE instance) {
  if (!name) return nullptr;
  Tables& t = T();
  WndClass* global = nullptr;
  for (auto& c : t.classes) {
    bool match = IS_INTRESOURCE(name) ? c->atom == reinterpret_cast<uintptr_t>(name) : SameText(c->name, name);
    if (!match) continue;
    if (c->instance == instance && !c->system) return c.get();
    if (c->system || (c->style & CS_GLOBALCLASS) || !instance) global = c.get();
    else if (!global) global = c.get();  // a class of another module of this process
  }
  return global;
}

void RegisterSystemClass(LPCSTR name, UINT style, WNDPROC proc, int wndExtra, HCURSOR cursor,
                         HBRUSH background) {
  auto* c = new WndClass;
  c->name = name;
  c->style = style | CS_GLOBALCLASS;
  c->proc = proc;
  c->wndExtra = wndExtra;
  c->cursor = cursor;
  c->background = background;
  c->system = true;
  c->atom = T().nextAtom++;
  T().classes.emplace_back(c);
}

// A window's rect is relative to its parent's client area, so each ancestor adds its own position
// and its client offset. For a child at (10, 10) in a top-level window at (100, 50) with client
// offset (4, 23), the result is (114, 83). The loop stops before the desktop, which has no parent.
POINT ScreenOrigin(const Window* w) {
  POINT p{w->rect.left, w->rect.top};
  for (const Window* a = w->parent; a && a->parent; a = a->parent) {
    p.x += a->rect.left + a->client.left;
    p.y += a->rect.top + a->client.top;
  }
  return p;
}

// The client rect is stored relative to the window's own top left corner, not to the parent or the
// screen.
POINT ClientScreenOrigin(const Window* w) {
  POINT p = ScreenOrigin(w);
  if (w->parent) {
    p.x += w->client.left;
    p.y += w->client.top;
  }
  return p;
}

RECT ScreenRect(const Window* w) {
  POINT p = ScreenOrigin(w);
  return {p.x, p.y, p.x + (w->rect.right - w->rect.left), p.y + (w->rect.bottom - w->rect.top)};
}

RECT ClientScreenRect(const Window* w) {
  POINT p = ClientScreenOrigin(w);
  return {p.x, p.y, p.x + (w->client.right - w->client.left), p.y + (w->client.bottom - w->client.top)};
}

// A hidden ancestor hides the whole subtree, whatever the window's own flag says.
bool Visible(const Window* w) {
  for (; w; w = w->parent)
    if (!(w->style & WS_VISIBLE)) return false;
  return true;
}

}  // namespace user

using namespace user;

// ---- Classes ----

ATOM RegisterClass(const WNDCLASS* wc) {
  EnsureDesktop();
  // Integer names are refused because lookups read them as atoms.
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc || IS_INTRESOURCE(wc->lpszClassName)) return 0;
  // A name clashes with a class of the same module or with any global class already registered by
  // a program. System classes do not count, so their names can be registered again and then take
  // precedence in FindClass.
  for (auto& c : T().classes)
    if (SameText(c->name, wc->lpszClassName) && !c->system &&
        (c->instance == wc->hInstance || (c->style & CS_GLOBALCLASS)))
      return 0;
  auto* c = new WndClass;
  c->name = wc->lpszClassName;
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  // Negative sizes count as zero, which keeps the later assign calls from receiving a huge length.
  c->clsExtra = std::max(0, wc->cbClsExtra);
  c->wndExtra = std::max(0, wc->cbWndExtra);
  c->instance = wc->hInstance;
  c->icon = wc->hIcon;
  c->cursor = wc->hCursor;
  c->background = wc->hbrBackground;
  if (wc->lpszMenuName) c->menuName = ResourceKey(wc->lpszMenuName);
  c->extra.assign(c->clsExtra, 0);
  c->atom = T().nextAtom++;
  T().classes.emplace_back(c);
  return c->atom;
}

BOOL UnregisterClass(LPCSTR className, HINSTANCE instance) {
  auto& list = T().classes;
  for (auto it = list.begin(); it != list.end(); ++it) {
    WndClass* c = it->get();
    if (c->system || !SameText(c->name, className)) continue;
    if (c->instance != instance && !(c->style & CS_GLOBALCLASS)) continue;
    // Windows hold a plain pointer to their class, so erasing it while any exist would leave them
    // dangling. FreeWindow lowers this count.
    if (c->windows > 0) return FALSE;
    list.erase(it);
    return TRUE;
  }
  return FALSE;
}

BOOL GetClassInfo(HINSTANCE instance, LPCSTR className, LPWNDCLASS wc) {
  EnsureDesktop();
  WndClass* c = FindClass(className, instance);
  if (!c || !wc) return FALSE;
  wc->style = c->style;
  wc->lpfnWndProc = c->proc;
  wc->cbClsExtra = c->clsExtra;
  wc->cbWndExtra = c->wndExtra;
  wc->hInstance = c->instance;
  wc->hIcon = c->icon;
  wc->hCursor = c->cursor;
  wc->hbrBackground = c->background;
  wc->lpszMenuName = nullptr;
  // This points into the class's own string and is good only while the class stays registered.
  wc->lpszClassName = c->name.c_str();
  return TRUE;
}

int GetClassName(HWND hwnd, LPSTR buf, int size) {
  Window* w = Find(hwnd);
  if (!w || !buf || size <= 0) return 0;
  // One byte is kept for the terminator: a size of 4 turns "Button" into "But" and returns 3.
  int n = std::min<int>(size - 1, static_cast<int>(w->cls->name.size()));
  memcpy(buf, w->cls->name.data(), n);
  buf[n] = 0;
  return n;
}

LONG_PTR GetClassLong(HWND hwnd, int index) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  WndClass* c = w->cls;
  // Named indexes select class fields; anything else is a byte offset into the extra bytes shared
  // by all windows of the class. An unknown negative index fails the range check and gives 0.
  switch (index) {
    case GCL_WNDPROC: return reinterpret_cast<LONG_PTR>(c->proc);
    case GCL_HBRBACKGROUND: return reinterpret_cast<LONG_PTR>(c->background);
    case GCL_HCURSOR: return reinterpret_cast<LONG_PTR>(c->cursor);
    case GCL_HICON: return reinterpret_cast<LONG_PTR>(c->icon);
    case GCL_STYLE: return c->style;
  }
  LONG v = 0;
  return ExtraBytes(c->extra, index, 4, &v, false) ? v : 0;
}

LONG_PTR SetClassLong(HWND hwnd, int index, LONG_PTR value) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  WndClass* c = w->cls;
  LONG_PTR old = GetClassLong(hwnd, index);
  switch (index) {
    // Affects windows created later only, since each window copies the procedure when it is
    // created.
    case GCL_WNDPROC: c->proc = reinterpret_cast<WNDPROC>(value); return old;
    case GCL_HBRBACKGROUND: c->background = reinterpret_cast<HBRUSH>(value); return old;
    case GCL_HCURSOR: c->cursor = reinterpret_cast<HCURSOR>(value); return old;
    case GCL_HICON: c->icon = reinterpret_cast<HICON>(value); return old;
    case GCL_STYLE: c->style = static_cast<UINT>(value); return old;
  }
  LONG v = static_cast<LONG>(value);
  return ExtraBytes(c->extra, index, 4, &v, true) ? old : 0;
}

WORD GetClassWord(HWND hwnd, int index) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  if (index < 0) return static_cast<WORD>(GetClassLong(hwnd, index));
  LONG v = 0;
  return ExtraBytes(w->cls->extra, index, 2, &v, false) ? static_cast<WORD>(v) : 0;
}

WORD SetClassWord(HWND hwnd, int index, WORD value) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  if (index < 0) return static_cast<WORD>(SetClassLong(hwnd, index, value));
  WORD old = GetClassWord(hwnd, index);
  LONG v = value;
  return ExtraBytes(w->cls->extra, index, 2, &v, true) ? old : 0;
}

// ---- Creation and destruction ----

HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  // Creation links the window into the tree first and then sends WM_GETMINMAXINFO (overlapped or
  // thick-framed windows only), WM_NCCREATE, WM_NCCALCSIZE and WM_CREATE, notifies the parent and
  // finally shows the window. Any of these handlers may destroy it, hence the repeated Find calls.
  EnsureDesktop();
  WndClass* cls = FindClass(className, instance);
  if (!cls) return nullptr;
  Window* parentWindow = Desktop();
  HWND owner = nullptr;
  // Naming the desktop as parent counts as naming none, so a WS_CHILD window with it is refused
  // below.
  if (parent && parent != GetDesktopWindow()) {
    Window* p = Find(parent);
    if (!p || p->destroying) return nullptr;
    if (style & WS_CHILD) {
      parentWindow = p;
    } else {
      while (p->style & WS_CHILD) p = p->parent;  // the owner is always a top-level window
      owner = p->hwnd;
    }
  } else if (style & WS_CHILD) {
    return nullptr;
  }
  // Overlapped is the absence of both the child and the popup bit. Only this kind gets cascaded
  // default placement; for the others CW_USEDEFAULT turns into zeros.
  bool overlapped = !(style & (WS_CHILD | WS_POPUP));
  if (overlapped) {
    style |= WS_CLIPSIBLINGS | WS_CAPTION;
    DefaultPlacement(&x, &y, &width, &height);
  } else {
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) width = height = 0;
  }

  auto* w = new Window;
  w->cls = cls;
  w->proc = cls->proc;
  // The visible bit is held back until ShowWindow at the end, so the window counts as hidden while
  // its creation messages run. The CREATESTRUCT still carries the requested style.
  w->style = style & ~WS_VISIBLE;
  w->exStyle = exStyle;
  w->owner = owner;
  w->instance = instance;
  w->extra.assign(cls->wndExtra, 0);
  w->rect = {x, y, x + width, y + height};
  w->normalRect = w->rect;
  w->hwnd = AllocHandle(w);
  // Nothing refers to the window yet, neither the class count nor the tree, so it can be deleted
  // directly.
  if (!w->hwnd) {
    delete w;
    return nullptr;
  }
  ++cls->windows;
  HWND hwnd = w->hwnd;
  w->parent = parentWindow;
  if (parentWindow == Desktop()) {
    // Top-level windows start on top of their layer (topmost or not).
    auto& list = parentWindow->children;
    // A window that is not topmost goes in front of its peers but behind all leading topmost ones:
    // with T1, T2, A in the list, the new N gives T1, T2, N, A.
    auto it = list.begin();
    if (!(exStyle & WS_EX_TOPMOST))
      while (it != list.end() && ((*it)->exStyle & WS_EX_TOPMOST)) ++it;
    list.insert(it, w);
    // The class menu is used only when the caller gives none. A stored "#5" is loaded as integer
    // id 5.
    if (!menu && !cls->menuName.empty()) {
      const std::string& m = cls->menuName;
      menu = LoadMenu(cls->instance, m[0] == '#' ? MAKEINTRESOURCE(atoi(m.c_str() + 1)) : m.c_str());
    }
    w->menu = menu;
  } else {
    parentWindow->children.push_back(w);  // children keep their creation order
    // For a child window the menu argument carries the control id instead of a menu.
    w->id = static_cast<UINT>(reinterpret_cast<uintptr_t>(menu));
  }

  CREATESTRUCT cs{param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style),
                  windowName, className, exStyle};
  if (overlapped || (style & WS_THICKFRAME)) {
    MINMAXINFO mmi{};
    Send(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    if (!(w = Find(hwnd))) return nullptr;
  }
  // A refusal here frees the window with WM_NCDESTROY alone. Failure in WM_CREATE goes through
  // DestroyWindow instead and so sends WM_DESTROY as well.
  if (!Send(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    if (Find(hwnd)) SendNcDestroyAndFree(hwnd);
    return nullptr;
  }
  if (!(w = Find(hwnd))) return nullptr;
  RECT calc = w->rect;
  Send(w, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&calc));
  if (!(w = Find(hwnd))) return nullptr;
  // The handler shrinks the window rect in parent coordinates, and the result is stored relative
  // to the window. A rect of (100, 50, 300, 200) reduced to (104, 73, 296, 196) gives a client of
  // (4, 23, 196, 146).
  w->client = {calc.left - w->rect.left, calc.top - w->rect.top, calc.right - w->rect.left,
               calc.bottom - w->rect.top};
  if (Send(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  if (!(w = Find(hwnd))) return nullptr;
  w->created = true;
  if ((style & WS_CHILD) && !(exStyle & WS_EX_NOPARENTNOTIFY))
    Send(w->parent, WM_PARENTNOTIFY, WM_CREATE, MAKELPARAM(WinHandleWord(hwnd), w->id));
  if (!(w = Find(hwnd))) return nullptr;
  if (style & WS_VISIBLE) {
    int cmd = (style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : (style & WS_MINIMIZE) ? SW_SHOWMINIMIZED : SW_SHOW;
    // The requested state is passed on as the show command, so its bits are cleared first and
    // ShowWindow starts from a normal window.
    w->style &= ~(WS_MAXIMIZE | WS_MINIMIZE);
    ShowWindow(hwnd, cmd);
  }
  return Find(hwnd) ? hwnd : nullptr;
}

HWND CreateWindow(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                  int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  return CreateWindowEx(0, className, windowName, style, x, y, width, height, parent, menu, instance,
                        param);
}

BOOL DestroyWindow(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w || w == Desktop()) return FALSE;
  // A nested call for a window whose creation never completed stops here and leaves the work to
  // the outer call.
  if (w->destroying && !w->created) return FALSE;
  // Remembered before marking, so that a repeated call does not notify the parent a second time.
  bool wasDestroying = w->destroying;
  MarkDestroying(w);
  if ((w->style & WS_CHILD) && !(w->exStyle & WS_EX_NOPARENTNOTIFY) && !wasDestroying)
    Send(w->parent, WM_PARENTNOTIFY, WM_DESTROY, MAKELPARAM(WinHandleWord(hwnd), w->id));
  // Owned popups go first.
  if ((w = Find(hwnd)) && IsTopLevel(w)) {
    // Handles are collected first, because each DestroyWindow call changes the desktop's list.
    std::vector<HWND> owned;
    for (Window* c : Desktop()->children)
      if (c->owner == hwnd) owned.push_back(c->hwnd);
    for (HWND o : owned) DestroyWindow(o);
  }
  // If a handler has already destroyed the window, the request is fulfilled and counts as success.
  if (!(w = Find(hwnd))) return TRUE;
  if (w->style & WS_VISIBLE)
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (!(w = Find(hwnd))) return TRUE;
  FocusLeaves(w);
  SendDestroy(hwnd);
  SendNcDestroyAndFree(hwnd);
  return TRUE;
}

// ---- State ----

BOOL IsWindow(HWND hwnd) { return Find(hwnd) != nullptr; }
BOOL IsWindowVisible(HWND hwnd) {
  Window* w = Find(hwnd);
  return w && Visible(w);
}
BOOL IsWindowEnabled(HWND hwnd) {
  Window* w = Find(hwnd);
  return w && !(w->style & WS_DISABLED);
}
BOOL IsIconic(HWND hwnd) {
  Window* w = Find(hwnd);
  return w && (w->style & WS_MINIMIZE);
}
BOOL IsZoomed(HWND hwnd) {
  Window* w = Find(hwnd);
  return w && (w->style & WS_MAXIMIZE);
}
BOOL IsChild(HWND parent, HWND hwnd) {
  Window* p = Find(parent);
  Window* w = Find(hwnd);
  if (!p || !w) return FALSE;
  // The climb continues only through WS_CHILD windows, so a popup is not a child of its owner, and
  // no window is a child of itself.
  for (; w && (w->style & WS_CHILD); w = w->parent)
    if (w->parent == p) return TRUE;
  return FALSE;
}

// ---- The tree ----

HWND GetDesktopWindow() { return Desktop()->hwnd; }

HWND GetParent(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w || w == Desktop()) return nullptr;
  // Other windows report their owner, so a top-level window without one gives null, not the
  // desktop.
  if (w->style & WS_CHILD) return w->parent->hwnd;
  return w->owner;
}

HWND SetParent(HWND hwnd, HWND parent) {
  Window* w = Find(hwnd);
  if (!w || w == Desktop()) return nullptr;
  Window* p = parent ? Find(parent) : Desktop();
  if (!p) return nullptr;
  for (Window* a = p; a; a = a->parent)
    if (a == w) return nullptr;  // a window cannot move into its own subtree
  Window* old = w->parent;
  // Visibility and screen position depend on the ancestors, so they are recorded before the window
  // is unlinked.
  bool visible = Visible(w);
  RECT before = ScreenRect(w);
  POINT origin = ScreenOrigin(w);
  Unlink(w);
  w->parent = p;
  if (p == Desktop()) {
    auto& list = p->children;
    auto it = list.begin();
    if (!(w->exStyle & WS_EX_TOPMOST))
      while (it != list.end() && ((*it)->exStyle & WS_EX_TOPMOST)) ++it;
    list.insert(it, w);
  } else {
    // The window goes to the front of its new siblings, whereas CreateWindowEx appends new
    // children at the back.
    p->children.insert(p->children.begin(), w);
  }
  // The window keeps its place on the screen.
  POINT pc = p == Desktop() ? POINT{0, 0} : ClientScreenOrigin(p);
  int wdt = w->rect.right - w->rect.left, hgt = w->rect.bottom - w->rect.top;
  // A window at screen position (114, 83) moved under a parent whose client origin is (104, 73)
  // gets a rect starting at (10, 10).
  w->rect = {origin.x - pc.x, origin.y - pc.y, origin.x - pc.x + wdt, origin.y - pc.y + hgt};
  // The old area is redrawn using the visibility from before the move, the new area using the
  // visibility under the new parent.
  if (visible) InvalidateScreenArea(before);
  if (Visible(w)) InvalidateScreenArea(ScreenRect(w));
  return old ? old->hwnd : nullptr;
}

HWND GetWindow(HWND hwnd, UINT cmd) {
  Window* w = Find(hwnd);
  if (!w) return nullptr;
  if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front()->hwnd;
  if (cmd == GW_OWNER) return w->owner;
  // The desktop has no siblings. Any other window is in its parent's list, so the find below
  // succeeds.
  if (!w->parent) return nullptr;
  auto& list = w->parent->children;
  auto it = std::find(list.begin(), list.end(), w);
  switch (cmd) {
    case GW_HWNDFIRST: return list.front()->hwnd;
    case GW_HWNDLAST: return list.back()->hwnd;
    case GW_HWNDNEXT: return (it + 1) == list.end() ? nullptr : (*(it + 1))->hwnd;
    case GW_HWNDPREV: return it == list.begin() ? nullptr : (*(it - 1))->hwnd;
  }
  return nullptr;
}

HWND GetTopWindow(HWND hwnd) { return GetWindow(hwnd ? hwnd : GetDesktopWindow(), GW_CHILD); }
HWND GetNextWindow(HWND hwnd, UINT cmd) { return GetWindow(hwnd, cmd); }

HWND GetLastActivePopup(HWND hwnd) {
  Window* a = ActiveWindow();
  // Only a popup that is active right now and directly owned by the window is reported; otherwise
  // the window itself is returned.
  if (a && a->owner == hwnd) return a->hwnd;
  return Find(hwnd) ? hwnd : nullptr;
}

// A null argument matches everything. Only top-level windows are searched, front to back, so the
// topmost match wins. Class names ignore case, but titles must match exactly.
HWND FindWindow(LPCSTR className, LPCSTR windowName) {
  for (Window* w : Desktop()->children) {
    if (className && !(IS_INTRESOURCE(className) ? w->cls->atom == reinterpret_cast<uintptr_t>(className)
                                                  : SameText(w->cls->name, className)))
      continue;
    if (windowName && w->text != windowName) continue;
    return w->hwnd;
  }
  return nullptr;
}

namespace {
// Children are tried front to back, and the first visible one containing the point decides. Right
// and bottom edges are exclusive. The search goes deeper only inside the client area; a hit on the
// frame belongs to that window itself.
Window* Deepest(Window* w, POINT screenPt, bool skipDisabled) {
  for (Window* c : w->children) {
    if (!(c->style & WS_VISIBLE)) continue;
    RECT r = ScreenRect(c);
    if (screenPt.x < r.left || screenPt.x >= r.right || screenPt.y < r.top || screenPt.y >= r.bottom) continue;
    // A disabled child passes the hit to its parent, while a disabled top-level window ends the
    // search with null, so windows behind it are not hit.
    if (skipDisabled && (c->style & WS_DISABLED)) return (c->style & WS_CHILD) ? w : nullptr;
    RECT cr = ClientScreenRect(c);
    if (screenPt.x >= cr.left && screenPt.x < cr.right && screenPt.y >= cr.top && screenPt.y < cr.bottom)
      return Deepest(c, screenPt, skipDisabled);
    return c;
  }
  return w;
}
}  // namespace

namespace user {
Window* WindowAt(POINT screenPt, bool skipDisabled) {
  Window* w = Deepest(Desktop(), screenPt, skipDisabled);
  // A point on the bare desktop is reported as no window.
  return w == Desktop() ? nullptr : w;
}
}  // namespace user

HWND WindowFromPoint(POINT pt) {
  Window* w = WindowAt(pt, false);
  return w ? w->hwnd : nullptr;
}

// Takes client coordinates and checks direct children only, hidden and disabled ones included. A
// point on no child gives the parent; one outside its client area gives null.
HWND ChildWindowFromPoint(HWND parent, POINT pt) {
  Window* p = Find(parent);
  if (!p) return nullptr;
  RECT cr = {0, 0, p->client.right - p->client.left, p->client.bottom - p->client.top};
  if (pt.x < cr.left || pt.x >= cr.right || pt.y < cr.top || pt.y >= cr.bottom) return nullptr;
  for (Window* c : p->children) {
    const RECT& r = c->rect;
    if (pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom) return c->hwnd;
  }
  return parent;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
  // The callback may create or destroy windows, so the loop runs over a copy of the handles and
  // skips those that have gone.
  std::vector<HWND> list;
  for (Window* w : Desktop()->children) list.push_back(w->hwnd);
  for (HWND h : list)
    if (IsWindow(h) && !proc(h, lParam)) return FALSE;
  return TRUE;
}

namespace {
// Lists each window directly before its own descendants, following sibling order.
void CollectDescendants(Window* w, std::vector<HWND>* out) {
  for (Window* c : w->children) {
    out->push_back(c->hwnd);
    CollectDescendants(c, out);
  }
}
}  // namespace

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  Window* p = Find(parent);
  if (!p) return FALSE;
  std::vector<HWND> list;
  CollectDescendants(p, &list);
  for (HWND h : list)
    if (IsWindow(h) && !proc(h, lParam)) return FALSE;
  return TRUE;
}

// ---- Coordinates ----

BOOL GetClientRect(HWND hwnd, LPRECT r) {
  Window* w = Find(hwnd);
  if (!w || !r) return FALSE;
  *r = {0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT r) {
  Window* w = Find(hwnd);
  if (!w || !r) return FALSE;
  *r = ScreenRect(w);
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT pt) {
  Window* w = Find(hwnd);
  if (!w || !pt) return FALSE;
  POINT o = ClientScreenOrigin(w);
  pt->x += o.x;
  pt->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT pt) {
  Window* w = Find(hwnd);
  if (!w || !pt) return FALSE;
  POINT o = ClientScreenOrigin(w);
  pt->x -= o.x;
  pt->y -= o.y;
  return TRUE;
}

void MapWindowPoints(HWND from, HWND to, LPPOINT pts, UINT count) {
  // A null, unknown or desktop handle keeps the origin (0, 0), which means screen coordinates.
  // From a client origin of (100, 50) to one of (30, 20), the point (5, 5) becomes (75, 35).
  POINT a{0, 0}, b{0, 0};
  if (Window* f = Find(from); f && f != Desktop()) a = ClientScreenOrigin(f);
  if (Window* t = Find(to); t && t != Desktop()) b = ClientScreenOrigin(t);
  for (UINT i = 0; i < count; ++i) {
    pts[i].x += a.x - b.x;
    pts[i].y += a.y - b.y;
  }
}

// ---- Text ----

int GetWindowText(HWND hwnd, LPSTR buf, int size) {
  Window* w = Find(hwnd);
  if (!w || !buf || size <= 0) return 0;
  // Terminated before sending, so a handler that writes nothing leaves the caller an empty string.
  buf[0] = 0;
  return static_cast<int>(Send(w, WM_GETTEXT, size, reinterpret_cast<LPARAM>(buf)));
}

int GetWindowTextLength(HWND hwnd) {
  Window* w = Find(hwnd);
  return w ? static_cast<int>(Send(w, WM_GETTEXTLENGTH, 0, 0)) : 0;
}

BOOL SetWindowText(HWND hwnd, LPCSTR text) {
  Window* w = Find(hwnd);
  return w ? static_cast<BOOL>(Send(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""))) : FALSE;
}

// ---- Window words ----

LONG_PTR GetWindowLong(HWND hwnd, int index) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  // Dialogs keep these three values in fields of their own. Other offsets go on to the extra
  // bytes, as for any window.
  if (IsDialog(w) && index >= 0 && index < DLGWINDOWEXTRA) {
    if (index == DWL_MSGRESULT) return w->dlgResult;
    if (index == DWL_DLGPROC) return reinterpret_cast<LONG_PTR>(w->dlgProc);
    if (index == DWL_USER) return w->dlgUser;
  }
  switch (index) {
    case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWL_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWL_HWNDPARENT: return reinterpret_cast<LONG_PTR>(GetParent(hwnd));
    case GWL_ID: return w->id;
    case GWL_STYLE: return static_cast<LONG>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG>(w->exStyle);
  }
  LONG v = 0;
  return ExtraBytes(w->extra, index, 4, &v, false) ? v : 0;
}

LONG_PTR SetWindowLong(HWND hwnd, int index, LONG_PTR value) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  LONG_PTR old = GetWindowLong(hwnd, index);
  if (IsDialog(w) && index >= 0 && index < DLGWINDOWEXTRA) {
    if (index == DWL_MSGRESULT) { w->dlgResult = value; return old; }
    if (index == DWL_DLGPROC) { w->dlgProc = reinterpret_cast<DLGPROC>(value); return old; }
    if (index == DWL_USER) { w->dlgUser = value; return old; }
  }
  switch (index) {
    case GWL_WNDPROC:
      // A null procedure is ignored, so the window always keeps one to call; the current one is
      // still returned.
      if (value) w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWL_HINSTANCE: w->instance = reinterpret_cast<HINSTANCE>(value); return old;
    case GWL_ID: w->id = static_cast<UINT>(value); return old;
    case GWL_STYLE: {
      // Toggling WS_VISIBLE here changes the flag only, as in the original: nothing is drawn.
      w->style = static_cast<DWORD>(value);
      return old;
    }
    case GWL_EXSTYLE: w->exStyle = static_cast<DWORD>(value); return old;
  }
  // Extra bytes take 32 bits, so a wider value is cut. An offset out of range writes nothing and
  // returns 0, which looks the same as an old value of 0.
  LONG v = static_cast<LONG>(value);
  return ExtraBytes(w->extra, index, 4, &v, true) ? old : 0;
}

WORD GetWindowWord(HWND hwnd, int index) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  // Negative indexes share the long version and return only its low 16 bits.
  if (index < 0) return static_cast<WORD>(GetWindowLong(hwnd, index));
  LONG v = 0;
  return ExtraBytes(w->extra, index, 2, &v, false) ? static_cast<WORD>(v) : 0;
}

WORD SetWindowWord(HWND hwnd, int index, WORD value) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  if (index < 0) return static_cast<WORD>(SetWindowLong(hwnd, index, value));
  WORD old = GetWindowWord(hwnd, index);
  LONG v = value;
  return ExtraBytes(w->extra, index, 2, &v, true) ? old : 0;
}

int GetDlgCtrlID(HWND hwnd) {
  Window* w = Find(hwnd);
  // Only child windows have a control id; all others report 0.
  return w && (w->style & WS_CHILD) ? static_cast<int>(w->id) : 0;
}

// ---- Properties ----

namespace {
// Upper-casing makes property names case-insensitive. Integer 5 and the string "#5" yield the same
// key and so name the same property.
std::string PropKey(LPCSTR name) {
  if (IS_INTRESOURCE(name)) return ResourceKey(name);
  std::string k = name;
  for (char& ch : k) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
  return k;
}
}  // namespace

BOOL SetProp(HWND hwnd, LPCSTR name, HANDLE data) {
  Window* w = Find(hwnd);
  if (!w || !name) return FALSE;
  std::string key = PropKey(name);
  for (auto& p : w->props)
    if (p.first == key) {
      // Replacing a value does not free the old handle; that stays with whoever set it.
      p.second = data;
      return TRUE;
    }
  w->props.emplace_back(key, data);
  return TRUE;
}

HANDLE GetProp(HWND hwnd, LPCSTR name) {
  Window* w = Find(hwnd);
  if (!w || !name) return nullptr;
  std::string key = PropKey(name);
  for (auto& p : w->props)
    if (p.first == key) return p.second;
  return nullptr;
}

HANDLE RemoveProp(HWND hwnd, LPCSTR name) {
  Window* w = Find(hwnd);
  if (!w || !name) return nullptr;
  std::string key = PropKey(name);
  for (auto it = w->props.begin(); it != w->props.end(); ++it)
    if (it->first == key) {
      // The handle is returned to the caller and not freed.
      HANDLE h = it->second;
      w->props.erase(it);
      return h;
    }
  return nullptr;
}

int EnumProps(HWND hwnd, PROPENUMPROC proc) {
  Window* w = Find(hwnd);
  if (!w) return -1;
  // The callback gets entries from a copy, so it may add or remove properties while the loop runs.
  // The result is -1 for an unknown window or an empty list, and 0 when the callback stopped the
  // loop.
  auto copy = w->props;
  int last = -1;
  for (auto& p : copy) {
    last = proc(hwnd, p.first.c_str(), p.second);
    if (!last) break;
  }
  return last;
}
