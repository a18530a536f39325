/*
 * Draws small button glyphs and the steps they are built from. A glyph is painted on a canvas
 * whose untouched ground ends up as glyphBackground, then withDisabledImage returns it at double
 * width with the greyed copy on the right. The 16-colour glyphs start on that background; the
 * smooth one starts on the button's face colour, so faceToBackground must run before the disabled
 * image is made. bevel, outline and faceToBackground work in place and match pixels by exact
 * palette index.
 */
#include "Glyphs.h"
#include "Pictures.h"
#include "Shapes.h"

namespace artwork {

Canvas withDisabledImage(const Canvas& normal, int lightFrom)
{
    const int w = normal.width(), h = normal.height();
    Canvas both(2 * w, h, normal.palette(), glyphBackground);
    both.paste(normal, 0, 0);
    auto dark = [&](int x, int y) {
        if (!normal.contains(x, y) || normal.at(x, y) == glyphBackground)
            return false;
        // The weights add up to ten, so a grey keeps its own level: silver gives 192, not below
        // the default 170, and drops out.
        const Rgb c = normal.rgb(x, y);
        return (c.r * 3 + c.g * 6 + c.b) / 10 < lightFrom;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (dark(x, y))
                both.set(w + x, y, vga::grey);
            else if (dark(x - 1, y - 1))
                both.set(w + x, y, vga::white);
    return both;
}

void bevel(Canvas& c, Index body, Index light, Index dark)
{
    // Neighbours are read from a copy, or pixels already recoloured would pass for another colour
    // and the shading would creep inwards.
    const Canvas before = c;
    auto other = [&](int x, int y) { return !before.contains(x, y) || before.at(x, y) != body; };
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x) {
            if (before.at(x, y) != body)
                continue;
            // The dark side is tested first, so a stroke one pixel wide turns wholly dark. Beyond
            // the canvas counts as another colour.
            if (other(x + 1, y) || other(x, y + 1))
                c.set(x, y, dark);
            else if (other(x - 1, y) || other(x, y - 1))
                c.set(x, y, light);
        }
}

void outline(Canvas& c, Index ink, Index background)
{
    // Without the copy, fresh ink would count as picture and smear on to the right and down.
    const Canvas before = c;
    auto isBody = [&](int x, int y) { return before.contains(x, y) && before.at(x, y) != background; };
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x)
            if (before.at(x, y) == background
                && (isBody(x - 1, y) || isBody(x + 1, y) || isBody(x, y - 1) || isBody(x, y + 1)))
                c.set(x, y, ink);
}

void dieBlock(Canvas& c, int x, int y, int face, int side, Index front, Index sides)
{
    // The front square swept diagonally, one pixel a step: face 32 and side 6 cover 38 pixels each
    // way, leaving two corners untouched.
    Mask block(c.width(), c.height());
    for (int k = 0; k <= side; ++k)
        block.addRect(x + k, y + k, face, face);
    for (int j = 0; j < c.height(); ++j)
        for (int i = 0; i < c.width(); ++i)
            if (block(i, j))
                c.set(i, j, block.edge(i, j) ? vga::black : sides);
    c.fillRect(x, y, face, face, front);
    c.frameRect(x, y, face, face, vga::black);
    c.line(x + face - 1, y + face - 1, x + face - 1 + side, y + face - 1 + side, vga::black);
}

Canvas overFace(int w, int h, Rgb face)
{
    const Palette& p = Palette::colours256();
    return Canvas(w, h, p, p.nearest(face));
}

void faceToBackground(Canvas& c, Rgb face)
{
    // Must be the same face given to overFace, so that both find the same index. Picture pixels of
    // that index become background too.
    const Index f = c.palette().nearest(face);
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x)
            if (c.at(x, y) == f)
                c.set(x, y, glyphBackground);
}

namespace {

using namespace shapes;

// The two strokes of a cross from corner to corner of an 18 x 18 image.
Shape cross(double half)
{
    return unite(stroke(4, 4, 14, 14, half), stroke(14, 4, 4, 14, half));
}

} // namespace

Canvas stockCancelGlyph()
{
    Canvas c = glyphCanvas(18, 18, Palette::vga16());
    // Hard edges here, since bevel shades only pixels that are exactly red.
    c.fillShape(cross(1.9), {0, 0, 18, 18}, vga::red);
    // The 16 colours have no lighter red: only the shadow side is shaded.
    bevel(c, vga::red, vga::red, vga::maroon);
    return withDisabledImage(c);
}

Canvas cardCancelGlyph()
{
    // The same cross, drawn with soft edges and a rounded, lit body.
    Canvas c = overFace(18, 18, silverButtonFace);
    const Shape body = cross(2.0);
    const Box all{0, 0, 18, 18};
    // The shadow goes first, so the body hides all but its displaced part; the rims then go over
    // the body.
    c.fillShape(shifted(body, 1, 1), all, c.palette().nearest({64, 0, 0}), Edge::smooth);
    c.fillShape(body, all, vga::red, Edge::smooth);
    c.fillShape(rim(body, 1.2, 1.2), all, c.palette().nearest({160, 0, 0}), Edge::smooth);
    c.fillShape(rim(body, -1.0, -1.0), all, c.palette().nearest({255, 128, 128}), Edge::smooth);
    faceToBackground(c, silverButtonFace);
    return withDisabledImage(c);
}

Canvas printGlyph()
{
    Canvas c = glyphCanvas(16, 16, Palette::vga16());
    const Pattern printer{
        "................",
        "....KKKKKKKK....",
        "....KWWWWWWK....",
        "....KWKKKKWK....",
        "....KWWWWWWK....",
        "..KKKKKKKKKKKK..",
        ".KSSSSSSSSSSSSK.",
        ".KWWWWWWWWWWWGK.",
        ".KSSSSSSSSSLSGK.",
        ".KSSSSSSSSSSSGK.",
        ".KGGGGGGGGGGGGK.",
        ".KKKWWWWWWWWKKK.",
        "...KWKKKKKKWK...",
        "...KWWWWWWWWK...",
        "...KKKKKKKKKK...",
        "................",
    };
    // Lime weighs 153, below 170, so the L pixel survives into the disabled image while the silver
    // round it drops out.
    c.draw(printer, 0, 0,
           Legend{{'K', vga::black}, {'W', vga::white}, {'S', vga::silver}, {'G', vga::grey},
                  {'L', vga::lime}});
    return withDisabledImage(c);
}

} // namespace artwork
