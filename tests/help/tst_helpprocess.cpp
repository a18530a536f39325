// The real viewer program and the program's help client (WinHelp) together:
// one viewer per user and display, requests handed over the socket, the
// viewer started when none runs, and what the user is told when that fails.
// Every test has a runtime folder, a temporary folder and a display name of
// its own, so no user's viewer and no other test run is touched.

#include "platform/HelpProtocol.h"
#include "tests/Skip.h"
#include "platform/Application.h"
#include "platform/WinHelp.h"
#include "helpviewer/HelpServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace omenwick::help;

namespace {

const QString Viewer = QStringLiteral(OMENWICK_VIEWER);
const QString BinDir = QStringLiteral(OMENWICK_BIN_DIR);
const QString HelpFile = QStringLiteral("OMENWICK.HLP");

#ifdef __SANITIZE_ADDRESS__
constexpr int Slowdown = 10;
#else
constexpr int Slowdown = 1;
#endif

std::optional<Reply> status()
{
    std::optional<Reply> reply;
    if (send(endpoint(), Request{Command::Status, 0, {}}, 250, 2000, &reply) != Delivery::Delivered)
        return std::nullopt;
    return reply;
}

QString shownTopic()
{
    const auto r = status();
    return r ? r->topic : QStringLiteral("(no viewer)");
}

// The viewers this process started itself, that still run.
QList<qint64> childViewers()
{
    QList<qint64> pids;
    QDir proc(QStringLiteral("/proc"));
    for (const QString &entry : proc.entryList(QDir::Dirs)) {
        QFile stat(proc.filePath(entry + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid ...
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (line.contains("(omenwick-help)") && rest.size() > 1 && rest[0] != "Z" && rest[1].toLongLong() == ::getpid())
            pids << entry.toLongLong();
    }
    return pids;
}

// Every descriptor of a process, whatever it leads to (QDir would leave out
// those that lead to files).
QList<int> descriptors(qint64 pid)
{
    QList<int> used;
    if (DIR *dir = ::opendir(qPrintable(QStringLiteral("/proc/%1/fd").arg(pid)))) {
        while (const dirent *entry = ::readdir(dir))
            if (entry->d_name[0] != '.')
                used << std::atoi(entry->d_name);
        ::closedir(dir);
    }
    std::sort(used.begin(), used.end());
    return used;
}

int openDescriptors(qint64 pid)
{
    return int(descriptors(pid).size());
}

// Leaves a process one descriptor: below its limit only the lowest number
// not in use is free. Its threads may open one meanwhile: then again.
bool leaveOneDescriptor(qint64 pid)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        const QList<int> used = descriptors(pid);
        int limit = 0;
        while (used.contains(limit))
            ++limit;
        ++limit;
        while (used.contains(limit))
            ++limit;
        rlimit now{};
        if (::prlimit(pid_t(pid), RLIMIT_NOFILE, nullptr, &now) != 0)
            return false;
        now.rlim_cur = rlim_t(limit);
        if (::prlimit(pid_t(pid), RLIMIT_NOFILE, &now, nullptr) != 0)
            return false;
        if (descriptors(pid) == used)
            return true;
        QTest::qWait(50);
    }
    return false;
}

int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

int connectTo(const QByteArray &name)
{
    const Address a = addressOf(name);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd >= 0 && ::connect(fd, a.get(), a.length) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

int listenAt(const QByteArray &name, int backlog)
{
    const Address a = addressOf(name);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, a.get(), a.length) != 0 || ::listen(fd, backlog) != 0)
        return -1;
    return fd;
}

// A process of the user nobody, forked off: it runs the given steps and
// reports one number back. Only system calls run in it.
class AsNobody {
public:
    template <class F>
    explicit AsNobody(F steps)
    {
        int report[2];
        if (::pipe2(report, O_CLOEXEC) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(report[0]);
            long n = -1;
            if (::setgid(65534) == 0 && ::setuid(65534) == 0)
                n = steps(report[1]);
            const ssize_t written = ::write(report[1], &n, sizeof n);
            Q_UNUSED(written)
            ::_exit(0);
        }
        ::close(report[1]);
        m_report = report[0];
    }
    ~AsNobody()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_report >= 0)
            ::close(m_report);
    }
    Q_DISABLE_COPY_MOVE(AsNobody)

    // The next number it reports, or -2 when none comes in time.
    long next(int ms = 5000)
    {
        pollfd p{m_report, POLLIN, 0};
        long n = -2;
        if (::poll(&p, 1, ms) > 0 && ::read(m_report, &n, sizeof n) != sizeof n)
            n = -2;
        return n;
    }

private:
    pid_t m_pid = -1;
    int m_report = -1;
};

// Binds the name as nobody, says 1 when it listens, then how many bytes
// the first caller sent before it hung up.
long squat(const QByteArray &name, int report)
{
    const int fd = listenAt(name, 8);
    long ok = fd >= 0 ? 1 : 0;
    if (::write(report, &ok, sizeof ok) != sizeof ok || fd < 0)
        return -1;
    const int c = ::accept(fd, nullptr, nullptr);
    long total = 0;
    char buffer[256];
    for (ssize_t n; c >= 0 && (n = ::read(c, buffer, sizeof buffer)) > 0;)
        total += n;
    return total;
}

// Binds the name as nobody, says 1 when it listens, then takes no caller
// and holds the name until it is killed.
long holdName(const QByteArray &name, int report)
{
    const int fd = listenAt(name, 64);
    long ok = fd >= 0 ? 1 : 0;
    if (::write(report, &ok, sizeof ok) == sizeof ok)
        ::pause();
    return 0L;
}

QByteArray repeated(const QByteArray &piece, int times)
{
    QByteArray out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// A help file whose topic 2 has this body, and these lines after it.
QByteArray fileWithTopic(const QByteArray &body, const QByteArray &after = {})
{
    return "@omenwick-help 1\n@topic contents Contents\n<p>Start.</p>\n@topic 2 Hostile\n" + body + '\n' + after;
}

bool exists(const QByteArray &path)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0;
}

struct FolderCase {
    // What the test makes of its runtime folder and its temporary folder.
    enum Runtime { RuntimeOk, RuntimeUnset, RuntimeReadOnly, RuntimeOfNobody, RuntimeTooDeep };
    enum Private { PrivateNone, PrivateOfNobody, PrivateOpen, PrivateSymlink };
};

} // namespace

Q_DECLARE_METATYPE(FolderCase::Runtime)
Q_DECLARE_METATYPE(FolderCase::Private)

class TestHelpProcess : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_runtime, m_temp;
    QByteArray m_path, m_tmpdir;
    std::vector<std::unique_ptr<QProcess>> m_processes;
    QStringList m_told;
    int m_display = 0;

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

    static bool ask(unsigned long context) { return WinHelp(nullptr, HelpFile, HELP_CONTEXT, context); }

    // A runtime folder too deep for the socket's path to fit an address.
    void useDeepRuntimeFolder()
    {
        QByteArray deep = QFile::encodeName(m_runtime->path());
        while (deep.size() < 110)
            deep += "/deeper";
        QVERIFY(QDir().mkpath(QFile::decodeName(deep)));
        QCOMPARE(::chmod(deep.constData(), 0700), 0);
        qputenv("XDG_RUNTIME_DIR", deep);
        QVERIFY(endpoint().socketPath.isEmpty());
    }

    // The private folder in the temporary folder, made first by another user.
    void givePrivateFolderToNobody()
    {
        const QByteArray path = QFile::encodeName(m_temp->path()) + "/omenwick-" + QByteArray::number(::getuid());
        QCOMPARE(::mkdir(path.constData(), 0700), 0);
        QCOMPARE(::chown(path.constData(), 65534, 65534), 0);
    }

    // A display of the test's own: also the abstract names are then its own.
    void useDisplay(int n)
    {
        qputenv("WAYLAND_DISPLAY", QByteArray("tst-helpprocess-") + QByteArray::number(::getpid()) + '-'
                                       + QByteArray::number(n));
    }

private slots:
    void initTestCase()
    {
        Application->SetErrorBoxHook([this](const QString &, const QString &text) { m_told << text; });
        qunsetenv("DISPLAY");
        m_tmpdir = qgetenv("TMPDIR");
    }

    void init()
    {
        m_runtime = std::make_unique<QTemporaryDir>();
        m_temp = std::make_unique<QTemporaryDir>();
        QVERIFY(m_runtime->isValid() && m_temp->isValid());
        QFile::setPermissions(m_runtime->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime->path()));
        qputenv("TMPDIR", QFile::encodeName(m_temp->path()));
        useDisplay(++m_display);
        QCOMPARE(serverName(), m_runtime->path() + QStringLiteral("/omenwick-help-") + qEnvironmentVariable("WAYLAND_DISPLAY")
                                   + QStringLiteral(".sock"));
        m_path = qgetenv("PATH");
        m_told.clear();
        SetWinHelpViewer(Viewer);
        QVERIFY(!status());
    }

    void cleanup()
    {
        // No request of this test goes on into the next, nor a box about one.
        SetWinHelpViewer({});
        QCoreApplication::sendPostedEvents();
        // Every viewer a test started, by its own id: on each display used.
        for (int n = 1; n <= m_display; ++n) {
            useDisplay(n);
            if (status())
                send(endpoint(), Request{Command::Quit, 0, {}}, 250, 2000);
        }
        for (auto &p : m_processes) {
            // An ended process has id 0, and kill(0) would wake every test
            // of ctest's group, a frozen scheduler of another one too.
            if (p->state() == QProcess::Running && p->processId() > 0)
                ::kill(pid_t(p->processId()), SIGCONT);
            if (!p->waitForFinished(5000))
                p->kill();
            p->waitForFinished(1000);
        }
        m_processes.clear();
        if (m_silent > 0) {
            ::kill(m_silent, SIGKILL);
            ::waitpid(m_silent, nullptr, 0);
            m_silent = 0;
        }
        for (const qint64 pid : childViewers())
            ::kill(pid_t(pid), SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(childViewers().isEmpty(), 5000);
        qputenv("PATH", m_path);
        // The temporary folder may hold a folder of nobody's, or a read-only one.
        QFile::setPermissions(m_runtime->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("TMPDIR", m_tmpdir);
        m_runtime.reset();
        m_temp.reset();
    }

    // The first viewer keeps every later request: from a second viewer
    // started on the command line and from the client alike.
    void laterRequestsGoToTheOpenViewer()
    {
        // A decoy in the viewer's current folder must not be read.
        QTemporaryDir cwd;
        QFile decoy(cwd.filePath(HelpFile));
        QVERIFY(decoy.open(QIODevice::WriteOnly));
        decoy.write("@omenwick-help 1\n@topic contents Decoy\n@topic 2 Decoy\n");
        decoy.close();

        QProcess *first = startViewer({QStringLiteral("--context"), QStringLiteral("2"), HelpFile}, cwd.path());
        QVERIFY(first->waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(shownTopic(), QStringLiteral("2"), 10000);
        const auto r = status();
        QCOMPARE(r->pid, first->processId());
        QCOMPARE(r->path, QDir(BinDir).filePath(HelpFile));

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
            QVERIFY(WinHelp(nullptr, HelpFile, c.command, c.data));
            QTRY_COMPARE_WITH_TIMEOUT(shownTopic(), c.topic, 3000);
            QCOMPARE(status()->pid, first->processId());
        }
        QCOMPARE(first->state(), QProcess::Running);

        QVERIFY(WinHelp(nullptr, HelpFile, HELP_QUIT, 0));
        QVERIFY(first->waitForFinished(5000));
        QCOMPARE(first->exitCode(), 0);
        QVERIFY(!status());
        QCOMPARE(m_told, QStringList());
    }

    // With no viewer open the client starts one, found on PATH; the next
    // request reuses it.
    void clientStartsTheViewer()
    {
        SetWinHelpViewer({});
        qputenv("PATH", BinDir.toLocal8Bit());
        QVERIFY(ask(4));
        QTRY_COMPARE_WITH_TIMEOUT(shownTopic(), QStringLiteral("4"), 10000);
        const qint64 pid = status()->pid;
        QCOMPARE(childViewers(), QList<qint64>{pid});

        QVERIFY(ask(1));
        QTRY_COMPARE_WITH_TIMEOUT(shownTopic(), QStringLiteral("1"), 3000);
        QCOMPARE(status()->pid, pid);

        QVERIFY(WinHelp(nullptr, HelpFile, HELP_QUIT, 0));
        QTRY_VERIFY_WITH_TIMEOUT(!status(), 5000);
        QCOMPARE(m_told, QStringList());
    }

    // Requests that are no requests are refused at once; quit with nothing
    // open has nothing to do and says nothing.
    void requestsThatAreNone_data()
    {
        QTest::addColumn<unsigned>("command");
        QTest::addColumn<qulonglong>("data");
        QTest::addColumn<bool>("result");
        QTest::newRow("quit") << HELP_QUIT << qulonglong(0) << true;
        QTest::newRow("unknown command") << 7u << qulonglong(0) << false;
        QTest::newRow("number too large") << HELP_CONTEXT << qulonglong(0x100000000ULL) << false;
        // F1 in a message box, which has no number.
        QTest::newRow("no window's number") << HELP_CONTEXT << qulonglong(0) << false;
    }
    void requestsThatAreNone()
    {
        QFETCH(unsigned, command);
        QFETCH(qulonglong, data);
        QFETCH(bool, result);
        QCOMPARE(WinHelp(nullptr, HelpFile, command, static_cast<unsigned long>(data)), result);
        QTest::qWait(500);
        QVERIFY(!status());
        QVERIFY(childViewers().isEmpty());
        QCOMPARE(m_told, QStringList());
    }

    // A viewer that cannot be started is told in one box for a burst of
    // presses, and again at the next press.
    void viewerThatCannotStart_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("why");
        QTest::newRow("nowhere") << QString() << QStringLiteral("neither beside Omenwick nor on the PATH");
        QTest::newRow("missing") << QStringLiteral("/nonexistent/omenwick-help") << QStringLiteral("No such file");
        QTest::newRow("not a program") << QStringLiteral("HELPFILE") << QStringLiteral("it is not executable");
        QTest::newRow("ends at once") << QStringLiteral("/bin/false") << QStringLiteral("ended at once (exit code 1)");
        QTest::newRow("killed") << QStringLiteral("SEGV") << QStringLiteral("ended at once (signal 11)");
    }
    void viewerThatCannotStart()
    {
        QFETCH(QString, program);
        QFETCH(QString, why);
        if (program == u"HELPFILE")
            program = QDir(BinDir).filePath(HelpFile);
        if (program == u"SEGV") {
            program = m_temp->filePath(QStringLiteral("crashes"));
            QFile script(program);
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\nkill -SEGV $$\n");
            script.close();
            script.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
        QTemporaryDir emptyPath;
        qputenv("PATH", emptyPath.path().toLocal8Bit());
        SetWinHelpViewer(program);
        for (int i = 0; i < 5; ++i)
            QVERIFY(ask(1));
        QTRY_COMPARE_WITH_TIMEOUT(m_told.size(), 1, 5000);
        QTest::qWait(500);
        QCOMPARE(m_told.size(), 1);
        QVERIFY2(m_told.first().startsWith(QStringLiteral("The help viewer ")), qPrintable(m_told.first()));
        QVERIFY2(m_told.first().contains(QStringLiteral("could not be started")), qPrintable(m_told.first()));
        QVERIFY2(m_told.first().contains(why), qPrintable(m_told.first()));
        QVERIFY(childViewers().isEmpty());
        QVERIFY(ask(1));
        QTRY_COMPARE_WITH_TIMEOUT(m_told.size(), 2, 5000);
    }

    // On the screen, the standard error box, in front of the window that
    // asked, and never a second box on top of it.
    void cannotStartShowsOneBox()
    {
        Application->SetErrorBoxHook({});
        const auto restore = qScopeGuard(
            [this] { Application->SetErrorBoxHook([this](const QString &, const QString &text) { m_told << text; }); });
        SetWinHelpViewer(QStringLiteral("/nonexistent/omenwick-help"));
        QWidget asking;
        asking.setWindowTitle(QStringLiteral("Asking"));
        asking.resize(300, 200);
        asking.show();
        asking.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&asking));

        QPointer<QWidget> box;
        bool seen = false;
        QWindow *boxOwner = nullptr;
        int mostBoxes = 0;
        QString text;
        QTimer watch;
        watch.setInterval(20);
        QElapsedTimer open;
        connect(&watch, &QTimer::timeout, this, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || modal->objectName() != u"ErrorBox")
                return;
            int boxes = 0;
            for (QWidget *w : QApplication::topLevelWidgets())
                boxes += w->isVisible() && w->objectName() == u"ErrorBox";
            mostBoxes = std::max(mostBoxes, boxes);
            if (!seen) {
                seen = true;
                box = modal;
                boxOwner = modal->windowHandle()->transientParent();
                text = modal->findChild<QWidget *>(QStringLiteral("Message"))->property("text").toString();
                open.start();
                // More presses while the box is up.
                for (int i = 0; i < 3; ++i)
                    ask(2);
            } else if (open.elapsed() > 1500) {
                QTest::keyClick(modal->windowHandle(), Qt::Key_Return);
            }
        });
        watch.start();
        QVERIFY(ask(1));
        QTRY_VERIFY_WITH_TIMEOUT(seen && (!box || !box->isVisible()), 10000);
        QTest::qWait(300);
        watch.stop();
        QCOMPARE(mostBoxes, 1);
        QCOMPARE(boxOwner, asking.windowHandle());
        QVERIFY2(text.startsWith(QStringLiteral("The help viewer /nonexistent/omenwick-help could not be started")),
                 qPrintable(text));
        QVERIFY(text.endsWith(u'.'));
    }

    // At most one viewer per user and display, wherever its socket can or
    // cannot be: the folders it may not use are passed over for a private
    // one or for the abstract name, and each later request reaches it.
    void oneViewerWhateverTheFolder_data()
    {
        QTest::addColumn<FolderCase::Runtime>("runtime");
        QTest::addColumn<FolderCase::Private>("privateFolder");
        QTest::addColumn<QString>("inTheWay");    // at the socket's path: a folder, a dead viewer's socket
        QTest::addColumn<QString>("listensAt");   // runtime, temp or abstract
        using F = FolderCase;
        QTest::newRow("runtime folder") << F::RuntimeOk << F::PrivateNone << "" << "runtime";
        QTest::newRow("XDG_RUNTIME_DIR unset") << F::RuntimeUnset << F::PrivateNone << "" << "temp";
        QTest::newRow("runtime folder not writable") << F::RuntimeReadOnly << F::PrivateNone << "" << "temp";
        QTest::newRow("runtime folder of another user") << F::RuntimeOfNobody << F::PrivateNone << "" << "temp";
        QTest::newRow("socket path too long") << F::RuntimeTooDeep << F::PrivateNone << "" << "abstract";
        QTest::newRow("socket name taken by a folder") << F::RuntimeOk << F::PrivateNone << "folder" << "abstract";
        QTest::newRow("socket of a dead viewer") << F::RuntimeOk << F::PrivateNone << "socket" << "runtime";
        QTest::newRow("private folder of another user") << F::RuntimeUnset << F::PrivateOfNobody << "" << "abstract";
        QTest::newRow("private folder open to others") << F::RuntimeUnset << F::PrivateOpen << "" << "abstract";
        QTest::newRow("private folder a symbolic link") << F::RuntimeUnset << F::PrivateSymlink << "" << "abstract";
    }
    void oneViewerWhateverTheFolder()
    {
        QFETCH(FolderCase::Runtime, runtime);
        QFETCH(FolderCase::Private, privateFolder);
        QFETCH(QString, inTheWay);
        if ((runtime == FolderCase::RuntimeOfNobody || privateFolder == FolderCase::PrivateOfNobody) && ::getuid() != 0)
            SKIP_OUTSIDE_CI("another user's folder needs root");
        QFETCH(QString, listensAt);
        const QByteArray runtimePath = QFile::encodeName(m_runtime->path());
        const QByteArray privatePath = QFile::encodeName(m_temp->path()) + "/omenwick-" + QByteArray::number(::getuid());
        switch (runtime) {
        case FolderCase::RuntimeOk: break;
        case FolderCase::RuntimeUnset: qunsetenv("XDG_RUNTIME_DIR"); break;
        case FolderCase::RuntimeReadOnly: QCOMPARE(::chmod(runtimePath.constData(), 0500), 0); break;
        case FolderCase::RuntimeOfNobody: QCOMPARE(::chown(runtimePath.constData(), 65534, 65534), 0); break;
        case FolderCase::RuntimeTooDeep: useDeepRuntimeFolder(); break;
        }
        switch (privateFolder) {
        case FolderCase::PrivateNone: break;
        case FolderCase::PrivateOfNobody: givePrivateFolderToNobody(); break;
        case FolderCase::PrivateOpen:
            QCOMPARE(::mkdir(privatePath.constData(), 0700), 0);
            QCOMPARE(::chmod(privatePath.constData(), 0755), 0);
            break;
        case FolderCase::PrivateSymlink:
            QCOMPARE(::mkdir((privatePath + ".real").constData(), 0700), 0);
            QCOMPARE(::symlink((privatePath + ".real").constData(), privatePath.constData()), 0);
            break;
        }
        if (QTest::currentTestFailed())
            return;
        const Endpoint e = endpoint();
        if (inTheWay == u"folder") {
            QCOMPARE(::mkdir(e.socketPath.constData(), 0700), 0);
        } else if (inTheWay == u"socket") {
            const int fd = listenAt(e.socketPath, 1);
            QVERIFY(fd >= 0);
            ::close(fd);
            QVERIFY(!status());
        }

        QVERIFY(ask(2));
        QTRY_COMPARE_WITH_TIMEOUT(shownTopic(), QStringLiteral("2"), 10000);
        const qint64 pid = status()->pid;
        for (const unsigned long context : {3UL, 4UL, 12UL}) {
            QVERIFY(ask(context));
            QTRY_COMPARE_WITH_TIMEOUT(shownTopic(), QString::number(context), 5000);
        }
        QCOMPARE(childViewers(), QList<qint64>{pid});
        QCOMPARE(m_told, QStringList());

        // Where it listens, and that no one else can reach that folder.
        if (listensAt == u"abstract") {
            QCOMPARE(send(QFile::decodeName('@' + e.abstractName), Request{Command::Status, 0, {}}, 250, 2000),
                     Delivery::Delivered);
        } else {
            const QByteArray folder = listensAt == u"runtime" ? runtimePath : privatePath;
            QCOMPARE(e.folder, folder);
            QVERIFY(QFileInfo(QFile::decodeName(e.socketPath)).exists());
            struct stat st {};
            QCOMPARE(::lstat(folder.constData(), &st), 0);
            QCOMPARE(st.st_mode & 0777, 0700u);
            QCOMPARE(st.st_uid, ::getuid());
            QCOMPARE(lockHolder(e), std::optional<qint64>(pid));
        }
        // A second viewer started by hand hands over and ends.
        QProcess *second = startViewer({QStringLiteral("--context"), QStringLiteral("15")});
        QVERIFY(second->waitForFinished(10000));
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(shownTopic(), QStringLiteral("15"));
    }

    // The folder check on its own: what may hold the socket.
    void folderCheck_data()
    {
        QTest::addColumn<QString>("make");
        QTest::addColumn<QString>("problem");
        QTest::newRow("private folder") << "mkdir 700" << QString();
        QTest::newRow("missing") << "" << "No such file or directory";
        QTest::newRow("a file") << "file" << "is not a folder";
        QTest::newRow("a symbolic link to a private folder") << "symlink" << "is a symbolic link";
        QTest::newRow("another user's") << "nobody" << "belongs to another user";
        QTest::newRow("open to the group") << "mkdir 750" << "has the mode 750, not 700";
        QTest::newRow("not writable") << "mkdir 500" << "has the mode 500, not 700";
        QTest::newRow("sticky") << "mkdir 1700" << "has the mode 1700, not 700";
    }
    void folderCheck()
    {
        QFETCH(QString, make);
        QFETCH(QString, problem);
        if (make == u"nobody" && ::getuid() != 0)
            SKIP_OUTSIDE_CI("another user's folder needs root");
        const QByteArray path = QFile::encodeName(m_temp->filePath(QStringLiteral("f")));
        if (make.startsWith(u"mkdir")) {
            QCOMPARE(::mkdir(path.constData(), 0700), 0);
            QCOMPARE(::chmod(path.constData(), mode_t(make.mid(6).toUInt(nullptr, 8))), 0);
        } else if (make == u"file") {
            QCOMPARE(::close(::open(path.constData(), O_CREAT | O_WRONLY, 0700)), 0);
        } else if (make == u"symlink") {
            QCOMPARE(::mkdir((path + "real").constData(), 0700), 0);
            QCOMPARE(::symlink((path + "real").constData(), path.constData()), 0);
        } else if (make == u"nobody") {
            QCOMPARE(::mkdir(path.constData(), 0700), 0);
            QCOMPARE(::chown(path.constData(), 65534, 65534), 0);
        }
        const QString found = folderProblem(path);
        if (problem.isEmpty())
            QCOMPARE(found, QString());
        else
            QVERIFY2(found.endsWith(problem) && found.startsWith(QFile::decodeName(path)), qPrintable(found));
    }

    // A process of another user under the abstract name is told nothing, and
    // the viewer answers no other user.
    void peersOfAnotherUser()
    {
        if (::getuid() != 0)
            SKIP_OUTSIDE_CI("another user's folders and processes need root");
        // The abstract name only: the socket's path does not fit.
        useDeepRuntimeFolder();
        if (QTest::currentTestFailed())
            return;
        const QByteArray name = '@' + endpoint().abstractName;
        {
            AsNobody squatter([name](int report) { return squat(name, report); });
            QCOMPARE(squatter.next(), 1L);
            QCOMPARE(send(endpoint(), Request{Command::Status, 0, {}}, 250, 1000), Delivery::OtherUser);
            QCOMPARE(squatter.next(), 0L);
        }
        QVERIFY(ask(2));
        QTRY_COMPARE_WITH_TIMEOUT(shownTopic(), QStringLiteral("2"), 10000);
        // Says how many bytes of an answer came: 0 when hung up on, whether
        // before the line went out or after; -1 when it could not connect.
        AsNobody caller([name](int) -> long {
            const int fd = connectTo(name);
            if (fd < 0)
                return -1;
            const QByteArray line = encode(Request{Command::Context, 12, QStringLiteral("OMENWICK.HLP")});
            if (::send(fd, line.constData(), std::size_t(line.size()), MSG_NOSIGNAL) != line.size())
                return errno == EPIPE || errno == ECONNRESET ? 0 : -errno;
            pollfd p{fd, POLLIN, 0};
            char buffer[256];
            ::poll(&p, 1, 3000);
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            return n < 0 ? (errno == ECONNRESET ? 0 : -errno) : n;
        });
        QCOMPARE(caller.next(), 0L);   // hung up on, without an answer
        QCOMPARE(shownTopic(), QStringLiteral("2"));
    }

    // No socket can be had at all: the viewer shows the first topic; later
    // requests start no second viewer, and the user is told once.
    void noSocketAtAll_data()
    {
        QTest::addColumn<bool>("privateFolder");
        QTest::newRow("with a private folder") << true;
        QTest::newRow("without one") << false;
    }
    void noSocketAtAll()
    {
        QFETCH(bool, privateFolder);
        if (::getuid() != 0)
            SKIP_OUTSIDE_CI("another user's folders and processes need root");
        if (privateFolder) {
            QCOMPARE(::mkdir(endpoint().socketPath.constData(), 0700), 0);
        } else {
            qunsetenv("XDG_RUNTIME_DIR");
            givePrivateFolderToNobody();
            if (QTest::currentTestFailed())
                return;
        }
        const Endpoint e = endpoint();
        const QByteArray name = '@' + e.abstractName;
        AsNobody squatter([name](int report) { return holdName(name, report); });
        QCOMPARE(squatter.next(), 1L);

        QVERIFY(ask(2));
        QTRY_COMPARE_WITH_TIMEOUT(childViewers().size(), 1, 5000);
        const qint64 pid = childViewers().first();
        if (privateFolder)
            QTRY_COMPARE_WITH_TIMEOUT(lockHolder(e), std::optional<qint64>(pid), 5000);
        for (int i = 0; i < 5; ++i) {
            QVERIFY(ask(3));
            QTest::qWait(100);
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_told.size(), 1, 15000);
        QVERIFY2(m_told.first().startsWith(QStringLiteral("The help window that is open cannot take further requests")),
                 qPrintable(m_told.first()));
        if (!privateFolder)
            QVERIFY2(m_told.first().contains(QStringLiteral("belongs to another user")), qPrintable(m_told.first()));
        QVERIFY(ask(4));
        QTest::qWait(4000);
        QCOMPARE(m_told.size(), 1);
        QCOMPARE(childViewers(), QList<qint64>{pid});
    }

    // A program on another display gets a viewer there; each display's
    // requests go to its own.
    void anotherDisplayGetsItsOwnViewer()
    {
        QVERIFY(ask(2));
        QTRY_COMPARE_WITH_TIMEOUT(shownTopic(), QStringLiteral("2"), 10000);
        const qint64 first = status()->pid;
        const Endpoint firstEndpoint = endpoint();
        useDisplay(++m_display);
        QVERIFY(endpoint().socketPath != firstEndpoint.socketPath);
        QVERIFY(!status());
        QVERIFY(ask(3));
        QTRY_COMPARE_WITH_TIMEOUT(shownTopic(), QStringLiteral("3"), 10000);
        QVERIFY(status()->pid != first);
        useDisplay(m_display - 1);
        QVERIFY(ask(4));
        QTRY_COMPARE_WITH_TIMEOUT(shownTopic(), QStringLiteral("4"), 5000);
        QCOMPARE(status()->pid, first);
        QCOMPARE(childViewers().size(), 2);
    }

    // A viewer that hangs: the program's thread goes on serving its events
    // while a hundred presses go out (a press that waited on the viewer would
    // take a second or more), and they make one thread, not a hundred. The
    // user is told once that the viewer is not answering; the next press
    // starts a fresh viewer in its place (a hung viewer of ours ends), which
    // shows the topic.
    void hungViewerBlocksNothing_data()
    {
        QTest::addColumn<QString>("hang");
        QTest::newRow("stopped viewer") << "stopped";
        QTest::newRow("accepts, never answers") << "silent";
        QTest::newRow("never accepts") << "deaf";
    }
    void hungViewerBlocksNothing()
    {
        QFETCH(QString, hang);
        const Endpoint e = endpoint();
        int deaf = -1;
        const auto closeDeaf = qScopeGuard([&deaf] {
            if (deaf >= 0)
                ::close(deaf);
        });
        qint64 hung = 0;
        if (hang == u"stopped") {
            QProcess *viewer = startViewer({QStringLiteral("--contents")});
            QTRY_COMPARE_WITH_TIMEOUT(shownTopic(), QStringLiteral("contents"), 10000);
            QCOMPARE(::kill(pid_t(viewer->processId()), SIGSTOP), 0);
            hung = viewer->processId();
        } else if (hang == u"deaf") {
            deaf = listenAt(e.socketPath, 0);
            QVERIFY(deaf >= 0);
        } else {
            // Of this user (the check passes), and it reads nothing.
            const int fd = listenAt(e.socketPath, 64);
            QVERIFY(fd >= 0);
            m_silent = ::fork();
            if (m_silent == 0) {
                for (;;)
                    ::accept(fd, nullptr, nullptr);
            }
            ::close(fd);
        }
        const int threadsBefore = threadCount();
        int presses = 0;
        QTimer presser;
        presser.setInterval(10);
        connect(&presser, &QTimer::timeout, this, [&] {
            if (presses++ < 100)
                QVERIFY(ask(1 + presses % 4));
        });
        presser.start();
        QTRY_VERIFY_WITH_TIMEOUT(presses >= 100, 10000);
        // The help thread, and one waiting for the fresh viewer to end.
        QVERIFY2(threadCount() <= threadsBefore + 2, qPrintable(QString::number(threadCount() - threadsBefore)));
        presser.stop();
        QTRY_COMPARE_WITH_TIMEOUT(m_told, QStringList{QStringLiteral("The help viewer is not answering.")}, 10000);
        QVERIFY(ask(12));
        QTRY_COMPARE_WITH_TIMEOUT(shownTopic(), QStringLiteral("12"), 15000);
        QVERIFY(status()->pid != hung);
        QCOMPARE(childViewers(), QList<qint64>{status()->pid});
        QVERIFY(ask(15));
        QTRY_COMPARE_WITH_TIMEOUT(shownTopic(), QStringLiteral("15"), 5000);
        QCOMPARE(m_told, QStringList{QStringLiteral("The help viewer is not answering.")});
    }

    // What the user is told is what happened: each fault, the program's box
    // or the viewer's message (also on its standard error).
    void messagesAreTrue_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("told");
        QTest::newRow("not executable")
            << "not executable" << "The help viewer %1 could not be started: it is not executable.";
        QTest::newRow("never listening") << "never listening" << "The help viewer is not answering.";
        QTest::newRow("another user's name")
            << "another user's name"
            << "The help window that is open cannot take further requests: another user's program holds the name it "
               "listens under (%1); no private folder could be had: %2.";
        QTest::newRow("too large") << "too large"
                                   << "omenwick-help: The help file %1 cannot be used: it is 104857600 bytes long, and a "
                                      "help file has at most 4194304 bytes (4 MB).";
        QTest::newRow("not a help file")
            << "not a help file"
            << "omenwick-help: /etc/shadow is not the name of a help file: only help files (NAME.HLP, without a "
               "folder) are opened, from the viewer's own folders.";
        QTest::newRow("failed after start")
            << "failed after start" << "The help viewer %1 failed after it had started (signal 6).";
    }
    void messagesAreTrue()
    {
        QFETCH(QString, fault);
        QFETCH(QString, told);
        // What the viewer says on its standard error, when it is started so.
        const auto viewerSays = [this](const QStringList &args) {
            QProcess viewer;
            viewer.start(Viewer, args);
            QString said;
            QElapsedTimer clock;
            clock.start();
            while (!said.contains(u'\n') && clock.elapsed() < 10000 && viewer.state() != QProcess::NotRunning) {
                viewer.waitForReadyRead(100);
                said += QString::fromLocal8Bit(viewer.readAllStandardError());
            }
            viewer.kill();
            viewer.waitForFinished();
            return said.section(u'\n', 0, 0);
        };
        if (fault == u"not executable") {
            const QString plain = m_temp->filePath(QStringLiteral("omenwick-help"));
            QFile file(plain);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\n");
            file.close();
            SetWinHelpViewer(plain);
            QVERIFY(ask(1));
            QTRY_COMPARE_WITH_TIMEOUT(m_told, QStringList{told.arg(plain)}, 5000);
        } else if (fault == u"never listening") {
            // The viewer's lock is held, and nothing ever listens.
            ViewerLock lock;
            QCOMPARE(lock.tryLock(endpoint()), ViewerLock::Locked);
            QVERIFY(ask(1));
            QTRY_COMPARE_WITH_TIMEOUT(m_told, QStringList{told}, 10000);
        } else if (fault == u"another user's name") {
            if (::getuid() != 0)
                SKIP_OUTSIDE_CI("another user's folders and processes need root");
            qunsetenv("XDG_RUNTIME_DIR");
            givePrivateFolderToNobody();
            if (QTest::currentTestFailed())
                return;
            const Endpoint e = endpoint();
            const QByteArray name = '@' + e.abstractName;
            AsNobody squatter([name](int report) { return holdName(name, report); });
            QCOMPARE(squatter.next(), 1L);
            QVERIFY(ask(2));
            QTRY_COMPARE_WITH_TIMEOUT(childViewers().size(), 1, 5000);
            QVERIFY(ask(3));
            QTRY_COMPARE_WITH_TIMEOUT(m_told, QStringList{told.arg(QString::fromLatin1(name), e.folderProblem)}, 15000);
        } else if (fault == u"too large") {
            const QString name = QStringLiteral("tst-helpprocess-%1.HLP").arg(::getpid());
            QFile big(QDir(BinDir).filePath(name));
            const auto remove = qScopeGuard([&big] { big.remove(); });
            QVERIFY(big.open(QIODevice::WriteOnly));
            QVERIFY(big.resize(100 * 1024 * 1024));   // sparse: no room taken
            big.close();
            QCOMPARE(viewerSays({QStringLiteral("--contents"), name}), told.arg(big.fileName()));
        } else if (fault == u"not a help file") {
            QCOMPARE(viewerSays({QStringLiteral("--contents"), QStringLiteral("/etc/shadow")}), told);
        } else if (fault == u"failed after start") {
            QVERIFY(ask(2));
            QTRY_COMPARE_WITH_TIMEOUT(shownTopic(), QStringLiteral("2"), 10000);
            // Past the start watch, which ends once the viewer answers. It
            // aborts, as a failed assertion does (a sanitizer would take a
            // SIGSEGV for its own), and leaves no core.
            QTest::qWait(500);
            const pid_t viewer = pid_t(status()->pid);
            const rlimit noCore{0, 0};
            QCOMPARE(::prlimit(viewer, RLIMIT_CORE, &noCore, nullptr), 0);
            QCOMPARE(::kill(viewer, SIGABRT), 0);
            QTRY_COMPARE_WITH_TIMEOUT(m_told, QStringList{told.arg(Viewer)}, 5000);
        }
    }

    // The viewer goes on listening whatever befalls its socket: callers who
    // say nothing, no descriptors left, its socket file removed.
    void viewerKeepsListening_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("silent callers") << "silent";
        QTest::newRow("out of descriptors") << "descriptors";
        QTest::newRow("socket file removed") << "removed";
    }
    void viewerKeepsListening()
    {
        QFETCH(QString, fault);
        QProcess *viewer = startViewer({QStringLiteral("--contents")});
        QTRY_COMPARE_WITH_TIMEOUT(shownTopic(), QStringLiteral("contents"), 10000);
        const pid_t pid = pid_t(viewer->processId());
        const Endpoint e = endpoint();
        const int baseline = openDescriptors(pid);
        rlimit normal{};
        QCOMPARE(::prlimit(pid, RLIMIT_NOFILE, nullptr, &normal), 0);
        QList<int> callers;
        const auto call = [&](int n) {
            for (int i = 0; i < n; ++i) {
                const int fd = connectTo(e.socketPath);
                if (fd >= 0)
                    callers << fd;
            }
        };
        if (fault == u"removed") {
            QCOMPARE(::unlink(e.socketPath.constData()), 0);
        } else {
            if (fault == u"descriptors") {
                // One left: the caller just taken must not be let go for want of a second.
                QVERIFY(leaveOneDescriptor(pid));
            }
            call(40);
            QTest::qWait(300);
            QVERIFY2(openDescriptors(pid) <= baseline + 8, qPrintable(QString::number(openDescriptors(pid))));
        }
        // The newest caller is served, also while the old ones hold on.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(QFile::decodeName(e.socketPath)), 3000);
        QVERIFY(ask(12));
        QTRY_COMPARE_WITH_TIMEOUT(shownTopic(), QStringLiteral("12"), 5000);
        call(20);
        for (const int fd : callers)
            ::close(fd);
        QCOMPARE(::prlimit(pid, RLIMIT_NOFILE, &normal, nullptr), 0);
        QVERIFY(ask(15));
        QTRY_COMPARE_WITH_TIMEOUT(shownTopic(), QStringLiteral("15"), 5000);
        QCOMPARE(status()->pid, viewer->processId());
        QVERIFY(QFileInfo::exists(QFile::decodeName(e.socketPath)));
        QCOMPARE(m_told, QStringList());
    }

    // Help files within every bound but hostile to a parser: the viewer
    // answers the request for one within the program's patience, showing
    // the topic (as plain text where its layout is too costly) or refusing
    // it with the reason, and answers the next request too.
    void hostileFilesLeaveTheViewerAnswering_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<quint32>("context");
        QTest::addColumn<QString>("refusal");   // empty: shown
        QTest::newRow("85000 unclosed <b>") << fileWithTopic(repeated("<b>", 85000) + "text") << 2u << QString();
        QTest::newRow("40000 unclosed <span>") << fileWithTopic(repeated("<span>", 40000) + "text") << 2u << QString();
        QTest::newRow("50000 unclosed <div>") << fileWithTopic(repeated("<div>", 50000) + "text") << 2u << QString();
        QByteArray topics = "@omenwick-help 1\n@topic contents Contents\n<p>Start.</p>\n";
        for (int i = 1; i <= 250000; ++i)
            topics += "@topic " + QByteArray::number(i) + " T\n";
        QTest::newRow("250000 topics") << topics << 249999u << QString();
        QTest::newRow("100000 See also keys")
            << fileWithTopic("<p>x</p>", repeated("@see " + repeated("contents ", 100) + '\n', 1000)) << 2u
            << "line 7: topic 2 lists more than 100 topics under \"See also\"";
        QTest::newRow("a picture 2147483647 wide")
            << fileWithTopic("<p>Before</p><img src=\"x\" width=\"2147483647\" height=\"2147483647\"><p>After</p>")
            << 2u << QString();
        QByteArray over = fileWithTopic("<p>x</p>");
        over += repeated(QByteArray(1000, '#').prepend("@") + '\n', int((4 * 1024 * 1024 - 200) / 1002));
        over += QByteArray(int(4 * 1024 * 1024 + 1 - over.size()), '#');
        QTest::newRow("one byte over the bound")
            << over << 2u << "it is 4194305 bytes long, and a help file has at most 4194304 bytes (4 MB)";
    }
    void hostileFilesLeaveTheViewerAnswering()
    {
        QFETCH(QByteArray, text);
        QFETCH(quint32, context);
        QFETCH(QString, refusal);
        // Beside the viewer, the only place it reads help files from.
        const QString name = QStringLiteral("tst-helpprocess-%1-%2.HLP").arg(::getpid()).arg(m_display);
        QFile file(QDir(BinDir).filePath(name));
        const auto remove = qScopeGuard([&file] { file.remove(); });
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(text), text.size());
        file.close();
        startViewer({QStringLiteral("--contents")});
        QTRY_COMPARE_WITH_TIMEOUT(shownTopic(), QStringLiteral("contents"), 10000);

        // As long as the program waits before it tells the user the viewer
        // is not answering: in a release build. Under the sanitizers every
        // allocation takes a stack trace, and the file's are many.
        std::optional<Reply> reply;
        QCOMPARE(send(endpoint(), Request{Command::Context, context, name}, 1000, 3000 * Slowdown, &reply),
                 Delivery::Delivered);
        QVERIFY(reply);
        QCOMPARE(reply->refused, !refusal.isEmpty());
        if (refusal.isEmpty()) {
            QCOMPARE(reply->topic, QString::number(context));
        } else {
            QVERIFY2(reply->reason.contains(name) && reply->reason.endsWith(refusal + u'.'), qPrintable(reply->reason));
        }
        std::optional<Reply> next;
        QCOMPARE(send(endpoint(), Request{Command::Status, 0, {}}, 250, 1000 * Slowdown, &next), Delivery::Delivered);
        QCOMPARE(next->pid, reply->pid);
    }

    // A refused request is answered as refused, with what the user was told;
    // one carried out, with the topic shown.
    void repliesTellWhatWasDone_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<quint32>("context");
        QTest::addColumn<QString>("reason");   // empty: carried out
        QTest::newRow("shown") << HelpFile << 3u << QString();
        QTest::newRow("not a help file") << QStringLiteral("../OMENWICK.HLP") << 3u
                                         << "../OMENWICK.HLP is not the name of a help file: only help files "
                                            "(NAME.HLP, without a folder) are opened, from the viewer's own folders.";
        QTest::newRow("missing") << QStringLiteral("NOWHERE.HLP") << 3u << "Cannot find the help file NOWHERE.HLP.";
        QTest::newRow("no such topic") << HelpFile << 77u << "The help file OMENWICK.HLP has no topic number 77.";
    }
    void repliesTellWhatWasDone()
    {
        QFETCH(QString, file);
        QFETCH(quint32, context);
        QFETCH(QString, reason);
        startViewer({QStringLiteral("--contents")});
        QTRY_COMPARE_WITH_TIMEOUT(shownTopic(), QStringLiteral("contents"), 10000);
        std::optional<Reply> reply;
        QCOMPARE(send(endpoint(), Request{Command::Context, context, file}, 1000, 3000, &reply), Delivery::Delivered);
        QVERIFY(reply);
        QCOMPARE(reply->refused, !reason.isEmpty());
        QCOMPARE(reply->reason, reason);
        if (reason.isEmpty())
            QCOMPARE(reply->topic, QString::number(context));
        // The program says nothing more: the viewer has told the user.
        QVERIFY(ask(context));
        QTest::qWait(300);
        QCOMPARE(m_told, QStringList());
    }

    // However the viewer ends, its socket and lock go with it; one killed
    // outright leaves them, and the next viewer takes them over.
    void viewerLeavesNothingBehind_data()
    {
        QTest::addColumn<int>("how");   // 0: a quit request, else the signal
        QTest::newRow("closed") << 0;
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGKILL") << int(SIGKILL);
    }
    void viewerLeavesNothingBehind()
    {
        QFETCH(int, how);
        QProcess *viewer = startViewer({QStringLiteral("--context"), QStringLiteral("2")});
        QTRY_COMPARE_WITH_TIMEOUT(shownTopic(), QStringLiteral("2"), 10000);
        const Endpoint e = endpoint();
        QVERIFY(exists(e.socketPath));
        QVERIFY(exists(e.lockPath));
        if (how == 0)
            QCOMPARE(send(e, Request{Command::Quit, 0, {}}, 250, 2000), Delivery::Delivered);
        else
            QCOMPARE(::kill(pid_t(viewer->processId()), how), 0);
        QVERIFY(viewer->waitForFinished(5000));
        if (how != SIGKILL) {
            QCOMPARE(viewer->exitStatus(), QProcess::NormalExit);
            QVERIFY(!exists(e.socketPath));
            QVERIFY(!exists(e.lockPath));
            return;
        }
        QVERIFY(exists(e.socketPath));
        QVERIFY(exists(e.lockPath));
        QProcess *next = startViewer({QStringLiteral("--context"), QStringLiteral("3")});
        QTRY_COMPARE_WITH_TIMEOUT(shownTopic(), QStringLiteral("3"), 10000);
        QCOMPARE(status()->pid, next->processId());
        QCOMPARE(send(e, Request{Command::Quit, 0, {}}, 250, 2000), Delivery::Delivered);
        QVERIFY(next->waitForFinished(5000));
        QVERIFY(!exists(e.socketPath));
        QVERIFY(!exists(e.lockPath));
    }

    // A normal run says nothing on standard error (but for the offscreen
    // platform's own note that it cannot raise a window).
    void quietOnStandardError()
    {
        QProcess viewer;
        viewer.start(Viewer, {QStringLiteral("--context"), QStringLiteral("2")});
        QTRY_COMPARE_WITH_TIMEOUT(shownTopic(), QStringLiteral("2"), 10000);
        for (const quint32 topic : {1u, 3u, 4u, 12u, 15u})
            QCOMPARE(send(endpoint(), Request{Command::Context, topic, HelpFile}, 1000, 3000), Delivery::Delivered);
        QCOMPARE(send(endpoint(), Request{Command::Quit, 0, {}}, 250, 2000), Delivery::Delivered);
        QVERIFY(viewer.waitForFinished(5000));
        QStringList said = QString::fromLocal8Bit(viewer.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
        said.removeAll(QStringLiteral("This plugin does not support raise()"));
        QCOMPARE(said, QStringList());
        QCOMPARE(viewer.exitCode(), 0);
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

    // Usage and version print without any display to open.
    void infoWithoutADisplay_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("output");
        QTest::newRow("help") << "--help" << "usage: omenwick-help [--fresh] [--activation TOKEN] [--context N | --contents | --quit] [FILE]\n";
        QTest::newRow("version") << "--version" << "omenwick-help " OMENWICK_VERSION "\n";
    }
    void infoWithoutADisplay()
    {
        QFETCH(QString, option);
        QFETCH(QString, output);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        p.setProcessEnvironment(env);
        p.start(Viewer, {option});
        QVERIFY(p.waitForFinished(5000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QVERIFY2(QString::fromLocal8Bit(p.readAllStandardOutput()).startsWith(output), qPrintable(output));
        QCOMPARE(p.readAllStandardError(), QByteArray());
    }

private:
    pid_t m_silent = 0;
};

QTEST_MAIN(TestHelpProcess)
#include "tst_helpprocess.moc"
