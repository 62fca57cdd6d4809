// Device contexts: creation, saved states, device capabilities, mapping modes, clipping
// and the simple attributes.
#include "gdi/dc.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "win/gdi_host.h"

namespace gdi {

namespace {
// Holds every living DC without owning it: NewDC adds, the destructor removes, and DeleteDC frees.
// As a local static, the list is built on first use.
std::vector<DC*>& DCList() {
  static std::vector<DC*> list;
  return list;
}

// The printer's page: A4 at 300 pixels per inch.
constexpr int kPageWidth = 2480;
// 297 mm / 25.4 * 300 is 3507.9, rounded to 3508; the width of 210 mm gives 2480 in the same way.
constexpr int kPageHeight = 3508;

// A null name counts as no match, so callers may pass their arguments unchecked.
bool IsDisplayName(LPCSTR name) { return name && strcasecmp(name, "DISPLAY") == 0; }
}  // namespace

// Creating or deleting a DC changes this list, so neither may happen while a caller is iterating
// over it.
const std::vector<DC*>& AllDCs() { return DCList(); }

// The DC takes itself out, so AllDCs does not keep a pointer to freed memory.
DC::~DC() {
  auto& list = DCList();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// The resolution is tested as well as the type, because a memory DC made from a printer DC
// inherits its dpi and should measure like the page.
int DC::Width() const {
  if (type == DCType::Printer || dpi == GDI_PRINTER_DPI) return kPageWidth;
  return GdiScreenWidth();
}

int DC::Height() const {
  if (type == DCType::Printer || dpi == GDI_PRINTER_DPI) return kPageHeight;
  return GdiScreenHeight();
}

// The surface decides when there is one; a printer without a surface still counts as monochrome.
bool DC::Mono() const {
  if (surface) return surface->mono;
  return type == DCType::Printer;
}

// Drawing calls such as BitBlt treat this as success with nothing drawn. A printer DC can draw
// only while its job has a page open.
bool DC::CannotDraw() const {
  if (infoOnly || !surface) return true;
  return type == DCType::Printer && (!job || !job->pageOpen);
}

// Answers the clip in surface coordinates and caches it, so a change to the surface, origin,
// visible region or clip must be followed by ClipChanged. The returned reference is to the cache
// itself and changes with the next recalculation.
const Region& DC::Clip() {
  if (clipValid_) return clip_;
  clipValid_ = true;
  if (!surface) {
    clip_ = Region();
    return clip_;
  }
  // vis and s.clip are kept relative to the DC's origin, so the surface is moved there first and
  // the result moved back. With ox 100 and a surface 640 wide, the range is -100 to 540, then 0 to
  // 640 again.
  Region r = Region::FromRect(-ox, -oy, surface->width - ox, surface->height - oy);
  if (hasVis) r = Region::Combine(r, vis, RGN_AND);
  if (s.hasClip) r = Region::Combine(r, s.clip, RGN_AND);
  r.Offset(ox, oy);
  clip_ = std::move(r);
  return clip_;
}

DC* ToDC(HDC hdc) { return LookupAs<DC>(hdc, Kind::DC); }

// Registers the DC and gives it the stock objects. The surface is left to the caller, and until
// one is set CannotDraw is true.
DC* NewDC(DCType type) {
  DC* dc = Register(new DC);
  dc->type = type;
  dc->s.pen = StockPen(BLACK_PEN);
  dc->s.brush = StockBrush(WHITE_BRUSH);
  dc->s.font = StockFont(SYSTEM_FONT);
  if (type == DCType::Printer) dc->dpi = GDI_PRINTER_DPI;
  DCList().push_back(dc);
  return dc;
}

// The result is relative to the DC's origin; callers that touch the surface or Clip still have to
// add ox and oy. In MM_LOMETRIC at 300 dpi the extents are 254 and 300, so x 127 becomes 150,
// while y 127 becomes -150 because the vertical viewport extent is negative.
POINT ToDevice(const DC* dc, int x, int y) {
  const State& s = dc->s;
  if (s.mapMode == MM_TEXT) return POINT{x - s.winOrg.x + s.vpOrg.x, y - s.winOrg.y + s.vpOrg.y};
  return POINT{MulDiv(x - s.winOrg.x, s.vpExt.cx, s.winExt.cx) + s.vpOrg.x,
               MulDiv(y - s.winOrg.y, s.vpExt.cy, s.winExt.cy) + s.vpOrg.y};
}

// Inverse of ToDevice, but both round, so a round trip may lose detail: in MM_TWIPS at 300 dpi, 1
// becomes 0 and comes back as 0.
POINT ToLogical(const DC* dc, int x, int y) {
  const State& s = dc->s;
  if (s.mapMode == MM_TEXT) return POINT{x - s.vpOrg.x + s.winOrg.x, y - s.vpOrg.y + s.winOrg.y};
  return POINT{MulDiv(x - s.vpOrg.x, s.winExt.cx, s.vpExt.cx) + s.winOrg.x,
               MulDiv(y - s.vpOrg.y, s.winExt.cy, s.vpExt.cy) + s.winOrg.y};
}

// Sorts the corners, since a negative extent swaps top and bottom and Region and the fill code get
// an ordered rectangle this way.
RECT ToDeviceRect(const DC* dc, int left, int top, int right, int bottom) {
  POINT a = ToDevice(dc, left, top), b = ToDevice(dc, right, bottom);
  return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// Origins play no part in a length, and the sign is dropped because extents may be negative. In
// MM_TWIPS at 300 dpi, 72 becomes 72 * 300 / 1440 = 15.
int LengthToDeviceX(const DC* dc, int length) {
  return std::abs(MulDiv(length, dc->s.vpExt.cx, dc->s.winExt.cx));
}
int LengthToDeviceY(const DC* dc, int length) {
  return std::abs(MulDiv(length, dc->s.vpExt.cy, dc->s.winExt.cy));
}
int LengthToLogicalX(const DC* dc, int length) {
  return std::abs(MulDiv(length, dc->s.winExt.cx, dc->s.vpExt.cx));
}
int LengthToLogicalY(const DC* dc, int length) {
  return std::abs(MulDiv(length, dc->s.winExt.cy, dc->s.vpExt.cy));
}

namespace {
// Keeps one logical unit equally long along x and y (MM_ISOTROPIC), shrinking the
// viewport extent of the longer axis.
void FixIsotropic(State& s) {
  if (s.mapMode != MM_ISOTROPIC) return;
  // Device pixels per logical unit on each axis. With window extents 100 x 100 and viewport
  // extents 400 x 200 these are 4 and 2, so the horizontal viewport extent shrinks to 400 * 2 / 4
  // = 200.
  double xdim = std::fabs(static_cast<double>(s.vpExt.cx) / s.winExt.cx);
  double ydim = std::fabs(static_cast<double>(s.vpExt.cy) / s.winExt.cy);
  if (xdim > ydim) {
    int sign = s.vpExt.cx >= 0 ? 1 : -1;
    s.vpExt.cx = static_cast<int>(std::floor(s.vpExt.cx * ydim / xdim + 0.5));
    // ToLogical divides by this extent, so one that rounds to 0 is kept at 1 with its old sign.
    if (s.vpExt.cx == 0) s.vpExt.cx = sign;
  } else if (ydim > xdim) {
    int sign = s.vpExt.cy >= 0 ? 1 : -1;
    s.vpExt.cy = static_cast<int>(std::floor(s.vpExt.cy * xdim / ydim + 0.5));
    if (s.vpExt.cy == 0) s.vpExt.cy = sign;
  }
}

// x goes into the low 16 bits and y into the high 16, so larger values are cut: (-1, 2) packs to
// 0x0002FFFF.
DWORD Pack(POINT p) { return static_cast<DWORD>(MAKELONG(p.x, p.y)); }
DWORD Pack(SIZE s) { return static_cast<DWORD>(MAKELONG(s.cx, s.cy)); }
}  // namespace

}  // namespace gdi

using namespace gdi;

// ======================================================================================
// Creation and state

HDC CreateDC(LPCSTR driver, LPCSTR device, LPCSTR, const void*) {
  // "DISPLAY" in either place, or no names at all, means the screen; any other name means the
  // printer.
  if (IsDisplayName(driver) || IsDisplayName(device) || (!driver && !device)) {
    DC* dc = NewDC(DCType::Display);
    dc->surface = Screen();
    return reinterpret_cast<HDC>(dc);
  }
  // The printer DC starts without a surface, so nothing can be drawn on it yet.
  return reinterpret_cast<HDC>(NewDC(DCType::Printer));
}

// An information context is a full DC that answers queries, but infoOnly makes CannotDraw true for
// it.
HDC CreateIC(LPCSTR driver, LPCSTR device, LPCSTR output, const void* init) {
  HDC hdc = CreateDC(driver, device, output, init);
  if (DC* dc = ToDC(hdc)) dc->infoOnly = true;
  return hdc;
}

HDC CreateCompatibleDC(HDC hdc) {
  // A null handle is allowed and keeps the default resolution, whereas a bad handle fails.
  DC* ref = hdc ? ToDC(hdc) : nullptr;
  if (hdc && !ref) return nullptr;
  DC* dc = NewDC(DCType::Memory);
  if (ref) dc->dpi = ref->dpi;
  // A memory DC draws on its selected bitmap, so bitmap and surface have to be set together.
  dc->s.bitmap = DefaultBitmap();
  dc->surface = dc->s.bitmap->surface;
  return reinterpret_cast<HDC>(dc);
}

BOOL DeleteDC(HDC hdc) {
  DC* dc = ToDC(hdc);
  if (!dc) return FALSE;
  // AbortDoc takes the handle, so it must run while the DC is still registered.
  if (dc->job) AbortDoc(hdc);
  Unregister(dc);
  delete dc;
  return TRUE;
}

// The number returned is the new depth, which RestoreDC accepts as a positive argument; 0 means
// failure.
int SaveDC(HDC hdc) {
  DC* dc = ToDC(hdc);
  if (!dc) return 0;
  dc->saved.push_back(dc->s);
  return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int saved) {
  DC* dc = ToDC(hdc);
  if (!dc || saved == 0) return FALSE;
  int depth = static_cast<int>(dc->saved.size());
  // Negative numbers count back from the newest state: at depth 3, -1 means 3 and -2 means 2.
  // Positive numbers name the level itself.
  int target = saved < 0 ? depth + saved + 1 : saved;
  if (target < 1 || target > depth) return FALSE;
  dc->s = dc->saved[static_cast<size_t>(target - 1)];
  // The restored state and all newer ones are dropped: going to 2 from depth 3 leaves one saved
  // state.
  dc->saved.resize(static_cast<size_t>(target - 1));
  // The state carries the bitmap but not the surface, so the surface must follow the bitmap that
  // just came back.
  if (dc->type == DCType::Memory) dc->surface = dc->s.bitmap->surface;
  dc->ClipChanged();
  return TRUE;
}

int GetDeviceCaps(HDC hdc, int index) {
  DC* dc = ToDC(hdc);
  if (!dc) return 0;
  // Judged by resolution, so a memory DC compatible with the printer gives printer answers too.
  bool printer = dc->dpi == GDI_PRINTER_DPI;
  int w = dc->Width(), h = dc->Height();
  switch (index) {
    case DRIVERVERSION: return 0x030A;
    case TECHNOLOGY: return printer ? DT_RASPRINTER : DT_RASDISPLAY;
    // Pixels to millimetres with 25.4 mm per inch, scaled by ten to stay in integers: 2480 * 254 /
    // 3000 gives 210.
    case HORZSIZE: return MulDiv(w, 254, dc->dpi * 10);
    case VERTSIZE: return MulDiv(h, 254, dc->dpi * 10);
    case HORZRES: case PHYSICALWIDTH: return w;
    case VERTRES: case PHYSICALHEIGHT: return h;
    case PHYSICALOFFSETX: case PHYSICALOFFSETY: return 0;
    // The screen holds 24-bit colour; a 16-bit NUMCOLORS answer must stay positive
    // and above the two of a monochrome device. The printer is a monochrome laser.
    case BITSPIXEL: return printer ? 1 : 24;
    case PLANES: return 1;
    case NUMCOLORS: return printer ? 2 : 256;
    case COLORRES: return printer ? 1 : 24;
    case NUMBRUSHES: case NUMPENS: return -1;
    case NUMMARKERS: case NUMFONTS: case PDEVICESIZE: case SIZEPALETTE: case NUMRESERVED: return 0;
    case CURVECAPS: case LINECAPS: case POLYGONALCAPS: return 0xFF;
    case TEXTCAPS: return 0;
    case CLIPCAPS: return 1;
    case RASTERCAPS: return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT;
    case ASPECTX: case ASPECTY: return printer ? 300 : 36;
    // The diagonal of the two aspects above: 300 * 1.414 is about 424, and 36 * 1.414 about 51.
    case ASPECTXY: return printer ? 424 : 51;
    case LOGPIXELSX: case LOGPIXELSY: return dc->dpi;
  }
  // An index not listed is answered with 0, the same as a bad DC.
  return 0;
}

// ---- Host side: DCs on the screen ----

HDC GdiCreateScreenDC(int originX, int originY, HRGN visible) {
  DC* dc = NewDC(DCType::Display);
  dc->surface = Screen();
  GdiSetScreenDCOrigin(reinterpret_cast<HDC>(dc), originX, originY, visible);
  return reinterpret_cast<HDC>(dc);
}

// Moves an existing screen DC to another origin and visible region. The surface is fetched again
// each time, and DCs of other types are left alone.
void GdiSetScreenDCOrigin(HDC hdc, int originX, int originY, HRGN visible) {
  DC* dc = ToDC(hdc);
  if (!dc || dc->type != DCType::Display) return;
  dc->surface = Screen();
  dc->ox = originX;
  dc->oy = originY;
  RegionObject* v = LookupAs<RegionObject>(visible, Kind::Region);
  // Without a valid region the DC is limited only by the surface and its own clip.
  dc->hasVis = v != nullptr;
  dc->vis = v ? v->rgn : Region();
  // The region arrives in screen coordinates, while Clip expects it relative to the DC's origin.
  dc->vis.Offset(-originX, -originY);
  dc->ClipChanged();
}

BOOL GdiReleaseDC(HDC hdc) { return DeleteDC(hdc); }

void GdiSetDCOwner(HDC hdc, HWND owner) {
  if (DC* dc = ToDC(hdc)) dc->owner = owner;
}

HWND GdiDCOwner(HDC hdc) {
  DC* dc = ToDC(hdc);
  return dc ? dc->owner : nullptr;
}

DWORD GetDCOrg(HDC hdc) {
  DC* dc = ToDC(hdc);
  return dc ? static_cast<DWORD>(MAKELONG(dc->ox, dc->oy)) : 0;
}

// Multiplies in 64 bits and rounds halves away from zero: 5 * 1 / 2 gives 3 and -5 * 1 / 2 gives
// -3. Division by zero and results outside 32 bits give -1, which a caller cannot tell from a true
// -1.
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  int64_t p = static_cast<int64_t>(a) * b;
  bool negative = (p < 0) != (c < 0);
  int64_t ap = p < 0 ? -p : p;
  int64_t ac = c < 0 ? -static_cast<int64_t>(c) : c;
  // Adding half the divisor rounds correctly only for positive numbers, so the sign was taken off
  // before and is put back after.
  int64_t q = (ap + ac / 2) / ac;
  if (negative) q = -q;
  if (q > INT32_MAX || q < INT32_MIN) return -1;
  return static_cast<int>(q);
}

// ---- Mapping ----

int SetMapMode(HDC hdc, int mode) {
  DC* dc = ToDC(hdc);
  if (!dc || mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
  State& s = dc->s;
  int old = s.mapMode;
  int dpi = dc->dpi;
  // One inch is unitsPerInch logical units and dpi device pixels. The negative vertical extent
  // makes y grow upwards in these modes.
  auto metric = [&](int unitsPerInch) {
    s.winExt = SIZE{unitsPerInch, unitsPerInch};
    s.vpExt = SIZE{dpi, -dpi};
  };
  switch (mode) {
    case MM_TEXT: s.winExt = SIZE{1, 1}; s.vpExt = SIZE{1, 1}; break;
    case MM_LOMETRIC: metric(254); break;
    case MM_HIMETRIC: metric(2540); break;
    case MM_LOENGLISH: metric(100); break;
    case MM_HIENGLISH: metric(1000); break;
    case MM_TWIPS: metric(1440); break;
    default: break;  // the two scalable modes keep the extents they find
  }
  s.mapMode = mode;
  // Must follow the assignment of the mode, because FixIsotropic does nothing unless the mode is
  // already MM_ISOTROPIC.
  FixIsotropic(s);
  return old;
}

int GetMapMode(HDC hdc) {
  DC* dc = ToDC(hdc);
  return dc ? dc->s.mapMode : 0;
}

namespace {
enum class Which { WinOrg, VpOrg, WinExt, VpExt };

// Shared body of the origin and extent setters. Origins report the old value through oldP and
// extents through oldS, either of which may be null; offset applies to origins only.
BOOL SetPoint(HDC hdc, Which which, int x, int y, POINT* oldP, SIZE* oldS, bool offset) {
  DC* dc = ToDC(hdc);
  if (!dc) return FALSE;
  State& s = dc->s;
  switch (which) {
    case Which::WinOrg:
      if (oldP) *oldP = s.winOrg;
      s.winOrg = offset ? POINT{s.winOrg.x + x, s.winOrg.y + y} : POINT{x, y};
      return TRUE;
    case Which::VpOrg:
      if (oldP) *oldP = s.vpOrg;
      s.vpOrg = offset ? POINT{s.vpOrg.x + x, s.vpOrg.y + y} : POINT{x, y};
      return TRUE;
    case Which::WinExt:
    case Which::VpExt: {
      SIZE& ext = which == Which::WinExt ? s.winExt : s.vpExt;
      // Written before the checks below, so the caller gets the current extent even when the new
      // one is ignored or refused.
      if (oldS) *oldS = ext;
      // The other modes have fixed extents: the request is ignored but still counts as success.
      if (s.mapMode != MM_ISOTROPIC && s.mapMode != MM_ANISOTROPIC) return TRUE;
      // Both extents serve as divisors in the conversions, so zero is refused.
      if (x == 0 || y == 0) return FALSE;
      ext = SIZE{x, y};
      // In MM_ISOTROPIC a new window extent may also shrink the viewport extent, so a viewport set
      // afterwards is fitted to the final window extent.
      FixIsotropic(s);
      return TRUE;
    }
  }
  return FALSE;
}

// Multiplies the current extent by a fraction on each axis: 100 with 3 over 2 becomes 150.
// SetPoint then applies the same mode and zero rules as for a plain set.
BOOL ScaleExt(HDC hdc, Which which, int xNum, int xDenom, int yNum, int yDenom, SIZE* old) {
  DC* dc = ToDC(hdc);
  if (!dc || xDenom == 0 || yDenom == 0) return FALSE;
  SIZE ext = which == Which::WinExt ? dc->s.winExt : dc->s.vpExt;
  return SetPoint(hdc, which, MulDiv(ext.cx, xNum, xDenom), MulDiv(ext.cy, yNum, yDenom), nullptr, old, false);
}
}  // namespace

BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old) { return SetPoint(hdc, Which::WinOrg, x, y, old, nullptr, false); }
BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old) { return SetPoint(hdc, Which::VpOrg, x, y, old, nullptr, false); }
BOOL OffsetWindowOrgEx(HDC hdc, int dx, int dy, LPPOINT old) { return SetPoint(hdc, Which::WinOrg, dx, dy, old, nullptr, true); }
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT old) { return SetPoint(hdc, Which::VpOrg, dx, dy, old, nullptr, true); }
BOOL SetWindowExtEx(HDC hdc, int x, int y, LPSIZE old) { return SetPoint(hdc, Which::WinExt, x, y, nullptr, old, false); }
BOOL SetViewportExtEx(HDC hdc, int x, int y, LPSIZE old) { return SetPoint(hdc, Which::VpExt, x, y, nullptr, old, false); }
BOOL ScaleViewportExtEx(HDC hdc, int xn, int xd, int yn, int yd, LPSIZE old) { return ScaleExt(hdc, Which::VpExt, xn, xd, yn, yd, old); }
BOOL ScaleWindowExtEx(HDC hdc, int xn, int xd, int yn, int yd, LPSIZE old) { return ScaleExt(hdc, Which::WinExt, xn, xd, yn, yd, old); }

// The packed variants return the previous value, so 0 can mean either failure or a previous value
// of (0, 0).
DWORD SetWindowOrg(HDC hdc, int x, int y) { POINT p{0, 0}; return SetWindowOrgEx(hdc, x, y, &p) ? Pack(p) : 0; }
DWORD SetViewportOrg(HDC hdc, int x, int y) { POINT p{0, 0}; return SetViewportOrgEx(hdc, x, y, &p) ? Pack(p) : 0; }
DWORD OffsetWindowOrg(HDC hdc, int x, int y) { POINT p{0, 0}; return OffsetWindowOrgEx(hdc, x, y, &p) ? Pack(p) : 0; }
DWORD OffsetViewportOrg(HDC hdc, int x, int y) { POINT p{0, 0}; return OffsetViewportOrgEx(hdc, x, y, &p) ? Pack(p) : 0; }
DWORD SetWindowExt(HDC hdc, int x, int y) { SIZE s{0, 0}; return SetWindowExtEx(hdc, x, y, &s) ? Pack(s) : 0; }
DWORD SetViewportExt(HDC hdc, int x, int y) { SIZE s{0, 0}; return SetViewportExtEx(hdc, x, y, &s) ? Pack(s) : 0; }
DWORD ScaleViewportExt(HDC hdc, int xn, int xd, int yn, int yd) { SIZE s{0, 0}; return ScaleViewportExtEx(hdc, xn, xd, yn, yd, &s) ? Pack(s) : 0; }
DWORD ScaleWindowExt(HDC hdc, int xn, int xd, int yn, int yd) { SIZE s{0, 0}; return ScaleWindowExtEx(hdc, xn, xd, yn, yd, &s) ? Pack(s) : 0; }

BOOL GetWindowOrgEx(HDC hdc, LPPOINT p) { DC* dc = ToDC(hdc); if (!dc || !p) return FALSE; *p = dc->s.winOrg; return TRUE; }
BOOL GetViewportOrgEx(HDC hdc, LPPOINT p) { DC* dc = ToDC(hdc); if (!dc || !p) return FALSE; *p = dc->s.vpOrg; return TRUE; }
BOOL GetWindowExtEx(HDC hdc, LPSIZE s) { DC* dc = ToDC(hdc); if (!dc || !s) return FALSE; *s = dc->s.winExt; return TRUE; }
BOOL GetViewportExtEx(HDC hdc, LPSIZE s) { DC* dc = ToDC(hdc); if (!dc || !s) return FALSE; *s = dc->s.vpExt; return TRUE; }
// The local starts at zero, so a bad DC yields 0 here and in the three getters below.
DWORD GetWindowOrg(HDC hdc) { POINT p{0, 0}; GetWindowOrgEx(hdc, &p); return Pack(p); }
DWORD GetViewportOrg(HDC hdc) { POINT p{0, 0}; GetViewportOrgEx(hdc, &p); return Pack(p); }
DWORD GetWindowExt(HDC hdc) { SIZE s{0, 0}; GetWindowExtEx(hdc, &s); return Pack(s); }
DWORD GetViewportExt(HDC hdc) { SIZE s{0, 0}; GetViewportExtEx(hdc, &s); return Pack(s); }

// Converts in place. A null array is accepted only when there are no points to convert.
BOOL LPtoDP(HDC hdc, LPPOINT points, int count) {
  DC* dc = ToDC(hdc);
  if (!dc || (!points && count > 0)) return FALSE;
  for (int i = 0; i < count; ++i) points[i] = ToDevice(dc, points[i].x, points[i].y);
  return TRUE;
}

BOOL DPtoLP(HDC hdc, LPPOINT points, int count) {
  DC* dc = ToDC(hdc);
  if (!dc || (!points && count > 0)) return FALSE;
  for (int i = 0; i < count; ++i) points[i] = ToLogical(dc, points[i].x, points[i].y);
  return TRUE;
}

// ---- Clipping ----

namespace {
int ClipType(DC* dc) { return dc->Clip().Type(); }

// Combines r, given in device coordinates, into the DC's own clip and answers the type of the
// whole effective clip, visible region included.
int ChangeClip(HDC hdc, const Region& r, int mode) {
  DC* dc = ToDC(hdc);
  if (!dc) return ERROR;
  State& s = dc->s;
  // RGN_AND and RGN_DIFF need something to cut from: starting from an empty region, both would
  // stay empty.
  if (!s.hasClip) {
    // No clip region yet: the whole device is the starting point.
    s.clip = dc->surface ? Region::FromRect(-dc->ox, -dc->oy, dc->surface->width - dc->ox,
                                            dc->surface->height - dc->oy)
                         : Region::FromRect(0, 0, dc->Width(), dc->Height());
    s.hasClip = true;
  }
  s.clip = Region::Combine(s.clip, r, mode);
  // Has to come before ClipType, which would otherwise be answered from the cached region.
  dc->ClipChanged();
  return ClipType(dc);
}
}  // namespace

int SelectClipRgn(HDC hdc, HRGN rgn) {
  DC* dc = ToDC(hdc);
  if (!dc) return ERROR;
  RegionObject* r = LookupAs<RegionObject>(rgn, Kind::Region);
  // A null handle removes the clip, but a handle that is not a region is an error and leaves the
  // old clip in place.
  if (rgn && !r) return ERROR;
  dc->s.hasClip = r != nullptr;
  dc->s.clip = r ? r->rgn : Region();
  dc->ClipChanged();
  return ClipType(dc);
}

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  DC* dc = ToDC(hdc);
  if (!dc) return ERROR;
  // The rectangle comes in logical units, while the stored clip is in device units, so later
  // changes to the mapping do not move it.
  return ChangeClip(hdc, Region::FromRect(ToDeviceRect(dc, left, top, right, bottom)), RGN_AND);
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
  DC* dc = ToDC(hdc);
  if (!dc) return ERROR;
  return ChangeClip(hdc, Region::FromRect(ToDeviceRect(dc, left, top, right, bottom)), RGN_DIFF);
}

int OffsetClipRgn(HDC hdc, int dx, int dy) {
  DC* dc = ToDC(hdc);
  if (!dc) return ERROR;
  // With no clip set there is nothing to move, and the type of the current clip is still answered.
  if (dc->s.hasClip) {
    dc->s.clip.Offset(LengthToDeviceX(dc, dx) * (dx < 0 ? -1 : 1), LengthToDeviceY(dc, dy) * (dy < 0 ? -1 : 1));
    dc->ClipChanged();
  }
  return ClipType(dc);
}

int GetClipBox(HDC hdc, LPRECT r) {
  DC* dc = ToDC(hdc);
  if (!dc || !r) return ERROR;
  // Clip is in surface coordinates, so the origin has to be taken off before the box can be turned
  // into logical units.
  const Region& clip = dc->Clip();
  RECT box = clip.Box();
  if (clip.Empty() && !dc->surface) {
    // A printer between pages: its whole page.
    box = RECT{0, 0, dc->Width(), dc->Height()};
  } else {
    OffsetRect(&box, -dc->ox, -dc->oy);
  }
  // The corners are sorted again after conversion, because a flipped axis swaps them.
  POINT a = ToLogical(dc, box.left, box.top), b = ToLogical(dc, box.right, box.bottom);
  *r = RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  // Without a surface Clip is empty, so the type is set to match the page rectangle handed out
  // above.
  return dc->surface ? clip.Type() : SIMPLEREGION;
}

BOOL PtVisible(HDC hdc, int x, int y) {
  DC* dc = ToDC(hdc);
  if (!dc) return FALSE;
  POINT p = ToDevice(dc, x, y);
  // ToDevice leaves the origin out, but Clip includes it.
  return dc->Clip().Contains(p.x + dc->ox, p.y + dc->oy);
}

BOOL RectVisible(HDC hdc, LPCRECT r) {
  DC* dc = ToDC(hdc);
  if (!dc || !r) return FALSE;
  // ToDeviceRect orders the edges, so the test also works for mapping modes with a flipped axis.
  RECT d = ToDeviceRect(dc, r->left, r->top, r->right, r->bottom);
  OffsetRect(&d, dc->ox, dc->oy);
  return dc->Clip().Intersects(d);
}

// ---- Attributes ----

namespace {
// Sets one attribute of the DC's state and answers the one it replaces (failure for a
// bad DC or a value that is not allowed).
template <class T>
T Exchange(HDC hdc, T State::*field, std::type_identity_t<T> value, std::type_identity_t<T> failure,
           bool allowed = true) {
  DC* dc = ToDC(hdc);
  // allowed is worked out by the caller; when it is false, the attribute keeps its old value.
  if (!dc || !allowed) return failure;
  T old = dc->s.*field;
  dc->s.*field = value;
  return old;
}
// T is deduced from the field alone; std::type_identity_t lets the failure value convert to it, so
// a plain 0 will do.
template <class T>
T Read(HDC hdc, T State::*field, std::type_identity_t<T> failure) {
  DC* dc = ToDC(hdc);
  return dc ? dc->s.*field : failure;
}
}  // namespace

UINT SetTextAlign(HDC hdc, UINT align) { return Exchange(hdc, &State::align, align, 0u); }
UINT GetTextAlign(HDC hdc) { return Read(hdc, &State::align, 0u); }
int SetStretchBltMode(HDC hdc, int mode) { return Exchange(hdc, &State::stretchMode, mode, 0); }
int GetStretchBltMode(HDC hdc) { return Read(hdc, &State::stretchMode, 0); }
// The top byte is cleared, so a stored colour cannot be mistaken for CLR_INVALID.
COLORREF SetBkColor(HDC hdc, COLORREF color) { return Exchange(hdc, &State::bk, color & 0xFFFFFF, CLR_INVALID); }
COLORREF GetBkColor(HDC hdc) { return Read(hdc, &State::bk, CLR_INVALID); }
COLORREF SetTextColor(HDC hdc, COLORREF color) {
  return Exchange(hdc, &State::text, color & 0xFFFFFF, CLR_INVALID);
}
COLORREF GetTextColor(HDC hdc) { return Read(hdc, &State::text, CLR_INVALID); }
// Any other mode is refused with 0, which neither valid mode uses.
int SetBkMode(HDC hdc, int mode) {
  return Exchange(hdc, &State::bkMode, mode, 0, mode == TRANSPARENT || mode == OPAQUE);
}
int GetBkMode(HDC hdc) { return Read(hdc, &State::bkMode, 0); }
int SetROP2(HDC hdc, int rop2) { return Exchange(hdc, &State::rop2, rop2, 0, rop2 >= R2_BLACK && rop2 <= R2_WHITE); }
int GetROP2(HDC hdc) { return Read(hdc, &State::rop2, 0); }
int SetPolyFillMode(HDC hdc, int mode) {
  return Exchange(hdc, &State::polyFill, mode, 0, mode == ALTERNATE || mode == WINDING);
}
int GetPolyFillMode(HDC hdc) { return Read(hdc, &State::polyFill, 0); }

// The origin is stored as given, without passing through the mapping mode.
BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  DC* dc = ToDC(hdc);
  if (!dc) return FALSE;
  if (old) *old = dc->s.brushOrg;
  dc->s.brushOrg = POINT{x, y};
  return TRUE;
}
DWORD SetBrushOrg(HDC hdc, int x, int y) { POINT p{0, 0}; return SetBrushOrgEx(hdc, x, y, &p) ? Pack(p) : 0; }
DWORD GetBrushOrg(HDC hdc) { DC* dc = ToDC(hdc); return dc ? Pack(dc->s.brushOrg) : 0; }

COLORREF GetNearestColor(HDC hdc, COLORREF color) {
  DC* dc = ToDC(hdc);
  if (!dc) return CLR_INVALID;
  color &= 0xFFFFFF;
  // COLORREF keeps red in the low byte while pixels keep it in the high one, so the colour is
  // converted to a pixel, reduced to monochrome, and converted back.
  return dc->Mono() ? ToColor(MonoPixel(ToPixel(color))) : color;
}

BOOL GetCurrentPositionEx(HDC hdc, LPPOINT p) {
  DC* dc = ToDC(hdc);
  if (!dc || !p) return FALSE;
  *p = dc->s.pos;
  return TRUE;
}
// A bad DC gives 0, the same as a position of (0, 0).
DWORD GetCurrentPosition(HDC hdc) { POINT p{0, 0}; GetCurrentPositionEx(hdc, &p); return Pack(p); }
