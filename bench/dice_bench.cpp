// Dice animation benchmark. Throws the dice in the real dice window on the
// current X display and times every tick of its timer: when it came, what
// its handler cost and what the repaint it caused cost, and the whole throw
// from the press to the finished reading. One set on an idle machine, one
// with every core kept busy.
#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/Pictures.h"
#include "readings/dice/Dice.h"
#include "shell/Globals.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;
using Us = std::chrono::duration<double, std::micro>;

// The schedule every figure is held against: tick i, counted from 0, is due tickMs * (i + 1) after
// the press, so the 29th is due at 2900 ms.
constexpr double tickMs = 100;
// A throw that records any other number of ticks is turned down by throwOnce. The printed labels
// "ticks 1-28" and "tick 29" are fixed text that relies on this count.
constexpr int ticksPerThrow = 29;
constexpr double medianToleranceMs = 2;
// Serves twice: add() counts each interval longer than tickMs by more than this, and verdicts()
// holds the worst interval to it. An interval of exactly 110 ms still passes both.
constexpr double latenessLimitMs = 10;
constexpr double costLimitUs = 1000;
// Three squares of 38 by 38 pixels, 4332 in all; the end of main compares the middle ticks'
// painted areas with it.
constexpr long diceArea = 3 * 38 * 38;

struct Options
{
    int runs = 10;
    int workers = 0; // 0: one per available core
    bool busy = true;
    int timeoutMs = 10000;
    bool verbose = false;
};

// The rectangles of a QRegion do not overlap, so their areas can simply be added. Two separate
// 38x38 squares give 2888, where the bounding rectangle would also count the gap between them.
long areaOf(const QRegion &r)
{
    long a = 0;
    for (const QRect &rect : r)
        a += long(rect.width()) * rect.height();
    return a;
}

// What one tick did, or the press before the first tick.
struct Tick
{
    // Both the arrival of the tick and the start of its handler. It stays at the clock's epoch in
    // Throw::pressed, whose starting time is Throw::press.
    Clock::time_point at;
    double handlerUs = 0;
    double paintUs = 0;   // paint events of the window's widgets
    double repaintUs = 0; // the passes that ran them, flush to the X server included
    double beforeUs = 0;  // of the passes: before the first paint event
    double afterUs = 0;   // of the passes: after the last paint event
    double cpuUs = 0;     // of handler and repaint: on this thread's CPU clock
    // Counts a pixel again each time it is painted, while `covered` unites the regions. The same
    // 38x38 square painted twice gives 2888 here but 1444 in `covered`.
    long paintedArea = 0; // sum of the paint events' rects
    QRegion covered;      // in window coordinates
    std::map<std::string, std::pair<long, long>> widgets; // rect and region areas painted

    // Paints inside the handler are part of its time already.
    double costUs() const { return handlerUs + repaintUs; }
};

// What notify() copies out of a paint event before delivering it, so that painted() needs neither
// the event nor the widget afterwards.
struct PaintSeen
{
    std::string name;
    // Area of the event's bounding rectangle; regionArea is the area of the exact region, which is
    // smaller when the region has holes or separate parts.
    long area = 0;
    QRegion region;
    long regionArea = 0;
};

// Everything recorded about one throw, fed from the timer handler and from
// the application's notify().
class Throw
{
public:
    explicit Throw(TDiceForm *form) : form(form) {}

    // Not owned. On success throwOnce destroys the window before it hands the record back, so
    // nothing that evaluates a finished throw may follow this pointer.
    TDiceForm *const form;
    // Origin of all the throw's times: the first interval, the drift and the time to finish are
    // counted from here.
    Clock::time_point press;
    // Empty until the sentence has been drawn after the last tick. add() and printThrow()
    // dereference it unchecked and depend on throwOnce returning just those throws that have it
    // set.
    std::optional<Clock::time_point> finished;
    // Collects the paints and CPU time that come after the press but before the first tick, so
    // they are not charged to tick 1.
    Tick pressed;
    std::vector<Tick> ticks;
    // The loop throwOnce waits in, or null when there is none to stop; passEnded() quits it once
    // the throw is finished.
    QEventLoop *loop = nullptr;

    // Appends the new tick first, so that paints made inside the handler already land on it
    // through current(). The clock is read after the push, which keeps a growing vector out of the
    // handler's time.
    void tickStarted()
    {
        ticks.push_back(Tick{});
        ticks.back().at = Clock::now();
        m_passTicked = true;
    }

    // `last` tells whether the timer was found disabled after the handler. Once set, m_lastDone
    // stays set for the rest of the throw, because the sentence may be painted in a later pass.
    void tickEnded(bool last)
    {
        ticks.back().handlerUs = Us(Clock::now() - ticks.back().at).count();
        m_lastDone = m_lastDone || last;
    }

    // A pass is one outermost notify() call with everything nested in it. The per-pass state
    // starts afresh here, and the CPU clock is read last so that this setup is not counted.
    void passStarted()
    {
        m_passPaints = 0;
        m_passTicked = false;
        m_passCpu = threadCpuUs();
    }

    // Called when the delivery of a paint event has returned. Times and areas go to the current
    // tick; the first start and the latest end are kept for passEnded() to split the pass with.
    void painted(const PaintSeen &p, Clock::time_point start, Clock::time_point end)
    {
        Tick &t = current();
        // For a pass from 0 to 500 us with paints at 200-230 and 240-300, m_firstPaint is 200 and
        // m_lastPaint 300: before 200, paints 90, after 200. The 10 us between the paints appear
        // only in repaintUs.
        if (m_passPaints == 0)
            m_firstPaint = start;
        m_lastPaint = end;
        t.paintUs += Us(end - start).count();
        t.paintedArea += p.area;
        t.covered += p.region;
        auto &w = t.widgets[p.name];
        w.first += p.area;
        w.second += p.regionArea;
        ++m_passPaints;
        // Earlier paints of this widget do not end the throw, nor does one made inside the last
        // handler, since m_lastDone is set only after that handler returns.
        if (m_lastDone && p.name == "Fortune")
            m_fortunePainted = true;
    }

    // A pass with neither tick nor paint is ignored. One with a tick adds just CPU time, as its
    // wall time is in handlerUs already; one with paints alone is a repaint and adds both.
    void passEnded(Clock::time_point start, Clock::time_point end)
    {
        if (m_passTicked || m_passPaints > 0) {
            Tick &t = current();
            t.cpuUs += threadCpuUs() - m_passCpu;
            // Without a tick the pass must have painted to get here, so m_firstPaint and
            // m_lastPaint belong to this pass and not to an earlier one.
            if (!m_passTicked) {
                t.repaintUs += Us(end - start).count();
                t.beforeUs += Us(m_firstPaint - start).count();
                t.afterUs += Us(end - m_lastPaint).count();
            }
        }
        // Finished: the last handler has returned and the window has drawn
        // the sentence, in a pass that has now ended.
        if (m_fortunePainted && !finished) {
            // Taken from the end of the whole pass rather than of the paint event, so the work
            // that follows the painting is included. Later passes leave it alone.
            finished = end;
            if (loop)
                loop->quit();
        }
    }

private:
    // Paints between two ticks belong to the earlier one.
    Tick &current() { return ticks.empty() ? pressed : ticks.back(); }

    // Counts the calling thread alone: neither the spinning threads nor time spent waiting for the
    // X server is in it. Both readings of a pass must therefore come from the same thread.
    static double threadCpuUs()
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
    }

    int m_passPaints = 0;
    bool m_passTicked = false;
    double m_passCpu = 0;
    Clock::time_point m_firstPaint, m_lastPaint;
    // This and m_fortunePainted last for the whole throw and are deliberately absent from
    // passStarted(), unlike the fields above.
    bool m_lastDone = false;
    bool m_fortunePainted = false;
};

// notify() sees the start and the end of every event, where an event filter
// sees only the start.
class BenchApplication : public QApplication
{
public:
    using QApplication::QApplication;

    // Starts recording into `t`, or stops it with null. The record is not owned, so it has to be
    // taken out before it is destroyed.
    void record(Throw *t) { m_throw = t; }

    bool notify(QObject *receiver, QEvent *event) override
    {
        // One copy for the whole delivery: if record() is called while the event is being handled,
        // passStarted() and passEnded() still go to the same throw.
        Throw *t = m_throw;
        if (!t)
            return QApplication::notify(receiver, event);
        // Read before delivery: the receiver may be gone afterwards.
        std::optional<PaintSeen> paint;
        // The event type and isWidgetType() are what make the two static_casts below valid. Paints
        // in other top-level windows are left out by the comparison with the form.
        if (event->type() == QEvent::Paint && receiver->isWidgetType()) {
            auto *w = static_cast<QWidget *>(receiver);
            if (w->window() == t->form) {
                const auto *pe = static_cast<const QPaintEvent *>(event);
                // The region comes in the widget's own coordinates and is moved into the window's,
                // so that regions of different widgets can be united. A 38x38 region at 0,0 of a
                // widget placed at 100,50 becomes one at 100,50.
                paint = PaintSeen{w->objectName().toStdString(), long(pe->rect().width()) * pe->rect().height(),
                                  pe->region().translated(w->mapTo(t->form, QPoint())), areaOf(pe->region())};
                // Unnamed widgets go by their class, so several of one class share a single entry
                // in Tick::widgets.
                if (paint->name.empty())
                    paint->name = w->metaObject()->className();
            }
        }
        // notify() is re-entered when handling one event sends another, as a repaint does with its
        // paint events. Only the call at depth 0 opens and closes a pass; otherwise each nested
        // event would reset the counters.
        const bool outer = m_depth == 0;
        if (outer)
            t->passStarted();
        ++m_depth;
        const auto start = Clock::now();
        const bool result = QApplication::notify(receiver, event);
        const auto end = Clock::now();
        --m_depth;
        // Must come before passEnded(), which decides by the number of paints whether the pass
        // counts and needs the time of the last one.
        if (paint)
            t->painted(*paint, start, end);
        if (outer)
            t->passEnded(start, end);
        return result;
    }

private:
    Throw *m_throw = nullptr;
    int m_depth = 0;
};

// Waits in a local event loop, so timers, paints and X events go on being handled; a plain sleep
// would hold them all up.
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Tests the condition about every 5 ms while events keep running. It is tested before the
// deadline, so a condition that already holds succeeds whatever `ms` is.
bool waitFor(const std::function<bool()> &done, int ms)
{
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (Clock::now() > end)
            return false;
        runFor(5);
    }
    return true;
}

// One throw in a fresh window, opened as the program opens a reading (its
// reference set before it shows), though not modal.
std::unique_ptr<Throw> throwOnce(BenchApplication &app, const Options &opt, std::string &err)
{
    std::unique_ptr<TDiceForm> form;
    // Cleans up on every way out, including the early returns. The window goes first and the
    // global pointer after it, so DiceForm is still set while the window is being destroyed.
    struct Finally
    {
        std::unique_ptr<TDiceForm> &form;
        ~Finally()
        {
            form.reset();
            DiceForm = nullptr;
        }
    } finally{form};
    form = CreateForm<TDiceForm>();
    DiceForm = form.get();
    form->Show();
    TDiceForm *f = form.get();
    // Qt paints a window once it is exposed; a throw started earlier would have no repaints to
    // time.
    if (!waitFor([f] { return f->windowHandle() && f->windowHandle()->isExposed(); }, 5000)) {
        err = "the dice window was never exposed";
        return nullptr;
    }
    // The first paint and whatever the server sends after mapping, out of the way.
    runFor(200);

    auto t = std::make_unique<Throw>(f);
    Throw *rec = t.get();
    // Puts the recorder around the form's own handler. Whether the timer is still enabled is read
    // after the handler has run, which is how the tick that stops the timer is recognised as the
    // last.
    f->Timer1->OnTimer = [f, rec](QObject *sender) {
        rec->tickStarted();
        f->Timer1Timer(sender);
        rec->tickEnded(!f->Timer1->Enabled());
    };
    QEventLoop loop;
    rec->loop = &loop;
    // Running out of time just quits the loop. The check on `finished` and the tick count below
    // tells that apart from a completed throw.
    QTimer::singleShot(opt.timeoutMs, &loop, &QEventLoop::quit);
    // Recording is on before the press, so whatever the click sets off is caught, and it goes to
    // `pressed` until the first tick.
    app.record(rec);
    rec->press = Clock::now();
    f->DiceClick->click();
    // Had the throw finished during the click, its quit() would have reached a loop not yet
    // running, and exec() would then sit there until the timeout.
    if (!rec->finished)
        loop.exec();
    // Recording ends before the window is closed, so the events of closing it are charged to no
    // tick.
    app.record(nullptr);
    rec->loop = nullptr;

    if (!rec->finished || int(rec->ticks.size()) != ticksPerThrow) {
        err = "the throw did not finish: " + std::to_string(rec->ticks.size()) + " ticks in "
            + std::to_string(opt.timeoutMs) + " ms";
        return nullptr;
    }
    // Out through Exit, as a user leaves.
    f->CancelBtnClick(nullptr);
    form.reset();
    DiceForm = nullptr;
    // Gives the events left over from closing the window time to run before the next throw opens
    // another.
    runFor(50);
    return t;
}

// Spinning threads at normal priority, one per core, for the busy set.
class Spinners
{
public:
    explicit Spinners(int count)
    {
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this] {
                // The atomic read in each turn lets the thread see the request to stop. Relaxed
                // order is enough, because no other data is handed over with the flag.
                while (!m_stop.load(std::memory_order_relaxed)) {
                }
            });
    }
    // The flag has to be set before the joins, or the first join would wait forever on a thread
    // that is still spinning.
    ~Spinners()
    {
        m_stop = true;
        for (std::thread &t : m_threads)
            t.join();
    }
    // The threads hold the address of this object, so a copy could not take them over.
    Spinners(const Spinners &) = delete;
    Spinners &operator=(const Spinners &) = delete;

private:
    // Declared before the threads, so it is initialised by the time the first of them reads it.
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

// Counts the cores this process may run on: on an 8-core machine restricted to 2 it gives 2. The
// fallback can report 0 when the number is unknown, hence the floor of 1.
int availableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1, int(std::thread::hardware_concurrency()));
}

// Sums the CPU time of all threads of the process, the spinners included, which runSet needs for
// the share of the cores in use.
double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Takes a copy because it sorts. An even count averages the middle two: 3, 1, 2, 10 sorts to 1, 2,
// 3, 10 and gives 2.5.
double median(std::vector<double> v)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// NAN for an empty series shows in the table as such, and since comparisons with it are false, a
// verdict based on it comes out as MISSED.
double maxOf(const std::vector<double> &v) { return v.empty() ? NAN : *std::max_element(v.begin(), v.end()); }
double minOf(const std::vector<double> &v) { return v.empty() ? NAN : *std::min_element(v.begin(), v.end()); }

// The samples of all throws of a set, pooled. Ten throws give 290 intervals, 280 values in each
// series of ticks 1-28, 10 for the final tick and 270 for the middle ones.
struct SetResult
{
    std::string label;
    int throws = 0;
    int workers = 0;
    double coreShare = 0; // how busy the spinners kept the cores
    // These three are in milliseconds; the tick costs below and the round trips are in
    // microseconds.
    std::vector<double> interval, drift, finished;
    std::vector<double> cost, handler, paint, repaint, before, after, cpu; // ticks 1-28
    std::vector<double> lastCost, lastHandler, lastRepaint, lastPaint; // tick 29
    std::vector<double> middleArea, middleCovered;               // ticks 2-28
    std::vector<double> roundTrip;
    std::map<std::string, std::pair<std::vector<double>, std::vector<double>>> middleWidgets;
    int late = 0;
};

// Spreads one throw over the series. The throw must be finished, since its end time is
// dereferenced at the bottom.
void add(SetResult &r, const Throw &t)
{
    ++r.throws;
    // The first interval runs from the press to the first tick; after that each runs from tick to
    // tick.
    auto prev = t.press;
    for (size_t i = 0; i < t.ticks.size(); ++i) {
        const Tick &k = t.ticks[i];
        const double interval = Ms(k.at - prev).count();
        prev = k.at;
        r.interval.push_back(interval);
        r.late += interval - tickMs > latenessLimitMs ? 1 : 0;
        // Measured against the fixed schedule, so lateness adds up here while an interval forgets
        // it. The third tick at 305 ms after the press has a drift of 5 ms, whatever its own
        // interval was.
        r.drift.push_back(Ms(k.at - t.press).count() - tickMs * double(i + 1));
        const bool last = i + 1 == t.ticks.size();
        (last ? r.lastCost : r.cost).push_back(k.costUs());
        (last ? r.lastHandler : r.handler).push_back(k.handlerUs);
        (last ? r.lastRepaint : r.repaint).push_back(k.repaintUs);
        if (last)
            r.lastPaint.push_back(k.paintUs);
        if (!last) {
            r.paint.push_back(k.paintUs);
            r.before.push_back(k.beforeUs);
            r.after.push_back(k.afterUs);
            r.cpu.push_back(k.cpuUs);
        }
        // Indices 1 to 27, printed as ticks 2-28. A widget has an entry only in ticks that painted
        // it, so the lengths of its series also tell how many ticks did.
        if (i > 0 && !last) {
            r.middleArea.push_back(double(k.paintedArea));
            r.middleCovered.push_back(double(areaOf(k.covered)));
            for (const auto &[name, area] : k.widgets) {
                r.middleWidgets[name].first.push_back(double(area.first));
                r.middleWidgets[name].second.push_back(double(area.second));
            }
        }
    }
    r.finished.push_back(Ms(*t.finished - t.press).count());
}

void printThrow(const char *label, int n, const Throw &t)
{
    std::vector<double> iv, cost;
    auto prev = t.press;
    for (const Tick &k : t.ticks) {
        iv.push_back(Ms(k.at - prev).count());
        prev = k.at;
        cost.push_back(k.costUs());
    }
    // The search stops before the final tick, which is printed separately. The index counts from
    // 0, so the output adds 1.
    const auto slowest = size_t(std::max_element(cost.begin(), cost.end() - 1) - cost.begin());
    const Tick &s = t.ticks[slowest];
    std::printf("%s %2d: interval median %6.2f max %6.2f ms  finished %7.1f ms  tick cost median %4.0f us,"
                " slowest #%zu %4.0f us (handler %3.0f, before paints %4.0f, paints %3.0f, after %4.0f; CPU %4.0f),"
                " final %4.0f us\n",
                label, n, median(iv), maxOf(iv), Ms(*t.finished - t.press).count(), median(cost), slowest + 1,
                s.costUs(), s.handlerUs, s.beforeUs, s.paintUs, s.afterUs, s.cpuUs, t.ticks.back().costUs());
    std::fflush(stdout);
}

// Runs one set and gives nothing back if a throw fails, with the set and the throw's number put
// before the reason. The spinners live in a local, so they are stopped and joined on every return.
std::optional<SetResult> runSet(BenchApplication &app, const Options &opt, const std::string &label, int workers,
                                std::string &err)
{
    SetResult r;
    r.label = label;
    r.workers = workers;
    std::unique_ptr<Spinners> spin;
    if (workers > 0) {
        spin = std::make_unique<Spinners>(workers);
        runFor(200); // let the scheduler spread them out
    }
    // Both clocks start after the spinners have settled in, so their start-up does not lower the
    // share worked out at the end.
    const double cpu0 = processCpuSeconds();
    const auto wall0 = Clock::now();
    for (int i = 0; i < opt.runs; ++i) {
        std::unique_ptr<Throw> t = throwOnce(app, opt, err);
        if (!t) {
            err = label + " throw " + std::to_string(i + 1) + ": " + err;
            return std::nullopt;
        }
        if (opt.verbose)
            printThrow(label.c_str(), i + 1, *t);
        add(r, *t);
        // What a tick waits for when Qt syncs with the server: on xcb the
        // pointer position is a round trip.
        for (int k = 0; k < 20; ++k) {
            const auto start = Clock::now();
            (void)QCursor::pos();
            r.roundTrip.push_back(Us(Clock::now() - start).count());
        }
    }
    if (workers > 0) {
        const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
        // CPU seconds used over CPU seconds on offer: 76 s of CPU in 10 s on 8 cores is 0.95. The
        // GUI thread's own work is part of it.
        r.coreShare = (processCpuSeconds() - cpu0) / (wall * availableCores());
    }
    return r;
}

// Microseconds per call, the median of a few rounds.
double timeEach(int calls, const std::function<void()> &what)
{
    std::vector<double> rounds;
    // Each round yields the average over `calls` calls, and the median of seven rounds keeps a
    // round disturbed by other work from shifting the result.
    for (int round = 0; round < 7; ++round) {
        const auto start = Clock::now();
        for (int i = 0; i < calls; ++i)
            what();
        rounds.push_back(Us(Clock::now() - start).count() / calls);
    }
    return median(rounds);
}

// What TImage's paint does with a face, taken apart: the conversion to a
// pixmap (once per picture, while TImage keeps them) and the drawing.
void printFaceCosts(const QImage::Format target)
{
    std::vector<QImage> faces;
    for (int n = 1; n <= 6; ++n)
        faces.push_back(Picture(QStringLiteral("DICE") + QString::number(n)));
    if (std::any_of(faces.begin(), faces.end(), [](const QImage &i) { return i.isNull(); })) {
        std::printf("die faces: not all of DICE1-DICE6 resolve\n");
        return;
    }
    // Shared by the two lambdas that go through the faces. The 3000 calls of a round take each of
    // the six faces 500 times.
    size_t n = 0;
    volatile qint64 sink = 0; // keeps the conversions from being optimised away
    const double convert = timeEach(3000, [&] {
        const QPixmap p = QPixmap::fromImage(faces[n++ % faces.size()]);
        sink = p.cacheKey();
    });
    // Converted outside the timed part, so that the next figure holds the drawing and no
    // conversion.
    const QPixmap ready = QPixmap::fromImage(faces[0]);
    QImage surface(faces[0].size(), target);
    // Opening and closing the painter is inside the timed part here and in the next measurement,
    // so both figures carry it and can be compared.
    const double draw = timeEach(3000, [&] {
        QPainter p(&surface);
        p.drawPixmap(0, 0, ready);
    });
    const double drawImage = timeEach(3000, [&] {
        QPainter p(&surface);
        p.drawImage(0, 0, faces[n++ % faces.size()]);
    });
    std::printf("die face %dx%d, format %d; into format %d: QPixmap::fromImage %.1f us, "
                "drawPixmap of a ready pixmap %.1f us, drawImage of the face %.1f us\n",
                faces[0].width(), faces[0].height(), int(faces[0].format()), int(target), convert, draw, drawImage);
}

// `format` goes to printf as it stands and must take exactly one double. Each set fills one
// column, in the order of `sets`.
void printRow(const char *name, const std::vector<SetResult> &sets, const std::function<double(const SetResult &)> &f,
              const char *format)
{
    std::printf("%-34s", name);
    for (const SetResult &s : sets)
        std::printf(format, f(s));
    std::printf("\n");
}

// Values are rounded as printed before they are judged, so text and verdict agree: a median of
// 102.004 prints as 102.00 and is met, 102.006 prints as 102.01 and is missed.
void verdicts(const SetResult &s)
{
    const double med = std::round(median(s.interval) * 100) / 100;
    std::printf("%s: tick interval median %.2f ms (target %.0f +- %.0f)  %s\n", s.label.c_str(), med, tickMs,
                medianToleranceMs, std::fabs(med - tickMs) <= medianToleranceMs ? "met" : "MISSED");
    const double late = std::round((maxOf(s.interval) - tickMs) * 100) / 100;
    std::printf("%s: worst tick %.2f ms late, %d of %zu over %.0f ms (target <= %.0f)  %s\n", s.label.c_str(), late,
                s.late, s.interval.size(), latenessLimitMs, latenessLimitMs,
                late <= latenessLimitMs ? "met" : "MISSED");
    // The tick's own work is what it costs the program's thread; the wall
    // clock adds the waits on the X server, shown beside it.
    const double cpu = std::round(maxOf(s.cpu));
    // Judged on ticks 1-28 alone; the final tick is shown but not held to the limit. The limit is
    // strict: 999.4 rounds to 999 and is met, 999.6 rounds to 1000 and is missed.
    std::printf("%s: tick's own work max %.0f us on the CPU (wall clock: ticks 1-28 max %.0f, final tick max %.0f) "
                "(target < %.0f)  %s\n",
                s.label.c_str(), cpu, std::round(maxOf(s.cost)), std::round(maxOf(s.lastCost)), costLimitUs,
                cpu < costLimitUs ? "met" : "MISSED");
}

void usage(const char *argv0)
{
    std::printf("usage: %s [options]\n"
                "  --runs N        throws per set, each in a fresh window (default 10)\n"
                "  --workers N     spinning threads for the busy set (default: one per core)\n"
                "  --idle-only     skip the busy set\n"
                "  --timeout-ms N  give up on a throw after this long (10000)\n"
                "  --verbose       print every throw\n",
                argv0);
}

bool parse(int argc, char **argv, Options &o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument and moves `i` on, so the loop does not read the value as an
        // option. With no argument left the program ends with code 2.
        auto value = [&]() -> const char * {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--runs")
            o.runs = std::atoi(value());
        else if (a == "--workers")
            o.workers = std::atoi(value());
        else if (a == "--idle-only")
            o.busy = false;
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
    // atoi turns text that is no number into 0, so such a value for --runs is caught here. 0
    // workers is allowed, as it asks for the default.
    if (o.runs < 1 || o.workers < 0) {
        std::fprintf(stderr, "--runs must be at least 1, --workers not negative\n");
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    Options opt;
    if (!parse(argc, argv, opt))
        return 2;
    // Settled before the sets are built, because a set with 0 workers counts as the idle one.
    if (opt.workers == 0)
        opt.workers = availableCores();

    // The real window system, whatever the session around us uses.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // The environment has to be in place before the application object is made, since Qt chooses
    // its platform plugin while constructing it.
    unsetenv("WAYLAND_DISPLAY");
    // As the program starts.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
    BenchApplication app(argc, argv);
    InitApplication();
    // An error box would wait for a click that never comes.
    Application->SetErrorBoxHook([](const QString &caption, const QString &text) {
        std::fprintf(stderr, "error box: %s: %s\n", qPrintable(caption), qPrintable(text));
    });

    std::printf("platform %s, %d cores; %d throws per set, each in a fresh window, after one warm-up throw\n",
                qPrintable(QGuiApplication::platformName()), availableCores(), opt.runs);
    std::fflush(stdout);

    std::string err;
    // The warm-up throw's figures are dropped, so costs met only the first time a window opens
    // stay out of both sets. It also shows early whether a throw can finish at all.
    if (!throwOnce(app, opt, err)) {
        std::fprintf(stderr, "warm-up: %s\n", err.c_str());
        return 1;
    }
    std::vector<SetResult> sets;
    // -1 marks a busy set that was turned off. Idle comes first, and no spinners are left over
    // from one set to the next.
    for (int workers : {0, opt.busy ? opt.workers : -1}) {
        if (workers < 0)
            continue;
        std::optional<SetResult> r = runSet(app, opt, workers ? "busy" : "idle", workers, err);
        if (!r) {
            std::fprintf(stderr, "%s\n", err.c_str());
            return 1;
        }
        sets.push_back(std::move(*r));
    }

    if (opt.verbose)
        std::printf("\n");
    std::printf("%-34s", "");
    for (const SetResult &s : sets)
        std::printf("%12s", s.label.c_str());
    std::printf("\n");
    printRow("spinning threads (cores busy)", sets, [](const SetResult &s) { return double(s.workers); }, "%12.0f");
    if (sets.size() > 1)
        printRow("  share of all cores used (%)", sets, [](const SetResult &s) { return s.coreShare * 100; },
                 "%12.0f");
    printRow("tick interval median (ms)", sets, [](const SetResult &s) { return median(s.interval); }, "%12.2f");
    printRow("tick interval min (ms)", sets, [](const SetResult &s) { return minOf(s.interval); }, "%12.2f");
    printRow("tick interval max (ms)", sets, [](const SetResult &s) { return maxOf(s.interval); }, "%12.2f");
    // Derived from the longest interval, so 104.5 ms reads as 4.5; it would be negative if all
    // intervals were shorter than 100 ms.
    printRow("worst lateness (ms)", sets, [](const SetResult &s) { return maxOf(s.interval) - tickMs; }, "%12.2f");
    printRow("worst drift from schedule (ms)", sets, [](const SetResult &s) { return maxOf(s.drift); }, "%12.2f");
    printRow("press to finished median (ms)", sets, [](const SetResult &s) { return median(s.finished); }, "%12.1f");
    printRow("press to finished max (ms)", sets, [](const SetResult &s) { return maxOf(s.finished); }, "%12.1f");
    printRow("tick cost median (us), ticks 1-28", sets, [](const SetResult &s) { return median(s.cost); }, "%12.0f");
    printRow("tick cost max (us), ticks 1-28", sets, [](const SetResult &s) { return maxOf(s.cost); }, "%12.0f");
    printRow("  handler median (us)", sets, [](const SetResult &s) { return median(s.handler); }, "%12.0f");
    printRow("  handler max (us)", sets, [](const SetResult &s) { return maxOf(s.handler); }, "%12.0f");
    printRow("  repaint median (us)", sets, [](const SetResult &s) { return median(s.repaint); }, "%12.0f");
    printRow("  repaint max (us)", sets, [](const SetResult &s) { return maxOf(s.repaint); }, "%12.0f");
    printRow("    of it paint events median (us)", sets, [](const SetResult &s) { return median(s.paint); }, "%12.0f");
    printRow("    of it paint events max (us)", sets, [](const SetResult &s) { return maxOf(s.paint); }, "%12.0f");
    printRow("    before the paints median (us)", sets, [](const SetResult &s) { return median(s.before); }, "%12.0f");
    printRow("    before the paints max (us)", sets, [](const SetResult &s) { return maxOf(s.before); }, "%12.0f");
    printRow("    after the paints median (us)", sets, [](const SetResult &s) { return median(s.after); }, "%12.0f");
    printRow("    after the paints max (us)", sets, [](const SetResult &s) { return maxOf(s.after); }, "%12.0f");
    printRow("  CPU time median (us)", sets, [](const SetResult &s) { return median(s.cpu); }, "%12.0f");
    printRow("  CPU time max (us)", sets, [](const SetResult &s) { return maxOf(s.cpu); }, "%12.0f");
    printRow("final tick cost median (us)", sets, [](const SetResult &s) { return median(s.lastCost); }, "%12.0f");
    printRow("final tick cost max (us)", sets, [](const SetResult &s) { return maxOf(s.lastCost); }, "%12.0f");
    printRow("  handler median (us)", sets, [](const SetResult &s) { return median(s.lastHandler); }, "%12.0f");
    printRow("  repaint median (us)", sets, [](const SetResult &s) { return median(s.lastRepaint); }, "%12.0f");
    printRow("    of it paint events median (us)", sets, [](const SetResult &s) { return median(s.lastPaint); },
             "%12.0f");
    printRow("X server round trip median (us)", sets, [](const SetResult &s) { return median(s.roundTrip); },
             "%12.0f");
    printRow("X server round trip max (us)", sets, [](const SetResult &s) { return maxOf(s.roundTrip); }, "%12.0f");
    printRow("painted px per tick 2-28, median", sets, [](const SetResult &s) { return median(s.middleArea); }, "%12.0f");
    printRow("painted px per tick 2-28, max", sets, [](const SetResult &s) { return maxOf(s.middleArea); }, "%12.0f");
    printRow("window px repainted per tick, max", sets, [](const SetResult &s) { return maxOf(s.middleCovered); },
             "%12.0f");
    for (const SetResult &s : sets) {
        // A die that turns up the same face again is not repainted.
        std::printf("%s: painted in %zu ticks 2-28, median px of event rect/region (in how many ticks):\n ",
                    s.label.c_str(), s.middleArea.size());
        for (const auto &[name, areas] : s.middleWidgets)
            std::printf(" %s %.0f/%.0f (%zu)", name.c_str(), median(areas.first), median(areas.second),
                        areas.first.size());
        std::printf("\n");
    }
    std::printf("tick cost: handler + the repaint passes it caused (flush to the X server included); CPU time:\n"
                "the same on the GUI thread's CPU clock; the final tick, which grows the window, apart\n");
    // Runs after the sets, when the spinning threads have been joined, so these costs are those of
    // an unloaded process.
    printFaceCosts(QImage::Format_RGB32);
    std::printf("\n");
    for (const SetResult &s : sets)
        verdicts(s);
    // A note, not a verdict: it appears when either area of a middle tick exceeds diceArea, and
    // does not change the exit code.
    for (const SetResult &s : sets)
        if (maxOf(s.middleCovered) > double(diceArea) || maxOf(s.middleArea) > double(diceArea))
            std::printf("%s: a tick paints more than the three dice (%ld px): %.0f px of paint event rects, %.0f px of "
                        "the window\n",
                        s.label.c_str(), diceArea, maxOf(s.middleArea), maxOf(s.middleCovered));
    // A missed target still ends with 0. Code 1 stands for a throw that failed, 2 for bad
    // arguments.
    return 0;
}
