// Sizing and placing a bubble.
//
// A bubble starts 80 x 60 pixels and grows by a quarter of its height at a time, keeping
// width : height at 4 : 3, until its text fits: the text, word-wrapped and centred in the
// text rectangle of the shape, must end above that rectangle's bottom, and the rectangle
// must be at least as wide as the text's widest word. It then lies beside the point on
// the side asked for, flipped to the other side at a screen edge it would pass.
#include <algorithm>

#include "bubble.h"
#include "win/memory.h"

namespace bubble {

RECT BodyRect(int w, int h, WORD placement) {
  RECT r{kShadow, 0, w, h - kShadow};
  if (placement & BUBBLE_LEFT) r.right -= w / 10;
  else r.left += w / 10;
  if (placement & BUBBLE_ABOVE) r.bottom -= h / 10;
  else r.top += h / 10;
  return r;
}

RECT TextRect(const RECT& body, int w, int h, WORD shape) {
  int div = 0;
  switch (shape) {
    case BUBBLE_RECTANGLE: div = 20; break;
    case BUBBLE_ROUNDRECT: div = 18; break;
    case BUBBLE_ELLIPSE: div = 10; break;
  }
  RECT r = body;
  if (div != 0) InflateRect(&r, -(w / div), -(h / div));
  return r;
}

namespace {

// The width of the text's widest blank-separated word.
int MinimumWidth(HDC dc, const char* text) {
  int widest = 0;
  for (const char* p = text; *p;) {
    while (*p == ' ') ++p;
    const char* start = p;
    while (*p && *p != ' ') ++p;
    if (p > start) {
      SIZE size{0, 0};
      GetTextExtentPoint(dc, start, static_cast<int>(p - start), &size);
      widest = std::max(widest, static_cast<int>(size.cx));
    }
  }
  return widest;
}

bool Fits(HDC dc, const char* text, int minWidth, int w, int h, WORD placement, WORD shape) {
  RECT room = TextRect(BodyRect(w, h, placement), w, h, shape);
  RECT measured = room;
  DrawText(dc, text, -1, &measured, DT_CALCRECT | DT_WORDBREAK | DT_CENTER | DT_NOPREFIX);
  return measured.bottom < room.bottom && room.right - room.left >= minWidth;
}

// One axis of the placement: a bubble that passes the screen's far edge goes to the
// point's near side (the flag set); one that then passes the near edge goes back.
void FitAxis(int point, int size, int limit, WORD flag, WORD* flags, LONG* lo, LONG* hi) {
  if (*hi > limit) {
    *flags |= flag;
    *lo = point - size;
    *hi = point;
  }
  if (*lo < 0) {
    *flags &= static_cast<WORD>(~flag);
    *lo = point;
    *hi = point + size;
  }
}

}  // namespace

int16_t BubbleLayout(BubbleOwner* rec, POINT pt) {
  HWND bubble = rec->bubble;
  const int length = GetWindowTextLength(bubble);
  HLOCAL copy = LocalAlloc(LMEM_FIXED, static_cast<UINT>(length + 1));
  if (copy == nullptr) return BUBBLE_NO_MEMORY;
  char* text = static_cast<char*>(LocalLock(copy));
  GetWindowText(bubble, text, length + 1);
  HDC dc = GetDC(bubble);
  if (dc == nullptr) {
    LocalUnlock(copy);
    LocalFree(copy);
    return BUBBLE_NO_DC;
  }
  HFONT oldFont = rec->font ? SelectObject(dc, rec->font) : nullptr;
  const int minWidth = MinimumWidth(dc, text);
  const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
  int h = kStartHeight, w = h * 4 / 3;
  // A text that never fits (a word wider than the screen) stops the growth at the
  // largest bubble the screen holds.
  while (!Fits(dc, text, minWidth, w, h, rec->placement, rec->shape)) {
    const int nextH = h * 5 / 4, nextW = nextH * 4 / 3;
    if (nextH > screenH || nextW > screenW) break;
    h = nextH;
    w = nextW;
  }
  if (oldFont) SelectObject(dc, oldFont);
  ReleaseDC(bubble, dc);
  LocalUnlock(copy);
  LocalFree(copy);

  WORD flags = rec->placement;
  RECT r;
  r.left = (flags & BUBBLE_LEFT) ? pt.x - w : pt.x;
  r.right = (flags & BUBBLE_LEFT) ? pt.x : pt.x + w;
  r.top = (flags & BUBBLE_ABOVE) ? pt.y - h : pt.y;
  r.bottom = (flags & BUBBLE_ABOVE) ? pt.y : pt.y + h;
  r.right = r.left + (h * 8 + 3) / 6;  // h * 4 / 3 to the nearest pixel
  FitAxis(pt.x, w, screenW, BUBBLE_LEFT, &flags, &r.left, &r.right);
  FitAxis(pt.y, h, screenH, BUBBLE_ABOVE, &flags, &r.top, &r.bottom);
  rec->placement = flags;
  SetWindowPos(bubble, HWND_TOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOACTIVATE);
  return BUBBLE_DONE;
}

}  // namespace bubble
