// Update regions and the WM_PAINT protocol.
//
// A window's update region is kept as the rectangle around everything invalidated since
// it was last painted, in client coordinates. Invalidating a window without
// WS_CLIPCHILDREN invalidates the children it overlaps as well, since its painting covers
// them; WM_PAINT then reaches the parent before its children.
#include <algorithm>

#include "user/internal.h"

namespace user {

namespace {

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (Empty(r)) r = {0, 0, 0, 0};
  return r;
}

namespace {

RECT Union(const RECT& a, const RECT& b) {
  if (Empty(a)) return b;
  if (Empty(b)) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

RECT Offset(RECT r, int dx, int dy) { return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

// Adds r (client coordinates of w) to w's update region and to its children's.
//
// The update region grows to the rectangle around everything added, and w paints (and
// erases) all of that rectangle. Without WS_CLIPCHILDREN that painting covers every
// descendant beneath it, down the whole subtree (a child's own WS_CLIPCHILDREN does not
// keep its parent from painting over its children), so the whole rectangle goes to them.
void AddUpdate(Window* w, const RECT& r, bool erase, bool paintedOver = false) {
  RECT client{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  RECT part = Intersect(r, client);
  if (Empty(part)) return;
  w->update = w->hasUpdate ? Union(w->update, part) : part;
  w->hasUpdate = true;
  if (erase) w->eraseNeeded = true;
  if (!(w->style & WS_CLIPCHILDREN)) {
    paintedOver = true;
    part = w->update;
  }
  if (!paintedOver) return;
  for (Window* c : w->children) {
    if (!(c->style & WS_VISIBLE)) continue;
    RECT inChild = Offset(part, -(c->rect.left + c->client.left), -(c->rect.top + c->client.top));
    AddUpdate(c, inChild, erase, true);
    RECT frame = Offset(part, -c->rect.left, -c->rect.top);
    if (!Empty(Intersect(frame, {0, 0, c->rect.right - c->rect.left, c->rect.bottom - c->rect.top})))
      c->frameDirty = true;
  }
}

void InvalidateArea(Window* w, const RECT& screen) {
  if (!(w->style & WS_VISIBLE)) return;
  RECT wr = ScreenRect(w);
  if (Empty(Intersect(wr, screen))) return;
  if (w != Desktop()) w->frameDirty = true;
  POINT c = ClientScreenOrigin(w);
  if (w == Desktop()) c = {0, 0};
  AddUpdate(w, Offset(screen, -c.x, -c.y), true);
  for (Window* child : w->children) InvalidateArea(child, screen);
}

}  // namespace

void InvalidateScreenArea(const RECT& r) { InvalidateArea(Desktop(), r); }

void DrawFrameNow(Window* w) {
  w->frameDirty = false;
  if (Visible(w) && w != Desktop()) Send(w, WM_NCPAINT, 1, 0);
}

}  // namespace user

using namespace user;

BOOL InvalidateRect(HWND hwnd, LPCRECT r, BOOL erase) {
  Window* w = hwnd ? Find(hwnd) : Desktop();
  if (!w) return FALSE;
  if (!hwnd) {
    InvalidateScreenArea(ScreenRect(w));
    return TRUE;
  }
  RECT all{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  AddUpdate(w, r ? *r : all, erase != FALSE);
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, LPCRECT r) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  if (!r) {
    w->hasUpdate = false;
    w->eraseNeeded = false;
    w->update = {0, 0, 0, 0};
    return TRUE;
  }
  if (!w->hasUpdate) return TRUE;
  RECT& u = w->update;
  // What remains of the rectangle around the update region: the part r leaves when it
  // spans one side entirely.
  if (r->left <= u.left && r->right >= u.right) {
    if (r->top <= u.top && r->bottom >= u.bottom) u = {0, 0, 0, 0};
    else if (r->top <= u.top && r->bottom > u.top) u.top = r->bottom;
    else if (r->bottom >= u.bottom && r->top < u.bottom) u.bottom = r->top;
  } else if (r->top <= u.top && r->bottom >= u.bottom) {
    if (r->left <= u.left && r->right > u.left) u.left = r->right;
    else if (r->right >= u.right && r->left < u.right) u.right = r->left;
  }
  if (Empty(u)) {
    w->hasUpdate = false;
    w->eraseNeeded = false;
  }
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT r, BOOL erase) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  if (r) *r = w->hasUpdate ? w->update : RECT{0, 0, 0, 0};
  if (w->hasUpdate && erase && w->eraseNeeded) {
    HDC hdc = GetDC(hwnd);
    if (hdc) {
      w->eraseNeeded = Send(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) == 0;
      ReleaseDC(hwnd, hdc);
    }
  }
  return w->hasUpdate;
}

BOOL UpdateWindow(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  if (w->frameDirty) DrawFrameNow(w);
  if ((w = Find(hwnd)) && w->hasUpdate && Visible(w)) Send(w, WM_PAINT, 0, 0);
  if ((w = Find(hwnd)) && w->hasUpdate && !w->inPaint) ValidateRect(hwnd, nullptr);
  return TRUE;
}

BOOL RedrawWindow(HWND hwnd, LPCRECT r, HRGN rgn, UINT flags) {
  Window* w = hwnd ? Find(hwnd) : Desktop();
  if (!w) return FALSE;
  if (flags & RDW_INVALIDATE) {
    if (rgn) InvalidateRgn(w->hwnd, rgn, (flags & RDW_ERASE) != 0);
    else InvalidateRect(w->hwnd, r, (flags & RDW_ERASE) != 0);
    if (flags & RDW_FRAME) w->frameDirty = true;
  }
  if (flags & RDW_VALIDATE) {
    if (rgn) ValidateRgn(w->hwnd, rgn);
    else ValidateRect(w->hwnd, r);
  }
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) UpdateWindow(w->hwnd);
  return TRUE;
}

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
  Window* w = Find(hwnd);
  if (!w || !ps) return nullptr;
  *ps = PAINTSTRUCT{};
  if (w->frameDirty) {
    DrawFrameNow(w);
    if (!(w = Find(hwnd))) return nullptr;
  }
  HideCaret(hwnd);
  bool erase = w->eraseNeeded;
  ps->rcPaint = w->hasUpdate ? w->update : RECT{0, 0, 0, 0};
  w->hasUpdate = false;
  w->eraseNeeded = false;
  w->update = {0, 0, 0, 0};
  w->inPaint = true;
  HDC hdc = WinPaintDC(w, ps->rcPaint);
  ps->hdc = hdc;
  if (erase && hdc) {
    ps->fErase = Send(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) == 0;
  } else {
    ps->fErase = erase;
  }
  return hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  Window* w = Find(hwnd);
  if (ps && ps->hdc) ReleaseDC(hwnd, ps->hdc);
  if (w) w->inPaint = false;
  ShowCaret(hwnd);
  return TRUE;
}

// Scrolls the client area by repainting it: the area (or the whole client) is invalidated
// and, when the whole client scrolls, the children move with it.
BOOL ScrollWindow(HWND hwnd, int dx, int dy, LPCRECT scroll, LPCRECT clip) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  if (!scroll) {
    std::vector<HWND> kids;
    for (Window* c : w->children) kids.push_back(c->hwnd);
    for (HWND k : kids) {
      RECT r;
      Window* c = Find(k);
      if (!c) continue;
      r = c->rect;
      SetWindowPos(k, nullptr, r.left + dx, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  RECT area;
  if (scroll) area = *scroll;
  else GetClientRect(hwnd, &area);
  if (clip) area = Intersect(area, *clip);
  InvalidateRect(hwnd, &area, TRUE);
  return TRUE;
}
