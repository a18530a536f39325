/*
 * Supplies suit signs in two forms: fixed pixel patterns for small sizes, and an inside-or-outside
 * test for large ones. The patterns are handed out by reference. For a large sign, a point is
 * scaled into a unit box with y downwards and given to one suit's test there. The spade test
 * reuses the heart upside down, and spade and club share the stem.
 */
#include "Suits.h"

#include <cmath>

namespace artwork {

// The patterns are function statics, built on first use, so the returned reference stays valid
// after the call.
const Pattern& cornerSign(Suit s)
{
    // Lobes four pixels across: any smaller and they read as the arms of
    // a cross.
    static const Pattern clubs{
        "...###...",
        "..#####..",
        "..#####..",
        "...###...",
        ".##.#.##.",
        "#########",
        "#########",
        ".##.#.##.",
        "....#....",
        "...###...",
    };
    static const Pattern diamonds{
        "...#...",
        "..###..",
        ".#####.",
        "#######",
        ".#####.",
        "..###..",
        "...#...",
    };
    static const Pattern hearts{
        ".##.##.",
        "#######",
        "#######",
        "#######",
        ".#####.",
        "..###..",
        "...#...",
    };
    static const Pattern spades{
        "...#...",
        "..###..",
        ".#####.",
        "#######",
        "#######",
        ".#.#.#.",
        "...#...",
        "..###..",
    };
    switch (s) {
    case Suit::clubs: return clubs;
    case Suit::diamonds: return diamonds;
    case Suit::hearts: return hearts;
    case Suit::spades: break;
    }
    // Spades are returned here, after the switch, so every path returns a pattern.
    return spades;
}

// All four are 11 wide, but heights run from 10 (hearts) to 13 (diamonds), so placement can't
// assume one height.
const Pattern& pip(Suit s)
{
    static const Pattern clubs{
        "....###....",
        "...#####...",
        "...#####...",
        "...#####...",
        ".##.###.##.",
        "###########",
        "###########",
        "###########",
        ".##..#..##.",
        ".....#.....",
        "....###....",
        "...#####...",
    };
    static const Pattern diamonds{
        ".....#.....",
        "....###....",
        "....###....",
        "...#####...",
        "..#######..",
        ".#########.",
        "###########",
        ".#########.",
        "..#######..",
        "...#####...",
        "....###....",
        "....###....",
        ".....#.....",
    };
    static const Pattern hearts{
        ".###...###.",
        "#####.#####",
        "###########",
        "###########",
        "###########",
        ".#########.",
        "..#######..",
        "...#####...",
        "....###....",
        ".....#.....",
    };
    static const Pattern spades{
        ".....#.....",
        "....###....",
        "...#####...",
        "..#######..",
        ".#########.",
        "###########",
        "###########",
        "###########",
        ".###.#.###.",
        ".....#.....",
        "....###....",
        "...#####...",
    };
    switch (s) {
    case Suit::clubs: return clubs;
    case Suit::diamonds: return diamonds;
    case Suit::hearts: return hearts;
    case Suit::spades: break;
    }
    return spades;
}

namespace {

// Unit box, y downwards. The classic heart curve, with its point at the bottom.
bool heartUnit(double u, double v)
{
    const double x = (u - 0.5) * 2.44, y = (0.5 - v) * 2.5 + 0.1;
    const double a = x * x + y * y - 1;
    // Negative means inside: the box centre gives x = 0, y = 0.1, a = -0.99.
    return a * a * a - x * x * y * y * y < 0;
}

// A stem that flares into a foot, from v0 down to the bottom of the box.
bool stemUnit(double u, double v, double v0)
{
    if (v < v0 || v > 1.0)
        return false;
    // The cube keeps the stem thin until near the foot: half-width is 0.045 at the top, 0.07
    // halfway and 0.245 at the bottom. v0 must stay below 1.
    const double t = (v - v0) / (1.0 - v0);
    return std::fabs(u - 0.5) <= 0.045 + 0.2 * t * t * t;
}

bool spadeUnit(double u, double v)
{
    const double body = v / 0.8;
    // On the centre line the flipped heart ends at v = 0.688, so the stem starts higher, at 0.62,
    // to leave no gap.
    return (body <= 1.0 && heartUnit(u, 1.0 - body)) || stemUnit(u, v, 0.62);
}

bool clubUnit(double u, double v)
{
    auto disc = [u, v](double cx, double cy, double r) {
        return (u - cx) * (u - cx) + (v - cy) * (v - cy) <= r * r;
    };
    // The side lobes stop 0.112 short of each other; this middle disc bridges them and meets the
    // stem.
    bool in = disc(0.5, 0.49, 0.14) || stemUnit(u, v, 0.54);
    for (auto [cx, cy] : clubLobes)
        in = in || disc(cx, cy, clubLobeRadius);
    return in;
}

// An exponent below 1 pulls the sides in: halfway along a straight edge the sum is about 1.11, so
// that point is outside.
bool diamondUnit(double u, double v)
{
    // Slightly hollow sides, as printed diamonds have.
    return std::pow(std::fabs(u - 0.5) * 2, 0.85) + std::pow(std::fabs(v - 0.5) * 2, 0.85) <= 1.0;
}

} // namespace

Shape suitShape(Suit s, double x, double y, double w, double h)
{
    bool (*unit)(double, double) = spadeUnit;
    switch (s) {
    case Suit::clubs: unit = clubUnit; break;
    case Suit::diamonds: unit = diamondUnit; break;
    case Suit::hearts: unit = heartUnit; break;
    case Suit::spades: break;
    }
    // Captures by value, so the shape can outlive this call. w and h must not be zero.
    return [=](double px, double py) { return unit((px - x) / w, (py - y) / h); };
}

} // namespace artwork
