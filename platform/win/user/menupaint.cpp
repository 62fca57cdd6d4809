// Painting menu bars and popup menus.
#include "user/draw.h"
#include "user/internal.h"
#include "user/menu_impl.h"
#include "user/menuloop.h"

namespace user {

namespace {

// Draws the menu bar into a window's frame and the items of an open popup into its client area.
// DrawMenuBarInto and PaintPopup walk the items beside the rects laid out for them, and take the
// highlight from menuBarSel or level.sel without changing it. Owner-drawn items go to the owner
// window; the rest get their background first and then ItemText, which puts text after a tab at
// the right edge.
void ItemText(HDC hdc, const MenuItem& it, RECT r, bool lit) {
  bool gray = it.flags & MF_GRAYED;
  SetBkMode(hdc, TRANSPARENT);
  SetTextColor(hdc, GetSysColor(gray ? COLOR_GRAYTEXT : lit ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
  std::string text = it.text;
  size_t tab = text.find('\t');
  std::string left = text.substr(0, tab);
  DrawText(hdc, left.c_str(), static_cast<int>(left.size()), &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  if (tab != std::string::npos) {
    std::string right = text.substr(tab + 1);
    RECT rr = r;
    rr.right -= 8;
    DrawText(hdc, right.c_str(), static_cast<int>(right.size()), &rr, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
  }
}

// Sent, not posted, because dis and the DC are valid only during this call. For menus hwndItem
// carries the menu handle.
void OwnerDraw(HWND owner, HDC hdc, const MenuItem& it, HMENU menu, const RECT& r, bool lit) {
  DRAWITEMSTRUCT dis{};
  dis.CtlType = ODT_MENU;
  dis.itemID = it.id;
  dis.itemAction = ODA_DRAWENTIRE;
  dis.itemState = (lit ? ODS_SELECTED : 0) | ((it.flags & MF_GRAYED) ? ODS_GRAYED : 0) |
                  ((it.flags & MF_DISABLED) ? ODS_DISABLED : 0) | ((it.flags & MF_CHECKED) ? ODS_CHECKED : 0);
  dis.hwndItem = reinterpret_cast<HWND>(menu);
  dis.hDC = hdc;
  dis.rcItem = r;
  dis.itemData = it.data;
  SendMessage(owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
}

void CheckMark(HDC hdc, const RECT& r, bool lit) {
  // A small tick in the check column.
  HPEN pen = CreatePen(PS_SOLID, 2, GetSysColor(lit ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
  HPEN old = SelectObject(hdc, pen);
  // In a row from 0 to 18 the tick runs from (3, 9) over (6, 12) to (12, 5), inside the 16-pixel
  // check column.
  int x = r.left + 3, y = (r.top + r.bottom) / 2;
  MoveTo(hdc, x, y);
  LineTo(hdc, x + 3, y + 3);
  LineTo(hdc, x + 9, y - 4);
  // The pen must be out of the DC before it is deleted.
  SelectObject(hdc, old);
  DeleteObject(pen);
}

}  // namespace

void DrawMenuBarInto(Window* w, HDC hdc, const RECT& bar) {
  FillSys(hdc, bar, COLOR_MENU);
  RECT line{bar.left, bar.bottom - 1, bar.right, bar.bottom};
  FillSys(hdc, line, COLOR_WINDOWFRAME);
  Menu* m = FindMenu(w->menu);
  if (!m) return;
  std::vector<RECT> rects;
  // Laid out anew at each painting, so the owner of owner-drawn items gets WM_MEASUREITEM here
  // too.
  LayoutMenuBar(w, &rects);
  HFONT old = SelectObject(hdc, reinterpret_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
  for (size_t i = 0; i < m->items.size() && i < rects.size(); ++i) {
    const MenuItem& it = m->items[i];
    RECT r = rects[i];
    // Leaves the bottom row to the frame line drawn above.
    r.bottom -= 1;
    bool lit = static_cast<int>(i) == w->menuBarSel;
    if (it.flags & MF_OWNERDRAW) {
      OwnerDraw(w->hwnd, hdc, it, w->menu, r, lit);
      continue;
    }
    if (lit) FillSys(hdc, r, COLOR_HIGHLIGHT);
    RECT t = r;
    // The same 8 pixels as kBarPadding in the layout.
    t.left += 8;
    ItemText(hdc, it, t, lit);
  }
  SelectObject(hdc, old);
}

void PaintPopup(const MenuLevel& level, HDC hdc) {
  Menu* m = FindMenu(level.menu);
  if (!m) return;
  HFONT old = SelectObject(hdc, reinterpret_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
  for (size_t i = 0; i < m->items.size() && i < level.rects.size(); ++i) {
    const MenuItem& it = m->items[i];
    RECT r = level.rects[i];
    OffsetRect(&r, -1, -1);  // the client area starts inside the border
    // A separator is never shown lit, even when the mouse has selected it.
    bool lit = static_cast<int>(i) == level.sel && !(it.flags & MF_SEPARATOR);
    if (it.flags & MF_OWNERDRAW) {
      OwnerDraw(level.loop->owner, hdc, it, level.menu, r, lit);
      continue;
    }
    if (it.flags & MF_SEPARATOR) {
      RECT s{r.left, (r.top + r.bottom) / 2, r.right, (r.top + r.bottom) / 2 + 1};
      FillSys(hdc, s, COLOR_MENUTEXT);
      continue;
    }
    // Filled before the tick and text, because the text is drawn with a transparent background.
    FillSys(hdc, r, lit ? COLOR_HIGHLIGHT : COLOR_MENU);
    if (it.flags & MF_CHECKED) CheckMark(hdc, r, lit);
    RECT t = r;
    t.left += 16;
    ItemText(hdc, it, t, lit);
    if (it.popup) {
      // The arrow fits in the 16 pixels that Measure adds to the right of the text.
      RECT a{r.right - 14, r.top, r.right - 4, r.bottom};
      DrawArrow(hdc, a, 3, lit ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
    }
  }
  SelectObject(hdc, old);
}

}  // namespace user
