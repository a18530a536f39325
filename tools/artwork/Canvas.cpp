/*
 * Draws shapes, lines and text patterns into a grid of palette indices, and builds pixel sets for
 * outlines. Apart from fill, the drawing methods all end in Canvas::set, which alone decides
 * whether a pixel off the canvas is dropped or wrapped. Colours that are not palette entries, from
 * blending or from a canvas with another palette, are replaced by the nearest entry. Mask does its
 * own clipping and never wraps.
 */
#include "Canvas.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace artwork {

// The rows are views, so the text behind them must outlive the pattern; string literals do. Equal
// lengths matter because width comes from the first row and at does not check its arguments.
Pattern::Pattern(std::initializer_list<std::string_view> r) : rows(r)
{
    for (auto row : rows)
        if (row.size() != rows.front().size())
            throw std::logic_error("ragged pattern row: " + std::string(row));
}

Legend::Legend(std::initializer_list<std::pair<char, Index>> entries) : entries_(entries) {}

Legend Legend::ink(Index colour)
{
    Legend l;
    l.any_ = colour;
    return l;
}

// The dot is tested first, so it stays transparent even for a one-colour legend or one that lists
// it. With duplicate keys the first entry wins.
std::optional<Index> Legend::operator()(char c) const
{
    if (c == '.')
        return std::nullopt;
    if (any_)
        return any_;
    for (const auto& [key, colour] : entries_)
        if (key == c)
            return colour;
    throw std::logic_error(std::string("pattern character without colour: ") + c);
}

// Only the palette's address is kept, so the palette must outlive the canvas.
Canvas::Canvas(int width, int height, const Palette& palette, Index background)
    : w_(width), h_(height), palette_(&palette), px_(std::size_t(width) * std::size_t(height), background)
{
    if (width <= 0 || height <= 0 || background >= palette.size())
        throw std::logic_error("bad canvas");
}

Index Canvas::at(int x, int y) const
{
    if (!contains(x, y))
        throw std::out_of_range("pixel outside the canvas");
    return px_[std::size_t(y) * std::size_t(w_) + std::size_t(x)];
}

void Canvas::set(int x, int y, Index c)
{
    if (tiling_) {
        // The remainder of a negative number is negative in C++, hence the second step: on a width
        // of 10, x = -1 gives -1, then 9, then 9.
        x = ((x % w_) + w_) % w_;
        y = ((y % h_) + h_) % h_;
    } else if (!contains(x, y)) {
        return;
    }
    px_[std::size_t(y) * std::size_t(w_) + std::size_t(x)] = c;
}

void Canvas::fill(Index c)
{
    std::fill(px_.begin(), px_.end(), c);
}

void Canvas::fillRect(int x, int y, int w, int h, Index c)
{
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            set(i, j, c);
}

void Canvas::frameRect(int x, int y, int w, int h, Index c)
{
    for (int i = x; i < x + w; ++i) {
        set(i, y, c);
        set(i, y + h - 1, c);
    }
    for (int j = y; j < y + h; ++j) {
        set(x, j, c);
        set(x + w - 1, j, c);
    }
}

// Bresenham's algorithm for all directions, both end points included. From (0, 0) to (3, 1) err
// starts at 3 - 1 = 2, and the pixels set are (0, 0), (1, 0), (2, 1) and (3, 1).
void Canvas::line(int x0, int y0, int x1, int y1, Index c)
{
    const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        set(x0, y0, c);
        if (x0 == x1 && y0 == y1)
            break;
        // Both tests use the same e2, so one pass can step in x and y together, which makes a
        // diagonal move.
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

void Canvas::fillShape(const Shape& inside, Box area, Index c, Edge edge)
{
    constexpr int n = 4; // samples a side for smooth edges
    const Rgb colour = (*palette_)[c];
    for (int y = area.y; y < area.y + area.h; ++y)
        for (int x = area.x; x < area.x + area.w; ++x) {
            if (edge == Edge::hard) {
                if (inside(x + 0.5, y + 0.5))
                    set(x, y, c);
                continue;
            }
            int hits = 0;
            // Sixteen samples at offsets 0.125, 0.375, 0.625 and 0.875 each way; 8 hits blend with
            // an amount of 0.5.
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i)
                    hits += inside(x + (i + 0.5) / n, y + (j + 0.5) / n) ? 1 : 0;
            if (hits == n * n)
                set(x, y, c);
            else if (hits > 0)
                blend(x, y, colour, double(hits) / (n * n));
        }
}

void Canvas::blend(int x, int y, Rgb c, double amount)
{
    if (!tiling_ && !contains(x, y))
        return;
    // Wrapped before the old colour is read, because at throws outside the canvas even when tiling
    // is on.
    const int wx = ((x % w_) + w_) % w_, wy = ((y % h_) + h_) % h_;
    set(wx, wy, palette_->nearest(mix(rgb(wx, wy), c, amount)));
}

void Canvas::draw(const Pattern& p, int x, int y, const Legend& legend, Turn turn)
{
    const int w = p.width(), h = p.height();
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const auto c = legend(p.at(i, j));
            if (!c)
                continue;
            // Both ways fill the same w by h box at (x, y); the half turn only reverses the order
            // of columns and rows.
            if (turn == Turn::upright)
                set(x + i, y + j, *c);
            else
                set(x + w - 1 - i, y + h - 1 - j, *c);
        }
}

void Canvas::drawCentred(const Pattern& p, int cx, int cy, const Legend& legend, Turn turn)
{
    // The turn matters only for even sizes: with cx = 10, a width of 4 covers 8 to 11 upright and
    // 9 to 12 turned, while a width of 5 covers 8 to 12 both ways.
    const int w = p.width(), h = p.height();
    if (turn == Turn::half)
        // Upright the pattern spans [c - s/2, c - s/2 + s - 1]; its mirror
        // image ends at c + s/2.
        draw(p, cx + w / 2 - (w - 1), cy + h / 2 - (h - 1), legend, turn);
    else
        draw(p, cx - w / 2, cy - h / 2, legend, turn);
}

void Canvas::paste(const Canvas& src, int x, int y, std::optional<Index> transparent)
{
    for (int j = 0; j < src.height(); ++j)
        for (int i = 0; i < src.width(); ++i) {
            const Index c = src.at(i, j);
            // An empty optional equals no index, so without a transparent colour every pixel is
            // copied.
            if (c == transparent)
                continue;
            // Palettes are compared by address: an equal copy still goes through the
            // nearest-colour search.
            if (&src.palette() == palette_)
                set(x + i, y + j, c);
            else
                set(x + i, y + j, palette_->nearest(src.rgb(i, j)));
        }
}

Mask Mask::ofColour(const Canvas& c, Index colour)
{
    Mask m(c.width(), c.height());
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x)
            if (c.at(x, y) == colour)
                m.put(x, y);
    return m;
}

void Mask::add(const Shape& inside, Box area)
{
    for (int y = area.y; y < area.y + area.h; ++y)
        for (int x = area.x; x < area.x + area.w; ++x)
            if (inside(x + 0.5, y + 0.5))
                put(x, y);
}

void Mask::addRect(int x, int y, int w, int h)
{
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            put(i, j);
}

// Tests a disc around each pixel: depth 1 covers the pixel and its four side neighbours, depth 2
// also the diagonal ones, as 1 + 1 <= 4. Positions outside the area count as not in the set, so
// the result also draws back from the border. Depth 0 gives a plain copy.
Mask Mask::inset(int depth) const
{
    // A separate result is needed, since clearing pixels in place would change the tests of their
    // neighbours.
    Mask m(w_, h_);
    for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x) {
            bool keep = (*this)(x, y);
            for (int j = -depth; keep && j <= depth; ++j)
                for (int i = -depth; keep && i <= depth; ++i)
                    if (i * i + j * j <= depth * depth)
                        keep = (*this)(x + i, y + j);
            if (keep)
                m.put(x, y);
        }
    return m;
}

} // namespace artwork
