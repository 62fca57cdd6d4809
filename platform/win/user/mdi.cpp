// The MDI client: child windows of a frame, their activation, cascading, tiling,
// arranging their icons, the maximised child (its system menu and restore box in the
// frame's menu bar, its title in the frame's caption), and the window menu that lists them.
#include <algorithm>
#include <cmath>

#include "user/controls.h"
#include "user/menu_impl.h"

namespace user {

namespace {

// Runs the multiple-document area of a frame window, with all its state in one MdiState hung on
// the client window. MdiClientProc turns messages into calls of the helpers, while the default
// procedures for the frame and for the children feed their own events back to the client by
// message or by direct call. Activate and Destroy change which child is active, and the window
// menu, the menu bar and the caption are then rebuilt from that state. Calls that send messages
// can end in a window being destroyed, so code keeps handles and looks the Window up again with
// Find before going on.
struct MdiState : ExtraState {
  HMENU windowMenu = nullptr;
  UINT firstId = 0;
  // DefFrameProc turns a menu command back into a child by subtracting firstId, so this order and
  // the children's ids have to stay in step; Renumber restores that after a removal.
  std::vector<HWND> children;  // creation order; ids firstId + index
  HWND active = nullptr;
  // Belongs to the client rather than to one child: Activate hands the maximised state on to
  // whichever child comes next.
  bool maximized = false;      // children show maximised (the active one)
  // Kept apart from the frame's current menu because WM_MDISETMENU can replace that; the items
  // must come out of the menu they were put into.
  HMENU barWithChild = nullptr;  // the frame menu that carries the child's system menu
  // The caption without a child's name. The frame's own text is overwritten with the combined
  // title, so the plain one has to be remembered here.
  std::string frameTitle;
  bool listed = false;  // the window menu has our separator and entries
  bool scrollH = false;  // scroll bars asked for at creation: shown only while children
  bool scrollV = false;  // reach beyond the client area
  // RecalcScroll returns at once while this is set, which keeps the WM_SIZE and
  // WM_WINDOWPOSCHANGED handlers from re-entering it or working from half-moved children.
  bool scrolling = false;  // children are being moved by a scroll or the bars set
};

MdiState* S(Window* w) { return StateOf<MdiState>(w); }

// Gives null when the child is gone, has no parent, or sits in a window of another class;
// DefMDIChildProc then treats it as an ordinary window.
Window* ClientOf(HWND child) {
  Window* c = Find(child);
  if (!c || !c->parent) return nullptr;
  return SameText(c->parent->cls->name, "MDICLIENT") ? c->parent : nullptr;
}

HWND FrameOf(Window* client) { return client->parent ? client->parent->hwnd : nullptr; }

std::string TitleOf(HWND h) {
  Window* w = Find(h);
  return w ? w->text : "";
}

// The window menu: a separator and one entry per child, "&1 Title", the active one checked.
void UpdateWindowMenu(Window* client) {
  MdiState* s = S(client);
  // The menu belongs to the application, which may have destroyed it since, so the handle is
  // checked at each use.
  if (!s->windowMenu || !IsMenu(s->windowMenu)) return;
  if (s->listed) {
    // Our entries: the separator before them and one per child (at most nine).
    for (size_t i = 0; i < 10; ++i)
      DeleteMenu(s->windowMenu, s->firstId + static_cast<UINT>(i), MF_BYCOMMAND);
    // With the entries gone our separator is the last item. It has to go by position, since a
    // search by command id skips separators, and the flag test spares an ordinary item standing
    // there.
    int n = GetMenuItemCount(s->windowMenu);
    if (n > 0 && (GetMenuState(s->windowMenu, n - 1, MF_BYPOSITION) & MF_SEPARATOR))
      DeleteMenu(s->windowMenu, n - 1, MF_BYPOSITION);
  }
  // Set before the early return, so that an emptied list also records that there is nothing to
  // take out next time.
  s->listed = !s->children.empty();
  if (s->children.empty()) return;
  AppendMenu(s->windowMenu, MF_SEPARATOR, 0, nullptr);
  // Nine is the limit of one-digit mnemonics. With firstId 100 the third child gets "&3 Title" and
  // id 102; a tenth child keeps its id but has no entry.
  for (size_t i = 0; i < s->children.size() && i < 9; ++i) {
    std::string text = "&" + std::to_string(i + 1) + " " + TitleOf(s->children[i]);
    UINT flags = MF_STRING | (s->children[i] == s->active ? MF_CHECKED : 0);
    AppendMenu(s->windowMenu, flags, s->firstId + static_cast<UINT>(i), text.c_str());
  }
}

// Needed after a child leaves the list: with firstId 100, removing the child at index 1 turns the
// one that had id 102 into 101.
void Renumber(Window* client) {
  MdiState* s = S(client);
  for (size_t i = 0; i < s->children.size(); ++i)
    if (Window* c = Find(s->children[i])) c->id = s->firstId + static_cast<UINT>(i);
}

// The frame's caption: "Frame - Child" while a child is maximised.
void UpdateFrameTitle(Window* client) {
  MdiState* s = S(client);
  HWND frame = FrameOf(client);
  Window* f = Find(frame);
  if (!f) return;
  if (s->maximized && s->active) {
    std::string t = s->frameTitle + " - " + TitleOf(s->active);
    // Written straight into the window. Sent as WM_SETTEXT it would come back through
    // DefFrameProc, which would store the combined title as the plain one.
    f->text = t;
  } else {
    f->text = s->frameTitle;
  }
  DrawFrameNow(f);
}

// The maximised child's system menu first in the frame's menu bar, its restore box last.
void PutChildInBar(Window* client, bool on) {
  MdiState* s = S(client);
  HWND frame = FrameOf(client);
  HMENU bar = GetMenu(frame);
  // The old items are taken out whether on is set or not, so repeated calls don't pile up and a
  // change of active child swaps one system menu for the other.
  if (s->barWithChild && IsMenu(s->barWithChild)) {
    Menu* m = FindMenu(s->barWithChild);
    // RemoveMenu, not DeleteMenu: the popup is the child's own system menu and must outlive its
    // stay in the bar.
    if (m && !m->items.empty() && (m->items.front().flags & MF_BITMAP) && m->items.front().popup)
      RemoveMenu(s->barWithChild, 0, MF_BYPOSITION);
    // Must follow the removal above. The search by command goes into popups first, so with the
    // system menu still in the bar it would find and delete that menu's own Restore item.
    if (m && !m->items.empty() && m->items.back().id == SC_RESTORE) DeleteMenu(s->barWithChild, SC_RESTORE, MF_BYCOMMAND);
  }
  s->barWithChild = nullptr;
  if (on && bar && s->active) {
    HMENU sys = GetSystemMenu(s->active, FALSE);
    InsertMenu(bar, 0, MF_BYPOSITION | MF_POPUP | MF_BITMAP, reinterpret_cast<UINT_PTR>(sys), nullptr);
    AppendMenu(bar, MF_BITMAP | MF_HELP, SC_RESTORE, nullptr);
    s->barWithChild = bar;
  }
  if (frame) DrawMenuBar(frame);
}

// The left and top of a client rectangle are 0, so callers use right and bottom as width and
// height.
RECT ClientArea(Window* client) {
  RECT r;
  GetClientRect(client->hwnd, &r);
  return r;
}

// The scroll bars of a client that asked for them: a bar shows while the children reach
// beyond the client area in its direction (none while a child is maximised), with a
// range from the children's leftmost (topmost) edge to their rightmost (lowest) one, the
// client's own origin at position 0.
void RecalcScroll(Window* client) {
  MdiState* s = S(client);
  if ((!s->scrollH && !s->scrollV) || s->scrolling) return;
  HWND chwnd = client->hwnd;
  s->scrolling = true;
  RECT ext{0, 0, 0, 0};
  bool any = false;
  // The first visible child seeds the extent and the others widen it; starting from the zero
  // rectangle would count the origin as if a child lay there.
  for (Window* c : client->children) {
    if (!(c->style & WS_VISIBLE)) continue;
    ext = any ? RECT{std::min(ext.left, c->rect.left), std::min(ext.top, c->rect.top),
                     std::max(ext.right, c->rect.right), std::max(ext.bottom, c->rect.bottom)}
              : c->rect;
    any = true;
  }
  // The room without bars: the window less its border.
  RECT in = NonClientInsets(client->style & ~(WS_HSCROLL | WS_VSCROLL), client->exStyle, false);
  int W = client->rect.right - client->rect.left - in.left - in.right;
  int H = client->rect.bottom - client->rect.top - in.top - in.bottom;
  bool needH = false, needV = false;
  if (any && !s->maximized) {
    needH = s->scrollH && (ext.left < 0 || ext.right > W);
    needV = s->scrollV && (ext.top < 0 || ext.bottom > H);
    // One bar takes room from the other direction. With a height of 300 and a bar 17 high, a child
    // reaching down to 290 fits without the horizontal bar but not above it, so the vertical bar
    // is needed too. One test each way is enough, as a second bar can add no third.
    if (needH && !needV) needV = s->scrollV && ext.bottom > H - GetSystemMetrics(SM_CYHSCROLL);
    if (needV && !needH) needH = s->scrollH && ext.right > W - GetSystemMetrics(SM_CXVSCROLL);
  }
  // Copied because the client, and its state with it, may be gone after the first ShowScrollBar.
  const bool wantH = s->scrollH, wantV = s->scrollV;
  if (wantH) ShowScrollBar(chwnd, SB_HORZ, needH);
  if (wantV && IsWindow(chwnd)) ShowScrollBar(chwnd, SB_VERT, needV);
  if ((client = Find(chwnd))) {
    // Measured after the bars are set, so the range takes account of the room they use up.
    RECT r = ClientArea(client);
    if (needH) {
      // Children from -50 to 500 in a client 400 wide give the range -50 to 100. Position 0 always
      // stands for where the children are now, so the range moves and not the position.
      SetScrollRange(chwnd, SB_HORZ, std::min<int>(ext.left, 0), std::max<int>(ext.right - r.right, 0), FALSE);
      SetScrollPos(chwnd, SB_HORZ, 0, TRUE);
    }
    if (needV) {
      SetScrollRange(chwnd, SB_VERT, std::min<int>(ext.top, 0), std::max<int>(ext.bottom - r.bottom, 0), FALSE);
      SetScrollPos(chwnd, SB_VERT, 0, TRUE);
    }
    S(client)->scrolling = false;
  }
}

// A scroll bar of the client moved: the children move the other way, then the bars
// follow where they are.
void ScrollChildren(Window* client, int bar, WPARAM code, int thumb) {
  HWND chwnd = client->hwnd;
  RECT r = ClientArea(client);
  int minPos = 0, maxPos = 0;
  // The range is the one RecalcScroll last set; its lower end is negative when children lie left
  // of or above the origin.
  GetScrollRange(chwnd, bar, &minPos, &maxPos);
  int page = bar == SB_HORZ ? r.right : r.bottom;
  int line = bar == SB_HORZ ? GetSystemMetrics(SM_CXICONSPACING) / 2 : GetSystemMetrics(SM_CYICONSPACING) / 2;
  int pos = GetScrollPos(chwnd, bar), to = pos;
  switch (code) {
    case SB_LINEUP: to = pos - line; break;
    case SB_LINEDOWN: to = pos + line; break;
    case SB_PAGEUP: to = pos - page; break;
    case SB_PAGEDOWN: to = pos + page; break;
    case SB_TOP: to = minPos; break;
    case SB_BOTTOM: to = maxPos; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: to = thumb; break;
    // Catches up on the recalculation that thumb tracking puts off.
    case SB_ENDSCROLL: RecalcScroll(client); return;
    default: return;
  }
  to = std::clamp(to, minPos, maxPos);
  if (to == pos) return;
  // Moving the children would otherwise recalculate the bars for each child moved.
  S(client)->scrolling = true;
  SetScrollPos(chwnd, bar, to, TRUE);
  // Going from position 0 to 30 shifts the children by -30. With the range -50 to 100 before, the
  // recalculation then gives -80 to 70 with the position back at 0.
  ScrollWindow(chwnd, bar == SB_HORZ ? pos - to : 0, bar == SB_VERT ? pos - to : 0, nullptr, nullptr);
  if ((client = Find(chwnd))) {
    S(client)->scrolling = false;
    // During a drag the range has to hold still, because the thumb positions that keep arriving
    // are measured against it.
    if (code != SB_THUMBTRACK) RecalcScroll(client);
  }
}

void Activate(Window* client, HWND child) {
  MdiState* s = S(client);
  HWND chwnd = client->hwnd;
  HWND old = s->active;
  // No activation messages for a child that is active already; it just gets the focus back if its
  // frame is the active window.
  if (old == child) {
    if (child && GetActiveWindow() == FrameOf(client)) SetFocus(child);
    return;
  }
  // Set before any message goes out: the SetFocus below reaches the child's WM_SETFOCUS handler,
  // which calls Activate again unless the child is already recorded as active.
  s->active = child;
  // The low word names the child being activated and the high word the one losing it; both windows
  // receive the same value.
  LPARAM lp = MAKELPARAM(WinHandleWord(child), WinHandleWord(old));
  if (Window* o = Find(old)) {
    Send(o, WM_NCACTIVATE, FALSE, 0);
    Send(Find(old), WM_MDIACTIVATE, FALSE, lp);
  }
  if (!(client = Find(chwnd))) return;
  if (Window* c = Find(child)) {
    bool keepMax = s->maximized;
    SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (keepMax && !IsZoomed(child)) {
      if (old && IsZoomed(old)) ShowWindow(old, SW_RESTORE);
      // Set again after the old child's restore, so that the client already counts as maximised
      // when the new child shows and RecalcScroll wants no bars.
      s->maximized = true;
      ShowWindow(child, SW_SHOWMAXIMIZED);
    }
    if ((c = Find(child))) Send(c, WM_NCACTIVATE, TRUE, 0);
    if ((c = Find(child))) Send(c, WM_MDIACTIVATE, TRUE, lp);
    // A child activated while another top-level window is in use must not pull the keyboard focus
    // over to this frame.
    if (IsWindow(child) && GetActiveWindow() == FrameOf(Find(chwnd))) SetFocus(child);
  }
  if ((client = Find(chwnd))) {
    UpdateWindowMenu(client);
    // The bar still carries the previous child's system menu and the caption its name, so both are
    // renewed for the new one.
    if (S(client)->maximized) {
      PutChildInBar(client, true);
      UpdateFrameTitle(client);
    }
  }
}

// Picks among visible, enabled windows that are in the client's list, and gives null when there
// are fewer than two. With A, B, C from top to bottom and A active, forward gives C and previous
// gives B.
HWND NextChild(Window* client, HWND from, bool previous) {
  // In z-order: the next is the bottom-most when going forward, as Ctrl+F6 does.
  std::vector<HWND> order;
  for (Window* c : client->children)
    if (Visible(c) && !(c->style & WS_DISABLED) && std::find(S(client)->children.begin(), S(client)->children.end(), c->hwnd) != S(client)->children.end())
      order.push_back(c->hwnd);
  if (order.size() < 2) return nullptr;
  if (!previous) return order.back();
  auto it = std::find(order.begin(), order.end(), from);
  // A window missing from the order, or the last in it, wraps round to the topmost.
  return it == order.end() || it + 1 == order.end() ? order.front() : *(it + 1);
}

void Destroy(Window* client, HWND child) {
  MdiState* s = S(client);
  HWND chwnd = client->hwnd;
  bool wasActive = s->active == child;
  // The activation moves on while the child still exists, so that it can receive its own
  // deactivation messages.
  if (wasActive) {
    HWND next = NextChild(client, child, false);
    if (next == child) next = nullptr;
    // With no successor the frame gets its plain menu bar and caption back before the child and
    // its system menu go.
    if (s->maximized && !next) {
      PutChildInBar(client, false);
      s->maximized = false;
      UpdateFrameTitle(client);
    }
    if (next) Activate(client, next);
    else {
      // A zero low word tells the child that no other one takes over.
      if (Window* o = Find(child)) Send(o, WM_MDIACTIVATE, FALSE, MAKELPARAM(0, WinHandleWord(child)));
      if ((client = Find(chwnd))) S(client)->active = nullptr;
    }
  }
  if (!(client = Find(chwnd))) return;
  s = S(client);
  // Off the list before it is destroyed, so that the window menu and the ids rebuilt below no
  // longer count it.
  s->children.erase(std::remove(s->children.begin(), s->children.end(), child), s->children.end());
  DestroyWindow(child);
  if (!(client = Find(chwnd))) return;
  Renumber(client);
  UpdateWindowMenu(client);
  RecalcScroll(client);
  // The focus may have been in the destroyed child; the client takes it when no child is left
  // active.
  if (!S(client)->active) SetFocus(chwnd);
}

// Gives visible children in creation order, either the minimised or the others. Handles rather
// than pointers, since callers move the windows one after another and each move sends messages.
std::vector<HWND> Arrangeable(Window* client, bool iconic) {
  std::vector<HWND> list;
  for (HWND h : S(client)->children) {
    Window* c = Find(h);
    if (c && Visible(c) && (((c->style & WS_MINIMIZE) != 0) == iconic)) list.push_back(h);
  }
  return list;
}

void Restore(Window* client) {
  MdiState* s = S(client);
  if (!s->maximized) return;
  // Cleared before the child shrinks, so that the size changes this causes are handled as for
  // ordinary children.
  s->maximized = false;
  if (s->active && IsZoomed(s->active)) ShowWindow(s->active, SW_RESTORE);
  PutChildInBar(client, false);
  UpdateFrameTitle(client);
}

void Cascade(Window* client) {
  Restore(client);
  std::vector<HWND> list = Arrangeable(client, false);
  RECT r = ClientArea(client);
  int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME) - 1;
  int n = static_cast<int>(list.size());
  // Sized so that the last window still ends at the client's edge: four windows with a step of 25
  // in a width of 640 are 565 wide, and the last runs from 75 to 640. The system minimum wins when
  // there are too many.
  int w = std::max(GetSystemMetrics(SM_CXMIN), r.right - step * (n - 1));
  int h = std::max(GetSystemMetrics(SM_CYMIN), r.bottom - step * (n - 1));
  // The active child ends on top: it is placed last.
  std::stable_partition(list.begin(), list.end(), [&](HWND c) { return c != S(client)->active; });
  // HWND_TOP at each step puts a window above the one before, so the staircase and the z-order
  // agree.
  for (int i = 0; i < n; ++i)
    SetWindowPos(list[i], HWND_TOP, i * step, i * step, w, h, SWP_NOACTIVATE);
}

void Tile(Window* client, UINT how) {
  Restore(client);
  std::vector<HWND> list = Arrangeable(client, false);
  int n = static_cast<int>(list.size());
  // Leaves before the divisions by n and by the number of columns.
  if (!n) return;
  RECT r = ClientArea(client);
  // Room for a row of icons at the bottom when there are any.
  if (!Arrangeable(client, true).empty()) r.bottom -= GetSystemMetrics(SM_CYICONSPACING);
  bool horizontal = (how & MDITILE_HORIZONTAL) != 0;
  // Side by side, the windows go in a near-square grid: five windows give three columns.
  int lines = horizontal ? n : static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
  if (!horizontal) {
    // Columns; the last columns take the extra windows.
    int cols = lines, at = 0;
    for (int col = 0; col < cols; ++col) {
      // Five windows in three columns: one each, and the remainder of two goes to the last two
      // columns, so 1, 2, 2.
      int inCol = n / cols + (col >= cols - n % cols ? 1 : 0);
      // Both edges come from the full width rather than from a rounded column width, so neighbours
      // share an edge and nothing is left over: 100 in three columns gives 0, 33, 66, 100.
      int x0 = r.right * col / cols, x1 = r.right * (col + 1) / cols;
      for (int k = 0; k < inCol && at < n; ++k, ++at) {
        int y0 = r.bottom * k / inCol, y1 = r.bottom * (k + 1) / inCol;
        SetWindowPos(list[at], nullptr, x0, y0, x1 - x0, y1 - y0, SWP_NOZORDER | SWP_NOACTIVATE);
      }
    }
    return;
  }
  for (int i = 0; i < n; ++i) {
    int y0 = r.bottom * i / n, y1 = r.bottom * (i + 1) / n;
    SetWindowPos(list[i], nullptr, 0, y0, r.right, y1 - y0, SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void ArrangeIcons(Window* client) {
  std::vector<HWND> list = Arrangeable(client, true);
  RECT r = ClientArea(client);
  int cx = GetSystemMetrics(SM_CXICONSPACING), cy = GetSystemMetrics(SM_CYICONSPACING);
  // At least one per row, because a client narrower than the spacing would otherwise lead to a
  // division by zero.
  int perRow = std::max(1, static_cast<int>(r.right) / cx);
  for (size_t i = 0; i < list.size(); ++i) {
    // Rows start at the bottom left and grow upward, each icon centred in its cell. With a spacing
    // of 75 and an icon 32 wide the offset is 21; a width of 320 holds four, so the fifth icon
    // opens the second row.
    int x = static_cast<int>(i % perRow) * cx + (cx - GetSystemMetrics(SM_CXICON)) / 2;
    int y = r.bottom - static_cast<int>(i / perRow + 1) * cy + 2;
    SetWindowPos(list[i], nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

HWND CreateChild(Window* client, const MDICREATESTRUCT* mcs) {
  MdiState* s = S(client);
  HWND chwnd = client->hwnd;
  DWORD style = mcs->style;
  // Unless the client was created with MDIS_ALLCHILDSTYLES, a child gets the standard set of
  // styles whatever the caller asked for.
  if (!(GetWindowLong(chwnd, GWL_STYLE) & MDIS_ALLCHILDSTYLES))
    style |= WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_SYSMENU | WS_CAPTION | WS_THICKFRAME | WS_MINIMIZEBOX |
             WS_MAXIMIZEBOX;
  style |= WS_CHILD;
  // A new child takes over the maximised state of the client even if its own style doesn't ask for
  // it.
  bool maximize = s->maximized || (style & WS_MAXIMIZE);
  // Created hidden and at normal size; it is shown further down, once it is in the list.
  style &= ~(WS_VISIBLE | WS_MAXIMIZE);
  RECT r = ClientArea(client);
  int x = mcs->x, y = mcs->y, cx = mcs->cx, cy = mcs->cy;
  int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME) - 1;
  int n = static_cast<int>(s->children.size());
  if (x == CW_USEDEFAULT) {
    // Default positions step down the diagonal and start over before a window would leave the
    // client. A height of 400, a minimum of 40 and a step of 25 give 14 slots, so the fifteenth
    // child is back at 0. Both max calls keep the divisors above zero.
    int slot = n % std::max(1, (r.bottom - GetSystemMetrics(SM_CYMIN)) / std::max(1, step));
    x = y = slot * step;
  }
  if (cx == CW_USEDEFAULT) {
    cx = r.right * 3 / 4;
    cy = r.bottom * 3 / 4;
  }
  UINT id = s->firstId + static_cast<UINT>(n);
  HWND child = CreateWindowEx(0, mcs->szClass, mcs->szTitle, style, x, y, cx, cy, chwnd,
                              reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), mcs->hOwner,
                              const_cast<MDICREATESTRUCT*>(mcs));
  if (!child || !(client = Find(chwnd))) return child;
  // Added after creation has succeeded, so a failed attempt leaves no gap in the ids.
  S(client)->children.push_back(child);
  // A maximised child is known as such before it shows, so that the client shows no
  // scroll bars for it.
  if (maximize) S(client)->maximized = true;
  ShowWindow(child, maximize ? SW_SHOWMAXIMIZED : SW_SHOW);
  if ((client = Find(chwnd))) Activate(client, child);
  return child;
}

}  // namespace

LRESULT MdiClientProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  MdiState* s = S(w);
  switch (msg) {
    case WM_NCCREATE:
      // The bars show only when children need them.
      s->scrollH = (w->style & WS_HSCROLL) != 0;
      s->scrollV = (w->style & WS_VSCROLL) != 0;
      w->style &= ~(WS_HSCROLL | WS_VSCROLL);
      return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_HSCROLL:
    case WM_VSCROLL:
      // The thumb position is read as signed because the range may start below zero.
      ScrollChildren(w, msg == WM_HSCROLL ? SB_HORZ : SB_VERT, wParam, static_cast<SHORT>(LOWORD(lParam)));
      return 0;
    case WM_CREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
      if (cs && cs->lpCreateParams) {
        auto* ccs = static_cast<CLIENTCREATESTRUCT*>(cs->lpCreateParams);
        s->windowMenu = ccs->hWindowMenu;
        s->firstId = ccs->idFirstChild;
      }
      // The frame's text at this moment becomes the plain title; later changes arrive through
      // DefFrameProc's WM_SETTEXT.
      if (w->parent) s->frameTitle = w->parent->text;
      return 0;
    }
    case WM_MDICREATE:
      return reinterpret_cast<LRESULT>(CreateChild(w, reinterpret_cast<const MDICREATESTRUCT*>(lParam)));
    case WM_MDIDESTROY:
      Destroy(w, reinterpret_cast<HWND>(wParam));
      return 0;
    case WM_MDIACTIVATE:
      // Handles that aren't in the list are ignored, so a stale one can't become the active child.
      if (std::find(s->children.begin(), s->children.end(), reinterpret_cast<HWND>(wParam)) != s->children.end())
        Activate(w, reinterpret_cast<HWND>(wParam));
      return 0;
    case WM_MDIGETACTIVE:
      return MAKELONG(WinHandleWord(s->active), s->maximized ? 1 : 0);
    case WM_MDINEXT: {
      HWND from = wParam ? reinterpret_cast<HWND>(wParam) : s->active;
      HWND next = NextChild(w, from, lParam != 0);
      if (next) Activate(w, next);
      return 0;
    }
    case WM_MDIMAXIMIZE: {
      HWND child = reinterpret_cast<HWND>(wParam);
      if (!IsWindow(child)) return 0;
      if (child != s->active) Activate(w, child);
      // Marked before the child grows, so that the resulting size messages already see a maximised
      // client and no scroll bars appear.
      if ((w = Find(hwnd))) S(w)->maximized = true;
      ShowWindow(child, SW_SHOWMAXIMIZED);
      if ((w = Find(hwnd))) {
        PutChildInBar(w, true);
        UpdateFrameTitle(w);
      }
      return 0;
    }
    case WM_MDIRESTORE: {
      HWND child = reinterpret_cast<HWND>(wParam);
      // Restoring the maximised child also ends the client's maximised state and clears the bar
      // and caption; another child just changes its own size.
      if (child == s->active && s->maximized) Restore(w);
      else ShowWindow(child, SW_RESTORE);
      return 0;
    }
    case WM_MDICASCADE:
    case WM_MDITILE:
    case WM_MDIICONARRANGE: {
      // The bars follow the children once they are all in place.
      s->scrolling = true;
      if (msg == WM_MDICASCADE) Cascade(w);
      else if (msg == WM_MDITILE) Tile(w, static_cast<UINT>(wParam));
      else ArrangeIcons(w);
      if (!(w = Find(hwnd))) return 0;
      S(w)->scrolling = false;
      RecalcScroll(w);
      return msg == WM_MDIICONARRANGE ? 0 : TRUE;
    }
    case WM_MDISETMENU: {
      HWND frame = FrameOf(w);
      HMENU old = GetMenu(frame);
      HMENU menu = WinHmenu(LOWORD(lParam));
      HMENU windowMenu = WinHmenu(HIWORD(lParam));
      bool wasMax = s->maximized;
      // The child's items leave the old bar before it is exchanged and go into the new one below,
      // so the caller gets its old menu back without them.
      if (wasMax) PutChildInBar(w, false);
      if (windowMenu && windowMenu != s->windowMenu) {
        // The list moves from the old window menu to the new one.
        std::vector<HWND> kids;
        kids.swap(s->children);
        UpdateWindowMenu(w);  // with no children: takes our entries out
        s->children.swap(kids);
        s->windowMenu = windowMenu;
        s->listed = false;
      }
      if (menu && menu != old) SetMenu(frame, menu);
      if ((w = Find(hwnd))) {
        UpdateWindowMenu(w);
        if (wasMax) PutChildInBar(w, true);
        if (wParam) DrawMenuBar(frame);
      }
      return reinterpret_cast<LRESULT>(old);
    }
    case WM_SIZE:
      if (s->maximized && s->active) {
        RECT r = ClientArea(w);
        // A maximised child is larger than the client by its own border, which falls outside and
        // is clipped. Insets of 4 at the sides and 24 on top put it at -4, -24 with a width 8
        // above the client's.
        RECT in = NonClientInsets(GetWindowLong(s->active, GWL_STYLE) & ~(WS_MAXIMIZE | WS_MINIMIZE), 0, false);
        SetWindowPos(s->active, nullptr, -in.left, -in.top, r.right + in.left + in.right, r.bottom + in.top + in.bottom,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      }
      if ((w = Find(hwnd))) RecalcScroll(w);
      return 0;
    case WM_SETFOCUS:
      // The focus goes on to the active child; a minimised one doesn't get it, so it stays with
      // the client.
      if (s->active && IsWindow(s->active) && !IsIconic(s->active)) SetFocus(s->active);
      return 0;
    case WM_NCACTIVATE:
      if (s->active) SendMessage(s->active, WM_NCACTIVATE, wParam, lParam);
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace user

using namespace user;

LRESULT DefFrameProc(HWND frame, HWND client, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* c = Find(client);
  if (c && SameText(c->cls->name, "MDICLIENT")) {
    MdiState* s = S(c);
    switch (msg) {
      case WM_COMMAND: {
        UINT id = static_cast<UINT>(wParam & 0xFFFF);
        // Runs over the whole list, so children beyond the nine in the menu are reached by their
        // id as well.
        if (id >= s->firstId && id < s->firstId + s->children.size()) {
          HWND child = s->children[id - s->firstId];
          SendMessage(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(child), 0);
          return 0;
        }
        // System commands start at 0xF000. They arrive at the frame because its bar holds the
        // child's items, and are passed on as if chosen in the child's own system menu.
        if (id >= 0xF000 && s->active) {
          // A command of the maximised child's system menu in the bar.
          SendMessage(s->active, WM_SYSCOMMAND, id, lParam);
          return 0;
        }
        break;
      }
      case WM_SETFOCUS:
        SetFocus(client);
        return 0;
      case WM_SIZE: {
        RECT r;
        GetClientRect(frame, &r);
        MoveWindow(client, 0, 0, r.right, r.bottom, TRUE);
        return 0;
      }
      case WM_SETTEXT: {
        const char* text = reinterpret_cast<const char*>(lParam);
        s->frameTitle = text ? text : "";
        if (Window* f = Find(frame)) {
          // Both branches need the plain title stored first; while a child is maximised
          // UpdateFrameTitle builds the combined caption from it.
          f->text = s->frameTitle;
          if (s->maximized) UpdateFrameTitle(c);
          else DrawFrameNow(f);
        }
        return TRUE;
      }
    }
  }
  return DefWindowProc(frame, msg, wParam, lParam);
}

LRESULT DefMDIChildProc(HWND child, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* client = ClientOf(child);
  if (!client) return DefWindowProc(child, msg, wParam, lParam);
  HWND chwnd = client->hwnd;
  switch (msg) {
    case WM_SETTEXT: {
      // The new text has to be stored first, because the menu and the caption read it from the
      // window.
      DefWindowProc(child, msg, wParam, lParam);
      if ((client = Find(chwnd))) {
        UpdateWindowMenu(client);
        if (S(client)->maximized && S(client)->active == child) UpdateFrameTitle(client);
      }
      return TRUE;
    }
    case WM_CLOSE:
      // Goes through the client, which activates another child and updates its list before the
      // window is destroyed.
      SendMessage(chwnd, WM_MDIDESTROY, reinterpret_cast<WPARAM>(child), 0);
      return 0;
    case WM_WINDOWPOSCHANGED: {
      LRESULT r = DefWindowProc(child, msg, wParam, lParam);
      if ((client = Find(chwnd))) RecalcScroll(client);
      return r;
    }
    case WM_MOUSEACTIVATE:
    case WM_CHILDACTIVATE:
      if (S(client)->active != child) Activate(client, child);
      return msg == WM_MOUSEACTIVATE ? MA_ACTIVATE : 0;
    case WM_SETFOCUS:
      // Focus arriving by any route activates the child; the test ends the round trip when
      // Activate itself set the focus.
      if (S(client)->active != child) Activate(client, child);
      return 0;
    case WM_GETMINMAXINFO: {
      LRESULT r = DefWindowProc(child, msg, wParam, lParam);
      auto* mmi = reinterpret_cast<MINMAXINFO*>(lParam);
      RECT cr;
      GetClientRect(chwnd, &cr);
      RECT in = NonClientInsets(GetWindowLong(child, GWL_STYLE) & ~(WS_MAXIMIZE | WS_MINIMIZE), 0, false);
      // Set after the default handling so that these values stand. They match the placement in the
      // client's WM_SIZE, border outside the visible area.
      mmi->ptMaxSize = {cr.right + in.left + in.right, cr.bottom + in.top + in.bottom};
      mmi->ptMaxPosition = {-in.left, -in.top};
      return r;
    }
    case WM_SYSCOMMAND:
      // The system uses the low four bits of the command itself, so they are masked off before
      // comparing.
      switch (wParam & 0xFFF0) {
        case SC_MAXIMIZE:
          SendMessage(chwnd, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(child), 0);
          return 0;
        case SC_RESTORE:
          if (S(client)->maximized && S(client)->active == child) {
            Restore(client);
            return 0;
          }
          break;
        case SC_NEXTWINDOW:
          SendMessage(chwnd, WM_MDINEXT, 0, 0);
          return 0;
        case SC_PREVWINDOW:
          SendMessage(chwnd, WM_MDINEXT, 0, 1);
          return 0;
        case SC_MINIMIZE:
          if (S(client)->maximized && S(client)->active == child) {
            // The client's state is undone here without restoring the child first; the default
            // procedure then takes it straight to an icon.
            S(client)->maximized = false;
            PutChildInBar(client, false);
            UpdateFrameTitle(client);
          }
          break;
      }
      break;
  }
  return DefWindowProc(child, msg, wParam, lParam);
}

BOOL TranslateMDISysAccel(HWND client, LPMSG msg) {
  Window* c = Find(client);
  if (!c || !msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  // A negative key state means the key is down; the shortcuts below all need Ctrl.
  if (GetKeyState(VK_CONTROL) >= 0) return FALSE;
  MdiState* s = S(c);
  if (!s->active) return FALSE;
  if (msg->wParam == VK_F4) {
    // Posted as a system command, so the child can handle or refuse the close as if it came from
    // its own menu.
    PostMessage(s->active, WM_SYSCOMMAND, SC_CLOSE, 0);
    return TRUE;
  }
  if (msg->wParam == VK_F6 || msg->wParam == VK_TAB) {
    PostMessage(s->active, WM_SYSCOMMAND, GetKeyState(VK_SHIFT) < 0 ? SC_PREVWINDOW : SC_NEXTWINDOW, 0);
    return TRUE;
  }
  return FALSE;
}

UINT ArrangeIconicWindows(HWND parent) {
  Window* w = Find(parent);
  if (!w) return 0;
  if (SameText(w->cls->name, "MDICLIENT")) {
    ArrangeIcons(w);
    return 1;
  }
  return 0;
}
