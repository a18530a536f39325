#include "Pictures.h"

#include <stdexcept>

namespace artwork {

// Drawn for real in a later commit; for now each tile is its silver ground.
Canvas dominoFace(int n)
{
    if (n < 1 || n > 28)
        throw std::out_of_range("no such tile");
    return Canvas(75, 73, Palette::vga16(), vga::silver);
}

Canvas dominoBack()
{
    return Canvas(75, 73, Palette::vga16(), vga::silver);
}

} // namespace artwork
