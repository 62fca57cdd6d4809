// How map objects draw themselves and ask a map view to repaint them. Drawing is in map
// units on a context the view has prepared (its zoom on the screen, 0.01 inch on paper);
// repaints are asked for in the view's device units through a context it prepares.
#include <cstdlib>

#include "monitor/maps/vdoc.h"
#include "monitor/netobj/objmanager.h"

namespace {

// The label font (also the post office's count box) and the font of message counts.
constexpr int kLabelFontHeight = 10;
constexpr int kCountFontHeight = 9;

BOOL MakeFont(CFont& font, int height) {
  return font.CreateFont(-height, 0, 0, 0, 0, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, "ARIAL");
}

// Text drawn on the window colours, the previous colours given back when it goes.
class WindowColours {
 public:
  WindowColours(CDC* pDC, BOOL highlight) : m_pDC(pDC) {
    m_bk = pDC->SetBkColor(::GetSysColor(highlight ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    m_text = pDC->SetTextColor(::GetSysColor(highlight ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  }
  ~WindowColours() {
    m_pDC->SetBkColor(m_bk);
    m_pDC->SetTextColor(m_text);
  }
  WindowColours(const WindowColours&) = delete;
  WindowColours& operator=(const WindowColours&) = delete;

 private:
  CDC* m_pDC;
  COLORREF m_bk, m_text;
};

// A font selected into a context for as long as it lives.
class SelectedFont {
 public:
  SelectedFont(CDC* pDC, int height) : m_pDC(pDC) {
    if (MakeFont(m_font, height)) m_pOld = pDC->SelectObject(&m_font);
  }
  ~SelectedFont() {
    if (m_pOld) m_pDC->SelectObject(m_pOld);
  }
  SelectedFont(const SelectedFont&) = delete;
  SelectedFont& operator=(const SelectedFont&) = delete;
  BOOL Ok() const { return m_pOld != nullptr; }

 private:
  CDC* m_pDC;
  CFont m_font;
  CFont* m_pOld = nullptr;
};

// A rectangle in map units, as device units of dc (which may mirror an axis).
CRect ToDevice(const CDC& dc, CRect r) {
  dc.LPtoDP(&r);
  r.NormalizeRect();
  return r;
}

// Invalidates a rectangle in map units in the view, through its prepared context.
void InvalidateMapRect(CView* pView, CDC& dc, const CRect& r, BOOL erase) {
  const CRect device = ToDevice(dc, r);
  pView->InvalidateRect(&device, erase);
}

// The line colours by status: normal, warning, error.
constexpr COLORREF kLineColours[3] = {RGB(127, 127, 127), RGB(127, 127, 0), RGB(127, 0, 0)};
constexpr int kLineWidth = 2;
constexpr int kSelectionWidth = 4;

// The arrow strips: eight 16 x 15 arrows, arrow k pointing in the direction of octant k.
constexpr UINT kArrowImage = 135, kArrowMask = 224, kArrowMono = 270;
constexpr int kArrowW = 16, kArrowH = 15;
constexpr DWORD kArrowFlags = 0xE000;
// The square repainted around a line end on directory-exchange maps (the arrow's area).
constexpr int kArrowArea = 16;

// Where a message count sits at a line end: 6 units towards the octant, the text on the
// far side of that offset.
constexpr POINT kCountOffsets[8] = {{0, -6}, {6, -6}, {6, 0}, {6, 6}, {0, 6}, {-6, 6}, {-6, 0}, {-6, -6}};

// The count's text and its top-left corner relative to the line end, measured in the
// count font on dc's attribute context. FALSE for a count of 0 (nothing is shown).
BOOL PlaceCount(CDC* pDC, long value, WORD octant, CString& text, CSize& extent, CPoint& offset) {
  if (value == 0) return FALSE;
  text.Format("%ld", value);
  SelectedFont font(pDC, kCountFontHeight);
  extent = pDC->GetTextExtent(text, text.GetLength());
  const POINT o = kCountOffsets[octant & 7];
  int dx = o.x, dy = o.y;
  if (dx < 0) dx -= extent.cx;
  if (dx == 0) dx -= extent.cx / 2;
  if (dy < 0) dy -= extent.cy;
  if (dy == 0) dy -= extent.cy / 2;
  if (std::abs(dx) == std::abs(dy)) {
    dx = dx * 2 / 3;
    dy = dy * 2 / 3;
  }
  offset = CPoint(dx, dy);
  return TRUE;
}

BOOL IsKYVMapOf(CView* pView) {
  auto* doc = pView ? dynamic_cast<CVoskDoc*>(pView->GetDocument()) : nullptr;
  return doc && doc->GetProperties().IsKYVMap();
}

}  // namespace

void DrawTransparentBitmap(CDC* pDC, int x, int y, int width, int height, UINT image, UINT mask, UINT mono, int sx,
                           int sy) {
  CDC memory;
  if (!memory.CreateCompatibleDC(pDC)) return;
  const int colours = static_cast<int16_t>(pDC->GetDeviceCaps(NUMCOLORS));
  CBitmap picture;
  if (colours <= 2 && picture.LoadBitmap(mono)) {
    CBitmap* old = memory.SelectObject(&picture);
    pDC->BitBlt(x, y, width, height, &memory, sx, sy, SRCCOPY);
    memory.SelectObject(old);
    return;
  }
  // Colour devices, and pictures without a monochrome image (groups): the image through
  // its mask, or copied whole when it has none.
  if (!picture.LoadBitmap(image)) return;
  CBitmap cutout;
  CBitmap* old = nullptr;
  if (cutout.LoadBitmap(mask)) {
    old = memory.SelectObject(&cutout);
    pDC->BitBlt(x, y, width, height, &memory, sx, sy, SRCAND);
    memory.SelectObject(&picture);
    pDC->BitBlt(x, y, width, height, &memory, sx, sy, SRCINVERT);
  } else {
    old = memory.SelectObject(&picture);
    pDC->BitBlt(x, y, width, height, &memory, sx, sy, SRCCOPY);
  }
  memory.SelectObject(old);
}

// --- nodes -----------------------------------------------------------------------------------

void CXNode::DrawLabel(CDC* pDC, CPoint at, BOOL draw) {
  // The size is the name's in map units (GetLabelSize), whatever the zoom of pDC.
  const CSize label = GetLabelSize();
  if (!draw) return;
  SelectedFont font(pDC, kLabelFontHeight);
  if (!font.Ok()) return;
  WindowColours colours(pDC, IsSelected() && !pDC->IsPrinting());
  pDC->TextOut(at.x + m_cellSize.cx / 2 - label.cx / 2, at.y + m_cellSize.cy, m_name);
}

void CXNode::InvalidateAt(CView* pView, CPoint pt, BOOL erase) {
  if (!pView || !pView->m_hWnd) return;
  CClientDC dc(pView);
  pView->OnPrepareDC(&dc);
  InvalidateMapRect(pView, dc, GetRectAt(pt), erase);
  if (m_labelChanged && m_labelSize.cx >= 0) {
    // The old label's area, before the new name is measured.
    InvalidateMapRect(pView, dc, GetLabelInvalidRectAt(pt), erase);
    m_labelSize = CSize(-1, -1);
  }
  if (!m_name.IsEmpty()) {
    InvalidateMapRect(pView, dc, GetLabelInvalidRectAt(pt), erase);
    m_labelChanged = 0;
  }
}

void CXNode::Invalidate(CView* pView, BOOL erase) { InvalidateAt(pView, m_position, erase); }

BOOL CXNode::IsDrawnIn(CDC* pDC, CPoint pt) {
  if (!IsVisible()) return FALSE;
  CRect clip;
  pDC->GetClipBox(&clip);
  const CRect meet = ToDevice(*pDC, clip) & ToDevice(*pDC, GetBoundingRectAt(pt));
  return !meet.IsRectEmpty();
}

void CXNode::DrawIconAt(CDC* pDC, BOOL kyvMap, CPoint pt, BOOL) {
  if (!IsDrawnIn(pDC, pt)) return;
  DrawLabel(pDC, pt, TRUE);
  const UINT image = kyvMap ? GetKYVBitmapId() : GetBitmapId();
  const UINT mask = kyvMap ? GetKYVMaskId() : GetMaskId();
  const UINT mono = kyvMap ? GetKYVMonoBitmapId() : GetMonoBitmapId();
  DrawTransparentBitmap(pDC, pt.x, pt.y, kIconSize, kIconSize, image, mask, mono, 0, 0);
}

void CXNode::DrawIcon(CDC* pDC, BOOL kyvMap, BOOL) { DrawIconAt(pDC, kyvMap, m_position, FALSE); }

void CXNode::DrawFocus(CDC* pDC) {
  const CRect cell = GetRect();
  pDC->DrawFocusRect(&cell);
  const CRect label = GetLabelRectAt(m_position);
  pDC->DrawFocusRect(&label);
}

void CXPO::DrawIconAt(CDC* pDC, BOOL kyvMap, CPoint pt, BOOL flag) {
  CXNode::DrawIconAt(pDC, kyvMap, pt, flag);
  if (!kyvMap || m_pendingCount == 0 || !IsDrawnIn(pDC, pt)) return;
  // The updates not yet applied, in a box centred on the icon.
  CString text;
  text.Format("%ld", static_cast<long>(m_pendingCount));
  SelectedFont font(pDC, kLabelFontHeight);
  if (!font.Ok()) return;
  const CSize extent = pDC->GetTextExtent(text, text.GetLength());
  const CPoint corner(pt.x + m_cellSize.cx / 2 - extent.cx / 2, pt.y + m_cellSize.cy / 2 - extent.cy / 2);
  CRect box(corner, extent);
  box.InflateRect(2, 1);
  CGdiObject* oldPen = pDC->SelectStockObject(BLACK_PEN);
  CGdiObject* oldBrush = pDC->SelectStockObject(WHITE_BRUSH);
  pDC->Rectangle(&box);
  if (oldPen) pDC->SelectObject(static_cast<CPen*>(oldPen));
  if (oldBrush) pDC->SelectObject(static_cast<CBrush*>(oldBrush));
  WindowColours colours(pDC, FALSE);
  pDC->TextOut(corner.x, corner.y, text);
}

void CXPOGroup::DrawIcon(CDC* pDC, BOOL kyvMap, BOOL dragging) {
  if (IsCollapsed()) {
    DrawIconAt(pDC, kyvMap, m_position, FALSE);
    return;
  }
  for (POSITION pos = m_members.GetHeadPosition(); pos;) {
    auto* member = static_cast<CXNode*>(m_members.GetNext(pos));
    if (dragging && member->IsSelected())
      member->DrawFocus(pDC);
    else
      member->DrawIcon(pDC, kyvMap, dragging);
  }
}

// --- connections -----------------------------------------------------------------------------

void CXConnection::Invalidate(CView* pView, BOOL erase) {
  if (!m_pShown1 || !m_pShown2 || !pView || !pView->m_hWnd) return;
  CRgn first, second;
  if (!GetHalfRegions(first, second, pView)) return;
  pView->InvalidateRgn(&first, erase);
  pView->InvalidateRgn(&second, erase);
}

void CXConnection::DrawLine(CDC* pDC, BOOL, BOOL) {
  const COLORREF colour1 = kLineColours[StatusIndex(m_status)];
  const COLORREF colour2 = kLineColours[StatusIndex(m_status2)];
  const BOOL twoColours = colour1 != colour2;
  const BOOL highlight = IsSelected() && !pDC->IsPrinting();
  CPen pen1, pen2, selection;
  if (!pen1.CreatePen(PS_SOLID, kLineWidth, colour1)) return;
  if (twoColours && !pen2.CreatePen(PS_SOLID, kLineWidth, colour2)) return;
  if (highlight && !selection.CreatePen(PS_SOLID, kSelectionWidth, ::GetSysColor(COLOR_HIGHLIGHT))) return;
  CPoint middle1, middle2;
  GetMiddlePoints(middle1, middle2);
  CPen* old = pDC->SelectObject(&pen1);
  if (highlight) {
    // The wide pen first: the selected half shows a highlight around its line.
    pDC->SelectObject(&selection);
    if (m_firstHalf) {
      pDC->MoveTo(m_start.x, m_start.y);
      pDC->LineTo(middle1.x, middle1.y);
    } else {
      pDC->MoveTo(middle2.x, middle2.y);
      pDC->LineTo(m_end.x, m_end.y);
    }
    pDC->SelectObject(&pen1);
  }
  pDC->MoveTo(m_start.x, m_start.y);
  pDC->LineTo(middle1.x, middle1.y);
  if (twoColours) pDC->SelectObject(&pen2);
  pDC->MoveTo(middle2.x, middle2.y);
  pDC->LineTo(m_end.x, m_end.y);
  pDC->SelectObject(old);
}

void CXRouterConn::DrawArrow(CDC* pDC, CPoint at, DWORD flags, BOOL reversed) {
  if (!(flags & kArrowFlags)) return;
  const int k = reversed ? (m_octant + 4) & 7 : m_octant & 7;
  DrawTransparentBitmap(pDC, at.x - kArrowW / 2, at.y - kArrowW / 2, kArrowW, kArrowH, kArrowImage, kArrowMask,
                        kArrowMono, kArrowW * k, 0);
}

void CXRouterConn::DrawCount(CDC* pDC, CPoint at, long value, WORD octant) {
  CString text;
  CSize extent;
  CPoint offset;
  if (!PlaceCount(pDC, value, octant, text, extent, offset)) return;
  SelectedFont font(pDC, kCountFontHeight);
  WindowColours colours(pDC, FALSE);
  pDC->TextOut(at.x + offset.x, at.y + offset.y, text);
}

void CXRouterConn::InvalidateCount(CView* pView, CPoint at, long value, WORD octant, BOOL erase) {
  CClientDC dc(pView);
  pView->OnPrepareDC(&dc);
  CString text;
  CSize extent;
  CPoint offset;
  if (!PlaceCount(&dc, value, octant, text, extent, offset)) return;
  const CPoint corner(at.x + offset.x, at.y + offset.y);
  InvalidateMapRect(pView, dc, CRect(corner.x, corner.y, corner.x + extent.cx + 1, corner.y + extent.cy + 1), erase);
}

void CXRouterConn::DrawLine(CDC* pDC, BOOL kyvMap, BOOL showCounts) {
  if (!m_pShown1 || !m_pShown2) return;
  const BOOL shown = IsShownOn(kyvMap);
  if (kyvMap && shown) {
    DrawArrow(pDC, m_start, m_kyvFlags[1], TRUE);
    DrawArrow(pDC, m_end, m_kyvFlags[0], FALSE);
  }
  if (!shown) return;
  CXConnection::DrawLine(pDC, kyvMap, showCounts);
  if (kyvMap || !showCounts) return;
  DrawCount(pDC, m_start, static_cast<int32_t>(m_counts[0]), m_octant);
  DrawCount(pDC, m_end, static_cast<int32_t>(m_counts[1]), (m_octant + 4) & 7);
}

void CXRouterConn::Invalidate(CView* pView, BOOL erase) {
  if (!m_pShown1 || !m_pShown2 || !pView || !pView->m_hWnd) return;
  if (IsKYVMapOf(pView)) {
    CClientDC dc(pView);
    pView->OnPrepareDC(&dc);
    for (const CPoint& p : {m_start, m_end})
      InvalidateMapRect(pView, dc, CRect(p.x - kArrowArea / 2, p.y - kArrowArea / 2, p.x + kArrowArea / 2,
                                         p.y + kArrowArea / 2), erase);
  } else {
    InvalidateCount(pView, m_start, static_cast<int32_t>(m_counts[0]), m_octant, erase);
    InvalidateCount(pView, m_end, static_cast<int32_t>(m_counts[1]), (m_octant + 4) & 7, erase);
  }
  CXConnection::Invalidate(pView, erase);
}

// --- the map -------------------------------------------------------------------------------

void CXObjManager::Draw(CDC* pDC) {
  const CViewProperties defaults;
  const CViewProperties& props = m_pDocument ? m_pDocument->GetProperties() : defaults;
  const BOOL kyvMap = props.IsKYVMap();
  const BOOL showCounts = props.m_showQueueCounts != 0;
  for (POSITION pos = m_connections.GetHeadPosition(); pos;) {
    auto* conn = static_cast<CXRouterConn*>(m_connections.GetNext(pos));
    if (conn != m_pSelectedConnection) conn->DrawLine(pDC, kyvMap, showCounts);
  }
  // The selected connection lies on top of the others.
  if (m_pSelectedConnection) m_pSelectedConnection->DrawLine(pDC, kyvMap, showCounts);
  const BOOL dragging = IsDragging();
  for (POSITION pos = m_nodes.GetHeadPosition(); pos;) {
    auto* node = static_cast<CXNode*>(m_nodes.GetNext(pos));
    if (dragging && node->IsSelected())
      node->DrawFocus(pDC);
    else
      node->DrawIcon(pDC, kyvMap, dragging);
  }
  if (!dragging) return;
  // While the outline moves, the icons stay where the drag began.
  size_t i = 0;
  for (POSITION pos = m_selection.GetHeadPosition(); pos && i < m_savedPositions.size(); ++i)
    static_cast<CXNode*>(m_selection.GetNext(pos))->DrawIconAt(pDC, kyvMap, m_savedPositions[i], TRUE);
}
