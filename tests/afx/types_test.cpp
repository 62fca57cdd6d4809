// CPoint, CSize and CRect: the arithmetic that hit tests and layout depend on.
#include <gtest/gtest.h>

#include "afxtypes.h"

namespace {

TEST(Rect, ContainsAndCombines) {
  CRect r(10, 20, 30, 40);
  EXPECT_EQ(r.Width(), 20);
  EXPECT_EQ(r.Height(), 20);
  EXPECT_TRUE(r.PtInRect(CPoint(10, 20)));
  EXPECT_FALSE(r.PtInRect(CPoint(30, 25)));  // right and bottom are outside
  EXPECT_FALSE(r.PtInRect(CPoint(15, 40)));
  EXPECT_EQ(r.CenterPoint(), CPoint(20, 30));

  CRect i;
  EXPECT_TRUE(i.IntersectRect(&r, CRect(25, 35, 50, 50)));
  EXPECT_EQ(i, CRect(25, 35, 30, 40));
  EXPECT_FALSE(i.IntersectRect(&r, CRect(30, 20, 40, 40)));  // touching edges do not overlap
  EXPECT_TRUE(i.IsRectNull());

  CRect u;
  u.UnionRect(&r, CRect(0, 0, 5, 5));
  EXPECT_EQ(u, CRect(0, 0, 30, 40));
  u.UnionRect(&r, CRect());  // an empty rectangle adds nothing
  EXPECT_EQ(u, r);

  CRect n(30, 40, 10, 20);
  EXPECT_TRUE(n.IsRectEmpty());
  n.NormalizeRect();
  EXPECT_EQ(n, r);
  n.InflateRect(2, 3);
  EXPECT_EQ(n, CRect(8, 17, 32, 43));
  n.OffsetRect(CSize(-8, -17));
  EXPECT_EQ(n.TopLeft(), CPoint(0, 0));
  n.BottomRight() = CPoint(5, 6);
  EXPECT_EQ(n.Size(), CSize(5, 6));
  EXPECT_EQ(r + CPoint(1, 1), CRect(11, 21, 31, 41));
  EXPECT_EQ((r & CRect(0, 0, 15, 25)), CRect(10, 20, 15, 25));
  CRect a(r);
  a |= CRect(0, 0, 12, 22);  // the rectangle itself is one of the operands
  EXPECT_EQ(a, CRect(0, 0, 30, 40));
  a &= CRect(5, 5, 50, 15);
  EXPECT_EQ(a, CRect(5, 5, 30, 15));
}

TEST(Point, Arithmetic) {
  CPoint p(5, 7);
  p += CSize(1, 2);
  EXPECT_EQ(p, CPoint(6, 9));
  EXPECT_EQ(p - CPoint(1, 1), CSize(5, 8));
  EXPECT_EQ(p - CSize(6, 9), CPoint(0, 0));
  EXPECT_EQ(-p, CPoint(-6, -9));
  EXPECT_EQ(CPoint(static_cast<DWORD>(0xFFFE0003)), CPoint(3, -2));  // packed lParam form
}

}  // namespace
