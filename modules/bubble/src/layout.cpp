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
  if (r.right > screenW) {
    flags |= BUBBLE_LEFT;
    r.left = pt.x - w;
    r.right = pt.x;
  }
  if (r.left < 0) {
    flags &= ~BUBBLE_LEFT;
    r.left = pt.x;
    r.right = pt.x + w;
  }
  if (r.bottom > screenH) {
    flags |= BUBBLE_ABOVE;
    r.top = pt.y - h;
    r.bottom = pt.y;
  }
  if (r.top < 0) {
    flags &= ~BUBBLE_ABOVE;
    r.top = pt.y;
    r.bottom = pt.y + h;
  }
  rec->placement = flags;
  SetWindowPos(bubble, HWND_TOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOACTIVATE);
  return BUBBLE_DONE;
}

}  // namespace bubble
