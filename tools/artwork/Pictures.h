#pragma once

#include "Canvas.h"
#include "Png.h"

// Every picture the program writes, one function each; main.cpp names them.
namespace artwork {

// Shell.cpp: the main window.
Canvas background();
Canvas threeCardGlyph();
Canvas oneCardGlyph();
Canvas dominoGlyph();
Canvas diceGlyph();
Canvas helpGlyph();
Canvas exitGlyph();
Canvas optionsGlyph();
Canvas mainIcon();

// Glyphs.cpp: glyphs of the reading windows' buttons.
Canvas stockCancelGlyph();
Canvas cardCancelGlyph();
Canvas printGlyph();

// Icons.cpp: the icons of the message boxes, information and stop.
Canvas informationIcon();
Canvas stopIcon();
// The desktop icon of size x size pixels: 16, 22, 24, 32, or 48 and up.
RgbaImage desktopIcon(int size);

// Cards.cpp: card n of the meanings table, 1..52, and the two backs.
Canvas cardFace(int n);
Canvas deckBack();
Canvas slotBack();

// Dominoes.cpp: tile n of the meanings table, 1..28 (1 six-six, 2 six-five,
// ..., 28 blank-blank), and the face-down tile of the deck.
Canvas dominoFace(int n);
Canvas dominoBack();

// Dice.cpp: the die face showing n pips, 1..6, and the Roll button's glyph.
Canvas dieFace(int n);
Canvas rollGlyph();

} // namespace artwork
