#pragma once

#include "Canvas.h"

#include <utility>

namespace artwork {

enum class Suit { clubs, diamonds, hearts, spades };

inline bool isRed(Suit s) { return s == Suit::diamonds || s == Suit::hearts; }
inline Index suitColour(Suit s) { return isRed(s) ? vga::red : vga::black; }

// Hand-drawn signs for the sizes where a computed outline looks lumpy.
const Pattern& cornerSign(Suit s); // the small sign under a card's index, 7 or 9 wide
const Pattern& pip(Suit s);        // a pip of the number cards, 11 wide

// The outline of a suit sign filling the given box, for large signs.
Shape suitShape(Suit s, double x, double y, double w, double h);

// The three lobes of that club, in a unit box: they only just overlap, so
// that a notch shows between each pair however large the sign.
inline constexpr std::pair<double, double> clubLobes[] = {{0.5, 0.222}, {0.222, 0.528}, {0.778, 0.528}};
inline constexpr double clubLobeRadius = 0.222;

} // namespace artwork
