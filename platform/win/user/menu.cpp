// Menus as data: creation from templates, editing, queries, the system menu, and
// accelerator tables.
#include <algorithm>
#include <cstring>

#include "user/internal.h"
#include "user/menu_impl.h"

namespace user {

namespace {

// Holds menus in one table indexed by the handle's value, so a handle is a small number that
// FindMenu turns into a Menu or null. The editing and query functions find their item through
// Locate, and those that alter a menu finish with Changed. A popup belongs to the item that shows
// it: destroying a menu takes its popups along, and RemoveMenu is the way to get one out alive.
// Templates and the system menu are built through the same AppendMenu. Accelerator tables sit in
// the same store and are looked up there before they are used.
constexpr int kMenuHandles = 0x10000;
constexpr int kFirstMenu = 0x40;

struct MenuTable {
  Menu* menus[kMenuHandles] = {};
  // Where the search for a free slot starts. Going on from the last handle given out means a freed
  // one isn't reused until the numbers wrap round.
  int next = kFirstMenu;
  std::vector<std::vector<ACCEL>*> accels;
};

// Allocated once and not deleted, so menus still work while static objects are being destroyed at
// exit.
MenuTable& M() {
  static MenuTable* t = new MenuTable;
  return *t;
}

HMENU NewMenu(bool popup) {
  MenuTable& t = M();
  // Tries at most as many slots as the table has, then gives null. Handles stay below 0x10000 and
  // so fit in a message word, which WM_MDISETMENU relies on to pass two of them in lParam.
  for (int tries = 0; tries < kMenuHandles; ++tries) {
    int h = t.next;
    t.next = h + 1 >= kMenuHandles ? kFirstMenu : h + 1;
    if (!t.menus[h]) {
      auto* m = new Menu;
      m->handle = reinterpret_cast<HMENU>(static_cast<uintptr_t>(h));
      m->popup = popup;
      t.menus[h] = m;
      return m->handle;
    }
  }
  return nullptr;
}

// The item at position (MF_BYPOSITION) or with command id, searched through the popups;
// *owner gets the menu that holds it.
MenuItem* Locate(Menu* m, UINT item, UINT flags, Menu** owner, int* index) {
  // Accepting null lets callers pass the result of FindMenu unchecked. The item returned lies
  // inside the menu's vector, so it is good just until items are added or removed.
  if (!m) return nullptr;
  if (flags & MF_BYPOSITION) {
    if (item >= m->items.size()) return nullptr;
    if (owner) *owner = m;
    if (index) *index = static_cast<int>(item);
    return &m->items[item];
  }
  for (size_t i = 0; i < m->items.size(); ++i) {
    MenuItem& it = m->items[i];
    if (it.popup) {
      // Popups are searched where they stand, depth first, so a match inside an earlier popup wins
      // over a later item of this menu. A popup item itself has no command id and is found by its
      // handle's value.
      if (MenuItem* found = Locate(FindMenu(it.popup), item, flags, owner, index)) return found;
      if (reinterpret_cast<uintptr_t>(it.popup) == item) {
        if (owner) *owner = m;
        if (index) *index = static_cast<int>(i);
        return &it;
      }
    } else if (it.id == item && !(it.flags & MF_SEPARATOR)) {
      if (owner) *owner = m;
      if (index) *index = static_cast<int>(i);
      return &it;
    }
  }
  return nullptr;
}

MenuItem MakeItem(UINT flags, UINT_PTR id, LPCSTR text) {
  MenuItem it;
  it.flags = flags & ~MF_BYPOSITION;  // the other bits are the item's own (MF_APPEND is MF_OWNERDRAW)
  if (flags & MF_POPUP) {
    it.popup = reinterpret_cast<HMENU>(id);
    it.id = static_cast<UINT>(-1);
  } else {
    it.id = static_cast<UINT>(id);
  }
  // The text argument means three things: application data for an owner-drawn item, a bitmap
  // handle for a bitmap, and a string otherwise. Owner-draw wins when it is combined with a
  // bitmap.
  if (flags & MF_OWNERDRAW) it.data = reinterpret_cast<DWORD_PTR>(text);
  else if ((flags & (MF_BITMAP | MF_SEPARATOR)) == 0 && text) it.text = text;
  else if (flags & MF_BITMAP) it.data = reinterpret_cast<DWORD_PTR>(text);
  if (flags & MF_SEPARATOR) it.id = 0;
  return it;
}

// The template is a flat array in which a popup's items follow it directly. Each level reads up to
// its MF_END item and returns the place after it, where the level above goes on.
const WinMenuTemplateItem* Build(HMENU menu, const WinMenuTemplateItem* p) {
  for (;;) {
    // MF_END closes a level of the template and is no state of the item, so it isn't passed on.
    UINT flags = p->flags & ~MF_END;
    if (flags & MF_POPUP) {
      HMENU sub = NewMenu(true);
      const WinMenuTemplateItem* after = Build(sub, p + 1);
      AppendMenu(menu, flags, reinterpret_cast<UINT_PTR>(sub), p->text);
      // Read before p moves past the popup's items: the popup entry itself may be the last of its
      // level.
      bool last = p->flags & MF_END;
      p = after;
      if (last) return p;
      continue;
    }
    AppendMenu(menu, flags, p->id, p->text);
    if (p->flags & MF_END) return p + 1;
    ++p;
  }
}

void Changed(Menu* m) { MenuChanged(m); }

}  // namespace

Menu* FindMenu(HMENU menu) {
  uintptr_t h = reinterpret_cast<uintptr_t>(menu);
  // Null and values outside the table give null, so a child window's id or a stale number can be
  // asked about without harm to the lookup.
  if (h == 0 || h >= kMenuHandles) return nullptr;
  return M().menus[h];
}

}  // namespace user

using namespace user;

HMENU CreateMenu() { return NewMenu(false); }
HMENU CreatePopupMenu() { return NewMenu(true); }

HMENU LoadMenuIndirect(const WinMenuTemplateItem* items) {
  if (!items) return nullptr;
  HMENU menu = CreateMenu();
  Build(menu, items);
  return menu;
}

HMENU LoadMenu(HINSTANCE instance, LPCSTR name) {
  HRSRC res = FindResource(instance, name, RT_MENU);
  if (!res) return nullptr;
  auto* items = static_cast<const WinMenuTemplateItem*>(LockResource(LoadResource(instance, res)));
  return LoadMenuIndirect(items);
}

BOOL DestroyMenu(HMENU menu) {
  Menu* m = FindMenu(menu);
  if (!m) return FALSE;
  // Popups go first, while the items that name them still exist.
  for (MenuItem& it : m->items)
    if (it.popup) DestroyMenu(it.popup);
  // The slot is emptied before the notification, so by then the handle no longer finds the menu.
  M().menus[reinterpret_cast<uintptr_t>(menu)] = nullptr;
  MenuDestroyed(m);
  delete m;
  return TRUE;
}

BOOL IsMenu(HMENU menu) { return FindMenu(menu) != nullptr; }

BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text) {
  Menu* m = FindMenu(menu);
  if (!m) return FALSE;
  m->items.push_back(MakeItem(flags, id, text));
  Changed(m);
  return TRUE;
}

BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR text) {
  Menu* m = FindMenu(menu);
  if (!m) return FALSE;
  Menu* owner = m;
  int index = static_cast<int>(m->items.size());
  if (position != static_cast<UINT>(-1)) {
    // A position that isn't found appends to the menu given, just as -1 does. With a command id
    // the match may be in a nested popup, and the new item goes in front of it there.
    if (!Locate(m, position, flags, &owner, &index)) {
      owner = m;
      index = static_cast<int>(m->items.size());
    }
  }
  owner->items.insert(owner->items.begin() + index, MakeItem(flags, id, text));
  Changed(owner);
  return TRUE;
}

BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR text) {
  Menu* owner = nullptr;
  MenuItem* it = Locate(FindMenu(menu), position, flags, &owner, nullptr);
  if (!it) return FALSE;
  // An old popup isn't destroyed when the new item is a popup too, as the caller may be passing
  // the same handle again.
  if (it->popup && !(flags & MF_POPUP)) DestroyMenu(it->popup);
  *it = MakeItem(flags, id, text);
  Changed(owner);
  return TRUE;
}

namespace {
BOOL Remove(HMENU menu, UINT position, UINT flags, bool destroy) {
  Menu* owner = nullptr;
  int index = 0;
  MenuItem* it = Locate(FindMenu(menu), position, flags, &owner, &index);
  if (!it) return FALSE;
  // Taken out before the erase, after which the item pointer is no longer valid.
  HMENU popup = it->popup;
  owner->items.erase(owner->items.begin() + index);
  if (destroy && popup) DestroyMenu(popup);
  Changed(owner);
  return TRUE;
}
}  // namespace

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) { return Remove(menu, position, flags, true); }
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) { return Remove(menu, position, flags, false); }

int GetMenuItemCount(HMENU menu) {
  Menu* m = FindMenu(menu);
  return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
  Menu* m = FindMenu(menu);
  if (!m || position < 0 || position >= static_cast<int>(m->items.size())) return static_cast<UINT>(-1);
  const MenuItem& it = m->items[position];
  return it.popup ? static_cast<UINT>(-1) : it.id;
}

int GetMenuString(HMENU menu, UINT item, LPSTR buf, int size, UINT flags) {
  MenuItem* it = Locate(FindMenu(menu), item, flags, nullptr, nullptr);
  if (!it) {
    if (buf && size > 0) buf[0] = 0;
    return 0;
  }
  // Without a buffer the answer is the length of the text, not counting the terminator.
  if (!buf || size <= 0) return static_cast<int>(it->text.size());
  // Cut to leave room for the terminator: a size of 5 turns "Restore" into "Rest" and returns 4.
  int n = std::min<int>(size - 1, static_cast<int>(it->text.size()));
  memcpy(buf, it->text.data(), n);
  buf[n] = 0;
  return n;
}

HMENU GetSubMenu(HMENU menu, int position) {
  Menu* m = FindMenu(menu);
  if (!m || position < 0 || position >= static_cast<int>(m->items.size())) return nullptr;
  return m->items[position].popup;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
  Menu* owner = nullptr;
  // The same argument says how to find the item (MF_BYPOSITION) and what state to give it.
  MenuItem* it = Locate(FindMenu(menu), item, check, &owner, nullptr);
  if (!it) return static_cast<DWORD>(-1);
  DWORD old = it->flags & MF_CHECKED;
  it->flags = (it->flags & ~MF_CHECKED) | (check & MF_CHECKED);
  Changed(owner);
  return old;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) {
  Menu* owner = nullptr;
  MenuItem* it = Locate(FindMenu(menu), item, enable, &owner, nullptr);
  if (!it) return -1;
  BOOL old = it->flags & (MF_GRAYED | MF_DISABLED);
  // MF_ENABLED is zero, so passing it simply clears both bits.
  it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  Changed(owner);
  return old;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  MenuItem* it = Locate(FindMenu(menu), item, flags, nullptr, nullptr);
  if (!it) return static_cast<UINT>(-1);
  UINT state = it->flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR | MF_OWNERDRAW | MF_BITMAP |
                            MF_MENUBREAK | MF_MENUBARBREAK | MF_HILITE | MF_POPUP);
  if (it->popup) {
    Menu* sub = FindMenu(it->popup);
    // For a popup the item count goes above the low byte: three items give 0x300 plus the flags.
    // Flags beyond the low byte are dropped to make room for it.
    state = (static_cast<UINT>(sub ? sub->items.size() : 0) << 8) | (state & 0xFF) | MF_POPUP;
  }
  return state;
}

BOOL HiliteMenuItem(HWND, HMENU menu, UINT item, UINT hilite) {
  Menu* owner = nullptr;
  MenuItem* it = Locate(FindMenu(menu), item, hilite, &owner, nullptr);
  if (!it) return FALSE;
  it->flags = (it->flags & ~MF_HILITE) | (hilite & MF_HILITE);
  Changed(owner);
  return TRUE;
}

HMENU GetMenu(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return nullptr;
  // A child window has no menu bar; as in its creation call, the value stands for its id.
  return (w->style & WS_CHILD) ? reinterpret_cast<HMENU>(static_cast<uintptr_t>(w->id)) : w->menu;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
  Window* w = Find(hwnd);
  if (!w || (w->style & WS_CHILD)) return FALSE;
  if (menu && !FindMenu(menu)) return FALSE;
  w->menu = menu;
  // Nothing moves; SWP_FRAMECHANGED has the frame worked out anew, since a bar may have come or
  // gone. The previous menu isn't destroyed and stays with the caller.
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return TRUE;
}

BOOL DrawMenuBar(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  // The bar may need another number of lines now.
  RECT r = w->rect;
  PlaceWindow(w, r, SWP_NOZORDER | SWP_NOACTIVATE);
  if ((w = Find(hwnd))) DrawFrameNow(w);
  return TRUE;
}

HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
  Window* w = Find(hwnd);
  if (!w) return nullptr;
  // Reverting throws away the window's copy with any changes made to it and returns null; the next
  // call without revert builds a fresh one.
  if (revert) {
    if (w->sysMenu) DestroyMenu(w->sysMenu);
    w->sysMenu = nullptr;
    return nullptr;
  }
  if (!w->sysMenu) {
    HMENU m = CreatePopupMenu();
    bool child = (w->style & WS_CHILD) != 0;
    AppendMenu(m, MF_STRING, SC_RESTORE, "&Restore");
    AppendMenu(m, MF_STRING, SC_MOVE, "&Move");
    AppendMenu(m, MF_STRING, SC_SIZE, "&Size");
    AppendMenu(m, MF_STRING, SC_MINIMIZE, "Mi&nimize");
    AppendMenu(m, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
    AppendMenu(m, MF_SEPARATOR, 0, nullptr);
    AppendMenu(m, MF_STRING, SC_CLOSE, child ? "&Close\tCtrl+F4" : "&Close\tAlt+F4");
    if (child) {
      AppendMenu(m, MF_SEPARATOR, 0, nullptr);
      AppendMenu(m, MF_STRING, SC_NEXTWINDOW, "Nex&t\tCtrl+F6");
    } else {
      AppendMenu(m, MF_SEPARATOR, 0, nullptr);
      AppendMenu(m, MF_STRING, SC_TASKLIST, "S&witch To...\tCtrl+Esc");
    }
    w->sysMenu = m;
  }
  return w->sysMenu;
}

DWORD GetMenuCheckMarkDimensions() { return MAKELONG(14, 14); }

namespace user {

// Brings the items in line with the window's state. A maximised window can be restored but not
// moved or sized; a minimised one can be restored, moved and, if it has the box, maximised.
void UpdateSystemMenu(Window* w) {
  HMENU m = GetSystemMenu(w->hwnd, FALSE);
  bool iconic = w->style & WS_MINIMIZE, zoomed = w->style & WS_MAXIMIZE;
  bool sizable = (w->style & WS_THICKFRAME) && !iconic && !zoomed;
  EnableMenuItem(m, SC_RESTORE, (iconic || zoomed) ? MF_ENABLED : MF_GRAYED);
  EnableMenuItem(m, SC_MOVE, zoomed ? MF_GRAYED : MF_ENABLED);
  EnableMenuItem(m, SC_SIZE, sizable ? MF_ENABLED : MF_GRAYED);
  EnableMenuItem(m, SC_MINIMIZE, (w->style & WS_MINIMIZEBOX) && !iconic ? MF_ENABLED : MF_GRAYED);
  EnableMenuItem(m, SC_MAXIMIZE, (w->style & WS_MAXIMIZEBOX) && !zoomed ? MF_ENABLED : MF_GRAYED);
  EnableMenuItem(m, SC_CLOSE, (w->cls->style & CS_NOCLOSE) ? MF_GRAYED : MF_ENABLED);
}

void DestroyWindowMenus(Window* w) {
  if (w->sysMenu) DestroyMenu(w->sysMenu);
  w->sysMenu = nullptr;
  // A child's menu is not destroyed here, since GetMenu treats that value as an id for children.
  if (!(w->style & WS_CHILD) && w->menu) DestroyMenu(w->menu);
  w->menu = nullptr;
}

}  // namespace user

// ---- Accelerators ----

HACCEL CreateAcceleratorTable(const ACCEL* entries, int count) {
  // The entries are copied, so the caller's array may go away; a negative count gives an empty
  // table.
  auto* table = new std::vector<ACCEL>(entries, entries + std::max(0, count));
  M().accels.push_back(table);
  return reinterpret_cast<HACCEL>(table);
}

BOOL DestroyAcceleratorTable(HACCEL table) {
  auto& list = M().accels;
  auto* t = reinterpret_cast<std::vector<ACCEL>*>(table);
  // The handle is compared as a pointer and not followed until it is found in the list, so an
  // unknown or already destroyed one just gives FALSE.
  auto it = std::find(list.begin(), list.end(), t);
  if (it == list.end()) return FALSE;
  list.erase(it);
  delete t;
  return TRUE;
}

HACCEL LoadAccelerators(HINSTANCE instance, LPCSTR name) {
  HRSRC res = FindResource(instance, name, RT_ACCELERATOR);
  if (!res) return nullptr;
  auto* entries = static_cast<const ACCEL*>(LockResource(LoadResource(instance, res)));
  // The resource's size sets the upper limit; an entry marked FEND ends the table sooner.
  int count = static_cast<int>(SizeofResource(instance, res) / sizeof(ACCEL));
  for (int i = 0; i < count; ++i)
    if (entries[i].fVirt & FEND) {
      count = i + 1;
      break;
    }
  return CreateAcceleratorTable(entries, count);
}

int TranslateAccelerator(HWND hwnd, HACCEL table, LPMSG msg) {
  auto* t = reinterpret_cast<std::vector<ACCEL>*>(table);
  if (!t || !msg || !IsWindow(hwnd)) return 0;
  if (std::find(M().accels.begin(), M().accels.end(), t) == M().accels.end()) return 0;
  bool key = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
  bool chr = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
  if (!key && !chr) return 0;
  bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0, alt = GetKeyState(VK_MENU) < 0;
  for (const ACCEL& a : *t) {
    if (a.fVirt & FVIRTKEY) {
      if (!key || a.key != msg->wParam) continue;
      // The modifiers must match exactly: an entry for Ctrl+S doesn't answer to Ctrl+Shift+S.
      if (((a.fVirt & FSHIFT) != 0) != shift || ((a.fVirt & FCONTROL) != 0) != ctrl || ((a.fVirt & FALT) != 0) != alt)
        continue;
    } else {
      // Shift and Ctrl aren't compared for character entries, as they have already shaped the
      // character that arrives.
      if (!chr || a.key != (msg->wParam & 0xFF)) continue;
      if (((a.fVirt & FALT) != 0) != alt) continue;
    }
    Window* w = Find(hwnd);
    bool sys = a.cmd >= 0xF000;
    HMENU menu = w && !(w->style & WS_CHILD) ? w->menu : nullptr;
    if (menu && !sys) {
      // The menu is brought up to date first; a command it shows greyed is not sent.
      SendMessage(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
      UINT state = GetMenuState(menu, a.cmd, MF_BYCOMMAND);
      // Returns 1 although nothing was sent: the key counts as used, so the caller doesn't go on
      // to treat it as typing. A command missing from the menu is sent all the same.
      if (state != static_cast<UINT>(-1) && (state & (MF_GRAYED | MF_DISABLED))) return 1;
    }
    // The 1 in the high word tells the receiver that the command came from an accelerator and not
    // from a menu.
    SendMessage(hwnd, sys ? WM_SYSCOMMAND : WM_COMMAND, a.cmd, MAKELPARAM(0, 1));
    return 1;
  }
  return 0;
}
