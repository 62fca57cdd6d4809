// The control classes.
#include "afxwin.h"

// Wraps the standard Windows control classes as CWnd types. Each Create here turns a rectangle
// into position and size, forces WS_CHILD and passes the control ID on to CreateEx. Text getters
// size a CString buffer by asking the control for the length first. Owner-draw messages come in
// through OnChildNotify, which unpacks lParam and calls a virtual-style hook such as DrawItem; the
// hooks here do nothing, so a derived class supplies the drawing.
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)

namespace {
// For a child window, Windows takes the control ID in the menu handle argument. Going through
// uintptr_t widens the 32-bit ID to pointer size before the cast.
HMENU IdAsMenu(UINT nID) { return reinterpret_cast<HMENU>(static_cast<uintptr_t>(nID)); }
}  // namespace

// A rect of left 10, right 110 gives a width of 100: CreateEx wants sizes, not the far corner.
BOOL CStatic::Create(LPCSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CreateEx(0, "STATIC", lpszText, dwStyle | WS_CHILD, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, pParentWnd->GetSafeHwnd(), IdAsMenu(nID));
}

BOOL CButton::Create(LPCSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CreateEx(0, "BUTTON", lpszCaption, dwStyle | WS_CHILD, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, pParentWnd->GetSafeHwnd(), IdAsMenu(nID));
}

void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

// Returning FALSE means the message was not taken here. For WM_DRAWITEM the result is TRUE
// whatever DrawItem did.
BOOL CButton::OnChildNotify(UINT message, WPARAM, LPARAM lParam, LRESULT* pResult) {
  if (message != WM_DRAWITEM) return FALSE;
  DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
  if (pResult) *pResult = TRUE;
  return TRUE;
}

BOOL CEdit::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CreateEx(0, "EDIT", nullptr, dwStyle | WS_CHILD, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, pParentWnd->GetSafeHwnd(), IdAsMenu(nID));
}

// The two ends come packed in one DWORD, start in the low word, so each holds at most 65535.
void CEdit::GetSel(int& nStartChar, int& nEndChar) const {
  DWORD dw = GetSel();
  nStartChar = LOWORD(dw);
  nEndChar = HIWORD(dw);
}

// Both ends travel packed in lParam and wParam carries the no-scroll flag, so each position is cut
// to 16 bits.
void CEdit::SetSel(int nStartChar, int nEndChar, BOOL bNoScroll) {
  SendMessage(EM_SETSEL, bNoScroll, MAKELPARAM(nStartChar, nEndChar));
}

BOOL CListBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CreateEx(0, "LISTBOX", nullptr, dwStyle | WS_CHILD, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, pParentWnd->GetSafeHwnd(), IdAsMenu(nID));
}

void CListBox::GetText(int nIndex, CString& rString) const {
  int n = GetTextLen(nIndex);
  // A negative length is the list box's error answer, as for an index out of range; the caller
  // then gets an empty string.
  if (n < 0) {
    rString.Empty();
    return;
  }
  GetText(nIndex, rString.GetBuffer(n));
  rString.ReleaseBuffer(n);
}

void CListBox::DrawItem(LPDRAWITEMSTRUCT) {}
void CListBox::MeasureItem(LPMEASUREITEMSTRUCT) {}
// Zero means equal, so without an override a sorted owner-draw list has no order of its own.
int CListBox::CompareItem(COMPAREITEMSTRUCT*) { return 0; }
void CListBox::DeleteItem(DELETEITEMSTRUCT*) {}

// The owner-draw messages that the parent got for this list box.
BOOL CListBox::OnChildNotify(UINT message, WPARAM, LPARAM lParam, LRESULT* pResult) {
  LRESULT r = TRUE;
  switch (message) {
    case WM_DRAWITEM: DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)); break;
    case WM_MEASUREITEM: MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam)); break;
    // The one message whose answer carries data: the comparison result replaces the default TRUE.
    case WM_COMPAREITEM: r = CompareItem(reinterpret_cast<COMPAREITEMSTRUCT*>(lParam)); break;
    case WM_DELETEITEM: DeleteItem(reinterpret_cast<DELETEITEMSTRUCT*>(lParam)); break;
    default: return FALSE;
  }
  if (pResult) *pResult = r;
  return TRUE;
}

BOOL CComboBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CreateEx(0, "COMBOBOX", nullptr, dwStyle | WS_CHILD, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, pParentWnd->GetSafeHwnd(), IdAsMenu(nID));
}

// Works as CListBox::GetText does: length first, empty string on a bad index, then a copy into a
// buffer of that length.
void CComboBox::GetLBText(int nIndex, CString& rString) const {
  int n = GetLBTextLen(nIndex);
  if (n < 0) {
    rString.Empty();
    return;
  }
  GetLBText(nIndex, rString.GetBuffer(n));
  rString.ReleaseBuffer(n);
}

BOOL CScrollBar::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CreateEx(0, "SCROLLBAR", nullptr, dwStyle | WS_CHILD, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, pParentWnd->GetSafeHwnd(), IdAsMenu(nID));
}
