// The page that comes out of the queue, not only the one the program makes:
// through a scheduler of the test's own with Debian's drivers, on Letter and
// A4 queues and with the user's own paper and orientation, the print system
// neither scales nor crops the page. Each page is turned into pixels at
// 300 dpi and measured from the printable area's corner.

#include "Finished.h"

#include "../PrivateCups.h"

#include <QProcess>
#include <QTemporaryDir>

namespace {

const QList<PrintQueue> queues{
    {QStringLiteral("Letter"), 300},
    // The setup the README recommends: cups-pdf's own PPD, A4, on a file
    // device, where cups-pdf's backend would write into home folders.
    {QStringLiteral("CupsPdf"), 0, false, PrintQueue::CupsPdf},
    {QStringLiteral("PostScript"), 0, false, PrintQueue::PostScript, "A4"},
};

const PrintQueue &queueNamed(const QString &name)
{
    for (const PrintQueue &q : queues)
        if (q.name == name)
            return q;
    return queues.first();
}

// Points to pixels at 300 dpi.
constexpr int px(double points)
{
    return int(points * 300 / 72 + 0.5);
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
        if (queue.driver == PrintQueue::Pdf)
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
    QTest::addColumn<QRect>("printable");     // the printable area on the page as drawn

    const QSize letter(px(612), px(792)), a4(px(595), px(842));
    // cups-filters' PDF printer: a quarter inch at the sides, half an inch
    // top and bottom; cups-pdf: none; the PostScript printer: 12 points.
    QTest::newRow("Letter queue") << "Letter" << QStringList() << letter
                                  << QRect(QPoint(px(18), px(36)), QPoint(px(594), px(756)));
    QTest::newRow("cups-pdf, A4 by its PPD") << "CupsPdf" << QStringList() << a4 << QRect(QPoint(0, 0), a4);
    QTest::newRow("Generic PostScript set to A4") << "PostScript" << QStringList() << a4
                                                  << QRect(QPoint(px(12), px(12)), QPoint(px(583), px(830)));
    QTest::newRow("Letter queue, the user's A4") << "Letter" << QStringList{"media=A4"} << a4
                                                 << QRect(QPoint(px(18), px(36)), QPoint(px(577), px(806)));
    QTest::newRow("Letter queue, the user's IPP name for A4") << "Letter" << QStringList{"media=iso_a4_210x297mm"} << a4
                                                              << QRect(QPoint(px(18), px(36)), QPoint(px(577), px(806)));
    QTest::newRow("Letter queue, the user's envelope by its PPD name") << "Letter" << QStringList{"PageSize=Env10"}
                                                                       << QSize(px(297), px(684))
                                                                       << QRect(QPoint(px(18), px(36)), QPoint(px(279), px(648)));
    // Turned a quarter to the left: the sheet's bottom margin is the page's left.
    const QRect sideways(QPoint(px(36), px(18)), QPoint(px(756), px(594)));
    QTest::newRow("Letter queue, landscape") << "Letter" << QStringList{"landscape"} << letter << sideways;
    QTest::newRow("Letter queue, orientation-requested=4") << "Letter" << QStringList{"orientation-requested=4"} << letter
                                                           << sideways;
    // Shorter than the reading's text: it ends at the printable area's bottom.
    QTest::newRow("Letter queue, the user's envelope, landscape")
        << "Letter" << QStringList{"media=Env10", "landscape"} << QSize(px(297), px(684))
        << QRect(QPoint(px(36), px(18)), QPoint(px(648), px(279)));
}

void tst_PrintQueues::pageAsItComesOut()
{
    QFETCH(QString, queue);
    QFETCH(QStringList, options);
    QFETCH(QSize, sheet);
    QFETCH(QRect, printable);
    const PrintQueue &q = queueNamed(queue);
    QVERIFY(cups->setDefault(queue));
    QVERIFY(cups->setUserOptions(queue, options));
    const bool upright = printable.width() < printable.height();

    for (const QString &kind : {QStringLiteral("three cards"), QStringLiteral("dice")}) {
        QFile::remove(cups->output(q));
        QVERIFY(runFinished(kind, [&](TForm *form) { pressPrint(form); }));
        QCOMPARE(bench.errors, QStringList());
        QVERIFY2(cups->waitForOutput(q, 60000), qPrintable(kind));
        QImage page = pageOut(q);
        QVERIFY2(!page.isNull(), qPrintable(kind));
        page.save(QStringLiteral(SHOT_DIR "/%1, %2.png").arg(QString::fromUtf8(QTest::currentDataTag()), kind));
        // Landscape comes out on the sheet turned; turned back, it reads as drawn.
        if (!upright && page.height() > page.width())
            page = page.transformed(QTransform().rotate(90));
        const QSize expected = upright ? sheet : sheet.transposed();
        QVERIFY2(qAbs(page.width() - expected.width()) <= 2 && qAbs(page.height() - expected.height()) <= 2,
                 qPrintable(QStringLiteral("%1: %2 x %3").arg(kind).arg(page.width()).arg(page.height())));

        const auto near = [](QRect seen, QRect wanted) {
            return qAbs(seen.left() - wanted.left()) <= 1 && qAbs(seen.top() - wanted.top()) <= 1
                && qAbs(seen.right() - wanted.right()) <= 1 && qAbs(seen.bottom() - wanted.bottom()) <= 1;
        };
        const auto show = [&](QRect r) {
            return qPrintable(QStringLiteral("%1: (%2,%3)-(%4,%5) from the corner")
                                  .arg(kind)
                                  .arg(r.left() - printable.left())
                                  .arg(r.top() - printable.top())
                                  .arg(r.right() + 1 - printable.left())
                                  .arg(r.bottom() + 1 - printable.top()));
        };
        // Nothing beyond the printable area.
        const QRect all = inked(page, page.rect());
        QVERIFY2(all.left() >= printable.left() - 1 && all.top() >= printable.top() - 1
                     && all.right() <= printable.right() + 1 && all.bottom() <= printable.bottom() + 1,
                 show(all));
        if (kind == QLatin1String("three cards")) {
            // Card slot 1 at its place from the printable area's corner.
            const QRect slot(printable.topLeft() + QPoint(440, 43), printable.topLeft() + QPoint(661, 339));
            const QRect seen = inked(page, QRect(slot.left() - 30, printable.top(), slot.width() + 60, 370));
            QVERIFY2(near(seen, slot), show(seen));
        } else {
            // The window's picture as large as the printable area allows,
            // whole, from its corner.
            const QSize size = FitToPage({368, 246}, printable.size());
            const QRect seen = inked(page, page.rect());
            QVERIFY2(near(seen, QRect(printable.topLeft(), size)), show(seen));
        }
    }
}

QTEST_MAIN(tst_PrintQueues)
#include "tst_printqueues.moc"
