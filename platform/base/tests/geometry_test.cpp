/*
 * Pins the rectangle arithmetic: edges, intersection and union, changes in place, and the limits
 * that keep coordinates and sizes within an int. One rectangle serves as the reference; a second
 * is normalized to it and then changed step by step, so its expectations build on one another and
 * a new step shifts those after it.
 */
#include "platform/base/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(Geometry, RectanglesAreRightBottomExclusive) {
    CRect r(10, 20, 30, 60);
    EXPECT_EQ(r.Width(), 20);
    EXPECT_EQ(r.Height(), 40);
    EXPECT_EQ(r.CenterPoint(), CPoint(20, 40));
    EXPECT_TRUE(r.PtInRect(CPoint(10, 20)));
    EXPECT_FALSE(r.PtInRect(CPoint(30, 20)));
    EXPECT_FALSE(PtInRect(&r, CPoint(10, 60)));
    // Zero width is enough to be empty; null needs all four edges to be 0.
    EXPECT_TRUE(CRect(5, 5, 5, 10).IsRectEmpty());
    EXPECT_FALSE(CRect(5, 5, 5, 10).IsRectNull());

    CRect i;
    EXPECT_FALSE(i.IntersectRect(&r, CRect(30, 20, 40, 30))); // touching edges do not overlap
    EXPECT_TRUE(i.IsRectNull());
    EXPECT_EQ(r & CRect(0, 0, 15, 25), CRect(10, 20, 15, 25));
    EXPECT_EQ(r | CRect(0, 0, 1, 1), CRect(0, 0, 30, 60));
    EXPECT_EQ(r | CRect(), r); // an empty rectangle adds nothing
    CRect a(0, 0, 10, 10);
    a &= CRect(5, 5, 20, 20); // the destination may be a source
    EXPECT_EQ(a, CRect(5, 5, 10, 10));

    CRect n(30, 60, 10, 20);
    n.NormalizeRect();
    EXPECT_EQ(n, r);
    n.InflateRect(1, 2);
    EXPECT_EQ(n, CRect(9, 18, 31, 62));
    // Four arguments go left, top, right, bottom: 9+1, 18+2, 31-3, 62-4.
    n.DeflateRect(1, 2, 3, 4);
    EXPECT_EQ(n, CRect(10, 20, 28, 58));
    n += CPoint(1, 1);
    n -= CSize(2, 2);
    EXPECT_EQ(n.TopLeft(), CPoint(9, 19));
    // BottomRight gives access to the stored corner, so the assignment resizes n: 100-9 = 91,
    // 100-19 = 81.
    n.BottomRight() = CPoint(100, 100);
    EXPECT_EQ(n.Size(), CSize(91, 81));

    RECT raw;
    SetRect(&raw, 0, 0, 10, 10);
    OffsetRect(&raw, 5, 5);
    InflateRect(&raw, -1, -1);
    EXPECT_TRUE(EqualRect(&raw, CRect(6, 6, 14, 14)));
    RECT sub;
    // The part taken away spans the full width, so what is left is still one rectangle.
    EXPECT_TRUE(SubtractRect(&sub, CRect(0, 0, 10, 10), CRect(0, 0, 10, 4)));
    EXPECT_EQ(CRect(sub), CRect(0, 4, 10, 10));
    // The word for -3 is 0xFFFD and must be sign-extended.
    EXPECT_EQ(CPoint(LPARAM(MAKELPARAM(WORD(-3), 7))), CPoint(-3, 7));
}

TEST(Geometry, CoordinatesFromDoublesAreClampedAndRectanglesSaturate) {
    constexpr int kLim = vodid::kCoordinateLimit;
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        int coordinate;
    } cases[] = {{12.9, 12},    {-12.9, -12},    {inf, kLim},          {-inf, -kLim},     {std::nan(""), 0},
                 {1e300, kLim}, {-1e300, -kLim}, {2147483648.0, kLim}, {kLim + 0.5, kLim}};
    // A plain cast of NaN, infinity or 2147483648.0 to int is undefined in C++.
    for (const auto& c : cases)
        EXPECT_EQ(vodid::toCoordinate(c.value), c.coordinate) << c.value;
    // The difference of two clamped coordinates still fits.
    EXPECT_EQ(CRect(-kLim, -kLim, kLim, kLim).Width(), 2 * kLim);
    const CRect widest(INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN);
    // The true width, 2^32 - 1, does not fit and stops at the int limit.
    EXPECT_EQ(widest.Width(), INT32_MAX);
    EXPECT_EQ(widest.Height(), INT32_MIN);
    EXPECT_EQ(widest.CenterPoint(), CPoint(0, 0));
}
