/*
 * Holds a map's zoom and scroll position, stores them in the map file, and draws and prints the
 * map through its object manager. OnPrepareDC sets the scale of a device context, and drawing,
 * scroll sizes, point conversion and the page grid depend on it. A zoom step goes through SetZoom
 * and then UpdateScrollSizes. On loading, OnInitialUpdate reads the record from the document's
 * archive and leaves a failure in the document. For printing, OnBeginPrinting works out the page
 * grid that OnPrint then uses to place each page.
 */
#include "monitor/maps/vview.h"

#include <algorithm>
#include <cstdlib>

#include "monitor/maps/mapfile.h"
#include "monitor/maps/vframe.h"

IMPLEMENT_DYNCREATE(CVoskView, CScrollView)

BEGIN_MESSAGE_MAP(CVoskView, CScrollView)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_RBUTTONDOWN()
ON_WM_MENUSELECT()
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
ON_MESSAGE(WM_HELPHITTEST, OnHelpHitTest)
ON_COMMAND(ID_OBJECT_INFORMATION, OnInformation)
ON_UPDATE_COMMAND_UI(ID_OBJECT_INFORMATION, OnUpdateInformation)
ON_COMMAND(ID_OBJECT_KYV_INFORMATION, OnKYVInformation)
ON_UPDATE_COMMAND_UI(ID_OBJECT_KYV_INFORMATION, OnUpdateKYVInformation)
ON_COMMAND(ID_OBJECT_CONNECTIONS, OnConnections)
ON_UPDATE_COMMAND_UI(ID_OBJECT_CONNECTIONS, OnUpdateConnections)
ON_COMMAND(ID_OBJECT_STATUS, OnStatus)
ON_UPDATE_COMMAND_UI(ID_OBJECT_STATUS, OnUpdateStatus)
ON_COMMAND(ID_MAP_PROPERTIES, OnProperties)
ON_UPDATE_COMMAND_UI(ID_MAP_PROPERTIES, OnUpdateAlways)
ON_COMMAND(ID_MAP_MANAGE, OnManageMap)
ON_UPDATE_COMMAND_UI(ID_MAP_MANAGE, OnUpdateAlways)
ON_COMMAND(ID_MAP_ZOOM_IN, OnZoomIn)
ON_UPDATE_COMMAND_UI(ID_MAP_ZOOM_IN, OnUpdateZoomIn)
ON_COMMAND(ID_MAP_ZOOM_OUT, OnZoomOut)
ON_UPDATE_COMMAND_UI(ID_MAP_ZOOM_OUT, OnUpdateZoomOut)
ON_COMMAND(ID_MAP_SHOW_ROUTING, OnShowRouting)
ON_UPDATE_COMMAND_UI(ID_MAP_SHOW_ROUTING, OnUpdateShowRouting)
ON_COMMAND(ID_MAP_SHOW_KYV, OnShowKYV)
ON_UPDATE_COMMAND_UI(ID_MAP_SHOW_KYV, OnUpdateShowKYV)
ON_COMMAND(ID_EDIT_COPY, OnEditCopy)
ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, OnUpdateEditCopy)
ON_COMMAND(ID_EDIT_CUT, OnEditCut)
ON_UPDATE_COMMAND_UI(ID_EDIT_CUT, OnUpdateEditCopy)
ON_COMMAND(ID_EDIT_PASTE, OnEditPaste)
ON_UPDATE_COMMAND_UI(ID_EDIT_PASTE, OnUpdateEditPaste)
ON_COMMAND(ID_FILE_PRINT, CView::OnFilePrint)
ON_COMMAND(ID_FILE_PRINT_DIRECT, CView::OnFilePrint)
END_MESSAGE_MAP()

namespace {

// Scroll positions are kept in map units: device units through the zoom and back.
CPoint DeviceToMap(CPoint p, CSize viewport, CSize window) {
  // At 75 per cent a scroll position of 150 pixels is stored as 150 * 100 / 75 = 200 map units,
  // and MapToDevice turns 200 back into 150.
  return CPoint(MulDiv(p.x, window.cx, viewport.cx), MulDiv(p.y, window.cy, viewport.cy));
}
CPoint MapToDevice(CPoint p, CSize viewport, CSize window) {
  return CPoint(MulDiv(p.x, viewport.cx, window.cx), MulDiv(p.y, viewport.cy, window.cy));
}

}  // namespace

// CScrollView needs a mapping mode before it can prepare a device context, so an empty size is set
// until the map's extent is known.
CVoskView::CVoskView() { SetScrollSizes(MM_TEXT, CSize(0, 0)); }

CVoskView::~CVoskView() { delete m_pDragSource; }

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
    // Read and dropped: without a frame nothing can use these values, but the archive has to move
    // past them to reach the sizes.
    ReadWindowPlacement(ar);
    BYTE active;
    ar >> active;
  }
  const CSize viewport = ReadArchiveSize(ar);
  const CSize window = ReadArchiveSize(ar);
  const CPoint scroll = ReadArchivePoint(ar);
  // The fields are read into locals and checked first, so a refused record leaves the zoom as it
  // was. The frame's placement has already been applied by then.
  if (viewport.cx <= 0 || viewport.cy <= 0 || window.cx <= 0 || window.cy <= 0)
    AfxThrowArchiveException(CArchiveException::badIndex);
  m_viewportExt = viewport;
  m_windowExt = window;
  // The range has to fit the new zoom first, because ScrollToPosition limits the position to the
  // current scroll range.
  UpdateScrollSizes();
  ScrollToPosition(MapToDevice(scroll, m_viewportExt, m_windowExt));
}

void CVoskView::OnInitialUpdate() {
  CVoskDoc* doc = GetDocument();
  if (doc && doc->m_pLoadArchive) {
    // Messages do not pass exceptions on: a record that cannot be read is handed to the
    // map file's reader, which discards the map.
    CArchive* ar = doc->m_pLoadArchive;
    // Cleared before the read, so the record is read once only, even when reading it throws.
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
  // This path leaves the scroll range alone; a change that alters the map's extent needs an update
  // without an object, or its own call of UpdateScrollSizes.
  if (pHint && pHint->IsKindOf(RUNTIME_CLASS(CXObject))) {
    static_cast<CXObject*>(pHint)->Invalidate(this, lHint == kHintErase);
    return;
  }
  UpdateScrollSizes();
  CScrollView::OnUpdate(pSender, lHint, pHint);
}

void CVoskView::OnDraw(CDC* pDC) { GetObjManager()->Draw(pDC); }

void CVoskView::OnPrepareDC(CDC* pDC, CPrintInfo* pInfo) {
  CScrollView::OnPrepareDC(pDC, pInfo);
  if (pDC->IsPrinting()) {
    // Every page starts from its top-left corner (the printer keeps the context from page
    // to page; the tile of the page is set by OnPrint).
    pDC->SetWindowOrg(0, 0);
    // This mode is set only to have the system work out the printer's extents, which are read back
    // before the switch to MM_ANISOTROPIC, where they may be changed. Its y axis points up, hence
    // the negated height. At 600 dots per inch, 100 map units become 600 pixels.
    pDC->SetMapMode(MM_LOENGLISH);
    const CSize window = pDC->GetWindowExt();
    const CSize viewport = pDC->GetViewportExt();
    pDC->SetMapMode(MM_ANISOTROPIC);
    pDC->SetWindowExt(window);
    pDC->SetViewportExt(CSize(viewport.cx, -viewport.cy));
    return;
  }
  // The mode comes first, as the fixed modes ignore calls that set extents. The scroll offset set
  // by the base class stays in force. At 50 per cent, map x 200 lands 100 pixels from the origin.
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
  // MM_TEXT, because the sizes are already in pixels: an extent of 800 by 600 at 75 per cent gives
  // a range of 600 by 450.
  SetScrollSizes(MM_TEXT, total, page, line);
}

// --- zoom ------------------------------------------------------------------------------------

BOOL CVoskView::SetZoom(CSize viewport, CSize window) {
  // The scroll sizes are left to the caller; SwitchZoom renews them right after this.
  if (viewport == m_viewportExt && window == m_windowExt) return FALSE;
  m_viewportExt = viewport;
  m_windowExt = window;
  Invalidate(TRUE);
  return TRUE;
}

void CVoskView::SwitchZoom(int step) {
  SetZoom(CSize(kZoomSteps[step], kZoomSteps[step]), CSize(100, 100));
  UpdateScrollSizes();
}

void CVoskView::ZoomIn() {
  if (!CanZoomIn()) {
    ::MessageBeep(static_cast<UINT>(-1));
    return;
  }
  // From 75 the loop stops at i = 1 and switches to step 2, 100 per cent. The bound keeps i + 1
  // inside the table.
  for (int i = 0; i + 1 < kZoomCount; ++i)
    if (kZoomSteps[i] == m_viewportExt.cx) {
      SwitchZoom(i + 1);
      return;
    }
}

void CVoskView::ZoomOut() {
  if (!CanZoomOut()) {
    ::MessageBeep(static_cast<UINT>(-1));
    return;
  }
  // Starts at 1 so that i - 1 stays inside the table: 75 is found at i = 1 and leads to step 0, 50
  // per cent.
  for (int i = 1; i < kZoomCount; ++i)
    if (kZoomSteps[i] == m_viewportExt.cx) {
      SwitchZoom(i - 1);
      return;
    }
}

void CVoskView::ClientToMap(CPoint& point) {
  CClientDC dc(this);
  // Brings in the scroll offset as well as the zoom: at 50 per cent, scrolled down by 100 pixels,
  // client y 20 is map y (20 + 100) * 2 = 240.
  OnPrepareDC(&dc);
  dc.DPtoLP(&point);
}

// --- printing --------------------------------------------------------------------------------

BOOL CVoskView::OnPreparePrinting(CPrintInfo* pInfo) { return DoPreparePrinting(pInfo); }

void CVoskView::OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) {
  // The extent is converted to printer pixels below, which needs the printer's scale in the
  // context first.
  OnPrepareDC(pDC);
  m_pageHeight = static_cast<uint16_t>(pDC->GetDeviceCaps(VERTRES));
  m_pageWidth = static_cast<uint16_t>(pDC->GetDeviceCaps(HORZRES));
  CSize extent = GetDocument()->GetExtent();
  pDC->LPtoDP(&extent);
  const int w = std::abs(extent.cx), h = std::abs(extent.cy);
  if (m_pageWidth == 0 || m_pageHeight == 0) return;
  // Rounds up: 10000 pixels on pages 4800 wide make 2 full pages and a rest, so 3 across. An empty
  // map gives 0, which is raised to 1 below.
  const int across = w / m_pageWidth + (w % m_pageWidth ? 1 : 0);
  const int down = h / m_pageHeight + (h % m_pageHeight ? 1 : 0);
  m_pagesAcross = static_cast<uint16_t>(std::max(across, 1));
  pInfo->SetMaxPage(static_cast<UINT>(m_pagesAcross * std::max(down, 1)));
}

void CVoskView::OnPrint(CDC* pDC, CPrintInfo* pInfo) {
  const int page = static_cast<int>(pInfo->m_nCurPage);
  const int across = std::max<int>(m_pagesAcross, 1);
  if ((page - 1) / across == 0) {
    if (page == 1)
      OnPrintHeader(pDC, pInfo);
    else
      pInfo->m_rectDraw.top -= m_headerHeight;
  }
  // Set after the header is drawn, as the header counts from the page's corner. A negative top
  // pushes map y 0 down by that much.
  pDC->SetWindowOrg(pInfo->m_rectDraw.left, pInfo->m_rectDraw.top);
  int x = 0, y = 0;
  if (across == 1) {
    y = (page - 1) * m_pageHeight;
  } else {
    // With 3 pages across, page 5 is column 2 of the second row: x is one page width, y one page
    // height. Page 6 gives remainder 0, which stands for column 3.
    int column = page % across;
    if (column == 0) column = across;
    x = (column - 1) * m_pageWidth;
    y = (page - 1) / across * m_pageHeight;
  }
  pDC->SetViewportOrg(-x, -y);
  OnDraw(pDC);
}

void CVoskView::OnEndPrinting(CDC*, CPrintInfo*) {}

void CVoskView::OnPrintHeader(CDC* pDC, CPrintInfo* pInfo) {
  CFont font;
  // Without the font the page is printed without a header and the drawing rectangle stays as it
  // was.
  if (!font.CreateFont(20, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, 0, 0, 0, 0, FF_SWISS, "Arial")) return;
  CFont* old = pDC->SelectObject(&font);
  pDC->TextOut(0, 25, GetDocument()->GetTitle());
  TEXTMETRIC tm{};
  pDC->GetTextMetrics(&tm);
  // With text 20 units high, the line lies at 55, 10 below the text's lower edge, and the
  // rectangle's top moves up by 80.
  int y = tm.tmHeight + 35;
  pDC->MoveTo(0, y);
  pDC->LineTo(pInfo->m_rectDraw.right, y);
  y += 25;
  m_headerHeight = static_cast<uint16_t>(y + 25);
  pInfo->m_rectDraw.top -= y;
  // The font has to leave the context before its destructor deletes it.
  pDC->SelectObject(old);
}
