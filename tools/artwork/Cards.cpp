#include "Cards.h"
#include "Font.h"
#include "Pictures.h"

#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

namespace artwork {

namespace {

using vga::black, vga::silver, vga::white;

// White with a black edge; each corner is rounded off by three pixels of
// the silver window behind.
Canvas blankCard(const Palette& palette)
{
    Canvas c(cardWidth, cardHeight, palette, white);
    c.frameRect(0, 0, cardWidth, cardHeight, black);
    for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {0, 1}}) {
        c.set(x, y, silver);
        c.set(twinX(x), y, silver);
        c.set(x, twinY(y), silver);
        c.set(twinX(x), twinY(y), silver);
    }
    c.set(1, 1, black);
    c.set(twinX(1), 1, black);
    c.set(1, twinY(1), black);
    c.set(twinX(1), twinY(1), black);
    return c;
}

// Upright at its place and turned half round at its twin place.
void drawTwice(Canvas& c, const Pattern& p, int x, int y, Index ink)
{
    c.draw(p, x, y, Legend::ink(ink));
    c.draw(p, twinX(x + p.width() - 1), twinY(y + p.height() - 1), Legend::ink(ink), Turn::half);
}

// The rank and the sign under it share one middle column, clear of the
// card's edge and of the pips.
void drawIndex(Canvas& c, Suit suit, int rank)
{
    constexpr int middle = 6;
    const Pattern& label = rankIndex(rank);
    const Pattern& sign = cornerSign(suit);
    const Index ink = suitColour(suit);
    drawTwice(c, label, middle - label.width() / 2, 4, ink);
    drawTwice(c, sign, middle - sign.width() / 2, 14, ink);
}

// Where the pips of the number cards sit: their centres, upper half first.
std::vector<std::pair<int, int>> pipCentres(int rank)
{
    constexpr int left = 22, middle = 35, right = 48;
    constexpr int top = 15, centre = 47, bottom = 79;
    constexpr int upper = 36, lower = 58; // rows of the nine and ten
    std::vector<std::pair<int, int>> at;
    auto pair = [&](int y) {
        at.emplace_back(left, y);
        at.emplace_back(right, y);
    };
    switch (rank) {
    case 2: at = {{middle, top}, {middle, bottom}}; break;
    case 3: at = {{middle, top}, {middle, centre}, {middle, bottom}}; break;
    case 4: pair(top); pair(bottom); break;
    case 5: pair(top); pair(bottom); at.emplace_back(middle, centre); break;
    case 6:
    case 7:
    case 8:
        pair(top);
        pair(centre);
        pair(bottom);
        if (rank >= 7)
            at.emplace_back(middle, (top + centre) / 2);
        if (rank == 8)
            at.emplace_back(middle, twinY((top + centre) / 2));
        break;
    case 9:
    case 10:
        pair(top);
        pair(upper);
        pair(lower);
        pair(bottom);
        if (rank == 9)
            at.emplace_back(middle, centre);
        else {
            at.emplace_back(middle, 26);
            at.emplace_back(middle, twinY(26));
        }
        break;
    default: throw std::out_of_range("not a number card");
    }
    return at;
}

void drawPips(Canvas& c, Suit suit, int rank)
{
    for (auto [x, y] : pipCentres(rank))
        // Pips below the middle face the other way, as on a printed card.
        c.drawCentred(pip(suit), x, y, Legend::ink(suitColour(suit)),
                      y > cardHeight / 2 ? Turn::half : Turn::upright);
}

void drawAce(Canvas& c, Suit suit)
{
    const Index ink = suitColour(suit);
    switch (suit) {
    case Suit::clubs: {
        // Each lobe lined in white on its outer side, as light on a rounded
        // edge; a fine line follows the outline a little way out, into the
        // notches between the lobes too.
        constexpr double left = 17.5, top = 26.5, size = 36;
        Canvas big(cardWidth, cardHeight, c.palette(), white);
        big.fillShape(suitShape(suit, left, top, size, size), {12, 22, 47, 44}, black);
        const Mask beyond = Mask::ofColour(big, white).inset(2);
        const double r = clubLobeRadius * size;
        double middle = 0, heart = 0; // where the lobes meet
        for (auto [u, v] : clubLobes) {
            middle += (left + u * size) / 3;
            heart += (top + v * size) / 3;
        }
        for (int y = 20; y < 68; ++y)
            for (int x = 10; x < 61; ++x) {
                for (auto [u, v] : clubLobes) {
                    const double cx = left + u * size, cy = top + v * size;
                    const double dx = x + 0.5 - cx, dy = y + 0.5 - cy, d = std::sqrt(dx * dx + dy * dy);
                    const double ox = cx - middle, oy = cy - heart, out = std::sqrt(ox * ox + oy * oy);
                    // A ring a pixel wide, three in from the lobe's edge, facing outwards.
                    if (d > r - 3.5 && d <= r - 2.5 && (dx * ox + dy * oy) / (d * out) > -0.35)
                        big.set(x, y, white);
                }
                if (beyond.edge(x, y))
                    big.set(x, y, black);
            }
        c.paste(big, 0, 0, white);
        break;
    }
    case Suit::diamonds: c.fillShape(suitShape(suit, 24, 31, 23, 33), {20, 28, 31, 39}, ink); break;
    case Suit::hearts: c.fillShape(suitShape(suit, 21, 34, 29, 27), {18, 30, 35, 35}, ink); break;
    case Suit::spades: {
        // The ace of spades is the deck's showpiece: a big spade with an
        // inner white line round its body, a small spade at its heart and
        // a fine outline a little way outside it.
        Canvas big(cardWidth, cardHeight, c.palette(), white);
        const Shape spade = suitShape(suit, 14, 21, 43, 52);
        const Shape body = [&](double x, double y) { return spade(x, y) && y < 21 + 52 * 0.79; };
        big.fillShape(body, {12, 18, 47, 46}, black);
        const Mask lining = Mask::ofColour(big, black).inset(3);
        big.fillShape(spade, {12, 18, 47, 58}, black);
        const Mask beyond = Mask::ofColour(big, white).inset(2);
        for (int y = 12; y < 84; ++y)
            for (int x = 8; x < 63; ++x) {
                if (lining.edge(x, y))
                    big.set(x, y, white);
                if (beyond.edge(x, y))
                    big.set(x, y, black);
            }
        big.fillShape(suitShape(suit, 30, 34, 11, 13), {28, 32, 15, 17}, white);
        c.paste(big, 0, 0, white);
        break;
    }
    }
}

// For the one 256-colour face: a white pixel in the inner corner of a
// staircase, with the same ink on two neighbouring sides, takes a share of
// that ink. Diagonal edges of pips, letters and the rounded corners then
// look drawn rather than stepped.
void smoothStaircases(Canvas& c)
{
    const Canvas before = c;
    for (int y = 1; y < c.height() - 1; ++y)
        for (int x = 1; x < c.width() - 1; ++x) {
            if (before.at(x, y) != white)
                continue;
            const Index around[4] = {before.at(x - 1, y), before.at(x, y - 1), before.at(x + 1, y),
                                     before.at(x, y + 1)};
            for (int k = 0; k < 4; ++k) {
                const Index a = around[k], b = around[(k + 1) % 4];
                if (a == b && a != white) {
                    c.blend(x, y, c.palette()[a], 0.4);
                    break;
                }
            }
        }
    // The silver beside each corner's cut-off pixel half way to the edge.
    const Rgb half = mix(c.palette()[silver], c.palette()[black], 0.5);
    for (auto [x, y] : {std::pair{1, 0}, {0, 1}}) {
        c.set(x, y, c.palette().nearest(half));
        c.set(twinX(x), y, c.palette().nearest(half));
        c.set(x, twinY(y), c.palette().nearest(half));
        c.set(twinX(x), twinY(y), c.palette().nearest(half));
    }
}

} // namespace

Canvas cardFace(int n)
{
    if (n < 1 || n > 52)
        throw std::out_of_range("no such card");
    const Suit suit = Suit((n - 1) / 13);
    const int rank = (n - 1) % 13 + 1;
    // The three of clubs is the one face stored with 256 colours.
    const bool smooth = n == 3;
    Canvas c = blankCard(smooth ? Palette::colours256() : Palette::vga16());
    drawIndex(c, suit, rank);
    if (rank == 1)
        drawAce(c, suit);
    else if (rank <= 10)
        drawPips(c, suit, rank);
    else
        drawCourt(c, suit, rank);
    if (smooth)
        smoothStaircases(c);
    return c;
}

namespace {

Canvas back(Index colour)
{
    Canvas c = blankCard(Palette::vga16());
    c.frameRect(4, 4, cardWidth - 8, cardHeight - 8, black);
    // 3-pixel checks phased so the centre square sits on the card's centre.
    for (int y = 5; y < cardHeight - 5; ++y)
        for (int x = 5; x < cardWidth - 5; ++x) {
            // Shifted by 300 to divide positive numbers only.
            const int i = (x - 34 + 300) / 3, j = (y - 46 + 300) / 3;
            if ((i + j) % 2 == 0)
                c.set(x, y, colour);
        }
    return c;
}

} // namespace

Canvas deckBack() { return back(vga::maroon); }
Canvas slotBack() { return back(vga::navy); }

} // namespace artwork
