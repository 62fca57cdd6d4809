// Extension classes: the bitmap button.
#pragma once

#include "afxwin.h"

// An owner-drawn button that shows bitmaps: the normal picture, and optionally the
// pictures for pressed, focused and disabled. AutoLoad takes them from the button's
// caption: caption + "U", "D", "F" and "X".
class CBitmapButton : public CButton {
  DECLARE_DYNAMIC(CBitmapButton)
 public:
  CBitmapButton() = default;

  // Loads the pictures by resource name; only the first is required. The button shows
  // exactly these afterwards (pictures not named are dropped).
  BOOL LoadBitmaps(LPCSTR lpszBitmapResource, LPCSTR lpszBitmapResourceSel = nullptr,
                   LPCSTR lpszBitmapResourceFocus = nullptr, LPCSTR lpszBitmapResourceDisabled = nullptr);
  BOOL LoadBitmaps(UINT nIDBitmapResource, UINT nIDBitmapResourceSel = 0, UINT nIDBitmapResourceFocus = 0,
                   UINT nIDBitmapResourceDisabled = 0);
  // Subclasses button nID of pParent and loads its pictures from its caption; sizes it.
  BOOL AutoLoad(UINT nID, CWnd* pParent);
  // Sizes the button to its normal picture.
  void SizeToContent();

  void DrawItem(LPDRAWITEMSTRUCT lpDIS) override;

  CBitmap m_bitmap;          // normal (required)
  CBitmap m_bitmapSel;       // pressed
  CBitmap m_bitmapFocus;     // with the focus
  CBitmap m_bitmapDisabled;  // disabled
};
