// Printing through a print system: a scheduler of the test's own, whose
// queues take, refuse or lose the page, and one without any printer.

#include "../faults/Pieces.h"

#include "../PrivateCups.h"

#include "platform/Dialogs.h"
#include "platform/NewBtn.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <sys/resource.h>

class tst_PrintJobs : public QObject {
    Q_OBJECT

    ReadingTestBench bench;
    std::unique_ptr<PrivateCups> cups;

    // Jobs the scheduler has had, finished or not.
    int jobsSoFar() const
    {
        QProcess lpstat;
        lpstat.start(QStringLiteral("lpstat"), {QStringLiteral("-W"), QStringLiteral("all"), QStringLiteral("-o")});
        lpstat.waitForFinished(10000);
        return int(lpstat.readAllStandardOutput().count('\n'));
    }

private slots:
    void initTestCase()
    {
        cups = std::make_unique<PrivateCups>(QList<PrintQueue>{
            {QStringLiteral("PDF")},
            {QStringLiteral("Lost"), 0, true},
            {QStringLiteral("Slow"), 0, false, PrintQueue::Pdf, {}, 10},
            {QStringLiteral("Failing"), 0, false, PrintQueue::Pdf, {}, 20, true},
            {QStringLiteral("FailingSoon"), 0, false, PrintQueue::Pdf, {}, 4, true},
            {QStringLiteral("Retrying"), 0, false, PrintQueue::Pdf, {}, 0, false, true},
            {QStringLiteral("Held"), 0, false, PrintQueue::Pdf, {}, 0, false, false, {}, false, true},
        });
        QVERIFY2(cups->ok(), qPrintable(cups->error()));
        bench.setUp();
    }
    void init()
    {
        bench.reset();
        cups->usePrivately();
        QVERIFY(cups->setDefault(QStringLiteral("PDF")));
        cups->removePdf();
    }
    void cleanup()
    {
        // A job a failed test left waiting is followed no longer.
        if (QTest::currentTestFailed()) {
            cups->cancelAll();
            WaitForPrintJobs(10000);
        }
        Application->SetErrorBoxHook([this](const QString &, const QString &text) { bench.errors << text; });
        SetScreenCursor(crDefault);
        bench.verifyClean(CardForm);
        QVERIFY(!dominoes && !DiceForm);
    }
    void cleanupTestCase()
    {
        bench.tearDown();
        cups.reset();
    }

    void nothingAnswersWhilePrinting_data();
    void nothingAnswersWhilePrinting();
    void failuresReported_data();
    void failuresReported();
    void handedOverAtOnce();
    void lateFailureAfterTheReadingClosed_data();
    void lateFailureAfterTheReadingClosed();
    void waitingJobToldOnce_data();
    void waitingJobToldOnce();
    void secondFailureJoinsTheOpenBox();
    void printSystemSilent();
    void printSystemGoneMidJob();
    void temporaryFolderFails_data();
    void temporaryFolderFails();
};

namespace {

// What the words about a late page call a reading of the kind a row names.
QString readingNamed(const QString &kind)
{
    return kind == QLatin1String("dice") ? QStringLiteral("dice reading")
         : kind == QLatin1String("dominoes") ? QStringLiteral("domino reading")
                                              : QStringLiteral("three-card reading");
}

} // namespace

void tst_PrintJobs::nothingAnswersWhilePrinting_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("three cards") << "three cards";
    QTest::newRow("dominoes") << "dominoes";
    QTest::newRow("dice") << "dice";
}

// While the page goes to the print system the windows are served, but neither
// Print nor Exit can be pressed and the window cannot be closed.
void tst_PrintJobs::nothingAnswersWhilePrinting()
{
    QFETCH(QString, kind);
    const int jobsBefore = jobsSoFar();
    bool looked = false;
    QVERIFY(runFinished(kind, [&](TForm *form) {
        auto *memo = form->findChild<TMemo *>(QStringLiteral("M"));
        auto *printBtn = form->findChild<TColorBtn *>(QStringLiteral("PrintBtn"));
        auto *cancelBtn = form->findChild<TColorBtn *>(QStringLiteral("CancelBtn"));
        auto *printPage = form->findChild<TPrintPage *>(QStringLiteral("PrintPage1"));
        const QRect outer(form->Left(), form->Top(), form->Width(), form->Height());
        const QRect memoPlace = memo ? memo->geometry() : QRect();
        QTimer::singleShot(0, form, [&] {
            looked = true;
            QCOMPARE(ScreenCursor(), crHourGlass);
            if (memo) {
                QVERIFY(!printBtn->isEnabled() && !cancelBtn->isEnabled());
                // The page is laid out 2000 high with the box 1000 high and
                // no border; the window on the screen keeps its place, its
                // size and its text box as they are.
                QCOMPARE(printPage->PageHeight(form), 2000);
                QCOMPARE(printPage->PageHeight(memo), 1000);
                QCOMPARE(printPage->PageBorder(memo), bsNoBorder);
                QCOMPARE(QRect(form->Left(), form->Top(), form->Width(), form->Height()), outer);
                QCOMPARE(memo->geometry(), memoPlace);
                QCOMPARE(memo->BorderStyle(), bsSingle);
                for (const char *name : {"CardDeck", "Deck", "Label1"})
                    if (QWidget *w = form->findChild<QWidget *>(QString::fromLatin1(name)))
                        QVERIFY2(!w->isVisibleTo(form), name);
            } else {
                QVERIFY(!printBtn->isVisibleTo(form) && !cancelBtn->isVisibleTo(form));
            }
            QTest::keyClick(form->windowHandle(), Qt::Key_P, Qt::AltModifier);
            QTest::keyClick(form->windowHandle(), Qt::Key_X, Qt::AltModifier);
            QTest::keyClick(form->windowHandle(), Qt::Key_Escape);
            // The dice's hidden buttons keep the focus: nothing else can take it.
            QTest::keyClick(form->windowHandle(), Qt::Key_Space);
            QTest::keyClick(form->windowHandle(), Qt::Key_Return);
            clickAt(form, printBtn);
            clickAt(form, cancelBtn);
            for (const char *how : {"system", "close", "Close"})
                QVERIFY2(!requestClose(form, QString::fromLatin1(how)), how);
        });
        pressPrint(form);
        QVERIFY(form->isVisible());
        QCOMPARE(ScreenCursor(), crDefault);
    }));
    QVERIFY(looked);
    QCOMPARE(bench.errors, QStringList());
    QCOMPARE(jobsSoFar(), jobsBefore + 1);
    QVERIFY(cups->waitForPdf(20000));

    // One page, named after the reading, whose words are text.
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {cups->pdf()});
    QVERIFY(info.waitForFinished(10000));
    const QString about = QString::fromUtf8(info.readAllStandardOutput());
    QVERIFY2(about.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))), qPrintable(about));
    const QString title = kind == QLatin1String("dice") ? QStringLiteral("Omenwick - Dice")
                        : kind == QLatin1String("dominoes") ? QStringLiteral("Omenwick - Dominoes")
                                                            : QStringLiteral("Omenwick - Three-Card Fortune");
    QVERIFY2(about.contains(QStringLiteral("Title:           ") + title), qPrintable(about));
}

void tst_PrintJobs::failuresReported_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("message"); // how the error box begins

    for (const char *kind : {"three cards", "dice"}) {
        QTest::addRow("%s, queue refuses jobs", kind) << kind << "refused" << "The printer \"PDF\" did not take the page: ";
        // Said once the print system gives the job up, the reading back already.
        QTest::addRow("%s, job lost after it was sent", kind)
            << kind << "lost" << QStringLiteral("The %1 was not printed: the printer \"Lost\" ").arg(readingNamed(kind));
        QTest::addRow("%s, no printer on the server", kind) << kind << "no printer" << "Printer selected is not valid.";
    }
    // Never a silent other size.
    QTest::newRow("three cards, the user's paper unknown") << "three cards" << "unknown paper"
                                                           << "The printer \"PDF\" has no paper called \"Bogus\".";
    QTest::newRow("dominoes, queue refuses jobs") << "dominoes" << "refused" << "The printer \"PDF\" did not take the page: ";
    // Not libcups's "Request Entity Too Large".
    QTest::newRow("three cards, no room in the spool")
        << "three cards" << "spool full"
        << "The printer \"PDF\" did not take the page: the print system has no room for it (its spool folder is full, "
           "or it takes no pages this large).";
}

// A page that does not come out is never a success; the window comes back
// whole and prints again once the printer is back.
void tst_PrintJobs::failuresReported()
{
    QFETCH(QString, kind);
    QFETCH(QString, failure);
    QFETCH(QString, message);

    std::unique_ptr<PrivateCups> empty;
    if (failure == QLatin1String("refused")) {
        QVERIFY(cups->rejectJobs(QStringLiteral("PDF")));
    } else if (failure == QLatin1String("lost")) {
        QVERIFY(cups->setDefault(QStringLiteral("Lost")));
    } else if (failure == QLatin1String("unknown paper")) {
        QVERIFY(cups->setUserOptions(QStringLiteral("PDF"), {QStringLiteral("media=Bogus")}));
    } else if (failure == QLatin1String("spool full")) {
        // A raw queue: no PPD has to pass the limit on its way in.
        empty = std::make_unique<PrivateCups>(QList<PrintQueue>{{QStringLiteral("PDF"), 0, false, PrintQueue::Raw}},
                                              "MaxRequestSize 8000");
        QVERIFY2(empty->ok(), qPrintable(empty->error()));
        empty->usePrivately();
    } else {
        empty = std::make_unique<PrivateCups>(QList<PrintQueue>{});
        QVERIFY2(empty->ok(), qPrintable(empty->error()));
        empty->usePrivately();
    }

    QVERIFY(runFinished(kind, [&](TForm *form) {
        const int height = form->Height();
        QWidget *owner = nullptr;
        Application->SetErrorBoxHook([&](const QString &, const QString &text) {
            bench.errors << text;
            owner = QApplication::activeModalWidget();
        });
        pressPrint(form);
        if (failure == QLatin1String("lost")) {
            QVERIFY(form->findChild<TColorBtn *>(QStringLiteral("PrintBtn"))->isEnabled());
            QTRY_COMPARE_WITH_TIMEOUT(bench.errors.size(), 1, 20000);
        }
        QCOMPARE(bench.errors.size(), 1);
        // The box belongs to the reading, which is still open.
        QCOMPARE(owner, form);
        QVERIFY2(bench.errors.first().startsWith(message), qPrintable(bench.errors.first()));
        QVERIFY(bench.errors.first().endsWith(QLatin1Char('.')));
        QVERIFY(!bench.errors.first().endsWith(QLatin1String("..")));
        QCOMPARE(form->Height(), height);
        QCOMPARE(ScreenCursor(), crDefault);
        QVERIFY(form->findChild<TColorBtn *>(QStringLiteral("PrintBtn"))->isEnabled());

        cups->acceptJobs(QStringLiteral("PDF"));
        cups->setDefault(QStringLiteral("PDF"));
        cups->setUserOptions(QString(), {});
        cups->usePrivately();
        pressPrint(form);
        QCOMPARE(bench.errors.size(), 1);
    }));
    QVERIFY(cups->waitForPdf(20000));
    QVERIFY(WaitForPrintJobs(20000));
    bench.errors.clear();
}

// On a queue whose filter takes 10 s the reading is back as soon as the job
// is taken, while the print system still works on the page.
void tst_PrintJobs::handedOverAtOnce()
{
    QVERIFY(cups->setDefault(QStringLiteral("Slow")));
    QVERIFY(runFinished(QStringLiteral("three cards"), [&](TForm *form) {
        const ReadingSeen before(form);
        pressPrint(form);
        QVERIFY(ReadingSeen(form) == before);
        QCOMPARE(ScreenCursor(), crDefault);
        // Still the print system's: not yet done.
        QProcess lpstat;
        lpstat.start(QStringLiteral("lpstat"), {QStringLiteral("-o"), QStringLiteral("Slow")});
        QVERIFY(lpstat.waitForFinished(10000));
        QCOMPARE(lpstat.readAllStandardOutput().count('\n'), 1);
    }));
    QVERIFY(cups->waitForPdf(30000));
    QVERIFY(WaitForPrintJobs(10000));
    QCOMPARE(bench.errors, QStringList());
}

void tst_PrintJobs::lateFailureAfterTheReadingClosed_data()
{
    QTest::addColumn<QString>("queue");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("seconds");       // at the earliest
    QTest::addColumn<QStringList>("words"); // how each box begins, in turn
    QTest::newRow("filter fails after 20 s")
        << "Failing" << "dice" << 19
        << QStringList{QStringLiteral("The dice reading was not printed: the printer \"Failing\" gave up on it")};
    // Debian's policy: held after the first try, tried again, given up. The
    // retry is told once, not at every try.
    const QString why = QStringLiteral(" (Unable to open parallel port: Is a directory)");
    QTest::newRow("backend fails, retried, given up")
        << "Retrying" << "three cards" << 1
        << QStringList{QStringLiteral("The printer \"Retrying\" could not print the three-card reading yet%1: the print "
                                      "system will try again.").arg(why),
                       QStringLiteral("The three-card reading was not printed: the printer \"Retrying\" gave up on it%1.")
                           .arg(why)};
}

// A job the print system gives up later is reported then, once, in a box
// the main window owns when the reading has gone, naming the reading.
void tst_PrintJobs::lateFailureAfterTheReadingClosed()
{
    QFETCH(QString, queue);
    QFETCH(QString, kind);
    QFETCH(int, seconds);
    QFETCH(QStringList, words);
    QVERIFY(cups->setDefault(queue));
    int boxes = 0;
    bool ownedByReading = true;
    Application->SetErrorBoxHook([&](const QString &, const QString &text) {
        bench.errors << text;
        ++boxes;
        ownedByReading = QApplication::activeModalWidget() != nullptr;
    });
    QElapsedTimer sent;
    QVERIFY(runFinished(kind, [&](TForm *form) {
        pressPrint(form);
        sent.start();
        QCOMPARE(boxes, 0);
    }));
    QVERIFY(!dominoes && !DiceForm && !CardForm);
    QTRY_COMPARE_WITH_TIMEOUT(boxes, int(words.size()), 60000);
    QVERIFY2(sent.elapsed() >= seconds * 1000, qPrintable(QString::number(sent.elapsed())));
    QVERIFY(!ownedByReading);
    for (int i = 0; i < words.size(); ++i)
        QVERIFY2(bench.errors.at(i).startsWith(words.at(i)), qPrintable(bench.errors.at(i)));
    QVERIFY(WaitForPrintJobs(5000));
    QTest::qWait(2500);
    QCOMPARE(boxes, int(words.size()));
    bench.errors.clear();
}

void tst_PrintJobs::waitingJobToldOnce_data()
{
    QTest::addColumn<QString>("queue");
    QTest::addColumn<QStringList>("words"); // while it waits; once let go
    QTest::newRow("disabled queue, started again")
        << "PDF"
        << QStringList{QStringLiteral("The printer \"PDF\" is stopped: the three-card reading will print when it is started again.")};
    QTest::newRow("held by the queue, cancelled")
        << "Held"
        << QStringList{QStringLiteral("The three-card reading is held on the printer \"Held\": it will print when its job is released."),
                       QStringLiteral("The three-card reading was not printed: its job on the printer \"Held\" was cancelled.")};
}

// A page that waits on someone is told once, plainly, and followed on until
// it prints or is given up.
void tst_PrintJobs::waitingJobToldOnce()
{
    QFETCH(QString, queue);
    QFETCH(QStringList, words);
    QVERIFY(cups->setDefault(queue));
    if (queue == QLatin1String("PDF"))
        QVERIFY(cups->stopQueue(queue));
    QVERIFY(runFinished(QStringLiteral("three cards"), [&](TForm *form) { pressPrint(form); }));
    QTRY_COMPARE_WITH_TIMEOUT(bench.errors.size(), 1, 10000);
    QTest::qWait(3000);
    QCOMPARE(bench.errors, words.mid(0, 1));
    QVERIFY(!WaitForPrintJobs(0));
    if (queue == QLatin1String("PDF")) {
        QVERIFY(cups->startQueue(queue));
        QVERIFY(cups->waitForPdf(20000));
    } else {
        QVERIFY(cups->cancelAll());
    }
    QVERIFY(WaitForPrintJobs(20000));
    QCOMPARE(bench.errors, words);
    bench.errors.clear();
}

// The real box: a second failure while it is open is added to it.
void tst_PrintJobs::secondFailureJoinsTheOpenBox()
{
    QVERIFY(cups->setDefault(QStringLiteral("FailingSoon")));
    Application->SetErrorBoxHook({});
    int mostOpen = 0;
    QString told;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        QList<TMessageForm *> open;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<TMessageForm *>(w); box && box->isVisible())
                open << box;
        mostOpen = std::max(mostOpen, int(open.size()));
        if (open.size() == 1 && open.first()->Message->Caption().contains(QLatin1String("dice"))) {
            told = open.first()->Message->Caption();
            open.first()->grab().save(QStringLiteral(SHOT_DIR "/two late failures.png"));
            QVERIFY(open.first()->Message->geometry().bottom() < open.first()->OKBtn->geometry().top());
            open.first()->OKBtn->click();
        } else if (open.size() == 1 && told.isEmpty()) {
            open.first()->grab().save(QStringLiteral(SHOT_DIR "/one late failure.png"));
        }
    });
    look.start(100);
    QVERIFY(runFinished(QStringLiteral("three cards"), [&](TForm *form) { pressPrint(form); }));
    QVERIFY(runFinished(QStringLiteral("dice"), [&](TForm *form) { pressPrint(form); }));
    QTRY_VERIFY_WITH_TIMEOUT(!told.isEmpty(), 40000);
    look.stop();
    QCOMPARE(mostOpen, 1);
    const QString why = QStringLiteral("the printer \"FailingSoon\" gave up on it");
    QVERIFY2(told.startsWith(QStringLiteral("The three-card reading was not printed: ") + why), qPrintable(told));
    QVERIFY2(told.contains(QStringLiteral(".\n\nThe dice reading was not printed: ") + why), qPrintable(told));
    QVERIFY(WaitForPrintJobs(5000));
}

// A scheduler that takes the connection but never answers: the windows go
// on painting, and the print gives up after 10 s with its own words.
void tst_PrintJobs::printSystemSilent()
{
    const int jobsBefore = jobsSoFar();
    QVERIFY(cups->freeze());
    int ticks = 0;
    QElapsedTimer waited;
    QVERIFY(runFinished(QStringLiteral("three cards"), [&](TForm *form) {
        QTimer paint;
        QObject::connect(&paint, &QTimer::timeout, form, [&] {
            ++ticks;
            form->repaint();
        });
        paint.start(100);
        waited.start();
        pressPrint(form);
        const qint64 took = waited.elapsed();
        paint.stop();
        cups->thaw();
        qInfo("the message after %lld ms", took);
        QCOMPARE(bench.errors, QStringList{QStringLiteral("The print system does not answer.")});
        QVERIFY2(took < 11000, qPrintable(QString::number(took)));
        // Served throughout, not only at the end.
        QVERIFY2(ticks >= int(took / 100) / 2, qPrintable(QString::number(ticks)));
        QVERIFY(form->findChild<TColorBtn *>(QStringLiteral("PrintBtn"))->isEnabled());
    }));
    cups->thaw();
    QCOMPARE(jobsSoFar(), jobsBefore);
    bench.errors.clear();
}

// The scheduler killed while the job is on its slow way: plain words.
void tst_PrintJobs::printSystemGoneMidJob()
{
    PrivateCups going({{QStringLiteral("Slow"), 0, false, PrintQueue::Pdf, {}, 10}});
    QVERIFY2(going.ok(), qPrintable(going.error()));
    going.usePrivately();
    QVERIFY(runFinished(QStringLiteral("three cards"), [&](TForm *form) {
        pressPrint(form);
        QCOMPARE(bench.errors, QStringList());
        going.kill();
        QTRY_COMPARE_WITH_TIMEOUT(bench.errors.size(), 1, 15000);
    }));
    QCOMPARE(bench.errors,
             QStringList{QStringLiteral("The print system stopped answering; the three-card reading may not have printed.")});
    QVERIFY(WaitForPrintJobs(5000));
    bench.errors.clear();
}

void tst_PrintJobs::temporaryFolderFails_data()
{
    QTest::addColumn<QString>("folder"); // under the test's own
    QTest::addColumn<QString>("why");
    // The folder takes a few bytes of each file, then no more.
    QTest::newRow("full") << "" << "the page is larger than the system lets this program write";
    QTest::newRow("TMPDIR missing") << "gone" << "the folder does not exist";
    QTest::newRow("TMPDIR a file") << "file" << "it is not a folder";
}

// A page that cannot be written whole is never sent; the message says where
// it could not be written and why, and no page file is made elsewhere.
void tst_PrintJobs::temporaryFolderFails()
{
    QFETCH(QString, folder);
    QFETCH(QString, why);
    const int jobsBefore = jobsSoFar();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("file")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString tmpdir = folder.isEmpty() ? dir.path() : dir.filePath(folder);
    const QByteArray tmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(tmpdir));
    const auto strays = [] {
        QStringList found;
        for (const QString &place : {QDir::currentPath(), QStringLiteral("/")})
            for (const QString &name : QDir(place).entryList({QStringLiteral("omenwick-*")}, QDir::Files))
                found << place + QLatin1Char('/') + name;
        return found;
    };
    const QStringList straysBefore = strays();
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, SIG_IGN);
    QVERIFY(runFinished(QStringLiteral("three cards"), [&](TForm *form) {
        rlimit small = before;
        small.rlim_cur = 2048;
        if (folder.isEmpty())
            setrlimit(RLIMIT_FSIZE, &small);
        pressPrint(form);
        setrlimit(RLIMIT_FSIZE, &before);
    }));
    setrlimit(RLIMIT_FSIZE, &before);
    if (tmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", tmp);
    QCOMPARE(bench.errors,
             QStringList{QStringLiteral("The page could not be written in the folder \"%1\": %2.").arg(tmpdir, why)});
    QCOMPARE(jobsSoFar(), jobsBefore);
    // Nothing left behind, there or anywhere else.
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{QStringLiteral("file")});
    QCOMPARE(strays(), straysBefore);
    bench.errors.clear();
}

QTEST_MAIN(tst_PrintJobs)
#include "tst_printjobs.moc"
