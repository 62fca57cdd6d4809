// Regions as bands of pixel rows.
//
// A region is a list of bands sorted top to bottom; a band covers rows [top, bottom) and
// holds sorted, disjoint, non-touching x intervals [xs[0], xs[1]), [xs[2], xs[3]), ...
// Invariants: bands do not overlap; no band is empty; two bands that touch (one's bottom
// is the other's top) never hold the same intervals (they are coalesced). The empty
// region has no bands. Every region operation keeps these invariants, so equality of
// two regions is equality of their band lists.
#pragma once

#include <cstdint>
#include <vector>

#include "win/types.h"

namespace gdi {

struct Band {
  int top;
  int bottom;
  std::vector<int> xs;  // pairs of [left, right)
  bool operator==(const Band&) const = default;
};

class Region {
 public:
  Region() = default;
  // The rectangle (left, top)-(right, bottom), right/bottom excluded; empty if degenerate.
  static Region FromRect(int left, int top, int right, int bottom);
  static Region FromRect(const RECT& r) { return FromRect(r.left, r.top, r.right, r.bottom); }
  // The pixels whose mask byte is non-zero; mask is width x height bytes, rows stride
  // apart, its top-left pixel at (x0, y0).
  static Region FromMask(const uint8_t* mask, int width, int height, int stride, int x0, int y0);

  // RGN_AND, RGN_OR, RGN_XOR or RGN_DIFF of a and b.
  static Region Combine(const Region& a, const Region& b, int mode);

  void Offset(int dx, int dy);
  bool Empty() const { return bands_.empty(); }
  bool Contains(int x, int y) const;
  bool Intersects(const RECT& r) const;
  // The bounding box; (0, 0, 0, 0) when empty.
  RECT Box() const;
  // NULLREGION, SIMPLEREGION or COMPLEXREGION.
  int Type() const;
  const std::vector<Band>& Bands() const { return bands_; }
  bool operator==(const Region&) const = default;

  // Adds a band below every existing one (top >= the last band's bottom), coalescing.
  void AppendBand(int top, int bottom, std::vector<int> xs);

 private:
  std::vector<Band> bands_;
};

}  // namespace gdi
