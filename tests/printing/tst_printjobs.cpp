// Printing through a print system: a scheduler of the test's own, whose
// queues take, refuse or lose the page, and one without any printer.

#include "Finished.h"

#include "../PrivateCups.h"

#include <QProcess>
#include <QRegularExpression>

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
        cups = std::make_unique<PrivateCups>(
            QList<PrintQueue>{{QStringLiteral("PDF")}, {QStringLiteral("Lost"), 0, true}});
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
};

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
        QTimer::singleShot(0, form, [&] {
            looked = true;
            QCOMPARE(ScreenCursor(), crHourGlass);
            if (memo) {
                QVERIFY(!printBtn->isEnabled() && !cancelBtn->isEnabled());
                QCOMPARE(form->Height(), 2000);
                QCOMPARE(memo->height(), 1000);
                QCOMPARE(memo->BorderStyle(), bsNoBorder);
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
        QTest::addRow("%s, job lost after it was sent", kind) << kind << "lost" << "The printer \"Lost\" did not print the page: ";
        QTest::addRow("%s, no printer on the server", kind) << kind << "no printer" << "Printer selected is not valid.";
    }
    QTest::newRow("dominoes, queue refuses jobs") << "dominoes" << "refused" << "The printer \"PDF\" did not take the page: ";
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
        cups->usePrivately();
        pressPrint(form);
        QCOMPARE(bench.errors.size(), 1);
    }));
    QVERIFY(cups->waitForPdf(20000));
    QVERIFY(WaitForPrintJobs(20000));
    bench.errors.clear();
}

QTEST_MAIN(tst_PrintJobs)
#include "tst_printjobs.moc"
