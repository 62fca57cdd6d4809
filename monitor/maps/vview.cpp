#include "monitor/maps/vview.h"

#include "monitor/maps/mapfile.h"
#include "monitor/maps/vframe.h"

IMPLEMENT_DYNCREATE(CVoskView, CScrollView)

BEGIN_MESSAGE_MAP(CVoskView, CScrollView)
END_MESSAGE_MAP()

namespace {

// Scroll positions are kept in map units: device units through the zoom and back.
CPoint DeviceToMap(CPoint p, CSize viewport, CSize window) {
  return CPoint(MulDiv(p.x, window.cx, viewport.cx), MulDiv(p.y, window.cy, viewport.cy));
}
CPoint MapToDevice(CPoint p, CSize viewport, CSize window) {
  return CPoint(MulDiv(p.x, viewport.cx, window.cx), MulDiv(p.y, viewport.cy, window.cy));
}

}  // namespace

CVoskView::CVoskView() { SetScrollSizes(MM_TEXT, CSize(0, 0)); }

void CVoskView::SerializeRecord(CArchive& ar, CVoskView* view) {
  if (view) {
    view->Serialize(ar);
    return;
  }
  // A map without a view (it always has one): a record of a normal window at 100 %.
  WINDOWPLACEMENT wp{};
  wp.showCmd = SW_SHOWNORMAL;
  wp.rcNormalPosition = RECT{0, 0, 400, 300};
  WriteWindowPlacement(ar, wp);
  ar << static_cast<BYTE>(0);
  WriteArchiveSize(ar, CSize(100, 100));
  WriteArchiveSize(ar, CSize(100, 100));
  WriteArchivePoint(ar, CPoint(0, 0));
}

void CVoskView::Serialize(CArchive& ar) {
  auto* frame = dynamic_cast<CVoskFrame*>(GetParentFrame());
  if (ar.IsStoring()) {
    if (frame) {
      frame->Serialize(ar);
    } else {
      WINDOWPLACEMENT wp{};
      wp.showCmd = SW_SHOWNORMAL;
      WriteWindowPlacement(ar, wp);
      ar << static_cast<BYTE>(0);
    }
    WriteArchiveSize(ar, m_viewportExt);
    WriteArchiveSize(ar, m_windowExt);
    WriteArchivePoint(ar, DeviceToMap(GetScrollPosition(), m_viewportExt, m_windowExt));
    return;
  }
  if (frame) {
    frame->Serialize(ar);
  } else {
    ReadWindowPlacement(ar);
    BYTE active;
    ar >> active;
  }
  const CSize viewport = ReadArchiveSize(ar);
  const CSize window = ReadArchiveSize(ar);
  const CPoint scroll = ReadArchivePoint(ar);
  if (viewport.cx <= 0 || viewport.cy <= 0 || window.cx <= 0 || window.cy <= 0)
    AfxThrowArchiveException(CArchiveException::badIndex);
  m_viewportExt = viewport;
  m_windowExt = window;
  UpdateScrollSizes();
  ScrollToPosition(MapToDevice(scroll, m_viewportExt, m_windowExt));
}

void CVoskView::OnInitialUpdate() {
  CVoskDoc* doc = GetDocument();
  if (doc && doc->m_pLoadArchive) {
    // Messages do not pass exceptions on: a record that cannot be read is handed to the
    // map file's reader, which discards the map.
    CArchive* ar = doc->m_pLoadArchive;
    doc->m_pLoadArchive = nullptr;
    try {
      Serialize(*ar);
    } catch (...) {
      doc->m_loadError = std::current_exception();
    }
  }
  UpdateScrollSizes();
  OnUpdate(nullptr, 0, nullptr);
}

void CVoskView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) {
  if (pHint && pHint->IsKindOf(RUNTIME_CLASS(CXObject))) {
    static_cast<CXObject*>(pHint)->Invalidate(this, lHint == kHintErase);
    return;
  }
  UpdateScrollSizes();
  CScrollView::OnUpdate(pSender, lHint, pHint);
}

void CVoskView::OnDraw(CDC*) {}

void CVoskView::OnPrepareDC(CDC* pDC, CPrintInfo* pInfo) {
  CScrollView::OnPrepareDC(pDC, pInfo);
  if (pDC->IsPrinting()) {
    pDC->SetMapMode(MM_LOENGLISH);
    const CSize window = pDC->GetWindowExt();
    const CSize viewport = pDC->GetViewportExt();
    pDC->SetMapMode(MM_ANISOTROPIC);
    pDC->SetWindowExt(window);
    pDC->SetViewportExt(CSize(viewport.cx, -viewport.cy));
    return;
  }
  pDC->SetMapMode(MM_ANISOTROPIC);
  pDC->SetWindowExt(m_windowExt);
  pDC->SetViewportExt(m_viewportExt);
}

void CVoskView::UpdateScrollSizes() {
  if (!m_hWnd || !GetDocument()) return;
  CClientDC dc(this);
  OnPrepareDC(&dc);
  const CSize cell = SystemCellSize();
  CSize line(cell.cx / 2, cell.cy / 2);
  CRect client;
  GetClientRect(&client);
  CSize page(client.Width() / 2, client.Height() / 2);
  CSize total = GetDocument()->GetExtent();
  dc.LPtoDP(&line);
  dc.LPtoDP(&page);
  dc.LPtoDP(&total);
  SetScrollSizes(MM_TEXT, total, page, line);
}
