// CBitmapButton.
#include "afxext.h"

// Draws a button from up to four bitmaps, for the normal, pressed, focused and disabled states.
// AutoLoad takes over a dialog control, derives the resource names from its caption and sizes it
// to the normal picture. DrawItem then picks a bitmap from the item state and falls back to the
// normal one, the only one that must load.
IMPLEMENT_DYNAMIC(CBitmapButton, CButton)

BOOL CBitmapButton::LoadBitmaps(LPCSTR lpszBitmapResource, LPCSTR lpszBitmapResourceSel,
                                LPCSTR lpszBitmapResourceFocus, LPCSTR lpszBitmapResourceDisabled) {
  // Attach does not free a handle already held, so a second load has to delete the former pictures
  // first. If the normal one then fails to load, the button has no picture left.
  m_bitmap.DeleteObject();
  m_bitmapSel.DeleteObject();
  m_bitmapFocus.DeleteObject();
  m_bitmapDisabled.DeleteObject();
  if (!m_bitmap.LoadBitmap(lpszBitmapResource)) return FALSE;
  BOOL bAllLoaded = TRUE;
  if (lpszBitmapResourceSel != nullptr && !m_bitmapSel.LoadBitmap(lpszBitmapResourceSel)) bAllLoaded = FALSE;
  if (lpszBitmapResourceFocus != nullptr && !m_bitmapFocus.LoadBitmap(lpszBitmapResourceFocus)) bAllLoaded = FALSE;
  if (lpszBitmapResourceDisabled != nullptr && !m_bitmapDisabled.LoadBitmap(lpszBitmapResourceDisabled))
    bAllLoaded = FALSE;
  return bAllLoaded;
}

BOOL CBitmapButton::LoadBitmaps(UINT nIDBitmapResource, UINT nIDBitmapResourceSel, UINT nIDBitmapResourceFocus,
                                UINT nIDBitmapResourceDisabled) {
  return LoadBitmaps(MAKEINTRESOURCE(nIDBitmapResource),
                     nIDBitmapResourceSel ? MAKEINTRESOURCE(nIDBitmapResourceSel) : nullptr,
                     nIDBitmapResourceFocus ? MAKEINTRESOURCE(nIDBitmapResourceFocus) : nullptr,
                     nIDBitmapResourceDisabled ? MAKEINTRESOURCE(nIDBitmapResourceDisabled) : nullptr);
}

BOOL CBitmapButton::AutoLoad(UINT nID, CWnd* pParent) {
  if (!SubclassDlgItem(nID, pParent)) return FALSE;
  CString name;
  // A caption of OK leads to the resources OKU, OKD, OKF and OKX.
  GetWindowText(name);
  // Only the normal picture must exist; the others are taken when they are there.
  LoadBitmaps(name + "U", name + "D", name + "F", name + "X");
  if (m_bitmap.m_hObject == nullptr) return FALSE;
  SizeToContent();
  return TRUE;
}

void CBitmapButton::SizeToContent() {
  BITMAP bm{};
  m_bitmap.GetObject(sizeof bm, &bm);
  SetWindowPos(nullptr, 0, 0, bm.bmWidth, bm.bmHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CBitmapButton::DrawItem(LPDRAWITEMSTRUCT lpDIS) {
  CBitmap* pBitmap = &m_bitmap;
  UINT state = lpDIS->itemState;
  // Pressed wins over focused, and focused over disabled; a state without its bitmap falls through
  // to the next test.
  if ((state & ODS_SELECTED) && m_bitmapSel.m_hObject != nullptr) pBitmap = &m_bitmapSel;
  else if ((state & ODS_FOCUS) && m_bitmapFocus.m_hObject != nullptr) pBitmap = &m_bitmapFocus;
  else if ((state & ODS_DISABLED) && m_bitmapDisabled.m_hObject != nullptr) pBitmap = &m_bitmapDisabled;
  if (pBitmap->m_hObject == nullptr) return;
  CDC* pDC = CDC::FromHandle(lpDIS->hDC);
  CDC memDC;
  if (!memDC.CreateCompatibleDC(pDC)) return;
  CBitmap* pOld = memDC.SelectObject(pBitmap);
  const RECT& r = lpDIS->rcItem;
  pDC->BitBlt(r.left, r.top, r.right - r.left, r.bottom - r.top, &memDC, 0, 0, SRCCOPY);
  // A bitmap cannot be deleted or selected elsewhere while a DC holds it, so the old one goes back
  // before memDC is destroyed.
  memDC.SelectObject(pOld);
}
