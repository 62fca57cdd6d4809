// Regions and drawing with the DC's pen and brush: lines, rectangles, ellipses, arcs,
// polygons, filled and framed rectangles and regions, pixels.
//
// Pixel rules: a one-pixel pen outlines a shape on the pixels from its left/top edge
// to one pixel inside its right/bottom edge (the shape's box, right and bottom
// excluded); the brush fills the inside. A NULL pen leaves the right and bottom rows
// of a rectangle unfilled. Lines exclude their last point.
#include <algorithm>
#include <cmath>

#include "gdi/raster.h"
#include "win/gdi_host.h"

namespace gdi {

namespace {

const double kPi = 3.14159265358979323846;

// The path is a unit circle drawn under a translate and scale. Cairo transforms points as they are
// added, so the restore keeps the ellipse but drops the scale, and a later stroke is not stretched
// with it. A zero or negative radius adds nothing, because a zero scale would put the context into
// an error state.
void EllipsePath(cairo_t* cr, double cx, double cy, double rx, double ry) {
  if (rx <= 0 || ry <= 0) return;
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, rx, ry);
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
  cairo_close_path(cr);
  cairo_restore(cr);
}

// ew and eh are the full width and height of the corner ellipse, so half of each is the radius,
// capped at half the box: ew 40 on a box 30 wide gives rx 15. If either radius is zero the corners
// are square and a plain rectangle is added.
void RoundRectPath(cairo_t* cr, double l, double t, double r, double b, double ew, double eh) {
  double rx = std::min(ew / 2, (r - l) / 2), ry = std::min(eh / 2, (b - t) / 2);
  if (rx <= 0 || ry <= 0) {
    cairo_rectangle(cr, l, t, r - l, b - t);
    return;
  }
  auto corner = [&](double cx, double cy, double a0, double a1) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, a0, a1);
    cairo_restore(cr);
  };
  // The corners go clockwise from the top right, as y grows downwards. cairo_arc joins the current
  // point to the start of each arc with a line, which makes the straight sides, so the order of
  // these calls matters.
  cairo_new_sub_path(cr);
  corner(r - rx, t + ry, -kPi / 2, 0);
  corner(r - rx, b - ry, 0, kPi / 2);
  corner(l + rx, b - ry, kPi / 2, kPi);
  corner(l + rx, t + ry, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

// Shapes that are drawn pass an offset of 0.5 to run through pixel centres; regions pass 0 to
// follow the pixel edges. The first line_to has no current point and so acts as a move.
void PolygonPath(cairo_t* cr, const POINT* pts, int n, double offset) {
  cairo_new_sub_path(cr);
  for (int i = 0; i < n; ++i) cairo_line_to(cr, pts[i].x + offset, pts[i].y + offset);
  cairo_close_path(cr);
}

// Right and bottom are exclusive, hence the + 1: points (2, 3) and (5, 7) give {2, 3, 6, 8}. Reads
// pts[0] unconditionally, so n must be at least 1.
RECT BoundsOf(const POINT* pts, int n) {
  RECT b{pts[0].x, pts[0].y, pts[0].x + 1, pts[0].y + 1};
  for (int i = 1; i < n; ++i) {
    b.left = std::min(b.left, pts[i].x);
    b.top = std::min(b.top, pts[i].y);
    b.right = std::max(b.right, pts[i].x + 1);
    b.bottom = std::max(b.bottom, pts[i].y + 1);
  }
  return b;
}

// Every mode other than WINDING is treated as ALTERNATE.
cairo_fill_rule_t Rule(int mode) { return mode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD; }

// The handle is the registered object's address; ToRgn turns it back and checks the kind.
HRGN NewRegion(Region r) {
  auto* obj = Register(new RegionObject);
  obj->rgn = std::move(r);
  return reinterpret_cast<HRGN>(obj);
}

RegionObject* ToRgn(HRGN h) { return LookupAs<RegionObject>(h, Kind::Region); }

// The pen's width in device pixels: 0 or 1 is the one-pixel cosmetic pen.
int PenWidth(const DC* dc) {
  const Pen* pen = dc->s.pen;
  if (!pen || pen->log.lopnWidth.x <= 1) return 1;
  // The width scales along x only, and a pen that shrinks to nothing under the mapping still draws
  // one pixel.
  return std::max(1, LengthToDeviceX(dc, pen->log.lopnWidth.x));
}

// A DC without a pen reads as PS_NULL, so NullPen covers both cases and callers need no separate
// null check.
int PenStyle(const DC* dc) { return dc->s.pen ? static_cast<int>(dc->s.pen->log.lopnStyle) : PS_NULL; }
bool NullPen(const DC* dc) { return PenStyle(dc) == PS_NULL; }

// A cosmetic outline through device points; closed when asked.
void CosmeticPolyline(DC* dc, const POINT* pts, int n, bool closed) {
  Paint pen = PenPaint(dc);
  // The phase is carried from segment to segment, so a dash pattern runs on round the corners
  // instead of starting again at each vertex.
  int phase = 0;
  for (int i = 0; i + 1 < n; ++i) CosmeticLine(dc, pts[i], pts[i + 1], PenStyle(dc), pen, &phase);
  if (closed && n > 1) CosmeticLine(dc, pts[n - 1], pts[0], PenStyle(dc), pen, &phase);
}

// n must not be negative, since the cast would turn it into a huge size; the callers reject counts
// below 2 first.
std::vector<POINT> ToDevicePoints(const DC* dc, const POINT* pts, int n) {
  std::vector<POINT> out(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out[i] = ToDevice(dc, pts[i].x, pts[i].y);
  return out;
}

// The region in device coordinates of a region given in the DC's logical coordinates.
Region RegionToDevice(const DC* dc, const Region& rgn) {
  const State& s = dc->s;
  // MM_TEXT only translates, so the whole region can be shifted at once: with vpOrg.x 10 and
  // winOrg.x 3, x 5 becomes 12.
  if (s.mapMode == MM_TEXT) {
    Region r = rgn;
    r.Offset(s.vpOrg.x - s.winOrg.x, s.vpOrg.y - s.winOrg.y);
    return r;
  }
  Region out;
  // Other modes can scale or flip, so each rectangle is mapped by itself. xs holds left/right
  // pairs, hence the step of 2. On a flipped axis the mapped rectangles arrive in reverse order;
  // the union does not depend on order.
  for (const Band& band : rgn.Bands())
    for (size_t i = 0; i < band.xs.size(); i += 2)
      out = Region::Combine(out, Region::FromRect(ToDeviceRect(dc, band.xs[i], band.top, band.xs[i + 1], band.bottom)),
                            RGN_OR);
  return out;
}

// Rectangle, RoundRect and Ellipse: outline and fill in device coordinates.
enum class Shape { Rect, RoundRect, Ellipse };

// Works in device units throughout: the brush fills first, then the pen draws over the edge. An
// empty box counts as success. ew and eh matter only for RoundRect.
BOOL DrawBoxShape(HDC hdc, Shape shape, int left, int top, int right, int bottom, int ew, int eh) {
  DC* dc = ToDC(hdc);
  if (!dc) return FALSE;
  RECT d = ToDeviceRect(dc, left, top, right, bottom);
  double dew = LengthToDeviceX(dc, ew), deh = LengthToDeviceY(dc, eh);
  Paint brush = BrushPaint(dc, dc->s.brush, dc->s.rop2);
  int w = PenWidth(dc);
  bool nullPen = NullPen(dc);
  // Without a pen the right and bottom rows stay unpainted: a 10 x 10 rectangle fills 9 x 9
  // pixels. This must come before the empty test, as a box one pixel wide becomes empty here.
  if (nullPen) {
    d.right -= 1;
    d.bottom -= 1;
  }
  if (d.right <= d.left || d.bottom <= d.top) return TRUE;
  // PS_INSIDEFRAME moves the centre line inwards so that a wide pen stays in the box. With w 5 and
  // d.left 10 the inset is 2, the line runs at 12.5 and the stroke covers 10 to 15.
  double inset = (!nullPen && w > 1 && PenStyle(dc) == PS_INSIDEFRAME) ? (w - 1) / 2.0 : 0;
  auto path = [&](cairo_t* cr, double l, double t, double r, double b) {
    if (shape == Shape::Rect) cairo_rectangle(cr, l, t, r - l, b - t);
    else if (shape == Shape::RoundRect) RoundRectPath(cr, l, t, r, b, dew, deh);
    else EllipsePath(cr, (l + r) / 2, (t + b) / 2, (r - l) / 2, (b - t) / 2);
  };
  // The outline runs through the centres of its edge pixels; the fill takes the pixels
  // whose centres lie inside it, or, without a pen, inside the box itself.
  double l = d.left + 0.5 + inset, t = d.top + 0.5 + inset, r = d.right - 0.5 - inset, b = d.bottom - 0.5 - inset;
  auto outline = [&](cairo_t* cr) { path(cr, l, t, r, b); };
  if (shape == Shape::Rect && !nullPen && w == 1) {
    // The fill stops one pixel short on each side, leaving the edge pixels to the pen alone; under
    // a rop2 that mixes with the destination, painting them twice would change the result. A box
    // from 10 to 20 is filled on 11 to 18 and outlined on 10 and 19.
    FillDeviceRect(dc, RECT{d.left + 1, d.top + 1, d.right - 1, d.bottom - 1}, brush);
  } else if (shape == Shape::Rect) {
    FillDeviceRect(dc, d, brush);
  } else if (nullPen) {
    FillPath(dc, d, [&](cairo_t* cr) { path(cr, d.left, d.top, d.right, d.bottom); }, CAIRO_FILL_RULE_WINDING, brush);
  } else {
    FillPath(dc, d, outline, CAIRO_FILL_RULE_WINDING, brush);
  }
  if (nullPen) return TRUE;
  if (shape == Shape::Rect && w == 1) {
    // The corners are pixels, not edges, so right and bottom are reduced by one to stay inside the
    // exclusive box.
    POINT pts[4] = {{d.left, d.top}, {d.right - 1, d.top}, {d.right - 1, d.bottom - 1}, {d.left, d.bottom - 1}};
    CosmeticPolyline(dc, pts, 4, true);
    return TRUE;
  }
  // Mitred joins keep the corners of a wide-pen rectangle sharp.
  StrokePath(dc, d, outline, w, PenStyle(dc), shape == Shape::Rect ? CAIRO_LINE_JOIN_MITER : CAIRO_LINE_JOIN_ROUND,
             PenPaint(dc));
  return TRUE;
}

enum class ArcKind { Arc, Pie, Chord };

// (x3, y3) and (x4, y4) need not lie on the ellipse: only their directions from the centre count,
// giving the start and end of the arc.
BOOL DrawArc(HDC hdc, ArcKind kind, int left, int top, int right, int bottom, int x3, int y3, int x4, int y4) {
  DC* dc = ToDC(hdc);
  if (!dc) return FALSE;
  RECT d = ToDeviceRect(dc, left, top, right, bottom);
  POINT s = ToDevice(dc, x3, y3), e = ToDevice(dc, x4, y4);
  double cx = (d.left + d.right) / 2.0, cy = (d.top + d.bottom) / 2.0;
  // One pixel is taken off the size so that the curve runs through the centres of the edge pixels.
  // A box only one pixel wide or high then has no radius, and nothing is drawn.
  double rx = (d.right - d.left - 1) / 2.0, ry = (d.bottom - d.top - 1) / 2.0;
  if (rx <= 0 || ry <= 0) return TRUE;
  // Dividing by the radii maps the ellipse to the unit circle, so the angles fit the scaled arc
  // below. In a box of 101 x 101 at 0 the centre is 50.5 and the radius 50: point (100, 50) gives
  // 0 and (50, 0) gives -pi/2.
  double a0 = std::atan2((s.y + 0.5 - cy) / ry, (s.x + 0.5 - cx) / rx);
  double a1 = std::atan2((e.y + 0.5 - cy) / ry, (e.x + 0.5 - cx) / rx);
  // From 0 to -pi/2 is already decreasing, a quarter from the right to the top. The reverse, -pi/2
  // to 0, becomes -pi/2 to -2 pi, three quarters through left and bottom. Equal angles give the
  // full ellipse.
  if (a1 >= a0) a1 -= 2 * kPi;  // counter-clockwise on the screen: decreasing angles
  auto path = [&](cairo_t* cr) {
    cairo_new_sub_path(cr);
    // Starting at the centre makes cairo add the first radius before the arc, and closing adds the
    // second. A chord has no such point, so closing joins the two ends of the arc directly.
    if (kind == ArcKind::Pie) cairo_move_to(cr, cx, cy);
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc_negative(cr, 0, 0, 1, a0, a1);
    cairo_restore(cr);
    if (kind != ArcKind::Arc) cairo_close_path(cr);
  };
  if (kind != ArcKind::Arc)
    FillPath(dc, d, path, CAIRO_FILL_RULE_WINDING, BrushPaint(dc, dc->s.brush, dc->s.rop2));
  if (!NullPen(dc)) StrokePath(dc, d, path, PenWidth(dc), PenStyle(dc), CAIRO_LINE_JOIN_ROUND, PenPaint(dc));
  return TRUE;
}

}  // namespace

}  // namespace gdi

using namespace gdi;

// ======================================================================================
// Regions

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  // Edges may come in either order; they are sorted here, as in the other box-shaped regions.
  return NewRegion(Region::FromRect(std::min(left, right), std::min(top, bottom), std::max(left, right),
                                    std::max(top, bottom)));
}

HRGN CreateRectRgnIndirect(LPCRECT r) { return r ? CreateRectRgn(r->left, r->top, r->right, r->bottom) : nullptr; }

// The ellipse touches the edges of the box itself, without the half-pixel inset of a drawn
// outline. Dividing by 2.0 keeps half-pixel centres: a box from 0 to 5 is centred on 2.5.
HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
  RECT box{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
  return NewRegion(PathRegion(
      box,
      [&](cairo_t* cr) {
        EllipsePath(cr, (box.left + box.right) / 2.0, (box.top + box.bottom) / 2.0, (box.right - box.left) / 2.0,
                    (box.bottom - box.top) / 2.0);
      },
      CAIRO_FILL_RULE_WINDING));
}

HRGN CreateEllipticRgnIndirect(LPCRECT r) {
  return r ? CreateEllipticRgn(r->left, r->top, r->right, r->bottom) : nullptr;
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int ew, int eh) {
  RECT box{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
  return NewRegion(PathRegion(
      box, [&](cairo_t* cr) { RoundRectPath(cr, box.left, box.top, box.right, box.bottom, std::abs(ew), std::abs(eh)); },
      CAIRO_FILL_RULE_WINDING));
}

// All polygons go into one path, so the fill mode decides what overlaps do: with ALTERNATE a
// polygon inside another cuts a hole. Points lie one polygon after another, with counts giving the
// length of each.
HRGN CreatePolyPolygonRgn(const POINT* points, const int* counts, int polygons, int fillMode) {
  if (!points || !counts || polygons <= 0) return nullptr;
  int total = 0;
  for (int i = 0; i < polygons; ++i) {
    if (counts[i] < 0) return nullptr;
    total += counts[i];
  }
  // BoundsOf reads the first point, so a total of zero must leave here; the caller still gets a
  // valid, empty region.
  if (total == 0) return NewRegion(Region());
  RECT box = BoundsOf(points, total);
  return NewRegion(PathRegion(
      box,
      [&](cairo_t* cr) {
        const POINT* p = points;
        for (int i = 0; i < polygons; ++i) {
          if (counts[i] >= 3) PolygonPath(cr, p, counts[i], 0);
          // The pointer advances even past a polygon too short to enclose an area. With counts {4,
          // 2, 3} the third polygon starts at point 6, though the second is skipped.
          p += counts[i];
        }
      },
      Rule(fillMode)));
}

// The single count serves as an array of one; the called function does all the checks.
HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode) {
  return CreatePolyPolygonRgn(points, &count, 1, fillMode);
}

// Replaces the contents in place, so the handle stays valid. An invalid handle is ignored.
void SetRectRgn(HRGN rgn, int left, int top, int right, int bottom) {
  if (RegionObject* r = ToRgn(rgn))
    r->rgn = Region::FromRect(std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom));
}

int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
  RegionObject* d = ToRgn(dst);
  RegionObject* ra = ToRgn(a);
  if (!d || !ra) return ERROR;
  // A copy has one source, so b is not looked up until after this branch and may be null here. On
  // any error dst keeps its contents.
  if (mode == RGN_COPY) {
    d->rgn = ra->rgn;
    return d->rgn.Type();
  }
  RegionObject* rb = ToRgn(b);
  if (!rb || mode < RGN_AND || mode > RGN_DIFF) return ERROR;
  // The result is computed before it is assigned, so dst may be the same region as a or b.
  d->rgn = Region::Combine(ra->rgn, rb->rgn, mode);
  return d->rgn.Type();
}

int OffsetRgn(HRGN rgn, int dx, int dy) {
  RegionObject* r = ToRgn(rgn);
  if (!r) return ERROR;
  r->rgn.Offset(dx, dy);
  return r->rgn.Type();
}

int GetRgnBox(HRGN rgn, LPRECT box) {
  RegionObject* r = ToRgn(rgn);
  if (!r || !box) return ERROR;
  *box = r->rgn.Box();
  return r->rgn.Type();
}

// Compares the areas, not the handles; an invalid handle equals nothing, not even itself.
BOOL EqualRgn(HRGN a, HRGN b) {
  RegionObject *ra = ToRgn(a), *rb = ToRgn(b);
  return ra && rb && ra->rgn == rb->rgn;
}

BOOL PtInRegion(HRGN rgn, int x, int y) {
  RegionObject* r = ToRgn(rgn);
  return r && r->rgn.Contains(x, y);
}

// A partial overlap is enough. The rectangle's edges are sorted first, so a reversed one works
// too.
BOOL RectInRegion(HRGN rgn, LPCRECT rect) {
  RegionObject* r = ToRgn(rgn);
  if (!r || !rect) return FALSE;
  RECT n{std::min(rect->left, rect->right), std::min(rect->top, rect->bottom), std::max(rect->left, rect->right),
         std::max(rect->top, rect->bottom)};
  return r->rgn.Intersects(n);
}

// ---- Filling and framing regions ----

namespace {
// The region is taken to be in logical units and goes through the DC's mapping before it is
// filled.
BOOL PaintRegionWith(HDC hdc, HRGN rgn, const Brush* brush, int rop2) {
  DC* dc = ToDC(hdc);
  RegionObject* r = ToRgn(rgn);
  if (!dc || !r) return FALSE;
  FillDeviceRegion(dc, RegionToDevice(dc, r->rgn), BrushPaint(dc, brush, rop2));
  return TRUE;
}
}  // namespace

// Uses the given brush but the DC's own rop2, unlike FillRect, which always copies.
BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush) {
  DC* dc = ToDC(hdc);
  const Brush* b = LookupAs<Brush>(brush, Kind::Brush);
  if (!dc || !b) return FALSE;
  return PaintRegionWith(hdc, rgn, b, dc->s.rop2);
}

BOOL PaintRgn(HDC hdc, HRGN rgn) {
  DC* dc = ToDC(hdc);
  if (!dc) return FALSE;
  return PaintRegionWith(hdc, rgn, dc->s.brush, dc->s.rop2);
}

BOOL InvertRgn(HDC hdc, HRGN rgn) {
  DC* dc = ToDC(hdc);
  RegionObject* r = ToRgn(rgn);
  if (!dc || !r) return FALSE;
  // R2_NOT ignores the source colour, so the 0 is only a filler. Doing it twice restores the
  // pixels.
  FillDeviceRegion(dc, RegionToDevice(dc, r->rgn), SolidPaint(dc, 0, R2_NOT));
  return TRUE;
}

BOOL FrameRgn(HDC hdc, HRGN rgn, HBRUSH brush, int width, int height) {
  DC* dc = ToDC(hdc);
  RegionObject* r = ToRgn(rgn);
  const Brush* b = LookupAs<Brush>(brush, Kind::Brush);
  if (!dc || !r || !b) return FALSE;
  // The frame is what the region loses when it shrinks by width and height: the pixels
  // that have a pixel outside the region within that distance.
  Region inner = r->rgn;
  width = std::max(width, 1);
  height = std::max(height, 1);
  const int shifts[4][2] = {{width, 0}, {-width, 0}, {0, height}, {0, -height}};
  // A 10 x 10 region with width 2 and height 1 leaves x 2 to 8 and y 1 to 9 as inner after the
  // four shifts. They happen in logical units, before the mapping, so the frame's thickness scales
  // with the DC.
  for (const auto& s : shifts) {
    Region moved = r->rgn;
    moved.Offset(s[0], s[1]);
    inner = Region::Combine(inner, moved, RGN_AND);
  }
  Region frame = Region::Combine(r->rgn, inner, RGN_DIFF);
  FillDeviceRegion(dc, RegionToDevice(dc, frame), BrushPaint(dc, b, dc->s.rop2));
  return TRUE;
}

// ---- Rectangles with a brush ----

namespace {
// System colour brushes arrive as (HBRUSH)(COLOR_x + 1); the window system answers them.
COLORREF (*g_sysColor)(int) = nullptr;

bool BrushOrSysColor(const DC* dc, HBRUSH brush, Paint* paint, int rop2) {
  uintptr_t v = reinterpret_cast<uintptr_t>(brush);
  // Small values are colour indexes plus one, not handles, so they are tested before the lookup: 6
  // asks for index 5. A null brush falls through to the lookup. When false is returned, paint has
  // not been set.
  if (v > 0 && v <= 64) {
    if (!g_sysColor) return false;
    *paint = SolidPaint(dc, g_sysColor(static_cast<int>(v - 1)), rop2);
    return true;
  }
  const Brush* b = LookupAs<Brush>(brush, Kind::Brush);
  if (!b) return false;
  *paint = BrushPaint(dc, b, rop2);
  return true;
}
}  // namespace

// Until a source is set, FillRect and FrameRect fail for system colour brushes. The pointer is
// kept, so the function must stay callable.
void GdiSetSysColorSource(COLORREF (*source)(int index)) { g_sysColor = source; }

int FillRect(HDC hdc, LPCRECT r, HBRUSH brush) {
  DC* dc = ToDC(hdc);
  Paint paint;
  if (!dc || !r || !BrushOrSysColor(dc, brush, &paint, R2_COPYPEN)) return FALSE;
  // Tested in logical units because ToDeviceRect sorts the edges: after it, a reversed rectangle
  // would look like a normal one and be filled.
  if (r->right <= r->left || r->bottom <= r->top) return TRUE;
  FillDeviceRect(dc, ToDeviceRect(dc, r->left, r->top, r->right, r->bottom), paint);
  return TRUE;
}

namespace {
// The four sides of a device rectangle, w and h thick.
void ForFrameSides(const RECT& d, int w, int h, const std::function<void(const RECT&)>& side) {
  // With no room for an interior the sides would overlap, so the whole rectangle is passed once.
  if (d.right - d.left <= 2 * w || d.bottom - d.top <= 2 * h) {
    side(d);
    return;
  }
  // Top and bottom take the full width and the other two fit between them, so no pixel is passed
  // twice; with XOR a second pass would undo the first. A 10 x 6 frame one pixel thick gets 10 +
  // 10 + 4 + 4 = 28 pixels.
  side(RECT{d.left, d.top, d.right, d.top + h});
  side(RECT{d.left, d.bottom - h, d.right, d.bottom});
  side(RECT{d.left, d.top + h, d.left + w, d.bottom - h});
  side(RECT{d.right - w, d.top + h, d.right, d.bottom - h});
}
}  // namespace

int FrameRect(HDC hdc, LPCRECT r, HBRUSH brush) {
  DC* dc = ToDC(hdc);
  Paint paint;
  if (!dc || !r || !BrushOrSysColor(dc, brush, &paint, R2_COPYPEN)) return FALSE;
  if (r->right <= r->left || r->bottom <= r->top) return TRUE;
  RECT d = ToDeviceRect(dc, r->left, r->top, r->right, r->bottom);
  // The frame is one logical unit thick, but at least one pixel when the mapping shrinks.
  int w = std::max(1, LengthToDeviceX(dc, 1)), h = std::max(1, LengthToDeviceY(dc, 1));
  ForFrameSides(d, w, h, [&](const RECT& side) { FillDeviceRect(dc, side, paint); });
  return TRUE;
}

void InvertRect(HDC hdc, LPCRECT r) {
  DC* dc = ToDC(hdc);
  if (!dc || !r) return;
  // ToDeviceRect sorts the edges, so a reversed rectangle is inverted as well.
  FillDeviceRect(dc, ToDeviceRect(dc, r->left, r->top, r->right, r->bottom), SolidPaint(dc, 0, R2_NOT));
}

void DrawFocusRect(HDC hdc, LPCRECT r) {
  DC* dc = ToDC(hdc);
  if (!dc || !r) return;
  RECT d = ToDeviceRect(dc, r->left, r->top, r->right, r->bottom);
  if (IsRectEmpty(&d)) return;
  Paint dots;
  dots.none = false;
  dots.solid = false;
  dots.rop2 = R2_XORPEN;
  // An 8 x 8 chequerboard, with i >> 3 the row and i & 7 the column: entries 0 and 9 are white, 1
  // and 8 black. Under XOR white inverts a pixel and black leaves it, so drawing the same
  // rectangle again removes it.
  for (int i = 0; i < 64; ++i) dots.pattern[i] = (((i >> 3) + (i & 7)) & 1) ? 0u : 0xFFFFFFu;
  // The thickness is one device pixel whatever the mapping.
  ForFrameSides(d, 1, 1, [&](const RECT& side) { FillDeviceRect(dc, side, dots); });
}

// ---- Lines and shapes ----

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old) {
  DC* dc = ToDC(hdc);
  if (!dc) return FALSE;
  if (old) *old = dc->s.pos;
  // The position is kept in logical units and mapped only when a line is drawn, so a mapping
  // change in between moves the start of the next line.
  dc->s.pos = POINT{x, y};
  return TRUE;
}

DWORD MoveTo(HDC hdc, int x, int y) {
  POINT old{0, 0};
  if (!MoveToEx(hdc, x, y, &old)) return 0;
  // Each coordinate keeps only its low 16 bits, x in the low word. A result of 0 can mean failure
  // or an old position of (0, 0).
  return static_cast<DWORD>(MAKELONG(old.x, old.y));
}

// Does not read or move the DC's current position; LineTo handles that itself.
BOOL Polyline(HDC hdc, const POINT* points, int count) {
  DC* dc = ToDC(hdc);
  if (!dc || !points || count < 2) return FALSE;
  if (NullPen(dc)) return TRUE;
  std::vector<POINT> d = ToDevicePoints(dc, points, count);
  int w = PenWidth(dc);
  if (w == 1) {
    CosmeticPolyline(dc, d.data(), count, false);
    return TRUE;
  }
  RECT box = BoundsOf(d.data(), count);
  StrokePath(
      dc, box,
      [&](cairo_t* cr) {
        // Adding 0.5 runs a wide stroke through the centres of the vertex pixels.
        cairo_move_to(cr, d[0].x + 0.5, d[0].y + 0.5);
        for (int i = 1; i < count; ++i) cairo_line_to(cr, d[i].x + 0.5, d[i].y + 0.5);
      },
      w, PenStyle(dc), CAIRO_LINE_JOIN_ROUND, PenPaint(dc));
  return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
  DC* dc = ToDC(hdc);
  if (!dc) return FALSE;
  POINT pts[2] = {dc->s.pos, POINT{x, y}};
  // Updated before the pen is tested, so the position moves even when a null pen draws nothing.
  dc->s.pos = POINT{x, y};
  if (NullPen(dc)) return TRUE;
  return Polyline(hdc, pts, 2);
}

BOOL Polygon(HDC hdc, const POINT* points, int count) {
  DC* dc = ToDC(hdc);
  // Two points are accepted: they enclose no area, but the pen still draws the line there and
  // back.
  if (!dc || !points || count < 2) return FALSE;
  std::vector<POINT> d = ToDevicePoints(dc, points, count);
  RECT box = BoundsOf(d.data(), count);
  // The fill takes the pixels whose centres lie inside the outline, which runs through
  // the centres of the vertex pixels.
  FillPath(
      dc, box, [&](cairo_t* cr) { PolygonPath(cr, d.data(), count, 0.5); }, Rule(dc->s.polyFill),
      BrushPaint(dc, dc->s.brush, dc->s.rop2));
  if (NullPen(dc)) return TRUE;
  int w = PenWidth(dc);
  if (w == 1) {
    CosmeticPolyline(dc, d.data(), count, true);
    return TRUE;
  }
  StrokePath(
      dc, box, [&](cairo_t* cr) { PolygonPath(cr, d.data(), count, 0.5); }, w, PenStyle(dc), CAIRO_LINE_JOIN_ROUND,
      PenPaint(dc));
  return TRUE;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  return DrawBoxShape(hdc, Shape::Rect, left, top, right, bottom, 0, 0);
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int ew, int eh) {
  return DrawBoxShape(hdc, Shape::RoundRect, left, top, right, bottom, ew, eh);
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  return DrawBoxShape(hdc, Shape::Ellipse, left, top, right, bottom, 0, 0);
}

BOOL Arc(HDC hdc, int l, int t, int r, int b, int x3, int y3, int x4, int y4) {
  return DrawArc(hdc, ArcKind::Arc, l, t, r, b, x3, y3, x4, y4);
}
BOOL Pie(HDC hdc, int l, int t, int r, int b, int x3, int y3, int x4, int y4) {
  return DrawArc(hdc, ArcKind::Pie, l, t, r, b, x3, y3, x4, y4);
}
BOOL Chord(HDC hdc, int l, int t, int r, int b, int x3, int y3, int x4, int y4) {
  return DrawArc(hdc, ArcKind::Chord, l, t, r, b, x3, y3, x4, y4);
}

// ---- Pixels ----

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  DC* dc = ToDC(hdc);
  if (!dc) return CLR_INVALID;
  POINT p = ToDevice(dc, x, y);
  Paint paint = SolidPaint(dc, color, R2_COPYPEN);
  // Must come before the surface is used, because a printer DC outside a job has none.
  if (dc->CannotDraw()) return CLR_INVALID;
  if (dc->surface->vector) {
    // A vector surface has no pixels to set, so the pixel becomes a 1 x 1 rectangle. It stays in
    // device coordinates, while Clip and PutPixel below need surface coordinates, hence ox and oy
    // there.
    FillDeviceRect(dc, RECT{p.x, p.y, p.x + 1, p.y + 1}, paint);
  } else {
    if (!dc->Clip().Contains(p.x + dc->ox, p.y + dc->oy)) return CLR_INVALID;
    PutPixel(dc, p.x + dc->ox, p.y + dc->oy, paint);
  }
  // Returns the colour held in the paint, not the argument.
  return ToColor(paint.color);
}

COLORREF GetPixel(HDC hdc, int x, int y) {
  DC* dc = ToDC(hdc);
  if (!dc || !dc->surface || dc->surface->vector) return CLR_INVALID;
  POINT p = ToDevice(dc, x, y);
  int sx = p.x + dc->ox, sy = p.y + dc->oy;
  if (!dc->Clip().Contains(sx, sy)) return CLR_INVALID;
  Surface& sf = *dc->surface;
  // Cairo may still hold pending drawing; without the flush the memory read below could be out of
  // date.
  cairo_surface_flush(sf.cs);
  // The stride counts pixels here: row 2, column 5 at stride 100 is index 205. The cast widens the
  // product before it can overflow int, and the mask drops the top byte, which is not colour.
  return ToColor(sf.Pixels()[static_cast<ptrdiff_t>(sy) * sf.Stride() + sx] & 0xFFFFFF);
}
