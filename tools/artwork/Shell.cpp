#include "Glyphs.h"
#include "IconSigns.h"
#include "Maths.h"
#include "Pictures.h"
#include "Shapes.h"
#include "Suits.h"

#include <cmath>

namespace artwork {

namespace {

using namespace shapes;
using vga::black, vga::white, vga::red, vga::grey, vga::silver;

// A card of w x h with corners rounded by r, centred on (cx, cy) and
// turned by `angle` radians clockwise.
Shape cardOutline(double cx, double cy, double w, double h, double angle, double r = 1.6)
{
    const double c = cosine(angle), s = sine(angle);
    return [=](double x, double y) {
        const double u = std::fabs((x - cx) * c + (y - cy) * s);
        const double v = std::fabs(-(x - cx) * s + (y - cy) * c);
        if (u > w / 2 || v > h / 2)
            return false;
        const double qu = u - (w / 2 - r), qv = v - (h / 2 - r);
        return qu <= 0 || qv <= 0 || qu * qu + qv * qv <= r * r;
    };
}

// A white card with a one-pixel black edge over whatever lies beneath.
void paintCard(Canvas& c, const Shape& card)
{
    Mask m(c.width(), c.height());
    m.add(card, {0, 0, c.width(), c.height()});
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x)
            if (m(x, y))
                c.set(x, y, m.edge(x, y) ? black : white);
}

const Pattern tinyAce{
    ".#.",
    "#.#",
    "###",
    "#.#",
    "#.#",
};

} // namespace

Canvas threeCardGlyph()
{
    Canvas c = glyphCanvas(32, 32, Palette::vga16());
    // Fanned from a point near the bottom, the ace of spades last and upright.
    constexpr double w = 15, h = 21, pivotX = 20, pivotY = 31;
    const double angles[] = {-0.62, -0.31, 0.0};
    const Pattern markTiny{".#.", "###", ".#."};
    for (int i = 0; i < 3; ++i) {
        const double a = angles[i];
        // Card centre: the upright centre turned round the pivot.
        const double ux = 22.5 - pivotX, uy = 15.5 - pivotY;
        const double cx = pivotX + ux * cosine(a) - uy * sine(a);
        const double cy = pivotY + ux * sine(a) + uy * cosine(a);
        paintCard(c, cardOutline(cx, cy, w, h, a));
        if (i < 2) {
            // A corner mark shows that the hidden cards are faces too.
            const double mx = -w / 2 + 3.0, my = -h / 2 + 3.5;
            const int px = int(std::lround(cx + mx * cosine(a) - my * sine(a)));
            const int py = int(std::lround(cy + mx * sine(a) + my * cosine(a)));
            c.draw(markTiny, px - 1, py - 1, Legend::ink(i == 0 ? red : black));
        }
    }
    c.drawCentred(pip(Suit::spades), 23, 16, Legend::ink(black));
    c.draw(tinyAce, 17, 7, Legend::ink(black));
    return c;
}

Canvas oneCardGlyph()
{
    Canvas c = glyphCanvas(32, 32, Palette::vga16());
    const Shape card = cardOutline(16, 16, 20, 28, 0.0);
    c.fillShape(shifted(card, 1, 1), {0, 0, 32, 32}, grey);
    paintCard(c, card);
    c.drawCentred(pip(Suit::hearts), 16, 16, Legend::ink(red));
    // Only the letters in the corners: a suit sign there would touch the heart.
    c.draw(tinyAce, 8, 4, Legend::ink(red));
    c.draw(tinyAce, 21, 23, Legend::ink(red), Turn::half);
    return c;
}

Canvas dominoGlyph()
{
    Canvas c = glyphCanvas(32, 32, Palette::vga16());
    const Shape tile = cardOutline(14.5, 15.5, 15, 29, 0.0, 2.2);
    c.fillShape(shifted(tile, 2, 2), {0, 0, 32, 32}, grey);
    c.fillShape(tile, {0, 0, 32, 32}, black);
    for (int x = 9; x <= 19; ++x)
        c.set(x, 15, grey);
    const Pattern spot{".W.", "WWW", ".W."};
    const Pattern corners{"S.S", "...", "S.S"};
    const Legend ink{{'W', white}, {'S', grey}};
    auto dot = [&](int x, int y) {
        c.draw(corners, x - 1, y - 1, ink);
        c.draw(spot, x - 1, y - 1, ink);
    };
    dot(10, 4);
    dot(14, 8);
    dot(18, 12);
    dot(14, 22);
    return c;
}

Canvas diceGlyph()
{
    Canvas c = glyphCanvas(32, 32, Palette::vga16());
    // A die seen from the front: its right and bottom sides show, darker.
    auto die = [&](int x, int y, std::initializer_list<std::pair<int, int>> pips) {
        dieBlock(c, x, y, 13, 3, red, vga::maroon);
        for (auto [px, py] : pips)
            c.fillRect(x + px, y + py, 2, 2, white);
    };
    die(15, 2, {{3, 3}, {8, 8}, {5, 5}});
    die(2, 13, {{3, 3}, {8, 3}, {3, 8}, {8, 8}, {5, 5}});
    return c;
}

Canvas helpGlyph()
{
    Canvas c = overFace(32, 41, mainButtonFace);
    // The hook: a thick ring open at its lower left.
    const double cx = 16, cy = 12.5, outer = 10.5, inner = 4.6;
    const Shape hook = [=](double x, double y) {
        const double dx = x - cx, dy = y - cy, d2 = dx * dx + dy * dy;
        return d2 <= outer * outer && d2 >= inner * inner && (dx >= 0 || dy <= 1.2);
    };
    // From the hook's end down to a rounded foot, then a gap and the dot.
    const Shape stem = unite(
        polygon({{16.5, 18.0}, {24.5, 19.0}, {20.0, 24.5}, {20.0, 29.5}, {12.0, 29.5}, {12.0, 23.5}}),
        disc(16, 29, 4));
    const Shape gap = [](double, double y) { return y > 29.5 && y < 31.6; };
    const Shape mark = cut(unite(unite(hook, stem), disc(16, 36, 4.2)), gap);

    // Raised off the button: a shadow, dark lower right rims, lit upper left rims.
    const Box all{0, 0, 32, 41};
    const Palette& p = c.palette();
    c.fillShape(shifted(mark, 2, 2), all, p.nearest({0, 32, 32}), Edge::smooth);
    c.fillShape(mark, all, vga::teal, Edge::smooth);
    c.fillShape(rim(mark, 1.6, 1.6), all, p.nearest({0, 64, 64}), Edge::smooth);
    c.fillShape(rim(mark, -1.6, -1.6), all, p.nearest({32, 192, 192}), Edge::smooth);
    c.fillShape(rim(mark, -0.6, -0.6), all, p.nearest({160, 255, 255}), Edge::smooth);
    faceToBackground(c, mainButtonFace);
    return c;
}

Canvas exitGlyph()
{
    Canvas c = glyphCanvas(18, 18, Palette::colours256());
    const Pattern runner{
        "..................",
        "...........GGG....",
        "..........GGGGG...",
        "..........GGGGG...",
        "...........GGG....",
        ".........GGG...GG.",
        ".......GGGGGG.GG..",
        ".....GGGGGGGGGG...",
        "....GG..GGGG......",
        "...GG...GGGG......",
        ".......BBBBB......",
        "......BBBBBBB.....",
        ".....BBB...BBB....",
        "..BBBBB.....BB....",
        "..BB........BB....",
        ".BB.........BB....",
        ".B..........BBBB..",
        "..................",
    };
    c.draw(runner, 0, 0, Legend{{'G', vga::green}, {'B', vga::blue}});
    const Palette& p = c.palette();
    bevel(c, vga::green, p.nearest({64, 192, 64}), p.nearest({0, 96, 0}));
    bevel(c, vga::blue, p.nearest({96, 96, 255}), p.nearest({0, 0, 160}));
    return withDisabledImage(c);
}

Canvas optionsGlyph()
{
    Canvas c = glyphCanvas(32, 32, Palette::vga16());
    const Shape x = unite(stroke(7, 7, 25, 25, 3.4), stroke(25, 7, 7, 25, 3.4));
    c.fillShape(shifted(x, 1, 1), {0, 0, 32, 32}, black);
    c.fillShape(x, {0, 0, 32, 32}, vga::green);
    // Lit from the upper left; the black outline is its dark side.
    bevel(c, vga::green, vga::lime, vga::green);
    outline(c, black);
    return c;
}

Canvas mainIcon()
{
    // Drawn pixel by pixel: the icon is also shown at 2, 4 and 8 times.
    Canvas c(32, 32, Palette::vga16(), white);
    using namespace iconsigns;
    c.draw(club32, clubX, clubY, Legend::ink(black));
    c.draw(heart32, heartX, heartY, Legend::ink(red));
    // A white rim keeps the mark apart from the signs behind it.
    Canvas mark(12, 18, c.palette(), white);
    mark.draw(question32, 0, 0, Legend{{'K', black}, {'Y', vga::yellow}});
    for (int y = -1; y <= 18; ++y)
        for (int x = -1; x <= 12; ++x) {
            bool near = false;
            for (int j = -1; j <= 1; ++j)
                for (int i = -1; i <= 1; ++i)
                    near = near || (mark.contains(x + i, y + j) && mark.at(x + i, y + j) != white);
            if (near && !(mark.contains(x, y) && mark.at(x, y) != white))
                c.set(questionX + x, questionY + y, white);
        }
    c.paste(mark, questionX, questionY, white);
    return c;
}

// Wallpaper behind the main window's buttons: vines climbing from the
// lower left to the upper right, leaves to both sides, berries in threes.
// One tile repeats; everything on it is drawn with wrap-round, so the
// tiles meet without a seam.
Canvas background()
{
    constexpr int tile = 96;
    constexpr double amplitude = 6.0;
    Canvas t(tile, tile, Palette::vga16(), silver);
    t.setTiling(true);

    // The stem runs along the tile's diagonal and sways across it twice a repeat.
    struct Point {
        double x, y;
    };
    auto stem = [&](double s) {
        const double sway = amplitude * sine(4 * pi * s / tile) * 0.7071;
        return Point{s + sway, tile - s + sway};
    };
    auto direction = [&](double s) {
        const Point a = stem(s - 0.5), b = stem(s + 0.5);
        const double dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
        return Point{dx / len, dy / len};
    };
    auto plot = [&](double x, double y, Index c) { t.set(int(std::floor(x)), int(std::floor(y)), c); };

    for (int i = 0; i < tile * 8; ++i) {
        const Point p = stem(i / 8.0);
        plot(p.x, p.y, vga::green);
        plot(p.x + 1, p.y, vga::green);
    }

    // Leaves: a pointed oval on a short stalk, every sixth of the repeat,
    // to alternate sides and leaning forward along the vine.
    constexpr int leaves = 6;
    constexpr double length = 15, width = 8.5;
    for (int k = 0; k < leaves; ++k) {
        const double s = (k + 0.25) * tile / leaves;
        const Point base = stem(s), d = direction(s);
        const double side = k % 2 == 0 ? 1.0 : -1.0;
        // Turn the vine's direction 55 degrees out to this leaf's side.
        const double c = 0.5736, sn = 0.8192 * side;
        const Point along{d.x * c - d.y * sn, d.x * sn + d.y * c};
        const Point across{-along.y, along.x};
        const Shape leaf = [=](double x, double y) {
            const double u = (x - base.x) * along.x + (y - base.y) * along.y - 1.5;
            const double v = (x - base.x) * across.x + (y - base.y) * across.y;
            return u >= 0 && u <= length && std::fabs(v) <= width / 2 * sine(pi * u / length);
        };
        const Box box{int(base.x) - 16, int(base.y) - 16, 33, 33};
        t.fillShape(leaf, box, vga::lime);
        // Midrib, a little short of the tip.
        for (double u = 0; u < length * 0.8; u += 0.25)
            plot(base.x + along.x * (u + 1.5) + 0.5, base.y + along.y * (u + 1.5) + 0.5, vga::green);
    }
    // Leaf edges a shade darker than the leaf.
    {
        const Canvas before = t;
        auto lime = [&](int x, int y) { return before.at((x + tile) % tile, (y + tile) % tile) == vga::lime; };
        auto bare = [&](int x, int y) { return before.at((x + tile) % tile, (y + tile) % tile) == silver; };
        for (int y = 0; y < tile; ++y)
            for (int x = 0; x < tile; ++x)
                if (lime(x, y) && (bare(x - 1, y) || bare(x + 1, y) || bare(x, y - 1) || bare(x, y + 1)))
                    t.set(x, y, vga::green);
    }

    // Berries between the leaves, hanging off the side without a leaf.
    for (int k = 0; k < leaves; k += 2) {
        const double s = (k + 0.8) * tile / leaves;
        const Point base = stem(s), d = direction(s);
        const Point out{d.y, -d.x}; // the side opposite the even leaves
        const Point hub{base.x + out.x * 5, base.y + out.y * 5};
        for (double u = 0; u <= 5; u += 0.25)
            plot(base.x + out.x * u + 0.5, base.y + out.y * u + 0.5, vga::green);
        const Point offsets[] = {{-2.5, 1.8}, {2.5, 1.8}, {0.0, -2.2}};
        for (auto o : offsets) {
            const double bx = hub.x + o.x + out.x * 1.5, by = hub.y + o.y + out.y * 1.5;
            t.fillShape(disc(bx, by, 2.4), {int(bx) - 4, int(by) - 4, 9, 9}, red);
            plot(bx - 0.5, by - 0.5, white);
            plot(bx + 1.0, by + 1.0, vga::maroon);
        }
    }

    Canvas out(507, 422, Palette::vga16(), silver);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            out.set(x, y, t.at(x % tile, y % tile));
    return out;
}

} // namespace artwork
