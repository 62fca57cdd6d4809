// Popup lists of buttons: a popup window of class "StatusPopupWnd" holding one owner-drawn
// list box, opened above the button (or below it when there is no room), closed by a
// choice, Escape, Ctrl with a key, the loss of focus, a system command or a click on the
// bar. The choice reaches the status window as a posted SBM_POPUPDONE, so that callback 6
// runs after the list box's own message has been handled.
#include <algorithm>
#include <cstring>

#include "statusbar.h"

namespace sb {

namespace {

constexpr int kListId = 1;
const char kEmpty[] = "";

// Posts the list box's selection (index and text) to the status window of the open list.
void PostChoice(HWND list) {
  StatusArea* area = nullptr;
  StatusObject* obj = nullptr;
  if (!FindOpenPopup(&area, &obj)) return;
  const auto index = static_cast<int16_t>(SendMessage(list, LB_GETCURSEL, 0, 0));
  g_lib.choice[0] = '\0';
  // LB_GETTEXTLEN does not count the ending zero, so the length must be below the buffer size. A
  // longer text is posted as empty, with its index unchanged.
  if (index >= 0 && SendMessage(list, LB_GETTEXTLEN, index, 0) < static_cast<LRESULT>(sizeof g_lib.choice))
    SendMessage(list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(g_lib.choice));
  // The cast keeps -1, meaning no selection, as 0xFFFF, the same value that PostNone sends.
  PostMessage(area->m_window, SBM_POPUPDONE, static_cast<WPARAM>(static_cast<uint16_t>(index)),
              reinterpret_cast<LPARAM>(g_lib.choice));
}

void PostNone() {
  StatusArea* area = nullptr;
  StatusObject* obj = nullptr;
  if (!FindOpenPopup(&area, &obj)) return;
  g_lib.choice[0] = '\0';
  PostMessage(area->m_window, SBM_POPUPDONE, static_cast<WPARAM>(0xFFFF), reinterpret_cast<LPARAM>(g_lib.choice));
}

void DrawItem(const DRAWITEMSTRUCT* dis) {
  // An empty list box sends item -1 to have its focus drawn; there is no text to fetch for it.
  if (static_cast<int>(dis->itemID) < 0) return;
  StatusArea* area = nullptr;
  StatusObject* obj = nullptr;
  // The items are aligned like the button that owns the list; when no owner is found they stand at
  // the left.
  const WORD flags = FindOpenPopup(&area, &obj) ? obj->m_flags : 0;
  const bool selected = (dis->itemState & ODS_SELECTED) != 0;
  HDC dc = dis->hDC;
  SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  HBRUSH brush = CreateSolidBrush(GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  FillRect(dc, &dis->rcItem, brush);
  DeleteObject(brush);
  char text[257] = "";
  if (SendMessage(dis->hwndItem, LB_GETTEXTLEN, dis->itemID, 0) < static_cast<LRESULT>(sizeof text))
    SendMessage(dis->hwndItem, LB_GETTEXT, dis->itemID, reinterpret_cast<LPARAM>(text));
  RECT r = dis->rcItem;
  InflateRect(&r, -2, -2);
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  HFONT oldFont = SelectObject(dc, g_lib.font);
  // DT_NOPREFIX shows an ampersand as it is instead of underlining the next character.
  UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
  if (flags & SBO_CENTER)
    format |= DT_CENTER;
  else if (flags & SBO_RIGHT)
    format |= DT_RIGHT;
  DrawText(dc, text, -1, &r, format);
  SelectObject(dc, oldFont);
  SetBkMode(dc, oldMode);
}

}  // namespace

// No variable holds the open list: it is found by searching the areas for an object with m_popup
// set. The outputs are written only when the result is true.
bool FindOpenPopup(StatusArea** areaOut, StatusObject** objOut) {
  for (StatusArea* a = g_areaHead.Next(); a; a = a->Next()) {
    if (StatusObject* obj = FindOpenInList(&a->m_head)) {
      *areaOut = a;
      *objOut = obj;
      return true;
    }
  }
  return false;
}

void ClosePopupList(StatusArea* area, StatusObject* obj, int16_t choice, LPCSTR text) {
  // Both handles are copied, because the fields are cleared before the windows are destroyed.
  HWND popup = obj->m_popup;
  HWND list = obj->m_popupList;
  if (!popup) return;
  if (area->HasSlot(kStatusCbPopupChosen))
    area->Slot<StatusPopupChosenProc>(kStatusCbPopupChosen)(obj->m_id, choice, text ? text : kEmpty,
                                                             area->SlotData(kStatusCbPopupChosen));
  // Destroying a list box that has the focus sends a focus notification to STATUSPOPUPPROC. With
  // the fields already cleared, that procedure does not take this object's list for open and posts
  // no second dismissal for it.
  obj->m_popup = nullptr;
  obj->m_popupList = nullptr;
  if (list && IsWindow(list)) {
    // The class's own procedure is put back before the instance thunk is freed, so the messages
    // sent during destruction do not go through the freed thunk.
    const auto proc = reinterpret_cast<FARPROC>(GetWindowLong(list, GWL_WNDPROC));
    SetWindowLong(list, GWL_WNDPROC, GetClassLong(list, GCL_WNDPROC));
    FreeProcInstance(proc);
  }
  if (IsWindow(popup)) DestroyWindow(popup);
}

// Closes as a dismissal, with choice -1, and reports whether a list was open.
BOOL StatusClosePopup() {
  StatusArea* area = nullptr;
  StatusObject* obj = nullptr;
  if (!FindOpenPopup(&area, &obj)) return FALSE;
  ClosePopupList(area, obj, -1, kEmpty);
  return TRUE;
}

void StatusOpenPopupList(StatusArea* area, StatusObject* obj) {
  if (!area->HasSlot(kStatusCbPopupCount) || !area->m_window) return;
  // The callback may set the item to be selected at first; if it leaves the value alone, the first
  // one is selected.
  int16_t current = 0;
  const int count =
      area->Slot<StatusPopupCountProc>(kStatusCbPopupCount)(obj->m_id, &current, area->SlotData(kStatusCbPopupCount));
  if (count <= 0) return;

  RECT O;
  GetClientRect(area->m_owner, &O);
  // With null as target the result is in screen coordinates, and a rectangle is passed as two
  // points. Both rectangles need this, since they come from different windows.
  MapWindowPoints(area->m_owner, nullptr, reinterpret_cast<POINT*>(&O), 2);
  RECT R = obj->Rect();
  MapWindowPoints(area->m_window, nullptr, reinterpret_cast<POINT*>(&R), 2);
  // At least 1, because the room is divided by it below.
  const int h = std::max<int>(1, g_lib.textHeight);
  const int b = 2 * GetSystemMetrics(SM_CYBORDER);
  RECT desktop;
  GetWindowRect(GetDesktopWindow(), &desktop);
  const int D = desktop.bottom;

  // The room for the list: above the button inside the owner's client area, or below the
  // bar when the bar lies above it (or nothing fits above).
  bool below = false;
  int room = 0;
  if (R.top + 1 < O.top) {
    room = D - R.bottom - b;
    if (6 * h + b < room)
      below = true;
    else
      room = 0;
  } else {
    room = R.top - O.top - b;
  }
  // Six rows are wanted. With rows of 13 and borders of 2 that is 80: a room of 458 is enough, one
  // of 58 is not. In the second case the list may reach above the owner's client area if
  // min(count, 6) rows fit between the button and the top of the screen; otherwise it opens below.
  if (6 * h + b > room) {
    const int rows = std::min(count, 6);
    if (rows * h + b < R.top) {
      room = R.top;
    } else {
      below = true;
      room = D - R.bottom - b;
    }
  }
  bool scroll = false;
  int height = count * h + b;
  // A list too tall for its room gets a scroll bar and is cut to whole rows. With rows of 13,
  // borders of 2 and a room of 458, 50 items would need 652, so 35 rows are shown at height 457.
  // An exact fit scrolls too.
  if (height >= room) {
    scroll = true;
    height = std::max(1, room / h) * h + b;
  }

  char popupClass[32], listClass[32];
  LoadString(g_lib.instance, 2001, popupClass, sizeof popupClass);
  LoadString(g_lib.instance, 2003, listClass, sizeof listClass);
  const int objWidth = obj->m_right - obj->m_left;
  HWND popup = CreateWindow(popupClass, "", WS_POPUP | WS_BORDER | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, R.left,
                            R.top - height, objWidth, height, area->m_owner, nullptr, g_lib.instance, nullptr);
  if (!popup) return;
  HWND list = CreateWindow(listClass, "",
                           WS_CHILD | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY | (scroll ? WS_VSCROLL : 0), 0,
                           0, objWidth - b, height, popup, reinterpret_cast<HMENU>(kListId), g_lib.instance, nullptr);
  if (!list) {
    DestroyWindow(popup);
    return;
  }
  // Set before the text callbacks run, so that a callback which closes the list finds it. The
  // check after the loop notices that this has happened.
  obj->m_popup = popup;
  obj->m_popupList = list;

  int widest = 0;
  if (area->HasSlot(kStatusCbPopupText)) {
    for (int i = 0; i < count; ++i) {
      char buf[256] = "";
      if (!area->Slot<StatusPopupTextProc>(kStatusCbPopupText)(obj->m_id, static_cast<int16_t>(i), buf,
                                                                 area->SlotData(kStatusCbPopupText)))
        continue;
      buf[sizeof buf - 1] = '\0';
      SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(buf));
      widest = std::max(widest, StatusTextWidth(buf));
    }
  }
  if (!obj->m_popup) return;  // a callback closed it again

  const int scrollWidth = scroll ? GetSystemMetrics(SM_CXVSCROLL) : 0;
  const int across = objWidth - b - scrollWidth;
  bool move = false;
  int width = across;
  if (widest > across) {
    // The 4 makes up for the two pixels DrawItem takes off on each side. With 58 pixels across and
    // a widest text of 80, the inside becomes 84 and, with borders of 2 and no scroll bar, the
    // window 86.
    width = widest + 4;
    move = true;
  }
  // A list that runs past the right of the screen is shifted left. The check for a negative left
  // edge comes second, so a list wider than the screen starts at 0.
  const int excess = R.left + width + b - GetSystemMetrics(SM_CXSCREEN);
  if (excess > 0) {
    R.left -= excess;
    move = true;
  }
  if (R.left < 0) {
    R.left = 0;
    move = true;
  }
  int top = R.top - height;
  if (below) {
    top = R.bottom;
    move = true;
  }
  if (move) {
    width += b + scrollWidth;
    MoveWindow(popup, R.left, top, width, height, TRUE);
    MoveWindow(list, 0, 0, width, height, TRUE);
  }

  SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(current), 0);
  ShowWindow(popup, SW_SHOW);
  ShowWindow(list, SW_SHOW);
  // The list box gets the library's procedure only after it is filled and shown, so creation and
  // filling run through the class's own procedure.
  SetWindowLong(list, GWL_WNDPROC,
                reinterpret_cast<LONG_PTR>(MakeProcInstance(reinterpret_cast<FARPROC>(&STATUSPOPUPLISTPROC),
                                                            g_lib.instance)));
  // The focus comes last: the keyboard has to reach the list, and losing the focus again is what
  // closes it.
  SetFocus(list);
}

}  // namespace sb

using namespace sb;

KVRSB04_API LRESULT STATUSPOPUPPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    // Arrives while the list box is being created, before the object's m_popup is set, so it
    // relies on g_lib alone. The row height is the one the window height was worked out with.
    case WM_MEASUREITEM:
      reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = static_cast<UINT>(g_lib.textHeight);
      return 0;
    case WM_DRAWITEM: {
      const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (dis->itemAction & (ODA_DRAWENTIRE | ODA_SELECT | ODA_FOCUS)) DrawItem(dis);
      return 0;
    }
    case WM_COMMAND: {
      if (HIWORD(lParam) != LBN_KILLFOCUS) return 0;
      StatusArea* area = nullptr;
      StatusObject* obj = nullptr;
      if (!FindOpenPopup(&area, &obj)) return 0;
      // A click on the list's own button took the focus away: that click only closes the
      // list, it neither presses the button nor opens the list again.
      POINT pt;
      GetCursorPos(&pt);
      RECT r = obj->Rect();
      MapWindowPoints(area->m_window, nullptr, reinterpret_cast<POINT*>(&r), 2);
      if (PtInRect(&r, pt)) area->m_popupDismiss = 1;
      g_lib.choice[0] = '\0';
      PostMessage(area->m_window, SBM_POPUPDONE, static_cast<WPARAM>(0xFFFF), reinterpret_cast<LPARAM>(g_lib.choice));
      return 0;
    }
    // Any system command dismisses the list and is not passed on, so its usual effect on the popup
    // does not happen.
    case WM_SYSCOMMAND:
      PostNone();
      return 0;
    case WM_SETCURSOR:
      return 0;
    default:
      break;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

KVRSB04_API LRESULT STATUSPOPUPLISTPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Read from the window class, which still holds the original procedure, so it need not be stored
  // when the list box is given this one.
  const auto classProc = reinterpret_cast<WNDPROC>(GetClassLong(hwnd, GCL_WNDPROC));
  switch (msg) {
    // The button press has already moved the selection in the list box, so PostChoice reads the
    // item that was clicked.
    case WM_LBUTTONUP:
      PostChoice(hwnd);
      return 0;
    case WM_CHAR:
      // Enter (13) and the space bar (32) take the selected item; Escape (27) dismisses the list.
      if (wParam == 13 || wParam == 32) {
        PostChoice(hwnd);
        return 0;
      }
      if (wParam == 27) {
        PostNone();
        return 0;
      }
      break;
    case WM_KEYDOWN:
      // The high bit says that Ctrl is down. Pressing Ctrl alone is enough, as it sends a
      // WM_KEYDOWN of its own.
      if (GetKeyState(VK_CONTROL) & 0x8000) {
        PostNone();
        return 0;
      }
      break;
    default:
      break;
  }
  return CallWindowProc(classProc, hwnd, msg, wParam, lParam);
}
