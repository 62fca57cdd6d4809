// Fonts, text metrics, text output and DrawText layout.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gdi_test_util.h"

namespace {

HFONT Font(int height, const char* face, int weight = FW_NORMAL, BYTE pitchAndFamily = 0) {
  return CreateFont(height, 0, 0, 0, weight, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                    DEFAULT_QUALITY, pitchAndFamily, face);
}

int Width(HDC dc, const char* text) { return LOWORD(GetTextExtent(dc, text, static_cast<int>(std::strlen(text)))); }

// A canvas with its own font selected, given up and deleted with the canvas.
class TextCanvas : public Canvas {
 public:
  TextCanvas(int width, int height, int fontHeight, const char* face) : Canvas(width, height) {
    font_ = Font(fontHeight, face);
    SelectObject(dc(), font_);
  }
  ~TextCanvas() {
    SelectObject(dc(), reinterpret_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
    DeleteObject(font_);
  }
  TEXTMETRIC Metrics() const {
    TEXTMETRIC tm;
    GetTextMetrics(dc(), &tm);
    return tm;
  }

 private:
  HFONT font_;
};

TEST(GdiText, MetricsAreConsistent) {
  Canvas c(4, 4);
  HDC dc = c.dc();
  TEXTMETRIC tm;
  // The default font is the system font: a 16-pixel cell, bold.
  ASSERT_TRUE(GetTextMetrics(dc, &tm));
  EXPECT_EQ(tm.tmHeight, 16);
  EXPECT_EQ(tm.tmAveCharWidth, 8);
  EXPECT_EQ(tm.tmWeight, FW_BOLD);
  HFONT arial = Font(-10, "Arial");
  HFONT old = SelectObject(dc, arial);
  ASSERT_TRUE(GetTextMetrics(dc, &tm));
  EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
  EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 10);  // negative height = character height
  EXPECT_GT(tm.tmAveCharWidth, 0);
  EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth);
  EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_FIXED_PITCH);  // set means variable pitch

  // A text's extent is the sum of its characters' widths.
  const char* text = "Post office \xE4\xF6";
  int widths[256];
  ASSERT_TRUE(GetCharWidth(dc, 0, 255, widths));
  int sum = 0;
  for (const char* p = text; *p; ++p) sum += widths[static_cast<unsigned char>(*p)];
  DWORD extent = GetTextExtent(dc, text, static_cast<int>(std::strlen(text)));
  EXPECT_EQ(LOWORD(extent), sum);
  EXPECT_EQ(HIWORD(extent), tm.tmHeight);
  SIZE size;
  ASSERT_TRUE(GetTextExtentPoint(dc, "ab", 2, &size));
  EXPECT_EQ(size.cx, widths['a'] + widths['b']);
  EXPECT_LT(Width(dc, "iiii"), Width(dc, "WWWW"));

  // A positive height is the cell height.
  HFONT cell = Font(20, "Arial", FW_BOLD, FF_SWISS);
  SelectObject(dc, cell);
  GetTextMetrics(dc, &tm);
  EXPECT_NEAR(tm.tmHeight, 20, 1);
  char face[LF_FACESIZE];
  EXPECT_EQ(GetTextFace(dc, sizeof face, face), 5);
  EXPECT_STREQ(face, "Arial");
  SelectObject(dc, old);
  DeleteObject(arial);
  DeleteObject(cell);
}

TEST(GdiText, FacesMapToThreeFamilies) {
  Canvas c(4, 4);
  HDC dc = c.dc();
  const char* sample = "Brisle View 1.0";
  auto widthIn = [&](HFONT f) {
    HFONT old = SelectObject(dc, f);
    int w = Width(dc, sample);
    SelectObject(dc, old);
    DeleteObject(f);
    return w;
  };
  int arial = widthIn(Font(-13, "Arial"));
  EXPECT_EQ(widthIn(Font(-13, "Helv")), arial);
  EXPECT_EQ(widthIn(Font(-13, "MS Sans Serif")), arial);
  EXPECT_NE(widthIn(Font(-13, "Times New Roman")), arial);
  // An unknown face goes by its family: roman is the serif face.
  EXPECT_EQ(widthIn(Font(-13, "\x95\x57\x8F\x80", FW_NORMAL, FF_ROMAN)), widthIn(Font(-13, "Tms Rmn")));
  HFONT courier = Font(-13, "Courier");
  SelectObject(dc, courier);
  EXPECT_EQ(Width(dc, "iiii"), Width(dc, "WWWW"));
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  EXPECT_FALSE(tm.tmPitchAndFamily & TMPF_FIXED_PITCH);
  SelectObject(dc, reinterpret_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
  DeleteObject(courier);
}

TEST(GdiText, TextOutCoversItsExtentAndAlignment) {
  TextCanvas c(120, 40, -13, "Arial");
  HDC dc = c.dc();
  TEXTMETRIC tm = c.Metrics();
  const char* text = "Mail";
  int w = Width(dc, text);
  // An opaque background fills exactly the text's cell.
  SetBkColor(dc, RGB(255, 0, 0));
  TextOut(dc, 5, 3, text, 4);
  RECT box = c.InkBox();
  EXPECT_EQ(box.left, 5);
  EXPECT_EQ(box.top, 3);
  EXPECT_EQ(box.right, 5 + w);
  EXPECT_EQ(box.bottom, 3 + tm.tmHeight);
  EXPECT_EQ(c.At(5, 3), RGB(255, 0, 0));

  // Transparent, right aligned at the bottom: the ink ends left of x and above y.
  TextCanvas d(120, 40, -13, "Arial");
  SetBkMode(d.dc(), TRANSPARENT);
  SetTextAlign(d.dc(), TA_RIGHT | TA_BOTTOM);
  TextOut(d.dc(), 100, 30, text, 4);
  RECT ink = d.InkBox();
  EXPECT_LE(ink.right, 101);
  EXPECT_GE(ink.left, 100 - w - 1);
  EXPECT_LE(ink.bottom, 30);
  EXPECT_GE(ink.top, 30 - tm.tmHeight);
  EXPECT_GT(d.Ink(), 10);

  // ETO_OPAQUE | ETO_CLIPPED: the rectangle is filled and nothing passes it.
  TextCanvas e(120, 40, -13, "Arial");
  SetBkColor(e.dc(), RGB(192, 192, 192));
  RECT r{10, 10, 30, 20};
  ExtTextOut(e.dc(), 12, 8, ETO_OPAQUE | ETO_CLIPPED, &r, "Mailbox", 7, nullptr);
  RECT got = e.InkBox();
  EXPECT_TRUE(EqualRect(&got, &r));
}

TEST(GdiText, DrawTextLayout) {
  TextCanvas c(200, 100, -10, "Arial");
  HDC dc = c.dc();
  int lineHeight = c.Metrics().tmHeight;

  struct Case {
    const char* text;
    UINT format;
    const char* fitsIn;  // the rectangle is this text's width + 1 (nullptr: 200 pixels)
    const char* widest;  // the widest line
    int lines;
  } cases[] = {
      {"&File", DT_SINGLELINE, nullptr, "File", 1},
      {"&File", DT_SINGLELINE | DT_NOPREFIX, nullptr, "&File", 1},
      {"Save && Exit", DT_SINGLELINE, nullptr, "Save & Exit", 1},
      {"one\ntwo lines", 0, nullptr, "two lines", 2},
      {"one\r\ntwo", DT_SINGLELINE | DT_WORDBREAK, "one", "one\r\ntwo", 1},
      {"wwwww ab cd", DT_WORDBREAK, "wwwww", "wwwww", 2},
      {"ab cd wwwww", DT_WORDBREAK, "ab", "wwwww", 3},  // a long word keeps its own line
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    int width = k.fitsIn ? Width(dc, k.fitsIn) + 1 : 200;
    RECT r{10, 5, 10 + width, 95};
    int h = DrawText(dc, k.text, -1, &r, k.format | DT_CALCRECT);
    EXPECT_EQ(h, k.lines * lineHeight);
    EXPECT_EQ(r.bottom, 5 + k.lines * lineHeight);
    EXPECT_EQ(r.right, 10 + Width(dc, k.widest));
  }

  // Centred both ways on a single line: equal room on either side (within a pixel).
  RECT box{0, 0, 200, 100};
  SetBkColor(dc, RGB(0, 0, 255));
  DrawText(dc, "Status", -1, &box, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
  RECT ink = c.InkBox();
  int w = Width(dc, "Status");
  EXPECT_EQ(ink.left, (200 - w) / 2);
  EXPECT_EQ(ink.right, ink.left + w);
  EXPECT_EQ(ink.top, (100 - lineHeight) / 2);
  EXPECT_EQ(ink.bottom, ink.top + lineHeight);

  // Right aligned and clipped to the rectangle.
  TextCanvas d(100, 20, -10, "Arial");
  SetBkColor(d.dc(), RGB(0, 0, 255));
  RECT narrow{10, 0, 40, 20};
  DrawText(d.dc(), "a rather long text", -1, &narrow, DT_SINGLELINE | DT_RIGHT);
  ink = d.InkBox();
  EXPECT_EQ(ink.left, 10);
  EXPECT_EQ(ink.right, 40);
}

TEST(GdiText, PositionsTabsAndSpacing) {
  TextCanvas c(200, 30, -10, "Arial");
  HDC dc = c.dc();
  TEXTMETRIC tm = c.Metrics();
  // TA_UPDATECP: text goes to the current position and moves it on.
  SetTextAlign(dc, TA_UPDATECP);
  MoveToEx(dc, 5, 0, nullptr);
  TextOut(dc, 100, 100, "ab", 2);
  POINT pos;
  GetCurrentPositionEx(dc, &pos);
  EXPECT_EQ(pos.x, 5 + Width(dc, "ab"));
  EXPECT_EQ(pos.y, 0);
  SetTextAlign(dc, TA_LEFT | TA_TOP);

  // Explicit advances place each character; the opaque cell follows them.
  TextCanvas d(200, 30, -10, "Arial");
  SetBkColor(d.dc(), RGB(0, 255, 0));
  const int dx[3] = {20, 20, 20};
  ExtTextOut(d.dc(), 0, 0, 0, nullptr, "iii", 3, dx);
  EXPECT_EQ(d.InkBox().right, 60);

  // Tabs expand to multiples of eight average character widths.
  RECT r{0, 0, 200, 30};
  DrawText(dc, "a\tb", -1, &r, DT_SINGLELINE | DT_EXPANDTABS | DT_CALCRECT);
  EXPECT_EQ(r.right, 8 * tm.tmAveCharWidth + Width(dc, "b"));

  // A mnemonic is underlined: more ink than the same text without the prefix.
  TextCanvas plain(100, 20, -10, "Arial"), marked(100, 20, -10, "Arial");
  SetBkMode(plain.dc(), TRANSPARENT);
  SetBkMode(marked.dc(), TRANSPARENT);
  RECT t{0, 0, 100, 20};
  DrawText(plain.dc(), "File", -1, &t, DT_SINGLELINE);
  DrawText(marked.dc(), "&File", -1, &t, DT_SINGLELINE);
  EXPECT_GT(marked.Ink(), plain.Ink());
  EXPECT_EQ(marked.InkBox().left, plain.InkBox().left);
}

TEST(GdiText, ExtentsFollowTheMappingMode) {
  TextCanvas c(4, 4, -20, "Arial");
  HDC dc = c.dc();
  int pixels = Width(dc, "Node label");
  // Half size: a logical font height of -20 is 10 pixels, and extents come back in
  // logical units, so they stay about the same.
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 100, 100, nullptr);
  SetViewportExtEx(dc, 50, 50, nullptr);
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  EXPECT_NEAR(tm.tmHeight - tm.tmInternalLeading, 20, 2);
  EXPECT_NEAR(Width(dc, "Node label"), pixels, pixels / 10 + 2);
}

}  // namespace
