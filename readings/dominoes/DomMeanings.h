#pragma once
#include <array>
// One tile's entry: the first paragraph, which begins with the tile's name, a
// colon and a blank, and a second paragraph or nullptr.
struct DominoMeaning {
    const char *first;
    const char *second;
};
// Indexed by tile number - 1: 1 six-six, 2 six-five, ..., 7 six-blank,
// 8 five-five, ..., 28 blank-blank.
extern const std::array<DominoMeaning, 28> DominoMeanings;
