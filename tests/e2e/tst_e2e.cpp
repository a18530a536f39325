#include "XSession.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>

namespace {
const QString shots = QStringLiteral(SHOT_DIR);

bool near(QRgb a, QColor b)
{
    return qAbs(qRed(a) - b.red()) < 8 && qAbs(qGreen(a) - b.green()) < 8 && qAbs(qBlue(a) - b.blue()) < 8;
}
}

class tst_E2E : public QObject {
    Q_OBJECT

private slots:
    void splashThenMainWindowThenEscapeEnds();
};

void tst_E2E::splashThenMainWindowThenEscapeEnds()
{
    XSession x;
    QVERIFY2(x.ok(), qPrintable(x.error()));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(x.start(QStringLiteral(OMENWICK_PROGRAM)));

    // The splash: 324 x 133, borderless, centred on the 1024 x 768 screen.
    const auto splash = x.waitForWindow([](const XSession::Window &w) { return w.geometry.size() == QSize(324, 133); }, 10000);
    QVERIFY2(!splash.id.isEmpty(), "no splash window");
    const qint64 splashAt = clock.elapsed();
    QCOMPARE(splash.geometry.topLeft(), QPoint((1024 - 324) / 2, (768 - 133) / 2));
    QTest::qWait(300);
    const QImage s = x.screenshot(shots + QStringLiteral("/splash.png"));
    const QPoint sp = splash.geometry.topLeft();
    QVERIFY(near(s.pixel(sp + QPoint(100, 100)), QColor(128, 0, 0)));   // maroon inside
    QVERIFY(near(s.pixel(sp + QPoint(1, 1)), QColor(255, 255, 255)));   // raised bevel, lit edge
    QVERIFY(near(s.pixel(sp + QPoint(322, 131)), QColor(128, 128, 128))); // and its shadow
    int white = 0;
    for (int y = 14; y < 57; ++y)
        for (int xx = 6; xx < 318; ++xx)
            white += near(s.pixel(sp + QPoint(xx, y)), Qt::white);
    QVERIFY2(white > 150, "no white lettering on the splash");

    // Then the main window alone: client 368 x 359 in a 376 x 386 frame, centred.
    const auto main = x.waitForWindow([](const XSession::Window &w) { return w.geometry.size() == QSize(368, 359); }, 10000);
    QVERIFY2(!main.id.isEmpty(), "no main window");
    const qint64 mainAt = clock.elapsed();
    QVERIFY2(mainAt - splashAt >= 1200, qPrintable(QString::number(mainAt - splashAt)));
    QCOMPARE(main.geometry.topLeft(), QPoint((1024 - 376) / 2 + 4, (768 - 386) / 2 + 23));
    QCOMPARE(x.windows().size(), 1);
    QCOMPARE(x.tool(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), main.id}).trimmed(), QStringLiteral("Omenwick!"));
    QTest::qWait(300);
    const QImage m = x.screenshot(shots + QStringLiteral("/main.png"));
    const QPoint mp = main.geometry.topLeft();
    // The seven buttons at their laid-out places, in their face colour.
    const QPoint buttonFaces[] = {{38, 38}, {198, 38}, {38, 141}, {198, 141}, {38, 244}, {148, 244}, {258, 244}};
    for (const QPoint &b : buttonFaces)
        QVERIFY2(near(m.pixel(mp + b + QPoint(6, 80)), QColor(128, 0, 64)), qPrintable(QStringLiteral("button at %1,%2").arg(b.x()).arg(b.y())));
    // The wallpaper between the buttons: not the button face, not empty silver.
    QVERIFY(!near(m.pixel(mp + QPoint(185, 10)), QColor(128, 0, 64)));

    x.key(main.id, QStringLiteral("Escape"));
    QCOMPARE(x.waitForExit(5000), 0);
}

QTEST_GUILESS_MAIN(tst_E2E)
#include "tst_e2e.moc"
