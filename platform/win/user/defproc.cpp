// The default window procedure, system metrics and system colours.
#include <algorithm>
#include <cstring>

#include "user/internal.h"

namespace {

// A VGA screen of the original system; the screen size comes from the screen image.
int Metric(int index) {
  // An index without a case answers 0, which callers cannot tell from a metric that is really 0.
  switch (index) {
    case SM_CXSCREEN: return user::ScreenWidth();
    case SM_CYSCREEN: return user::ScreenHeight();
    case SM_CXVSCROLL: return 17;
    case SM_CYHSCROLL: return 17;
    case SM_CYCAPTION: return 20;
    case SM_CXBORDER: return 1;
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME: return 4;
    case SM_CYDLGFRAME: return 4;
    case SM_CYVTHUMB: return 17;
    case SM_CXHTHUMB: return 17;
    case SM_CXICON: return 32;
    case SM_CYICON: return 32;
    case SM_CXCURSOR: return 32;
    case SM_CYCURSOR: return 32;
    case SM_CYMENU: return 18;
    case SM_CXFULLSCREEN: return user::ScreenWidth();
    // The 20 is the caption height from SM_CYCAPTION: a screen 480 high leaves 460.
    case SM_CYFULLSCREEN: return user::ScreenHeight() - 20;
    case SM_CYKANJIWINDOW: return 0;
    case SM_MOUSEPRESENT: return 1;
    case SM_CYVSCROLL: return 17;
    case SM_CXHSCROLL: return 17;
    case SM_DEBUG: return 0;
    case SM_SWAPBUTTON: return 0;
    case SM_CXMIN: return 100;
    case SM_CYMIN: return 26;
    case SM_CXSIZE: return 18;
    case SM_CYSIZE: return 18;
    case SM_CXFRAME: return 4;
    case SM_CYFRAME: return 4;
    case SM_CXMINTRACK: return 100;
    case SM_CYMINTRACK: return 26;
    case SM_CXDOUBLECLK: return 4;
    case SM_CYDOUBLECLK: return 4;
    case SM_CXICONSPACING: return 76;
    case SM_CYICONSPACING: return 64;
    case SM_MENUDROPALIGNMENT: return 0;
    case SM_PENWINDOWS: return 0;
    case SM_DBCSENABLED: return 0;
  }
  return 0;
}

// The default colour scheme.
COLORREF g_colors[COLOR_BTNHIGHLIGHT + 1] = {
    RGB(192, 192, 192),  // COLOR_SCROLLBAR
    RGB(192, 192, 192),  // COLOR_BACKGROUND
    RGB(0, 0, 128),      // COLOR_ACTIVECAPTION
    RGB(255, 255, 255),  // COLOR_INACTIVECAPTION
    RGB(255, 255, 255),  // COLOR_MENU
    RGB(255, 255, 255),  // COLOR_WINDOW
    RGB(0, 0, 0),        // COLOR_WINDOWFRAME
    RGB(0, 0, 0),        // COLOR_MENUTEXT
    RGB(0, 0, 0),        // COLOR_WINDOWTEXT
    RGB(255, 255, 255),  // COLOR_CAPTIONTEXT
    RGB(192, 192, 192),  // COLOR_ACTIVEBORDER
    RGB(192, 192, 192),  // COLOR_INACTIVEBORDER
    RGB(255, 255, 255),  // COLOR_APPWORKSPACE
    RGB(0, 0, 128),      // COLOR_HIGHLIGHT
    RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
    RGB(192, 192, 192),  // COLOR_BTNFACE
    RGB(128, 128, 128),  // COLOR_BTNSHADOW
    RGB(128, 128, 128),  // COLOR_GRAYTEXT
    RGB(0, 0, 0),        // COLOR_BTNTEXT
    RGB(0, 0, 0),        // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
};

using user::Find;
using user::Send;
using user::Window;

// Shrinks a window rectangle in place to its client rectangle: first the frame, caption and menu,
// then the scroll bars. Used to answer WM_NCCALCSIZE.
void CalcClient(Window* w, RECT* r) {
  bool menu = user::IsTopLevel(w) && w->menu && !(w->style & WS_CHILD);
  RECT in = user::NonClientInsets(w->style, w->exStyle, menu);
  // Only the height beyond one SM_CYMENU is added to the insets: a bar 36 high adds 18, a bar of
  // one line adds nothing.
  if (menu) {
    // The bar wraps to more lines when its items do not fit.
    in.top += user::MenuBarHeight(w) - GetSystemMetrics(SM_CYMENU);
  }
  r->left += in.left;
  r->top += in.top;
  r->right -= in.right;
  r->bottom -= in.bottom;
  if (!(w->style & WS_MINIMIZE)) {
    // Where there is a frame the bar shares one pixel with it, so it takes 16 of its 17 pixels
    // from the client area; without a frame it takes all 17.
    if (w->style & WS_VSCROLL) r->right -= GetSystemMetrics(SM_CXVSCROLL) - (in.right ? 1 : 0);
    if (w->style & WS_HSCROLL) r->bottom -= GetSystemMetrics(SM_CYHSCROLL) - (in.bottom ? 1 : 0);
  }
  // A window smaller than its frame gets an empty client area, not one with negative width or
  // height.
  if (r->right < r->left) r->right = r->left;
  if (r->bottom < r->top) r->bottom = r->top;
}

}  // namespace

namespace user {
int ScreenWidth();
int ScreenHeight();
}  // namespace user

int GetSystemMetrics(int index) { return Metric(index); }

COLORREF GetSysColor(int index) {
  // An index out of range answers 0, the same value as black.
  if (index < 0 || index > COLOR_BTNHIGHLIGHT) return 0;
  return g_colors[index];
}

void SetSysColors(int count, const int* indices, const COLORREF* colors) {
  for (int i = 0; i < count; ++i)
    if (indices[i] >= 0 && indices[i] <= COLOR_BTNHIGHLIGHT) g_colors[indices[i]] = colors[i];
  // 0xFFFF is the broadcast handle. The message goes out after the whole table is updated, so a
  // handler that calls GetSysColor sees the complete new scheme; the repaint is requested after
  // that.
  SendMessage(reinterpret_cast<HWND>(static_cast<uintptr_t>(0xFFFF)), WM_SYSCOLORCHANGE, 0, 0);
  InvalidateRect(nullptr, nullptr, TRUE);
}

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // A handle that no longer names a window answers 0 for whatever message it gets, so the cases
  // below can rely on w at their start.
  Window* w = Find(hwnd);
  if (!w) return 0;
  switch (msg) {
    case WM_NCCREATE: {
      // The name is copied into the window's own text, and the scroll bar styles set the shown
      // flags to match. TRUE lets the creation go on.
      auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
      if (cs && cs->lpszName) w->text = cs->lpszName;
      if (w->style & WS_VSCROLL) w->vscroll.shown = true;
      if (w->style & WS_HSCROLL) w->hscroll.shown = true;
      return TRUE;
    }
    case WM_NCCALCSIZE:
      // The rectangle is changed where the sender keeps it. Both forms of the message work, as
      // NCCALCSIZE_PARAMS begins with the window rectangle.
      CalcClient(w, reinterpret_cast<RECT*>(lParam));
      return 0;
    case WM_NCHITTEST:
      // The casts to SHORT keep the sign of the coordinates: a low word of 0xFFFF is x = -1, a
      // point left of the screen, not 65535.
      return user::NcHitTest(w, POINT{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))});
    case WM_NCPAINT:
      user::NcPaint(w);
      return 0;
    case WM_NCACTIVATE:
      if (w->style & WS_CAPTION) {
        // Must be worked out before active is overwritten, or the icon title below would never be
        // repainted.
        bool changed = w->active != (wParam != 0);
        w->active = wParam != 0;
        user::NcPaint(w);
        // A minimised window shows its state in the title under its icon.
        if (changed && (w->style & WS_MINIMIZE) && user::Visible(w))
          user::InvalidateScreenArea(user::IconTitleScreenRect(w));
      }
      return TRUE;
    case WM_NCLBUTTONDOWN:
      user::NcLButtonDown(w, wParam, POINT{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))});
      return 0;
    case WM_NCLBUTTONDBLCLK:
      // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so the whole mask is compared;
      // a window with just a border does not qualify. A maximised or minimised window is restored,
      // any other is maximised, by a posted command that runs after this message is done.
      if (wParam == HTCAPTION && (w->style & WS_MAXIMIZEBOX) && (w->style & WS_CAPTION) == WS_CAPTION)
        PostMessage(hwnd, WM_SYSCOMMAND, (w->style & (WS_MAXIMIZE | WS_MINIMIZE)) ? SC_RESTORE : SC_MAXIMIZE, lParam);
      else if (wParam == HTSYSMENU)
        PostMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, lParam);
      return 0;
    case WM_SYSCOMMAND:
      user::SysCommand(w, wParam, lParam);
      return 0;
    case WM_CLOSE:
      // Closing means destroying unless a window's own procedure handles WM_CLOSE first, for
      // example to ask about unsaved work.
      DestroyWindow(hwnd);
      return 0;
    case WM_QUERYENDSESSION:
    case WM_QUERYOPEN:
      return TRUE;
    case WM_SETTEXT: {
      const char* text = reinterpret_cast<const char*>(lParam);
      bool iconTitle = (w->style & WS_MINIMIZE) && user::Visible(w);
      // The title's rectangle is taken before and after the text changes, because a shorter new
      // title would otherwise leave the ends of the old one on the screen.
      if (iconTitle) user::InvalidateScreenArea(user::IconTitleScreenRect(w));
      w->text = text ? text : "";
      if (iconTitle) user::InvalidateScreenArea(user::IconTitleScreenRect(w));
      if ((w->style & WS_CAPTION) == WS_CAPTION || (w->style & WS_MINIMIZE)) user::DrawFrameNow(w);
      return TRUE;
    }
    case WM_GETTEXT: {
      char* buf = reinterpret_cast<char*>(lParam);
      int size = static_cast<int>(wParam);
      if (!buf || size <= 0) return 0;
      // The size includes the terminator, so a buffer of 4 gets at most 3 characters, and the
      // answer counts only those.
      int n = std::min<int>(size - 1, static_cast<int>(w->text.size()));
      memcpy(buf, w->text.data(), n);
      buf[n] = 0;
      return n;
    }
    case WM_GETTEXTLENGTH:
      // The terminator is not counted, so a buffer for WM_GETTEXT needs one byte more than this.
      return static_cast<LRESULT>(w->text.size());
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // Nothing is drawn, but the pair is needed: BeginPaint validates the update region, and
      // without it WM_PAINT would keep coming.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return user::EraseBackground(w, reinterpret_cast<HDC>(wParam));
    case WM_ICONERASEBKGND:
      return 0;
    case WM_SETCURSOR: {
      // The parent is asked first, and TRUE from it ends the matter. Since a parent that is itself
      // a child asks its own parent, the question climbs to the top before a class cursor is used.
      if ((w->style & WS_CHILD) && w->parent && Send(w->parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
      // HTERROR is -2, so the low word must be read as signed; as an unsigned 0xFFFE it would not
      // match.
      int hit = static_cast<SHORT>(LOWORD(lParam));
      if (hit == HTERROR) {
        UINT m = HIWORD(lParam);
        if (m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN) MessageBeep(0);
        return FALSE;
      }
      // The parent's handler may have destroyed this window, so it is looked up again before its
      // class is read.
      if (!(w = Find(hwnd))) return FALSE;
      if (hit == HTCLIENT) {
        if (w->cls->cursor) SetCursor(w->cls->cursor);
        // A class without a cursor leaves the current shape alone and answers FALSE.
        return w->cls->cursor != nullptr;
      }
      // Outside the client area the arrow serves for everything but the sizing borders and
      // corners, where opposite sides share a shape.
      LPCSTR shape = IDC_ARROW;
      switch (hit) {
        case HTLEFT: case HTRIGHT: shape = IDC_SIZEWE; break;
        case HTTOP: case HTBOTTOM: shape = IDC_SIZENS; break;
        case HTTOPLEFT: case HTBOTTOMRIGHT: shape = IDC_SIZENWSE; break;
        case HTTOPRIGHT: case HTBOTTOMLEFT: shape = IDC_SIZENESW; break;
      }
      SetCursor(LoadCursor(nullptr, shape));
      return FALSE;
    }
    case WM_MOUSEACTIVATE:
      if ((w->style & WS_CHILD) && w->parent) {
        // A parent's nonzero answer wins, so a dialog or frame can decide for its children;
        // MA_ACTIVATE is used only when none of them answers.
        LRESULT r = Send(w->parent, WM_MOUSEACTIVATE, wParam, lParam);
        if (r) return r;
      }
      return MA_ACTIVATE;
    case WM_ACTIVATE:
      // A minimised window has no use for the keyboard focus, so it is activated without taking
      // it.
      if (LOWORD(wParam) != WA_INACTIVE && !(w->style & WS_MINIMIZE)) SetFocus(hwnd);
      return 0;
    case WM_WINDOWPOSCHANGED: {
      auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (!pos) return 0;
      // WM_SIZE and WM_MOVE come from here, so a procedure that handles this message without
      // passing it on does not get them. A changed frame sends both even if the window stayed put,
      // since its client area may have shifted.
      if (!(pos->flags & SWP_NOSIZE) || (pos->flags & SWP_FRAMECHANGED)) {
        WPARAM kind = (w->style & WS_MINIMIZE) ? SIZE_MINIMIZED : (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
        Send(w, WM_SIZE, kind, MAKELPARAM(w->client.right - w->client.left, w->client.bottom - w->client.top));
      }
      // The WM_SIZE handler may have destroyed the window, hence the new lookup before WM_MOVE.
      if ((w = Find(hwnd)) && (!(pos->flags & SWP_NOMOVE) || (pos->flags & SWP_FRAMECHANGED)))
        Send(w, WM_MOVE, 0, MAKELPARAM(w->rect.left + w->client.left, w->rect.top + w->client.top));
      return 0;
    }
    case WM_GETMINMAXINFO: {
      auto* mmi = reinterpret_cast<MINMAXINFO*>(lParam);
      if (!mmi) return 0;
      // Sizes already filled in by the sender are kept; only a zero width asks for the defaults.
      if (!mmi->ptMaxSize.x) {
        RECT in = user::NonClientInsets(w->style & ~WS_MINIMIZE, w->exStyle, false);
        // A maximised window hangs over the screen by its frame on each side. The left and right
        // insets also serve for the height, as the top one includes the caption: with insets of 4
        // on a 640 by 480 screen it is 648 by 488, placed at -4, -4.
        mmi->ptMaxSize = {GetSystemMetrics(SM_CXSCREEN) + in.left + in.right,
                          GetSystemMetrics(SM_CYSCREEN) + in.left + in.right};
        mmi->ptMaxPosition = {-in.left, -in.left};
        mmi->ptMaxTrackSize = mmi->ptMaxSize;
      }
      mmi->ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
      return 0;
    }
    case WM_SYSKEYDOWN:
      // Bit 29 of lParam is set while Alt is down. The key may arrive at a child, so the search
      // climbs to the first window that is not one and closes that.
      if (wParam == VK_F4 && (lParam & (1 << 29))) {
        Window* top = w;
        while (top && (top->style & WS_CHILD)) top = top->parent;
        if (top) PostMessage(top->hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
      }
      // Arms the flag that WM_SYSKEYUP and WM_KEYUP test. WM_KEYDOWN and WM_SYSCHAR clear it, so
      // Alt followed by a letter does not also enter the menu bar when Alt is released.
      if (wParam == VK_MENU || wParam == VK_F10) w->altAlone = true;
      return 0;
    case WM_SYSKEYUP:
    case WM_KEYUP:
      // The release can arrive as either message, so both are handled. The flag is cleared before
      // the menu is entered, so one press acts once.
      if ((wParam == VK_MENU || wParam == VK_F10) && w->altAlone) {
        w->altAlone = false;
        Window* top = w;
        while (top && (top->style & WS_CHILD)) top = top->parent;
        if (top) user::MenuKey(top, 0, true);
      }
      return 0;
    case WM_SYSCHAR: {
      w->altAlone = false;
      Window* top = w;
      while (top && (top->style & WS_CHILD)) top = top->parent;
      // Alt+Space becomes a system menu command. Other characters are offered to the menu of the
      // top window, with a beep if MenuKey does not take them.
      if (wParam == ' ' && top) {
        PostMessage(top->hwnd, WM_SYSCOMMAND, SC_KEYMENU, ' ');
        return 0;
      }
      if (top && !user::MenuKey(top, wParam, true)) MessageBeep(0);
      return 0;
    }
    case WM_KEYDOWN:
      w->altAlone = false;
      return 0;
    case WM_CTLCOLOR: {
      HDC hdc = reinterpret_cast<HDC>(wParam);
      // The high word of lParam holds the kind of control, which picks the brush.
      return user::DefaultCtlColor(hdc, HIWORD(lParam));
    }
    case WM_SETREDRAW:
      w->redraw = wParam != 0;
      return 0;
    case WM_CANCELMODE:
      user::CancelMenuLoops(hwnd);
      // Capture is released only if this window holds it, so another window's drag is not broken
      // off.
      if (GetCapture() == hwnd) ReleaseCapture();
      return 0;
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
      // -1 tells the list box that the key was not handled and that it should take its own default
      // action.
      return -1;
    case WM_SHOWWINDOW:
      return 0;
    case WM_QUERYDRAGICON:
      return 0;
  }
  return 0;
}
