// The window manager's painting: frames, captions and their boxes, scroll bars, and
// minimised windows as icons.
#include <algorithm>
#include <cstdint>

#include "user/draw.h"
#include "user/internal.h"
#include "user/wm.h"

namespace user {

namespace {

// Inverted rectangles count as empty too, such as the track of a scroll bar too short for its
// arrows.
bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Draws nested one-pixel rings from the outside in. A frame of 4 is a dark line, two rings of the
// band colour and a dark line; a frame of 1 is the outer line alone.
void Frame(HDC hdc, const FrameLayout& l, Window* w, bool active) {
  RECT r = l.window;
  if (!l.frame) return;
  FrameSys(hdc, r, COLOR_WINDOWFRAME);
  if (l.frame == 1) return;
  RECT inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  // A frame that cannot size takes the caption's colours for its band instead of the border's.
  bool dialog = !l.thick;
  int band = dialog ? (active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION) : (active ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER);
  for (int i = 0; i < l.frame - 2; ++i) {
    FrameSys(hdc, inner, band);
    InflateRect(&inner, -1, -1);
  }
  FrameSys(hdc, inner, COLOR_WINDOWFRAME);
  if (l.thick && !(w->style & WS_MAXIMIZE)) {
    // The notches that mark where sizing at a corner begins.
    int c = GetSystemMetrics(SM_CYSIZE) + l.frame;
    HBRUSH black = GetSysColorBrush(COLOR_WINDOWFRAME);
    // Two short lines per corner: the first four cross the top and bottom bands, the last four the
    // left and right ones. With c 22 and frame 4 the first covers column 22, rows 0 to 3.
    RECT notches[8] = {
        {c, 0, c + 1, l.frame}, {r.right - c - 1, 0, r.right - c, l.frame},
        {c, r.bottom - l.frame, c + 1, r.bottom}, {r.right - c - 1, r.bottom - l.frame, r.right - c, r.bottom},
        {0, c, l.frame, c + 1}, {r.right - l.frame, c, r.right, c + 1},
        {0, r.bottom - c - 1, l.frame, r.bottom - c}, {r.right - l.frame, r.bottom - c - 1, r.right, r.bottom - c}};
    for (const RECT& n : notches) FillRect(hdc, &n, black);
  }
}

// Kind 0 shows a down arrow for minimize, 1 an up arrow for maximize, and 2 both arrows for
// restore, which Caption asks for when the window is maximized.
void CaptionBox(HDC hdc, const RECT& box, const RECT& pressed, int kind) {
  RECT b = box;
  b.left += 1;  // the line between the box and the caption
  // The whole box is filled dark first; the face then covers it from one pixel further right,
  // which leaves the separating line.
  FillRect(hdc, &box, GetSysColorBrush(COLOR_WINDOWFRAME));
  // The pressed box is known by its top-left corner. The test for empty is needed because a zeroed
  // pressedBox means that none is pressed, and its corner (0, 0) must not match a box.
  bool down = box.left == pressed.left && box.top == pressed.top && !Empty(pressed);
  if (down) DrawPushed(hdc, b);
  else DrawRaised(hdc, b, 2);
  RECT inner = b;
  if (down) OffsetRect(&inner, 1, 1);
  if (kind == 0) {
    DrawArrow(hdc, inner, 1, COLOR_BTNTEXT);
  } else if (kind == 1) {
    DrawArrow(hdc, inner, 0, COLOR_BTNTEXT);
  } else {
    RECT up = inner, dn = inner;
    // The halves overlap by two rows, keeping the arrows close together: for rows 24 to 40 the
    // upper one ends at 33 and the lower one starts at 31.
    up.bottom = (inner.top + inner.bottom) / 2 + 1;
    dn.top = (inner.top + inner.bottom) / 2 - 1;
    DrawArrow(hdc, up, 0, COLOR_BTNTEXT);
    DrawArrow(hdc, dn, 1, COLOR_BTNTEXT);
  }
}

void SystemBox(HDC hdc, const RECT& box, bool child) {
  FillSys(hdc, box, COLOR_BTNFACE);
  RECT sep{box.right - 1, box.top, box.right, box.bottom};
  FillSys(hdc, sep, COLOR_WINDOWFRAME);
  // The bar: a long one for a top-level window, a short one for an MDI child.
  int h = box.bottom - box.top, wdt = box.right - box.left - 1;
  // In a box 20 wide the separator leaves 19: a top-level bar is 13 wide and starts 3 in, a
  // child's is 9 wide and starts 5 in.
  int barW = child ? wdt / 2 : wdt - 6;
  RECT bar{box.left + (wdt - barW) / 2, box.top + h / 2 - 2, 0, 0};
  bar.right = bar.left + barW;
  bar.bottom = bar.top + 3;
  RECT shadow = bar;
  OffsetRect(&shadow, 1, 1);
  // The shadow goes first, one pixel down and right, so that the bar drawn over it leaves just its
  // lower and right edges showing.
  FillSys(hdc, shadow, COLOR_BTNSHADOW);
  FillSys(hdc, bar, COLOR_BTNHIGHLIGHT);
  FrameSys(hdc, bar, COLOR_WINDOWFRAME);
}

void Caption(HDC hdc, const FrameLayout& l, Window* w, bool active) {
  RECT c = l.caption;
  // The title's space shrinks as the boxes are drawn. The minimize box comes after the maximize
  // box because it lies further left, and the title has to end at the leftmost one.
  RECT text = c;
  FillSys(hdc, c, active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
  RECT line{c.left, c.bottom, c.right, c.bottom + 1};
  FillSys(hdc, line, COLOR_WINDOWFRAME);
  if (!Empty(l.sysBox)) {
    SystemBox(hdc, l.sysBox, (w->style & WS_CHILD) != 0);
    text.left = l.sysBox.right;
  }
  if (!Empty(l.maxBox)) {
    CaptionBox(hdc, l.maxBox, w->pressedBox, (w->style & WS_MAXIMIZE) ? 2 : 1);
    text.right = l.maxBox.left;
  }
  if (!Empty(l.minBox)) {
    CaptionBox(hdc, l.minBox, w->pressedBox, 0);
    text.right = l.minBox.left;
  }
  SetBkMode(hdc, TRANSPARENT);
  SetTextColor(hdc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
  HFONT old = SelectObject(hdc, reinterpret_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
  DrawText(hdc, w->text.c_str(), static_cast<int>(w->text.size()), &text,
           DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(hdc, old);
}

HICON ClassIcon(Window* w) {
  HICON icon = w->cls->icon;
  return icon ? icon : LoadIcon(nullptr, IDI_APPLICATION);
}

// The font of icon titles: the dialogs' 8-point sans serif.
HFONT IconTitleFont() {
  // A negative height asks for the character height without internal leading: 8 * 96 / 72 rounds
  // to 11. The font is made once and shared, so callers select it but must not delete it.
  static HFONT font = CreateFont(-MulDiv(8, 96, 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "MS Sans Serif");
  return font;
}

// The title's rectangle in the parent's client coordinates: the text wrapped to the width
// of an icon's place, centred under the icon.
RECT IconTitleRect(Window* w, UINT* format) {
  *format = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX;
  // A memory DC is enough, since DT_CALCRECT measures without drawing. The format goes back to the
  // caller so that drawing breaks the lines as measured here.
  HDC hdc = CreateCompatibleDC(nullptr);
  HFONT old = SelectObject(hdc, IconTitleFont());
  RECT calc{0, 0, GetSystemMetrics(SM_CXICONSPACING) - 4, 0};
  DrawText(hdc, w->text.c_str(), static_cast<int>(w->text.size()), &calc, *format | DT_CALCRECT);
  SelectObject(hdc, old);
  DeleteDC(hdc);
  int cx = (w->rect.left + w->rect.right) / 2;
  // The margins added here are taken off again in DrawIconTitles: a text measured as 50 by 13
  // gives a rectangle of 54 by 15, and insets of 2 and 1 on either side restore 50 by 13.
  int width = calc.right + 4;
  return RECT{cx - width / 2, w->rect.bottom + 2, cx - width / 2 + width, w->rect.bottom + 2 + calc.bottom + 2};
}

bool HasIconTitle(const Window* w) { return (w->style & WS_MINIMIZE) && !w->text.empty() && w->parent; }

}  // namespace

RECT IconTitleScreenRect(Window* w) {
  if (!HasIconTitle(w)) return RECT{0, 0, 0, 0};
  UINT format;
  RECT r = IconTitleRect(w, &format);
  // A child of the desktop already has its rectangle in screen coordinates, so nothing is added
  // for it.
  POINT o = w->parent == Desktop() ? POINT{0, 0} : ClientScreenOrigin(w->parent);
  OffsetRect(&r, o.x, o.y);
  return r;
}

// An icon's title lies below its window rectangle; code that needs the whole area an icon covers
// on the screen has to use this union.
RECT ShownArea(Window* w) {
  RECT r = ScreenRect(w);
  RECT title = IconTitleScreenRect(w);
  if (!Empty(title)) UnionRect(&r, &r, &title);
  return r;
}

// The titles lie outside the icons' own windows, so the parent w paints them; hdc must have its
// origin at w's client area.
void DrawIconTitles(Window* w, HDC hdc) {
  // From the bottom of the stack up, so that a title above another is drawn last.
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
    Window* c = *it;
    if (!(c->style & WS_VISIBLE) || !HasIconTitle(c)) continue;
    UINT format;
    RECT r = IconTitleRect(c, &format);
    HFONT old = SelectObject(hdc, IconTitleFont());
    SetBkMode(hdc, TRANSPARENT);
    if (c->active) FillSys(hdc, r, COLOR_ACTIVECAPTION);
    SetTextColor(hdc, GetSysColor(c->active ? COLOR_CAPTIONTEXT : COLOR_WINDOWTEXT));
    RECT text{r.left + 2, r.top + 1, r.right - 2, r.bottom - 1};
    DrawText(hdc, c->text.c_str(), static_cast<int>(c->text.size()), &text, format);
    SelectObject(hdc, old);
  }
}

// The window DC has its origin at the window's corner, so the rectangles from Layout are used as
// they are. Whatever path is taken after the DC is obtained, it is released.
void NcPaint(Window* w) {
  if (!Visible(w)) return;
  HDC hdc = GetWindowDC(w->hwnd);
  if (!hdc) return;
  FrameLayout l = Layout(w);
  bool active = w->active;
  if (w->style & WS_MINIMIZE) {
    // An icon has no frame or caption; its square is filled with the parent's background so that
    // the icon seems to stand on it, with the workspace colour when there is no brush.
    HBRUSH back = BrushOf(w->parent == Desktop() ? Desktop()->cls->background : w->parent->cls->background);
    FillRect(hdc, &l.window, back ? back : GetSysColorBrush(COLOR_APPWORKSPACE));
    DrawIcon(hdc, 0, 0, ClassIcon(w));
    ReleaseDC(w->hwnd, hdc);
    return;
  }
  Frame(hdc, l, w, active);
  if (!Empty(l.caption)) Caption(hdc, l, w, active);
  if (!Empty(l.menuBar)) DrawMenuBarInto(w, hdc, l.menuBar);
  DrawScrollBars(w, hdc);
  ReleaseDC(w->hwnd, hdc);
}

// ---- Scroll bars ----

void DrawScrollBar(HDC hdc, const RECT& r, bool vertical, const ScrollBarState& s, bool enabled) {
  if (Empty(r)) return;
  FrameSys(hdc, r, COLOR_WINDOWFRAME);
  RECT inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  // Each arrow gets at most half the bar. With 20 pixels inside and SM_CYVSCROLL 17 both get 10
  // instead of 15; the track then comes out inverted, and drawing stops before the thumb.
  int arrow = vertical ? std::min(GetSystemMetrics(SM_CYVSCROLL) - 2, (inner.bottom - inner.top) / 2)
                       : std::min(GetSystemMetrics(SM_CXHSCROLL) - 2, (inner.right - inner.left) / 2);
  RECT a1 = inner, a2 = inner, track = inner;
  if (vertical) {
    a1.bottom = a1.top + arrow;
    a2.top = a2.bottom - arrow;
    track.top = a1.bottom + 1;
    track.bottom = a2.top - 1;
  } else {
    a1.right = a1.left + arrow;
    a2.left = a2.right - arrow;
    track.left = a1.right + 1;
    track.right = a2.left - 1;
  }
  int arrowColor = enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT;
  DrawRaised(hdc, a1, 2);
  // The arrow directions are 0 up, 1 down, 2 left and 3 right.
  DrawArrow(hdc, a1, vertical ? 0 : 2, arrowColor);
  DrawRaised(hdc, a2, 2);
  DrawArrow(hdc, a2, vertical ? 1 : 3, arrowColor);
  RECT line1 = vertical ? RECT{inner.left, a1.bottom, inner.right, a1.bottom + 1} : RECT{a1.right, inner.top, a1.right + 1, inner.bottom};
  RECT line2 = vertical ? RECT{inner.left, a2.top - 1, inner.right, a2.top} : RECT{a2.left - 1, inner.top, a2.left, inner.bottom};
  FillSys(hdc, line1, COLOR_WINDOWFRAME);
  FillSys(hdc, line2, COLOR_WINDOWFRAME);
  if (Empty(track)) return;
  FillSys(hdc, track, COLOR_SCROLLBAR);
  RECT thumb;
  if (ThumbRect(track, vertical, s, &thumb) && enabled) {
    FrameSys(hdc, thumb, COLOR_WINDOWFRAME);
    RECT face{thumb.left + 1, thumb.top + 1, thumb.right - 1, thumb.bottom - 1};
    DrawRaised(hdc, face, 1);
  }
}

// Answers false, leaving thumb untouched, when there is nothing to scroll or the track is shorter
// than the thumb.
bool ThumbRect(const RECT& track, bool vertical, const ScrollBarState& s, RECT* thumb) {
  // In 64 bits: a range of millions times the track's length does not fit an int.
  const int64_t range = static_cast<int64_t>(s.maxPos) - s.minPos;
  if (range <= 0) return false;
  int len = vertical ? track.bottom - track.top : track.right - track.left;
  int size = vertical ? GetSystemMetrics(SM_CYVTHUMB) : GetSystemMetrics(SM_CXHTHUMB);
  if (len < size) return false;
  // A position outside the range is drawn at the nearer end. The range check above also ensures
  // that the minimum is below the maximum, as std::clamp requires.
  const int64_t pos = static_cast<int64_t>(std::clamp(s.pos, s.minPos, s.maxPos)) - s.minPos;
  // The thumb travels over the track less its own size: with length 100, size 16, range 0 to 200
  // and position 50 it is 84 * 50 / 200 = 21. The rectangle starts one pixel earlier, so at
  // position 0 its outline falls on the line beside the arrow.
  const int at = static_cast<int>((len - size) * pos / range);
  *thumb = vertical ? RECT{track.left - 1, track.top + at - 1, track.right + 1, track.top + at + size}
                    : RECT{track.left + at - 1, track.top - 1, track.left + at + size, track.bottom + 1};
  return true;
}

// Hidden bars need no test here: Layout leaves their rectangles empty and DrawScrollBar returns at
// once.
void DrawScrollBars(Window* w, HDC hdc) {
  FrameLayout l = Layout(w);
  DrawScrollBar(hdc, l.vscroll, true, w->vscroll, true);
  DrawScrollBar(hdc, l.hscroll, false, w->hscroll, true);
  if (!Empty(l.grow)) FillSys(hdc, l.grow, COLOR_BTNFACE);
}

}  // namespace user
