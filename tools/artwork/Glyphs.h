#pragma once

#include "Canvas.h"

namespace artwork {

// Glyph backgrounds are olive: a button draws its glyph with the colour of
// the bottom-left pixel left out.
inline constexpr Index glyphBackground = vga::olive;

inline Canvas glyphCanvas(int w, int h, const Palette& palette)
{
    return Canvas(w, h, palette, glyphBackground);
}

// The normal image and, to its right, the greyed one a disabled button
// shows: the dark parts of the picture in grey, with a white highlight one
// pixel down and to the right, as if pressed into the button face.
// Parts at least as light as `lightFrom` (paper, silver) drop out.
Canvas withDisabledImage(const Canvas& normal, int lightFrom = 170);

// Pixels of `body` next to a pixel of another colour above or to the left
// become `light`, those next to one below or to the right `dark`: the
// raised look of the 16-colour glyphs.
void bevel(Canvas& c, Index body, Index light, Index dark);

// Background pixels touching the picture on a side become `ink`.
void outline(Canvas& c, Index ink, Index background = glyphBackground);

// Smooth 256-colour glyphs are drawn over the face of the button they sit
// on, so that their soft edges fade into that face rather than into the
// olive, which would leave an olive fringe. Afterwards the face that is
// still showing becomes the transparent olive.
Canvas overFace(int w, int h, Rgb face);
void faceToBackground(Canvas& c, Rgb face);

// A die seen from the front at (x, y): a square front of `face` pixels in
// `front`, the right and bottom sides `side` pixels deep in `sides`, a
// black outline and the black edge where the two sides meet.
void dieBlock(Canvas& c, int x, int y, int face, int side, Index front, Index sides);

inline constexpr Rgb mainButtonFace{128, 0, 64};
inline constexpr Rgb silverButtonFace{192, 192, 192};

} // namespace artwork
