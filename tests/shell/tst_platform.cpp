/*
 * Drives the platform layer's forms, buttons, message boxes, memo, icons and argument handling the
 * way a user would and checks what comes back. Qt Test fills a table from a slot ending in _data,
 * then runs the slot of the same name once per row. A modal run blocks its caller, so those tests
 * arm a watcher first and let its callback press keys or take measurements while the window is up.
 * The application title and the help hook outlive a single test: init resets the title, and tests
 * that set the hook clear it before their final checks. Expected positions assume a 1024 x 768
 * screen.
 */
#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/DisplayPlatform.h"
#include "platform/Forms.h"
#include "platform/NewBtn.h"
#include "platform/Pictures.h"
#include "platform/WinHelp.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QFontDatabase>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include "ModalHelper.h"

namespace {
// A window whose close query answers as told.
class GateForm : public TForm {
public:
    // Starts out refusing, so a test sees the refusal first and then flips this to let the form
    // go.
    bool allow = false;
    // Counts refused queries as well as granted ones, which shows that a close request really came
    // through here and was not just ignored.
    int queries = 0;

protected:
    void FormCloseQuery(bool &canClose) override
    {
        ++queries;
        canClose = allow;
    }
};

// Both constants are fully opaque, as qRgb sets alpha to 255, so they compare equal only to opaque
// pixels.
const QRgb silver = qRgb(192, 192, 192);
const QRgb black = qRgb(0, 0, 0);

// Ends a message box the way a user would.
void dismiss(TMessageForm *box, const QString &how)
{
    // Keys and clicks go to the QWindow, not to the widget, so they take the route of real input
    // through Qt's window system layer. The click uses the button's geometry, which is relative to
    // its parent, as window coordinates. Any word other than these three falls through to the
    // plain close.
    if (how == "Enter")
        QTest::keyClick(box->windowHandle(), Qt::Key_Return);
    else if (how == "Esc")
        QTest::keyClick(box->windowHandle(), Qt::Key_Escape);
    else if (how == "click")
        QTest::mouseClick(box->windowHandle(), Qt::LeftButton, {}, box->OKBtn->geometry().center());
    else
        box->close(); // the window manager's close
}

// The icon as drawn: its own colours, the face where it is transparent.
bool showsIcon(const QImage &shot, QPoint at, const QString &name)
{
    // RGB32 has no alpha, so icon pixels compare directly with qRgb values. The bottom-left pixel
    // names the transparent colour.
    const QImage icon = Picture(name).convertToFormat(QImage::Format_RGB32);
    const QRgb background = icon.pixel(0, icon.height() - 1);
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x) {
            // Where the icon has its background colour the box must show silver instead. With an
            // olive corner, for example, an olive pixel anywhere in the icon is expected as
            // 192,192,192, and a red one stays red.
            const QRgb want = icon.pixel(x, y) == background ? silver : icon.pixel(x, y);
            if (shot.pixel(at + QPoint(x, y)) != want)
                return false;
        }
    return true;
}
}

// What Qt's accessibility bridge does with a key: it sees each key as it
// comes from the system, before the window does, and keeps those the screen
// reader takes for its own commands.
class ScreenReaderKeys : public QObject {
public:
    // Installed on the application object, the filter runs before the receiving object's own
    // handling. QObject's destructor takes it off again, so the filter lasts exactly as long as
    // this object's scope.
    ScreenReaderKeys(int key, bool takes) : m_key(key), m_takes(takes) { qApp->installEventFilter(this); }
    int seen = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The window passes a key on to its widgets, which would bring the same press through here
        // again. Accepting only QWindow receivers counts it once, and the spontaneous test leaves
        // out events the program sends itself. Comparing the key also leaves out the press of a
        // modifier such as Alt.
        if (event->spontaneous() && event->type() == QEvent::KeyPress && watched->isWindowType()
            && static_cast<QKeyEvent *>(event)->key() == m_key) {
            ++seen;
            // True ends delivery, so the window never learns of the key; false lets it continue as
            // if no reader were there.
            return m_takes;
        }
        return false;
    }

private:
    int m_key;
    bool m_takes;
};

class KeyForm : public TForm {
public:
    // Stays empty as long as no key arrives as typed text, which is how the test tells a letter
    // used as a command from one that was not.
    QString typed;

protected:
    void FormKeyPress(QChar key) override { typed += key; }
};

class tst_Platform : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before the first test, when QTEST_MAIN has already built the QApplication.
    void initTestCase() { InitApplication(); }
    // Runs before each data row, as messageBoxLook leaves a different title behind in some rows.
    void init() { Application->SetTitle(QStringLiteral("Omenwick")); }
    // Keeps the event loop turning until no modal window is left, so that one row's box cannot be
    // taken for the next row's.
    void cleanup() { QTRY_VERIFY(QApplication::activeModalWidget() == nullptr); }

    void outerSizeIncludesTheDesignFrame_data();
    void outerSizeIncludesTheDesignFrame();
    void centringClampsAtZeroAndHappensOnce();
    void closeRequestsGoThroughTheQuery();
    void modalRunEndsOnlyWhenTheQueryAgrees();
    void glyphImagesAndTransparency();
    void windowIconIsTheDesktopIcon_data();
    void windowIconIsTheDesktopIcon();
    void mnemonicIsTheMarkedLetter_data();
    void mnemonicIsTheMarkedLetter();
    void errorBoxForm_data();
    void errorBoxForm();
    void messageBoxLook_data();
    void messageBoxLook();
    void memoLinesAndCaret();
    void windowKeysReachAScreenReaderFirst_data();
    void windowKeysReachAScreenReaderFirst();
    void displayPlatformChoice_data();
    void displayPlatformChoice();
};

void tst_Platform::outerSizeIncludesTheDesignFrame_data()
{
    // The framed rows differ by 8 in width and 27 in height: 376 - 368 = 8 and 386 - 359 = 27,
    // likewise 415 - 407 and 292 - 265. Without a border both sizes are equal.
    QTest::addColumn<bool>("borderless");
    QTest::addColumn<QSize>("outer");
    QTest::addColumn<QSize>("client");
    QTest::newRow("main window") << false << QSize(376, 386) << QSize(368, 359);
    QTest::newRow("card window dealing") << false << QSize(415, 292) << QSize(407, 265);
    QTest::newRow("borderless splash") << true << QSize(324, 133) << QSize(324, 133);
}

void tst_Platform::outerSizeIncludesTheDesignFrame()
{
    QFETCH(bool, borderless);
    QFETCH(QSize, outer);
    QFETCH(QSize, client);
    TForm form;
    if (borderless)
        form.SetBorderStyle(bsNone);
    // SetBounds takes outer measures, while Qt's size() is the client area. The border style is
    // set beforehand because it decides how much is taken off for the frame.
    form.SetBounds(100, 50, outer.width(), outer.height());
    QCOMPARE(form.size(), client);
    QCOMPARE(QSize(form.Width(), form.Height()), outer);
    QCOMPARE(form.Left(), 100);
    QCOMPARE(form.Top(), 50);
}

void tst_Platform::centringClampsAtZeroAndHappensOnce()
{
    TForm big;
    // Plain centring would give (1024 - 1200) / 2 = -88 and (768 - 900) / 2 = -66, putting the
    // title bar off the screen; both must come out as 0.
    big.SetBounds(0, 0, 1200, 900); // larger than the 1024 x 768 test screen
    big.Show();
    QCOMPARE(big.Left(), 0);
    QCOMPARE(big.Top(), 0);
    big.hide();

    TForm form;
    form.SetBounds(0, 0, 400, 300);
    form.Show();
    // This gives 312 across and 234 down, computed from the outer size.
    QCOMPARE(form.Left(), (1024 - 400) / 2);
    QCOMPARE(form.Top(), (768 - 300) / 2);
    // A negative top set by the program has to survive hiding and showing again. It proves both
    // that the second Show does not centre and that the clamp at zero belongs to centring alone.
    form.SetTop(-20);
    form.hide();
    form.Show();
    QCOMPARE(form.Top(), -20);
}

void tst_Platform::closeRequestsGoThroughTheQuery()
{
    GateForm form;
    form.SetBounds(0, 0, 200, 100);
    form.Show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(!form.close()); // what the window manager's close and Alt+F4 arrive as
    QVERIFY(form.isVisible());
    QCloseEvent spontaneous;
    // Delivers the close event directly, without going through close(), so the query has to hang
    // on the event itself.
    QApplication::sendEvent(&form, &spontaneous);
    QVERIFY(form.isVisible());
    // One query from close() and one from the event sent by hand: neither route skips the query
    // nor asks it twice.
    QCOMPARE(form.queries, 2);
    form.allow = true;
    form.Close();
    QVERIFY(!form.isVisible());
}

void tst_Platform::modalRunEndsOnlyWhenTheQueryAgrees()
{
    GateForm form;
    form.SetBounds(0, 0, 200, 100);
    auto *cancel = new TColorBtn(&form);
    cancel->SetCaption(QStringLiteral("&Cancel"));
    cancel->SetModalResult(mrCancel);
    cancel->SetCancel(true);
    QSignalSpy clicks(cancel, &QAbstractButton::clicked);
    // Has to be armed before ShowModal, which does not return until the form has ended its modal
    // run. The returned object is kept in a variable for the length of the test.
    const auto watch = whenModal([&](QWidget *modal) {
        QCOMPARE(modal, &form);
        QTest::keyClick(modal, Qt::Key_Escape); // presses Cancel, refused
        QVERIFY(form.isVisible());
        // This close is refused as well, but it must not press Cancel; the click count below would
        // otherwise reach 3.
        form.close();
        QVERIFY(form.isVisible());
        form.allow = true;
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    // The refused first Escape must leave the run going, so the result comes from the second one,
    // after allow was set.
    QCOMPARE(form.ShowModal(), int(mrCancel));
    // Two Escapes make two clicks, the refused one included: the button is pressed first and the
    // query is asked afterwards.
    QCOMPARE(clicks.count(), 2);
    QVERIFY(!form.isVisible());
}

void tst_Platform::glyphImagesAndTransparency()
{
    // Two images of 2 x 2 side by side; olive in the bottom-left is transparent.
    QImage glyph(4, 2, QImage::Format_RGB32);
    // The colour of the bottom-left pixel marks what is transparent, so filling with olive makes
    // everything clear except the two pixels set next.
    const QRgb olive = qRgb(128, 128, 0);
    glyph.fill(olive);
    glyph.setPixel(1, 0, qRgb(255, 0, 0)); // normal image
    // Column 3 of the strip is column 1 of the second image, as each image is 4 / 2 = 2 pixels
    // wide. That is why the disabled button is checked at (1, 0) too.
    glyph.setPixel(3, 0, qRgb(128, 128, 128)); // disabled image
    TColorBtn button(nullptr);
    button.SetGlyph(glyph);
    button.SetNumGlyphs(2);
    QImage shown = button.CurrentGlyph().toImage();
    QCOMPARE(shown.size(), QSize(2, 2));
    QCOMPARE(shown.pixel(1, 0), qRgb(255, 0, 0));
    QCOMPARE(qAlpha(shown.pixel(0, 1)), 0);
    // The state alone picks the image: CurrentGlyph is asked again without setting the glyph anew,
    // and must now cut from the right half.
    button.setEnabled(false);
    shown = button.CurrentGlyph().toImage();
    QCOMPARE(shown.pixel(1, 0), qRgb(128, 128, 128));
    QCOMPARE(qAlpha(shown.pixel(0, 0)), 0);
}

// The title bar's icon is MAINICON at 32 pixels and the installed one at each
// other size a title bar or task switcher asks for: not scaled from another
// size, colours in their places.
void tst_Platform::windowIconIsTheDesktopIcon_data()
{
    QTest::addColumn<int>("size");
    // Size 32 is compared with the MAINICON picture and the others with the PNG named after their
    // size, so a size added here needs its PNG in OMENWICK_ICON_DIR.
    for (const int size : {16, 22, 24, 32, 48, 64})
        QTest::addRow("%d", size) << size;
}

void tst_Platform::windowIconIsTheDesktopIcon()
{
    QFETCH(int, size);
    // MAINICON comes first; the other sizes once the loop has turned.
    QVERIFY(QApplication::windowIcon().availableSizes().contains(QSize(32, 32)));
    // Waiting for the size to be listed matters, because QIcon would otherwise scale a
    // neighbouring size and the pixel comparison would fail.
    QTRY_VERIFY(QApplication::windowIcon().availableSizes().contains(QSize(size, size)));
    const QIcon icon = QApplication::windowIcon();
    // The ratio of 1.0 keeps the pixmap at exactly size pixels on a high-density screen. Both
    // images are brought to the same premultiplied format so their channels can be compared.
    const QImage shown = icon.pixmap(QSize(size, size), 1.0).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // At 32 pixels it is MAINICON, 16 colours on a clear ground.
    const QImage drawn = (size == 32 ? WithoutBackground(Picture(QStringLiteral("MAINICON")))
                                     : QImage(QStringLiteral(OMENWICK_ICON_DIR "/%1.png").arg(size)))
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(shown.size(), drawn.size());
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const QRgb a = shown.pixel(x, y), b = drawn.pixel(x, y);
            // The largest difference over red, green, blue and alpha. A pixel that is 1 off in all
            // four still passes; one that is 2 off in a single channel fails.
            const int off = qMax(qMax(qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b))),
                                 qMax(qAbs(qBlue(a) - qBlue(b)), qAbs(qAlpha(a) - qAlpha(b))));
            if (off > 1) // premultiplied twice, each rounding its own way
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2: %3 instead of %4")
                                     .arg(x).arg(y).arg(a, 8, 16).arg(b, 8, 16)));
        }
}

void tst_Platform::mnemonicIsTheMarkedLetter_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QChar>("mnemonic");
    QTest::newRow("first") << "&Three-Card Fortune" << QChar('T');
    // The mnemonic is reported in upper case whatever the caption has, so the x of "E&xit" comes
    // back as X.
    QTest::newRow("inner, lower case") << "E&xit" << QChar('X');
    // A doubled ampersand stands for a literal one and must be skipped as a pair. Taking its
    // second half as a marker would yield the space before "&Roll" instead of R.
    QTest::newRow("escaped ampersand") << "Rock && &Roll" << QChar('R');
    // A caption without a marked letter gives a null QChar, not a space or an ampersand.
    QTest::newRow("only escaped") << "A && B" << QChar();
    QTest::newRow("none") << "Plain" << QChar();
}

void tst_Platform::mnemonicIsTheMarkedLetter()
{
    QFETCH(QString, caption);
    QFETCH(QChar, mnemonic);
    TColorBtn button(nullptr);
    button.SetCaption(caption);
    QCOMPARE(button.Mnemonic(), mnemonic);
    QVERIFY(button.shortcut().isEmpty()); // never Qt's own, which turns shared letters ambiguous
}

void tst_Platform::errorBoxForm_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("how");
    QTest::newRow("full stop added, Enter") << "Printer selected is not valid" << "Printer selected is not valid." << "Enter";
    QTest::newRow("not doubled, Esc") << "Out of paper." << "Out of paper." << "Esc";
    QTest::newRow("click") << "Out of paper." << "Out of paper." << "click";
    QTest::newRow("window manager's close") << "Out of paper." << "Out of paper." << "close";
}

void tst_Platform::errorBoxForm()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QFETCH(QString, how);
    int helpAsked = 0;
    // The hook counts calls and returns true through the comma operator. It captures a local by
    // reference, so it must not stay installed after this function ends.
    SetWinHelpHook([&](QWidget *, const QString &, unsigned, unsigned long) { return ++helpAsked, true; });
    BoxSeen seen;
    const auto watch = whenMessageBox([&](TMessageForm *box) {
        // The box is read before it is dismissed, since the checks below run after it has closed
        // and rely on this copy.
        seen.read(box);
        QTest::keyClick(box->windowHandle(), Qt::Key_F1); // no help behind an error
        dismiss(box, how);
    });
    // The exception has to be caught inside Guarded and turned into the box; the call returns once
    // the box has been dismissed.
    Guarded([&] { throw Exception(message); });
    // Cleared ahead of the comparisons, because a failing QCOMPARE returns at once and would leave
    // the hook pointing at a dead counter.
    SetWinHelpHook({});
    QCOMPARE(seen.name, QStringLiteral("ErrorBox"));
    QCOMPARE(seen.title, QStringLiteral("Omenwick"));
    QCOMPARE(seen.text, shown);
    QCOMPARE(seen.icon, WithoutBackground(Picture(QStringLiteral("ICON_STOP"))));
    QCOMPARE(seen.buttons, QStringList{QStringLiteral("OK")});
    QCOMPARE(helpAsked, 0);
}

void tst_Platform::messageBoxLook_data()
{
    QTest::addColumn<QString>("appTitle");
    QTest::addColumn<QString>("text"); // empty: the About box
    QTest::addColumn<QString>("icon");
    const QString longText = QStringLiteral("The printer is not ready. Check that it is switched on, that it has "
                                            "paper and that its cable is plugged in, then print again. If it still "
                                            "prints nothing, choose another printer.");
    QTest::newRow("About box") << "Omenwick" << QString() << "ICON_INFORMATION";
    QTest::newRow("error box") << "Omenwick" << "Not enough timers available." << "ICON_STOP";
    QTest::newRow("long text") << "Omenwick" << longText << "ICON_STOP";
    QTest::newRow("title wider than the text") << "Omenwick, the Fortune Teller" << "Out of paper." << "ICON_STOP";
}

void tst_Platform::messageBoxLook()
{
    QFETCH(QString, appTitle);
    QFETCH(QString, text);
    QFETCH(QString, icon);
    Application->SetTitle(appTitle);
    QImage shot;
    QString title;
    QRect image, label, ok, outer;
    QFont labelFont, buttonFont;
    bool textFits = false, fixedSize = false;
    // Only records; the checks wait until the box is gone. A failing check in here would return
    // before the Enter key below and leave the box open.
    const auto watch = whenModal([&](QWidget *modal) {
        auto *box = qobject_cast<TMessageForm *>(modal);
        if (box) {
            shot = box->grab().toImage();
            title = box->Caption();
            image = box->Image->geometry();
            label = box->Message->geometry();
            ok = box->OKBtn->geometry();
            outer = QRect(box->Left(), box->Top(), box->Width(), box->Height());
            labelFont = box->Message->font();
            buttonFont = box->OKBtn->font();
            textFits = box->Message->heightForWidth(label.width()) <= label.height();
            fixedSize = box->minimumSize() == box->maximumSize();
        }
        // Sent even when the modal window is not a TMessageForm, so the blocking call still gets
        // its Enter; the shot then stays null and the test fails afterwards.
        QTest::keyClick(modal->windowHandle(), Qt::Key_Return);
    });
    if (text.isEmpty())
        MessageDlg(QStringLiteral("Omenwick 1.1a"), mtInformation, mbOK, 12);
    else
        Application->ShowException(text);
    QVERIFY(!shot.isNull());

    // Silver face; the icon at the left, the text beside it, the button below both.
    QCOMPARE(shot.pixel(1, 1), silver);
    QCOMPARE(shot.pixel(shot.width() - 2, shot.height() - 2), silver);
    QVERIFY2(showsIcon(shot, image.topLeft(), icon), "not the icon, or not transparent");
    QVERIFY(image.right() < label.left());
    QVERIFY(ok.top() > std::max(image.bottom(), label.bottom()));
    // One pixel of slack, since an odd width or an even one leaves the integer centre on either
    // side of the middle.
    QVERIFY(qAbs(ok.center().x() - shot.width() / 2) <= 1);

    // Black text in the System font, all of it inside the box.
    QCOMPARE(labelFont, SystemFont());
    QCOMPARE(buttonFont, SystemFont());
    // Counts only pure black pixels, so smoothed grey edges of letters do not add to it. The
    // threshold proves that text was drawn without tying the test to a font's exact shapes.
    int ink = 0;
    for (int y = label.top(); y <= label.bottom(); ++y)
        for (int x = label.left(); x <= label.right(); ++x)
            ink += shot.pixel(x, y) == black ? 1 : 0;
    QVERIFY(ink > 20);
    QVERIFY(textFits);
    QVERIFY(shot.rect().contains(label));
    QVERIFY(shot.width() <= 1024);

    // The button's bevel down its middle: black edge, white highlight, grey shadow, black edge.
    const int x = ok.center().x();
    // Collects the colours from one row to another, both included, so a highlight or shadow may
    // lie in either of two rows. QRect's bottom() is the last row inside the button, which makes
    // the black edge testable right there.
    const auto column = [&](int from, int to) {
        QList<QRgb> c;
        for (int y = from; y <= to; ++y)
            c << shot.pixel(x, y);
        return c;
    };
    QCOMPARE(shot.pixel(x, ok.top()), black);
    QVERIFY(column(ok.top() + 1, ok.top() + 2).contains(qRgb(255, 255, 255)));
    QVERIFY(column(ok.bottom() - 2, ok.bottom() - 1).contains(qRgb(128, 128, 128)));
    QCOMPARE(shot.pixel(x, ok.bottom()), black);

    // Room for the whole title beside a title bar's icon and boxes, in the
    // title font or the System font, whichever is wider.
    QFont titleFont = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    titleFont.setBold(true);
    const int titleWidth = std::max(QFontMetrics(titleFont).horizontalAdvance(title),
                                    QFontMetrics(SystemFont()).horizontalAdvance(title));
    // The 80 pixels are the allowance for the icon and boxes: a title 200 pixels wide needs a box
    // at least 280 wide.
    QVERIFY2(shot.width() >= titleWidth + 80, qPrintable(QString("%1 px for \"%2\"").arg(shot.width()).arg(title)));

    // Centred on the screen, and never resized.
    QCOMPARE(outer.topLeft(), QPoint((1024 - outer.width()) / 2, (768 - outer.height()) / 2));
    QVERIFY(fixedSize);
}

void tst_Platform::windowKeysReachAScreenReaderFirst_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("withoutAlt"); // the main window's letters
    QTest::addColumn<bool>("readerTakes");
    QTest::addColumn<QString>("done"); // "print", "cancel", "help", "typed", or "" for nothing
    // Held as int because the column is declared as int, and Qt Test insists that a row's value
    // has exactly the column's type; the enum values in the rows are cast for the same reason.
    const int alt = Qt::AltModifier, none = Qt::NoModifier;
    QTest::newRow("Alt letter, the reader's") << int(Qt::Key_P) << alt << false << true << "";
    QTest::newRow("Alt letter") << int(Qt::Key_P) << alt << false << false << "print";
    QTest::newRow("Alt+Shift letter") << int(Qt::Key_P) << int(alt | Qt::ShiftModifier) << false << false << "print";
    QTest::newRow("plain letter, the reader's") << int(Qt::Key_P) << none << true << true << "";
    QTest::newRow("plain letter, without Alt") << int(Qt::Key_P) << none << true << false << "print";
    // The same key and button as the row above, but with withoutAlt off the letter is ordinary
    // typing and must not print.
    QTest::newRow("plain letter, with Alt only") << int(Qt::Key_P) << none << false << false << "typed";
    // Only P and C are marked on the form, so D has to fall through to FormKeyPress even though
    // letters work without Alt.
    QTest::newRow("letter no button marks") << int(Qt::Key_D) << none << true << false << "typed";
    QTest::newRow("Escape, the reader's") << int(Qt::Key_Escape) << none << false << true << "";
    QTest::newRow("Escape") << int(Qt::Key_Escape) << none << false << false << "cancel";
    QTest::newRow("F1, the reader's") << int(Qt::Key_F1) << none << false << true << "";
    QTest::newRow("F1") << int(Qt::Key_F1) << none << false << false << "help";
}

// A screen reader's commands are keys too (Orca's Insert+T, its learn
// mode's Escape): the window's letters, Escape and F1 act only on keys that
// reached the screen reader first and that it let by.
void tst_Platform::windowKeysReachAScreenReaderFirst()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, withoutAlt);
    QFETCH(bool, readerTakes);
    QFETCH(QString, done);
    // Whatever happens adds its name here. The list is compared as a whole, so a key that both
    // prints and is typed fails just like one that does nothing.
    QStringList did;
    SetWinHelpHook([&](QWidget *, const QString &, unsigned, unsigned long) { return did << "help", true; });
    KeyForm form;
    form.SetHelpContext(2);
    form.SetMnemonicsWithoutAlt(withoutAlt);
    TColorBtn *print = NewSilverButton(&form, "PrintBtn", {10, 10, 89, 33}, QStringLiteral("&Print"), QString());
    print->OnClick = [&](QObject *) { did << "print"; };
    TColorBtn *cancel = NewSilverButton(&form, "CancelBtn", {10, 50, 89, 33}, QStringLiteral("&Cancel"), QString());
    cancel->SetCancel(true);
    cancel->OnClick = [&](QObject *) { did << "cancel"; };
    form.SetClientSize(200, 100);
    form.Show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // With the focus on Cancel, "print" can only come from the marked letter and not from a key
    // reaching a focused button.
    cancel->setFocus();
    // Declared after the form, so it is destroyed first and the filter is gone before the form is.
    const ScreenReaderKeys reader(key, readerTakes);
    QTest::keyClick(form.windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    SetWinHelpHook({});
    // The press must have passed the reader exactly once, in the rows where the reader lets it by
    // as well as in those where it keeps it.
    QCOMPARE(reader.seen, 1);
    if (!form.typed.isEmpty())
        did << "typed";
    QCOMPARE(did, done.isEmpty() ? QStringList() : QStringList{done});
}

void tst_Platform::memoLinesAndCaret()
{
    TMemo memo(nullptr);
    memo.Add(QStringLiteral("ONE"));
    memo.Add(QString());
    memo.Add(QStringLiteral("two"));
    QCOMPARE(memo.Lines(), QStringList({"ONE", "", "two"}));
    QCOMPARE(memo.toPlainText(), QStringLiteral("ONE\n\ntwo"));
    // Adding leaves the caret behind the last character, here 3 + 1 + 1 + 3 = 8.
    QCOMPARE(memo.CaretPosition(), memo.toPlainText().size());
    // The way back to the first line: insert and delete an empty line 0.
    memo.Insert(0, QString());
    // The text is unchanged after this pair, but the caret has moved from the end to 0.
    memo.Delete(0);
    QCOMPARE(memo.Lines(), QStringList({"ONE", "", "two"}));
    QCOMPARE(memo.toPlainText(), QStringLiteral("ONE\n\ntwo"));
    QCOMPARE(memo.CaretPosition(), 0);
    memo.Delete(2);
    // The empty second line is still there, so the break after ONE remains.
    QCOMPARE(memo.toPlainText(), QStringLiteral("ONE\n"));
    memo.Clear();
    // No lines and one empty line both join to an empty text, yet they must count as 0 and 1.
    QCOMPARE(memo.LineCount(), 0);
    memo.Add(QString());
    QCOMPARE(memo.LineCount(), 1);
}

void tst_Platform::displayPlatformChoice_data()
{
    QTest::addColumn<QByteArrayList>("args");
    QTest::addColumn<QByteArray>("qpaPlatform");
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QByteArrayList>("expected");

    // The option is added only when a display is given and the user has chosen no platform by
    // variable or option. Qt tries the names in order, so Wayland is the fallback if xcb cannot
    // start.
    const QByteArrayList x11{"omenwick", "-platform", "xcb;wayland"};
    QTest::newRow("X display") << QByteArrayList{"omenwick"} << QByteArray() << QByteArray(":0") << x11;
    QTest::newRow("Wayland alone") << QByteArrayList{"omenwick"} << QByteArray() << QByteArray()
                                   << QByteArrayList{"omenwick"};
    QTest::newRow("user's variable") << QByteArrayList{"omenwick"} << QByteArray("wayland") << QByteArray(":0")
                                     << QByteArrayList{"omenwick"};
    QTest::newRow("user's option") << QByteArrayList{"omenwick", "-platform", "wayland"} << QByteArray()
                                   << QByteArray(":0") << QByteArrayList{"omenwick", "-platform", "wayland"};
    // The two-dash spelling counts as the user's choice too, and the argument after its value must
    // stay in place.
    QTest::newRow("user's long option") << QByteArrayList{"omenwick-help", "--platform", "wayland", "2"} << QByteArray()
                                        << QByteArray(":0")
                                        << QByteArrayList{"omenwick-help", "--platform", "wayland", "2"};
    QTest::newRow("viewer's own arguments kept") << QByteArrayList{"omenwick-help", "FILE.HLP", "2"} << QByteArray()
                                                 << QByteArray(":1")
                                                 << QByteArrayList{"omenwick-help", "FILE.HLP", "2", "-platform", "xcb;wayland"};
}

void tst_Platform::displayPlatformChoice()
{
    QFETCH(QByteArrayList, args);
    QFETCH(QByteArray, qpaPlatform);
    QFETCH(QByteArray, display);
    QFETCH(QByteArrayList, expected);

    std::vector<char *> argv;
    for (QByteArray &arg : args)
        argv.push_back(arg.data());
    // The pointers lead into the byte arrays of args, so args must neither change nor go away
    // while chosen is in use. The vector has no closing null; the count alone marks its end.
    PlatformArguments chosen(int(argv.size()), argv.data(), qpaPlatform, display);
    QByteArrayList got;
    for (int i = 0; i < chosen.argc(); ++i)
        got << QByteArray(chosen.argv()[i]);
    QCOMPARE(got, expected);
    // The result must end in a null pointer as main's argv does, and argc must not count it.
    QCOMPARE(chosen.argv()[chosen.argc()], nullptr);
}

// The class is declared in a .cpp file, so the moc output that Q_OBJECT needs is included right
// after this.
QTEST_MAIN(tst_Platform)
#include "tst_platform.moc"
