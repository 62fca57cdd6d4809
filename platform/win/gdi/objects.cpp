// Drawing objects: the handle table, surfaces, pens, brushes, bitmaps, icons, stock
// objects, and selecting, describing and deleting them.
#include "gdi/objects.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "gdi/dc.h"
#include "gdi/font.h"
#include "win/gdi_host.h"
#include "win/module.h"

namespace gdi {

namespace {
// Keeps the set of live drawing objects and gives out their addresses as handles. Creation
// registers an object, calls taking a handle look it up before using it, and deletion removes it
// from the set first. Bitmaps own a cairo surface with one 32-bit word per pixel, even when
// monochrome, and the bit transfer functions convert between that and packed rows. Selecting puts
// objects into a DC's state, which in turn blocks their deletion. The screen is one more such
// surface, whose changed area is gathered in a shared rectangle until the window system takes it.
std::unordered_set<const void*>& Live() {
  static std::unordered_set<const void*> live;
  return live;
}
}  // namespace

void RegisterObject(Object* obj) { Live().insert(obj); }
void Unregister(Object* obj) { Live().erase(obj); }
// The address is checked against the set before anything is read through it, so a deleted or
// foreign handle yields null. Handles are cast straight from the derived objects, so the Object
// part must lie at their start.
Object* Lookup(const void* handle) {
  if (!handle || !Live().count(handle)) return nullptr;
  return static_cast<Object*>(const_cast<void*>(handle));
}

// ---- Surfaces ----

Surface::~Surface() {
  if (cs) cairo_surface_destroy(cs);
}

// Direct access bypasses cairo: flush the surface before touching the pixels and mark it dirty
// after writing, as the callers here do.
uint32_t* Surface::Pixels() const {
  return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(cs));
}

// Counted in pixels, not bytes, so it can be added directly to the pointer from Pixels().
int Surface::Stride() const { return cairo_image_surface_get_stride(cs) / 4; }

namespace {
RECT g_damage{0, 0, 0, 0};
}

// Grows one bounding rectangle, so two distant changes also cover the area between them. Surfaces
// other than the screen are ignored, and the edges are clipped to the surface.
void Surface::Damage(int left, int top, int right, int bottom) {
  if (!screen) return;
  RECT r{std::max(left, 0), std::max(top, 0), std::min(right, width), std::min(bottom, height)};
  UnionRect(&g_damage, &g_damage, &r);
}

// Sizes below 1 are raised to 1. A mono surface has the same RGB24 storage as a colour one; the
// flag only changes how other code reads and packs it. The pixels start out black.
std::shared_ptr<Surface> MakeRasterSurface(int width, int height, bool mono) {
  auto s = std::make_shared<Surface>();
  s->width = std::max(width, 1);
  s->height = std::max(height, 1);
  s->mono = mono;
  s->cs = cairo_image_surface_create(CAIRO_FORMAT_RGB24, s->width, s->height);
  cairo_surface_flush(s->cs);
  std::memset(cairo_image_surface_get_data(s->cs), 0,
              static_cast<size_t>(cairo_image_surface_get_stride(s->cs)) * s->height);
  cairo_surface_mark_dirty(s->cs);
  return s;
}

// ---- The screen ----

namespace {
std::shared_ptr<Surface>& ScreenSlot() {
  static std::shared_ptr<Surface> screen;
  return screen;
}
}  // namespace

std::shared_ptr<Surface> Screen() {
  auto& s = ScreenSlot();
  if (!s) {
    int w = 1024, h = 768;
    if (const char* env = std::getenv("BRISLE_SCREEN")) {
      int ew = 0, eh = 0;
      // Both numbers must parse and lie between 64 and 8192, as in "800x600"; otherwise the 1024 x
      // 768 default stands. This runs only while no screen exists.
      if (std::sscanf(env, "%dx%d", &ew, &eh) == 2 && ew >= 64 && eh >= 64 && ew <= 8192 && eh <= 8192) {
        w = ew;
        h = eh;
      }
    }
    s = MakeRasterSurface(w, h, false);
    s->screen = true;
  }
  return s;
}

// ---- Stock objects ----

namespace {
Pen* MakeStockPen(UINT style, COLORREF c) {
  Pen* p = Register(new Pen);
  // The stock flag makes DeleteObject report success without freeing the object, which the static
  // tables keep pointing to.
  p->stock = true;
  p->log = LOGPEN{style, {1, 0}, c};
  return p;
}
Brush* MakeStockBrush(UINT style, COLORREF c) {
  Brush* b = Register(new Brush);
  b->stock = true;
  b->log = LOGBRUSH{style, c, 0};
  return b;
}
}  // namespace

Pen* StockPen(int index) {
  // The entries must stay in the order of the index constants, since the lookup subtracts
  // WHITE_PEN. All three are made on the first call, even one with an index out of range.
  static Pen* pens[3] = {MakeStockPen(PS_SOLID, RGB(255, 255, 255)), MakeStockPen(PS_SOLID, RGB(0, 0, 0)),
                         MakeStockPen(PS_NULL, RGB(0, 0, 0))};
  return (index >= WHITE_PEN && index <= NULL_PEN) ? pens[index - WHITE_PEN] : nullptr;
}

Brush* StockBrush(int index) {
  static Brush* brushes[6] = {
      MakeStockBrush(BS_SOLID, RGB(255, 255, 255)), MakeStockBrush(BS_SOLID, RGB(192, 192, 192)),
      MakeStockBrush(BS_SOLID, RGB(128, 128, 128)), MakeStockBrush(BS_SOLID, RGB(64, 64, 64)),
      MakeStockBrush(BS_SOLID, RGB(0, 0, 0)),       MakeStockBrush(BS_NULL, RGB(0, 0, 0))};
  return (index >= WHITE_BRUSH && index <= NULL_BRUSH) ? brushes[index] : nullptr;
}

Font* StockFont(int index) {
  static Font* fonts[7] = {};
  // The palette index lies in the middle of the font range but is no font, so it is refused and
  // its slot stays empty. The others are created one at a time on first request.
  if (index < OEM_FIXED_FONT || index > SYSTEM_FIXED_FONT || index == DEFAULT_PALETTE) return nullptr;
  Font*& f = fonts[index - OEM_FIXED_FONT];
  if (!f) {
    f = Register(new Font);
    f->stock = true;
    f->log = StockLogFont(index);
  }
  return f;
}

// A single 1 x 1 mono bitmap that memory DCs can share, which is why SelectObject exempts it from
// the rule of one DC per bitmap.
Bitmap* DefaultBitmap() {
  static Bitmap* bm = [] {
    Bitmap* b = Register(new Bitmap);
    b->stock = true;
    b->surface = MakeRasterSurface(1, 1, true);
    return b;
  }();
  return bm;
}

// ---- Selection queries ----

namespace {
// Saved states count as well, because restoring one would bring the object back into use after it
// had been deleted. Regions are not compared here.
bool SelectedAnywhere(const Object* obj) {
  for (DC* dc : AllDCs()) {
    auto uses = [obj](const State& s) {
      return s.pen == obj || s.brush == obj || s.font == obj || s.bitmap == obj;
    };
    if (uses(dc->s)) return true;
    for (const State& s : dc->saved)
      if (uses(s)) return true;
  }
  return false;
}

Bitmap* NewBitmap(int width, int height, bool mono) {
  // The size is checked before anything is allocated or registered, so a refused request leaves
  // nothing behind.
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return nullptr;
  Bitmap* b = Register(new Bitmap);
  b->surface = MakeRasterSurface(width, height, mono);
  return b;
}

int WidthBytes(int width, bool mono) {
  int bytes = mono ? (width + 7) / 8 : width * 3;
  // Rows are padded to an even number of bytes. A mono width of 17 needs 3 bytes and takes 4, and
  // a colour width of 3 needs 9 and takes 10.
  return (bytes + 1) & ~1;
}
}  // namespace

}  // namespace gdi

using namespace gdi;

// ======================================================================================

HGDIOBJ GetStockObject(int index) {
  Object* o = nullptr;
  // Indexes that are neither brush nor pen go to StockFont, which answers null for those it does
  // not know.
  if (index >= WHITE_BRUSH && index <= NULL_BRUSH) o = StockBrush(index);
  else if (index >= WHITE_PEN && index <= NULL_PEN) o = StockPen(index);
  else o = StockFont(index);
  return reinterpret_cast<HGDIOBJ>(o);
}

int GetObjectType(HGDIOBJ obj) {
  Object* o = Lookup(obj);
  if (!o) return 0;
  switch (o->kind) {
    case Kind::Pen: return OBJ_PEN;
    case Kind::Brush: return OBJ_BRUSH;
    case Kind::Font: return OBJ_FONT;
    case Kind::Bitmap: return OBJ_BITMAP;
    case Kind::Region: return OBJ_REGION;
    case Kind::DC: return static_cast<DC*>(o)->type == DCType::Memory ? OBJ_MEMDC : OBJ_DC;
    case Kind::Icon: return 0;
  }
  return 0;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ handle) {
  DC* dc = ToDC(hdc);
  Object* o = Lookup(handle);
  if (!dc || !o) return nullptr;
  State& s = dc->s;
  Object* old = nullptr;
  switch (o->kind) {
    case Kind::Pen: old = s.pen; s.pen = static_cast<Pen*>(o); break;
    case Kind::Brush: old = s.brush; s.brush = static_cast<Brush*>(o); break;
    case Kind::Font: old = s.font; s.font = static_cast<Font*>(o); break;
    case Kind::Bitmap: {
      if (dc->type != DCType::Memory) return nullptr;
      Bitmap* bm = static_cast<Bitmap*>(o);
      // A bitmap may be in one DC at a time. Choosing the one already selected here is allowed,
      // and needs its own test because SelectedAnywhere would find it in this very DC.
      if (bm != s.bitmap && bm != DefaultBitmap() && SelectedAnywhere(bm)) return nullptr;
      old = s.bitmap;
      s.bitmap = bm;
      // The DC draws on its surface pointer, so that must follow the bitmap. ClipChanged comes
      // after it, once the new surface is in place.
      dc->surface = bm->surface;
      dc->ClipChanged();
      break;
    }
    case Kind::Region: {
      // For a region the result is the region type cast to a handle, not the previous object, so
      // it must not be selected back.
      int type = SelectClipRgn(hdc, reinterpret_cast<HRGN>(handle));
      return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(type));
    }
    default: return nullptr;
  }
  return reinterpret_cast<HGDIOBJ>(old);
}

BOOL DeleteObject(HGDIOBJ handle) {
  Object* o = Lookup(handle);
  if (!o || o->kind == Kind::DC || o->kind == Kind::Icon) return FALSE;
  if (o->stock) return TRUE;
  // An object still in use is refused, so no DC is left with a dangling pointer. The caller has to
  // select something else first and then try again.
  if (SelectedAnywhere(o)) return FALSE;
  // The handle leaves the set before the memory is freed, so later lookups of it fail.
  Unregister(o);
  delete o;
  return TRUE;
}

int GetObject(HGDIOBJ handle, int size, void* buf) {
  Object* o = Lookup(handle);
  if (!o) return 0;
  // A null buffer asks for the size needed. Otherwise at most size bytes are copied, so a short
  // buffer receives the front part of the structure and the count tells how much.
  auto copy = [&](const void* src, int n) {
    if (!buf) return n;
    n = std::min(n, size);
    if (n <= 0) return 0;
    std::memcpy(buf, src, static_cast<size_t>(n));
    return n;
  };
  switch (o->kind) {
    case Kind::Pen: return copy(&static_cast<Pen*>(o)->log, sizeof(LOGPEN));
    case Kind::Brush: return copy(&static_cast<Brush*>(o)->log, sizeof(LOGBRUSH));
    case Kind::Font: return copy(&static_cast<Font*>(o)->log, sizeof(LOGFONT));
    case Kind::Bitmap: {
      const Surface& sf = *static_cast<Bitmap*>(o)->surface;
      // Describes the packed layout used by GetBitmapBits, with 1 or 24 bits per pixel, not the
      // 32-bit storage behind it. The bits pointer is null.
      BITMAP bm{0, sf.width, sf.height, WidthBytes(sf.width, sf.mono), 1,
                static_cast<BYTE>(sf.mono ? 1 : 24), nullptr};
      return copy(&bm, sizeof(BITMAP));
    }
    default: return 0;
  }
}

BOOL UnrealizeObject(HGDIOBJ handle) { return Lookup(handle) != nullptr; }

HPEN CreatePen(int style, int width, COLORREF color) {
  // An unknown style becomes solid instead of failing, and a negative width becomes 0. The mask
  // keeps the three colour bytes and drops the top one.
  if (style < PS_SOLID || style > PS_INSIDEFRAME) style = PS_SOLID;
  Pen* p = Register(new Pen);
  p->log = LOGPEN{static_cast<UINT>(style), {std::max(width, 0), 0}, color & 0xFFFFFF};
  return reinterpret_cast<HPEN>(p);
}

HPEN CreatePenIndirect(const LOGPEN* pen) {
  if (!pen) return nullptr;
  return CreatePen(static_cast<int>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor);
}

HBRUSH CreateSolidBrush(COLORREF color) {
  Brush* b = Register(new Brush);
  b->log = LOGBRUSH{BS_SOLID, color & 0xFFFFFF, 0};
  return reinterpret_cast<HBRUSH>(b);
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return nullptr;
  Brush* b = Register(new Brush);
  b->log = LOGBRUSH{BS_HATCHED, color & 0xFFFFFF, hatch};
  return reinterpret_cast<HBRUSH>(b);
}

// Copies an 8 x 8 tile, so the brush keeps its look when the bitmap is later changed or deleted.
// Smaller bitmaps repeat: with width 3 the columns read 0 1 2 0 1 2 0 1. Larger ones give only
// their top left corner.
HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  Bitmap* bm = LookupAs<Bitmap>(bitmap, Kind::Bitmap);
  if (!bm) return nullptr;
  Brush* b = Register(new Brush);
  b->log = LOGBRUSH{BS_PATTERN, 0, reinterpret_cast<intptr_t>(bitmap)};
  const Surface& sf = *bm->surface;
  cairo_surface_flush(sf.cs);
  b->monoPattern = sf.mono;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      uint32_t px = sf.Pixels()[(y % sf.height) * sf.Stride() + (x % sf.width)] & 0xFFFFFF;
      b->pattern[y * 8 + x] = sf.mono ? (px ? 1u : 0u) : px;
    }
  return reinterpret_cast<HBRUSH>(b);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
  if (!lb) return nullptr;
  switch (lb->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(lb->lbColor);
    case BS_HATCHED: return CreateHatchBrush(static_cast<int>(lb->lbHatch), lb->lbColor);
    case BS_PATTERN: return CreatePatternBrush(reinterpret_cast<HBITMAP>(lb->lbHatch));
    case BS_NULL: {
      Brush* b = Register(new Brush);
      b->log = LOGBRUSH{BS_NULL, 0, 0};
      return reinterpret_cast<HBRUSH>(b);
    }
  }
  return nullptr;
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  // Depth is planes times bits per pixel, and 0 or 1 means mono. For depths other than 1, 24 and
  // 32 the bits are not read and the bitmap stays black.
  bool mono = planes * bitsPerPixel <= 1;
  Bitmap* b = NewBitmap(width, height, mono);
  if (!b) return nullptr;
  HBITMAP h = reinterpret_cast<HBITMAP>(b);
  if (bits && (mono || bitsPerPixel == 24 || bitsPerPixel == 32)) {
    if (bitsPerPixel == 32) {
      // Rows of 4-byte pixels: re-pack into the 24-bit layout SetBitmapBits takes.
      int wb = WidthBytes(width, false);
      std::vector<uint8_t> packed(static_cast<size_t>(wb) * height, 0);
      const uint8_t* src = static_cast<const uint8_t*>(bits);
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
          std::memcpy(&packed[y * wb + x * 3], src + (static_cast<size_t>(y) * width + x) * 4, 3);
      SetBitmapBits(h, static_cast<DWORD>(packed.size()), packed.data());
    } else {
      SetBitmapBits(h, static_cast<DWORD>(WidthBytes(width, mono) * height), bits);
    }
  }
  return h;
}

HBITMAP CreateBitmapIndirect(const BITMAP* bm) {
  if (!bm) return nullptr;
  return CreateBitmap(bm->bmWidth, bm->bmHeight, bm->bmPlanes, bm->bmBitsPixel, bm->bmBits);
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
  DC* dc = ToDC(hdc);
  // Like the DC's current bitmap for a memory DC; the printer is a monochrome device.
  bool mono = dc && ((dc->type == DCType::Memory && dc->surface && dc->surface->mono) || dc->type == DCType::Printer);
  // An empty size yields a 1 x 1 mono bitmap instead of a failure, whatever the DC. Negative sizes
  // still fail in NewBitmap.
  if (width == 0 || height == 0) return reinterpret_cast<HBITMAP>(NewBitmap(1, 1, true));
  return reinterpret_cast<HBITMAP>(NewBitmap(width, height, mono));
}

HBITMAP CreateDiscardableBitmap(HDC hdc, int width, int height) {
  return CreateCompatibleBitmap(hdc, width, height);
}

LONG GetBitmapBits(HBITMAP bitmap, LONG count, void* bits) {
  Bitmap* bm = LookupAs<Bitmap>(bitmap, Kind::Bitmap);
  if (!bm || !bits || count <= 0) return 0;
  Surface& sf = *bm->surface;
  cairo_surface_flush(sf.cs);
  int wb = WidthBytes(sf.width, sf.mono);
  auto* out = static_cast<uint8_t*>(bits);
  LONG n = std::min<LONG>(count, static_cast<LONG>(wb) * sf.height);
  // Clearing first gives the padding bytes at the end of a row a defined value, since the loop
  // skips them for colour bitmaps.
  std::memset(out, 0, static_cast<size_t>(n));
  for (LONG i = 0; i < n; ++i) {
    // Works byte by byte, so a count may end in the middle of a row or pixel. In a colour bitmap
    // of width 3 a row has 10 bytes: byte 4 is the green of pixel 1, and byte 9 is padding because
    // 9 / 3 is not below 3.
    int y = static_cast<int>(i / wb), col = static_cast<int>(i % wb);
    const uint32_t* row = sf.Pixels() + static_cast<ptrdiff_t>(y) * sf.Stride();
    if (sf.mono) {
      uint8_t byte = 0;
      for (int bit = 0; bit < 8; ++bit) {
        int x = col * 8 + bit;
        // The leftmost pixel goes into the highest bit, and any colour but black counts as 1.
        if (x < sf.width && (row[x] & 0xFFFFFF)) byte |= static_cast<uint8_t>(0x80 >> bit);
      }
      out[i] = byte;
    } else if (col / 3 < sf.width) {
      uint32_t px = row[col / 3];
      out[i] = static_cast<uint8_t>(px >> (8 * (col % 3)));  // B, G, R
    }
  }
  return n;
}

LONG SetBitmapBits(HBITMAP bitmap, DWORD count, const void* bits) {
  Bitmap* bm = LookupAs<Bitmap>(bitmap, Kind::Bitmap);
  if (!bm || !bits) return 0;
  Surface& sf = *bm->surface;
  cairo_surface_flush(sf.cs);
  int wb = WidthBytes(sf.width, sf.mono);
  LONG n = std::min<LONG>(static_cast<LONG>(count), static_cast<LONG>(wb) * sf.height);
  const auto* in = static_cast<const uint8_t*>(bits);
  for (LONG i = 0; i < n; ++i) {
    int y = static_cast<int>(i / wb), col = static_cast<int>(i % wb);
    uint32_t* row = sf.Pixels() + static_cast<ptrdiff_t>(y) * sf.Stride();
    if (sf.mono) {
      for (int bit = 0; bit < 8; ++bit) {
        int x = col * 8 + bit;
        if (x < sf.width) row[x] = (in[i] & (0x80 >> bit)) ? 0xFFFFFFu : 0u;
      }
    } else if (col / 3 < sf.width) {
      int shift = 8 * (col % 3);
      uint32_t& px = row[col / 3];
      // Replaces one colour byte and keeps the other two, so a short count leaves the remaining
      // pixels as they were. Writing 0xAA at shift 8 turns 0x112233 into 0x11AA33.
      px = (px & ~(0xFFu << shift) & 0xFFFFFF) | (static_cast<uint32_t>(in[i]) << shift);
    }
  }
  cairo_surface_mark_dirty(sf.cs);
  return n;
}

namespace {
// Pixels of a compiled-in picture; answers FALSE when a row is short or a key unknown.
bool DecodePicture(int width, int height, const char* key, const COLORREF* palette,
                   const char* const* rows, std::vector<uint32_t>& pixels, std::vector<uint8_t>& mode,
                   bool icon) {
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096 || !rows || !key) return false;
  pixels.assign(static_cast<size_t>(width) * height, 0);
  mode.assign(pixels.size(), 0);
  for (int y = 0; y < height; ++y) {
    const char* row = rows[y];
    if (!row || static_cast<int>(std::strlen(row)) < width) return false;
    for (int x = 0; x < width; ++x) {
      char c = row[x];
      size_t at = static_cast<size_t>(y) * width + x;
      // In icons a space and a tilde are not looked up in the key. They set a mode of 1 or 2 and
      // leave the pixel at 0, while ordinary pixels keep mode 0.
      if (icon && c == ' ') { mode[at] = 1; continue; }
      if (icon && c == '~') { mode[at] = 2; continue; }
      // The position in the key is the palette index, so with the key ".#" a '#' takes palette[1].
      // The strchr function also matches the terminator, which would index past the last colour,
      // hence the separate test for it.
      const char* k = std::strchr(key, c);
      if (!k || c == '\0') return false;
      pixels[at] = ToPixel(palette[k - key]);
    }
  }
  return true;
}
}  // namespace

HBITMAP LoadBitmap(HINSTANCE instance, LPCSTR name) {
  HRSRC res = FindResource(instance, name, RT_BITMAP);
  if (!res) return nullptr;
  auto* pic = static_cast<const WinBitmapResource*>(LockResource(LoadResource(instance, res)));
  if (!pic) return nullptr;
  std::vector<uint32_t> pixels;
  std::vector<uint8_t> mode;
  if (!DecodePicture(pic->width, pic->height, pic->key, pic->palette, pic->rows, pixels, mode, false))
    return nullptr;
  // A picture made only of black and white becomes a mono bitmap; a single other colour makes it a
  // colour one.
  bool mono = std::all_of(pixels.begin(), pixels.end(), [](uint32_t p) { return p == 0 || p == 0xFFFFFF; });
  Bitmap* b = NewBitmap(pic->width, pic->height, mono);
  if (!b) return nullptr;
  Surface& sf = *b->surface;
  cairo_surface_flush(sf.cs);
  for (int y = 0; y < pic->height; ++y)
    std::memcpy(sf.Pixels() + static_cast<ptrdiff_t>(y) * sf.Stride(), &pixels[static_cast<size_t>(y) * pic->width],
                static_cast<size_t>(pic->width) * 4);
  cairo_surface_mark_dirty(sf.cs);
  return reinterpret_cast<HBITMAP>(b);
}

HICON GdiCreateIcon(const WinIconResource* res) {
  if (!res) return nullptr;
  auto* icon = new Icon;
  // The icon is registered only after decoding succeeds, so on failure a plain delete is enough.
  if (!DecodePicture(res->width, res->height, res->key, res->palette, res->rows, icon->pixels, icon->mode, true)) {
    delete icon;
    return nullptr;
  }
  icon->width = res->width;
  icon->height = res->height;
  return reinterpret_cast<HICON>(Register(icon));
}

// Needs no check for being selected, since SelectObject does not accept icons. DeleteObject
// refuses them, so they are freed here.
BOOL GdiDestroyIcon(HICON handle) {
  Icon* icon = LookupAs<Icon>(handle, Kind::Icon);
  if (!icon) return FALSE;
  Unregister(icon);
  delete icon;
  return TRUE;
}

BOOL GdiIconSize(HICON handle, SIZE* size) {
  Icon* icon = LookupAs<Icon>(handle, Kind::Icon);
  if (!icon || !size) return FALSE;
  *size = SIZE{icon->width, icon->height};
  return TRUE;
}

// ---- The screen, for the window system ----

int GdiScreenWidth() { return Screen()->width; }
// Asking for a size creates the screen if there is none yet.
int GdiScreenHeight() { return Screen()->height; }

void GdiResetScreen(int width, int height) {
  // Works on the slot directly, so the new screen replaces the old one without the environment
  // being read. Holders of the old shared pointer keep the old surface.
  auto& s = ScreenSlot();
  s = MakeRasterSurface(width, height, false);
  s->screen = true;
  // Collected damage refers to the old surface and its size, so it is dropped.
  g_damage = RECT{0, 0, 0, 0};
}

// The pointer stays valid after the local reference ends because the slot holds the surface, but
// only until GdiResetScreen replaces it. The stride is in pixels.
const uint32_t* GdiScreenPixels(int* stride) {
  auto s = Screen();
  cairo_surface_flush(s->cs);
  if (stride) *stride = s->Stride();
  return s->Pixels();
}

// Reading also resets, so each change is reported once. A null pointer still discards the
// collected area, and the result tells whether there was any.
BOOL GdiTakeScreenDamage(LPRECT damage) {
  RECT d = g_damage;
  g_damage = RECT{0, 0, 0, 0};
  if (damage) *damage = d;
  return !IsRectEmpty(&d);
}
