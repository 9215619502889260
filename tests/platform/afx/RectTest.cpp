/*
 * Checks rectangle, point and size arithmetic on small integer cases, where a rectangle holds its
 * left and top edges but not its right and bottom ones, so width is simply right minus left.
 */
#include "afx/afxtypes.h"

#include <gtest/gtest.h>

TEST(CRectTest, SizesAndCornersFollowTheEdges) {
    CRect r(10, 20, 110, 70);
    EXPECT_EQ(100, r.Width());
    EXPECT_EQ(50, r.Height());
    EXPECT_EQ(CSize(100, 50), r.Size());
    EXPECT_EQ(CPoint(10, 20), r.TopLeft());
    EXPECT_EQ(CPoint(110, 70), r.BottomRight());
    EXPECT_EQ(CPoint(60, 45), r.CenterPoint());
    const RECT* raw = r;
    EXPECT_EQ(110, raw->right);
}

TEST(CRectTest, PointsOnTheRightAndBottomEdgesAreOutside) {
    CRect r(0, 0, 10, 10);
    EXPECT_TRUE(r.PtInRect(CPoint(0, 0)));
    EXPECT_TRUE(r.PtInRect(CPoint(9, 9)));
    EXPECT_FALSE(r.PtInRect(CPoint(10, 5)));
    EXPECT_FALSE(r.PtInRect(CPoint(5, 10)));
    // Zero width is enough for empty, here 5 to 5 with a height of 4; null needs all four edges at
    // 0.
    EXPECT_TRUE(CRect(5, 5, 5, 9).IsRectEmpty());
    EXPECT_TRUE(CRect().IsRectNull());
}

TEST(CRectTest, OffsetInflateAndMoveKeepOrChangeTheSizeAsNamed) {
    CRect r(0, 0, 10, 10);
    r.OffsetRect(5, -5);
    EXPECT_EQ(CRect(5, -5, 15, 5), r);
    r.InflateRect(1, 2);
    EXPECT_EQ(CRect(4, -7, 16, 7), r);
    r.DeflateRect(1, 2);
    // Moves the corner and keeps the 10 by 10 size, so right becomes 100 + 10.
    r.MoveToXY(100, 200);
    EXPECT_EQ(CRect(100, 200, 110, 210), r);
    CRect flipped(10, 10, 0, 0);
    flipped.NormalizeRect();
    EXPECT_EQ(CRect(0, 0, 10, 10), flipped);
}

TEST(CRectTest, IntersectionAndUnionReportOverlap) {
    CRect a(0, 0, 10, 10), b(5, 5, 20, 20), c(30, 30, 40, 40), out;
    EXPECT_TRUE(out.IntersectRect(&a, &b));
    EXPECT_EQ(CRect(5, 5, 10, 10), out);
    EXPECT_FALSE(out.IntersectRect(&a, &c));
    EXPECT_TRUE(out.IsRectNull());
    EXPECT_TRUE(out.UnionRect(&a, &c));
    EXPECT_EQ(CRect(0, 0, 40, 40), out);
    CRect empty;
    // An empty rectangle is left out of the union; counting its corner at 0,0 would give 0,0,20,20
    // instead of b.
    EXPECT_TRUE(out.UnionRect(&empty, &b));
    EXPECT_EQ(b, out);
}

TEST(CPointTest, ArithmeticMixesPointsAndSizes) {
    CPoint p(3, 4);
    EXPECT_EQ(CPoint(5, 7), p + CSize(2, 3));
    EXPECT_EQ(CSize(2, 2), CPoint(5, 6) - p);
    p += CSize(1, 1);
    p -= CPoint(2, 2);
    EXPECT_EQ(CPoint(2, 3), p);
    EXPECT_EQ(CSize(-1, -2), -CSize(1, 2));
}
