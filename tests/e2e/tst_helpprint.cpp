// The help viewer prints the topic it shows: through its print dialog onto
// a private CUPS queue, read back from the PDF that comes out.
#include "XSession.h"
#include "tests/PrivateCups.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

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
    QTest::addColumn<int>("pages"); // at least; 0: the queue refuses the job
    QTest::newRow("Ctrl+P") << QStringLiteral("1") << QStringLiteral("The main window")
                            << QStringList{QStringLiteral("ctrl+p")} << 1;
    // Zoomed to 200 %, then back from the page past the search field to the
    // toolbar's last button.
    QStringList zoomThenTab(5, QStringLiteral("ctrl+equal"));
    zoomThenTab << QStringLiteral("shift+Tab") << QStringLiteral("shift+Tab") << QStringLiteral("space");
    QTest::newRow("toolbar button") << QStringLiteral("77") << QStringLiteral("A long topic") << zoomThenTab << 3;
    QTest::newRow("context menu") << QStringLiteral("2") << QStringLiteral("A card reading")
                                  << QStringList{QStringLiteral("Menu"), QStringLiteral("Up"), QStringLiteral("Return")}
                                  << 1;
    QTest::newRow("refused") << QStringLiteral("1") << QStringLiteral("The main window")
                             << QStringList{QStringLiteral("ctrl+p")} << 0;
}

void tst_HelpPrint::printsTheTopicShown()
{
    QFETCH(QString, context);
    QFETCH(QString, title);
    QFETCH(QStringList, keys);
    QFETCH(int, pages);

    const PrivateCups cups(QList<PrintQueue>{{QStringLiteral("PDF")}});
    QVERIFY2(cups.ok(), qPrintable(cups.error()));
    cups.usePrivately();
    if (pages == 0)
        QVERIFY(cups.rejectJobs(QStringLiteral("PDF")));
    QTemporaryDir dir;
    QVERIFY(placeViewer(dir));
    XSession s;
    QVERIFY2(s.ok(), qPrintable(s.error()));
    QVERIFY(s.start(dir.filePath(QStringLiteral("omenwick-help")), {QStringLiteral("--context"), context}));

    const XSession::Window viewer = s.waitForWindow([](const XSession::Window &w) { return w.geometry.width() > 300; }, 20000);
    QVERIFY2(!viewer.id.isEmpty(), "the help viewer did not open");
    QTest::qWait(300);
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
    const QString shot = QStringLiteral(SHOT_DIR "/helpprint-") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
    s.screenshot(shot + QStringLiteral("-dialog.png"));
    QVERIFY2(!dialog.id.isEmpty(), "no print dialog");
    // The queue is the default printer, which the dialog offers first.
    QTest::qWait(300);
    s.key(dialog.id, QStringLiteral("Return"));
    if (pages == 0) {
        // Qt's print engine would say nothing: the viewer tells why.
        const QDeadlineTimer told(10000);
        while (s.windowsNamed(QStringLiteral("^Omenwick Help$")).isEmpty() && !told.hasExpired())
            QThread::msleep(50);
        s.screenshot(shot + QStringLiteral("-message.png"));
        QVERIFY2(!told.hasExpired(), "no word that the queue refused the topic");
        QVERIFY(!QFile::exists(cups.pdf()));
        return;
    }
    QVERIFY2(cups.waitForPdf(30000), "no page came out");
    QFile::remove(shot + QStringLiteral(".pdf"));
    QFile::copy(cups.pdf(), shot + QStringLiteral(".pdf"));

    const QString info = run(QStringLiteral("pdfinfo"), {cups.pdf()});
    const int printed = info.section(QStringLiteral("Pages:"), 1).section(u'\n', 0, 0).trimmed().toInt();
    QVERIFY2(printed >= pages && (pages > 1 || printed == 1), qPrintable(info));
    pages = printed;
    // The queue's paper (its driver's default), not Qt's.
    QVERIFY2(info.contains(QLatin1String("612 x 792 pts")), qPrintable(info));
    const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), cups.pdf(), QStringLiteral("-")});
    for (int n = 1; n <= pages; ++n)
        QVERIFY2(text.contains(QStringLiteral("Page %1 of %2").arg(n).arg(pages)), qPrintable(text));
    // The heading of the topic, and the title at the head of every page.
    QCOMPARE(text.count(title), pages + 1);
    if (context == QLatin1String("77")) {
        // At the normal size whatever the zoom: a line of the page holds
        // some 120 letters, at 200 % it would hold half as many.
        const auto first = QRegularExpression(QStringLiteral("^ *Paragraph 1 of.*$"), QRegularExpression::MultilineOption).match(text);
        QVERIFY2(first.captured().trimmed().size() > 100, qPrintable(first.captured()));
        for (int n = 1; n <= LongParagraphs; ++n)
            QVERIFY2(text.contains(QStringLiteral("Paragraph %1 of").arg(n)), qPrintable(QString::number(n)));
    }
}

QTEST_GUILESS_MAIN(tst_HelpPrint)
#include "tst_helpprint.moc"
