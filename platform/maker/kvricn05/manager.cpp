// The manager window "MgrKVR05": the messages the program sends it, the set list, the
// icon library and the program's callbacks.
#include <algorithm>
#include <memory>

#include "manager.h"

namespace icn {

namespace {

// The list owns the managers. Holding them by unique_ptr keeps each address fixed while the vector
// grows, so a Bar can keep a plain pointer to its manager.
std::vector<std::unique_ptr<Manager>>& Managers() {
  static std::vector<std::unique_ptr<Manager>> managers;
  return managers;
}

// The cast checks nothing: index and Proc must agree (0 to 3 memory, 6 notify), and the caller
// tests for null.
template <typename Proc>
Proc CallbackOf(const Manager* m, int i) {
  return reinterpret_cast<Proc>(m->procs[i]);
}

}  // namespace

Manager* ManagerOf(HWND hwnd) {
  for (auto& m : Managers())
    if (m->hwnd == hwnd) return m.get();
  return nullptr;
}

const TableButton* FindButton(const Manager* m, WORD command) { return m->table.Find(command); }

// Without a registered callback the answer is 0, so callers read 0 as no. Before a bar exists, the
// owner of the manager window stands in for the bar's owner.
LRESULT Manager::Notify(HWND sender, WORD code, LPARAM value, RECT* rect) {
  auto notify = CallbackOf<IconNotifyProc>(this, 6);
  if (!notify) return 0;
  HWND owner = bar ? bar->owner : GetWindow(hwnd, GW_OWNER);
  return notify(owner, sender, bar ? bar->hwnd : nullptr, bar ? bar->id : 0, code, value, rect);
}

HBITMAP Manager::Picture(WORD command) const {
  // Entry i of pictures belongs to button i. Both bounds are checked because pictures is empty
  // until a library is loaded. A button whose bitmap was absent there yields null.
  for (size_t i = 0; i < table.buttons.size() && i < pictures.size(); ++i)
    if (table.buttons[i].command == command) return pictures[i];
  return nullptr;
}

// Rebuilds the cells from the set's own commands and replays the swaps over them; the set itself
// is never altered. An index out of range, a missing memory procedure or a failed allocation
// leaves the bar as it was.
void Manager::Apply(Bar* b, int set) {
  if (set < 0 || set >= static_cast<int>(table.sets.size())) return;
  const std::vector<WORD>& commands = table.sets[static_cast<size_t>(set)].commands;
  // An empty set still asks for one WORD, so the size is never 0; three commands take 6 bytes.
  const DWORD bytes = static_cast<DWORD>(std::max<size_t>(1, commands.size()) * sizeof(WORD));
  // The cells live in the program's memory, through the procedures it handed over.
  auto alloc = CallbackOf<IconAllocProc>(this, 0);
  auto realloc = CallbackOf<IconReAllocProc>(this, 1);
  auto lock = CallbackOf<IconLockProc>(this, 2);
  auto unlock = CallbackOf<IconUnlockProc>(this, 3);
  if (!alloc || !realloc || !lock || !unlock) return;
  HGLOBAL mem = b->slots ? realloc(b->slots, bytes) : alloc(bytes);
  if (!mem) return;
  // Reallocation may hand back a different handle, so it is stored before anything else can return
  // early.
  b->slots = mem;
  auto* cells = static_cast<WORD*>(lock(mem));
  if (!cells) return;
  for (size_t i = 0; i < commands.size(); ++i) {
    WORD c = commands[i];
    for (const auto& s : swaps)
      if (s.first == c) c = s.second;
    cells[i] = c;
  }
  unlock(mem);
  b->slotCount = static_cast<int>(commands.size());
  b->appliedSet = set;
  // Both are cell indexes into the old contents and would point at unrelated commands now.
  b->pressed = b->hot = -1;
  if (b->hwnd) InvalidateRect(b->hwnd, nullptr, TRUE);
}

void Manager::Save(Bar* b) {
  if (!b || b->saved) return;
  // Set before the call, so that a callback leading back here does not save twice.
  b->saved = true;
  Notify(b->hwnd, IMN_SAVE, 0, nullptr);
}

// Leaves the fields empty, so a second call, or one with nothing loaded, does no harm.
void Manager::FreeIcons() {
  for (HBITMAP p : pictures)
    if (p) DeleteObject(p);
  pictures.clear();
  if (icons) FreeLibrary(icons);
  icons = nullptr;
}

// Loads the new library completely before giving up the old one, so a failure keeps the current
// icons on the bar.
BOOL Manager::LoadIcons(LPCSTR path) {
  if (!path) return FALSE;
  HINSTANCE lib = LoadLibrary(path);
  // Values up to 32 are error codes in the 16-bit LoadLibrary convention, not handles.
  if (reinterpret_cast<uintptr_t>(lib) <= 32) return FALSE;
  std::vector<HBITMAP> loaded;
  int pixels = 0;
  for (const TableButton& b : table.buttons) {
    HBITMAP bm = LoadBitmap(lib, b.picture.c_str());
    if (bm && !pixels) {
      BITMAP info{};
      GetObject(bm, sizeof info, &info);
      pixels = info.bmWidth;
    }
    // A null is stored too, otherwise the later pictures would shift against table.buttons. The
    // first bitmap found sets the size for all.
    loaded.push_back(bm);
  }
  if (!pixels) {  // not an icon library of this table
    for (HBITMAP bm : loaded)
      if (bm) DeleteObject(bm);
    FreeLibrary(lib);
    return FALSE;
  }
  FreeIcons();
  icons = lib;
  pictures = loaded;
  iconPixels = pixels;
  // Cell size follows iconPixels (24 gives cells of 28 by 28), so the bar needs laying out again.
  if (bar) LayOut(bar);
  return TRUE;
}

LRESULT ManagerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The manager is created here and found by window handle afterwards. Messages that come before
  // this one, or after WM_NCDESTROY, find none and get default handling.
  if (msg == WM_NCCREATE) {
    auto m = std::make_unique<Manager>();
    m->hwnd = hwnd;
    Managers().push_back(std::move(m));
    return DefWindowProc(hwnd, msg, wParam, lParam);
  }
  Manager* m = ManagerOf(hwnd);
  if (!m) return DefWindowProc(hwnd, msg, wParam, lParam);
  switch (msg) {
    case IM_REGISTER: {
      const auto* table = reinterpret_cast<const IconManagerCallbacks*>(lParam);
      if (!table) return 0;
      // Copied, so the program's table need not outlive the message.
      std::copy(std::begin(table->proc), std::end(table->proc), m->procs);
      return 1;
    }
    case IM_TABLE:
      m->tablePath = lParam ? reinterpret_cast<LPCSTR>(lParam) : "";
      return 1;
    case IM_ICONDIR:
      m->iconDir = lParam ? reinterpret_cast<LPCSTR>(lParam) : "";
      return 1;
    case IM_SETUPDONE: {
      const bool ok = ReadIconTable(WinHostPath(m->tablePath.c_str()).c_str(), &m->table);
      // The program answers what it is: the protocol level it speaks, and its echo.
      BYTE level = 0;
      m->Notify(hwnd, IMN_QUERY, reinterpret_cast<LPARAM>(&level), nullptr);
      // The echo is asked only when the table could be read; setup succeeds only if the program
      // answers it with exactly 1.
      return ok && m->Notify(hwnd, IMN_ECHO, 1, nullptr) == 1;
    }
    case IM_CREATEBAR: {
      // One bar per manager: a repeated request returns the existing bar and ignores the owner
      // passed.
      if (!m->bar) m->bar = CreateBar(m, reinterpret_cast<HWND>(lParam));
      if (!m->bar) return 0;
      // Id in the low word, window handle in the high word: id 1 and handle 0x0234 give
      // 0x02340001. The DWORD cast stops a high word of 0x8000 or more from being sign-extended in
      // a wider LRESULT.
      return static_cast<LRESULT>(static_cast<DWORD>(MAKELONG(m->bar->id, WinHandleWord(m->bar->hwnd))));
    }
    case IM_SELECTSET: {
      const auto* name = reinterpret_cast<LPCSTR>(lParam);
      if (!name) return 0;
      for (size_t i = 0; i < m->table.sets.size(); ++i) {
        if (lstrcmpi(m->table.sets[i].name.c_str(), name) == 0) {
          // Only moves the cursor; the bar's cells stay as they are. An unknown name leaves the
          // cursor alone.
          m->cursor = static_cast<int>(i);
          return 1;
        }
      }
      return 0;
    }
    case IM_SETFIRST:
      // Before the first set, so IM_SETNEXT must come before IM_SETNAME. With two sets, IM_SETNEXT
      // answers 1, 1, 0 and the cursor is back at -1. Selection uses this same cursor, so a walk
      // through the list loses it.
      m->cursor = -1;
      return static_cast<LRESULT>(m->table.sets.size());
    case IM_SETNEXT:
      if (++m->cursor >= static_cast<int>(m->table.sets.size())) {
        m->cursor = -1;
        return 0;
      }
      return 1;
    case IM_SETNAME:
      if (m->cursor < 0 || m->cursor >= static_cast<int>(m->table.sets.size())) return 0;
      // Points into the table's own string, so it is valid only while the table stays unchanged.
      return reinterpret_cast<LRESULT>(m->table.sets[static_cast<size_t>(m->cursor)].name.c_str());
    case IM_LAYOUT:
      if (m->bar) m->LayOut(m->bar);
      return 1;
    case IM_BEGINLAYOUT:
      return 1;
    case IM_CELLSIZE:
      if (lParam) *reinterpret_cast<SIZE*>(lParam) = m->CellSize();
      return 1;
    case IM_LOADICONS:
      return m->LoadIcons(reinterpret_cast<LPCSTR>(lParam));
    case IM_PRESSED:
      return m->pressedCommand;
    case IM_HASBUTTON:
      // The loop does not stop at a match, so the last one wins: a command in cells 2 and 5 gives
      // 5. IM_SHOWCMD then uses this index.
      m->found = -1;
      if (m->bar)
        for (int i = 0; i < m->bar->slotCount; ++i)
          if (m->bar->Command(i) == static_cast<WORD>(wParam)) m->found = i;
      return m->found >= 0;
    case IM_SHOWCMD: {
      Bar* b = m->bar;
      if (!b || m->found < 0 || m->found >= b->slotCount || b->appliedSet < 0) return 0;
      // Remembered, so that the bar shows the command in that place in every set.
      const WORD listed = m->table.sets[static_cast<size_t>(b->appliedSet)].commands[static_cast<size_t>(m->found)];
      const WORD shown = static_cast<WORD>(wParam);
      // Keyed by the command the set lists, not the one on show. If the set lists 5 and shows 9,
      // asking for 12 replaces (5, 9) with (5, 12), and asking for 5 just drops the swap.
      std::erase_if(m->swaps, [&](const auto& s) { return s.first == listed; });
      if (shown != listed) m->swaps.emplace_back(listed, shown);
      m->Apply(b, b->appliedSet);
      // Each find serves one replacement; the next needs a new IM_HASBUTTON.
      m->found = -1;
      return 1;
    }
    case IM_HOVERON:
      m->hover = true;
      return 1;
    case IM_HOVEROFF:
      m->hover = false;
      HideTip(m);
      return 1;
    case IM_HOVERSTATE:
      return m->hover ? 1 : 0;
    case WM_DESTROY:
      // Saving calls back into the program, so it happens while the manager window and its bar
      // pointer still exist.
      m->Save(m->bar);
      HideTip(m);
      if (m->tip && IsWindow(m->tip)) DestroyWindow(m->tip);
      m->tip = nullptr;
      m->FreeIcons();
      break;
    case WM_NCDESTROY: {
      // The bar may outlive its manager and must not keep a dangling pointer.
      if (m->bar) m->bar->manager = nullptr;
      auto& list = Managers();
      // This frees m, so the case returns directly and touches it no more.
      std::erase_if(list, [&](const auto& p) { return p.get() == m; });
      return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    default:
      break;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace icn
