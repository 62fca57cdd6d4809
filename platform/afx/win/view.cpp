// CView: the view of a document in its frame, and the print loop.
#include "afxdlgs.h"
#include "afxwin.h"

// Ties a window to a document and drives both screen painting and printing. OnCreate joins the
// document named in the creation parameters, the destructor leaves it, and commands the view does
// not take go on to the document. Painting and printing meet in OnDraw: OnPaint calls it for the
// screen, OnPrint for each page. OnFilePrint fills a CPrintInfo through OnPreparePrinting, then
// RunPrintLoop walks the pages between OnBeginPrinting and OnEndPrinting. The CPrintInfo carries
// the page range, the current page and the printer DC through all these calls.
IMPLEMENT_DYNAMIC(CView, CWnd)

BEGIN_MESSAGE_MAP(CView, CWnd)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_PAINT()
  ON_MESSAGE(WM_INITIALUPDATE, OnInitialUpdateMsg)
  ON_MESSAGE(WM_MOUSEACTIVATE, OnMouseActivateMsg)
END_MESSAGE_MAP()

CView::~CView() {
  if (m_pDocument != nullptr) m_pDocument->RemoveView(this);
}

BOOL CView::PreCreateWindow(CREATESTRUCT& cs) {
  // Filled in only when the caller named no class; CWnd::CreateEx would otherwise fall back to
  // AFX_WND, which is registered without a background brush.
  if (cs.lpszClass == nullptr) cs.lpszClass = AFX_WNDFRAMEORVIEW;
  cs.style |= WS_CLIPSIBLINGS;
  return TRUE;
}

int CView::OnCreate(LPCREATESTRUCT lpcs) {
  if (CWnd::OnCreate(lpcs) == -1) return -1;
  // The creation parameter is taken for a CCreateContext unchecked, so whoever creates a view must
  // pass one or null.
  auto* pContext = static_cast<CCreateContext*>(lpcs->lpCreateParams);
  if (pContext != nullptr && pContext->m_pCurrentDoc != nullptr) pContext->m_pCurrentDoc->AddView(this);
  return 0;
}

void CView::OnDestroy() {
  CFrameWnd* pFrame = GetParentFrame();
  // The frame must drop its active view here, while the parent chain can still be walked;
  // PostNcDestroy deletes the object soon after.
  if (pFrame != nullptr && pFrame->GetActiveView() == this) pFrame->SetActiveView(nullptr, FALSE);
  CWnd::OnDestroy();
}

// Views must live on the heap, and a failed creation also ends here, so the caller must not touch
// or delete the view afterwards.
void CView::PostNcDestroy() { delete this; }

void CView::OnPaint() {
  CPaintDC dc(this);
  OnPrepareDC(&dc);
  OnDraw(&dc);
}

LRESULT CView::OnInitialUpdateMsg(WPARAM, LPARAM) {
  OnInitialUpdate();
  return 0;
}

// A click in a view of an inactive frame makes it the frame's active view.
LRESULT CView::OnMouseActivateMsg(WPARAM, LPARAM) {
  // Default processing comes first because its answer decides: MA_NOACTIVATE leaves the active
  // view as it was.
  LRESULT r = Default();
  if (r == MA_NOACTIVATE) return r;
  CFrameWnd* pFrame = GetParentFrame();
  if (pFrame != nullptr && pFrame->GetActiveView() != this) pFrame->SetActiveView(this);
  return r;
}

BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  return m_pDocument != nullptr && m_pDocument->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CView::OnUpdate(CView*, LPARAM, CObject*) { Invalidate(TRUE); }

void CView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }

void CView::OnActivateView(BOOL bActivate, CView* pActivateView, CView*) {
  if (bActivate && pActivateView == this) {
    CFrameWnd* pFrame = GetParentFrame();
    // A hidden view does not take the focus, which would send keystrokes to a window the user
    // cannot see.
    if (pFrame != nullptr && ::IsWindowVisible(m_hWnd)) SetFocus();
  }
}

void CView::OnPrepareDC(CDC* pDC, CPrintInfo* pInfo) {
  (void)pDC;
  // Without a known page count, one page is printed.
  if (pInfo != nullptr) pInfo->m_bContinuePrinting = (pInfo->GetMaxPage() != 0xFFFF || pInfo->m_nCurPage == 1);
}

BOOL CView::OnScroll(UINT, UINT, BOOL) { return FALSE; }
BOOL CView::OnScrollBy(CSize, BOOL) { return FALSE; }

DROPEFFECT CView::OnDragEnter(COleDataObject*, DWORD, CPoint) { return DROPEFFECT_NONE; }
DROPEFFECT CView::OnDragOver(COleDataObject*, DWORD, CPoint) { return DROPEFFECT_NONE; }
void CView::OnDragLeave() {}
BOOL CView::OnDrop(COleDataObject*, DROPEFFECT, CPoint) { return FALSE; }

// ---- Printing ----

CPrintInfo::CPrintInfo() : m_pPD(new CPrintDialog(FALSE)) {
  SetMinPage(1);
  SetMaxPage(0xFFFF);
  m_pPD->m_pd.nFromPage = 1;
  m_pPD->m_pd.nToPage = 0xFFFF;
}

CPrintInfo::~CPrintInfo() { delete m_pPD; }

// The dialog structure holds 16-bit page numbers, so larger values lose their high bits: 65537
// would become 1.
void CPrintInfo::SetMinPage(UINT nMinPage) { m_pPD->m_pd.nMinPage = static_cast<WORD>(nMinPage); }
void CPrintInfo::SetMaxPage(UINT nMaxPage) { m_pPD->m_pd.nMaxPage = static_cast<WORD>(nMaxPage); }
UINT CPrintInfo::GetMinPage() const { return m_pPD->m_pd.nMinPage; }
UINT CPrintInfo::GetMaxPage() const { return m_pPD->m_pd.nMaxPage; }
UINT CPrintInfo::GetFromPage() const { return m_pPD->m_pd.nFromPage; }
UINT CPrintInfo::GetToPage() const { return m_pPD->m_pd.nToPage; }

BOOL CView::OnPreparePrinting(CPrintInfo* pInfo) { return DoPreparePrinting(pInfo); }

BOOL CView::DoPreparePrinting(CPrintInfo* pInfo) {
  CWinApp* pApp = AfxGetApp();
  PRINTDLG& pd = pInfo->m_pPD->m_pd;
  // Presets the whole range, so that the paths without a dialog print from the first page to the
  // last.
  pd.nFromPage = static_cast<WORD>(pInfo->GetMinPage());
  pd.nToPage = static_cast<WORD>(pInfo->GetMaxPage());
  if (pInfo->m_bPreview || pInfo->m_bDirect) {
    // The printer of Print Setup without asking; without one, preview asks.
    if (!pInfo->m_pPD->GetDefaults()) {
      if (!pInfo->m_bPreview || pApp->DoPrintDialog(pInfo->m_pPD) != IDOK) return FALSE;
    }
  } else if (pApp->DoPrintDialog(pInfo->m_pPD) != IDOK) {
    return FALSE;
  }
  AfxLoadString(AFX_IDS_PREVIEWPAGEDESC, pInfo->m_strPageDesc);
  return pd.hDC != nullptr;
}

void CView::OnBeginPrinting(CDC*, CPrintInfo*) {}
void CView::OnPrint(CDC* pDC, CPrintInfo*) { OnDraw(pDC); }
void CView::OnEndPrinting(CDC*, CPrintInfo*) {}
void CView::OnEndPrintPreview(CDC* pDC, CPrintInfo* pInfo, POINT, CView*) { OnEndPrinting(pDC, pInfo); }

void CView::OnFilePrint() {
  CPrintInfo printInfo;
  const MSG* pMsg = GetCurrentMessage();
  if (pMsg->message == WM_COMMAND && LOWORD(pMsg->wParam) == ID_FILE_PRINT_DIRECT) printInfo.m_bDirect = TRUE;
  if (!OnPreparePrinting(&printInfo)) return;
  CString title = m_pDocument ? m_pDocument->GetTitle() : CString();
  // An empty return from OnPreparePrinting above stays silent, while a failure at the start or on
  // a later page shows this message.
  if (!RunPrintLoop(&printInfo, title)) AfxMessageBox(AFX_IDP_FAILED_TO_START_PRINT);
}

BOOL CView::RunPrintLoop(CPrintInfo* pInfo, LPCSTR lpszDocName) {
  CDC dcPrint;
  dcPrint.m_hDC = dcPrint.m_hAttribDC = pInfo->m_pPD->m_pd.hDC;  // the dialog owns the DC
  dcPrint.m_bPrinting = TRUE;
  OnBeginPrinting(&dcPrint, pInfo);

  BOOL bOK = dcPrint.StartDoc(lpszDocName) != SP_ERROR;
  if (bOK) {
    // Clamps the requested range to the allowed one: pages 2 to 9 with limits 1 and 3 print as 2
    // and 3.
    UINT nEndPage = pInfo->GetToPage();
    UINT nStartPage = pInfo->GetFromPage();
    if (nEndPage < pInfo->GetMinPage()) nEndPage = pInfo->GetMinPage();
    if (nEndPage > pInfo->GetMaxPage()) nEndPage = pInfo->GetMaxPage();
    if (nStartPage < pInfo->GetMinPage()) nStartPage = pInfo->GetMinPage();
    if (nStartPage > pInfo->GetMaxPage()) nStartPage = pInfo->GetMaxPage();
    for (pInfo->m_nCurPage = nStartPage; pInfo->m_nCurPage <= nEndPage; pInfo->m_nCurPage++) {
      OnPrepareDC(&dcPrint, pInfo);
      // Asked before StartPage, so ending here leaves no blank sheet. With an unknown page count,
      // page 1 prints, page 2 stops the loop, and bOK stays TRUE so the document is still
      // completed.
      if (!pInfo->m_bContinuePrinting) break;
      if (dcPrint.StartPage() < 0) {
        bOK = FALSE;
        break;
      }
      // A new page may start with a fresh DC state: prepare it again for drawing.
      OnPrepareDC(&dcPrint, pInfo);
      pInfo->m_rectDraw.SetRect(0, 0, dcPrint.GetDeviceCaps(HORZRES), dcPrint.GetDeviceCaps(VERTRES));
      // Converts device pixels to logical units, so it must follow the OnPrepareDC that sets the
      // mapping.
      dcPrint.DPtoLP(&pInfo->m_rectDraw);
      OnPrint(&dcPrint, pInfo);
      if (dcPrint.EndPage() < 0) {
        bOK = FALSE;
        break;
      }
    }
    if (bOK) dcPrint.EndDoc();
    else dcPrint.AbortDoc();
  }
  OnEndPrinting(&dcPrint, pInfo);
  // Clears the borrowed handle so that the destructor of dcPrint does not delete the dialog's DC.
  dcPrint.m_hDC = dcPrint.m_hAttribDC = nullptr;
  return bOK;
}
