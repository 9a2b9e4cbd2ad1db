#include "model/Point3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

TEST(Point3, ArithmeticIsComponentwise)
{
    const Point3 a{1, 2, 3};
    const Point3 b{0.5, -4, 10};
    EXPECT_EQ(a + b, Point3(1.5, -2, 13));
    EXPECT_EQ(a - b, Point3(0.5, 6, -7));
    EXPECT_EQ(a * 2.0, Point3(2, 4, 6));
    Point3 c = a;
    c += b;
    EXPECT_EQ(c, a + b);
}

TEST(Point3, ComparisonIsExactAndNaNIsNeverEqual)
{
    EXPECT_FALSE(Point3(1, 2, 3) != Point3(1, 2, 3));
    EXPECT_TRUE(Point3(1, 2, 3) == Point3(1, 2, 3));
    EXPECT_TRUE(Point3(1, 2, 3) != Point3(1, 2, 3.0000000001));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Point3 n{0, nan, 0};
    EXPECT_TRUE(n != n);
    EXPECT_FALSE(n == n);
}

TEST(Point3, LengthAndNormalize)
{
    EXPECT_EQ(Point3(3, 4, 0).length(), 5.0);
    Point3 v{0, 0, 2};
    v.normalize();
    EXPECT_EQ(v, Point3(0, 0, 1));
    Point3 w{3, 0, 4};
    EXPECT_EQ(w.normalize(), Point3(0.6, 0, 0.8));
}

TEST(Point3, ZeroLengthNormalizesToZeroNotNaN)
{
    Point3 zero;
    zero.normalize();
    EXPECT_EQ(zero, Point3(0, 0, 0));
    EXPECT_EQ(unitVector(Point3(5, 5, 5), Point3(5, 5, 5)), Point3(0, 0, 0));
}

TEST(Point3, LengthAddsTheHorizontalSquaresFirst)
{
    const Point3 p{1e-8, 1.0, 1e8};
    EXPECT_EQ(p.length(), std::sqrt((p.x * p.x + p.y * p.y) + p.z * p.z));
}

TEST(Point3, SquaredBelowIsTheBoundOfTheRootTest)
{
    for (const double r : {3.0, 10.0, 300.0, 0.1, 1e-300, 7.77, 1e149}) {
        const double b = squaredBelow(r);
        EXPECT_LT(std::sqrt(b), r) << r;
        EXPECT_FALSE(std::sqrt(std::nextafter(b, 1e300)) < r) << r;
        // The doubles around the bound fall on the side the root gives them.
        double s = b;
        for (int i = 0; i < 4; ++i)
            s = std::nextafter(s, 0.0);
        for (int i = 0; i < 8; ++i, s = std::nextafter(s, 1e300))
            EXPECT_EQ(s <= b, std::sqrt(s) < r) << r << " at " << s;
    }
}

TEST(Point3, BelowRadiusAnswersAsTheRootsComparisonForEveryRadius)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Radii inside the bound's range and outside it, where the test falls
    // back to the root itself.
    for (const double r : {300.0, 10.0, 5e-324, 1e-200, 1e149, 0.0, -0.0, -5.0, 1e150, 1e300, inf, nan}) {
        const BelowRadius below(r);
        std::vector<double> squares{0.0, -0.0, 1.0, 9e4, 1e-300, 1e300, inf, nan};
        if (below.exact) {
            double s = below.bound;
            for (int i = 0; i < 3; ++i)
                s = std::nextafter(s, 0.0);
            for (int i = 0; i < 6; ++i, s = std::nextafter(s, inf))
                squares.push_back(s);
        }
        for (const double s : squares)
            EXPECT_EQ(below(s), std::sqrt(s) < r) << "radius " << r << ", squared distance " << s;
    }
    EXPECT_TRUE(BelowRadius(300.0).exact);
    EXPECT_FALSE(BelowRadius(0.0).exact);
    EXPECT_FALSE(BelowRadius(nan).exact);
}

TEST(Point3, SquaredDistanceIsTheSquareUnderTheDistance)
{
    const Point3 a{1e-8, 1.0, 1e8};
    const Point3 b{-3.5, 0.25, 7.0};
    EXPECT_EQ(std::sqrt(squaredDistance(a, b)), distance(a, b));
    EXPECT_EQ(std::sqrt((a - b).squaredLength()), (a - b).length());
}
