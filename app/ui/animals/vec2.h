#pragma once
// A point or vector in body units (x toward the head, y up from the ground line).

#include <cmath>

namespace orlun {

struct Vec2 {
    double x = 0;
    double y = 0;

    constexpr Vec2 operator+(Vec2 o) const noexcept { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const noexcept { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(double k) const noexcept { return {x * k, y * k}; }
    constexpr Vec2 operator/(double k) const noexcept { return {x / k, y / k}; }
    constexpr bool operator==(const Vec2&) const noexcept = default;
    double length() const noexcept { return std::hypot(x, y); }
    // This vector turned counter-clockwise by the angle a (radians).
    Vec2 rotated(double a) const noexcept {
        const double c = std::cos(a), s = std::sin(a);
        return {x * c - y * s, x * s + y * c};
    }
    // The unit normal to the left of the direction a: (-sin a, cos a).
    static Vec2 normalOf(double a) noexcept { return {-std::sin(a), std::cos(a)}; }
    static Vec2 unitOf(double a) noexcept { return {std::cos(a), std::sin(a)}; }
};

// The point at the distance length from p in the direction angle.
inline Vec2 polar(Vec2 p, double length, double angle) noexcept {
    return {p.x + length * std::cos(angle), p.y + length * std::sin(angle)};
}

inline double lerp(double a, double b, double t) noexcept { return a + (b - a) * t; }

}  // namespace orlun
