// Help benchmark. With --files [--only NAME]: help files that are hostile but
// within every bound, each beside a copy of the viewer; times how soon the viewer answers a
// request for the topic and the request after it, and its memory.
// Otherwise: presses Help 20 times, a tenth of a second apart, while the
// help viewer cannot serve: it cannot be started, it has no socket, or it
// hangs. Times each call of WinHelp on the program's thread and the longest
// wait of a 5 ms timer there, from the first press until the client is done,
// then counts the viewers running and the boxes the user would have seen.
// Viewers run on Qt's offscreen platform, each in a runtime folder and under
// a display name of its own; no user's viewer is touched.
#include "helpviewer/HelpFile.h"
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
// Twenty presses at this spacing take 2000 ms: the first fires 100 ms after the timer starts, the
// last at about 2000 ms.
constexpr int PressEveryMs = 100;
// Longer than the client's longest wait (a viewer just started, then one
// that holds the lock): what it does late is counted too.
constexpr int SettleMs = 12000;

// Runs a nested event loop rather than sleeping, so timers, QProcess pipes and other notifiers on
// this thread go on working meanwhile. The measuring timers in main depend on that.
void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Binds a listening stream socket and returns its descriptor, which the caller owns, or -1 when a
// step fails. Nothing here accepts, so clients can connect but get no answer unless the caller
// sees to it.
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
        // Entries that are not processes, and processes that ended since the listing, have no such
        // file and are skipped.
        QFile stat(proc.filePath(entry + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The process name stands in brackets and may itself hold spaces or brackets, so fields
        // are counted from the last ')'. From "4711 (omenwick-help) S 4242 ..." this leaves "S",
        // "4242", ...: the state, then the parent's id.
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // State Z is a viewer that has ended and only waits to be reaped, so it does not count.
        // The parent test keeps out viewers started by anyone else.
        if (line.contains("(omenwick-help)") && rest.size() > 1 && rest[0] != "Z" && rest[1].toLongLong() == ::getpid())
            pids.push_back(pid_t(entry.toLongLong()));
    }
    return pids;
}

// One way for the viewer to fail. make runs after the case's environment is set, since the
// endpoint is worked out from it. An empty result means skip the case; a fault with nothing to
// undo must return a function that does nothing instead.
struct Case {
    const char *name;
    // Makes the fault; returns what to undo. Empty when it cannot be made here.
    std::function<std::function<void()>()> make;
};

// What one case measured. Calls are in microseconds, the timer gap in milliseconds.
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
    // The child never returns into the caller's code: after the steps it pauses for good, which
    // keeps open whatever they opened, until the parent kills it.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The group goes first: once the user is nobody, the process may no longer change its
        // group. If either call fails the steps are not run.
        if (::setgid(65534) == 0 && ::setuid(65534) == 0)
            steps();
        for (;;)
            ::pause();
    }
    return pid;
}

std::function<void()> killing(pid_t pid)
{
    // The blocking waitpid reaps the child, so its sockets are closed by the time the undo
    // returns.
    return [pid] {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    };
}


// ---- Hostile help files

struct FileCase {
    const char *name;
    QByteArray text;
    Request request;
};

QByteArray repeated(const QByteArray &piece, int times)
{
    QByteArray out;
    out.reserve(piece.size() * times);
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Builds a valid file whose topic 2 holds the body. The newline before extra lets directives such
// as @see start on a line of their own.
QByteArray withTopic(const QByteArray &body, const QByteArray &extra = {})
{
    return "@omenwick-help 1\n@topic contents Contents\n<p>Start.</p>\n@topic 2 Hostile\n" + body + '\n' + extra;
}

std::vector<FileCase> fileCases()
{
    const auto topic2 = Request{Command::Context, 2, QStringLiteral("OMENWICK.HLP")};
    std::vector<FileCase> cases;
    cases.push_back({"85000 unclosed <b>", withTopic(repeated("<b>", 85000) + "text"), topic2});
    cases.push_back({"40000 unclosed <span>", withTopic(repeated("<span>", 40000) + "text"), topic2});
    cases.push_back({"50000 unclosed <div>", withTopic(repeated("<div>", 50000) + "text"), topic2});
    QByteArray many = "@omenwick-help 1\n@topic contents Contents\n<p>Start.</p>\n";
    // Lines run from 11 to 16 bytes, which makes about 3.9 million bytes in all. The request asks
    // for the last topic but one, so a search from the front passes nearly the whole list.
    for (int i = 1; i <= 250000; ++i)
        many += "@topic " + QByteArray::number(i) + " T\n";
    cases.push_back({"250000 topics", many, Request{Command::Context, 249999, QStringLiteral("OMENWICK.HLP")}});
    for (const int keys : {100000, 200000}) {
        QByteArray see;
        // Each line carries ten keys, so 100000 keys are 10000 lines and 200000 keys are 20000.
        for (int i = 0; i < keys / 10; ++i)
            see += "@see contents contents contents contents contents contents contents contents contents contents\n";
        cases.push_back({keys == 100000 ? "100000 @see keys" : "200000 @see keys", withTopic("<p>x</p>", see), topic2});
    }
    cases.push_back({"image 2147483647", withTopic("<p>Before.</p><img src=\"x\" width=\"2147483647\" height=\"2147483647\"><p>After.</p>"),
                     topic2});
    QByteArray over = withTopic("<p>x</p>");
    // A padding line is 11 bytes, and the one added after the division always carries the text
    // past the limit. With 25 bytes left, 25 / 11 + 1 = 3 lines add 33, which is 8 too many; the
    // truncation below then leaves exactly one byte over.
    over += repeated("@# padding\n", int((MaxHelpFileBytes - over.size()) / 11) + 1);
    over += QByteArray(int(MaxHelpFileBytes + 1 - over.size()), '#');
    over.truncate(MaxHelpFileBytes + 1);
    cases.push_back({"4 MB + 1 byte", over, topic2});
    return cases;
}

// Reads one figure in kB from the process's status: "VmHWM:   51234 kB" gives 51234. Returns -1
// when the process is gone or the field is missing, as it is for one that has ended but is not yet
// reaped.
qint64 procKb(qint64 pid, const char *field)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

int hostileFiles(const QString &viewer, const QString &only)
{
    constexpr int GiveUpMs = 60000;
    const QString tempRoot = QDir::tempPath() + QStringLiteral("/omenwick-help-bench-XXXXXX");
    std::printf("%-24s %8s %9s %10s %10s %-9s %10s %10s  %s\n", "file", "size kB", "start ms", "answer ms", "next ms", "answer",
                "peak MB", "after MB", "viewer said");
    int n = 0;
    for (const FileCase &c : fileCases()) {
        // Without --only the text sought is empty, which every name contains, so all cases run.
        if (!QString::fromLatin1(c.name).contains(only))
            continue;
        QTemporaryDir runtime(tempRoot), beside(tempRoot);
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        // The process id and the counter make the name differ between cases and between runs at
        // the same time. It is set before the start because the viewer inherits it.
        qputenv("WAYLAND_DISPLAY", "omenwick-help-bench-files-" + QByteArray::number(::getpid()) + '-' + QByteArray::number(++n));
        // The viewer reads help files from its own folder.
        const QString copy = beside.filePath(QStringLiteral("omenwick-help"));
        QFile::copy(viewer, copy);
        QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile hlp(beside.filePath(QStringLiteral("OMENWICK.HLP")));
        if (!hlp.open(QIODevice::WriteOnly) || hlp.write(c.text) != c.text.size())
            return 1;
        // Closing flushes the buffered text, so the viewer finds the whole file when it starts.
        hlp.close();

        QProcess p;
        p.setProcessChannelMode(QProcess::SeparateChannels);
        p.start(copy, {QStringLiteral("--contents")});
        QElapsedTimer clock;
        clock.start();
        // Asks until the viewer first answers. With 20 ms between tries, the start time is only
        // that fine. After a minute the case goes on regardless and its row shows what failed.
        while (send(endpoint(), Request{Command::Status, 0, {}}, 250, 1000) != Delivery::Delivered && clock.elapsed() < GiveUpMs)
            wait(20);
        const double startMs = double(clock.nsecsElapsed()) / 1e6;
        std::optional<Reply> reply;
        clock.restart();
        const Delivery d = send(endpoint(), c.request, 1000, GiveUpMs, &reply);
        const double answerMs = double(clock.nsecsElapsed()) / 1e6;
        clock.restart();
        // A cheap request straight after the topic shows whether the viewer is still busy with it
        // although it has already replied.
        const Delivery next = send(endpoint(), Request{Command::Status, 0, {}}, 1000, GiveUpMs);
        const double nextMs = double(clock.nsecsElapsed()) / 1e6;
        const qint64 pid = p.processId();
        // The high-water mark is read before the viewer is sent elsewhere, so it covers loading
        // the topic and not the page after it.
        const qint64 peak = procKb(pid, "VmHWM:");
        // Away from the topic: what it kept.
        send(endpoint(), Request{Command::Contents, 0, QStringLiteral("OMENWICK.HLP")}, 1000, GiveUpMs);
        // Gives the viewer time to let go of the topic, and this event loop time to collect what
        // it wrote to its error channel.
        wait(300);
        const qint64 after = procKb(pid, "VmRSS:");
        QByteArray said = p.readAllStandardError().trimmed();
        said.replace('\n', " | ");
        // A request delivered without a reply object counts as ok; only an explicit refusal counts
        // as refused.
        const QByteArray answer = d != Delivery::Delivered ? QByteArray("none")
            : reply && reply->refused                      ? QByteArray("refused")
                                                           : QByteArray("ok");
        // A time of -1 marks a request that was not delivered.
        std::printf("%-24s %8lld %9.0f %10.0f %10.0f %-9s %10.1f %10.1f  %s\n", c.name, qlonglong(c.text.size() / 1024),
                    startMs, d == Delivery::Delivered ? answerMs : -1.0, next == Delivery::Delivered ? nextMs : -1.0,
                    answer.constData(), peak / 1024.0, after / 1024.0, said.left(160).constData());
        std::fflush(stdout);
        ::kill(pid_t(pid), SIGKILL);
        p.waitForFinished(2000);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform while QApplication is constructed, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("DISPLAY");
    QApplication app(argc, argv);
    InitApplication();
    QStringList args = QCoreApplication::arguments().mid(1);
    const bool files = args.removeAll(QStringLiteral("--files")) > 0;
    QString only;
    if (const qsizetype at = args.indexOf(QStringLiteral("--only")); at >= 0 && at + 1 < args.size()) {
        // The value is taken before the option, since removing the option first would shift it.
        // What is left after both options is the viewer's path, if one was given.
        only = args.takeAt(at + 1);
        args.removeAt(at);
    }
    const QString viewer = !args.isEmpty() ? args.first() : QStringLiteral(OMENWICK_VIEWER);
    if (files)
        return hostileFiles(viewer, only);
    int boxes = 0;
    Application->SetErrorBoxHook([&boxes](const QString &, const QString &) { ++boxes; });
    const bool root = ::getuid() == 0;

    // Keeps a viewer that a case started itself alive after its make returns, until the clean-up
    // below.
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
             // The folder made at the socket's path stops a viewer from binding there, while
             // nobody's process holds the abstract name.
             const Endpoint e = endpoint();
             ::mkdir(e.socketPath.constData(), 0700);
             const QByteArray name = '@' + e.abstractName;
             const pid_t squatter = asNobody([name] { listenAt(name, 64); });
             // Lets the child change user and bind before the first press.
             wait(200);
             return killing(squatter);
         }},
        {"no socket, no private folder", [root] {
             if (!root)
                 return std::function<void()>();
             qunsetenv("XDG_RUNTIME_DIR");
             // The temporary path follows TMPDIR, which points at this case's own folder, so the
             // real one is left alone.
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
             // Stopping the viewer makes sense only once it serves, so up to 100 tries wait for
             // its first answer.
             for (int i = 0; i < 100 && send(endpoint(), Request{Command::Status, 0, {}}, 250, 2000) != Delivery::Delivered; ++i)
                 wait(100);
             const pid_t pid = pid_t(p->processId());
             ::kill(pid, SIGSTOP);
             processes.push_back(std::move(p));
             return std::function<void()>([pid] { ::kill(pid, SIGKILL); ::kill(pid, SIGCONT); });
         }},
        {"viewer accepts, never answers", [] {
             // Listening before the fork means clients can connect at once, with no wait for the
             // child. The parent then closes its copy, so the socket ends with the child.
             const int fd = listenAt(endpoint().socketPath, 64);
             const pid_t pid = ::fork();
             if (pid == 0)
                 for (;;)
                     ::accept(fd, nullptr, nullptr);
             ::close(fd);
             return killing(pid);
         }},
        {"viewer never accepts", [] {
             // With no backlog and nobody accepting, the queue fills at once and never drains.
             const int fd = listenAt(endpoint().socketPath, 0);
             return std::function<void()>([fd] { ::close(fd); });
         }},
    };

    // Worked out once, before any case changes TMPDIR; later folders would otherwise be placed
    // inside an earlier case's folder, which is removed with it.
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
        // The timer shares the thread with WinHelp, so it cannot fire while a call blocks: a call
        // of 250 ms shows as a gap of about 250 ms instead of about 5.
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
            // Goes round the contexts 2, 3, 4, 1, so that successive presses ask for different
            // topics.
            WinHelp(nullptr, QStringLiteral("OMENWICK.HLP"), HELP_CONTEXT, 1 + pressed % 4);
            const double us = Us(Clock::now() - start).count();
            totalUs += us;
            r.longestCallUs = std::max(r.longestCallUs, us);
        });
        // Must run before the first tick, which reads the time elapsed since this start.
        sinceTick.start();
        ticks.start();
        presser.start();
        // 20 * 100 + 12000 = 14000 ms, which leaves about 12 s after the last press.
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
        // QProcess must see its own children end before the waitpid loop below, which reaps any
        // child and would take their exit status.
        for (auto &p : processes)
            if (!p->waitForFinished(2000))
                p->kill();
        processes.clear();
        for (const pid_t pid : ownViewers())
            ::kill(pid, SIGKILL);
        wait(100);
        // Without hanging, waitpid gives 0 while children still run and -1 when there are none;
        // either ends the loop.
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return 0;
}
