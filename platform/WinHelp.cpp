#include "platform/WinHelp.h"

#include "platform/HelpProtocol.h"
#include "platform/Application.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace help = omenwick::help;

namespace {

WinHelpHook &hook()
{
    static WinHelpHook h;
    return h;
}

QString &viewerProgram()
{
    static QString program;
    return program;
}

// A viewer that does not answer in this time is taken to have the request.
constexpr int ConnectMs = 1000;
constexpr int ReplyMs = 2000;
// How long a viewer just started is watched for failing.
constexpr int StartMs = 5000;

std::optional<help::Request> requestFor(const QString &helpFile, unsigned command, unsigned long data)
{
    help::Request r;
    r.file = helpFile;
    switch (command) {
    case HELP_CONTEXT:
        if (data > 0xffffffffUL)
            return std::nullopt;
        r.command = help::Command::Context;
        r.context = static_cast<quint32>(data);
        break;
    case HELP_CONTENTS:
        r.command = help::Command::Contents;
        break;
    case HELP_QUIT:
        r.command = help::Command::Quit;
        r.file.clear();
        break;
    default:
        return std::nullopt;
    }
    if (r.command != help::Command::Quit && (r.file.isEmpty() || !help::fitsOnLine(r.file)))
        return std::nullopt;
    return r;
}

// In the program's thread: one box at a time; what fails while one is up is
// not told twice.
void tell(const QString &text)
{
    static bool showing = false;
    if (showing)
        return;
    showing = true;
    Application->ShowException(text);
    showing = false;
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

struct Job {
    help::Request request;
    QString viewer;   // the program to start; empty for the one findViewer finds
    QString appDir;   // the program's folder, where findViewer looks first
};

// Requests go out on a thread of their own, one at a time. A request made
// meanwhile replaces the one waiting: a hung viewer and a hundred presses of
// F1 make one thread and two requests, not a hundred.
class HelpClient {
public:
    ~HelpClient() { stop(); }

    void post(Job job)
    {
        std::lock_guard guard(m_mutex);
        m_pending = std::move(job);
        if (!m_thread.joinable()) {
            if (::pipe2(m_stop, O_CLOEXEC) != 0)
                m_stop[0] = m_stop[1] = -1;
            m_stopping = false;
            m_thread = std::thread([this] { run(); });
        }
        m_wake.notify_one();
    }

    // Ends the thread at once, also in the middle of a request.
    void stop()
    {
        {
            std::lock_guard guard(m_mutex);
            if (!m_thread.joinable())
                return;
            m_stopping = true;
            m_pending.reset();
        }
        m_wake.notify_one();
        if (m_stop[1] >= 0) {
            const ssize_t woken = ::write(m_stop[1], "x", 1);
            Q_UNUSED(woken)
        }
        m_thread.join();
        for (int &fd : m_stop) {
            if (fd >= 0)
                ::close(fd);
            fd = -1;
        }
    }

private:
    void run()
    {
        for (;;) {
            std::unique_lock guard(m_mutex);
            m_wake.wait(guard, [this] { return m_stopping || m_pending; });
            if (m_stopping)
                return;
            const Job job = std::move(*m_pending);
            m_pending.reset();
            guard.unlock();
            carryOut(job);
        }
    }

    // Waits, or ends early when the thread is stopped: false then.
    bool pause(int ms)
    {
        pollfd p{m_stop[0], POLLIN, 0};
        return ::poll(&p, m_stop[0] >= 0 ? 1 : 0, ms) <= 0;
    }

    bool reached(const help::Request &request)
    {
        const help::Delivery d = help::send(help::endpoint(), request, ConnectMs, ReplyMs, nullptr, m_stop[0]);
        // A viewer that hangs keeps the request: never a second one beside it.
        return d == help::Delivery::Delivered || d == help::Delivery::Busy;
    }

    // The viewer this program started for the display is still running.
    bool startedRuns()
    {
        pid_t &pid = m_started[help::displayKey()];
        if (pid > 0 && ::waitpid(pid, nullptr, WNOHANG) != 0)
            pid = 0;
        return pid > 0;
    }

    void carryOut(const Job &job)
    {
        if (reached(job.request)) {
            m_toldUnreachable = 0;
            return;
        }
        if (job.request.command == help::Command::Quit)
            return;
        // A viewer holds the lock (or, without one, this program's viewer
        // runs): it is starting, or it cannot take requests. Never a second.
        auto holder = help::lockHolder(help::endpoint());
        if (holder || startedRuns()) {
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < help::ListenMs) {
                if (!pause(100))
                    return;
                if (reached(job.request)) {
                    m_toldUnreachable = 0;
                    return;
                }
                holder = help::lockHolder(help::endpoint());
                if (!holder && !startedRuns())
                    break;
            }
            if (holder || startedRuns()) {
                unreachable(holder && *holder > 0 ? *holder : m_started[help::displayKey()]);
                return;
            }
        }
        start(job);
    }

    void start(const Job &job)
    {
        // Looked for only when one is to start, and here: a slow PATH holds
        // up no window.
        const QString viewer = job.viewer.isEmpty() ? help::findViewer(job.appDir) : job.viewer;
        if (viewer.isEmpty()) {
            cannotStart(QStringLiteral("The help viewer %1 could not be started: it is neither beside Omenwick nor on "
                                       "the PATH")
                            .arg(QLatin1String(help::ViewerProgram)));
            return;
        }
        QByteArrayList args{QFile::encodeName(viewer)};
        for (const QString &a : help::toArguments(job.request))
            args << a.toLocal8Bit();
        std::vector<char *> argv;
        for (QByteArray &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // A session of its own: the viewer outlives the program, and a Ctrl+C
        // in the program's terminal.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none, reset;
        sigemptyset(&none);
        sigemptyset(&reset);
        sigaddset(&reset, SIGPIPE);
        sigaddset(&reset, SIGCHLD);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &reset);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const QByteArray folder = QFile::encodeName(QFileInfo(viewer).absolutePath());
        posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
        pid_t pid = 0;
        const int error = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (error) {
            cannotStart(QStringLiteral("The help viewer %1 could not be started: %2").arg(viewer, errorText(error)));
            return;
        }
        m_started[help::displayKey()] = pid;
        // Watched until it listens: one that fails at once is told.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < StartMs) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                m_started[help::displayKey()] = 0;
                if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
                    return; // it handed the request to a viewer that started meanwhile
                if (WIFEXITED(status) && WEXITSTATUS(status) == help::ExitViewerUnreachable)
                    unreachable(help::lockHolder(help::endpoint()).value_or(0));
                else
                    cannotStart(QStringLiteral("The help viewer %1 could not be started: it ended at once (%2)")
                                    .arg(viewer,
                                         WIFEXITED(status) ? QStringLiteral("exit code %1").arg(WEXITSTATUS(status))
                                                           : QStringLiteral("signal %1").arg(WTERMSIG(status))));
                return;
            }
            if (!pause(50) || reached(help::Request{help::Command::Status, 0, {}}))
                return;
        }
    }

    void cannotStart(const QString &text)
    {
        // What was asked meanwhile would fail alike: the one box answers it.
        {
            std::lock_guard guard(m_mutex);
            m_pending.reset();
        }
        say(text);
    }

    // Told once for each viewer.
    void unreachable(qint64 pid)
    {
        if (pid > 0 && pid == m_toldUnreachable)
            return;
        m_toldUnreachable = pid > 0 ? pid : -1;
        const help::Endpoint e = help::endpoint();
        QString text = QStringLiteral("The help window that is open cannot take further requests; close it and ask for help again");
        if (!e.folderProblem.isEmpty())
            text += QStringLiteral(" (%1)").arg(e.folderProblem);
        say(text);
    }

    static void say(const QString &text)
    {
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [text] { tell(text); }, Qt::QueuedConnection);
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Job> m_pending;
    bool m_stopping = false;
    std::thread m_thread;
    int m_stop[2] = {-1, -1};
    // The worker thread's own. A program may ask on more than one display.
    std::map<QByteArray, pid_t> m_started;
    qint64 m_toldUnreachable = 0;
};

HelpClient &client()
{
    static HelpClient c;
    return c;
}

} // namespace

void SetWinHelpHook(WinHelpHook h) { hook() = std::move(h); }

void SetWinHelpViewer(const QString &program)
{
    client().stop();
    viewerProgram() = program;
}

bool WinHelp(QWidget *owner, const QString &helpFile, unsigned command, unsigned long data)
{
    if (hook())
        return hook()(owner, helpFile, command, data);
    // The viewer is a program of its own; no window of ours owns it. A box
    // about it goes to the window that is active, the one that asked.
    const auto request = requestFor(helpFile, command, data);
    if (!request)
        return false;
    static bool stopsWithTheApplication = false;
    if (!stopsWithTheApplication) {
        // Before the application is gone, the thread that may still post to it.
        qAddPostRoutine([] { client().stop(); });
        stopsWithTheApplication = true;
    }
    client().post({*request, viewerProgram(), QCoreApplication::applicationDirPath()});
    return true;
}
