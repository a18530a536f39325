#include "Glyphs.h"
#include "IconSigns.h"
#include "Maths.h"
#include "Pictures.h"
#include "Shapes.h"
#include "Suits.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace artwork {

namespace {
using namespace shapes;
}

// Drawn pixel by pixel at 32 x 32, the size a message box shows them at;
// olive is left out, as on a glyph.
Canvas informationIcon()
{
    Canvas c = glyphCanvas(32, 32, Palette::vga16());
    // A speech balloon, its tail to the lower left.
    const Shape balloon = unite(disc(16.5, 14.0, 12.6),
                                polygon({{7.0, 19.0}, {13.5, 25.0}, {3.5, 30.5}}));
    c.fillShape(balloon, {0, 0, 32, 32}, vga::white);
    outline(c, vga::black);
    const Pattern i{
        "....BBB...",
        "...BBBBB..",
        "...BBBBB..",
        "...BBBBB..",
        "....BBB...",
        "..........",
        ".BBBBBBB..",
        "...BBBBB..",
        "...BBBBB..",
        "...BBBBB..",
        "...BBBBB..",
        "...BBBBB..",
        "...BBBBB..",
        ".BBBBBBBBB",
        ".BBBBBBBBB",
    };
    c.draw(i, 12, 5, Legend::ink(vga::blue));
    return c;
}

Canvas stopIcon()
{
    Canvas c = glyphCanvas(32, 32, Palette::vga16());
    // The sign: white rim, red face, black edge round it.
    // A regular octagon inside [1, 31], moved in from every side by `inset`.
    const auto octagon = [](double inset) {
        const double a = 1.0 + inset, b = 31.0 - inset, cut = (b - a) / (2.0 + std::sqrt(2.0));
        return polygon({{a + cut, a}, {b - cut, a}, {b, a + cut}, {b, b - cut},
                        {b - cut, b}, {a + cut, b}, {a, b - cut}, {a, a + cut}});
    };
    const Box all{0, 0, 32, 32};
    c.fillShape(octagon(0.0), all, vga::white);
    c.fillShape(octagon(2.0), all, vga::red);
    outline(c, vga::black);
    const Pattern stop{
        ".WWW..WWWWW..WWW..WWWW.",
        "W...W...W...W...W.W...W",
        "W.......W...W...W.W...W",
        ".WWW....W...W...W.WWWW.",
        "....W...W...W...W.W....",
        "W...W...W...W...W.W....",
        ".WWW....W....WWW..W....",
    };
    c.draw(stop, 5, 13, Legend::ink(vga::white));
    return c;
}

// The desktop icons: MAINICON's signs on a transparent ground, drawn anew
// at each size a desktop asks for, so none is a blurred scaling of another.
// Every size is one sticker: each sign a shaded face inside a dark edge of
// its own colour, and a light rim round all. Up to 32 pixels the signs are
// laid pixel by pixel so their edges stay sharp; above, they are outlines
// with smooth edges. The light rim shows the dark club on a dark panel.

namespace {

constexpr Rgba rimColour{244, 244, 244, 255};
constexpr Rgba inkColour{16, 16, 16, 255};
constexpr Rgba heartEdge{128, 0, 10, 255};

// The faces, shaded from top to bottom.
struct Face {
    Rgba top, bottom;
};
constexpr Face clubFace{{84, 84, 92, 255}, {20, 20, 24, 255}};
constexpr Face heartFace{{255, 96, 96, 255}, {204, 14, 24, 255}};
constexpr Face questionFace{{255, 240, 128, 255}, {246, 190, 0, 255}};

Rgba shade(Face f, double y, double y0, double y1)
{
    const double t = std::clamp((y - y0) / (y1 - y0), 0.0, 1.0);
    const auto m = [t](std::uint8_t a, std::uint8_t b) { return std::uint8_t(std::lround(a + (b - a) * t)); };
    return {m(f.top.r, f.bottom.r), m(f.top.g, f.bottom.g), m(f.top.b, f.bottom.b), 255};
}

// Smaller sizes, where the 32-pixel signs would lose their shapes. The club
// is a card's, at 16 pixels the one under its index, at 22 and 24 a pip, and
// the question mark stands aside so that the club keeps its lobes and stem.
// At 16 a dark edge would leave a sign no face, so only the faces shade.
const Pattern question16{
    "KKKKK",
    "KYYYK",
    "KKKYK",
    ".KYYK",
    ".KYK.",
    ".KKK.",
    ".KYK.",
    ".KKK.",
};

const Pattern heart22{
    ".###..###.",
    "##########",
    "##########",
    "##########",
    ".########.",
    "..######..",
    "...####...",
    "....##....",
};
// Its dot shares an edge with the stem, to keep it short.
const Pattern question22{
    "..KKKKKK..",
    ".KYYYYYYK.",
    "KYYKKKKYYK",
    "KYYK..KYYK",
    "KKKK..KYYK",
    ".....KYYYK",
    "....KYYYK.",
    "...KYYYK..",
    "...KYYK...",
    "...KKKK...",
    "...KYYK...",
    "...KKKK...",
};

struct Placed {
    const Pattern& pattern;
    int x, y;
};

// A small icon: the club and the heart, each with a dark edge where it
// meets what is not itself; a light rim round the question mark where it
// lies over them; and a light rim round all, one pixel, corners included.
RgbaImage pixelIcon(int size, int offset, Placed club, Placed heart, Placed question)
{
    enum Cell : char { empty, clubCell, heartCell, rimCell, inkCell, faceCell };
    std::vector<Cell> cells(std::size_t(size * size), empty);
    const auto inside = [size](int x, int y) { return x >= 0 && y >= 0 && x < size && y < size; };
    const auto cell = [&](int x, int y) -> Cell& { return cells[std::size_t(y * size + x)]; };
    const auto put = [&](Placed p, auto kind) {
        for (int y = 0; y < p.pattern.height(); ++y)
            for (int x = 0; x < p.pattern.width(); ++x)
                if (const char ch = p.pattern.at(x, y); ch != '.' && inside(offset + p.x + x, offset + p.y + y))
                    cell(offset + p.x + x, offset + p.y + y) = kind(ch);
    };
    // Rim cells round whatever `in` holds, on cells that `over` allows.
    const auto rim = [&](auto in, auto over) {
        std::vector<Cell> next = cells;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                bool near = false;
                for (int j = -1; j <= 1; ++j)
                    for (int i = -1; i <= 1; ++i)
                        near = near || (inside(x + i, y + j) && in(x + i, y + j));
                if (near && !in(x, y) && over(cell(x, y)))
                    next[std::size_t(y * size + x)] = rimCell;
            }
        cells = std::move(next);
    };

    put(club, [](char) { return clubCell; });
    put(heart, [](char) { return heartCell; });
    std::vector<bool> mark(cells.size());
    const Pattern& q = question.pattern;
    for (int y = 0; y < q.height(); ++y)
        for (int x = 0; x < q.width(); ++x)
            if (q.at(x, y) != '.' && inside(offset + question.x + x, offset + question.y + y))
                mark[std::size_t((offset + question.y + y) * size + offset + question.x + x)] = true;
    rim([&](int x, int y) { return bool(mark[std::size_t(y * size + x)]); }, [](Cell c) { return c != empty; });
    put(question, [](char ch) { return ch == 'Y' ? faceCell : inkCell; });
    rim([&](int x, int y) { return cell(x, y) != empty && cell(x, y) != rimCell; }, [](Cell c) { return c == empty; });

    // A sign's edge: its cells with a side on anything else.
    const auto edge = [&](int x, int y) {
        if (size < 22)
            return false;
        const Cell c = cell(x, y);
        for (const auto& [i, j] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
            if (!inside(x + i, y + j) || cell(x + i, y + j) != c)
                return true;
        return false;
    };
    // The faces shade over the rows each sign covers.
    const auto rows = [&](Placed p) { return std::pair{offset + p.y, offset + p.y + p.pattern.height() - 1}; };
    const auto [clubTop, clubBottom] = rows(club);
    const auto [heartTop, heartBottom] = rows(heart);
    const auto [questionTop, questionBottom] = rows(question);

    RgbaImage icon(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            switch (cell(x, y)) {
            case empty: break;
            case clubCell:
                icon.over(x, y, edge(x, y) ? inkColour : shade(clubFace, y, clubTop, clubBottom), 1);
                break;
            case heartCell:
                icon.over(x, y, edge(x, y) ? heartEdge : shade(heartFace, y, heartTop, heartBottom), 1);
                break;
            case inkCell: icon.over(x, y, inkColour, 1); break;
            case rimCell: icon.over(x, y, rimColour, 1); break;
            case faceCell: icon.over(x, y, shade(questionFace, y, questionTop, questionBottom), 1); break;
            }
        }
    return icon;
}

// Larger sizes: shapes in the 32-unit grid of MAINICON.
class Outline {
public:
    explicit Outline(int size) : size_(size), unit_(size / 32.0) {}

    // How much of each pixel the shape covers, 0..1. Pixels whose whole
    // neighbourhood agrees at the centre are taken as fully in or out.
    std::vector<double> coverage(const Shape& s) const
    {
        constexpr int n = 5;
        std::vector<char> centre(std::size_t(size_ * size_));
        for (int y = 0; y < size_; ++y)
            for (int x = 0; x < size_; ++x)
                centre[std::size_t(y * size_ + x)] = s((x + 0.5) / unit_, (y + 0.5) / unit_);
        std::vector<double> out(centre.size());
        for (int y = 0; y < size_; ++y)
            for (int x = 0; x < size_; ++x) {
                const char c = centre[std::size_t(y * size_ + x)];
                bool uniform = true;
                for (int j = -1; j <= 1 && uniform; ++j)
                    for (int i = -1; i <= 1 && uniform; ++i) {
                        const int u = std::clamp(x + i, 0, size_ - 1), v = std::clamp(y + j, 0, size_ - 1);
                        uniform = centre[std::size_t(v * size_ + u)] == c;
                    }
                if (uniform) {
                    out[std::size_t(y * size_ + x)] = c ? 1.0 : 0.0;
                    continue;
                }
                int hits = 0;
                for (int j = 0; j < n; ++j)
                    for (int i = 0; i < n; ++i)
                        hits += s((x + (i + 0.5) / n) / unit_, (y + (j + 0.5) / n) / unit_) ? 1 : 0;
                out[std::size_t(y * size_ + x)] = double(hits) / (n * n);
            }
        return out;
    }

    // The shape widened or narrowed by `pixels` all round.
    Shape grown(Shape s, double pixels) const { return around(std::move(s), pixels / unit_, true); }
    Shape shrunk(Shape s, double pixels) const { return around(std::move(s), pixels / unit_, false); }

    // Colour from `top` at design row y0 to `bottom` at y1.
    template <typename Paint>
    void paint(RgbaImage& icon, const std::vector<double>& cover, Paint colourAtRow) const
    {
        for (int y = 0; y < size_; ++y) {
            const Rgba c = colourAtRow((y + 0.5) / unit_);
            for (int x = 0; x < size_; ++x)
                icon.over(x, y, c, cover[std::size_t(y * size_ + x)]);
        }
    }

    // A box blur, `pixels` to each side, twice each way: close to a Gaussian.
    std::vector<double> blurred(std::vector<double> a, int pixels) const
    {
        for (int pass = 0; pass < 4; ++pass) {
            const bool across = pass % 2 == 0;
            std::vector<double> b(a.size());
            for (int y = 0; y < size_; ++y)
                for (int x = 0; x < size_; ++x) {
                    double sum = 0;
                    for (int k = -pixels; k <= pixels; ++k) {
                        const int u = across ? x + k : x, v = across ? y : y + k;
                        if (u >= 0 && v >= 0 && u < size_ && v < size_)
                            sum += a[std::size_t(v * size_ + u)];
                    }
                    b[std::size_t(y * size_ + x)] = sum / (2 * pixels + 1);
                }
            a = std::move(b);
        }
        return a;
    }

private:
    static Shape around(Shape s, double by, bool grow)
    {
        return [=](double x, double y) {
            constexpr int directions = 16;
            if (s(x, y) == grow)
                return grow;
            for (int k = 0; k < directions; ++k) {
                const double a = 2 * pi * k / directions;
                if (s(x + by * cosine(a), y + by * sine(a)) == grow)
                    return grow;
            }
            return !grow;
        };
    }

    int size_;
    double unit_;
};

RgbaImage smoothIcon(int size)
{
    using namespace shapes;
    const Outline o(size);
    // The club and the heart as on the cards, in MAINICON's places.
    const Shape club = suitShape(Suit::clubs, 1, 2, 15, 16);
    const Shape heart = suitShape(Suit::hearts, 16, 4, 15, 13);
    // The question mark, its outline included: a hook open to the lower
    // left, a stem bending down from it, a dot.
    const double cx = 16, cy = 17.2, outer = 5.2, inner = 2.3;
    const Shape hook = [=](double x, double y) {
        const double dx = x - cx, dy = y - cy, d2 = dx * dx + dy * dy;
        return d2 <= outer * outer && d2 >= inner * inner && (dx >= 0 || dy <= 0.6);
    };
    const Shape stem = polygon({{14.6, 20.4}, {20.9, 19.2}, {18.2, 22.8}, {18.2, 25.3}, {13.8, 25.3}, {13.8, 21.6}});
    const Shape question = unite(unite(hook, stem), disc(16, 28.1, 2.1));

    // Line widths in pixels: the outline and the rim.
    const double line = std::max(1.0, size / 40.0);
    const Shape all = o.grown(unite(unite(club, heart), question), line);

    RgbaImage icon(size, size);
    std::vector<double> shadow = o.blurred(o.coverage(shifted(all, 0, 0.7)), std::max(1, size / 64));
    for (double& a : shadow)
        a *= 0.45;
    o.paint(icon, shadow, [](double) { return Rgba{0, 0, 0, 255}; });
    o.paint(icon, o.coverage(all), [](double) { return rimColour; });
    o.paint(icon, o.coverage(club), [](double) { return inkColour; });
    o.paint(icon, o.coverage(o.shrunk(club, line)),
            [](double y) { return shade(clubFace, y, 2, 16); });
    o.paint(icon, o.coverage(heart), [](double) { return heartEdge; });
    o.paint(icon, o.coverage(o.shrunk(heart, line)),
            [](double y) { return shade(heartFace, y, 4, 16); });
    o.paint(icon, o.coverage(o.grown(question, line)), [](double) { return rimColour; });
    o.paint(icon, o.coverage(question), [](double) { return inkColour; });
    o.paint(icon, o.coverage(o.shrunk(question, line)),
            [](double y) { return shade(questionFace, y, 12, 30); });
    return icon;
}

} // namespace

RgbaImage desktopIcon(int size)
{
    using namespace iconsigns;
    switch (size) {
    case 16: return pixelIcon(16, 0, {cornerSign(Suit::clubs), 1, 1}, {cornerSign(Suit::hearts), 8, 1}, {question16, 10, 7});
    // One drawing for both: the 24-pixel icon has a pixel of room round it.
    case 22:
    case 24: return pixelIcon(size, (size - 22) / 2, {pip(Suit::clubs), 1, 1}, {heart22, 11, 1}, {question22, 9, 9});
    case 32: return pixelIcon(32, 0, {club32, clubX, clubY}, {heart32, heartX, heartY}, {question32, questionX, questionY});
    default:
        if (size < 48 || size > 1024)
            throw std::invalid_argument("no desktop icon of " + std::to_string(size) + " pixels");
        return smoothIcon(size);
    }
}
} // namespace artwork
