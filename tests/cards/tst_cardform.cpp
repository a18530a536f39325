/*
 * Drives TCardForm as a user would, from the first deal to the finished reading, and compares its
 * state, layout, text and accessibility. Tests that need the modal window hand a lambda to
 * runReading, which sets CardCount, opens the window and runs the lambda while it is up; deal()
 * clicks and tells the card from the change in CardUsed. A failed check inside such a lambda
 * leaves only the lambda: the failure is recorded and the fixture then closes the window. The
 * shared bench collects error boxes and help requests, is emptied before each test and checked for
 * leftovers after it.
 */
#include "platform/Application.h"
#include "platform/Pictures.h"
#include "platform/Printer.h"
#include "platform/Random.h"
#include "platform/WinHelp.h"
#include "shell/Cardunit.h"

#include "Reading.h"

#include "../Accessibility.h"
#include "../PrivateCups.h"

#include <QScopeGuard>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QWindow>

namespace {
// The hooks installed by setUp() keep a pointer to this object, so it has to outlive them;
// tearDown() takes them out again.
ReadingTestBench bench;
std::unique_ptr<PrivateCups> cups; // started by the first test that prints through it

// Where the offscreen 1024 x 768 screen centres a dealing window (415 x 292).
constexpr int centredLeft = (1024 - 415) / 2;
// These come to 304 (609 / 2, rounded down) and 238.
constexpr int centredTop = (768 - 292) / 2;

// A heading as a screen reader should say it: "QUEEN OF HEARTS" -> "Queen of Hearts".
QString spoken(const QString &heading)
{
    // The words must not be empty, as w[0] needs a character, so a heading may have only single
    // blanks between its words.
    QStringList words = heading.toLower().split(QLatin1Char(' '));
    for (QString &w : words)
        if (w != QLatin1String("of"))
            w[0] = w[0].toUpper();
    return words.join(QLatin1Char(' '));
}

// From left to right, whether shown or hidden.
QList<TImage *> slotsOf(TCardForm *form) { return {form->Card1, form->Card2, form->Card3}; }

// Slots in the order they fill.
QList<TImage *> dealtSlots(TCardForm *form, int count)
{
    // A one-card reading uses the middle slot alone.
    return count == 1 ? QList<TImage *>{form->Card2} : slotsOf(form);
}

}

// Qt Test runs the slots in the order declared, with init() and cleanup() around each data row, so
// a row starts with empty error and help lists.
class tst_CardForm : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void dealingWindow_data();
    void dealingWindow();
    void dealsUntilTheReadingIsComplete_data();
    void dealsUntilTheReadingIsComplete();
    void completedWindowMovesUpWithoutClamping_data();
    void completedWindowMovesUpWithoutClamping();
    void threeOfClubsInAOneCardReadingLeavesSixLines();
    void noCardTwiceInAReadingEveryCardAcrossReadings();
    void readingTextCoversDeckAndCaptionOnceComplete();
    void closeRequestsAreRefused_data();
    void closeRequestsAreRefused();
    void cancelAndExitClose_data();
    void cancelAndExitClose();
    void printButtonStaysOpen();
    void tabOrder_data();
    void tabOrder();
    void f1OpensTopic2();
    void pointers_data();
    void pointers();
    void looksOfTheWindow();
    void eachMainWindowPressSetsCardCount_data();
    void eachMainWindowPressSetsCardCount();
    void mainWindowTakesNoInputDuringAReading();
    void dealKey_data();
    void dealKey();
    void dealKeyDealsAsClicksDo_data();
    void dealKeyDealsAsClicksDo();
    void screenReaderView_data();
    void screenReaderView();
    void screenReaderDealsAndReadsAtOnce_data();
    void screenReaderDealsAndReadsAtOnce();
};

void tst_CardForm::initTestCase() { bench.setUp(); }

void tst_CardForm::init() { bench.reset(); }

void tst_CardForm::cleanup()
{
    // Needs CardForm to be null again, so a test that sets the reference by hand must also clear
    // it. It also lifts a seed fixed by the test, which would otherwise carry over into the next
    // one.
    bench.verifyClean(CardForm);
}

void tst_CardForm::cleanupTestCase()
{
    bench.tearDown();
    // Ends the scheduler, if one was started, while the application object still exists. Left to
    // itself, the global would be destroyed only after main() has returned.
    cups.reset();
}

void tst_CardForm::dealingWindow_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QList<bool>>("slotsShown");
    QTest::addColumn<int>("nextSlot");
    // Slots count from 1. A single card goes to the middle, so that reading starts at slot 2, a
    // three-card reading at 1.
    QTest::newRow("one card") << 1 << "One-Card  Fortune" << QList<bool>{false, true, false} << 2;
    QTest::newRow("three cards") << 3 << "Three-Card  Fortune" << QList<bool>{true, true, true} << 1;
}

void tst_CardForm::dealingWindow()
{
    QFETCH(int, count);
    QFETCH(QString, title);
    QFETCH(QList<bool>, slotsShown);
    QFETCH(int, nextSlot);
    QVERIFY(runReading(count, [&](TCardForm *form) {
        QCOMPARE(form->Caption(), title);
        QCOMPARE(form->NextSlot, nextSlot);
        QCOMPARE(QRect(form->Left(), form->Top(), form->Width(), form->Height()),
                 QRect(centredLeft, centredTop, 415, 292));
        // The frame takes 8 of the 415 pixels. The remaining 407 are the width that the reading
        // text fills once the reading is complete.
        QCOMPARE(form->ClientWidth(), 407);
        const int lefts[] = {45, 168, 289};
        for (int i = 0; i < 3; ++i) {
            // Place and picture are checked for hidden slots too: in a one-card reading the outer
            // two are laid out but not shown.
            TImage *card = slotsOf(form)[i];
            QCOMPARE(card->isVisible(), slotsShown[i]);
            QCOMPARE(card->geometry(), QRect(lefts[i], 40, 71, 95));
            QCOMPARE(card->Picture(), Picture(QStringLiteral("CARDBACK_SLOT")));
        }
        QVERIFY(form->CardDeck->isVisible());
        QCOMPARE(form->CardDeck->Picture(), Picture(QStringLiteral("CARDBACK_DECK")));
        QVERIFY(form->Label1->isVisible());
        QCOMPARE(form->Label1->text(), QStringLiteral("Click Here to Deal a Card"));
        QCOMPARE(form->CancelBtn->Caption(), QStringLiteral("&Cancel"));
        QCOMPARE(form->CancelBtn->geometry(), QRect(260, 160, 89, 33));
        QVERIFY(!form->PrintBtn->isVisible());
        QVERIFY(!form->M->isVisible());
        // No text may be waiting in the hidden box before the first deal.
        QCOMPARE(form->M->Lines(), QStringList());
    }));
}

void tst_CardForm::dealsUntilTheReadingIsComplete_data()
{
    QTest::addColumn<int>("count");
    // Object names, looked up with findChild. A row needs as many as its count, since deal k reads
    // clicks[k].
    QTest::addColumn<QStringList>("clicks"); // what each deal clicks
    const QString deck = QStringLiteral("CardDeck"), caption = QStringLiteral("Label1");
    QTest::newRow("one card, deck") << 1 << QStringList{deck};
    QTest::newRow("one card, caption") << 1 << QStringList{caption};
    QTest::newRow("three cards, deck") << 3 << QStringList{deck, deck, deck};
    QTest::newRow("three cards, caption") << 3 << QStringList{caption, caption, caption};
    QTest::newRow("three cards, both") << 3 << QStringList{caption, deck, caption};
}

void tst_CardForm::dealsUntilTheReadingIsComplete()
{
    QFETCH(int, count);
    QFETCH(QStringList, clicks);
    QVERIFY(runReading(count, [&](TCardForm *form) {
        const QList<TImage *> order = dealtSlots(form, count);
        // Taken before the first deal, because the last one moves the window.
        const int topWhileDealing = form->Top();
        QList<int> dealt;
        QStringList expectedText;
        for (int k = 0; k < count; ++k) {
            // Checked ahead of each deal, so the window must keep its height until the last card
            // is down.
            QCOMPARE(form->Height(), 292);
            const int n = deal(form, form->findChild<QWidget *>(clicks[k]));
            QVERIFY2(n >= 1 && n <= 52, "a click deals one card");
            dealt << n;
            // A blank line follows each entry, which makes four lines for one paragraph and six
            // for two.
            expectedText << entryLines(n) << QString();
            QCOMPARE(order[k]->Picture(), Picture(QStringLiteral("CARD%1").arg(n)));
            QCOMPARE(order[k]->accessibleName(), spoken(QString::fromLatin1(CardMeanings[n - 1].heading)));
            // Reached only in a three-card reading with cards still to come. After the first deal
            // k is 0 and the next slot is 2.
            if (k + 1 < count) {
                QCOMPARE(form->NextSlot, k + 2);
                QVERIFY(form->CardDeck->isVisible());
                QVERIFY(!form->M->isVisible());
                QCOMPARE(order[k + 1]->Picture(), Picture(QStringLiteral("CARDBACK_SLOT")));
            }
        }
        QCOMPARE(QSet<int>(dealt.begin(), dealt.end()).size(), count);
        // newlyUsed reports just the first new flag, so a click that dealt two cards would show
        // only in this total.
        QCOMPARE(int(std::count(form->CardUsed.begin(), form->CardUsed.end(), true)), count);
        // Four means complete for both kinds: three cards go 1, 2, 3, 4, while one card goes from
        // 2 straight to 4.
        QCOMPARE(form->NextSlot, 4);

        // The finished reading.
        QCOMPARE(form->Height(), 440);
        QCOMPARE(form->Width(), 415);
        // The window grows by 148 pixels but moves up by 80, so from the centred position its top
        // goes from 238 to 158.
        QCOMPARE(form->Top(), topWhileDealing - 80);
        QCOMPARE(form->Left(), centredLeft);
        QVERIFY(!form->CardDeck->isVisible());
        QVERIFY(!form->Label1->isVisible());
        const int lefts[] = {45, 168, 289};
        for (int i = 0; i < 3; ++i) {
            TImage *card = slotsOf(form)[i];
            QCOMPARE(card->isVisible(), order.contains(card));
            // The slots rise from 40 to 14 to make room for the text, the hidden ones included.
            QCOMPARE(card->pos(), QPoint(lefts[i], 14));
        }
        TMemo *M = form->M;
        QVERIFY(M->isVisible());
        QCOMPARE(M->geometry(), QRect(0, 124, 407, 235));
        QCOMPARE(M->Lines(), expectedText);
        // The last line is blank, so the plain text ends with a newline.
        QCOMPARE(M->toPlainText(), expectedText.join(QLatin1Char('\n')));
        // The caret must be back at the start; left at the end of the text, it could keep the view
        // scrolled away from the first card.
        QCOMPARE(M->CaretPosition(), 0);
        QCOMPARE(M->verticalScrollBar()->value(), 0);
        // The top of the view shows the first card's heading.
        QCOMPARE(M->cursorForPosition(QPoint(4, 4)).block().text(),
                 QString::fromLatin1(CardMeanings[dealt[0] - 1].heading));
        // A single entry gets no scroll bar, even though the longest may have two paragraphs;
        // three entries get a vertical one.
        QCOMPARE(M->ScrollBars(), count == 1 ? ssNone : ssVertical);
        QCOMPARE(M->verticalScrollBar()->isVisible(), count == 3);
        QCOMPARE(form->CancelBtn->Caption(), QStringLiteral("E&xit"));
        QCOMPARE(form->CancelBtn->geometry(), QRect(128, 374, 89, 33)); // 15 px right of centre
        QCOMPARE(form->PrintBtn->Caption(), QStringLiteral("&Print"));
        QCOMPARE(form->PrintBtn->geometry(), QRect(227, 374, 89, 33));
        QVERIFY(form->PrintBtn->isVisible());
        QVERIFY(form->PrintBtn->isEnabled());
    }));
}

void tst_CardForm::completedWindowMovesUpWithoutClamping_data()
{
    QTest::addColumn<int>("topWhileDealing");
    // 30 ends at -50 and 0 at -80, both above the screen's edge, and must stay there. 400 ends at
    // 320, where the finished window still fits: 320 + 440 = 760 of 768.
    QTest::newRow("moved near the top") << 30;
    QTest::newRow("at the top edge") << 0;
    QTest::newRow("moved further down") << 400;
}

void tst_CardForm::completedWindowMovesUpWithoutClamping()
{
    QFETCH(int, topWhileDealing);
    QVERIFY(runReading(1, [&](TCardForm *form) {
        form->SetTop(topWhileDealing); // as if the user had moved it
        deal(form, form->CardDeck);
        QCOMPARE(form->Top(), topWhileDealing - 80);
        QCOMPARE(form->Left(), centredLeft);
        QCOMPARE(form->Height(), 440);
    }));
}

void tst_CardForm::threeOfClubsInAOneCardReadingLeavesSixLines()
{
    // A seed whose first draw is card 3; the window seeds with it when created.
    std::uint32_t seed = 0;
    // Repeats the window's own steps, seeding and then one draw from 52, until card 3 comes first.
    // The seed that ends the loop stays fixed, so the window opened below draws the same card. The
    // bound keeps a changed generator from looping without end.
    for (;; ++seed) {
        QVERIFY(seed < 100000);
        FixRandomSeed(seed);
        Randomize();
        if (Random(52) + 1 == 3)
            break;
    }
    QVERIFY(runReading(1, [&](TCardForm *form) {
        // Holds only while the first draw after seeding is the card; another draw before it would
        // shift the sequence.
        QCOMPARE(deal(form, form->CardDeck), 3);
        // The extra parentheses keep the commas of the list from splitting the macro's arguments.
        QCOMPARE(form->M->Lines(),
                 (QStringList{
                     QStringLiteral("THREE OF CLUBS"),
                     QString(),
                     QStringLiteral("A series of choices leads to long term fulfillment of your goals. Impatience "
                                    "will not serve you. You must nourish yourself both physically and spiritually "
                                    "to attain your heart's desire."),
                     QString(),
                     QStringLiteral("This growth does not happen overnight. Gradual improvement can be expected."),
                     QString(),
                 }));
        QCOMPARE(form->Card2->accessibleName(), QStringLiteral("Three of Clubs"));
    }));
}

void tst_CardForm::noCardTwiceInAReadingEveryCardAcrossReadings()
{
    QSet<int> seen;
    // The form is created and shown directly, without OpenReading and its modal loop, so the two
    // globals are set by hand. Fixed seeds make the 600 deals repeatable.
    for (std::uint32_t seed = 1; seed <= 200; ++seed) {
        FixRandomSeed(seed);
        CardCount = 3;
        auto form = CreateForm<TCardForm>();
        CardForm = form.get();
        form->Show();
        QSet<int> reading;
        for (int k = 0; k < 3; ++k)
            reading << deal(form.get(), form->CardDeck);
        // Cleared before the form is destroyed, so the global does not dangle. The check comes
        // after both steps, so a failure leaves no window or reference behind.
        CardForm = nullptr;
        form.reset();
        // Both halves are needed: 0 stands for a click that dealt nothing, and 5, 0, 9 would still
        // be three different numbers.
        QVERIFY2(reading.size() == 3 && !reading.contains(0), qPrintable(QStringLiteral("seed %1").arg(seed)));
        seen += reading;
    }
    QCOMPARE(seen.size(), 52);
}

void tst_CardForm::readingTextCoversDeckAndCaptionOnceComplete()
{
    QVERIFY(runReading(3, [&](TCardForm *form) {
        for (int k = 0; k < 3; ++k)
            deal(form, form->CardDeck);
        const QStringList text = form->M->Lines();
        // A copy of the flags, to show afterwards that the clicks dealt nothing.
        const auto used = form->CardUsed;
        // Even made visible again, they lie under M, which takes the clicks.
        form->CardDeck->show();
        form->Label1->show();
        for (QWidget *w : {static_cast<QWidget *>(form->CardDeck), static_cast<QWidget *>(form->Label1)}) {
            const QPoint at = w->geometry().center();
            // childAt returns the innermost widget, here the text box's viewport, so the test asks
            // for a descendant of M instead of M itself.
            QVERIFY(form->M->isAncestorOf(form->childAt(at)));
            clickAt(form, w);
        }
        QCOMPARE(form->M->Lines(), text);
        QVERIFY(form->CardUsed == used);
        QCOMPARE(form->NextSlot, 4);
    }));
}

void tst_CardForm::closeRequestsAreRefused_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("deals");
    QTest::addColumn<QString>("request");
    const struct {
        const char *name;
        int count, deals;
    } states[] = {{"nothing dealt", 3, 0}, {"one of three dealt", 3, 1},
                  {"one-card complete", 1, 1}, {"three-card complete", 3, 3}};
    // Four states by three kinds of request give twelve rows. requestClose takes a name other than
    // "system" or "close" as a call of Close().
    for (const auto &s : states) {
        QTest::addRow("%s, window system close", s.name) << s.count << s.deals << "system";
        QTest::addRow("%s, QWidget::close", s.name) << s.count << s.deals << "close";
        QTest::addRow("%s, Close", s.name) << s.count << s.deals << "Close";
    }
}

void tst_CardForm::closeRequestsAreRefused()
{
    QFETCH(int, count);
    QFETCH(int, deals);
    QFETCH(QString, request);
    // Declared outside the lambda because the timer writes to it after the lambda has returned,
    // while the modal loop is still running.
    bool stillUp = false;
    QVERIFY(runReading(count, [&](TCardForm *form) {
        for (int k = 0; k < deals; ++k)
            deal(form, form->CardDeck);
        const QStringList text = form->M->Lines();
        const int nextSlot = form->NextSlot;
        // A refused request must leave text, slot and frame exactly as they were, so they are
        // recorded first.
        const QRect frame(form->Left(), form->Top(), form->Width(), form->Height());
        QVERIFY(!requestClose(form, request));
        QVERIFY(form->isVisible());
        QVERIFY(!form->MayClose);
        QCOMPARE(form->M->Lines(), text);
        QCOMPARE(form->NextSlot, nextSlot);
        QCOMPARE(QRect(form->Left(), form->Top(), form->Width(), form->Height()), frame);
        QCOMPARE(bench.errors, QStringList()); // refused without a message
        // Still up once the modal loop has had its turn.
        QTimer::singleShot(5, form, [&stillUp, form] {
            // The 5 ms end before the 20 ms after which whenReadingUp closes a window left open,
            // so this sees the effect of the request alone. If the window were gone, the timer
            // would not fire and stillUp would stay false.
            stillUp = form->isVisible() && QApplication::activeModalWidget() == form;
        });
    }));
    QVERIFY(stillUp);
}

void tst_CardForm::cancelAndExitClose_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("deals");
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel clicked before any deal") << 3 << 0 << "click";
    QTest::newRow("Cancel clicked half-way") << 3 << 2 << "click";
    QTest::newRow("Escape half-way") << 3 << 1 << "escape";
    // The letter follows the caption: Alt+C for "&Cancel" while dealing, Alt+X for "E&xit" when
    // complete.
    QTest::newRow("Alt+C half-way") << 3 << 1 << "alt";
    QTest::newRow("Escape before the one card") << 1 << 0 << "escape";
    QTest::newRow("Exit clicked, one card") << 1 << 1 << "click";
    QTest::newRow("Exit clicked, three cards") << 3 << 3 << "click";
    QTest::newRow("Escape when complete") << 3 << 3 << "escape";
    QTest::newRow("Escape from the reading text") << 3 << 3 << "escape in M";
    QTest::newRow("Alt+X when complete") << 1 << 1 << "alt";
}

void tst_CardForm::cancelAndExitClose()
{
    QFETCH(int, count);
    QFETCH(int, deals);
    QFETCH(QString, how);
    // Becomes null when the window is destroyed, which lets the test check that after runReading
    // has returned.
    QPointer<TCardForm> shown;
    QVERIFY(runReading(count, [&](TCardForm *form) {
        shown = form;
        for (int k = 0; k < deals; ++k)
            deal(form, form->CardDeck);
        const bool complete = form->NextSlot == 4;
        if (how == QLatin1String("click")) {
            clickAt(form, form->CancelBtn);
        } else if (how == QLatin1String("escape")) {
            QTest::keyClick(form, Qt::Key_Escape);
        } else if (how == QLatin1String("escape in M")) {
            // The text box has the focus here and gets the key first; it must not keep Escape to
            // itself.
            form->M->setFocus();
            QTest::keyClick(form->M, Qt::Key_Escape);
        } else {
            QTest::keyClick(form, complete ? Qt::Key_X : Qt::Key_C, Qt::AltModifier);
        }
        // Set as soon as the key or click is handled, so the fixture's own closing step does not
        // come into play.
        QVERIFY(form->MayClose);
        // The button reports Cancel even when its caption reads Exit.
        QCOMPARE(form->ModalResult(), int(mrCancel));
    }));
    // Its creator destroyed it and dropped the reference.
    QVERIFY(shown.isNull());
}

void tst_CardForm::printButtonStaysOpen()
{
    QVERIFY(runReading(1, [&](TCardForm *form) {
        QSignalSpy prints(form->PrintBtn, &QAbstractButton::clicked);
        QTest::keyClick(form, Qt::Key_P, Qt::AltModifier); // hidden while dealing
        QCOMPARE(prints.count(), 0);
        deal(form, form->CardDeck);
        const QStringList text = form->M->Lines();
        QImage page(850, 1100, QImage::Format_RGB32); // the pages go here, not to a printer
        SetPageDevice(&page);
        // Declared after the image, so it runs before the image is destroyed, also when a check
        // returns early. Otherwise the page device would point at a dead object.
        const auto noPrinter = qScopeGuard([] { SetPageDevice(nullptr); });
        clickAt(form, form->PrintBtn);
        QTest::keyClick(form, Qt::Key_P, Qt::AltModifier);
        // One from the click and one from Alt+P; the key pressed while the button was hidden adds
        // none.
        QCOMPARE(prints.count(), 2);
        QVERIFY(form->isVisible());
        QVERIFY(!form->MayClose);
        QCOMPARE(form->M->Lines(), text);
    }));
}

void tst_CardForm::tabOrder_data()
{
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QStringList>("chain"); // from CancelBtn on
    // The first name is where the focus starts, the last shows that Tab wraps round. With Cancel
    // alone, Tab has to come back to it.
    QTest::newRow("dealing: only Cancel takes focus") << false << QStringList{"CancelBtn", "CancelBtn"};
    QTest::newRow("complete") << true << QStringList{"CancelBtn", "PrintBtn", "M", "CancelBtn"};
}

void tst_CardForm::tabOrder()
{
    QFETCH(bool, complete);
    QFETCH(QStringList, chain);
    QVERIFY(runReading(1, [&](TCardForm *form) {
        if (complete)
            deal(form, form->CardDeck);
        // verifyTabChain starts from whatever has the focus, so it must be put on the first name.
        form->CancelBtn->setFocus();
        verifyTabChain(chain);
    }));
}

void tst_CardForm::f1OpensTopic2()
{
    QVERIFY(runReading(3, [&](TCardForm *form) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
        for (int k = 0; k < 3; ++k)
            deal(form, form->CardDeck);
        form->M->setFocus();
        QTest::keyClick(form->M, Qt::Key_F1);
    }));
    // One request before the first deal and one from the finished text, both for the same topic.
    QCOMPARE(bench.helpTopics, (QList<unsigned long>{2, 2}));
}

void tst_CardForm::pointers_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("noDrop");
    // What a click does nothing to shows the no-drop pointer; the controls that act, below, keep
    // the arrow.
    for (const char *where : {"CardForm", "Card1", "Card2", "Card3", "M"})
        QTest::newRow(where) << where << true;
    for (const char *acts : {"CardDeck", "Label1", "CancelBtn", "PrintBtn"})
        QTest::newRow(acts) << acts << false;
}

void tst_CardForm::pointers()
{
    QFETCH(QString, control);
    QFETCH(bool, noDrop);
    // Neither shown nor dealt from: the pointers have to be right from construction on.
    TCardForm form;
    verifyPointer(&form, control, noDrop);
}

void tst_CardForm::looksOfTheWindow()
{
    TCardForm form;
    verifyReadingWindowLooks(form);
    QVERIFY(fitsItsBox(form.Label1));
    QCOMPARE(form.Label1->size(), QSize(86, 32));
}

void tst_CardForm::eachMainWindowPressSetsCardCount_data()
{
    QTest::addColumn<QString>("presses"); // '3' three-card button, '1' one-card button
    QTest::newRow("three") << "3";
    QTest::newRow("one") << "1";
    QTest::newRow("three, one, three") << "313";
    QTest::newRow("one, one") << "11";
}

void tst_CardForm::eachMainWindowPressSetsCardCount()
{
    QFETCH(QString, presses);
    // Hides the main window again when the test ends, also after a failure; cleanup() accepts no
    // visible window.
    const FormShown shown(bench.form1.get());
    QVERIFY(shown.ok);
    QStringList seen;
    // The timer stops when this is destroyed, so it has to live through the presses below.
    const auto watch = whenReadingUp<TCardForm>([&](TCardForm *form) {
        QString visible;
        for (TImage *card : slotsOf(form))
            visible += card->isVisible() ? QLatin1Char('x') : QLatin1Char('.');
        // For example "1 One-Card  Fortune .x.": the count, the title and which slots are visible.
        seen << QStringLiteral("%1 %2 %3").arg(CardCount).arg(form->Caption(), visible);
        QTest::keyClick(form, Qt::Key_Escape);
    });
    QStringList expected;
    for (const QChar press : presses) {
        const bool three = press == QLatin1Char('3');
        // Starts from the wrong number, so the right one can only come from the press.
        CardCount = three ? 1 : 3; // the press must set it anew
        // Returns only after the modal reading has closed, so CardForm is null again and seen has
        // its entry by the next line.
        clickAt(bench.form1.get(), three ? bench.form1->ThreeCardBtn : bench.form1->OneCardBtn);
        QVERIFY(CardForm == nullptr);
        expected << (three ? QStringLiteral("3 Three-Card  Fortune xxx") : QStringLiteral("1 One-Card  Fortune .x."));
    }
    QCOMPARE(seen, expected);
}

void tst_CardForm::mainWindowTakesNoInputDuringAReading()
{
    const FormShown shown(bench.form1.get());
    QVERIFY(shown.ok);
    const QList<QAbstractButton *> buttons = bench.form1->findChildren<QAbstractButton *>();
    QList<QSignalSpy *> spies;
    for (QAbstractButton *b : buttons)
        spies << new QSignalSpy(b, &QAbstractButton::clicked);
    // Declared before watch and thus run after it is destroyed, so the handler cannot use deleted
    // spies.
    const auto deleteSpies = qScopeGuard([&] { qDeleteAll(spies); });
    int readings = 0;
    const auto watch = whenReadingUp<TCardForm>([&](TCardForm *form) {
        ++readings;
        // Left open on purpose; whenReadingUp closes it shortly afterwards.
        if (readings > 1)
            return; // the press after the reading: it opened, which is all
        // Through the main window's QWindow, as the window system delivers input.
        for (QWidget *b : {static_cast<QWidget *>(bench.form1->OneCardBtn), static_cast<QWidget *>(bench.form1->HelpBtn),
                           static_cast<QWidget *>(bench.form1->DominoBtn)})
            clickAt(bench.form1.get(), b);
        QTest::keyClick(bench.form1->windowHandle(), Qt::Key_O);
        QTest::keyClick(bench.form1->windowHandle(), Qt::Key_O, Qt::AltModifier);
        // Nor through a screen reader.
        pressFromReader(bench.form1->OneCardBtn);
        QTest::qWait(150); // longer than a button's animated press
        // A press that got through would have brought up another window, replaced CardForm or set
        // CardCount to 1.
        QCOMPARE(QApplication::activeModalWidget(), form);
        QCOMPARE(CardForm, form);
        QCOMPARE(CardCount, std::int16_t(3));
        // The press that opened the reading is still being handled, so no
        // button has reported a click yet.
        for (int i = 0; i < buttons.size(); ++i)
            QVERIFY2(spies[i]->count() == 0, qPrintable(buttons[i]->objectName()));
        // Ends the modal loop and so lets the click that opened the reading return.
        clickAt(form, form->CancelBtn);
    });
    clickAt(bench.form1.get(), bench.form1->ThreeCardBtn);
    QCOMPARE(readings, 1);
    // The click on the Help button must not have asked for help either.
    QCOMPARE(bench.helpRequests, 0);
    // Once the reading is closed the main window takes clicks again.
    clickAt(bench.form1.get(), bench.form1->OneCardBtn);
    QCOMPARE(readings, 2);
}

void tst_CardForm::dealKey_data() { addDealKeyRows(); }

// D deals as a click on the deck does, while the deck takes clicks, and
// leaves the focus where it was.
void tst_CardForm::dealKey()
{
    // dealtBefore cards are down when the key is pressed, and deals is how many more it must add,
    // possibly none.
    QFETCH(int, dealtBefore);
    QFETCH(int, deals);
    QVERIFY(runReading(3, [&](TCardForm *form) {
        for (int k = 0; k < dealtBefore; ++k)
            deal(form, form->CardDeck);
        const int lines = form->M->LineCount();
        QVERIFY(pressDealKey(form, cups));
        QCOMPARE(int(std::count(form->CardUsed.begin(), form->CardUsed.end(), true)), dealtBefore + deals);
        // The text grows with each deal even while its box is still hidden, so it must be longer
        // exactly when a card was dealt.
        QCOMPARE(form->M->LineCount() > lines, deals > 0);
        QVERIFY(form->isVisible());
    }));
}

void tst_CardForm::dealKeyDealsAsClicksDo_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("one card") << 1;
    QTest::newRow("three cards") << 3;
}

// The same seed gives the same reading by D as by clicks on the deck.
void tst_CardForm::dealKeyDealsAsClicksDo()
{
    QFETCH(int, count);
    // Indexed by byKey: 0 holds the run by clicks, 1 the run by key.
    QStringList seen[2];
    for (const bool byKey : {false, true}) {
        // Fixed anew for both runs, as the window takes its seed when it is created.
        FixRandomSeed(7);
        QVERIFY(runReading(count, [&](TCardForm *form) {
            for (int k = 0; k < count; ++k) {
                if (byKey)
                    QTest::keyClick(form->windowHandle(), Qt::Key_D);
                else
                    clickAt(form, form->CardDeck);
                seen[byKey] << QStringLiteral("next slot %1").arg(form->NextSlot);
            }
            // cacheKey is equal only for pixmaps that share their data, so both windows must show
            // the same stored picture, not merely one that looks alike.
            for (TImage *card : slotsOf(form))
                seen[byKey] << QStringLiteral("%1 %2 %3").arg(card->Picture().cacheKey()).arg(card->accessibleName(),
                                                                                              card->accessibleDescription());
            seen[byKey] << form->M->Lines() << form->CancelBtn->Caption()
                        << QStringLiteral("%1 %2 %3").arg(form->Top()).arg(form->Height()).arg(form->PrintBtn->isVisible());
        }));
    }
    QCOMPARE(seen[1], seen[0]);
}

void tst_CardForm::screenReaderView_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("spoken");     // "role: name"
    QTest::addColumn<QString>("pressKeys");  // "-": no press offered
    QTest::newRow("dealing: window") << 3 << false << "CardForm" << "dialog: Three-Card  Fortune" << "-";
    // The deck and its caption offer a press only while cards can be dealt; once the reading is
    // complete they are hidden and offer none.
    QTest::newRow("dealing: deck") << 3 << false << "CardDeck" << "image: Deck" << "D";
    QTest::newRow("dealing: caption") << 3 << false << "Label1" << "label: Click Here to Deal a Card" << "D";
    QTest::newRow("dealing: slot") << 3 << false << "Card1" << "image: Face-down card" << "-";
    QTest::newRow("dealing: Cancel") << 3 << false << "CancelBtn" << "button: Cancel" << "Alt+C";
    QTest::newRow("dealing: reading text") << 3 << false << "M" << "text: Reading" << "-";
    QTest::newRow("complete: window") << 1 << true << "CardForm" << "dialog: One-Card  Fortune" << "-";
    QTest::newRow("complete: deck") << 1 << true << "CardDeck" << "image: Deck" << "-";
    QTest::newRow("complete: caption") << 1 << true << "Label1" << "label: Click Here to Deal a Card" << "-";
    QTest::newRow("complete: Exit") << 1 << true << "CancelBtn" << "button: Exit" << "Alt+X";
    QTest::newRow("complete: Print") << 1 << true << "PrintBtn" << "button: Print" << "Alt+P";
    QTest::newRow("complete: reading text") << 1 << true << "M" << "text: Reading" << "-";
}

void tst_CardForm::screenReaderView()
{
    QFETCH(int, count);
    QFETCH(bool, complete);
    QFETCH(QString, control);
    // This local hides the function spoken() for the rest of the test.
    QFETCH(QString, spoken);
    QFETCH(QString, pressKeys);
    QVERIFY(runReading(count, [&](TCardForm *form) {
        // The condition tests complete first, so the dealing rows deal nothing.
        for (int k = 0; complete && k < count; ++k)
            deal(form, form->CardDeck);
        // findChild looks only at descendants, so the window's own name is handled apart.
        QObject *c = control == form->objectName() ? form : form->findChild<QObject *>(control);
        QCOMPARE(spokenAs(c), spoken);
        QCOMPARE(pressKeysOf(c), pressKeys);
    }));
}

void tst_CardForm::screenReaderDealsAndReadsAtOnce_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("deck pressed by the reader") << "CardDeck";
    QTest::newRow("caption pressed by the reader") << "Label1";
    QTest::newRow("D") << "D";
}

// A new card's name and meaning are there for a screen reader the moment it
// is dealt, however it was dealt.
void tst_CardForm::screenReaderDealsAndReadsAtOnce()
{
    QFETCH(QString, how);
    QVERIFY(runReading(3, [&](TCardForm *form) {
        if (how == QLatin1String("D"))
            QTest::keyClick(form->windowHandle(), Qt::Key_D);
        else
            pressFromReader(form->findChild<QObject *>(how));
        // Retried while events are processed, as the deal need not be finished when the press
        // returns.
        QTRY_COMPARE(form->NextSlot, 2);
        // Compared with an array of unset flags, the only flag set is the card just dealt.
        const int n = newlyUsed(decltype(form->CardUsed){}, form->CardUsed);
        QStringList meaning = entryLines(n).mid(1); // the heading is the name
        // The blank lines only separate paragraphs on screen. The description joins the paragraphs
        // with a single blank.
        meaning.removeAll(QString());
        QCOMPARE(spokenAs(form->Card1), QStringLiteral("image: ") + spoken(QString::fromLatin1(CardMeanings[n - 1].heading)));
        QCOMPARE(QAccessible::queryAccessibleInterface(form->Card1)->text(QAccessible::Description),
                 meaning.join(QLatin1Char(' ')));
        // The second slot must still be face down: one press deals one card.
        QCOMPARE(spokenAs(form->Card2), QStringLiteral("image: Face-down card"));
    }));
}

QTEST_MAIN(tst_CardForm)
#include "tst_cardform.moc"
