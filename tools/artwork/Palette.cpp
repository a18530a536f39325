/*
 * Builds the two fixed colour tables and maps arbitrary colours onto them. Each table is made on
 * its first request and then shared by reference for the rest of the run. A blend from mix is a
 * plain Rgb that need not be in either table, so it takes nearest to turn it into an index.
 */
#include "Palette.h"

#include <algorithm>
#include <cmath>

namespace artwork {

namespace {

constexpr std::array<Rgb, 16> vgaColours{{
    {0, 0, 0}, {128, 0, 0}, {0, 128, 0}, {128, 128, 0},
    {0, 0, 128}, {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
    {128, 128, 128}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0},
    {0, 0, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
}};

std::vector<Rgb> build256()
{
    std::vector<Rgb> c(vgaColours.begin(), vgaColours.end());
    // Levels of the VGA colours themselves, so half-way mixes land exactly.
    constexpr std::array<std::uint8_t, 5> main{0, 64, 128, 192, 255};
    for (auto r : main)
        for (auto g : main)
            for (auto b : main)
                c.push_back({r, g, b});
    // The quarter steps in between.
    constexpr std::array<std::uint8_t, 4> between{32, 96, 160, 224};
    for (auto r : between)
        for (auto g : between)
            for (auto b : between)
                c.push_back({r, g, b});
    // The VGA colours and the two cubes make 16 + 125 + 64 = 205 entries, so k runs from 1 to 51
    // and v ends at 255, still within a byte.
    for (int k = 1; c.size() < 256; ++k) {
        const auto v = static_cast<std::uint8_t>(5 * k);
        c.push_back({v, v, v});
    }
    return c;
}

} // namespace

const Palette& Palette::vga16()
{
    static const Palette p{std::vector<Rgb>(vgaColours.begin(), vgaColours.end())};
    return p;
}

const Palette& Palette::colours256()
{
    static const Palette p{build256()};
    return p;
}

Index Palette::nearest(Rgb c) const noexcept
{
    std::size_t best = 0;
    // Negative means nothing measured yet, so entry 0 is always taken first.
    long bestDistance = -1;
    for (std::size_t i = 0; i < colours_.size(); ++i) {
        const long dr = long(colours_[i].r) - c.r;
        const long dg = long(colours_[i].g) - c.g;
        const long db = long(colours_[i].b) - c.b;
        // The eye is most sensitive to green and least to blue.
        const long d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return static_cast<Index>(best);
}

Rgb mix(Rgb a, Rgb b, double t) noexcept
{
    t = std::clamp(t, 0.0, 1.0);
    auto channel = [t](std::uint8_t x, std::uint8_t y) {
        // The subtraction is done in int, so y may be below x. Half-way from 0 to 255 is 127.5,
        // rounded to 128, a level of the first cube.
        return static_cast<std::uint8_t>(std::lround(x + (y - x) * t));
    };
    return {channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b)};
}

} // namespace artwork
