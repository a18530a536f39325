// What Orca, the screen reader of Debian's desktops, says of the real
// program: orca_speech.py starts speech-dispatcher, Orca and the program on
// a session bus of the test's own, presses keys as a blind user would and
// reads what Orca presents. Nothing the test started may outlive it.

#include "XSession.h"
#include "tests/PrivateCups.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <memory>

namespace {
// Every process, of any user, whose environment names the session's own
// runtime folder: that is everything the session started.
QStringList processesOf(const QString &runtimeDir)
{
    const QByteArray mark = "XDG_RUNTIME_DIR=" + QFile::encodeName(runtimeDir) + '\0';
    QStringList found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : entries) {
        if (pid.toLongLong() <= 0)
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (!environ.open(QIODevice::ReadOnly) || !(environ.readAll() + '\0').contains(mark))
            continue;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        comm.open(QIODevice::ReadOnly);
        found << pid + QLatin1Char(' ') + QString::fromLocal8Bit(comm.readAll().trimmed());
    }
    return found;
}
}

class tst_Orca : public QObject {
    Q_OBJECT

private slots:
    void spoken_data();
    void spoken();
};

void tst_Orca::spoken_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("three cards") << "three cards";
    QTest::newRow("one card") << "one card";
    QTest::newRow("dominoes") << "dominoes";
    QTest::newRow("dice") << "dice";
    QTest::newRow("splash and About box") << "about";
    QTest::newRow("help topic") << "help";
    QTest::newRow("Orca's own keys") << "orca keys";
    QTest::newRow("Orca's own keys, laptop layout") << "orca keys, laptop";
    // A print handed over to a queue of the test's own, and one with no
    // print system at all.
    for (const char *reading : {"three cards", "one card", "dominoes", "dice"}) {
        for (const char *how : {"printed: ", "print fails: "}) {
            const QString kind = QLatin1String(how) + QLatin1String(reading);
            QTest::newRow(qPrintable(kind)) << kind;
        }
    }
}

// From the main window to the finished reading, the About box, or a help
// topic with a link followed and a topic found: what Orca says at each key.
void tst_Orca::spoken()
{
    QFETCH(QString, kind);
    for (const char *needed : {"/usr/bin/dbus-run-session", "/usr/bin/python3", "/usr/libexec/at-spi-bus-launcher",
                               "/usr/bin/orca", "/usr/bin/speech-dispatcher", "/usr/bin/espeak-ng",
                               "/usr/lib/speech-dispatcher-modules/sd_generic"})
        QVERIFY2(QFileInfo::exists(QLatin1String(needed)), needed);
    std::unique_ptr<PrivateCups> cups;
    if (kind.startsWith(QLatin1String("printed: "))) {
        cups = std::make_unique<PrivateCups>(QList<PrintQueue>{{QStringLiteral("PDF"), 300}});
        QVERIFY2(cups->ok(), qPrintable(cups->error()));
        cups->usePrivately();
        qputenv("OMENWICK_ORCA_CUPS", QFile::encodeName(cups->socket()));
    }
    const auto noCups = qScopeGuard([] { qunsetenv("OMENWICK_ORCA_CUPS"); });
    XSession x;
    QVERIFY2(x.ok(), qPrintable(x.error()));
    QVERIFY(x.start(QStringLiteral("dbus-run-session"),
                    {QStringLiteral("--"), QStringLiteral("/usr/bin/python3"), QStringLiteral(ORCA_SPEECH),
                     QStringLiteral(OMENWICK_PROGRAM), kind}));
    const int code = x.waitForExit(150000);
    // The bus's own services (the accessibility bus, its registry) leave
    // with the bus, a moment after it.
    QStringList left = processesOf(x.runtimeDir());
    for (QDeadlineTimer deadline(10000); !left.isEmpty() && !deadline.hasExpired(); left = processesOf(x.runtimeDir()))
        QThread::msleep(100);
    QCOMPARE(code, 0);
    if (cups)
        QVERIFY2(cups->waitForPdf(30000), "no page came from the print");
    QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("still running: ") + left.join(QStringLiteral(", "))));
}

QTEST_GUILESS_MAIN(tst_Orca)
#include "tst_orca.moc"
