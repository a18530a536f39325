#pragma once

#include "Canvas.h"
#include "Suits.h"

namespace artwork {

inline constexpr int cardWidth = 71, cardHeight = 95;

// The point of the card that a half turn maps every pixel round:
// (x, y) and (cardWidth - 1 - x, cardHeight - 1 - y) are twins.
constexpr int twinX(int x) { return cardWidth - 1 - x; }
constexpr int twinY(int y) { return cardHeight - 1 - y; }

// Courts.cpp: the framed figure of a jack (11), queen (12) or king (13).
void drawCourt(Canvas& card, Suit suit, int rank);

} // namespace artwork
