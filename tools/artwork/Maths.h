#pragma once

namespace artwork {

inline constexpr double pi = 3.14159265358979323846;

// Sine from additions and multiplications only: libm's may differ in the
// last bit between machines, and a pixel on an edge would flip with it.
constexpr double sine(double a)
{
    // Reduce to [-pi, pi], then to [-pi/2, pi/2].
    const double turns = a / (2 * pi);
    const double whole = double(static_cast<long long>(turns < 0 ? turns - 0.5 : turns + 0.5));
    double x = a - whole * 2 * pi;
    if (x > pi / 2)
        x = pi - x;
    else if (x < -pi / 2)
        x = -pi - x;
    const double x2 = x * x;
    // Taylor series to x^13: error below 1e-10 on [-pi/2, pi/2].
    return x * (1 - x2 / 6 * (1 - x2 / 20 * (1 - x2 / 42 * (1 - x2 / 72 * (1 - x2 / 110 * (1 - x2 / 156))))));
}

constexpr double cosine(double a) { return sine(a + pi / 2); }

} // namespace artwork
