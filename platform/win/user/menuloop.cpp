// The menu loop: menu bars and popup menus on the screen, driven by mouse and keys.
//
// While a menu is open the loop owns the input: the owner window gets WM_INITMENU (menu
// bars and the system menu), WM_INITMENUPOPUP before each popup opens, WM_MEASUREITEM for
// owner-drawn items, and WM_MENUSELECT whenever the highlighted item changes (wParam the
// command, or the popup's handle for a popup item; LOWORD(lParam) the item's MF_ flags
// with MF_HILITE, MF_POPUP, MF_SYSMENU, MF_MOUSESELECT; HIWORD(lParam) the menu). When the
// menu closes, WM_MENUSELECT comes with flags 0xFFFF and no menu.
#include <algorithm>

#include "user/internal.h"
#include "user/menu_impl.h"
#include "user/menuloop.h"
#include "user/wm.h"
#include "win/user_host.h"

namespace user {

namespace {

// Three entry points start a menu: MenuBarClick, MenuKey and RunPopupMenu. Each builds a MenuLoop
// on its stack, prepares the bar or opens the first popup, and hands it to Run, which pumps
// messages until done is set. Run turns input into Select, OpenSelected and Choose calls on
// MenuLevels: the bar embedded in the loop, and a stack of heap-allocated popups. Popups are also
// listed in L(), where the window procedure, MenuChanged and MenuDestroyed find them. Run closes
// the popups before it returns, and only then is the chosen command posted or returned.
constexpr int kItemHeight = 18;     // a text item of a popup
constexpr int kSeparatorHeight = 8;
constexpr int kCheckWidth = 16;     // the column for check marks, left of the text
constexpr int kBarPadding = 8;      // each side of a menu-bar item's text

// The open popups of all running loops, in opening order. Each pointer is also in its loop's
// popups; ClosePopupsAbove takes it out of both before deleting it. Bars are not listed.
struct LoopState {
  std::vector<MenuLevel*> levels;
};
LoopState& L() {
  static LoopState s;
  return s;
}

LRESULT MenuWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Both OpenPopup and Run call this, so the static flag lets only the first call register the
// class. The + 1 on the colour is the Win32 way to pass a system colour as a class brush.
void EnsureClass() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterSystemClass("#32768", CS_SAVEBITS, MenuWindowProc, 0, LoadCursor(nullptr, IDC_ARROW),
                      reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_MENU + 1)));
}

// Finds nothing while CreateWindowEx is still running for a popup, because OpenPopup stores the
// window handle only when that call returns. Callers must accept nullptr.
MenuLevel* LevelOf(HWND hwnd) {
  for (MenuLevel* l : L().levels)
    if (l->window == hwnd) return l;
  return nullptr;
}

LRESULT MenuWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    // A window without a level paints nothing, but BeginPaint and EndPaint still run: they
    // validate the update region, without which WM_PAINT would keep coming.
    if (MenuLevel* l = LevelOf(hwnd); l && hdc) PaintPopup(*l, hdc);
    EndPaint(hwnd, &ps);
    return 0;
  }
  // A click in a popup must not take the activation away from the owner window.
  if (msg == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Greyed items count as selectable: the highlight may rest on them, and Choose refuses them
// through Enabled.
bool Selectable(const MenuItem& it) { return !(it.flags & MF_SEPARATOR); }
bool Enabled(const MenuItem& it) { return !(it.flags & (MF_GRAYED | MF_DISABLED)); }

// The mnemonic of an item's text: the character after '&', upper case, or 0.
int Mnemonic(const std::string& text) {
  // Stops one short of the end, so a trailing '&' has no character to name and an empty text gives
  // 0.
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == '&') {
      // A doubled '&' is a literal ampersand, and both characters are skipped: "Save && E&xit"
      // gives 'X'.
      if (text[i + 1] == '&') { ++i; continue; }
      return toupper(static_cast<unsigned char>(text[i + 1]));
    }
  return 0;
}

void SendSelect(MenuLoop& loop, MenuLevel& level, bool mouse) {
  Window* owner = Find(loop.owner);
  if (!owner) return;
  Menu* m = FindMenu(level.menu);
  if (!m) return;
  // With nothing highlighted the owner still hears which menu is meant, but with id 0 and without
  // MF_HILITE.
  if (level.sel < 0 || level.sel >= static_cast<int>(m->items.size())) {
    Send(owner, WM_MENUSELECT, 0, MAKELPARAM(loop.sys ? MF_SYSMENU : 0, WinHandleWord(level.menu)));
    return;
  }
  const MenuItem& it = m->items[level.sel];
  UINT flags = (it.flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR | MF_OWNERDRAW | MF_BITMAP | MF_POPUP)) |
               MF_HILITE | (mouse ? MF_MOUSESELECT : 0) | (loop.sys ? MF_SYSMENU : 0);
  WPARAM id = it.popup ? reinterpret_cast<WPARAM>(it.popup) : it.id;
  Send(owner, WM_MENUSELECT, id, MAKELPARAM(flags, WinHandleWord(level.menu)));
}

// Rebuilds rects and size from the menu's items, one rect for each item in the same order, so an
// index into one is valid in the other. A menu that no longer exists leaves no rects.
void Measure(MenuLoop& loop, MenuLevel& level) {
  Menu* m = FindMenu(level.menu);
  level.rects.clear();
  if (!m) return;
  // One pixel is kept free on each side for the border. Text, separator and text give rows 1-19,
  // 19-27 and 27-45, and a popup 46 high.
  int y = 1, width = 0;
  std::vector<int> heights;
  for (const MenuItem& it : m->items) {
    int h = kItemHeight, w = 0;
    if (it.flags & MF_SEPARATOR) {
      h = kSeparatorHeight;
    } else if (it.flags & MF_OWNERDRAW) {
      // Width and height go out as 0 and the owner fills them in. If it doesn't, the item has no
      // height and is only as wide as the check-mark column.
      MEASUREITEMSTRUCT mis{ODT_MENU, 0, it.id, 0, 0, it.data};
      if (Window* owner = Find(loop.owner)) Send(owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
      h = static_cast<int>(mis.itemHeight);
      // As for text items, the check-mark column is the menu's own: an owner-drawn item is
      // that much wider than it measured itself.
      w = static_cast<int>(mis.itemWidth) + LOWORD(GetMenuCheckMarkDimensions());
    } else {
      std::string text = it.text;
      // A tab splits the label from the shortcut text, with two check widths between them. A label
      // of 40 and a shortcut of 30 make 40 + 32 + 30 = 102, and 134 with the columns on both
      // sides.
      size_t tab = text.find('\t');
      int tw = SystemTextSize(text.substr(0, tab)).cx;
      if (tab != std::string::npos) tw += 2 * kCheckWidth + SystemTextSize(text.substr(tab + 1)).cx;
      w = kCheckWidth + tw + kCheckWidth;
    }
    width = std::max(width, w);
    heights.push_back(h);
  }
  // The rects wait for a second pass because they all get the width of the widest item.
  for (int h : heights) {
    level.rects.push_back(RECT{1, y, 1 + width, y + h});
    y += h;
  }
  level.size = SIZE{width + 2, y + 1};
}

void OpenPopup(MenuLoop& loop, HMENU menu, POINT at, int index, UINT align) {
  EnsureClass();
  auto* level = new MenuLevel;
  level->menu = menu;
  level->loop = &loop;
  // Sent before Measure, so that items the owner adds or changes in response are counted in the
  // layout.
  if (Window* owner = Find(loop.owner))
    Send(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(index, loop.sys ? 1 : 0));
  Measure(loop, *level);
  int x = at.x, y = at.y;
  if (align & TPM_RIGHTALIGN) x -= level->size.cx;
  else if (align & TPM_CENTERALIGN) x -= level->size.cx / 2;
  // Pushes the popup back onto the screen: on one 640 wide, a popup 100 wide asked for at 600
  // opens at 540. The inner max keeps the range valid when the popup is larger than the screen; it
  // then starts at 0.
  x = std::clamp(x, 0, std::max(0, GetSystemMetrics(SM_CXSCREEN) - level->size.cx));
  y = std::clamp(y, 0, std::max(0, GetSystemMetrics(SM_CYSCREEN) - level->size.cy));
  level->origin = POINT{x, y};
  L().levels.push_back(level);
  loop.popups.push_back(level);
  level->window = CreateWindowEx(WS_EX_TOPMOST, "#32768", "", WS_POPUP | WS_BORDER, x, y, level->size.cx, level->size.cy,
                                 nullptr, nullptr, nullptr, nullptr);
  // Shown without activation, so the owner keeps its active caption while the menu is open.
  ShowWindow(level->window, SW_SHOWNOACTIVATE);
}

// Closes from the deepest popup until keep are left; 0 closes them all. The levels are deleted, so
// a pointer or reference to a closed one must not be used afterwards.
void ClosePopupsAbove(MenuLoop& loop, size_t keep) {
  while (loop.popups.size() > keep) {
    MenuLevel* l = loop.popups.back();
    loop.popups.pop_back();
    auto& all = L().levels;
    // Unlinked before the window is destroyed, so messages sent during destruction no longer find
    // the level.
    all.erase(std::remove(all.begin(), all.end(), l), all.end());
    if (IsWindow(l->window)) DestroyWindow(l->window);
    delete l;
  }
}

void RepaintLevel(MenuLoop& loop, MenuLevel* level) {
  // The bar has no window of its own: its highlight is copied to the owner's menuBarSel, which the
  // frame painting reads, and drawn at once. A popup is only invalidated and paints on its next
  // WM_PAINT.
  if (level == &loop.bar) {
    if (Window* w = Find(loop.owner)) {
      w->menuBarSel = loop.bar.sel;
      DrawFrameNow(w);
    }
  } else if (level && IsWindow(level->window)) {
    InvalidateRect(level->window, nullptr, TRUE);
  }
}

void Select(MenuLoop& loop, MenuLevel& level, int sel, bool mouse) {
  // Mouse moves within one item end here, so WM_MENUSELECT goes out only on a change. A sel of -1
  // clears the highlight. The new value is stored first because both calls below read it.
  if (level.sel == sel) return;
  level.sel = sel;
  RepaintLevel(loop, &level);
  SendSelect(loop, level, mouse);
}

// The level and item under a screen point, from the topmost popup down to the bar.
bool HitItem(MenuLoop& loop, POINT p, MenuLevel** level, int* index) {
  // Backwards, because a later popup may cover an earlier one. A point on a popup's border is
  // still a hit, with index -1, so that whatever lies beneath doesn't get it.
  for (auto it = loop.popups.rbegin(); it != loop.popups.rend(); ++it) {
    MenuLevel* l = *it;
    RECT r{l->origin.x, l->origin.y, l->origin.x + l->size.cx, l->origin.y + l->size.cy};
    if (p.x < r.left || p.x >= r.right || p.y < r.top || p.y >= r.bottom) continue;
    *level = l;
    *index = -1;
    for (size_t i = 0; i < l->rects.size(); ++i) {
      const RECT& ir = l->rects[i];
      // Only the height is compared, since items span the popup's width.
      if (p.y >= l->origin.y + ir.top && p.y < l->origin.y + ir.bottom) *index = static_cast<int>(i);
    }
    return true;
  }
  if (loop.hasBar) {
    Window* w = Find(loop.owner);
    if (!w) return false;
    // The bar's rects are in window coordinates and p is on the screen, hence the offset.
    POINT o = ScreenOrigin(w);
    for (size_t i = 0; i < loop.bar.rects.size(); ++i) {
      const RECT& ir = loop.bar.rects[i];
      if (p.x >= o.x + ir.left && p.x < o.x + ir.right && p.y >= o.y + ir.top && p.y < o.y + ir.bottom) {
        *level = &loop.bar;
        *index = static_cast<int>(i);
        return true;
      }
    }
  }
  return false;
}

// The answer is also the number of popups to keep when closing everything above the level: 0 for
// the bar, 1 for the first popup.
size_t DepthOf(MenuLoop& loop, MenuLevel* level) {
  for (size_t i = 0; i < loop.popups.size(); ++i)
    if (loop.popups[i] == level) return i + 1;
  return 0;  // the bar
}

// Opens the popup of the selected item of level, when it has one.
void OpenSelected(MenuLoop& loop, MenuLevel& level) {
  Menu* m = FindMenu(level.menu);
  if (!m || level.sel < 0 || level.sel >= static_cast<int>(m->items.size())) return;
  const MenuItem& it = m->items[level.sel];
  if (!it.popup || !Enabled(it)) return;
  // The level's earlier submenu goes first, so the new popup always sits directly above its parent
  // in the stack.
  ClosePopupsAbove(loop, DepthOf(loop, &level));
  POINT at;
  if (&level == &loop.bar) {
    Window* w = Find(loop.owner);
    POINT o = ScreenOrigin(w);
    at = POINT{o.x + level.rects[level.sel].left, o.y + level.rects[level.sel].bottom};
  } else {
    // The submenu overlaps its parent by 3 pixels. The - 1 offsets the border row above its first
    // item, which so lines up with the parent item unless the screen edge moves the popup.
    at = POINT{level.origin.x + level.size.cx - 3, level.origin.y + level.rects[level.sel].top - 1};
  }
  OpenPopup(loop, it.popup, at, level.sel, TPM_LEFTALIGN);
  if (!loop.popups.empty()) {
    MenuLevel* top = loop.popups.back();
    Menu* sub = FindMenu(top->menu);
    // Opened by keys, the popup gets its first non-separator item highlighted, so Return and the
    // arrows have a starting point. Opened by the mouse, it starts with none.
    if (loop.keyboard && sub)
      for (size_t i = 0; i < sub->items.size(); ++i)
        if (Selectable(sub->items[i])) {
          Select(loop, *top, static_cast<int>(i), false);
          break;
        }
  }
}

// Chooses the selected item of level: a command ends the loop, a popup opens.
bool Choose(MenuLoop& loop, MenuLevel& level) {
  Menu* m = FindMenu(level.menu);
  if (!m || level.sel < 0 || level.sel >= static_cast<int>(m->items.size())) return false;
  const MenuItem& it = m->items[level.sel];
  // Tested before Enabled because OpenSelected makes that check itself. A popup item never becomes
  // the result.
  if (it.popup) {
    OpenSelected(loop, level);
    return false;
  }
  if (!Selectable(it) || !Enabled(it)) return false;
  // Only records the choice; Run sees done at its next turn and does the closing.
  loop.result = it.id;
  loop.done = true;
  return true;
}

// The level that keys act on: the deepest popup, or the bar when none is open.
MenuLevel& Top(MenuLoop& loop) { return loop.popups.empty() ? loop.bar : *loop.popups.back(); }

// Moves the highlight by one, wrapping at the ends and passing over separators. With three items,
// down from 2 gives (2 + 1 + 3) % 3 = 0, and up from 0 gives 2. After n tries it gives up, so a
// menu of separators alone doesn't hang. Needs level.loop to be set.
void Step(MenuLevel& level, int dir) {
  Menu* m = FindMenu(level.menu);
  if (!m || m->items.empty()) return;
  int n = static_cast<int>(m->items.size());
  int i = level.sel;
  for (int k = 0; k < n; ++k) {
    i = (i + dir + n) % n;
    if (i < 0) i = 0;
    if (Selectable(m->items[i])) {
      Select(*level.loop, level, i, false);
      return;
    }
  }
}

void Key(MenuLoop& loop, WPARAM vk) {
  MenuLevel& top = Top(loop);
  bool onBar = &top == &loop.bar;
  switch (vk) {
    case VK_ESCAPE:
      // Escape goes back one level. It ends the loop from the bare bar or from a lone popup
      // without a bar; a lone popup over a bar closes and leaves the bar item highlighted.
      if (loop.popups.empty() || (loop.popups.size() == 1 && !loop.hasBar)) loop.done = true;
      else if (loop.popups.size() == 1 && loop.hasBar) { ClosePopupsAbove(loop, 0); loop.keyboard = true; }
      else ClosePopupsAbove(loop, loop.popups.size() - 1);
      break;
    case VK_UP:
      if (!onBar) Step(top, -1);
      break;
    case VK_DOWN:
      if (onBar) { loop.keyboard = true; OpenSelected(loop, loop.bar); }
      else Step(top, 1);
      break;
    case VK_LEFT:
    case VK_RIGHT: {
      int dir = vk == VK_LEFT ? -1 : 1;
      Menu* tm = FindMenu(top.menu);
      // True when the highlighted item of a popup leads to a submenu. Right then goes into it
      // instead of along the bar.
      bool sub = !onBar && tm && top.sel >= 0 && top.sel < static_cast<int>(tm->items.size()) && tm->items[top.sel].popup;
      if (vk == VK_RIGHT && sub) { loop.keyboard = true; OpenSelected(loop, top); break; }
      if (vk == VK_LEFT && loop.popups.size() > 1) { ClosePopupsAbove(loop, loop.popups.size() - 1); break; }
      if (loop.hasBar) {
        // Remembered before closing, so the neighbouring item opens only if a popup was open:
        // Right on a plain command in one bar menu shows the next one. After the close, top may
        // refer to a deleted level, so only loop.bar is used.
        bool wasOpen = !loop.popups.empty();
        ClosePopupsAbove(loop, 0);
        Step(loop.bar, dir);
        if (wasOpen) { loop.keyboard = true; OpenSelected(loop, loop.bar); }
      }
      break;
    }
    case VK_RETURN:
      // Set before Choose, so a submenu opened by Return has its first item lit.
      loop.keyboard = true;
      Choose(loop, top);
      break;
  }
}

// Looks for the mnemonic in the top level only and takes the first match. A disabled match is
// highlighted but the menu stays open; no match beeps.
void Char(MenuLoop& loop, WPARAM ch) {
  MenuLevel& top = Top(loop);
  Menu* m = FindMenu(top.menu);
  if (!m) return;
  int want = toupper(static_cast<int>(ch & 0xFF));
  for (size_t i = 0; i < m->items.size(); ++i)
    if (Mnemonic(m->items[i].text) == want) {
      Select(loop, top, static_cast<int>(i), false);
      loop.keyboard = true;
      Choose(loop, top);
      return;
    }
  MessageBeep(0);
}

void Mouse(MenuLoop& loop, const MSG& msg) {
  MenuLevel* level = nullptr;
  int index = -1;
  bool hit = HitItem(loop, msg.pt, &level, &index);
  switch (msg.message) {
    case WM_MOUSEMOVE:
      // Outside the menu the last highlight stays. Over a bar without popups the pointer changes
      // nothing unless a button is held, so a bar reached by keys keeps its selection.
      if (!hit || (level == &loop.bar && loop.popups.empty() && !loop.buttonDown)) return;
      loop.keyboard = false;
      if (level == &loop.bar) {
        if (index != loop.bar.sel) {
          ClosePopupsAbove(loop, 0);
          Select(loop, loop.bar, index, true);
          OpenSelected(loop, loop.bar);
        }
        return;
      }
      // Returning from a submenu to the item that opened it changes nothing and leaves it open.
      // Another item, or the border, closes the submenus above this level first.
      if (index != level->sel) {
        ClosePopupsAbove(loop, DepthOf(loop, level));
        Select(loop, *level, index, true);
        Menu* m = FindMenu(level->menu);
        if (m && index >= 0 && m->items[index].popup) OpenSelected(loop, *level);
      }
      return;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      loop.buttonDown = true;
      if (!hit) { loop.done = true; return; }
      if (level == &loop.bar) {
        // A second press on the bar item whose popup is open closes the menu.
        if (index == loop.bar.sel && !loop.popups.empty()) { loop.done = true; return; }
        ClosePopupsAbove(loop, 0);
        Select(loop, loop.bar, index, true);
        OpenSelected(loop, loop.bar);
      }
      // A press inside a popup chooses nothing; the release does.
      return;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      loop.buttonDown = false;
      if (msg.message == WM_RBUTTONUP && !(loop.flags & TPM_RIGHTBUTTON)) return;
      // A release on the bar or outside keeps the menu open, so it works by click and click as
      // well as by dragging.
      if (!hit || index < 0 || level == &loop.bar) return;
      Select(loop, *level, index, true);
      Choose(loop, *level);
      return;
  }
}

}  // namespace

namespace {
std::vector<MenuLoop*> g_running;  // the menu loops running, innermost last
}  // namespace

// Only sets the flag. Each loop closes its own popups when control gets back to its Run.
void CancelMenuLoops(HWND owner) {
  for (MenuLoop* loop : g_running)
    if (loop->owner == owner) loop->done = true;
}

HMENU OpenMenuOf(HWND popupWindow) {
  MenuLevel* l = LevelOf(popupWindow);
  return l ? l->menu : nullptr;
}

void Run(MenuLoop& loop) {
  EnsureClass();
  // With the capture, mouse input outside the owner's windows reaches the loop too. The previous
  // holder is remembered and gets it back at the end.
  HWND capture = SetCapture(loop.owner);
  g_running.push_back(&loop);
  while (!loop.done) {
    MSG msg;
    if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (!IsWindow(loop.owner)) break;
      if (WinIsHeadless()) {
        HWND shown = loop.popups.empty() ? loop.owner : loop.popups.back()->window;
        // The hook is called once each time the queue runs empty. Any message it posts clears
        // hookCalled, so it is asked again afterwards; if it posts none, the loop ends.
        if (!loop.hookCalled && RunModalHook(shown, "menu")) {
          loop.hookCalled = true;
          continue;
        }
        break;  // nobody is there to choose
      }
      WaitMessage();
      continue;
    }
    loop.hookCalled = false;
    if (msg.message == WM_QUIT) {
      // Posted again so that the message loop outside this one also sees the quit.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (CallMsgFilter(&msg, MSGF_MENU)) continue;
    if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) {
      Mouse(loop, msg);
      continue;
    }
    // The bar lies in the non-client area. Both message ranges have the same order, so adding the
    // difference turns WM_NCLBUTTONDOWN into WM_LBUTTONDOWN. Mouse reads only the screen point in
    // msg.pt, so lParam needs no conversion.
    if (msg.message >= WM_NCMOUSEMOVE && msg.message <= WM_NCRBUTTONDBLCLK) {
      MSG m = msg;
      m.message = msg.message + (WM_MOUSEMOVE - WM_NCMOUSEMOVE);
      Mouse(loop, m);
      continue;
    }
    if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
      if (msg.wParam == VK_MENU || msg.wParam == VK_F10) {
        loop.done = true;
        continue;
      }
      Key(loop, msg.wParam);
      // Makes the WM_CHAR that brings mnemonics to Char.
      TranslateMessage(&msg);
      continue;
    }
    if (msg.message == WM_CHAR || msg.message == WM_SYSCHAR) {
      // Return and Escape were already handled as key presses; as characters they would only cause
      // a beep.
      if (msg.wParam != '\r' && msg.wParam != 27) Char(loop, msg.wParam);
      continue;
    }
    if (msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP) continue;
    DispatchMessage(&msg);
  }
  g_running.erase(std::find(g_running.begin(), g_running.end(), &loop));
  // The popups point back to loop, which lives on the caller's stack, so they must be gone before
  // Run returns.
  ClosePopupsAbove(loop, 0);
  if (loop.hasBar) {
    loop.bar.sel = -1;
    if (Window* w = Find(loop.owner)) {
      w->menuBarSel = -1;
      DrawFrameNow(w);
    }
  }
  ReleaseCapture();
  if (capture && IsWindow(capture)) SetCapture(capture);
  if (Window* owner = Find(loop.owner)) Send(owner, WM_MENUSELECT, 0, MAKELPARAM(0xFFFF, 0));
}

// Returns the chosen command without posting it; 0 means nothing was chosen or a handle was
// invalid. The first popup opens with no item lit, as OpenPopup selects none; keyboard affects
// only the submenus opened from it.
UINT RunPopupMenu(HMENU menu, HWND owner, POINT pt, UINT tpmFlags, bool sysMenu) {
  if (!FindMenu(menu) || !IsWindow(owner)) return 0;
  MenuLoop loop;
  loop.owner = owner;
  loop.sys = sysMenu;
  loop.flags = tpmFlags;
  loop.keyboard = true;
  if (sysMenu) {
    // Before WM_INITMENU, so the owner sees the current item states and can still change them.
    if (Window* w = Find(owner)) UpdateSystemMenu(w);
    Send(Find(owner), WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
  }
  OpenPopup(loop, menu, pt, 0, tpmFlags);
  Run(loop);
  return loop.result;
}

int MenuBarHeight(Window* w) {
  std::vector<RECT> rects;
  return LayoutMenuBar(w, &rects);
}

// Places items from left to right in window coordinates, one rect for each item in order. A window
// without a menu gets no rects but the height of one line.
int LayoutMenuBar(Window* w, std::vector<RECT>* rects) {
  rects->clear();
  Menu* m = FindMenu(w->menu);
  int line = GetSystemMetrics(SM_CYMENU);
  if (!m) return line;
  RECT in = NonClientInsets(w->style, w->exStyle, false);
  int left = in.left, right = (w->rect.right - w->rect.left) - in.right;
  int top = in.top, x = left, y = top;
  for (const MenuItem& it : m->items) {
    int width = 2 * kBarPadding + SystemTextSize(it.text).cx;
    if (it.flags & MF_OWNERDRAW) {
      MEASUREITEMSTRUCT mis{ODT_MENU, 0, it.id, 0, 0, it.data};
      Send(w, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
      width = static_cast<int>(mis.itemWidth);
    }
    if (it.flags & MF_HELP) {
      // Right-aligned from here on; one help item is all the bar has.
      rects->push_back(RECT{std::max(x, right - width), y, right, y + line});
      continue;
    }
    // Starts a new line when the item doesn't fit. Between 4 and 204, widths 90, 90 and 60 put the
    // third on a second line, since 184 + 60 is past 204. The x > left test keeps an overwide item
    // from leaving an empty line before it.
    if ((x > left && x + width > right) || (it.flags & (MF_MENUBREAK | MF_MENUBARBREAK))) {
      x = left;
      y += line;
    }
    rects->push_back(RECT{x, y, x + width, y + line});
    x += width;
  }
  return y + line - top;
}

void MenuBarClick(Window* w, POINT screenPt) {
  MenuLoop loop;
  loop.owner = w->hwnd;
  loop.hasBar = true;
  loop.bar.menu = w->menu;
  loop.bar.loop = &loop;
  // The press that led here is already consumed, so it is recorded by hand; dragging along the bar
  // depends on it.
  loop.buttonDown = true;
  Send(w, WM_INITMENU, reinterpret_cast<WPARAM>(w->menu), 0);
  // The handler may have destroyed the window, so w is looked up again by handle. The layout comes
  // after it to include changed items.
  if (!(w = Find(loop.owner))) return;
  LayoutMenuBar(w, &loop.bar.rects);
  MenuLevel* level = nullptr;
  int index = -1;
  if (HitItem(loop, screenPt, &level, &index) && level == &loop.bar) {
    Select(loop, loop.bar, index, true);
    OpenSelected(loop, loop.bar);
  }
  Run(loop);
  if (loop.result && IsWindow(loop.owner)) PostMessage(loop.owner, WM_COMMAND, loop.result, 0);
}

// Tells whether the key was used. A ch of 0 highlights the first bar item without opening it; any
// other character opens the item with that mnemonic.
bool MenuKey(Window* w, WPARAM ch, bool) {
  if (!w->menu || !FindMenu(w->menu)) {
    if (ch == 0 && (w->style & WS_SYSMENU)) {
      PostMessage(w->hwnd, WM_SYSCOMMAND, SC_KEYMENU, ' ');
      return true;
    }
    return false;
  }
  MenuLoop loop;
  loop.owner = w->hwnd;
  loop.hasBar = true;
  loop.keyboard = true;
  loop.bar.menu = w->menu;
  loop.bar.loop = &loop;
  Menu* m = FindMenu(w->menu);
  int index = -1;
  if (ch) {
    int want = toupper(static_cast<int>(ch & 0xFF));
    for (size_t i = 0; i < m->items.size(); ++i)
      if (Mnemonic(m->items[i].text) == want) index = static_cast<int>(i);
    // Decided before WM_INITMENU, so an unmatched key disturbs nothing and stays with the caller.
    if (index < 0) return false;
  }
  Send(w, WM_INITMENU, reinterpret_cast<WPARAM>(w->menu), 0);
  if (!(w = Find(loop.owner))) return true;
  LayoutMenuBar(w, &loop.bar.rects);
  if (!m->items.empty()) Select(loop, loop.bar, std::max(index, 0), false);
  if (index >= 0) OpenSelected(loop, loop.bar);
  Run(loop);
  if (loop.result && IsWindow(loop.owner)) PostMessage(loop.owner, WM_COMMAND, loop.result, 0);
  return true;
}

// HitItem and PaintPopup use rects by item index, so they are measured again before the repaint.
void MenuChanged(Menu* m) {
  for (MenuLevel* l : L().levels)
    if (l->menu == m->handle && l->loop) {
      Measure(*l->loop, *l);
      if (IsWindow(l->window)) InvalidateRect(l->window, nullptr, TRUE);
    }
}

// Deletes nothing here: the levels belong to their loops, which close them on leaving Run.
void MenuDestroyed(Menu* m) {
  for (MenuLevel* l : L().levels)
    if (l->menu == m->handle && l->loop) l->loop->done = true;
}

int SelectedBarItem(Window* w) { return w->menuBarSel; }

}  // namespace user

using namespace user;

// TRUE says that the menu was shown, not that something was chosen. The command is posted, so the
// owner receives it after this call returns.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, LPCRECT) {
  if (!FindMenu(menu) || !IsWindow(owner)) return FALSE;
  UINT cmd = RunPopupMenu(menu, owner, POINT{x, y}, flags, false);
  if (cmd && IsWindow(owner)) PostMessage(owner, WM_COMMAND, cmd, 0);
  return TRUE;
}

HMENU WinPopupMenuOf(HWND popupWindow) { return OpenMenuOf(popupWindow); }
