// Print preview: the pages of the print loop drawn on the screen, one at a time, in a
// window of their own with Print, Next Page, Prev Page and Close buttons.
//
// A page is drawn by the view's own OnPrepareDC and OnPrint on a preview DC: questions
// go to the printer (so that the view lays the page out as for printing) and output goes
// to a screen bitmap of the page, scaled down; the preview DC keeps the bitmap's mapping
// a scaled copy of the printer's whatever mapping the view sets.
#include "afxdlgs.h"
#include "afxwin.h"

namespace {

const int kButtonBarHeight = 30;

// Output on a screen bitmap with the printer's mapping scaled by num/den.
class CPreviewDC : public CDC {
 public:
  CPreviewDC(HDC hOutput, HDC hPrinter, int num, int den) : m_num(num), m_den(den) {
    m_hDC = hOutput;
    m_hAttribDC = hPrinter;
    m_bPrinting = TRUE;
  }
  ~CPreviewDC() override { m_hDC = m_hAttribDC = nullptr; }

  using CDC::SetViewportOrg;
  using CDC::SetWindowOrg;
  using CDC::SetViewportExt;
  using CDC::SetWindowExt;
  int SetMapMode(int nMapMode) override { return Apply(::SetMapMode(m_hAttribDC, nMapMode)); }
  CPoint SetWindowOrg(int x, int y) override { return ApplyPoint(::SetWindowOrgEx, x, y); }
  CPoint SetViewportOrg(int x, int y) override { return ApplyPoint(::SetViewportOrgEx, x, y); }
  CPoint OffsetViewportOrg(int x, int y) override { return ApplyPoint(::OffsetViewportOrgEx, x, y); }
  CPoint OffsetWindowOrg(int x, int y) override { return ApplyPoint(::OffsetWindowOrgEx, x, y); }
  CSize SetWindowExt(int cx, int cy) override { return ApplySize(::SetWindowExtEx, cx, cy); }
  CSize SetViewportExt(int cx, int cy) override { return ApplySize(::SetViewportExtEx, cx, cy); }

  // The output mapping from the printer's: the same logical points, device points
  // scaled. Two reference points give the linear map exactly enough.
  void Mirror() {
    const int k = 10000;
    POINT pts[2] = {{0, 0}, {k, k}};
    ::LPtoDP(m_hAttribDC, pts, 2);
    ::SetMapMode(m_hDC, MM_ANISOTROPIC);
    ::SetWindowOrgEx(m_hDC, 0, 0, nullptr);
    ::SetWindowExtEx(m_hDC, k, k, nullptr);
    ::SetViewportOrgEx(m_hDC, MulDiv(pts[0].x, m_num, m_den), MulDiv(pts[0].y, m_num, m_den), nullptr);
    int cx = MulDiv(pts[1].x - pts[0].x, m_num, m_den);
    int cy = MulDiv(pts[1].y - pts[0].y, m_num, m_den);
    ::SetViewportExtEx(m_hDC, cx ? cx : 1, cy ? cy : 1, nullptr);
  }

 private:
  template <class T>
  T Apply(T result) {
    Mirror();
    return result;
  }
  CPoint ApplyPoint(BOOL (*fn)(HDC, int, int, LPPOINT), int x, int y) {
    POINT old{0, 0};
    fn(m_hAttribDC, x, y, &old);
    Mirror();
    return CPoint(old);
  }
  CSize ApplySize(BOOL (*fn)(HDC, int, int, LPSIZE), int x, int y) {
    SIZE old{0, 0};
    fn(m_hAttribDC, x, y, &old);
    Mirror();
    return CSize(old);
  }
  int m_num, m_den;
};

class CPreviewWnd : public CWnd {
 public:
  CPreviewWnd(CView* pView, CPrintInfo* pInfo) : m_pView(pView), m_pInfo(pInfo) {}

  // Shows the preview and waits until it is closed; TRUE when Print was chosen.
  BOOL Run() {
    CWnd* pMain = AfxGetMainWnd();
    CRect rc(0, 0, 640, 480);
    if (pMain != nullptr) pMain->GetWindowRect(&rc);
    CString title = CString(AfxGetAppName()) + " - Print Preview";
    if (!CreateEx(0, AFX_WND, title, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | WS_CLIPCHILDREN, rc.left,
                  rc.top, rc.Width(), rc.Height(), pMain ? pMain->m_hWnd : nullptr, nullptr))
      return FALSE;
    struct {
      UINT id;
      const char* text;
    } buttons[] = {{AFX_ID_PREVIEW_PRINT, "&Print..."},
                   {AFX_ID_PREVIEW_NEXT, "&Next Page"},
                   {AFX_ID_PREVIEW_PREV, "Pre&v Page"},
                   {AFX_ID_PREVIEW_CLOSE, "&Close"}};
    int x = 4;
    for (auto& b : buttons) {
      ::CreateWindowEx(0, "BUTTON", b.text, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, x, 3, 76, 24, m_hWnd,
                       reinterpret_cast<HMENU>(static_cast<uintptr_t>(b.id)), AfxGetInstanceHandle(), nullptr);
      x += 80;
    }
    if (pMain != nullptr) pMain->EnableWindow(FALSE);
    UpdateButtons();
    while (!m_bDone && ::IsWindow(m_hWnd)) {
      MSG msg;
      if (!::GetMessage(&msg, nullptr, 0, 0)) {
        ::PostQuitMessage(static_cast<int>(msg.wParam));
        break;
      }
      ::TranslateMessage(&msg);
      ::DispatchMessage(&msg);
    }
    if (pMain != nullptr) pMain->EnableWindow(TRUE);
    if (m_hWnd != nullptr) DestroyWindow();
    return m_bPrint;
  }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case WM_PAINT:
        Paint();
        return 0;
      case WM_CLOSE:
        m_bDone = TRUE;
        return 0;
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case AFX_ID_PREVIEW_PRINT: m_bPrint = m_bDone = TRUE; break;
          case AFX_ID_PREVIEW_CLOSE: m_bDone = TRUE; break;
          case AFX_ID_PREVIEW_NEXT: Turn(+1); break;
          case AFX_ID_PREVIEW_PREV: Turn(-1); break;
          default: break;
        }
        return 0;
      default:
        return CWnd::WindowProc(message, wParam, lParam);
    }
  }

 private:
  void Turn(int n) {
    UINT page = m_pInfo->m_nCurPage + n;
    if (page < m_pInfo->GetMinPage() || page > m_pInfo->GetMaxPage()) return;
    m_pInfo->m_nCurPage = page;
    UpdateButtons();
    Invalidate(TRUE);
  }
  void UpdateButtons() {
    if (CWnd* p = GetDlgItem(AFX_ID_PREVIEW_NEXT)) p->EnableWindow(m_pInfo->m_nCurPage < m_pInfo->GetMaxPage());
    if (CWnd* p = GetDlgItem(AFX_ID_PREVIEW_PREV)) p->EnableWindow(m_pInfo->m_nCurPage > m_pInfo->GetMinPage());
  }

  // The page, scaled to fit below the buttons, white on the application's work space.
  void Paint() {
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    CRect area(rc.left, rc.top + kButtonBarHeight, rc.right, rc.bottom);
    CRect bar(rc.left, rc.top, rc.right, area.top);
    ::FillRect(dc.m_hDC, &bar, ::GetSysColorBrush(COLOR_BTNFACE));
    ::FillRect(dc.m_hDC, &area, ::GetSysColorBrush(COLOR_APPWORKSPACE));
    HDC hPrinter = m_pInfo->m_pPD->m_pd.hDC;
    int pageW = ::GetDeviceCaps(hPrinter, HORZRES);
    int pageH = ::GetDeviceCaps(hPrinter, VERTRES);
    if (pageW <= 0 || pageH <= 0 || area.Height() <= 16) return;
    // Scale num/den: the whole page fits with a margin of 8 pixels.
    int den = pageH;
    int num = area.Height() - 16;
    if (MulDiv(pageW, num, den) > area.Width() - 16) {
      den = pageW;
      num = area.Width() - 16;
    }
    int w = MulDiv(pageW, num, den), h = MulDiv(pageH, num, den);
    CRect page(area.left + (area.Width() - w) / 2, area.top + 8, 0, 0);
    page.right = page.left + w;
    page.bottom = page.top + h;

    CDC mem;
    if (!mem.CreateCompatibleDC(&dc)) return;
    CBitmap bitmap;
    if (!bitmap.CreateCompatibleBitmap(&dc, w, h)) return;
    CBitmap* pOld = mem.SelectObject(&bitmap);
    CRect whole(0, 0, w, h);
    ::FillRect(mem.m_hDC, &whole, reinterpret_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    int saved = ::SaveDC(hPrinter);
    // The page's drawing maps the bitmap's context too; the copy to the window below
    // reads the bitmap in pixels again.
    const int savedPage = ::SaveDC(mem.m_hDC);
    {
      CPreviewDC pdc(mem.m_hDC, hPrinter, num, den);
      m_pView->OnPrepareDC(&pdc, m_pInfo);
      pdc.Mirror();
      m_pInfo->m_rectDraw.SetRect(0, 0, pageW, pageH);
      pdc.DPtoLP(&m_pInfo->m_rectDraw);
      m_pView->OnPrint(&pdc, m_pInfo);
    }
    ::RestoreDC(mem.m_hDC, savedPage);
    ::RestoreDC(hPrinter, saved);
    dc.BitBlt(page.left, page.top, w, h, &mem, 0, 0, SRCCOPY);
    dc.FrameRect(&page, CBrush::FromHandle(reinterpret_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH))));
    mem.SelectObject(pOld);
  }

  CView* m_pView;
  CPrintInfo* m_pInfo;
  BOOL m_bDone = FALSE;
  BOOL m_bPrint = FALSE;
};

}  // namespace

void CView::OnFilePrintPreview() {
  CPrintInfo info;
  info.m_bPreview = TRUE;
  if (!OnPreparePrinting(&info)) return;
  HDC hPrinter = info.m_pPD->m_pd.hDC;
  CDC dcPrinter;
  dcPrinter.m_hDC = dcPrinter.m_hAttribDC = hPrinter;
  dcPrinter.m_bPrinting = TRUE;
  OnBeginPrinting(&dcPrinter, &info);
  info.m_nCurPage = info.GetMinPage();
  BOOL bPrint;
  {
    CPreviewWnd preview(this, &info);
    bPrint = preview.Run();
  }
  OnEndPrintPreview(&dcPrinter, &info, CPoint(0, 0), this);
  dcPrinter.m_hDC = dcPrinter.m_hAttribDC = nullptr;
  if (bPrint) SendMessage(WM_COMMAND, ID_FILE_PRINT);
}
