// The control classes: CWnd objects for the standard controls, with members that send
// the controls' messages.
#pragma once

#include "afxwin/wnd.h"

// Wraps the standard controls in classes whose methods mostly turn one call into one message to
// m_hWnd; the scroll bar uses the window system's scroll functions instead. The classes here
// declare no data members: text, items, selection and position stay in the control, so the window
// must exist before these methods are of use. List and combo boxes pass most calls through a
// private Send that narrows the answer to int, and fetch stored pointers around it. In the other
// direction, buttons and list boxes override OnChildNotify and offer virtual methods for
// owner-drawn items.
class CStatic : public CWnd {
  DECLARE_DYNAMIC(CStatic)
 public:
  BOOL Create(LPCSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID = 0xFFFF);
  // Returns the icon shown before, so the caller can still destroy it if it owns it.
  HICON SetIcon(HICON hIcon) { return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(hIcon))); }
  HICON GetIcon() const { return reinterpret_cast<HICON>(::SendMessage(m_hWnd, STM_GETICON, 0, 0)); }
};

class CButton : public CWnd {
  DECLARE_DYNAMIC(CButton)
 public:
  BOOL Create(LPCSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
  // Returns several facts in one number: the check state in the low two bits, with further bits
  // for pressed and focused. GetCheck gives the check state alone.
  UINT GetState() const { return static_cast<UINT>(::SendMessage(m_hWnd, BM_GETSTATE, 0, 0)); }
  // Changes only the pressed look; it neither clicks the button nor changes its check mark.
  void SetState(BOOL bHighlight) { SendMessage(BM_SETSTATE, bHighlight); }
  int GetCheck() const { return static_cast<int>(::SendMessage(m_hWnd, BM_GETCHECK, 0, 0)); }
  void SetCheck(int nCheck) { SendMessage(BM_SETCHECK, nCheck); }
  // The kind of button sits in the low byte of the window style, below the general window bits:
  // 0x50010009 gives 9, an automatic radio button.
  UINT GetButtonStyle() const { return static_cast<UINT>(GetWindowLong(m_hWnd, GWL_STYLE)) & 0xFF; }
  void SetButtonStyle(UINT nStyle, BOOL bRedraw = TRUE) { SendMessage(BM_SETSTYLE, nStyle, bRedraw); }
  // Owner-drawn buttons: called for WM_DRAWITEM of this button.
  virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
  // Messages the control causes at its parent come back to the object here. The result tells
  // whether the message was handled, and the LRESULT pointer receives the answer to it.
  BOOL OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*) override;
};

class CEdit : public CWnd {
  DECLARE_DYNAMIC(CEdit)
 public:
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
  BOOL CanUndo() const { return static_cast<BOOL>(::SendMessage(m_hWnd, EM_CANUNDO, 0, 0)); }
  BOOL GetModify() const { return static_cast<BOOL>(::SendMessage(m_hWnd, EM_GETMODIFY, 0, 0)); }
  // Pass FALSE after saving or loading the text, so that GetModify reports only later edits.
  void SetModify(BOOL bModified = TRUE) { SendMessage(EM_SETMODIFY, bModified); }
  // The start is in the low word and the end, which is not part of the selection, in the high
  // word: characters 3 to 6 give 0x00070003. Positions must fit in 16 bits.
  DWORD GetSel() const { return static_cast<DWORD>(::SendMessage(m_hWnd, EM_GETSEL, 0, 0)); }
  void GetSel(int& nStartChar, int& nEndChar) const;
  // nStartChar -1 removes the selection.
  void SetSel(int nStartChar, int nEndChar, BOOL bNoScroll = FALSE);
  // The SHORT casts turn a packed 0xFFFF back into -1, which has a special meaning: 0xFFFF0000
  // becomes SetSel(0, -1) and selects the whole text. Positions above 32767 need the form with two
  // integers.
  void SetSel(DWORD dwSelection, BOOL bNoScroll = FALSE) {
    SetSel(static_cast<SHORT>(LOWORD(dwSelection)), static_cast<SHORT>(HIWORD(dwSelection)), bNoScroll);
  }
  // With nothing selected the text goes in at the caret. The 0 in wParam makes the replacement one
  // that cannot be undone.
  void ReplaceSel(LPCSTR lpszNewText) { SendMessage(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(lpszNewText)); }
  // 0 stands for the control's largest limit, not for no text. The limit holds for typing, not for
  // text the program sets.
  void LimitText(int nChars = 0) { SendMessage(EM_LIMITTEXT, nChars); }
  // Going through BYTE keeps characters from 0x80 up from being sign-extended: 0xB7 stays 0xB7
  // even where char is signed. 0 shows the text plainly again.
  void SetPasswordChar(char ch) { SendMessage(EM_SETPASSWORDCHAR, static_cast<BYTE>(ch)); }
  void Clear() { SendMessage(WM_CLEAR); }
  void Copy() { SendMessage(WM_COPY); }
  void Cut() { SendMessage(WM_CUT); }
  void Paste() { SendMessage(WM_PASTE); }
  BOOL Undo() { return static_cast<BOOL>(SendMessage(EM_UNDO)); }
};

class CListBox : public CWnd {
  DECLARE_DYNAMIC(CListBox)
 public:
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
  int GetCount() const { return Send(LB_GETCOUNT); }
  int GetTopIndex() const { return Send(LB_GETTOPINDEX); }
  int SetTopIndex(int nIndex) { return Send(LB_SETTOPINDEX, nIndex); }
  // Only for 32-bit values. A stored 0xFFFFFFFF looks the same as LB_ERR (-1), the answer for a
  // bad index.
  DWORD GetItemData(int nIndex) const { return static_cast<DWORD>(Send(LB_GETITEMDATA, nIndex)); }
  // Calls SendMessage directly because the int returned by Send would cut off the upper half of a
  // 64-bit pointer.
  void* GetItemDataPtr(int nIndex) const {
    return reinterpret_cast<void*>(::SendMessage(m_hWnd, LB_GETITEMDATA, nIndex, 0));
  }
  int SetItemData(int nIndex, DWORD dwItemData) { return Send(LB_SETITEMDATA, nIndex, static_cast<LPARAM>(dwItemData)); }
  int SetItemDataPtr(int nIndex, void* pData) { return Send(LB_SETITEMDATA, nIndex, reinterpret_cast<LPARAM>(pData)); }
  int GetItemRect(int nIndex, LPRECT lpRect) const { return Send(LB_GETITEMRECT, nIndex, reinterpret_cast<LPARAM>(lpRect)); }
  int GetSel(int nIndex) const { return Send(LB_GETSEL, nIndex); }
  // No buffer size is passed, so the buffer must hold GetTextLen(nIndex) + 1 characters.
  int GetText(int nIndex, LPSTR lpszBuffer) const { return Send(LB_GETTEXT, nIndex, reinterpret_cast<LPARAM>(lpszBuffer)); }
  void GetText(int nIndex, CString& rString) const;
  int GetTextLen(int nIndex) const { return Send(LB_GETTEXTLEN, nIndex); }
  BOOL SetTabStops(int nTabStops, LPINT rgTabStops) {
    return Send(LB_SETTABSTOPS, nTabStops, reinterpret_cast<LPARAM>(rgTabStops));
  }
  int GetItemHeight(int nIndex) const { return Send(LB_GETITEMHEIGHT, nIndex); }
  int SetItemHeight(int nIndex, UINT cyItemHeight) { return Send(LB_SETITEMHEIGHT, nIndex, cyItemHeight); }
  // Single-selection list boxes.
  int GetCurSel() const { return Send(LB_GETCURSEL); }
  // -1 removes the selection; the answer is then LB_ERR although nothing failed.
  int SetCurSel(int nSelect) { return Send(LB_SETCURSEL, nSelect); }
  // Multiple-selection list boxes (LB_ERR on single-selection ones).
  int SetSel(int nIndex, BOOL bSelect = TRUE) { return Send(LB_SETSEL, bSelect, nIndex); }
  int GetCaretIndex() const { return Send(LB_GETCARETINDEX); }
  int SetCaretIndex(int nIndex, BOOL bScroll = TRUE) { return Send(LB_SETCARETINDEX, nIndex, bScroll); }
  int GetSelCount() const { return Send(LB_GETSELCOUNT); }
  // Writes at most nMaxItems indexes, so rgIndex needs that much room; GetSelCount tells how many
  // there are.
  int GetSelItems(int nMaxItems, LPINT rgIndex) const {
    return Send(LB_GETSELITEMS, nMaxItems, reinterpret_cast<LPARAM>(rgIndex));
  }
  // Both indexes share one LPARAM, 16 bits each: items 2 to 5 travel as 0x00050002.
  int SelItemRange(BOOL bSelect, int nFirstItem, int nLastItem) {
    return Send(LB_SELITEMRANGE, bSelect, MAKELPARAM(nFirstItem, nLastItem));
  }
  // In a sorted list box the new item need not be last, so use the returned index for SetItemData.
  int AddString(LPCSTR lpszItem) { return Send(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lpszItem)); }
  int DeleteString(UINT nIndex) { return Send(LB_DELETESTRING, nIndex); }
  // Puts the item exactly at nIndex, even in a sorted list box; -1 appends it.
  int InsertString(int nIndex, LPCSTR lpszItem) { return Send(LB_INSERTSTRING, nIndex, reinterpret_cast<LPARAM>(lpszItem)); }
  void ResetContent() { Send(LB_RESETCONTENT); }
  // Finds the first item that begins with the text, starting after nStartAfter and wrapping round
  // to the top; -1 searches from the first item. FindStringExact compares whole items.
  int FindString(int nStartAfter, LPCSTR lpszItem) const {
    return Send(LB_FINDSTRING, nStartAfter, reinterpret_cast<LPARAM>(lpszItem));
  }
  int FindStringExact(int nIndexStart, LPCSTR lpszFind) const {
    return Send(LB_FINDSTRINGEXACT, nIndexStart, reinterpret_cast<LPARAM>(lpszFind));
  }
  int SelectString(int nStartAfter, LPCSTR lpszItem) {
    return Send(LB_SELECTSTRING, nStartAfter, reinterpret_cast<LPARAM>(lpszItem));
  }

  // Owner-drawn list boxes: called for WM_DRAWITEM, WM_MEASUREITEM and WM_COMPAREITEM.
  virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
  virtual void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct);
  // Negative, zero or positive as item 1 sorts before, equal to or after item 2.
  virtual int CompareItem(COMPAREITEMSTRUCT* lpCompareItemStruct);
  // The place for a derived class to free what it stored as the item's data.
  virtual void DeleteItem(DELETEITEMSTRUCT* lpDeleteItemStruct);
  BOOL OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*) override;

 private:
  // Const because only the handle is read here; messages that change the control's content pass
  // through it too.
  int Send(UINT msg, WPARAM w = 0, LPARAM l = 0) const {
    return static_cast<int>(::SendMessage(m_hWnd, msg, w, l));
  }
};

class CComboBox : public CWnd {
  DECLARE_DYNAMIC(CComboBox)
 public:
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
  int GetCount() const { return Send(CB_GETCOUNT); }
  int GetCurSel() const { return Send(CB_GETCURSEL); }
  int SetCurSel(int nSelect) { return Send(CB_SETCURSEL, nSelect); }
  DWORD GetEditSel() const { return static_cast<DWORD>(Send(CB_GETEDITSEL)); }
  BOOL LimitText(int nMaxChars) { return Send(CB_LIMITTEXT, nMaxChars); }
  // The start goes in the low word and the end in the high word; (0, -1) packs to 0xFFFF0000 and
  // selects the whole edit text.
  BOOL SetEditSel(int nStartChar, int nEndChar) { return Send(CB_SETEDITSEL, 0, MAKELPARAM(nStartChar, nEndChar)); }
  DWORD GetItemData(int nIndex) const { return static_cast<DWORD>(Send(CB_GETITEMDATA, nIndex)); }
  // Avoids Send for the same reason as in the list box: the pointer must keep its full width.
  void* GetItemDataPtr(int nIndex) const {
    return reinterpret_cast<void*>(::SendMessage(m_hWnd, CB_GETITEMDATA, nIndex, 0));
  }
  int SetItemData(int nIndex, DWORD dwItemData) { return Send(CB_SETITEMDATA, nIndex, static_cast<LPARAM>(dwItemData)); }
  int SetItemDataPtr(int nIndex, void* pData) { return Send(CB_SETITEMDATA, nIndex, reinterpret_cast<LPARAM>(pData)); }
  // The buffer must hold GetLBTextLen(nIndex) + 1 characters.
  int GetLBText(int nIndex, LPSTR lpszText) const { return Send(CB_GETLBTEXT, nIndex, reinterpret_cast<LPARAM>(lpszText)); }
  void GetLBText(int nIndex, CString& rString) const;
  int GetLBTextLen(int nIndex) const { return Send(CB_GETLBTEXTLEN, nIndex); }
  void ShowDropDown(BOOL bShowIt = TRUE) { Send(CB_SHOWDROPDOWN, bShowIt); }
  BOOL GetDroppedState() const { return Send(CB_GETDROPPEDSTATE); }
  int AddString(LPCSTR lpszString) { return Send(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lpszString)); }
  int DeleteString(UINT nIndex) { return Send(CB_DELETESTRING, nIndex); }
  int InsertString(int nIndex, LPCSTR lpszString) { return Send(CB_INSERTSTRING, nIndex, reinterpret_cast<LPARAM>(lpszString)); }
  void ResetContent() { Send(CB_RESETCONTENT); }
  int FindString(int nStartAfter, LPCSTR lpszString) const {
    return Send(CB_FINDSTRING, nStartAfter, reinterpret_cast<LPARAM>(lpszString));
  }
  int FindStringExact(int nIndexStart, LPCSTR lpszFind) const {
    return Send(CB_FINDSTRINGEXACT, nIndexStart, reinterpret_cast<LPARAM>(lpszFind));
  }
  int SelectString(int nStartAfter, LPCSTR lpszString) {
    return Send(CB_SELECTSTRING, nStartAfter, reinterpret_cast<LPARAM>(lpszString));
  }
  // Acts on the selection in the edit field, not on the list; ResetContent empties the list.
  void Clear() { Send(WM_CLEAR); }
  void Copy() { Send(WM_COPY); }
  void Cut() { Send(WM_CUT); }
  void Paste() { Send(WM_PASTE); }

 private:
  int Send(UINT msg, WPARAM w = 0, LPARAM l = 0) const {
    return static_cast<int>(::SendMessage(m_hWnd, msg, w, l));
  }
};

class CScrollBar : public CWnd {
  DECLARE_DYNAMIC(CScrollBar)
 public:
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
  // SB_CTL names the control itself, as opposed to the scroll bars on a window's border.
  int GetScrollPos() const { return ::GetScrollPos(m_hWnd, SB_CTL); }
  // Returns the previous position. The thumb does not stay where the user scrolls it on its own:
  // the handler of the scroll message has to set the new position.
  int SetScrollPos(int nPos, BOOL bRedraw = TRUE) { return ::SetScrollPos(m_hWnd, SB_CTL, nPos, bRedraw); }
  void GetScrollRange(LPINT lpMinPos, LPINT lpMaxPos) const { ::GetScrollRange(m_hWnd, SB_CTL, lpMinPos, lpMaxPos); }
  void SetScrollRange(int nMinPos, int nMaxPos, BOOL bRedraw = TRUE) {
    ::SetScrollRange(m_hWnd, SB_CTL, nMinPos, nMaxPos, bRedraw);
  }
  void ShowScrollBar(BOOL bShow = TRUE) { ::ShowScrollBar(m_hWnd, SB_CTL, bShow); }
};
