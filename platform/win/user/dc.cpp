// Device contexts of windows on the screen image, system colour brushes, text extents in
// the system font, the caret's pixels and the screen as a PNG.
//
// A window's DC draws only where the window can be seen: inside its parents' client
// areas, outside the top-level windows (and, with WS_CLIPSIBLINGS, the siblings) above
// it, and outside its visible children when it has WS_CLIPCHILDREN.
#include <algorithm>

#include "user/internal.h"
#include "user/menu_impl.h"
#include "win/gdi_host.h"
#include "win/harness.h"
#include "win/user_host.h"

namespace user {

namespace {

// Gives windows their DCs by working out a visible region in screen coordinates and passing it,
// with an origin, to the GDI host. GetDC, GetWindowDC and WinPaintDC share MakeDC, which enters
// the new DC in a list beside its window; ReleaseDC takes one entry out and ForgetDCs takes out
// those of one window. The same shared state holds a brush cache for the system colours, used for
// erasing and control colours, and one DC kept for measuring text.
struct LiveDC {
  HDC hdc;
  HWND hwnd;
};

// A cached brush is valid only while the brushColors entry of the same index equals the current
// system colour. The measuring DC stays null until text is first measured.
struct DCState {
  std::vector<LiveDC> live;
  HBRUSH brushes[COLOR_BTNHIGHLIGHT + 1] = {};
  COLORREF brushColors[COLOR_BTNHIGHLIGHT + 1] = {};
  HDC measure = nullptr;
};

DCState& D() {
  // Allocated once and not deleted, so the state outlives static destructors that may still
  // release a DC.
  static DCState* d = new DCState;
  return *d;
}

void Subtract(HRGN rgn, const RECT& r) {
  HRGN cut = CreateRectRgnIndirect(&r);
  CombineRgn(rgn, rgn, cut, RGN_DIFF);
  DeleteObject(cut);
}

void Intersect(HRGN rgn, const RECT& r) {
  HRGN keep = CreateRectRgnIndirect(&r);
  CombineRgn(rgn, rgn, keep, RGN_AND);
  DeleteObject(keep);
}

// Where w can draw on the screen: its client area or its whole window.
HRGN VisibleRegion(Window* w, bool client) {
  // A window that cannot be seen gets an empty region, not null, so its DC exists but draws
  // nothing.
  if (!Visible(w)) return CreateRectRgn(0, 0, 0, 0);
  RECT start = w == Desktop() ? w->rect : client ? ClientScreenRect(w) : ScreenRect(w);
  HRGN rgn = CreateRectRgnIndirect(&start);
  if (client && (w->style & WS_CLIPCHILDREN))
    for (Window* c : w->children)
      if (c->style & WS_VISIBLE) Subtract(rgn, ScreenRect(c));
  // Covering windows can lie above any ancestor, not just above w, so the clipping is repeated at
  // each level up to the root.
  for (Window* cur = w; cur->parent; cur = cur->parent) {
    Window* p = cur->parent;
    if (p != Desktop()) Intersect(rgn, ClientScreenRect(p));
    bool clipSiblings = p == Desktop() || (cur->style & WS_CLIPSIBLINGS);
    if (!clipSiblings) continue;
    for (Window* s : p->children) {
      // Children are listed from the top down, so only those before cur cover it: with A, B, C and
      // cur at B, just A is cut out.
      if (s == cur) break;
      if (s->style & WS_VISIBLE) Subtract(rgn, ScreenRect(s));
    }
  }
  return rgn;
}

HDC MakeDC(Window* w, bool client) {
  POINT o = w == Desktop() ? POINT{0, 0} : client ? ClientScreenOrigin(w) : ScreenOrigin(w);
  HRGN visible = VisibleRegion(w, client);
  HDC hdc = GdiCreateScreenDC(o.x, o.y, visible);
  // The region still belongs to this function after the DC is made, so it is deleted on success
  // and failure alike.
  DeleteObject(visible);
  if (!hdc) return nullptr;
  GdiSetDCOwner(hdc, w->hwnd);
  D().live.push_back(LiveDC{hdc, w->hwnd});
  return hdc;
}

HDC MeasureDC() {
  DCState& d = D();
  if (!d.measure) {
    d.measure = CreateCompatibleDC(nullptr);
    SelectObject(d.measure, GetStockObject(SYSTEM_FONT));
  }
  return d.measure;
}

}  // namespace

void GraphicsReady() { GdiSetSysColorSource(GetSysColor); }

int ScreenWidth() { return GdiScreenWidth(); }
int ScreenHeight() { return GdiScreenHeight(); }

HDC WinPaintDC(Window* w, const RECT& paint) {
  HDC hdc = MakeDC(w, true);
  // The paint rectangle is in client coordinates, which fits because the DC's origin is the client
  // corner.
  if (hdc) IntersectClipRect(hdc, paint.left, paint.top, paint.right, paint.bottom);
  return hdc;
}

void ForgetDCs(Window* w) {
  auto& live = D().live;
  for (auto it = live.begin(); it != live.end();) {
    if (it->hwnd == w->hwnd) {
      GdiReleaseDC(it->hdc);
      it = live.erase(it);
    } else {
      ++it;
    }
  }
}

HBRUSH BrushOf(HBRUSH brush) {
  uintptr_t v = reinterpret_cast<uintptr_t>(brush);
  // Small values are colour indices plus one, not handles: COLOR_WINDOW is 5, so 6 gives the brush
  // of index 5. Null falls through and stays null.
  if (v >= 1 && v <= COLOR_BTNHIGHLIGHT + 1) return GetSysColorBrush(static_cast<int>(v - 1));
  return brush;
}

LRESULT EraseBackground(Window* w, HDC hdc) {
  HBRUSH brush = BrushOf(w->cls->background);
  // Answering 0 tells the sender that the background has not been erased.
  if (!brush || !hdc) return 0;
  RECT r{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  if (w == Desktop()) r = w->rect;
  FillRect(hdc, &r, brush);
  DrawIconTitles(w, hdc);
  return 1;
}

LRESULT DefaultCtlColor(HDC hdc, UINT kind) {
  if (kind == CTLCOLOR_SCROLLBAR) {
    SetBkColor(hdc, GetSysColor(COLOR_WINDOW));
    SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
    // The brush belongs to the cache in GetSysColorBrush, so the receiver must not delete it.
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_SCROLLBAR));
  }
  SetBkColor(hdc, GetSysColor(COLOR_WINDOW));
  SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
  return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
}

SIZE SystemTextSize(const std::string& text) {
  std::string shown;
  for (size_t i = 0; i < text.size(); ++i) {
    // The marker is dropped and the character after it kept: "&File" measures as "File" and "A&&B"
    // as "A&B". An ampersand at the very end is measured as itself.
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    shown += text[i];
  }
  SIZE s{0, 0};
  GetTextExtentPoint(MeasureDC(), shown.c_str(), static_cast<int>(shown.size()), &s);
  // Empty text still needs the height of a line, so it is taken from the font.
  if (shown.empty()) {
    TEXTMETRIC tm;
    GetTextMetrics(MeasureDC(), &tm);
    s.cy = tm.tmHeight;
  }
  return s;
}

void DrawCaret(HWND hwnd, POINT pos, SIZE size, bool) {
  HDC hdc = GetDC(hwnd);
  if (!hdc) return;
  // Inverting twice restores the pixels, so the same call shows and hides the caret; both calls
  // must use the same position and size.
  PatBlt(hdc, pos.x, pos.y, size.cx, size.cy, DSTINVERT);
  ReleaseDC(hwnd, hdc);
}

}  // namespace user

using namespace user;

HDC GetDC(HWND hwnd) {
  Window* w = hwnd ? Find(hwnd) : Desktop();
  return w ? MakeDC(w, true) : nullptr;
}

HDC GetWindowDC(HWND hwnd) {
  Window* w = hwnd ? Find(hwnd) : Desktop();
  return w ? MakeDC(w, false) : nullptr;
}

int ReleaseDC(HWND, HDC hdc) {
  auto& live = D().live;
  auto it = std::find_if(live.begin(), live.end(), [hdc](const LiveDC& d) { return d.hdc == hdc; });
  // A DC that is not in the list, such as one already released, answers 0 and is not passed to
  // GDI.
  if (it == live.end()) return 0;
  live.erase(it);
  GdiReleaseDC(hdc);
  return 1;
}

BOOL InvalidateRgn(HWND hwnd, HRGN rgn, BOOL erase) {
  if (!rgn) return InvalidateRect(hwnd, nullptr, erase);
  RECT box;
  // An empty region ends here. Otherwise the bounding box is invalidated, which for an L-shaped
  // region covers more than the region itself.
  if (GetRgnBox(rgn, &box) == NULLREGION) return TRUE;
  return InvalidateRect(hwnd, &box, erase);
}

BOOL ValidateRgn(HWND hwnd, HRGN rgn) {
  if (!rgn) return ValidateRect(hwnd, nullptr);
  RECT box;
  if (GetRgnBox(rgn, &box) == NULLREGION) return TRUE;
  return ValidateRect(hwnd, &box);
}

HBRUSH GetSysColorBrush(int index) {
  if (index < 0 || index > COLOR_BTNHIGHLIGHT) return nullptr;
  DCState& d = D();
  COLORREF c = GetSysColor(index);
  // Comparing colours here lets a changed scheme take effect on the next request, with no separate
  // step to clear the cache.
  if (!d.brushes[index] || d.brushColors[index] != c) {
    // The old brush may still be selected somewhere; it is left, not deleted.
    d.brushes[index] = CreateSolidBrush(c);
    d.brushColors[index] = c;
  }
  return d.brushes[index];
}

BOOL WinWriteScreenshot(const char* path) {
  UpdateWindow(nullptr);
  return GdiWriteScreenPng(path, nullptr);
}

COLORREF WinHarness::Pixel(HWND hwnd, int x, int y) {
  POINT p{x, y};
  if (hwnd) ClientToScreen(hwnd, &p);
  int stride = 0;
  const uint32_t* px = GdiScreenPixels(&stride);
  if (!px || p.x < 0 || p.y < 0 || p.x >= GdiScreenWidth() || p.y >= GdiScreenHeight()) return CLR_INVALID;
  // The stride counts pixels, not bytes, because px points to 32-bit values.
  uint32_t v = px[p.y * stride + p.x];
  // Red sits in bits 16 to 23 of the image but in the low byte of a COLORREF: 0xFF8000 becomes
  // RGB(255, 128, 0).
  return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}
