// Putting pixels on a DC's surface: raster operations, spans, filled and stroked paths.
//
// Shapes are described as cairo paths in device coordinates. On a raster surface the
// path is rasterised without anti-aliasing into a coverage mask, and each covered pixel
// inside the clip is combined with the pen or brush by the DC's binary raster operation
// (exact XOR, mask and merge modes, which cairo's operators cannot express). On the
// printer's PDF the path is filled or stroked directly with the nearest cairo operator.
#pragma once

#include <cairo.h>

#include <functional>

#include "gdi/dc.h"

namespace gdi {

// What to put on each pixel: one colour or an 8 x 8 pattern (some of whose pixels may
// be left alone: the gaps of a hatch on a transparent background), combined by rop2.
struct Paint {
  bool none = true;
  bool solid = true;
  uint32_t color = 0;
  uint32_t pattern[64] = {};
  uint64_t skip = 0;  // bit (y * 8 + x): leave that pattern pixel's destination alone
  int rop2 = R2_COPYPEN;
  int orgX = 0;  // pattern origin, surface coordinates
  int orgY = 0;
  uint32_t At(int x, int y) const {
    return solid ? color : pattern[(((y - orgY) & 7) << 3) | ((x - orgX) & 7)];
  }
  bool Skip(int x, int y) const {
    return !solid && ((skip >> ((((y - orgY) & 7) << 3) | ((x - orgX) & 7))) & 1);
  }
};

Paint SolidPaint(const DC* dc, COLORREF color, int rop2);
Paint PenPaint(const DC* dc);
Paint BrushPaint(const DC* dc, const Brush* brush, int rop2);

uint32_t Rop2(int rop2, uint32_t pen, uint32_t dst);
uint32_t Rop3(DWORD rop, uint32_t pat, uint32_t src, uint32_t dst);

using PathFn = std::function<void(cairo_t*)>;

// Fills the device rectangle / device region (clipped) with the paint.
void FillDeviceRect(DC* dc, const RECT& r, const Paint& paint);
void FillDeviceRegion(DC* dc, const Region& rgn, const Paint& paint);
// Fills or strokes a device-coordinate path; box bounds what it may touch (device).
void FillPath(DC* dc, const RECT& box, const PathFn& path, cairo_fill_rule_t rule, const Paint& paint);
void StrokePath(DC* dc, const RECT& box, const PathFn& path, double width, int penStyle,
                cairo_line_join_t join, const Paint& paint);
// A one-pixel line from a to b (device), b excluded; dash styles advance *phase.
void CosmeticLine(DC* dc, POINT a, POINT b, int penStyle, const Paint& paint, int* phase);
// Sets one surface pixel (inside the clip) by the paint's raster operation.
void PutPixel(DC* dc, int sx, int sy, const Paint& paint);

// The region covered by a path filled with the rule, within box (coordinates as given).
Region PathRegion(const RECT& box, const PathFn& path, cairo_fill_rule_t rule);

// A cairo context on a vector (printer) surface, clipped to the DC's clip, in device
// pixels. The caller destroys it.
cairo_t* VectorContext(DC* dc);
// Sets the paint as the context's source and operator; FALSE when nothing is to be drawn.
bool SetVectorSource(cairo_t* cr, const Paint& paint);

}  // namespace gdi
