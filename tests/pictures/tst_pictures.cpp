// The drawn pictures as the program finds them: in its resources, as
// Windows bitmaps that decode, at the sizes, depths and palettes the
// windows expect, and with the subjects laid out as a user knows them.
#include <QFile>
#include <QImage>
#include <QSet>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <tuple>

namespace {

QString resource(const QString& name)
{
    return QStringLiteral(":/pictures/") + name;
}

quint16 u16(const QByteArray& b, int at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

quint32 u32(const QByteArray& b, int at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

qint32 s32(const QByteArray& b, int at)
{
    return qFromLittleEndian<qint32>(b.constData() + at);
}

// The standard 16-colour VGA palette, in index order.
constexpr std::array<QRgb, 16> vga{
    0xff000000, 0xff800000, 0xff008000, 0xff808000, 0xff000080, 0xff800080, 0xff008080, 0xffc0c0c0,
    0xff808080, 0xffff0000, 0xff00ff00, 0xffffff00, 0xff0000ff, 0xffff00ff, 0xff00ffff, 0xffffffff,
};

const QRgb black = qRgb(0, 0, 0);
const QRgb olive = qRgb(128, 128, 0);
const QRgb silver = qRgb(192, 192, 192);
const QRgb grey = qRgb(128, 128, 128);
const QRgb white = qRgb(255, 255, 255);

struct Picture {
    QString name;
    int width, height, bits;
};

// Every picture the program embeds.
QList<Picture> allPictures()
{
    QList<Picture> list{
        {"BACKGROUND", 507, 422, 4},
        {"GLYPH_THREECARD", 32, 32, 4},
        {"GLYPH_ONECARD", 32, 32, 4},
        {"GLYPH_DOMINO", 32, 32, 4},
        {"GLYPH_DICE", 32, 32, 4},
        {"GLYPH_HELP", 32, 41, 8},
        {"GLYPH_EXIT", 36, 18, 8},
        {"GLYPH_OPTIONS", 32, 32, 4},
        {"MAINICON", 32, 32, 4},
        {"GLYPH_STOCKCANCEL", 36, 18, 4},
        {"ICON_INFORMATION", 32, 32, 4},
        {"ICON_STOP", 32, 32, 4},
        {"CARDBACK_DECK", 71, 95, 4},
        {"CARDBACK_SLOT", 71, 95, 4},
        {"GLYPH_CARDCANCEL", 36, 18, 8},
        {"GLYPH_PRINT", 32, 16, 4},
        {"DOMINO_DECK", 75, 73, 4},
        {"GLYPH_ROLL", 41, 25, 8},
    };
    for (int n = 1; n <= 52; ++n)
        list.append({"CARD" + QString::number(n), 71, 95, n == 3 ? 8 : 4});
    for (int n = 1; n <= 28; ++n)
        list.append({"BITMAP_" + QString::number(n), 75, 73, 4});
    for (int n = 1; n <= 6; ++n)
        list.append({"DICE" + QString::number(n), 38, 38, 4});
    return list;
}

const char* const buttonGlyphs[] = {
    "GLYPH_THREECARD", "GLYPH_ONECARD", "GLYPH_DOMINO", "GLYPH_DICE", "GLYPH_HELP", "GLYPH_EXIT",
    "GLYPH_OPTIONS", "GLYPH_STOCKCANCEL", "GLYPH_CARDCANCEL", "GLYPH_PRINT", "GLYPH_ROLL",
};

QImage load(const QString& name)
{
    return QImage(resource(name)).convertToFormat(QImage::Format_RGB32);
}

bool isRedInk(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80;
}

bool isBlackInk(QRgb c)
{
    return qMax(qRed(c), qMax(qGreen(c), qBlue(c))) < 100;
}

// The separate groups of pixels of an area that `in` picks: pixels touching
// on a side belong together and, with `corners`, also those touching at a
// corner, as the steps of a diagonal line do.
QList<QList<QPoint>> groups(QRect area, const std::function<bool(QPoint)>& in, bool corners)
{
    QList<bool> seen(area.width() * area.height(), false);
    auto visit = [&](QPoint p) {
        bool& s = seen[(p.y() - area.top()) * area.width() + p.x() - area.left()];
        const bool fresh = !s && in(p);
        s = s || fresh;
        return fresh;
    };
    QList<QPoint> steps{{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    if (corners)
        steps += {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    QList<QList<QPoint>> found;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            if (!visit({x, y}))
                continue;
            QList<QPoint> group{{x, y}};
            for (qsizetype i = 0; i < group.size(); ++i)
                for (QPoint d : steps)
                    if (const QPoint q = group[i] + d; area.contains(q) && visit(q))
                        group.append(q);
            found.append(group);
        }
    return found;
}

// Separate blobs of ink in a region, counting pixels that touch on a side.
int blobs(const QImage& img, QRect area, bool (*ink)(QRgb))
{
    return int(groups(area, [&](QPoint p) { return ink(img.pixel(p)); }, false).size());
}

QRect boundingRect(const QList<QPoint>& points)
{
    if (points.isEmpty())
        return {};
    QRect r(points.first(), points.first());
    for (QPoint p : points)
        r = r.united(QRect(p, p));
    return r;
}

// Where the black and white of a domino tile are, leaving out the silver
// round it and the grey of its shadow.
QRect tileArea(const QImage& img)
{
    QList<QPoint> tile;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) == black || img.pixel(x, y) == white)
                tile.append({x, y});
    return boundingRect(tile);
}

// A domino face read back from its picture, its long axis running from the
// lower left to the upper right.
struct DominoFace {
    QPoint centre;
    // The white line round the face, with the one across its middle.
    QList<QPoint> frame;
    // The pips of the upper-right half, then of the lower-left.
    std::array<QList<QList<QPoint>>, 2> pips;
    // The middle of each half, half way from the centre to the white line
    // across that end; doubled, to stay in whole numbers.
    std::array<QPoint, 2> doubledMiddle;
    // Pips that the dividing line cuts through.
    int straddling = 0;
};

DominoFace readDomino(const QImage& img)
{
    DominoFace face;
    const QRect area = tileArea(img);
    face.centre = area.center();
    for (const auto& g : groups(area, [&](QPoint p) { return img.pixel(p) == white; }, true)) {
        if (g.contains(face.centre)) {
            face.frame = g;
            continue;
        }
        // Which side of the dividing line, the diagonal through the centre.
        auto side = [&](QPoint p) {
            const int along = (p.x() - face.centre.x()) - (p.y() - face.centre.y());
            return along > 0 ? 0 : along < 0 ? 1 : -1;
        };
        const int half = side(g.first());
        if (half < 0 || std::any_of(g.begin(), g.end(), [&](QPoint p) { return side(p) != half; }))
            ++face.straddling;
        else
            face.pips[std::size_t(half)].append(g);
    }
    for (int half = 0; half < 2; ++half) {
        const QPoint step = half == 0 ? QPoint(1, -1) : QPoint(-1, 1);
        int n = 1;
        while (area.contains(face.centre + n * step) && !face.frame.contains(face.centre + n * step))
            ++n;
        face.doubledMiddle[std::size_t(half)] = 2 * face.centre + n * step;
    }
    return face;
}

QPoint doubledCentre(const QList<QPoint>& pip)
{
    const QRect r = boundingRect(pip);
    return {r.left() + r.right(), r.top() + r.bottom()};
}

int sign(int v)
{
    return (v > 0) - (v < 0);
}

// The pixels of a pip, moved to start at the origin: to compare shapes.
QList<QPoint> shape(QList<QPoint> pip)
{
    const QPoint corner = boundingRect(pip).topLeft();
    for (QPoint& p : pip)
        p -= corner;
    std::sort(pip.begin(), pip.end(),
              [](QPoint a, QPoint b) { return std::pair(a.y(), a.x()) < std::pair(b.y(), b.x()); });
    return pip;
}

} // namespace

class TestPictures : public QObject {
    Q_OBJECT

private slots:
    void storedAsWindowsBitmap_data();
    void storedAsWindowsBitmap();
    void smoothPicturesUseInBetweenShades_data();
    void smoothPicturesUseInBetweenShades();
    void glyphBackgroundIsOlive_data();
    void glyphBackgroundIsOlive();
    void disabledImageIsGreyedOutline_data();
    void disabledImageIsGreyedOutline();
    void missingNameGivesEmptyPicture();
    void cardsAreInkedInTheirSuitColour_data();
    void cardsAreInkedInTheirSuitColour();
    void numberCardsShowTheirRankInPips_data();
    void numberCardsShowTheirRankInPips();
    void cornerIndexStandsClearAndTurnedOpposite_data();
    void cornerIndexStandsClearAndTurnedOpposite();
    void pipsBelowTheMiddleAreTurned_data();
    void pipsBelowTheMiddleAreTurned();
    void courtCardsLookTheSameTurnedRound_data();
    void courtCardsLookTheSameTurnedRound();
    void cardBacksAreThreePixelChecks_data();
    void cardBacksAreThreePixelChecks();
    void dominoFacesShowTheirNumbers_data();
    void dominoFacesShowTheirNumbers();
    void dominoesLieAslantOnSilver_data();
    void dominoesLieAslantOnSilver();
    void dominoBackIsGreyDither();
    void diceShowTheirNumberInWhitePips_data();
    void diceShowTheirNumberInWhitePips();
    void rollGlyphShowsTwoWhiteDice_data();
    void rollGlyphShowsTwoWhiteDice();
};

void TestPictures::storedAsWindowsBitmap_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("bits");
    for (const Picture& p : allPictures())
        QTest::newRow(qPrintable(p.name)) << p.name << p.width << p.height << p.bits;
}

void TestPictures::storedAsWindowsBitmap()
{
    QFETCH(QString, name);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, bits);

    QFile file(resource(name));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(name + " is not in the resources"));
    const QByteArray b = file.readAll();
    QVERIFY(b.size() >= 54);

    // BITMAPFILEHEADER
    QCOMPARE(b.left(2), QByteArray("BM"));
    QCOMPARE(u32(b, 2), quint32(b.size()));
    const quint32 colours = bits == 4 ? 16 : 256;
    QCOMPARE(u32(b, 10), 14 + 40 + 4 * colours);
    // BITMAPINFOHEADER: bottom-up, uncompressed, the whole palette stored.
    QCOMPARE(u32(b, 14), 40u);
    QCOMPARE(s32(b, 18), width);
    QCOMPARE(s32(b, 22), height);
    QCOMPARE(u16(b, 26), quint16(1));
    QCOMPARE(int(u16(b, 28)), bits);
    QCOMPARE(u32(b, 30), 0u); // BI_RGB
    const quint32 stride = (quint32(width) * quint32(bits) + 31) / 32 * 4;
    QCOMPARE(u32(b, 34), stride * quint32(height));
    QCOMPARE(u32(b, 46), colours);
    QCOMPARE(quint32(b.size()), 14 + 40 + 4 * colours + stride * quint32(height));

    if (bits == 4)
        for (int i = 0; i < 16; ++i) {
            const int at = 54 + 4 * i; // RGBQUAD: blue, green, red, 0
            const QRgb c = qRgb(quint8(b[at + 2]), quint8(b[at + 1]), quint8(b[at]));
            QVERIFY2(c == vga[std::size_t(i)], qPrintable(QString("palette entry %1").arg(i)));
        }

    const QImage img(resource(name));
    QVERIFY(!img.isNull());
    QCOMPARE(img.size(), QSize(width, height));
}

void TestPictures::smoothPicturesUseInBetweenShades_data()
{
    QTest::addColumn<QString>("name");
    for (const Picture& p : allPictures())
        if (p.bits == 8)
            QTest::newRow(qPrintable(p.name)) << p.name;
}

void TestPictures::smoothPicturesUseInBetweenShades()
{
    QFETCH(QString, name);
    const QImage img = load(name);
    const QSet<QRgb> plain(vga.begin(), vga.end());
    int between = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            between += plain.contains(img.pixel(x, y)) ? 0 : 1;
    QVERIFY2(between > 0, "a 256-colour picture drawn in the 16 colours only");
}

void TestPictures::glyphBackgroundIsOlive_data()
{
    QTest::addColumn<QString>("name");
    for (const char* g : buttonGlyphs)
        QTest::newRow(g) << QString::fromLatin1(g);
    // A message box leaves out its icon's background the same way.
    for (const char* icon : {"ICON_INFORMATION", "ICON_STOP"})
        QTest::newRow(icon) << QString::fromLatin1(icon);
}

void TestPictures::glyphBackgroundIsOlive()
{
    QFETCH(QString, name);
    const QImage img = load(name);
    // The button leaves out the colour of the bottom-left pixel.
    QCOMPARE(img.pixel(0, img.height() - 1), olive);
    // And that colour really is the background: every corner shows it.
    QCOMPARE(img.pixel(0, 0), olive);
    QCOMPARE(img.pixel(img.width() - 1, 0), olive);
    QCOMPARE(img.pixel(img.width() - 1, img.height() - 1), olive);
}

void TestPictures::disabledImageIsGreyedOutline_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("exit") << "GLYPH_EXIT";
    QTest::newRow("stock cancel") << "GLYPH_STOCKCANCEL";
    QTest::newRow("card cancel") << "GLYPH_CARDCANCEL";
    QTest::newRow("print") << "GLYPH_PRINT";
}

void TestPictures::disabledImageIsGreyedOutline()
{
    QFETCH(QString, name);
    const QImage img = load(name);
    const int half = img.width() / 2;
    int greys = 0, highlights = 0, colours = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < half; ++x) {
            const QRgb normal = img.pixel(x, y), greyed = img.pixel(half + x, y);
            QVERIFY2(greyed == olive || greyed == grey || greyed == white,
                     qPrintable(QString("colour in the disabled image at %1,%2").arg(x).arg(y)));
            greys += greyed == grey ? 1 : 0;
            highlights += greyed == white ? 1 : 0;
            colours += normal != olive && normal != grey && normal != white ? 1 : 0;
            // The shape itself is where the normal image has it.
            if (greyed == grey)
                QVERIFY(normal != olive);
        }
    QVERIFY(greys > 0);
    QVERIFY(highlights > 0);
    QVERIFY2(colours > 0, "the normal image is greyed too");
}

void TestPictures::missingNameGivesEmptyPicture()
{
    for (const char* name : {"CARD0", "CARD53", "card1", "NO_SUCH_PICTURE", ""})
        QVERIFY2(QImage(resource(QString::fromLatin1(name))).isNull(), name);
    QVERIFY(!QImage(resource("CARD1")).isNull());
    QVERIFY(!QImage(resource("MAINICON")).isNull());
}

void TestPictures::cardsAreInkedInTheirSuitColour_data()
{
    QTest::addColumn<int>("card");
    QTest::addColumn<bool>("red");
    // Numbered clubs, diamonds, hearts, spades, each from ace to king.
    for (int n = 1; n <= 52; ++n) {
        const int suit = (n - 1) / 13, rank = (n - 1) % 13 + 1;
        if (rank <= 10)
            QTest::addRow("CARD%d", n) << n << (suit == 1 || suit == 2);
    }
}

void TestPictures::cardsAreInkedInTheirSuitColour()
{
    QFETCH(int, card);
    QFETCH(bool, red);
    const QImage img = load("CARD" + QString::number(card));
    int redInk = 0, blackInk = 0;
    // Inside the black edge of the card.
    for (int y = 2; y < img.height() - 2; ++y)
        for (int x = 2; x < img.width() - 2; ++x) {
            redInk += isRedInk(img.pixel(x, y)) ? 1 : 0;
            blackInk += isBlackInk(img.pixel(x, y)) ? 1 : 0;
        }
    QCOMPARE(redInk > 0, red);
    QCOMPARE(blackInk > 0, !red);
}

void TestPictures::numberCardsShowTheirRankInPips_data()
{
    QTest::addColumn<int>("card");
    QTest::addColumn<int>("pips");
    for (int n = 1; n <= 52; ++n) {
        const int rank = (n - 1) % 13 + 1;
        if (rank >= 2 && rank <= 10)
            QTest::addRow("CARD%d", n) << n << rank;
    }
}

void TestPictures::numberCardsShowTheirRankInPips()
{
    QFETCH(int, card);
    QFETCH(int, pips);
    const QImage img = load("CARD" + QString::number(card));
    const bool red = card > 13 && card <= 39;
    auto ink = red ? isRedInk : isBlackInk;
    // Between the two corner indices, which stand within 12 pixels of the sides.
    QCOMPARE(blobs(img, QRect(QPoint(13, 3), QPoint(57, 91)), ink), pips);
    // Each corner shows the rank and the suit sign: two marks.
    QCOMPARE(blobs(img, QRect(QPoint(2, 2), QPoint(12, 23)), ink), pips == 10 ? 3 : 2);
    QCOMPARE(blobs(img, QRect(QPoint(58, 71), QPoint(68, 92)), ink), pips == 10 ? 3 : 2);
}

void TestPictures::cornerIndexStandsClearAndTurnedOpposite_data()
{
    QTest::addColumn<int>("card");
    for (int n = 1; n <= 52; ++n)
        QTest::addRow("CARD%d", n) << n;
}

void TestPictures::cornerIndexStandsClearAndTurnedOpposite()
{
    QFETCH(int, card);
    const QImage img = load("CARD" + QString::number(card));
    auto ink = card > 13 && card <= 39 ? isRedInk : isBlackInk;
    // The rank and the suit sign: the ink near the top-left corner, inside
    // the card's edge and left of a court's frame.
    QRect index;
    for (int y = 2; y <= 24; ++y)
        for (int x = 2; x <= 11; ++x)
            if (ink(img.pixel(x, y)))
                index |= QRect(x, y, 1, 1);
    QVERIFY(index.height() >= 16);
    // A pixel of white all round keeps it off the edge, the pips and the frame.
    const QRect around = index.adjusted(-1, -1, 1, 1);
    for (int y = around.top(); y <= around.bottom(); ++y)
        for (int x = around.left(); x <= around.right(); ++x) {
            if (!index.contains(x, y))
                QVERIFY2(img.pixel(x, y) == white, qPrintable(QString("no space at %1,%2").arg(x).arg(y)));
            // The bottom-right corner shows the same turned half round.
            QVERIFY2(img.pixel(x, y) == img.pixel(img.width() - 1 - x, img.height() - 1 - y),
                     qPrintable(QString("not turned at %1,%2").arg(x).arg(y)));
        }
}

void TestPictures::pipsBelowTheMiddleAreTurned_data()
{
    QTest::addColumn<int>("card");
    // A diamond looks the same either way up.
    for (int n = 1; n <= 52; ++n) {
        const int suit = (n - 1) / 13, rank = (n - 1) % 13 + 1;
        if (suit != 1 && rank >= 2 && rank <= 10)
            QTest::addRow("CARD%d", n) << n;
    }
}

void TestPictures::pipsBelowTheMiddleAreTurned()
{
    QFETCH(int, card);
    const QImage img = load("CARD" + QString::number(card));
    auto ink = card > 13 && card <= 39 ? isRedInk : isBlackInk;
    const auto pips = groups(QRect(QPoint(13, 3), QPoint(57, 91)),
                             [&](QPoint p) { return ink(img.pixel(p)); }, false);
    QVERIFY(!pips.isEmpty());
    // As on a printed card: the pips of the upper half, and one on the
    // middle row, stand upright; those below it face the other way.
    const QList<QPoint> upright = shape(pips.first());
    QList<QPoint> turned;
    for (QPoint p : upright)
        turned.append(-p);
    turned = shape(turned);
    QVERIFY2(upright != turned, "a pip that looks the same either way up tells nothing");
    for (const QList<QPoint>& pip : pips) {
        const bool below = doubledCentre(pip).y() > img.height() - 1;
        QCOMPARE(shape(pip), below ? turned : upright);
    }
}

void TestPictures::courtCardsLookTheSameTurnedRound_data()
{
    QTest::addColumn<int>("card");
    for (int n = 1; n <= 52; ++n)
        if ((n - 1) % 13 + 1 > 10)
            QTest::addRow("CARD%d", n) << n;
}

void TestPictures::courtCardsLookTheSameTurnedRound()
{
    QFETCH(int, card);
    const QImage img = load("CARD" + QString::number(card));
    QCOMPARE(img.mirrored(true, true), img);
    // And there is a figure: the frame is not empty.
    QSet<QRgb> colours;
    for (int y = 10; y < 85; ++y)
        for (int x = 14; x < 57; ++x)
            colours.insert(img.pixel(x, y));
    QVERIFY(colours.size() >= 5);
}

void TestPictures::cardBacksAreThreePixelChecks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRgb>("colour");
    QTest::newRow("deck") << "CARDBACK_DECK" << qRgb(128, 0, 0);
    QTest::newRow("slot") << "CARDBACK_SLOT" << qRgb(0, 0, 128);
}

void TestPictures::cardBacksAreThreePixelChecks()
{
    QFETCH(QString, name);
    QFETCH(QRgb, colour);
    const QImage img = load(name);
    // The black frame all round.
    QCOMPARE(img.pixel(img.width() / 2, 0), qRgb(0, 0, 0));
    QCOMPARE(img.pixel(0, img.height() / 2), qRgb(0, 0, 0));
    // Across the middle the checks alternate colour and white every 3 pixels,
    // and so they do going down.
    for (const auto& [from, step, count] : {std::tuple{QPoint(10, 47), QPoint(1, 0), 51},
                                            std::tuple{QPoint(35, 10), QPoint(0, 1), 75}}) {
        QList<int> runs;
        for (int i = 0; i < count; ++i) {
            const QPoint at = from + i * step;
            const QRgb c = img.pixel(at);
            QVERIFY2(c == colour || c == white, qPrintable(QString("foreign colour at %1,%2").arg(at.x()).arg(at.y())));
            if (i == 0 || c != img.pixel(at - step))
                runs.append(0);
            ++runs.last();
        }
        QVERIFY(runs.size() > 10);
        for (int i = 1; i + 1 < runs.size(); ++i) // the end runs may be cut off
            QCOMPARE(runs[i], 3);
    }
}

void TestPictures::dominoFacesShowTheirNumbers_data()
{
    QTest::addColumn<int>("tile");
    QTest::addColumn<int>("high");
    QTest::addColumn<int>("low");
    // Six-six, six-five, ..., six-blank, five-five, ..., blank-blank.
    int n = 0;
    for (int high = 6; high >= 0; --high)
        for (int low = high; low >= 0; --low)
            QTest::addRow("BITMAP_%d", ++n) << n << high << low;
}

void TestPictures::dominoFacesShowTheirNumbers()
{
    QFETCH(int, tile);
    QFETCH(int, high);
    QFETCH(int, low);
    const DominoFace face = readDomino(load("BITMAP_" + QString::number(tile)));
    QVERIFY2(!face.frame.isEmpty(), "no white line across the middle");
    QCOMPARE(face.straddling, 0);
    // The first number of the tile's name on the upper-right half.
    QCOMPARE(face.pips[0].size(), high);
    QCOMPARE(face.pips[1].size(), low);

    // Cells of a half's 3 x 3 grid, along the tile and across it, in the
    // patterns of a real set; the two and the three may take either diagonal.
    const QList<QPoint> layouts[] = {
        {},
        {{0, 0}},
        {{1, -1}, {-1, 1}},
        {{1, -1}, {0, 0}, {-1, 1}},
        {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}},
        {{1, 1}, {1, -1}, {0, 0}, {-1, 1}, {-1, -1}},
        {{1, 1}, {0, 1}, {-1, 1}, {1, -1}, {0, -1}, {-1, -1}}, // two rows along the tile
    };
    // The same round dot everywhere, whole: none clipped or run together.
    static const QList<QPoint> dot = shape(readDomino(load("BITMAP_27")).pips[0].value(0));
    QVERIFY(dot.size() >= 9);
    QSet<int> spacing;
    for (std::size_t half = 0; half < 2; ++half) {
        QSet<QPoint> cells, mirrored;
        for (const QList<QPoint>& pip : face.pips[half]) {
            QCOMPARE(shape(pip), dot);
            const QPoint d = doubledCentre(pip) - face.doubledMiddle[half];
            const int along = d.x() - d.y(), across = d.x() + d.y();
            for (int offset : {along, across})
                if (offset != 0)
                    spacing.insert(std::abs(offset));
            cells.insert({sign(along), sign(across)});
            mirrored.insert({sign(along), -sign(across)});
        }
        const QList<QPoint>& want = layouts[face.pips[half].size()];
        const QSet<QPoint> expected(want.begin(), want.end());
        QVERIFY2(cells == expected || mirrored == expected,
                 half == 0 ? "upper-right pips out of pattern" : "lower-left pips out of pattern");
    }
    // Every pip exactly on the grid, which is square and centred on its half.
    QVERIFY2(spacing.size() <= 1, "pips off a regular grid");
}

void TestPictures::dominoesLieAslantOnSilver_data()
{
    QTest::addColumn<QString>("name");
    for (int n = 1; n <= 28; ++n)
        QTest::addRow("BITMAP_%d", n) << "BITMAP_" + QString::number(n);
    QTest::newRow("DOMINO_DECK") << "DOMINO_DECK";
}

void TestPictures::dominoesLieAslantOnSilver()
{
    QFETCH(QString, name);
    const QImage img = load(name);
    // The window's silver all round, so that the picture shows no box.
    for (QPoint corner : {QPoint(0, 0), QPoint(img.width() - 1, 0), QPoint(0, img.height() - 1),
                          QPoint(img.width() - 1, img.height() - 1)})
        QCOMPARE(img.pixel(corner), silver);

    // From the lower left to the upper right, twice as long as it is broad.
    const QPoint centre = tileArea(img).center();
    auto reach = [&](QPoint step) {
        int n = 0;
        while (img.valid(centre + (n + 1) * step) && img.pixel(centre + (n + 1) * step) != silver)
            ++n;
        return n;
    };
    const int up = reach({1, -1}), down = reach({-1, 1});
    QCOMPARE(up, down);
    const double length = up + down + 1, breadth = 2 * reach({-1, -1}) + 1;
    QVERIFY2(length > 1.75 * breadth && length < 2.25 * breadth,
             qPrintable(QString("%1 by %2").arg(length).arg(breadth)));

    // The same tile on every picture, with its shadow to the lower right.
    static const QImage deck = load("DOMINO_DECK");
    int shadow = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            const QString at = QString(" at %1,%2").arg(x).arg(y);
            QVERIFY2(c == black || c == white || c == grey || c == silver, qPrintable("foreign colour" + at));
            QVERIFY2((c == silver) == (deck.pixel(x, y) == silver), qPrintable("outline unlike the deck's" + at));
            // Grey beside the silver is shadow, where the dither of the back
            // stays inside the tile's lines.
            bool besideSilver = false;
            for (QPoint n : {QPoint(x + 1, y), QPoint(x - 1, y), QPoint(x, y + 1), QPoint(x, y - 1)})
                besideSilver = besideSilver || (img.valid(n) && img.pixel(n) == silver);
            if (c == grey && besideSilver) {
                ++shadow;
                QVERIFY2(x - centre.x() + y - centre.y() > 0, qPrintable("shadow to the upper left" + at));
            }
        }
    QVERIFY(shadow > 0);
}

void TestPictures::dominoBackIsGreyDither()
{
    const QImage img = load("DOMINO_DECK");
    const QRect area = tileArea(img);
    // Face down: white only in the line round the tile, no pips, no middle line.
    const auto whites = groups(area, [&](QPoint p) { return img.pixel(p) == white; }, true);
    QCOMPARE(whites.size(), 1);
    QVERIFY(!whites.first().contains(area.center()));
    // Over the middle grey and black take turns every way.
    const QRect middle(area.center() - QPoint(8, 8), area.center() + QPoint(8, 8));
    for (int y = middle.top(); y <= middle.bottom(); ++y)
        for (int x = middle.left(); x <= middle.right(); ++x) {
            const QRgb c = img.pixel(x, y);
            QVERIFY2(c == grey || c == black, qPrintable(QString("not the dither at %1,%2").arg(x).arg(y)));
            QVERIFY(c != img.pixel(x + 1, y));
            QVERIFY(c != img.pixel(x, y + 1));
        }
}

void TestPictures::diceShowTheirNumberInWhitePips_data()
{
    QTest::addColumn<int>("n");
    for (int n = 1; n <= 6; ++n)
        QTest::addRow("DICE%d", n) << n;
}

void TestPictures::diceShowTheirNumberInWhitePips()
{
    QFETCH(int, n);
    const QImage img = load("DICE" + QString::number(n));
    auto isWhite = [](QRgb c) { return c == white; };
    QCOMPARE(blobs(img, img.rect(), isWhite), n);

    // Every pip the same dot: n times the white of the one.
    auto whites = [&](const QImage& i) {
        int w = 0;
        for (int y = 0; y < i.height(); ++y)
            for (int x = 0; x < i.width(); ++x)
                w += isWhite(i.pixel(x, y)) ? 1 : 0;
        return w;
    };
    QCOMPARE(whites(img), n * whites(load("DICE1")));

    // The pips sit in the middle of the red front and look the same turned
    // half round.
    const QRgb red = qRgb(255, 0, 0), darkRed = qRgb(128, 0, 0), silver = qRgb(192, 192, 192);
    QRect box, front;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            if (isWhite(img.pixel(x, y)))
                box |= QRect(x, y, 1, 1);
            if (img.pixel(x, y) == red)
                front |= QRect(x, y, 1, 1);
        }
    QCOMPARE(box.left() + box.right(), front.left() + front.right());
    QCOMPARE(box.top() + box.bottom(), front.top() + front.bottom());
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            QVERIFY2(isWhite(img.pixel(x, y))
                         == isWhite(img.pixel(box.left() + box.right() - x, box.top() + box.bottom() - y)),
                     qPrintable(QString("lopsided at %1,%2").arg(x).arg(y)));

    // A red front, its right and bottom sides dark red, the window's silver
    // in the two corners those sides leave.
    QCOMPARE(img.pixel(img.width() / 2, 2), red);
    QCOMPARE(img.pixel(img.width() - 3, img.height() / 2), darkRed);
    QCOMPARE(img.pixel(img.width() / 2, img.height() - 3), darkRed);
    QCOMPARE(img.pixel(img.width() - 1, 0), silver);
    QCOMPARE(img.pixel(0, img.height() - 1), silver);
}

void TestPictures::rollGlyphShowsTwoWhiteDice_data()
{
    QTest::addColumn<QRect>("half");
    QTest::newRow("left die") << QRect(0, 0, 20, 25);
    QTest::newRow("right die") << QRect(21, 0, 20, 25);
}

void TestPictures::rollGlyphShowsTwoWhiteDice()
{
    QFETCH(QRect, half);
    const QImage img = load("GLYPH_ROLL");
    auto light = [&](int x, int y) {
        const QRgb c = img.pixel(x, y);
        return qMin(qRed(c), qMin(qGreen(c), qBlue(c))) >= 160;
    };
    auto dark = [&](int x, int y) {
        const QRgb c = img.pixel(x, y);
        return qMax(qRed(c), qMax(qGreen(c), qBlue(c))) < 64;
    };
    int lit = 0, pips = 0;
    for (int y = half.top() + 2; y <= half.bottom() - 2; ++y)
        for (int x = half.left() + 2; x <= half.right() - 2; ++x) {
            const QRgb c = img.pixel(x, y);
            lit += qMin(qRed(c), qMin(qGreen(c), qBlue(c))) >= 224 ? 1 : 0;
            // Black with the die's face on both sides: a pip, not the outline.
            if (dark(x, y) && ((light(x - 2, y) && light(x + 2, y)) || (light(x, y - 2) && light(x, y + 2))))
                ++pips;
        }
    QVERIFY2(lit >= 20, qPrintable(QString("%1 white pixels").arg(lit)));
    QVERIFY2(pips >= 5, qPrintable(QString("%1 pip pixels").arg(pips)));
}

QTEST_GUILESS_MAIN(TestPictures)
#include "tst_pictures.moc"
