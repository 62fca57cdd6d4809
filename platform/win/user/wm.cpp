// The window manager: the non-client areas of windows (frames, captions with their boxes,
// menu bars, scroll bars), hit testing, moving and sizing with the mouse, and the system
// commands.
//
// Layout of a window with a caption, in window coordinates (f: the frame width the style
// gives, see NonClientInsets):
//
//   +-------------------------------------------+  y = 0
//   | frame                                      |
//   |  [-] caption text             [v] [^]      |  y = f .. f + SM_CYCAPTION - 1
//   |  menu bar                                  |  SM_CYMENU high per line
//   |  client area                          | vs |
//   |  horizontal scroll bar                | gb |
//   +-------------------------------------------+
#include <algorithm>

#include "user/internal.h"
#include "user/wm.h"
#include "win/user_host.h"

namespace user {

namespace {

// The right and bottom edges lie outside, so parts that merely share an edge never both claim a
// point, and an empty rectangle holds none. NcHitTest relies on that for parts a window lacks.
bool In(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

}  // namespace

// Works the parts out afresh from the style and the stored rectangles at each call, so a result
// kept across a message loop can be out of date.
FrameLayout Layout(const Window* w) {
  // Zeroing makes absent parts empty; the later tests of caption.bottom, vscroll.right and
  // hscroll.bottom read 0 as not there.
  FrameLayout l{};
  int W = w->rect.right - w->rect.left, H = w->rect.bottom - w->rect.top;
  l.window = {0, 0, W, H};
  bool menu = IsTopLevel(w) && w->menu && !(w->style & WS_CHILD);
  RECT in = NonClientInsets(w->style, w->exStyle, false);
  int f = in.left;
  l.frame = f;
  l.thick = (w->style & WS_THICKFRAME) && !(w->style & WS_MINIMIZE);
  // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so the whole mask is compared; a plain bit
  // test would give a window with just a border a caption.
  if ((w->style & WS_CAPTION) == WS_CAPTION && !(w->style & WS_MINIMIZE)) {
    l.caption = {f, f, W - f, f + GetSystemMetrics(SM_CYCAPTION) - 1};
    int box = GetSystemMetrics(SM_CXSIZE);
    // Boxes are handed out from the right end inwards. With right 200 and box 18 the maximize box
    // spans 182 to 200 and the minimize box 164 to 182; without a maximize box the minimize box
    // takes 182 to 200.
    int right = l.caption.right;
    if (w->style & WS_MAXIMIZEBOX) {
      l.maxBox = {right - box, l.caption.top, right, l.caption.bottom};
      right -= box;
    }
    if (w->style & WS_MINIMIZEBOX) {
      l.minBox = {right - box, l.caption.top, right, l.caption.bottom};
      right -= box;
    }
    if (w->style & WS_SYSMENU) l.sysBox = {l.caption.left, l.caption.top, l.caption.left + box, l.caption.bottom};
  }
  int top = l.caption.bottom ? l.caption.bottom : f;
  if (menu && !(w->style & WS_MINIMIZE)) {
    l.menuBar = {f, top, W - f, top + MenuBarHeight(const_cast<Window*>(w))};
    top = l.menuBar.bottom;
  }
  // Taken as stored, not derived from the menu bar above, so w->client has to be kept in step with
  // the style and the menu.
  l.client = w->client;
  // The bar lies beside the client area. In a window with a frame it reaches one pixel past the
  // client's ends, overlapping the neighbouring parts there.
  if (w->vscroll.shown && (w->style & WS_VSCROLL))
    l.vscroll = {w->client.right, w->client.top - (f ? 1 : 0), w->client.right + GetSystemMetrics(SM_CXVSCROLL),
                 w->client.bottom + (f ? 1 : 0)};
  if (w->hscroll.shown && (w->style & WS_HSCROLL))
    l.hscroll = {w->client.left - (f ? 1 : 0), w->client.bottom, w->client.right + (f ? 1 : 0),
                 w->client.bottom + GetSystemMetrics(SM_CYHSCROLL)};
  if (l.vscroll.right && l.hscroll.bottom) l.grow = {l.vscroll.left, l.hscroll.top, l.vscroll.right, l.hscroll.bottom};
  return l;
}

// The order decides where rectangles overlap: the three boxes lie inside the caption and must be
// asked before it, and the two scroll bars can share a pixel at their common corner, where the
// vertical one wins.
LRESULT NcHitTest(Window* w, POINT screenPt) {
  POINT o = ScreenOrigin(w);
  POINT p{screenPt.x - o.x, screenPt.y - o.y};
  FrameLayout l = Layout(w);
  if (!In(l.window, p)) return HTNOWHERE;
  // An icon counts as caption all over, which lets a press anywhere on it start a move.
  if (w->style & WS_MINIMIZE) return HTCAPTION;
  if (In(l.client, p)) return HTCLIENT;
  if (In(l.vscroll, p)) return HTVSCROLL;
  if (In(l.hscroll, p)) return HTHSCROLL;
  if (In(l.grow, p)) return l.thick ? HTGROWBOX : HTNOWHERE;
  if (In(l.sysBox, p)) return HTSYSMENU;
  if (In(l.minBox, p)) return HTMINBUTTON;
  if (In(l.maxBox, p)) return HTMAXBUTTON;
  if (In(l.caption, p)) return HTCAPTION;
  if (In(l.menuBar, p)) return HTMENU;
  if (l.frame && !(In(RECT{l.frame, l.frame, l.window.right - l.frame, l.window.bottom - l.frame}, p))) {
    // NcLButtonDown does nothing for HTBORDER, so a press on a frame that cannot size has no
    // effect.
    if (!l.thick || (w->style & WS_MAXIMIZE)) return HTBORDER;
    // A corner reaches along the sides beyond the frame's width. With SM_CYSIZE 18 and frame 4,
    // (10, 2) and (2, 10) are both HTTOPLEFT, while (100, 2) in a wide window is HTTOP.
    int corner = GetSystemMetrics(SM_CYSIZE);
    bool left = p.x < corner, right = p.x >= l.window.right - corner;
    bool top = p.y < corner, bottom = p.y >= l.window.bottom - corner;
    if (p.y < l.frame) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
    if (p.y >= l.window.bottom - l.frame) return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
    if (p.x < l.frame) return top ? HTTOPLEFT : bottom ? HTBOTTOMLEFT : HTLEFT;
    return top ? HTTOPRIGHT : bottom ? HTBOTTOMRIGHT : HTRIGHT;
  }
  return HTNOWHERE;
}

// Follows the mouse with the capture until the left button goes up; calls move for every
// position (screen coordinates). Answers the last position. Without a person the loop
// ends when the pending input is used up.
POINT TrackMouse(Window* w, POINT start, const std::function<void(POINT)>& move) {
  // Kept apart from w because a dispatched message may destroy the window; after that just the
  // handle can be checked.
  HWND hwnd = w->hwnd;
  HWND oldCapture = SetCapture(hwnd);
  POINT last = start;
  for (;;) {
    MSG msg;
    if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (WinIsHeadless()) break;
      WaitMessage();
      continue;
    }
    if (msg.message == WM_QUIT) {
      // PM_REMOVE has taken the quit message out of the queue, so it is posted again for the outer
      // message loop.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    // Mouse messages end here and are not dispatched, so no window reacts to them during the drag.
    // Only WM_MOUSEMOVE calls move; a release changes just the answered position.
    if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) {
      last = msg.pt;
      if (msg.message == WM_MOUSEMOVE) move(last);
      if (msg.message == WM_LBUTTONUP) break;
      continue;
    }
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) break;
    DispatchMessage(&msg);
    if (!IsWindow(hwnd)) break;
  }
  ReleaseCapture();
  if (oldCapture && IsWindow(oldCapture)) SetCapture(oldCapture);
  return last;
}

namespace {

// The window stays where it is during the drag: the callback computes target, and a single
// SetWindowPos applies it at the end.
void MoveOrSize(Window* w, WPARAM cmd, LPARAM lParam) {
  HWND hwnd = w->hwnd;
  // The halves are signed, as screen coordinates can be negative: 0xFFF6 has to become -10, not
  // 65526.
  POINT start{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
  RECT r0 = w->rect;
  // NcLButtonDown builds this as hit - HTLEFT + 1, so HTTOPLEFT (13) gives 4 and HTBOTTOMRIGHT
  // (17) gives 8. With 0 no side follows the mouse; for SC_MOVE the number is not used.
  int edge = static_cast<int>(cmd & 0x0F);  // 1 left, 2 right, 3 top, 4 top-left, 5 top-right, 6 bottom, ...
  bool moving = (cmd & 0xFFF0) == SC_MOVE;
  RECT target = r0;
  TrackMouse(w, start, [&](POINT p) {
    int dx = p.x - start.x, dy = p.y - start.y;
    // Starting from r0 again keeps offsets from adding up, and lets a side held at the minimum
    // follow once the mouse comes back.
    target = r0;
    if (moving) {
      target = {r0.left + dx, r0.top + dy, r0.right + dx, r0.bottom + dy};
      return;
    }
    if (edge == 1 || edge == 4 || edge == 7) target.left += dx;
    if (edge == 2 || edge == 5 || edge == 8) target.right += dx;
    if (edge == 3 || edge == 4 || edge == 5) target.top += dy;
    if (edge == 6 || edge == 7 || edge == 8) target.bottom += dy;
    int minW = GetSystemMetrics(SM_CXMINTRACK), minH = GetSystemMetrics(SM_CYMINTRACK);
    // The dragged side gives way and the opposite one stays. With a minimum of 100 and a window
    // from 50 to 250, dragging the left side by 180 gives 230, which is set back to 150.
    if (target.right - target.left < minW) {
      if (target.left != r0.left) target.left = target.right - minW;
      else target.right = target.left + minW;
    }
    if (target.bottom - target.top < minH) {
      if (target.top != r0.top) target.top = target.bottom - minH;
      else target.bottom = target.top + minH;
    }
  });
  if (IsWindow(hwnd) && (target.left != r0.left || target.top != r0.top || target.right != r0.right ||
                         target.bottom != r0.bottom))
    SetWindowPos(hwnd, nullptr, target.left, target.top, target.right - target.left, target.bottom - target.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// A caption box pressed: tracks until release; TRUE when released over the box.
bool TrackBox(Window* w, const RECT& box, POINT start) {
  POINT o = ScreenOrigin(w);
  RECT screenBox{box.left + o.x, box.top + o.y, box.right + o.x, box.bottom + o.y};
  // NcPaint draws the box pushed while pressedBox names it. The tracking callback is empty, so it
  // stays pushed even when the mouse slides off; the release position alone decides the answer.
  w->pressedBox = box;
  NcPaint(w);
  POINT last = TrackMouse(w, start, [](POINT) {});
  if (Window* again = Find(w->hwnd)) {
    again->pressedBox = RECT{};
    NcPaint(again);
  }
  return In(screenBox, last);
}

}  // namespace

void NcLButtonDown(Window* w, WPARAM hit, POINT screenPt) {
  HWND hwnd = w->hwnd;
  LPARAM at = MAKELPARAM(screenPt.x, screenPt.y);
  FrameLayout l = Layout(w);
  switch (hit) {
    case HTCAPTION:
      if (!(w->style & WS_MAXIMIZE)) SendMessage(hwnd, WM_SYSCOMMAND, SC_MOVE + HTCAPTION, at);
      break;
    case HTSYSMENU:
      SendMessage(hwnd, WM_SYSCOMMAND, SC_MOUSEMENU + HTSYSMENU, at);
      break;
    case HTMENU:
      MenuBarClick(w, screenPt);
      break;
    case HTMINBUTTON:
      // Posted, not sent, so that the command runs after this handler has returned.
      if (TrackBox(w, l.minBox, screenPt)) PostMessage(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, at);
      break;
    case HTMAXBUTTON:
      if (TrackBox(w, l.maxBox, screenPt))
        PostMessage(hwnd, WM_SYSCOMMAND, (w->style & WS_MAXIMIZE) ? SC_RESTORE : SC_MAXIMIZE, at);
      break;
    case HTVSCROLL:
      ScrollBarClick(w, SB_VERT, screenPt);
      break;
    case HTHSCROLL:
      ScrollBarClick(w, SB_HORZ, screenPt);
      break;
    default:
      if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT) SendMessage(hwnd, WM_SYSCOMMAND, SC_SIZE + (hit - HTLEFT + 1), at);
      break;
  }
}

void SysCommand(Window* w, WPARAM wParam, LPARAM lParam) {
  HWND hwnd = w->hwnd;
  // The low four bits carry a hit code or an edge and are masked off first: SC_SIZE + 4 is 0xF004
  // and becomes 0xF000.
  switch (wParam & 0xFFF0) {
    case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
    case SC_MAXIMIZE: ShowWindow(hwnd, SW_SHOWMAXIMIZED); break;
    case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
    case SC_CLOSE:
      if (!(w->cls->style & CS_NOCLOSE)) SendMessage(hwnd, WM_CLOSE, 0, 0);
      break;
    case SC_MOVE:
    case SC_SIZE: MoveOrSize(w, wParam, lParam); break;
    case SC_MOUSEMENU:
    case SC_KEYMENU: {
      bool sys = (wParam & 0x0F) == HTSYSMENU || ((wParam & 0xFFF0) == SC_KEYMENU && lParam == ' ');
      if (sys) {
        FrameLayout l = Layout(w);
        POINT o = ScreenOrigin(w);
        if (!(w->style & WS_SYSMENU)) break;
        HMENU menu = GetSystemMenu(hwnd, FALSE);
        UINT cmd = RunPopupMenu(menu, hwnd, POINT{o.x + l.sysBox.left, o.y + l.sysBox.bottom}, TPM_LEFTALIGN, true);
        if (cmd && IsWindow(hwnd)) PostMessage(hwnd, WM_SYSCOMMAND, cmd, 0);
      } else {
        MenuKey(w, static_cast<WPARAM>(lParam), true);
      }
      break;
    }
    case SC_NEXTWINDOW:
    case SC_PREVWINDOW: {
      auto& list = Desktop()->children;
      Window* next = nullptr;
      // The children run from the top of the stack down. With A, B, C from the top and A as w,
      // SC_NEXTWINDOW picks C and SC_PREVWINDOW picks B; with no visible, enabled window besides w
      // nothing happens.
      if ((wParam & 0xFFF0) == SC_NEXTWINDOW) {
        for (auto it = list.rbegin(); it != list.rend(); ++it)
          if (*it != w && Visible(*it) && !((*it)->style & WS_DISABLED)) { next = *it; break; }
      } else {
        for (Window* c : list)
          if (c != w && Visible(c) && !(c->style & WS_DISABLED)) { next = c; break; }
      }
      if (next) SetActiveWindow(next->hwnd);
      break;
    }
  }
}

}  // namespace user
