#include "platform/WinHelp.h"

#include "platform/HelpProtocol.h"
#include "platform/Application.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <memory>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#if QT_CONFIG(xcb)
#include "platform/Xcb.h"
#include <xcb/xcb.h>
#endif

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

// A viewer that takes no connection, or sends no answer, in this time hangs.
constexpr int ConnectMs = 1000;
constexpr int ReplyMs = 3000;
// How long a viewer just started is watched for failing.
constexpr int StartMs = 5000;

std::optional<help::Request> requestFor(const QString &helpFile, unsigned command, unsigned long data)
{
    help::Request r;
    r.file = helpFile;
    switch (command) {
    case HELP_CONTEXT:
        // 0 is no window's number (a message box has none): nothing to show.
        if (data == 0 || data > 0xffffffffUL)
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

#if QT_CONFIG(xcb)
std::optional<quint32> cardinal(xcb_connection_t *c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    const std::vector<std::uint32_t> values = Property32(c, window, property, type, 1);
    return values.size() == 1 ? std::optional<quint32>(values.front()) : std::nullopt;
}
#endif

// What lets the viewer take the keyboard from the window that asked: on X a
// startup id carrying the time of the user's last key or click there, which
// Qt keeps in the window's _NET_WM_USER_TIME (on the window that
// _NET_WM_USER_TIME_WINDOW names, where the manager has those). A manager
// that prevents focus stealing gives the keys to a window activated with
// that time, and to none activated with the viewer's own older one.
QString activationFor(const QWidget *owner)
{
#if QT_CONFIG(xcb)
    xcb_connection_t *c = AppXcbConnection();
    // The window with the keys, where the user pressed F1; the owner may be
    // the main window behind a modal reading.
    const QWindow *top = QGuiApplication::focusWindow();
    if (!top && owner && owner->window())
        top = owner->window()->windowHandle();
    if (!c || !top || !top->handle())
        return {};
    const auto window = xcb_window_t(top->winId());
    const xcb_atom_t userTime = InternAtom(c, "_NET_WM_USER_TIME");
    const xcb_atom_t userTimeWindow = InternAtom(c, "_NET_WM_USER_TIME_WINDOW");
    std::optional<quint32> time;
    if (const auto other = cardinal(c, window, userTimeWindow, XCB_ATOM_WINDOW))
        time = cardinal(c, *other, userTime, XCB_ATOM_CARDINAL);
    if (!time)
        time = cardinal(c, window, userTime, XCB_ATOM_CARDINAL);
    if (!time || *time == 0)
        return {};
    static unsigned sequence = 0;
    return QStringLiteral("omenwick-%1-%2_TIME%3").arg(QCoreApplication::applicationPid()).arg(++sequence).arg(*time);
#else
    Q_UNUSED(owner)
    return {};
#endif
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

// Set once the application is going: nothing is told after that.
std::atomic<bool> applicationGone{false};

void say(const QString &text)
{
    if (applicationGone)
        return;
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [text] { tell(text); }, Qt::QueuedConnection);
}

// The viewers this program started, each waited for on a thread of its own:
// how they ended, and for one that had started well, a word when it fails
// later. The threads outlive the client, and the program if need be.
class ViewerEnds {
public:
    void watch(pid_t pid, const QString &viewer)
    {
        {
            std::lock_guard guard(m_mutex);
            m_viewers[pid] = Viewer{viewer, {}, false, false};
        }
        std::thread([self = shared(), pid] {
            int status = 0;
            pid_t r;
            do
                r = ::waitpid(pid, &status, 0);
            while (r < 0 && errno == EINTR);
            self->ended(pid, r == pid ? status : 0);
        }).detach();
    }

    // The start watch is over: a failure from now on is told.
    void started(pid_t pid)
    {
        std::optional<QString> text;
        {
            std::lock_guard guard(m_mutex);
            auto it = m_viewers.find(pid);
            if (it == m_viewers.end())
                return;
            it->second.started = true;
            if (it->second.status)
                text = failure(it->second);
        }
        if (text)
            say(*text);
    }

    // This program ends it: nothing to tell.
    void expectEnd(pid_t pid)
    {
        std::lock_guard guard(m_mutex);
        if (auto it = m_viewers.find(pid); it != m_viewers.end())
            it->second.expected = true;
    }

    std::optional<int> status(pid_t pid)
    {
        std::lock_guard guard(m_mutex);
        const auto it = m_viewers.find(pid);
        return it == m_viewers.end() ? std::nullopt : it->second.status;
    }
    bool hasEnded(pid_t pid) { return status(pid).has_value(); }

    static QString describe(int status)
    {
        return WIFEXITED(status) ? QStringLiteral("exit code %1").arg(WEXITSTATUS(status))
                                 : QStringLiteral("signal %1").arg(WTERMSIG(status));
    }

    void setSelf(const std::shared_ptr<ViewerEnds> &self) { m_self = self; }

private:
    struct Viewer {
        QString program;
        std::optional<int> status;
        bool started;
        bool expected;
    };

    std::shared_ptr<ViewerEnds> shared() { return m_self.lock(); }

    void ended(pid_t pid, int status)
    {
        std::optional<QString> text;
        {
            std::lock_guard guard(m_mutex);
            auto it = m_viewers.find(pid);
            if (it == m_viewers.end())
                return;
            it->second.status = status;
            if (it->second.started)
                text = failure(it->second);
        }
        if (text)
            say(*text);
    }

    // A viewer ends well when it ends with 0, or by a signal it was sent to
    // end it (the user's, the session's).
    static std::optional<QString> failure(const Viewer &v)
    {
        const int status = *v.status;
        const bool well = v.expected || (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            || (WIFSIGNALED(status) && (WTERMSIG(status) == SIGTERM || WTERMSIG(status) == SIGKILL
                                        || WTERMSIG(status) == SIGHUP || WTERMSIG(status) == SIGINT));
        if (well)
            return std::nullopt;
        return QStringLiteral("The help viewer %1 failed after it had started (%2)").arg(v.program, describe(status));
    }

    std::mutex m_mutex;
    std::map<pid_t, Viewer> m_viewers;
    std::weak_ptr<ViewerEnds> m_self;
};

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
        m_replaceHung = false;
        m_told = 0;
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

    help::Delivery deliver(const help::Request &request)
    {
        return help::send(help::endpoint(), request, ConnectMs, ReplyMs, nullptr, m_stop[0]);
    }

    // The viewer this program started for the display is still running.
    bool startedRuns()
    {
        const pid_t pid = m_started[help::displayKey()];
        return pid > 0 && !m_ended->hasEnded(pid);
    }

    void carryOut(const Job &job)
    {
        // The press after a viewer that did not answer: a fresh one, never
        // a wait behind the hung one.
        if (m_replaceHung && job.request.command != help::Command::Quit) {
            m_replaceHung = false;
            replaceHung(job);
            return;
        }
        help::Delivery d = deliver(job.request);
        if (d == help::Delivery::NoViewer && job.request.command != help::Command::Quit
            && (help::lockHolder(help::endpoint()) || startedRuns())) {
            // A viewer holds the lock: it is starting. It has the time to listen.
            QElapsedTimer clock;
            clock.start();
            while (d == help::Delivery::NoViewer && clock.elapsed() < help::ListenMs) {
                if (!pause(100))
                    return;
                if (!help::lockHolder(help::endpoint()) && !startedRuns())
                    break;
                d = deliver(job.request);
            }
            if (d == help::Delivery::NoViewer && (help::lockHolder(help::endpoint()) || startedRuns()))
                d = help::Delivery::NotAnswering; // it holds the name and never listens
        }
        switch (d) {
        case help::Delivery::Delivered:
            m_told = 0;
            return;
        case help::Delivery::NotAnswering:
        case help::Delivery::Busy:
            if (job.request.command != help::Command::Quit)
                notAnswering();
            return;
        case help::Delivery::OtherUser:
            // The viewer this program starts shows the topic it is started
            // with; one that runs cannot be reached past the other user.
            if (job.request.command == help::Command::Quit)
                return;
            if (help::lockHolder(help::endpoint()) || startedRuns())
                otherUser();
            else
                start(job);
            return;
        case help::Delivery::NoViewer:
            if (job.request.command != help::Command::Quit)
                start(job);
            return;
        }
    }

    // Ends the viewer that did not answer, where it is one of this user's
    // viewers, and starts another in its place.
    void replaceHung(Job job)
    {
        const auto holder = help::lockHolder(help::endpoint());
        pid_t hung = holder && *holder > 0 ? pid_t(*holder) : 0;
        if (!hung && startedRuns())
            hung = m_started[help::displayKey()];
        if (hung > 0 && isOurViewer(hung)) {
            m_ended->expectEnd(hung);
            ::kill(hung, SIGKILL);
            QElapsedTimer clock;
            clock.start();
            while (help::lockHolder(help::endpoint()) && clock.elapsed() < 2000)
                if (!pause(20))
                    return;
        }
        job.request.fresh = true;
        start(job);
    }

    static bool isOurViewer(pid_t pid)
    {
        struct stat st {};
        const QByteArray proc = "/proc/" + QByteArray::number(pid);
        QFile comm(QFile::decodeName(proc + "/comm"));
        return ::stat(proc.constData(), &st) == 0 && st.st_uid == ::getuid() && comm.open(QIODevice::ReadOnly)
            && comm.readAll().trimmed() == QByteArray(help::ViewerProgram).left(15);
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
        const QFileInfo program(viewer);
        if (program.exists() && program.isFile() && !program.isExecutable()) {
            cannotStart(QStringLiteral("The help viewer %1 could not be started: it is not executable").arg(viewer));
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
        m_ended->watch(pid, viewer);
        // Watched until it listens: one that fails at once is told here, one
        // that fails later by the watch.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < StartMs) {
            if (const auto status = m_ended->status(pid)) {
                m_started[help::displayKey()] = 0;
                if (WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
                    return; // it handed the request to a viewer that started meanwhile
                if (WIFEXITED(*status) && WEXITSTATUS(*status) == help::ExitViewerUnreachable)
                    notAnswering();
                else
                    cannotStart(QStringLiteral("The help viewer %1 could not be started: it ended at once (%2)")
                                    .arg(viewer, ViewerEnds::describe(*status)));
                return;
            }
            if (!pause(50))
                return;
            if (deliver(help::Request{help::Command::Status, 0, {}}) == help::Delivery::Delivered) {
                m_ended->started(pid);
                return;
            }
        }
        m_ended->started(pid);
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

    // Told once for each viewer that hangs; the next press replaces it.
    void notAnswering()
    {
        if (m_replaceHung)
            return;
        m_replaceHung = true;
        say(QStringLiteral("The help viewer is not answering."));
    }

    void otherUser()
    {
        const auto holder = help::lockHolder(help::endpoint());
        const qint64 id = holder && *holder > 0 ? *holder : qint64(m_started[help::displayKey()]);
        if (m_told == id)
            return;
        m_told = id;
        const help::Endpoint e = help::endpoint();
        QString text = QStringLiteral("The help window that is open cannot take further requests: another user's "
                                      "program holds the name it listens under (@%1)")
                           .arg(QString::fromLatin1(e.abstractName));
        if (!e.folderProblem.isEmpty())
            text += QStringLiteral("; no private folder could be had: %1").arg(e.folderProblem);
        say(text);
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Job> m_pending;
    bool m_stopping = false;
    std::thread m_thread;
    int m_stop[2] = {-1, -1};
    // The worker thread's own. A program may ask on more than one display.
    std::map<QByteArray, pid_t> m_started;
    qint64 m_told = 0;
    bool m_replaceHung = false;
    std::shared_ptr<ViewerEnds> m_ended = [] {
        auto ends = std::make_shared<ViewerEnds>();
        ends->setSelf(ends);
        return ends;
    }();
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
    auto request = requestFor(helpFile, command, data);
    if (!request)
        return false;
    if (request->command != help::Command::Quit)
        request->activation = activationFor(owner);
    static bool stopsWithTheApplication = false;
    if (!stopsWithTheApplication) {
        // Before the application is gone, the thread that may still post to it.
        qAddPostRoutine([] {
            applicationGone = true;
            client().stop();
        });
        stopsWithTheApplication = true;
    }
    client().post({*request, viewerProgram(), QCoreApplication::applicationDirPath()});
    return true;
}
