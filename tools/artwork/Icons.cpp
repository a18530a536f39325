#include "Glyphs.h"
#include "Pictures.h"
#include "Shapes.h"

#include <cmath>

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

} // namespace artwork
