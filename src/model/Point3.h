#pragma once

#include <cmath>
#include <limits>

// A position, velocity, direction or offset on the battlefield: x to the right
// of the map, y up the map, z height. Plain value; exact comparisons only.
struct Point3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    constexpr Point3() = default;
    constexpr Point3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}

    Point3& operator+=(const Point3& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }

    bool operator==(const Point3& o) const { return x == o.x && y == o.y && z == o.z; }
    // Written out rather than !(a == b) so that a NaN component always counts
    // as different, as the IEEE comparisons give it.
    bool operator!=(const Point3& o) const { return x != o.x || y != o.y || z != o.z; }

    // x * x + y * y + z * z, summed in that order, so that length() is its
    // square root bit for bit.
    [[gnu::always_inline]] double squaredLength() const { return x * x + y * y + z * z; }
    [[gnu::always_inline]] double length() const { return std::sqrt(squaredLength()); }

    // Divides by length() in place. A zero-length vector becomes (0, 0, 0)
    // instead of NaN, so that no NaN ever enters a position or a heading.
    Point3& normalize()
    {
        const double l = length();
        if (l == 0.0) {
            x = y = z = 0.0;
            return *this;
        }
        x /= l;
        y /= l;
        z /= l;
        return *this;
    }
};

inline Point3 operator+(const Point3& a, const Point3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Point3 operator-(const Point3& a, const Point3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Point3 operator*(const Point3& a, double k) { return {k * a.x, k * a.y, k * a.z}; }

// |a - b|, the distance between two points. Always inlined: a call costs
// about as much as the arithmetic, and the step measures distances by the
// million.
[[gnu::always_inline]] inline double distance(const Point3& a, const Point3& b) { return (a - b).length(); }
// The square of distance(a, b): distance(a, b) is its square root bit for bit.
[[gnu::always_inline]] inline double squaredDistance(const Point3& a, const Point3& b)
{
    return (a - b).squaredLength();
}

// The largest double s whose square root is below r, for 0 < r < 1e150:
// sqrt(s) < r exactly when s <= squaredBelow(r). The square root is
// correctly rounded and never decreases, so the doubles whose root is below
// r are exactly those up to one bound, found next to r * r.
inline double squaredBelow(double r)
{
    // Upwards towards infinity: for a tiny r, r * r underflows to 0, and a
    // step towards r * r * 2 would then never leave 0.
    constexpr double up = std::numeric_limits<double>::infinity();
    double b = r * r;
    while (!(std::sqrt(b) < r))
        b = std::nextafter(b, 0.0);
    while (std::sqrt(std::nextafter(b, up)) < r)
        b = std::nextafter(b, up);
    return b;
}

// The test d < radius asked of the squared distance s = d * d, with the
// answer of the root's comparison, std::sqrt(s) < radius, bit for bit: for a
// radius with 0 < radius < 1e150 a comparison with squaredBelow(radius),
// found once, so that no root need be waited for; for any other radius
// (0, negative, huge, NaN) the root's comparison itself.
struct BelowRadius {
    explicit BelowRadius(double r) : radius(r), exact(exactFor(r)), bound(exact ? squaredBelow(r) : 0.0) {}
    // Whether squaredBelow(r) answers for the radius r.
    static constexpr bool exactFor(double r) { return r > 0.0 && r < 1e150; }
    bool operator()(double s) const { return exact ? s <= bound : std::sqrt(s) < radius; }

    double radius;
    bool exact;
    double bound;  // with `exact`: the largest s whose root is below the radius
};

// The unit vector from `from` towards `to`; (0, 0, 0) when they coincide.
[[gnu::always_inline]] inline Point3 unitVector(const Point3& from, const Point3& to)
{
    Point3 v = to - from;
    return v.normalize();
}
