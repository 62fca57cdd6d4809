// The map view: what it draws at each zoom, against the drawing rules of the window
// system applied by hand; the zoom steps and scroll sizes; printing to PDF.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "afxdlgs.h"
#include "maptest.h"
#include "monitor/maps/vframe.h"
#include "monitor/maps/vview.h"
#include "win/gdi_host.h"
#include "win/harness.h"
#include "win/user_host.h"
#include "viewtest.h"

namespace {

// The status colours of the lines, and the highlight of a selected connection.
constexpr COLORREF kGray = RGB(127, 127, 127), kOlive = RGB(127, 127, 0), kMaroon = RGB(127, 0, 0);

// What a device context shows when the window system draws by its rules: a bitmap of
// the view's size, white, mapped like the view at a zoom.
class Reference {
 public:
  Reference(HWND view, int zoom) {
    RECT rc;
    GetClientRect(view, &rc);
    HDC screen = GetDC(nullptr);
    m_dc = CreateCompatibleDC(screen);
    m_bitmap = CreateCompatibleBitmap(screen, rc.right, rc.bottom);
    ReleaseDC(nullptr, screen);
    m_old = SelectObject(m_dc, m_bitmap);
    PatBlt(m_dc, 0, 0, rc.right, rc.bottom, WHITENESS);
    SetMapMode(m_dc, MM_ANISOTROPIC);
    SetWindowExtEx(m_dc, 100, 100, nullptr);
    SetViewportExtEx(m_dc, zoom, zoom, nullptr);
  }
  ~Reference() {
    SelectObject(m_dc, m_old);
    DeleteObject(m_bitmap);
    DeleteDC(m_dc);
  }
  Reference(const Reference&) = delete;
  Reference& operator=(const Reference&) = delete;

  // A picture copied through its mask (AND, then the image with XOR), or whole when
  // mask is 0.
  void Picture(CPoint at, UINT image, UINT mask, int w = 32, int h = 32, int sx = 0) {
    HDC memory = CreateCompatibleDC(m_dc);
    HBITMAP pic = LoadBitmap(GetModuleHandle(nullptr), MAKEINTRESOURCE(image));
    HBITMAP cut = mask ? LoadBitmap(GetModuleHandle(nullptr), MAKEINTRESOURCE(mask)) : nullptr;
    HBITMAP old = SelectObject(memory, cut ? cut : pic);
    if (cut) {
      BitBlt(m_dc, at.x, at.y, w, h, memory, sx, 0, SRCAND);
      SelectObject(memory, pic);
      BitBlt(m_dc, at.x, at.y, w, h, memory, sx, 0, SRCINVERT);
    } else {
      BitBlt(m_dc, at.x, at.y, w, h, memory, sx, 0, SRCCOPY);
    }
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(pic);
    if (cut) DeleteObject(cut);
  }
  // Text in ARIAL of that character height, on an opaque background.
  void Text(CPoint at, const char* text, int height, COLORREF bk, COLORREF fg) {
    HFONT font = CreateFont(-height, 0, 0, 0, 0, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, "ARIAL");
    HFONT old = SelectObject(m_dc, font);
    SetBkColor(m_dc, bk);
    SetTextColor(m_dc, fg);
    TextOut(m_dc, at.x, at.y, text, static_cast<int>(strlen(text)));
    SelectObject(m_dc, old);
    DeleteObject(font);
    SetBkColor(m_dc, RGB(255, 255, 255));
    SetTextColor(m_dc, RGB(0, 0, 0));
  }
  CSize TextSize(const char* text, int height) {
    HFONT font = CreateFont(-height, 0, 0, 0, 0, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, "ARIAL");
    HFONT old = SelectObject(m_dc, font);
    SIZE s{0, 0};
    GetTextExtentPoint(m_dc, text, static_cast<int>(strlen(text)), &s);
    SelectObject(m_dc, old);
    DeleteObject(font);
    return CSize(s);
  }
  void Box(const CRect& r) {
    HGDIOBJ pen = SelectObject(m_dc, GetStockObject(BLACK_PEN));
    HGDIOBJ brush = SelectObject(m_dc, GetStockObject(WHITE_BRUSH));
    Rectangle(m_dc, r.left, r.top, r.right, r.bottom);
    SelectObject(m_dc, pen);
    SelectObject(m_dc, brush);
  }
  CRect Device(CRect r) const {
    LPtoDP(m_dc, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  CPoint Device(CPoint p) const {
    LPtoDP(m_dc, &p, 1);
    return p;
  }
  COLORREF At(int x, int y) const {
    const int saved = SaveDC(m_dc);
    SetMapMode(m_dc, MM_TEXT);
    const COLORREF c = GetPixel(m_dc, x, y);
    RestoreDC(m_dc, saved);
    return c;
  }

 private:
  HDC m_dc;
  HBITMAP m_bitmap;
  HBITMAP m_old;
};

// The pixels of device rectangle r where the view shows something else than the
// reference (or, with skip, than both the reference and the colour skip).
int Differences(HWND view, const Reference& ref, const CRect& r, COLORREF skip = CLR_INVALID) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      const COLORREF shown = WinHarness::Pixel(view, x, y);
      if (shown != ref.At(x, y) && shown != skip) ++n;
    }
  return n;
}

// The pixels of colour c within radius d of a device point.
int CountNear(HWND view, CPoint p, int d, COLORREF c) {
  int n = 0;
  for (int y = p.y - d; y <= p.y + d; ++y)
    for (int x = p.x - d; x <= p.x + d; ++x) n += WinHarness::Pixel(view, x, y) == c;
  return n;
}

CPoint Between(CPoint a, CPoint b) { return CPoint((a.x + b.x) / 2, (a.y + b.y) / 2); }

using MapViewTest = MapViewFixture;

TEST_F(MapViewTest, TheSmallMapAtEachZoomFollowsTheDrawingRules) {
  CVoskDoc* doc = SmallMap();
  CVoskView* view = doc->GetFirstView();
  CXObjManager& m = doc->m_objects;
  CXRouterConn* selected = m.FindConnection(11, 12);
  CXRouterConn* toGroup = m.FindConnection(12, m_group->GetNodeId());
  CXRouterConn* toMobile = m.FindConnection(11, 13);
  ASSERT_TRUE(selected && toGroup && toMobile);
  const HWND v = view->m_hWnd;
  for (int zoom : {100, 75, 50}) {
    SCOPED_TRACE(zoom);
    view->SetZoom(CSize(zoom, zoom), CSize(100, 100));
    view->UpdateScrollSizes();
    m.Select(m.FindById(12), FALSE);  // its label on the highlight colours
    view->UpdateWindow();
    Reference ref(v, zoom);
    // Each icon through its mask: a post office normal (129) and warning (166), a mobile
    // user in error (169); the collapsed group (130) whole; its members not at all.
    const struct {
      DWORD id;
      UINT image, mask;
    } icons[] = {{11, 129, 207}, {12, 166, 207}, {13, 169, 205}, {m_group->GetNodeId(), 130, 0}};
    for (const auto& icon : icons) {
      CXNode* node = m.FindById(icon.id);
      ref.Picture(node->m_position, icon.image, icon.mask);
      const BOOL highlight = node->IsSelected();
      const CSize label = node->GetLabelSize();
      ref.Text(CPoint(node->m_position.x + 16 - label.cx / 2, node->m_position.y + 33), node->GetName(), 10,
               GetSysColor(highlight ? COLOR_HIGHLIGHT : COLOR_WINDOW),
               GetSysColor(highlight ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
      EXPECT_EQ(Differences(v, ref, ref.Device(node->GetRect())), 0) << node->GetName();
      EXPECT_EQ(Differences(v, ref, ref.Device(node->GetLabelRectAt(node->m_position))), 0) << node->GetName();
    }
    for (DWORD member : {14u, 15u}) {
      CXNode* node = m.FindById(member);
      EXPECT_EQ(Differences(v, ref, ref.Device(node->GetBoundingRect())), 0) << member;
    }
    // Each half in the colour of its direction; only the selected half has a highlight
    // around it (the second: from Brisford).
    m.SelectConnection(selected, TRUE, FALSE);
    view->UpdateWindow();
    const struct {
      CXRouterConn* conn;
      COLORREF first, second;
    } lines[] = {{selected, kGray, kMaroon}, {toMobile, kOlive, kOlive}, {toGroup, kGray, kGray}};
    for (const auto& line : lines) {
      CPoint middle1, middle2;
      line.conn->GetMiddlePoints(middle1, middle2);
      const CPoint half1 = ref.Device(Between(line.conn->m_start, middle1));
      const CPoint half2 = ref.Device(Between(middle2, line.conn->m_end));
      EXPECT_GT(CountNear(v, half1, 1, line.first), 0);
      EXPECT_GT(CountNear(v, half2, 1, line.second), 0);
      const COLORREF other = line.first == kGray ? kMaroon : kGray;
      EXPECT_EQ(CountNear(v, half1, 1, other), 0);
      const BOOL lit = line.conn == selected;
      EXPECT_EQ(CountNear(v, half2, 3, GetSysColor(COLOR_HIGHLIGHT)) > 0, lit);
      EXPECT_EQ(CountNear(v, half1, 3, GetSysColor(COLOR_HIGHLIGHT)), 0);
    }
  }
}

TEST_F(MapViewTest, AKYVMapShowsArrowsCountsAndOnlyItsConnections) {
  CVoskDoc* doc = SmallMap();
  CVoskView* view = doc->GetFirstView();
  CXObjManager& m = doc->m_objects;
  CXRouterConn* conn = m.FindConnection(11, 12);
  conn->m_kyvFlags[0] = 0xE000;  // an arrow where the direction from Arnholt ends
  conn->m_kyvFlags[1] = 0x0100;  // shown on KYV maps, without an arrow
  static_cast<CXPO*>(m.FindById(11))->m_pendingCount = 17;
  static_cast<CXPO*>(m.FindById(12))->m_pendingCount = -3;
  doc->SetModifiedFlag(FALSE);
  h_.Command(view->m_hWnd, ID_MAP_SHOW_KYV);
  EXPECT_TRUE(doc->GetProperties().IsKYVMap());
  EXPECT_FALSE(doc->IsModified());
  view->UpdateWindow();
  const HWND v = view->m_hWnd;
  Reference ref(v, 100);
  // The post office's KYV picture (138) with its count box centred on the cell.
  CXNode* po = m.FindById(11);
  ref.Picture(po->m_position, 138, 208);
  const CSize text = ref.TextSize("17", 10);
  const CPoint corner(po->m_position.x + 16 - text.cx / 2, po->m_position.y + 16 - text.cy / 2);
  CRect box(corner, text);
  box.InflateRect(2, 1);
  ref.Box(box);
  ref.Text(corner, "17", 10, GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOWTEXT));
  EXPECT_EQ(Differences(v, ref, ref.Device(po->GetRect())), 0);
  // The arrow of octant 2 at the line's end; none at its start.
  ASSERT_EQ(conn->GetOctant(), 2);
  ref.Picture(CPoint(conn->m_end.x - 8, conn->m_end.y - 8), 135, 224, 16, 15, 16 * 2);
  const CRect arrow(conn->m_end.x - 8, conn->m_end.y - 8, conn->m_end.x + 8, conn->m_end.y + 7);
  EXPECT_EQ(Differences(v, ref, ref.Device(arrow), kMaroon), 0);  // the line lies over it
  EXPECT_GT(CountNear(v, ref.Device(conn->m_end), 7, RGB(0, 0, 128)), 0);
  EXPECT_EQ(CountNear(v, ref.Device(conn->m_start), 7, RGB(0, 0, 128)), 0);
  // Connections without directory exchange are not drawn on KYV maps.
  CXRouterConn* other = m.FindConnection(11, 13);
  CPoint middle1, middle2;
  other->GetMiddlePoints(middle1, middle2);
  EXPECT_EQ(CountNear(v, ref.Device(Between(other->m_start, middle1)), 2, kOlive), 0);
  // Back to message routing: no count boxes, the other connection again.
  h_.Command(view->m_hWnd, ID_MAP_SHOW_ROUTING);
  view->UpdateWindow();
  EXPECT_GT(CountNear(v, ref.Device(Between(other->m_start, middle1)), 1, kOlive), 0);
  Reference plain(v, 100);
  plain.Picture(po->m_position, 129, 207);
  EXPECT_EQ(Differences(v, plain, plain.Device(po->GetRect())), 0);
}

TEST_F(MapViewTest, MessageCountsSitInsideTheLineEnds) {
  CVoskDoc* doc = SmallMap();
  CVoskView* view = doc->GetFirstView();
  CXRouterConn* conn = doc->m_objects.FindConnection(11, 12);  // east, octant 2
  conn->m_counts[0] = 42;
  conn->m_counts[1] = static_cast<DWORD>(-5);
  doc->UpdateAllViews(nullptr, kHintErase, nullptr);
  view->UpdateWindow();
  const HWND v = view->m_hWnd;
  Reference ref(v, 100);
  // 6 units east of the start, vertically centred; at the end 6 units west, the text's
  // box on the far side.
  const CSize a = ref.TextSize("42", 9), b = ref.TextSize("-5", 9);
  const CPoint at1(conn->m_start.x + 6, conn->m_start.y - a.cy / 2);
  const CPoint at2(conn->m_end.x - 6 - b.cx, conn->m_end.y - b.cy / 2);
  ref.Text(at1, "42", 9, GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOWTEXT));
  ref.Text(at2, "-5", 9, GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOWTEXT));
  EXPECT_EQ(Differences(v, ref, ref.Device(CRect(at1, a))), 0);
  EXPECT_EQ(Differences(v, ref, ref.Device(CRect(at2, b))), 0);
  // Without the map's flag no counts are drawn.
  CViewProperties p;
  p.CopyFrom(doc->GetProperties());
  p.m_showQueueCounts = 0;
  doc->SetProperties(p, TRUE);
  view->UpdateWindow();
  EXPECT_EQ(CountNear(v, ref.Device(CRect(at1, a).CenterPoint()), 2, GetSysColor(COLOR_WINDOWTEXT)), 0);
}

TEST_F(MapViewTest, OnPaperNothingIsHighlightedAndThePicturesAreMonochrome) {
  CVoskDoc* doc = SmallMap();
  CXObjManager& m = doc->m_objects;
  CXNode* mobile = m.FindById(13);
  mobile->SetSelected(TRUE);  // drawn as selected, in error
  CXRouterConn* conn = m.FindConnection(11, 12);
  conn->SelectHalf(TRUE, FALSE);
  // A page: pixels of a screen bitmap, questions answered by the printer (two colours).
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 400, 300);
  ReleaseDC(nullptr, screen);
  HBITMAP old = SelectObject(memory, bitmap);
  PatBlt(memory, 0, 0, 400, 300, WHITENESS);
  HDC printer = CreateIC("WINSPOOL", "Printer", nullptr, nullptr);
  ASSERT_NE(printer, nullptr);
  ASSERT_EQ(GetDeviceCaps(printer, NUMCOLORS), 2);
  CDC paper;
  paper.m_hDC = memory;
  paper.m_hAttribDC = printer;
  paper.m_bPrinting = TRUE;
  mobile->DrawIconAt(&paper, FALSE, mobile->m_position, FALSE);
  conn->DrawLine(&paper, FALSE, FALSE);
  // Black and white only in the cell (the error's monochrome image, opaque), the label
  // on the window's colours, no highlight around the selected half.
  auto at = [&](int x, int y) { return GetPixel(memory, x, y); };
  int black = 0, other = 0;
  const CRect cell = mobile->GetRect();
  for (int y = cell.top; y < cell.bottom; ++y)
    for (int x = cell.left; x < cell.right; ++x) {
      const COLORREF c = at(x, y);
      black += c == RGB(0, 0, 0);
      other += c != RGB(0, 0, 0) && c != RGB(255, 255, 255);
    }
  EXPECT_GT(black, 100);
  EXPECT_EQ(other, 0);
  const CRect label = mobile->GetLabelRectAt(mobile->m_position);
  int highlight = 0, text = 0;
  for (int y = label.top; y < label.bottom; ++y)
    for (int x = label.left; x < label.right; ++x) {
      highlight += at(x, y) == GetSysColor(COLOR_HIGHLIGHT);
      const COLORREF c = at(x, y);
      text += GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 128;  // the name, smoothed
    }
  EXPECT_EQ(highlight, 0);
  EXPECT_GT(text, 10);
  int lit = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 400; ++x) lit += at(x, y) == GetSysColor(COLOR_HIGHLIGHT);
  EXPECT_EQ(lit, 0);
  paper.m_hDC = paper.m_hAttribDC = nullptr;
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  DeleteDC(printer);
}

TEST_F(MapViewTest, ARenamedNodeRepaintsItsOldLabelToo) {
  CVoskDoc* doc = SmallMap();
  CVoskView* view = doc->GetFirstView();
  CXNode* node = doc->m_objects.FindById(13);  // "Mobile Calder", wider than its cell
  node->m_labelChanged = 0;
  const CRect wide = node->GetLabelInvalidRectAt(node->m_position);
  view->UpdateWindow();
  node->SetName("M");
  node->Invalidate(view, TRUE);
  RECT update;
  ASSERT_TRUE(GetUpdateRect(view->m_hWnd, &update, FALSE));
  EXPECT_LE(update.left, wide.left);
  EXPECT_GE(update.right, wide.right);
  EXPECT_GE(update.bottom, wide.bottom);
  EXPECT_LT(node->GetLabelSize().cx, wide.Width() - 2);  // measured again, for the new name
  EXPECT_EQ(node->m_labelChanged, 0);
}

TEST_F(MapViewTest, ZoomStepsTheirLimitsAndTheScrollRange) {
  CVoskDoc* doc = SmallMap();
  CVoskView* view = doc->GetFirstView();
  const CSize extent = doc->GetExtent();
  auto total = [&] {
    int mode;
    SIZE t, page, line;
    view->GetDeviceScrollSizes(mode, t, page, line);
    return CSize(t);
  };
  EXPECT_EQ(total(), extent);
  const int beeps = WinBeepCount();
  view->ZoomIn();  // at 100 %: a beep, nothing else
  EXPECT_EQ(WinBeepCount(), beeps + 1);
  EXPECT_EQ(view->m_viewportExt, CSize(100, 100));
  EXPECT_FALSE(view->CanZoomIn());
  const struct {
    int zoom;
  } steps[] = {{75}, {50}};
  for (const auto& s : steps) {
    view->ZoomOut();
    EXPECT_EQ(view->m_viewportExt, CSize(s.zoom, s.zoom));
    EXPECT_EQ(view->m_windowExt, CSize(100, 100));
    EXPECT_EQ(total(), CSize(MulDiv(extent.cx, s.zoom, 100), MulDiv(extent.cy, s.zoom, 100)));
  }
  EXPECT_FALSE(view->CanZoomOut());
  view->ZoomOut();
  EXPECT_EQ(WinBeepCount(), beeps + 2);
  EXPECT_EQ(view->m_viewportExt, CSize(50, 50));
  view->ZoomIn();
  EXPECT_EQ(view->m_viewportExt, CSize(75, 75));
  // A zoom from an edited file is kept: the commands are offered but step nowhere.
  view->SetZoom(CSize(60, 60), CSize(100, 100));
  view->ZoomIn();
  view->ZoomOut();
  EXPECT_EQ(view->m_viewportExt, CSize(60, 60));
  EXPECT_EQ(WinBeepCount(), beeps + 2);
  EXPECT_FALSE(view->SetZoom(CSize(60, 60), CSize(100, 100)));
}

// --- printing ----------------------------------------------------------------------------

// The output of a program run on path, or "" when it cannot run.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

int PdfPages(const std::string& pdf) {
  const std::string info = Output("pdfinfo '" + pdf + "' 2>/dev/null");
  const size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

std::string PdfText(const std::string& pdf, int page) {
  return Output("pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf + "' - 2>/dev/null");
}

TEST_F(MapViewTest, ThePrintedPagesTileTheMapWithTheTitleOnPageOne) {
  if (Output("command -v pdfinfo pdftotext").empty()) GTEST_SKIP() << "poppler-utils are not installed";
  // The printer's page: 2480 x 3508 pixels, 3 per map unit (0.01 inch), so about 826 x
  // 1169 map units; the pages go across first.
  const struct {
    CPoint far;  // a second post office
    int pages;
    int farPage;  // the page that shows it
  } cases[] = {{{400, 300}, 1, 1}, {{1000, 300}, 2, 2}, {{400, 1300}, 2, 2}, {{1000, 1300}, 4, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.far.x << "," << c.far.y);
    CVoskDoc* doc = NewMap("Printed map");
    Put(doc, 11, CPoint(20, 10));
    Put(doc, 12, c.far);
    const std::string pdf = m_dir + "/map.pdf";
    setenv("BRISLE_PRINT_FILE", pdf.c_str(), 1);
    CPrintInfo info;
    info.m_bDirect = TRUE;
    CVoskView* view = doc->GetFirstView();
    ASSERT_TRUE(view->OnPreparePrinting(&info));
    ASSERT_TRUE(view->RunPrintLoop(&info, "Printed map"));
    unsetenv("BRISLE_PRINT_FILE");
    EXPECT_EQ(PdfPages(pdf), c.pages);
    const std::string first = PdfText(pdf, 1);
    EXPECT_NE(first.find("Printed map"), std::string::npos);
    EXPECT_NE(first.find("Arnholt"), std::string::npos);
    EXPECT_NE(PdfText(pdf, c.farPage).find("Brisford"), std::string::npos);
    for (int page = 2; page <= c.pages; ++page) EXPECT_EQ(PdfText(pdf, page).find("Printed map"), std::string::npos);
    std::filesystem::remove(pdf);
    CloseMaps();
    NewTemplate();
  }
}

TEST_F(MapViewTest, PrintedPagesOfTheFirstRowLeaveRoomForTheHeader) {
  CVoskDoc* doc = NewMap("Printed map");
  Put(doc, 11, CPoint(20, 10));
  Put(doc, 12, CPoint(1000, 10));
  CVoskView* view = doc->GetFirstView();
  CPrintInfo info;
  info.m_bDirect = TRUE;
  ASSERT_TRUE(view->OnPreparePrinting(&info));
  CDC printer;
  printer.m_hDC = printer.m_hAttribDC = info.m_pPD->m_pd.hDC;
  printer.m_bPrinting = TRUE;
  view->OnBeginPrinting(&printer, &info);
  EXPECT_EQ(info.GetMaxPage(), 2u);
  EXPECT_EQ(view->m_pagesAcross, 2);
  EXPECT_EQ(view->m_pageWidth, 2480);
  EXPECT_EQ(view->m_pageHeight, 3508);
  // Page 1: the header's text height + 60 units above the map; page 2 takes the stored
  // height (+ 85) and its tile starts one page width to the right.
  CFont header;
  header.CreateFont(20, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, 0, 0, 0, 0, FF_SWISS, "Arial");
  view->OnPrepareDC(&printer, &info);
  CFont* old = printer.SelectObject(&header);
  TEXTMETRIC tm{};
  printer.GetTextMetrics(&tm);
  printer.SelectObject(old);
  const int height = tm.tmHeight;
  const struct {
    UINT page;
    int top;
    CPoint viewport;
  } pages[] = {{1, -(height + 60), CPoint(0, 0)}, {2, -(height + 85), CPoint(-2480, 0)}};
  for (const auto& p : pages) {
    info.m_nCurPage = p.page;
    view->OnPrepareDC(&printer, &info);
    info.m_rectDraw.SetRect(0, 0, 2480, 3508);
    printer.DPtoLP(&info.m_rectDraw);
    view->OnPrint(&printer, &info);
    EXPECT_EQ(info.m_rectDraw.top, p.top) << p.page;
    EXPECT_EQ(printer.GetWindowOrg(), CPoint(0, p.top)) << p.page;
    EXPECT_EQ(printer.GetViewportOrg(), p.viewport) << p.page;
  }
  EXPECT_EQ(view->m_headerHeight, height + 85);
  printer.m_hDC = printer.m_hAttribDC = nullptr;
}

TEST_F(MapViewTest, PrintPreviewShowsThePagesOfTheMap) {
  CVoskDoc* doc = NewMap("Previewed map");
  Put(doc, 11, CPoint(20, 10));
  Put(doc, 12, CPoint(1000, 10));
  CVoskView* view = doc->GetFirstView();
  // While the preview waits, a timer of the test looks at its page and closes it.
  static int dark[2];
  static int turns;
  turns = 0;
  dark[0] = dark[1] = 0;
  SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT id, DWORD) {
    HWND preview = GetActiveWindow();
    char title[64] = "";
    GetWindowText(preview, title, sizeof title);
    if (std::string(title).find("Print Preview") == std::string::npos) return;
    UpdateWindow(preview);
    RECT rc;
    GetClientRect(preview, &rc);
    int n = 0;
    for (int y = 40; y < rc.bottom; ++y)
      for (int x = 0; x < rc.right; ++x) n += WinHarness::Pixel(preview, x, y) == RGB(0, 0, 0);
    dark[turns] = n;
    if (++turns == 1) {
      SendMessage(preview, WM_COMMAND, AFX_ID_PREVIEW_NEXT, 0);
      return;
    }
    KillTimer(nullptr, id);
    SendMessage(preview, WM_COMMAND, AFX_ID_PREVIEW_CLOSE, 0);
  });
  view->OnFilePrintPreview();
  EXPECT_EQ(turns, 2);
  // Page 1 shows the title, its line and the first post office in black on the white
  // page (the printer has two colours: the monochrome pictures); page 2 the other.
  EXPECT_GT(dark[0], dark[1]);
  EXPECT_GT(dark[1], 20);
}

}  // namespace
