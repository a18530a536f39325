#include "WestonSession.h"
#include "Shots.h"
#include "tests/PrivateCups.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>

#include <algorithm>
#include <functional>
#include <vector>
#include <QTest>

namespace {
const QString shots = QStringLiteral(SHOT_DIR);
using Client = WestonSession::Client;
using Compositor = WestonSession::Compositor;

bool is(QRgb pixel, QRgb colour)
{
    return (pixel & 0xffffff) == (colour & 0xffffff);
}

bool silver(QRgb p)
{
    return is(p, qRgb(192, 192, 192));
}

// The main window's ground: green vines with red berries on silver.
bool wallpaper(QRgb p)
{
    return silver(p) || is(p, qRgb(0, 128, 0)) || is(p, qRgb(0, 255, 0)) || is(p, qRgb(255, 0, 0)) || is(p, qRgb(128, 0, 0));
}

// The program paints its windows in the sixteen colours of old displays;
// weston's frames, Qt's and the desktop are in shades of their own.
bool painted(QRgb p)
{
    static const QRgb colours[] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xc0c0c0,
                                   0x808080, 0xff0000, 0x00ff00, 0xffff00, 0x0000ff, 0xff00ff, 0x00ffff, 0xffffff};
    for (const QRgb c : colours)
        if (is(p, c))
            return true;
    return false;
}

// The bounding rectangles of the connected stretches of some colours, the
// small ones left out. Natively nothing else tells where a window's client
// area is: the program's colours stop at its frame.
QList<QRect> areas(const QImage &shot, const QRect &within, bool (*colour)(QRgb), QSize atLeast)
{
    const QRect bounds = within & shot.rect();
    std::vector<char> seen(size_t(bounds.width()) * bounds.height());
    const auto visit = [&](QPoint p) -> bool {
        char &s = seen[size_t(p.y() - bounds.top()) * bounds.width() + (p.x() - bounds.left())];
        if (s || !colour(shot.pixel(p)))
            return false;
        s = 1;
        return true;
    };
    std::vector<QPoint> todo;
    QList<QRect> found;
    for (int y = bounds.top(); y <= bounds.bottom(); ++y) {
        for (int x = bounds.left(); x <= bounds.right(); ++x) {
            if (!visit({x, y}))
                continue;
            QRect box(x, y, 1, 1);
            todo.push_back({x, y});
            while (!todo.empty()) {
                const QPoint p = todo.back();
                todo.pop_back();
                box |= QRect(p, QSize(1, 1));
                for (const QPoint n : {p + QPoint(1, 0), p - QPoint(1, 0), p + QPoint(0, 1), p - QPoint(0, 1)})
                    if (bounds.contains(n) && visit(n))
                        todo.push_back(n);
            }
            if (box.width() >= atLeast.width() && box.height() >= atLeast.height())
                found.append(box);
        }
    }
    return found;
}

// Whether an area is a window's client area: the program's painting right
// up to its edges, and none on the line around it, where the frame begins.
// A frame's white title bar over another window joins the two in one area
// of those colours, but not in such a rectangle.
bool framed(const QImage &shot, const QRect &output, const QRect &area)
{
    if (!output.contains(area.adjusted(-1, -1, 1, 1)))
        return false;
    const auto line = [&](QPoint from, QPoint step, int n, bool inside) {
        for (QPoint p = from; n > 0; p += step, --n)
            if (painted(shot.pixel(p)) != inside)
                return false;
        return true;
    };
    const QRect ring = area.adjusted(-1, -1, 1, 1);
    const QPoint right(1, 0), down(0, 1);
    return line(area.topLeft(), right, area.width(), true) && line(area.bottomLeft(), right, area.width(), true)
        && line(area.topLeft(), down, area.height(), true) && line(area.topRight(), down, area.height(), true)
        && line(ring.topLeft(), right, ring.width(), false) && line(ring.bottomLeft(), right, ring.width(), false)
        && line(ring.topLeft(), down, ring.height(), false) && line(ring.topRight(), down, ring.height(), false);
}

struct Seen {
    QImage shot;
    QRect area;
};

// The first screenshot with one client area of those colours that fits, and
// that area. Through XWayland weston still shows a window for a while after
// it went, the picture it last had: one such can stand beside the real one.
Seen waitForArea(const WestonSession &w, bool (*colour)(QRgb), const std::function<bool(const QRect &)> &fits, int ms)
{
    const QDeadlineTimer deadline(ms);
    QImage shot;
    do {
        shot = w.screenshot();
        QList<QRect> found;
        for (const QRect &r : areas(shot, w.output(), colour, QSize(100, 100)))
            if (fits(r) && framed(shot, w.output(), r))
                found.append(r);
        if (found.size() == 1)
            return {shot, found.first()};
    } while (!deadline.hasExpired());
    return {shot, {}};
}

// The main window where the manager may draw no frame: the wallpaper's own
// edges tell where it is. The screenshot is kept beside the others.
Seen waitForUnframedMain(const WestonSession &w, const QString &prefix)
{
    Seen main;
    const QDeadlineTimer opened(20000);
    do {
        main.shot = w.screenshot();
        for (const QRect &r : areas(main.shot, w.output(), wallpaper, QSize(300, 300)))
            main.area = r;
    } while (main.area.isNull() && !opened.hasExpired());
    main.shot.save(prefix + QStringLiteral("main.png"));
    return main;
}

// Whether a reading's window, as wide as it is, shows anywhere.
bool readingShows(const WestonSession &w, const QImage &shot)
{
    for (const QRect &r : areas(shot, w.output(), painted, QSize(100, 100)))
        if (r.width() >= 400 && framed(shot, w.output(), r))
            return true;
    return false;
}

// The first screenshot without a reading's window, or a null image.
QImage readingGone(const WestonSession &w, int ms)
{
    const QDeadlineTimer deadline(ms);
    do {
        const QImage shot = w.screenshot();
        if (!readingShows(w, shot))
            return shot;
    } while (!deadline.hasExpired());
    return {};
}

QString describe(const WestonSession &w, const QImage &shot, bool (*colour)(QRgb))
{
    QStringList seen;
    for (const QRect &r : areas(shot, w.output(), colour, QSize(100, 100)))
        seen << QStringLiteral("%1x%2 at %3,%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
    return seen.join(QStringLiteral(", "));
}

// Natively weston's shell puts a window anywhere: the user drags it by the
// title bar Qt draws above its client area to where a reading that grows
// still fits. The place it lands on.
Seen dragTo(const WestonSession &w, const QRect &area, QPoint to)
{
    const QPoint grip = area.topLeft() + QPoint(area.width() / 3, -12);
    w.drag(grip, grip + to - area.topLeft());
    return waitForArea(w, painted, [&](const QRect &r) { return r == QRect(to, area.size()); }, 5000);
}

// Whether a window stands there, and no window of its size elsewhere, a
// while after it was last changed: one mapped anew goes somewhere else, and
// weston shows the picture it had before for a second or so.
bool standsAlone(const WestonSession &w, const QRect &area, const QString &saveAs)
{
    QTest::qWait(2500);
    const QImage shot = w.screenshot();
    shot.save(saveAs);
    QList<QRect> found;
    for (const QRect &r : areas(shot, w.output(), painted, QSize(100, 100)))
        if (r.size() == area.size() && framed(shot, w.output(), r))
            found.append(r);
    return found == QList<QRect>{area};
}

// Through XWayland the server's client area of the window with that title,
// which the screenshot must agree with.
QRect serverGeometry(const WestonSession &w, const QString &title)
{
    for (const WestonSession::Window &window : w.windows())
        if (window.title == title)
            return window.geometry;
    return {};
}
}

class tst_Weston : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QDir().mkpath(shots); }
    void threeCardReading_data();
    void threeCardReading();
    void diceReading();
    void aboutByItsLetter_data();
    void aboutByItsLetter();
    void finishedReadingStaysWhereItFits();
    void printLeavesTheReadingWhereItStands_data();
    void printLeavesTheReadingWhereItStands();
};

void tst_Weston::threeCardReading_data()
{
    QTest::addColumn<Client>("client");
    QTest::newRow("xwayland") << Client::XWayland;
    QTest::newRow("wayland") << Client::Wayland;
}

void tst_Weston::threeCardReading()
{
    QFETCH(Client, client);
    const bool x = client == Client::XWayland;
    const QString prefix = shots + QStringLiteral("/weston-") + QLatin1String(QTest::currentDataTag()) + QLatin1Char('-');
    // ./run test installs all of it: a missing piece fails, never skips.
    QVERIFY2(x || QFile::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms/libqwayland-generic.so")),
             "Qt's Wayland platform plugin is not installed");
    PrivateCups cups(QList<PrintQueue>{{QStringLiteral("PDF")}});
    QVERIFY2(cups.ok(), qPrintable(cups.error()));
    cups.usePrivately();
    WestonSession w;
    QVERIFY2(w.ok(), qPrintable(w.error()));
    QVERIFY(w.start(QStringLiteral(OMENWICK_PROGRAM), client));

    // The main window: its wallpaper 368 x 359, the frame right around it.
    const Seen main = waitForArea(w, wallpaper, [](const QRect &r) { return r.width() >= 300 && r.height() >= 300; }, 20000);
    main.shot.save(prefix + QStringLiteral("main.png"));
    // Through XWayland also where the server has it: weston 14 once showed
    // nothing of a main window that the server had mapped and framed.
    const QRect onServer = x ? serverGeometry(w, QStringLiteral("Omenwick!")) : QRect();
    QVERIFY2(!main.area.isNull(),
             qPrintable(QStringLiteral("no main window; wallpaper seen: ") + describe(w, main.shot, wallpaper)
                        + (x ? QStringLiteral("; on the X server: %1x%2 at %3,%4")
                                   .arg(onServer.width()).arg(onServer.height()).arg(onServer.x()).arg(onServer.y())
                             : QString())));
    QCOMPARE(main.area.size(), QSize(368, 359));
    if (x)
        QCOMPARE(serverGeometry(w, QStringLiteral("Omenwick!")), main.area);
    const QPoint mp = main.area.topLeft();
    const QPoint buttonFaces[] = {{38, 38}, {198, 38}, {38, 141}, {198, 141}, {38, 244}, {148, 244}, {258, 244}};
    for (const QPoint &b : buttonFaces)
        QVERIFY2(near(main.shot.pixel(mp + b + QPoint(6, 80)), QColor(128, 0, 64)),
                 qPrintable(QStringLiteral("button at %1,%2").arg(b.x()).arg(b.y())));

    w.click(mp + QPoint(38 + 70, 38 + 45)); // Three-Card Fortune
    const auto wide = [](const QRect &r) { return r.width() >= 400; };
    Seen dealing = waitForArea(w, painted, wide, 10000);
    dealing.shot.save(prefix + QStringLiteral("dealing.png"));
    QVERIFY2(!dealing.area.isNull(), qPrintable(QStringLiteral("no card window; windows seen: ") + describe(w, dealing.shot, painted)));
    QCOMPARE(dealing.area.size(), QSize(407, 265));
    if (x) {
        QCOMPARE(serverGeometry(w, QStringLiteral("Three-Card  Fortune")), dealing.area);
    } else {
        dealing = dragTo(w, dealing.area, w.output().topLeft() + QPoint(300, 60));
        QVERIFY2(!dealing.area.isNull(), "the card window did not follow the drag");
    }
    const QPoint dp = dealing.area.topLeft();
    QVERIFY2(count(dealing.shot, QRect(dp + QPoint(58, 156), QSize(71, 95)), QColor(128, 0, 0)) > 1000, "no deck");
    for (int card = 0; card < 3; ++card)
        w.click(dp + QPoint(58 + 35, 156 + 47));

    // Complete and grown, and all of it on the screen: cut off by an edge,
    // less of it would show. Through XWayland moved up, as the program
    // places it; natively where it stands, since it still fits there.
    const QSize grown(407, 413);
    const Seen done = waitForArea(w, painted, [&](const QRect &r) {
        return x ? wide(r) && r != dealing.area : r == QRect(dealing.area.topLeft(), grown);
    }, 10000);
    const QImage &shot = done.shot;
    shot.save(prefix + QStringLiteral("complete.png"));
    QVERIFY2(!done.area.isNull(), qPrintable(QStringLiteral("no completed reading wholly on the screen; windows seen: ") + describe(w, shot, painted)));
    QVERIFY2(done.area.size() == grown && w.output().contains(done.area),
             qPrintable(QStringLiteral("the reading shows %1x%2 at %3,%4")
                            .arg(done.area.width()).arg(done.area.height()).arg(done.area.x()).arg(done.area.y())));
    if (x) {
        const QRect server = serverGeometry(w, QStringLiteral("Three-Card  Fortune"));
        QCOMPARE(server, done.area);
        QVERIFY(w.output().contains(server));
    }
    const QPoint cp = done.area.topLeft();
    for (const int left : {45, 168, 289}) {
        // A face, not a back: white inside a black edge.
        QVERIFY(near(shot.pixel(cp + QPoint(left, 14 + 47)), Qt::black));
        QVERIFY(near(shot.pixel(cp + QPoint(left + 35, 14 + 2)), Qt::white));
    }
    QVERIFY(near(shot.pixel(cp + QPoint(200, 124 + 200)), Qt::white)); // the reading text's box
    QVERIFY2(count(shot, QRect(cp + QPoint(4, 124 + 4), QSize(196, 16)), Qt::black) > 40, "no heading on the first line");
    QVERIFY(near(shot.pixel(cp + QPoint(128 + 4, 374 + 16)), QColor(192, 192, 192))); // Exit's face
    QVERIFY(near(shot.pixel(cp + QPoint(227 + 4, 374 + 16)), QColor(192, 192, 192))); // Print's face

    if (!x)
        QVERIFY2(standsAlone(w, done.area, prefix + QStringLiteral("complete-later.png")), "the reading was mapped anew");

    // Print leaves it where it stands, also though the page is laid out 2000
    // pixels high and events are served meanwhile: while the print system is
    // slow to answer the window stands as it was, and after.
    QVERIFY(cups.freeze());
    w.click(cp + QPoint(227 + 40, 374 + 16));
    QTest::qWait(500);
    const QImage printing = w.screenshot(prefix + QStringLiteral("printing.png"));
    QList<QRect> during;
    for (const QRect &r : areas(printing, w.output(), painted, QSize(100, 100)))
        if (framed(printing, w.output(), r))
            during.append(r);
    cups.thaw();
    QVERIFY2(during.contains(done.area), qPrintable(QStringLiteral("while printing: ") + describe(w, printing, painted)));
    QVERIFY2(cups.waitForPdf(30000), "no page came out");
    QVERIFY2(standsAlone(w, done.area, prefix + QStringLiteral("printed.png")), "the reading moved when it was printed");
    if (x)
        QCOMPARE(serverGeometry(w, QStringLiteral("Three-Card  Fortune")), done.area);

    // The no-drop pointer is the client area's alone, also where the title
    // bar is Qt's own. The pointer's pixels 20 to 23 right of its hot spot:
    // the right of the no-drop ring, and nothing of an arrow, 18 across.
    const auto noDrop = [&](QPoint at) {
        w.pointTo(at);
        const QImage with = w.screenshot();
        w.pointTo(w.output().bottomRight());
        const QImage without = w.screenshot();
        int changed = 0;
        for (int y = at.y() + 6; y <= at.y() + 18; ++y)
            for (int xx = at.x() + 20; xx <= at.x() + 23; ++xx)
                changed += with.pixel(xx, y) != without.pixel(xx, y);
        return changed > 10;
    };
    QVERIFY2(noDrop(cp + QPoint(20, 385)), "no no-drop pointer over the window's ground");
    QVERIFY2(!noDrop(cp + QPoint(150, -12)), "the no-drop pointer over the title bar");

    // Escape closes it, and the main window takes the keys again at once:
    // Alt+T, as soon as the reading is seen gone, opens another one.
    w.key(QStringLiteral("Escape"));
    if (x)
        QTRY_COMPARE(w.windows().size(), 1);
    const QImage closed = readingGone(w, 5000);
    QVERIFY2(!closed.isNull(), "the reading did not close");
    w.key(QStringLiteral("alt+t"));
    closed.save(prefix + QStringLiteral("closed.png"));
    QVERIFY2(areas(closed, w.output(), wallpaper, QSize(300, 300)).contains(main.area), "the main window moved or went");
    const Seen again = waitForArea(w, painted, wide, 5000);
    again.shot.save(prefix + QStringLiteral("alt-t.png"));
    QVERIFY2(!again.area.isNull(), "the main window did not take Alt+T after the reading closed");
    QCOMPARE(again.area.size(), QSize(407, 265));

    w.key(QStringLiteral("Escape"));
    QVERIFY2(!readingGone(w, 5000).isNull(), "the second reading did not close");
    w.key(QStringLiteral("Escape"));
    QCOMPARE(w.waitForExit(5000), 0);
}

// Natively: through XWayland weston's manager places the dice window, which
// is transient, itself.
void tst_Weston::diceReading()
{
    const QString prefix = shots + QStringLiteral("/weston-dice-wayland-");
    WestonSession w;
    QVERIFY2(w.ok(), qPrintable(w.error()));
    QVERIFY(w.start(QStringLiteral(OMENWICK_PROGRAM), Client::Wayland));
    const Seen main = waitForArea(w, wallpaper, [](const QRect &r) { return r.width() >= 300 && r.height() >= 300; }, 20000);
    QVERIFY2(!main.area.isNull(), qPrintable(QStringLiteral("no main window; wallpaper seen: ") + describe(w, main.shot, wallpaper)));

    w.click(main.area.topLeft() + QPoint(198 + 70, 141 + 45)); // Dice
    const QSize rolling(368, 177), finished(368, 246);
    Seen opened = waitForArea(w, painted, [&](const QRect &r) { return r.size() == rolling; }, 10000);
    opened.shot.save(prefix + QStringLiteral("opened.png"));
    QVERIFY2(!opened.area.isNull(), qPrintable(QStringLiteral("no dice window; windows seen: ") + describe(w, opened.shot, painted)));
    opened = dragTo(w, opened.area, w.output().topLeft() + QPoint(330, 80));
    QVERIFY2(!opened.area.isNull(), "the dice window did not follow the drag");

    // Rolled, the dice tumble for three seconds; then the window grows
    // where it opened.
    w.key(QStringLiteral("alt+r"));
    const Seen done = waitForArea(w, painted, [&](const QRect &r) { return r.size() == finished; }, 15000);
    done.shot.save(prefix + QStringLiteral("finished.png"));
    QVERIFY2(!done.area.isNull(), qPrintable(QStringLiteral("no finished dice window; windows seen: ") + describe(w, done.shot, painted)));
    QCOMPARE(done.area.topLeft(), opened.area.topLeft());
    QVERIFY2(standsAlone(w, done.area, prefix + QStringLiteral("later.png")), "the dice window was mapped anew");

    w.key(QStringLiteral("Escape"));
    QVERIFY2(!readingGone(w, 5000).isNull(), "the dice window did not close");
    w.key(QStringLiteral("Escape"));
    QCOMPARE(w.waitForExit(5000), 0);
}

void tst_Weston::aboutByItsLetter_data()
{
    QTest::addColumn<Compositor>("compositor");
    QTest::newRow("weston") << Compositor::Weston;
    QTest::newRow("kwin") << Compositor::KWin;
}

// Natively, the Options menu and then its item's letter, again and again: the
// About box comes over the main window and goes with Enter. Under KWin the
// menu's window, closed by the letter, was still Qt's focus window when the
// box asked for the keys, and Qt crashed.
void tst_Weston::aboutByItsLetter()
{
    QFETCH(Compositor, compositor);
    const QString prefix = shots + QStringLiteral("/about-") + QLatin1String(QTest::currentDataTag()) + QLatin1Char('-');
    WestonSession w(compositor, Client::Wayland);
    QVERIFY2(w.ok(), qPrintable(w.error()));
    QVERIFY(w.start(QStringLiteral(OMENWICK_PROGRAM), Client::Wayland));
    // KWin 5 draws no frame here (its decorations are not installed) on a
    // black desktop: the wallpaper's own edges tell where the window is.
    // KWin 6 gives the window its frame out of the size asked for, so the
    // client area is smaller there, and the buttons follow its size.
    const Seen main = waitForUnframedMain(w, prefix);
    QVERIFY2(!main.area.isNull(), qPrintable(QStringLiteral("no main window; wallpaper seen: ") + describe(w, main.shot, wallpaper)));
    // The box is a silver block, over the main window or beside it.
    const auto silverIn = [&](const QImage &shot) {
        const QRect output = w.output() & shot.rect();
        int n = 0;
        for (int y = output.top(); y <= output.bottom(); ++y)
            for (int x = output.left(); x <= output.right(); ++x)
                n += silver(shot.pixel(x, y));
        return n;
    };
    const int alone = silverIn(main.shot);
    const auto waitForBox = [&](bool shown) {
        const QDeadlineTimer deadline(5000);
        QImage shot;
        do {
            shot = w.screenshot();
            if ((silverIn(shot) > alone + 5000) == shown)
                return QImage(shot);
        } while (!deadline.hasExpired());
        shot.save(prefix + (shown ? QStringLiteral("no-box.png") : QStringLiteral("box-stays.png")));
        return QImage();
    };
    // The middle of the Options button, placed by the main window's layout
    // rule from its outer size (368 x 359 gives 148, 244 and 80 x 90).
    const QSize outer = main.area.size() + QSize(8, 27);
    const QPoint options = main.area.topLeft()
                         + QPoint((outer.width() - 80) / 2 + 40, (outer.height() - 309) / 2 + 206 + 45);
    // The click lands on the main window's first, which then has the keys.
    w.click(main.area.topLeft() + QPoint(4, 4));
    for (int round = 1; round <= 30; ++round) {
        w.click(options); // Options
        QTest::qWait(300);
        w.key(QStringLiteral("a"));
        const QImage box = waitForBox(true);
        QVERIFY2(!box.isNull(), qPrintable(QStringLiteral("no About box in round %1").arg(round)));
        if (round == 1)
            box.save(prefix + QStringLiteral("box.png"));
        QVERIFY2(w.running(), "the program ended");
        w.key(QStringLiteral("Return"));
        QVERIFY2(!waitForBox(false).isNull(), qPrintable(QStringLiteral("the About box stayed in round %1").arg(round)));
    }
    w.key(QStringLiteral("Escape"));
    QCOMPARE(w.waitForExit(5000), 0);
}

// Through XWayland weston's manager moves no window it has mapped, and
// places a transient one mapped anew at random: a finished reading that
// still fits where it was dealt stays there, the same window, and one that
// would run off the bottom is mapped anew, whole on the screen. weston puts
// each reading anywhere, so over several readings both happen.
void tst_Weston::finishedReadingStaysWhereItFits()
{
    const QString prefix = shots + QStringLiteral("/weston-fits-");
    WestonSession w;
    QVERIFY2(w.ok(), qPrintable(w.error()));
    QVERIFY(w.start(QStringLiteral(OMENWICK_PROGRAM), Client::XWayland));
    const Seen main = waitForArea(w, wallpaper, [](const QRect &r) { return r.width() >= 300 && r.height() >= 300; }, 20000);
    QVERIFY2(!main.area.isNull(), qPrintable(QStringLiteral("no main window; wallpaper seen: ") + describe(w, main.shot, wallpaper)));
    const QString title = QStringLiteral("Three-Card  Fortune");
    const auto reading = [&] {
        for (const WestonSession::Window &window : w.windows())
            if (window.title == title)
                return window;
        return WestonSession::Window();
    };
    const QSize grown(407, 413);
    // The click gives the main window the keys.
    w.click(main.area.topLeft() + QPoint(4, 4));
    int stayed = 0, placedAnew = 0;
    for (int round = 1; round <= 12; ++round) {
        w.key(QStringLiteral("alt+t"));
        WestonSession::Window dealing;
        const QDeadlineTimer opening(10000);
        while (((dealing = reading()).geometry.size() != QSize(407, 265)) && !opening.hasExpired())
            QTest::qWait(100);
        QVERIFY2(!dealing.id.isEmpty(), qPrintable(QStringLiteral("no reading in round %1").arg(round)));
        // weston places a new window's frame only once the compositor has
        // placed the window, later on a loaded machine: the reading is dealt
        // where it is seen.
        const Seen placed = waitForArea(w, painted, [&](const QRect &r) { return r == (dealing = reading()).geometry; }, 5000);
        QVERIFY2(!placed.area.isNull(), qPrintable(QStringLiteral("round %1: the reading is not seen where the X server has it").arg(round)));
        // weston frames it 4 wide at the bottom.
        const bool fits = dealing.geometry.top() + grown.height() + 4 <= w.output().bottom() + 1;
        for (int card = 0; card < 3; ++card) {
            w.key(QStringLiteral("d"));
            QTest::qWait(300);
        }
        WestonSession::Window done;
        QTRY_VERIFY_WITH_TIMEOUT((done = reading()).geometry.size() == grown, 10000);
        const Seen shown = waitForArea(w, painted, [&](const QRect &r) { return r == done.geometry; }, 5000);
        shown.shot.save(prefix + QString::number(round) + QStringLiteral(".png"));
        const QString where = QStringLiteral("round %1: dealt at %2,%3 (window %4), finished at %5,%6 (window %7)")
                                  .arg(round).arg(dealing.geometry.x()).arg(dealing.geometry.y()).arg(dealing.id)
                                  .arg(done.geometry.x()).arg(done.geometry.y()).arg(done.id);
        QVERIFY2(!shown.area.isNull(), qPrintable(where + QStringLiteral(", not shown there")));
        QVERIFY2(w.output().contains(done.geometry), qPrintable(where));
        if (fits) {
            QVERIFY2(done.id == dealing.id && done.geometry.topLeft() == dealing.geometry.topLeft(), qPrintable(where));
            ++stayed;
        } else {
            ++placedAnew;
        }
        // The main window takes the keys again once the reading has gone
        // from the screen.
        w.key(QStringLiteral("Escape"));
        QTRY_VERIFY_WITH_TIMEOUT(reading().id.isEmpty(), 5000);
        QVERIFY2(!readingGone(w, 5000).isNull(), qPrintable(QStringLiteral("the reading of round %1 stays on the screen").arg(round)));
    }
    qInfo("%d readings stayed where they were dealt, %d were placed anew", stayed, placedAnew);
    w.key(QStringLiteral("Escape"));
    QCOMPARE(w.waitForExit(5000), 0);
}

void tst_Weston::printLeavesTheReadingWhereItStands_data()
{
    QTest::addColumn<Compositor>("compositor");
    QTest::addColumn<Client>("client");
    QTest::newRow("kwin-xwayland") << Compositor::KWin << Client::XWayland;
    QTest::newRow("kwin-wayland") << Compositor::KWin << Client::Wayland;
    QTest::newRow("mutter-xwayland") << Compositor::Mutter << Client::XWayland;
    QTest::newRow("mutter-wayland") << Compositor::Mutter << Client::Wayland;
}

// A three-card reading dealt by its keys on KDE's and GNOME's desktops,
// finished wholly on the screen and then printed while the print system is
// slow to answer: the page is laid out 2000 pixels high, but the reading
// stands where it stood, as large as it was, for the whole wait and after.
// Where each desktop puts the window is its own affair; the white inside of
// the reading text's box, 3 narrower than the window and 125 below its
// client area's corner, tells where the window is, also where no frame is
// drawn. KWin 6 takes its frame out of the size asked for, so natively the
// client area is a little smaller there.
void tst_Weston::printLeavesTheReadingWhereItStands()
{
    QFETCH(Compositor, compositor);
    QFETCH(Client, client);
    const bool x = client == Client::XWayland;
    const QString prefix = shots + QStringLiteral("/print-") + QLatin1String(QTest::currentDataTag()) + QLatin1Char('-');
    PrivateCups cups(QList<PrintQueue>{{QStringLiteral("PDF")}});
    QVERIFY2(cups.ok(), qPrintable(cups.error()));
    cups.usePrivately();
    WestonSession w(compositor, client);
    QVERIFY2(w.ok(), qPrintable(w.error()));
    QVERIFY(w.start(QStringLiteral(OMENWICK_PROGRAM), client));
    const Seen main = waitForUnframedMain(w, prefix);
    QVERIFY2(!main.area.isNull(), qPrintable(QStringLiteral("no main window; wallpaper seen: ") + describe(w, main.shot, wallpaper)));

    const auto white = [](QRgb p) { return is(p, qRgb(255, 255, 255)); };
    // The box's white edge, where it shows as an area of its own, is wider.
    const auto textBoxes = [&](const QImage &shot) {
        QList<QRect> found = areas(shot, w.output(), white, QSize(390, 150));
        std::sort(found.begin(), found.end(), [](const QRect &a, const QRect &b) { return a.width() < b.width(); });
        return found.mid(0, 1);
    };
    const QString title = QStringLiteral("Three-Card  Fortune");
    w.key(QStringLiteral("alt+t"));
    if (x) {
        QTRY_VERIFY_WITH_TIMEOUT(!serverGeometry(w, title).isNull(), 10000);
    } else {
        QTest::qWait(2000);
    }
    w.screenshot(prefix + QStringLiteral("dealing.png"));
    for (int card = 0; card < 3; ++card) {
        w.key(QStringLiteral("d"));
        QTest::qWait(400);
    }
    Seen done;
    const QDeadlineTimer dealt(10000);
    do {
        done.shot = w.screenshot();
        const QList<QRect> found = textBoxes(done.shot);
        done.area = found.size() == 1 ? found.first() : QRect();
    } while (done.area.isNull() && !dealt.hasExpired());
    done.shot.save(prefix + QStringLiteral("complete.png"));
    QVERIFY2(!done.area.isNull(), qPrintable(QStringLiteral("no reading text; white areas seen: ") + describe(w, done.shot, white)));
    const QRect reading(done.area.topLeft() - QPoint(1, 125), QSize(done.area.width() + 3, 413));
    QVERIFY2(w.output().contains(reading),
             qPrintable(QStringLiteral("the finished reading at %1,%2 runs off the screen").arg(reading.x()).arg(reading.y())));
    if (x)
        QTRY_COMPARE(serverGeometry(w, title), reading);

    QVERIFY(cups.freeze());
    w.key(QStringLiteral("alt+p"));
    QTest::qWait(500);
    const QImage printing = w.screenshot(prefix + QStringLiteral("printing.png"));
    const QList<QRect> during = textBoxes(printing);
    const QRect serverDuring = x ? serverGeometry(w, title) : QRect();
    cups.thaw();
    QVERIFY2(during == QList<QRect>{done.area}, qPrintable(QStringLiteral("while printing: ") + describe(w, printing, white)));
    if (x)
        QCOMPARE(serverDuring, reading);
    QVERIFY2(cups.waitForPdf(30000), "no page came out");
    QTest::qWait(2500);
    const QImage printed = w.screenshot(prefix + QStringLiteral("printed.png"));
    QVERIFY2(textBoxes(printed) == QList<QRect>{done.area}, qPrintable(QStringLiteral("after printing: ") + describe(w, printed, white)));
    if (x)
        QCOMPARE(serverGeometry(w, title), reading);

    w.key(QStringLiteral("Escape"));
    const QDeadlineTimer closing(5000);
    while (!textBoxes(w.screenshot()).isEmpty() && !closing.hasExpired()) {
    }
    QVERIFY2(textBoxes(w.screenshot()).isEmpty(), "the reading did not close");
    w.key(QStringLiteral("Escape"));
    QCOMPARE(w.waitForExit(5000), 0);
}

QTEST_GUILESS_MAIN(tst_Weston)
#include "tst_weston.moc"
