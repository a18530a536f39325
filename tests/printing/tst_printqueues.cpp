// The page that comes out of the queue, not only the one the program makes:
// through a scheduler of the test's own with Debian's drivers, on Letter and
// A4 queues and with the user's own paper and orientation, the print system
// neither scales nor crops the page. Each page is turned into pixels at
// 300 dpi and measured from the printable area's corner.

#include "Finished.h"

#include "../PrivateCups.h"

#include <QProcess>
#include <QTemporaryDir>

#include <langinfo.h>

namespace {

const QList<PrintQueue> queues{
    {QStringLiteral("Letter"), 300},
    // The setup the README recommends: cups-pdf's own PPD, A4, on a file
    // device, where cups-pdf's backend would write into home folders.
    {QStringLiteral("CupsPdf"), 0, false, PrintQueue::CupsPdf},
    {QStringLiteral("PostScript"), 0, false, PrintQueue::PostScript, "A4"},
    // CUPS names no paper for these two: lp prints on the locale's.
    {QStringLiteral("Raw"), 0, false, PrintQueue::Raw},
    {QStringLiteral("Klasse"), 0, false, PrintQueue::Pdf, {}, 0, false, false, {QStringLiteral("Letter")}},
    {QStringLiteral("Drücker_Ω")},
    {QStringLiteral("Uneven"), 0, false, PrintQueue::Pdf, {}, 0, false, false, {}, true},
};

const PrintQueue &queueNamed(const QString &name)
{
    for (const PrintQueue &q : queues)
        if (q.name == name)
            return q;
    return queues.first();
}

constexpr double PixelsPerPoint = 300.0 / 72;

// Points to whole pixels at 300 dpi.
constexpr int px(double points)
{
    return int(points * PixelsPerPoint + 0.5);
}

// The locale's paper in points: Letter where LC_PAPER says 216 mm wide, else A4.
QSize localePaperPoints()
{
    union {
        const char *string;
        unsigned word;
    } width{nl_langinfo(_NL_PAPER_WIDTH)};
    return width.word == 216 ? QSize(612, 792) : QSize(595, 842);
}

} // namespace

class tst_PrintQueues : public QObject {
    Q_OBJECT

    ReadingTestBench bench;
    std::unique_ptr<PrivateCups> cups;
    QTemporaryDir pixels;

    // The first page that came out of the queue, at 300 dpi.
    QImage pageOut(const PrintQueue &queue)
    {
        const QString png = pixels.filePath(QStringLiteral("page.png"));
        QFile::remove(png);
        QProcess render;
        if (cups->output(queue).endsWith(QLatin1String(".pdf")))
            render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"),
                                                      QStringLiteral("-singlefile"), cups->output(queue),
                                                      pixels.filePath(QStringLiteral("page"))});
        else
            render.start(QStringLiteral("gs"), {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
                                                QStringLiteral("-dNOPAUSE"), QStringLiteral("-sDEVICE=png16m"),
                                                QStringLiteral("-r300"), QStringLiteral("-dLastPage=1"),
                                                QStringLiteral("-sOutputFile=") + png, cups->output(queue)});
        render.waitForFinished(60000);
        return QImage(png).convertToFormat(QImage::Format_RGB32);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(pixels.isValid());
        cups = std::make_unique<PrivateCups>(queues);
        QVERIFY2(cups->ok(), qPrintable(cups->error()));
        bench.setUp();
    }
    void init()
    {
        bench.reset();
        cups->usePrivately();
    }
    void cleanup()
    {
        cups->setUserOptions(QString(), {});
        SetScreenCursor(crDefault);
        bench.verifyClean(CardForm);
        QVERIFY(!dominoes && !DiceForm);
    }
    void cleanupTestCase()
    {
        QVERIFY(WaitForPrintJobs(30000));
        bench.tearDown();
        cups.reset();
    }

    void pageAsItComesOut_data();
    void pageAsItComesOut();
};

void tst_PrintQueues::pageAsItComesOut_data()
{
    QTest::addColumn<QString>("queue");
    QTest::addColumn<QStringList>("options"); // the user's lpoptions
    QTest::addColumn<QSize>("sheet");         // the paper as it comes out, upright, in pixels
    QTest::addColumn<QRectF>("printable");    // the printable area on the page as drawn, in points
    QTest::addColumn<int>("turn");            // how far the page comes out turned on the sheet

    const QSize letter(px(612), px(792)), a4(px(595), px(842));
    // cups-filters' PDF printer: a quarter inch at the sides, half an inch
    // top and bottom; cups-pdf: none; the PostScript printer: 12 points.
    QTest::newRow("Letter queue") << "Letter" << QStringList() << letter
                                  << QRectF(QPointF(18, 36), QPointF(594, 756)) << 0;
    QTest::newRow("cups-pdf, A4 by its PPD") << "CupsPdf" << QStringList() << a4 << QRectF(0, 0, 595, 842) << 0;
    QTest::newRow("Generic PostScript set to A4") << "PostScript" << QStringList() << a4
                                                  << QRectF(QPointF(12, 12), QPointF(583, 830)) << 0;
    QTest::newRow("Letter queue, the user's A4") << "Letter" << QStringList{"media=A4"} << a4
                                                 << QRectF(QPointF(18, 36), QPointF(577, 806)) << 0;
    QTest::newRow("Letter queue, the user's IPP name for A4") << "Letter" << QStringList{"media=iso_a4_210x297mm"} << a4
                                                              << QRectF(QPointF(18, 36), QPointF(577, 806)) << 0;
    QTest::newRow("Letter queue, the user's envelope by its PPD name") << "Letter" << QStringList{"PageSize=Env10"}
                                                                       << QSize(px(297), px(684))
                                                                       << QRectF(QPointF(18, 36), QPointF(279, 648)) << 0;
    // Turned a quarter to the left: the sheet's bottom margin is the page's left.
    const QRectF sideways(QPointF(36, 18), QPointF(756, 594));
    QTest::newRow("Letter queue, landscape") << "Letter" << QStringList{"landscape"} << letter << sideways << 90;
    QTest::newRow("Letter queue, orientation-requested=4") << "Letter" << QStringList{"orientation-requested=4"} << letter
                                                           << sideways << 90;
    // Shorter than the reading's text: it ends at the printable area's bottom.
    QTest::newRow("Letter queue, the user's envelope, landscape")
        << "Letter" << QStringList{"media=Env10", "landscape"} << QSize(px(297), px(684))
        << QRectF(QPointF(36, 18), QPointF(648, 279)) << 90;

    const QSize local = localePaperPoints();
    const QSize localSheet(px(local.width()), px(local.height()));
    const QRectF letterArea(QPointF(18, 36), QPointF(594, 756));
    QTest::newRow("class of the Letter queue, the locale's paper")
        << "Klasse" << QStringList() << localSheet
        << QRectF(QPointF(18, 36), QPointF(local.width() - 18, local.height() - 36)) << 0;
    QTest::newRow("class, the user's Letter") << "Klasse" << QStringList{"media=Letter"} << letter << letterArea << 0;
    QTest::newRow("raw queue, the locale's paper") << "Raw" << QStringList() << localSheet << QRectF(QPointF(0, 0), QSizeF(local))
                                                   << 0;
    QTest::newRow("raw queue, the user's Letter") << "Raw" << QStringList{"media=Letter"} << letter
                                                  << QRectF(0, 0, 612, 792) << 0;
    QTest::newRow("a queue named in other letters") << "Drücker_Ω" << QStringList() << letter << letterArea << 0;
    // Letter with 9 points left, 36 right, 18 top and 54 bottom: each turn
    // of the page puts other margins at its sides.
    const QRectF uneven(QPointF(9, 18), QPointF(576, 738));
    QTest::newRow("uneven margins") << "Uneven" << QStringList() << letter << uneven << 0;
    QTest::newRow("uneven margins, orientation-requested=3") << "Uneven" << QStringList{"orientation-requested=3"}
                                                              << letter << uneven << 0;
    QTest::newRow("uneven margins, orientation-requested=4") << "Uneven" << QStringList{"orientation-requested=4"} << letter
                                                              << QRectF(QPointF(54, 9), QPointF(774, 576)) << 90;
    QTest::newRow("uneven margins, orientation-requested=5") << "Uneven" << QStringList{"orientation-requested=5"} << letter
                                                              << QRectF(QPointF(18, 36), QPointF(738, 603)) << 270;
    QTest::newRow("uneven margins, orientation-requested=6") << "Uneven" << QStringList{"orientation-requested=6"} << letter
                                                              << QRectF(QPointF(36, 54), QPointF(603, 774)) << 180;
}

void tst_PrintQueues::pageAsItComesOut()
{
    QFETCH(QString, queue);
    QFETCH(QStringList, options);
    QFETCH(QSize, sheet);
    QFETCH(QRectF, printable);
    QFETCH(int, turn);
    const PrintQueue &q = queueNamed(queue);
    QVERIFY(cups->setDefault(queue));
    QVERIFY(cups->setUserOptions(queue, options));
    const bool upright = printable.width() < printable.height();
    // Where the points put the printable area, in pixels. Qt measures the
    // paper in whole points (A4 is 595 x 842) and makes the area whole
    // pixels on the page it draws, rounding either way (Qt 6.4 to the
    // nearest, 6.8 down); pdftoppm and Ghostscript then place an edge within
    // a pixel of where the page has it, on a sheet turned for landscape too.
    const QRectF area(printable.topLeft() * PixelsPerPoint, printable.bottomRight() * PixelsPerPoint);
    const QPoint corner = area.topLeft().toPoint(); // whole pixels here: the margins are
    const auto near = [](QRect seen, QRect wanted) {
        return qAbs(seen.left() - wanted.left()) <= 1 && qAbs(seen.top() - wanted.top()) <= 1
            && qAbs(seen.right() - wanted.right()) <= 1 && qAbs(seen.bottom() - wanted.bottom()) <= 1;
    };

    for (const QString &kind : {QStringLiteral("three cards"), QStringLiteral("dice")}) {
        cups->clearOutput(q);
        QVERIFY(runFinished(kind, [&](TForm *form) { pressPrint(form); }));
        QCOMPARE(bench.errors, QStringList());
        QVERIFY2(cups->waitForOutput(q, 60000), qPrintable(kind));
        QImage page = pageOut(q);
        QVERIFY2(!page.isNull(), qPrintable(kind));
        page.save(QStringLiteral(SHOT_DIR "/%1, %2.png").arg(QString::fromUtf8(QTest::currentDataTag()), kind));
        // A turned page comes out on the sheet turned; turned back, it reads
        // as drawn.
        if (turn == 180 || (turn != 0 && page.height() > page.width()))
            page = page.transformed(QTransform().rotate(turn));
        const QSize expected = upright ? sheet : sheet.transposed();
        QVERIFY2(qAbs(page.width() - expected.width()) <= 2 && qAbs(page.height() - expected.height()) <= 2,
                 qPrintable(QStringLiteral("%1: %2 x %3").arg(kind).arg(page.width()).arg(page.height())));

        const auto show = [&](QRect r) {
            return QStringLiteral("%1: (%2,%3)-(%4,%5) from the corner")
                .arg(kind)
                .arg(r.left() - corner.x())
                .arg(r.top() - corner.y())
                .arg(r.right() + 1 - corner.x())
                .arg(r.bottom() + 1 - corner.y());
        };
        // Nothing beyond the printable area.
        const QRect all = inked(page, page.rect());
        QVERIFY2(all.left() >= corner.x() - 1 && all.top() >= corner.y() - 1 && all.right() < qCeil(area.right()) + 1
                     && all.bottom() < qCeil(area.bottom()) + 1,
                 qPrintable(show(all)));
        if (kind == QLatin1String("three cards")) {
            // Card slot 1 at its place from the printable area's corner.
            const QRect slot(corner + QPoint(440, 43), corner + QPoint(661, 339));
            const QRect seen = inked(page, QRect(slot.left() - 30, corner.y(), slot.width() + 60, 370));
            QVERIFY2(near(seen, slot), qPrintable(show(seen)));
        } else {
            // The window's picture as large as the printable area allows,
            // whole, from its corner: fitted to the area in whole pixels,
            // whichever way Qt rounded it.
            const QRect seen = inked(page, page.rect());
            bool fitted = false;
            for (const int width : {qFloor(area.width()), qCeil(area.width())})
                for (const int height : {qFloor(area.height()), qCeil(area.height())})
                    fitted = fitted || near(seen, QRect(corner, FitToPage({368, 246}, {width, height})));
            QVERIFY2(fitted, qPrintable(show(seen)));
        }
    }
}

QTEST_MAIN(tst_PrintQueues)
#include "tst_printqueues.moc"
