#include "Glyphs.h"
#include "Pictures.h"

#include <stdexcept>

namespace artwork {

// Drawn for real in a later commit; for now each face is its silver ground.
Canvas dieFace(int n)
{
    if (n < 1 || n > 6)
        throw std::out_of_range("no such face");
    return Canvas(38, 38, Palette::vga16(), vga::silver);
}

Canvas rollGlyph()
{
    return overFace(41, 25, silverButtonFace);
}

} // namespace artwork
