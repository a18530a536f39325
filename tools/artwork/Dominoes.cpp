#include "Pictures.h"

#include <cstdlib>
#include <stdexcept>
#include <utility>
#include <vector>

namespace artwork {

namespace {

using vga::black, vga::grey, vga::silver, vga::white;

constexpr int width = 75, height = 73;
// The pixel at the middle of the tile.
constexpr int midX = 37, midY = 36;

// The tile lies at exactly 45 degrees. Measured from the middle pixel,
// dx - dy runs along it towards the upper-right end and dx + dy across it
// towards the lower right: whole numbers at every pixel centre, in steps
// of half a pixel's diagonal. So the outline, the lines and the pips need
// no rounding at all, and come out exactly symmetric.
struct Steps {
    int along, across;
};

constexpr Steps fromMiddle(int x, int y)
{
    return {(x - midX) - (y - midY), (x - midX) + (y - midY)};
}

// The white line round the face: each half inside it is a square of
// 2 * inner steps a side (inner even, so that the middle of a half is a
// pixel's centre); the black rim outside it is `rim` steps deep.
constexpr int inner = 22, rim = 3;
constexpr int innerCorner = 4;
// Between neighbouring pips: 6 pixels across and 6 down.
constexpr int pipStep = 12;

// A rectangle along the tile, `length` steps from the middle to either end
// and `breadth` to either side, rounded off at the corners.
bool inRounded(Steps s, int length, int breadth, int corner)
{
    if (std::abs(s.along) > length || std::abs(s.across) > breadth)
        return false;
    const int u = std::abs(s.along) - (length - corner), v = std::abs(s.across) - (breadth - corner);
    return u <= 0 || v <= 0 || u * u + v * v <= corner * corner;
}

bool onTile(int x, int y)
{
    return inRounded(fromMiddle(x, y), 2 * inner + rim, inner + rim, innerCorner + rim);
}

bool insideLine(int x, int y)
{
    return inRounded(fromMiddle(x, y), 2 * inner, inner, innerCorner);
}

// The black tile with its white line and a grey shadow to the lower right.
Canvas blankTile()
{
    Canvas c(width, height, Palette::vga16(), silver);
    Mask line(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (onTile(x, y))
                c.set(x, y, black);
            else if (onTile(x - 1, y - 1))
                c.set(x, y, grey);
            if (insideLine(x, y))
                line.addRect(x, y, 1, 1);
        }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (line.edge(x, y))
                c.set(x, y, white);
    return c;
}

// The pips of n in a half, as steps of the grid from its middle: along the
// tile, then across it. The two and the three take the diagonal that
// stands upright on the screen, as on the main window's domino glyph.
std::vector<std::pair<int, int>> pipGrid(int n)
{
    switch (n) {
    case 0: return {};
    case 1: return {{0, 0}};
    case 2: return {{1, -1}, {-1, 1}};
    case 3: return {{1, -1}, {0, 0}, {-1, 1}};
    case 4: return {{1, -1}, {-1, 1}, {1, 1}, {-1, -1}};
    case 5: return {{1, -1}, {-1, 1}, {1, 1}, {-1, -1}, {0, 0}};
    case 6: return {{1, -1}, {0, -1}, {-1, -1}, {1, 1}, {0, 1}, {-1, 1}};
    default: throw std::out_of_range("no such number of pips");
    }
}

// Side 1 is the upper-right half, -1 the lower-left.
void drawHalf(Canvas& c, int pips, int side)
{
    static const Pattern pip{
        ".###.",
        "#####",
        "#####",
        "#####",
        ".###.",
    };
    for (auto [a, b] : pipGrid(pips)) {
        const int along = side * inner + a * pipStep, across = b * pipStep;
        c.drawCentred(pip, midX + (along + across) / 2, midY + (across - along) / 2, Legend::ink(white));
    }
}

} // namespace

Canvas dominoFace(int n)
{
    if (n < 1 || n > 28)
        throw std::out_of_range("no such tile");
    // Six-six, six-five, ..., six-blank, five-five, ...: find n's place.
    int high = 6, low = 6;
    for (int k = 1; k < n; ++k)
        if (--low < 0)
            low = --high;
    Canvas c = blankTile();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (fromMiddle(x, y).along == 0 && insideLine(x, y))
                c.set(x, y, white);
    drawHalf(c, high, 1);
    drawHalf(c, low, -1);
    return c;
}

Canvas dominoBack()
{
    Canvas c = blankTile();
    // A black line inside the white one, then grey on every other pixel.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Steps s = fromMiddle(x, y);
            if (inRounded(s, 2 * inner - 2, inner - 2, innerCorner) && s.across % 2 == 0)
                c.set(x, y, grey);
        }
    return c;
}

} // namespace artwork
