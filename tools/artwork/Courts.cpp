#include "Cards.h"

#include <stdexcept>

namespace artwork {

namespace {

// The upper half of each figure inside the frame, 45 x 39 pixels; the
// last row is the card's middle row. The lower half is the same figure
// turned half round, as printed court cards are.
const Pattern jack{
    "................................KK...........",
    "...............................KYYK....KK....",
    "..................KKKKKKKKK...KYYK....KSSK...",
    "................KKRRRRRRRRRKKKYYK....KSSWSK..",
    "...............KRRRRRRRRRRRRRKYK.....KSSWSK..",
    "..............KRRRRRRRRRRRRRRRK.......KSSK...",
    ".............KKKKKKKKKKKKKKKKKKK.......KK....",
    ".............KYYBYYYYYBYYYYYBYYK......KOK....",
    ".............KKKKKKKKKKKKKKKKKKK......KOK....",
    "............KOYYKWWWWWWWWWWWKYYOK.....KOK....",
    "............KYOYKWKKWWWWWKKWKYOYK.....KOK....",
    "............KOYYKWWKWWWWWKWWKYYOK.....KOK....",
    "............KYOYKWWWWWKWWWWWKYOYK.....KOK....",
    "............KOYYKWWWWWKWWWWWKYYOK.....KOK....",
    "............KYOYKWWWWKKWWWWWKYOYK.....KOK....",
    "............KOYYKWWWWWWWWWWWKYYOK.....KOK....",
    "............KYOYKWWWRRRRRWWWKYOYK.....KOK....",
    ".............KOYYKWWWWWWWWWKYYOK......KOK....",
    "..............KOYYKWWWWWWWKYYOK.......KOK....",
    "...............KKOYKKKKKKKYOKK........KOK....",
    ".................KKKKKKKKKKK..........KOK....",
    "...............KKWWWWWWWWWWWKK........KOK....",
    ".............KKYRRRRRRRRRRRRRYKK......KOK....",
    "..........KKKWKYRRRRRRRRRRRRRYKWKKK...KOK....",
    "........KKWWWWKYRRRRYKYKYRRRRYKWWWWKK.KOK....",
    ".....KKKBBWWYKKYRRRRYYYYYRRRRYKKWYWBBKKOK....",
    "..KKKBBBBBKKKBKYRRRRRRRRRRRRRYKBKKK.KKKKKK...",
    "KKY.YBBY.YBBBBKYRRRRYKYKYRRRRYKBBBBKWWWWWWKKK",
    "BBBYBBBBYBBBBBKYRRRRYYYYYRRRRYKBBBBKKKKKKWKBB",
    "BBBBBBBBBBBBBBKYRRRRRRRRRRRRRYKBBBBKWWWWWWKBB",
    "BBBBBBBBBBBBBBKYRRRRYKYKYRRRRYKBBBBKKKKKKWKBB",
    "BBY.YBBY.YBBBBKYRRRRYYYYYRRRRYKBBBB.KKKKKK.BB",
    "BBBYBBBBYBBBBBKYRRRRRRRRRRRRRYKBBBBBYBKOKYBBB",
    "BBBBBBBBBBBBBBKYRRRRYKYKYRRRRYKBBBBBBBKOKBBBB",
    "BBBBBBBBBBBBBBKYRRRRYYYYYRRRRYKBBBBBBBKOKBBBB",
    "BBY.YBBY.YBBBBKYRRRRRRRRRRRRRYKBBBBY.YKOK.YBB",
    "BBBYBBBBYBBBBBKYRRRRYKYKYRRRRYKBBBBBYBKOKYBBB",
    "BBBBBBBBBBBBBBKYRRRRYYYYYRRRRYKBBBBBBBBBBBBBB",
    "BBBBBBBBBBBBBBKYRRRRRRRRRRRRRYKBBBBBBBBBBBBBB",
};

const Pattern queen{
    ".............................................",
    ".............................................",
    "..................K...K...K..................",
    ".................KWK.KWK.KWK.................",
    ".................KYK.KYK.KYK.................",
    "................KYYYKYYYKYYYK................",
    "...............KYYRYYYBYYYRYYK...............",
    "...............KYYYYYYYYYYYYYK...............",
    "...............KKKKKKKKKKKKKKK...............",
    "..............KKYYYOYYYYYOYYYKK.....K.K.K....",
    ".............KYOYYOYYYYYYYOYYOYK...KRKRKRK...",
    "............KYOYYKWWWWWWWWWKYYOYK..KRRRRRK...",
    "............KYOYKWKKWWWWWKKWKYOYK..KRRYRRK...",
    "............KOYYKWWKWWWWWKWWKYYOK...KRRRK....",
    "............KYOYKWWWWWKWWWWWKYOYK....KgK.....",
    "............KYYOKWWWWWKWWWWWKOYYK....KgK.....",
    "............KYOYKWWWWKKWWWWWKYOYK....KgK.....",
    "............KOYYKWWWWWWWWWWWKYYOK....KgK.....",
    "............KYOYKWWWWRRRWWWWKYOYK....KgK.....",
    "............KYYOYKWWWWWWWWWKYOYYK....KgKK....",
    "............KYOYYOKWWWWWWWKOYYOYK....KgKLK...",
    "............KOYYOYYKKKKKKKYYOYYOK..KKKgKK....",
    ".............KKOYOKKWWWWWKKOYOKK..KLKKgK.....",
    "...............KKK.KKWWWKK.KKK.....KKKgK.....",
    "..........KKKWKYBBBBBBBBBBBBBYKWKKK..KgK.....",
    "........KKWWWWKYBBBBBBBBBBBBBYKWWWWKKKgK.....",
    "...Y.KKK.Y.WKKKYBBBYK...KYBBBYKKKW.Y.KgK.Y...",
    "..YKYRRRYKYKKRKYBBB.YKKKY.BBBYKRKKYKYKgKYKY..",
    "KK.Y.RRR.Y.RRRKYBBBBBBBBBBBBBYKRRR.KKKKKK..KK",
    "RRRRRRRRRRRRRRKYBBBYK...KYBBBYKRRRKWWWWWWKRRR",
    "RRRRRRRRRRRRRRKYBBB.YKKKY.BBBYKRRRKKKKKKWKRRR",
    "RR.Y.RRR.Y.RRRKYBBBBBBBBBBBBBYKRRRKWWWWWWK.RR",
    "RRYKYRRRYKYRRRKYBBBYK...KYBBBYKRRRKKKKKKWKYRR",
    "RR.Y.RRR.Y.RRRKYBBB.YKKKY.BBBYKRRR.KKKKKK..RR",
    "RRRRRRRRRRRRRRKYBBBBBBBBBBBBBYKRRRRRRRRRRRRRR",
    "RRRRRRRRRRRRRRKYBBBYK...KYBBBYKRRRRRRRRRRRRRR",
    "RR.Y.RRR.Y.RRRKYBBB.YKKKY.BBBYKRRR.Y.RRR.Y.RR",
    "RRYKYRRRYKYRRRKYBBBBBBBBBBBBBYKRRRYKYRRRYKYRR",
    "RR.Y.RRR.Y.RRRKYBBB.YKKKY.BBBYKRRR.Y.RRR.Y.RR",
};

const Pattern king{
    ".............................................",
    "...............K......K......K........KK.....",
    "..............KYK....KYK....KYK......KSWK....",
    "..............KYYK..KYYYK..KYYK......KSWK....",
    "..............KYYYKKYYRYYKKYYYK......KSWK....",
    "..............KYYYYYYYYYYYYYYYK......KSWK....",
    "..............KRYBYRYYBYYRYBYRK......KSWK....",
    "..............KYYYYYYYYYYYYYYYK......KSWK....",
    "..............KKKKKKKKKKKKKKKKK......KSWK....",
    "............KWGWKWWWWWWWWWWWKWGWK....KSWK....",
    "............KWGWKWWWWWWWWWWWKWGWK....KSWK....",
    "............KWGWKWKKWWWWWKKWKWGWK....KSWK....",
    "............KWGWKWWKWWWWWKWWKWGWK....KSWK....",
    "............KWGWKWWWWWKWWWWWKWGWK....KSWK....",
    "............KWGWKWWWWWKWWWWWKWGWK....KSWK....",
    "............KWGWKWWWWKKWWWWWKWGWK....KSWK....",
    "............KWGWKWGGGGWGGGGWKWGWK....KSWK....",
    "............KWGWGGGGWRRRWGGGGWGWK....KSWK....",
    ".............KWGWGWGWGWGWGWGWGWK.....KSWK....",
    ".............KKWGWGWGWGWGWGWGWKK.....KSWK....",
    "...............KWGWGWGWGWGWGWK.......KSWK....",
    "................KWGWGWGWGWGWK........KSWK....",
    ".................KGWGWGWGWGK.........KSWK....",
    "..........KK......KWGWGWGWK......KK..KSWK....",
    "........KKWW.......KKWGWKK.......WWKKKSWK....",
    ".....KKKRWWW.........KKK.........KWWRKSWK....",
    "..KKKRYRRKWWWKKYBBBYBBBBBYBBBYKKWWWWRKSWKKK..",
    "KKRRRRRRRWKKKRKYBBYKYBBBYKYBBYKRK.KKKKKKKKK.K",
    "YRRRYRRRYKRRYRKYBBBYBBBBBYBBBYKRYKYYYOYYYYYKY",
    "RRRRRRRRRRRRRRKYBBBBBBBBBBBBBYKRR.KKKKKKKKK.R",
    "RRYRRRYRRRYRRRKYBBBBBBBBBBBBBYKRRRY.KKKKKK.RR",
    "RRRRRRRRRRRRRRKYBBBYBBBBBYBBBYKRRRRKWWWWWWKRR",
    "YRRRYRRRYRRRYRKYBBYKYBBBYKYBBYKRYRRKKKKKKWKRY",
    "RRRRRRRRRRRRRRKYBBBYBBBBBYBBBYKRRRRKWWWWWWKRR",
    "RRYRRRYRRRYRRRKYBBBBBBBBBBBBBYKRRRYKKKKKKWKRR",
    "RRRRRRRRRRRRRRKYBBBBBBBBBBBBBYKRRRR.KKKKKK.RR",
    "YRRRYRRRYRRRYRKYBBBYBBBBBYBBBYKRYRRRYKYYKRRRY",
    "RRRRRRRRRRRRRRKYBBYKYBBBYKYBBYKRRRRRRKKKKRRRR",
    "RRYRRRYRRRYRRRKYBBBYBBBBBYBBBYKRRRYRRRYRRRYRR",
};

// K black, W white, Y yellow with O its shade, G grey and S silver (hair,
// blades), g and L leaf greens; R/M and B/N are the two robe colours,
// swapped on the black suits so that no two kings look alike in a reading.
Legend colours(Suit suit)
{
    const bool swap = !isRed(suit);
    return Legend{
        {'K', vga::black}, {'W', vga::white}, {'Y', vga::yellow}, {'O', vga::olive},
        {'G', vga::grey}, {'S', vga::silver}, {'g', vga::green}, {'L', vga::lime},
        {'R', swap ? vga::blue : vga::red}, {'M', swap ? vga::navy : vga::maroon},
        {'B', swap ? vga::red : vga::blue}, {'N', swap ? vga::maroon : vga::navy},
    };
}

const Pattern& figure(int rank)
{
    switch (rank) {
    case 11: return jack;
    case 12: return queen;
    case 13: return king;
    default: throw std::out_of_range("not a court card");
    }
}

} // namespace

void drawCourt(Canvas& card, Suit suit, int rank)
{
    constexpr int left = 12, top = 8, right = twinX(left), bottom = twinY(top);
    card.frameRect(left, top, right - left + 1, bottom - top + 1, vga::black);
    card.draw(figure(rank), left + 1, top + 1, colours(suit));
    card.draw(cornerSign(suit), left + 3, top + 3, Legend::ink(suitColour(suit)));

    const int middle = cardHeight / 2;
    for (int y = middle; y < bottom; ++y)
        for (int x = left + 1; x < right; ++x)
            if (y > middle || x > cardWidth / 2)
                card.set(x, y, card.at(twinX(x), twinY(y)));
}

} // namespace artwork
