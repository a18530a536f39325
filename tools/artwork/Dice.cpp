#include "Glyphs.h"
#include "Maths.h"
#include "Pictures.h"
#include "Shapes.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

namespace artwork {

namespace {

using namespace shapes;
using vga::black, vga::white, vga::red, vga::maroon, vga::silver;

// Where the pips of face n sit, on a grid of -1, 0, 1 across and down.
std::vector<std::pair<int, int>> pipLayout(int n)
{
    switch (n) {
    case 1: return {{0, 0}};
    case 2: return {{-1, -1}, {1, 1}};
    case 3: return {{-1, -1}, {0, 0}, {1, 1}};
    case 4: return {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    case 5: return {{-1, -1}, {1, -1}, {0, 0}, {-1, 1}, {1, 1}};
    case 6: return {{-1, -1}, {-1, 0}, {-1, 1}, {1, -1}, {1, 0}, {1, 1}};
    default: throw std::out_of_range("no such face");
    }
}

} // namespace

// A red die seen from the front, as GLYPH_DICE draws its two: the right
// and bottom sides show as a darker band, the corners they leave are the
// window's silver.
Canvas dieFace(int n)
{
    const auto pips = pipLayout(n);
    // The front is an even number of pixels wide: its centre is a pixel
    // corner, so pips of even width sit on the grid without a bias and the
    // face comes out mirror-symmetric.
    constexpr int size = 38, face = 32, side = size - face;
    Canvas c(size, size, Palette::vga16(), silver);
    dieBlock(c, 0, 0, face, side, red, maroon);
    // The two square corners rounded off by a pixel, as the cards' are.
    for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {0, 1}}) {
        c.set(x, y, silver);
        c.set(size - 1 - x, size - 1 - y, silver);
    }
    c.set(1, 1, black);
    c.set(size - 2, size - 2, black);

    // 6 pixels across with the corners off; the gaps between the pips
    // and to the edge are all 3 pixels.
    constexpr double centre = face / 2.0, step = 9, radius = 3;
    for (auto [i, j] : pips) {
        const double px = centre + i * step, py = centre + j * step;
        c.fillShape(disc(px, py, radius), {int(px) - 4, int(py) - 4, 8, 8}, white);
    }
    return c;
}

namespace {

// The glyph's dice are solid cubes turned in space and seen straight on;
// the picture's y runs down and z away from the viewer.
struct Vec {
    double x = 0, y = 0, z = 0;
};

Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(double k, Vec a) { return {k * a.x, k * a.y, k * a.z}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vec axis(int k, double s) { return {k == 0 ? s : 0, k == 1 ? s : 0, k == 2 ? s : 0}; }

// Turned about the upright axis (positive: the right side comes into
// view), then tipped towards the viewer (positive: the top comes into
// view), then rolled clockwise in the picture.
struct Turning {
    double yaw, pitch, roll;

    Vec operator()(Vec p) const
    {
        const double cy = cosine(yaw), sy = sine(yaw);
        p = {cy * p.x + sy * p.z, p.y, -sy * p.x + cy * p.z};
        const double cp = cosine(pitch), sp = sine(pitch);
        p = {p.x, cp * p.y - sp * p.z, sp * p.y + cp * p.z};
        const double cr = cosine(roll), sr = sine(roll);
        return {cr * p.x - sr * p.y, sr * p.x + cr * p.y, p.z};
    }
};

// A thrown die: its centre on the glyph, its edge in pixels, how it
// lies, and the number on each face (x-, x+, y-, y+, z-, z+; opposite
// faces add up to seven, as on a real die).
struct Throw {
    double cx, cy, edge;
    Turning turn;
    std::array<int, 6> numbers;
};

// A face as it shows: the parallelogram from corner o along a and b.
struct FaceView {
    double ox, oy, ax, ay, bx, by;
    // Which sides (u = 0, u = 1, v = 0, v = 1) are the die's outline
    // rather than an edge shared with another face in sight.
    std::array<bool, 4> outer;
    double light;
    int number;
    double edge;

    // A point of the picture in the face's own coordinates, 0..1 across.
    std::pair<double, double> uv(double x, double y) const
    {
        const double det = ax * by - ay * bx, dx = x - ox, dy = y - oy;
        return {(dx * by - dy * bx) / det, (ax * dy - ay * dx) / det};
    }

    // The face less a band in from its sides, `outline` pixels deep along
    // the die's outline and `seam` along the edges it shares. Corners on
    // the outline are rounded, as a die's are, the band following round.
    Shape area(double outline, double seam) const
    {
        constexpr double rounding = 2.5;
        const double det = std::fabs(ax * by - ay * bx);
        // Pixels from the sides per unit of u and of v.
        const double du = det / std::sqrt(bx * bx + by * by), dv = det / std::sqrt(ax * ax + ay * ay);
        std::array<double, 4> in{};
        for (std::size_t k = 0; k < 4; ++k)
            in[k] = outer[k] ? outline : seam;
        const double r = rounding - outline;
        return [=, *this](double x, double y) {
            const auto [u, v] = uv(x, y);
            if (u * du < in[0] || (1 - u) * du < in[1] || v * dv < in[2] || (1 - v) * dv < in[3])
                return false;
            const bool right = u > 0.5, low = v > 0.5;
            // Corners inside the outline, where the faces meet, stay sharp.
            if (!outer[right ? 1 : 0] && !outer[low ? 3 : 2])
                return true;
            const double cu = rounding - (right ? 1 - u : u) * edge, cv = rounding - (low ? 1 - v : v) * edge;
            return cu <= 0 || cv <= 0 || cu * cu + cv * cv <= r * r;
        };
    }
};

std::vector<FaceView> visibleFaces(const Throw& t)
{
    // Towards the light: in front, above and a little to the left.
    const Vec light = [] {
        const Vec l{-0.2, -0.7, -1.5};
        return (1 / std::sqrt(dot(l, l))) * l;
    }();
    const double h = t.edge / 2;
    auto facing = [&](int k, double s) { return t.turn(axis(k, s)).z < 0; };
    std::vector<FaceView> faces;
    for (int k = 0; k < 3; ++k)
        for (double s : {-1.0, 1.0}) {
            if (!facing(k, s))
                continue;
            const int a = (k + 1) % 3, b = (k + 2) % 3;
            const Vec o = t.turn(h * axis(k, s) - h * axis(a, 1) - h * axis(b, 1));
            const Vec ea = t.turn(t.edge * axis(a, 1)), eb = t.turn(t.edge * axis(b, 1));
            faces.push_back({t.cx + o.x, t.cy + o.y, ea.x, ea.y, eb.x, eb.y,
                             {!facing(a, -1), !facing(a, 1), !facing(b, -1), !facing(b, 1)},
                             dot(t.turn(axis(k, s)), light), t.numbers[std::size_t(2 * k + (s > 0 ? 1 : 0))],
                             t.edge});
        }
    return faces;
}

// White, shaded by the light, with a black outline, grey edges between
// the faces and black pips.
void paintDie(Canvas& c, const Throw& t)
{
    constexpr double outline = 0.8, seam = 0.35;
    const Box all{0, 0, c.width(), c.height()};
    const Palette& p = c.palette();
    const auto faces = visibleFaces(t);
    for (const FaceView& f : faces)
        c.fillShape(f.area(0, 0), all, black, Edge::smooth);
    for (const FaceView& f : faces)
        c.fillShape(f.area(outline, 0), all, p.nearest({120, 120, 120}), Edge::smooth);
    for (const FaceView& f : faces) {
        // A face of just the button's silver would turn see-through with
        // it; these throws keep every face clear of that.
        const double lit = f.light < 0 ? 0 : f.light;
        const auto level = static_cast<std::uint8_t>(170 + 85 * lit);
        const Shape body = f.area(outline, seam);
        c.fillShape(body, all, p.nearest({level, level, level}), Edge::smooth);
        // Round on the die, so drawn in the face's coordinates: a face
        // turned away shows them as ovals.
        for (auto [i, j] : pipLayout(f.number)) {
            const double pu = 0.5 + i * 0.26, pv = 0.5 + j * 0.26, r = 0.135;
            const Shape pip = [=](double x, double y) {
                const auto [u, v] = f.uv(x, y);
                return body(x, y) && (u - pu) * (u - pu) + (v - pv) * (v - pv) <= r * r;
            };
            c.fillShape(pip, all, black, Edge::smooth);
        }
    }
}

} // namespace

Canvas rollGlyph()
{
    Canvas c = overFace(41, 25, silverButtonFace);
    // One die has landed; the other is still in the air, over its shadow.
    const Shape shadow = [](double x, double y) {
        const double dx = (x - 31.5) / 7.5, dy = (y - 22.8) / 1.8;
        return dx * dx + dy * dy <= 1;
    };
    c.fillShape(shadow, {22, 19, 19, 6}, vga::grey, Edge::smooth);
    paintDie(c, {11, 14, 13, {0.4, 0.45, 0.1}, {6, 1, 3, 4, 5, 2}});
    paintDie(c, {30, 10.5, 13, {-0.3, 0.6, -0.35}, {2, 5, 1, 6, 4, 3}});
    faceToBackground(c, silverButtonFace);
    return c;
}

} // namespace artwork
