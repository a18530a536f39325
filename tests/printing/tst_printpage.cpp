// The pages of finished readings, drawn on an image at a printer's
// resolution instead of a printer, and the window around each print.

#include "Finished.h"

#include "platform/Printer.h"

#include <QDir>
#include <QPainter>
#include <QScrollBar>
#include <QtMath>

// Readings are opened with runFinished, and the work is done in the callback it runs: choose the
// device, press Print, then look at the result straight away. SetPageDevice makes that choice, and
// it has to come before pressPrint: an image receives the page as pixels to be measured, while
// null leaves the print to the print system, which cannot be reached here and so gives the case
// without a printer. The device is state shared by all the tests and holds a pointer to an image
// local to one of them, so cleanup takes it back. Only fitToPage needs no window, as it checks the
// size arithmetic that dicePage then relies on.
Q_DECLARE_METATYPE(QList<QRect>)

class tst_PrintPage : public QObject {
    Q_OBJECT

    ReadingTestBench bench;

private slots:
    void initTestCase()
    {
        // No scheduler answers here: the machine's printers are never asked.
        qputenv("CUPS_SERVER", QByteArray(QDir::tempPath().toLocal8Bit() + "/omenwick-no-cups/sock"));
        // Comes after the variable is set, so that whatever the bench starts already sees it.
        bench.setUp();
    }
    void init() { bench.reset(); }
    void cleanup()
    {
        // The image belongs to the test function that has just returned, perhaps early after a
        // failed check, so the pointer must not outlive it into the next test.
        SetPageDevice(nullptr);
        SetScreenCursor(crDefault);
        bench.verifyClean(CardForm);
        QVERIFY(!dominoes && !DiceForm);
    }
    void cleanupTestCase() { bench.tearDown(); }

    void pageOfPicturesAndText_data();
    void pageOfPicturesAndText();
    void windowAfterPrint_data();
    void windowAfterPrint();
    void fitToPage_data();
    void fitToPage();
    void dicePage();
};

void tst_PrintPage::pageOfPicturesAndText_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QList<QRect>>("pictures"); // every picture on the page
    QTest::addColumn<QPoint>("text");           // where the text area starts

    // Right and bottom are given as the first pixel outside, but QRect takes its corners
    // inclusive, hence the minus one: edges(440, 43, 662, 340) is 222 pixels wide and 297 high.
    const auto edges = [](int left, int top, int right, int bottom) { return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)); };
    QTest::newRow("three cards at 300") << "three cards" << 300
                                        << QList<QRect>{edges(440, 43, 662, 340), edges(825, 43, 1046, 340), edges(1203, 43, 1425, 340)}
                                        << QPoint(300, 387);
    // Not simply the 300 dpi numbers doubled: 440 becomes 881 but 825 becomes 1650. The comparison
    // is exact, so these edges have to be listed for themselves.
    QTest::newRow("three cards at 600") << "three cards" << 600
                                        << QList<QRect>{edges(881, 87, 1325, 681), edges(1650, 87, 2093, 681), edges(2406, 87, 2850, 681)}
                                        << QPoint(600, 775);
    // The outer slots are not listed, so the print without text below also proves that nothing is
    // drawn in them.
    QTest::newRow("one card: the middle slot") << "one card" << 300 << QList<QRect>{edges(825, 43, 1046, 340)}
                                               << QPoint(300, 387);
    QTest::newRow("dominoes at 300") << "dominoes" << 300
                                     << QList<QRect>{edges(525, 81, 759, 309), edges(850, 81, 1084, 309), edges(1175, 81, 1409, 309)}
                                     << QPoint(300, 393);
}

void tst_PrintPage::pageOfPicturesAndText()
{
    QFETCH(QString, kind);
    QFETCH(int, dpi);
    QFETCH(QList<QRect>, pictures);
    QFETCH(QPoint, text);

    // Letter at that resolution less a quarter inch all round.
    const QSize printable(8 * dpi, 10 * dpi + dpi / 2);
    // A check that fails inside the lambda leaves only the lambda; the lines after runFinished
    // still run.
    QVERIFY(runFinished(kind, [&](TForm *form) {
        auto *memo = form->findChild<TMemo *>(QStringLiteral("M"));
        QImage page = blankPage(dpi, printable);
        SetPageDevice(&page);
        pressPrint(form);

        for (const QRect &picture : pictures) {
            // Searched a little beyond its edges, above the text.
            const QRect around(picture.left() - 20, 0, picture.width() + 40, text.y());
            // An exact match: a picture that is shifted or one pixel too large fails. The 20
            // pixels searched on either side stay clear of the neighbours, which are at least 91
            // pixels away.
            QCOMPARE(inked(page, around), picture);
        }
        // Measured for the image and not the screen, so the line height is in the page's pixels
        // and grows with the resolution.
        const QFontMetrics metrics(QFont(memo->font().family(), 10), &page);
        // Starts 40 pixels left of the text area and 20 above it, so that words drawn too early
        // are found and fail the lower bounds below.
        const QRect words = inked(page, QRect(text.x() - 40, text.y() - 20, page.width(), page.height()));
        // A letter need not touch the edge of its cell, so the first ink may lie up to a thirtieth
        // of an inch in, 10 pixels at 300 dpi, and below up to half a line down.
        QVERIFY2(words.left() >= text.x() && words.left() <= text.x() + dpi / 30, qPrintable(QString::number(words.left())));
        QVERIFY2(words.top() >= text.y() && words.top() <= text.y() + metrics.height() / 2, qPrintable(QString::number(words.top())));
        // Unframed: nothing to the left of the words down the text area.
        QCOMPARE(inked(page, QRect(text.x() - 40, text.y(), 40 + words.left() - text.x(), page.height())), QRect());

        // Wherever the box is scrolled on the screen, the page starts at its
        // first line; a second print gives the same page.
        memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->maximum());
        // A fresh image, so that the first page stays untouched for the comparison.
        QImage again = blankPage(dpi, printable);
        SetPageDevice(&again);
        pressPrint(form);
        QVERIFY(samePage(again, page));

        // Without text, the pictures are all there is: no deck, caption,
        // button or frame.
        const QStringList lines = memo->Lines();
        memo->Clear();
        QImage bare = blankPage(dpi, printable);
        SetPageDevice(&bare);
        pressPrint(form);
        QPainter wipe(&bare);
        // Only the exact rectangles are wiped: ink a single pixel outside one of them survives and
        // fails the check.
        for (const QRect &picture : pictures)
            wipe.fillRect(picture, Qt::white);
        // The painter must let go of the image before its pixels are read.
        wipe.end();
        QCOMPARE(inked(bare, bare.rect()), QRect());
        for (const QString &line : lines)
            memo->Add(line);
    }));
    QCOMPARE(bench.errors, QStringList());
}

void tst_PrintPage::windowAfterPrint_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("printer");
    QTest::addColumn<int>("height");     // the window's, as before the print
    QTest::addColumn<int>("memoHeight"); // 0: the window has no text box

    for (const bool printer : {true, false}) {
        const char *how = printer ? "printed" : "no printer";
        QTest::addRow("three cards, %s", how) << "three cards" << printer << 440 << 235;
        QTest::addRow("one card, %s", how) << "one card" << printer << 440 << 235;
        QTest::addRow("dominoes, %s", how) << "dominoes" << printer << 407 << 205;
        QTest::addRow("dice, %s", how) << "dice" << printer << 273 << 0;
    }
}

void tst_PrintPage::windowAfterPrint()
{
    QFETCH(QString, kind);
    QFETCH(bool, printer);
    QFETCH(int, height);
    QFETCH(int, memoHeight);

    QImage page = blankPage(300, {2400, 3150});
    QVERIFY(runFinished(kind, [&](TForm *form) {
        auto *memo = form->findChild<TMemo *>(QStringLiteral("M"));
        auto *printBtn = form->findChild<TColorBtn *>(QStringLiteral("PrintBtn"));
        auto *cancelBtn = form->findChild<TColorBtn *>(QStringLiteral("CancelBtn"));
        const QList<TImage *> pictures = form->findChildren<TImage *>();
        QHash<QObject *, bool> shown;
        for (QWidget *w : form->findChildren<QWidget *>())
            shown[w] = w->isVisibleTo(form);
        const QRect memoPlace = memo ? memo->geometry() : QRect();
        const QPoint place = form->pos();

        for (int press = 1; press <= 2; ++press) {
            // The keys and the text where the user left them.
            TColorBtn *focused = press == 1 ? printBtn : cancelBtn;
            focused->setFocus();
            int firstLine = 0;
            if (memo) {
                memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->maximum() / 2);
                firstLine = memo->verticalScrollBar()->value();
                QVERIFY2(firstLine > 0 || memo->verticalScrollBar()->maximum() < 2,
                         qPrintable(QString::number(memo->verticalScrollBar()->maximum())));
            }
            // A pointer set before the print is not brought back.
            SetScreenCursor(crNoDrop);
            SetPageDevice(printer ? &page : nullptr);
            // No other control takes the keys meanwhile: a screen reader
            // would read it (the reading text) over what the print says.
            QStringList tookKeys;
            const auto watch = connect(qApp, &QApplication::focusChanged, this, [&](QWidget *, QWidget *now) {
                if (now && now != focused)
                    tookKeys << now->objectName();
            });
            pressPrint(form);
            disconnect(watch);
            QCOMPARE(tookKeys, QStringList());

            QCOMPARE(bench.errors.size(), printer ? 0 : press);
            if (!printer)
                QCOMPARE(bench.errors.last(), QStringLiteral("Printer selected is not valid."));
            QCOMPARE(form->Height(), height);
            QCOMPARE(form->pos(), place);
            QVERIFY(form->isVisible());
            QCOMPARE(QApplication::overrideCursor(), nullptr);
            QCOMPARE(ScreenCursor(), crDefault);
            QVERIFY(printBtn->isEnabled() && printBtn->isVisibleTo(form));
            QVERIFY(cancelBtn->isEnabled() && cancelBtn->isVisibleTo(form));
            QCOMPARE(cancelBtn->Caption(), QStringLiteral("E&xit"));
            QCOMPARE(form->focusWidget(), focused);
            if (memo)
                QCOMPARE(memo->verticalScrollBar()->value(), firstLine);
            if (memo) {
                QCOMPARE(memo->geometry(), memoPlace);
                QCOMPARE(memo->height(), memoHeight);
                QCOMPARE(memo->BorderStyle(), bsSingle);
                QVERIFY(memo->isVisibleTo(form));
                // The deck and its caption come back, under the text box.
                for (const char *name : {"CardDeck", "Deck", "Label1"})
                    if (QWidget *w = form->findChild<QWidget *>(QString::fromLatin1(name)))
                        QVERIFY2(w->isVisibleTo(form), name);
            } else {
                for (auto it = shown.cbegin(); it != shown.cend(); ++it)
                    QCOMPARE(qobject_cast<QWidget *>(it.key())->isVisibleTo(form), it.value());
            }
            for (TImage *picture : pictures)
                QVERIFY(!picture->Picture().isNull() || !picture->isVisibleTo(form));
        }
    }));
    bench.errors.clear();
}

void tst_PrintPage::fitToPage_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("printable");
    QTest::addColumn<QSize>("printed");

    // The full width gives 2400 * 246 / 368 = 1604.3, which fits into 3150.
    QTest::newRow("upright page: the width") << QSize(368, 246) << QSize(2400, 3150) << QSize(2400, 1604);
    // The full width would need 2106 rows and there are 1200, so the height decides: 1200 * 368 /
    // 246 = 1795.1.
    QTest::newRow("wide page: the height") << QSize(368, 246) << QSize(3150, 1200) << QSize(1795, 1200);
    QTest::newRow("exact tie: the width") << QSize(200, 100) << QSize(400, 200) << QSize(400, 200);
    // A width of 401 would need a height of 200.5, just too much, so the height decides and one
    // column stays free.
    QTest::newRow("one short of the tie: the height") << QSize(200, 100) << QSize(401, 200) << QSize(400, 200);
    // 1000 * 2 / 3 is 666.7; cutting the fraction off would give 666.
    QTest::newRow("rounded to nearest") << QSize(3, 2) << QSize(1000, 1001) << QSize(1000, 667);
}

void tst_PrintPage::fitToPage()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, printable);
    QFETCH(QSize, printed);
    QCOMPARE(FitToPage(picture, printable), printed);
}

void tst_PrintPage::dicePage()
{
    QVERIFY(runFinished(QStringLiteral("dice"), [&](TForm *form) {
        QCOMPARE(form->size(), QSize(368, 246));
        auto *printBtn = form->findChild<TColorBtn *>(QStringLiteral("PrintBtn"));
        auto *cancelBtn = form->findChild<TColorBtn *>(QStringLiteral("CancelBtn"));
        // Both buttons and whatever lies between them.
        const QRect buttons = printBtn->geometry() | cancelBtn->geometry();

        QImage page = blankPage(300, {2400, 3150});
        SetPageDevice(&page);
        pressPrint(form);
        // The window's picture across the page's width, from its corner.
        QCOMPARE(inked(page, page.rect()), QRect(0, 0, 2400, 1604));

        // Where the buttons stand on the screen the page shows the window's
        // silver and nothing else.
        const double scale = 2400.0 / 368;
        // Rounded inwards, so that no pixel shared with the surroundings is sampled. A left edge
        // at 10 would fall on 65.2 and start at 66; a width of 50 would give 326.1 and be taken as
        // 325.
        const QRect onPage(qCeil(buttons.left() * scale), qCeil(buttons.top() * scale),
                           int(buttons.width() * scale) - 1, int(buttons.height() * scale) - 1);
        for (int y = onPage.top(); y <= onPage.bottom(); y += 3)
            for (int x = onPage.left(); x <= onPage.right(); x += 3)
                QCOMPARE(QColor(page.pixel(x, y)), QColor(192, 192, 192));

        // The same picture as the window draws, the dice and the sentence.
        QImage screen(form->size(), QImage::Format_RGB32);
        // The page is printed without the buttons, so they must be hidden for the picture it is
        // compared with.
        printBtn->hide();
        cancelBtn->hide();
        form->render(&screen);
        printBtn->show();
        cancelBtn->show();
        // Every seventh window pixel is compared at the middle of its enlarged square, away from
        // the borders: x = 7 covers about 45.7 to 52.2 on the page and is read at 48. The height
        // has its own factor, 1604 / 246, because 1604 is already rounded.
        for (int y = 0; y < 246; y += 7)
            for (int x = 0; x < 368; x += 7)
                QCOMPARE(page.pixel(int((x + 0.5) * scale), int((y + 0.5) * 1604 / 246.0)), screen.pixel(x, y));
    }));
    QCOMPARE(bench.errors, QStringList());
}

QTEST_MAIN(tst_PrintPage)
#include "tst_printpage.moc"
