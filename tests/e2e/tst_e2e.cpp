#include "Shots.h"
#include "XSession.h"

#include "platform/HelpProtocol.h"
#include "tests/PrivateCups.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <climits>
#include <memory>
#include <QTest>

#include <csignal>

namespace {
const QString shots = QStringLiteral(SHOT_DIR);

// The queue's Letter paper keeps a quarter inch free at the sides and half an
// inch at the top; at 300 pixels per inch that is where the printable area starts.
const QPoint printableCorner(75, 150);

// The page as printed, at 300 pixels per inch, kept beside the screenshots.
QImage printedPage(const PrivateCups &cups, const QString &name)
{
    QProcess render;
    render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"),
                                              QStringLiteral("-singlefile"), cups.pdf(), shots + QLatin1Char('/') + name});
    render.waitForFinished(30000);
    return QImage(shots + QLatin1Char('/') + name + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

QString printedText(const PrivateCups &cups)
{
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {cups.pdf(), QStringLiteral("-")});
    text.waitForFinished(30000);
    return QString::fromUtf8(text.readAllStandardOutput());
}

// Whether the ink around where a picture belongs on the page is that
// picture's rectangle, give or take the smoothing of a PDF viewer.
bool printedAt(const QImage &page, QRect expected)
{
    expected.translate(printableCorner);
    const QRect around = expected.adjusted(-20, -20, 20, 20) & page.rect();
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    for (int y = around.top(); y <= around.bottom(); ++y)
        for (int x = around.left(); x <= around.right(); ++x)
            if (!near(page.pixel(x, y), Qt::white)) {
                left = qMin(left, x);
                right = qMax(right, x);
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
    const bool ok = qAbs(left - expected.left()) <= 2 && qAbs(right - expected.right()) <= 2
        && qAbs(top - expected.top()) <= 2 && qAbs(bottom - expected.bottom()) <= 2;
    if (!ok)
        qWarning() << "printed at" << QRect(QPoint(left, top), QPoint(right, bottom)) << "not" << expected;
    return ok;
}

// A reading's page: each picture where it belongs, and a heading in words for each.
bool pageShows(const PrivateCups &cups, const QString &name, const QList<QRect> &pictures, const QString &heading)
{
    const QImage page = printedPage(cups, name);
    bool ok = true;
    for (const QRect &picture : pictures)
        ok = printedAt(page, picture) && ok;
    const auto headings = printedText(cups).count(QRegularExpression(heading));
    if (headings != pictures.size()) {
        qWarning() << headings << "headings on the page";
        ok = false;
    }
    return ok;
}

// Headings of the pieces on a page: a card's line of its own, a tile's name
// at the start of its first paragraph.
const QString cardHeading = QStringLiteral("\\b(ACE|TWO|THREE|FOUR|FIVE|SIX|SEVEN|EIGHT|NINE|TEN|JACK|QUEEN|KING) OF "
                                           "(CLUBS|DIAMONDS|HEARTS|SPADES)\\n");
const QString tileHeading = QStringLiteral("\\b(SIX|FIVE|FOUR|THREE|TWO|ONE|BLANK)-(SIX|FIVE|FOUR|THREE|TWO|ONE|BLANK):");

// A window id as xprop names it, to compare WM_TRANSIENT_FOR with.
QString xpropId(const QString &id)
{
    return QStringLiteral("window id # 0x%1").arg(id.toULongLong(), 0, 16);
}

XSession::Window waitForMainWindow(const XSession &x)
{
    return x.waitForWindow([](const XSession::Window &w) { return w.geometry.size() == QSize(368, 359); }, 20000);
}
}

class tst_E2E : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivateCups> cups;

private slots:
    void initTestCase()
    {
        cups = std::make_unique<PrivateCups>(QList<PrintQueue>{{QStringLiteral("PDF"), 300}});
        QVERIFY2(cups->ok(), qPrintable(cups->error()));
    }
    void init()
    {
        cups->usePrivately();
        cups->removePdf();
    }
    void splashThenMainWindowThenEscapeEnds();
    void wholeReadingByKeysAlone_data();
    void wholeReadingByKeysAlone();
    void threeCardReadingByClicks();
    void dominoReadingByClicks();
    void diceReadingByClicks();
    void helpViewerWorksBesideAModalReading();
    void printingWithoutAPrinter();
    void placesUnderAWindowManager_data();
    void placesUnderAWindowManager();
    void freezeLeavesItsStacks();
    void secondF1GivesTheViewerTheKeys_data();
    void secondF1GivesTheViewerTheKeys();
};

// A program that stops answering is seen, once, and its stacks go to the
// test's output; it is watched again once it answers.
void tst_E2E::freezeLeavesItsStacks()
{
    XSession x;
    QVERIFY2(x.ok(), qPrintable(x.error()));
    QVERIFY(x.start(QStringLiteral(OMENWICK_PROGRAM)));
    const auto main = waitForMainWindow(x);
    QVERIFY2(!main.id.isEmpty(), "no main window");
    QTest::qWait(1000);
    QCOMPARE(x.freezes(), 0);
    QCOMPARE(::kill(pid_t(x.pid()), SIGSTOP), 0);
    QTest::qWait(3500);
    QCOMPARE(::kill(pid_t(x.pid()), SIGCONT), 0);
    QTRY_COMPARE_WITH_TIMEOUT(x.freezes(), 1, 60000);
    QTest::qWait(1500);
    QCOMPARE(x.freezes(), 1);
    x.key(main.id, QStringLiteral("Escape"));
    QCOMPARE(x.waitForExit(5000), 0);
}

void tst_E2E::splashThenMainWindowThenEscapeEnds()
{
    XSession x;
    QVERIFY2(x.ok(), qPrintable(x.error()));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(x.start(QStringLiteral(OMENWICK_PROGRAM)));

    // The splash: 324 x 133, borderless, centred on the 1024 x 768 screen.
    const auto splash = x.waitForWindow([](const XSession::Window &w) { return w.geometry.size() == QSize(324, 133); }, 20000);
    QVERIFY2(!splash.id.isEmpty(), "no splash window");
    const qint64 splashAt = clock.elapsed();
    QCOMPARE(splash.geometry.topLeft(), QPoint((1024 - 324) / 2, (768 - 133) / 2));
    // Painted soon after it maps; later under a sanitizer build.
    const QPoint sp = splash.geometry.topLeft();
    QImage s;
    for (int tries = 0; tries < 10; ++tries) {
        QTest::qWait(100);
        s = x.screenshot(shots + QStringLiteral("/splash.png"));
        if (near(s.pixel(sp + QPoint(100, 100)), QColor(128, 0, 0)))
            break;
    }
    QVERIFY(near(s.pixel(sp + QPoint(100, 100)), QColor(128, 0, 0)));   // maroon inside
    QVERIFY(near(s.pixel(sp + QPoint(1, 1)), QColor(255, 255, 255)));   // raised bevel, lit edge
    // And its shadow, on the very edge as the lit side is.
    QVERIFY(near(s.pixel(sp + QPoint(323, 132)), QColor(128, 128, 128)));
    QVERIFY(near(s.pixel(sp + QPoint(323, 60)), QColor(128, 128, 128)));
    QVERIFY(near(s.pixel(sp + QPoint(160, 132)), QColor(128, 128, 128)));
    int white = 0;
    for (int y = 14; y < 57; ++y)
        for (int xx = 6; xx < 318; ++xx)
            white += near(s.pixel(sp + QPoint(xx, y)), Qt::white);
    QVERIFY2(white > 150, "no white lettering on the splash");

    // Then the main window alone: client 368 x 359 in a 376 x 386 frame, centred.
    const auto main = x.waitForWindow([](const XSession::Window &w) { return w.geometry.size() == QSize(368, 359); }, 20000);
    QVERIFY2(!main.id.isEmpty(), "no main window");
    const qint64 mainAt = clock.elapsed();
    QVERIFY2(mainAt - splashAt >= 1200, qPrintable(QString::number(mainAt - splashAt)));
    QCOMPARE(main.geometry.topLeft(), QPoint((1024 - 376) / 2 + 4, (768 - 386) / 2 + 23));
    QCOMPARE(x.windows().size(), 1);
    QCOMPARE(x.tool(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), main.id}).trimmed(), QStringLiteral("Omenwick!"));
    // The program's name, under its icon when minimised and as its class.
    const QString props = x.tool(QStringLiteral("xprop"), {QStringLiteral("-id"), main.id, QStringLiteral("WM_CLASS"),
                                                           QStringLiteral("_NET_WM_ICON_NAME")});
    QVERIFY2(props.contains(QStringLiteral("WM_CLASS(STRING) = \"omenwick\", \"Omenwick\"")), qPrintable(props));
    QVERIFY2(props.contains(QStringLiteral("_NET_WM_ICON_NAME(UTF8_STRING) = \"Omenwick\"")), qPrintable(props));
    // Its icon in every size a title bar or task list may ask for.
    const QString icons = x.tool(QStringLiteral("xprop"), {QStringLiteral("-id"), main.id, QStringLiteral("_NET_WM_ICON")});
    for (const int size : {16, 22, 24, 32, 48, 64})
        QVERIFY2(icons.contains(QStringLiteral("Icon (%1 x %1):").arg(size)), qPrintable(icons.left(200)));
    QTest::qWait(300);
    const QImage m = x.screenshot(shots + QStringLiteral("/main.png"));
    const QPoint mp = main.geometry.topLeft();
    // The seven buttons at their laid-out places, in their face colour.
    const QPoint buttonFaces[] = {{38, 38}, {198, 38}, {38, 141}, {198, 141}, {38, 244}, {148, 244}, {258, 244}};
    for (const QPoint &b : buttonFaces)
        QVERIFY2(near(m.pixel(mp + b + QPoint(6, 80)), QColor(128, 0, 64)), qPrintable(QStringLiteral("button at %1,%2").arg(b.x()).arg(b.y())));
    // The wallpaper around the buttons: green vines on silver.
    int leaves = 0;
    for (int y = 0; y < 359; ++y)
        for (const int xx : {2, 10, 20, 185, 350, 360})
            leaves += near(m.pixel(mp + QPoint(xx, y)), QColor(0, 128, 0)) || near(m.pixel(mp + QPoint(xx, y)), QColor(0, 255, 0));
    QVERIFY2(leaves > 50, qPrintable(QString::number(leaves)));

    x.key(main.id, QStringLiteral("Escape"));
    QCOMPARE(x.waitForExit(5000), 0);
}

void tst_E2E::wholeReadingByKeysAlone_data()
{
    QTest::addColumn<QString>("open");    // keys in the main window
    QTest::addColumn<QSize>("dealing");   // the reading window's client area until complete
    QTest::addColumn<QString>("deal");    // keys that deal, draw or throw
    QTest::addColumn<QSize>("done");      // and once complete
    QTest::addColumn<QString>("heading"); // each piece's heading on the page; none for dice
    QTest::addColumn<int>("pieces");
    QTest::newRow("one card") << "o" << QSize(407, 265) << "d" << QSize(407, 413) << cardHeading << 1;
    QTest::newRow("three cards") << "alt+t" << QSize(407, 265) << "d D d" << QSize(407, 413) << cardHeading << 3;
    QTest::newRow("dominoes") << "Tab Tab space" << QSize(427, 228) << "d d shift+d" << QSize(427, 380) << tileHeading << 3;
    QTest::newRow("dice") << "i" << QSize(368, 177) << "Return" << QSize(368, 246) << QString() << 0;
}

// From the main window to a printed page and back with the keyboard alone:
// the pieces come by D (the dice by their Roll button, which has the focus),
// the page by Alt+P, and Escape leaves the reading and then the program.
void tst_E2E::wholeReadingByKeysAlone()
{
    QFETCH(QString, open);
    QFETCH(QSize, dealing);
    QFETCH(QString, deal);
    QFETCH(QSize, done);
    QFETCH(QString, heading);
    QFETCH(int, pieces);
    XSession x;
    QVERIFY2(x.ok(), qPrintable(x.error()));
    QVERIFY(x.start(QStringLiteral(OMENWICK_PROGRAM)));
    const auto main = waitForMainWindow(x);
    QVERIFY2(!main.id.isEmpty(), "no main window");
    for (const QString &key : open.split(u' '))
        x.key(main.id, key);
    const auto reading = x.waitForWindow([&](const XSession::Window &w) { return w.geometry.size() == dealing; }, 5000);
    QVERIFY2(!reading.id.isEmpty(), "no reading window");
    for (const QString &key : deal.split(u' '))
        x.key(reading.id, key);
    const auto complete = x.waitForWindow([&](const XSession::Window &w) { return w.geometry.size() == done; }, 8000);
    QVERIFY2(!complete.id.isEmpty(), "the reading did not complete");
    // More D does nothing now.
    x.key(complete.id, QStringLiteral("d"));

    x.key(complete.id, QStringLiteral("alt+p"));
    QVERIFY2(cups->waitForPdf(30000), "no page came out");
    if (pieces > 0) {
        const auto headings = printedText(*cups).count(QRegularExpression(heading));
        QCOMPARE(int(headings), pieces);
    } else {
        QVERIFY2(count(printedPage(*cups, QStringLiteral("dice-by-keys")), QRect(0, 0, 2550, 3300), QColor(255, 0, 0)) > 1000,
                 "no dice on the page");
    }
    // The page can be out before the print returns and puts the window back.
    const auto back = x.waitForWindow([&](const XSession::Window &w) { return w.id == complete.id && w.geometry == complete.geometry; }, 5000);
    QVERIFY2(!back.id.isEmpty(), "the window did not come back to where it stood");
    QTest::qWait(300);
    x.screenshot(shots + QStringLiteral("/by-keys-%1.png").arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-')));

    x.key(complete.id, QStringLiteral("Escape"));
    QTRY_COMPARE(x.windows().size(), 1);
    x.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    QCOMPARE(x.waitForExit(5000), 0);
}

void tst_E2E::threeCardReadingByClicks()
{
    XSession x;
    QVERIFY2(x.ok(), qPrintable(x.error()));
    QVERIFY(x.start(QStringLiteral(OMENWICK_PROGRAM)));
    const auto main = x.waitForWindow([](const XSession::Window &w) { return w.geometry.size() == QSize(368, 359); }, 20000);
    QVERIFY2(!main.id.isEmpty(), "no main window");
    const QPoint mp = main.geometry.topLeft();
    x.click(mp.x() + 38 + 70, mp.y() + 38 + 45);

    // Dealing: client 407 wide, 292 high outside, centred.
    const auto dealing = x.waitForWindow([](const XSession::Window &w) { return w.geometry.size() == QSize(407, 265); }, 5000);
    QVERIFY2(!dealing.id.isEmpty(), "no card window");
    QCOMPARE(dealing.geometry.topLeft(), QPoint((1024 - 415) / 2 + 4, (768 - 292) / 2 + 23));
    QCOMPARE(x.tool(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), dealing.id}).trimmed(),
             QStringLiteral("Three-Card  Fortune"));
    const QPoint dp = dealing.geometry.topLeft();
    x.click(dp.x() + 58 + 35, dp.y() + 156 + 47); // the deck
    x.click(dp.x() + 138 + 20, dp.y() + 160 + 8); // its caption deals too
    x.click(dp.x() + 58 + 35, dp.y() + 156 + 47);

    // Complete: 440 high, moved up by 80.
    const auto done = x.waitForWindow([](const XSession::Window &w) { return w.geometry.size() == QSize(407, 413); }, 5000);
    QVERIFY2(!done.id.isEmpty(), "the reading did not complete");
    QCOMPARE(done.geometry.topLeft(), dp - QPoint(0, 80));
    QTest::qWait(300);
    const QImage shot = x.screenshot(shots + QStringLiteral("/three-card-complete.png"));
    const QPoint cp = done.geometry.topLeft();
    for (const int left : {45, 168, 289}) {
        // A face, not the navy back: white inside a black edge.
        QVERIFY(near(shot.pixel(cp + QPoint(left, 14 + 47)), Qt::black));
        QVERIFY(near(shot.pixel(cp + QPoint(left + 35, 14 + 2)), Qt::white));
    }
    QVERIFY(near(shot.pixel(cp + QPoint(200, 124 + 200)), Qt::white)); // the reading text's box
    QVERIFY(near(shot.pixel(cp + QPoint(128 + 4, 374 + 16)), QColor(192, 192, 192))); // Exit's face
    QVERIFY(near(shot.pixel(cp + QPoint(227 + 4, 374 + 16)), QColor(192, 192, 192))); // Print's face
    int dark = 0;
    for (int y = 124 + 4; y < 124 + 20; ++y)
        for (int xx = 4; xx < 200; ++xx)
            dark += near(shot.pixel(cp + QPoint(xx, y)), Qt::black);
    QVERIFY2(dark > 40, "no heading on the first line of the reading");

    x.click(cp.x() + 227 + 44, cp.y() + 374 + 16); // Print
    QVERIFY2(cups->waitForPdf(30000), "no page came out");
    QVERIFY(pageShows(*cups, QStringLiteral("three-card-page"),
                      {QRect(QPoint(440, 43), QPoint(661, 339)), QRect(QPoint(825, 43), QPoint(1045, 339)),
                       QRect(QPoint(1203, 43), QPoint(1424, 339))},
                      cardHeading));
    // Put back as it was.
    QCOMPARE(x.waitForWindow([&](const XSession::Window &w) { return w.geometry == done.geometry; }, 5000).id, done.id);

    x.click(cp.x() + 128 + 44, cp.y() + 374 + 16); // Exit
    QTRY_COMPARE(x.windows().size(), 1);
    x.key(main.id, QStringLiteral("Escape"));
    QCOMPARE(x.waitForExit(5000), 0);
}

void tst_E2E::dominoReadingByClicks()
{
    XSession x;
    QVERIFY2(x.ok(), qPrintable(x.error()));
    QVERIFY(x.start(QStringLiteral(OMENWICK_PROGRAM)));
    const auto main = waitForMainWindow(x);
    QVERIFY2(!main.id.isEmpty(), "no main window");
    x.click(main.geometry.x() + 38 + 70, main.geometry.y() + 141 + 45); // Dominoes

    // Drawing: client 427 wide, 255 high outside, centred.
    const auto drawing = x.waitForWindow([](const XSession::Window &w) { return w.geometry.size() == QSize(427, 228); }, 5000);
    QVERIFY2(!drawing.id.isEmpty(), "no domino window");
    QCOMPARE(drawing.geometry.topLeft(), QPoint((1024 - 435) / 2 + 4, (768 - 255) / 2 + 23));
    QCOMPARE(x.tool(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), drawing.id}).trimmed(),
             QStringLiteral("Dominoes"));
    const QPoint dp = drawing.geometry.topLeft();
    QTest::qWait(300);
    const QImage before = x.screenshot(shots + QStringLiteral("/dominoes-drawing.png"));
    QVERIFY2(count(before, QRect(dp + QPoint(60, 126), QSize(75, 73)), QColor(128, 128, 128)) > 300, "no face-down tile");
    x.click(dp.x() + 60 + 37, dp.y() + 126 + 36); // the deck
    x.click(dp.x() + 144 + 20, dp.y() + 142 + 8); // its caption draws too
    x.click(dp.x() + 60 + 37, dp.y() + 126 + 36);

    // Complete: 407 high, moved up by 70.
    const auto done = x.waitForWindow([](const XSession::Window &w) { return w.geometry.size() == QSize(427, 380); }, 5000);
    QVERIFY2(!done.id.isEmpty(), "the reading did not complete");
    QCOMPARE(done.geometry.topLeft(), dp - QPoint(0, 70));
    QTest::qWait(300);
    const QImage shot = x.screenshot(shots + QStringLiteral("/dominoes-complete.png"));
    const QPoint cp = done.geometry.topLeft();
    for (const int left : {72, 176, 280}) {
        // A black tile with white pips on the silver.
        const QRect slot(cp + QPoint(left, 26), QSize(75, 73));
        QVERIFY2(count(shot, slot, Qt::black) > 1000, qPrintable(QString::number(left)));
        QVERIFY(near(shot.pixel(slot.topLeft()), QColor(192, 192, 192)));
    }
    // The reading text covers the deck, with the first tile's name at its top.
    QVERIFY(near(shot.pixel(cp + QPoint(97, 162)), Qt::white));
    QVERIFY2(count(shot, QRect(cp + QPoint(4, 126 + 3), QSize(200, 14)), Qt::black) > 40,
             "no tile name on the first line of the reading");
    QVERIFY(near(shot.pixel(cp + QPoint(123 + 4, 342 + 16)), QColor(192, 192, 192))); // Exit's face
    QVERIFY(near(shot.pixel(cp + QPoint(222 + 4, 342 + 16)), QColor(192, 192, 192))); // Print's face

    x.key(done.id, QStringLiteral("alt+p"));
    QVERIFY2(cups->waitForPdf(30000), "no page came out");
    QVERIFY(pageShows(*cups, QStringLiteral("dominoes-page"),
                      {QRect(QPoint(525, 81), QPoint(758, 308)), QRect(QPoint(850, 81), QPoint(1083, 308)),
                       QRect(QPoint(1175, 81), QPoint(1408, 308))},
                      tileHeading));
    QCOMPARE(x.waitForWindow([&](const XSession::Window &w) { return w.geometry == done.geometry; }, 5000).id, done.id);

    x.click(cp.x() + 123 + 44, cp.y() + 342 + 16); // Exit
    QTRY_COMPARE(x.windows().size(), 1);
    // With no window manager to hand them back, the keys go to the main window again.
    x.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    QCOMPARE(x.waitForExit(5000), 0);
}

void tst_E2E::diceReadingByClicks()
{
    XSession x;
    QVERIFY2(x.ok(), qPrintable(x.error()));
    QVERIFY(x.start(QStringLiteral(OMENWICK_PROGRAM)));
    const auto main = waitForMainWindow(x);
    QVERIFY2(!main.id.isEmpty(), "no main window");
    x.key(main.id, QStringLiteral("i")); // Dice

    // Ready: client 368 wide, 204 high outside, centred; the dice already show.
    const auto ready = x.waitForWindow([](const XSession::Window &w) { return w.geometry.size() == QSize(368, 177); }, 5000);
    QVERIFY2(!ready.id.isEmpty(), "no dice window");
    QCOMPARE(ready.geometry.topLeft(), QPoint((1024 - 376) / 2 + 4, (768 - 204) / 2 + 23));
    QCOMPARE(x.tool(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), ready.id}).trimmed(),
             QStringLiteral("Dice"));
    const QPoint rp = ready.geometry.topLeft();
    QTest::qWait(300);
    const QImage first = x.screenshot(shots + QStringLiteral("/dice-ready.png"));
    for (const int left : {96, 165, 234})
        QVERIFY(count(first, QRect(rp + QPoint(left, 27), QSize(38, 38)), QColor(255, 0, 0)) > 300);
    x.click(rp.x() + 62 + 74, rp.y() + 100 + 16); // Roll the Dice
    QTest::qWait(1000);
    x.screenshot(shots + QStringLiteral("/dice-rolling.png"));

    // Finished after about 2.9 s: 273 high, where it stood.
    const auto done = x.waitForWindow([](const XSession::Window &w) { return w.geometry.size() == QSize(368, 246); }, 6000);
    QVERIFY2(!done.id.isEmpty(), "the throw did not finish");
    QCOMPARE(done.geometry.topLeft(), rp);
    QTest::qWait(300);
    const QImage shot = x.screenshot(shots + QStringLiteral("/dice-finished.png"));
    const QPoint cp = done.geometry.topLeft();
    for (const int left : {96, 165, 234})
        QVERIFY(count(shot, QRect(cp + QPoint(left, 27), QSize(38, 38)), QColor(255, 0, 0)) > 300);
    // The white panel with the sentence in it, below its empty line.
    QVERIFY(near(shot.pixel(cp + QPoint(48, 94)), Qt::white));
    QVERIFY(near(shot.pixel(cp + QPoint(320, 190)), Qt::white));
    QCOMPARE(count(shot, QRect(cp + QPoint(54, 92), QSize(259, 12)), Qt::black), 0);
    QVERIFY2(count(shot, QRect(cp + QPoint(54, 104), QSize(259, 89)), Qt::black) > 60, "no sentence");
    QVERIFY(near(shot.pixel(cp + QPoint(94 + 4, 202 + 16)), QColor(192, 192, 192)));  // Exit's face
    QVERIFY(near(shot.pixel(cp + QPoint(193 + 4, 202 + 16)), QColor(192, 192, 192))); // Print's face

    x.click(cp.x() + 193 + 44, cp.y() + 202 + 16); // Print
    QVERIFY2(cups->waitForPdf(30000), "no page came out");
    const QImage page = printedPage(*cups, QStringLiteral("dice-page"));
    // The window's picture across the printable width of 8 inches.
    QVERIFY(printedAt(page, QRect(0, 0, 2400, 1604)));
    const double scale = 2400.0 / 368;
    for (const int left : {96, 165, 234}) {
        const QRect die(printableCorner + QPoint(int((left + 4) * scale), int((27 + 4) * scale)), QSize(int(30 * scale), int(30 * scale)));
        QVERIFY2(count(page, die, QColor(255, 0, 0)) > 0, "no die on the page");
    }
    // No buttons: silver where they stand in the window.
    const QRect buttons(printableCorner + QPoint(int(94 * scale), int(202 * scale)), QSize(int(188 * scale), int(33 * scale)));
    const QRect inside = buttons.adjusted(6, 6, -6, -6);
    QCOMPARE(count(page, inside, QColor(192, 192, 192)), inside.width() * inside.height());
    QCOMPARE(x.waitForWindow([&](const XSession::Window &w) { return w.geometry == done.geometry; }, 5000).id, done.id);

    x.click(cp.x() + 94 + 44, cp.y() + 202 + 16); // Exit
    QTRY_COMPARE(x.windows().size(), 1);
    x.key(main.id, QStringLiteral("Escape"));
    QCOMPARE(x.waitForExit(5000), 0);
}

void tst_E2E::helpViewerWorksBesideAModalReading()
{
    namespace help = omenwick::help;
    XSession x;
    QVERIFY2(x.ok(), qPrintable(x.error()));
    x.askHelpHere();
    const auto topic = [] {
        std::optional<help::Reply> reply;
        help::send(help::serverName(), help::Request{help::Command::Status, 0, {}}, 500, 2000, &reply);
        return reply ? reply->topic : QString();
    };
    QVERIFY(x.start(QStringLiteral(OMENWICK_PROGRAM)));
    const auto main = x.waitForWindow([](const XSession::Window &w) { return w.geometry.size() == QSize(368, 359); }, 20000);
    QVERIFY2(!main.id.isEmpty(), "no main window");
    x.click(main.geometry.x() + 38 + 70, main.geometry.y() + 38 + 45);
    const auto reading = x.waitForWindow([](const XSession::Window &w) { return w.geometry.size() == QSize(407, 265); }, 5000);
    QVERIFY2(!reading.id.isEmpty(), "no card window");

    // F1 in the modal reading window opens the viewer at the card topic.
    x.key(reading.id, QStringLiteral("F1"));
    // The viewer is titled with the topic it shows.
    QTRY_VERIFY_WITH_TIMEOUT(!x.windowsNamed(QStringLiteral("^A card reading - Omenwick Help$")).isEmpty(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(topic(), QStringLiteral("2"), 5000);
    const auto viewer = x.windowsNamed(QStringLiteral("(^| - )Omenwick Help$")).first();
    QTest::qWait(300);
    x.screenshot(shots + QStringLiteral("/help-beside-reading.png"));

    // The viewer takes clicks while the reading is modal: its Contents button.
    x.click(viewer.geometry.x() + 45, viewer.geometry.y() + 19);
    QTRY_COMPARE_WITH_TIMEOUT(topic(), QStringLiteral("contents"), 5000);

    // It outlives the reading window and the program.
    x.key(reading.id, QStringLiteral("Escape"));
    QTRY_COMPARE(x.windows().size(), 1);
    x.key(main.id, QStringLiteral("Escape"));
    QCOMPARE(x.waitForExit(5000), 0);
    QCOMPARE(topic(), QStringLiteral("contents"));
    help::send(help::serverName(), help::Request{help::Command::Quit, 0, {}}, 500, 2000);
    QTRY_VERIFY_WITH_TIMEOUT(x.windowsNamed(QStringLiteral("(^| - )Omenwick Help$")).isEmpty(), 5000);
}

void tst_E2E::printingWithoutAPrinter()
{
    // A print system that is running but has no printer at all.
    const PrivateCups none(QList<PrintQueue>{});
    QVERIFY2(none.ok(), qPrintable(none.error()));
    none.usePrivately();
    XSession x;
    QVERIFY2(x.ok(), qPrintable(x.error()));
    QVERIFY(x.start(QStringLiteral(OMENWICK_PROGRAM)));
    const auto main = waitForMainWindow(x);
    QVERIFY2(!main.id.isEmpty(), "no main window");
    x.key(main.id, QStringLiteral("o")); // One-Card Fortune
    const auto dealing = x.waitForWindow([](const XSession::Window &w) { return w.geometry.size() == QSize(407, 265); }, 5000);
    QVERIFY2(!dealing.id.isEmpty(), "no card window");
    x.click(dealing.geometry.x() + 58 + 35, dealing.geometry.y() + 156 + 47);
    const auto done = x.waitForWindow([](const XSession::Window &w) { return w.geometry.size() == QSize(407, 413); }, 5000);
    QVERIFY2(!done.id.isEmpty(), "the reading did not complete");

    x.key(done.id, QStringLiteral("alt+p"));
    const auto box = x.waitForWindow([&](const XSession::Window &w) { return w.id != done.id && w.id != main.id; }, 10000);
    QVERIFY2(!box.id.isEmpty(), "no error box");
    QCOMPARE(x.tool(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), box.id}).trimmed(), QStringLiteral("Omenwick"));
    QCOMPARE(x.property(box.id, QStringLiteral("WM_TRANSIENT_FOR")), xpropId(done.id));
    QTest::qWait(300);
    const QImage shot = x.screenshot(shots + QStringLiteral("/print-no-printer.png"));
    QVERIFY2(count(shot, box.geometry, Qt::black) > 100, "an empty error box");
    x.key(box.id, QStringLiteral("Return"));
    QTRY_COMPARE(x.windows().size(), 2);

    // The reading is as it was, and still ends by its Exit button.
    QCOMPARE(x.waitForWindow([&](const XSession::Window &w) { return w.id == done.id; }, 2000).geometry, done.geometry);
    x.click(done.geometry.x() + 128 + 44, done.geometry.y() + 374 + 16); // Exit
    QTRY_COMPARE(x.windows().size(), 1);
    x.key(main.id, QStringLiteral("Escape"));
    QCOMPARE(x.waitForExit(5000), 0);
}

// Managers that draw their own frames and honour the places asked for.
void tst_E2E::placesUnderAWindowManager_data()
{
    QTest::addColumn<QString>("manager");
    QTest::addColumn<QStringList>("arguments");
    // Whether the manager gives a window a close box that it asked not to
    // have: openbox keeps one on every window.
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("openbox") << QStringLiteral("openbox") << QStringList() << true;
    // GNOME's, as an X window manager.
    QTest::newRow("mutter") << QStringLiteral("mutter") << QStringList{QStringLiteral("--x11"), QStringLiteral("--replace")}
                            << false;
}

void tst_E2E::placesUnderAWindowManager()
{
    QFETCH(QString, manager);
    QFETCH(QStringList, arguments);
    QFETCH(bool, closeBox);
    XSession x;
    QVERIFY2(x.ok(), qPrintable(x.error()));
    QVERIFY2(x.startWindowManager(manager, arguments), "the window manager did not take the screen");
    QVERIFY(x.start(QStringLiteral(OMENWICK_PROGRAM)));
    const auto main = waitForMainWindow(x);
    QVERIFY2(!main.id.isEmpty(), "no main window");
    // Centred by the design's frame: the client area 4 right and 23 down of it.
    const auto centred = [](QSize client) {
        return QRect(QPoint((1024 - client.width() - 8) / 2 + 4, (768 - client.height() - 27) / 2 + 23), client);
    };
    QTRY_COMPARE(x.clientGeometry(main.id), centred(QSize(368, 359)));
    // Clicked once it is on the screen, as a user would: a compositing
    // manager shows a window some frames after it maps.
    QVERIFY2(x.waitUntilShown(main.id, 10000), "the main window is not on the screen");

    // The Options menu opens 4 left of and 23 above its button's corner.
    const QPoint mp = x.clientGeometry(main.id).topLeft();
    x.click(mp.x() + 148 + 40, mp.y() + 244 + 45);
    const auto menu = x.waitForWindow([&](const XSession::Window &w) { return w.id != main.id; }, 5000);
    QTest::qWait(300);
    x.screenshot(shots + QStringLiteral("/%1-menu.png").arg(manager));
    QVERIFY2(!menu.id.isEmpty(), "no menu");
    QCOMPARE(x.clientGeometry(menu.id).topLeft(), mp + QPoint(148 - 4, 244 - 23));

    // Its About box: centred, and tied to the main window.
    x.click(x.clientGeometry(menu.id).center().x(), x.clientGeometry(menu.id).center().y());
    const auto about = x.waitForWindow([&](const XSession::Window &w) { return w.id != main.id && w.id != menu.id; }, 5000);
    QVERIFY2(!about.id.isEmpty(), "no About box");
    const QRect aboutAt = x.clientGeometry(about.id);
    QCOMPARE(aboutAt, centred(aboutAt.size()));
    QCOMPARE(x.property(about.id, QStringLiteral("WM_TRANSIENT_FOR")), xpropId(main.id));
    QTest::qWait(300);
    x.screenshot(shots + QStringLiteral("/%1-about.png").arg(manager));
    x.key(about.id, QStringLiteral("Return"));
    QTRY_COMPARE(x.windows().size(), 1);

    // Each reading centred and tied to the main window; finished, the domino and
    // card readings stand 70 and 80 higher, the dice where they were.
    struct Reading {
        const char *name;
        QString keys;
        QSize dealing;
        QPoint dealAt;
        int deals;
        QSize done;
        int moveUp;
    };
    const Reading readings[] = {
        {"dominoes", QStringLiteral("alt+d"), {427, 228}, {60 + 37, 126 + 36}, 3, {427, 380}, 70},
        {"dice", QStringLiteral("alt+i"), {368, 177}, {62 + 74, 100 + 16}, 1, {368, 246}, 0},
        {"three-card", QStringLiteral("alt+t"), {407, 265}, {58 + 35, 156 + 47}, 3, {407, 413}, 80},
    };
    XSession::Window reading;
    QRect done;
    for (const Reading &r : readings) {
        x.key(main.id, r.keys);
        reading = x.waitForWindow([&](const XSession::Window &w) { return w.geometry.size() == r.dealing; }, 5000);
        QVERIFY2(!reading.id.isEmpty(), r.name);
        QTRY_COMPARE(x.clientGeometry(reading.id), centred(r.dealing));
        QCOMPARE(x.property(reading.id, QStringLiteral("WM_TRANSIENT_FOR")), xpropId(main.id));
        // A normal window to the manager, modal, with minimise and maximise
        // boxes: as a dialog it would have neither.
        QCOMPARE(x.property(reading.id, QStringLiteral("_NET_WM_WINDOW_TYPE")), QStringLiteral("_NET_WM_WINDOW_TYPE_NORMAL"));
        QVERIFY(x.property(reading.id, QStringLiteral("_NET_WM_STATE")).contains(QLatin1String("_NET_WM_STATE_MODAL")));
        QString actions;
        QTRY_VERIFY2((actions = x.property(reading.id, QStringLiteral("_NET_WM_ALLOWED_ACTIONS")))
                             .contains(QLatin1String("_NET_WM_ACTION_MINIMIZE"))
                         && actions.contains(QLatin1String("_NET_WM_ACTION_MAXIMIZE_VERT")),
                     qPrintable(actions));
        QCOMPARE(actions.contains(QLatin1String("_NET_WM_ACTION_CLOSE")), closeBox);
        QVERIFY2(x.waitUntilShown(reading.id, 10000), r.name);
        const QPoint at = x.clientGeometry(reading.id).topLeft();
        for (int deal = 0; deal < r.deals; ++deal)
            x.click(at.x() + r.dealAt.x(), at.y() + r.dealAt.y());
        done = QRect(at - QPoint(0, r.moveUp), r.done);
        QTRY_COMPARE_WITH_TIMEOUT(x.clientGeometry(reading.id), done, 8000);
        QTest::qWait(300);
        x.screenshot(shots + QStringLiteral("/%1-%2.png").arg(manager, QLatin1String(r.name)));
        if (r.keys != QLatin1String("alt+t")) {
            x.key(reading.id, QStringLiteral("Escape"));
            QTRY_COMPARE(x.windows().size(), 1);
        }
    }

    // Printed while the print system is slow to answer: the page is laid out
    // 2000 pixels high, but the reading stays where it stands and as large as
    // it is, for the whole wait and after.
    QVERIFY(cups->freeze());
    x.key(reading.id, QStringLiteral("alt+p"));
    QElapsedTimer waiting;
    waiting.start();
    bool stayed = true;
    while (stayed && !waiting.hasExpired(2000)) {
        stayed = x.clientGeometry(reading.id) == done;
        QTest::qWait(40);
    }
    x.screenshot(shots + QStringLiteral("/%1-printing.png").arg(manager));
    cups->thaw();
    QVERIFY2(stayed, "the reading moved or grew while it printed");
    QVERIFY2(cups->waitForPdf(30000), "no page came out");
    QCOMPARE(x.clientGeometry(reading.id), done);

    // Escape ends it, and the main window takes keys at once.
    x.key(reading.id, QStringLiteral("Escape"));
    QTRY_COMPARE(x.windows().size(), 1);
    x.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    QCOMPARE(x.waitForExit(5000), 0);
}

QTEST_GUILESS_MAIN(tst_E2E)
#include "tst_e2e.moc"

void tst_E2E::secondF1GivesTheViewerTheKeys_data()
{
    QTest::addColumn<QString>("manager");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("openbox") << QStringLiteral("openbox") << QStringList();
    // It refuses a raise with an older time than the user's last key.
    QTest::newRow("mutter") << QStringLiteral("mutter") << QStringList{QStringLiteral("--x11"), QStringLiteral("--replace")};
    // Its focus stealing prevention at its default level, medium.
    QTest::newRow("kwin") << QStringLiteral("kwin_x11") << QStringList{QStringLiteral("--replace")};
}

// With the viewer already open behind the reading, F1 there must hand the
// keyboard to the viewer, not only claim to.
void tst_E2E::secondF1GivesTheViewerTheKeys()
{
    namespace help = omenwick::help;
    QFETCH(QString, manager);
    QFETCH(QStringList, arguments);
    XSession x;
    QVERIFY2(x.ok(), qPrintable(x.error()));
    x.askHelpHere();
    QVERIFY2(x.startWindowManager(manager, arguments), "the window manager did not take the screen");
    QVERIFY(x.start(QStringLiteral(OMENWICK_PROGRAM)));
    const auto main = waitForMainWindow(x);
    QVERIFY2(!main.id.isEmpty(), "no main window");
    QVERIFY2(x.waitUntilShown(main.id, 10000), "the main window is not on the screen");
    const auto focus = [&] { return x.tool(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed(); };
    const auto activate = [&](const QString &id) {
        x.tool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
    };
    // Keys as the user types them, to whatever window has the focus.
    const auto type = [&](const QString &keys) { x.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}); };
    activate(main.id);
    QTRY_COMPARE(focus(), main.id);
    type(QStringLiteral("o"));
    const auto reading = x.waitForWindow([](const XSession::Window &w) { return w.geometry.size() == QSize(407, 265); }, 5000);
    QVERIFY2(!reading.id.isEmpty(), "no card window");
    QVERIFY2(x.waitUntilShown(reading.id, 10000), "the card window is not on the screen");
    QTRY_COMPARE(focus(), reading.id);

    // The viewer's own window: mutter 48's frames, drawn by another client,
    // carry its title too.
    const auto viewerWindow = [&] {
        for (const auto &w : x.windowsNamed(QStringLiteral("^A card reading - Omenwick Help$")))
            if (x.tool(QStringLiteral("xprop"), {QStringLiteral("-id"), w.id, QStringLiteral("WM_CLASS")})
                    .contains(QLatin1String("\"omenwick-help\"")))
                return w;
        return XSession::Window{};
    };
    type(QStringLiteral("F1"));
    QTRY_VERIFY_WITH_TIMEOUT(!viewerWindow().id.isEmpty(), 10000);
    const auto viewer = viewerWindow();
    QTRY_COMPARE_WITH_TIMEOUT(focus(), viewer.id, 5000);
    QTest::qWait(300);

    // Back to the reading, as with Alt+Tab; a key there first, as a user's.
    activate(reading.id);
    QTRY_COMPARE(focus(), reading.id);
    QTest::qWait(200);
    type(QStringLiteral("shift"));
    type(QStringLiteral("F1"));
    QTRY_COMPARE_WITH_TIMEOUT(focus(), viewer.id, 5000);
    QVERIFY(x.tool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")})
                .trimmed()
                .endsWith(xpropId(viewer.id)));
    x.screenshot(shots + QStringLiteral("/%1-second-f1.png").arg(manager));
    // The reading dealt nothing: its keys went to the viewer.
    type(QStringLiteral("d"));
    QTest::qWait(300);
    QCOMPARE(x.clientGeometry(reading.id).size(), QSize(407, 265));

    help::send(help::serverName(), help::Request{help::Command::Quit, 0, {}}, 500, 2000);
    QTRY_VERIFY_WITH_TIMEOUT(x.windowsNamed(QStringLiteral("(^| - )Omenwick Help$")).isEmpty(), 5000);
    activate(reading.id);
    type(QStringLiteral("Escape"));
    QTRY_COMPARE(x.windows().size(), 1);
    x.key(main.id, QStringLiteral("Escape"));
    QCOMPARE(x.waitForExit(5000), 0);
}
