// The print loop: pages, the drawing rectangle and the PDF it produces.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "afxdlgs.h"
#include "testutil.h"

namespace {

CWinApp theApp("Test App");

// A document of w x h hundredths of an inch, printed in tiles of a page each.
class CTileView : public CView {
 public:
  CSize m_extent{1000, 1000};
  UINT m_across = 0;
  std::vector<CRect> m_rects;  // m_rectDraw of every page
  void OnDraw(CDC* pDC) override {
    pDC->Rectangle(0, 0, m_extent.cx, -m_extent.cy);
    pDC->TextOut(10, -10, "tile", 4);
  }
  void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo) override {
    CView::OnPrepareDC(pDC, pInfo);
    if (pDC->IsPrinting()) pDC->SetMapMode(MM_LOENGLISH);
  }
  void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) override {
    OnPrepareDC(pDC, nullptr);
    CSize page(pDC->GetDeviceCaps(HORZRES), pDC->GetDeviceCaps(VERTRES));
    CSize ext = m_extent;
    pDC->LPtoDP(&ext);
    ext.cx = std::abs(ext.cx);
    ext.cy = std::abs(ext.cy);
    m_across = (ext.cx + page.cx - 1) / page.cx;
    UINT down = (ext.cy + page.cy - 1) / page.cy;
    pInfo->SetMaxPage(m_across * down);
  }
  std::vector<UINT> m_previewed;  // pages drawn for the preview
  void OnPrint(CDC* pDC, CPrintInfo* pInfo) override {
    if (pInfo->m_bPreview) m_previewed.push_back(pInfo->m_nCurPage);
    m_rects.push_back(pInfo->m_rectDraw);
    CView::OnPrint(pDC, pInfo);
  }
};

int PdfPages(const std::string& path) {
  std::string cmd = "pdfinfo '" + path + "' 2>/dev/null";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (p == nullptr) return -1;
  char line[256];
  int pages = -1;
  while (std::fgets(line, sizeof line, p)) std::sscanf(line, "Pages: %d", &pages);
  ::pclose(p);
  return pages;
}

TEST(PrintTest, TheLoopPrintsEveryTileToThePdf) {
  UseTestModule();
  struct Case {
    CSize extent;  // hundredths of an inch
    int pages;
  } cases[] = {{{500, 500}, 1}, {{1200, 500}, 2}, {{1200, 1600}, 4}};
  for (const Case& c : cases) {
    char path[] = "/tmp/afxwin-print-XXXXXX.pdf";
    int fd = ::mkstemps(path, 4);
    ASSERT_GE(fd, 0);
    ::close(fd);
    ::setenv("BRISLE_PRINT_FILE", path, 1);
    CTileView view;
    view.m_extent = c.extent;
    CPrintInfo info;
    info.m_bDirect = TRUE;  // the default printer, no dialog
    ASSERT_TRUE(view.DoPreparePrinting(&info));
    ASSERT_TRUE(view.RunPrintLoop(&info, "tiles"));
    EXPECT_EQ(info.GetMaxPage(), static_cast<UINT>(c.pages));
    ASSERT_EQ(view.m_rects.size(), static_cast<size_t>(c.pages));
    // The drawing rectangle is the page in the view's logical units (y grows upwards).
    const CRect& r = view.m_rects.front();
    EXPECT_EQ(r.left, 0);
    EXPECT_GT(r.right, 0);
    EXPECT_LT(r.bottom, 0);
    EXPECT_EQ(PdfPages(path), c.pages) << c.extent.cx << "x" << c.extent.cy;
    ::unlink(path);
  }
}

TEST(PrintTest, WithoutAPageCountOnePageIsPrinted) {
  UseTestModule();
  char path[] = "/tmp/afxwin-print-XXXXXX.pdf";
  int fd = ::mkstemps(path, 4);
  ASSERT_GE(fd, 0);
  ::close(fd);
  ::setenv("BRISLE_PRINT_FILE", path, 1);
  class COnePage : public CView {
   public:
    int pages = 0;
    void OnDraw(CDC*) override { ++pages; }
  } view;
  CPrintInfo info;
  info.m_bDirect = TRUE;
  ASSERT_TRUE(view.DoPreparePrinting(&info));
  ASSERT_TRUE(view.RunPrintLoop(&info, "one"));
  EXPECT_EQ(view.pages, 1);
  EXPECT_EQ(PdfPages(path), 1);
  ::unlink(path);
}

// The preview shows the first page, turns to the next, and closes without printing.
TEST(PrintTest, ThePreviewDrawsThePagesItShows) {
  UseTestModule();
  if (!HasPainting()) GTEST_SKIP() << "the window system does not paint windows yet";
  CTileView view;
  view.m_extent = CSize(1200, 500);  // two pages
  struct Viewer {
    static void CALLBACK Proc(HWND, UINT, UINT id, DWORD) {
      ::KillTimer(nullptr, id);
      HWND h = ::FindWindow(nullptr, "Test App - Print Preview");
      if (h == nullptr) return;
      ::UpdateWindow(h);
      ::SendMessage(h, WM_COMMAND, AFX_ID_PREVIEW_NEXT, 0);
      ::UpdateWindow(h);
      ::PostMessage(h, WM_CLOSE, 0, 0);
    }
  };
  ::SetTimer(nullptr, 0, 10, &Viewer::Proc);
  view.OnFilePrintPreview();
  EXPECT_EQ(view.m_previewed, std::vector<UINT>({1, 2}));
}

}  // namespace
