// Region arithmetic on bands (see region.h for the representation).
#include "gdi/region.h"

#include <algorithm>

#include "win/gdi.h"

namespace gdi {

// Holds a set of pixels as bands from top to bottom, each with ascending x edges read in pairs of
// left and excluded right. FromMask and Combine build their results downwards through AppendBand,
// which drops empty bands and joins equal neighbours. The queries rely on this order to stop
// early, and Type relies on the joining to recognise a plain rectangle.
Region Region::FromRect(int left, int top, int right, int bottom) {
  Region r;
  if (right > left && bottom > top) r.bands_.push_back(Band{top, bottom, {left, right}});
  return r;
}

void Region::AppendBand(int top, int bottom, std::vector<int> xs) {
  if (xs.empty() || bottom <= top) return;
  // Only the last band is compared, so bands must arrive in order. Rows 5..6 and 6..7 with equal
  // edges become 5..7.
  if (!bands_.empty() && bands_.back().bottom == top && bands_.back().xs == xs) {
    bands_.back().bottom = bottom;
    return;
  }
  bands_.push_back(Band{top, bottom, std::move(xs)});
}

Region Region::FromMask(const uint8_t* mask, int width, int height, int stride, int x0, int y0) {
  Region r;
  std::vector<int> xs;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = mask + static_cast<ptrdiff_t>(y) * stride;
    xs.clear();
    int x = 0;
    while (x < width) {
      while (x < width && row[x] == 0) ++x;
      if (x >= width) break;
      int start = x;
      while (x < width && row[x] != 0) ++x;
      // A row 0 1 1 0 1 with x0 = 10 gives the edges 11, 13, 14, 15.
      xs.push_back(x0 + start);
      xs.push_back(x0 + x);
    }
    r.AppendBand(y0 + y, y0 + y + 1, xs);
  }
  return r;
}

namespace {

bool Apply(int mode, bool a, bool b) {
  switch (mode) {
    case RGN_AND: return a && b;
    case RGN_OR: return a || b;
    case RGN_XOR: return a != b;
    case RGN_DIFF: return a && !b;
  }
  return false;
}

// Combines two interval lists by a sweep over their edges.
std::vector<int> CombineIntervals(const std::vector<int>* a, const std::vector<int>* b, int mode) {
  static const std::vector<int> kNone;
  const std::vector<int>& A = a ? *a : kNone;
  const std::vector<int>& B = b ? *b : kNone;
  std::vector<int> out;
  size_t i = 0, j = 0;
  bool inA = false, inB = false, inOut = false;
  while (i < A.size() || j < B.size()) {
    int x;
    if (j >= B.size() || (i < A.size() && A[i] <= B[j])) x = A[i];
    else x = B[j];
    // All edges at x are taken from both lists before the mode is applied. For RGN_OR of 0..5 and
    // 5..9, A ends and B begins at 5 in one step, so no edge is written and the result is 0..9.
    while (i < A.size() && A[i] == x) { inA = !inA; ++i; }
    while (j < B.size() && B[j] == x) { inB = !inB; ++j; }
    bool now = Apply(mode, inA, inB);
    if (now != inOut) {
      if (!out.empty() && out.back() == x) out.pop_back();  // touching intervals join
      else out.push_back(x);
      inOut = now;
    }
  }
  return out;
}

}  // namespace

Region Region::Combine(const Region& a, const Region& b, int mode) {
  std::vector<int> ys;
  ys.reserve(2 * (a.bands_.size() + b.bands_.size()));
  for (const Band& band : a.bands_) { ys.push_back(band.top); ys.push_back(band.bottom); }
  for (const Band& band : b.bands_) { ys.push_back(band.top); ys.push_back(band.bottom); }
  std::sort(ys.begin(), ys.end());
  // The distinct edges cut the plane into strips within which neither region changes. Bands 0..10
  // and 4..20 give the strips 0..4, 4..10 and 10..20.
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  Region out;
  size_t ia = 0, ib = 0;
  for (size_t k = 0; k + 1 < ys.size(); ++k) {
    int y0 = ys[k], y1 = ys[k + 1];
    while (ia < a.bands_.size() && a.bands_[ia].bottom <= y0) ++ia;
    while (ib < b.bands_.size() && b.bands_[ib].bottom <= y0) ++ib;
    // No band edge falls inside a strip, so a band that starts at or above y0 and has not yet
    // ended covers the whole strip.
    const std::vector<int>* xa =
        (ia < a.bands_.size() && a.bands_[ia].top <= y0) ? &a.bands_[ia].xs : nullptr;
    const std::vector<int>* xb =
        (ib < b.bands_.size() && b.bands_[ib].top <= y0) ? &b.bands_[ib].xs : nullptr;
    if (!xa && !xb) continue;
    out.AppendBand(y0, y1, CombineIntervals(xa, xb, mode));
  }
  return out;
}

void Region::Offset(int dx, int dy) {
  for (Band& band : bands_) {
    band.top += dy;
    band.bottom += dy;
    for (int& x : band.xs) x += dx;
  }
}

bool Region::Contains(int x, int y) const {
  for (const Band& band : bands_) {
    if (y < band.top) return false;
    if (y >= band.bottom) continue;
    for (size_t i = 0; i < band.xs.size(); i += 2)
      if (x >= band.xs[i] && x < band.xs[i + 1]) return true;
    // Bands do not overlap, so the one holding y decides alone.
    return false;
  }
  return false;
}

bool Region::Intersects(const RECT& r) const {
  if (r.right <= r.left || r.bottom <= r.top) return false;
  for (const Band& band : bands_) {
    if (band.top >= r.bottom) return false;
    if (band.bottom <= r.top) continue;
    for (size_t i = 0; i < band.xs.size(); i += 2)
      if (band.xs[i] < r.right && band.xs[i + 1] > r.left) return true;
  }
  return false;
}

RECT Region::Box() const {
  RECT box{0, 0, 0, 0};
  if (bands_.empty()) return box;
  box.top = bands_.front().top;
  box.bottom = bands_.back().bottom;
  // AppendBand and FromRect store no band without edges, so front and back exist and are its
  // outermost edges.
  box.left = bands_.front().xs.front();
  box.right = bands_.front().xs.back();
  for (const Band& band : bands_) {
    box.left = std::min(box.left, band.xs.front());
    box.right = std::max(box.right, band.xs.back());
  }
  return box;
}

int Region::Type() const {
  if (bands_.empty()) return NULLREGION;
  // Callers take this answer to mean that Box is the exact region, and then test against the box
  // alone.
  if (bands_.size() == 1 && bands_[0].xs.size() == 2) return SIMPLEREGION;
  return COMPLEXREGION;
}

}  // namespace gdi
