/*
 * Two watches report a freeze to stderr with gdb's stacks of the stuck process, and count it.
 * FreezeWatch uses a thread with its own X connection: it finds a visible window of the process,
 * pings it and waits for the echo on the root window. EventLoopWatch lets a QTimer store the time,
 * which a thread compares with the clock. Each thread keeps a frozen flag so that one freeze gives
 * one report. A destructor sets m_stop and joins, so it also waits for a gdb run under way.
 */
#include "tests/e2e/FreezeWatch.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <xcb/xcb.h>

namespace {

constexpr int AnswerMs = 2000;

using Clock = std::chrono::steady_clock;

qint64 msSince(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

// A viewable window of the program: a child of the root, or of a window
// manager's frame there.
xcb_window_t windowOf(xcb_connection_t *c, xcb_window_t parent, qint64 pid, xcb_atom_t pidAtom, int depth)
{
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr);
    if (!tree)
        return XCB_WINDOW_NONE;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    const int count = xcb_query_tree_children_length(tree);
    std::vector<xcb_window_t> windows(children, children + count);
    std::free(tree);
    for (const xcb_window_t w : windows) {
        xcb_get_window_attributes_reply_t *a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
        const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        if (!viewable)
            continue;
        xcb_get_property_reply_t *p =
            xcb_get_property_reply(c, xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        const bool ours = p && xcb_get_property_value_length(p) == 4
            && *static_cast<const uint32_t *>(xcb_get_property_value(p)) == uint32_t(pid);
        std::free(p);
        if (ours)
            return w;
        // Called with depth 2 on the root, the search reaches three levels: the root's children at
        // 2, theirs at 1, and the next at 0, where it goes no deeper.
        if (depth > 0)
            if (const xcb_window_t inner = windowOf(c, w, pid, pidAtom, depth - 1))
                return inner;
    }
    return XCB_WINDOW_NONE;
}

bool viewable(xcb_connection_t *c, xcb_window_t w)
{
    xcb_get_window_attributes_reply_t *a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    const bool shown = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(a);
    return shown;
}

} // namespace

void printStacks(qint64 pid, const QString &why)
{
    std::fprintf(stderr, "\n==== freeze watch: %s; the stacks of process %lld:\n", qPrintable(why), pid);
    // The time limit ends a gdb that hangs, -nx leaves out the user's gdb settings, and 2>&1
    // brings gdb's errors into the pipe.
    const QByteArray command = "timeout 60 gdb -batch -nx -p " + QByteArray::number(pid)
        + " -ex 'set pagination off' -ex 'thread apply all bt 40' 2>&1";
    if (FILE *gdb = ::popen(command.constData(), "r")) {
        char buffer[4096];
        while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, gdb))
            std::fwrite(buffer, 1, n, stderr);
        ::pclose(gdb);
    } else {
        std::fprintf(stderr, "gdb could not be started\n");
    }
    std::fprintf(stderr, "==== end of the stacks of process %lld\n\n", pid);
    std::fflush(stderr);
}

// The thread may run at once. It uses m_stop and m_freezes, which are declared before m_thread and
// so are initialised by then.
FreezeWatch::FreezeWatch(const QString &display, qint64 pid)
    : m_thread(&FreezeWatch::run, this, display.toLocal8Bit(), pid)
{
}

FreezeWatch::~FreezeWatch()
{
    m_stop = true;
    m_thread.join();
}

void FreezeWatch::run(QByteArray display, qint64 pid)
{
    xcb_connection_t *c = xcb_connect(display.constData(), nullptr);
    // xcb_connect returns an object even on failure, which must still be disconnected. The watch
    // then ends and freezes() stays 0.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // Qt sends the answer to the root window, for whoever watches its
    // structure (or redirects its children, the window manager).
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t protocols = atom(c, "WM_PROTOCOLS"), ping = atom(c, "_NET_WM_PING"), pidAtom = atom(c, "_NET_WM_PID");
    uint32_t serial = 0;
    bool frozen = false;
    Clock::time_point lastAnswer = Clock::now();
    while (!m_stop && ::kill(pid_t(pid), 0) == 0) {
        const xcb_window_t window = windowOf(c, root, pid, pidAtom, 2);
        // Time without a window, such as while the program starts, does not count as silence.
        if (window == XCB_WINDOW_NONE) {
            lastAnswer = Clock::now();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            continue;
        }
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = protocols;
        event.data.data32[0] = ping;
        // A new number for each ping, so that a late answer to an earlier one does not pass for an
        // answer to this one.
        event.data.data32[1] = ++serial;
        event.data.data32[2] = window;
        xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
        xcb_flush(c);
        const Clock::time_point sent = Clock::now();
        bool answered = false, gone = false;
        while (!answered && !gone && !m_stop && msSince(sent) < 500 + AnswerMs) {
            // Short waits let a stop be noticed soon. The queue is emptied even when poll times
            // out, as xcb may have read events already while fetching a reply.
            pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
            ::poll(&p, 1, 50);
            while (xcb_generic_event_t *e = xcb_poll_for_event(c)) {

                if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                    const auto *m = reinterpret_cast<const xcb_client_message_event_t *>(e);
                    answered = answered || (m->data.data32[0] == ping && m->data.data32[1] == serial);
                }
                std::free(e);
            }
            if (xcb_connection_has_error(c))
                break;
            // A window closed meanwhile (the splash, a reading) answers nothing.
            if (!answered && msSince(sent) > 250 && !viewable(c, window)) {
                gone = true;
                // A vanished window ends this ping without a report, and the silence is counted
                // afresh from here.
                lastAnswer = Clock::now();
                break;
            }
            // Counted from the last answer, not from this ping: after an answer at 0 ms the next
            // ping goes out at about 500 ms, and the report follows once 2000 ms have passed,
            // within the 2500 ms this loop waits. An exited process is not a freeze.
            if (!answered && !frozen && msSince(lastAnswer) > AnswerMs && ::kill(pid_t(pid), 0) == 0) {
                frozen = true;
                ++m_freezes;
                printStacks(pid, QStringLiteral("process %1 has not answered on %2 for %3 ms")
                                     .arg(pid)
                                     .arg(QString::fromLocal8Bit(display))
                                     .arg(msSince(lastAnswer)));
            }
        }
        if (xcb_connection_has_error(c))
            break;
        if (answered) {
            if (frozen)
                std::fprintf(stderr, "==== freeze watch: process %lld answers again, after %lld ms\n", pid,
                             msSince(lastAnswer));
            frozen = false;
            lastAnswer = Clock::now();
            // Half a second between pings, in slices so that the destructor need not wait for all
            // of it.
            for (int i = 0; i < 10 && !m_stop; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    xcb_disconnect(c);
}

// The event loop's thread writes last and the watching thread reads it, hence the atomic. The
// timer belongs to the thread that creates the watch, which has to run an event loop for it to
// beat.
struct EventLoopWatch::Beat {
    std::atomic<qint64> last{0};
    QTimer timer;
};

EventLoopWatch::EventLoopWatch()
    : m_beat(std::make_shared<Beat>())
{
    // gdb, a child of this process, may look into it also where the kernel
    // lets only ancestors do so.
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    const auto now = [] { return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count()); };
    // Without a first beat the thread would measure the silence from 0 and could report a freeze
    // at once.
    m_beat->last = now();
    m_beat->timer.setInterval(100);
    // The plain pointer is enough, since the timer and its connection die with the Beat; a shared
    // one held by the timer's own connection would keep the Beat alive.
    QObject::connect(&m_beat->timer, &QTimer::timeout, [beat = m_beat.get(), now] { beat->last = now(); });
    m_beat->timer.start();
    m_thread = std::thread([this, now] {
        bool frozen = false;
        while (!m_stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const qint64 silent = now() - m_beat->last;
            if (silent > AnswerMs && !frozen) {
                frozen = true;
                ++m_freezes;
                printStacks(QCoreApplication::applicationPid(),
                            QStringLiteral("the event loop has not run for %1 ms").arg(silent));
            } else if (silent <= AnswerMs && frozen) {
                frozen = false;
                std::fprintf(stderr, "==== freeze watch: the event loop runs again\n");
            }
        }
    });
}

EventLoopWatch::~EventLoopWatch()
{
    m_stop = true;
    m_thread.join();
    m_beat->timer.stop();
}
