// Device contexts and drawing objects.
#include "afxwin.h"
#include "handlemap.h"

// Wraps GDI objects and device contexts in C++ objects that can be found again by handle. Attach
// enters an object in a permanent map and Detach takes it out; FromHandle answers that object or
// makes a temporary one, which DeleteTempMap discards without freeing the handle. A CDC has an
// output and an attribute DC, which Attach makes the same; the attribute setters change both and
// answer the attribute DC's old value. The window DC classes attach in their constructor and give
// the DC back in their destructor.
IMPLEMENT_DYNCREATE(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)
IMPLEMENT_DYNCREATE(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CWindowDC, CDC)

namespace {

CHandleMap<HGDIOBJ, CGdiObject>& GdiMap() {
  // A static inside the function is built at first use, so global objects can rely on it in any
  // order of construction. The callback clears the handle because ~CGdiObject would otherwise
  // delete an object the temporary does not own.
  static CHandleMap<HGDIOBJ, CGdiObject> map([](CGdiObject* p) { p->m_hObject = nullptr; });
  return map;
}

CHandleMap<HDC, CDC>& DCMap() {
  static CHandleMap<HDC, CDC> map([](CDC* p) { p->m_hDC = p->m_hAttribDC = nullptr; });
  return map;
}

}  // namespace

// ---- Drawing objects ----

CGdiObject::~CGdiObject() { DeleteObject(); }

BOOL CGdiObject::Attach(HGDIOBJ hObject) {
  if (hObject == nullptr) return FALSE;
  // A handle already held is neither freed nor taken out of the map, so the object must be empty
  // before a new one is attached.
  m_hObject = hObject;
  GdiMap().SetPermanent(hObject, this);
  return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ h = m_hObject;
  // A temporary object is not in the permanent map, and the entry may belong to another object
  // with the same handle; the test leaves that entry alone.
  if (h != nullptr && GdiMap().LookupPermanent(h) == this) GdiMap().RemovePermanent(h);
  m_hObject = nullptr;
  return h;
}

BOOL CGdiObject::DeleteObject() {
  if (m_hObject == nullptr) return FALSE;
  // Detach runs first, so the map has forgotten the handle when it is freed. The value can be
  // given to a new object later, which must not find a stale entry.
  return ::DeleteObject(Detach());
}

CGdiObject* CGdiObject::FromHandle(HGDIOBJ hObject) {
  return GdiMap().FromHandle(hObject, [](HGDIOBJ h) {
    // The temporary object has the class of its kind, so that IsKindOf answers right.
    CGdiObject* p;
    // A kind without a case here, such as a palette, gets a plain CGdiObject.
    switch (::GetObjectType(h)) {
      case OBJ_PEN: p = new CPen; break;
      case OBJ_BRUSH: p = new CBrush; break;
      case OBJ_FONT: p = new CFont; break;
      case OBJ_BITMAP: p = new CBitmap; break;
      case OBJ_REGION: p = new CRgn; break;
      default: p = new CGdiObject; break;
    }
    p->m_hObject = h;
    return p;
  });
}

// Pointers that FromHandle or SelectObject made for handles without a permanent object end here,
// so they must not be stored past idle time.
void CGdiObject::DeleteTempMap() { GdiMap().DeleteTemp(); }

CPen::CPen(int nPenStyle, int nWidth, COLORREF crColor) {
  // A constructor cannot answer FALSE, so a failure is thrown.
  if (!CreatePen(nPenStyle, nWidth, crColor)) AfxThrowResourceException();
}

CBrush::CBrush(COLORREF crColor) {
  if (!CreateSolidBrush(crColor)) AfxThrowResourceException();
}

BOOL CBrush::CreatePatternBrush(CBitmap* pBitmap) {
  return Attach(AfxGdiHandle(::CreatePatternBrush(*pBitmap)));
}

BOOL CBitmap::LoadBitmap(LPCSTR lpszResourceName) {
  return Attach(AfxGdiHandle(::LoadBitmap(AfxGetResourceHandle(), lpszResourceName)));
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight) {
  // For a memory DC the format follows the bitmap selected in it, and a new memory DC holds a
  // monochrome one. A colour bitmap therefore needs the DC of the target.
  return Attach(AfxGdiHandle(::CreateCompatibleBitmap(pDC->m_hDC, nWidth, nHeight)));
}

BOOL CBitmap::CreateDiscardableBitmap(CDC* pDC, int nWidth, int nHeight) {
  return Attach(AfxGdiHandle(::CreateDiscardableBitmap(pDC->m_hDC, nWidth, nHeight)));
}

// ---- Device contexts ----

CDC::~CDC() {
  // Only a DC still in the permanent map is deleted. The window DC classes detach beforehand,
  // since their DCs are released and not deleted.
  if (m_hDC != nullptr && DCMap().LookupPermanent(m_hDC) == this) DeleteDC();
}

BOOL CDC::Attach(HDC hDC) {
  if (hDC == nullptr) return FALSE;
  m_hDC = m_hAttribDC = hDC;
  DCMap().SetPermanent(hDC, this);
  return TRUE;
}

HDC CDC::Detach() {
  HDC h = m_hDC;
  if (h != nullptr && DCMap().LookupPermanent(h) == this) DCMap().RemovePermanent(h);
  m_hDC = m_hAttribDC = nullptr;
  return h;
}

BOOL CDC::DeleteDC() {
  if (m_hDC == nullptr) return FALSE;
  return ::DeleteDC(Detach());
}

CDC* CDC::FromHandle(HDC hDC) {
  return DCMap().FromHandle(hDC, [](HDC h) {
    auto* p = new CDC;
    p->m_hDC = p->m_hAttribDC = h;
    return p;
  });
}

void CDC::DeleteTempMap() { DCMap().DeleteTemp(); }

// Output and attribute DCs both take the selection, so that measuring matches drawing.
HGDIOBJ CDC::SelectHandle(HGDIOBJ h) {
  HGDIOBJ old = nullptr;
  // The output DC is served separately only if it differs. Selecting twice into the same DC would
  // answer h itself as the old object, and the caller could not restore the real one.
  if (m_hDC != nullptr && m_hDC != m_hAttribDC) old = ::SelectObject(m_hDC, h);
  if (m_hAttribDC != nullptr) old = ::SelectObject(m_hAttribDC, h);
  return old;
}

CPen* CDC::SelectObject(CPen* pPen) {
  return static_cast<CPen*>(CGdiObject::FromHandle(SelectHandle(pPen->m_hObject)));
}
CBrush* CDC::SelectObject(CBrush* pBrush) {
  return static_cast<CBrush*>(CGdiObject::FromHandle(SelectHandle(pBrush->m_hObject)));
}
CFont* CDC::SelectObject(CFont* pFont) {
  return static_cast<CFont*>(CGdiObject::FromHandle(SelectHandle(pFont->m_hObject)));
}
CBitmap* CDC::SelectObject(CBitmap* pBitmap) {
  return static_cast<CBitmap*>(CGdiObject::FromHandle(SelectHandle(pBitmap->m_hObject)));
}
// The region is copied for clipping, so pRgn may be deleted afterwards. The answer is the kind of
// region, not the former one.
int CDC::SelectObject(CRgn* pRgn) { return ::SelectClipRgn(m_hDC, *pRgn); }

CGdiObject* CDC::SelectStockObject(int nIndex) {
  return CGdiObject::FromHandle(SelectHandle(::GetStockObject(nIndex)));
}

// Attribute setters change both DCs; the answer is the attribute DC's old value.
#define AFX_DC_SET(expr)                                              \
  do {                                                                \
    if (m_hDC != nullptr && m_hDC != m_hAttribDC) { HDC hdc = m_hDC; (void)(expr); } \
    HDC hdc = m_hAttribDC;                                            \
    return expr;                                                      \
  } while (0)

// The hdc in these arguments is a local variable of the macro, which evaluates the expression once
// for each different DC.
int CDC::SetMapMode(int nMapMode) { AFX_DC_SET(::SetMapMode(hdc, nMapMode)); }
COLORREF CDC::SetBkColor(COLORREF crColor) { AFX_DC_SET(::SetBkColor(hdc, crColor)); }
int CDC::SetBkMode(int nBkMode) { AFX_DC_SET(::SetBkMode(hdc, nBkMode)); }
COLORREF CDC::SetTextColor(COLORREF crColor) { AFX_DC_SET(::SetTextColor(hdc, crColor)); }
UINT CDC::SetTextAlign(UINT nFlags) { AFX_DC_SET(::SetTextAlign(hdc, nFlags)); }
int CDC::SetROP2(int nDrawMode) { AFX_DC_SET(::SetROP2(hdc, nDrawMode)); }
int CDC::SetPolyFillMode(int nPolyFillMode) { AFX_DC_SET(::SetPolyFillMode(hdc, nPolyFillMode)); }

namespace {
CPoint PointFrom(BOOL (*fn)(HDC, int, int, LPPOINT), HDC out, HDC attrib, int x, int y) {
  POINT old{0, 0};
  // The test matters for the relative calls: with one shared DC, OffsetViewportOrg(10, 0) would
  // otherwise move the origin by 20. With two DCs the second call overwrites old, so the attribute
  // DC's value is answered.
  if (out != nullptr && out != attrib) fn(out, x, y, &old);
  if (attrib != nullptr) fn(attrib, x, y, &old);
  return CPoint(old);
}
CSize SizeFrom(BOOL (*fn)(HDC, int, int, LPSIZE), HDC out, HDC attrib, int x, int y) {
  SIZE old{0, 0};
  if (out != nullptr && out != attrib) fn(out, x, y, &old);
  if (attrib != nullptr) fn(attrib, x, y, &old);
  return CSize(old);
}
}  // namespace

CPoint CDC::SetWindowOrg(int x, int y) { return PointFrom(::SetWindowOrgEx, m_hDC, m_hAttribDC, x, y); }
CPoint CDC::SetViewportOrg(int x, int y) { return PointFrom(::SetViewportOrgEx, m_hDC, m_hAttribDC, x, y); }
CPoint CDC::OffsetViewportOrg(int dx, int dy) { return PointFrom(::OffsetViewportOrgEx, m_hDC, m_hAttribDC, dx, dy); }
CPoint CDC::OffsetWindowOrg(int dx, int dy) { return PointFrom(::OffsetWindowOrgEx, m_hDC, m_hAttribDC, dx, dy); }
CPoint CDC::SetBrushOrg(int x, int y) { return PointFrom(::SetBrushOrgEx, m_hDC, m_hAttribDC, x, y); }
CPoint CDC::MoveTo(int x, int y) { return PointFrom(::MoveToEx, m_hDC, m_hAttribDC, x, y); }
CSize CDC::SetWindowExt(int cx, int cy) { return SizeFrom(::SetWindowExtEx, m_hDC, m_hAttribDC, cx, cy); }
CSize CDC::SetViewportExt(int cx, int cy) { return SizeFrom(::SetViewportExtEx, m_hDC, m_hAttribDC, cx, cy); }

CPoint CDC::GetWindowOrg() const { POINT p{}; ::GetWindowOrgEx(m_hAttribDC, &p); return CPoint(p); }
CPoint CDC::GetViewportOrg() const { POINT p{}; ::GetViewportOrgEx(m_hAttribDC, &p); return CPoint(p); }
CSize CDC::GetWindowExt() const { SIZE s{}; ::GetWindowExtEx(m_hAttribDC, &s); return CSize(s); }
CSize CDC::GetViewportExt() const { SIZE s{}; ::GetViewportExtEx(m_hAttribDC, &s); return CSize(s); }
CPoint CDC::GetCurrentPosition() const { POINT p{}; ::GetCurrentPositionEx(m_hAttribDC, &p); return CPoint(p); }

// A size is the difference of two points, so the origins drop out.
void CDC::LPtoDP(LPSIZE lpSize) const {
  // With a viewport origin of 100 and two device units to a logical one, a cx of 10 gives the
  // points 100 and 120, hence 20. Where an axis is reversed the result is negative.
  POINT pts[2] = {{0, 0}, {lpSize->cx, lpSize->cy}};
  ::LPtoDP(m_hAttribDC, pts, 2);
  lpSize->cx = pts[1].x - pts[0].x;
  lpSize->cy = pts[1].y - pts[0].y;
}

void CDC::DPtoLP(LPSIZE lpSize) const {
  POINT pts[2] = {{0, 0}, {lpSize->cx, lpSize->cy}};
  ::DPtoLP(m_hAttribDC, pts, 2);
  lpSize->cx = pts[1].x - pts[0].x;
  lpSize->cy = pts[1].y - pts[0].y;
}

CSize CDC::GetTextExtent(LPCSTR lpszString, int nCount) const {
  SIZE s{0, 0};
  ::GetTextExtentPoint(m_hAttribDC, lpszString, nCount, &s);
  return CSize(s);
}

CSize CDC::GetOutputTextExtent(LPCSTR lpszString, int nCount) const {
  // Measures with the output DC, so the result can differ from GetTextExtent when the two DCs are
  // not the same.
  SIZE s{0, 0};
  ::GetTextExtentPoint(m_hDC, lpszString, nCount, &s);
  return CSize(s);
}

int CDC::StartDoc(LPCSTR lpszDocName) {
  DOCINFO di{};
  di.cbSize = sizeof di;
  di.lpszDocName = lpszDocName;
  return ::StartDoc(m_hDC, &di);
}

// ---- Window DCs ----

CPaintDC::CPaintDC(CWnd* pWnd) : m_hWnd(pWnd->m_hWnd) {
  // When this throws, ~CPaintDC does not run, and so no EndPaint follows the failed BeginPaint.
  if (!Attach(::BeginPaint(m_hWnd, &m_ps))) AfxThrowResourceException();
}

CPaintDC::~CPaintDC() {
  ::EndPaint(m_hWnd, &m_ps);
  // Without this ~CDC would still find the DC in the map and delete a handle that EndPaint has
  // already given back.
  Detach();
}

// A null window stands for the whole screen.
CClientDC::CClientDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr) {
  if (!Attach(::GetDC(m_hWnd))) AfxThrowResourceException();
}

CClientDC::~CClientDC() { ::ReleaseDC(m_hWnd, Detach()); }

CWindowDC::CWindowDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr) {
  if (!Attach(::GetWindowDC(m_hWnd))) AfxThrowResourceException();
}

CWindowDC::~CWindowDC() { ::ReleaseDC(m_hWnd, Detach()); }
