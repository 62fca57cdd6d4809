// Pixel work: paints, raster operations, spans, rasterised paths, one-pixel lines.
#include "gdi/raster.h"

#include <algorithm>
#include <cstdlib>

namespace gdi {

// Turns pens and brushes into a Paint and puts it on a DC's surface. On a raster surface, filled
// and stroked shapes become regions of whole pixels, are cut to the clip and reach ApplyRect,
// which combines pen and destination through Rop2; single pixels and thin lines are written
// directly. On a vector surface the same calls draw through VectorContext and SetVectorSource
// instead. Code that writes pixels directly flushes cairo first, then marks the surface dirty and
// reports the touched box through Damage.
uint32_t Rop2(int rop2, uint32_t p, uint32_t d) {
  switch (rop2) {
    case R2_COPYPEN: return p;
    case R2_XORPEN: return (p ^ d) & 0xFFFFFF;
    case R2_NOT: return ~d & 0xFFFFFF;
    case R2_MASKPEN: return p & d;
    case R2_MERGEPEN: return p | d;
    case R2_NOP: return d;
    default: break;
  }
  // The general case from the truth table: bit ((P << 1) | D) of (rop2 - 1).
  int t = rop2 - 1;
  // Each bit of t switches on one row of the truth table and the rows are ORed together.
  // R2_NOTCOPYPEN is 4, so t is 3: ~p & ~d joined with ~p & d, which is ~p. The final mask clears
  // the top byte that the complements set.
  uint32_t r = 0;
  if (t & 1) r |= ~p & ~d;
  if (t & 2) r |= ~p & d;
  if (t & 4) r |= p & ~d;
  if (t & 8) r |= p & d;
  return r & 0xFFFFFF;
}

// The truth table is the byte in bits 16 to 23 of the code. Frequent operations are answered
// directly; the rest are put together bit by bit.
uint32_t Rop3(DWORD rop, uint32_t p, uint32_t s, uint32_t d) {
  unsigned t = (rop >> 16) & 0xFF;
  switch (t) {
    case 0xCC: return s;
    case 0xF0: return p;
    case 0x88: return s & d;
    case 0xEE: return s | d;
    case 0x66: return (s ^ d) & 0xFFFFFF;
    case 0x33: return ~s & 0xFFFFFF;
    case 0x55: return ~d & 0xFFFFFF;
    case 0x00: return 0;
    case 0xFF: return 0xFFFFFF;
    default: break;
  }
  uint32_t r = 0;
  for (unsigned i = 0; i < 8; ++i) {
    if (!((t >> i) & 1)) continue;
    // Bit i of the table is the result where pattern, source and destination have the bits 4, 2
    // and 1 of i. For 0xB8 the bits 3, 4, 5 and 7 are set: the destination stays where the source
    // is 1, and the pattern appears where it is 0.
    r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  }
  return r & 0xFFFFFF;
}

Paint SolidPaint(const DC* dc, COLORREF color, int rop2) {
  Paint p;
  p.none = false;
  p.solid = true;
  p.color = ToPixel(color);
  // A monochrome surface may hold only 0 and 0xFFFFFF. With a colour snapped to one of these, the
  // bitwise operations can yield nothing else.
  if (dc->Mono()) p.color = MonoPixel(p.color);
  p.rop2 = rop2;
  return p;
}

Paint PenPaint(const DC* dc) {
  const Pen* pen = dc->s.pen;
  // A default Paint has none set, which the drawing functions test before doing anything.
  if (!pen || pen->log.lopnStyle == PS_NULL) return Paint{};
  return SolidPaint(dc, pen->log.lopnColor, dc->s.rop2);
}

namespace {
// Takes pattern coordinates from 0 to 7. As y grows downwards, x == y falls to the right and x + y
// == 7 rises; both run on unbroken into the neighbouring tiles.
bool HatchBit(int hatch, int x, int y) {
  switch (hatch) {
    case HS_HORIZONTAL: return y == 7;
    case HS_VERTICAL: return x == 7;
    case HS_FDIAGONAL: return x == y;
    case HS_BDIAGONAL: return x + y == 7;
    case HS_CROSS: return x == 7 || y == 7;
    case HS_DIAGCROSS: return x == y || x + y == 7;
  }
  return false;
}
}  // namespace

Paint BrushPaint(const DC* dc, const Brush* brush, int rop2) {
  if (!brush || brush->log.lbStyle == BS_NULL) return Paint{};
  if (brush->log.lbStyle == BS_SOLID) return SolidPaint(dc, brush->log.lbColor, rop2);
  Paint p;
  p.none = false;
  p.solid = false;
  p.rop2 = rop2;
  // The origin is kept in surface coordinates, because Paint::At and Skip are asked with surface
  // pixels. Separate fills with the same origin therefore continue one pattern without a seam.
  p.orgX = dc->ox + dc->s.brushOrg.x;
  p.orgY = dc->oy + dc->s.brushOrg.y;
  uint32_t fore = ToPixel(brush->log.lbColor), text = ToPixel(dc->s.text), back = ToPixel(dc->s.bk);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      int i = y * 8 + x;
      uint32_t px;
      if (brush->log.lbStyle == BS_HATCHED) {
        // Between hatch lines the background mode decides: OPAQUE paints the background colour,
        // otherwise the skip bit leaves the destination alone.
        if (HatchBit(static_cast<int>(brush->log.lbHatch), x, y)) px = fore;
        else if (dc->s.bkMode == OPAQUE) px = back;
        else { p.skip |= uint64_t{1} << i; px = 0; }
      } else if (brush->monoPattern) {
        // In a monochrome pattern a non-zero entry takes the background colour and zero the text
        // colour, both as the DC has them now, so the paint must be made anew after they change.
        px = brush->pattern[i] ? back : text;
      } else {
        px = brush->pattern[i];
      }
      p.pattern[i] = dc->Mono() ? MonoPixel(px) : px;
    }
  return p;
}

namespace {

// Applies the paint to the surface rectangle [x0, x1) x [y0, y1), already clipped.
void ApplyRect(Surface& sf, const Paint& paint, int x0, int y0, int x1, int y1) {
  uint32_t* base = sf.Pixels();
  int stride = sf.Stride();
  for (int y = y0; y < y1; ++y) {
    uint32_t* row = base + static_cast<ptrdiff_t>(y) * stride;
    // A solid copy depends neither on the destination nor on skip bits, so the row can be filled
    // at once.
    if (paint.solid && paint.rop2 == R2_COPYPEN) {
      std::fill(row + x0, row + x1, paint.color);
      continue;
    }
    for (int x = x0; x < x1; ++x) {
      if (paint.Skip(x, y)) continue;
      // The top byte of an RGB24 word is unused and may hold anything, so it is removed before the
      // old pixel enters the operation.
      row[x] = Rop2(paint.rop2, paint.At(x, y), row[x] & 0xFFFFFF);
    }
  }
  sf.Damage(x0, y0, x1, y1);
}

// Applies the paint over a region in surface coordinates (already clipped).
void ApplyRegion(Surface& sf, const Region& rgn, const Paint& paint) {
  if (rgn.Empty()) return;
  cairo_surface_flush(sf.cs);
  for (const Band& band : rgn.Bands())
    for (size_t i = 0; i < band.xs.size(); i += 2) ApplyRect(sf, paint, band.xs[i], band.top, band.xs[i + 1], band.bottom);
  cairo_surface_mark_dirty(sf.cs);
}

// The rectangles go into one path and are clipped together, since separate cairo_clip calls would
// intersect. An empty region leaves an empty path, which clips everything away.
void AddClipPath(cairo_t* cr, const Region& clip) {
  cairo_new_path(cr);
  for (const Band& band : clip.Bands())
    for (size_t i = 0; i < band.xs.size(); i += 2)
      cairo_rectangle(cr, band.xs[i], band.top, band.xs[i + 1] - band.xs[i], band.bottom - band.top);
  cairo_clip(cr);
}

// The pixels a drawing covers inside box (in the drawing's coordinates, shifted by
// (dx, dy) into box's), rasterised without anti-aliasing.
Region RasterMask(const RECT& box, double dx, double dy, const std::function<void(cairo_t*)>& draw) {
  int w = box.right - box.left, h = box.bottom - box.top;
  // An empty box, or one with a side over 16384, gives an empty region, so nothing is drawn.
  if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return Region();
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  cairo_t* cr = cairo_create(mask);
  // FromMask counts each non-zero byte as covered; anti-aliased edges would make shapes grow by
  // their partly covered pixels.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  // Moves the drawing so that the box's corner falls on mask pixel (0, 0). With dx 20 and box.left
  // 100, x = 85 lands in column 5, and FromMask adds the 100 back to give 105.
  cairo_translate(cr, dx - box.left, dy - box.top);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  draw(cr);
  cairo_destroy(cr);
  cairo_surface_flush(mask);
  Region r = Region::FromMask(cairo_image_surface_get_data(mask), w, h, cairo_image_surface_get_stride(mask),
                              box.left, box.top);
  cairo_surface_destroy(mask);
  return r;
}

// The coverage of a device-coordinate drawing on the DC's surface, clipped.
Region Coverage(DC* dc, const RECT& deviceBox, const std::function<void(cairo_t*)>& draw) {
  const Region& clip = dc->Clip();
  RECT box = deviceBox;
  OffsetRect(&box, dc->ox, dc->oy);
  RECT cb = clip.Box();
  RECT r;
  // The mask need only be as large as the part of the box inside the clip's bounds. A clip of
  // several rectangles is narrower than its bounds, so Combine still cuts the result to the exact
  // shape.
  if (!IntersectRect(&r, &box, &cb)) return Region();
  return Region::Combine(RasterMask(r, dc->ox, dc->oy, draw), clip, RGN_AND);
}

// The lengths alternate between drawn and left out, starting with drawn: PS_DASH at unit 1 is 18
// on, 6 off. Other styles return early and leave the context's dash as it is.
void SetDash(cairo_t* cr, int style, double unit) {
  static const double kDash[] = {18, 6}, kDot[] = {3, 3}, kDashDot[] = {9, 6, 3, 6},
                      kDashDotDot[] = {9, 3, 3, 3, 3, 3};
  const double* d = nullptr;
  int n = 0;
  switch (style) {
    case PS_DASH: d = kDash; n = 2; break;
    case PS_DOT: d = kDot; n = 2; break;
    case PS_DASHDOT: d = kDashDot; n = 4; break;
    case PS_DASHDOTDOT: d = kDashDotDot; n = 6; break;
    default: return;
  }
  double scaled[6];
  for (int i = 0; i < n; ++i) scaled[i] = d[i] * unit;
  cairo_set_dash(cr, scaled, n, 0);
}

}  // namespace

cairo_t* VectorContext(DC* dc) {
  cairo_t* cr = cairo_create(dc->surface->cs);
  // Cairo measures a PDF in points, 72 to the inch. At 300 dpi a width of 2480 pixels becomes
  // 595.2 points.
  cairo_scale(cr, 72.0 / dc->dpi, 72.0 / dc->dpi);
  // The clip is in surface coordinates, so it is set before the translation; what the caller draws
  // afterwards is in device coordinates.
  AddClipPath(cr, dc->Clip());
  cairo_translate(cr, dc->ox, dc->oy);
  return cr;
}

bool SetVectorSource(cairo_t* cr, const Paint& paint) {
  if (paint.none || paint.rop2 == R2_NOP) return false;
  uint32_t color = paint.color;
  cairo_operator_t op = CAIRO_OPERATOR_OVER;
  // The blend operators match the bitwise operations where each channel is 0 or 255, and only come
  // near them in between. R2_NOT is exact: the difference from white is 255 - d per channel. Modes
  // not listed are painted as a plain copy.
  switch (paint.rop2) {
    case R2_BLACK: color = 0; break;
    case R2_WHITE: color = 0xFFFFFF; break;
    case R2_NOTCOPYPEN: color = ~color & 0xFFFFFF; break;
    case R2_XORPEN: op = CAIRO_OPERATOR_DIFFERENCE; break;
    case R2_NOT: op = CAIRO_OPERATOR_DIFFERENCE; color = 0xFFFFFF; break;
    case R2_MASKPEN: op = CAIRO_OPERATOR_MULTIPLY; break;
    case R2_MERGEPEN: op = CAIRO_OPERATOR_LIGHTEN; break;
    default: break;
  }
  cairo_set_operator(cr, op);
  // Black, white and inversion do not depend on the brush, so even a pattern paint becomes a
  // single colour here.
  if (paint.solid || paint.rop2 == R2_BLACK || paint.rop2 == R2_WHITE || paint.rop2 == R2_NOT) {
    cairo_set_source_rgb(cr, ((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0, (color & 0xFF) / 255.0);
    return true;
  }
  // The tile needs an alpha channel: skipped pixels are fully transparent and let the page show
  // through, while painted ones must carry alpha 0xFF.
  cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
  cairo_surface_flush(img);
  auto* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(img));
  int stride = cairo_image_surface_get_stride(img) / 4;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      bool skip = (paint.skip >> (y * 8 + x)) & 1;
      px[y * stride + x] = skip ? 0u : (0xFF000000u | paint.pattern[y * 8 + x]);
    }
  cairo_surface_mark_dirty(img);
  cairo_pattern_t* pat = cairo_pattern_create_for_surface(img);
  cairo_pattern_set_extend(pat, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(pat, CAIRO_FILTER_NEAREST);
  cairo_matrix_t m;
  cairo_matrix_init_translate(&m, -paint.orgX, -paint.orgY);
  cairo_pattern_set_matrix(pat, &m);
  cairo_set_source(cr, pat);
  // The context keeps its own reference to the pattern, and the pattern one to the image, so only
  // this function's references are dropped.
  cairo_pattern_destroy(pat);
  cairo_surface_destroy(img);
  return true;
}

void FillDeviceRect(DC* dc, const RECT& r, const Paint& paint) {
  if (paint.none || dc->CannotDraw() || IsRectEmpty(&r)) return;
  if (dc->surface->vector) {
    cairo_t* cr = VectorContext(dc);
    if (SetVectorSource(cr, paint)) {
      cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
      cairo_fill(cr);
    }
    cairo_destroy(cr);
    return;
  }
  RECT s = r;
  OffsetRect(&s, dc->ox, dc->oy);
  const Region& clip = dc->Clip();
  // A rectangle cut by a one-rectangle clip is still one rectangle, which saves building regions
  // for the common fill.
  if (clip.Type() == SIMPLEREGION) {
    RECT cb = clip.Box(), i;
    if (!IntersectRect(&i, &s, &cb)) return;
    cairo_surface_flush(dc->surface->cs);
    ApplyRect(*dc->surface, paint, i.left, i.top, i.right, i.bottom);
    cairo_surface_mark_dirty(dc->surface->cs);
    return;
  }
  ApplyRegion(*dc->surface, Region::Combine(Region::FromRect(s), clip, RGN_AND), paint);
}

void FillDeviceRegion(DC* dc, const Region& rgn, const Paint& paint) {
  if (paint.none || dc->CannotDraw() || rgn.Empty()) return;
  if (dc->surface->vector) {
    cairo_t* cr = VectorContext(dc);
    if (SetVectorSource(cr, paint)) {
      for (const Band& band : rgn.Bands())
        for (size_t i = 0; i < band.xs.size(); i += 2)
          cairo_rectangle(cr, band.xs[i], band.top, band.xs[i + 1] - band.xs[i], band.bottom - band.top);
      cairo_fill(cr);
    }
    cairo_destroy(cr);
    return;
  }
  // Offset changes a region in place, so the caller's device-coordinate region is copied before it
  // is moved to the surface.
  Region s = rgn;
  s.Offset(dc->ox, dc->oy);
  ApplyRegion(*dc->surface, Region::Combine(s, dc->Clip(), RGN_AND), paint);
}

void FillPath(DC* dc, const RECT& box, const PathFn& path, cairo_fill_rule_t rule, const Paint& paint) {
  if (paint.none || dc->CannotDraw()) return;
  if (dc->surface->vector) {
    cairo_t* cr = VectorContext(dc);
    if (SetVectorSource(cr, paint)) {
      path(cr);
      cairo_set_fill_rule(cr, rule);
      cairo_fill(cr);
    }
    cairo_destroy(cr);
    return;
  }
  // The path may be replayed on a context of either kind, so it should only add geometry; rule and
  // fill are applied here.
  Region cov = Coverage(dc, box, [&](cairo_t* cr) {
    path(cr);
    cairo_set_fill_rule(cr, rule);
    cairo_fill(cr);
  });
  ApplyRegion(*dc->surface, cov, paint);
}

void StrokePath(DC* dc, const RECT& box, const PathFn& path, double width, int penStyle,
                cairo_line_join_t join, const Paint& paint) {
  if (paint.none || dc->CannotDraw()) return;
  auto stroke = [&](cairo_t* cr) {
    path(cr);
    // Widths below 1 are drawn as 1. Dashes apply only up to width 1, together with butt caps,
    // because round caps would eat into the gaps; wider lines are solid.
    cairo_set_line_width(cr, std::max(width, 1.0));
    cairo_set_line_join(cr, join);
    cairo_set_line_cap(cr, width > 1 ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
    if (width <= 1) SetDash(cr, penStyle, 1.0);
    cairo_stroke(cr);
  };
  if (dc->surface->vector) {
    cairo_t* cr = VectorContext(dc);
    if (SetVectorSource(cr, paint)) stroke(cr);
    cairo_destroy(cr);
    return;
  }
  RECT grown = box;
  // A stroke reaches half its width beyond the path, and mitred corners further. Width 5 reaches
  // 2.5 to each side, and the box grows by 7.
  int pad = static_cast<int>(width) + 2;
  InflateRect(&grown, pad, pad);
  ApplyRegion(*dc->surface, Coverage(dc, grown, stroke), paint);
}

void PutPixel(DC* dc, int sx, int sy, const Paint& paint) {
  if (paint.none || dc->CannotDraw() || dc->surface->vector) return;
  // Takes surface coordinates, unlike the functions above. This test is also what bounds the pixel
  // index, so the clip must lie within the surface.
  if (!dc->Clip().Contains(sx, sy)) return;
  Surface& sf = *dc->surface;
  cairo_surface_flush(sf.cs);
  uint32_t& px = sf.Pixels()[static_cast<ptrdiff_t>(sy) * sf.Stride() + sx];
  if (!paint.Skip(sx, sy)) px = Rop2(paint.rop2, paint.At(sx, sy), px & 0xFFFFFF);
  cairo_surface_mark_dirty(sf.cs);
  sf.Damage(sx, sy, sx + 1, sy + 1);
}

void CosmeticLine(DC* dc, POINT a, POINT b, int penStyle, const Paint& paint, int* phase) {
  if (paint.none || dc->CannotDraw()) return;
  if (dc->surface->vector) {
    cairo_t* cr = VectorContext(dc);
    if (SetVectorSource(cr, paint)) {
      // Half a pixel moves the line onto pixel centres; on whole coordinates a line of width 1
      // would straddle two rows.
      cairo_move_to(cr, a.x + 0.5, a.y + 0.5);
      cairo_line_to(cr, b.x + 0.5, b.y + 0.5);
      cairo_set_line_width(cr, 1.0);
      SetDash(cr, penStyle, 1.0);
      cairo_stroke(cr);
    }
    cairo_destroy(cr);
    return;
  }
  static const int kDash[] = {18, 6}, kDot[] = {3, 3}, kDashDot[] = {9, 6, 3, 6}, kDashDotDot[] = {9, 3, 3, 3, 3, 3};
  const int* dash = nullptr;
  int n = 0;
  switch (penStyle) {
    case PS_DASH: dash = kDash; n = 2; break;
    case PS_DOT: dash = kDot; n = 2; break;
    case PS_DASHDOT: dash = kDashDot; n = 4; break;
    case PS_DASHDOTDOT: dash = kDashDotDot; n = 6; break;
    default: break;
  }
  int period = 0;
  for (int i = 0; i < n; ++i) period += dash[i];
  Paint gap = paint;
  bool gapOpaque = dash && dc->s.bkMode == OPAQUE;
  // On an opaque background the gaps are drawn too, in the background colour and with the same
  // raster operation. Otherwise they are left untouched.
  if (gapOpaque) gap = SolidPaint(dc, dc->s.bk, paint.rop2);

  Surface& sf = *dc->surface;
  const Region& clip = dc->Clip();
  bool simple = clip.Type() == SIMPLEREGION;
  RECT cb = clip.Box();
  cairo_surface_flush(sf.cs);
  uint32_t* base = sf.Pixels();
  int stride = sf.Stride();
  int x = a.x + dc->ox, y = a.y + dc->oy, x1 = b.x + dc->ox, y1 = b.y + dc->oy;
  int dx = std::abs(x1 - x), dy = -std::abs(y1 - y);
  int stepX = x < x1 ? 1 : -1, stepY = y < y1 ? 1 : -1;
  // Bresenham's method for all directions: dx is kept positive and dy negative, and err tells
  // which axis must step next.
  int err = dx + dy;
  RECT touched{x, y, x, y};
  // The end point is left out so that joined segments do not draw their common pixel twice, which
  // under XOR would erase it.
  while (x != x1 || y != y1) {
    bool on = true;
    if (dash) {
      // The phase advances for clipped pixels too, so dashes do not shift with the clip, and it
      // carries on into the caller's next segment. In PS_DASHDOT (period 24) position 16 passes 9
      // and 15 and stops at k = 2, which is even and so drawn.
      int pos = (*phase)++ % period, acc = 0, k = 0;
      while (pos >= acc + dash[k]) { acc += dash[k]; ++k; }
      on = (k % 2) == 0;
    }
    const Paint* use = on ? &paint : (gapOpaque ? &gap : nullptr);
    bool inside = simple ? (x >= cb.left && x < cb.right && y >= cb.top && y < cb.bottom) : clip.Contains(x, y);
    if (use && inside) {
      uint32_t& px = base[static_cast<ptrdiff_t>(y) * stride + x];
      // Only the paint's colour is used, never its pattern, so this expects a solid paint such as
      // PenPaint makes.
      px = Rop2(use->rop2, use->color, px & 0xFFFFFF);
      touched.left = std::min(touched.left, x);
      touched.top = std::min(touched.top, y);
      touched.right = std::max(touched.right, x + 1);
      touched.bottom = std::max(touched.bottom, y + 1);
    }
    // Both tests use the same e2, so one round may step in x and y together. From (0, 0) to (3, 1)
    // err starts at 2, and the pixels are (0, 0), (1, 0) and (2, 1).
    int e2 = 2 * err;
    if (e2 >= dy) { err += dy; x += stepX; }
    if (e2 <= dx) { err += dx; y += stepY; }
  }
  cairo_surface_mark_dirty(sf.cs);
  sf.Damage(touched.left, touched.top, touched.right, touched.bottom);
}

// Needs no DC: there is no shift and no clip, so the region has the same coordinates as the path
// and is limited by the box alone.
Region PathRegion(const RECT& box, const PathFn& path, cairo_fill_rule_t rule) {
  return RasterMask(box, 0, 0, [&](cairo_t* cr) {
    path(cr);
    cairo_set_fill_rule(cr, rule);
    cairo_fill(cr);
  });
}

}  // namespace gdi
