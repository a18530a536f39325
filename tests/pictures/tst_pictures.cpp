// The drawn pictures as the program finds them: in its resources, as
// Windows bitmaps that decode, at the sizes, depths and palettes the
// windows expect, and with the subjects laid out as a user knows them.
#include <QFile>
#include <QImage>
#include <QSet>
#include <QTest>
#include <QtEndian>

#include <array>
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

const QRgb olive = qRgb(128, 128, 0);
const QRgb grey = qRgb(128, 128, 128);
const QRgb white = qRgb(255, 255, 255);

struct Picture {
    QString name;
    int width, height, bits;
};

// Every picture of the main window and the card reading window.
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
        {"CARDBACK_DECK", 71, 95, 4},
        {"CARDBACK_SLOT", 71, 95, 4},
        {"GLYPH_CARDCANCEL", 36, 18, 8},
        {"GLYPH_PRINT", 32, 16, 4},
    };
    for (int n = 1; n <= 52; ++n)
        list.append({"CARD" + QString::number(n), 71, 95, n == 3 ? 8 : 4});
    return list;
}

const char* const buttonGlyphs[] = {
    "GLYPH_THREECARD", "GLYPH_ONECARD", "GLYPH_DOMINO", "GLYPH_DICE", "GLYPH_HELP", "GLYPH_EXIT",
    "GLYPH_OPTIONS", "GLYPH_STOCKCANCEL", "GLYPH_CARDCANCEL", "GLYPH_PRINT",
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

// Separate blobs of ink in a region, counting pixels that touch on a side.
int blobs(const QImage& img, QRect area, bool (*ink)(QRgb))
{
    QList<bool> seen(img.width() * img.height(), false);
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            if (seen[y * img.width() + x] || !ink(img.pixel(x, y)))
                continue;
            ++count;
            QList<QPoint> todo{{x, y}};
            seen[y * img.width() + x] = true;
            while (!todo.isEmpty()) {
                const QPoint p = todo.takeLast();
                for (QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                    const QPoint q = p + d;
                    if (!area.contains(q) || seen[q.y() * img.width() + q.x()] || !ink(img.pixel(q)))
                        continue;
                    seen[q.y() * img.width() + q.x()] = true;
                    todo.append(q);
                }
            }
        }
    return count;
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
    void courtCardsLookTheSameTurnedRound_data();
    void courtCardsLookTheSameTurnedRound();
    void cardBacksAreThreePixelChecks_data();
    void cardBacksAreThreePixelChecks();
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

QTEST_GUILESS_MAIN(TestPictures)
#include "tst_pictures.moc"
