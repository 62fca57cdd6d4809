// Device contexts and drawing objects: thin classes over the window system's handles.
//
// A CDC holds two handles: m_hDC, where output goes, and m_hAttribDC, which answers
// questions (text metrics, device capabilities). They are the same except during print
// preview, where output goes to the screen and questions go to the printer.
//
// Objects made by FromHandle for a handle that no object owns are temporary: they are
// deleted in the application's idle time and must not be kept.
#pragma once

#include "afx.h"
#include "windows.h"

// Puts the window system's drawing handles into C++ objects, so that their release follows object
// lifetime. The create methods written out here end in Attach, whose BOOL is their answer. A
// drawing object is then selected into a CDC, which mostly forwards one call to the output or the
// attribute handle. The order matters: make the object, select it, draw, select the previous
// object back, and then let the new one go. The three window DCs at the end tie getting and giving
// back a DC to a scope.
class CWnd;
class CDC;
class CBitmap;

// A typed drawing-object handle as the generic handle, and back.
template <class H>
inline HGDIOBJ AfxGdiHandle(H h) { return reinterpret_cast<HGDIOBJ>(h); }

// ---- Drawing objects ----

class CGdiObject : public CObject {
  // Making an object through its runtime class needs a default constructor, so the one below has
  // to stay.
  DECLARE_DYNCREATE(CGdiObject)
 public:
  CGdiObject() = default;
  // Select the object out of its DC before this runs: the window system refuses to delete a pen,
  // brush, font or bitmap that is still selected, and the handle would leak.
  ~CGdiObject() override;  // deletes the object it holds

  // Null while the object holds nothing. The derived classes keep their handle here too, and their
  // typed conversion operators cast it back.
  HGDIOBJ m_hObject = nullptr;
  operator HGDIOBJ() const { return m_hObject; }  // NOLINT
  // Answers null for an object without a handle, but reads the member, so the object pointer
  // itself must be valid.
  HGDIOBJ GetSafeHandle() const { return m_hObject; }

  BOOL Attach(HGDIOBJ hObject);
  // For a handle that has to outlive this object: from here on the caller must delete it.
  HGDIOBJ Detach();
  // Deletes the handle (DeleteObject) and forgets it.
  BOOL DeleteObject();
  // The :: is needed, because inside the class the plain name finds this member. The answer is the
  // number of bytes stored, 0 on failure; a null lpObject asks for the size needed instead.
  int GetObject(int nCount, void* lpObject) const { return ::GetObject(m_hObject, nCount, lpObject); }
  BOOL UnrealizeObject() { return ::UnrealizeObject(m_hObject); }

  static CGdiObject* FromHandle(HGDIOBJ hObject);
  // Deletes the temporary objects made by FromHandle (the application's idle time).
  static void DeleteTempMap();
};

class CPen : public CGdiObject {
  DECLARE_DYNAMIC(CPen)
 public:
  CPen() = default;
  // Reports failure by exception because a constructor has no result; the default constructor
  // followed by CreatePen reports it as a BOOL.
  CPen(int nPenStyle, int nWidth, COLORREF crColor);  // throws CResourceException
  // Width 0 gives a pen one pixel wide under any mapping. Dashed and dotted styles need a width of
  // at most 1; with a larger width the window system draws a solid line.
  BOOL CreatePen(int nPenStyle, int nWidth, COLORREF crColor) {
    return Attach(AfxGdiHandle(::CreatePen(nPenStyle, nWidth, crColor)));
  }
  BOOL CreatePenIndirect(LPLOGPEN lpLogPen) { return Attach(AfxGdiHandle(::CreatePenIndirect(lpLogPen))); }
  operator HPEN() const { return reinterpret_cast<HPEN>(m_hObject); }  // NOLINT
  // The cast is unchecked, so the caller must know that the handle is a pen. It also counts on
  // CPen adding no data members to CGdiObject; the same holds for FromHandle in the brush, font,
  // bitmap and region classes.
  static CPen* FromHandle(HPEN hPen) {
    return static_cast<CPen*>(CGdiObject::FromHandle(reinterpret_cast<HGDIOBJ>(hPen)));
  }
};

class CBrush : public CGdiObject {
  DECLARE_DYNAMIC(CBrush)
 public:
  CBrush() = default;
  explicit CBrush(COLORREF crColor);  // throws CResourceException
  BOOL CreateSolidBrush(COLORREF crColor) { return Attach(AfxGdiHandle(::CreateSolidBrush(crColor))); }
  BOOL CreateHatchBrush(int nIndex, COLORREF crColor) { return Attach(AfxGdiHandle(::CreateHatchBrush(nIndex, crColor))); }
  BOOL CreatePatternBrush(CBitmap* pBitmap);
  BOOL CreateBrushIndirect(LOGBRUSH* lpLogBrush) { return Attach(AfxGdiHandle(::CreateBrushIndirect(lpLogBrush))); }
  // The handle belongs to the window system and is shared. It can be held like an owned one
  // because deleting a stock object has no effect on it.
  BOOL CreateStockObject(int nIndex) { return Attach(::GetStockObject(nIndex)); }
  operator HBRUSH() const { return reinterpret_cast<HBRUSH>(m_hObject); }  // NOLINT
  static CBrush* FromHandle(HBRUSH hBrush) {
    return static_cast<CBrush*>(CGdiObject::FromHandle(reinterpret_cast<HGDIOBJ>(hBrush)));
  }
};

class CFont : public CGdiObject {
  DECLARE_DYNAMIC(CFont)
 public:
  BOOL CreateFontIndirect(const LOGFONT* lpLogFont) { return Attach(AfxGdiHandle(::CreateFontIndirect(lpLogFont))); }
  BOOL CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight,
                  BYTE bItalic, BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet,
                  BYTE nOutPrecision, BYTE nClipPrecision, BYTE nQuality,
                  BYTE nPitchAndFamily, LPCSTR lpszFacename) {
    return Attach(AfxGdiHandle(::CreateFont(nHeight, nWidth, nEscapement, nOrientation, nWeight, bItalic,
                                            bUnderline, cStrikeOut, nCharSet, nOutPrecision,
                                            nClipPrecision, nQuality, nPitchAndFamily, lpszFacename)));
  }
  operator HFONT() const { return reinterpret_cast<HFONT>(m_hObject); }  // NOLINT
  static CFont* FromHandle(HFONT hFont) {
    return static_cast<CFont*>(CGdiObject::FromHandle(reinterpret_cast<HGDIOBJ>(hFont)));
  }
};

class CBitmap : public CGdiObject {
  DECLARE_DYNAMIC(CBitmap)
 public:
  // From the resource module (AfxGetResourceHandle), by name or by id.
  BOOL LoadBitmap(LPCSTR lpszResourceName);
  // MAKEINTRESOURCE carries the id in the low 16 bits of a pointer, so ids must fit in 0 to 65535.
  // The call then goes to the overload by name.
  BOOL LoadBitmap(UINT nIDResource) { return LoadBitmap(MAKEINTRESOURCE(nIDResource)); }
  // Each row of lpBits is padded to a 16-bit boundary: a monochrome bitmap 20 pixels wide needs 20
  // bits, which is 3 bytes, padded to 4 per row. With null lpBits the pixels start out undefined.
  BOOL CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount, const void* lpBits) {
    return Attach(AfxGdiHandle(::CreateBitmap(nWidth, nHeight, nPlanes, nBitcount, lpBits)));
  }
  BOOL CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight);
  BOOL CreateDiscardableBitmap(CDC* pDC, int nWidth, int nHeight);
  operator HBITMAP() const { return reinterpret_cast<HBITMAP>(m_hObject); }  // NOLINT
  static CBitmap* FromHandle(HBITMAP hBitmap) {
    return static_cast<CBitmap*>(CGdiObject::FromHandle(reinterpret_cast<HGDIOBJ>(hBitmap)));
  }
};

class CRgn : public CGdiObject {
  DECLARE_DYNAMIC(CRgn)
 public:
  BOOL CreateRectRgn(int x1, int y1, int x2, int y2) { return AttachRgn(::CreateRectRgn(x1, y1, x2, y2)); }
  BOOL CreateRectRgnIndirect(LPCRECT lpRect) { return AttachRgn(::CreateRectRgnIndirect(lpRect)); }
  BOOL CreateEllipticRgn(int x1, int y1, int x2, int y2) { return AttachRgn(::CreateEllipticRgn(x1, y1, x2, y2)); }
  BOOL CreateEllipticRgnIndirect(LPCRECT lpRect) { return AttachRgn(::CreateEllipticRgnIndirect(lpRect)); }
  // x3 and y3 are the width and height of the ellipse that rounds the corners, not a third point.
  BOOL CreateRoundRectRgn(int x1, int y1, int x2, int y2, int x3, int y3) {
    return AttachRgn(::CreateRoundRectRgn(x1, y1, x2, y2, x3, y3));
  }
  // The last point is joined to the first, so it need not be repeated. nMode (ALTERNATE or
  // WINDING) decides which parts of a self-crossing outline count as inside.
  BOOL CreatePolygonRgn(const POINT* lpPoints, int nCount, int nMode) {
    return AttachRgn(::CreatePolygonRgn(lpPoints, nCount, nMode));
  }
  void SetRectRgn(int x1, int y1, int x2, int y2) { ::SetRectRgn(*this, x1, y1, x2, y2); }
  // This object must already hold a region, which receives the result; an empty one from
  // CreateRectRgn(0, 0, 0, 0) will do. pRgn2 may be null for RGN_COPY, which reads the first
  // source alone. The explicit HRGN picks the region conversion over the inherited generic one, so
  // that both arms of ?: have one type.
  int CombineRgn(CRgn* pRgn1, CRgn* pRgn2, int nCombineMode) {
    return ::CombineRgn(*this, pRgn1 ? HRGN(*pRgn1) : nullptr, pRgn2 ? HRGN(*pRgn2) : nullptr, nCombineMode);
  }
  int OffsetRgn(int x, int y) { return ::OffsetRgn(*this, x, y); }
  int OffsetRgn(POINT point) { return ::OffsetRgn(*this, point.x, point.y); }
  int GetRgnBox(LPRECT lpRect) const { return ::GetRgnBox(*this, lpRect); }
  BOOL EqualRgn(CRgn* pRgn) const { return ::EqualRgn(*this, *pRgn); }
  // The right and bottom edges lie outside: with CreateRectRgn(0, 0, 10, 10), the point (9, 9) is
  // in the region and (10, 10) is not.
  BOOL PtInRegion(int x, int y) const { return ::PtInRegion(*this, x, y); }
  BOOL PtInRegion(POINT point) const { return ::PtInRegion(*this, point.x, point.y); }
  BOOL RectInRegion(LPCRECT lpRect) const { return ::RectInRegion(*this, lpRect); }
  operator HRGN() const { return reinterpret_cast<HRGN>(m_hObject); }  // NOLINT
  static CRgn* FromHandle(HRGN hRgn) {
    return static_cast<CRgn*>(CGdiObject::FromHandle(reinterpret_cast<HGDIOBJ>(hRgn)));
  }

 private:
  BOOL AttachRgn(HRGN h) { return Attach(AfxGdiHandle(h)); }
};

// ---- Device contexts ----

class CDC : public CObject {
  DECLARE_DYNCREATE(CDC)
 public:
  CDC() = default;
  ~CDC() override;  // deletes a DC made by CreateDC or CreateCompatibleDC

  HDC m_hDC = nullptr;        // output
  HDC m_hAttribDC = nullptr;  // questions
  BOOL m_bPrinting = FALSE;   // the DC is a printer's (OnPrint, print preview)

  // Converts to the output handle, so a CDC passed straight to a window-system function that asks
  // a question gets the output device's answer, not the attribute DC's.
  operator HDC() const { return m_hDC; }  // NOLINT
  HDC GetSafeHdc() const { return m_hDC; }
  BOOL IsPrinting() const { return m_bPrinting; }

  BOOL Attach(HDC hDC);
  HDC Detach();
  // This setter and the three methods below change one handle and leave the other alone. They
  // neither delete nor release the handle they replace, so whoever supplied it still has to.
  virtual void SetAttribDC(HDC hDC) { m_hAttribDC = hDC; }
  virtual void SetOutputDC(HDC hDC) { m_hDC = hDC; }
  virtual void ReleaseAttribDC() { m_hAttribDC = nullptr; }
  virtual void ReleaseOutputDC() { m_hDC = nullptr; }

  BOOL CreateDC(LPCSTR lpszDriverName, LPCSTR lpszDeviceName, LPCSTR lpszOutput, const void* lpInitData) {
    return Attach(::CreateDC(lpszDriverName, lpszDeviceName, lpszOutput, lpInitData));
  }
  // An information context answers questions about a device but cannot be drawn on.
  BOOL CreateIC(LPCSTR lpszDriverName, LPCSTR lpszDeviceName, LPCSTR lpszOutput, const void* lpInitData) {
    return Attach(::CreateIC(lpszDriverName, lpszDeviceName, lpszOutput, lpInitData));
  }
  // Null pDC gives a memory DC that matches the screen. A new memory DC holds a monochrome bitmap
  // of one pixel, so select a real bitmap before drawing, and make that bitmap compatible with the
  // window's DC, not with this one, or it will be monochrome too.
  BOOL CreateCompatibleDC(CDC* pDC) { return Attach(::CreateCompatibleDC(pDC ? pDC->m_hDC : nullptr)); }
  BOOL DeleteDC();

  static CDC* FromHandle(HDC hDC);
  static void DeleteTempMap();

  int SaveDC() { return ::SaveDC(m_hDC); }
  // Takes the level that SaveDC answered, or a negative number counted back from the newest, -1
  // being the latest. Levels above the restored one are dropped as well: after saves 1, 2 and 3,
  // RestoreDC(1) discards all three.
  BOOL RestoreDC(int nSavedDC) { return ::RestoreDC(m_hDC, nSavedDC); }
  int GetDeviceCaps(int nIndex) const { return ::GetDeviceCaps(m_hAttribDC, nIndex); }

  // Selecting: the previous object of that kind, as a (possibly temporary) object.
  CPen* SelectObject(CPen* pPen);
  CBrush* SelectObject(CBrush* pBrush);
  CFont* SelectObject(CFont* pFont);
  CBitmap* SelectObject(CBitmap* pBitmap);
  // For a region the window system answers its kind, not the object selected before, hence the
  // int.
  int SelectObject(CRgn* pRgn);
  CGdiObject* SelectStockObject(int nIndex);

  // Coordinates. The setters are virtual so that a preview DC can keep its output a
  // scaled copy of the printer's mapping.
  virtual int SetMapMode(int nMapMode);
  // Read from the attribute DC, as are the coordinate conversions below. A mapping setter
  // therefore has to reach m_hAttribDC as well as m_hDC, or the drawing and the computed positions
  // drift apart.
  int GetMapMode() const { return ::GetMapMode(m_hAttribDC); }
  virtual CPoint SetWindowOrg(int x, int y);
  // Not virtual itself, but it calls the virtual form, so overriding the two-int version covers
  // both. The same pattern repeats in the setters below.
  CPoint SetWindowOrg(POINT point) { return SetWindowOrg(point.x, point.y); }
  CPoint GetWindowOrg() const;
  virtual CSize SetWindowExt(int cx, int cy);
  CSize SetWindowExt(SIZE size) { return SetWindowExt(size.cx, size.cy); }
  CSize GetWindowExt() const;
  virtual CPoint SetViewportOrg(int x, int y);
  CPoint SetViewportOrg(POINT point) { return SetViewportOrg(point.x, point.y); }
  CPoint GetViewportOrg() const;
  virtual CSize SetViewportExt(int cx, int cy);
  CSize SetViewportExt(SIZE size) { return SetViewportExt(size.cx, size.cy); }
  CSize GetViewportExt() const;
  virtual CPoint OffsetViewportOrg(int nWidth, int nHeight);
  virtual CPoint OffsetWindowOrg(int nWidth, int nHeight);
  void LPtoDP(LPPOINT lpPoints, int nCount = 1) const { ::LPtoDP(m_hAttribDC, lpPoints, nCount); }
  // A RECT is laid out as two POINTs, left/top and right/bottom, so it is converted in place as an
  // array of 2.
  void LPtoDP(LPRECT lpRect) const { ::LPtoDP(m_hAttribDC, reinterpret_cast<LPPOINT>(lpRect), 2); }
  void LPtoDP(LPSIZE lpSize) const;
  void DPtoLP(LPPOINT lpPoints, int nCount = 1) const { ::DPtoLP(m_hAttribDC, lpPoints, nCount); }
  // Where the mapping's y axis points up, the result has bottom below top in value. In
  // MM_LOENGLISH at 100 pixels per inch with default origins, (0, 0, 100, 50) becomes (0, 0, 100,
  // -50); normalize it before testing points against it.
  void DPtoLP(LPRECT lpRect) const { ::DPtoLP(m_hAttribDC, reinterpret_cast<LPPOINT>(lpRect), 2); }
  void DPtoLP(LPSIZE lpSize) const;

  // Clipping.
  int GetClipBox(LPRECT lpRect) const { return ::GetClipBox(m_hDC, lpRect); }
  // Null removes the clipping region. The window system copies the region, so pRgn may be deleted
  // afterwards. Its coordinates are device units, unlike the logical ones IntersectClipRect takes.
  int SelectClipRgn(CRgn* pRgn) { return ::SelectClipRgn(m_hDC, pRgn ? HRGN(*pRgn) : nullptr); }
  // Can only shrink the clipping area; to widen it again, use SelectClipRgn or return to a saved
  // state with RestoreDC.
  int IntersectClipRect(int x1, int y1, int x2, int y2) { return ::IntersectClipRect(m_hDC, x1, y1, x2, y2); }
  int IntersectClipRect(LPCRECT r) { return IntersectClipRect(r->left, r->top, r->right, r->bottom); }
  int ExcludeClipRect(int x1, int y1, int x2, int y2) { return ::ExcludeClipRect(m_hDC, x1, y1, x2, y2); }
  BOOL PtVisible(int x, int y) const { return ::PtVisible(m_hDC, x, y); }
  BOOL RectVisible(LPCRECT lpRect) const { return ::RectVisible(m_hDC, lpRect); }

  // Attributes.
  COLORREF SetBkColor(COLORREF crColor);
  COLORREF GetBkColor() const { return ::GetBkColor(m_hAttribDC); }
  int SetBkMode(int nBkMode);
  int GetBkMode() const { return ::GetBkMode(m_hAttribDC); }
  COLORREF SetTextColor(COLORREF crColor);
  COLORREF GetTextColor() const { return ::GetTextColor(m_hAttribDC); }
  UINT SetTextAlign(UINT nFlags);
  UINT GetTextAlign() const { return ::GetTextAlign(m_hAttribDC); }
  int SetROP2(int nDrawMode);
  int GetROP2() const { return ::GetROP2(m_hAttribDC); }
  int SetPolyFillMode(int nPolyFillMode);
  CPoint SetBrushOrg(int x, int y);
  COLORREF GetNearestColor(COLORREF crColor) const { return ::GetNearestColor(m_hAttribDC, crColor); }

  // Drawing.
  CPoint MoveTo(int x, int y);
  CPoint MoveTo(POINT point) { return MoveTo(point.x, point.y); }
  // Starts at the current position, leaves out the end point and then makes it the current
  // position: in MM_TEXT with a one-pixel pen, MoveTo(0, 0) and LineTo(5, 0) paint x from 0 to 4.
  BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
  BOOL LineTo(POINT point) { return LineTo(point.x, point.y); }
  CPoint GetCurrentPosition() const;
  BOOL Polyline(const POINT* lpPoints, int nCount) { return ::Polyline(m_hDC, lpPoints, nCount); }
  // Closes the figure from the last point to the first and fills it with the selected brush;
  // Polyline does neither.
  BOOL Polygon(const POINT* lpPoints, int nCount) { return ::Polygon(m_hDC, lpPoints, nCount); }
  // Right and bottom are left out: in MM_TEXT, (0, 0, 10, 10) covers pixels 0 to 9 each way. The
  // outline uses the selected pen and the inside the selected brush.
  BOOL Rectangle(int x1, int y1, int x2, int y2) { return ::Rectangle(m_hDC, x1, y1, x2, y2); }
  BOOL Rectangle(LPCRECT r) { return Rectangle(r->left, r->top, r->right, r->bottom); }
  BOOL RoundRect(int x1, int y1, int x2, int y2, int x3, int y3) { return ::RoundRect(m_hDC, x1, y1, x2, y2, x3, y3); }
  BOOL Ellipse(int x1, int y1, int x2, int y2) { return ::Ellipse(m_hDC, x1, y1, x2, y2); }
  BOOL Ellipse(LPCRECT r) { return Ellipse(r->left, r->top, r->right, r->bottom); }
  // The last two points need not lie on the curve: the arc starts and ends where lines from the
  // centre of the bounding rectangle through them cross the ellipse.
  BOOL Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    return ::Arc(m_hDC, x1, y1, x2, y2, x3, y3, x4, y4);
  }
  BOOL Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    return ::Pie(m_hDC, x1, y1, x2, y2, x3, y3, x4, y4);
  }
  // pBrush is dereferenced for its handle and must not be null; the same goes for the brush and
  // region pointers of the methods that follow.
  void FillRect(LPCRECT lpRect, CBrush* pBrush) { ::FillRect(m_hDC, lpRect, *pBrush); }
  void FrameRect(LPCRECT lpRect, CBrush* pBrush) { ::FrameRect(m_hDC, lpRect, *pBrush); }
  void InvertRect(LPCRECT lpRect) { ::InvertRect(m_hDC, lpRect); }
  // Drawn by XOR, so a second call with the same rectangle removes the focus frame.
  void DrawFocusRect(LPCRECT lpRect) { ::DrawFocusRect(m_hDC, lpRect); }
  BOOL FillRgn(CRgn* pRgn, CBrush* pBrush) { return ::FillRgn(m_hDC, *pRgn, *pBrush); }
  BOOL FrameRgn(CRgn* pRgn, CBrush* pBrush, int nWidth, int nHeight) {
    return ::FrameRgn(m_hDC, *pRgn, *pBrush, nWidth, nHeight);
  }
  BOOL InvertRgn(CRgn* pRgn) { return ::InvertRgn(m_hDC, *pRgn); }
  BOOL PaintRgn(CRgn* pRgn) { return ::PaintRgn(m_hDC, *pRgn); }
  COLORREF SetPixel(int x, int y, COLORREF crColor) { return ::SetPixel(m_hDC, x, y, crColor); }
  // Answers CLR_INVALID for a point outside the clipping area, so check for that before using the
  // colour.
  COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
  BOOL PatBlt(int x, int y, int nWidth, int nHeight, DWORD dwRop) { return ::PatBlt(m_hDC, x, y, nWidth, nHeight, dwRop); }
  // A null pSrcDC is for raster operations that use no source, such as BLACKNESS.
  BOOL BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop) {
    return ::BitBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC ? pSrcDC->m_hDC : nullptr, xSrc, ySrc, dwRop);
  }
  BOOL StretchBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc,
                  int nSrcWidth, int nSrcHeight, DWORD dwRop) {
    return ::StretchBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC ? pSrcDC->m_hDC : nullptr, xSrc, ySrc,
                        nSrcWidth, nSrcHeight, dwRop);
  }
  BOOL DrawIcon(int x, int y, HICON hIcon) { return ::DrawIcon(m_hDC, x, y, hIcon); }
  BOOL DrawIcon(POINT point, HICON hIcon) { return ::DrawIcon(m_hDC, point.x, point.y, hIcon); }

  // Text.
  BOOL TextOut(int x, int y, LPCSTR lpszString, int nCount) { return ::TextOut(m_hDC, x, y, lpszString, nCount); }
  // Passes the string's own length, so the text does not end at an embedded zero character.
  BOOL TextOut(int x, int y, const CString& str) { return TextOut(x, y, str, str.GetLength()); }
  BOOL ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, LPCSTR lpszString, UINT nCount, LPINT lpDxWidths) {
    return ::ExtTextOut(m_hDC, x, y, nOptions, lpRect, lpszString, nCount, lpDxWidths);
  }
  // With DT_CALCRECT nothing is drawn and lpRect receives the size needed. That measurement comes
  // from the output DC, whereas GetTextExtent asks the attribute DC.
  int DrawText(LPCSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat) {
    return ::DrawText(m_hDC, lpszString, nCount, lpRect, nFormat);
  }
  int DrawText(const CString& str, LPRECT lpRect, UINT nFormat) { return DrawText(str, str.GetLength(), lpRect, nFormat); }
  // Measured on the attribute DC.
  CSize GetTextExtent(LPCSTR lpszString, int nCount) const;
  CSize GetTextExtent(const CString& str) const { return GetTextExtent(str, str.GetLength()); }
  CSize GetOutputTextExtent(LPCSTR lpszString, int nCount) const;
  BOOL GetTextMetrics(LPTEXTMETRIC lpMetrics) const { return ::GetTextMetrics(m_hAttribDC, lpMetrics); }
  // Differs from GetTextMetrics when the two handles do: in print preview this describes the font
  // on the screen, the other the font on the printer.
  BOOL GetOutputTextMetrics(LPTEXTMETRIC lpMetrics) const { return ::GetTextMetrics(m_hDC, lpMetrics); }
  int GetTextFace(int nCount, LPSTR lpszFacename) const { return ::GetTextFace(m_hAttribDC, nCount, lpszFacename); }

  // Printing.
  int StartDoc(LPCSTR lpszDocName);
  // Opens the print job. Each page then goes between StartPage and EndPage, and EndDoc finishes
  // the job or AbortDoc drops it. A result of 0 or less means failure. Call SetAbortProc before
  // this.
  int StartDoc(const DOCINFO* lpDocInfo) { return ::StartDoc(m_hDC, lpDocInfo); }
  int StartPage() { return ::StartPage(m_hDC); }
  int EndPage() { return ::EndPage(m_hDC); }
  int EndDoc() { return ::EndDoc(m_hDC); }
  int AbortDoc() { return ::AbortDoc(m_hDC); }
  int SetAbortProc(ABORTPROC lpfn) { return ::SetAbortProc(m_hDC, lpfn); }

 private:
  HGDIOBJ SelectHandle(HGDIOBJ h);
};

// The DC of one WM_PAINT: BeginPaint in the constructor, EndPaint in the destructor.
class CPaintDC : public CDC {
  DECLARE_DYNAMIC(CPaintDC)
 public:
  // For WM_PAINT handlers only: BeginPaint marks the update region as valid, and without that the
  // window system would keep sending WM_PAINT. Elsewhere use CClientDC.
  explicit CPaintDC(CWnd* pWnd);  // throws CResourceException
  ~CPaintDC() override;
  // Filled by BeginPaint and needed again by EndPaint, so leave it unchanged; its rcPaint tells a
  // handler which part needs painting.
  PAINTSTRUCT m_ps;

 protected:
  HWND m_hWnd;
};

// The client-area DC of a window (GetDC / ReleaseDC).
class CClientDC : public CDC {
  DECLARE_DYNAMIC(CClientDC)
 public:
  explicit CClientDC(CWnd* pWnd);  // throws CResourceException
  // Runs before ~CDC, which matters because a DC from GetDC has to be released, not deleted.
  ~CClientDC() override;

 protected:
  // ReleaseDC needs the window as well as the DC.
  HWND m_hWnd;
};

// The whole-window DC of a window, frame and caption included (GetWindowDC / ReleaseDC).
class CWindowDC : public CDC {
  DECLARE_DYNAMIC(CWindowDC)
 public:
  // The origin is the window's top left corner, not the client area's, so the same coordinates
  // land elsewhere than on a CClientDC.
  explicit CWindowDC(CWnd* pWnd);  // throws CResourceException
  ~CWindowDC() override;

 protected:
  HWND m_hWnd;
};
