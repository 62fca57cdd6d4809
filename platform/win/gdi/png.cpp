// Snapshots: the screen, a part of it, or a bitmap written to a PNG file.
#include <cairo.h>

#include <algorithm>
#include <cstring>

#include "gdi/objects.h"
#include "win/gdi_host.h"

namespace gdi {
namespace {

// Copies part of a raster surface into a temporary cairo image and writes that image as a PNG.
// Both entry points below end here, one with the screen and one with the bitmap behind a handle.
// The rectangle is first cut to the surface; an empty rest, a null path or a failed write gives
// FALSE.
BOOL WriteRect(Surface& sf, const RECT& r, const char* path) {
  RECT full{0, 0, sf.width, sf.height}, part;
  if (!path || !IntersectRect(&part, &r, &full)) return FALSE;
  int w = part.right - part.left, h = part.bottom - part.top;
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  // Cairo must finish pending drawing before its pixels are read directly.
  cairo_surface_flush(sf.cs);
  cairo_surface_flush(out);
  auto* dst = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(out));
  // Cairo gives the stride in bytes, while the row arithmetic below counts pixels of 4 bytes.
  int dstStride = cairo_image_surface_get_stride(out) / 4;
  for (int y = 0; y < h; ++y)
    std::memcpy(dst + static_cast<ptrdiff_t>(y) * dstStride,
                sf.Pixels() + static_cast<ptrdiff_t>(part.top + y) * sf.Stride() + part.left,
                static_cast<size_t>(w) * 4);
  cairo_surface_mark_dirty(out);
  cairo_status_t status = cairo_surface_write_to_png(out, path);
  cairo_surface_destroy(out);
  return status == CAIRO_STATUS_SUCCESS;
}

}  // namespace
}  // namespace gdi

using namespace gdi;

BOOL GdiWriteScreenPng(const char* path, LPCRECT r) {
  auto screen = Screen();
  RECT all{0, 0, screen->width, screen->height};
  return WriteRect(*screen, r ? *r : all, path);
}

BOOL GdiWriteBitmapPng(HBITMAP bitmap, const char* path) {
  Bitmap* bm = LookupAs<Bitmap>(bitmap, Kind::Bitmap);
  if (!bm) return FALSE;
  return WriteRect(*bm->surface, RECT{0, 0, bm->surface->width, bm->surface->height}, path);
}
