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
                timer->OnTimer = [&ticks, &timerStopped, timer, tick = timer->OnTimer](QObject *sender) {
                    ++ticks;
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
    // 1.5 seconds from the splash's creation; it shows a moment after that.
    QVERIFY2(splashGoneAt - splashAt >= 1400 && splashGoneAt - splashAt < 2500,
             qPrintable(QString::number(splashGoneAt - splashAt)));
    QVERIFY(mainAt >= splashGoneAt);
    QVERIFY(splashGoneWhenMainShows);
    QCOMPARE(helpFileWhenMainShows, QStringLiteral("OMENWICK.HLP"));
    QCOMPARE(Application->Title(), QStringLiteral("Omenwick"));
    QVERIFY(Form1 == nullptr);
}

QTEST_MAIN(tst_Startup)
#include "tst_startup.moc"
