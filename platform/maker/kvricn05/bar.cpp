// The bar window "BarKVR05", its floating frame "FloatKVR05" and the hover help window
// "TipKVR05": placing, painting, pressing buttons and showing their help.
#include <algorithm>
#include <memory>

#include "manager.h"

namespace icn {

namespace {

// Runs the icon bar's windows, from creation to the release of their data. CreateBar asks the
// program for the stored position, icon size and rectangle, and SetPosition then docks the bar in
// its owner or puts it in a floating frame. The window procedures find their Bar by window handle
// in the list Bars(), and BarProc passes the program's WM_USER messages to BarMessage. A click
// leaves its command in the manager and notifies the program, which can fetch it with IM_PRESSED.
// RegisterBarClasses must have run before a bar is created.
constexpr int kGap = 6;            // the room a 0 in a set leaves
constexpr int kMargin = 2;         // before the first cell
constexpr UINT kHoverTimer = 1;    // the mouse rested long enough: the help shows
constexpr UINT kLeaveTimer = 2;    // watches the mouse leave the cell
constexpr UINT kHoverDelay = 600;
// Used both to create the frame and to compute its size in FrameRectFor; the two must agree, or
// the client area would not fit the cells.
constexpr DWORD kFrameStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_BORDER | WS_CLIPCHILDREN;
const char kBarClass[] = "BarKVR05";
const char kFrameClass[] = "FloatKVR05";
const char kTipClass[] = "TipKVR05";

// The list owns the bars. Holding them by pointer keeps each Bar at its address when the list
// grows, which matters because the manager and the callers keep raw pointers.
std::vector<std::unique_ptr<Bar>>& Bars() {
  static std::vector<std::unique_ptr<Bar>> bars;
  return bars;
}

Bar* BarOfFrame(HWND frame) {
  for (auto& b : Bars())
    if (b->frame == frame) return b.get();
  return nullptr;
}

SIZE CellSizeOf(const Bar* b) { return b->manager ? b->manager->CellSize() : SIZE{28, 28}; }

RECT ScreenRectOf(HWND hwnd) {
  RECT r;
  GetWindowRect(hwnd, &r);
  return r;
}

void Fill(HDC dc, int l, int t, int r, int b, COLORREF c) {
  HBRUSH brush = CreateSolidBrush(c);
  RECT rc{l, t, r, b};
  FillRect(dc, &rc, brush);
  DeleteObject(brush);
}

void PaintCell(Bar* b, HDC dc, int i) {
  const RECT r = b->Cell(i);
  // A gap has an empty rectangle and gets neither edge nor picture.
  if (r.right <= r.left) return;
  // A pressed cell swaps its light and dark edges and moves its picture by one pixel, but only
  // while the mouse is over it.
  const bool down = b->pressed == i && b->pressedIn;
  const COLORREF light = down ? RGB(0, 0, 0) : RGB(255, 255, 255);
  const COLORREF dark = down ? RGB(255, 255, 255) : RGB(0, 0, 0);
  Fill(dc, r.left, r.top, r.right, r.bottom, GetSysColor(COLOR_BTNFACE));
  Fill(dc, r.left, r.top, r.right - 1, r.top + 1, light);
  Fill(dc, r.left, r.top, r.left + 1, r.bottom - 1, light);
  Fill(dc, r.left, r.bottom - 1, r.right, r.bottom, dark);
  Fill(dc, r.right - 1, r.top, r.right, r.bottom, dark);
  Fill(dc, r.left + 1, r.bottom - 2, r.right - 1, r.bottom - 1, RGB(128, 128, 128));
  Fill(dc, r.right - 2, r.top + 1, r.right - 1, r.bottom - 1, RGB(128, 128, 128));
  HBITMAP picture = b->manager ? b->manager->Picture(b->Command(i)) : nullptr;
  if (!picture) return;
  BITMAP bm{};
  GetObject(picture, sizeof bm, &bm);
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP old = SelectObject(mem, picture);
  const int shift = down ? 1 : 0;
  // Centres the picture: 24 pixels in a cell of 28 start 2 from the edge, or 3 when pressed.
  BitBlt(dc, r.left + (r.right - r.left - bm.bmWidth) / 2 + shift, r.top + (r.bottom - r.top - bm.bmHeight) / 2 + shift,
         bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
  // The picture is taken out of the DC before that is deleted, so it can be selected again at the
  // next paint. It is not deleted here.
  SelectObject(mem, old);
  DeleteDC(mem);
}

void Paint(Bar* b) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(b->hwnd, &ps);
  RECT client;
  GetClientRect(b->hwnd, &client);
  Fill(dc, client.left, client.top, client.right, client.bottom, GetSysColor(COLOR_BTNFACE));
  for (int i = 0; i < b->slotCount; ++i) PaintCell(b, dc, i);
  EndPaint(b->hwnd, &ps);
}

void InvalidateCell(Bar* b, int i) {
  if (i < 0) return;
  RECT r = b->Cell(i);
  InvalidateRect(b->hwnd, &r, FALSE);
}

// The floating frame's window rectangle for the bar's natural size at the top-left point.
RECT FrameRectFor(Bar* b, POINT topLeft, int maxWidth) {
  const SIZE n = b->Natural(maxWidth);
  // AdjustWindowRect moves the left and top edges below zero, so only the differences are used as
  // the frame's size.
  RECT r{0, 0, n.cx, n.cy};
  AdjustWindowRect(&r, kFrameStyle, FALSE);
  return RECT{topLeft.x, topLeft.y, topLeft.x + (r.right - r.left), topLeft.y + (r.bottom - r.top)};
}

// The width at which a floating bar breaks into a new row: that of the bounds last set, or the
// screen's while there are none.
int WrapWidth(const Bar* b) {
  const int bound = b->rect.right - b->rect.left;
  return bound > 0 ? bound : GetSystemMetrics(SM_CXSCREEN);
}

void PlaceFrame(Bar* b, POINT topLeft) {
  const RECT r = FrameRectFor(b, topLeft, WrapWidth(b));
  MoveWindow(b->frame, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
  // The bar fills whatever client area the frame really got, and the frame's real rectangle is
  // then kept as the one to remember.
  RECT client;
  GetClientRect(b->frame, &client);
  MoveWindow(b->hwnd, 0, 0, client.right, client.bottom, TRUE);
  b->floatRect = ScreenRectOf(b->frame);
}

// ---- Hover help ----

LRESULT TipProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    Fill(dc, r.left, r.top, r.right, r.bottom, RGB(255, 255, 225));
    char text[128];
    GetWindowText(hwnd, text, sizeof text);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    HFONT old = SelectObject(dc, reinterpret_cast<HFONT>(GetStockObject(ANSI_VAR_FONT)));
    DrawText(dc, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
    EndPaint(hwnd, &ps);
    return 0;
  }
  // Lets the mouse through to the window beneath, so the help does not catch clicks meant for the
  // bar.
  if (msg == WM_NCHITTEST) return HTTRANSPARENT;
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

void ShowTip(Bar* b, int cell) {
  Manager* m = b->manager;
  if (!m || !m->hover) return;
  const TableButton* button = m->table.Find(b->Command(cell));
  if (!button || button->help.empty()) return;
  // Made on first use and afterwards only hidden; made again if the window has been destroyed
  // meanwhile.
  if (!m->tip || !IsWindow(m->tip))
    m->tip = CreateWindowEx(WS_EX_TOPMOST, kTipClass, "", WS_POPUP | WS_BORDER, 0, 0, 10, 10, b->owner, nullptr,
                            g_instance, nullptr);
  if (!m->tip) return;
  SetWindowText(m->tip, button->help.c_str());
  HDC dc = GetDC(m->tip);
  HFONT old = SelectObject(dc, reinterpret_cast<HFONT>(GetStockObject(ANSI_VAR_FONT)));
  SIZE extent{};
  GetTextExtentPoint(dc, button->help.c_str(), static_cast<int>(button->help.size()), &extent);
  SelectObject(dc, old);
  ReleaseDC(m->tip, dc);
  RECT cellRect = b->Cell(cell);
  MapWindowPoints(b->hwnd, nullptr, reinterpret_cast<POINT*>(&cellRect), 2);
  const int w = extent.cx + 8, h = extent.cy + 4;
  // Kept on the screen. With a width of 1920, a help window 100 wide for a cell at 1900 moves to
  // 1820; one that would pass the bottom edge goes above the cell.
  int x = std::min(cellRect.left, GetSystemMetrics(SM_CXSCREEN) - w);
  int y = cellRect.bottom + 2;
  if (y + h > GetSystemMetrics(SM_CYSCREEN)) y = cellRect.top - h - 2;
  SetWindowPos(m->tip, HWND_TOPMOST, std::max(0, x), y, w, h, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  InvalidateRect(m->tip, nullptr, TRUE);
}

// ---- The bar's mouse ----

void OnMouseMove(Bar* b, POINT pt) {
  if (GetCapture() == b->hwnd) {
    // While a button is held, only its own cell reacts: it springs up when the mouse leaves it and
    // goes down again on return.
    const bool inside = b->CellAt(pt) == b->pressed;
    if (inside != b->pressedIn) {
      b->pressedIn = inside;
      InvalidateCell(b, b->pressed);
    }
    return;
  }
  const int cell = b->CellAt(pt);
  if (cell == b->hot) return;
  if (b->manager) HideTip(b->manager);
  b->hot = cell;
  if (cell >= 0) {
    // Setting a running timer again restarts it, so moving to another cell begins a new 600 ms
    // wait.
    SetTimer(b->hwnd, kHoverTimer, kHoverDelay, nullptr);
    // No mouse messages come once the pointer is outside the window, so its position is checked
    // every 100 ms.
    SetTimer(b->hwnd, kLeaveTimer, 100, nullptr);
  } else {
    KillTimer(b->hwnd, kHoverTimer);
    KillTimer(b->hwnd, kLeaveTimer);
  }
}

void OnLeaveCheck(Bar* b) {
  POINT pt;
  GetCursorPos(&pt);
  POINT local = pt;
  ScreenToClient(b->hwnd, &local);
  if (WindowFromPoint(pt) == b->hwnd && b->CellAt(local) == b->hot) return;
  KillTimer(b->hwnd, kHoverTimer);
  KillTimer(b->hwnd, kLeaveTimer);
  b->hot = -1;
  if (b->manager) HideTip(b->manager);
}

void OnButtonUp(Bar* b) {
  ReleaseCapture();
  // The press is copied and cleared before the program is notified, so the bar is already at rest
  // when the command runs.
  const int cell = b->pressed;
  const bool inside = b->pressedIn;
  b->pressed = -1;
  b->pressedIn = false;
  InvalidateCell(b, cell);
  Manager* m = b->manager;
  if (!m || cell < 0 || !inside) return;
  const WORD command = b->Command(cell);
  if (!command) return;
  // Must be stored before the notification, because the program may ask for it with IM_PRESSED
  // while handling that.
  m->pressedCommand = command;
  RECT r = b->Cell(cell);
  m->Notify(b->hwnd, IMN_PRESSED, command, &r);
  if (!b->Docked()) m->Notify(b->hwnd, IMN_FOCUS, 0, nullptr);
}

LRESULT BarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // During CreateWindow the handle is not yet in the Bar, so the first messages find none and get
  // default handling.
  Bar* b = BarOf(hwnd);
  if (!b) return DefWindowProc(hwnd, msg, wParam, lParam);
  if (msg >= WM_USER && msg < WM_USER + 100) return BarMessage(b, msg, wParam, lParam);
  const POINT pt{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
  switch (msg) {
    case WM_PAINT:
      Paint(b);
      return 0;
    case WM_ERASEBKGND:
      // Paint fills the whole client area itself; erasing first would only flicker.
      return 1;
    case WM_MOUSEMOVE:
      OnMouseMove(b, pt);
      return 0;
    case WM_LBUTTONDOWN:
    // The class asks for double clicks, so the second of two quick clicks arrives as this message
    // and must count as a press too.
    case WM_LBUTTONDBLCLK: {
      const int cell = b->CellAt(pt);
      if (cell < 0 || !b->Command(cell)) return 0;
      if (b->manager) HideTip(b->manager);
      SetCapture(hwnd);
      b->pressed = cell;
      b->pressedIn = true;
      InvalidateCell(b, cell);
      return 0;
    }
    case WM_LBUTTONUP:
      if (GetCapture() == hwnd) OnButtonUp(b);
      return 0;
    case WM_TIMER:
      if (wParam == kHoverTimer) {
        KillTimer(hwnd, kHoverTimer);
        if (b->hot >= 0) ShowTip(b, b->hot);
      } else if (wParam == kLeaveTimer) {
        OnLeaveCheck(b);
      }
      return 0;
    case WM_DESTROY:
      if (b->manager) {
        // Saved here, while the window and the bar's data still exist.
        b->manager->Save(b);
        HideTip(b->manager);
      }
      break;
    case WM_NCDESTROY: {
      // WM_NCDESTROY is the window's last message. The manager's pointer goes first, then the
      // slots, which need the manager's free procedure, and the erase deletes b, so nothing after
      // it may use b.
      if (b->manager && b->manager->bar == b) b->manager->bar = nullptr;
      DestroyBarData(b);
      std::erase_if(Bars(), [&](const auto& p) { return p.get() == b; });
      return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    default:
      break;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

LRESULT FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Bar* b = BarOfFrame(hwnd);
  switch (msg) {
    case WM_CLOSE:
      // Closing the floating bar hides it; the program may show it again.
      if (b) {
        // Returning 0 keeps the default handling from destroying the frame and the bar inside it.
        ShowBar(b, false);
        return 0;
      }
      break;
    case WM_MOVE:
      if (b) {
        b->floatRect = ScreenRectOf(hwnd);
        b->hasFloatRect = true;
      }
      break;
    case WM_NCDESTROY:
      if (b && b->frame == hwnd) b->frame = nullptr;
      break;
    default:
      break;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace

Bar* BarOf(HWND hwnd) {
  for (auto& b : Bars())
    if (b->hwnd == hwnd) return b.get();
  return nullptr;
}

// Gives 0 for a gap, for an index out of range and when the memory cannot be read. The slots lie
// in memory handled by the program's procedures, so the value is copied out between lock (entry 2)
// and unlock (entry 3).
WORD Bar::Command(int i) const {
  if (i < 0 || i >= slotCount || !slots || !manager) return 0;
  auto lock = reinterpret_cast<IconLockProc>(manager->procs[2]);
  auto unlock = reinterpret_cast<IconUnlockProc>(manager->procs[3]);
  if (!lock || !unlock) return 0;
  const auto* cells = static_cast<const WORD*>(lock(slots));
  const WORD c = cells ? cells[i] : 0;
  unlock(slots);
  return c;
}

// Walks from the first slot to the wanted one, since gaps and row breaks shift those that follow.
// With cells of 28 x 28 and a wrap width of 100, three cells start at x 2, 30 and 58; a fourth
// would need 116, so it starts at x 2, y 31.
RECT Bar::Cell(int i) const {
  const SIZE cell = CellSizeOf(this);
  const int wrap = Docked() ? 0x7FFF : WrapWidth(this);
  int x = kMargin, y = kMargin;
  if (Docked()) (Vertical() ? x : y) = 1;
  for (int k = 0; k < slotCount; ++k) {
    const bool gap = Command(k) == 0;
    const int along = gap ? kGap : (Vertical() ? cell.cy : cell.cx);
    // The test against kMargin keeps a cell wider than the wrap width at the start of its row
    // instead of breaking again.
    if (!Vertical() && !Docked() && x + along + kMargin > wrap && x > kMargin) {
      x = kMargin;
      y += cell.cy + 1;
    }
    if (k == i) {
      if (gap) return RECT{x, y, x, y};
      return RECT{x, y, x + cell.cx, y + cell.cy};
    }
    (Vertical() ? y : x) += along;
  }
  return RECT{0, 0, 0, 0};
}

SIZE Bar::Natural(int maxWidth) const {
  (void)maxWidth;
  const SIZE cell = CellSizeOf(this);
  // Starts from one cell, so an empty bar still has a size: 32 x 32 with cells of 28. Rows break
  // as in Cell; the parameter has no effect.
  SIZE n{kMargin * 2 + cell.cx, kMargin * 2 + cell.cy};
  for (int i = 0; i < slotCount; ++i) {
    const RECT r = Cell(i);
    n.cx = std::max<int>(n.cx, r.right + kMargin);
    n.cy = std::max<int>(n.cy, r.bottom + kMargin);
  }
  return n;
}

int Bar::CellAt(POINT pt) const {
  for (int i = 0; i < slotCount; ++i) {
    const RECT r = Cell(i);
    if (r.right > r.left && PtInRect(&r, pt)) return i;
  }
  return -1;
}

void HideTip(Manager* m) {
  if (m && m->tip && IsWindow(m->tip) && IsWindowVisible(m->tip)) ShowWindow(m->tip, SW_HIDE);
}

void Manager::LayOut(Bar* b) {
  if (!b || !b->hwnd) return;
  const SIZE cell = CellSize();
  if (b->Docked()) {
    RECT client{};
    Notify(b->hwnd, IMN_CLIENTRECT, 0, &client);
    const int W = client.right, H = client.bottom;
    // One pixel is left on either side of the cells. With cells of 28 x 28 in a client area of 800
    // x 600, the top bar covers y 0 to 30, the bottom one 570 to 600 and the right one x 770 to
    // 800.
    const int across = cell.cy + 2, down = cell.cx + 2;
    RECT r{0, 0, W, across};
    if (b->position == IMP_BOTTOM) r = RECT{0, H - across, W, H};
    if (b->position == IMP_LEFT) r = RECT{0, 0, down, H};
    if (b->position == IMP_RIGHT) r = RECT{W - down, 0, W, H};
    b->rect = r;
    MoveWindow(b->hwnd, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
  } else if (b->frame) {
    PlaceFrame(b, POINT{b->floatRect.left, b->floatRect.top});
  }
  InvalidateRect(b->hwnd, nullptr, TRUE);
  Notify(b->hwnd, IMN_LAYOUT, 0, nullptr);
}

Bar* CreateBar(Manager* m, HWND owner) {
  if (!IsWindow(owner)) return nullptr;
  auto owned = std::make_unique<Bar>();
  Bar* b = owned.get();
  b->manager = m;
  b->owner = owner;
  Bars().push_back(std::move(owned));
  m->bar = b;  // the program's answers below already name this bar
  const int position = static_cast<int>(m->Notify(nullptr, IMN_STOREDPOS, 0, nullptr));
  const int size = static_cast<int>(m->Notify(nullptr, IMN_STOREDSIZE, 0, nullptr));
  RECT stored{};
  // An empty or reversed rectangle is ignored, and a floating bar then gets its default place in
  // SetPosition.
  if (m->Notify(nullptr, IMN_STOREDRECT, reinterpret_cast<LPARAM>(&stored), nullptr) && stored.right > stored.left &&
      stored.bottom > stored.top) {
    b->floatRect = stored;
    b->hasFloatRect = true;
  }
  m->Notify(nullptr, IMN_LOADICONS, size == 3 ? 3 : 2, nullptr);
  b->hwnd = CreateWindow(kBarClass, "", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0, owner, nullptr, g_instance, nullptr);
  if (!b->hwnd) {
    // Undoes the registration above; the erase deletes the Bar, so b is dead afterwards.
    m->bar = nullptr;
    std::erase_if(Bars(), [&](const auto& p) { return p.get() == b; });
    return nullptr;
  }
  b->position = IMP_TOP;
  // A stored 0 or an unknown number docks the bar at the top.
  SetPosition(b, position >= IMP_LEFT && position <= IMP_FLOATING ? position : IMP_TOP);
  return b;
}

void DestroyBarData(Bar* b) {
  if (b->slots && b->manager) {
    // The slots must be released with the program's own free procedure, entry 5. Clearing the
    // fields afterwards makes a second call harmless.
    if (auto free = reinterpret_cast<IconFreeProc>(b->manager->procs[5])) free(b->slots);
  }
  b->slots = nullptr;
  b->slotCount = 0;
}

void SetPosition(Bar* b, int position) {
  const bool floating = position == IMP_FLOATING;
  b->position = position;
  if (floating && !b->frame) {
    if (!b->hasFloatRect) {
      POINT origin{0, 0};
      ClientToScreen(b->owner, &origin);
      b->floatRect = RECT{origin.x + 20, origin.y + 20, origin.x + 120, origin.y + 60};
    }
    b->frame = CreateWindow(kFrameClass, "", kFrameStyle, b->floatRect.left, b->floatRect.top, 100, 40, b->owner,
                            nullptr, g_instance, nullptr);
    if (!b->frame) {
      b->position = IMP_TOP;
      return;
    }
    // Inside the frame the bar itself stays shown, and showing or hiding is done on the frame.
    SetParent(b->hwnd, b->frame);
    ShowWindow(b->hwnd, SW_SHOWNA);
    // Drops the docked rectangle, whose width would otherwise be taken by WrapWidth as the
    // floating bounds.
    b->rect = RECT{};
    PlaceFrame(b, POINT{b->floatRect.left, b->floatRect.top});
    b->hasFloatRect = true;
    if (b->visible) ShowWindow(b->frame, SW_SHOWNA);
  } else if (!floating && b->frame) {
    HWND frame = b->frame;
    ShowWindow(b->hwnd, SW_HIDE);
    // The bar must return to its owner before the frame is destroyed, since destroying a parent
    // destroys its children. With b->frame cleared first, FrameProc no longer finds the bar.
    SetParent(b->hwnd, b->owner);
    b->frame = nullptr;
    DestroyWindow(frame);
    if (b->visible) ShowWindow(b->hwnd, SW_SHOWNA);
  }
  if (b->manager) b->manager->LayOut(b);
}

void ShowBar(Bar* b, bool show) {
  b->visible = show;
  if (b->frame) {
    ShowWindow(b->frame, show ? SW_SHOWNA : SW_HIDE);
  } else {
    ShowWindow(b->hwnd, show ? SW_SHOWNA : SW_HIDE);
  }
  if (!show && b->manager) HideTip(b->manager);
  // A docked bar takes room in the owner, so the program has to lay out its frame again.
  if (b->manager) b->manager->Notify(b->hwnd, IMN_LAYOUT, 0, nullptr);
}

LRESULT BarMessage(Bar* b, UINT msg, WPARAM, LPARAM lParam) {
  Manager* m = b->manager;
  switch (msg) {
    case IM_ACTIVATE:
      if (b->frame && b->visible)
        SetWindowPos(b->frame, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      return 1;
    case IM_SHOW:
      ShowBar(b, true);
      return 1;
    case IM_HIDE:
      ShowBar(b, false);
      return 1;
    case IM_MOVE: {
      const auto* p = reinterpret_cast<const POINT*>(lParam);
      if (!p) return 0;
      if (b->frame) {
        PlaceFrame(b, *p);
        b->hasFloatRect = true;
      } else {
        MoveWindow(b->hwnd, p->x, p->y, b->rect.right - b->rect.left, b->rect.bottom - b->rect.top, TRUE);
      }
      return 1;
    }
    case IM_APPLYSET:
      if (!m) return 0;
      // Takes the set selected in the manager, or applies the current one again if none is
      // selected.
      m->Apply(b, m->cursor >= 0 ? m->cursor : b->appliedSet);
      // The new set may have another number of cells, so the frame is fitted again at the same
      // corner.
      if (b->frame) PlaceFrame(b, POINT{b->floatRect.left, b->floatRect.top});
      return 1;
    case IM_CUSTOMIZE:
      return m ? RunCustomize(b) : 0;
    case IM_PRESSED:
      return m ? m->pressedCommand : 0;
    case IM_SETRECT: {
      const auto* r = reinterpret_cast<const RECT*>(lParam);
      if (!r) return 0;
      // For a floating bar this only records the bounds, which set the wrap width the next time
      // the frame is placed.
      b->rect = *r;
      if (!b->frame) MoveWindow(b->hwnd, r->left, r->top, r->right - r->left, r->bottom - r->top, TRUE);
      return 1;
    }
    case IM_STATE: {
      // A visible bar docked at the left answers 0x20 + 0x10 + 0x01 = 0x31; a floating one carries
      // no edge bit.
      LRESULT state = b->visible ? LRESULT{IMS_VISIBLE} : 0;
      if (b->Docked()) {
        state |= IMS_DOCKED;
        state |= b->position == IMP_LEFT ? IMS_LEFT
                 : b->position == IMP_RIGHT ? IMS_RIGHT
                 : b->position == IMP_BOTTOM ? IMS_BOTTOM
                                             : IMS_TOP;
      }
      return state;
    }
    case IM_FLOATRECT:
      if (!b->frame || !b->hasFloatRect) return 0;
      // A null lParam is allowed and only asks whether there is a floating rectangle.
      if (lParam) *reinterpret_cast<RECT*>(lParam) = b->floatRect;
      return 1;
    case IM_DOCKPOS:
      return b->position;
    case IM_ENABLE:
    case IM_DISABLE:
      EnableWindow(b->frame ? b->frame : b->hwnd, msg == IM_ENABLE);
      return 1;
    case IM_HASSET:
      return b->appliedSet >= 0 ? 1 : 0;
    case IM_SAVERECT:
      if (!lParam) return 0;
      *reinterpret_cast<RECT*>(lParam) = b->hasFloatRect ? b->floatRect : ScreenRectOf(b->hwnd);
      return 1;
    case IM_LOADED:
      return 1;
    default:
      return 0;
  }
}

void RegisterBarClasses() {
  WNDCLASS bar{};
  bar.style = CS_DBLCLKS;
  bar.lpfnWndProc = BarProc;
  bar.hInstance = g_instance;
  bar.hCursor = LoadCursor(nullptr, IDC_ARROW);
  bar.lpszClassName = kBarClass;
  RegisterClass(&bar);
  WNDCLASS frame{};
  frame.lpfnWndProc = FrameProc;
  frame.hInstance = g_instance;
  frame.hCursor = LoadCursor(nullptr, IDC_ARROW);
  frame.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  frame.lpszClassName = kFrameClass;
  RegisterClass(&frame);
  WNDCLASS tip{};
  tip.style = CS_SAVEBITS;
  tip.lpfnWndProc = TipProc;
  tip.hInstance = g_instance;
  tip.lpszClassName = kTipClass;
  RegisterClass(&tip);
}

// The windows of these classes must be gone by now, because Windows does not unregister a class
// still in use.
void UnregisterBarClasses() {
  UnregisterClass(kBarClass, g_instance);
  UnregisterClass(kFrameClass, g_instance);
  UnregisterClass(kTipClass, g_instance);
}

}  // namespace icn
