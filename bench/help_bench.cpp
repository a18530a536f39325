// Help benchmark. Presses Help 20 times, a tenth of a second apart, while the
// help viewer cannot serve: it cannot be started, it has no socket, or it
// hangs. Times each call of WinHelp on the program's thread and the longest
// wait of a 5 ms timer there, from the first press until the client is done,
// then counts the viewers running and the boxes the user would have seen.
// Viewers run on Qt's offscreen platform, each in a runtime folder and under
// a display name of its own; no user's viewer is touched.
#include "platform/HelpProtocol.h"
#include "platform/Application.h"
#include "platform/WinHelp.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace omenwick::help;

namespace {

using Clock = std::chrono::steady_clock;
using Us = std::chrono::duration<double, std::micro>;

constexpr int Presses = 20;
constexpr int PressEveryMs = 100;
// Longer than the client's longest wait (a viewer just started, then one
// that holds the lock): what it does late is counted too.
constexpr int SettleMs = 12000;

void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

int listenAt(const QByteArray &name, int backlog)
{
    const Address a = addressOf(name);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, a.get(), a.length) != 0 || ::listen(fd, backlog) != 0)
        return -1;
    return fd;
}

// The viewers that this process started, itself or through WinHelp, and that
// still run (also stopped).
std::vector<pid_t> ownViewers()
{
    std::vector<pid_t> pids;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &entry : proc.entryList(QDir::Dirs)) {
        QFile stat(proc.filePath(entry + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (line.contains("(omenwick-help)") && rest.size() > 1 && rest[0] != "Z" && rest[1].toLongLong() == ::getpid())
            pids.push_back(pid_t(entry.toLongLong()));
    }
    return pids;
}

struct Case {
    const char *name;
    // Makes the fault; returns what to undo. Empty when it cannot be made here.
    std::function<std::function<void()>()> make;
};

struct Result {
    double longestCallUs = 0;
    double meanCallUs = 0;
    double longestGapMs = 0;
    int viewers = 0;
    int boxes = 0;
};

// Forks a process that runs the steps as the user nobody and then waits.
pid_t asNobody(const std::function<void()> &steps)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(65534) == 0 && ::setuid(65534) == 0)
            steps();
        for (;;)
            ::pause();
    }
    return pid;
}

std::function<void()> killing(pid_t pid)
{
    return [pid] {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    };
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("DISPLAY");
    QApplication app(argc, argv);
    InitApplication();
    const QString viewer = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(OMENWICK_VIEWER);
    int boxes = 0;
    Application->SetErrorBoxHook([&boxes](const QString &, const QString &) { ++boxes; });
    const bool root = ::getuid() == 0;

    std::vector<std::unique_ptr<QProcess>> processes;
    const std::vector<Case> cases = {
        {"viewer missing", [] {
             SetWinHelpViewer(QStringLiteral("/nonexistent/omenwick-help"));
             return std::function<void()>([] {});
         }},
        {"viewer ends at once", [] {
             SetWinHelpViewer(QStringLiteral("/bin/false"));
             return std::function<void()>([] {});
         }},
        {"no socket, private folder", [root] {
             if (!root)
                 return std::function<void()>();
             const Endpoint e = endpoint();
             ::mkdir(e.socketPath.constData(), 0700);
             const QByteArray name = '@' + e.abstractName;
             const pid_t squatter = asNobody([name] { listenAt(name, 64); });
             wait(200);
             return killing(squatter);
         }},
        {"no socket, no private folder", [root] {
             if (!root)
                 return std::function<void()>();
             qunsetenv("XDG_RUNTIME_DIR");
             const QByteArray folder = QFile::encodeName(QDir::tempPath()) + "/omenwick-" + QByteArray::number(::getuid());
             ::mkdir(folder.constData(), 0700);
             if (::chown(folder.constData(), 65534, 65534) != 0)
                 return std::function<void()>();
             const QByteArray name = '@' + endpoint().abstractName;
             const pid_t squatter = asNobody([name] { listenAt(name, 64); });
             wait(200);
             return killing(squatter);
         }},
        {"viewer stopped", [&processes, &viewer] {
             auto p = std::make_unique<QProcess>();
             p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
             p->start(viewer, {QStringLiteral("--contents")});
             for (int i = 0; i < 100 && send(endpoint(), Request{Command::Status, 0, {}}, 250, 2000) != Delivery::Delivered; ++i)
                 wait(100);
             const pid_t pid = pid_t(p->processId());
             ::kill(pid, SIGSTOP);
             processes.push_back(std::move(p));
             return std::function<void()>([pid] { ::kill(pid, SIGKILL); ::kill(pid, SIGCONT); });
         }},
        {"viewer accepts, never answers", [] {
             const int fd = listenAt(endpoint().socketPath, 64);
             const pid_t pid = ::fork();
             if (pid == 0)
                 for (;;)
                     ::accept(fd, nullptr, nullptr);
             ::close(fd);
             return killing(pid);
         }},
        {"viewer never accepts", [] {
             const int fd = listenAt(endpoint().socketPath, 0);
             return std::function<void()>([fd] { ::close(fd); });
         }},
    };

    const QString tempRoot = QDir::tempPath() + QStringLiteral("/omenwick-help-bench-XXXXXX");
    std::printf("%-30s %10s %10s %10s %8s %6s\n", "case", "mean us", "max us", "gap ms", "viewers", "boxes");
    int n = 0;
    for (const Case &c : cases) {
        QTemporaryDir runtime(tempRoot), temp(tempRoot);
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
        qputenv("WAYLAND_DISPLAY", "omenwick-help-bench-" + QByteArray::number(::getpid()) + '-' + QByteArray::number(++n));
        SetWinHelpViewer(viewer);
        boxes = 0;
        const auto undo = c.make();
        if (!undo) {
            std::printf("%-30s   (needs root)\n", c.name);
            continue;
        }

        Result r;
        double totalUs = 0;
        int pressed = 0;
        QElapsedTimer sinceTick;
        QTimer ticks;
        ticks.setInterval(5);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            r.longestGapMs = std::max(r.longestGapMs, double(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.restart();
        });
        QTimer presser;
        presser.setInterval(PressEveryMs);
        QObject::connect(&presser, &QTimer::timeout, [&] {
            if (pressed >= Presses)
                return;
            ++pressed;
            const auto start = Clock::now();
            WinHelp(nullptr, QStringLiteral("OMENWICK.HLP"), HELP_CONTEXT, 1 + pressed % 4);
            const double us = Us(Clock::now() - start).count();
            totalUs += us;
            r.longestCallUs = std::max(r.longestCallUs, us);
        });
        sinceTick.start();
        ticks.start();
        presser.start();
        wait(Presses * PressEveryMs + SettleMs);
        ticks.stop();
        presser.stop();
        r.meanCallUs = totalUs / Presses;
        r.viewers = int(ownViewers().size());
        r.boxes = boxes;
        std::printf("%-30s %10.1f %10.1f %10.1f %8d %6d\n", c.name, r.meanCallUs, r.longestCallUs, r.longestGapMs,
                    r.viewers, r.boxes);
        std::fflush(stdout);

        // Every viewer this case started, by its own id.
        SetWinHelpViewer({});
        send(endpoint(), Request{Command::Quit, 0, {}}, 250, 1000);
        undo();
        wait(300);
        for (auto &p : processes)
            if (!p->waitForFinished(2000))
                p->kill();
        processes.clear();
        for (const pid_t pid : ownViewers())
            ::kill(pid, SIGKILL);
        wait(100);
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return 0;
}
