// Painting: the status font, the 3-D frames of objects, their texts and bitmaps.
//
// An object's rectangle is (left, 0, right, object height), right and bottom excluded. A
// raised frame (StatusFrameStyle 30 and 40) is, for an object from l to r and 0 to b:
//
//   row 0:      W W W ... W W c        W white, G gray (128), c the corner gray (129),
//   rows 1..:   W . . ... . G G        . the object's background (192)
//   row b-2:    W G G ... G G G
//   row b-1:    c G G ... G G G
//
// A sunken one has a gray top row and a gray left column on the background. Style 22
// fills the whole rectangle white before the gray lines.
#include <algorithm>
#include <cstring>

#include "statusbar.h"

namespace sb {

namespace {

constexpr COLORREF kBackground = RGB(192, 192, 192);
constexpr COLORREF kDisabled = RGB(128, 128, 128);
constexpr COLORREF kAlert = RGB(255, 0, 0);
constexpr COLORREF kCorner = RGB(129, 129, 129);

// FillRect leaves out the right and bottom edges, so t to t + 1 is a single row. Stock brushes are
// not deleted.
void Fill(HDC dc, int l, int t, int r, int b, int stock) {
  RECT rc{l, t, r, b};
  FillRect(dc, &rc, reinterpret_cast<HBRUSH>(GetStockObject(stock)));
}

bool CursorInside(HWND window, const StatusObject* obj) {
  POINT pt;
  GetCursorPos(&pt);
  ScreenToClient(window, &pt);
  RECT r = obj->Rect();
  return PtInRect(&r, pt) != FALSE;
}

// The children get the same value because their text and bitmaps are drawn with their own
// m_pressedIn; without it they would stay in place while the group looks pressed.
void SetPressedIn(StatusObject* obj, int16_t value) {
  obj->m_pressedIn = value;
  if (obj->m_children)
    for (StatusObject* c = obj->m_children->Next(); c; c = c->Next()) c->m_pressedIn = value;
}

// Paints what the object shows: the text of callback 0 or the bitmap of callback 1.
void PaintContent(StatusArea* area, HDC dc, StatusObject* obj, bool whollyInside) {
  if (obj->m_flags & SBO_TEXT) {
    char buf[128] = "";
    WORD style = 0;
    if (area->HasSlot(kStatusCbText)) {
      style = area->Slot<StatusTextProc>(kStatusCbText)(obj->m_id, buf, area->SlotData(kStatusCbText));
      // Ends the text even if the callback filled all 128 bytes.
      buf[sizeof buf - 1] = '\0';
    }
    // With this flag an empty answer means that the last text is shown again, cut to 127
    // characters if longer.
    if ((style & SBS_KEEPLAST) && buf[0] == '\0' && obj->m_lastText) {
      strncpy(buf, obj->m_lastText, sizeof buf - 1);
      buf[sizeof buf - 1] = '\0';
    }
    // The bit has to go before drawing: DrawObjectText takes the object's alignment only when
    // style is 0 or exactly SBS_ALERT.
    style &= static_cast<WORD>(~SBS_KEEPLAST);
    const bool changed = strcmp(buf, obj->m_lastText ? obj->m_lastText : "") != 0;
    if (changed) SetLastText(obj, buf);
    // The paint DC is clipped to the invalid region. A new text in an object only partly inside it
    // would leave the rest of the old text standing, so it is drawn through a DC of the whole
    // window.
    if (changed && !whollyInside)
      DrawTextNow(area, obj, buf, style);
    else
      DrawObjectText(dc, obj, buf, style);
  } else if (obj->m_flags & SBO_GRAPHIC) {
    // Stays null without a callback, and DrawObjectBitmap then clears the inside of the object.
    HBITMAP bitmap = nullptr;
    if (area->HasSlot(kStatusCbBitmap))
      bitmap = area->Slot<StatusBitmapProc>(kStatusCbBitmap)(obj->m_id, area->SlotData(kStatusCbBitmap));
    DrawObjectBitmap(dc, obj, bitmap);
  }
}

}  // namespace

// Chooses a font height and a frame style together, by screen width for country 81 and by the
// height of the screen's default font otherwise. The bar's measures are then taken from the font
// that was really obtained.
void StatusCreateFont() {
  HDC screen = GetDC(nullptr);
  const int country = static_cast<int>(GetProfileInt("intl", "iCountry", 0));
  int height = 13;
  BYTE charSet = ANSI_CHARSET;
  BYTE pitch = 0x20;
  char face[LF_FACESIZE] = "";
  if (country == 81) {
    const bool wide = GetDeviceCaps(screen, HORZRES) >= 1024;
    height = wide ? 20 : 15;
    g_lib.frameStyle = wide ? 40 : 30;
    charSet = 128;
    pitch = 0x10;
    LoadString(g_lib.instance, 2005, face, sizeof face);
  } else {
    TEXTMETRIC tm{};
    GetTextMetrics(screen, &tm);  // the screen's default font
    // A default font 16 high falls in the middle case: height 13 and frame style 30. One of
    // exactly 12 still gets height 10 and style 22.
    if (tm.tmHeight <= 12) {
      height = 10;
      g_lib.frameStyle = 22;
    } else if (tm.tmHeight <= 17) {
      height = 13;
      g_lib.frameStyle = 30;
    } else {
      height = 20;
      g_lib.frameStyle = 40;
    }
    LoadString(g_lib.instance, 2002, face, sizeof face);
  }
  g_lib.font = CreateFont(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, charSet, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                          DEFAULT_QUALITY, pitch, face);
  HFONT old = SelectObject(screen, g_lib.font);
  TEXTMETRIC tm{};
  // Windows may supply a font of another height than requested, so the real height is read back
  // and used for the sizes below.
  GetTextMetrics(screen, &tm);
  SelectObject(screen, old);
  ReleaseDC(nullptr, screen);
  g_lib.textHeight = static_cast<int16_t>(tm.tmHeight);
  // A text height of 13 with borders of 1 pixel gives objects 17 high and a bar of 19, which
  // leaves 17 inside its borders.
  g_lib.objectHeight = static_cast<int16_t>(tm.tmHeight + 4);
  g_lib.barHeight = static_cast<int16_t>(tm.tmHeight + 4 + 2 * GetSystemMetrics(SM_CYBORDER));
}

int StatusTextWidth(LPCSTR text) {
  HDC dc = GetDC(nullptr);
  // The width depends on the selected font, so the bar's font must be in the DC while measuring.
  HFONT old = SelectObject(dc, g_lib.font);
  SIZE size{};
  GetTextExtentPoint(dc, text, static_cast<int>(strlen(text)), &size);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return size.cx;
}

void StatusDeleteFont() {
  if (g_lib.font) DeleteObject(g_lib.font);
  // Clearing the handle makes a second call do nothing.
  g_lib.font = nullptr;
}

void DrawFrame(StatusArea* area, HDC dc, StatusObject* obj) {
  // All three conditions are needed: dragging the cursor off a pressed button raises its frame
  // again, though the button is still held.
  const bool sunken = GetCapture() == area->m_window && obj->m_pressed && CursorInside(area->m_window, obj);
  // The result is stored for the content drawn next, which moves one pixel when pressed. DrawFrame
  // therefore has to run before the text or bitmap.
  SetPressedIn(obj, sunken ? 1 : 0);
  const int l = obj->m_left, t = 0, r = obj->m_right, b = obj->m_height;
  if (g_lib.frameStyle < 30) {
    Fill(dc, l, t, r, b, WHITE_BRUSH);
  } else if (!sunken) {
    // Stops one pixel before the right edge, where the corner pixel is set below.
    Fill(dc, l, t, r - 1, t + 1, WHITE_BRUSH);
    Fill(dc, l, t, l + 1, b - 1, WHITE_BRUSH);
  }
  if (sunken) {
    Fill(dc, l, t, r, t + 1, GRAY_BRUSH);
    Fill(dc, l, t, l + 1, b, GRAY_BRUSH);
  } else {
    Fill(dc, l + 1, b - 2, r - 1, b, GRAY_BRUSH);
    SetPixel(dc, l, b - 1, kCorner);
    Fill(dc, r - 2, t + 1, r, b, GRAY_BRUSH);
    SetPixel(dc, r - 1, t, kCorner);
  }
}

void DrawObjectText(HDC dc, StatusObject* obj, LPCSTR text, WORD style) {
  // A style that is 0 or only an alert says nothing about alignment, so the object's own flags
  // decide; any other style brings its alignment with it.
  const WORD align = (style == 0 || style == SBS_ALERT) ? obj->m_flags : style;
  COLORREF color = RGB(0, 0, 0);
  if (style & SBS_ALERT) {
    // On a display with one plane and one bit per pixel the alert is drawn in gray instead of red.
    const bool colour = GetDeviceCaps(dc, PLANES) > 1 || GetDeviceCaps(dc, BITSPIXEL) > 1;
    color = colour ? kAlert : kDisabled;
  } else if ((obj->m_flags & SBO_BUTTONKIND) && obj->m_state == 0) {
    color = kDisabled;
  }
  const int shift = obj->m_pressedIn ? 1 : 0;
  // An object from 100 to 150, 17 high, gives a text box from 102 to 147 and from 1 to 15. When
  // pressed, all four edges move by one.
  RECT tr{obj->m_left + 2 + shift, 1 + shift, obj->m_right - 3 + shift, obj->m_height - 2 + shift};
  UINT ta = TA_LEFT;
  int x = tr.left;
  if (align & SBO_CENTER) {
    ta = TA_CENTER;
    x = tr.left + (tr.right - tr.left) / 2;
  } else if (align & SBO_RIGHT) {
    ta = TA_RIGHT;
    x = tr.right - 1;
  }
  const COLORREF oldColor = SetTextColor(dc, color);
  const UINT oldAlign = SetTextAlign(dc, ta | TA_TOP);
  // ETO_OPAQUE fills the box with the DC's background colour, which wipes out the old text, and
  // ETO_CLIPPED cuts a text that is too long. The caller must have set that colour and selected
  // the font.
  ExtTextOut(dc, x, tr.top, ETO_OPAQUE | ETO_CLIPPED, &tr, text, static_cast<UINT>(strlen(text)), nullptr);
  SetTextAlign(dc, oldAlign);
  SetTextColor(dc, oldColor);
}

void DrawTextNow(StatusArea* area, StatusObject* obj, LPCSTR text, WORD style) {
  if (!area->m_window) return;
  HDC dc = GetDC(area->m_window);
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, kBackground);
  SetTextColor(dc, RGB(0, 0, 0));
  HFONT old = SelectObject(dc, g_lib.font);
  // A clip mark of 160 ends the text at 157, the same three pixels that PaintArea keeps free at a
  // group's right edge.
  if (obj->m_clip) IntersectClipRect(dc, obj->m_left, 0, obj->m_clip - 3, obj->m_height);
  DrawObjectText(dc, obj, text, style);
  SelectObject(dc, old);
  ReleaseDC(area->m_window, dc);
}

// Takes over the bitmap and deletes it after drawing, so the caller must not use the handle again.
// A null bitmap clears the inside to light gray.
void DrawObjectBitmap(HDC dc, StatusObject* obj, HBITMAP bitmap) {
  const int l = obj->m_left, r = obj->m_right, h = obj->m_height;
  if (!bitmap) {
    Fill(dc, l + 1, 1, r - 2, h - 2, LTGRAY_BRUSH);
    return;
  }
  BITMAP bm{};
  GetObject(bitmap, sizeof bm, &bm);
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP old = SelectObject(mem, bitmap);
  const int shift = obj->m_pressedIn ? 1 : 0;
  // Centres the bitmap: one 16 wide in an object 50 wide starts 17 pixels from the left edge.
  BitBlt(dc, l + (r - l - bm.bmWidth) / 2 + shift, (h - bm.bmHeight) / 2 + shift, bm.bmWidth, bm.bmHeight, mem, 0, 0,
         SRCCOPY);
  // The bitmap has to leave the DC first, since GDI does not delete one that is still selected.
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(bitmap);
}

void PaintArea(StatusArea* area) {
  HWND window = area->m_window;
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, kBackground);
  SetTextColor(dc, RGB(0, 0, 0));
  HFONT oldFont = SelectObject(dc, g_lib.font);
  RECT client;
  GetClientRect(window, &client);
  bool whollyInside = false;
  for (StatusObject* obj = area->First(); obj; obj = obj->Next()) {
    // The width is worked out again in each paint, so it follows the size of the window. It is
    // done before Rect() is read, and it also moves the members behind before the loop reaches
    // them.
    if (obj->m_flags & SBO_FILL) StatusFillWidth(obj, static_cast<int16_t>(client.right));
    RECT r = obj->Rect();
    RECT common;
    // An object outside the invalid rectangle is skipped, and its callback is not asked.
    if (!IntersectRect(&common, &r, &ps.rcPaint)) continue;
    if (EqualRect(&common, &r)) whollyInside = true;
    DrawFrame(area, dc, obj);
    if (!obj->IsGroup()) {
      PaintContent(area, dc, obj, whollyInside);
      continue;
    }
    if (!obj->m_children) continue;
    // Children run from left to right, so the first one that starts at or past the group's right
    // edge ends the loop. They get content only, no frame.
    for (StatusObject* child = obj->m_children->Next(); child && child->m_left < obj->m_right; child = child->Next()) {
      if (child->m_right > obj->m_right) {
        // The part that reaches past the group is cut three pixels before its right edge.
        const int saved = SaveDC(dc);
        IntersectClipRect(dc, common.left, common.top, std::min<int>(common.right, obj->m_right - 3), common.bottom);
        PaintContent(area, dc, child, whollyInside);
        RestoreDC(dc, saved);
      } else {
        PaintContent(area, dc, child, whollyInside);
      }
    }
  }
  SelectObject(dc, oldFont);
  EndPaint(window, &ps);
}

}  // namespace sb
