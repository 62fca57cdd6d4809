// CScrollView: a view larger than its window, with scroll bars.
//
// The sizes are kept in device units; the scroll bar positions are the device offset of
// the view's top-left corner, and OnPrepareDC moves the viewport origin by it.
#include <algorithm>
#include <cstdlib>

#include "afxwin.h"

// Scrolls a view whose contents exceed its window. SetScrollSizes converts the logical sizes to
// pixels, and UpdateBars, run from there and on each WM_SIZE, decides which bars show and sets
// their ranges. The current position is kept only in the scroll bars and read back from them.
// Scroll messages pass through OnScroll to OnScrollBy, where ScrollToPosition also ends; it limits
// the move, shifts the window and stores the new position, which OnPrepareDC turns into the
// drawing origin.
IMPLEMENT_DYNAMIC(CScrollView, CView)

const SIZE CScrollView::sizeDefault = {0, 0};

BEGIN_MESSAGE_MAP(CScrollView, CView)
  ON_WM_SIZE()
  ON_WM_HSCROLL()
  ON_WM_VSCROLL()
END_MESSAGE_MAP()

CScrollView::CScrollView() = default;

namespace {
// A size in device units for the mapping mode (positive whatever the axis direction).
CSize ToDevice(int nMapMode, SIZE size) {
  CSize s(size);
  // In MM_TEXT a logical unit is already a pixel, so no device context is needed.
  if (nMapMode != MM_TEXT) {
    CWindowDC dc(nullptr);
    dc.SetMapMode(nMapMode);
    dc.LPtoDP(&s);
  }
  return CSize(std::abs(s.cx), std::abs(s.cy));
}
}  // namespace

void CScrollView::SetScrollSizes(int nMapMode, SIZE sizeTotal, const SIZE& sizePage, const SIZE& sizeLine) {
  m_nMapMode = nMapMode;
  m_totalLog = sizeTotal;
  m_totalDev = ToDevice(nMapMode, sizeTotal);
  m_pageDev = ToDevice(nMapMode, sizePage);
  m_lineDev = ToDevice(nMapMode, sizeLine);
  // A zero size, as in sizeDefault, picks a fallback: a tenth of the total for a page, then a
  // tenth of the page for a line. A total height of 2000 gives 200 and 20. Pages must be settled
  // before lines.
  if (m_pageDev.cx == 0) m_pageDev.cx = m_totalDev.cx / 10;
  if (m_pageDev.cy == 0) m_pageDev.cy = m_totalDev.cy / 10;
  if (m_lineDev.cx == 0) m_lineDev.cx = m_pageDev.cx / 10;
  if (m_lineDev.cy == 0) m_lineDev.cy = m_pageDev.cy / 10;
  if (m_hWnd != nullptr) {
    UpdateBars();
    Invalidate(TRUE);
  }
}

CPoint CScrollView::GetDeviceScrollPosition() const {
  return CPoint(GetScrollPos(SB_HORZ), GetScrollPos(SB_VERT));
}

CPoint CScrollView::GetScrollPosition() const {
  CPoint pt = GetDeviceScrollPosition();
  // In the metric and English modes y grows upwards, so a view scrolled down reports a negative y
  // here.
  if (m_nMapMode != MM_TEXT) {
    CWindowDC dc(nullptr);
    dc.SetMapMode(m_nMapMode);
    dc.DPtoLP(&pt);
  }
  return pt;
}

void CScrollView::GetDeviceScrollSizes(int& nMapMode, SIZE& sizeTotal, SIZE& sizePage, SIZE& sizeLine) const {
  nMapMode = m_nMapMode;
  sizeTotal = m_totalDev;
  sizePage = m_pageDev;
  sizeLine = m_lineDev;
}

void CScrollView::ScrollToPosition(POINT pt) {
  CPoint dev(pt);
  if (m_nMapMode != MM_TEXT) {
    CWindowDC dc(nullptr);
    dc.SetMapMode(m_nMapMode);
    dc.LPtoDP(&dev);
  }
  // The range may be smaller than the position (the window grew).
  int xMax = 0, yMax = 0, xMin = 0, yMin = 0;
  GetScrollRange(SB_HORZ, &xMin, &xMax);
  GetScrollRange(SB_VERT, &yMin, &yMax);
  // abs accepts the negative y of modes whose axis points up. With a range of 0 to 300, a device y
  // of -450 becomes 450 and is then limited to 300.
  dev.x = std::clamp<int>(std::abs(dev.x), 0, std::max(0, xMax));
  dev.y = std::clamp<int>(std::abs(dev.y), 0, std::max(0, yMax));
  CPoint cur = GetDeviceScrollPosition();
  OnScrollBy(CSize(dev.x - cur.x, dev.y - cur.y), TRUE);
}

void CScrollView::OnPrepareDC(CDC* pDC, CPrintInfo* pInfo) {
  pDC->SetMapMode(m_nMapMode);
  CPoint ptVpOrg(0, 0);
  // At position (0, 120) the origin becomes (0, -120), which brings row 120 of the contents to the
  // top of the window. Printing ignores the scroll position.
  if (!pDC->IsPrinting()) ptVpOrg = -GetDeviceScrollPosition();
  pDC->SetViewportOrg(ptVpOrg);
  CView::OnPrepareDC(pDC, pInfo);
}

void CScrollView::UpdateBars() {
  // Showing or hiding a bar can resize the client area and re-enter through OnSize while m_bBarH
  // and m_bBarV still describe the old state.
  if (m_bInsideUpdate) return;
  m_bInsideUpdate = TRUE;
  // The client size without the bars decides which bars are needed; a bar takes room
  // from the other direction.
  CRect rc;
  GetClientRect(&rc);
  CSize client = rc.Size();
  // GetClientRect leaves out visible bars, so their room is added back to get the size without
  // any.
  if (m_bBarV) client.cx += ::GetSystemMetrics(SM_CXVSCROLL);
  if (m_bBarH) client.cy += ::GetSystemMetrics(SM_CYHSCROLL);
  BOOL bNeedH = m_totalDev.cx > client.cx;
  BOOL bNeedV = m_totalDev.cy > client.cy;
  // With a client of 400x300, bars of 16 and contents of 500x290, the horizontal bar is needed; it
  // leaves 284 rows for 290, so the vertical one is needed too. The client ends as 384x284 and the
  // ranges as 116 and 6.
  if (bNeedH && !bNeedV) bNeedV = m_totalDev.cy > client.cy - ::GetSystemMetrics(SM_CYHSCROLL);
  if (bNeedV && !bNeedH) bNeedH = m_totalDev.cx > client.cx - ::GetSystemMetrics(SM_CXVSCROLL);
  if (bNeedV) client.cx -= ::GetSystemMetrics(SM_CXVSCROLL);
  if (bNeedH) client.cy -= ::GetSystemMetrics(SM_CYHSCROLL);

  CPoint pos = GetDeviceScrollPosition();
  int xMax = bNeedH ? m_totalDev.cx - client.cx : 0;
  int yMax = bNeedV ? m_totalDev.cy - client.cy : 0;
  CPoint newPos(std::clamp(pos.x, 0, xMax), std::clamp(pos.y, 0, yMax));
  // When the window grows, the old position may lie past the new range; the pixels move by the
  // difference, so 100 cut to 60 shifts them by 40.
  if (newPos != pos) ScrollWindow(pos.x - newPos.x, pos.y - newPos.y);
  ShowScrollBar(SB_HORZ, bNeedH);
  ShowScrollBar(SB_VERT, bNeedV);
  m_bBarH = bNeedH;
  m_bBarV = bNeedV;
  // The ranges are set without redrawing, as the SetScrollPos calls below redraw the bars.
  SetScrollRange(SB_HORZ, 0, xMax, FALSE);
  SetScrollRange(SB_VERT, 0, yMax, FALSE);
  SetScrollPos(SB_HORZ, newPos.x, TRUE);
  SetScrollPos(SB_VERT, newPos.y, TRUE);
  m_bInsideUpdate = FALSE;
}

void CScrollView::OnSize(UINT nType, int cx, int cy) {
  CView::OnSize(nType, cx, cy);
  UpdateBars();
}

void CScrollView::CalcWindowRect(LPRECT lpClientRect) { CView::CalcWindowRect(lpClientRect); }

// The scroll code is LOBYTE horizontal, HIBYTE vertical; 0xFF is none.
BOOL CScrollView::OnScroll(UINT nScrollCode, UINT nPos, BOOL bDoScroll) {
  CPoint pos = GetDeviceScrollPosition();
  CPoint orig = pos;
  int xMin, xMax, yMin, yMax;
  GetScrollRange(SB_HORZ, &xMin, &xMax);
  GetScrollRange(SB_VERT, &yMin, &yMax);
  // One switch serves both directions because the left/right codes have the same values as
  // up/down. The code 0xFF matches no case and leaves that axis alone. The result may leave the
  // range; OnScrollBy limits it.
  auto step = [&](BYTE code, int& p, int page, int line, int maxPos) {
    switch (code) {
      case SB_TOP: p = 0; break;
      case SB_BOTTOM: p = maxPos; break;
      case SB_LINEUP: p -= line; break;
      case SB_LINEDOWN: p += line; break;
      case SB_PAGEUP: p -= page; break;
      case SB_PAGEDOWN: p += page; break;
      case SB_THUMBTRACK:
      case SB_THUMBPOSITION: p = static_cast<int>(nPos); break;
      default: break;
    }
  };
  step(LOBYTE(nScrollCode), pos.x, m_pageDev.cx, m_lineDev.cx, xMax);
  step(HIBYTE(nScrollCode), pos.y, m_pageDev.cy, m_lineDev.cy, yMax);
  return OnScrollBy(CSize(pos.x - orig.x, pos.y - orig.y), bDoScroll);
}

BOOL CScrollView::OnScrollBy(CSize sizeScroll, BOOL bDoScroll) {
  int xMin, xMax, yMin, yMax;
  GetScrollRange(SB_HORZ, &xMin, &xMax);
  GetScrollRange(SB_VERT, &yMin, &yMax);
  // An axis without a bar does not scroll.
  if (!m_bBarH) sizeScroll.cx = 0;
  if (!m_bBarV) sizeScroll.cy = 0;
  CPoint orig = GetDeviceScrollPosition();
  int x = std::clamp(orig.x + sizeScroll.cx, 0, std::max(0, xMax));
  int y = std::clamp(orig.y + sizeScroll.cy, 0, std::max(0, yMax));
  // FALSE means nothing can move, for instance at the end of the range. With bDoScroll false, the
  // result only tells whether a move is possible.
  if (x == orig.x && y == orig.y) return FALSE;
  if (bDoScroll) {
    // Contents move against the position: going from 0 to 20 shifts the pixels by -20.
    ScrollWindow(orig.x - x, orig.y - y);
    if (x != orig.x) SetScrollPos(SB_HORZ, x);
    if (y != orig.y) SetScrollPos(SB_VERT, y);
    // Painting comes after the positions are stored, since OnPrepareDC reads them to place the
    // newly exposed strip.
    UpdateWindow();
  }
  return TRUE;
}

void CScrollView::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar*) { OnScroll(MAKEWORD(nSBCode, 0xFF), nPos); }
void CScrollView::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar*) { OnScroll(MAKEWORD(0xFF, nSBCode), nPos); }

void CScrollView::FillOutsideRect(CDC* pDC, CBrush* pBrush) {
  CRect rc;
  GetClientRect(&rc);
  CPoint pos = GetDeviceScrollPosition();
  // The contents' rectangle in client pixels. For contents of 300x200 unscrolled in a 400x250
  // client, the right strip spans x 300 to 400 at full height and the bottom one x 0 to 300, y 200
  // to 250, so they do not overlap.
  CRect inside(-pos.x, -pos.y, m_totalDev.cx - pos.x, m_totalDev.cy - pos.y);
  // Right and bottom of the contents, in device units.
  CRect right(inside.right, rc.top, rc.right, rc.bottom);
  CRect bottom(rc.left, inside.bottom, inside.right, rc.bottom);
  // The strips are in client pixels, so the caller's mapping is set aside and restored afterwards.
  int saved = pDC->SaveDC();
  pDC->SetMapMode(MM_TEXT);
  pDC->SetViewportOrg(0, 0);
  pDC->SetWindowOrg(0, 0);
  if (!right.IsRectEmpty()) pDC->FillRect(&right, pBrush);
  if (!bottom.IsRectEmpty()) pDC->FillRect(&bottom, pBrush);
  pDC->RestoreDC(saved);
}

void CScrollView::ResizeParentToFit(BOOL bShrinkOnly) {
  CFrameWnd* pFrame = GetParentFrame();
  if (pFrame == nullptr) return;
  CRect rc(0, 0, m_totalDev.cx, m_totalDev.cy);
  CalcWindowRect(&rc);
  CRect rcFrame;
  pFrame->GetWindowRect(&rcFrame);
  CRect rcClient;
  GetWindowRect(&rcClient);
  // Frame minus view is the room taken by everything around the view, to which the wanted view
  // size is added: 500 - 480 + 304 gives a frame 324 wide.
  int cx = rcFrame.Width() - rcClient.Width() + rc.Width();
  int cy = rcFrame.Height() - rcClient.Height() + rc.Height();
  if (bShrinkOnly) {
    cx = std::min(cx, rcFrame.Width());
    cy = std::min(cy, rcFrame.Height());
  }
  pFrame->SetWindowPos(nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}
