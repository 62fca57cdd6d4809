// Block transfers: PatBlt, BitBlt, StretchBlt, and icons.
//
// On raster surfaces every destination pixel is computed by the ternary raster operation
// from pattern, source and destination, so every operation code behaves exactly. The
// source is read through the colour rules between monochrome and colour surfaces:
//   monochrome -> colour: 0 takes the destination's text colour, 1 its background colour;
//   colour -> monochrome: the source DC's background colour becomes 1, all else 0.
// On the printer's PDF the common codes map to cairo operators (copy, multiply for AND,
// lighten for OR, difference for XOR), which agree with them on black and white.
#include <algorithm>
#include <cstring>
#include <vector>

#include "gdi/raster.h"
#include "win/gdi_host.h"

namespace gdi {

namespace {

bool UsesSource(DWORD rop) { return (((rop >> 2) ^ rop) & 0x330000) != 0; }
bool UsesPattern(DWORD rop) { return (((rop >> 4) ^ rop) & 0x0F0000) != 0; }

// The binary raster operation that a source-less ternary one amounts to.
int Rop2Of(DWORD rop) {
  unsigned t = (rop >> 16) & 0xFF, t2 = 0;
  for (unsigned p = 0; p < 2; ++p)
    for (unsigned d = 0; d < 2; ++d)
      if ((t >> ((p << 2) | d)) & 1) t2 |= 1u << ((p << 1) | d);
  return static_cast<int>(t2) + 1;
}

// The source pixels of rectangle s (surface coordinates of src) that lie on the source
// surface, converted for dst; pixels off the surface read as 0. Copied first, so that a
// copy within one surface reads the pixels as they were.
struct SourcePixels {
  RECT on{0, 0, 0, 0};  // the part of s on the surface
  std::vector<uint32_t> px;
  uint32_t At(int x, int y) const {  // surface coordinates
    if (x < on.left || x >= on.right || y < on.top || y >= on.bottom) return 0;
    return px[static_cast<size_t>(y - on.top) * (on.right - on.left) + (x - on.left)];
  }
};

SourcePixels ReadSource(DC* dst, DC* src, const RECT& s) {
  SourcePixels out;
  Surface& sf = *src->surface;
  RECT all{0, 0, sf.width, sf.height};
  if (!IntersectRect(&out.on, &s, &all)) return out;
  int w = out.on.right - out.on.left, h = out.on.bottom - out.on.top;
  out.px.assign(static_cast<size_t>(w) * h, 0);
  cairo_surface_flush(sf.cs);
  bool toMono = !sf.mono && dst->Mono();
  bool fromMono = sf.mono && !dst->Mono();
  uint32_t srcBk = ToPixel(src->s.bk), text = ToPixel(dst->s.text), back = ToPixel(dst->s.bk);
  for (int y = 0; y < h; ++y) {
    const uint32_t* row = sf.Pixels() + static_cast<ptrdiff_t>(out.on.top + y) * sf.Stride() + out.on.left;
    for (int x = 0; x < w; ++x) {
      uint32_t px = row[x] & 0xFFFFFF;
      if (toMono) px = px == srcBk ? 0xFFFFFFu : 0u;
      else if (fromMono) px = px ? back : text;
      out.px[static_cast<size_t>(y) * w + x] = px;
    }
  }
  return out;
}

BOOL Blit(DC* dst, RECT d, DC* src, RECT s, DWORD rop) {
  // d and s are device rectangles whose right/bottom may lie left of/above their
  // left/top (a mirrored stretch).
  if (!UsesSource(rop)) return FALSE;
  if (!src || !src->surface || src->surface->vector) return FALSE;
  if (dst->CannotDraw()) return TRUE;
  int dw = d.right - d.left, dh = d.bottom - d.top, sw = s.right - s.left, sh = s.bottom - s.top;
  if (dw == 0 || dh == 0 || sw == 0 || sh == 0) return TRUE;
  bool mirrorX = (dw < 0) != (sw < 0), mirrorY = (dh < 0) != (sh < 0);
  RECT dn{std::min(d.left, d.right), std::min(d.top, d.bottom), std::max(d.left, d.right), std::max(d.top, d.bottom)};
  RECT sn{std::min(s.left, s.right), std::min(s.top, s.bottom), std::max(s.left, s.right), std::max(s.top, s.bottom)};
  OffsetRect(&sn, src->ox, src->oy);
  int adw = dn.right - dn.left, adh = dn.bottom - dn.top, asw = sn.right - sn.left, ash = sn.bottom - sn.top;
  SourcePixels pixels = ReadSource(dst, src, sn);
  auto sourceAt = [&](int ix, int iy) {  // ix, iy: offsets inside the destination rectangle
    int sx = static_cast<int>(static_cast<int64_t>(ix) * asw / adw);
    int sy = static_cast<int>(static_cast<int64_t>(iy) * ash / adh);
    if (mirrorX) sx = asw - 1 - sx;
    if (mirrorY) sy = ash - 1 - sy;
    return pixels.At(sn.left + sx, sn.top + sy);
  };

  if (dst->surface->vector) {
    // The source block goes into the PDF at its own size; cairo scales it.
    int w = pixels.on.right - pixels.on.left, h = pixels.on.bottom - pixels.on.top;
    if (w <= 0 || h <= 0) return TRUE;
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_surface_flush(img);
    auto* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(img));
    int stride = cairo_image_surface_get_stride(img) / 4;
    bool invert = rop == NOTSRCCOPY || rop == MERGEPAINT;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint32_t v = pixels.px[static_cast<size_t>(y) * w + x];
        px[y * stride + x] = invert ? (~v & 0xFFFFFF) : v;
      }
    cairo_surface_mark_dirty(img);
    cairo_t* cr = VectorContext(dst);
    cairo_operator_t op = CAIRO_OPERATOR_SOURCE;
    if (rop == SRCAND) op = CAIRO_OPERATOR_MULTIPLY;
    else if (rop == SRCPAINT || rop == MERGEPAINT) op = CAIRO_OPERATOR_LIGHTEN;
    else if (rop == SRCINVERT) op = CAIRO_OPERATOR_DIFFERENCE;
    cairo_set_operator(cr, op);
    cairo_rectangle(cr, dn.left, dn.top, adw, adh);
    cairo_clip(cr);
    cairo_translate(cr, mirrorX ? dn.right : dn.left, mirrorY ? dn.bottom : dn.top);
    cairo_scale(cr, (mirrorX ? -1.0 : 1.0) * adw / asw, (mirrorY ? -1.0 : 1.0) * adh / ash);
    cairo_set_source_surface(cr, img, pixels.on.left - sn.left, pixels.on.top - sn.top);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr, pixels.on.left - sn.left, pixels.on.top - sn.top, w, h);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(img);
    return TRUE;
  }

  Paint pattern = UsesPattern(rop) ? BrushPaint(dst, dst->s.brush, R2_COPYPEN) : Paint{};
  RECT target = dn;
  OffsetRect(&target, dst->ox, dst->oy);
  Region area = Region::Combine(Region::FromRect(target), dst->Clip(), RGN_AND);
  Surface& sf = *dst->surface;
  cairo_surface_flush(sf.cs);
  uint32_t* base = sf.Pixels();
  int stride = sf.Stride();
  for (const Band& band : area.Bands())
    for (int y = band.top; y < band.bottom; ++y) {
      uint32_t* row = base + static_cast<ptrdiff_t>(y) * stride;
      for (size_t i = 0; i < band.xs.size(); i += 2)
        for (int x = band.xs[i]; x < band.xs[i + 1]; ++x) {
          uint32_t s = sourceAt(x - target.left, y - target.top);
          uint32_t p = pattern.none ? 0 : pattern.At(x, y);
          if (rop == SRCCOPY) row[x] = s;
          else row[x] = Rop3(rop, p, s, row[x] & 0xFFFFFF);
        }
    }
  cairo_surface_mark_dirty(sf.cs);
  RECT box = area.Box();
  sf.Damage(box.left, box.top, box.right, box.bottom);
  return TRUE;
}

}  // namespace

}  // namespace gdi

using namespace gdi;

BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop) {
  DC* dc = ToDC(hdc);
  if (!dc || UsesSource(rop)) return FALSE;
  RECT d = ToDeviceRect(dc, x, y, x + width, y + height);
  int rop2 = Rop2Of(rop);
  Paint paint = UsesPattern(rop) ? BrushPaint(dc, dc->s.brush, rop2) : SolidPaint(dc, 0, rop2);
  if (paint.none) return TRUE;  // a NULL brush puts nothing
  FillDeviceRect(dc, d, paint);
  return TRUE;
}

BOOL StretchBlt(HDC hdc, int x, int y, int width, int height, HDC hdcSrc, int xSrc, int ySrc, int widthSrc,
                int heightSrc, DWORD rop) {
  DC* dst = ToDC(hdc);
  if (!dst) return FALSE;
  if (!UsesSource(rop)) return PatBlt(hdc, x, y, width, height, rop);
  DC* src = ToDC(hdcSrc);
  if (!src) return FALSE;
  POINT d0 = ToDevice(dst, x, y), d1 = ToDevice(dst, x + width, y + height);
  POINT s0 = ToDevice(src, xSrc, ySrc), s1 = ToDevice(src, xSrc + widthSrc, ySrc + heightSrc);
  return Blit(dst, RECT{d0.x, d0.y, d1.x, d1.y}, src, RECT{s0.x, s0.y, s1.x, s1.y}, rop);
}

// The source block is width x height in the source's logical units: when the two DCs
// map differently (a bitmap onto the printer), the block is stretched.
BOOL BitBlt(HDC hdc, int x, int y, int width, int height, HDC hdcSrc, int xSrc, int ySrc, DWORD rop) {
  return StretchBlt(hdc, x, y, width, height, hdcSrc, xSrc, ySrc, width, height, rop);
}

BOOL DrawIcon(HDC hdc, int x, int y, HICON handle) {
  DC* dc = ToDC(hdc);
  Icon* icon = LookupAs<Icon>(handle, Kind::Icon);
  if (!dc || !icon) return FALSE;
  if (dc->CannotDraw()) return TRUE;
  POINT p = ToDevice(dc, x, y);
  if (dc->surface->vector) {
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, icon->width, icon->height);
    cairo_surface_flush(img);
    auto* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(img));
    int stride = cairo_image_surface_get_stride(img) / 4;
    for (int iy = 0; iy < icon->height; ++iy)
      for (int ix = 0; ix < icon->width; ++ix) {
        size_t at = static_cast<size_t>(iy) * icon->width + ix;
        px[iy * stride + ix] = icon->mode[at] == 0 ? (0xFF000000u | icon->pixels[at]) : 0u;
      }
    cairo_surface_mark_dirty(img);
    cairo_t* cr = VectorContext(dc);
    cairo_set_source_surface(cr, img, p.x, p.y);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(img);
    return TRUE;
  }
  Surface& sf = *dc->surface;
  const Region& clip = dc->Clip();
  cairo_surface_flush(sf.cs);
  bool mono = sf.mono;
  for (int iy = 0; iy < icon->height; ++iy)
    for (int ix = 0; ix < icon->width; ++ix) {
      int sx = p.x + dc->ox + ix, sy = p.y + dc->oy + iy;
      size_t at = static_cast<size_t>(iy) * icon->width + ix;
      if (icon->mode[at] == 1 || !clip.Contains(sx, sy)) continue;
      uint32_t& px = sf.Pixels()[static_cast<ptrdiff_t>(sy) * sf.Stride() + sx];
      if (icon->mode[at] == 2) px = ~px & 0xFFFFFF;
      else px = mono ? MonoPixel(icon->pixels[at]) : icon->pixels[at];
    }
  cairo_surface_mark_dirty(sf.cs);
  sf.Damage(p.x + dc->ox, p.y + dc->oy, p.x + dc->ox + icon->width, p.y + dc->oy + icon->height);
  return TRUE;
}
