#pragma once

#include "Palette.h"

#include <functional>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace artwork {

// A picture drawn from text rows, one character a pixel; '.' leaves the
// pixel as it is. The characters stand for colours through a Legend.
struct Pattern {
    std::vector<std::string_view> rows;

    Pattern(std::initializer_list<std::string_view> r);
    int width() const noexcept { return rows.empty() ? 0 : int(rows.front().size()); }
    int height() const noexcept { return int(rows.size()); }
    char at(int x, int y) const { return rows[std::size_t(y)][std::size_t(x)]; }
};

class Legend {
public:
    Legend(std::initializer_list<std::pair<char, Index>> entries);
    // Any character but '.' in the given ink: for one-colour patterns.
    static Legend ink(Index colour);
    std::optional<Index> operator()(char c) const;

private:
    Legend() = default;
    std::vector<std::pair<char, Index>> entries_;
    std::optional<Index> any_;
};

enum class Turn { upright, half };

enum class Edge { hard, smooth };

// Continuous coordinates: pixel (x, y) covers [x, x+1) x [y, y+1).
using Shape = std::function<bool(double x, double y)>;

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
};

class Canvas {
public:
    Canvas(int width, int height, const Palette& palette, Index background);

    int width() const noexcept { return w_; }
    int height() const noexcept { return h_; }
    const Palette& palette() const noexcept { return *palette_; }

    bool contains(int x, int y) const noexcept { return x >= 0 && y >= 0 && x < w_ && y < h_; }
    Index at(int x, int y) const;
    Rgb rgb(int x, int y) const { return (*palette_)[at(x, y)]; }
    // Off-canvas pixels are dropped, or wrap round on a tiling canvas.
    void set(int x, int y, Index c);
    void setTiling(bool on) noexcept { tiling_ = on; }

    void fill(Index c);
    void fillRect(int x, int y, int w, int h, Index c);
    void frameRect(int x, int y, int w, int h, Index c);
    void line(int x0, int y0, int x1, int y1, Index c);

    // Every pixel of the box whose centre lies inside; smooth edges blend
    // partly covered pixels, which only pays on a 256-colour canvas.
    void fillShape(const Shape& inside, Box area, Index c, Edge edge = Edge::hard);
    void blend(int x, int y, Rgb c, double amount);

    void draw(const Pattern& p, int x, int y, const Legend& legend, Turn turn = Turn::upright);
    // A pattern centred on (cx, cy) as a real card does it: turned half round,
    // it lands on exactly the pixels its upright twin would fill at the
    // point-mirrored centre.
    void drawCentred(const Pattern& p, int cx, int cy, const Legend& legend, Turn turn = Turn::upright);

    void paste(const Canvas& src, int x, int y, std::optional<Index> transparent = std::nullopt);

private:
    int w_, h_;
    const Palette* palette_;
    std::vector<Index> px_;
    bool tiling_ = false;
};

// A set of pixels of a canvas-sized area: for outlines and inner lines.
class Mask {
public:
    Mask(int width, int height) : w_(width), h_(height), in_(std::size_t(width) * std::size_t(height)) {}
    static Mask ofColour(const Canvas& c, Index colour);

    void add(const Shape& inside, Box area); // by pixel centres, as Canvas::fillShape
    void addRect(int x, int y, int w, int h);
    // The pixels whose surroundings up to `depth` pixels away are all in the set.
    Mask inset(int depth) const;

    bool operator()(int x, int y) const noexcept
    {
        return x >= 0 && y >= 0 && x < w_ && y < h_ && in_[std::size_t(y * w_ + x)];
    }
    // In the set, with a side towards a pixel that is not: the set's outline.
    bool edge(int x, int y) const noexcept
    {
        const Mask& m = *this;
        return m(x, y) && !(m(x - 1, y) && m(x + 1, y) && m(x, y - 1) && m(x, y + 1));
    }

private:
    void put(int x, int y)
    {
        if (x >= 0 && y >= 0 && x < w_ && y < h_)
            in_[std::size_t(y * w_ + x)] = true;
    }
    int w_, h_;
    std::vector<bool> in_;
};

} // namespace artwork
