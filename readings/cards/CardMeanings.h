#pragma once
#include <array>
// One card's entry: heading, first paragraph, and a second paragraph or nullptr.
struct CardMeaning {
    const char *heading;
    const char *first;
    const char *second;
};
// Indexed by card number - 1 (1..13 clubs, 14..26 diamonds, 27..39 hearts, 40..52 spades, ace to king).
extern const std::array<CardMeaning, 52> CardMeanings;
