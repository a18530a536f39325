// A print that fails from outside once it is under way: the queue refusing
// jobs or stopping once the page is drawn, the print system going away after
// it took the job, and the page failing before it was ended. The reading
// comes back whole and prints again.

#include "platform/Printer.h"

#include "Pieces.h"
#include "../PrivateCups.h"

#include <QProcess>

namespace {
// Jobs the scheduler has not finished.
int jobsWaiting()
{
    QProcess lpstat;
    lpstat.start(QStringLiteral("lpstat"), {QStringLiteral("-o")});
    lpstat.waitForFinished(10000);
    return int(lpstat.readAllStandardOutput().count('\n'));
}
}

class tst_PrintFaults : public QObject {
    Q_OBJECT

    ReadingTestBench bench;
    std::unique_ptr<PrivateCups> cups;

private slots:
    void initTestCase()
    {
        cups = std::make_unique<PrivateCups>(QList<PrintQueue>{{QStringLiteral("PDF")}});
        QVERIFY2(cups->ok(), qPrintable(cups->error()));
        bench.setUp();
    }
    void init()
    {
        bench.reset();
        cups->usePrivately();
        QVERIFY(cups->acceptJobs(QStringLiteral("PDF")));
        QVERIFY(cups->startQueue(QStringLiteral("PDF")));
        cups->removePdf();
    }
    void cleanup()
    {
        SetPrintStepHook({});
        SetScreenCursor(crDefault);
        bench.verifyClean(CardForm);
        QVERIFY(!dominoes && !DiceForm);
    }
    void cleanupTestCase()
    {
        bench.tearDown();
        cups.reset();
    }

    void failureAfterThePageBegan_data();
    void failureAfterThePageBegan();
};

void tst_PrintFaults::failureAfterThePageBegan_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message"); // how the error box begins; empty for none
    for (const char *kind : {"three cards", "dominoes", "dice"}) {
        // Between the look at the printer and the job.
        QTest::addRow("%s, queue refuses jobs once the page is drawn", kind)
            << kind << "refused" << "The printer \"PDF\" did not take the page: ";
        const QString reading = qstrcmp(kind, "dice") == 0       ? QStringLiteral("dice reading")
                              : qstrcmp(kind, "dominoes") == 0 ? QStringLiteral("domino reading")
                                                               : QStringLiteral("three-card reading");
        // Said once the job is found gone, in words a user understands.
        QTest::newRow(qPrintable(QStringLiteral("%1, print system gone once it took the job").arg(QLatin1String(kind))))
            << kind << "gone" << QStringLiteral("The print system stopped answering; the %1 may not have printed.").arg(reading);
        // The queue keeps the page until it is started again, and says so once.
        QTest::newRow(qPrintable(QStringLiteral("%1, queue stopped once the page is drawn").arg(QLatin1String(kind))))
            << kind << "stopped"
            << QStringLiteral("The printer \"PDF\" is stopped: the %1 will print when it is started again.").arg(reading);
        // What was drawn still goes to the printer.
        QTest::addRow("%s, page fails before it is ended", kind)
            << kind << "half-way" << "The page could not be made: no room left on the device.";
    }
}

void tst_PrintFaults::failureAfterThePageBegan()
{
    QFETCH(QString, kind);
    QFETCH(QString, fault);
    QFETCH(QString, message);

    std::unique_ptr<PrivateCups> going;
    if (fault == QLatin1String("gone")) {
        going = std::make_unique<PrivateCups>(QList<PrintQueue>{{QStringLiteral("PDF")}});
        QVERIFY2(going->ok(), qPrintable(going->error()));
        going->usePrivately();
    }
    // Once, at the step of the first print where the fault belongs.
    const PrintStep at = fault == QLatin1String("gone") ? PrintStep::JobTaken : PrintStep::PageDrawn;
    bool injected = false;
    SetPrintStepHook([&](PrintStep step) {
        if (injected || step != at)
            return;
        injected = true;
        if (fault == QLatin1String("half-way"))
            throw Exception(QStringLiteral("The page could not be made: no room left on the device"));
        if (fault == QLatin1String("refused"))
            QVERIFY(cups->rejectJobs(QStringLiteral("PDF")));
        else if (fault == QLatin1String("gone"))
            going->stop();
        else
            QVERIFY(cups->stopQueue(QStringLiteral("PDF")));
    });

    QVERIFY(runFinished(kind, [&](TForm *form) {
        const ReadingSeen before(form);
        pressPrint(form);
        QVERIFY(injected);
        if (fault == QLatin1String("gone") || fault == QLatin1String("stopped"))
            QTRY_COMPARE_WITH_TIMEOUT(bench.errors.size(), 1, 15000);
        if (message.isEmpty()) {
            QCOMPARE(bench.errors, QStringList());
        } else {
            QCOMPARE(bench.errors.size(), 1);
            QVERIFY2(bench.errors.first().startsWith(message), qPrintable(bench.errors.first()));
            QVERIFY(bench.errors.first().endsWith(QLatin1Char('.')));
            QVERIFY(!bench.errors.first().endsWith(QLatin1String("..")));
        }
        bench.errors.clear();
        QVERIFY(ReadingSeen(form) == before);
        QCOMPARE(ScreenCursor(), crDefault);

        // Held until the queue starts; what was drawn before the failure
        // went to the printer.
        if (fault == QLatin1String("stopped")) {
            QCOMPARE(jobsWaiting(), 1);
            QVERIFY(cups->startQueue(QStringLiteral("PDF")));
        }
        if (fault == QLatin1String("refused"))
            QVERIFY(cups->acceptJobs(QStringLiteral("PDF")));
        else if (fault != QLatin1String("gone"))
            QVERIFY(cups->waitForPdf(20000));

        // Print again, on the print system that is there.
        cups->removePdf();
        cups->usePrivately();
        pressPrint(form);
        QCOMPARE(bench.errors, QStringList());
        QVERIFY(ReadingSeen(form) == before);
        QVERIFY(cups->waitForPdf(20000));
    }));
}

QTEST_MAIN(tst_PrintFaults)
#include "tst_printfaults.moc"
