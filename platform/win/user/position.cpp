// Showing, moving, sizing and stacking windows; minimised and maximised states.
#include <algorithm>

#include "user/internal.h"

namespace user {

namespace {

// Changes a window's place, size, stacking order and minimised or maximised state. ShowWindow
// picks a target rectangle and state bits, then hands over to SetWindowPos, which restacks, places
// through PlaceWindow, changes visibility, activates and reports the result. A window's rect is in
// its parent's client coordinates, and its client rectangle is relative to the corner of rect.
// Handlers of the messages sent on the way may destroy the window, so the pointer is looked up
// again with Find before further use.
bool Topmost(const Window* w) { return (w->exStyle & WS_EX_TOPMOST) != 0; }

// Moves w in its parent's list: after is HWND_TOP, HWND_BOTTOM, HWND_TOPMOST,
// HWND_NOTOPMOST or a sibling that w goes below. Topmost top-level windows stay above
// the others.
void Restack(Window* w, HWND after) {
  // The front of the list is the top of the stack. The iterators below are taken after w is
  // removed, since erasing would invalidate them.
  auto& list = w->parent->children;
  list.erase(std::remove(list.begin(), list.end(), w), list.end());
  bool top = IsTopLevel(w);
  if (top && after == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
  if (top && after == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
  auto layerBegin = list.begin();
  auto layerEnd = list.end();
  if (top) {
    // Topmost windows form the front of the list, so the first normal one is the border between
    // layers. In T1, N1, N2 a normal window may go to index 1 or later, a topmost one to index 0
    // or 1.
    auto firstNormal = std::find_if(list.begin(), list.end(), [](Window* c) { return !Topmost(c); });
    if (Topmost(w)) layerEnd = firstNormal;
    else layerBegin = firstNormal;
  }
  auto pos = layerBegin;
  if (after == HWND_BOTTOM) {
    pos = layerEnd;
  } else if (after != HWND_TOP && after != HWND_TOPMOST && after != HWND_NOTOPMOST) {
    Window* a = Find(after);
    auto it = std::find(list.begin(), list.end(), a);
    // The clamp keeps w in its own layer even if the sibling is in the other; an unknown sibling
    // leaves w at the top of its layer.
    if (it != list.end()) pos = std::clamp(it + 1, layerBegin, layerEnd);
  }
  list.insert(pos, w);
  if (!top) return;
  // A window's owned popups stay above it (a palette above its frame): those now below w
  // move to just above it, in their order, and theirs above them.
  std::vector<Window*> owners{w};
  // The list of owners grows while it is walked, hence the index. Each popup goes directly before
  // its owner, so P1 and then P2 end up as P1, P2, owner, and their own popups are handled in
  // later rounds.
  for (size_t i = 0; i < owners.size(); ++i) {
    Window* o = owners[i];
    auto at = std::find(list.begin(), list.end(), o);
    std::vector<Window*> below;
    for (auto it = at + 1; it != list.end(); ++it)
      if ((*it)->owner == o->hwnd && Topmost(*it) == Topmost(o)) below.push_back(*it);
    for (Window* c : below) {
      list.erase(std::remove(list.begin(), list.end(), c), list.end());
      list.insert(std::find(list.begin(), list.end(), o), c);
      owners.push_back(c);
    }
  }
}

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

RECT ParentClient(const Window* w) {
  const Window* p = w->parent;
  return {0, 0, Width(p->client), Height(p->client)};
}

// Where the next icon of parent goes: rows from the bottom-left of the parent's client.
RECT IconSlot(Window* w) {
  RECT pc = ParentClient(w);
  int cx = GetSystemMetrics(SM_CXICONSPACING), cy = GetSystemMetrics(SM_CYICONSPACING);
  // At least one column, or the divisions by perRow below would fail in a parent narrower than one
  // slot.
  int perRow = std::max(1, Width(pc) / cx);
  for (int slot = 0;; ++slot) {
    // Slots fill left to right, then upwards. With 5 per row, slot 7 is column 2 of the second row
    // from the bottom; the icon is centred across its slot.
    int x = (slot % perRow) * cx + (cx - GetSystemMetrics(SM_CXICON)) / 2;
    int y = pc.bottom - (slot / perRow + 1) * cy + 2;
    RECT r{x, y, x + GetSystemMetrics(SM_CXICON), y + GetSystemMetrics(SM_CYICON)};
    bool taken = false;
    for (Window* c : w->parent->children)
      if (c != w && (c->style & WS_MINIMIZE) && c->rect.left == r.left && c->rect.top == r.top) taken = true;
    if (!taken) return r;
  }
}

void SendSizeMove(Window* w) {
  HWND h = w->hwnd;
  WPARAM kind = (w->style & WS_MINIMIZE) ? SIZE_MINIMIZED : (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
  // WM_SIZE carries the client size and WM_MOVE the client's corner in the parent, not the
  // window's outer size and corner.
  Send(w, WM_SIZE, kind, MAKELPARAM(Width(w->client), Height(w->client)));
  if ((w = Find(h)))
    Send(w, WM_MOVE, 0, MAKELPARAM(w->rect.left + w->client.left, w->rect.top + w->client.top));
}

}  // namespace

RECT NonClientInsets(DWORD style, DWORD exStyle, bool menu) {
  RECT in{0, 0, 0, 0};
  int f = 0;
  // A minimised window has no frame, so callers wanting the insets of its other states must clear
  // this bit first.
  if (style & WS_MINIMIZE) return in;
  if (style & WS_THICKFRAME) f = GetSystemMetrics(SM_CXFRAME);
  else if ((exStyle & WS_EX_DLGMODALFRAME) || ((style & WS_CAPTION) == WS_DLGFRAME)) f = GetSystemMetrics(SM_CXDLGFRAME);
  else if (style & WS_BORDER) f = GetSystemMetrics(SM_CXBORDER);
  in = {f, f, f, f};
  // WS_CAPTION is two bits, so both must be set. With a frame of 4, a caption of 19 and a menu of
  // 19, the top inset is 4 + 18 + 19 = 41.
  if ((style & WS_CAPTION) == WS_CAPTION) in.top += GetSystemMetrics(SM_CYCAPTION) - 1;
  if (menu) in.top += GetSystemMetrics(SM_CYMENU);
  return in;
}

void PlaceWindow(Window* w, RECT r, UINT flags) {
  HWND h = w->hwnd;
  bool visible = Visible(w);
  // Taken before the new rectangle is stored, so that the area the window leaves can be repainted
  // too.
  RECT before = ShownArea(w);
  RECT oldClient = w->client;
  bool sized = Width(r) != Width(w->rect) || Height(r) != Height(w->rect);
  bool moved = r.left != w->rect.left || r.top != w->rect.top;
  w->rect = r;
  NCCALCSIZE_PARAMS calc{};
  calc.rgrc[0] = r;
  // The handler receives the window rectangle and shrinks it to the client area in the same
  // coordinates.
  Send(w, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&calc.rgrc[0]));
  if (!(w = Find(h))) return;
  RECT c = calc.rgrc[0];
  // Made relative to the window: r at (100, 50) with a client corner at (104, 72) stores a corner
  // of (4, 22).
  w->client = {c.left - r.left, c.top - r.top, c.right - r.left, c.bottom - r.top};
  bool clientSized = Width(oldClient) != Width(w->client) || Height(oldClient) != Height(w->client);
  if (visible && !(flags & SWP_NOREDRAW) && (sized || moved || (flags & SWP_FRAMECHANGED))) {
    InvalidateScreenArea(before);
    InvalidateScreenArea(ShownArea(w));
  } else if (visible && clientSized && (w->cls->style & (CS_HREDRAW | CS_VREDRAW))) {
    InvalidateRect(h, nullptr, TRUE);
  }
  (void)sized;
}

}  // namespace user

using namespace user;

BOOL SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags) {
  Window* w = Find(hwnd);
  if (!w || w == Desktop()) return FALSE;
  WINDOWPOS pos{hwnd, after, x, y, cx, cy, flags};
  // Ignored arguments are replaced by the current values, so the handler and the comparison below
  // see a complete rectangle.
  if (flags & SWP_NOMOVE) {
    pos.x = w->rect.left;
    pos.y = w->rect.top;
  }
  if (flags & SWP_NOSIZE) {
    pos.cx = w->rect.right - w->rect.left;
    pos.cy = w->rect.bottom - w->rect.top;
  }
  if ((flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE) || (flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW))) {
    Send(w, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    if (!(w = Find(hwnd))) return FALSE;
  }
  // The WM_WINDOWPOSCHANGING handler may have edited pos, so from here on its values count, not
  // the arguments.
  flags = pos.flags;
  bool wasVisible = Visible(w);
  if (!(flags & SWP_NOZORDER)) {
    Restack(w, pos.hwndInsertAfter);
    if (wasVisible && !(flags & SWP_NOREDRAW)) InvalidateScreenArea(ScreenRect(w));
  }
  RECT r{pos.x, pos.y, pos.x + pos.cx, pos.y + pos.cy};
  if (r.left != w->rect.left || r.top != w->rect.top || r.right != w->rect.right || r.bottom != w->rect.bottom ||
      (flags & SWP_FRAMECHANGED)) {
    PlaceWindow(w, r, flags);
    if (!(w = Find(hwnd))) return FALSE;
  } else {
    // Tells the WM_WINDOWPOSCHANGED handler that the window neither moved nor changed size.
    flags |= SWP_NOMOVE | SWP_NOSIZE;
  }
  pos.flags = flags;
  if ((flags & SWP_SHOWWINDOW) && !(w->style & WS_VISIBLE)) {
    w->style |= WS_VISIBLE;
    if (Visible(w) && !(flags & SWP_NOREDRAW)) InvalidateScreenArea(ShownArea(w));
  } else if ((flags & SWP_HIDEWINDOW) && (w->style & WS_VISIBLE)) {
    FocusLeaves(w);
    if (!(w = Find(hwnd))) return FALSE;
    // Area and visibility are read before the style bit is cleared, because they describe what has
    // to be repainted.
    RECT area = ShownArea(w);
    bool seen = Visible(w);
    w->style &= ~WS_VISIBLE;
    if (seen) InvalidateScreenArea(area);
  }
  if (!(flags & SWP_NOACTIVATE) && IsTopLevel(w) && Visible(w) && !(w->style & WS_DISABLED))
    ActivateTopLevel(w, WA_ACTIVE);
  if (!(w = Find(hwnd))) return FALSE;
  Send(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL BringWindowToTop(HWND hwnd) {
  // Without SWP_NOACTIVATE this also activates a visible, enabled top-level window.
  return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Returns whether the window was visible before, not whether the command succeeded.
BOOL ShowWindow(HWND hwnd, int cmd) {
  Window* w = Find(hwnd);
  if (!w || w == Desktop()) return FALSE;
  bool wasVisible = (w->style & WS_VISIBLE) != 0;
  bool firstShow = !w->shownOnce && !wasVisible;
  UINT activate = 0;
  RECT target = w->rect;
  // The state on entry; comparing with it later shows whether the frame must be recalculated.
  DWORD state = w->style & (WS_MINIMIZE | WS_MAXIMIZE);
  switch (cmd) {
    case SW_HIDE:
      if (!wasVisible) return FALSE;
      Send(w, WM_SHOWWINDOW, FALSE, 0);
      if (!(w = Find(hwnd))) return TRUE;
      SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      if ((w = Find(hwnd)) && ActiveWindow() == w) ActivateTopLevel(nullptr, WA_INACTIVE);
      return TRUE;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
      if (!(state & WS_MINIMIZE)) {
        // Saved only from the normal state, so minimising a maximised window keeps the earlier
        // normal rectangle.
        if (!state) w->normalRect = w->rect;
        target = IconSlot(w);
        if (w->minPos.x != -1 && (w->style & WS_MINIMIZE)) target = w->rect;
        w->style = (w->style & ~WS_MAXIMIZE) | WS_MINIMIZE;
      }
      activate = cmd == SW_SHOWMINIMIZED ? SWP_SHOWWINDOW : SWP_SHOWWINDOW | SWP_NOACTIVATE;
      break;
    case SW_SHOWMAXIMIZED: {
      if (!(state & WS_MAXIMIZE)) {
        if (!state) w->normalRect = w->rect;
        if ((state & WS_MINIMIZE) && Visible(w)) InvalidateScreenArea(IconTitleScreenRect(w));
        RECT in = NonClientInsets(w->style & ~WS_MINIMIZE, w->exStyle, IsTopLevel(w) && w->menu);
        RECT pc = ParentClient(w);
        MINMAXINFO mmi{};
        // The frame hangs outside the parent: a client of 800 by 600 and a frame of 4 give 808 by
        // 608 at (-4, -4). The left inset serves vertically too, as the top one includes caption
        // and menu.
        mmi.ptMaxSize = {Width(pc) + in.left + in.right, Height(pc) + in.left + in.right};
        mmi.ptMaxPosition = {-in.left, -in.left};
        mmi.ptMaxTrackSize = mmi.ptMaxSize;
        // The window may change the proposed size and position before they are used.
        Send(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
        if (!(w = Find(hwnd))) return wasVisible;
        target = {mmi.ptMaxPosition.x, mmi.ptMaxPosition.y, mmi.ptMaxPosition.x + mmi.ptMaxSize.x,
                  mmi.ptMaxPosition.y + mmi.ptMaxSize.y};
        w->style = (w->style & ~WS_MINIMIZE) | WS_MAXIMIZE;
      }
      activate = SWP_SHOWWINDOW;
      break;
    }
    case SW_SHOWNORMAL:
    case SW_RESTORE:
      if (state) {
        if (state & WS_MINIMIZE) {
          // Remembers where the icon stood, for GetWindowPlacement to report once the window is
          // restored.
          w->minPos = {w->rect.left, w->rect.top};
          if (Visible(w)) InvalidateScreenArea(IconTitleScreenRect(w));  // the title goes with the icon
        }
        target = w->normalRect;
        w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
      }
      activate = SWP_SHOWWINDOW;
      break;
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA:
      activate = SWP_SHOWWINDOW | SWP_NOACTIVATE;
      break;
    case SW_SHOW:
    default:
      activate = SWP_SHOWWINDOW;
      break;
  }
  if (!wasVisible) {
    Send(w, WM_SHOWWINDOW, TRUE, 0);
    if (!(w = Find(hwnd))) return FALSE;
  }
  if (!IsTopLevel(w)) activate |= SWP_NOACTIVATE;
  bool stateChanged = (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) != state;
  // SWP_FRAMECHANGED forces a new client calculation even if the rectangle is unchanged. A child
  // shown without a state change keeps its place among its siblings.
  SetWindowPos(hwnd, HWND_TOP, target.left, target.top, target.right - target.left, target.bottom - target.top,
               activate | (stateChanged ? SWP_FRAMECHANGED : 0) | (IsTopLevel(w) || stateChanged ? 0 : SWP_NOZORDER));
  if (!(w = Find(hwnd))) return wasVisible;
  if (firstShow || stateChanged) {
    w->shownOnce = true;
    SendSizeMove(w);
  }
  if ((w = Find(hwnd)) && (w->style & WS_MINIMIZE) && cmd == SW_MINIMIZE && ActiveWindow() == w)
    ActivateTopLevel(nullptr, WA_INACTIVE);
  return wasVisible;
}

// Only minimises; the window is not destroyed. The comma discards ShowWindow's result.
BOOL CloseWindow(HWND hwnd) { return ShowWindow(hwnd, SW_MINIMIZE), TRUE; }
BOOL OpenIcon(HWND hwnd) { return ShowWindow(hwnd, SW_RESTORE), TRUE; }

BOOL FlashWindow(HWND hwnd, BOOL invert) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  bool active = ActiveWindow() == w;
  // The caption shows the other state while inverted; the window's own state is kept.
  Send(w, WM_NCACTIVATE, invert ? !active : active, 0);
  return active;
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* wp) {
  Window* w = Find(hwnd);
  if (!w || !wp) return FALSE;
  wp->length = sizeof(WINDOWPLACEMENT);
  wp->flags = 0;
  // Hidden is tested first, so a hidden minimised window reports SW_HIDE.
  wp->showCmd = !(w->style & WS_VISIBLE) ? SW_HIDE
                : (w->style & WS_MINIMIZE) ? SW_SHOWMINIMIZED
                : (w->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                                           : SW_SHOWNORMAL;
  wp->ptMinPosition = (w->style & WS_MINIMIZE) ? POINT{w->rect.left, w->rect.top} : w->minPos;
  wp->ptMaxPosition = w->maxPos;
  wp->rcNormalPosition = (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) ? w->normalRect : w->rect;
  return TRUE;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* wp) {
  Window* w = Find(hwnd);
  if (!w || !wp) return FALSE;
  w->normalRect = wp->rcNormalPosition;
  w->minPos = wp->ptMinPosition;
  w->maxPos = wp->ptMaxPosition;
  // A normal window is moved before ShowWindow runs, which copies the current rect to normalRect
  // when it minimises or maximises. In the other states the stored rectangle waits for a restore.
  if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) {
    const RECT& r = wp->rcNormalPosition;
    SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ShowWindow(hwnd, static_cast<int>(wp->showCmd));
  return TRUE;
}

BOOL AdjustWindowRectEx(LPRECT r, DWORD style, BOOL menu, DWORD exStyle) {
  if (!r) return FALSE;
  // Neither child nor popup means an overlapped window, which has a caption even if the style
  // omits it.
  if (!(style & (WS_CHILD | WS_POPUP))) style |= WS_CAPTION;
  RECT in = NonClientInsets(style, exStyle, menu);
  // Grows a client rectangle to its window: (0, 0, 200, 100) with a frame of 4 and a caption of 19
  // becomes (-4, -22, 204, 104).
  r->left -= in.left;
  r->top -= in.top;
  r->right += in.right;
  r->bottom += in.bottom;
  return TRUE;
}

BOOL AdjustWindowRect(LPRECT r, DWORD style, BOOL menu) { return AdjustWindowRectEx(r, style, menu, 0); }
