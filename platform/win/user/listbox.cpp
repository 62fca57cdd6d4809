// List boxes: single, multiple and extended selection, sorted, owner-drawn (fixed height,
// with or without strings), with the LB_ messages and the LBN_ notifications.
//
// LBN_SELCHANGE and LBN_DBLCLK go to the parent only with LBS_NOTIFY and only for what
// the user does; LBN_SETFOCUS and LBN_KILLFOCUS always. An owner-drawn list box without
// LBS_HASSTRINGS keeps for each item only the value given as its "string"; an empty one
// with the focus is asked to draw its focus frame as item -1 (ODA_FOCUS).
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "user/controls.h"
#include "user/listbox.h"

namespace user {

namespace {

// Keeps a list box's items, selection, caret and scroll position in a ListState per window and
// changes them in answer to messages. ListBoxProc looks up the window and hands the work to the
// helpers: Insert and Delete edit the items, UserSelect turns clicks and keys into a selection,
// and SetCur, Select and SetCaret redraw the rows they change. Messages sent to the parent on the
// way run its code, so several paths look the window up again by handle before they go on.
// WinFindStringExactCase stands apart and reaches list and combo boxes through their messages
// alone.
struct Item {
  std::string text;
  // Set by LB_SETITEMDATA; in an owner-drawn list without strings it also holds the value passed
  // in place of the text.
  DWORD_PTR data = 0;
  // Counts only with multiple or extended selection; a single-selection list uses ListState::cur
  // instead.
  bool selected = false;
};

struct ListState : ExtraState {
  std::vector<Item> items;
  int cur = -1;      // single selection: the selected item
  int caret = 0;     // the item with the focus rectangle
  int anchor = 0;    // extended selection: where shift-selection starts
  // Index of the item in the first row; row positions and the scroll bar count from it in items,
  // not pixels.
  int top = 0;
  // 0 means not known yet: ItemHeight works it out on the next use.
  int itemHeight = 0;
  bool focused = false;
  // The left button went down on an item and the mouse is captured until it is released.
  bool tracking = false;
  // The parent has been asked for the height, which happens at most once per list.
  bool measured = false;
  HWND notify = nullptr;  // whom notifications go to (the combo box of a drop-down list)
  UINT ctlType = ODT_LISTBOX;
  bool scrolls = false;  // created with WS_VSCROLL: the bar shows while the items do not fit
};

ListState* S(Window* w) { return StateOf<ListState>(w); }
bool OwnerDraw(const Window* w) { return (w->style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
bool HasStrings(const Window* w) { return !OwnerDraw(w) || (w->style & LBS_HASSTRINGS); }
bool MultiSel(const Window* w) { return (w->style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
int Count(Window* w) { return static_cast<int>(S(w)->items.size()); }

Window* NotifyTarget(Window* w) {
  ListState* s = S(w);
  // The item search that is also called Find is declared further down, so this name still reaches
  // the window lookup by handle. Below that declaration it has to be written user::Find.
  if (s->notify) return Find(s->notify);
  return (w->style & WS_CHILD) ? w->parent : nullptr;
}

// The control id travels in wParam; lParam packs the handle in its low word and the code in its
// high word, which works because handles stay below 0x10000.
void NotifyParent(Window* w, UINT code) {
  Window* target = NotifyTarget(w);
  if (!target) return;
  Send(target, WM_COMMAND, w->id, MAKELPARAM(WinHandleWord(w->hwnd), code));
}

void UserNotify(Window* w, UINT code) {
  if (w->style & LBS_NOTIFY) NotifyParent(w, code);
}

// The height is worked out on first use and kept. The font's height is stored before the parent is
// asked, so a call that comes back in during WM_MEASUREITEM finds a usable value and does not ask
// again. An answer of 0 keeps the font's height.
int ItemHeight(Window* w) {
  ListState* s = S(w);
  if (s->itemHeight > 0) return s->itemHeight;
  s->itemHeight = ControlMetrics(w).tmHeight;
  if (OwnerDraw(w) && !s->measured) {
    s->measured = true;
    Window* target = NotifyTarget(w);
    MEASUREITEMSTRUCT mis{s->ctlType, w->id, 0, 0, static_cast<UINT>(s->itemHeight), 0};
    RECT cr;
    GetClientRect(w->hwnd, &cr);
    mis.itemWidth = cr.right;
    if (target) Send(target, WM_MEASUREITEM, w->id, reinterpret_cast<LPARAM>(&mis));
    if (mis.itemHeight > 0) s->itemHeight = static_cast<int>(mis.itemHeight);
  }
  return s->itemHeight;
}

// Counts whole rows only: a client area 50 high with rows of 16 gives 3, and the 2 pixels left
// belong to a cut-off fourth row. The minimum of 1 keeps paging and scrolling sensible in a very
// low window.
int Visible(Window* w) {
  RECT r;
  GetClientRect(w->hwnd, &r);
  return std::max(1, (r.bottom - r.top) / ItemHeight(w));
}

void UpdateScroll(Window* w) {
  ListState* s = S(w);
  // The style loses WS_VSCROLL while the bar is hidden; whether the list has one at all is
  // decided at creation.
  if (!s->scrolls) return;
  // The last top position still fills the window: 10 items with 4 visible give 6, which shows
  // items 6 to 9.
  int maxTop = std::max(0, Count(w) - Visible(w));
  s->top = std::clamp(s->top, 0, maxTop);
  SetScrollRange(w->hwnd, SB_VERT, 0, maxTop, FALSE);
  SetScrollPos(w->hwnd, SB_VERT, s->top, TRUE);
}

bool Selected(Window* w, int i) {
  ListState* s = S(w);
  // The range check also keeps item -1 from matching cur when cur is -1, so the focus frame of an
  // empty list is not reported as selected.
  if (i < 0 || i >= Count(w)) return false;
  return MultiSel(w) ? s->items[i].selected : s->cur == i;
}

// Rows above top get negative coordinates and rows below the window lie past its bottom; callers
// that draw check the range themselves.
RECT ItemRect(Window* w, int i) {
  RECT cr;
  GetClientRect(w->hwnd, &cr);
  int h = ItemHeight(w);
  int y = (i - S(w)->top) * h;
  return RECT{0, y, cr.right, y + h};
}

void DrawItem(Window* w, HDC hdc, int i, UINT action) {
  ListState* s = S(w);
  RECT r = ItemRect(w, i < 0 ? 0 : i);
  bool sel = Selected(w, i);
  // Item -1 stands for the frame of an empty list and so counts as the focused one.
  bool focus = s->focused && (i == s->caret || i < 0);
  if (OwnerDraw(w)) {
    Window* target = NotifyTarget(w);
    if (!target) return;
    DRAWITEMSTRUCT dis{};
    dis.CtlType = s->ctlType;
    dis.CtlID = w->id;
    dis.itemID = static_cast<UINT>(i);
    dis.itemAction = action;
    dis.itemState = (sel ? ODS_SELECTED : 0) | (focus ? ODS_FOCUS : 0) | ((w->style & WS_DISABLED) ? ODS_DISABLED : 0);
    dis.hwndItem = w->hwnd;
    dis.hDC = hdc;
    dis.rcItem = r;
    dis.itemData = i >= 0 && i < Count(w) ? s->items[i].data : 0;
    Send(target, WM_DRAWITEM, w->id, reinterpret_cast<LPARAM>(&dis));
    return;
  }
  if (i >= Count(w)) return;
  // Refilling the row first also removes an old focus frame; DrawFocusRect inverts pixels, so
  // drawing it over itself would erase it.
  FillSys(hdc, r, sel ? COLOR_HIGHLIGHT : COLOR_WINDOW);
  SetBkMode(hdc, TRANSPARENT);
  SetTextColor(hdc, GetSysColor(sel ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  RECT t = r;
  t.left += 2;
  const std::string& text = s->items[i].text;
  DrawText(hdc, text.c_str(), static_cast<int>(text.size()), &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  if (focus) DrawFocusRect(hdc, &r);
}

// Draws one item now, as the selection or focus changed. An empty owner-drawn list gets
// its focus frame drawn as item -1.
void RedrawItem(Window* w, int i, UINT action) {
  if (Count(w) == 0 && OwnerDraw(w) && action == ODA_FOCUS) i = -1;
  else if (i < 0 || i >= Count(w)) return;
  if (!IsWindowVisible(w->hwnd) || !w->redraw) return;
  int rel = i < 0 ? 0 : i - S(w)->top;
  // One row more than Visible is let through, for the row cut off at the bottom.
  if (rel < 0 || rel >= Visible(w) + 1) return;
  HDC hdc = GetDC(w->hwnd);
  if (!hdc) return;
  HFONT old = SelectObject(hdc, ControlFont(w));
  // Only an owner-drawn list learns which part changed; the built-in drawing redoes the whole row.
  DrawItem(w, hdc, i, OwnerDraw(w) ? action : ODA_DRAWENTIRE);
  SelectObject(hdc, old);
  ReleaseDC(w->hwnd, hdc);
}

void Paint(Window* w, HDC hdc) {
  ListState* s = S(w);
  RECT cr;
  GetClientRect(w->hwnd, &cr);
  // The whole client area is filled here, which is why WM_ERASEBKGND only answers 1.
  HBRUSH back = ControlColors(w, hdc, CTLCOLOR_LISTBOX);
  FillRect(hdc, &cr, back);
  HFONT old = SelectObject(hdc, ControlFont(w));
  int n = Count(w), vis = Visible(w) + 1;
  for (int i = s->top; i < n && i < s->top + vis; ++i) DrawItem(w, hdc, i, ODA_DRAWENTIRE);
  if (n == 0 && s->focused) {
    if (OwnerDraw(w)) {
      DrawItem(w, hdc, -1, ODA_FOCUS);
    } else {
      RECT r = ItemRect(w, 0);
      DrawFocusRect(hdc, &r);
    }
  }
  SelectObject(hdc, old);
}

void Invalidate(Window* w) {
  if (w->redraw) InvalidateRect(w->hwnd, nullptr, TRUE);
}

// Scrolls by the least that shows item i. With 4 rows and top 0, item 6 moves top to 3, so it
// becomes the last row; an item above top becomes the first.
void EnsureVisible(Window* w, int i) {
  ListState* s = S(w);
  int vis = Visible(w);
  int old = s->top;
  if (i < s->top) s->top = i;
  else if (i >= s->top + vis) s->top = i - vis + 1;
  if (s->top != old) {
    UpdateScroll(w);
    Invalidate(w);
  }
}

void SetCaret(Window* w, int i) {
  ListState* s = S(w);
  int old = s->caret;
  // An empty list keeps the caret at 0, not -1.
  s->caret = std::clamp(i, 0, std::max(0, Count(w) - 1));
  // The caret is already moved when both rows are redrawn, so the old row loses its frame and the
  // new one gains it. Without the focus there is no frame to change.
  if (old != s->caret && s->focused) {
    RedrawItem(w, old, ODA_FOCUS);
    RedrawItem(w, s->caret, ODA_FOCUS);
  }
}

// Single selection; -1 clears it and leaves the caret and scroll position alone. cur changes
// before the redraws because DrawItem reads it to choose the colours. The parent is not told: that
// is up to UserSelect.
void SetCur(Window* w, int i) {
  ListState* s = S(w);
  int old = s->cur;
  s->cur = i;
  if (old != i) {
    RedrawItem(w, old, ODA_SELECT);
    RedrawItem(w, i, ODA_SELECT);
  }
  if (i >= 0) {
    SetCaret(w, i);
    EnsureVisible(w, i);
  }
}

void Select(Window* w, int i, bool on) {
  ListState* s = S(w);
  if (i < 0 || i >= Count(w) || s->items[i].selected == on) return;
  s->items[i].selected = on;
  RedrawItem(w, i, ODA_SELECT);
}

// Below 0 puts a before b. Without strings the parent decides through WM_COMPAREITEM; the item ids
// are sent as -1, so it has only the two data values to go by.
int Compare(Window* w, const Item& a, const Item& b) {
  if (HasStrings(w)) return strcasecmp(a.text.c_str(), b.text.c_str());
  Window* target = NotifyTarget(w);
  if (!target) return 0;
  COMPAREITEMSTRUCT cis{S(w)->ctlType, w->id, w->hwnd, static_cast<UINT>(-1), a.data, static_cast<UINT>(-1), b.data};
  return static_cast<int>(Send(target, WM_COMPAREITEM, w->id, reinterpret_cast<LPARAM>(&cis)));
}

int Insert(Window* w, int at, LPARAM lParam, bool sorted) {
  ListState* s = S(w);
  Item it;
  if (HasStrings(w)) {
    it.text = lParam ? reinterpret_cast<const char*>(lParam) : "";
  } else {
    it.data = static_cast<DWORD_PTR>(lParam);
  }
  int n = Count(w);
  if (sorted) {
    // The new item goes before the first one that is greater, so equal items stay in the order
    // they were added.
    at = n;
    for (int i = 0; i < n; ++i)
      if (Compare(w, it, s->items[i]) < 0) {
        at = i;
        break;
      }
  } else if (at < 0 || at > n) {
    if (at > n) return LB_ERR;
    at = n;
  }
  s->items.insert(s->items.begin() + at, it);
  // The selection stays on the same item: with cur 2, an insertion at 1 makes it 3. No selection
  // (-1) is below any position and stays as it is.
  if (s->cur >= at) ++s->cur;
  if (s->caret > at && n > 0) ++s->caret;
  UpdateScroll(w);
  Invalidate(w);
  return at;
}

// REQUIRES: i is a valid index. WM_DELETEITEM goes out before the item is erased, while its data
// can still be passed for the parent to free what it refers to.
void Delete(Window* w, int i) {
  ListState* s = S(w);
  if (OwnerDraw(w)) {
    if (Window* target = NotifyTarget(w)) {
      DELETEITEMSTRUCT dis{s->ctlType, w->id, static_cast<UINT>(i), w->hwnd, s->items[i].data};
      Send(target, WM_DELETEITEM, w->id, reinterpret_cast<LPARAM>(&dis));
    }
  }
  s->items.erase(s->items.begin() + i);
  // Deleting the selected item leaves no selection; deleting one above it moves the index down
  // with its item.
  if (s->cur == i) s->cur = -1;
  else if (s->cur > i) --s->cur;
  if (s->caret >= Count(w)) s->caret = std::max(0, Count(w) - 1);
  UpdateScroll(w);
  Invalidate(w);
}

// Searches the items after start, wraps around and tries start itself last: with 5 items and start
// 3 the order is 4, 0, 1, 2, 3, and start -1 begins at item 0. Case is ignored, and without exact
// the text need only match the beginning of an item.
int Find(Window* w, int start, const char* text, bool exact) {
  ListState* s = S(w);
  int n = Count(w);
  if (n == 0 || !text) return LB_ERR;
  size_t len = HasStrings(w) ? strlen(text) : 0;  // without strings "text" is an item's value
  for (int k = 1; k <= n; ++k) {
    int i = ((start < 0 ? -1 : start) + k) % n;
    if (!HasStrings(w)) {
      if (s->items[i].data == reinterpret_cast<DWORD_PTR>(text)) return i;
      continue;
    }
    const std::string& t = s->items[i].text;
    if (exact ? strcasecmp(t.c_str(), text) == 0 : strncasecmp(t.c_str(), text, len) == 0) return i;
  }
  return LB_ERR;
}

int IndexAt(Window* w, int y) {
  // A point above the window needs its own case, as -3 / 16 is 0 and would give the top row. With
  // top 5 and rows of 16, y 40 gives item 7 and y -3 gives item 4, so a drag past the edge
  // scrolls.
  int i = S(w)->top + (y < 0 ? -1 : y / ItemHeight(w));
  return std::clamp(i, 0, std::max(0, Count(w) - 1));
}

// Selection by the user: a click or a key moved to item i.
void UserSelect(Window* w, int i, bool shift, bool ctrl, bool toggle) {
  ListState* s = S(w);
  if (Count(w) == 0) return;
  // Kept because the redraws and notifications below send messages whose handlers may destroy the
  // window.
  HWND hwnd = w->hwnd;
  if (!MultiSel(w)) {
    // Choosing the selected item again sends no LBN_SELCHANGE.
    if (s->cur != i) {
      SetCur(w, i);
      UserNotify(w, LBN_SELCHANGE);
    }
    return;
  }
  if (w->style & LBS_MULTIPLESEL) {
    SetCaret(w, i);
    EnsureVisible(w, i);
    if (toggle) {
      Select(w, i, !s->items[i].selected);
      UserNotify(w, LBN_SELCHANGE);
    }
    return;
  }
  // Extended selection.
  if (shift) {
    // The anchor stays put while the range grows and shrinks: from anchor 2, item 5 selects 2 to 5
    // and item 3 then leaves 2 to 3. Without Ctrl everything outside the range is cleared; with it
    // the range is added.
    int a = std::min(s->anchor, i), b = std::max(s->anchor, i);
    if (!ctrl)
      for (int k = 0; k < Count(w); ++k) Select(w, k, k >= a && k <= b);
    else
      for (int k = a; k <= b; ++k) Select(w, k, true);
  } else if (ctrl) {
    if (toggle) Select(w, i, !s->items[i].selected);
    s->anchor = i;
  } else {
    for (int k = 0; k < Count(w); ++k) Select(w, k, k == i);
    s->anchor = i;
  }
  SetCaret(w, i);
  EnsureVisible(w, i);
  if ((w = user::Find(hwnd))) UserNotify(w, LBN_SELCHANGE);
}

void KeyDown(Window* w, WPARAM vk) {
  ListState* s = S(w);
  int n = Count(w);
  // The clamp further down needs an upper bound of at least 0.
  if (n == 0) return;
  int from = MultiSel(w) ? s->caret : (s->cur < 0 ? s->caret : s->cur);
  int to = from;
  switch (vk) {
    case VK_UP: to = from - 1; break;
    // With nothing selected, the first Down picks the caret item itself, so a new list starts at
    // item 0 and not at item 1.
    case VK_DOWN: to = from + (s->cur < 0 && !MultiSel(w) ? 0 : 1); break;
    // Page keys move one row less than a page, so one row of the old page stays in view.
    case VK_PRIOR: to = from - (Visible(w) - 1); break;
    case VK_NEXT: to = from + (Visible(w) - 1); break;
    case VK_HOME: to = 0; break;
    case VK_END: to = n - 1; break;
    case VK_SPACE:
      // Passing ctrl keeps the rest of an extended selection while the caret item is toggled.
      if (MultiSel(w)) UserSelect(w, s->caret, false, true, true);
      return;
    default: return;
  }
  to = std::clamp(to, 0, n - 1);
  bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
  // These cases move the caret without touching the selection; the space bar then toggles the item
  // it reached.
  if ((w->style & LBS_MULTIPLESEL) || ((w->style & LBS_EXTENDEDSEL) && ctrl && !shift)) {
    SetCaret(w, to);
    EnsureVisible(w, to);
    return;
  }
  UserSelect(w, to, shift, false, false);
}

}  // namespace

// Sends the notifications and owner-draw messages to notify, with ctlType named in them. It also
// changes the mouse handling: the list no longer takes the focus on a click, and it reports
// kListCancel and kListPicked.
void ListBoxSetNotify(HWND list, HWND notify, UINT ctlType) {
  if (Window* w = user::Find(list)) {
    S(w)->notify = notify;
    S(w)->ctlType = ctlType;
  }
}

LRESULT ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = user::Find(hwnd);
  if (!w) return 0;
  ListState* s = S(w);
  // Taken before the message is handled; code that adds or removes items has to call Count again.
  int n = Count(w);
  // Only the low word counts and it is signed, so 0xFFFF becomes -1, the value for none or for a
  // search from the beginning.
  int idx = static_cast<int>(static_cast<SHORT>(wParam));
  switch (msg) {
    case WM_CREATE:
      s->scrolls = (w->style & WS_VSCROLL) != 0;
      UpdateScroll(w);
      return 0;
    case WM_SIZE:
      UpdateScroll(w);
      return 0;
    case LB_ADDSTRING:
      return Insert(w, -1, lParam, (w->style & LBS_SORT) != 0);
    case LB_INSERTSTRING:
      return Insert(w, idx, lParam, false);
    case LB_DELETESTRING:
      if (idx < 0 || idx >= n) return LB_ERR;
      Delete(w, idx);
      return Count(w);
    case LB_RESETCONTENT:
      while (Count(w) > 0) Delete(w, Count(w) - 1);
      s->cur = -1;
      s->caret = s->anchor = s->top = 0;
      UpdateScroll(w);
      Invalidate(w);
      return 0;
    case LB_GETCOUNT:
      return n;
    case LB_GETTEXT:
      if (idx < 0 || idx >= n) return LB_ERR;
      if (!HasStrings(w)) {
        if (lParam) memcpy(reinterpret_cast<void*>(lParam), &s->items[idx].data, sizeof(DWORD_PTR));
        return sizeof(DWORD_PTR);
      }
      // The message carries no buffer size: the caller must have room for the length LB_GETTEXTLEN
      // answers and one more for the terminator.
      return CopyOut(s->items[idx].text, reinterpret_cast<char*>(lParam), static_cast<int>(s->items[idx].text.size()) + 1);
    case LB_GETTEXTLEN:
      if (idx < 0 || idx >= n) return LB_ERR;
      return HasStrings(w) ? static_cast<LRESULT>(s->items[idx].text.size()) : static_cast<LRESULT>(sizeof(DWORD_PTR));
    case LB_SETITEMDATA:
      if (idx < 0 || idx >= n) return LB_ERR;
      s->items[idx].data = static_cast<DWORD_PTR>(lParam);
      return 0;
    case LB_GETITEMDATA:
      if (idx < 0 || idx >= n) return LB_ERR;
      return static_cast<LRESULT>(s->items[idx].data);
    case LB_GETCURSEL:
      // With multiple selection the answer is the caret item, selected or not.
      if (MultiSel(w)) return n ? s->caret : LB_ERR;
      return s->cur >= 0 ? s->cur : LB_ERR;
    case LB_SETCURSEL:
      if (MultiSel(w)) return LB_ERR;
      if (idx < 0 || idx >= n) {
        // Clearing the selection with -1 also answers LB_ERR, although it has been done.
        SetCur(w, -1);
        return LB_ERR;
      }
      SetCur(w, idx);
      return idx;
    case LB_GETSEL:
      if (idx < 0 || idx >= n) return LB_ERR;
      return Selected(w, idx) ? 1 : 0;
    case LB_SETSEL: {
      if (!MultiSel(w)) return LB_ERR;
      int which = static_cast<int>(static_cast<SHORT>(LOWORD(lParam)));
      // A low word of 0xFFFF in lParam means all items.
      if (which == -1) {
        for (int i = 0; i < n; ++i) Select(w, i, wParam != 0);
        return 0;
      }
      if (which < 0 || which >= n) return LB_ERR;
      Select(w, which, wParam != 0);
      return 0;
    }
    case LB_SELITEMRANGE: {
      if (!MultiSel(w)) return LB_ERR;
      int a = LOWORD(lParam), b = HIWORD(lParam);
      // The ends may come in either order and both are included; a range that runs past the last
      // item is cut short.
      for (int i = std::min(a, b); i <= std::max(a, b) && i < n; ++i) Select(w, i, wParam != 0);
      return 0;
    }
    case LB_GETSELCOUNT: {
      if (!MultiSel(w)) return LB_ERR;
      return std::count_if(s->items.begin(), s->items.end(), [](const Item& it) { return it.selected; });
    }
    case LB_GETSELITEMS: {
      if (!MultiSel(w)) return LB_ERR;
      int* out = reinterpret_cast<int*>(lParam);
      int max = static_cast<int>(wParam), got = 0;
      for (int i = 0; i < n && got < max; ++i)
        if (s->items[i].selected) out[got++] = i;
      return got;
    }
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
      return Find(w, idx, reinterpret_cast<const char*>(lParam), msg == LB_FINDSTRINGEXACT);
    case LB_SELECTSTRING: {
      int found = Find(w, idx, reinterpret_cast<const char*>(lParam), false);
      if (found == LB_ERR) return LB_ERR;
      if (MultiSel(w)) Select(w, found, true);
      else SetCur(w, found);
      return found;
    }
    case LB_SETTOPINDEX:
      // Taking at least 1 as the count lets index 0 pass in an empty list.
      if (idx < 0 || idx >= std::max(1, n)) return LB_ERR;
      s->top = idx;
      // In a list with a scroll bar this also limits top: with 10 items and 4 visible, a request
      // for 8 ends at 6.
      UpdateScroll(w);
      Invalidate(w);
      return 0;
    case LB_GETTOPINDEX:
      return s->top;
    case LB_GETITEMRECT: {
      if (idx < 0 || idx >= std::max(1, n) || !lParam) return LB_ERR;
      *reinterpret_cast<RECT*>(lParam) = ItemRect(w, idx);
      return 0;
    }
    case LB_SETITEMHEIGHT:
      // The height is a divisor in Visible and IndexAt, so it must not become 0. Once set here, it
      // is used without asking the parent.
      s->itemHeight = std::max(1, static_cast<int>(LOWORD(lParam)));
      UpdateScroll(w);
      Invalidate(w);
      return 0;
    case LB_GETITEMHEIGHT:
      return ItemHeight(w);
    case LB_SETCARETINDEX:
      if (idx < 0 || idx >= n) return LB_ERR;
      SetCaret(w, idx);
      EnsureVisible(w, idx);
      return 0;
    case LB_GETCARETINDEX:
      return s->caret;
    case LB_SETTABSTOPS:
      return TRUE;
    case WM_SETFONT:
      w->font = reinterpret_cast<HFONT>(wParam);
      // Makes ItemHeight measure the new font; an owner-drawn list keeps the height it was given.
      if (!OwnerDraw(w)) s->itemHeight = 0;
      UpdateScroll(w);
      if (lParam) Invalidate(w);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(w->font);
    case WM_SETREDRAW:
      w->redraw = wParam != 0;
      // Changes made while drawing was off left the screen as it was, so everything is repainted.
      if (w->redraw) Invalidate(w);
      return 0;
    case WM_GETDLGCODE:
      // Asks a dialog to leave the arrow keys to the list instead of moving the focus with them.
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
      s->focused = true;
      RedrawItem(w, s->caret, ODA_FOCUS);
      NotifyParent(w, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      s->focused = false;
      RedrawItem(w, s->caret, ODA_FOCUS);
      NotifyParent(w, LBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN: {
      if (!s->notify) SetFocus(hwnd);
      // SetFocus sends messages that may destroy the window, so w is fetched again; from here on
      // the state is read through S(w), not s.
      if (!(w = user::Find(hwnd)) || Count(w) == 0) return 0;
      int y = static_cast<SHORT>(HIWORD(lParam));
      if (S(w)->notify) {
        RECT cr;
        GetClientRect(hwnd, &cr);
        POINT p{static_cast<SHORT>(LOWORD(lParam)), y};
        // A press outside a drop-down list dismisses it and selects nothing.
        if (!PtInRect(&cr, p)) {
          NotifyParent(w, kListCancel);
          return 0;
        }
      }
      int i = IndexAt(w, y);
      // IndexAt would answer the last item for the blank space below it. With 3 items of height 16
      // and top 0, presses from y 48 on are ignored.
      if (y >= (Count(w) - S(w)->top) * ItemHeight(w)) return 0;  // below the last item
      UserSelect(w, i, (wParam & MK_SHIFT) != 0, (wParam & MK_CONTROL) != 0, true);
      if ((w = user::Find(hwnd))) {
        S(w)->tracking = true;
        // The capture keeps mouse moves coming when the pointer leaves the window, which lets a
        // drag scroll the list.
        SetCapture(hwnd);
      }
      return 0;
    }
    case WM_MOUSEMOVE:
      if (s->tracking && !(w->style & LBS_MULTIPLESEL)) {
        int i = IndexAt(w, static_cast<SHORT>(HIWORD(lParam)));
        if (w->style & LBS_EXTENDEDSEL) {
          // Dragging acts like Shift, stretching the selection from the anchor set by the press.
          // Checking the caret first avoids a notification for each move within one row.
          if (i != s->caret) UserSelect(w, i, true, false, false);
        } else if (i != s->cur) {
          UserSelect(w, i, false, false, false);
        }
      }
      return 0;
    case WM_LBUTTONUP:
      if (s->tracking) {
        // Tracking and capture end before the notification, since its receiver closes the list.
        s->tracking = false;
        ReleaseCapture();
        if (s->notify) NotifyParent(w, kListPicked);  // a drop-down list closes
      }
      return 0;
    case WM_LBUTTONDBLCLK:
      UserNotify(w, LBN_DBLCLK);
      return 0;
    case WM_KEYDOWN:
      if (w->style & LBS_WANTKEYBOARDINPUT) {
        if (Window* target = NotifyTarget(w)) {
          LRESULT r = Send(target, WM_VKEYTOITEM, wParam, MAKELPARAM(WinHandleWord(hwnd), s->caret));
          // The parent's answer decides: -2 means it dealt with the key, 0 or more is the item to
          // select, and any other negative value leaves the key to KeyDown.
          if (r == -2) return 0;
          if (r >= 0) {
            UserSelect(w, static_cast<int>(r), false, false, false);
            return 0;
          }
        }
      }
      if ((w = user::Find(hwnd))) KeyDown(w, wParam);
      return 0;
    case WM_CHAR: {
      if (!HasStrings(w) || n == 0) return 0;
      char key[2] = {static_cast<char>(wParam), 0};
      // Searching from the current item lets a repeated letter step through the matches: with
      // Apple, Bach and Birne, pressing b selects item 1, then 2, then 1 again.
      int start = MultiSel(w) ? s->caret : s->cur;
      int found = Find(w, start, key, false);
      if (found != LB_ERR) UserSelect(w, found, false, false, false);
      return 0;
    }
    case WM_VSCROLL: {
      int maxTop = std::max(0, n - Visible(w));
      int top = s->top;
      switch (LOWORD(wParam)) {
        case SB_LINEUP: --top; break;
        case SB_LINEDOWN: ++top; break;
        case SB_PAGEUP: top -= Visible(w); break;
        case SB_PAGEDOWN: top += Visible(w); break;
        case SB_TOP: top = 0; break;
        case SB_BOTTOM: top = maxTop; break;
        case SB_THUMBPOSITION:
        // The thumb position comes in the low word of lParam; wParam holds only the scroll code.
        case SB_THUMBTRACK: top = static_cast<SHORT>(LOWORD(lParam)); break;
      }
      top = std::clamp(top, 0, maxTop);
      if (top != s->top) {
        s->top = top;
        UpdateScroll(w);
        Invalidate(w);
      }
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      return PaintControl(hwnd, w, Paint);
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace user

using namespace user;

// Like the search in the list box but matching case and the whole text: it begins after start,
// wraps around and answers the index or LB_ERR. It asks the control by message for each item, so
// it needs nothing of its inner state.
int WinFindStringExactCase(HWND hwnd, int start, LPCSTR text) {
  char cls[16] = "";
  GetClassName(hwnd, cls, sizeof cls);
  // A window of any other class is spoken to as a list box. A longer class name is cut to 15
  // characters and still cannot equal this one.
  const bool combo = SameText(cls, "COMBOBOX");
  const UINT getCount = combo ? CB_GETCOUNT : LB_GETCOUNT;
  const UINT getLength = combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN;
  const UINT getText = combo ? CB_GETLBTEXT : LB_GETTEXT;
  const int n = static_cast<int>(SendMessage(hwnd, getCount, 0, 0));
  if (n <= 0 || !text) return LB_ERR;
  std::string item;
  for (int k = 1; k <= n; ++k) {
    const int i = ((start < 0 ? -1 : start) + k) % n;
    const int len = static_cast<int>(SendMessage(hwnd, getLength, static_cast<WPARAM>(i), 0));
    if (len < 0) continue;
    // The extra zero byte ends the string for strcmp, as the length leaves out the terminator.
    item.assign(static_cast<size_t>(len) + 1, '\0');
    SendMessage(hwnd, getText, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item.data()));
    if (std::strcmp(item.c_str(), text) == 0) return i;
  }
  return LB_ERR;
}
