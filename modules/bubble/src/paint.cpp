// Drawing a bubble.
//
// The bubble is drawn into a memory bitmap of its client size that first receives a copy
// of what the screen shows beneath the bubble, and is then copied to the window in one
// piece, so that only the shape covers what lies beneath:
//
//   - the pointer: a triangle from the corner at the point (top left when the bubble lies
//     right of and below the point) to the body's far side at half height and to the
//     body's near edge at half width;
//   - the shadow: body and pointer moved 3 left and 3 down, masked with an 8 x 8
//     checkerboard, so that every other pixel beneath turns black;
//   - body and pointer in the bubble colour with a black outline (an ellipse's pointer
//     has a 2-pixel outline and is painted once more without one, joining the body);
//   - the text, word-wrapped and centred in the shape's text rectangle.
#include "bubble.h"

namespace bubble {

namespace {

// Deletes a drawing object at the end of its scope.
template <typename H>
struct Owned {
  H h;
  explicit Owned(H object) : h(object) {}
  ~Owned() {
    if (h) DeleteObject(h);
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
};

// Selects an object into a DC for the scope, then the previous one back.
template <typename H>
struct Selected {
  HDC dc;
  H old;
  Selected(HDC d, H object) : dc(d), old(SelectObject(d, object)) {}
  ~Selected() {
    if (old) SelectObject(dc, old);
  }
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;
};

HBITMAP Checkerboard() {
  // 8 x 8 pixels, rows alternately 0x55 and 0xAA, each row padded to a word.
  static const BYTE kRows[16] = {0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0};
  return CreateBitmap(8, 8, 1, 1, kRows);
}

void Offset(POINT* pts, int n, int dx, int dy) {
  for (int i = 0; i < n; ++i) {
    pts[i].x += dx;
    pts[i].y += dy;
  }
}

void DrawShape(HDC dc, const BubbleOwner& rec, const RECT& body, POINT* pointer, HBRUSH shadow) {
  Owned fill(CreateSolidBrush(rec.bubbleColor));
  HBRUSH fillBrush = fill.h;
  if (rec.shape == BUBBLE_RECTANGLE || rec.shape == BUBBLE_ROUNDRECT) {
    Owned region(rec.shape == BUBBLE_RECTANGLE
                     ? CreateRectRgn(body.left, body.top, body.right, body.bottom)
                     : CreateRoundRectRgn(body.left, body.top, body.right, body.bottom, (body.right - body.left) / 4,
                                          (body.bottom - body.top) / 4));
    Owned triangle(CreatePolygonRgn(pointer, 3, ALTERNATE));
    HRGN rgn = region.h;
    CombineRgn(rgn, rgn, triangle.h, RGN_OR);
    OffsetRgn(rgn, -kShadow, kShadow);
    int oldRop = SetROP2(dc, R2_MASKPEN);
    FillRgn(dc, rgn, shadow);
    SetROP2(dc, oldRop);
    OffsetRgn(rgn, kShadow, -kShadow);
    FillRgn(dc, rgn, fillBrush);
    FrameRgn(dc, rgn, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), 1, 1);
    return;
  }
  // The ellipse: its shadow first, without an outline.
  {
    Selected pen(dc, reinterpret_cast<HPEN>(GetStockObject(NULL_PEN)));
    Selected brush(dc, shadow);
    int oldRop = SetROP2(dc, R2_MASKPEN);
    Ellipse(dc, body.left - kShadow, body.top + kShadow, body.right - kShadow, body.bottom + kShadow);
    POINT moved[3] = {pointer[0], pointer[1], pointer[2]};
    Offset(moved, 3, -kShadow, kShadow);
    Polygon(dc, moved, 3);
    SetROP2(dc, oldRop);
  }
  Owned thick(CreatePen(PS_SOLID, 2, RGB(0, 0, 0)));
  Owned thin(CreatePen(PS_SOLID, 1, RGB(0, 0, 0)));
  Selected brush(dc, fillBrush);
  {
    Selected pen(dc, thick.h);
    Polygon(dc, pointer, 3);
  }
  {
    Selected pen(dc, thin.h);
    Ellipse(dc, body.left, body.top, body.right, body.bottom);
  }
  Selected pen(dc, reinterpret_cast<HPEN>(GetStockObject(NULL_PEN)));
  Polygon(dc, pointer, 3);
}

}  // namespace

void DrawBubble(const BubbleOwner& rec, HWND hwnd, HDC dc, LPCSTR text) {
  RECT client;
  GetClientRect(hwnd, &client);
  const int w = client.right - client.left, h = client.bottom - client.top;
  if (w <= 0 || h <= 0) return;
  HDC mem = CreateCompatibleDC(dc);
  if (mem == nullptr) return;
  {
    Owned bitmap(CreateCompatibleBitmap(dc, w, h));
    if (bitmap.h == nullptr) {
      DeleteDC(mem);
      return;
    }
    Selected image(mem, bitmap.h);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    if (HDC screen = GetDC(nullptr)) {
      BitBlt(mem, 0, 0, w, h, screen, origin.x, origin.y, SRCCOPY);
      ReleaseDC(nullptr, screen);
    }
    const bool known = rec.shape == BUBBLE_RECTANGLE || rec.shape == BUBBLE_ROUNDRECT || rec.shape == BUBBLE_ELLIPSE;
    if (known) {
      const WORD flags = rec.placement;
      RECT body = BodyRect(w, h, flags);
      POINT pointer[3] = {
          {(flags & BUBBLE_LEFT) ? client.right : client.left + kShadow,
           (flags & BUBBLE_ABOVE) ? client.bottom - kShadow : client.top},
          {(flags & BUBBLE_LEFT) ? body.left : body.right, client.top + h / 2},
          {w / 2, (flags & BUBBLE_ABOVE) ? body.top + 2 : body.bottom - 2},
      };
      Owned pattern(Checkerboard());
      Owned shadow(CreatePatternBrush(pattern.h));
      DrawShape(mem, rec, body, pointer, shadow.h);

      RECT room = TextRect(body, w, h, rec.shape);
      HFONT oldFont = rec.font ? SelectObject(mem, rec.font) : nullptr;
      RECT measured = room;
      DrawText(mem, text, -1, &measured, DT_CALCRECT | DT_WORDBREAK | DT_CENTER | DT_NOPREFIX);
      OffsetRect(&room, 0, ((room.bottom - room.top) - (measured.bottom - measured.top)) / 2);
      SetTextColor(mem, rec.textColor);
      int oldMode = SetBkMode(mem, TRANSPARENT);
      DrawText(mem, text, -1, &room, DT_WORDBREAK | DT_CENTER | DT_NOCLIP | DT_NOPREFIX);
      SetBkMode(mem, oldMode);
      if (oldFont) SelectObject(mem, oldFont);
    }
    BitBlt(dc, 0, 0, w, h, mem, 0, 0, SRCCOPY);
  }
  DeleteDC(mem);
}

}  // namespace bubble
