// Pixels of lines, rectangles, regions, raster operations, mapping modes and clipping.
#include <gtest/gtest.h>

#include "gdi_test_util.h"
#include "win/gdi_host.h"

namespace {

using Picture = std::vector<std::string>;

TEST(GdiRaster, RectangleOutlinesInsideItsBoxAndNullPenShrinksIt) {
  Canvas c(8, 6);
  HBRUSH gray = CreateSolidBrush(RGB(128, 128, 128));
  SelectObject(c.dc(), gray);
  // Right and bottom are exclusive, so the outline runs over columns 1 to 5 and rows 1 to 4. In
  // the picture '#' is black, '.' is white and '?' is another colour, here the gray fill.
  Rectangle(c.dc(), 1, 1, 6, 5);
  EXPECT_EQ(c.Picture(), (Picture{"........",
                                  ".#####..",
                                  ".#???#..",
                                  ".#???#..",
                                  ".#####..",
                                  "........"}));
  Canvas n(8, 6);
  SelectObject(n.dc(), StockPen(NULL_PEN));
  SelectObject(n.dc(), StockBrush(BLACK_BRUSH));
  Rectangle(n.dc(), 1, 1, 6, 5);
  // Without a pen the fill covers columns 1 to 4 and rows 1 to 3, one less on each axis than the
  // outlined box. The ink box has exclusive edges, hence 5 and 4.
  EXPECT_EQ(n.InkBox().right, 5);
  EXPECT_EQ(n.InkBox().bottom, 4);
  // The gray brush must leave the DC, or its deletion would be refused.
  SelectObject(c.dc(), StockBrush(WHITE_BRUSH));
  EXPECT_TRUE(DeleteObject(gray));
}

TEST(GdiRaster, LinesLeaveOutTheirLastPoint) {
  Canvas c(6, 6);
  MoveToEx(c.dc(), 0, 0, nullptr);
  LineTo(c.dc(), 4, 0);
  LineTo(c.dc(), 4, 3);
  MoveTo(c.dc(), 0, 2);
  // Paints (0, 2), (1, 3) and (2, 4), but not the end point (3, 5).
  LineTo(c.dc(), 3, 5);
  // The corner belongs to the second line, which starts there.
  EXPECT_EQ(c.Picture(), (Picture{"#####.",
                                  "....#.",
                                  "#...#.",
                                  ".#....",
                                  "..#...",
                                  "......"}));
  POINT pos;
  GetCurrentPositionEx(c.dc(), &pos);
  // The current position still moves to the end point, although that pixel was not painted. This
  // is what lets connected lines meet without a gap or a pixel drawn twice.
  EXPECT_EQ(pos.x, 3);
  EXPECT_EQ(pos.y, 5);
}

TEST(GdiRaster, XorDrawingTwiceRestoresThePixels) {
  Canvas c(12, 12);
  HBRUSH red = CreateSolidBrush(RGB(200, 10, 10));
  RECT area{2, 2, 9, 9};
  FillRect(c.dc(), &area, red);
  Picture before = c.Picture();
  RECT focus{1, 1, 11, 10};
  DrawFocusRect(c.dc(), &focus);
  EXPECT_NE(c.Picture(), before);
  EXPECT_EQ(c.At(1, 1), RGB(0, 0, 0));   // a dot of the frame, inverted from white
  EXPECT_EQ(c.At(2, 1), RGB(255, 255, 255));  // the gap between dots
  DrawFocusRect(c.dc(), &focus);
  EXPECT_EQ(c.Picture(), before);

  // This mode inverts what is there whatever the pen's colour, so drawing the same outline twice
  // cancels out.
  SetROP2(c.dc(), R2_NOT);
  SelectObject(c.dc(), StockBrush(NULL_BRUSH));
  Rectangle(c.dc(), 0, 0, 9, 9);
  EXPECT_EQ(c.At(0, 0), RGB(0, 0, 0));
  // The outline's right side is column 8, also the last column of the red square. Inverting (200,
  // 10, 10) gives (55, 245, 245).
  EXPECT_EQ(c.At(8, 5), RGB(55, 245, 245));  // the outline crosses the red square
  EXPECT_EQ(c.At(4, 4), RGB(200, 10, 10));   // a NULL brush leaves the inside
  Rectangle(c.dc(), 0, 0, 9, 9);
  EXPECT_EQ(c.Picture(), before);
  SetROP2(c.dc(), R2_COPYPEN);
  DeleteObject(red);
}

TEST(GdiRaster, RegionsCombineTestAndOffset) {
  HRGN a = CreateRectRgn(0, 0, 10, 10);
  HRGN b = CreateRectRgn(5, 5, 15, 15);
  // The destination must be an existing region; its empty content is replaced by each combination.
  HRGN r = CreateRectRgn(0, 0, 0, 0);
  // The out point mostly lies within the bounding box, so it tests the shape and not just the box.
  // For OR, (12, 2) is in the corner neither square covers; for XOR and DIFF, (7, 7) is in the
  // overlap that is taken away.
  struct Case {
    int mode;
    int type;
    RECT box;
    POINT in;
    POINT out;
  } cases[] = {
      {RGN_AND, SIMPLEREGION, {5, 5, 10, 10}, {7, 7}, {3, 3}},
      {RGN_OR, COMPLEXREGION, {0, 0, 15, 15}, {12, 12}, {12, 2}},
      {RGN_XOR, COMPLEXREGION, {0, 0, 15, 15}, {2, 2}, {7, 7}},
      {RGN_DIFF, COMPLEXREGION, {0, 0, 10, 10}, {2, 7}, {7, 7}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mode);
    EXPECT_EQ(CombineRgn(r, a, b, k.mode), k.type);
    RECT box;
    GetRgnBox(r, &box);
    EXPECT_TRUE(EqualRect(&box, &k.box));
    EXPECT_TRUE(PtInRegion(r, k.in.x, k.in.y));
    EXPECT_FALSE(PtInRegion(r, k.out.x, k.out.y));
  }
  EXPECT_EQ(CombineRgn(r, a, b, RGN_DIFF), COMPLEXREGION);
  // The region is the L shape left of a without b, which lies wholly inside a, so the intersection
  // keeps its shape.
  EXPECT_EQ(CombineRgn(r, r, a, RGN_AND), COMPLEXREGION);  // a destination that is also a source
  EXPECT_EQ(CombineRgn(r, r, r, RGN_DIFF), NULLREGION);

  // Right and bottom edges are outside; offsets move everything.
  EXPECT_TRUE(PtInRegion(a, 9, 9));
  EXPECT_FALSE(PtInRegion(a, 10, 9));
  OffsetRgn(a, 100, 50);
  EXPECT_TRUE(PtInRegion(a, 100, 50));
  // The far edges are exclusive, so the probe overlaps the moved region in the single pixel (100,
  // 50).
  RECT probe{95, 45, 101, 51};
  EXPECT_TRUE(RectInRegion(a, &probe));
  HRGN same = CreateRectRgn(100, 50, 110, 60);
  // Two separate handles compare equal because they cover the same area.
  EXPECT_TRUE(EqualRgn(a, same));
  for (HRGN h : {a, b, r, same}) DeleteObject(h);
}

TEST(GdiRaster, PolygonRegionFillModes) {
  // A five-pointed star drawn in one stroke: its centre is inside only when winding.
  POINT star[5] = {{50, 0}, {79, 90}, {2, 35}, {98, 35}, {21, 90}};
  HRGN winding = CreatePolygonRgn(star, 5, WINDING);
  HRGN alternate = CreatePolygonRgn(star, 5, ALTERNATE);
  // The outline goes round the centre twice. Winding counts that as inside, while alternate sees
  // an even number of crossings and treats it as a hole.
  EXPECT_TRUE(PtInRegion(winding, 50, 50));
  EXPECT_FALSE(PtInRegion(alternate, 50, 50));
  // The tip is enclosed only once, so even the alternate rule has it inside.
  EXPECT_TRUE(PtInRegion(alternate, 50, 10));
  EXPECT_FALSE(PtInRegion(winding, 5, 80));
  POINT triangle[3] = {{0, 0}, {10, 0}, {0, 10}};
  HRGN t = CreatePolygonRgn(triangle, 3, WINDING);
  RECT box;
  // Slanted sides cannot be described by one rectangle, so the region is complex.
  EXPECT_EQ(GetRgnBox(t, &box), COMPLEXREGION);
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.top, 0);
  EXPECT_LE(box.right, 10);
  EXPECT_TRUE(PtInRegion(t, 1, 1));
  EXPECT_FALSE(PtInRegion(t, 8, 8));
  for (HRGN h : {winding, alternate, t}) DeleteObject(h);
}

TEST(GdiRaster, PolygonFillStaysInsideItsOutline) {
  Canvas c(12, 10);
  POINT triangle[3] = {{1, 8}, {6, 1}, {11, 8}};
  HBRUSH gray = CreateSolidBrush(RGB(128, 128, 128));
  SelectObject(c.dc(), gray);
  Polygon(c.dc(), triangle, 3);
  SelectObject(c.dc(), StockBrush(WHITE_BRUSH));
  DeleteObject(gray);
  int filled = 0;
  for (const std::string& row : c.Picture()) {
    // The outline is drawn in black, so the first and last '#' of a row are its left and right
    // limits there.
    size_t first = row.find('#'), last = row.rfind('#');
    for (size_t x = 0; x < row.size(); ++x) {
      // The gray fill shows as '?', and each such pixel must lie strictly between the two limits.
      if (row[x] != '?') continue;
      ++filled;
      EXPECT_TRUE(first != std::string::npos && x > first && x < last) << row;
    }
  }
  // Without this the test would also pass if nothing had been filled.
  EXPECT_GT(filled, 10);
}

TEST(GdiRaster, FillAndFrameRegion) {
  Canvas c(8, 8);
  HRGN r = CreateRectRgn(1, 1, 7, 6);
  // The frame is drawn inside the region, which covers columns 1 to 6 and rows 1 to 5.
  FrameRgn(c.dc(), r, StockBrush(BLACK_BRUSH), 1, 1);
  EXPECT_EQ(c.Picture(), (Picture{"........",
                                  ".######.",
                                  ".#....#.",
                                  ".#....#.",
                                  ".#....#.",
                                  ".######.",
                                  "........",
                                  "........"}));
  // The whole region is inverted, so the black frame turns white and the white inside turns black.
  InvertRgn(c.dc(), r);
  EXPECT_EQ(c.At(3, 3), RGB(0, 0, 0));
  EXPECT_EQ(c.At(1, 1), RGB(255, 255, 255));
  HRGN e = CreateEllipticRgn(0, 0, 8, 8);
  Canvas d(8, 8);
  FillRgn(d.dc(), e, StockBrush(BLACK_BRUSH));
  EXPECT_EQ(d.At(0, 0), RGB(255, 255, 255));
  EXPECT_EQ(d.At(4, 4), RGB(0, 0, 0));
  // The ellipse touches the left and right edges of its box halfway down, while the corners stay
  // empty.
  EXPECT_EQ(d.At(0, 4), RGB(0, 0, 0));
  EXPECT_EQ(d.At(7, 4), RGB(0, 0, 0));
  DeleteObject(r);
  DeleteObject(e);
}

TEST(GdiRaster, BitBltRasterOperations) {
  // The red bytes 0xF0 and 0x3C contain all four pairings of source and target bits, so the
  // operations cannot be confused. In red, AND gives 0x30, OR 0xFC, XOR 0xCC, MERGEPAINT 0x3F and
  // SRCERASE 0xC0.
  const COLORREF kSrc = RGB(0xF0, 0x0F, 0x55), kDst = RGB(0x3C, 0xC3, 0xFF);
  auto op = [](DWORD rop, COLORREF s, COLORREF d) -> COLORREF {
    Canvas src(2, 2), dst(2, 2);
    SetPixel(src.dc(), 0, 0, s);
    SetPixel(dst.dc(), 1, 1, d);
    SetPixel(dst.dc(), 0, 0, d);
    // Only one pixel is copied; (1, 1) has the same starting colour and shows whether the
    // operation spills over.
    BitBlt(dst.dc(), 0, 0, 1, 1, src.dc(), 0, 0, rop);
    EXPECT_EQ(dst.At(1, 1), d);  // outside the block: untouched
    return dst.At(0, 0);
  };
  // Red is in the lowest byte of a COLORREF, so the value is taken apart from the bottom up.
  auto rgb = [](uint32_t v) { return RGB(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); };
  uint32_t s = kSrc, d = kDst;
  struct Case {
    DWORD rop;
    COLORREF expected;
  } cases[] = {
      {SRCCOPY, kSrc},
      {SRCAND, rgb(s & d)},
      {SRCPAINT, rgb(s | d)},
      {SRCINVERT, rgb(s ^ d)},
      {NOTSRCCOPY, rgb(~s & 0xFFFFFF)},
      {MERGEPAINT, rgb((~s | d) & 0xFFFFFF)},
      {SRCERASE, rgb(s & ~d & 0xFFFFFF)},
      {DSTINVERT, rgb(~d & 0xFFFFFF)},
      {BLACKNESS, RGB(0, 0, 0)},
      {WHITENESS, RGB(255, 255, 255)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.rop);
    EXPECT_EQ(op(k.rop, kSrc, kDst), k.expected);
  }
}

TEST(GdiRaster, MonochromeConversionsAndTransparentImage) {
  // A colour source becomes 1 (white) where it equals the source DC's background colour.
  Canvas colour(4, 1);
  SetPixel(colour.dc(), 0, 0, RGB(255, 0, 255));
  // The colour to match belongs to the source DC, so it is set there and not on the monochrome
  // target. Only pixel 0 has it; the white pixels beside it do not match and become 0.
  SetBkColor(colour.dc(), RGB(255, 0, 255));
  HDC mono = CreateCompatibleDC(nullptr);
  HBITMAP maskBits = CreateBitmap(4, 1, 1, 1, nullptr);
  HBITMAP old = SelectObject(mono, maskBits);
  BitBlt(mono, 0, 0, 4, 1, colour.dc(), 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(mono, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(mono, 1, 0), RGB(0, 0, 0));
  BITMAP bm;
  ASSERT_EQ(GetObject(maskBits, sizeof bm, &bm), static_cast<int>(sizeof bm));
  // Copying from a colour source does not change the depth of the target bitmap.
  EXPECT_EQ(bm.bmBitsPixel, 1);
  EXPECT_EQ(bm.bmWidth, 4);

  // A monochrome source takes the destination's text (0) and background (1) colours.
  Canvas dst(4, 1);
  SetTextColor(dst.dc(), RGB(0, 0, 200));
  SetBkColor(dst.dc(), RGB(0, 200, 0));
  BitBlt(dst.dc(), 0, 0, 4, 1, mono, 0, 0, SRCCOPY);
  // Pixel 0 was stored as 1 above and takes the background colour; pixel 1 was stored as 0 and
  // takes the text colour.
  EXPECT_EQ(dst.At(0, 0), RGB(0, 200, 0));
  EXPECT_EQ(dst.At(1, 0), RGB(0, 0, 200));

  // The mask-then-image pair: AND with the mask (white = keep), XOR the image.
  Canvas screen(2, 1), image(2, 1), mask(2, 1);
  SetPixel(screen.dc(), 0, 0, RGB(10, 20, 30));
  SetPixel(screen.dc(), 1, 0, RGB(10, 20, 30));
  SetPixel(mask.dc(), 1, 0, RGB(0, 0, 0));
  SetPixel(image.dc(), 0, 0, RGB(0, 0, 0));
  SetPixel(image.dc(), 1, 0, RGB(200, 0, 0));
  // The AND must come first. At pixel 1 it clears the screen to black, and the XOR then puts in
  // (200, 0, 0). In the other order the mask would wipe out the image. At pixel 0, white in the
  // mask and black in the image both leave the screen as it was.
  BitBlt(screen.dc(), 0, 0, 2, 1, mask.dc(), 0, 0, SRCAND);
  BitBlt(screen.dc(), 0, 0, 2, 1, image.dc(), 0, 0, SRCINVERT);
  EXPECT_EQ(screen.At(0, 0), RGB(10, 20, 30));
  EXPECT_EQ(screen.At(1, 0), RGB(200, 0, 0));
  // The mask must leave the memory DC before it is deleted.
  SelectObject(mono, old);
  DeleteObject(maskBits);
  DeleteDC(mono);
}

TEST(GdiRaster, CheckerboardPatternInMaskMode) {
  // The shadow of a bubble: a 0x55/0xAA pattern brush ANDed onto what is there.
  const WORD rows[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
  BYTE bits[16];
  for (int i = 0; i < 8; ++i) {
    // Each bitmap row takes 16 bits, but only the first 8 hold pixels: the pattern byte comes
    // first and a zero byte pads the row.
    bits[2 * i] = static_cast<BYTE>(rows[i]);
    bits[2 * i + 1] = 0;
  }
  HBITMAP pattern = CreateBitmap(8, 8, 1, 1, bits);
  HBRUSH brush = CreatePatternBrush(pattern);
  DeleteObject(pattern);  // the brush keeps its own copy
  Canvas c(8, 2);
  // Only the upper row turns blue, so the pattern is tested on a colour and on plain white.
  RECT row{0, 0, 8, 1};
  HBRUSH blue = CreateSolidBrush(RGB(100, 150, 200));
  FillRect(c.dc(), &row, blue);
  DeleteObject(blue);
  HRGN all = CreateRectRgn(0, 0, 8, 2);
  // In this mode the brush is ANDed with the target: its white pixels keep what is there and its
  // black pixels blacken it.
  SetROP2(c.dc(), R2_MASKPEN);
  FillRgn(c.dc(), all, brush);
  // 0x55: bit 7 (x = 0) is 0 -> text colour black -> AND gives black; x = 1 keeps.
  EXPECT_EQ(c.At(0, 0), RGB(0, 0, 0));
  EXPECT_EQ(c.At(1, 0), RGB(100, 150, 200));
  // The second row is 0xAA, whose top bit is 1, so the pattern is shifted by one: x = 0 keeps its
  // white and x = 1 turns black.
  EXPECT_EQ(c.At(0, 1), RGB(255, 255, 255));
  EXPECT_EQ(c.At(1, 1), RGB(0, 0, 0));
  DeleteObject(all);
  DeleteObject(brush);
}

TEST(GdiRaster, MappingModes) {
  Canvas c(4, 4);
  HDC dc = c.dc();
  // Zoom 75 %: window extent 100, viewport extent 75.
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 100, 100, nullptr);
  SetViewportExtEx(dc, 75, 75, nullptr);
  POINT p[2] = {{10, 33}, {-10, 2}};
  LPtoDP(dc, p, 2);
  EXPECT_EQ(p[0].x, 8);  // 7.5 rounds away from zero
  // 33 * 0.75 is 24.75, which rounds to 25.
  EXPECT_EQ(p[0].y, 25);
  EXPECT_EQ(p[1].x, -8);
  EXPECT_EQ(p[1].y, 2);
  DPtoLP(dc, p, 1);
  // Converting back does not restore the start: 8 / 0.75 is 10.67, which rounds to 11 and not the
  // original 10.
  EXPECT_EQ(p[0].x, 11);
  EXPECT_EQ(p[0].y, 33);

  // The printer's English units with y downwards: 0.01 inch = 3 pixels at 300 dpi.
  HDC printer = CreateDC("WINSPOOL", "Brisle Printer", nullptr, nullptr);
  ASSERT_NE(printer, nullptr);
  SetMapMode(printer, MM_LOENGLISH);
  SIZE vp;
  GetViewportExtEx(printer, &vp);
  EXPECT_EQ(vp.cx, 300);
  EXPECT_EQ(vp.cy, -300);
  SetMapMode(printer, MM_ANISOTROPIC);  // keeps the extents
  // Negating the negative vertical extent makes y grow downwards while the scale stays the same.
  SetViewportExtEx(printer, vp.cx, -vp.cy, nullptr);
  POINT q{100, 200};
  LPtoDP(printer, &q, 1);
  // At 3 pixels a unit, 100 and 200 become 300 and 600.
  EXPECT_EQ(q.x, 300);
  EXPECT_EQ(q.y, 600);
  DeleteDC(printer);

  // Isotropic: the longer axis of the viewport shrinks to keep units square.
  SetMapMode(dc, MM_ISOTROPIC);
  // The window extent comes first, because the viewport is adjusted to its proportions when it is
  // set. With a square window, 200 x 50 shrinks to 50 x 50.
  SetWindowExtEx(dc, 100, 100, nullptr);
  SetViewportExtEx(dc, 200, 50, nullptr);
  GetViewportExtEx(dc, &vp);
  EXPECT_EQ(vp.cx, 50);
  EXPECT_EQ(vp.cy, 50);

  // Extents are ignored in fixed modes; MM_TEXT resets them.
  SetMapMode(dc, MM_TEXT);
  SetViewportExtEx(dc, 7, 7, nullptr);
  GetViewportExtEx(dc, &vp);
  EXPECT_EQ(vp.cx, 1);
  DWORD old = SetWindowOrg(dc, 5, 6);
  // The previous origin comes back packed into one value, x in the low word and y in the high
  // word; (0, 0) gives 0.
  EXPECT_EQ(old, 0u);
  EXPECT_EQ(GetWindowOrg(dc), static_cast<DWORD>(MAKELONG(5, 6)));
}

TEST(GdiRaster, SaveAndRestoreState) {
  Canvas c(4, 4);
  HDC dc = c.dc();
  HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  int first = SaveDC(dc);
  EXPECT_EQ(first, 1);
  SelectObject(dc, red);
  SetMapMode(dc, MM_ANISOTROPIC);
  SetViewportOrgEx(dc, 2, 2, nullptr);
  SetBkMode(dc, TRANSPARENT);
  EXPECT_EQ(SaveDC(dc), 2);
  SetTextColor(dc, RGB(1, 2, 3));
  EXPECT_FALSE(DeleteObject(red));  // selected: refused
  // -1 undoes just the latest save. The text colour returns to black, but the mapping mode set
  // before that save stays.
  EXPECT_TRUE(RestoreDC(dc, -1));
  EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
  EXPECT_EQ(GetMapMode(dc), MM_ANISOTROPIC);
  // Going back to the first level also brings back the original pen, which is why red can be
  // deleted at the end.
  EXPECT_TRUE(RestoreDC(dc, first));
  EXPECT_EQ(GetMapMode(dc), MM_TEXT);
  EXPECT_EQ(GetBkMode(dc), OPAQUE);
  EXPECT_FALSE(RestoreDC(dc, 1));  // nothing saved any more
  EXPECT_TRUE(DeleteObject(red));
}

TEST(GdiRaster, ClippingLimitsDrawing) {
  Canvas c(10, 10);
  HDC dc = c.dc();
  EXPECT_EQ(IntersectClipRect(dc, 2, 2, 8, 8), SIMPLEREGION);
  // Cutting a hole out of the rectangle leaves a shape that one rectangle cannot describe, though
  // its bounding box is unchanged.
  EXPECT_EQ(ExcludeClipRect(dc, 4, 4, 6, 6), COMPLEXREGION);
  RECT box;
  EXPECT_EQ(GetClipBox(dc, &box), COMPLEXREGION);
  EXPECT_EQ(box.left, 2);
  EXPECT_EQ(box.right, 8);
  RECT all{0, 0, 10, 10};
  FillRect(dc, &all, StockBrush(BLACK_BRUSH));
  EXPECT_EQ(GetPixel(dc, 0, 0), CLR_INVALID);  // outside the clip
  // The clip is lifted before counting, because reading a pixel outside it gives no colour.
  SelectClipRgn(dc, nullptr);
  // The 6 x 6 clip area less its 2 x 2 hole leaves 32 black pixels.
  EXPECT_EQ(c.Ink(), 36 - 4);
  EXPECT_EQ(c.At(4, 4), RGB(255, 255, 255));
  EXPECT_EQ(c.At(0, 0), RGB(255, 255, 255));
}

TEST(GdiRaster, ScreenDCsDrawAtTheirOriginInsideTheirVisibleRegion) {
  GdiResetScreen(64, 48);
  EXPECT_EQ(GdiScreenWidth(), 64);
  RECT damage;
  // Resetting the screen does not count as damage.
  EXPECT_FALSE(GdiTakeScreenDamage(&damage));
  // The region is in screen coordinates, while the DC's own origin is screen (10, 5).
  HRGN visible = CreateRectRgn(10, 10, 30, 20);
  HDC dc = GdiCreateScreenDC(10, 5, visible);
  // The DC still clips to this area after the handle is gone, as the checks below show.
  DeleteObject(visible);
  RECT r{0, 0, 100, 100};
  FillRect(dc, &r, StockBrush(WHITE_BRUSH));
  RECT clip;
  GetClipBox(dc, &clip);
  // The clip box is given relative to the DC: 10 - 10 = 0, 10 - 5 = 5, 30 - 10 = 20 and 20 - 5 =
  // 15.
  EXPECT_EQ(clip.left, 0);
  EXPECT_EQ(clip.top, 5);
  EXPECT_EQ(clip.right, 20);
  EXPECT_EQ(clip.bottom, 15);
  EXPECT_TRUE(GdiTakeScreenDamage(&damage));
  // Damage is in screen coordinates and covers only the visible part, although the fill asked for
  // 100 x 100.
  EXPECT_EQ(damage.left, 10);
  EXPECT_EQ(damage.top, 10);
  EXPECT_EQ(damage.right, 30);
  EXPECT_EQ(damage.bottom, 20);
  int stride = 0;
  const uint32_t* px = GdiScreenPixels(&stride);
  // The stride counts pixels here, so a pixel is at y * stride + x. Row 9 and column 30 lie just
  // outside the region and stay black.
  EXPECT_EQ(px[10 * stride + 10] & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(px[9 * stride + 10] & 0xFFFFFF, 0u);
  EXPECT_EQ(px[10 * stride + 30] & 0xFFFFFF, 0u);
  // Copying from the screen (the bubble saves what lies beneath it).
  Canvas save(4, 4);
  // The source point (-2, 3) is screen (8, 8), left of the visible region. Saved pixel (0, 3) is
  // screen (8, 11), still black, and (3, 3) is screen (11, 11), inside the white fill. Reading
  // therefore reaches beyond the area that drawing is limited to.
  BitBlt(save.dc(), 0, 0, 4, 4, dc, -2, 3, SRCCOPY);
  EXPECT_EQ(save.At(0, 3), RGB(0, 0, 0));
  EXPECT_EQ(save.At(3, 3), RGB(255, 255, 255));
  GdiReleaseDC(dc);
}

}  // namespace
