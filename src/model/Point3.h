#pragma once

#include <cmath>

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

    double length() const { return std::sqrt(x * x + y * y + z * z); }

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

// |a - b|, the distance between two points.
inline double distance(const Point3& a, const Point3& b) { return (a - b).length(); }

// The unit vector from `from` towards `to`; (0, 0, 0) when they coincide.
inline Point3 unitVector(const Point3& from, const Point3& to)
{
    Point3 v = to - from;
    return v.normalize();
}
