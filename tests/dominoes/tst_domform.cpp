/*
 * Opens the dominoes reading window and drives it with clicks, keys, close requests and screen
 * reader presses, checking what it shows and what it refuses. Most tests hand a lambda to
 * runDominoes, which runs it on the open form; a few build a Tdominoes directly when they need no
 * reading under way. Data slots supply rows, and the test of the same name runs once for each row.
 * Drawn tiles are recognised by comparing the form's TileUsed flags before and after an action.
 * The bench is shared: it is set up once, reset before each row and checked after it.
 */
#include "platform/Application.h"
#include "platform/Pictures.h"
#include "platform/Random.h"
#include "platform/WinHelp.h"
#include "readings/dominoes/DomMeanings.h"
#include "readings/dominoes/Domunit.h"
#include "shell/Cardunit.h"
#include "shell/Globals.h"

#include "../Accessibility.h"
#include "../ReadingFixture.h"

#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

namespace {
ReadingTestBench bench;
std::unique_ptr<PrivateCups> cups; // started by the first test that prints through it

// Where the offscreen 1024 x 768 screen centres a drawing window (435 x 255).
constexpr int centredLeft = (1024 - 435) / 2;
// Integer division drops the half pixel: (1024 - 435) / 2 gives 294 for the left edge and (768 -
// 255) / 2 gives 256 for the top.
constexpr int centredTop = (768 - 255) / 2;

// Uses the form's outer position and size, so a width of 435 here goes with a client width of 427.
QRect frameOf(const TForm *form) { return {form->Left(), form->Top(), form->Width(), form->Height()}; }

// What the user sees of one tile: its entry as lines of the reading text.
QStringList entryLines(int n)
{
    // Tiles are numbered from 1 and the table from 0, so tile 7 reads element 6. Nothing checks n
    // here: callers must pass 1 to 28, since 0 would turn into a huge index.
    const DominoMeaning &m = DominoMeanings[std::size_t(n - 1)];
    QStringList lines{QString::fromLatin1(m.first)};
    if (m.second)
        lines << QString() << QString::fromLatin1(m.second);
    // One line for an entry without a second paragraph, otherwise three: tile 11 gives its first
    // paragraph, an empty line and the second. The empty line that follows a drawn entry in the
    // window is not included, so callers add it themselves.
    return lines;
}

// Draws one tile with a click on `target` and returns its number.
int draw(Tdominoes *form, QWidget *target)
{
    // Must be a copy taken before the click, because the form changes its own flags while it
    // handles the click.
    const auto before = form->TileUsed;
    clickAt(form, target);
    return newlyUsed(before, form->TileUsed);
}

// A failed QVERIFY or QCOMPARE inside the lambda returns from the lambda only, not from the test.
// Callers therefore wrap this call in QVERIFY and put checks on the closed window after it.
bool runDominoes(const std::function<void(Tdominoes *)> &during) { return runReading(dominoes, during); }
}

// Qt Test finds its work through these private slots and runs the tests in the order declared, so
// a new test must be declared here to run at all. A slot with the suffix _data fills the table for
// the slot named before the suffix.
class tst_DomForm : public QObject {
    Q_OBJECT

private slots:
    // Qt Test gives these four names a meaning: the TestCase pair runs once around the whole
    // class, while init and cleanup run around each data row.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void tileNames_data();
    void tileNames();
    void domTextAppendsTheEntry_data();
    void domTextAppendsTheEntry();
    void drawingWindow();
    void drawsUntilTheReadingIsComplete_data();
    void drawsUntilTheReadingIsComplete();
    void completedWindowMovesUpWithoutClamping_data();
    void completedWindowMovesUpWithoutClamping();
    void noTileTwiceInAReadingEveryTileAcrossReadings();
    void readingTextCoversDeckAndCaptionOnceComplete();
    void closeRequestsAreRefused_data();
    void closeRequestsAreRefused();
    void cancelAndExitClose_data();
    void cancelAndExitClose();
    void onlyCancelTakesTheFocusWhileDrawing_data();
    void onlyCancelTakesTheFocusWhileDrawing();
    void f1OpensTopic3();
    void pointers_data();
    void pointers();
    void looksOfTheWindow();
    void mainWindowOpensIt_data();
    void mainWindowOpensIt();
    void drawKey_data();
    void drawKey();
    void screenReaderView_data();
    void screenReaderView();
    void screenReaderDrawsAndReadsAtOnce_data();
    void screenReaderDrawsAndReadsAtOnce();

};

void tst_DomForm::initTestCase() { bench.setUp(); }

void tst_DomForm::init() { bench.reset(); }

void tst_DomForm::cleanup()
{
    // Also runs after a row that failed half-way, so a form left behind in the global pointer is
    // seen here and not in a later test.
    bench.verifyClean(dominoes);
}

void tst_DomForm::cleanupTestCase()
{
    bench.tearDown();
    // Released here and not left to static destruction, which would come after main has destroyed
    // the application object. Does nothing if no test started it.
    cups.reset();
}

void tst_DomForm::tileNames_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("name");
    // The rows sit on the joints of the numbering. Seven tiles have six as their higher half (1 to
    // 7), six have five (8 to 13) and five have four (14 to 18), so 8 is five-five and 18 is
    // four-blank.
    QTest::newRow("first") << 1 << "six-six";
    QTest::newRow("second") << 2 << "six-five";
    QTest::newRow("six-blank") << 7 << "six-blank";
    QTest::newRow("next double") << 8 << "five-five";
    QTest::newRow("four-blank") << 18 << "four-blank";
    QTest::newRow("two-one") << 24 << "two-one";
    QTest::newRow("last") << 28 << "blank-blank";
    // Just outside the set of 28. Such a number must not be looked up in the meanings table, where
    // n - 1 would be -1 or 28.
    QTest::newRow("none below") << 0 << "";
    QTest::newRow("none above") << 29 << "";
}

void tst_DomForm::tileNames()
{
    QFETCH(int, n);
    QFETCH(QString, name);
    QCOMPARE(TileName(n), name);
    // The picture's spoken name and the meaning's heading agree.
    if (!name.isEmpty())
        QVERIFY(QString::fromLatin1(DominoMeanings[std::size_t(n - 1)].first).startsWith(name.toUpper() + ": "));
}

void tst_DomForm::domTextAppendsTheEntry_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QStringList>("added");
    QTest::newRow("six-blank, one paragraph")
        << 7
        << QStringList{"SIX-BLANK: This tile warns against dishonest and spiteful people. Someone may cause you "
                       "harm because of gossip."};
    QTest::newRow("five-two, two paragraphs")
        << 11
        << QStringList{"FIVE-TWO: This tile often predicts a birth in the family.", "",
                       "Another interpretation is that a friend will help you take a closer look at your life. A "
                       "period of introspection and self-assessment can help you make some necessary changes."};
    // Numbers outside 1 to 28 must add nothing to the text, not even an empty line.
    QTest::newRow("below the set") << 0 << QStringList{};
    QTest::newRow("above the set") << 29 << QStringList{};
    QTest::newRow("negative") << -1 << QStringList{};
    QTest::newRow("far out") << 32767 << QStringList{};
}

void tst_DomForm::domTextAppendsTheEntry()
{
    QFETCH(int, n);
    QFETCH(QStringList, added);
    Tdominoes form;
    // Starts from known contents. The line added next shows that DomText appends to the text and
    // does not replace it.
    form.M->Clear();
    form.M->Add(QStringLiteral("before"));
    form.DomText(n);
    // For tile 7 this expects two lines and for tile 11 four, counting "before". No empty line
    // closes the entry: the one seen after each drawn tile does not come from DomText.
    QCOMPARE(form.M->Lines(), QStringList{"before"} + added);
}

void tst_DomForm::drawingWindow()
{
    QVERIFY(runDominoes([&](Tdominoes *form) {
        QCOMPARE(dominoes, form);
        QCOMPARE(form->Caption(), QStringLiteral("Dominoes"));
        // NextSlot counts from 1 and names the slot the next tile goes into, so it reaches 4 once
        // three tiles are drawn.
        QCOMPARE(form->NextSlot, 1);
        QCOMPARE(frameOf(form), QRect(centredLeft, centredTop, 435, 255));
        QCOMPARE(form->ClientWidth(), 427);
        // The slots are 104 pixels apart and 75 wide, which leaves 29 pixels between two tiles.
        const int lefts[] = {72, 176, 280};
        const TImage *tiles[] = {form->Image1, form->Image2, form->Image3};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(tiles[i]->geometry(), QRect(lefts[i], 26, 75, 73));
            QVERIFY(tiles[i]->Picture().isNull());
        }
        QVERIFY(form->Deck->isVisible());
        QCOMPARE(form->Deck->geometry(), QRect(60, 126, 75, 73));
        QCOMPARE(form->Deck->Picture(), Picture(QStringLiteral("DOMINO_DECK")));
        // Two null pictures could compare equal, so the check above proves little unless the
        // picture is also known to be loaded.
        QVERIFY(!form->Deck->Picture().isNull());
        QVERIFY(form->Label1->isVisible());
        QCOMPARE(form->Label1->Caption(), QStringLiteral("Click here to draw a tile"));
        QCOMPARE(form->Label1->geometry(), QRect(144, 142, 84, 32));
        QCOMPARE(form->CancelBtn->Caption(), QStringLiteral("&Cancel"));
        QCOMPARE(form->CancelBtn->geometry(), QRect(270, 154, 89, 33));
        QCOMPARE(form->CancelBtn->Kind(), bkCancel);
        QVERIFY(!form->PrintBtn->isVisible());
        // The text control exists from the start and collects entries while hidden; it is only
        // shown with the third tile.
        QVERIFY(!form->M->isVisible());
        QCOMPARE(form->M->Lines(), QStringList());
        QCOMPARE(QApplication::focusWidget(), form->CancelBtn);
    }));
}

void tst_DomForm::drawsUntilTheReadingIsComplete_data()
{
    QTest::addColumn<QStringList>("clicks"); // what each draw clicks
    QTest::newRow("deck") << QStringList{"Deck", "Deck", "Deck"};
    QTest::newRow("caption") << QStringList{"Label1", "Label1", "Label1"};
    QTest::newRow("both") << QStringList{"Label1", "Deck", "Label1"};
}

void tst_DomForm::drawsUntilTheReadingIsComplete()
{
    QFETCH(QStringList, clicks);
    QVERIFY(runDominoes([&](Tdominoes *form) {
        const QList<TImage *> order{form->Image1, form->Image2, form->Image3};
        // Taken before the first draw, because completing the reading moves the window: from a top
        // of 256 it goes to 186 while its height grows from 255 to 407.
        const int topWhileDrawing = form->Top();
        QList<int> drawn;
        QStringList expectedText;
        for (int k = 0; k < 3; ++k) {
            // Checked before each click, the third included, so the window may only grow once the
            // last tile is drawn.
            QCOMPARE(form->Height(), 255);
            const int n = draw(form, form->findChild<QWidget *>(clicks[k]));
            QVERIFY2(n >= 1 && n <= 28, "a click draws one tile");
            drawn << n;
            // The expected text grows with the draws: each entry is followed by one empty line,
            // including the last one.
            expectedText << entryLines(n) << QString();
            QCOMPARE(order[k]->Picture(), Picture(QStringLiteral("BITMAP_%1").arg(n)));
            QVERIFY(!order[k]->Picture().isNull());
            QCOMPARE(order[k]->accessibleName(), TileName(n));
            QCOMPARE(form->M->Lines(), expectedText);
            // After the third draw there is no next slot, so order[k + 1] would be out of range,
            // and the text and the Print button are meant to be visible by then.
            if (k < 2) {
                QCOMPARE(form->NextSlot, k + 2);
                QVERIFY(order[k + 1]->Picture().isNull());
                QVERIFY(!form->M->isVisible());
                QVERIFY(!form->PrintBtn->isVisible());
            }
        }
        // The set drops duplicates, so a size of 3 means three different tiles. The count of flags
        // below adds that no further tile was marked as used.
        QCOMPARE(QSet<int>(drawn.begin(), drawn.end()).size(), 3);
        QCOMPARE(int(std::count(form->TileUsed.begin(), form->TileUsed.end(), true)), 3);
        QCOMPARE(form->NextSlot, 4);

        // The finished reading.
        QCOMPARE(frameOf(form), QRect(centredLeft, topWhileDrawing - 70, 435, 407));
        TMemo *M = form->M;
        QVERIFY(M->isVisible());
        // The text spans the client width and runs from y 126 to 331. That covers the deck (126 to
        // 199) and its caption (142 to 174) and ends above the buttons at 342.
        QCOMPARE(M->geometry(), QRect(0, 126, 427, 205));
        QCOMPARE(M->Lines(), expectedText);
        // The reading must open at its beginning although its last lines were added just before.
        // Caret, scroll bar and the block found near the top left corner each have to agree on
        // that.
        QCOMPARE(M->CaretPosition(), 0);
        QCOMPARE(M->verticalScrollBar()->value(), 0);
        QCOMPARE(M->cursorForPosition(QPoint(4, 4)).block().text(), entryLines(drawn[0]).first());
        QVERIFY(M->verticalScrollBar()->isVisible());
        // They stay where they were, under the text.
        QVERIFY(form->Deck->isVisible());
        QVERIFY(form->Label1->isVisible());
        // The same button serves both phases: Cancel becomes Exit with a new shortcut letter and
        // moves down beside Print.
        QCOMPARE(form->CancelBtn->Caption(), QStringLiteral("E&xit"));
        QCOMPARE(form->CancelBtn->geometry(), QRect(123, 342, 89, 33));
        QCOMPARE(form->PrintBtn->Caption(), QStringLiteral("&Print"));
        QCOMPARE(form->PrintBtn->geometry(), QRect(222, 342, 89, 33));
        QVERIFY(form->PrintBtn->isVisible());
        QVERIFY(form->PrintBtn->isEnabled());
        for (TImage *tile : order)
            QCOMPARE(tile->y(), 26);
    }));
}

void tst_DomForm::completedWindowMovesUpWithoutClamping_data()
{
    QTest::addColumn<int>("topWhileDrawing");
    // The window goes up by 70 from wherever it stands, even past the screen edge: 30 becomes -40,
    // 0 becomes -70 and 400 becomes 330.
    QTest::newRow("moved near the top") << 30;
    QTest::newRow("at the top edge") << 0;
    QTest::newRow("moved further down") << 400;
}

void tst_DomForm::completedWindowMovesUpWithoutClamping()
{
    QFETCH(int, topWhileDrawing);
    QVERIFY(runDominoes([&](Tdominoes *form) {
        form->SetTop(topWhileDrawing); // as if the user had moved it
        for (int k = 0; k < 3; ++k)
            draw(form, form->Deck);
        QCOMPARE(frameOf(form), QRect(centredLeft, topWhileDrawing - 70, 435, 407));
    }));
}

void tst_DomForm::noTileTwiceInAReadingEveryTileAcrossReadings()
{
    QSet<int> seen;
    // Fixed seeds make the 150 readings the same in each run, so whether their 450 draws reach all
    // 28 tiles does not depend on luck.
    for (std::uint32_t seed = 1; seed <= 150; ++seed) {
        FixRandomSeed(seed);
        auto form = CreateForm<Tdominoes>();
        // This test opens the form without runDominoes, so it has to set the global pointer
        // itself.
        dominoes = form.get();
        form->Show();
        QSet<int> reading;
        for (int k = 0; k < 3; ++k)
            reading << draw(form.get(), form->Deck);
        // Cleared before the form is destroyed, so that the pointer does not outlive it, and
        // before the check below, which may leave the test early.
        dominoes = nullptr;
        form.reset();
        // A repeated tile makes the set smaller than 3, and a 0 in it stands for a click that drew
        // nothing.
        QVERIFY2(reading.size() == 3 && !reading.contains(0), qPrintable(QStringLiteral("seed %1").arg(seed)));
        seen += reading;
    }
    QCOMPARE(seen.size(), 28);
}

void tst_DomForm::readingTextCoversDeckAndCaptionOnceComplete()
{
    QVERIFY(runDominoes([&](Tdominoes *form) {
        for (int k = 0; k < 3; ++k)
            draw(form, form->Label1);
        const QStringList text = form->M->Lines();
        const auto used = form->TileUsed;
        const QRect under = form->M->geometry();
        for (QWidget *w : {static_cast<QWidget *>(form->Deck), static_cast<QWidget *>(form->Label1)}) {
            QVERIFY(w->isVisible());
            // Both rectangles are in the form's coordinates. The deck shares its top edge, y 126,
            // with the text; QRect::contains accepts shared edges.
            QVERIFY(under.contains(w->geometry()));
            // Every corner and the middle: M takes the click.
            const QRect r = w->geometry();
            // childAt returns the innermost widget, which in a scrolling text control is its
            // viewport and not M itself, so the test asks for ancestry instead of comparing
            // pointers.
            for (const QPoint at : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight(), r.center()})
                QVERIFY(form->M->isAncestorOf(form->childAt(at)));
            clickAt(form, w);
        }
        QCOMPARE(form->M->Lines(), text);
        QVERIFY(form->TileUsed == used);
        QCOMPARE(form->NextSlot, 4);
    }));
}

void tst_DomForm::closeRequestsAreRefused_data()
{
    QTest::addColumn<int>("draws");
    QTest::addColumn<QString>("request");
    // Nothing drawn, half-way and complete, each with three ways of asking: nine rows in total.
    for (const int draws : {0, 2, 3}) {
        QTest::addRow("%d drawn, window system close", draws) << draws << "system";
        QTest::addRow("%d drawn, QWidget::close", draws) << draws << "close";
        QTest::addRow("%d drawn, Close", draws) << draws << "Close";
    }
}

void tst_DomForm::closeRequestsAreRefused()
{
    QFETCH(int, draws);
    QFETCH(QString, request);
    bool stillUp = false;
    QVERIFY(runDominoes([&](Tdominoes *form) {
        for (int k = 0; k < draws; ++k)
            draw(form, form->Deck);
        const QStringList text = form->M->Lines();
        const QRect frame = frameOf(form);
        QVERIFY(!requestClose(form, request));
        QVERIFY(form->isVisible());
        QVERIFY(!form->MayClose);
        QCOMPARE(form->M->Lines(), text);
        QCOMPARE(form->NextSlot, draws + 1);
        QCOMPARE(frameOf(form), frame);
        QCOMPARE(bench.errors, QStringList()); // refused without a message
        // Looks again from the event loop, since a close could still take effect after this lambda
        // returns. With form as its context the timer is dropped if the form is destroyed first,
        // and stillUp then stays false.
        QTimer::singleShot(5, form, [&stillUp, form] {
            stillUp = form->isVisible() && QApplication::activeModalWidget() == form;
        });
    }));
    QVERIFY(stillUp);
}

void tst_DomForm::cancelAndExitClose_data()
{
    QTest::addColumn<int>("draws");
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel clicked before any draw") << 0 << "click";
    QTest::newRow("Cancel clicked half-way") << 2 << "click";
    QTest::newRow("Escape half-way") << 1 << "escape";
    QTest::newRow("Alt+C half-way") << 1 << "alt";
    QTest::newRow("Alt+Shift+C half-way") << 1 << "alt+shift";
    QTest::newRow("Space on Cancel") << 0 << "space";
    QTest::newRow("Exit clicked") << 3 << "click";
    QTest::newRow("Escape when complete") << 3 << "escape";
    QTest::newRow("Escape from the reading text") << 3 << "escape in M";
    QTest::newRow("Alt+X when complete") << 3 << "alt";
}

void tst_DomForm::cancelAndExitClose()
{
    QFETCH(int, draws);
    QFETCH(QString, how);
    // A QPointer becomes null when its object is destroyed, so it can be examined after the form
    // is gone.
    QPointer<Tdominoes> shown;
    QVERIFY(runDominoes([&](Tdominoes *form) {
        shown = form;
        for (int k = 0; k < draws; ++k)
            draw(form, form->Deck);
        if (how == QLatin1String("click")) {
            clickAt(form, form->CancelBtn);
        } else if (how == QLatin1String("escape")) {
            QTest::keyClick(form, Qt::Key_Escape);
        } else if (how == QLatin1String("space")) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        } else if (how == QLatin1String("escape in M")) {
            // Drawing leaves the focus on the button, so it is moved by hand to show that Escape
            // still closes the window from inside the text.
            form->M->setFocus();
            QTest::keyClick(form->M, Qt::Key_Escape);
        } else {
            // The letter follows the button's caption: C for "&Cancel" while drawing and X for
            // "E&xit" after the third tile. Shift is added only for the row that checks it makes
            // no difference.
            const Qt::KeyboardModifiers shift = how == QLatin1String("alt+shift") ? Qt::ShiftModifier : Qt::NoModifier;
            QTest::keyClick(form, draws == 3 ? Qt::Key_X : Qt::Key_C, Qt::AltModifier | shift);
        }
        QVERIFY(form->MayClose);
        // Exit reports the same result as Cancel: finishing the reading does not change what the
        // window returns.
        QCOMPARE(form->ModalResult(), int(mrCancel));
    }));
    QVERIFY(shown.isNull()); // its creator destroyed it
}

void tst_DomForm::onlyCancelTakesTheFocusWhileDrawing_data()
{
    QTest::addColumn<int>("draws");
    QTest::addColumn<bool>("byKey"); // D rather than a click on the deck
    QTest::addColumn<QStringList>("chain"); // from CancelBtn on
    // A chain that leads from CancelBtn straight back to it means that Tab finds no other stop.
    // Once the reading is complete, Print and the text join in that order.
    QTest::newRow("nothing drawn") << 0 << false << QStringList{"CancelBtn", "CancelBtn"};
    QTest::newRow("two drawn") << 2 << false << QStringList{"CancelBtn", "CancelBtn"};
    QTest::newRow("two drawn by D") << 2 << true << QStringList{"CancelBtn", "CancelBtn"};
    QTest::newRow("complete") << 3 << false << QStringList{"CancelBtn", "PrintBtn", "M", "CancelBtn"};
    QTest::newRow("complete by D") << 3 << true << QStringList{"CancelBtn", "PrintBtn", "M", "CancelBtn"};
}

void tst_DomForm::onlyCancelTakesTheFocusWhileDrawing()
{
    QFETCH(int, draws);
    QFETCH(bool, byKey);
    QFETCH(QStringList, chain);
    QVERIFY(runDominoes([&](Tdominoes *form) {
        // D goes to the window handle and not to a chosen widget, so Qt delivers it as it would a
        // key from the keyboard.
        for (int k = 0; k < draws; ++k) {
            if (byKey)
                QTest::keyClick(form->windowHandle(), Qt::Key_D);
            else
                draw(form, form->Deck);
        }
        // Makes sure each click or key really drew a tile; otherwise the focus checks below would
        // pass without testing anything.
        QCOMPARE(form->NextSlot, draws + 1);
        QCOMPARE(QApplication::focusWidget(), form->CancelBtn); // drawing takes no focus
        verifyTabChain(chain);
    }));
}

void tst_DomForm::f1OpensTopic3()
{
    QVERIFY(runDominoes([&](Tdominoes *form) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
        for (int k = 0; k < 3; ++k)
            draw(form, form->Deck);
        form->M->setFocus();
        QTest::keyClick(form->M, Qt::Key_F1);
    }));
    // One request comes from the button before any draw and one from the text of the finished
    // reading; both must ask for topic 3.
    QCOMPARE(bench.helpTopics, (QList<unsigned long>{3, 3}));
}

void tst_DomForm::pointers_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("noDrop");
    // The first name is the form itself, the others its children. These take no click, unlike the
    // four controls in the next loop.
    for (const char *where : {"dominoes", "Image1", "Image2", "Image3", "M"})
        QTest::newRow(where) << where << true;
    for (const char *acts : {"Deck", "Label1", "CancelBtn", "PrintBtn"})
        QTest::newRow(acts) << acts << false;
}

void tst_DomForm::pointers()
{
    QFETCH(QString, control);
    QFETCH(bool, noDrop);
    Tdominoes form;
    verifyPointer(&form, control, noDrop);
}

void tst_DomForm::looksOfTheWindow()
{
    Tdominoes form;
    verifyReadingWindowLooks(form);
    QVERIFY(fitsItsBox(form.Label1));
}

void tst_DomForm::mainWindowOpensIt_data() { addMainWindowPressRows(); }

void tst_DomForm::mainWindowOpensIt()
{
    QFETCH(QString, how);
    // In the main window D opens this reading, while inside the reading the same key draws a tile.
    // One press must open it exactly once.
    QCOMPARE(readingsOpenedBy<Tdominoes>(bench.form1.get(), how, bench.form1->DominoBtn, Qt::Key_D, dominoes), 1);
}

void tst_DomForm::drawKey_data() { addDealKeyRows(); }

// D draws as a click on the deck does, while the deck takes clicks: never
// once the reading text covers it.
void tst_DomForm::drawKey()
{
    QFETCH(int, dealtBefore);
    QFETCH(int, deals);
    QVERIFY(runDominoes([&](Tdominoes *form) {
        for (int k = 0; k < dealtBefore; ++k)
            draw(form, form->Deck);
        // Taken after the preparing draws, so that any growth seen later comes from the key press
        // alone.
        const int lines = form->M->LineCount();
        QVERIFY(pressDealKey(form, cups));
        QCOMPARE(int(std::count(form->TileUsed.begin(), form->TileUsed.end(), true)), dealtBefore + deals);
        // Compares two truth values: the text must grow when the key drew something and must stay
        // as it was when it did not.
        QCOMPARE(form->M->LineCount() > lines, deals > 0);
        // With two tiles drawn and one more by key this gives min(3, 3) + 1 = 4. The cap keeps the
        // expected slot from passing 4.
        QCOMPARE(form->NextSlot, std::min(dealtBefore + deals, 3) + 1);
    }));
}

void tst_DomForm::screenReaderView_data()
{
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("spoken");    // "role: name"
    QTest::addColumn<QString>("pressKeys"); // "-": no press offered
    QTest::newRow("drawing: window") << false << "dominoes" << "dialog: Dominoes" << "-";
    QTest::newRow("drawing: deck") << false << "Deck" << "image: Deck" << "D";
    QTest::newRow("drawing: caption") << false << "Label1" << "label: Click here to draw a tile" << "D";
    QTest::newRow("drawing: empty slot") << false << "Image1" << "image: " << "-";
    // The spoken name drops the ampersand of "&Cancel", and the letter after it becomes the Alt
    // key offered to the reader.
    QTest::newRow("drawing: Cancel") << false << "CancelBtn" << "button: Cancel" << "Alt+C";
    QTest::newRow("drawing: Print, hidden") << false << "PrintBtn" << "button: Print" << "";
    QTest::newRow("drawing: reading text") << false << "M" << "text: Reading" << "-";
    // Under the reading text they take no press.
    QTest::newRow("complete: deck") << true << "Deck" << "image: Deck" << "-";
    QTest::newRow("complete: caption") << true << "Label1" << "label: Click here to draw a tile" << "-";
    QTest::newRow("complete: Exit") << true << "CancelBtn" << "button: Exit" << "Alt+X";
    QTest::newRow("complete: Print") << true << "PrintBtn" << "button: Print" << "Alt+P";
}

void tst_DomForm::screenReaderView()
{
    QFETCH(bool, complete);
    QFETCH(QString, control);
    QFETCH(QString, spoken);
    QFETCH(QString, pressKeys);
    QVERIFY(runDominoes([&](Tdominoes *form) {
        for (int k = 0; complete && k < 3; ++k)
            draw(form, form->Deck);
        // findChild searches only below the form, so the row that names the form itself needs this
        // separate case.
        QObject *c = control == form->objectName() ? form : form->findChild<QObject *>(control);
        QCOMPARE(spokenAs(c), spoken);
        QCOMPARE(pressKeysOf(c), pressKeys);
    }));
}

void tst_DomForm::screenReaderDrawsAndReadsAtOnce_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("deck pressed by the reader") << "Deck";
    QTest::newRow("caption pressed by the reader") << "Label1";
    QTest::newRow("D") << "D";
}

// A new tile's name and meaning are there for a screen reader the moment it
// is drawn, however it was drawn.
void tst_DomForm::screenReaderDrawsAndReadsAtOnce()
{
    QFETCH(QString, how);
    QVERIFY(runDominoes([&](Tdominoes *form) {
        if (how == QLatin1String("D"))
            QTest::keyClick(form->windowHandle(), Qt::Key_D);
        else
            pressFromReader(form->findChild<QObject *>(how));
        // Retries while events are processed, because a press made through the accessibility
        // interface need not have been carried out when the call returns.
        QTRY_COMPARE(form->NextSlot, 2);
        // A value-initialised flag set has no tile marked, so comparing with it yields the single
        // tile drawn so far.
        const int n = newlyUsed(decltype(form->TileUsed){}, form->TileUsed);
        QStringList meaning = entryLines(n);
        // The spoken description joins the paragraphs with one space. The empty line between them
        // has to go first, or two spaces would be expected for an entry such as tile 11.
        meaning.removeAll(QString());
        QCOMPARE(spokenAs(form->Image1), QStringLiteral("image: ") + TileName(n));
        QCOMPARE(QAccessible::queryAccessibleInterface(form->Image1)->text(QAccessible::Description),
                 meaning.join(QLatin1Char(' ')));
        QCOMPARE(QApplication::focusWidget(), form->CancelBtn);
    }));
}

// Supplies a main that creates the QApplication the widgets need and runs the class. The moc
// output is included after it because the Q_OBJECT class is defined in a source file and not in a
// header.
QTEST_MAIN(tst_DomForm)
#include "tst_domform.moc"
