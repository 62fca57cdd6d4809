// Text output and measurement: TextOut, ExtTextOut, DrawText, extents and metrics.
//
// Glyphs are placed at whole-pixel advances taken from the realised font (font.h), so a
// text covers exactly the width GetTextExtent answers for it. Text is drawn with
// grey-level anti-aliasing on colour surfaces and without on monochrome ones.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gdi/font.h"
#include "gdi/raster.h"

namespace gdi {

namespace {

void SetSourceColor(cairo_t* cr, uint32_t px) {
  // Pixels are packed as 0xRRGGBB and cairo takes channels from 0.0 to 1.0, so 0xFF0000 becomes
  // (1.0, 0, 0); the top byte is ignored.
  cairo_set_source_rgb(cr, ((px >> 16) & 0xFF) / 255.0, ((px >> 8) & 0xFF) / 255.0, (px & 0xFF) / 255.0);
}

// Draws the glyphs of text with their top-left cell corner at device (x, top), each
// character advancing by adv[i]; clip (device, may be null) limits them further.
void DrawGlyphs(DC* dc, const RealFont& f, int x, int top, const char* text, int count, const int* adv,
                const RECT* clip) {
  if (!f.face || dc->CannotDraw()) return;
  cairo_t* cr;
  bool vector = dc->surface->vector;
  if (vector) {
    cr = VectorContext(dc);
  } else {
    cr = cairo_create(dc->surface->cs);
    cairo_new_path(cr);
    // The clip bands are added before the translation by (ox, oy) below, so they are read as
    // surface pixels. With no bands the path stays empty and cairo_clip then shuts out all
    // drawing.
    for (const Band& band : dc->Clip().Bands())
      for (size_t i = 0; i < band.xs.size(); i += 2)
        cairo_rectangle(cr, band.xs[i], band.top, band.xs[i + 1] - band.xs[i], band.bottom - band.top);
    cairo_clip(cr);
    cairo_translate(cr, dc->ox, dc->oy);
  }
  // This rectangle is in device coordinates, so it has to come after the translation. cairo_clip
  // intersects it with the clip already set.
  if (clip) {
    cairo_rectangle(cr, clip->left, clip->top, clip->right - clip->left, clip->bottom - clip->top);
    cairo_clip(cr);
  }
  cairo_set_font_face(cr, f.face);
  cairo_matrix_t m;
  cairo_matrix_init_scale(&m, f.ppem * f.sx, f.ppem);
  cairo_set_font_matrix(cr, &m);
  cairo_font_options_t* opts = cairo_font_options_create();
  // Glyph positions come from whole-pixel advances, so hinting is turned off to keep cairo from
  // adjusting shapes or metrics.
  cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(opts, dc->Mono() && !vector ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_GRAY);
  cairo_set_font_options(cr, opts);
  cairo_font_options_destroy(opts);
  uint32_t color = ToPixel(dc->s.text);
  if (dc->Mono()) color = MonoPixel(color);
  SetSourceColor(cr, color);
  std::vector<cairo_glyph_t> glyphs;
  glyphs.reserve(static_cast<size_t>(count));
  int pen = x;
  for (int i = 0; i < count; ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    // Control characters draw nothing but still move the pen, which is how a tab leaves its gap:
    // "a\tb" at x = 10 with advances 7, 20, 7 puts a at 10 and b at 37. cairo places glyphs by
    // their baseline, hence the added ascent.
    if (c >= 32) glyphs.push_back(cairo_glyph_t{f.glyph[c], static_cast<double>(pen), static_cast<double>(top + f.tm.tmAscent)});
    pen += adv[i];
  }
  if (!glyphs.empty()) cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
  cairo_destroy(cr);
  // The damaged area is in surface pixels and reaches 2 pixels past the summed advances on both
  // sides, for ink that leans out of its cell.
  if (!vector) dc->surface->Damage(x + dc->ox - 2, top + dc->oy, pen + dc->ox + 2, top + dc->oy + f.tm.tmHeight);
}

// Draws a line of text at device (x, top) with the DC's colours and background mode;
// opaque (device, may be null) is filled with the background colour first; clip limits
// everything. underlineAt >= 0 underlines that character (a mnemonic).
int DrawLine(DC* dc, const RealFont& f, int x, int top, const char* text, int count, const int* dx,
             const RECT* clip, const RECT* opaque, int underlineAt) {
  // The advances are settled once here, so that the background, glyphs, underline and strikeout
  // agree on the width.
  std::vector<int> adv(static_cast<size_t>(count));
  int width = 0;
  for (int i = 0; i < count; ++i) {
    adv[i] = dx ? dx[i] : f.adv[static_cast<unsigned char>(text[i])];
    width += adv[i];
  }
  auto clipped = [clip](RECT r) {
    if (clip) IntersectRect(&r, &r, clip);
    return r;
  };
  Paint back = SolidPaint(dc, dc->s.bk, R2_COPYPEN);
  // The background has to be filled before the glyphs, or it would cover them. A given opaque
  // rectangle is filled whatever the background mode.
  if (opaque) FillDeviceRect(dc, clipped(*opaque), back);
  else if (dc->s.bkMode == OPAQUE) FillDeviceRect(dc, clipped(RECT{x, top, x + width, top + f.tm.tmHeight}), back);
  DrawGlyphs(dc, f, x, top, text, count, adv.data(), clip);
  Paint ink = SolidPaint(dc, dc->s.text, R2_COPYPEN);
  int baseline = top + f.tm.tmAscent;
  if (f.underline)
    FillDeviceRect(dc, clipped(RECT{x, baseline + f.underlineY, x + width, baseline + f.underlineY + f.lineThickness}), ink);
  if (f.strike)
    FillDeviceRect(dc, clipped(RECT{x, baseline - f.strikeY, x + width, baseline - f.strikeY + f.lineThickness}), ink);
  // The mnemonic's line starts after the advances before it: with x = 10, advances 6, 8, 7 and
  // underlineAt 2 it covers [24, 31) in the single row baseline + 1. An index of -1 or past the
  // end draws none.
  if (underlineAt >= 0 && underlineAt < count) {
    int ux = x;
    for (int i = 0; i < underlineAt; ++i) ux += adv[i];
    FillDeviceRect(dc, clipped(RECT{ux, baseline + 1, ux + adv[underlineAt], baseline + 2}), ink);
  }
  return width;
}

// Where a text of the given width starts for the DC's alignment: left x and cell top.
void Align(const DC* dc, const RealFont& f, int width, int* x, int* y) {
  UINT a = dc->s.align;
  // TA_CENTER (6) contains the TA_RIGHT bit (2) and TA_BASELINE (24) contains the TA_BOTTOM bit
  // (8), so the full masks must be compared first; testing TA_RIGHT first would catch centred text
  // too.
  if ((a & TA_CENTER) == TA_CENTER) *x -= width / 2;
  else if (a & TA_RIGHT) *x -= width;
  if ((a & TA_BASELINE) == TA_BASELINE) *y -= f.tm.tmAscent;
  else if (a & TA_BOTTOM) *y -= f.tm.tmHeight;
}

BOOL TextOutImpl(HDC hdc, int x, int y, UINT options, LPCRECT r, LPCSTR text, int count, const int* dx) {
  DC* dc = ToDC(hdc);
  // A null text is accepted when count is 0, so ExtTextOut can be used just to fill its rectangle.
  if (!dc || (count > 0 && !text) || count < 0) return FALSE;
  const RealFont& f = RealizeFont(dc);
  // With TA_UPDATECP the caller's x and y are ignored and the text starts at the DC's current
  // position.
  bool updateCP = dc->s.align & TA_UPDATECP;
  if (updateCP) {
    x = dc->s.pos.x;
    y = dc->s.pos.y;
  }
  POINT p = ToDevice(dc, x, y);
  std::vector<int> devDx;
  if (dx) {
    devDx.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) devDx[i] = LengthToDeviceX(dc, dx[i]);
  }
  int width = 0;
  // This sum must use the same advances as DrawLine, or aligned text would be drawn off its
  // computed start.
  for (int i = 0; i < count; ++i) width += dx ? devDx[i] : f.adv[static_cast<unsigned char>(text[i])];
  int left = p.x, top = p.y;
  Align(dc, f, width, &left, &top);
  RECT devRect{};
  if (r) devRect = ToDeviceRect(dc, r->left, r->top, r->right, r->bottom);
  const RECT* clip = (r && (options & ETO_CLIPPED)) ? &devRect : nullptr;
  const RECT* opaque = (r && (options & ETO_OPAQUE)) ? &devRect : nullptr;
  // Without ETO_OPAQUE the background mode decides whether the cell is filled.
  DrawLine(dc, f, left, top, text, count, dx ? devDx.data() : nullptr, clip, opaque, -1);
  // The current position is kept in logical units, so the device width is converted back first.
  // Right-aligned text moves it left, centred text leaves it alone.
  if (updateCP && (dc->s.align & TA_CENTER) != TA_CENTER) {
    int logicalWidth = LengthToLogicalX(dc, width);
    dc->s.pos.x += (dc->s.align & TA_RIGHT) ? -logicalWidth : logicalWidth;
  }
  return TRUE;
}

// One line of DrawText's layout.
struct LayoutLine {
  std::string text;
  int underline = -1;  // index of the mnemonic character, or -1
  // One entry per character of text, with tabs already expanded; DrawText passes these to DrawLine
  // as dx, because the font's own table knows nothing of tab stops.
  std::vector<int> adv;
  int width = 0;
};

// Advances of a line with tabs expanded to multiples of tabWidth (from the line start).
void Measure(const RealFont& f, LayoutLine& line, bool expandTabs, int tabWidth) {
  line.adv.resize(line.text.size());
  int w = 0;
  for (size_t i = 0; i < line.text.size(); ++i) {
    auto c = static_cast<unsigned char>(line.text[i]);
    int a = f.adv[c];
    // A tab reaches to the next stop: with tabWidth 48 and w = 50 it advances 46, to 96; exactly
    // on a stop it advances a full 48. The tabWidth > 0 test also keeps the modulo from dividing
    // by zero.
    if (c == '\t' && expandTabs && tabWidth > 0) a = tabWidth - (w % tabWidth);
    line.adv[i] = a;
    w += a;
  }
  line.width = w;
}

// Removes '&' prefixes: "&&" is one '&', "&x" marks x as the mnemonic.
void StripPrefix(LayoutLine& line) {
  std::string out;
  out.reserve(line.text.size());
  for (size_t i = 0; i < line.text.size(); ++i) {
    char c = line.text[i];
    if (c == '&' && i + 1 < line.text.size()) {
      ++i;
      // The index is taken in the stripped text, before the character is appended, and the first
      // mnemonic wins. "Sa&ve" becomes "Save" with underline 2; "R&&D" becomes "R&D" with none.
      if (line.text[i] != '&' && line.underline < 0) line.underline = static_cast<int>(out.size());
      out.push_back(line.text[i]);
      continue;
    }
    // Only an '&' at the very end gets here, and it is dropped.
    if (c == '&') continue;
    out.push_back(c);
  }
  line.text = std::move(out);
}

std::vector<LayoutLine> Layout(const RealFont& f, const char* text, int count, UINT format, int width) {
  bool expandTabs = format & DT_EXPANDTABS;
  int tabWidth = 8 * f.tm.tmAveCharWidth;
  std::vector<std::string> paragraphs;
  if (format & DT_SINGLELINE) {
    paragraphs.emplace_back(text, static_cast<size_t>(count));
  } else {
    std::string cur;
    for (int i = 0; i < count; ++i) {
      char c = text[i];
      if (c == '\r' || c == '\n') {
        paragraphs.push_back(cur);
        cur.clear();
        // A CR LF pair counts as one line break; a lone CR or LF is a break too.
        if (c == '\r' && i + 1 < count && text[i + 1] == '\n') ++i;
        continue;
      }
      cur.push_back(c);
    }
    // The last paragraph is added even when empty, so "a\n" gives two lines and an empty text
    // gives one.
    paragraphs.push_back(cur);
  }
  std::vector<LayoutLine> lines;
  for (const std::string& para : paragraphs) {
    LayoutLine whole;
    whole.text = para;
    // Prefixes go before measuring, so that the removed '&' characters take up no width.
    if (!(format & DT_NOPREFIX)) StripPrefix(whole);
    Measure(f, whole, expandTabs, tabWidth);
    if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE) || whole.width <= width) {
      lines.push_back(std::move(whole));
      continue;
    }
    // Greedy breaking at spaces; a word wider than the rectangle stands on its own line.
    size_t start = 0, n = whole.text.size();
    while (start < n) {
      int w = 0;
      size_t end = start, lastBreak = std::string::npos;
      while (end < n) {
        if (whole.text[end] == ' ') lastBreak = end;
        // The end > start test lets at least one character through, so the loop moves on even when
        // the rectangle is narrower than a character.
        if (w + whole.adv[end] > width && end > start) break;
        w += whole.adv[end];
        ++end;
      }
      size_t cut = end;
      size_t next = end;
      // Text was left over, so a break is needed. For "aa bb cc" at 10 pixels a character, width
      // 50 stops on the second space and gives "aa bb"; width 40 stops inside "bb" and goes back
      // to the first space, giving "aa".
      if (end < n) {
        if (whole.text[end] == ' ') {
          cut = end;
          next = end + 1;
        } else if (lastBreak != std::string::npos && lastBreak > start) {
          cut = lastBreak;
          next = lastBreak + 1;
        } else {
          // No space before the overflow: the word runs on to its end.
          while (cut < n && whole.text[cut] != ' ') ++cut;
          next = cut < n ? cut + 1 : cut;
        }
      }
      LayoutLine line;
      line.text = whole.text.substr(start, cut - start);
      while (!line.text.empty() && line.text.back() == ' ') line.text.pop_back();
      // The mnemonic's index is moved from the paragraph to the line that holds it: index 6 in a
      // line starting at 5 becomes 1.
      if (whole.underline >= static_cast<int>(start) && whole.underline < static_cast<int>(cut))
        line.underline = whole.underline - static_cast<int>(start);
      // The line is measured afresh because trailing spaces are gone and tab stops count from the
      // line's own start.
      Measure(f, line, expandTabs, tabWidth);
      lines.push_back(std::move(line));
      start = next;
      while (start < n && whole.text[start] == ' ') ++start;
    }
  }
  return lines;
}

}  // namespace

}  // namespace gdi

using namespace gdi;

BOOL TextOut(HDC hdc, int x, int y, LPCSTR text, int count) {
  return TextOutImpl(hdc, x, y, 0, nullptr, text, count, nullptr);
}

BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, LPCRECT r, LPCSTR text, UINT count, const int* dx) {
  return TextOutImpl(hdc, x, y, options, r, text, static_cast<int>(count), dx);
}

int DrawText(HDC hdc, LPCSTR text, int count, LPRECT r, UINT format) {
  DC* dc = ToDC(hdc);
  if (!dc || !r) return 0;
  // This must precede the strlen below, so that a null text with count -1 is never read.
  if (!text) count = 0;
  if (count < 0) count = static_cast<int>(std::strlen(text));
  const RealFont& f = RealizeFont(dc);
  RECT d = ToDeviceRect(dc, r->left, r->top, r->right, r->bottom);
  int lineHeight = f.tm.tmHeight + ((format & DT_EXTERNALLEADING) ? f.tm.tmExternalLeading : 0);
  std::vector<LayoutLine> lines = Layout(f, text, count, format, d.right - d.left);
  int height = lineHeight * static_cast<int>(lines.size());
  int maxWidth = 0;
  for (const LayoutLine& line : lines) maxWidth = std::max(maxWidth, line.width);

  if (format & DT_CALCRECT) {
    POINT tl = ToDevice(dc, r->left, r->top);
    // The size is added in device pixels and converted back, so the rectangle follows the mapping
    // mode; left and top are not changed.
    POINT br = ToLogical(dc, tl.x + maxWidth, tl.y + height);
    r->right = br.x;
    r->bottom = br.y;
    return LengthToLogicalY(dc, height);
  }
  int y = d.top;
  // Vertical alignment applies to single-line text only. A 16-pixel line centred in rows 10 to 50
  // starts at 10 + (40 - 16) / 2 = 22.
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER) y = d.top + (d.bottom - d.top - lineHeight) / 2;
    else if (format & DT_BOTTOM) y = d.bottom - lineHeight;
  }
  const RECT* clip = (format & DT_NOCLIP) ? nullptr : &d;
  for (const LayoutLine& line : lines) {
    int x = d.left;
    // Lines are placed by their own widths. One wider than the rectangle starts left of it and is
    // cut at both sides unless DT_NOCLIP is set.
    if (format & DT_CENTER) x = d.left + (d.right - d.left - line.width) / 2;
    else if (format & DT_RIGHT) x = d.right - line.width;
    DrawLine(dc, f, x, y, line.text.data(), static_cast<int>(line.text.size()), line.adv.data(), clip, nullptr,
             line.underline);
    y += lineHeight;
  }
  // The height counts all laid-out lines, including any clipped away below the rectangle.
  return LengthToLogicalY(dc, height);
}

BOOL GetTextExtentPoint(HDC hdc, LPCSTR text, int count, LPSIZE size) {
  DC* dc = ToDC(hdc);
  if (!dc || !size || count < 0 || (count > 0 && !text)) return FALSE;
  const RealFont& f = RealizeFont(dc);
  size->cx = LengthToLogicalX(dc, TextWidth(f, text, count));
  size->cy = LengthToLogicalY(dc, f.tm.tmHeight);
  return TRUE;
}

DWORD GetTextExtent(HDC hdc, LPCSTR text, int count) {
  SIZE s{0, 0};
  if (!GetTextExtentPoint(hdc, text, count, &s)) return 0;
  // MAKELONG keeps 16 bits of each value; GetTextExtentPoint gives the full ones.
  return static_cast<DWORD>(MAKELONG(s.cx, s.cy));
}

BOOL GetTextMetrics(HDC hdc, LPTEXTMETRIC tm) {
  DC* dc = ToDC(hdc);
  if (!dc || !tm) return FALSE;
  *tm = RealizeFont(dc).tm;
  // In MM_TEXT a logical unit is a pixel, so the font's metrics stand as they are. Otherwise only
  // the lengths are converted, not weight, character codes or flags.
  if (dc->s.mapMode != MM_TEXT) {
    auto y = [dc](int& v) { v = LengthToLogicalY(dc, v); };
    auto x = [dc](int& v) { v = LengthToLogicalX(dc, v); };
    y(tm->tmHeight); y(tm->tmAscent); y(tm->tmDescent); y(tm->tmInternalLeading); y(tm->tmExternalLeading);
    x(tm->tmAveCharWidth); x(tm->tmMaxCharWidth); x(tm->tmOverhang);
  }
  return TRUE;
}

int GetTextFace(HDC hdc, int size, LPSTR face) {
  DC* dc = ToDC(hdc);
  if (!dc || !face || size <= 0) return 0;
  const RealFont& f = RealizeFont(dc);
  // One byte is kept for the terminator, which the result does not count: "Courier" with size 6
  // gives "Couri" and 5.
  int n = std::min(static_cast<int>(std::strlen(f.faceName)), size - 1);
  std::memcpy(face, f.faceName, static_cast<size_t>(n));
  face[n] = '\0';
  return n;
}

BOOL GetCharWidth(HDC hdc, UINT first, UINT last, LPINT widths) {
  DC* dc = ToDC(hdc);
  // The advances are indexed by 8-bit character code, hence the limit of 255. widths needs room
  // for last - first + 1 entries, with first's width at index 0.
  if (!dc || !widths || first > last || last > 255) return FALSE;
  const RealFont& f = RealizeFont(dc);
  for (UINT c = first; c <= last; ++c) widths[c - first] = LengthToLogicalX(dc, f.adv[c]);
  return TRUE;
}
