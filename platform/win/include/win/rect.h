// Rectangle and point helpers shared by the graphics and the window system.
//
// Rectangles are (left, top, right, bottom) with the right and bottom edges excluded: a
// rectangle is empty when right <= left or bottom <= top.
#pragma once

#include "win/types.h"

BOOL SetRect(LPRECT r, int left, int top, int right, int bottom);
BOOL SetRectEmpty(LPRECT r);
BOOL CopyRect(LPRECT dst, LPCRECT src);
BOOL IsRectEmpty(LPCRECT r);
BOOL EqualRect(LPCRECT a, LPCRECT b);
// Moves every edge by dx/dy (InflateRect grows outwards for positive values).
BOOL InflateRect(LPRECT r, int dx, int dy);
BOOL OffsetRect(LPRECT r, int dx, int dy);
// dst = a ∩ b; an empty result is set to (0, 0, 0, 0) and answers FALSE.
BOOL IntersectRect(LPRECT dst, LPCRECT a, LPCRECT b);
// dst = the smallest rectangle holding both; empty inputs are ignored.
BOOL UnionRect(LPRECT dst, LPCRECT a, LPCRECT b);
// dst = a − b when that is a rectangle, else a. FALSE when the result is empty.
BOOL SubtractRect(LPRECT dst, LPCRECT a, LPCRECT b);
// TRUE when pt lies inside r (left/top included, right/bottom excluded).
BOOL PtInRect(LPCRECT r, POINT pt);
