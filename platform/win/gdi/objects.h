// The graphics layer's own objects behind the handles.
//
// Every handle (HPEN, HBRUSH, HFONT, HBITMAP, HRGN, HDC, HICON) points at one of the
// structures below, all derived from Object. Live objects are kept in one table, so a
// stale or foreign handle is recognised and refused instead of being followed.
//
// Pixels: every raster surface (the screen, each bitmap) is a cairo RGB24 image, one
// 0x00RRGGBB word per pixel. A monochrome bitmap uses the same layout holding only
// black (0x000000) and white (0xFFFFFF). The printer's surface is a PDF (vector).
#pragma once

#include <cairo.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gdi/region.h"
#include "win/gdi.h"

namespace gdi {

enum class Kind { Pen, Brush, Font, Bitmap, Region, DC, Icon };

struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  Kind kind;
  bool stock = false;  // never deleted
};

// Registers a new object as live and answers it; Unregister forgets it.
void Unregister(Object* obj);
// The live object behind a handle, of kind k, or nullptr.
Object* Lookup(const void* handle);
template <class T>
T* LookupAs(const void* handle, Kind k) {
  Object* o = Lookup(handle);
  return (o && o->kind == k) ? static_cast<T*>(o) : nullptr;
}
void RegisterObject(Object* obj);
template <class T>
T* Register(T* obj) {
  RegisterObject(obj);
  return obj;
}

// A pixel surface (raster) or a page sequence (vector).
struct Surface {
  ~Surface();
  cairo_surface_t* cs = nullptr;
  int width = 0;
  int height = 0;
  bool mono = false;    // only black and white pixels
  bool vector = false;  // the printer's PDF: no pixels to read
  bool screen = false;  // damage is tracked
  uint32_t* Pixels() const;
  int Stride() const;  // in pixels
  void Damage(int left, int top, int right, int bottom);
};
// A raster surface of width x height, black.
std::shared_ptr<Surface> MakeRasterSurface(int width, int height, bool mono);

struct Pen : Object {
  Pen() : Object(Kind::Pen) {}
  LOGPEN log{};
};

struct Brush : Object {
  Brush() : Object(Kind::Brush) {}
  LOGBRUSH log{};
  // For BS_PATTERN: 8 x 8 pixels (0x00RRGGBB); for a monochrome pattern, 0 and 1 per
  // pixel to be replaced by the DC's text and background colours.
  uint32_t pattern[64] = {};
  bool monoPattern = false;
};

struct Bitmap : Object {
  Bitmap() : Object(Kind::Bitmap) {}
  std::shared_ptr<Surface> surface;
};

struct RegionObject : Object {
  RegionObject() : Object(Kind::Region) {}
  Region rgn;
};

struct RealFont;

struct Font : Object {
  Font() : Object(Kind::Font) {}
  LOGFONT log{};
  // The last realisation, reused while the device size stays the same (text is
  // measured character by character in places, so this is asked often).
  const RealFont* real = nullptr;
  int realHeight = 0;
  int realWidth = 0;
  int realDpi = 0;
};

struct Icon : Object {
  Icon() : Object(Kind::Icon) {}
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB
  std::vector<uint8_t> mode;     // 0 paint, 1 transparent, 2 invert
};

// The screen's surface (made at first use).
std::shared_ptr<Surface> Screen();

// Pixel of a COLORREF and back.
inline uint32_t ToPixel(COLORREF c) {
  return (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) |
         GetBValue(c);
}
inline COLORREF ToColor(uint32_t px) {
  return RGB((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF);
}
// Black or white, whichever is nearer by brightness.
inline uint32_t MonoPixel(uint32_t px) {
  int r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
  return (r * 30 + g * 59 + b * 11) >= 128 * 100 ? 0xFFFFFFu : 0u;
}

}  // namespace gdi
