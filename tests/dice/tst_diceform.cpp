/*
 * Drives the dice window from its ready state through a throw to the finished reading, and checks
 * faces, total, sentence, layout, keys, help and spoken names on the way. Most tests open the
 * window with runDice and work on it inside the callback; a few build a TDiceForm directly. A
 * throw starts with DiceClick, goes on with each Timer1 tick and ends when the timer is switched
 * off, so tickToTheEnd can finish it without waiting. The faces are read back from the pictures
 * and compared with DiceTotal. All tests share one bench, which is reset before and checked after
 * every row.
 */
#include "platform/Application.h"
#include "platform/Pictures.h"
#include "platform/Random.h"
#include "platform/WinHelp.h"
#include "readings/dice/Dice.h"
#include "readings/dice/Oracle.h"
#include "shell/Cardunit.h"
#include "shell/Globals.h"

#include "../Accessibility.h"
#include "../ReadingFixture.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QSet>
#include <QTest>

namespace {
// Collects what the windows report, such as error texts in errors and help requests in helpTopics,
// and holds the main window as form1.
ReadingTestBench bench;

// Where the offscreen 1024 x 768 screen centres the window (376 x 204).
constexpr int centredLeft = (1024 - 376) / 2;
// The position comes to 324, 282. The finished window is 273 high but keeps this top edge, whereas
// centring it again would give (768 - 273) / 2 = 247.
constexpr int centredTop = (768 - 204) / 2;

// The outer size, frame included: 376 wide where ClientWidth is 368.
QRect frameOf(const TForm *form) { return {form->Left(), form->Top(), form->Width(), form->Height()}; }

// From left to right, the order that the positions in readyWindow rely on.
QList<TImage *> diceOf(TDiceForm *form) { return {form->Image1, form->Image2, form->Image3}; }

// The face a die shows, told by its picture and checked against its spoken
// name, which tells no face while the dice roll.
int faceOf(const TImage *die)
{
    // The die has to belong to a TDiceForm, because the state of that form's timer decides which
    // spoken name is right.
    const bool rolling = qobject_cast<const TDiceForm *>(die->window())->Timer1->Enabled();
    for (int n = 1; n <= 6; ++n) {
        // Equal cache keys mean shared image data, so this tells the faces apart by identity and
        // compares no pixels.
        if (die->Picture().cacheKey() == Picture(QStringLiteral("DICE%1").arg(n)).cacheKey()) {
            const QString spoken = rolling ? QStringLiteral("die, rolling") : QStringLiteral("die showing %1").arg(n);
            // A wrong spoken name turns the face negative: a four with the wrong name gives -4,
            // which fails both the checks for at least 1 and the comparisons with DiceTotal.
            return die->accessibleName() == spoken ? n : -n;
        }
    }
    // None of the six pictures is shown.
    return 0;
}

QList<int> facesOf(TDiceForm *form)
{
    QList<int> faces;
    for (const TImage *die : diceOf(form))
        faces << faceOf(die);
    return faces;
}

// Ticks the running timer by hand until the throw is over; returns the ticks.
int tickToTheEnd(TDiceForm *form)
{
    // The limit keeps a timer that is never switched off from hanging the test; the 100 returned
    // then fails the comparison with 29. With no throw running the result is 0.
    int ticks = 0;
    while (form->Timer1->Enabled() && ticks < 100) {
        form->Timer1Timer(form->Timer1);
        ++ticks;
    }
    return ticks;
}

// A failed check inside the callback returns from the callback only, not from the test function
// around it.
bool runDice(const std::function<void(TDiceForm *)> &during) { return runReading(DiceForm, during); }
}

// QTest runs init and cleanup around every data row, so each row starts with a fresh bench.
class tst_DiceForm : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void readyWindow();
    void rollAddsItsFaceToTheTotal();
    void aThrowIs29TicksThenTheSentenceOfTheLastFaces();
    void theThrowTakesAbout2point9Seconds();
    void nothingClosesTheWindowWhileTheDiceRoll_data();
    void nothingClosesTheWindowWhileTheDiceRoll();
    void cancelAndExitClose_data();
    void cancelAndExitClose();
    void oneThrowPerWindow();
    void withoutATimerTheWindowStaysReady();
    void everySumComesUpAndTheExtremesOnlyOneWay();
    void tabOrder_data();
    void tabOrder();
    void f1OpensTopic4();
    void pointers_data();
    void pointers();
    void looksOfTheWindow();
    void mainWindowOpensIt_data();
    void mainWindowOpensIt();
    void screenReaderView_data();
    void screenReaderView();
};

void tst_DiceForm::initTestCase() { bench.setUp(); }

void tst_DiceForm::init() { bench.reset(); }

void tst_DiceForm::cleanup()
{
    // The switch belongs to the class, not to one timer. It is turned back here because a failed
    // check in withoutATimerTheWindowStaysReady would skip the reset there and spoil the tests
    // that follow.
    TTimer::SetTimersExhausted(false);
    bench.verifyClean(DiceForm);
}

void tst_DiceForm::cleanupTestCase() { bench.tearDown(); }

void tst_DiceForm::readyWindow()
{
    QVERIFY(runDice([&](TDiceForm *form) {
        QCOMPARE(DiceForm, form);
        QCOMPARE(form->Caption(), QStringLiteral("Dice"));
        QCOMPARE(frameOf(form), QRect(centredLeft, centredTop, 376, 204));
        QCOMPARE(form->ClientWidth(), 368);
        // The dice stand 69 pixels apart and are centred: 96 pixels are free on the left, and 368
        // - (234 + 38) = 96 on the right.
        const int lefts[] = {96, 165, 234};
        for (int i = 0; i < 3; ++i) {
            TImage *die = diceOf(form)[i];
            QCOMPARE(die->geometry(), QRect(lefts[i], 27, 38, 38));
            QVERIFY2(faceOf(die) >= 1, "the dice show a first throw");
        }
        QCOMPARE(form->DiceClick->Caption(), QStringLiteral("&Roll the Dice"));
        QCOMPARE(form->DiceClick->geometry(), QRect(62, 100, 149, 33));
        QVERIFY(form->DiceClick->isVisible());
        QCOMPARE(QApplication::focusWidget(), form->DiceClick);
        QCOMPARE(form->CancelBtn->Caption(), QStringLiteral("&Cancel"));
        QCOMPARE(form->CancelBtn->geometry(), QRect(220, 100, 89, 33));
        QVERIFY(form->CancelBtn->isVisible());
        QVERIFY(!form->PrintBtn->isVisible());
        QVERIFY(!form->Label1->isVisible());
        QVERIFY(!form->Fortune->isVisible());
        QVERIFY(!form->Timer1->Enabled());
        // With 29 ticks this makes the 2.9 seconds of a throw.
        QCOMPARE(form->Timer1->Interval(), 100);
    }));
}

void tst_DiceForm::rollAddsItsFaceToTheTotal()
{
    TDiceForm form;
    // Starting above zero shows that Roll adds to the total. If it stored the face instead, a
    // three would give a difference of 3 - 5 = -2 and fail the range check.
    form.DiceTotal = 5;
    QSet<int> faces;
    // With fair rolls, the chance that 60 of them miss one of the six faces is about 1 in 9,400.
    for (int k = 0; k < 60; ++k) {
        const int before = form.DiceTotal;
        const QImage face = form.Roll();
        const int n = form.DiceTotal - before;
        QVERIFY(n >= 1 && n <= 6);
        QCOMPARE(face.cacheKey(), Picture(QStringLiteral("DICE%1").arg(n)).cacheKey());
        faces << n;
    }
    QCOMPARE(faces.size(), 6);
}

void tst_DiceForm::aThrowIs29TicksThenTheSentenceOfTheLastFaces()
{
    QVERIFY(runDice([&](TDiceForm *form) {
        QTest::keyClick(form->DiceClick, Qt::Key_Space); // it has the focus
        // The press itself already counts as 1, which is why 29 ticks bring the counter to 30.
        QCOMPARE(form->RollTicks, 1);
        QVERIFY(form->Timer1->Enabled());
        for (QWidget *b : {form->DiceClick, form->CancelBtn, form->PrintBtn})
            QVERIFY2(!b->isVisible(), qPrintable(b->objectName()));
        // Ticks by hand: the timer's own cannot come between them.
        int ticks = 0;
        // The window size and the hidden sentence are checked before each tick, so only the last
        // tick can have changed them.
        while (form->Timer1->Enabled() && ticks < 100) {
            QCOMPARE(frameOf(form).height(), 204);
            QVERIFY(!form->Fortune->isVisible());
            form->Timer1Timer(form->Timer1);
            ++ticks;
            const QList<int> faces = facesOf(form);
            // Roll only adds, so this holds after every tick only if the total starts from zero
            // each time: faces 2, 5 and 1 must give 8, whatever the tick before showed. After the
            // last tick the timer is off, and faceOf then expects names that tell the face.
            QCOMPARE(form->DiceTotal, faces[0] + faces[1] + faces[2]);
        }
        QCOMPARE(ticks, 29);
        QCOMPARE(form->RollTicks, 30);
        const int sum = form->DiceTotal;
        QVERIFY(sum >= 3 && sum <= 18);

        // Finished: it grows where it stands.
        QCOMPARE(frameOf(form), QRect(centredLeft, centredTop, 376, 273));
        // The leading line break makes the empty line above the sentence that the pixel check
        // below looks for.
        QCOMPARE(form->Fortune->Caption(), QStringLiteral("\n\r") + OracleFor(sum));
        // The lowest sum, 3, takes entry 0 and the highest, 18, takes entry 15.
        QCOMPARE(OracleFor(sum), QString::fromLatin1(OracleSentences[std::size_t(sum - 3)]));
        // The white panel has the same top and height as the sentence but reaches 8 pixels further
        // left and 10 further right.
        QCOMPARE(form->Label1->geometry(), QRect(46, 92, 277, 101));
        QCOMPARE(form->Fortune->geometry(), QRect(54, 92, 259, 101));
        QVERIFY(form->Label1->isVisible());
        QVERIFY(form->Fortune->isVisible());
        QVERIFY(!form->DiceClick->isVisible());
        QCOMPARE(form->CancelBtn->Caption(), QStringLiteral("E&xit"));
        // The same button as Cancel, moved below the panel, which ends at 92 + 101 = 193.
        QCOMPARE(form->CancelBtn->geometry(), QRect(94, 202, 89, 33));
        QCOMPARE(form->PrintBtn->geometry(), QRect(193, 202, 89, 33));
        QVERIFY(form->CancelBtn->isVisible());
        QVERIFY(form->PrintBtn->isVisible());
        QVERIFY(form->PrintBtn->isEnabled());
        QCOMPARE(QApplication::focusWidget(), form->CancelBtn);
        // A screen reader finds the sentence.
        QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(form->Fortune);
        QVERIFY(spoken && spoken->text(QAccessible::Name).contains(OracleFor(sum)));

        // The sentence begins below an empty line, all of it inside the panel.
        const QImage panel = form->Fortune->grab().toImage();
        // Rows of the first and last dark pixel. If nothing is drawn, both stay -1 and the check
        // of firstInk against the line height fails.
        int firstInk = -1, lastInk = -1;
        for (int y = 0; y < panel.height(); ++y)
            for (int x = 0; x < panel.width(); ++x)
                if (qGray(panel.pixel(x, y)) < 128) {
                    if (firstInk < 0)
                        firstInk = y;
                    lastInk = y;
                }
        const int line = QFontMetrics(form->Fortune->font()).lineSpacing();
        QVERIFY2(firstInk >= line, qPrintable(QString::number(firstInk)));
        // At least the two bottom rows must stay blank, or the text may have been cut off.
        QVERIFY2(lastInk < panel.height() - 2, qPrintable(QString::number(lastInk)));
        // The final faces stay.
        const QList<int> faces = facesOf(form);
        // Longer than two timer intervals, so a timer still running would have rolled again.
        QTest::qWait(250);
        QCOMPARE(facesOf(form), faces);
    }));
}

void tst_DiceForm::theThrowTakesAbout2point9Seconds()
{
    QVERIFY(runDice([&](TDiceForm *form) {
        QElapsedTimer clock;
        // Started before the click, so that the measured time covers the whole throw, and this
        // time the real timer does the ticking.
        clock.start();
        clickAt(form, form->DiceClick);
        QTRY_VERIFY_WITH_TIMEOUT(form->Fortune->isVisible(), 10000);
        const qint64 ms = clock.elapsed();
        QCOMPARE(form->RollTicks, 30);
        // 29 ticks 100 ms apart; a loaded machine may be late, never early.
        QVERIFY2(ms >= 2850 && ms < 4500, qPrintable(QString::number(ms)));
    }));
}

void tst_DiceForm::nothingClosesTheWindowWhileTheDiceRoll_data()
{
    // The first four requests are keys; the last three are names that requestClose understands.
    QTest::addColumn<QString>("request");
    QTest::newRow("Escape") << "escape";
    QTest::newRow("Alt+C") << "alt";
    // The focus stays on the hidden Cancel button: nothing else can take it.
    QTest::newRow("Space") << "space";
    QTest::newRow("Enter") << "enter";
    QTest::newRow("window system close") << "system";
    QTest::newRow("QWidget::close") << "close";
    QTest::newRow("Close") << "Close";
}

void tst_DiceForm::nothingClosesTheWindowWhileTheDiceRoll()
{
    QFETCH(QString, request);
    QVERIFY(runDice([&](TDiceForm *form) {
        clickAt(form, form->DiceClick);
        // Lets the real timer run for more than one interval, so that the request comes in the
        // middle of the throw.
        QTest::qWait(150);
        // Escape and Alt+C are sent to the form itself. Space and Enter go to its native window,
        // so that Qt chooses the receiving control as it does for real key presses.
        if (request == QLatin1String("escape"))
            QTest::keyClick(form, Qt::Key_Escape);
        else if (request == QLatin1String("alt"))
            QTest::keyClick(form, Qt::Key_C, Qt::AltModifier);
        else if (request == QLatin1String("space"))
            QTest::keyClick(form->windowHandle(), Qt::Key_Space);
        else if (request == QLatin1String("enter"))
            QTest::keyClick(form->windowHandle(), Qt::Key_Return);
        else
            QVERIFY(!requestClose(form, request));
        QVERIFY(form->isVisible());
        QVERIFY(!form->MayClose);
        QVERIFY(form->Timer1->Enabled());
        QVERIFY(!form->CancelBtn->isVisible());
        // The throw goes on to its end, and only Exit closes the window then.
        QCOMPARE(tickToTheEnd(form), 30 - form->RollTicks);
        QVERIFY(form->Fortune->isVisible());
        // Still modal, so the refused request has not ended the dialog behind the scenes either.
        QCOMPARE(QApplication::activeModalWidget(), form);
        clickAt(form, form->CancelBtn);
        QVERIFY(form->MayClose);
    }));
}

void tst_DiceForm::cancelAndExitClose_data()
{
    QTest::addColumn<bool>("thrown");
    // Cancel and Exit are one button, so a click is the same step in both states, while the Alt
    // key changes from C to X with the caption.
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel clicked before the throw") << false << "click";
    QTest::newRow("Escape before the throw") << false << "escape";
    QTest::newRow("Alt+C before the throw") << false << "alt";
    QTest::newRow("Exit clicked") << true << "click";
    QTest::newRow("Escape when finished") << true << "escape";
    QTest::newRow("Alt+X when finished") << true << "alt";
    QTest::newRow("Enter on Exit") << true << "enter";
}

void tst_DiceForm::cancelAndExitClose()
{
    QFETCH(bool, thrown);
    QFETCH(QString, how);
    // Becomes null by itself when the form is destroyed, which makes it usable after runDice has
    // returned.
    QPointer<TDiceForm> shown;
    QVERIFY(runDice([&](TDiceForm *form) {
        shown = form;
        if (thrown) {
            clickAt(form, form->DiceClick);
            QCOMPARE(tickToTheEnd(form), 29);
        }
        // Enter goes to whatever has the focus; it is used only after a throw, when that is the
        // Exit button.
        if (how == QLatin1String("click"))
            clickAt(form, form->CancelBtn);
        else if (how == QLatin1String("escape"))
            QTest::keyClick(form, Qt::Key_Escape);
        else if (how == QLatin1String("enter"))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        else
            QTest::keyClick(form, thrown ? Qt::Key_X : Qt::Key_C, Qt::AltModifier);
        QVERIFY(form->MayClose);
        QVERIFY(!form->Timer1->Enabled());
        // Leaving a finished reading also counts as a cancel.
        QCOMPARE(form->ModalResult(), int(mrCancel));
        // A child is visible only while its window is, so after a throw this also requires that
        // the window has not been hidden yet.
        QCOMPARE(form->Fortune->isVisible(), thrown);
    }));
    QVERIFY(shown.isNull()); // its creator destroyed it
}

void tst_DiceForm::oneThrowPerWindow()
{
    QVERIFY(runDice([&](TDiceForm *form) {
        clickAt(form, form->DiceClick);
        tickToTheEnd(form);
        const QList<int> faces = facesOf(form);
        const QString sentence = form->Fortune->Caption();
        // Tries the shortcut of the hidden button; a second throw would start the timer and change
        // RollTicks.
        QTest::keyClick(form, Qt::Key_R, Qt::AltModifier);
        clickAt(form, form->DiceClick); // where it stood: the white panel now
        QTest::qWait(250);
        QVERIFY(!form->DiceClick->isVisible());
        QVERIFY(!form->Timer1->Enabled());
        QCOMPARE(form->RollTicks, 30);
        QCOMPARE(facesOf(form), faces);
        QCOMPARE(form->Fortune->Caption(), sentence);
    }));
}

void tst_DiceForm::withoutATimerTheWindowStaysReady()
{
    QVERIFY(runDice([&](TDiceForm *form) {
        // Switched on only after the window is open, so that it is the press which fails to get a
        // timer.
        TTimer::SetTimersExhausted(true);
        const QList<int> faces = facesOf(form);
        // The second press shows that a failed one leaves the button working and reports the error
        // again.
        for (int press = 0; press < 2; ++press) {
            clickAt(form, form->DiceClick);
            // Exactly one message for each press; clearing the list afterwards lets the next press
            // be counted by itself.
            QCOMPARE(bench.errors, QStringList{QStringLiteral("Not enough timers available.")});
            bench.errors.clear();
            QVERIFY(!form->Timer1->Enabled());
            QVERIFY(form->DiceClick->isVisible());
            QVERIFY(form->CancelBtn->isVisible());
            QCOMPARE(form->CancelBtn->Caption(), QStringLiteral("&Cancel"));
            QCOMPARE(frameOf(form).height(), 204);
            // The failed press must not have rolled the dice either.
            QCOMPARE(facesOf(form), faces);
        }
        // Once a timer can be had, a press throws.
        TTimer::SetTimersExhausted(false);
        QTest::keyClick(form, Qt::Key_R, Qt::AltModifier);
        QVERIFY(form->Timer1->Enabled());
        QCOMPARE(tickToTheEnd(form), 29);
        QVERIFY(form->Fortune->isVisible());
    }));
}

void tst_DiceForm::everySumComesUpAndTheExtremesOnlyOneWay()
{
    QSet<int> sums;
    // Fixed seeds make every run the same. A sum of 3 has a chance of 1 in 216, so 1200 throws
    // give it about 5 or 6 times, and likewise 18.
    for (std::uint32_t seed = 1; seed <= 1200; ++seed) {
        FixRandomSeed(seed);
        // A window allows one throw only, so each seed needs a new one. It is created after
        // seeding, so that anything drawn during creation also depends on the seed.
        auto form = CreateForm<TDiceForm>();
        // Calls the handler directly, which needs neither a mouse nor the focus.
        form->DiceClickClick(form->DiceClick);
        QCOMPARE(tickToTheEnd(form.get()), 29);
        const QList<int> faces = facesOf(form.get());
        const int sum = form->DiceTotal;
        QCOMPARE(sum, faces[0] + faces[1] + faces[2]);
        QVERIFY(sum >= 3 && sum <= 18);
        if (sum == 3)
            QCOMPARE(faces, (QList<int>{1, 1, 1}));
        if (sum == 18)
            QCOMPARE(faces, (QList<int>{6, 6, 6}));
        QCOMPARE(form->Fortune->Caption(), QStringLiteral("\n\r") + OracleFor(sum));
        sums << sum;
    }
    // Every sum was checked to lie between 3 and 18, so 16 different ones mean that none is
    // missing.
    QCOMPARE(sums.size(), 16);
}

void tst_DiceForm::tabOrder_data()
{
    QTest::addColumn<bool>("thrown");
    QTest::addColumn<QStringList>("chain"); // from the focus at that moment on
    // Each chain ends where it began, which proves that no other control is in the ring: PrintBtn
    // is hidden before the throw and DiceClick after it.
    QTest::newRow("ready") << false << QStringList{"DiceClick", "CancelBtn", "DiceClick"};
    QTest::newRow("finished") << true << QStringList{"CancelBtn", "PrintBtn", "CancelBtn"};
}

void tst_DiceForm::tabOrder()
{
    QFETCH(bool, thrown);
    QFETCH(QStringList, chain);
    QVERIFY(runDice([&](TDiceForm *form) {
        if (thrown) {
            QTest::keyClick(form, Qt::Key_R, Qt::AltModifier);
            tickToTheEnd(form);
        }
        // The walk starts from the current focus, so that has to be right before the chain means
        // anything.
        QCOMPARE(QApplication::focusWidget()->objectName(), chain.first());
        verifyTabChain(chain);
    }));
}

void tst_DiceForm::f1OpensTopic4()
{
    QVERIFY(runDice([&](TDiceForm *form) {
        // F1 is pressed once in each state: ready, rolling and finished.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
        clickAt(form, form->DiceClick);
        QTest::keyClick(form, Qt::Key_F1); // no control has the focus while they roll
        tickToTheEnd(form);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    }));
    // Three entries, so each press opened the topic exactly once.
    QCOMPARE(bench.helpTopics, (QList<unsigned long>{4, 4, 4}));
}

void tst_DiceForm::pointers_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("noDrop");
    // Everything except the buttons shows the no-drop pointer; DiceForm stands for the window's
    // own surface.
    for (const char *where : {"DiceForm", "Image1", "Image2", "Image3", "Label1", "Fortune"})
        QTest::newRow(where) << where << true;
    for (const char *button : {"DiceClick", "CancelBtn", "PrintBtn"})
        QTest::newRow(button) << button << false;
}

void tst_DiceForm::pointers()
{
    QFETCH(QString, control);
    QFETCH(bool, noDrop);
    TDiceForm form;
    verifyPointer(&form, control, noDrop);
}

void tst_DiceForm::looksOfTheWindow()
{
    TDiceForm form;
    verifyReadingWindowLooks(form);
    QCOMPARE(form.Label1->palette().color(QPalette::Window), QColor(Qt::white));
    QCOMPARE(form.Fortune->palette().color(QPalette::Window), QColor(Qt::white));
    QVERIFY(form.Fortune->wordWrap());
    // The longest sentence fits the panel below its empty line.
    const QFontMetrics fm(form.Fortune->font());
    for (const char *sentence : OracleSentences) {
        // The height of 1000 is only room to wrap in; the result is the height that the text
        // really takes at the panel's width.
        const QRect needed = fm.boundingRect(QRect(0, 0, form.Fortune->width(), 1000), Qt::TextWordWrap,
                                             QString::fromLatin1(sentence));
        // One more line is added for the empty one on top: four lines at a spacing of 16 need
        // about 64 + 16 = 80 pixels.
        QVERIFY2(needed.height() + fm.lineSpacing() <= form.Fortune->height(), sentence);
    }
    QCOMPARE(form.DiceClick->NumGlyphs(), 1);
    QVERIFY(!form.DiceClick->Glyph().isNull());
}

void tst_DiceForm::mainWindowOpensIt_data() { addMainWindowPressRows(); }

void tst_DiceForm::mainWindowOpensIt()
{
    QFETCH(QString, how);
    // Expects exactly one dice window for each way of pressing the button, so a press handled
    // twice fails.
    QCOMPARE(readingsOpenedBy<TDiceForm>(bench.form1.get(), how, bench.form1->DiceBtn, Qt::Key_I, DiceForm), 1);
}

void tst_DiceForm::screenReaderView_data()
{
    QTest::addColumn<QString>("state"); // "ready", "rolling", "finished"
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("spoken");    // "role: name"; {face} the die's face, {sentence} the oracle's
    QTest::addColumn<QString>("pressKeys"); // "-": no press offered
    QTest::newRow("ready: window") << "ready" << "DiceForm" << "dialog: Dice" << "-";
    // The faces are random, so the row holds a placeholder that is filled in once the window is
    // open.
    QTest::newRow("ready: die") << "ready" << "Image1" << "image: die showing {face}" << "-";
    QTest::newRow("ready: Roll") << "ready" << "DiceClick" << "button: Roll the Dice" << "Alt+R";
    QTest::newRow("ready: Cancel") << "ready" << "CancelBtn" << "button: Cancel" << "Alt+C";
    QTest::newRow("rolling: die") << "rolling" << "Image2" << "image: die, rolling" << "-";
    QTest::newRow("finished: dice") << "finished" << "Image3" << "image: die showing {face}" << "-";
    QTest::newRow("finished: sentence") << "finished" << "Fortune" << "label: {sentence}" << "-";
    QTest::newRow("finished: Exit") << "finished" << "CancelBtn" << "button: Exit" << "Alt+X";
    QTest::newRow("finished: Print") << "finished" << "PrintBtn" << "button: Print" << "Alt+P";
}

void tst_DiceForm::screenReaderView()
{
    QFETCH(QString, state);
    QFETCH(QString, control);
    QFETCH(QString, spoken);
    QFETCH(QString, pressKeys);
    QVERIFY(runDice([&](TDiceForm *form) {
        // Rolling and finished both begin with a throw and one tick by hand; finished then goes on
        // to the end.
        if (state != QLatin1String("ready")) {
            QTest::keyClick(form->windowHandle(), Qt::Key_R, Qt::AltModifier);
            form->Timer1Timer(form->Timer1);
        }
        if (state == QLatin1String("finished"))
            tickToTheEnd(form);
        // findChild searches only below the form, so the form's own name needs a case of its own.
        QObject *c = control == form->objectName() ? form : form->findChild<QObject *>(control);
        // faceOf is negative when the name is wrong. Without the sign, the comparison below shows
        // the name that was expected beside the one spoken.
        if (auto *die = qobject_cast<TImage *>(c))
            spoken.replace(QLatin1String("{face}"), QString::number(std::abs(faceOf(die))));
        spoken.replace(QLatin1String("{sentence}"), OracleFor(form->DiceTotal));
        QCOMPARE(spokenAs(c), spoken);
        QCOMPARE(pressKeysOf(c), pressKeys);
        // The window refuses to close while the dice roll, so the rolling row has to finish its
        // throw before the callback returns. In the other states this does nothing.
        tickToTheEnd(form);
    }));
}

QTEST_MAIN(tst_DiceForm)
#include "tst_diceform.moc"
