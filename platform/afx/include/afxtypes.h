// CPoint, CSize and CRect: value classes over the window system's POINT, SIZE and RECT.
#pragma once

#include <utility>

#include "win/rect.h"
#include "win/types.h"

// Adds constructors, operators and methods to the plain POINT, SIZE and RECT structures without
// adding data, so the objects can go wherever the base structures are expected. Points and sizes
// convert into each other implicitly, and the operand's type decides the result: a point less a
// point is a size, a point plus or less a size is again a point. Rectangles store four edges,
// compute width and height from them, and pass most geometry to the global functions of the same
// names. The point class returns a size before that class is complete, so part of its bodies come
// later.
class CSize;
class CRect;

class CPoint : public POINT {
 public:
  CPoint() : POINT{0, 0} {}
  CPoint(int initX, int initY) : POINT{initX, initY} {}
  CPoint(POINT p) : POINT(p) {}  // NOLINT: implicit, as in the class library
  inline CPoint(SIZE s);         // NOLINT
  // Takes x from the low word and y from the high word, as mouse messages pack them. The SHORT
  // casts keep the sign: 0xFFFF0005 gives (5, -1), where a plain WORD would give y = 65535.
  explicit CPoint(DWORD dwPoint)
      : POINT{static_cast<SHORT>(LOWORD(dwPoint)), static_cast<SHORT>(HIWORD(dwPoint))} {}

  void Offset(int xOffset, int yOffset) { x += xOffset; y += yOffset; }
  void Offset(POINT p) { Offset(p.x, p.y); }
  inline void Offset(SIZE s);

  bool operator==(POINT p) const { return x == p.x && y == p.y; }
  bool operator!=(POINT p) const { return !(*this == p); }
  inline CPoint& operator+=(SIZE s);
  inline CPoint& operator-=(SIZE s);
  inline CPoint operator+(SIZE s) const;
  inline CPoint operator-(SIZE s) const;
  // (10, 7) - (4, 9) gives the size (6, -2); the parts keep their sign.
  inline CSize operator-(POINT p) const;
  CPoint operator-() const { return CPoint(-x, -y); }
};

class CSize : public SIZE {
 public:
  CSize() : SIZE{0, 0} {}
  CSize(int initCX, int initCY) : SIZE{initCX, initCY} {}
  CSize(SIZE s) : SIZE(s) {}   // NOLINT: implicit, as in the class library
  CSize(POINT p) : SIZE{p.x, p.y} {}  // NOLINT
  explicit CSize(DWORD dwSize)
      : SIZE{static_cast<SHORT>(LOWORD(dwSize)), static_cast<SHORT>(HIWORD(dwSize))} {}

  bool operator==(SIZE s) const { return cx == s.cx && cy == s.cy; }
  bool operator!=(SIZE s) const { return !(*this == s); }
  CSize& operator+=(SIZE s) { cx += s.cx; cy += s.cy; return *this; }
  CSize& operator-=(SIZE s) { cx -= s.cx; cy -= s.cy; return *this; }
  CSize operator+(SIZE s) const { return CSize(cx + s.cx, cy + s.cy); }
  CSize operator-(SIZE s) const { return CSize(cx - s.cx, cy - s.cy); }
  CSize operator-() const { return CSize(-cx, -cy); }
};

inline CPoint::CPoint(SIZE s) : POINT{s.cx, s.cy} {}
inline void CPoint::Offset(SIZE s) { Offset(s.cx, s.cy); }
inline CPoint& CPoint::operator+=(SIZE s) { x += s.cx; y += s.cy; return *this; }
inline CPoint& CPoint::operator-=(SIZE s) { x -= s.cx; y -= s.cy; return *this; }
inline CPoint CPoint::operator+(SIZE s) const { return CPoint(x + s.cx, y + s.cy); }
inline CPoint CPoint::operator-(SIZE s) const { return CPoint(x - s.cx, y - s.cy); }
// Creates a CSize, so this body has to stand after the full definition of that class.
inline CSize CPoint::operator-(POINT p) const { return CSize(x - p.x, y - p.y); }

// A rectangle; right and bottom lie outside it, as in the window system, whose rectangle
// functions do the work.
class CRect : public RECT {
 public:
  CRect() : RECT{0, 0, 0, 0} {}
  CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
  CRect(const RECT& r) : RECT(r) {}  // NOLINT: implicit, as in the class library
  // Reads through the pointer at once, so it must point to a rectangle and may not be null.
  CRect(LPCRECT lpSrcRect) : RECT(*lpSrcRect) {}  // NOLINT
  CRect(POINT point, SIZE size) : RECT{point.x, point.y, point.x + size.cx, point.y + size.cy} {}

  // Negative while right is less than left; NormalizeRect puts that in order.
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CSize Size() const { return CSize(Width(), Height()); }
  // Views left and top in place as a point, so writing to the result moves the rectangle's corner.
  // This depends on the two edges lying side by side and on CPoint having the layout of POINT: a
  // data member or virtual function added to CPoint would break it.
  CPoint& TopLeft() { return *reinterpret_cast<CPoint*>(&left); }
  CPoint& BottomRight() { return *reinterpret_cast<CPoint*>(&right); }
  CPoint TopLeft() const { return CPoint(left, top); }
  CPoint BottomRight() const { return CPoint(right, bottom); }
  // The division drops the fraction towards zero: edges 0 and 5 give 2, edges -5 and 0 give -2.
  CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
  operator LPRECT() { return this; }        // NOLINT
  operator LPCRECT() const { return this; }  // NOLINT

  BOOL IsRectEmpty() const { return ::IsRectEmpty(this); }
  // Stricter than IsRectEmpty: (5, 5, 5, 5) has no area and is empty, but is not null.
  BOOL IsRectNull() const { return left == 0 && right == 0 && top == 0 && bottom == 0; }
  BOOL PtInRect(POINT p) const { return ::PtInRect(this, p); }

  void SetRect(int x1, int y1, int x2, int y2) { ::SetRect(this, x1, y1, x2, y2); }
  void SetRectEmpty() { ::SetRectEmpty(this); }
  void CopyRect(LPCRECT lpSrcRect) { ::CopyRect(this, lpSrcRect); }
  BOOL EqualRect(LPCRECT r) const { return ::EqualRect(this, r); }
  void InflateRect(int x, int y) { ::InflateRect(this, x, y); }
  void InflateRect(SIZE s) { InflateRect(s.cx, s.cy); }
  void DeflateRect(int x, int y) { InflateRect(-x, -y); }
  void OffsetRect(int x, int y) { ::OffsetRect(this, x, y); }
  void OffsetRect(POINT p) { OffsetRect(p.x, p.y); }
  void OffsetRect(SIZE s) { OffsetRect(s.cx, s.cy); }
  // Puts left <= right and top <= bottom.
  void NormalizeRect() {
    // The two axes are put right independently: (30, 5, 10, 15) becomes (10, 5, 30, 15).
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
  }

  // The overlap of the two; empty (all zero) and FALSE when they do not overlap.
  BOOL IntersectRect(LPCRECT a, LPCRECT b) { return ::IntersectRect(this, a, b); }
  // The smallest rectangle holding both (an empty one counts for nothing).
  BOOL UnionRect(LPCRECT a, LPCRECT b) { return ::UnionRect(this, a, b); }
  BOOL SubtractRect(LPCRECT a, LPCRECT b) { return ::SubtractRect(this, a, b); }

  bool operator==(const RECT& r) const { return EqualRect(&r); }
  bool operator!=(const RECT& r) const { return !EqualRect(&r); }
  CRect& operator+=(POINT p) { OffsetRect(p); return *this; }
  CRect& operator-=(POINT p) { OffsetRect(-p.x, -p.y); return *this; }
  CRect operator+(POINT p) const { CRect r(*this); r.OffsetRect(p); return r; }
  CRect operator-(POINT p) const { CRect r(*this); r.OffsetRect(-p.x, -p.y); return r; }
  // This object is both a source and the destination of the call, unlike in operator&, which
  // builds its result in a separate rectangle.
  CRect& operator&=(const RECT& r) { IntersectRect(this, &r); return *this; }
  CRect& operator|=(const RECT& r) { UnionRect(this, &r); return *this; }
  CRect operator&(const RECT& r) const { CRect t; t.IntersectRect(this, &r); return t; }
  CRect operator|(const RECT& r) const { CRect t; t.UnionRect(this, &r); return t; }
};
