#include "platform/Application.h"
#include "shell/Cardunit.h"
#include "shell/Globals.h"
#include "shell/Splash.h"
#include "shell/Startup.h"

#include <QElapsedTimer>
#include <QTest>

// The whole run, from the main window's creation to the exit code.
class tst_Startup : public QObject {
    Q_OBJECT

private slots:
    void splashFirstThenMainWindowThenExit_data();
    void splashFirstThenMainWindowThenExit();
};

void tst_Startup::splashFirstThenMainWindowThenExit_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Escape") << "escape";
    QTest::newRow("X alone") << "x";
    QTest::newRow("Alt+X") << "alt+x";
    QTest::newRow("Exit button") << "click";
    QTest::newRow("window manager's close") << "close";
}

void tst_Startup::splashFirstThenMainWindowThenExit()
{
    QFETCH(QString, how);
    Application->SetHelpFile(QString());

    QElapsedTimer clock;
    qint64 splashAt = -1, splashGoneAt = -1, mainAt = -1;
    bool mainHiddenDuringSplash = true, splashModal = false, timerStopped = false;
    int ticks = 0;
    qint64 tickAt = -1;
    QString helpFileDuringSplash = QStringLiteral("unset"), helpFileWhenMainShows;
    bool splashGoneWhenMainShows = false;
    QTimer watch;
    watch.setInterval(2);
    connect(&watch, &QTimer::timeout, this, [&] {
        if (SplashForm && SplashForm->isVisible()) {
            if (splashAt < 0) {
                splashAt = clock.elapsed();
                splashModal = QApplication::activeModalWidget() == SplashForm;
                helpFileDuringSplash = Application->HelpFile();
                TTimer *timer = SplashForm->Timer1;
                timer->OnTimer = [&, timer, tick = timer->OnTimer](QObject *sender) {
                    ++ticks;
                    tickAt = clock.elapsed();
                    tick(sender);
                    timerStopped = !timer->Enabled();
                };
            }
            mainHiddenDuringSplash = mainHiddenDuringSplash && Form1 && !Form1->isVisible();
        } else if (splashAt >= 0 && splashGoneAt < 0) {
            splashGoneAt = clock.elapsed();
        }
        if (Form1 && Form1->isVisible() && mainAt < 0) {
            mainAt = clock.elapsed();
            helpFileWhenMainShows = Application->HelpFile();
            splashGoneWhenMainShows = SplashForm == nullptr;
            Form1->activateWindow();
            QTimer::singleShot(50, Form1, [how] {
                if (how == QLatin1String("escape"))
                    QTest::keyClick(Form1, Qt::Key_Escape);
                else if (how == QLatin1String("x"))
                    QTest::keyClick(Form1, Qt::Key_X);
                else if (how == QLatin1String("alt+x"))
                    QTest::keyClick(Form1, Qt::Key_X, Qt::AltModifier);
                else if (how == QLatin1String("click"))
                    QTest::mouseClick(Form1->ExitBtn, Qt::LeftButton);
                else
                    Form1->close();
            });
        }
    });
    clock.start();
    watch.start();
    const int code = StartOmenwick();
    watch.stop();

    QCOMPARE(code, 0);
    QVERIFY(splashAt >= 0);
    QVERIFY(splashModal);
    QVERIFY(mainHiddenDuringSplash);
    QVERIFY(helpFileDuringSplash.isEmpty());
    QCOMPARE(ticks, 1);
    QVERIFY(timerStopped);
    // The timer runs from the splash's creation, after the clock started: the
    // main window cannot show before 1.5 s, and the tick comes not much later.
    QVERIFY2(mainAt >= 1500, qPrintable(QString::number(mainAt)));
    QVERIFY2(tickAt >= 1500 && tickAt < 3000, qPrintable(QString::number(tickAt)));
    QVERIFY(mainAt >= splashGoneAt);
    QVERIFY(splashGoneWhenMainShows);
    QCOMPARE(helpFileWhenMainShows, QStringLiteral("OMENWICK.HLP"));
    QCOMPARE(Application->Title(), QStringLiteral("Omenwick"));
    QVERIFY(Form1 == nullptr);
}

QTEST_MAIN(tst_Startup)
#include "tst_startup.moc"
