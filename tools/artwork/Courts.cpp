/*
 * Paints the picture side of the court cards as a stack of flat layers, like cut paper. The entry
 * point at the end picks a figure by suit and rank, lets it paint an upper half on a small canvas
 * of its own, pastes that into the card's frame and turns the result half round for the lower
 * half. Figures build large pieces from geometric shapes, which are rasterised and outlined, and
 * fine details from letter patterns whose unlisted letters stay transparent. Later calls cover
 * earlier ones, so the order within a figure is its depth: clothes at the back, then what is held,
 * the hand round it, and the head last. Coordinates within figures count from the top left of the
 * half canvas, not of the card.
 */
#include "Cards.h"
#include "Shapes.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <vector>

namespace artwork {

namespace {

using namespace shapes;
using vga::black, vga::white, vga::yellow, vga::olive, vga::red, vga::maroon, vga::blue, vga::navy,
    vga::silver, vga::grey, vga::green, vga::lime;

// The upper half of a figure inside the frame; its last row is the card's
// middle row. The lower half is the same figure turned half round.
constexpr int halfW = 45, halfH = 39;
// Shapes are symmetric about the middle of column 22.
constexpr double axis = 22.5;

// Colours of the hand-drawn parts: K black, W white, Y yellow and O its
// shade, R red and M its shade, B blue and N its shade, S silver and G grey,
// L lime and g green.
const Legend& inks()
{
    // Built on the first call and then shared. A letter missing here, such as the dot, yields no
    // ink, which the drawing code takes as a pixel to leave alone.
    static const Legend l{
        {'K', black}, {'W', white}, {'Y', yellow}, {'O', olive}, {'R', red}, {'M', maroon},
        {'B', blue}, {'N', navy}, {'S', silver}, {'G', grey}, {'L', lime}, {'g', green},
    };
    return l;
}

using Texture = std::function<Index(int x, int y)>;

// One colour in the form of a texture, so that plain and patterned cloth go through the same
// painting code.
Texture plain(Index c)
{
    return [c](int, int) { return c; };
}

// A motif repeated over the cloth, its middle column on the axis so that
// the cloth looks the same from either side.
Texture tile(const Pattern& p)
{
    // The pattern is held by reference, so it must outlive the texture; the motifs passed in are
    // constants at namespace scope. Their letters must all be in the legend, because the ink is
    // dereferenced without a test: a dot is fine in a held object but not in a cloth.
    return [&p](int x, int y) {
        const int w = p.width(), h = p.height();
        // The remainder is taken twice because x - 22 is negative left of the axis and % keeps the
        // sign. With w = 6, column 0 gives -19 % 6 = -1, then 5, while column 22 gives 3, the
        // motif's middle. Rows need no such care, as y starts at 0.
        const int u = ((x - int(axis) + w / 2) % w + w) % w, v = y % h;
        return *inks()(p.at(u, v));
    };
}

// A shape's pixels, by pixel centres. Outside the half to the sides and
// below counts as the nearest pixel inside: a robe running into the frame
// or on into the turned half gets no outline there.
class Region {
public:
    // Samples the shape once for each pixel of the half, so that the many neighbour tests in
    // depth() are lookups and not fresh geometry.
    explicit Region(const Shape& s) : in_(std::size_t(halfW * halfH))
    {
        // The half pixel moves the sample from a pixel's corner to its centre; shapes are
        // therefore given in continuous coordinates, where column 22 runs from 22 to 23.
        for (int y = 0; y < halfH; ++y)
            for (int x = 0; x < halfW; ++x)
                in_[std::size_t(y * halfW + x)] = s(x + 0.5, y + 0.5);
    }
    bool operator()(int x, int y) const
    {
        // Above the half is the frame's top edge, and here a shape does end: a part that reaches
        // row 0 gets its black outline there, unlike at the sides and below.
        if (y < 0)
            return false;
        // Clamping makes a shape that covers the border pixel seem to go on for ever, so depth()
        // finds no edge beyond it.
        x = std::clamp(x, 0, halfW - 1);
        y = std::min(y, halfH - 1);
        return in_[std::size_t(y * halfW + x)];
    }
    // 1 on the outline, 2 just inside it and so on; 0 outside.
    int depth(int x, int y, int most = 3) const
    {
        if (!(*this)(x, y))
            return 0;
        // Looks at growing diamonds of pixels, those whose steps across and down add up to d, and
        // stops at the first that has a pixel outside the shape. A pixel with an empty neighbour
        // straight beside it gets 1; one that touches emptiness only at a corner gets 2.
        for (int d = 1; d < most; ++d)
            for (int i = -d; i <= d; ++i) {
                const int j = d - std::abs(i);
                if (!(*this)(x + i, y + j) || !(*this)(x + i, y - j))
                    return d;
            }
        // Nothing outside was met within most - 1 steps, so the result means "this deep or
        // deeper".
        return most;
    }

private:
    // Row by row, halfW entries to a row.
    std::vector<bool> in_;
};

// Every part of a figure is outlined in black, as on a printed court.
void part(Canvas& c, const Shape& s, const Texture& fill, std::optional<Index> trim = std::nullopt)
{
    // The whole shape is sampled before painting begins, and its edge comes from the shape alone.
    // What is already on the canvas has no influence and is simply covered.
    const Region r(s);
    for (int y = 0; y < halfH; ++y)
        for (int x = 0; x < halfW; ++x)
            switch (r.depth(x, y)) {
            case 0: break;
            case 1: c.set(x, y, black); break;
            // The trim is a line one pixel wide just inside the outline; without one the cloth
            // runs right up to the black.
            case 2: c.set(x, y, trim ? *trim : fill(x, y)); break;
            default: c.set(x, y, fill(x, y));
            }
}

// For parts of a single colour, without a trim.
void part(Canvas& c, const Shape& s, Index fill)
{
    part(c, s, plain(fill));
}

// Closed at the left and top, open at the right and bottom, so boxes that share an edge share no
// pixel. A box from 3 to 12 across takes columns 3 to 11, whose centres are 3.5 to 11.5.
Shape box(double x0, double y0, double x1, double y1)
{
    return [=](double x, double y) { return x >= x0 && x < x1 && y >= y0 && y < y1; };
}

// A pattern drawn in the figure's colours with its top left at (x, y),
// or mirrored left to right.
void drawn(Canvas& c, const Pattern& p, int x, int y, bool mirror = false)
{
    // Mirroring reverses the column read, not the one written, so a mirrored pattern keeps the
    // same place and width.
    for (int j = 0; j < p.height(); ++j)
        for (int i = 0; i < p.width(); ++i)
            if (const auto ink = inks()(p.at(mirror ? p.width() - 1 - i : i, j)))
                c.set(x + i, y + j, *ink);
}

// The same, centred on (x, y).
void centred(Canvas& c, const Pattern& p, int x, int y, bool mirror = false)
{
    // For odd sizes the middle pixel falls exactly on (x, y): the 7 by 5 arrow head centred on
    // (40, 4) starts at (37, 2).
    drawn(c, p, x - p.width() / 2, y - p.height() / 2, mirror);
}

// Cloth motifs, each court its own.
const Pattern ermine{
    "WWWWWW",
    "WWKWWW",
    "WKKKWW",
    "WWKWWW",
    "WWWWWW",
    "WWWWKW",
    "WWWKKK",
    "WWWWKW",
};

const Pattern checks{
    "RRYY",
    "RRYY",
    "YYRR",
    "YYRR",
};

const Pattern lozenges{
    "YBBBBB",
    "BYBBBY",
    "BBYBYB",
    "BBBYBB",
    "BBYBYB",
    "BYBBBY",
};

// A single row is enough: y % 1 is 0 in each row, so the stripes run straight down.
const Pattern stripes{
    "YRRR",
};

const Pattern hearts{
    "RRRRRR",
    "RYRYRR",
    "RYYYRR",
    "RRYRRR",
    "RRRRRR",
};

const Pattern crosses{
    "RRRRR",
    "RRYRR",
    "RYYYR",
    "RRYRR",
    "RRRRR",
};

const Pattern zigzag{
    "BBBBBB",
    "YBBBBY",
    "BYBBYB",
    "BBYYBB",
    "BBBBBB",
};

const Pattern dots{
    "RRRR",
    "RYRR",
    "RRRR",
    "RRRY",
};

const Pattern chevrons{
    "RYYYYYR",
    "YRYYYRY",
    "YYRYRYY",
    "YYYRYYY",
};

const Pattern scales{
    "YYYYYY",
    "RYYYYR",
    "KRYYRK",
    "YKRRKY",
    "YYKKYY",
};

const Pattern bands{
    "RRRRR",
    "RRRRR",
    "YYYYY",
    "KYKYK",
    "YYYYY",
};

const Pattern diagonal{
    "YRRR",
    "RYRR",
    "RRYR",
    "RRRY",
};

const Pattern buttons{
    "BBBBB",
    "BBKBB",
    "BKYKB",
    "BBKBB",
    "BBBBB",
};

const Pattern slashes{
    "BYB",
    "BBB",
};

// Also one row high, giving upright black lines three columns apart on the jacks' collars.
const Pattern pleats{
    "WWK",
};

const Pattern powdered{
    "BBBBBB",
    "BBBBBB",
    "BBYBBB",
    "BBBBBB",
    "BBBBBB",
    "BBBBBY",
};

// Folds of a cloth: lines of its shade down from the shoulders.
Texture folds(Index cloth, Index shade)
{
    // The lines fall on columns 1, 6, 11 and so on to 41, from row 23 down, which leaves the
    // shoulders plain.
    return [=](int x, int y) { return (x + 44) % 5 == 0 && y > 22 ? shade : cloth; };
}

// Gold braid, for the edges of robes.
Index braid(int x, int y)
{
    // Black where x + y divides by 3, which makes slanting ticks that continue from row to row, as
    // on a twisted cord.
    return (x + y) % 3 == 0 ? black : yellow;
}

// Kings: a long robe, open over the tunic, under an ermine cape.
void kingRobe(Canvas& c, const Texture& robe, const Texture& tunic, double lean = 0)
{
    // The side corners at -1 and 46 and the hem at 45 lie beyond the 45 by 39 half on purpose: the
    // cloth then covers the border pixels and runs on without an outline.
    part(c, polygon({{axis - 7, 17}, {axis + 7, 17}, {axis + 16, 18.5}, {46, 21.5}, {46, 45}, {-1, 45}, {-1, 21.5},
                     {axis - 16, 18.5}}),
         robe);
    // The braid is a full panel, and the narrower tunic goes on top of it. What stays visible is a
    // strip on each side: without lean the panel starts at column 14 and the tunic at 17, so
    // columns 15 and 16 show braid beside the black of column 14. The lean moves both together, so
    // the strips keep their width.
    part(c, box(axis - 8 + lean, 17, axis + 8 + lean, 45), braid);
    part(c, box(axis - 5 + lean, 17, axis + 5 + lean, 45), tunic);
}

void cape(Canvas& c, const Texture& fur)
{
    // One closed outline, along the shoulders from left to right and back along the lower edge,
    // which rises to row 21 under the chin. Called after a sleeve it hides the sleeve's upper end;
    // called before, it leaves the arm in front of the fur.
    part(c, polygon({{axis - 7, 17}, {axis + 7, 17}, {axis + 16, 18.5}, {46, 21}, {46, 24.5}, {axis + 17, 27},
                     {axis + 10, 25.5}, {axis + 6, 21}, {axis - 6, 21}, {axis - 10, 25.5}, {axis - 17, 27},
                     {-1, 24.5}, {-1, 21}, {axis - 16, 18.5}}),
         fur);
}

// Queens: a gown with a bodice narrowing to the waist and puffed sleeves.
void queenGown(Canvas& c, const Texture& gown, const Texture& bodice, const Texture& puffs, double lean = 0)
{
    // Runs past the sides and the bottom like the kings' robe, so it joins the frame and the
    // turned half without a line.
    part(c, polygon({{axis - 6, 18}, {axis + 6, 18}, {axis + 13, 20}, {46, 24}, {46, 45}, {-1, 45}, {-1, 24},
                     {axis - 13, 20}}),
         gown);
    const double l = lean;
    // The bodice is 18 wide at the neckline and would reach 8 at row 45, below the last row drawn,
    // so the narrowing carries on to the middle of the card. The yellow is a trim inside the black
    // outline.
    part(c, polygon({{axis - 9 + l, 18}, {axis + 9 + l, 18}, {axis + 4 + l, 45}, {axis - 4 + l, 45}}), bodice,
         yellow);
    // The puffs cover the gown's shoulders and must come before the sleeves and hands, which the
    // figures draw afterwards.
    part(c, disc(axis - 14, 23, 4.6), puffs);
    part(c, disc(axis + 14, 23, 4.6), puffs);
    // A necklace at the neckline.
    part(c, polygon({{axis - 7, 16}, {axis + 7, 16}, {axis + 5, 21}, {axis - 5, 21}}),
         [](int x, int y) { return y == 19 && x % 2 == 0 ? yellow : white; });
}

// Jacks: a short coat over a doublet, a white collar, a baldric from the
// shoulder to a belt at the waist; the turned half buckles the belt.
void jackCoat(Canvas& c, const Texture& coat, const Texture& doublet, double lean = 0)
{
    // The coat is the lowest layer; the doublet, baldric, belt, buckle and collar each lie over
    // the ones before.
    part(c, polygon({{axis - 7, 18}, {axis + 7, 18}, {axis + 14, 19}, {46, 21}, {46, 45}, {-1, 45}, {-1, 21},
                     {axis - 14, 19}}),
         coat);
    part(c, box(axis - 6 + lean, 18, axis + 6 + lean, 45), doublet, yellow);
    // The baldric goes over coat and doublet but under the belt, which hides its lower end.
    part(c, stroke(axis - 14, 18, axis + 9, 38, 1.9), braid);
    // Only rows 36 to 38 of the belt are on the half. They land on card rows 45 to 47, and the
    // turned copy adds 48 and 49: five rows with a black edge at top and bottom.
    part(c, box(axis - 9 + lean, 36, axis + 9 + lean, 45), maroon);
    // Starts a row higher than the belt, so the finished buckle stands out by one row above and
    // below.
    part(c, box(axis - 2.5 + lean, 35, axis + 2.5 + lean, 45), yellow);
    // The collar comes last of the clothes to hide the upper ends of the doublet and the baldric.
    part(c, polygon({{axis - 7, 16}, {axis + 7, 16}, {axis + 8, 21}, {axis, 19.5}, {axis - 8, 21}}), tile(pleats));
}

// A sleeve from under the robe at (x0, y0) to the wrist at (x1, y1),
// ending in a cuff.
void sleeve(Canvas& c, double x0, double y0, double x1, double y1, const Texture& cloth, double half = 3.4)
{
    // The two ends must differ, since the direction is divided by the length.
    const double dx = x1 - x0, dy = y1 - y0, len = std::sqrt(dx * dx + dy * dy);
    const double ux = dx / len, uy = dy / len;
    part(c, stroke(x0 + 0.5, y0 + 0.5, x1 + 0.5, y1 + 0.5, half), cloth);
    // The cuff follows the arm's own direction, from 2.5 pixels before the wrist to 1 beyond it.
    // For an arm from (31, 29) to (35, 29) the direction is (1, 0) and the cuff's line runs from
    // 32.5 to 36 across, before the half-pixel shift to centres.
    part(c, stroke(x1 - ux * 2.5 + 0.5, y1 - uy * 2.5 + 0.5, x1 + ux + 0.5, y1 + uy + 0.5, half), yellow);
}

const Pattern fist{
    ".KKK.",
    "KWWWK",
    "KWWWK",
    "KWWWK",
    ".KKK.",
};

// Call this after drawing the thing held: the fist covers the middle of it, so the fingers seem to
// close round it.
void hand(Canvas& c, int x, int y)
{
    centred(c, fist, x, y);
}

// A rod of the given colour from one pixel to another, outlined.
void rod(Canvas& c, double x0, double y0, double x1, double y1, Index fill)
{
    // The half width of 1.1 just takes in the pixel centres one to either side, so an upright rod
    // is three columns wide: its colour between two black ones. Much thinner and the outline would
    // leave no room for the fill.
    part(c, stroke(x0 + 0.5, y0 + 0.5, x1 + 0.5, y1 + 0.5, 1.1), fill);
}

// An upright sword on column x, its point at tip and its cross guard at guard.
void sword(Canvas& c, int x, int tip, int guard)
{
    // The blade's edges and middle line, set about the centre of column x at x + 0.5.
    const double l = x - 1.5, r = x + 2.5, m = x + 0.5;
    // The blade ends inside the guard, which is painted next and hides its lower outline; the grip
    // and the pommel overlap the part above them in the same way. A white column down the middle
    // of the silver makes the blade shine.
    part(c, polygon({{l, guard + 1.0}, {l, tip + 3.0}, {m, tip - 0.5}, {r, tip + 3.0}, {r, guard + 1.0}}),
         [x](int px, int) { return px == x ? white : silver; });
    part(c, box(x - 4, guard, x + 5, guard + 3), yellow);
    part(c, box(x - 1, guard + 2, x + 2, guard + 8), maroon);
    part(c, disc(m, guard + 9.0, 1.9), yellow);
}

// What the figures hold, besides the swords.
const Pattern orb{
    "...KKK...",
    "...KYK...",
    ".KKKYKKK.",
    ".KYYYYYK.",
    ".KKKYKKK.",
    "..KKYKK..",
    ".KYYYYYK.",
    "KYWWYYYYK",
    "KYWYYYYYK",
    "KKKKKKKKK",
    "KYRYBYRYK",
    "KKKKKKKKK",
    ".KYYYYYK.",
    "..KKKKK..",
};

const Pattern axeBlade{
    "KK.....",
    "KSKK...",
    "KSSSK..",
    "KWSSSK.",
    "KWSSSSK",
    "KWSSSSK",
    "KWSSSSK",
    "KWSSSK.",
    "KSSSK..",
    "KSKK...",
    "KK.....",
};

const Pattern lily{
    "K.....K",
    "KBK.KBK",
    ".KBKBK.",
    "..KBK..",
    ".KBBBK.",
    ".KBNBK.",
    "KLKBKLK",
    ".KLKLK.",
    "..KKK..",
};

const Pattern rose{
    "..KKK..",
    ".KRRRK.",
    "KRMRMRK",
    "KRRMRRK",
    "KMRRRMK",
    ".KMMMK.",
    "..KKKKK",
    "....KLK",
    ".....K.",
};

const Pattern leaf{
    "...K...",
    "..KLK..",
    "..KLK..",
    ".KLgLK.",
    ".KLgLK.",
    "KLLgLLK",
    "KLLgLLK",
    "KLLgLLK",
    "KLLgLLK",
    ".KLgLK.",
    ".KLgLK.",
    "..KgK..",
    "...K...",
};

const Pattern finial{
    "..K..",
    ".KYK.",
    "KYBYK",
    ".KYK.",
    "KYYYK",
    ".KKK.",
};

const Pattern halberdHead{
    "....K..",
    "...KSK.",
    "...KSK.",
    "KK.KSK.",
    "KSKKSKK",
    "KSSSSSK",
    "KWSSSKK",
    "KSSKSK.",
    "KK.KYK.",
};

const Pattern arrowHead{
    "...K...",
    "..KSK..",
    ".KSWSK.",
    "KSSWSSK",
    "KKKYKKK",
};

// The heads share a width of 19 with the face about the middle column, so they can be swapped
// without moving anything. Dots round the crown and hair let the clothes and weapons behind show
// through.
const Pattern kingOfClubsHead{
    "....K....K....K....",
    "...KYK..KYK..KYK...",
    "...KYYKKYRYKKYYK...",
    "...KYYYYYYYYYYYK...",
    "...KRYBYYRYYBYRK...",
    "..KKKKKKKKKKKKKKK..",
    ".KYKWWWWWWWWWWWKYK.",
    "KYYKWKKKWWWKKKWKYYK",
    "KYYKWWKWWWWWKWWKYYK",
    "KYOKWWWWWKWWWWWKOYK",
    "KYYKWWWWWKWWWWWKYYK",
    "KYOKWWWWKKWWWWWKOYK",
    "KYYYYYYWWWWWYYYYYYK",
    "KOYOYYYYKRKYYYYOYOK",
    ".KOYOYYYYYYYYYOYOK.",
    "..KOYOYYOYOYYOYOK..",
    "...KOYOYOYOYOYOK...",
    "....KKOYOYOYOKK....",
    "......KKKKKKK......",
};

const Pattern kingOfDiamondsHead{
    "......K...K...K....",
    ".....KYK.KYK.KYK...",
    ".....KYYKYRYKYYK...",
    ".....KYYYYYYYYYK...",
    ".....KRYBYYYBYRK...",
    "....KKKKKKKKKKKKK..",
    "....KWWWWWWWKSSSSK.",
    "...KWWWWWWWWKSSSSK.",
    "...KWKKKWWWWWKSSSK.",
    "..KWWWKWWWWKKWKSSK.",
    ".KWWWWWWWWWKWWKSSK.",
    "KWWWWWWWWWWWKKSSSK.",
    ".KKWWWWWWWWWWKSSK..",
    "..KSSSSWWWWWWKSSK..",
    "..KSRRSSSWWWSSSK...",
    "..KSSSSSSSSSSSK....",
    "...KSSSSSSSSSK.....",
    "....KSSSSSSSK......",
    ".....KSSSSK........",
    "......KKKK.........",
};

const Pattern kingOfHeartsHead{
    "...K...K...K...K...",
    "..KYK.KYK.KYK.KYK..",
    "..KYYKYYYKYYYKYYK..",
    "..KYRYYYBYYYBYRYK..",
    "..KKKKKKKKKKKKKKK..",
    ".KMMWWWWWWWWWWWWK..",
    "KMRMWWKKKWWWWKKKWK.",
    "KMRMWWWKWWWWWWKWWK.",
    "KMRMWWWWWWWWWKWWWK.",
    "KMRMWWWWWWWWWKWWWK.",
    "KMRMWWWWWWWWWKKWWK.",
    "KMRMRWWWWWWWWWWWWK.",
    ".KMRRRWWWWKRRKWWRK.",
    "..KMRRRWWWWWWWRRK..",
    "...KMRRRRRRRRRRK...",
    "....KKMRRRRRMKK....",
    "......KKKKKKK......",
};

const Pattern kingOfSpadesHead{
    "........KKK........",
    "........KYK........",
    ".......KKYKK.......",
    ".....KKRRYRRKK.....",
    "....KRRRKYKRRRK....",
    "...KYRRRRYRRRRYK...",
    "...KYRRRRYRRRRYK...",
    "...KYYYYYYYYYYYK...",
    "...KBYRYYBYYRYBK...",
    "..KKKKKKKKKKKKKKK..",
    ".KSKWWWWWWWWWWWKSK.",
    "KSSKWKKKWWWKKKWKSSK",
    "KSSKWWKWWWWWKWWKSSK",
    "KSGKWWWWWKWWWWWKGSK",
    "KSSKWWWWWKWWWWWKSSK",
    "KSGKWWWWKKWWWWWKGSK",
    "KSSSSSSWWWWWSSSSSSK",
    "KGSSSSSSKRKSSSSSSGK",
    ".KGSSSSSSSSSSSSSGK.",
    "..KGSSSGSSSGSSSGK..",
    "...KGSSSGKGSSSGK...",
    "....KGSSK.KSSGK....",
    ".....KGSK.KSGK.....",
    "......KK...KK......",
};

const Pattern queenOfHeartsHead{
    ".........K.........",
    "........KYK........",
    "....K...KYK...K....",
    "...KYK.KYRYK.KYK...",
    "...KYYKYYYYYKYYK...",
    "...KYYYYYYYYYYYK...",
    "...KRYBYYRYYBYRK...",
    "..KKKKKKKKKKKKKKK..",
    ".KYYYOWWWWWWWOYYYK.",
    "KYYYOWWWWWWWWWOYYYK",
    "KYYOWWKKWWWKKWWOYYK",
    "KYOYWWWKWWWKWWWYOYK",
    "KYYOWWWWWKWWWWWOYYK",
    "KYOYWWWWKKWWWWWYOYK",
    "KYYOWWWWWWWWWWWOYYK",
    "KYOYOWWWRRRWWWOYOYK",
    "KYYOYOWWWWWWWOYOYYK",
    "KOYOYOOWWWWWOOYOYOK",
    ".KOYOYOKKKKKOYOYOK.",
    "..KKKKK.....KKKKK..",
};

const Pattern queenOfClubsHead{
    "...K..K..K..K..K...",
    "..KYKKYKKYKKYKKYK..",
    "..KYYYYYYYYYYYYYK..",
    "..KRYBYRYBYRYBYRK..",
    ".KKKKKKKKKKKKKKKKK.",
    "KYYYOWWWWWWWWOYYYK.",
    "KYYOWWWWWWWWWWOYYYK",
    "KYOWKKWWWKKKWWWOYYK",
    "KYYWWKWWWWKWWWWYOYK",
    "KYOWWWWKWWWWWWWOYYK",
    "KYYWWWWKWWWWWWWYOYK",
    "KYOWWWKKWWWWWWWOYYK",
    "KYYWWWWWWWWWWWOYOYK",
    "KYOOWWWRRWWWWWYOYYK",
    "KYYOOWWWWWWWWOYOYOK",
    "KOYOYOWWWWWWOYOYOK.",
    ".KOYOYOKKKKKOYOYOK.",
    "..KKKKK.....KKKKK..",
};

// The empty first row keeps its place when drawn, so the crown begins one row below the top passed
// to head().
const Pattern queenOfDiamondsHead{
    "...................",
    "......K..K..K......",
    ".....KYKKYKKYKKK...",
    ".....KYYYBYYYKMMK..",
    "....KKKKKKKKKKRMMK.",
    "....KWWWWWWWKMRMRK.",
    "...KWWWWWWWWKRMRMRK",
    "...KWWKKWWWWWKMRMRK",
    "..KWWWWKWWWKKWKRMRK",
    ".KWWWWWWWWWKWWKMRMK",
    "KWWWWWWWWWWWKKMRMRK",
    ".KKWWWWWWWWWWKRMRMK",
    "..KWWWWWWWWWWKMRMRK",
    "..KRRWWWWWWWKMRMRMK",
    "..KWWWWWWWWKMRMRMK.",
    "...KKWWWWWKMRMRMK..",
    ".....KKKKKKKKKKK...",
};

const Pattern queenOfSpadesHead{
    "....K...K...K......",
    "...KYK.KYK.KYK.....",
    "...KYK.KYK.KYK.....",
    "...KYYKYYYKYYKK....",
    "...KYBYYRYYBYKWK...",
    "..KKKKKKKKKKKKWSK..",
    ".KNNNWWWWWWWWKWSK..",
    "KNNNWWWWWWWWWKWWSK.",
    "KNNWWKKWWKKWWKWWSK.",
    "KNNWWWKWWWKWWKWWSK.",
    "KNNWWWWWWWWKWKWWWSK",
    "KNNWWWWWWWWKWKWWWSK",
    "KNNWWWWWWWKKWKWWWSK",
    "KNNNWWWWWWWWWKWWWSK",
    "KNNNWWWWRRWWKWWWWSK",
    ".KNNNWWWWWWWKWWWWSK",
    "..KNNNWWWWWKWWWWSSK",
    "...KKNNKKKKWWWWSSK.",
    ".....KKK..KKKKKKK..",
};

const Pattern jackOfClubsHead{
    "..............KK...",
    ".............KWSK..",
    "....KKKKKKKKKWSK...",
    "..KKRRRRRRRRKWSKK..",
    ".KRRRRRRRRRRRKKRRK.",
    ".KRMRRRRRRRRRRRRRK.",
    "..KKKKKKKKKKKKKKK..",
    ".KYOYWWWWWWWWWYOYK.",
    "KYOYWWKKWWWKKWWYOYK",
    "KOYOWWWKWWWKWWWOYOK",
    "KYOYWWWWWKWWWWWYOYK",
    "KOYOWWWWKKWWWWWOYOK",
    ".KYKWWWWWWWWWWWKYK.",
    "..KKWWWWKRKWWWWKK..",
    "...KKWWWWWWWWWKK...",
    ".....KKKKKKKKK.....",
};

const Pattern jackOfDiamondsHead{
    "...........KK......",
    ".........KKRRK.....",
    ".......KKRRRRK.....",
    "......KRRRRRRRK....",
    ".....KRRRRRRRRK....",
    "....KYYYYYYYYYYK...",
    "....KBYRYBYRYBYK...",
    "....KKKKKKKKKKKKK..",
    "...KWWWWWWWWKOYOK..",
    "...KWWKKWWWWKYOYOK.",
    "..KWWWWKWWWKKWKOYOK",
    ".KWWWWWWWWKWWKYOYK.",
    "KWWWWWWWWWWKKOYOYK.",
    ".KKWWWWWWWWWKYOYK..",
    "..KWWWWWWWWWKOYOK..",
    "..KRRWWWWWWKYOYK...",
    "..KWWWWWWWKOYOK....",
    "...KKWWWWKOYOK.....",
    ".....KKKKKKKK......",
};

const Pattern jackOfHeartsHead{
    ".........KKKK......",
    ".......KKWWRRK.....",
    "......KWWRRKK......",
    "....KKKKKKKKKKK....",
    "...KBBBBBBBBBBBK...",
    "..KBBBBBBBBBBBBBK..",
    ".KNNNNNNNNNNNNNNNK.",
    "KKKKKKKKKKKKKKKKKKK",
    ".KMMKWWWWWWWWWWWK..",
    ".KMRWWKKWWWKKKWWK..",
    ".KMMWWWKWWWWKWWWK..",
    ".KMRWWWWWWWKWWWWK..",
    ".KMMWWWWWWWKWWWWK..",
    ".KMRWWWWWWKKWWWWK..",
    ".KMMWWWWWWWWWWWWK..",
    "..KMWWWWWKRKWWWK...",
    "...KKWWWWWWWWWK....",
    ".....KKKKKKKKK.....",
};

const Pattern jackOfSpadesHead{
    "...................",
    "......KKKKKKK......",
    "....KKRRRRRRRKK....",
    "...KRRRRRRRRRRRK...",
    "...KRRMRRRRRRRRK...",
    "...KYYYYYYYYYYYK...",
    "KKKKKKKKKKKKKKKKKKK",
    "KRRRRRRRRRRRRRRRRRK",
    "KKKKKWWWWWWWWWKKKKK",
    "....KWWWWWWWWWKKGK.",
    "....KKKWWWKKKWKKGK.",
    "....KWKWWWWKWWKGK..",
    "...KWWWWWWWWWWKGK..",
    "...KKWWWWWWWWWKGK..",
    "....KWKKKWWWWWKK...",
    "....KKKKKKWWWWK....",
    ".....KWWRWWWWK.....",
    "......KKKKKKKK.....",
};

// Heads are drawn with their middle column on the axis.
void head(Canvas& c, const Pattern& p, int top, bool mirror = false)
{
    // A width of 19 gives 22 - 9 = 13, so a head takes columns 13 to 31. Held things at the sides
    // mostly keep clear of these, since the head is painted over them.
    drawn(c, p, int(axis) - p.width() / 2, top, mirror);
}

void kingOfClubs(Canvas& c)
{
    kingRobe(c, tile(powdered), tile(checks));
    sleeve(c, 16, 33, 12, 34, plain(red));
    sleeve(c, 32, 28, 31, 33, plain(red));
    cape(c, tile(ermine));
    // The orb fills rows 19 to 32 and the fist below it rows 33 to 37, so it rests on the hand
    // without being covered.
    drawn(c, orb, 5, 19);
    hand(c, 9, 35);
    hand(c, 30, 35);
    head(c, kingOfClubsHead, 1);
}

void kingOfDiamonds(Canvas& c)
{
    // The lean of -2 moves the robe's opening to the left, the side this face is turned to.
    kingRobe(c, folds(red, maroon), tile(lozenges), -2);
    sleeve(c, 30, 31, 34, 32, plain(blue));
    cape(c, tile(ermine));
    rod(c, 39, 4, 37, 38, olive);
    drawn(c, axeBlade, 40, 2);
    hand(c, 37, 32);
    head(c, kingOfDiamondsHead, 1);
}

// The sword comes before the clothes here, the reverse of the other armed figures, so that robe,
// cape and head pass in front of it.
void kingOfHearts(Canvas& c)
{
    // The sword raised behind his head.
    part(c, stroke(2, 1.5, 36, 18.5, 1.6), silver);
    c.line(3, 2, 32, 16, white);
    part(c, stroke(32, 20.5, 36.5, 12, 1.1), yellow);
    kingRobe(c, folds(yellow, olive), tile(hearts), 2);
    cape(c, tile(ermine));
    // After the cape and not before it, because this arm is raised in front of the fur, from row
    // 24 up to row 21.
    sleeve(c, 34, 24, 37, 21, plain(red));
    hand(c, 38, 18);
    head(c, kingOfHeartsHead, 1);
}

void kingOfSpades(Canvas& c)
{
    kingRobe(c, folds(red, maroon), tile(crosses));
    sleeve(c, 16, 30, 11, 32, plain(blue));
    sleeve(c, 33, 25, 30, 31, plain(blue));
    cape(c, tile(ermine));
    // With the guard at row 26 the grip covers rows 28 to 33, and the fist centred on row 32
    // closes round it. Moving the sword means moving the hand as well.
    sword(c, 7, 1, 26);
    hand(c, 7, 32);
    hand(c, 29, 34);
    head(c, kingOfSpadesHead, 0);
}

void queenOfClubs(Canvas& c)
{
    queenGown(c, folds(red, maroon), tile(zigzag), tile(slashes), -1);
    sleeve(c, 14, 28, 10, 30, plain(blue));
    rod(c, 8, 10, 8, 36, green);
    // Its seven columns from 5 put the middle on column 8, that of the stalk, whose upper end it
    // covers.
    drawn(c, lily, 5, 3);
    hand(c, 8, 30);
    head(c, queenOfClubsHead, 1);
}

void queenOfDiamonds(Canvas& c)
{
    queenGown(c, folds(blue, navy), tile(dots), tile(slashes), 1);
    sleeve(c, 15, 30, 11, 31, plain(red));
    // A half-open fan, its ribs spreading from her hand.
    const Shape fan = [](double x, double y) {
        const double dx = x - 9, dy = y - 29;
        return dy <= 0 && dx * dx + dy * dy <= 8.5 * 8.5;
    };
    part(c, fan, [](int x, int y) {
        const double dx = x + 0.5 - 9, dy = y + 0.5 - 29;
        // Sideways distance over height is the same all along a line from the pivot, so equal
        // whole numbers form a rib. The 8 keeps the values positive inside the outline. In row 24,
        // column 9 gives 0.5 / 4.5, then 11.36, cut to 11, odd and red; column 12 gives 3.5 / 4.5,
        // then 12.29, cut to 12 and yellow. The height is at least half a pixel within the fan, so
        // the division is sound.
        return int((dx / -dy + 8) * 1.4) % 2 ? red : yellow;
    });
    hand(c, 9, 30);
    // Mirrored, so she looks to the right, away from the fan.
    head(c, queenOfDiamondsHead, 1, true);
}

void queenOfHearts(Canvas& c)
{
    queenGown(c, folds(red, maroon), tile(chevrons), tile(slashes));
    sleeve(c, 10, 30, 16, 33, plain(blue));
    rod(c, 19, 28, 19, 37, green);
    // The rose covers the top of the stalk, which starts at row 28, while the hand at row 33
    // leaves some stalk visible above and below the fist.
    drawn(c, rose, 15, 21);
    hand(c, 19, 33);
    head(c, queenOfHeartsHead, 0);
}

void queenOfSpades(Canvas& c)
{
    queenGown(c, folds(blue, navy), tile(scales), tile(slashes), 1);
    sleeve(c, 31, 29, 35, 30, plain(red));
    rod(c, 38, 6, 38, 38, yellow);
    // The finial's black bottom row falls on row 6, where the rod begins, and closes the joint.
    drawn(c, finial, 36, 1);
    hand(c, 38, 30);
    head(c, queenOfSpadesHead, 1, true);
}

void jackOfClubs(Canvas& c)
{
    jackCoat(c, folds(blue, navy), tile(diagonal));
    sleeve(c, 32, 28, 35, 24, plain(red));
    rod(c, 40, 6, 31, 37, olive);
    // Centred on the rod's column a little above its upper end, and painted over that end.
    centred(c, arrowHead, 40, 4);
    hand(c, 37, 22);
    head(c, jackOfClubsHead, 1);
}

void jackOfDiamonds(Canvas& c)
{
    jackCoat(c, folds(red, maroon), tile(bands), -2);
    sleeve(c, 31, 29, 35, 29, plain(blue));
    rod(c, 38, 6, 38, 38, olive);
    drawn(c, halberdHead, 35, 0);
    hand(c, 38, 29);
    head(c, jackOfDiamondsHead, 1);
}

void jackOfHearts(Canvas& c)
{
    jackCoat(c, folds(green, vga::teal), tile(buttons), 2);
    sleeve(c, 13, 29, 10, 27, plain(blue));
    rod(c, 8, 18, 8, 28, green);
    // The leaf ends at row 17 and its stalk starts at row 18, so the two have to be moved
    // together.
    drawn(c, leaf, 5, 5);
    hand(c, 8, 27);
    head(c, jackOfHeartsHead, 1);
}

void jackOfSpades(Canvas& c)
{
    jackCoat(c, folds(blue, navy), tile(stripes), -2);
    // A bow held at its middle, the string on his side.
    const Shape bow = [](double x, double y) {
        // The bow is a slice of a ring about (22, 20), between radii 19.4 and 21.8, cut off at the
        // left so that only columns from 34 on remain.
        const double dx = x - 22, dy = y - 20, r2 = dx * dx + dy * dy;
        return x > 33.5 && r2 <= 21.8 * 21.8 && r2 >= 19.4 * 19.4;
    };
    sleeve(c, 33, 26, 38, 23, plain(red));
    part(c, bow, olive);
    // The string runs down the bow's first column. Its ends, rows 4 and 36, lie within the ring,
    // so it meets both arms; drawn after the bow, it covers their outline there.
    for (int y = 4; y < 37; ++y)
        c.set(34, y, silver);
    hand(c, 41, 21);
    head(c, jackOfSpadesHead, 1);
}

// What drawCourt needs to know of one figure.
struct Court {
    void (*draw)(Canvas&);
    bool signOnRight; // the frame's suit sign, clear of what the figure holds
};

const Court& court(Suit suit, int rank)
{
    // Checked before the table is indexed; the suit is taken as given.
    if (rank < 11 || rank > 13)
        throw std::out_of_range("not a court card");
    // Rows follow the numeric order of Suit and columns run jack, queen, king. Card 39 has suit 38
    // / 13 = 2 and rank 38 % 13 + 1 = 13, so it finds the king of hearts at [2][2].
    static const Court courts[4][3] = {
        {{jackOfClubs, false}, {queenOfClubs, true}, {kingOfClubs, true}},
        {{jackOfDiamonds, false}, {queenOfDiamonds, true}, {kingOfDiamonds, false}},
        {{jackOfHearts, true}, {queenOfHearts, false}, {kingOfHearts, true}},
        {{jackOfSpades, false}, {queenOfSpades, false}, {kingOfSpades, true}},
    };
    return courts[int(suit)][rank - 11];
}

} // namespace

void drawCourt(Canvas& card, Suit suit, int rank)
{
    // The frame runs from column 12 to 58 and from row 8 to 86. Its inside is 45 columns wide, and
    // 39 rows reach from row 9 to the card's middle row 47, which is where the size of the half
    // canvas comes from.
    constexpr int left = 12, top = 8, right = twinX(left), bottom = twinY(top);
    card.frameRect(left, top, right - left + 1, bottom - top + 1, vga::black);
    // Shares the card's palette, so that colour numbers mean the same on both when pasted.
    Canvas half(halfW, halfH, card.palette(), white);
    const Court& figure = court(suit, rank);
    figure.draw(half);
    card.paste(half, left + 1, top + 1);
    const Pattern& sign = cornerSign(suit);
    // Either side leaves two free columns between frame and sign. The sign is drawn before the
    // half turn below, which therefore supplies the one in the opposite corner.
    card.draw(sign, figure.signOnRight ? right - 2 - sign.width() : left + 3, top + 3,
              Legend::ink(suitColour(suit)));

    // Row 47 is its own twin, so only its right part is copied, from the left; column 35 in it is
    // the fixed point. Each pixel read lies above the middle row or in its left part, where this
    // loop writes nothing, so the order of the copying does not matter.
    const int middle = cardHeight / 2;
    for (int y = middle; y < bottom; ++y)
        for (int x = left + 1; x < right; ++x)
            if (y > middle || x > cardWidth / 2)
                card.set(x, y, card.at(twinX(x), twinY(y)));
}

} // namespace artwork
