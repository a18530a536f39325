// The help viewer prints the topic it shows: through its print dialog onto
// a private CUPS queue, read back from the PDF that comes out.
#include "XSession.h"
#include "tests/PrivateCups.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTransform>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>

namespace {

const int LongParagraphs = 60;

QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The viewer in a folder of its own, beside the program's help file with
// one topic more, longer than any page.
bool placeViewer(const QTemporaryDir &dir)
{
    if (!QFile::copy(QStringLiteral(OMENWICK_VIEWER), dir.filePath(QStringLiteral("omenwick-help"))))
        return false;
    QFile source(QStringLiteral(OMENWICK_HLP_SOURCE));
    QFile help(dir.filePath(QStringLiteral("OMENWICK.HLP")));
    if (!source.open(QIODevice::ReadOnly) || !help.open(QIODevice::WriteOnly))
        return false;
    QByteArray text = source.readAll() + "\n@topic 77 A long topic\n";
    for (int n = 1; n <= LongParagraphs; ++n)
        text += "<p>Paragraph " + QByteArray::number(n)
              + " of the long topic. The cards are shuffled, cut and dealt face down, and each one turned"
                " over is read for what it is said to mean about the days to come.</p>\n";
    return help.write(text) == text.size();
}

} // namespace

class tst_HelpPrint : public QObject {
    Q_OBJECT

private slots:
    void printsTheTopicShown_data();
    void printsTheTopicShown();
};

void tst_HelpPrint::printsTheTopicShown_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<int>("pages");         // at least; 0: none comes out
    QTest::addColumn<QString>("queue");     // "PDF", "PostScript" (hardware margins of 12 points) or "Failing"
    QTest::addColumn<QStringList>("options"); // the user's lpoptions
    QTest::addColumn<QString>("trouble");   // "", "refused", "frozen", "fails later"
    const QStringList ctrlP{QStringLiteral("ctrl+p")};
    QTest::newRow("Ctrl+P") << QStringLiteral("1") << QStringLiteral("The main window") << ctrlP << 1 << "PDF"
                            << QStringList() << "";
    // Zoomed to 200 %, then back from the page past the search field to the
    // toolbar's last button.
    QStringList zoomThenTab(5, QStringLiteral("ctrl+equal"));
    zoomThenTab << QStringLiteral("shift+Tab") << QStringLiteral("shift+Tab") << QStringLiteral("space");
    QTest::newRow("toolbar button") << QStringLiteral("77") << QStringLiteral("A long topic") << zoomThenTab << 3 << "PDF"
                                    << QStringList() << "";
    QTest::newRow("context menu") << QStringLiteral("2") << QStringLiteral("A card reading")
                                  << QStringList{QStringLiteral("Menu"), QStringLiteral("Up"), QStringLiteral("Return")}
                                  << 1 << "PDF" << QStringList() << "";
    QTest::newRow("queue with hardware margins") << QStringLiteral("77") << QStringLiteral("A long topic") << ctrlP << 3
                                                 << "PostScript" << QStringList() << "";
    QTest::newRow("landscape in lpoptions") << QStringLiteral("1") << QStringLiteral("The main window") << ctrlP << 1
                                            << "PDF" << QStringList{QStringLiteral("landscape")} << "";
    QTest::newRow("refused") << QStringLiteral("1") << QStringLiteral("The main window") << ctrlP << 0 << "PDF"
                             << QStringList() << "refused";
    QTest::newRow("job fails later") << QStringLiteral("1") << QStringLiteral("The main window") << ctrlP << 0
                                     << "Failing" << QStringList() << "fails later";
    QTest::newRow("print system stopped") << QStringLiteral("1") << QStringLiteral("The main window") << ctrlP << 0
                                          << "PDF" << QStringList() << "frozen";
}

void tst_HelpPrint::printsTheTopicShown()
{
    QFETCH(QString, context);
    QFETCH(QString, title);
    QFETCH(QStringList, keys);
    QFETCH(int, pages);
    QFETCH(QString, queue);
    QFETCH(QStringList, options);
    QFETCH(QString, trouble);

    const QList<PrintQueue> queues{{QStringLiteral("PDF")},
                                   {QStringLiteral("PostScript"), 0, false, PrintQueue::PostScript, "A4"},
                                   {QStringLiteral("Failing"), 0, false, PrintQueue::Pdf, {}, 2, true}};
    PrivateCups cups(queues);
    QVERIFY2(cups.ok(), qPrintable(cups.error()));
    cups.usePrivately();
    QVERIFY(cups.setDefault(queue));
    QVERIFY(cups.setUserOptions(queue, options));
    const PrintQueue &printer = *std::find_if(queues.begin(), queues.end(), [&](const PrintQueue &q) { return q.name == queue; });
    if (trouble == QLatin1String("refused"))
        QVERIFY(cups.rejectJobs(queue));
    QTemporaryDir dir;
    QVERIFY(placeViewer(dir));
    XSession s;
    QVERIFY2(s.ok(), qPrintable(s.error()));
    QVERIFY(s.start(dir.filePath(QStringLiteral("omenwick-help")), {QStringLiteral("--context"), context}));

    const XSession::Window viewer = s.waitForWindow([](const XSession::Window &w) { return w.geometry.width() > 300; }, 20000);
    QVERIFY2(!viewer.id.isEmpty(), "the help viewer did not open");
    QTest::qWait(300);
    const QString shot = QStringLiteral(SHOT_DIR "/helpprint-") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
    const auto waitForMessage = [&](int ms) {
        const QDeadlineTimer told(ms);
        while (s.windowsNamed(QStringLiteral("^Omenwick Help$")).isEmpty() && !told.hasExpired())
            QThread::msleep(50);
        s.screenshot(shot + QStringLiteral("-message.png"));
        return !told.hasExpired();
    };
    if (trouble == QLatin1String("frozen")) {
        // Takes the connection, answers nothing: the viewer says so in time,
        // and answers its pings throughout.
        QVERIFY(cups.freeze());
        QElapsedTimer waited;
        waited.start();
        s.key(viewer.id, keys.first());
        const bool told = waitForMessage(20000);
        const qint64 took = waited.elapsed();
        cups.thaw();
        qInfo("the viewer's message after %lld ms", took);
        QVERIFY2(told, "no word that the print system does not answer");
        QVERIFY2(took < 11000, qPrintable(QString::number(took)));
        QCOMPARE(s.freezes(), 0);
        QVERIFY(s.windowsNamed(QStringLiteral("^Print Topic$")).isEmpty());
        return;
    }
    s.key(viewer.id, keys.first());
    for (const QString &key : keys.mid(1)) {
        QTest::qWait(300);
        s.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), key});
    }
    XSession::Window dialog;
    const QDeadlineTimer deadline(10000);
    while (dialog.id.isEmpty() && !deadline.hasExpired()) {
        const auto found = s.windowsNamed(QStringLiteral("^Print Topic$"));
        if (!found.isEmpty())
            dialog = found.first();
        QThread::msleep(50);
    }
    s.screenshot(shot + QStringLiteral("-dialog.png"));
    QVERIFY2(!dialog.id.isEmpty(), "no print dialog");
    // The queue is the default printer, which the dialog offers first.
    QTest::qWait(300);
    s.key(dialog.id, QStringLiteral("Return"));
    if (trouble == QLatin1String("refused")) {
        // Qt's print engine would say nothing: the viewer tells why.
        QVERIFY2(waitForMessage(10000), "no word that the queue refused the topic");
        QVERIFY(!QFile::exists(cups.pdf()));
        return;
    }
    if (trouble == QLatin1String("fails later")) {
        // Taken, then failed by the queue's filter after 2 s.
        QVERIFY2(waitForMessage(20000), "no word that the job failed");
        QCOMPARE(s.freezes(), 0);
        return;
    }
    QVERIFY2(cups.waitForOutput(printer, 30000), "no page came out");
    const QString pdf = shot + QStringLiteral(".pdf");
    QFile::remove(pdf);
    if (printer.driver == PrintQueue::Pdf)
        QFile::copy(cups.pdf(), pdf);
    else
        run(QStringLiteral("ps2pdf"), {cups.output(printer), pdf});

    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    const int printed = info.section(QStringLiteral("Pages:"), 1).section(u'\n', 0, 0).trimmed().toInt();
    QVERIFY2(printed >= pages && (pages > 1 || printed == 1), qPrintable(info));
    pages = printed;
    // The queue's paper (its driver's default), not Qt's; turned as the
    // user's lpoptions say.
    const bool landscape = options.contains(QStringLiteral("landscape"));
    const QSize sheet = printer.driver == PrintQueue::Pdf ? QSize(612, 792) : QSize(595, 842);
    QVERIFY2(info.contains(QStringLiteral("%1 x %2 pts").arg(sheet.width()).arg(sheet.height())), qPrintable(info));
    // PostScript's fonts come back without their letters' names.
    const QString text = printer.driver == PrintQueue::Pdf
        ? run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")})
        : QString();
    for (int n = 1; n <= pages && !text.isEmpty(); ++n)
        QVERIFY2(text.contains(QStringLiteral("Page %1 of %2").arg(n).arg(pages)), qPrintable(text));
    // The heading of the topic, and the title at the head of every page.
    if (!text.isEmpty())
        QCOMPARE(text.count(title), pages + 1);
    if (context == QLatin1String("77") && !text.isEmpty()) {
        // At the normal size whatever the zoom: a line of the page holds
        // some 120 letters, at 200 % it would hold half as many.
        const auto first = QRegularExpression(QStringLiteral("^ *Paragraph 1 of.*$"), QRegularExpression::MultilineOption).match(text);
        QVERIFY2(first.captured().trimmed().size() > 100, qPrintable(first.captured()));
    }
    if (context == QLatin1String("77") && !text.isEmpty())
        for (int n = 1; n <= LongParagraphs; ++n)
            QVERIFY2(text.contains(QStringLiteral("Paragraph %1 of").arg(n)), qPrintable(QString::number(n)));

    // The viewer's margins, 18 mm at the sides and 15 at the head and foot,
    // on the page as it reads: ink no nearer the edges at 72 dpi.
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-f"), QStringLiteral("1"),
                                     QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-png"),
                                     QStringLiteral("-singlefile"), pdf, shot + QStringLiteral("-page1")});
    QImage page(shot + QStringLiteral("-page1.png"));
    QVERIFY(!page.isNull());
    // Landscape comes out on the sheet turned; turned back, it reads as drawn.
    if (landscape && page.height() > page.width())
        page = page.transformed(QTransform().rotate(90));
    QCOMPARE(page.width() > page.height(), landscape);
    QRect ink;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 200)
                ink |= QRect(x, y, 1, 1);
    const int side = 51 - 1, head = 42 - 1; // 18 and 15 mm in points, less a point of rounding
    QVERIFY2(ink.left() >= side && ink.top() >= head && page.width() - 1 - ink.right() >= side
                 && page.height() - 1 - ink.bottom() >= head,
             qPrintable(QStringLiteral("ink (%1,%2)-(%3,%4) on %5 x %6")
                            .arg(ink.left()).arg(ink.top()).arg(ink.right()).arg(ink.bottom())
                            .arg(page.width()).arg(page.height())));
}

QTEST_GUILESS_MAIN(tst_HelpPrint)
#include "tst_helpprint.moc"
