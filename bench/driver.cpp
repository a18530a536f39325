// Start-up and memory benchmark driver. Runs a minimal Qt Widgets program and
// omenwick alternately on the current X display and compares the time from
// exec to the first mapped window, and the peak resident memory once the
// second (main) window is up. Plain xcb, so the driver itself pulls in no Qt.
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
#define OMENWICK_BENCH_REFERENCE ""
#endif
#ifndef OMENWICK_BENCH_PROGRAM
#define OMENWICK_BENCH_PROGRAM ""
#endif

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

// Both targets are upper limits on program divided by reference: with a reference start-up of 100
// ms, the program may take 115.
constexpr double startupTarget = 1.15;
constexpr double memoryTarget = 1.25;
// Key events carry keycodes, not keysyms, so open() looks for the keycode that this keysym is
// mapped to on the current keyboard.
constexpr uint32_t escapeKeysym = 0xff1b;

// `args` leaves out the program's own name; runOnce puts `path` in front as argv[0].
struct Program
{
    std::string label;
    std::string path;
    std::vector<std::string> args;
};

struct Options
{
    Program reference{"minimal", OMENWICK_BENCH_REFERENCE, {}};
    Program program{"omenwick", OMENWICK_BENCH_PROGRAM, {}};
    int runs = 15;
    int settleMs = 300;
    int timeoutMs = 15000;
    bool verbose = false;
};

// Both times count from the stamp taken just before exec: startupMs to the first window mapped,
// mainMs to the second, so mainMs contains startupMs.
struct Sample
{
    double startupMs = 0;
    double mainMs = 0;
    long hwmKiB = 0;
    long rssKiB = 0;
    int mainWidth = 0;
    int mainHeight = 0;
    // True only when Escape alone ended the program and its exit code was 0; an end by signal
    // leaves it false.
    bool cleanExit = false;
};

// Replies, errors and events from xcb are allocated with malloc and belong to the caller, so they
// go back through free rather than delete.
struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
template<typename T>
using XcbPtr = std::unique_ptr<T, FreeDeleter>;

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
        conn = xcb_connect(nullptr, &screenNum);
        // xcb_connect returns a connection object even when it fails, so the error is asked for
        // separately; the destructor releases the object in either case.
        if (xcb_connection_has_error(conn)) {
            err = "cannot connect to the X display (is DISPLAY set?)";
            return false;
        }
        const xcb_setup_t *setup = xcb_get_setup(conn);
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
        // The iterator moves one screen at a time up to the number taken from DISPLAY; the test on
        // `rem` keeps it from running past the last one.
        for (int i = 0; i < screenNum && it.rem; ++i)
            xcb_screen_next(&it);
        root = it.data->root;

        // Without a window manager every top-level maps as a child of root.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        // The checked form waits for the server's answer, so a refusal shows up here instead of as
        // a timeout in the first run.
        XcbPtr<xcb_generic_error_t> e(xcb_request_check(
            conn, xcb_change_window_attributes_checked(conn, root, XCB_CW_EVENT_MASK, &mask)));
        if (e) {
            err = "cannot select SubstructureNotify on the root window";
            return false;
        }

        // 11 is the length of the name. If the request fails the atom stays NONE, and belongsTo()
        // then accepts every window.
        XcbPtr<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
            conn, xcb_intern_atom(conn, 0, 11, "_NET_WM_PID"), nullptr));
        netWmPid = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);

        const uint8_t minCode = setup->min_keycode;
        // Keycodes lie between 8 and 255, so there are at most 248 and the count fits in a byte.
        const uint8_t count = uint8_t(setup->max_keycode - minCode + 1);
        XcbPtr<xcb_get_keyboard_mapping_reply_t> map(xcb_get_keyboard_mapping_reply(
            conn, xcb_get_keyboard_mapping(conn, minCode, count), nullptr));
        if (map) {
            const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map.get());
            const int per = map->keysyms_per_keycode;
            // The table has one row of `per` keysyms for each keycode. With a lowest code of 8 and
            // 7 per row, keycode 9 is k = 1 and its row begins at index 7. The first match ends
            // both loops.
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

    // Throws away events still queued from the run before; a map event among them could otherwise
    // be taken for a window of the next program.
    void drain()
    {
        while (XcbPtr<xcb_generic_event_t> e{xcb_poll_for_event(conn)}) {
        }
    }

    // Next event before the deadline; nullptr on timeout or when `pid` ends.
    XcbPtr<xcb_generic_event_t> next(Clock::time_point deadline, pid_t pid, bool &childGone)
    {
        const int fd = xcb_get_file_descriptor(conn);
        for (;;) {
            // xcb may already have read events into its own queue, where poll() on the descriptor
            // would not see them, so the queue is asked before any waiting. Queued events are also
            // delivered before an ended child is reported.
            if (xcb_generic_event_t *e = xcb_poll_for_event(conn))
                return XcbPtr<xcb_generic_event_t>(e);
            if (xcb_connection_has_error(conn))
                return nullptr;
            int status = 0;
            // This reaps the child as well. Once childGone is set the pid is free for reuse, so
            // the caller must neither signal it nor wait for it.
            if (waitpid(pid, &status, WNOHANG) == pid) {
                childGone = true;
                return nullptr;
            }
            // Cut to whole milliseconds, so less than one left counts as expired.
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
        XcbPtr<xcb_get_property_reply_t> r(xcb_get_property_reply(
            conn, xcb_get_property(conn, 0, w, netWmPid, XCB_ATOM_CARDINAL, 0, 1), nullptr));
        if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) < 4)
            return true; // no claim either way; the display is ours alone
        // The pid from fork() is still right here, because exec keeps it.
        return *static_cast<const uint32_t *>(xcb_get_property_value(r.get())) == uint32_t(pid);
    }

    // If the window cannot be queried, both values stay as they were, which in a new Sample is 0
    // by 0.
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
        // False means that no key was sent, and runOnce goes straight on to signals.
        if (!escape)
            return false;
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
            // An X event on the wire is 32 bytes and xcb_send_event reads that many, so the event
            // is copied into a zeroed buffer of that size.
            char buf[32] = {};
            std::memcpy(buf, &ev, std::min(sizeof ev, sizeof buf));
            const uint32_t mask = type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE;
            xcb_send_event(conn, 0, w, mask, buf);
        }
        // xcb buffers its requests; without the flush the key could sit here while the caller
        // waits for the program to end.
        xcb_flush(conn);
        return true;
    }

    xcb_connection_t *conn = nullptr;
    xcb_window_t root = XCB_NONE;
    xcb_atom_t netWmPid = XCB_ATOM_NONE;
    // 0 means that no such key was found, which is unambiguous because real keycodes start at 8.
    xcb_keycode_t escape = 0;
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
    while (std::fgets(line, sizeof line, f)) {
        // strtol skips the blanks after the colon and stops at the unit, so a line with 51234 kB
        // yields 51234.
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            hwm = std::strtol(line + 6, nullptr, 10);
        else if (std::strncmp(line, "VmRSS:", 6) == 0)
            rss = std::strtol(line + 6, nullptr, 10);
    }
    std::fclose(f);
    // Both lines must have been found. A process that has ended but is not yet reaped still has a
    // status file, but without these lines, and so counts as a failure.
    return hwm > 0 && rss > 0;
}

// Waits up to `limit` for the child; true once it has been reaped.
bool reap(pid_t pid, std::chrono::milliseconds limit, int &status)
{
    // The child is checked at least once, even with a limit of 0, and then about every 5 ms.
    // ECHILD means there is nothing left to wait for and counts as reaped.
    const auto end = Clock::now() + limit;
    do {
        const pid_t r = waitpid(pid, &status, WNOHANG);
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
    // The child writes through a copy of this descriptor and shares its position, so reading has
    // to begin with a return to the start.
    lseek(fd, 0, SEEK_SET);
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        text.append(buf, size_t(n));
    // Keeps the last 2000 bytes, where the reason for a failure usually stands.
    if (text.size() > 2000)
        text = "..." + text.substr(text.size() - 2000);
    return text;
}

std::optional<Sample> runOnce(XDisplay &x, const Program &prog, const Options &opt, std::string &err)
{
    x.drain();

    // The child stamps the clock itself, as late as possible before exec.
    auto *stamp = static_cast<int64_t *>(
        mmap(nullptr, sizeof(int64_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    // A shared mapping is the same memory in both processes after the fork, so the parent can read
    // what the child writes; an ordinary variable would be copied.
    if (stamp == MAP_FAILED) {
        err = "mmap failed";
        return std::nullopt;
    }
    struct Unmap
    {
        int64_t *p;
        ~Unmap() { munmap(p, sizeof(int64_t)); }
    } unmapStamp{stamp};

    // An array and not a literal pointer, because mkstemp writes the chosen name into it.
    char logName[] = "/tmp/omenwick-bench-log-XXXXXX";
    const int logFd = mkstemp(logName);
    if (logFd < 0) {
        err = "cannot create a log file";
        return std::nullopt;
    }
    // Unlinked at once: the file lives on for as long as a descriptor is open and leaves nothing
    // behind, however the run ends.
    unlink(logName);
    struct Closer
    {
        int fd;
        ~Closer() { close(fd); }
    } closeLog{logFd};

    // Tells a failed exec from a good one. A successful exec closes the write end through
    // O_CLOEXEC and the parent reads end of file; a failed one sends its errno.
    int execPipe[2];
    if (pipe2(execPipe, O_CLOEXEC) != 0) {
        err = "pipe failed";
        return std::nullopt;
    }

    // Built before the fork, so the child has nothing to allocate between fork and exec. The
    // pointers refer to strings in `prog`, which outlives the call.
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
        // The copies made by dup2 do not inherit close-on-exec, so input, output and errors stay
        // open in the new program.
        dup2(devNull, 0);
        dup2(logFd, 1);
        dup2(logFd, 2);
        close(execPipe[0]);
        *stamp = Clock::now().time_since_epoch().count();
        execv(argv[0], argv.data());
        // Reached only if execv failed. errno is saved first because the write may change it.
        const int e = errno;
        (void)!write(execPipe[1], &e, sizeof e);
        // _exit skips the exit handlers and stdio buffers copied from the parent, which would
        // otherwise print pending output twice.
        _exit(127);
    }
    // The parent's own write end must be closed first, or the read below would never see the end
    // of the pipe.
    close(execPipe[1]);
    int execErr = 0;
    // Blocks until the child has got through exec or failed at it, so the stamp is certain to be
    // written from here on.
    const bool execFailed = read(execPipe[0], &execErr, sizeof execErr) == ssize_t(sizeof execErr);
    close(execPipe[0]);
    if (execFailed) {
        int st;
        waitpid(pid, &st, 0);
        err = "cannot run " + prog.path + ": " + std::strerror(execErr);
        return std::nullopt;
    }

    // Waits without a limit, since SIGKILL cannot be caught. It may be used only while the child
    // has not been reaped.
    auto kill9 = [&] {
        kill(pid, SIGKILL);
        int st;
        waitpid(pid, &st, 0);
    };

    Sample s;
    xcb_window_t first = XCB_NONE;
    xcb_window_t second = XCB_NONE;
    const auto deadline = Clock::now() + std::chrono::milliseconds(opt.timeoutMs);
    while (second == XCB_NONE) {
        bool gone = false;
        XcbPtr<xcb_generic_event_t> e = x.next(deadline, pid, gone);
        if (!e) {
            err = prog.label + (gone ? " ended before its main window showed"
                                     : " showed no window in time");
            err += "; its output:\n" + tail(logFd);
            // When the child ended by itself, next() has already reaped it, and the pid might
            // belong to another process by now.
            if (!gone)
                kill9();
            return std::nullopt;
        }
        // The top bit marks events sent by other clients; masking it off leaves the plain event
        // type.
        if ((e->response_type & 0x7f) != XCB_MAP_NOTIFY)
            continue;
        // Taken before belongsTo() is called, so its round trip to the server does not lengthen
        // the measured time.
        const auto when = Clock::now();
        const auto *map = reinterpret_cast<const xcb_map_notify_event_t *>(e.get());
        // Leaves out events not reported through the root window, windows of other processes and a
        // second mapping of the first window, so `second` is a different window.
        if (map->event != x.root || map->window == first || !x.belongsTo(map->window, pid))
            continue;
        // steady_clock runs on one system-wide base for processes on Linux, so the child's stamp
        // can be subtracted: a stamp of 5.000 s and a map at 5.180 s give 180 ms.
        const auto since = when - Clock::time_point(Clock::duration(*stamp));
        if (first == XCB_NONE) {
            first = map->window;
            s.startupMs = Ms(since).count();
        } else {
            second = map->window;
            s.mainMs = Ms(since).count();
        }
    }
    x.size(second, s.mainWidth, s.mainHeight);

    // The peak is read only after this pause, so memory taken up shortly after the window maps is
    // included.
    std::this_thread::sleep_for(std::chrono::milliseconds(opt.settleMs));
    if (!readMemory(pid, s.hwmKiB, s.rssKiB)) {
        err = "cannot read /proc/" + std::to_string(pid) + "/status of " + prog.label;
        kill9();
        return std::nullopt;
    }

    // A clean end first; signals only if Escape did not end it.
    int status = 0;
    // Without a key sent, reap() is skipped and `done` is false; `status` is then not looked at
    // for cleanExit.
    bool done = x.sendEscape(second) && reap(pid, std::chrono::seconds(3), status);
    s.cleanExit = done && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!done) {
        // Two seconds for SIGTERM, then SIGKILL. Either way the child is reaped before the next
        // run starts.
        kill(pid, SIGTERM);
        if (!reap(pid, std::chrono::seconds(2), status))
            kill9();
    }
    return s;
}

// Needs at least one value. parse() insists on two runs and main drops one, so each program has a
// sample.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Summary
{
    double startupMedian, startupMin, mainMedian, hwmMedian, rssMedian;
    int clean, count, width, height;
};

Summary summarize(const std::vector<Sample> &samples)
{
    std::vector<double> startup, mainMs, hwm, rss;
    Summary r{};
    for (const Sample &s : samples) {
        startup.push_back(s.startupMs);
        mainMs.push_back(s.mainMs);
        hwm.push_back(double(s.hwmKiB));
        rss.push_back(double(s.rssKiB));
        r.clean += s.cleanExit ? 1 : 0;
    }
    r.count = int(samples.size());
    r.startupMedian = median(startup);
    r.startupMin = *std::min_element(startup.begin(), startup.end());
    r.mainMedian = median(mainMs);
    r.hwmMedian = median(hwm);
    r.rssMedian = median(rss);
    // The window size is not averaged; the last run stands for all.
    r.width = samples.back().mainWidth;
    r.height = samples.back().mainHeight;
    return r;
}

void usage(const char *argv0)
{
    std::printf(
        "usage: %s [options]\n"
        "  --runs N             runs of each program, first one discarded (default 15)\n"
        "  --reference PATH     reference program (default: the bench's minimal window)\n"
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
        // Advances the loop's index past the value it returns, so an option's argument is never
        // parsed as an option itself.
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
    // The first run is not kept, so a single one would leave the summaries without samples.
    if (o.runs < 2) {
        std::fprintf(stderr, "--runs must be at least 2 (the first is a warm-up)\n");
        return false;
    }
    // Both paths are checked before anything is started, so a wrong one is reported at once and
    // not after the first program has run.
    for (const Program *p : {&o.reference, &o.program}) {
        if (p->path.empty() || access(p->path.c_str(), X_OK) != 0) {
            std::fprintf(stderr, "%s program not found: '%s' (build it or pass --%s)\n",
                         p->label.c_str(), p->path.c_str(), p == &o.reference ? "reference" : "program");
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
    // Set in the driver itself, because the programs inherit its environment through execv.
    unsetenv("WAYLAND_DISPLAY");

    XDisplay x;
    std::string err;
    if (!x.open(err)) {
        std::fprintf(stderr, "%s\n", err.c_str());
        return 1;
    }

    std::printf("reference: %s\nprogram:   %s\n", opt.reference.path.c_str(), opt.program.path.c_str());
    std::printf("%d runs each, alternating, first of each discarded as warm-up\n\n", opt.runs);
    std::fflush(stdout);

    std::vector<Sample> ref, prog;
    for (int i = 0; i < opt.runs; ++i) {
        // Taking turns lets a slow change in the machine's load fall on both programs rather than
        // on one.
        for (const Program *p : {&opt.reference, &opt.program}) {
            std::optional<Sample> s = runOnce(x, *p, opt, err);
            if (!s) {
                std::fprintf(stderr, "run %d: %s\n", i + 1, err.c_str());
                return 1;
            }
            if (opt.verbose) {
                std::printf("run %2d %-10s start-up %7.1f ms  main %7.1f ms  %dx%d  VmHWM %6ld KiB  VmRSS %6ld KiB%s%s\n",
                            i + 1, p->label.c_str(), s->startupMs, s->mainMs, s->mainWidth, s->mainHeight,
                            s->hwmKiB, s->rssKiB, s->cleanExit ? "" : "  (no clean exit)",
                            i == 0 ? "  (warm-up)" : "");
                std::fflush(stdout);
            }
            // The address tells which list a sample belongs to, as `p` points at one of the two
            // members of `opt`. Run 0 fills caches and is left out.
            if (i > 0)
                (p == &opt.reference ? ref : prog).push_back(*s);
        }
    }

    const Summary a = summarize(ref);
    const Summary b = summarize(prog);
    // Judged as printed, so "1.15" never reads as a miss of "<= 1.15".
    const double startupRatio = std::round(b.startupMedian / a.startupMedian * 100) / 100;
    // 1.2549 becomes 1.25 and meets the target, 1.2551 becomes 1.26 and misses it. The VmRSS and
    // minimum start-up ratios are printed without being judged.
    const double memoryRatio = std::round(b.hwmMedian / a.hwmMedian * 100) / 100;

    if (opt.verbose)
        std::printf("\n");
    std::printf("%-26s %12s %12s %8s\n", "", opt.reference.label.c_str(), opt.program.label.c_str(), "ratio");
    std::printf("%-26s %12.1f %12.1f %8.2f\n", "start-up median (ms)", a.startupMedian, b.startupMedian, startupRatio);
    std::printf("%-26s %12.1f %12.1f %8.2f\n", "start-up min (ms)", a.startupMin, b.startupMin, b.startupMin / a.startupMin);
    std::printf("%-26s %12.1f %12.1f\n", "main window median (ms)", a.mainMedian, b.mainMedian);
    std::printf("%-26s %12.0f %12.0f %8.2f\n", "VmHWM median (KiB)", a.hwmMedian, b.hwmMedian, memoryRatio);
    std::printf("%-26s %12.0f %12.0f %8.2f\n", "VmRSS median (KiB)", a.rssMedian, b.rssMedian, b.rssMedian / a.rssMedian);
    std::printf("%-26s %12s %12s\n", "main window size",
                (std::to_string(a.width) + "x" + std::to_string(a.height)).c_str(),
                (std::to_string(b.width) + "x" + std::to_string(b.height)).c_str());
    // The number after the slash leaves out the warm-up: 15 runs without a failed exit read 14/14.
    std::printf("%-26s %9d/%-2d %9d/%-2d\n", "clean exits (Esc, code 0)", a.clean, a.count, b.clean, b.count);
    std::printf("\n");
    std::printf("start-up ratio %.2f (target <= %.2f)%s\n", startupRatio, startupTarget,
                startupRatio <= startupTarget ? "" : "  MISSED");
    std::printf("memory ratio %.2f (target <= %.2f)%s\n", memoryRatio, memoryTarget,
                memoryRatio <= memoryTarget ? "" : "  MISSED");
    // A missed target is reported in the text only; code 1 means that the display or a run failed,
    // 2 that the arguments were bad.
    return 0;
}
