// Combo boxes: a drop-down list (CBS_DROPDOWNLIST) or an edit with a drop-down list
// (CBS_DROPDOWN), sorted or not. The list is a list box of its own that drops below the
// combo box as a pop-up; the CB_ messages are answered through it.
#include <algorithm>
#include <cstring>

#include "user/controls.h"
#include "user/listbox.h"

namespace user {

namespace {

// WM_COMMAND tells the edit's notifications by this id, and the list's by its window handle.
constexpr UINT kEditId = 1001;

// Both windows are made in WM_CREATE. edit stays null for CBS_DROPDOWNLIST, and that null is how
// the code tells the two forms apart: without an edit the combo box paints the text and holds the
// focus itself.
struct ComboState : ExtraState {
  HWND list = nullptr;
  HWND edit = nullptr;
  bool dropped = false;
  bool focused = false;
  int dropHeight = 0;  // the height the combo box was given: its list's extent
};

ComboState* S(Window* w) { return StateOf<ComboState>(w); }
UINT Kind(const Window* w) { return w->style & 0x03; }

// The font's line plus 6 pixels for borders and padding: a 16 pixel font gives a field 22 high.
// Window size, edit, painting and list height all rely on this one value.
int FieldHeight(Window* w) { return ControlMetrics(w).tmHeight + 6; }

// Copies the list's current item into the field. With no selection the field becomes empty.
void ShowSelection(Window* w) {
  ComboState* s = S(w);
  int cur = static_cast<int>(SendMessage(s->list, LB_GETCURSEL, 0, 0));
  std::string text;
  // Owner-drawn items without CBS_HASSTRINGS hold data and no text, so the field is left blank for
  // them.
  if (cur >= 0 && !((w->style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) && !(w->style & CBS_HASSTRINGS))) {
    int len = static_cast<int>(SendMessage(s->list, LB_GETTEXTLEN, cur, 0));
    // One byte more than the length makes room for the terminator, and the resize below drops it.
    // An error length of -1 is treated as 0.
    text.assign(std::max(0, len) + 1, '\0');
    SendMessage(s->list, LB_GETTEXT, cur, reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::max(0, len));
  }
  if (s->edit) {
    SetWindowText(s->edit, text.c_str());
    // The range 0 to -1 selects the whole text, so typing replaces it.
    SendMessage(s->edit, EM_SETSEL, 0, MAKELPARAM(0, -1));
  } else {
    w->text = text;
    InvalidateRect(w->hwnd, nullptr, FALSE);
  }
}

// Looks the window up by handle, so a call after an earlier notification has destroyed the combo
// box does nothing.
void NotifyCode(HWND hwnd, UINT code) {
  if (Window* w = Find(hwnd)) Notify(w, code);
}

// picked decides between CBN_SELENDOK and CBN_SELENDCANCEL, and CBN_CLOSEUP follows either. The
// list's selection is not put back on a cancel.
void CloseUp(Window* w, bool picked) {
  ComboState* s = S(w);
  if (!s->dropped) return;
  HWND hwnd = w->hwnd;
  // Cleared before the list is hidden and the parent told, so a nested call stops at the test
  // above and the notifications are not sent twice. The handle is copied because w may not outlive
  // them.
  s->dropped = false;
  ShowWindow(s->list, SW_HIDE);
  if (GetCapture() == s->list) ReleaseCapture();
  NotifyCode(hwnd, picked ? CBN_SELENDOK : CBN_SELENDCANCEL);
  NotifyCode(hwnd, CBN_CLOSEUP);
}

void DropDown(Window* w) {
  ComboState* s = S(w);
  if (s->dropped) return;
  HWND hwnd = w->hwnd;
  // Sent before the list is measured, so items the parent adds in response are counted in the
  // height.
  NotifyCode(hwnd, CBN_DROPDOWN);
  if (!(w = Find(hwnd))) return;
  RECT r;
  GetWindowRect(hwnd, &r);
  int itemH = static_cast<int>(SendMessage(s->list, LB_GETITEMHEIGHT, 0, 0));
  int count = static_cast<int>(SendMessage(s->list, LB_GETCOUNT, 0, 0));
  // Fits the items, limited by the given height, but shows at least one row; the 2 is for the
  // border. With rows of 16, a field of 22 and a given height of 120, three items give 50 and ten
  // give 98. A given height of 30 would leave 8, so one row, 18, is used.
  int h = std::max(itemH + 2, std::min(s->dropHeight - FieldHeight(w), std::max(1, count) * itemH + 2));
  // The list sits right below the field in screen coordinates. SWP_NOACTIVATE leaves the
  // activation where it was while the list appears.
  SetWindowPos(s->list, HWND_TOPMOST, r.left, r.bottom, r.right - r.left, h, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  s->dropped = true;
  // With the capture the list also gets clicks outside itself. CloseUp gives the capture back if
  // the list still has it.
  SetCapture(s->list);
}

void Paint(Window* w, HDC hdc) {
  ComboState* s = S(w);
  RECT r;
  GetClientRect(w->hwnd, &r);
  int fh = FieldHeight(w);
  RECT field{0, 0, r.right, fh};
  int bw = GetSystemMetrics(SM_CXVSCROLL);
  RECT button{r.right - bw, 0, r.right, fh};
  HBRUSH back = ControlColors(w, hdc, CTLCOLOR_EDIT);
  // An edit draws its own text and border, so the field is painted here just for the form without
  // one.
  if (!s->edit) {
    FillRect(hdc, &field, back);
    FrameSys(hdc, field, COLOR_WINDOWFRAME);
    RECT text{2, 2, button.left - 1, fh - 2};
    HFONT old = SelectObject(hdc, ControlFont(w));
    // The field is highlighted while it has the focus and the list is closed; once the list drops,
    // the highlight goes.
    bool lit = s->focused && !s->dropped;
    if (lit) FillSys(hdc, text, COLOR_HIGHLIGHT);
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, GetSysColor((w->style & WS_DISABLED) ? COLOR_GRAYTEXT : lit ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    RECT t = text;
    t.left += 2;
    DrawText(hdc, w->text.c_str(), static_cast<int>(w->text.size()), &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (lit) DrawFocusRect(hdc, &text);
    SelectObject(hdc, old);
  }
  FrameSys(hdc, button, COLOR_WINDOWFRAME);
  RECT face{button.left + 1, button.top + 1, button.right - 1, button.bottom - 1};
  DrawRaised(hdc, face, 2);
  DrawArrow(hdc, face, 1, (w->style & WS_DISABLED) ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
}

// CB_ messages that are the list box's LB_ messages.
UINT ListMessage(UINT msg) {
  // These need the same parameters and results as their list box twins. Messages that set the
  // selection or clear the content are left out because the field must be refreshed after them.
  // Zero means not translated.
  switch (msg) {
    case CB_ADDSTRING: return LB_ADDSTRING;
    case CB_DELETESTRING: return LB_DELETESTRING;
    case CB_GETCOUNT: return LB_GETCOUNT;
    case CB_GETCURSEL: return LB_GETCURSEL;
    case CB_GETLBTEXT: return LB_GETTEXT;
    case CB_GETLBTEXTLEN: return LB_GETTEXTLEN;
    case CB_INSERTSTRING: return LB_INSERTSTRING;
    case CB_FINDSTRING: return LB_FINDSTRING;
    case CB_FINDSTRINGEXACT: return LB_FINDSTRINGEXACT;
    case CB_GETITEMDATA: return LB_GETITEMDATA;
    case CB_SETITEMDATA: return LB_SETITEMDATA;
  }
  return 0;
}

}  // namespace

LRESULT ComboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  ComboState* s = S(w);
  if (UINT lm = ListMessage(msg)) {
    LRESULT r = SendMessage(s->list, lm, wParam, lParam);
    // The deleted item may have been the selected one, so the field is read again from the list.
    if (msg == CB_DELETESTRING && (w = Find(hwnd))) ShowSelection(w);
    return r;
  }
  switch (msg) {
    case WM_NCCREATE:
      // Scroll bars asked of a combo box are its list's (which always has one): the field
      // itself has none.
      w->style &= ~(WS_VSCROLL | WS_HSCROLL);
      return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_CREATE: {
      RECT r;
      GetClientRect(hwnd, &r);
      // Must be saved before the resize at the end of this case, which cuts the window down to its
      // field and would lose the list's extent.
      s->dropHeight = r.bottom;
      DWORD listStyle = WS_POPUP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY;
      if (w->style & CBS_SORT) listStyle |= LBS_SORT;
      if (w->style & CBS_OWNERDRAWFIXED) listStyle |= LBS_OWNERDRAWFIXED;
      if (w->style & CBS_HASSTRINGS) listStyle |= LBS_HASSTRINGS;
      // The height of 100 is provisional, as DropDown sizes the list whenever it opens.
      s->list = CreateWindowEx(WS_EX_TOPMOST, "LISTBOX", "", listStyle, 0, 0, r.right, 100, hwnd,
                               nullptr, w->instance, nullptr);
      ListBoxSetNotify(s->list, hwnd, ODT_COMBOBOX);
      // The edit is one pixel wider than the space beside the button, so their borders share a
      // column: at a width of 100 with a 16 pixel button, the edit covers 0 to 84 and the button
      // starts at 84.
      if ((w = Find(hwnd)) && Kind(w) == CBS_DROPDOWN) {
        s->edit = CreateWindow("EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 0, 0,
                               r.right - GetSystemMetrics(SM_CXVSCROLL) + 1, FieldHeight(w), hwnd,
                               reinterpret_cast<HMENU>(static_cast<uintptr_t>(kEditId)), w->instance, nullptr);
      }
      if ((w = Find(hwnd)))  // the combo box itself is as high as its field
        SetWindowPos(hwnd, nullptr, 0, 0, r.right, FieldHeight(w), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_DESTROY:
      // The list is a pop-up and not a child, so it is destroyed explicitly; the edit goes with
      // its parent.
      if (s->list) DestroyWindow(s->list);
      s->list = nullptr;
      return 0;
    case CB_SETCURSEL: {
      LRESULT r = SendMessage(s->list, LB_SETCURSEL, wParam, 0);
      // The field is refreshed here without a CBN_SELCHANGE, which is kept for changes reported by
      // the list itself.
      if ((w = Find(hwnd))) ShowSelection(w);
      return r;
    }
    case CB_SELECTSTRING: {
      LRESULT r = SendMessage(s->list, LB_SELECTSTRING, wParam, lParam);
      if (r != CB_ERR && (w = Find(hwnd))) ShowSelection(w);
      return r;
    }
    case CB_RESETCONTENT:
      SendMessage(s->list, LB_RESETCONTENT, 0, 0);
      if ((w = Find(hwnd))) ShowSelection(w);
      return CB_OKAY;
    case CB_SHOWDROPDOWN:
      if (wParam) DropDown(w);
      else CloseUp(w, false);
      return TRUE;
    case CB_GETDROPPEDSTATE:
      return s->dropped;
    case CB_GETDROPPEDCONTROLRECT:
      if (lParam) {
        RECT* out = reinterpret_cast<RECT*>(lParam);
        GetWindowRect(hwnd, out);
        // Reports the full extent the combo box was given, even if DropDown would open a shorter
        // list.
        out->bottom = out->top + s->dropHeight;
      }
      return CB_OKAY;
    case CB_LIMITTEXT:
      if (!s->edit) return CB_ERR;
      SendMessage(s->edit, EM_LIMITTEXT, wParam, 0);
      return TRUE;
    case CB_GETEDITSEL:
      return s->edit ? SendMessage(s->edit, EM_GETSEL, 0, 0) : CB_ERR;
    case CB_SETEDITSEL:
      return s->edit ? SendMessage(s->edit, EM_SETSEL, 0, lParam) : CB_ERR;
    case WM_SETTEXT:
      if (s->edit) return SendMessage(s->edit, WM_SETTEXT, wParam, lParam);
      {
        // Without an edit, setting the text means choosing the item with exactly that text; -1
        // searches from the first item. If there is none, nothing changes and CB_ERR is returned.
        int found = static_cast<int>(SendMessage(s->list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), lParam));
        if (found == LB_ERR) return CB_ERR;
        SendMessage(s->list, LB_SETCURSEL, found, 0);
        if ((w = Find(hwnd))) ShowSelection(w);
      }
      return TRUE;
    case WM_GETTEXT:
      if (s->edit) return SendMessage(s->edit, WM_GETTEXT, wParam, lParam);
      return CopyOut(w->text, reinterpret_cast<char*>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH:
      if (s->edit) return SendMessage(s->edit, WM_GETTEXTLENGTH, 0, 0);
      return static_cast<LRESULT>(w->text.size());
    case WM_SETFONT:
      w->font = reinterpret_cast<HFONT>(wParam);
      SendMessage(s->list, WM_SETFONT, wParam, lParam);
      if (s->edit) SendMessage(s->edit, WM_SETFONT, wParam, lParam);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(w->font);
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
      if (s->edit) {
        // The focus is passed on, and CBN_SETFOCUS is then sent when the edit reports EN_SETFOCUS.
        SetFocus(s->edit);
        return 0;
      }
      s->focused = true;
      InvalidateRect(hwnd, nullptr, FALSE);
      NotifyCode(hwnd, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      // Focus moving to the combo box's own edit is not a loss, so neither the list nor the parent
      // hears of it.
      if (s->edit && reinterpret_cast<HWND>(wParam) == s->edit) return 0;
      s->focused = false;
      CloseUp(w, false);
      InvalidateRect(hwnd, nullptr, FALSE);
      NotifyCode(hwnd, CBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
      if (!s->edit) SetFocus(hwnd);
      if (!(w = Find(hwnd))) return 0;
      if (S(w)->dropped) CloseUp(w, false);
      else DropDown(w);
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      bool alt = msg == WM_SYSKEYDOWN;
      // F4, or Alt with the up or down arrow, toggles the list. Closing it this way accepts the
      // selection, while Escape cancels.
      if (wParam == VK_F4 || (alt && (wParam == VK_DOWN || wParam == VK_UP))) {
        if (s->dropped) CloseUp(w, true);
        else DropDown(w);
        return 0;
      }
      // Other Alt combinations go on to DefWindowProc, which handles menu keys.
      if (alt) break;
      if (s->dropped && wParam == VK_RETURN) {
        CloseUp(w, true);
        return 0;
      }
      if (s->dropped && wParam == VK_ESCAPE) {
        CloseUp(w, false);
        return 0;
      }
      if (wParam == VK_UP || wParam == VK_DOWN || wParam == VK_PRIOR || wParam == VK_NEXT || wParam == VK_HOME ||
          wParam == VK_END) {
        SendMessage(s->list, WM_KEYDOWN, wParam, lParam);  // its LBN_SELCHANGE comes back here
      }
      return 0;
    }
    case WM_CHAR: {
      if (s->edit) return SendMessage(s->edit, WM_CHAR, wParam, lParam);
      SendMessage(s->list, WM_CHAR, wParam, lParam);
      return 0;
    }
    case WM_COMMAND: {
      // The notification packs the sender's window in the low word of lParam and the code in the
      // high word; wParam is the control id.
      UINT code = HIWORD(lParam);
      if (WinHwnd(LOWORD(lParam)) == s->list) {
        if (code == LBN_SELCHANGE) {
          // The field is updated before the parent is told, so a handler reading the text gets the
          // new item.
          ShowSelection(w);
          NotifyCode(hwnd, CBN_SELCHANGE);
        } else if (code == kListCancel) {
          CloseUp(w, false);
        } else if (code == kListPicked || code == LBN_DBLCLK) {
          if (code == LBN_DBLCLK) NotifyCode(hwnd, CBN_DBLCLK);
          if ((w = Find(hwnd))) CloseUp(w, true);
        }
        return 0;
      }
      if (wParam == kEditId) {
        if (code == EN_CHANGE) NotifyCode(hwnd, CBN_EDITCHANGE);
        else if (code == EN_UPDATE) NotifyCode(hwnd, CBN_EDITUPDATE);
        else if (code == EN_SETFOCUS) NotifyCode(hwnd, CBN_SETFOCUS);
        else if (code == EN_KILLFOCUS) {
          // For the form with an edit, this takes the place of WM_KILLFOCUS: close the list as
          // cancelled, then notify the parent.
          if ((w = Find(hwnd))) CloseUp(w, false);
          NotifyCode(hwnd, CBN_KILLFOCUS);
        }
      }
      return 0;
    }
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_DELETEITEM:
    case WM_COMPAREITEM:
      // Owner-drawn items are the parent's to draw, as the combo box's.
      if (msg == WM_DRAWITEM) {
        // The struct is changed in place so that the parent sees the combo box's id and window,
        // not those of the inner list. MEASUREITEMSTRUCT has no window field, so it gets the id
        // alone.
        reinterpret_cast<DRAWITEMSTRUCT*>(lParam)->CtlID = w->id;
        reinterpret_cast<DRAWITEMSTRUCT*>(lParam)->hwndItem = hwnd;
      } else if (msg == WM_MEASUREITEM) {
        reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->CtlID = w->id;
      } else if (msg == WM_DELETEITEM) {
        reinterpret_cast<DELETEITEMSTRUCT*>(lParam)->CtlID = w->id;
        reinterpret_cast<DELETEITEMSTRUCT*>(lParam)->hwndItem = hwnd;
      } else {
        reinterpret_cast<COMPAREITEMSTRUCT*>(lParam)->CtlID = w->id;
        reinterpret_cast<COMPAREITEMSTRUCT*>(lParam)->hwndItem = hwnd;
      }
      // The parent's answer is returned to the list, which needs it for comparisons.
      return w->parent ? Send(w->parent, msg, w->id, lParam) : 0;
    case WM_ENABLE:
      if (s->edit) EnableWindow(s->edit, wParam != 0);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      return PaintControl(hwnd, w, Paint);
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace user
