// What Orca, the screen reader of Debian's desktops, says of the real
// program: orca_speech.py starts a sound server, speech-dispatcher, Orca and
// the program on a session bus of the test's own, in a PID namespace of its
// own (Orca will not start while it sees another Orca of the user), presses
// keys as a blind user would and reads what Orca presents and what was
// heard. Nothing the test started may outlive it.

#include "XSession.h"
#include "tests/PrivateCups.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <unistd.h>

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

// The script's folders whose lock nobody holds: left by a run that was
// killed before it could remove its own.
void removeLeftFolders()
{
    const QDir temp(QDir::tempPath());
    const QFileInfoList folders = temp.entryInfoList({QStringLiteral("omenwick-orca-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo &folder : folders) {
        if (folder.ownerId() != ::geteuid())
            continue;
        // One without a lock is not yet made, or not the script's.
        const QByteArray lock = QFile::encodeName(folder.filePath() + QStringLiteral("/lock"));
        const int fd = ::open(lock.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        if (free)
            QDir(folder.filePath()).removeRecursively();
    }
}
// CTest runs the rows in parts side by side (OMENWICK_ORCA_PART=k/n, row
// i in part i mod n): a row is mostly spent waiting for speech to be heard.
void addRow(const char *name, const QString &kind)
{
    static int row = 0;
    const QList<QByteArray> part = qgetenv("OMENWICK_ORCA_PART").split('/');
    const int index = row++;
    if (part.size() == 2 && part[1].toInt() > 0 && index % part[1].toInt() != part[0].toInt())
        return;
    QTest::newRow(name) << kind;
}
}

class tst_Orca : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { removeLeftFolders(); }
    void cleanup() { removeLeftFolders(); }
    void spoken_data();
    void spoken();
};

void tst_Orca::spoken_data()
{
    QTest::addColumn<QString>("kind");
    addRow("three cards", QStringLiteral("three cards"));
    addRow("one card", QStringLiteral("one card"));
    addRow("dominoes", QStringLiteral("dominoes"));
    addRow("dice", QStringLiteral("dice"));
    addRow("splash and About box", QStringLiteral("about"));
    addRow("help topic", QStringLiteral("help"));
    addRow("Orca's own keys", QStringLiteral("orca keys"));
    addRow("Orca's own keys, laptop layout", QStringLiteral("orca keys, laptop"));
    addRow("help search and say-all after a link", QStringLiteral("help search"));
    addRow("Options menu", QStringLiteral("options menu"));
    // A print handed over to a queue of the test's own, and one with no
    // print system at all.
    for (const char *reading : {"three cards", "one card", "dominoes", "dice"}) {
        for (const char *how : {"printed: ", "print fails: "}) {
            const QString kind = QLatin1String(how) + QLatin1String(reading);
            addRow(qPrintable(kind), kind);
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
                               "/usr/lib/speech-dispatcher-modules/sd_espeak-ng", "/usr/bin/pulseaudio",
                               "/usr/bin/unshare", "/usr/bin/setpriv"})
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
    // The session in PID and mount namespaces of its own, with its own
    // /proc: its Orca sees no other, and when the bus's session ends, or
    // this test dies, the kernel ends every process in it. A user other than
    // root gets them inside a user namespace of their own.
    QStringList argv{QStringLiteral("--pdeathsig"), QStringLiteral("KILL"), QStringLiteral("--"), QStringLiteral("unshare")};
    if (::geteuid() != 0)
        argv << QStringLiteral("--user") << QStringLiteral("--map-root-user");
    // Only /proc's propagation is changed (unshare makes it private before
    // it mounts the new one): in a chroot / is no mount point, and making it
    // private fails.
    argv << QStringLiteral("--pid") << QStringLiteral("--fork") << QStringLiteral("--mount-proc")
         << QStringLiteral("--propagation") << QStringLiteral("unchanged") << QStringLiteral("--kill-child")
         << QStringLiteral("dbus-run-session") << QStringLiteral("--") << QStringLiteral("/usr/bin/python3")
         << QStringLiteral(ORCA_SPEECH) << QStringLiteral(OMENWICK_PROGRAM) << kind;
    QVERIFY(x.start(QStringLiteral("setpriv"), argv));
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
