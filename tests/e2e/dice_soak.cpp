// Many dice readings in a row in the real program, with the freeze watch on:
// run by hand, under load, to catch a freeze that comes once in hundreds.
//
//   dice_soak [READINGS]      (default 300)
//
// Each reading: the dice window from the main window, Roll, the finished
// window with its dice and sentence (not black), Exit. Prints a line per
// reading that took long or went wrong, then a summary.

#include "tests/e2e/XSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>

namespace {

int count(const QImage &image, const QRect &area, QRgb colour)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += (image.pixel(x, y) & 0xffffff) == (colour & 0xffffff);
    return n;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int readings = argc > 1 ? std::atoi(argv[1]) : 300;
    XSession x;
    if (!x.ok() || !x.start(QStringLiteral(OMENWICK_PROGRAM))) {
        std::fprintf(stderr, "no session: %s\n", qPrintable(x.error()));
        return 1;
    }
    const auto sized = [&x](QSize size, int ms) {
        return x.waitForWindow([size](const XSession::Window &w) { return w.geometry.size() == size; }, ms);
    };
    const auto main = sized(QSize(368, 359), 20000);
    if (main.id.isEmpty()) {
        std::fprintf(stderr, "no main window\n");
        return 1;
    }
    const QString shots = QDir::tempPath() + QStringLiteral("/omenwick-dice-soak");
    int failed = 0;
    qint64 slowest = 0;
    for (int i = 1; i <= readings; ++i) {
        QElapsedTimer clock;
        clock.start();
        x.key(main.id, QStringLiteral("i"));
        const auto ready = sized(QSize(368, 177), 10000);
        if (ready.id.isEmpty()) {
            std::printf("reading %d: no dice window\n", i);
            ++failed;
            break;
        }
        const QPoint at = ready.geometry.topLeft();
        x.click(at.x() + 62 + 74, at.y() + 100 + 16); // Roll the Dice
        const auto done = sized(QSize(368, 246), 15000);
        if (done.id.isEmpty()) {
            std::printf("reading %d: the throw did not finish\n", i);
            ++failed;
            break;
        }
        const qint64 thrown = clock.elapsed();
        QThread::msleep(100);
        const QImage shot = x.screenshot(shots + QStringLiteral("/reading-%1.png").arg(i));
        const QRect client(done.geometry.topLeft(), done.geometry.size());
        const int black = count(shot, client, qRgb(0, 0, 0));
        if (black > client.width() * client.height() / 4) {
            std::printf("reading %d: the client area is %d%% black (%s)\n", i,
                        100 * black / (client.width() * client.height()),
                        qPrintable(shots + QStringLiteral("/reading-%1.png").arg(i)));
            ++failed;
        } else {
            QFile::remove(shots + QStringLiteral("/reading-%1.png").arg(i));
        }
        const QPoint cp = done.geometry.topLeft();
        x.click(cp.x() + 94 + 44, cp.y() + 202 + 16); // Exit
        QElapsedTimer closing;
        closing.start();
        while (x.windows().size() != 1 && closing.elapsed() < 10000)
            QThread::msleep(20);
        if (x.windows().size() != 1) {
            std::printf("reading %d: Exit did not close the window\n", i);
            ++failed;
            break;
        }
        slowest = std::max(slowest, thrown);
        if (thrown > 5000)
            std::printf("reading %d: %lld ms from the key to the finished window\n", i, thrown);
        std::fflush(stdout);
    }
    std::printf("%d readings, %d failed, %d freezes seen, slowest throw %lld ms\n", readings, failed, x.freezes(),
                slowest);
    x.key(main.id, QStringLiteral("Escape"));
    x.waitForExit(5000);
    return failed || x.freezes() ? 1 : 0;
}
