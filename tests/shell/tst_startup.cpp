/*
 * Runs StartOmenwick from start to exit code and observes it from inside with a 2 ms polling
 * timer, since the call returns only once the run is over. The polling lambdas record times,
 * captions and help file names in local variables, and they also supply the input that closes the
 * main window and so ends the run. The recorded values are checked after StartOmenwick has
 * returned. The Application object outlives a single run, so each test clears the help file first.
 */
#include "platform/Application.h"
#include "shell/Cardunit.h"
#include "shell/Globals.h"
#include "shell/Splash.h"
#include "shell/Startup.h"

#include <QElapsedTimer>
#include <QWindow>
#include <QTest>

// The whole run, from the main window's creation to the exit code.
class tst_Startup : public QObject {
    Q_OBJECT

private slots:
    void splashFirstThenMainWindowThenExit_data();
    void splashFirstThenMainWindowThenExit();
    void withoutATimerForTheSplashStartUpGoesOn();
};

// Five rows vary how the main window is closed and leave the splash alone; four more disturb the
// splash and all end with Escape.
void tst_Startup::splashFirstThenMainWindowThenExit_data()
{
    QTest::addColumn<QString>("how");          // how the main window is closed
    QTest::addColumn<QString>("splashRequest"); // what tries to close the splash early
    QTest::newRow("Escape") << "escape" << "";
    QTest::newRow("X alone") << "x" << "";
    QTest::newRow("Alt+X") << "alt+x" << "";
    QTest::newRow("Exit button") << "click" << "";
    QTest::newRow("window manager's close") << "close" << "";
    // The splash closes itself only; help is named all the same.
    QTest::newRow("window manager's close on the splash") << "escape" << "system";
    // The values close and Close differ only in case: the first calls QWidget::close, the second
    // the form's own Close.
    QTest::newRow("QWidget::close on the splash") << "escape" << "close";
    QTest::newRow("Close on the splash") << "escape" << "Close";
    QTest::newRow("Escape on the splash") << "escape" << "escape";
}

void tst_Startup::splashFirstThenMainWindowThenExit()
{
    QFETCH(QString, how);
    QFETCH(QString, splashRequest);
    // An earlier row leaves the help file named, which would spoil the check that it is still
    // empty while the splash shows.
    Application->SetHelpFile(QString());
    bool splashStayed = true;
    QString className, iconText, captionWhenMainShows, splashVersion;

    QElapsedTimer clock;
    // -1 stands for not seen yet, so each moment is recorded once.
    qint64 splashAt = -1, splashGoneAt = -1, mainAt = -1;
    bool mainHiddenDuringSplash = true, splashModal = false, timerStopped = false;
    int ticks = 0;
    qint64 tickAt = -1;
    // The non-empty start value makes the isEmpty check fail if the splash is never seen.
    QString helpFileDuringSplash = QStringLiteral("unset"), helpFileWhenMainShows;
    bool splashGoneWhenMainShows = false;
    QTimer watch;
    watch.setInterval(2);
    connect(&watch, &QTimer::timeout, this, [&] {
        if (SplashForm && SplashForm->isVisible()) {
            // First sighting only: a second pass would wrap the already wrapped handler and count
            // one tick twice.
            if (splashAt < 0) {
                splashAt = clock.elapsed();
                splashModal = QApplication::activeModalWidget() == SplashForm;
                helpFileDuringSplash = Application->HelpFile();
                splashVersion = SplashForm->Label2->Caption();
                TTimer *timer = SplashForm->Timer1;
                // The init capture copies the original handler before the assignment replaces it,
                // so the wrapper can still call it. Enabled is read after that call, to learn
                // whether the handler switched the timer off.
                timer->OnTimer = [&, timer, tick = timer->OnTimer](QObject *sender) {
                    ++ticks;
                    tickAt = clock.elapsed();
                    tick(sender);
                    timerStopped = !timer->Enabled();
                };
                className = QCoreApplication::applicationName(); // fixed with the first window
                if (splashRequest == QLatin1String("system"))
                    SplashForm->windowHandle()->close();
                else if (splashRequest == QLatin1String("close"))
                    SplashForm->close();
                else if (splashRequest == QLatin1String("Close"))
                    SplashForm->Close();
                else if (splashRequest == QLatin1String("escape"))
                    QTest::keyClick(SplashForm, Qt::Key_Escape);
                // Read within the same poll as the request; being visible is not enough, the
                // splash must still be the active modal window.
                splashStayed = SplashForm->isVisible() && QApplication::activeModalWidget() == SplashForm;
            }
            // A single poll that finds the main window missing or visible makes this false for
            // good.
            mainHiddenDuringSplash = mainHiddenDuringSplash && Form1 && !Form1->isVisible();
        } else if (splashAt >= 0 && splashGoneAt < 0) {
            splashGoneAt = clock.elapsed();
        }
        if (Form1 && Form1->isVisible() && mainAt < 0) {
            mainAt = clock.elapsed();
            helpFileWhenMainShows = Application->HelpFile();
            splashGoneWhenMainShows = SplashForm == nullptr;
            QTimer::singleShot(0, Form1, [&] {
                iconText = Form1->windowIconText();
                captionWhenMainShows = Form1->windowTitle();
            });
            Form1->activateWindow();
            // Form1 as the context drops the call if the window is destroyed first. The delay
            // leaves time for the zero-delay call above to read the captions.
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
    QCOMPARE(splashVersion, QStringLiteral("Version 1.1a"));
    QCOMPARE(ticks, 1);
    QVERIFY(timerStopped);
    // The timer runs from the splash's creation, after the clock started: the
    // main window cannot show before 1.5 s, and the tick comes not much later.
    QVERIFY2(mainAt >= 1500, qPrintable(QString::number(mainAt)));
    QVERIFY2(tickAt >= 1500 && tickAt < 3000, qPrintable(QString::number(tickAt)));
    // Equality is allowed: one poll can find the splash gone and the main window shown, and it
    // records the splash first.
    QVERIFY(mainAt >= splashGoneAt);
    QVERIFY(splashGoneWhenMainShows);
    QCOMPARE(helpFileWhenMainShows, QStringLiteral("OMENWICK.HLP"));
    QCOMPARE(Application->Title(), QStringLiteral("Omenwick"));
    QVERIFY(splashStayed);
    // The program's name reaches the window system; the caption stays the window's.
    QCOMPARE(className, QStringLiteral("Omenwick"));
    QCOMPARE(iconText, QStringLiteral("Omenwick"));
    QCOMPARE(captionWhenMainShows, QStringLiteral("Omenwick!"));
    // The global pointer has to be null again, or the next run's polls would test a stale window.
    QVERIFY(Form1 == nullptr);
}

void tst_Startup::withoutATimerForTheSplashStartUpGoesOn()
{
    // The splash cannot be made: its error shows before the title is set,
    // and the main window comes up with help named all the same.
    Application->SetHelpFile(QString());
    QList<QStringList> boxes;
    // The shortage ends with the first error box, so timers made after it can succeed and start-up
    // can go on.
    Application->SetErrorBoxHook([&](const QString &caption, const QString &text) {
        boxes << QStringList{caption, text};
        TTimer::SetTimersExhausted(false);
    });
    TTimer::SetTimersExhausted(true);
    QString helpFileWhenMainShows;
    QTimer watch;
    watch.setInterval(2);
    connect(&watch, &QTimer::timeout, this, [&] {
        // A null string stands for not seen yet, so the closing key is scheduled once.
        if (Form1 && Form1->isVisible() && helpFileWhenMainShows.isNull()) {
            helpFileWhenMainShows = Application->HelpFile();
            QTimer::singleShot(20, Form1, [] { QTest::keyClick(Form1, Qt::Key_Escape); });
        }
    });
    watch.start();
    const int code = StartOmenwick();
    // Hook and shortage are undone before the checks, because a failing QCOMPARE returns at once;
    // the hook also refers to the local list of boxes.
    Application->SetErrorBoxHook({});
    TTimer::SetTimersExhausted(false);
    QCOMPARE(code, 0);
    // Comparing the whole list also shows that no second box appeared.
    QCOMPARE(boxes, (QList<QStringList>{{QStringLiteral("Omenwick"), QStringLiteral("Not enough timers available.")}}));
    QCOMPARE(helpFileWhenMainShows, QStringLiteral("OMENWICK.HLP"));
}

QTEST_MAIN(tst_Startup)
#include "tst_startup.moc"
