// Views: the window in a frame that shows a document (CView), the scrolling view
// (CScrollView), and the print loop with its page information (CPrintInfo).
//
// Printing: OnFilePrint asks OnPreparePrinting (which normally calls DoPreparePrinting:
// the print dialog, or the default printer for preview) for a printer DC, then runs
// OnBeginPrinting, and for each page StartPage, OnPrepareDC, OnPrint (which calls OnDraw)
// and EndPage, then OnEndPrinting. m_rectDraw is the page's printable area in logical
// units of the prepared DC.
#pragma once

#include "afxwin/frame.h"

class CDocument;
class CPrintDialog;
class COleDataObject;

#ifndef DROPEFFECT_NONE
typedef DWORD DROPEFFECT;
#define DROPEFFECT_NONE 0
#define DROPEFFECT_COPY 1
#define DROPEFFECT_MOVE 2
#define DROPEFFECT_LINK 4
#define DROPEFFECT_SCROLL 0x80000000
#endif

struct CPrintInfo {
  CPrintInfo();
  ~CPrintInfo();
  CPrintInfo(const CPrintInfo&) = delete;
  CPrintInfo& operator=(const CPrintInfo&) = delete;

  CPrintDialog* m_pPD;        // the print dialog's settings (pages, printer)
  BOOL m_bDirect = FALSE;     // print without the dialog (the default printer)
  BOOL m_bPreview = FALSE;    // print preview rather than printing
  BOOL m_bContinuePrinting = TRUE;  // FALSE ends the loop after the current page
  UINT m_nCurPage = 1;        // the page being printed, from 1
  UINT m_nNumPreviewPages = 1;
  CString m_strPageDesc;      // "Page %u\nPages %u-%u\n"
  void* m_lpUserData = nullptr;
  CRect m_rectDraw;           // the printable area of the page, in logical units

  void SetMinPage(UINT nMinPage);
  void SetMaxPage(UINT nMaxPage);
  UINT GetMinPage() const;
  UINT GetMaxPage() const;
  UINT GetFromPage() const;
  UINT GetToPage() const;
};

class CView : public CWnd {
  DECLARE_DYNAMIC(CView)
 public:
  CView() = default;
  ~CView() override;

  CDocument* GetDocument() const { return m_pDocument; }

  virtual void OnDraw(CDC* pDC) = 0;
  // A change of the document: the default invalidates the whole view.
  virtual void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint);
  // Before the view is first shown: the default calls OnUpdate(nullptr, 0, nullptr).
  virtual void OnInitialUpdate();
  virtual void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView);
  // Prepares a DC for drawing (screen or printer); pInfo is set while printing.
  virtual void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr);
  virtual BOOL IsSelected(const CObject* pDocItem) const { (void)pDocItem; return FALSE; }

  // Print loop.
  virtual BOOL OnPreparePrinting(CPrintInfo* pInfo);
  // The print dialog (or for preview and direct printing the default printer); TRUE with
  // a printer DC in pInfo->m_pPD, FALSE when cancelled or there is no printer.
  BOOL DoPreparePrinting(CPrintInfo* pInfo);
  virtual void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo);
  virtual void OnPrint(CDC* pDC, CPrintInfo* pInfo);
  virtual void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo);
  virtual void OnEndPrintPreview(CDC* pDC, CPrintInfo* pInfo, POINT point, CView* pView);

  // Scrolling, also by the drop target's auto-scroll.
  virtual BOOL OnScroll(UINT nScrollCode, UINT nPos, BOOL bDoScroll = TRUE);
  virtual BOOL OnScrollBy(CSize sizeScroll, BOOL bDoScroll = TRUE);

  // Drop target notifications (the view's COleDropTarget calls them).
  virtual DROPEFFECT OnDragEnter(COleDataObject* pDataObject, DWORD dwKeyState, CPoint point);
  virtual DROPEFFECT OnDragOver(COleDataObject* pDataObject, DWORD dwKeyState, CPoint point);
  virtual void OnDragLeave();
  virtual BOOL OnDrop(COleDataObject* pDataObject, DROPEFFECT dropEffect, CPoint point);

  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
  void PostNcDestroy() override;  // deletes the view object

  void OnFilePrint();
  void OnFilePrintPreview();
  int OnCreate(LPCREATESTRUCT lpcs);
  void OnDestroy();
  void OnPaint();
  LRESULT OnInitialUpdateMsg(WPARAM, LPARAM);
  LRESULT OnMouseActivateMsg(WPARAM, LPARAM);

  // Runs the print loop on pInfo's printer DC (used by OnFilePrint and the tests).
  BOOL RunPrintLoop(CPrintInfo* pInfo, LPCSTR lpszDocName);

 protected:
  CDocument* m_pDocument = nullptr;

  DECLARE_MESSAGE_MAP()
  friend class CDocument;
};

class CScrollView : public CView {
  DECLARE_DYNAMIC(CScrollView)
 public:
  static const SIZE sizeDefault;  // (0, 0): a tenth or a whole of the total size

  CScrollView();

  // The scrolling extent in logical units of nMapMode (MM_TEXT, MM_LOENGLISH, ...), with
  // page and line steps (sizeDefault: a tenth of the total for lines, a page for pages).
  void SetScrollSizes(int nMapMode, SIZE sizeTotal, const SIZE& sizePage = sizeDefault,
                      const SIZE& sizeLine = sizeDefault);
  // The scroll position in logical units / device units.
  CPoint GetScrollPosition() const;
  CPoint GetDeviceScrollPosition() const;
  void ScrollToPosition(POINT pt);
  CSize GetTotalSize() const { return m_totalLog; }
  void GetDeviceScrollSizes(int& nMapMode, SIZE& sizeTotal, SIZE& sizePage, SIZE& sizeLine) const;
  void FillOutsideRect(CDC* pDC, CBrush* pBrush);
  void ResizeParentToFit(BOOL bShrinkOnly = TRUE);

  void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr) override;
  BOOL OnScroll(UINT nScrollCode, UINT nPos, BOOL bDoScroll = TRUE) override;
  BOOL OnScrollBy(CSize sizeScroll, BOOL bDoScroll = TRUE) override;
  void CalcWindowRect(LPRECT lpClientRect) override;

  void OnSize(UINT nType, int cx, int cy);
  void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
  void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);

 protected:
  void UpdateBars();
  int m_nMapMode = MM_TEXT;
  CSize m_totalLog;  // logical units
  CSize m_totalDev;  // device units
  CSize m_pageDev;
  CSize m_lineDev;
  BOOL m_bInsideUpdate = FALSE;
  BOOL m_bBarH = FALSE;  // the bars UpdateBars showed
  BOOL m_bBarV = FALSE;

  DECLARE_MESSAGE_MAP()
};
