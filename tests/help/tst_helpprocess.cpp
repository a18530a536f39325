// The real viewer program and the program's help client (WinHelp) together:
// one viewer per user, requests handed over the socket, the viewer started
// when none runs, and a prompt false when there is no viewer to start.
// Every test has a runtime folder of its own, so no user's viewer is touched.

#include "helpviewer/HelpProtocol.h"
#include "platform/WinHelp.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace omenwick::help;

namespace {

const QString Viewer = QStringLiteral(OMENWICK_VIEWER);
const QString BinDir = QStringLiteral(OMENWICK_BIN_DIR);

std::optional<Reply> status()
{
    std::optional<Reply> reply;
    if (send(serverName(), Request{Command::Status, 0, {}}, 250, 2000, &reply) != Delivery::Delivered)
        return std::nullopt;
    return reply;
}

QString shownTopic()
{
    const auto r = status();
    return r ? r->topic : QStringLiteral("(no viewer)");
}

} // namespace

class TestHelpProcess : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_runtime;
    QByteArray m_path;
    std::vector<std::unique_ptr<QProcess>> m_processes;
    QList<qint64> m_detached;

    QProcess *startViewer(const QStringList &args, const QString &workingDir = {})
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        if (!workingDir.isEmpty())
            process->setWorkingDirectory(workingDir);
        process->start(Viewer, args);
        m_processes.push_back(std::move(process));
        return m_processes.back().get();
    }

private slots:
    void init()
    {
        m_runtime = std::make_unique<QTemporaryDir>();
        QVERIFY(m_runtime->isValid());
        QFile::setPermissions(m_runtime->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", m_runtime->path().toLocal8Bit());
        QCOMPARE(serverName(), m_runtime->path() + QStringLiteral("/omenwick-help"));
        m_path = qgetenv("PATH");
        QVERIFY(!status());
    }

    void cleanup()
    {
        if (status())
            WinHelp(nullptr, {}, HELP_QUIT, 0);
        for (auto &p : m_processes) {
            if (!p->waitForFinished(5000))
                p->kill();
            p->waitForFinished(1000);
        }
        m_processes.clear();
        // Viewers that the client started detached: end them by their own id.
        for (const qint64 pid : m_detached)
            ::kill(pid_t(pid), SIGKILL);
        m_detached.clear();
        qputenv("PATH", m_path);
    }

    // The first viewer keeps every later request: from a second viewer
    // started on the command line and from the client alike.
    void laterRequestsGoToTheOpenViewer()
    {
        // A decoy in the viewer's current folder must not be read.
        QTemporaryDir cwd;
        QFile decoy(cwd.filePath(QStringLiteral("OMENWICK.HLP")));
        QVERIFY(decoy.open(QIODevice::WriteOnly));
        decoy.write("@omenwick-help 1\n@topic contents Decoy\n@topic 2 Decoy\n");
        decoy.close();

        QProcess *first = startViewer({QStringLiteral("--context"), QStringLiteral("2"), QStringLiteral("OMENWICK.HLP")},
                                      cwd.path());
        QVERIFY(first->waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(shownTopic(), QStringLiteral("2"), 10000);
        const auto r = status();
        QCOMPARE(r->pid, first->processId());
        QCOMPARE(r->path, QDir(BinDir).filePath(QStringLiteral("OMENWICK.HLP")));

        QProcess *second = startViewer({QStringLiteral("--context"), QStringLiteral("3")});
        QVERIFY(second->waitForFinished(10000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(shownTopic(), QStringLiteral("3"));
        QCOMPARE(status()->pid, first->processId());

        struct Call {
            unsigned command;
            unsigned long data;
            QString topic;
        };
        for (const Call &c : {Call{HELP_CONTEXT, 12, QStringLiteral("12")}, Call{HELP_CONTENTS, 0, QStringLiteral("contents")},
                              Call{HELP_CONTEXT, 15, QStringLiteral("15")}}) {
            QElapsedTimer clock;
            clock.start();
            QVERIFY(WinHelp(nullptr, QStringLiteral("OMENWICK.HLP"), c.command, c.data));
            QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
            QCOMPARE(shownTopic(), c.topic);
            QCOMPARE(status()->pid, first->processId());
        }
        QCOMPARE(first->state(), QProcess::Running);

        QVERIFY(WinHelp(nullptr, QStringLiteral("OMENWICK.HLP"), HELP_QUIT, 0));
        QVERIFY(first->waitForFinished(5000));
        QCOMPARE(first->exitCode(), 0);
        QVERIFY(!status());
    }

    // With no viewer open the client starts one, found on PATH, and returns
    // at once; the next request reuses it.
    void clientStartsTheViewer()
    {
        qputenv("PATH", BinDir.toLocal8Bit());
        QElapsedTimer clock;
        clock.start();
        QVERIFY(WinHelp(nullptr, QStringLiteral("OMENWICK.HLP"), HELP_CONTEXT, 4));
        QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
        QTRY_COMPARE_WITH_TIMEOUT(shownTopic(), QStringLiteral("4"), 10000);
        const qint64 pid = status()->pid;
        m_detached << pid;

        QVERIFY(WinHelp(nullptr, QStringLiteral("OMENWICK.HLP"), HELP_CONTEXT, 1));
        QCOMPARE(shownTopic(), QStringLiteral("1"));
        QCOMPARE(status()->pid, pid);

        QVERIFY(WinHelp(nullptr, QStringLiteral("OMENWICK.HLP"), HELP_QUIT, 0));
        QTRY_VERIFY_WITH_TIMEOUT(!status(), 5000);
    }

    // No viewer beside the program or on PATH: false, quickly, and the
    // program goes on. Quit with nothing open has nothing to do.
    void clientWithoutViewer_data()
    {
        QTest::addColumn<unsigned>("command");
        QTest::addColumn<qulonglong>("data");
        QTest::addColumn<bool>("result");
        QTest::newRow("context") << HELP_CONTEXT << qulonglong(1) << false;
        QTest::newRow("contents") << HELP_CONTENTS << qulonglong(0) << false;
        QTest::newRow("quit") << HELP_QUIT << qulonglong(0) << true;
        QTest::newRow("unknown command") << 7u << qulonglong(0) << false;
        QTest::newRow("number too large") << HELP_CONTEXT << qulonglong(0x100000000ULL) << false;
    }
    void clientWithoutViewer()
    {
        QFETCH(unsigned, command);
        QFETCH(qulonglong, data);
        QFETCH(bool, result);
        QTemporaryDir emptyPath;
        qputenv("PATH", emptyPath.path().toLocal8Bit());
        QVERIFY(findViewer(QCoreApplication::applicationDirPath()).isEmpty());
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(WinHelp(nullptr, QStringLiteral("OMENWICK.HLP"), command, static_cast<unsigned long>(data)), result);
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QTest::qWait(200);
        QVERIFY(!status());
    }

    // A viewer that died left its socket behind: the next viewer takes it over.
    void staleSocketIsTakenOver()
    {
        const QByteArray path = serverName().toLocal8Bit();
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        qstrncpy(addr.sun_path, path.constData(), sizeof addr.sun_path);
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
        ::close(fd);
        QVERIFY(QFile::exists(serverName()));
        QVERIFY(!status());

        QProcess *viewer = startViewer({QStringLiteral("--context"), QStringLiteral("12")});
        QTRY_COMPARE_WITH_TIMEOUT(shownTopic(), QStringLiteral("12"), 10000);
        QCOMPARE(status()->pid, viewer->processId());
    }

    // Two viewers started at the same moment: one stays and shows a topic,
    // the other hands over and ends.
    void simultaneousStartsLeaveOneViewer()
    {
        QProcess *a = startViewer({QStringLiteral("--context"), QStringLiteral("2")});
        QProcess *b = startViewer({QStringLiteral("--context"), QStringLiteral("3")});
        QVERIFY(a->waitForStarted() && b->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT((a->state() == QProcess::NotRunning) != (b->state() == QProcess::NotRunning), 10000);
        QProcess *gone = a->state() == QProcess::NotRunning ? a : b;
        QProcess *stays = gone == a ? b : a;
        QCOMPARE(gone->exitCode(), 0);
        QTest::qWait(300);
        QCOMPARE(stays->state(), QProcess::Running);
        const auto r = status();
        QVERIFY(r);
        QCOMPARE(r->pid, stays->processId());
        QVERIFY(r->topic == u"2" || r->topic == u"3");
    }
};

QTEST_GUILESS_MAIN(TestHelpProcess)
#include "tst_helpprocess.moc"
