#pragma once

#include "Canvas.h"

#include <cmath>
#include <utility>
#include <vector>

// Outlines in continuous pixel coordinates, combined like sets.
namespace artwork::shapes {

inline Shape disc(double cx, double cy, double r)
{
    return [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}

// A straight square-ended stroke of the given half width.
inline Shape stroke(double x0, double y0, double x1, double y1, double half)
{
    const double dx = x1 - x0, dy = y1 - y0, len = std::sqrt(dx * dx + dy * dy);
    const double ux = dx / len, uy = dy / len;
    return [=](double x, double y) {
        const double along = (x - x0) * ux + (y - y0) * uy;
        const double across = -(x - x0) * uy + (y - y0) * ux;
        return along >= 0 && along <= len && std::fabs(across) <= half;
    };
}

// Any simple polygon: a point is inside when a ray from it crosses the
// edges an odd number of times.
inline Shape polygon(std::vector<std::pair<double, double>> points)
{
    return [pts = std::move(points)](double x, double y) {
        bool in = false;
        for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
            const auto [xi, yi] = pts[i];
            const auto [xj, yj] = pts[j];
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
                in = !in;
        }
        return in;
    };
}

inline Shape unite(Shape a, Shape b)
{
    return [=](double x, double y) { return a(x, y) || b(x, y); };
}

inline Shape cut(Shape a, Shape b)
{
    return [=](double x, double y) { return a(x, y) && !b(x, y); };
}

inline Shape shifted(Shape a, double dx, double dy)
{
    return [=](double x, double y) { return a(x - dx, y - dy); };
}

// The band along the side of a shape that faces (dx, dy), that deep: towards
// the light it is the lit rim, away from it the shaded one.
inline Shape rim(Shape a, double dx, double dy)
{
    return cut(a, shifted(a, -dx, -dy));
}

} // namespace artwork::shapes
