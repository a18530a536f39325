/*
 * Drives one main window, shared by all the tests, with synthetic clicks and keys and checks its
 * layout, focus order, help requests, options menu and message boxes. A hook collects the help
 * requests in a list that is emptied before each test, while the window goes back to its stored
 * size with the focus on the first button. Menus and modal windows hold up the call that opens
 * them, so a test arms a timer first; the timer looks at the window while it is up and then ends
 * it. Probe windows that can fail on demand take the place of readings where the opening itself is
 * tested.
 */
#include "platform/Application.h"
#include "platform/Pictures.h"
#include "platform/WinHelp.h"
#include "shell/Cardunit.h"
#include "shell/Globals.h"
#include "shell/OpenReading.h"

#include <QAccessible>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "ModalHelper.h"

namespace {
// One request as the hook received it, kept by value so that it can be compared after the call
// that made it has returned.
struct HelpCall {
    QString file;
    unsigned command;
    unsigned long data;
};
// Appended to by the hook from initTestCase and emptied by init before each data row, so a size of
// 1 means exactly one request in that row.
QList<HelpCall> helpCalls;

// Stand-ins for a reading window: one that shows, ones that fail.
class ProbeForm : public TForm {
public:
    // The pointer handed to OpenReading. The tests expect it to equal the modal window while that
    // is up and to be null afterwards, also when opening fails.
    static inline ProbeForm *reference = nullptr;
    // Written from inside the show handler, since only there can it be seen whether the pointer
    // was already set when the handler ran.
    static inline bool referenceSetOnShow = false;
    // Keeps its value from one test to the next, so a test that opens a probe sets it first.
    static inline int failAt = 0; // 0 never, 1 constructor, 2 show handler
    ProbeForm()
    {
        SetBounds(0, 0, 200, 100);
        // Thrown from the constructor, so no complete probe ever exists and there is no window for
        // the reference to point to.
        if (failAt == 1)
            throw Exception(QStringLiteral("Cannot create the window"));
    }

protected:
    void FormShow() override
    {
        // Recorded before the throw below, so that the value is fresh in the failing case too.
        referenceSetOnShow = reference == this;
        if (failAt == 2)
            throw Exception(QStringLiteral("Cannot show the window"));
    }
};
}

class tst_MainWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void storedSizeAndCaption();
    void layoutRule_data();
    void layoutRule();
    void maximisedKeepsPictureAtNaturalSize();
    void tabAndArrowsMoveFocus_data();
    void tabAndArrowsMoveFocus();
    void enterAndSpacePressTheFocusedButton_data();
    void enterAndSpacePressTheFocusedButton();
    void mnemonicsPressTheFirstMarkedButton_data();
    void mnemonicsPressTheFirstMarkedButton();
    void f1AsksForTheFocusedButtonsTopic_data();
    void f1AsksForTheFocusedButtonsTopic();
    void helpButtonAsksForContents();
    void optionsMenuOpensAboutAtItsPoint_data();
    void optionsMenuOpensAboutAtItsPoint();
    void aboutBoxAnyNumberOfTimes();
    void rightClickOpensNoMenu();
    void keysGoToTheOpenMenuAlone_data();
    void keysGoToTheOpenMenuAlone();
    void openingSetsAndClearsTheReference();
    void openingErrorsReachTheErrorBox_data();
    void openingErrorsReachTheErrorBox();
    void noInputWhileAWindowIsModal();

private:
    // One window serves all the tests. A change that init does not undo, such as maximising, has
    // to be undone by the test that made it.
    std::unique_ptr<TForm1> form;
    // The order is the tab order, with options last although it stands between help and exit on
    // the screen. Tests also pair this list with their spies by index, so a button inserted here
    // shifts the expected focus steps.
    QList<QWidget *> buttons() const
    {
        return {form->ThreeCardBtn, form->OneCardBtn, form->DominoBtn, form->DiceBtn,
                form->HelpBtn, form->ExitBtn, form->OptionBtn};
    }
};

void tst_MainWindow::initTestCase()
{
    InitApplication();
    Application->SetTitle(QStringLiteral("Omenwick"));
    // In place before the form is created, so no request of the window can go unrecorded. It
    // captures nothing, as the list is at namespace scope.
    SetWinHelpHook([](QWidget *, const QString &file, unsigned command, unsigned long data) {
        helpCalls.append({file, command, data});
        return true;
    });
    form = CreateForm<TForm1>();
    Application->SetMainForm(form.get());
    form->Show();
    // Without an active window QApplication::focusWidget() is null, and later tests send their
    // keys to it. A failure here keeps the tests from running at all.
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
}

void tst_MainWindow::init()
{
    helpCalls.clear();
    // Outer size, frame included: the client area is 8 narrower and 27 lower, 368 x 359. The
    // layout tests leave other sizes behind, so it is set again for each row.
    form->SetBounds(form->Left(), form->Top(), 376, 386);
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    // The focus walk counts from index 0 of buttons(), which is this button, and the stored state
    // test expects the focus here.
    form->ThreeCardBtn->setFocus();
}

void tst_MainWindow::cleanup()
{
    // Retried, because a modal window may still be on its way down when the test function returns.
    QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
    QVERIFY(!QApplication::activePopupWidget());
    // A stray Escape or exit click would have closed the shared window; caught here, it is blamed
    // on the test that did it.
    QVERIFY(form->isVisible());
}

void tst_MainWindow::cleanupTestCase()
{
    // The application was given a plain pointer while this class owns the form, so the pointer is
    // withdrawn before the form is destroyed.
    Application->SetMainForm(nullptr);
    form.reset();
    SetWinHelpHook({});
}

void tst_MainWindow::storedSizeAndCaption()
{
    QCOMPARE(form->Caption(), QStringLiteral("Omenwick!"));
    QCOMPARE(form->size(), QSize(368, 359));
    QCOMPARE(form->Image1->geometry(), form->rect());
    // Larger than the 368 x 359 client area, so at the stored size only part of the picture shows.
    QCOMPARE(form->Image1->Picture().size(), QSize(507, 422));
    QCOMPARE(QApplication::focusWidget(), form->ThreeCardBtn);
    // No-drop over the wallpaper, the arrow over what acts.
    QVERIFY(form->Image1->cursor() == NoDropCursor());
    QVERIFY(form->cursor() == NoDropCursor());
    // The slashed circle, pointing with its upper left corner.
    const QImage pointer = NoDropCursor().pixmap().toImage();
    QCOMPARE(NoDropCursor().hotSpot(), QPoint(0, 0));
    QVERIFY(qAlpha(pointer.pixel(12, 12)) == 255 && qGray(pointer.pixel(12, 12)) < 64); // the slash crosses the middle
    QCOMPARE(qAlpha(pointer.pixel(12, 1)), 255);                                        // the ring's top
    QCOMPARE(qAlpha(pointer.pixel(31, 31)), 0);
    for (QWidget *b : buttons())
        QCOMPARE(b->cursor().shape(), Qt::ArrowCursor);
}

// The numbers follow from the outer size: top is (height - 309) / 2, three row steps of 103; left
// is (width - 300) / 2, two buttons of 140 with 20 between; optionLeft is (width - 80) / 2. For
// 376 x 386 that is 77 / 2 = 38, 76 / 2 = 38 and 296 / 2 = 148.
void tst_MainWindow::layoutRule_data()
{
    QTest::addColumn<QSize>("outer");
    QTest::addColumn<int>("top");       // first row
    QTest::addColumn<int>("left");      // left column
    QTest::addColumn<int>("optionLeft");
    QTest::newRow("stored size") << QSize(376, 386) << 38 << 38 << 148;
    // (300 - 309) / 2 is -9 / 2, which integer division makes -4; rounding down would give -5.
    QTest::newRow("height 300 truncates toward zero") << QSize(376, 300) << -4 << 38 << 148;
    QTest::newRow("odd sizes") << QSize(377, 387) << 39 << 38 << 148;
    // Nothing is clamped: -209 / 2 = -104 and -200 / 2 = -100 put the first button wholly outside
    // the window.
    QTest::newRow("small") << QSize(100, 100) << -104 << -100 << 10;
    QTest::newRow("large") << QSize(1024, 768) << 229 << 362 << 472;
    QTest::newRow("wider than tall") << QSize(801, 311) << 1 << 250 << 360;
}

void tst_MainWindow::layoutRule()
{
    QFETCH(QSize, outer);
    QFETCH(int, top);
    QFETCH(int, left);
    QFETCH(int, optionLeft);
    form->SetBounds(form->Left(), form->Top(), outer.width(), outer.height());
    // Checked first, so that a size the window did not accept shows up as such and not as wrong
    // button positions.
    QCOMPARE(QSize(form->Width(), form->Height()), outer);
    const int right = left + 140 + 20;
    // Exit is 80 wide but ends flush with the right column, hence right + 140 - 80. At the stored
    // size right is 198, so exit runs from 258 to 338.
    const struct {
        QWidget *button;
        int x, y;
    } expected[] = {
        {form->ThreeCardBtn, left, top},          {form->OneCardBtn, right, top},
        {form->DominoBtn, left, top + 103},       {form->DiceBtn, right, top + 103},
        {form->HelpBtn, left, top + 206},         {form->OptionBtn, optionLeft, top + 206},
        {form->ExitBtn, right + 140 - 80, top + 206},
    };
    // Read straight after SetBounds without running the event loop, so the layout has to be
    // finished by the time that call returns.
    for (const auto &e : expected) {
        QCOMPARE(e.button->pos(), QPoint(e.x, e.y));
    }
    // The size of the window moves the buttons but does not stretch them.
    QCOMPARE(form->ThreeCardBtn->size(), QSize(140, 90));
    QCOMPARE(form->HelpBtn->size(), QSize(80, 90));
}

void tst_MainWindow::maximisedKeepsPictureAtNaturalSize()
{
    form->showMaximized();
    // The window system may maximise later than the call returns, so the new width is waited for
    // before anything is measured.
    QTRY_VERIFY(form->width() > 368);
    QCOMPARE(form->Image1->geometry(), form->rect());
    QCOMPARE(form->ThreeCardBtn->y(), (form->Height() - 309) / 2);
    QCOMPARE(form->OptionBtn->x(), (form->Width() - 80) / 2);
    // The picture is centred at 507 x 422, silver around it.
    const QImage shot = form->grab().toImage();
    // The picture's left edge. In a client area 1024 wide it is 517 / 2 = 258, and column 257,
    // just before it, must still be silver.
    const int px = (form->width() - 507) / 2;
    QCOMPARE(QColor(shot.pixel(px - 1, 5)), QColor(192, 192, 192));
    // init does not leave the maximised state, so the test does, and waits until the stored size
    // is back.
    form->showNormal();
    QTRY_COMPARE(form->size(), QSize(368, 359));
}

void tst_MainWindow::tabAndArrowsMoveFocus_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("step");
    QTest::newRow("Tab") << int(Qt::Key_Tab) << int(Qt::NoModifier) << 1;
    // Qt reports Tab with Shift held as a key of its own, Backtab.
    QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << -1;
    QTest::newRow("Right") << int(Qt::Key_Right) << int(Qt::NoModifier) << 1;
    QTest::newRow("Down") << int(Qt::Key_Down) << int(Qt::NoModifier) << 1;
    QTest::newRow("Left") << int(Qt::Key_Left) << int(Qt::NoModifier) << -1;
    QTest::newRow("Up") << int(Qt::Key_Up) << int(Qt::NoModifier) << -1;
}

void tst_MainWindow::tabAndArrowsMoveFocus()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, step);
    // Tab order: the cards, dominoes, dice, help, exit, options; then round again.
    const QList<QWidget *> order = buttons();
    int at = 0;
    // One press more than there are buttons, so the walk passes the wrap in either direction:
    // forward it visits 1 to 6, 0, 1 and backward 6 down to 0, then 6.
    for (int i = 0; i < order.size() + 1; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // The size is added before the remainder because C++ would keep a negative sign: from 0
        // with step -1 it is (0 - 1 + 7) % 7 = 6.
        at = (at + step + int(order.size())) % int(order.size());
        QCOMPARE(QApplication::focusWidget(), order[at]);
    }
}

void tst_MainWindow::enterAndSpacePressTheFocusedButton_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

void tst_MainWindow::enterAndSpacePressTheFocusedButton()
{
    QFETCH(int, key);
    // A press of this button leaves a countable trace in helpCalls.
    form->HelpBtn->setFocus();
    QTest::keyClick(form->HelpBtn, Qt::Key(key));
    QCOMPARE(helpCalls.size(), 1);
    QCOMPARE(helpCalls[0].command, HELP_CONTENTS);
}

void tst_MainWindow::mnemonicsPressTheFirstMarkedButton_data()
{
    QTest::addColumn<char>("letter");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("button");
    // Letters are case-insensitive: Shift changes nothing.
    const std::pair<const char *, Qt::KeyboardModifiers> ways[] = {
        {" alone", Qt::NoModifier},
        {" with Alt", Qt::AltModifier},
        {" with Shift", Qt::ShiftModifier},
        {" with Alt+Shift", Qt::AltModifier | Qt::ShiftModifier},
    };
    for (const auto &[with, modifiers] : ways) {
        QTest::addRow("T%s", with) << 't' << modifiers << "ThreeCardBtn";
        QTest::addRow("O%s is one card, not options", with) << 'o' << modifiers << "OneCardBtn";
        QTest::addRow("D%s", with) << 'd' << modifiers << "DominoBtn";
        QTest::addRow("I%s", with) << 'i' << modifiers << "DiceBtn";
        QTest::addRow("H%s", with) << 'h' << modifiers << "HelpBtn";
    }
}

void tst_MainWindow::mnemonicsPressTheFirstMarkedButton()
{
    QFETCH(char, letter);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, button);
    QList<QSignalSpy *> spies;
    // All the buttons are watched, not just the expected one: two captions share the letter O, and
    // a second button reacting to it would show up here.
    for (QWidget *b : buttons())
        spies.append(new QSignalSpy(static_cast<QAbstractButton *>(b), &QAbstractButton::clicked));
    // A reading window may open: end it the way a user would.
    const auto watch = whenModal([](QWidget *modal) { QTest::keyClick(modal, Qt::Key_Escape); }, form.get());
    // If the click opens a reading, this call returns only after that window has closed, which is
    // why the watch is armed above.
    QTest::keyClick(form->ThreeCardBtn, letter, modifiers);
    for (int i = 0; i < spies.size(); ++i)
        QCOMPARE(spies[i]->count(), buttons()[i]->objectName() == button ? 1 : 0);
    QVERIFY(!QApplication::activePopupWidget());
    qDeleteAll(spies);
}

void tst_MainWindow::f1AsksForTheFocusedButtonsTopic_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("topic");
    for (const char *name : {"ThreeCardBtn", "OneCardBtn", "DominoBtn", "DiceBtn", "HelpBtn", "OptionBtn"})
        QTest::newRow(name) << name << 1;
    QTest::newRow("ExitBtn") << "ExitBtn" << 15;
}

// F1 asks for a numbered topic, even on the help button, whereas pressing that button asks for the
// contents.
void tst_MainWindow::f1AsksForTheFocusedButtonsTopic()
{
    QFETCH(QString, button);
    QFETCH(int, topic);
    // Looked up by object name, so the names in the data table must match those the form gives its
    // buttons.
    auto *b = form->findChild<QWidget *>(button);
    b->setFocus();
    QTest::keyClick(b, Qt::Key_F1);
    QCOMPARE(helpCalls.size(), 1);
    QCOMPARE(helpCalls[0].command, HELP_CONTEXT);
    QCOMPARE(helpCalls[0].data, static_cast<unsigned long>(topic));
    QCOMPARE(helpCalls[0].file, QStringLiteral("OMENWICK.HLP"));
}

void tst_MainWindow::helpButtonAsksForContents()
{
    QTest::mouseClick(form->HelpBtn, Qt::LeftButton);
    QCOMPARE(helpCalls.size(), 1);
    QCOMPARE(helpCalls[0].command, HELP_CONTENTS);
    QCOMPARE(helpCalls[0].data, 0ul);
    QCOMPARE(helpCalls[0].file, QStringLiteral("OMENWICK.HLP"));
}

void tst_MainWindow::optionsMenuOpensAboutAtItsPoint_data()
{
    QTest::addColumn<QString>("choose");
    QTest::newRow("left button") << "left";
    QTest::newRow("right button") << "right"; // either mouse button chooses an item
    QTest::newRow("its letter") << "A";
}

// The click on the options button does not return while the menu is up, so the timer does the
// work: one tick examines the menu and chooses the item, a later one reads the message box and
// closes it. The checks run on what was copied out, after both are gone.
void tst_MainWindow::optionsMenuOpensAboutAtItsPoint()
{
    QFETCH(QString, choose);
    QPoint menuAt;
    QStringList items;
    QFont font;
    QImage plain, selected;
    QRect item;
    QString aboutText;
    // After what it reads, so it goes first, also when a check below fails.
    QTimer poll;
    poll.setInterval(5);
    connect(&poll, &QTimer::timeout, this, [&] {
        // The null test lets this branch run once: as soon as the menu has been grabbed, later
        // ticks look for the message box.
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget()); menu && plain.isNull()) {
            menuAt = menu->pos();
            font = menu->font();
            for (QAction *a : menu->actions())
                items << a->text();
            QAction *about = menu->actions().value(0);
            item = menu->actionGeometry(about);
            // Grabbed before the item is made active, then again after it, so that the two states
            // can be compared pixel by pixel.
            plain = menu->grab().toImage();
            menu->setActiveAction(about);
            selected = menu->grab().toImage();
            if (choose == "A") {
                QTest::keyClick(menu, Qt::Key_A);
            } else {
                // Onto the item, then the click, as a hand goes: since Qt 6.8
                // a menu closes on a click unless the pointer has moved since
                // it opened, from where it was then (see the button's click).
                QTest::mouseMove(menu->windowHandle(), item.center());
                QTest::mouseClick(menu->windowHandle(), choose == "left" ? Qt::LeftButton : Qt::RightButton, {},
                                  item.center());
            }
        } else if (auto *box = qobject_cast<TMessageForm *>(QApplication::activeModalWidget())) {
            aboutText = box->Message->text();
            // Stopped before the key goes out, so that no further tick acts on a box that is
            // already closing.
            poll.stop();
            QTest::keyClick(box->windowHandle(), Qt::Key_Escape);
        }
    });
    poll.start();
    // Through the window, so the pointer is known to be on the button.
    QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, form->OptionBtn->geometry().center());
    QTRY_VERIFY(!aboutText.isEmpty());
    // Up and left of the button's corner by the frame: 4 pixels, and 23 for the title bar.
    QCOMPARE(menuAt, form->mapToGlobal(form->OptionBtn->pos()) - QPoint(4, 23));
    QCOMPARE(items, QStringList{QStringLiteral("&About")});
    QCOMPARE(aboutText, QStringLiteral("Omenwick 1.1a"));

    // Silver inside a black edge, black text in the System font starting
    // near the left edge: no column kept free for icons.
    QCOMPARE(font, SystemFont());
    const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255), navy = qRgb(0, 0, 128);
    QCOMPARE(plain.pixel(0, 0), black);
    QCOMPARE(plain.pixel(plain.width() - 1, plain.height() - 1), black);
    // Three pixels in from the right is inside the black edge and beyond the text, so only the
    // menu's background can be there.
    QCOMPARE(plain.pixel(plain.width() - 3, item.center().y()), qRgb(192, 192, 192));
    // Scans column by column from the left, so the first hit is the smallest x. The colour must
    // match exactly; -1 means it was not found, which the text > 0 check below turns into a
    // failure.
    const auto leftmost = [&](const QImage &shot, QRgb ink) {
        for (int x = item.left(); x <= item.right(); ++x)
            for (int y = item.top(); y <= item.bottom(); ++y)
                if (shot.pixel(x, y) == ink)
                    return x;
        return -1;
    };
    const int text = leftmost(plain, black);
    QVERIFY2(text > 0 && text < 16, qPrintable(QString("text starts at x %1").arg(text)));
    // The chosen item white on navy, right across the menu.
    QCOMPARE(selected.pixel(item.left(), item.center().y()), navy);
    QCOMPARE(selected.pixel(item.right(), item.center().y()), navy);
    // White text starts where the black text did: highlighting recolours the item without shifting
    // it.
    QCOMPARE(leftmost(selected, white), text);
    QCOMPARE(selected.pixel(0, 0), black);
}

void tst_MainWindow::aboutBoxAnyNumberOfTimes()
{
    // Enter, Esc and the window manager's close all end it.
    for (int round = 0; round < 3; ++round) {
        // init runs once for the three rounds together, so each round empties the list for its own
        // count.
        helpCalls.clear();
        // New in each round, because read() appends the button captions to whatever is already
        // there.
        BoxSeen seen;
        QString spokenText, spokenButton;
        bool centredOnScreen = false, buttonCentred = false;
        const auto watch = whenMessageBox([&](TMessageForm *box) {
            seen.read(box, true);
            // Read while the box is up; it may no longer exist once About1Click returns.
            spokenText = QAccessible::queryAccessibleInterface(box->Message)->text(QAccessible::Name);
            spokenButton = QAccessible::queryAccessibleInterface(box->OKBtn)->text(QAccessible::Name);
            // Holds on a screen of 1024 x 768, the size these tests expect to run on.
            centredOnScreen = QPoint(box->Left(), box->Top()) == QPoint((1024 - box->Width()) / 2, (768 - box->Height()) / 2);
            // A pixel of tolerance, since both centres are whole numbers rounded from sizes that
            // may be odd.
            buttonCentred = qAbs(box->OKBtn->geometry().center().x() - box->width() / 2) <= 1;
            // The main window takes no click meanwhile.
            QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, form->HelpBtn->geometry().center());
            QTest::keyClick(box->windowHandle(), Qt::Key_F1);
            if (round == 2)
                box->close();
            else
                QTest::keyClick(box->windowHandle(), round == 0 ? Qt::Key_Return : Qt::Key_Escape);
        });
        // Returns only when the box has been closed, so the lambda has filled in everything that
        // is compared below.
        form->About1Click(nullptr);
        QCOMPARE(seen.name, QStringLiteral("MessageDlg"));
        QCOMPARE(seen.title, QStringLiteral("Information"));
        QCOMPARE(seen.text, QStringLiteral("Omenwick 1.1a"));
        QCOMPARE(seen.icon, WithoutBackground(Picture(QStringLiteral("ICON_INFORMATION"))));
        QCOMPARE(seen.buttons, QStringList{QStringLiteral("OKBtn &OK")});
        QCOMPARE(spokenText, seen.text);
        // The caption is "&OK"; a screen reader must get it without the mnemonic mark.
        QCOMPARE(spokenButton, QStringLiteral("OK"));
        QVERIFY(centredOnScreen);
        QVERIFY(buttonCentred);
        // F1 alone reached the help; the click on Help did not.
        QCOMPARE(helpCalls.size(), 1);
        QCOMPARE(helpCalls[0].command, HELP_CONTEXT);
        QCOMPARE(helpCalls[0].data, 12ul);
    }
}

void tst_MainWindow::rightClickOpensNoMenu()
{
    // The bare wallpaper, the button whose left click does open a menu, and an ordinary button.
    const QPoint points[] = {{5, 5}, form->OptionBtn->geometry().center(), form->ThreeCardBtn->geometry().center()};
    for (const QPoint &p : points) {
        QTest::mouseClick(form->windowHandle(), Qt::RightButton, {}, p);
        // Gives a menu opened through a queued event the time to appear; checked at once, it could
        // be missed.
        QTest::qWait(20);
        QVERIFY(!QApplication::activePopupWidget());
        QVERIFY(!QApplication::activeModalWidget());
    }
}

void tst_MainWindow::keysGoToTheOpenMenuAlone_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("closesMenu");
    // The window's letters, with and without Alt, and its Escape.
    QTest::newRow("Alt+T") << int(Qt::Key_T) << Qt::KeyboardModifiers(Qt::AltModifier) << false;
    // Converted explicitly because QTest compares the type of each value with the column's, and a
    // bare Qt::AltModifier is the enum, not the flags.
    QTest::newRow("Alt+X") << int(Qt::Key_X) << Qt::KeyboardModifiers(Qt::AltModifier) << false;
    QTest::newRow("Alt+H") << int(Qt::Key_H) << Qt::KeyboardModifiers(Qt::AltModifier) << false;
    QTest::newRow("T") << int(Qt::Key_T) << Qt::KeyboardModifiers() << false;
    QTest::newRow("Shift+D") << int(Qt::Key_D) << Qt::KeyboardModifiers(Qt::ShiftModifier) << false;
    QTest::newRow("F1") << int(Qt::Key_F1) << Qt::KeyboardModifiers() << false;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << Qt::KeyboardModifiers() << true;
}

// While the options menu is open the keys are the menu's: none reaches the
// window behind it, and Escape closes the menu only.
void tst_MainWindow::keysGoToTheOpenMenuAlone()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, closesMenu);
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (QWidget *b : buttons())
        spies.push_back(std::make_unique<QSignalSpy>(static_cast<QAbstractButton *>(b), &QAbstractButton::clicked));
    bool stillOpen = false;
    bool modalSeen = false;
    // Whatever opens from the menu's window is closed again, and counted.
    const auto watch = whenModal([&](QWidget *modal) { modalSeen = true; modal->close(); }, form.get());
    // Queued before the click and run by the menu's own event loop, as the click below does not
    // return while the menu is open.
    QTimer::singleShot(0, this, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        // Both ways the window system may hand the key over.
        for (QWindow *to : {menu->windowHandle(), form->windowHandle()}) {
            // Escape closes the menu at the first delivery. Sending it again would hit the main
            // window with no menu in front, which is not the case under test.
            if (QApplication::activePopupWidget() != menu)
                break;
            QTest::keyClick(to, Qt::Key(key), modifiers);
            QTest::qWait(20);
        }
        // Noted before the menu is closed by hand; that close is what lets the mouse click below
        // return.
        stillOpen = QApplication::activePopupWidget() == menu;
        if (stillOpen)
            menu->close();
    });
    QTest::mouseClick(form->OptionBtn, Qt::LeftButton);
    QCOMPARE(stillOpen, !closesMenu);
    QVERIFY(!modalSeen);
    // The single click on the options button is the one that opened the menu.
    for (std::size_t i = 0; i < spies.size(); ++i)
        QCOMPARE(spies[i]->count(), buttons()[int(i)]->objectName() == QLatin1String("OptionBtn") ? 1 : 0);
    QCOMPARE(helpCalls.size(), 0);
    QVERIFY(form->isVisible());
}

void tst_MainWindow::openingSetsAndClearsTheReference()
{
    ProbeForm::failAt = 0;
    // Becomes null by itself when the window is destroyed, which is how the last check can tell
    // without touching a dead object.
    QPointer<QWidget> shown;
    const auto watch = whenModal([&](QWidget *modal) {
        shown = modal;
        QCOMPARE(modal, static_cast<QWidget *>(ProbeForm::reference));
        QVERIFY(!form->isEnabled() || QApplication::activeModalWidget() == modal);
        // Ends the modal run, so that OpenReading can return.
        static_cast<TForm *>(modal)->Close();
    });
    OpenReading(ProbeForm::reference);
    QVERIFY(ProbeForm::referenceSetOnShow);
    QVERIFY(ProbeForm::reference == nullptr);
    QVERIFY(shown.isNull()); // destroyed by its creator
}

void tst_MainWindow::openingErrorsReachTheErrorBox_data()
{
    QTest::addColumn<int>("failAt");
    QTest::addColumn<QString>("text");
    // The expected text ends in a full stop that the exception's message does not have.
    QTest::newRow("creating") << 1 << "Cannot create the window.";
    QTest::newRow("showing") << 2 << "Cannot show the window.";
}

void tst_MainWindow::openingErrorsReachTheErrorBox()
{
    QFETCH(int, failAt);
    QFETCH(QString, text);
    ProbeForm::failAt = failAt;
    BoxSeen seen;
    const auto watch = whenMessageBox([&](TMessageForm *box) {
        seen.read(box);
        QTest::keyClick(box->windowHandle(), Qt::Key_Return);
    });
    // As a click handler runs it: inside the layer's guard.
    Guarded([] { OpenReading(ProbeForm::reference); });
    // Put back before the checks, so that one that fails cannot leave later probes failing.
    ProbeForm::failAt = 0;
    QCOMPARE(seen.name, QStringLiteral("ErrorBox"));
    QCOMPARE(seen.title, QStringLiteral("Omenwick"));
    QCOMPARE(seen.text, text);
    // Neither failure may leave the pointer set, or it would refer to a window that no longer
    // exists.
    QVERIFY(ProbeForm::reference == nullptr);
    // Still usable: a click on Help goes through.
    QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, form->HelpBtn->geometry().center());
    QCOMPARE(helpCalls.size(), 1);
}

// Sends a click, a letter and Escape to the main window while a probe is modal. The spies and the
// visibility check after the run show that none of them took effect, not even late.
void tst_MainWindow::noInputWhileAWindowIsModal()
{
    ProbeForm::failAt = 0;
    QSignalSpy help(form->HelpBtn, &QAbstractButton::clicked);
    QSignalSpy three(form->ThreeCardBtn, &QAbstractButton::clicked);
    const auto watch = whenModal([&](QWidget *modal) {
        // Through the main window's QWindow, as the window system delivers input.
        QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, form->HelpBtn->geometry().center());
        // With no modal window in front, T would press the three card button.
        QTest::keyClick(form->windowHandle(), Qt::Key_T);
        QTest::keyClick(form->windowHandle(), Qt::Key_Escape);
        static_cast<TForm *>(modal)->Close();
    });
    OpenReading(ProbeForm::reference);
    QCOMPARE(help.count(), 0);
    QCOMPARE(three.count(), 0);
    QVERIFY(form->isVisible());
}

QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
