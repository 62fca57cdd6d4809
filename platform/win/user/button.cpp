// Buttons: push, default push, check boxes (two and three states), radio buttons, group
// boxes and owner-drawn buttons.
#include "user/controls.h"

namespace user {

namespace {

// State kept per button window beside its style bits. pushed is how the button looks now, while
// tracking marks a mouse press that has not ended: drag off the button and pushed drops while
// tracking stays, so coming back presses it again. A press by the space key sets pushed alone.
struct ButtonState : ExtraState {
  UINT check = BST_UNCHECKED;
  bool pushed = false;
  bool focused = false;
  bool tracking = false;
};

// The kind sits in the low four style bits, the same ones BM_SETSTYLE replaces, so it can change
// during a button's life and is read from the style anew.
UINT Kind(const Window* w) { return w->style & 0x0F; }
bool IsPush(UINT k) { return k == BS_PUSHBUTTON || k == BS_DEFPUSHBUTTON; }
bool IsCheck(UINT k) { return k == BS_CHECKBOX || k == BS_AUTOCHECKBOX || k == BS_3STATE || k == BS_AUTO3STATE; }
bool IsRadio(UINT k) { return k == BS_RADIOBUTTON || k == BS_AUTORADIOBUTTON; }

// Fills a DRAWITEMSTRUCT from the current state and sends it to the parent. The struct lives on
// this stack frame, so it is valid just until Send returns.
void OwnerDraw(Window* w, HDC hdc, UINT action) {
  ButtonState* s = StateOf<ButtonState>(w);
  DRAWITEMSTRUCT dis{};
  dis.CtlType = ODT_BUTTON;
  dis.CtlID = w->id;
  dis.itemAction = action;
  dis.itemState = (s->pushed ? ODS_SELECTED : 0) | (s->focused ? ODS_FOCUS : 0) | ((w->style & WS_DISABLED) ? ODS_DISABLED : 0);
  dis.hwndItem = w->hwnd;
  dis.hDC = hdc;
  GetClientRect(w->hwnd, &dis.rcItem);
  Send(w->parent, WM_DRAWITEM, w->id, reinterpret_cast<LPARAM>(&dis));
}

constexpr int kBox = 12;     // the side of a check box or radio button's box
constexpr int kBoxGap = 4;   // between the box and the caption
constexpr int kGroupIndent = 8;  // a group box's caption from its left edge

// The box of a check box or radio button in its client rectangle r.
RECT BoxRect(const Window* w, const RECT& r) {
  // In a client rectangle 100 wide and 20 high the box spans 4 to 16 down, and 1 to 13 across, or
  // 87 to 99 with BS_LEFTTEXT. The spare pixel keeps it off the edge.
  bool leftText = (w->style & BS_LEFTTEXT) != 0;
  int by = (r.top + r.bottom - kBox) / 2;
  RECT b{leftText ? r.right - kBox - 1 : r.left + 1, by, 0, by + kBox};
  b.right = b.left + kBox;
  return b;
}

// The DrawText flags a caption is laid out with. A check box or radio button tall enough
// for two lines, or whose caption holds a line break, wraps its caption.
UINT CaptionFormat(const Window* w, const RECT& area, int lineHeight) {
  UINT k = Kind(w);
  if (IsPush(k)) return DT_CENTER | DT_SINGLELINE;
  if (k == BS_GROUPBOX) return DT_LEFT | DT_SINGLELINE;
  // With a line height of 16, an area 32 high wraps its caption and one 31 high stays on a single
  // line, unless the text holds a line break.
  bool lines = w->text.find('\n') != std::string::npos || area.bottom - area.top >= 2 * lineHeight;
  return DT_LEFT | (lines ? DT_WORDBREAK : DT_SINGLELINE);
}

// Draws the caption laid out by ButtonCaptionLayout, clipped to its area.
void DrawCaption(Window* w, HDC hdc, const RECT& area, const RECT& text, UINT format) {
  // The top comes from the measured text because the format has no vertical alignment. Left and
  // right come from the area, so DT_CENTER centres over the same width the layout used.
  RECT at{area.left, text.top, area.right, std::max(text.bottom, area.bottom)};
  // DT_NOCLIP turns off DrawText's own clipping to its rectangle, so the clip region set here does
  // the cutting. RestoreDC then removes that region for later drawing.
  int saved = SaveDC(hdc);
  IntersectClipRect(hdc, area.left, area.top, area.right, area.bottom);
  DrawText(hdc, w->text.c_str(), static_cast<int>(w->text.size()), &at, format | DT_NOCLIP);
  RestoreDC(hdc, saved);
}

void Paint(Window* w, HDC hdc) {
  ButtonState* s = StateOf<ButtonState>(w);
  UINT k = Kind(w);
  RECT r;
  GetClientRect(w->hwnd, &r);
  if (k == BS_OWNERDRAW) {
    OwnerDraw(w, hdc, ODA_DRAWENTIRE);
    return;
  }
  // The font must be selected before ButtonCaptionLayout runs, since the layout measures with
  // whatever font the DC holds.
  HFONT oldFont = SelectObject(hdc, ControlFont(w));
  bool disabled = (w->style & WS_DISABLED) != 0;
  HBRUSH back = ControlColors(w, hdc, CTLCOLOR_BTN);
  SetBkMode(hdc, TRANSPARENT);
  RECT area, text;
  UINT format = 0;
  ButtonCaptionLayout(w, hdc, &area, &text, &format);
  if (IsPush(k)) {
    bool def = k == BS_DEFPUSHBUTTON;
    FillRect(hdc, &r, back);
    FrameSys(hdc, r, COLOR_WINDOWFRAME);
    RECT face{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    // The default look spends one more pixel on a second frame. The caption area is already inset
    // by two for both push kinds, so the text does not move when the look switches.
    if (def) {
      FrameSys(hdc, face, COLOR_WINDOWFRAME);
      InflateRect(&face, -1, -1);
    }
    if (s->pushed) DrawPushed(hdc, face);
    else DrawRaised(hdc, face, 2);
    // Both rectangles shift together; moving the text alone would let the clip cut its last row
    // and column.
    if (s->pushed) {
      OffsetRect(&area, 1, 1);
      OffsetRect(&text, 1, 1);
    }
    SetTextColor(hdc, GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
    DrawCaption(w, hdc, area, text, format);
    if (s->focused) {
      RECT f{text.left - 2, text.top - 1, text.right + 2, text.bottom + 1};
      DrawFocusRect(hdc, &f);
    }
  } else if (k == BS_GROUPBOX) {
    // Only the frame and the title: the inside belongs to the controls in the group, which
    // lie over it and would be painted over.
    RECT frame{r.left, r.top + (area.bottom - area.top) / 2, r.right, r.bottom};
    FrameSys(hdc, frame, COLOR_WINDOWFRAME);
    if (!w->text.empty()) {
      // Blanks the frame line behind the title. A title wider than its area is clipped there, so
      // the gap ends with the area and not with the text.
      RECT gap{text.left - 2, text.top, std::min(text.right, area.right) + 2, text.bottom};
      FillRect(hdc, &gap, back);
    }
    SetTextColor(hdc, GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
    DrawCaption(w, hdc, area, text, format);
  } else {
    FillRect(hdc, &r, back);
    RECT b = BoxRect(w, r);
    if (IsRadio(k)) {
      // System colour brushes belong to the system and are not deleted; the pen is created here,
      // so it is deselected and then deleted below.
      HBRUSH white = GetSysColorBrush(COLOR_WINDOW);
      HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWFRAME));
      HBRUSH ob = SelectObject(hdc, white);
      HPEN op = SelectObject(hdc, pen);
      Ellipse(hdc, b.left, b.top, b.right, b.bottom);
      if (s->check) {
        SelectObject(hdc, GetSysColorBrush(COLOR_WINDOWFRAME));
        Ellipse(hdc, b.left + 3, b.top + 3, b.right - 3, b.bottom - 3);
      }
      SelectObject(hdc, ob);
      SelectObject(hdc, op);
      DeleteObject(pen);
    } else {
      // The indeterminate state shows as a grey fill with no cross.
      FillSys(hdc, b, s->check == BST_INDETERMINATE ? COLOR_BTNFACE : COLOR_WINDOW);
      FrameSys(hdc, b, COLOR_WINDOWFRAME);
      if (s->check == BST_CHECKED || s->pushed) {
        HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWFRAME));
        HPEN op = SelectObject(hdc, pen);
        if (s->check == BST_CHECKED) {
          // LineTo leaves out its end point. For a box from 1 to 13 the first diagonal covers 1 to
          // 12, and the second starts at 12 and aims at 0 to cover 1 as well.
          MoveTo(hdc, b.left, b.top);
          LineTo(hdc, b.right, b.bottom);
          MoveTo(hdc, b.right - 1, b.top);
          LineTo(hdc, b.left - 1, b.bottom);
        }
        SelectObject(hdc, op);
        DeleteObject(pen);
        if (s->pushed) {
          RECT in{b.left + 1, b.top + 1, b.right - 1, b.bottom - 1};
          FrameSys(hdc, in, COLOR_WINDOWFRAME);
        }
      }
    }
    SetTextColor(hdc, GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
    DrawCaption(w, hdc, area, text, format);
    if (s->focused) {
      RECT f{text.left - 1, text.top, text.right + 1, text.bottom};
      DrawFocusRect(hdc, &f);
    }
  }
  SelectObject(hdc, oldFont);
}

void Redraw(HWND hwnd) {
  // No erase is asked for, as Paint fills what it needs. UpdateWindow paints at once, so callers
  // must store the new state before calling this.
  InvalidateRect(hwnd, nullptr, FALSE);
  UpdateWindow(hwnd);
}

// Shows a change of state: an owner-drawn button is asked to draw just that change
// (action ODA_SELECT or ODA_FOCUS), any other button is repainted.
void ShowStateChange(HWND hwnd, Window* w, UINT kind, UINT action) {
  if (kind == BS_OWNERDRAW) {
    HDC hdc = GetDC(hwnd);
    OwnerDraw(w, hdc, action);
    ReleaseDC(hwnd, hdc);
  } else {
    Redraw(hwnd);
  }
}

// Unchecks the other auto radio buttons of the group around w.
void UncheckGroup(Window* w) {
  HWND dlg = w->parent->hwnd;
  HWND start = w->hwnd;
  // Walks the group from w until it comes back round to w. The BM_SETCHECK sent to the others also
  // takes away their WS_TABSTOP, leaving the tab stop with the checked one.
  for (HWND c = GetNextDlgGroupItem(dlg, start, FALSE); c && c != start; c = GetNextDlgGroupItem(dlg, c, FALSE)) {
    Window* o = Find(c);
    if (o && o->cls == w->cls && Kind(o) == BS_AUTORADIOBUTTON) SendMessage(c, BM_SETCHECK, 0, 0);
  }
}

}  // namespace

// Shared by Paint and callers that need the caption's place. The DC must already hold the button's
// font. Owner-drawn buttons return false with the outputs untouched. For a push button of 80 by 24
// the area is 2 to 78 by 2 to 22; a caption of 30 by 16 then lands at x = 2 + (76 - 30) / 2 = 25
// and y = 4.
bool ButtonCaptionLayout(Window* w, HDC hdc, RECT* area, RECT* text, UINT* format) {
  UINT k = Kind(w);
  if (k == BS_OWNERDRAW) return false;
  RECT r;
  GetClientRect(w->hwnd, &r);
  TEXTMETRIC tm{};
  GetTextMetrics(hdc, &tm);
  RECT a = r;
  if (IsPush(k)) {
    // Inside the frame and the border of the default look, which any push button shows
    // while it has the focus.
    InflateRect(&a, -2, -2);
  } else if (k == BS_GROUPBOX) {
    a = {r.left + kGroupIndent, r.top, r.right - kGroupIndent, r.top + tm.tmHeight};
  } else {
    RECT b = BoxRect(w, r);
    if (w->style & BS_LEFTTEXT) a.right = b.left - kBoxGap;
    else a.left = b.right + kBoxGap;
  }
  UINT f = CaptionFormat(w, a, tm.tmHeight);
  RECT calc{a.left, a.top, a.right, a.top};
  DrawText(hdc, w->text.c_str(), static_cast<int>(w->text.size()), &calc, f | DT_CALCRECT);
  // An empty caption still counts as one line high, so the focus rectangle keeps its height.
  int cw = calc.right - calc.left, ch = w->text.empty() ? tm.tmHeight : calc.bottom - calc.top;
  int x = (f & DT_CENTER) ? a.left + (a.right - a.left - cw) / 2 : a.left;
  int y = k == BS_GROUPBOX ? a.top : a.top + (a.bottom - a.top - ch) / 2;
  *area = a;
  *text = {x, y, x + cw, y + ch};
  *format = f;
  return true;
}

// Changes the check state first and notifies last, so a parent that asks for the state on
// BN_CLICKED gets the new one. The window is looked up again after messages are sent, because a
// handler may have destroyed it.
void ClickButton(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return;
  ButtonState* s = StateOf<ButtonState>(w);
  switch (Kind(w)) {
    case BS_AUTOCHECKBOX: SendMessage(hwnd, BM_SETCHECK, s->check ? 0 : 1, 0); break;
    // Steps unchecked, checked, indeterminate and back: 0, 1, 2, then (2 + 1) % 3 = 0.
    case BS_AUTO3STATE: SendMessage(hwnd, BM_SETCHECK, (s->check + 1) % 3, 0); break;
    case BS_AUTORADIOBUTTON:
      SendMessage(hwnd, BM_SETCHECK, 1, 0);
      if ((w = Find(hwnd))) UncheckGroup(w);
      break;
  }
  if ((w = Find(hwnd))) Notify(w, BN_CLICKED);
}

void SetDefaultLook(HWND button, bool on) {
  Window* w = Find(button);
  if (!w || !IsPush(Kind(w))) return;
  // Stops when the look is already as wanted, which avoids a needless repaint.
  if ((Kind(w) == BS_DEFPUSHBUTTON) == on) return;
  SendMessage(button, BM_SETSTYLE, on ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  ButtonState* s = StateOf<ButtonState>(w);
  UINT k = Kind(w);
  switch (msg) {
    case WM_GETDLGCODE:
      if (IsPush(k)) return DLGC_BUTTON | (k == BS_DEFPUSHBUTTON ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
      if (IsRadio(k)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      if (k == BS_GROUPBOX) return DLGC_STATIC;
      return DLGC_BUTTON;
    case BM_GETCHECK:
      return s->check;
    case BM_SETCHECK: {
      UINT c = static_cast<UINT>(wParam);
      // Kinds without a third state take a larger value as checked, so 2 is stored as 1.
      if (!(k == BS_3STATE || k == BS_AUTO3STATE) && c > 1) c = 1;
      if (IsRadio(k) || IsCheck(k)) {
        if (s->check != c) {
          s->check = c;
          Redraw(hwnd);
        }
        // A checked radio button is the group's tab stop.
        if (IsRadio(k) && c) w->style |= WS_TABSTOP;
        else if (IsRadio(k) && (w = Find(hwnd))) w->style &= ~WS_TABSTOP;
      }
      return 0;
    }
    case BM_GETSTATE:
      return s->check | (s->pushed ? BST_PUSHED : 0) | (s->focused ? BST_FOCUS : 0);
    case BM_SETSTATE:
      // Repeated messages with the same state draw nothing, which matters because mouse moves and
      // key repeats send this again and again.
      if (s->pushed != (wParam != 0)) {
        s->pushed = wParam != 0;
        ShowStateChange(hwnd, w, k, ODA_SELECT);
      }
      return 0;
    case BM_SETSTYLE:
      // Replaces the kind bits and keeps the rest, such as BS_LEFTTEXT and WS_DISABLED.
      w->style = (w->style & ~0x0F) | (wParam & 0x0F);
      if (lParam) Redraw(hwnd);
      return 0;
    case WM_SETFONT:
      w->font = reinterpret_cast<HFONT>(wParam);
      if (lParam) Redraw(hwnd);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(w->font);
    case WM_SETTEXT:
      // The text has to be stored first, since Redraw paints immediately.
      DefWindowProc(hwnd, msg, wParam, lParam);
      Redraw(hwnd);
      return TRUE;
    case WM_ENABLE:
      Redraw(hwnd);
      return 0;
    case WM_SETFOCUS:
      s->focused = true;
      ShowStateChange(hwnd, w, k, ODA_FOCUS);
      return 0;
    case WM_KILLFOCUS:
      s->focused = false;
      // pushed is cleared directly, not through BM_SETSTATE, so the single ShowStateChange below
      // covers both the release and the lost focus.
      if (s->pushed) {
        s->pushed = false;
        ReleaseCapture();
      }
      ShowStateChange(hwnd, w, k, ODA_FOCUS);
      return 0;
    case WM_LBUTTONDBLCLK:
      // Other kinds treat the second press of a double click as an ordinary press, so two quick
      // clicks toggle a check box twice.
      if (IsRadio(k) || k == BS_OWNERDRAW) {
        Notify(w, BN_DOUBLECLICKED);
        return 0;
      }
      [[fallthrough]];
    case WM_LBUTTONDOWN:
      if (k == BS_GROUPBOX) return 0;
      SetFocus(hwnd);
      // Capture brings moves and the release here even when the pointer has left the button.
      SetCapture(hwnd);
      s->tracking = true;
      SendMessage(hwnd, BM_SETSTATE, TRUE, 0);
      return 0;
    case WM_MOUSEMOVE:
      if (s->tracking) {
        RECT r;
        GetClientRect(hwnd, &r);
        // Under capture the coordinates can be negative. The cast to SHORT keeps the sign: 0xFFFB
        // becomes -5 instead of 65531.
        POINT p{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
        SendMessage(hwnd, BM_SETSTATE, PtInRect(&r, p), 0);
      }
      return 0;
    case WM_LBUTTONUP:
      if (s->tracking) {
        s->tracking = false;
        ReleaseCapture();
        RECT r;
        GetClientRect(hwnd, &r);
        POINT p{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
        // The button is shown released before the click is reported. A release outside the client
        // rectangle ends the press without a click.
        SendMessage(hwnd, BM_SETSTATE, FALSE, 0);
        if (PtInRect(&r, p)) ClickButton(hwnd);
      }
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_SPACE && k != BS_GROUPBOX) SendMessage(hwnd, BM_SETSTATE, TRUE, 0);
      return 0;
    case WM_KEYUP:
      // Requiring pushed ignores a space key that was pressed while another window had the focus.
      if (wParam == VK_SPACE && s->pushed) {
        SendMessage(hwnd, BM_SETSTATE, FALSE, 0);
        ClickButton(hwnd);
      }
      return 0;
    case WM_NCHITTEST:
      // Lets the mouse reach the controls that lie within the group box's rectangle.
      if (k == BS_GROUPBOX) return HTTRANSPARENT;
      break;
    case WM_PAINT:
      return PaintControl(hwnd, w, Paint);
    case WM_ERASEBKGND:
      return 1;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace user
