// Bitmaps from resources and bits, icons, brushes, stretching and curved shapes.
#include <gtest/gtest.h>

#include <cstring>

#include "gdi_test_util.h"
#include "win/gdi_host.h"
#include "win/module.h"

namespace {

// The nth character of a resource's key string "#.r" stands for the nth colour here: '#' is black,
// '.' white and 'r' red.
const COLORREF kPalette[] = {RGB(0, 0, 0), RGB(255, 255, 255), RGB(255, 0, 0)};
const char* const kColourRows[] = {"#.r", "r.#"};
const char* const kMonoRows[] = {"#..#", ".##."};
const WinBitmapResource kColour = {3, 2, "#.r", kPalette, kColourRows};
// The palette still contains red, but no row uses it. The bitmap must load as monochrome all the
// same, so the depth follows the pixels used and not the palette.
const WinBitmapResource kMono = {4, 2, "#.r", kPalette, kMonoRows};
const WinResourceEntry kResources[] = {
    {RT_BITMAP, MAKEINTRESOURCE(300), &kColour, sizeof kColour},
    {RT_BITMAP, "BTN_MONO", &kMono, sizeof kMono},
};
// The 2 is the length of kResources and must change with it.
const WinModuleDescriptor kProgram = {"GDIBMP", nullptr, 0, kResources, 2, nullptr, 0};

TEST(GdiBitmap, LoadBitmapFromResources) {
  // The module has to be registered before the loads below, which look up their resources through
  // it.
  WinSetProgramModule(&kProgram);
  HINSTANCE self = GetModuleHandle(nullptr);
  HBITMAP colour = LoadBitmap(self, MAKEINTRESOURCE(300));
  HBITMAP mono = LoadBitmap(self, "BTN_MONO");
  ASSERT_NE(colour, nullptr);
  ASSERT_NE(mono, nullptr);
  EXPECT_EQ(LoadBitmap(self, "MISSING"), nullptr);
  BITMAP bm;
  GetObject(colour, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 3);
  EXPECT_EQ(bm.bmHeight, 2);
  EXPECT_EQ(bm.bmBitsPixel, 24);
  GetObject(mono, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 1);  // only black and white: a monochrome bitmap
  // Four 1-bit pixels need one byte, but rows are padded to 16 bits, so each takes two.
  EXPECT_EQ(bm.bmWidthBytes, 2);

  HDC mem = CreateCompatibleDC(nullptr);
  HBITMAP old = SelectObject(mem, colour);
  EXPECT_EQ(GetPixel(mem, 2, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(mem, 1, 1), RGB(255, 255, 255));
  HDC other = CreateCompatibleDC(nullptr);
  EXPECT_EQ(SelectObject(other, colour), nullptr);  // a bitmap lives in one DC at a time
  DeleteDC(other);
  // Selecting the second bitmap also releases the first from this DC.
  SelectObject(mem, mono);
  BYTE bits[4] = {};
  EXPECT_EQ(GetBitmapBits(mono, sizeof bits, bits), 4);
  EXPECT_EQ(bits[0], 0x60);  // "#..#": white (1) bits in the middle
  // The second row starts at index 2, after one data byte and one padding byte. ".##." is 1001 in
  // the high four bits, hence 0x90.
  EXPECT_EQ(bits[2], 0x90);
  // Both bitmaps must be out of the DC before they are deleted.
  SelectObject(mem, old);
  DeleteDC(mem);
  EXPECT_TRUE(DeleteObject(colour));
  EXPECT_TRUE(DeleteObject(mono));
  EXPECT_FALSE(DeleteObject(mono));  // gone
}

TEST(GdiBitmap, BitsRoundTrip) {
  const BYTE colourBits[] = {1, 2, 3, 4, 5, 6};  // two B, G, R pixels: 6 bytes, already even
  HBITMAP b = CreateBitmap(2, 1, 1, 24, colourBits);
  HDC mem = CreateCompatibleDC(nullptr);
  HBITMAP old = SelectObject(mem, b);
  // Memory holds blue first, so the bytes 1, 2, 3 read back as red 3, green 2, blue 1.
  EXPECT_EQ(GetPixel(mem, 0, 0), RGB(3, 2, 1));
  EXPECT_EQ(GetPixel(mem, 1, 0), RGB(6, 5, 4));
  BYTE back[8] = {};
  // The result is the number of bytes copied, 6, and not the size of the buffer, 8.
  EXPECT_EQ(GetBitmapBits(b, sizeof back, back), 6);
  EXPECT_EQ(0, std::memcmp(back, colourBits, 6));
  SelectObject(mem, old);
  DeleteObject(b);
  DeleteDC(mem);
}

TEST(GdiBitmap, CompatibleBitmapsTakeTheDevicesKind) {
  HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  HDC printer = CreateDC("WINSPOOL", "Brisle Printer", nullptr, nullptr);
  HDC mem = CreateCompatibleDC(screen);
  struct Case {
    HDC dc;
    int bitsPixel;
  } cases[] = {{screen, 24}, {mem, 1}, {printer, 1}};  // a new memory DC holds a 1 x 1 monochrome bitmap
  for (const Case& k : cases) {
    HBITMAP b = CreateCompatibleBitmap(k.dc, 5, 3);
    BITMAP bm;
    ASSERT_EQ(GetObject(b, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmBitsPixel, k.bitsPixel);
    EXPECT_EQ(bm.bmWidth, 5);
    DeleteObject(b);
  }
  HBITMAP colour = CreateCompatibleBitmap(screen, 2, 2);
  HBITMAP old = SelectObject(mem, colour);
  // The same memory DC gave a 1-bit bitmap in the loop above. With a colour bitmap selected it
  // gives 24 bits, so the answer depends on what the DC holds at the time of the call.
  HBITMAP again = CreateCompatibleBitmap(mem, 2, 2);
  BITMAP bm;
  GetObject(again, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 24);
  SelectObject(mem, old);
  for (HBITMAP b : {colour, again}) DeleteObject(b);
  for (HDC dc : {mem, printer, screen}) DeleteDC(dc);
}

TEST(GdiBitmap, IconsAreTransparentAndInvert) {
  const COLORREF palette[] = {RGB(0, 0, 255)};
  // A space leaves the target alone and '~' inverts it; 'b' is looked up in the key string. Each
  // row must be as long as the width.
  const char* const rows[] = {" b~", "bbb"};
  WinIconResource res = {3, 2, "b", palette, rows};
  HICON icon = GdiCreateIcon(&res);
  ASSERT_NE(icon, nullptr);
  SIZE size;
  ASSERT_TRUE(GdiIconSize(icon, &size));
  EXPECT_EQ(size.cx, 3);
  Canvas c(5, 4);
  // The two target pixels under the space and the '~' get a colour other than white or black, so
  // that keeping and inverting give clearly different results. The icon is drawn at (1, 1), so its
  // columns 0 to 2 fall on x = 1 to 3.
  SetPixel(c.dc(), 1, 1, RGB(10, 20, 30));
  SetPixel(c.dc(), 3, 1, RGB(10, 20, 30));
  DrawIcon(c.dc(), 1, 1, icon);
  EXPECT_EQ(c.At(1, 1), RGB(10, 20, 30));   // transparent
  EXPECT_EQ(c.At(2, 1), RGB(0, 0, 255));
  // Each channel becomes 255 minus its value: 255 - 10, 255 - 20 and 255 - 30.
  EXPECT_EQ(c.At(3, 1), RGB(245, 235, 225));  // inverted
  EXPECT_EQ(c.At(1, 2), RGB(0, 0, 255));
  EXPECT_EQ(c.At(0, 0), RGB(255, 255, 255));
  // The first row has one character where the width asks for three, and the whole icon is refused.
  const char* const shortRows[] = {"b", "bbb"};
  WinIconResource broken = {3, 2, "b", palette, shortRows};
  EXPECT_EQ(GdiCreateIcon(&broken), nullptr);
  EXPECT_TRUE(GdiDestroyIcon(icon));
}

TEST(GdiBitmap, HatchBrushesFollowTheBackgroundMode) {
  Canvas c(8, 8);
  HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(0, 0, 0));
  RECT all{0, 0, 8, 8};
  SetBkColor(c.dc(), RGB(255, 0, 0));
  FillRect(c.dc(), &all, hatch);
  int black = 0, red = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      black += c.At(x, y) == RGB(0, 0, 0);
      red += c.At(x, y) == RGB(255, 0, 0);
    }
  // One full row and one full column of the 8 x 8 cell are drawn and share a pixel: 8 + 8 - 1 =
  // 15. The other 49 are gaps, painted in the background colour.
  EXPECT_EQ(black, 15);
  EXPECT_EQ(red, 49);
  Canvas t(8, 8);
  SetBkMode(t.dc(), TRANSPARENT);
  FillRect(t.dc(), &all, hatch);
  EXPECT_EQ(t.Ink(), 15);  // the gaps keep what was there
  DeleteObject(hatch);
}

TEST(GdiBitmap, StretchingAndMappedCopies) {
  Canvas src(2, 2);
  SetPixel(src.dc(), 0, 0, RGB(0, 0, 0));
  Canvas dst(8, 8);
  StretchBlt(dst.dc(), 0, 0, 4, 4, src.dc(), 0, 0, 2, 2, SRCCOPY);
  // One black source pixel grows to a 2 x 2 block, covering x and y from 0 to 1.
  EXPECT_EQ(dst.Ink(), 4);
  EXPECT_EQ(dst.At(1, 1), RGB(0, 0, 0));
  EXPECT_EQ(dst.At(2, 2), RGB(255, 255, 255));
  // Mirrored along x.
  Canvas m(4, 4);
  // With the start at 4 and a width of -4 the copy runs leftwards over x = 3 to 0, so source
  // column 0 ends up at x = 2 and 3.
  StretchBlt(m.dc(), 4, 0, -4, 4, src.dc(), 0, 0, 2, 2, SRCCOPY);
  EXPECT_EQ(m.At(3, 0), RGB(0, 0, 0));
  EXPECT_EQ(m.At(0, 0), RGB(255, 255, 255));
  // BitBlt into a DC that maps 1 logical unit to 2 pixels doubles the block.
  Canvas z(8, 8);
  // The mode comes before the extents, since the default mode ignores extents that are set.
  SetMapMode(z.dc(), MM_ANISOTROPIC);
  SetWindowExtEx(z.dc(), 1, 1, nullptr);
  SetViewportExtEx(z.dc(), 2, 2, nullptr);
  BitBlt(z.dc(), 1, 1, 2, 2, src.dc(), 0, 0, SRCCOPY);
  SetMapMode(z.dc(), MM_TEXT);
  EXPECT_EQ(z.Ink(), 4);
  // Logical (1, 1) is device (2, 2), and the single black source pixel covers device columns 2 and
  // 3. The right edge of the ink box is exclusive, hence 4.
  EXPECT_EQ(z.InkBox().left, 2);
  EXPECT_EQ(z.InkBox().right, 4);
}

TEST(GdiBitmap, EllipsesArcsAndPies) {
  Canvas c(21, 21);
  SelectObject(c.dc(), StockBrush(BLACK_BRUSH));
  Ellipse(c.dc(), 0, 0, 21, 21);
  RECT box = c.InkBox();
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.top, 0);
  EXPECT_EQ(box.right, 21);
  EXPECT_EQ(box.bottom, 21);
  EXPECT_EQ(c.At(0, 0), RGB(255, 255, 255));
  EXPECT_EQ(c.At(10, 10), RGB(0, 0, 0));

  // A pie from 3 o'clock counter-clockwise to 12 o'clock: the upper right quarter.
  Canvas p(21, 21);
  SelectObject(p.dc(), StockBrush(BLACK_BRUSH));
  // The last four arguments are two points that give directions from the centre: (20, 10) lies to
  // the right and (10, 0) straight up.
  Pie(p.dc(), 0, 0, 21, 21, 20, 10, 10, 0);
  EXPECT_EQ(p.At(15, 5), RGB(0, 0, 0));
  EXPECT_EQ(p.At(5, 5), RGB(255, 255, 255));
  EXPECT_EQ(p.At(15, 15), RGB(255, 255, 255));
  Canvas a(21, 21);
  Arc(a.dc(), 0, 0, 21, 21, 20, 10, 10, 0);
  EXPECT_EQ(a.At(15, 5), RGB(255, 255, 255));  // an arc fills nothing
  // A quarter of a circle with radius 10 is about 16 pixels long. The loose bounds accept
  // different ways of rounding the curve but catch a full circle or a filled shape.
  EXPECT_GT(a.Ink(), 10);
  EXPECT_LT(a.Ink(), 30);
  SelectObject(c.dc(), StockBrush(WHITE_BRUSH));
  SelectObject(p.dc(), StockBrush(WHITE_BRUSH));
}

}  // namespace
