// Start-up and memory benchmark driver. Runs a minimal Qt Widgets program, the
// same with one label, and omenwick in turns on the current X display and
// compares, pair by pair: the time from exec to the first mapped window and to
// its first painted frame, and the peak resident memory once the second (main)
// window is up. Plain xcb, so the driver itself pulls in no Qt.
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef OMENWICK_BENCH_REFERENCE
// The build can define the three paths. --reference, --label-reference and --program replace them
// at run time, and parse() checks whichever path ends up in Options.
#define OMENWICK_BENCH_REFERENCE ""
#endif
#ifndef OMENWICK_BENCH_LABEL_REFERENCE
#define OMENWICK_BENCH_LABEL_REFERENCE ""
#endif
#ifndef OMENWICK_BENCH_PROGRAM
#define OMENWICK_BENCH_PROGRAM ""
#endif

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

// A desktop runs an accessibility bus, which Qt's bridge talks to at start.
constexpr double startupTarget = 1.03;
// Chosen by --accessibility-bus in place of startupTarget. The option selects this limit and the
// printed headings; it does not start a bus.
constexpr double startupTargetA11y = 1.05;
// Judged against the label program. The first-frame ratio against the minimal program is printed
// too, but has no target.
constexpr double firstFrameTarget = 1.10;
constexpr double memoryTarget = 1.17;
constexpr uint32_t escapeKeysym = 0xff1b;

// The path goes to execv as it stands, so there is no search through PATH. The label is for
// messages and table columns.
struct Program
{
    std::string label;
    std::string path;
    std::vector<std::string> args;
};

struct Options
{
    Program reference{"minimal", OMENWICK_BENCH_REFERENCE, {}};
    Program labelReference{"label", OMENWICK_BENCH_LABEL_REFERENCE, {}};
    Program program{"omenwick", OMENWICK_BENCH_PROGRAM, {}};
    // Counts the discarded warm-up round, so 101 rounds leave 100 pairs.
    int runs = 101;
    bool a11yBus = false;
    int settleMs = 300;
    // Runs from the moment exec has succeeded until the awaited windows and frame are there. The
    // settling time and the shutdown are not part of it.
    int timeoutMs = 15000;
    bool verbose = false;
};

// Times count from the stamp the child takes just before exec. A first-frame-only run fills
// startupMs and firstFrameMs and leaves the rest at zero or false, which is why the final table
// prints "-" for the label there.
struct Sample
{
    double startupMs = 0;
    double firstFrameMs = 0;
    double mainMs = 0;
    long hwmKiB = 0;
    long rssKiB = 0;
    int mainWidth = 0;
    int mainHeight = 0;
    bool cleanExit = false;
};

// libxcb hands out events, replies and errors as malloc'ed blocks that the caller must free, so
// delete would be wrong for them.
struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
template<typename T>
using XcbPtr = std::unique_ptr<T, FreeDeleter>;

// Holds the connection through which all programs are watched. open() must succeed before any
// other method is called; then each run starts with drain() and pulls its events through next().
class XDisplay
{
public:
    ~XDisplay()
    {
        if (conn)
            xcb_disconnect(conn);
    }

    bool open(std::string &err)
    {
        int screenNum = 0;
        // xcb_connect returns an object even when it fails, so failure has to be asked for
        // separately, and the destructor disconnects in both cases.
        conn = xcb_connect(nullptr, &screenNum);
        if (xcb_connection_has_error(conn)) {
            err = "cannot connect to the X display (is DISPLAY set?)";
            return false;
        }
        const xcb_setup_t *setup = xcb_get_setup(conn);
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
        // DISPLAY may name a screen other than the first, as ":0.1" does; step to that one, since
        // its root is where the children's windows will appear.
        for (int i = 0; i < screenNum && it.rem; ++i)
            xcb_screen_next(&it);
        root = it.data->root;

        // Without a window manager every top-level maps as a child of root.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        // The checked request waits for the server's answer, so a refusal shows here and the
        // selection is in force before the first child starts.
        XcbPtr<xcb_generic_error_t> e(xcb_request_check(
            conn, xcb_change_window_attributes_checked(conn, root, XCB_CW_EVENT_MASK, &mask)));
        if (e) {
            err = "cannot select SubstructureNotify on the root window";
            return false;
        }

        // Damage on root reports what is drawn in any window beneath it. Qt's
        // windows have no background, so the first damage after a map is the
        // client's first frame.
        const xcb_query_extension_reply_t *ext = xcb_get_extension_data(conn, &xcb_damage_id);
        // The version must be agreed before any other DAMAGE request. The reply is ours to free,
        // while the extension data above belongs to the connection and stays a plain pointer.
        XcbPtr<xcb_damage_query_version_reply_t> version;
        if (ext && ext->present)
            version.reset(xcb_damage_query_version_reply(conn, xcb_damage_query_version(conn, 1, 1), nullptr));
        if (!version) {
            err = "the X server has no DAMAGE extension";
            return false;
        }
        // The server assigns extension event codes at run time, so the number to compare with has
        // to be computed for each connection.
        damageEvent = uint8_t(ext->first_event + XCB_DAMAGE_NOTIFY);
        damage = xcb_generate_id(conn);
        // At the NON_EMPTY level one event is sent when the damaged region stops being empty, then
        // none until the region is emptied again. That keeps the traffic low while programs draw,
        // but makes rearmDamage() necessary.
        XcbPtr<xcb_generic_error_t> de(xcb_request_check(
            conn, xcb_damage_create_checked(conn, damage, root, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY)));
        if (de) {
            err = "cannot watch the root window for damage";
            return false;
        }

        XcbPtr<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
            conn, xcb_intern_atom(conn, 0, 11, "_NET_WM_PID"), nullptr));
        // Without the atom belongsTo() accepts every window, so this failure does not stop open().
        netWmPid = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);

        const uint8_t minCode = setup->min_keycode;
        // X keycodes lie between 8 and 255, so the count is at most 248 and fits in eight bits.
        const uint8_t count = uint8_t(setup->max_keycode - minCode + 1);
        XcbPtr<xcb_get_keyboard_mapping_reply_t> map(xcb_get_keyboard_mapping_reply(
            conn, xcb_get_keyboard_mapping(conn, minCode, count), nullptr));
        // A missing map or Escape key is not an error: escape stays 0, sendEscape() then returns
        // false, and runOnce() ends the program with a signal instead.
        if (map) {
            const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map.get());
            // The table is flat, with `per` keysyms for each keycode. With minCode 8 and per 7,
            // entries 7 to 13 belong to k = 1, which is keycode 9.
            const int per = map->keysyms_per_keycode;
            for (int k = 0; k < count && !escape; ++k) {
                for (int j = 0; j < per; ++j) {
                    if (syms[k * per + j] == escapeKeysym) {
                        escape = xcb_keycode_t(minCode + k);
                        break;
                    }
                }
            }
        }
        return true;
    }

    // Called before each start, so that maps and damage left over from the previous program are
    // not taken for the new one's.
    void drain()
    {
        while (XcbPtr<xcb_generic_event_t> e{xcb_poll_for_event(conn)}) {
        }
        rearmDamage();
    }

    // The next drawing anywhere sends one DamageNotify again.
    void rearmDamage()
    {
        // With no repair region given, the whole accumulated damage is cleared, which is what lets
        // the next drawing raise an event.
        xcb_damage_subtract(conn, damage, XCB_NONE, XCB_NONE);
        // No reply is awaited here, so without the flush the request could sit in the output
        // buffer while the child already draws.
        xcb_flush(conn);
    }

    // Next event before the deadline; nullptr on timeout or when `pid` ends.
    XcbPtr<xcb_generic_event_t> next(Clock::time_point deadline, pid_t pid, bool &childGone)
    {
        // The order inside the loop matters: queued events are handed out before the child's state
        // is looked at, so a window mapped just before an exit is still reported.
        const int fd = xcb_get_file_descriptor(conn);
        for (;;) {
            // Must come before poll(): xcb may already have read events into its own queue, for
            // instance while waiting for a reply, and the descriptor would not show them.
            if (xcb_generic_event_t *e = xcb_poll_for_event(conn))
                return XcbPtr<xcb_generic_event_t>(e);
            // A lost connection returns nullptr with childGone still false, so the caller treats
            // it like a timeout and kills the child.
            if (xcb_connection_has_error(conn))
                return nullptr;
            int status = 0;
            // This also reaps the child. Once childGone is set, the caller must neither signal nor
            // wait for this pid again.
            if (waitpid(pid, &status, WNOHANG) == pid) {
                childGone = true;
                return nullptr;
            }
            // Rounds down to whole milliseconds, so less than one millisecond left already counts
            // as the timeout.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return nullptr;
            pollfd p{fd, POLLIN, 0};
            // Short slices only so that a crashed child is noticed quickly.
            poll(&p, 1, int(std::min<long long>(left.count(), 20)));
        }
    }

    // Windows that carry another process's _NET_WM_PID are not ours.
    bool belongsTo(xcb_window_t w, pid_t pid)
    {
        if (netWmPid == XCB_ATOM_NONE)
            return true;
        // The length is given in 32-bit units, so 1 asks for the four bytes of a single CARDINAL.
        XcbPtr<xcb_get_property_reply_t> r(xcb_get_property_reply(
            conn, xcb_get_property(conn, 0, w, netWmPid, XCB_ATOM_CARDINAL, 0, 1), nullptr));
        if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) < 4)
            return true; // no claim either way; the display is ours alone
        return *static_cast<const uint32_t *>(xcb_get_property_value(r.get())) == uint32_t(pid);
    }

    // Leaves width and height as they were if the window is already gone.
    void size(xcb_window_t w, int &width, int &height)
    {
        XcbPtr<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(conn, xcb_get_geometry(conn, w), nullptr));
        if (g) {
            width = g->width;
            height = g->height;
        }
    }

    // A synthetic Escape: no XTest needed, and Qt's xcb backend accepts it.
    bool sendEscape(xcb_window_t w)
    {
        if (!escape)
            return false;
        // The server handles one connection's requests in order, so the focus request is processed
        // before the two key events below.
        xcb_set_input_focus(conn, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
        for (uint8_t type : {uint8_t(XCB_KEY_PRESS), uint8_t(XCB_KEY_RELEASE)}) {
            xcb_key_press_event_t ev{};
            ev.response_type = type;
            ev.detail = escape;
            ev.time = XCB_CURRENT_TIME;
            ev.root = root;
            ev.event = w;
            ev.child = XCB_NONE;
            ev.event_x = 10;
            ev.event_y = 10;
            ev.same_screen = 1;
            // xcb_send_event reads 32 bytes whatever the event type, so the event is copied into a
            // buffer of exactly that size.
            char buf[32] = {};
            std::memcpy(buf, &ev, std::min(sizeof ev, sizeof buf));
            // The mask decides who gets the event: clients that selected this kind of input on the
            // window. Press and release are selected separately.
            const uint32_t mask = type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE;
            xcb_send_event(conn, 0, w, mask, buf);
        }
        xcb_flush(conn);
        return true;
    }

    xcb_connection_t *conn = nullptr;
    xcb_window_t root = XCB_NONE;
    xcb_atom_t netWmPid = XCB_ATOM_NONE;
    // Zero means no Escape key was found; real keycodes start at 8.
    xcb_keycode_t escape = 0;
    xcb_damage_damage_t damage = XCB_NONE;
    uint8_t damageEvent = 0;
};

// VmHWM and VmRSS in KiB from /proc/PID/status.
bool readMemory(pid_t pid, long &hwm, long &rss)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/status";
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f)
        return false;
    char line[256];
    hwm = rss = 0;
    // strtol skips the blanks and stops at the unit, so "VmHWM:   51234 kB" gives 51234.
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            hwm = std::strtol(line + 6, nullptr, 10);
        else if (std::strncmp(line, "VmRSS:", 6) == 0)
            rss = std::strtol(line + 6, nullptr, 10);
    }
    std::fclose(f);
    // A process that has ended but is not yet reaped still has a status file, though without these
    // lines; the zeros then make this fail.
    return hwm > 0 && rss > 0;
}

// Waits up to `limit` for the child; true once it has been reaped.
bool reap(pid_t pid, std::chrono::milliseconds limit, int &status)
{
    const auto end = Clock::now() + limit;
    // Checks at least once, even with a limit of zero, then every 5 ms.
    do {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        // ECHILD means there is no such child left to wait for, which counts as done just like a
        // successful wait.
        if (r == pid || (r < 0 && errno == ECHILD))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (Clock::now() < end);
    return false;
}

std::string tail(int fd)
{
    std::string text;
    char buf[4096];
    // The child's stdout and stderr are duplicates of this descriptor and share its file offset,
    // so after its writes the offset stands at the end of the text.
    lseek(fd, 0, SEEK_SET);
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        text.append(buf, size_t(n));
    // Keeps the last 2000 bytes, where the reason for a failure is most likely to be.
    if (text.size() > 2000)
        text = "..." + text.substr(text.size() - 2000);
    return text;
}

// With `firstFrameOnly` the run ends at the first painted frame (no main
// window, no memory, no clean exit).
std::optional<Sample> runOnce(XDisplay &x, const Program &prog, const Options &opt, bool firstFrameOnly,
                              std::string &err)
{
    // Must precede the fork: events of the new child would otherwise be thrown away too.
    x.drain();

    // The child stamps the clock itself, as late as possible before exec.
    auto *stamp = static_cast<int64_t *>(
        mmap(nullptr, sizeof(int64_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    if (stamp == MAP_FAILED) {
        err = "mmap failed";
        return std::nullopt;
    }
    // Unmaps on every way out. The page is shared, so the child's stamp stays readable here after
    // exec has replaced the child's own memory.
    struct Unmap
    {
        int64_t *p;
        ~Unmap() { munmap(p, sizeof(int64_t)); }
    } unmapStamp{stamp};

    char logName[] = "/tmp/omenwick-bench-log-XXXXXX";
    const int logFd = mkstemp(logName);
    if (logFd < 0) {
        err = "cannot create a log file";
        return std::nullopt;
    }
    // The file lives on through its open descriptors, so nothing stays behind in /tmp however the
    // run ends.
    unlink(logName);
    struct Closer
    {
        int fd;
        ~Closer() { close(fd); }
    } closeLog{logFd};

    int execPipe[2];
    // Close-on-exec turns the pipe into an exec detector: a successful exec closes the child's
    // write end and the parent reads end-of-file, while a failed one sends errno.
    if (pipe2(execPipe, O_CLOEXEC) != 0) {
        err = "pipe failed";
        return std::nullopt;
    }

    // Built before the fork so that the child allocates nothing between fork and exec. The
    // pointers borrow from prog, which outlives the call.
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(prog.path.c_str()));
    for (const std::string &a : prog.args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) {
        err = "fork failed";
        return std::nullopt;
    }
    if (pid == 0) {
        const int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, 0);
        dup2(logFd, 1);
        dup2(logFd, 2);
        close(execPipe[0]);
        *stamp = Clock::now().time_since_epoch().count();
        execv(argv[0], argv.data());
        // Saved first, because the write below may change errno.
        const int e = errno;
        (void)!write(execPipe[1], &e, sizeof e);
        // _exit rather than exit, so that the copied stdio buffers and exit handlers of the driver
        // do not run a second time in the child.
        _exit(127);
    }
    // As long as the parent held a write end of its own, the read below would not see end-of-file.
    close(execPipe[1]);
    int execErr = 0;
    // Blocks until exec has succeeded or failed, so from here on the stamp is known to be written.
    const bool execFailed = read(execPipe[0], &execErr, sizeof execErr) == ssize_t(sizeof execErr);
    close(execPipe[0]);
    if (execFailed) {
        int st;
        waitpid(pid, &st, 0);
        err = "cannot run " + prog.path + ": " + std::strerror(execErr);
        return std::nullopt;
    }

    // For a child that has not been reaped yet; after that the pid could belong to another
    // process.
    auto kill9 = [&] {
        kill(pid, SIGKILL);
        int st;
        waitpid(pid, &st, 0);
    };

    Sample s;
    xcb_window_t first = XCB_NONE;
    xcb_window_t second = XCB_NONE;
    bool painted = false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(opt.timeoutMs);
    // A full run needs both the second window and the first frame, in either order: map, damage,
    // map ends at the second map, and map, map, damage ends at the damage.
    while (firstFrameOnly ? !painted : (second == XCB_NONE || !painted)) {
        bool gone = false;
        XcbPtr<xcb_generic_event_t> e = x.next(deadline, pid, gone);
        if (!e) {
            err = prog.label + (gone ? " ended before its main window showed"
                                     : " showed no window (or no frame) in time");
            err += "; its output:\n" + tail(logFd);
            // If the child is gone, next() has already reaped it.
            if (!gone)
                kill9();
            return std::nullopt;
        }
        // Taken before belongsTo() makes its round trip to the server, which would otherwise be
        // added to the measured time.
        const auto when = Clock::now();
        // steady_clock on Linux is one clock for all processes, so the child's tick count can be
        // subtracted from the parent's time.
        const auto since = when - Clock::time_point(Clock::duration(*stamp));
        // The top bit marks events sent by another client with SendEvent; the rest is the type.
        const uint8_t type = e->response_type & 0x7f;
        if (type == x.damageEvent && !painted) {
            // Drawing before our first map is not ours (the last program's
            // window leaving); wait for the next.
            if (first == XCB_NONE) {
                // The ignored event used up the one notification, so without rearming the real
                // first frame would go unreported.
                x.rearmDamage();
            } else {
                painted = true;
                s.firstFrameMs = Ms(since).count();
            }
            continue;
        }
        if (type != XCB_MAP_NOTIFY)
            continue;
        const auto *map = reinterpret_cast<const xcb_map_notify_event_t *>(e.get());
        // Accept maps reported through the root, and do not take a repeated map of the first
        // window for the main one.
        if (map->event != x.root || map->window == first || !x.belongsTo(map->window, pid))
            continue;
        if (first == XCB_NONE) {
            first = map->window;
            s.startupMs = Ms(since).count();
        } else {
            second = map->window;
            s.mainMs = Ms(since).count();
        }
    }
    if (firstFrameOnly) {
        int status = 0;
        kill(pid, SIGTERM);
        if (!reap(pid, std::chrono::seconds(2), status))
            kill9();
        return s;
    }
    // Asked for now because the window will be gone after Escape.
    x.size(second, s.mainWidth, s.mainHeight);

    // Gives the main window time to finish loading and drawing. VmHWM is a high-water mark, so the
    // later reading still includes any peak from start-up.
    std::this_thread::sleep_for(std::chrono::milliseconds(opt.settleMs));
    if (!readMemory(pid, s.hwmKiB, s.rssKiB)) {
        err = "cannot read /proc/" + std::to_string(pid) + "/status of " + prog.label;
        kill9();
        return std::nullopt;
    }

    // A clean end first; signals only if Escape did not end it.
    int status = 0;
    // Without an Escape key the && skips the three-second wait and goes straight to the signals.
    bool done = x.sendEscape(second) && reap(pid, std::chrono::seconds(3), status);
    // Decided before any signal is sent, so a program that had to be terminated does not count as
    // a clean exit.
    s.cleanExit = done && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!done) {
        kill(pid, SIGTERM);
        if (!reap(pid, std::chrono::seconds(2), status))
            kill9();
    }
    return s;
}

// Takes a copy because it sorts, and needs at least one value. {3, 1, 2} gives 2 and {1, 2, 3, 4}
// gives 2.5.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Median of the per-pair ratios with its 95% interval from the sign test: the
// k-th smallest and k-th largest ratio, k the largest with P(Bin(n, 1/2) < k)
// <= 2.5%. Free of any assumption about the shape of the noise.
struct Ratio
{
    double median = 0, low = 0, high = 0;
};

// Pairs by index, so entry i of both vectors must come from the same round. Program is divided by
// reference: above 1 means slower or larger than the reference.
Ratio pairedRatio(const std::vector<double> &program, const std::vector<double> &reference)
{
    std::vector<double> r;
    for (size_t i = 0; i < program.size() && i < reference.size(); ++i)
        r.push_back(program[i] / reference[i]);
    std::sort(r.begin(), r.end());
    const size_t n = r.size();
    Ratio out;
    if (n == 0)
        return out;
    out.median = median(r);
    // Cumulative binomial(n, 1/2) in logs, so n in the hundreds stays exact enough.
    size_t k = 0;
    double cdf = 0;
    for (size_t j = 0; j < n; ++j) {
        // Logarithm of C(n, j) / 2^n, as lgamma(n + 1) is ln n!.
        const double logP = std::lgamma(double(n) + 1) - std::lgamma(double(j) + 1)
                            - std::lgamma(double(n - j) + 1) - double(n) * std::log(2.0);
        cdf += std::exp(logP);
        if (cdf > 0.025)
            break;
        // For n = 100 the sum is about 0.018 after j = 39 and 0.028 after j = 40, so the loop
        // stops with k = 40.
        k = j + 1;
    }
    // With 5 pairs the first term is already 1/32, or 3.1%, so the full range is given instead.
    // Six pairs (1.6%) are the least that yield an interval.
    if (k == 0) { // too few pairs for a 95% interval
        out.low = r.front();
        out.high = r.back();
    } else {
        // For n = 100 and k = 40 these are r[39] and r[60], the 40th from either end.
        out.low = r[k - 1];
        out.high = r[n - k];
    }
    return out;
}

struct Summary
{
    double startupMedian, startupMin, firstFrameMedian, mainMedian, hwmMedian, rssMedian;
    int clean, count, width, height;
};

// Needs at least one sample, which main() ensures: parse() demands two rounds and only the first
// is dropped.
Summary summarize(const std::vector<Sample> &samples)
{
    std::vector<double> startup, frame, mainMs, hwm, rss;
    Summary r{};
    for (const Sample &s : samples) {
        startup.push_back(s.startupMs);
        frame.push_back(s.firstFrameMs);
        mainMs.push_back(s.mainMs);
        hwm.push_back(double(s.hwmKiB));
        rss.push_back(double(s.rssKiB));
        r.clean += s.cleanExit ? 1 : 0;
    }
    r.count = int(samples.size());
    r.startupMedian = median(startup);
    r.startupMin = *std::min_element(startup.begin(), startup.end());
    r.firstFrameMedian = median(frame);
    r.mainMedian = median(mainMs);
    r.hwmMedian = median(hwm);
    r.rssMedian = median(rss);
    // The size is that of the last round, not a median.
    r.width = samples.back().mainWidth;
    r.height = samples.back().mainHeight;
    return r;
}

// Keeps the round order, on which the pairing in pairedRatio() depends.
template<typename F>
std::vector<double> column(const std::vector<Sample> &samples, F f)
{
    std::vector<double> v;
    for (const Sample &s : samples)
        v.push_back(f(s));
    return v;
}

void usage(const char *argv0)
{
    std::printf(
        "usage: %s [options]\n"
        "  --runs N             rounds, first one discarded (default 101: 100 pairs)\n"
        "  --reference PATH     reference program (default: the bench's minimal window)\n"
        "  --label-reference PATH  reference for the first frame (default: the minimal window with a label)\n"
        "  --accessibility-bus  an accessibility bus runs (judged against its own start-up target)\n"
        "  --reference-arg ARG  argument for the reference (repeatable)\n"
        "  --program PATH       program under test (default: the omenwick build)\n"
        "  --program-arg ARG    argument for the program under test (repeatable)\n"
        "  --label NAME         column name for the program under test (default omenwick)\n"
        "  --settle-ms N        wait after the main window maps before reading memory (300)\n"
        "  --timeout-ms N       give up on a run after this long (15000)\n"
        "  --verbose            print every run\n",
        argv0);
}

bool parse(int argc, char **argv, Options &o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves i past the value, so the loop does not read it as an option. A missing value ends
        // the driver with code 2.
        auto value = [&]() -> const char * {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--runs")
            o.runs = std::atoi(value());
        else if (a == "--reference")
            o.reference.path = value();
        else if (a == "--label-reference")
            o.labelReference.path = value();
        else if (a == "--accessibility-bus")
            o.a11yBus = true;
        else if (a == "--reference-arg")
            o.reference.args.emplace_back(value());
        else if (a == "--program")
            o.program.path = value();
        else if (a == "--program-arg")
            o.program.args.emplace_back(value());
        else if (a == "--label")
            o.program.label = value();
        else if (a == "--settle-ms")
            o.settleMs = std::atoi(value());
        else if (a == "--timeout-ms")
            o.timeoutMs = std::atoi(value());
        else if (a == "--verbose")
            o.verbose = true;
        else if (a == "--help" || a == "-h") {
            usage(argv[0]);
            std::exit(0);
        } else {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            usage(argv[0]);
            return false;
        }
    }
    // Also catches text that is not a number, since atoi turns it into 0.
    if (o.runs < 2) {
        std::fprintf(stderr, "--runs must be at least 2 (the first is a warm-up)\n");
        return false;
    }
    // Checked up front, so that a missing program is reported before any round has run.
    for (const Program *p : {&o.reference, &o.labelReference, &o.program}) {
        if (p->path.empty() || access(p->path.c_str(), X_OK) != 0) {
            std::fprintf(stderr, "%s program not found: '%s' (build it or pass --%s)\n",
                         p->label.c_str(), p->path.c_str(),
                         p == &o.reference ? "reference" : p == &o.labelReference ? "label-reference" : "program");
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    Options opt;
    if (!parse(argc, argv, opt))
        return 2;

    // Both programs on the X backend, whatever the session around us uses.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // Changed in the driver's own environment, which execv passes on to every child.
    unsetenv("WAYLAND_DISPLAY");

    XDisplay x;
    std::string err;
    if (!x.open(err)) {
        std::fprintf(stderr, "%s\n", err.c_str());
        return 1;
    }

    std::printf("reference: %s\nlabel:     %s\nprogram:   %s\n", opt.reference.path.c_str(),
                opt.labelReference.path.c_str(), opt.program.path.c_str());
    std::printf("accessibility bus: %s\n", opt.a11yBus ? "running" : "none");
    std::printf("%d rounds, order reversed every round, first discarded as warm-up\n\n", opt.runs);
    std::fflush(stdout);

    // The machine's drift (other load, thermal) hits both of a pair alike
    // when they run back to back and neither always goes first.
    std::vector<Sample> ref, label, prog;
    for (int i = 0; i < opt.runs; ++i) {
        // Round 1 runs minimal, label, omenwick and round 2 the reverse. The label program stays
        // in the middle, next to both others.
        std::vector<const Program *> order{&opt.reference, &opt.labelReference, &opt.program};
        if (i % 2)
            std::reverse(order.begin(), order.end());
        for (const Program *p : order) {
            const bool frameOnly = p == &opt.labelReference;
            std::optional<Sample> s = runOnce(x, *p, opt, frameOnly, err);
            // The first run of a session starts its services (the
            // accessibility registry); one more try before giving up.
            if (!s && i == 0) {
                std::fprintf(stderr, "warm-up: %s\nwarm-up: once more\n", err.c_str());
                s = runOnce(x, *p, opt, frameOnly, err);
            }
            // One failed run ends the benchmark, because leaving out a single sample would shift
            // the pairs of all later rounds.
            if (!s) {
                std::fprintf(stderr, "round %d: %s\n", i + 1, err.c_str());
                return 1;
            }
            if (opt.verbose) {
                std::printf("round %3d %-10s start-up %7.2f ms  frame %7.2f ms  main %7.1f ms  %dx%d  VmHWM %6ld KiB%s%s\n",
                            i + 1, p->label.c_str(), s->startupMs, s->firstFrameMs, s->mainMs, s->mainWidth,
                            s->mainHeight, s->hwmKiB, s->cleanExit || frameOnly ? "" : "  (no clean exit)",
                            i == 0 ? "  (warm-up)" : "");
                std::fflush(stdout);
            }
            if (i > 0)
                (p == &opt.reference ? ref : p == &opt.program ? prog : label).push_back(*s);
        }
    }

    const Summary a = summarize(ref);
    const Summary l = summarize(label);
    const Summary b = summarize(prog);
    auto startup = [](const Sample &s) { return s.startupMs; };
    auto frame = [](const Sample &s) { return s.firstFrameMs; };
    auto hwm = [](const Sample &s) { return double(s.hwmKiB); };
    const Ratio startupRatio = pairedRatio(column(prog, startup), column(ref, startup));
    // The label program is the reference for the frame because it draws text, which the plain
    // minimal window is there to do without; the next ratio shows the distance to that one.
    const Ratio frameRatio = pairedRatio(column(prog, frame), column(label, frame));
    const Ratio frameMinimal = pairedRatio(column(prog, frame), column(ref, frame));
    const Ratio memoryRatio = pairedRatio(column(prog, hwm), column(ref, hwm));

    if (opt.verbose)
        std::printf("\n");
    std::printf("%-26s %10s %10s %10s   %s\n", "medians", opt.reference.label.c_str(),
                opt.labelReference.label.c_str(), opt.program.label.c_str(), "paired ratio [95% interval]");
    std::printf("%-26s %10.2f %10.2f %10.2f   %.3f [%.3f, %.3f] of %s\n", "start-up to map (ms)", a.startupMedian,
                l.startupMedian, b.startupMedian, startupRatio.median, startupRatio.low, startupRatio.high,
                opt.reference.label.c_str());
    std::printf("%-26s %10.2f %10.2f %10.2f\n", "start-up min (ms)", a.startupMin, l.startupMin, b.startupMin);
    std::printf("%-26s %10.2f %10.2f %10.2f   %.3f [%.3f, %.3f] of %s\n", "first painted frame (ms)",
                a.firstFrameMedian, l.firstFrameMedian, b.firstFrameMedian, frameRatio.median, frameRatio.low,
                frameRatio.high, opt.labelReference.label.c_str());
    // Continues the row above with the ratio to the minimal program, so the first four columns
    // stay blank.
    std::printf("%-26s %10s %10s %10s   %.3f [%.3f, %.3f] of %s\n", "", "", "", "", frameMinimal.median,
                frameMinimal.low, frameMinimal.high, opt.reference.label.c_str());
    std::printf("%-26s %10.1f %10s %10.1f\n", "main window (ms)", a.mainMedian, "-", b.mainMedian);
    std::printf("%-26s %10.0f %10s %10.0f   %.3f [%.3f, %.3f] of %s\n", "VmHWM (KiB)", a.hwmMedian, "-",
                b.hwmMedian, memoryRatio.median, memoryRatio.low, memoryRatio.high, opt.reference.label.c_str());
    std::printf("%-26s %10.0f %10s %10.0f\n", "VmRSS (KiB)", a.rssMedian, "-", b.rssMedian);
    std::printf("%-26s %10s %10s %10s\n", "main window size",
                (std::to_string(a.width) + "x" + std::to_string(a.height)).c_str(), "-",
                (std::to_string(b.width) + "x" + std::to_string(b.height)).c_str());
    std::printf("%-26s %7d/%-3d %10s %6d/%-3d\n", "clean exits (Esc, code 0)", a.clean, a.count, "-", b.clean,
                b.count);
    std::printf("\n");

    // Met or missed by the median as printed (three decimals); the interval
    // says whether the verdict could go the other way with more pairs.
    auto verdict = [](const char *what, const Ratio &r, double target) {
        // Rounding first keeps the verdict in line with the printed figure: against 1.03, a median
        // of 1.0304 shows as 1.030 and is met, while 1.0306 shows as 1.031 and is missed.
        const double shown = std::round(r.median * 1000) / 1000;
        const bool met = shown <= target;
        // No remark when the whole interval lies on the verdict's side: up to the target if met,
        // above it if missed.
        const char *sure = (met ? r.high <= target : r.low > target) ? "" : " (the interval reaches across the target)";
        std::printf("%s %.3f [%.3f, %.3f] (target <= %.2f)  %s%s\n", what, r.median, r.low, r.high, target,
                    met ? "met" : "MISSED", sure);
    };
    verdict(opt.a11yBus ? "start-up, accessibility bus running:" : "start-up, no accessibility bus:", startupRatio,
            opt.a11yBus ? startupTargetA11y : startupTarget);
    verdict("first painted frame against the label:", frameRatio, firstFrameTarget);
    verdict("peak RSS at the main window:", memoryRatio, memoryTarget);
    // A missed target still returns 0; the verdict is in the text alone. Code 1 stands for a
    // failed display or run, 2 for bad options.
    return 0;
}
