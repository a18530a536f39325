#pragma once

#include "Canvas.h"

// The signs of the program's icon at 32 x 32, pixel by pixel: a club, a
// heart and, in front of them, a question mark (K its outline, Y its face).
// MAINICON and the desktop icon of that size are drawn from them.
namespace artwork::iconsigns {

inline const Pattern club32{
    "......###......",
    ".....#####.....",
    "....#######....",
    "....#######....",
    "....#######....",
    ".....#####.....",
    "..###########..",
    ".#############.",
    "###############",
    "###############",
    "###############",
    ".#####.#.#####.",
    "..###..#..###..",
    "......###......",
    ".....#####.....",
    "....#######....",
};

inline const Pattern heart32{
    "..####...####..",
    ".######.######.",
    "###############",
    "###############",
    "###############",
    "###############",
    ".#############.",
    "..###########..",
    "...#########...",
    "....#######....",
    ".....#####.....",
    "......###......",
    ".......#.......",
};

inline const Pattern question32{
    "...KKKKKK...",
    "..KYYYYYYK..",
    ".KYYYYYYYYK.",
    "KYYYKKKKYYYK",
    "KYYK....KYYK",
    "KKKK....KYYK",
    ".......KYYYK",
    "......KYYYK.",
    ".....KYYYK..",
    "....KYYYK...",
    "....KYYK....",
    "....KYYK....",
    "....KKKK....",
    "............",
    "....KKKK....",
    "....KYYK....",
    "....KYYK....",
    "....KKKK....",
};

// Where each sign lies on the 32 x 32 icon.
inline constexpr int clubX = 1, clubY = 2, heartX = 16, heartY = 4, questionX = 10, questionY = 12;

} // namespace artwork::iconsigns
