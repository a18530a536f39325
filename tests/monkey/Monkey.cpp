/*
 * Drives the application with a seeded stream of clicks, keys, close requests, resizes and dice
 * ticks, and compares what happens with what was predicted. A single-shot timer fires step() in
 * whichever event loop is innermost; it checks the invariants, plans an event with its permitted
 * effects, and hands it to perform(), which runs it and judges the outcome. An event may open a
 * modal window whose loop runs further steps, so events under way form a stack in m_inProgress.
 * The first fault is kept and turns the run to winding up, where planDrain() closes what is open
 * until run() can return.
 */
#include "Monkey.h"

#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Random.h"
#include "readings/cards/Threecrd.h"
#include "readings/dice/Dice.h"
#include "readings/dominoes/Domunit.h"
#include "shell/Cardunit.h"
#include "shell/Globals.h"

#include "../ReadingFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

// What a crash leaves on stderr: the run and its last events, kept in plain
// buffers a signal handler can write out.
constexpr int crashLines = 20;
char crashHeader[256];
char crashLog[crashLines][200];
// The slot the next note goes into, and therefore, once the ring is full, the oldest note in it.
int crashNext = 0;
// Indexed by signal number, so it needs room for the highest signal armed below, not just one
// entry for each.
struct sigaction previous[32];

// Runs inside a signal handler, where the heap or a stdio lock may be in any state. It therefore
// keeps to write() and static buffers; a QString or printf here could hang or crash again.
void writeCrashNote()
{
    const auto put = [](const char *s) {
        if (::write(2, s, std::strlen(s)) < 0)
            return;
    };
    put("\n");
    put(crashHeader);
    put("last events:\n");
    for (int i = 0; i < crashLines; ++i) {
        // Starts at the oldest slot. After 23 notes crashNext is 3, so slots 3 to 19 come out
        // first and then 0 to 2, which is the order the events happened in.
        const char *line = crashLog[(crashNext + i) % crashLines];
        // A run with fewer than twenty events leaves empty slots, which are passed over.
        if (*line) {
            put("  ");
            put(line);
            put("\n");
        }
    }
}

void onCrash(int signal)
{
    writeCrashNote();
    // The earlier handler goes back before the signal is raised again, so the process still ends
    // the way it would have without the note, core dump included, instead of coming back here. The
    // raised signal stays blocked until this handler returns.
    sigaction(signal, &previous[signal], nullptr);
    raise(signal);
}

void noteForCrash(const QString &line)
{
    // Longer lines are cut at 199 bytes and stay terminated, which writeCrashNote() relies on for
    // its strlen.
    std::snprintf(crashLog[crashNext], sizeof crashLog[0], "%s", line.toLocal8Bit().constData());
    crashNext = (crashNext + 1) % crashLines;
}

void armCrashNote(const QString &header)
{
    std::snprintf(crashHeader, sizeof crashHeader, "%s\n", header.toLocal8Bit().constData());
    std::memset(crashLog, 0, sizeof crashLog);
    crashNext = 0;
    // The header and log start afresh for each run, but the handlers are installed once. A second
    // installation would save onCrash itself in previous, and restoring that would loop on the
    // first crash.
    static bool armed = false;
    if (armed)
        return;
    armed = true;
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        struct sigaction act {};
        act.sa_handler = onCrash;
        sigemptyset(&act.sa_mask);
        sigaction(signal, &act, &previous[signal]);
    }
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer ends the process by its own route, so the note is hooked in there as well.
    __sanitizer_set_death_callback(writeCrashNote);
#endif
}

// In the order of the buttons array in checkMain(), which pairs the two by index.
const char *const mainCaptions[] = {"&Three-Card Fortune", "&One-Card Fortune", "E&xit", "&Dominoes",
                                    "D&ice", "&Help", "&Options"};

// The window whose shortcuts the keys reach, as Qt finds it: the active
// window, else the widget of an active focus window (a window hidden and shown
// again on the offscreen platform keeps the one but not the other).
QWidget *shortcutWindow()
{
    if (QWidget *popup = QApplication::activePopupWidget())
        return popup;
    if (QWidget *active = QApplication::activeWindow())
        return active;
    QWindow *focus = QGuiApplication::focusWindow();
    if (!focus || !focus->isActive())
        return nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->windowHandle() == focus)
            return w;
    return nullptr;
}

// A key with its modifiers as QTest::keyClick types it, but it ends where its
// window goes (a menu's may go on Alt alone) or where goOn says a loop of the
// key's own ran: the rest would have reached that loop's window.
void typeKey(QWindow *window, Qt::Key key, Qt::KeyboardModifiers mods, const std::function<bool()> &goOn)
{
    // Any of the events sent below can delete the window, since each is followed by
    // processEvents(); the guarded pointer then turns null and send() stops the sequence.
    const QPointer<QWindow> w = window;
    const auto send = [&](bool press, int code, Qt::KeyboardModifiers state, const QString &text = {}) {
        if (!w || !goOn())
            return false;
        qt_handleKeyEvent(w, press ? QEvent::KeyPress : QEvent::KeyRelease, code, state, text);
        QCoreApplication::processEvents();
        return true;
    };
    // Zero for keys without a character, such as the arrows, which are then sent with empty text.
    const char ascii = QTest::keyToAscii(key);
    const QString text = ascii ? QString(QChar::fromLatin1(ascii)) : QString();
    static const std::pair<Qt::KeyboardModifier, Qt::Key> order[] = {{Qt::ShiftModifier, Qt::Key_Shift},
                                                                     {Qt::ControlModifier, Qt::Key_Control},
                                                                     {Qt::AltModifier, Qt::Key_Alt},
                                                                     {Qt::MetaModifier, Qt::Key_Meta}};
    // Each modifier is pressed with the state before it and released, in reverse order, with
    // itself still held. Alt+X thus becomes Alt down with no modifier, X down and up with Alt,
    // then Alt up with Alt.
    Qt::KeyboardModifiers held;
    for (const auto &[mod, modKey] : order) {
        if (!(mods & mod))
            continue;
        if (!send(true, modKey, held))
            return;
        held |= mod;
    }
    // Puts back flags that the table has no key for, such as the keypad flag of Enter, which the
    // loop above cannot collect.
    held = mods;
    if (!send(true, key, held, text) || !send(false, key, held, text))
        return;
    for (int i = 3; i >= 0; --i) {
        if (!(mods & order[i].first))
            continue;
        if (!send(false, order[i].second, held))
            return;
        held &= ~order[i].first;
    }
}

// Presses, moves and releases as QTest sends them, one at a time, ending
// where typeKey ends; the presses of a double click close enough in time.
void mouseParts(QWindow *window, Qt::MouseButton button, Qt::KeyboardModifiers mods,
                const QList<QPair<QEvent::Type, QPoint>> &parts, const std::function<bool()> &goOn)
{
    const QPointer<QWindow> w = window;
    Qt::MouseButtons held;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const auto &[type, at] = parts[i];
        if (!w || !goOn())
            return;
        QTest::lastMouseTimestamp += 1;
        // The button state sent is the one after the event: a press sets the flag, a release
        // clears it, and a move in a drag carries it on.
        if (type != QEvent::MouseMove)
            held.setFlag(button, type == QEvent::MouseButtonPress);
        qt_handleMouseEvent(w, at, w->mapToGlobal(at), held, type == QEvent::MouseMove ? Qt::NoButton : button, type,
                            mods, QTest::lastMouseTimestamp);
        // Within a double click the events stay a millisecond apart, so Qt joins them. After the
        // last release the clock jumps by the double-click interval, so the next planned click is
        // not taken for the second half of this one.
        const bool pressFollows = i + 1 < parts.size() && parts[i + 1].first == QEvent::MouseButtonPress;
        if (type == QEvent::MouseButtonRelease && !pressFollows)
            QTest::lastMouseTimestamp += QTest::mouseDoubleClickInterval;
        QCoreApplication::processEvents();
    }
}

// What a click at a point of a window lands on.
QWidget *hit(QWidget *window, QPoint p)
{
    // childAt() gives null over bare background, and then the window itself takes the click.
    QWidget *child = window->childAt(p);
    return child ? child : window;
}

bool usable(const QWidget *button)
{
    return button && button->isVisible() && button->isEnabled();
}

// The topic F1 asks for in a window: the focused control's, else the window's.
int topicIn(QWidget *window)
{
    // Climbs from the focused widget through its parents until one has a topic, zero meaning none.
    // The walk stops at the window's edge, so focus in another window does not count.
    int context = 0;
    for (QWidget *w = QApplication::focusWidget(); w && !context && w->window() == window; w = w->parentWidget())
        context = HelpContextOf(w);
    return context ? context : HelpContextOf(window);
}

TColorBtn *buttonOf(QWidget *window, const char *name)
{
    return window ? window->findChild<TColorBtn *>(QLatin1String(name)) : nullptr;
}

QString nameOf(const QWidget *w)
{
    if (!w)
        return QStringLiteral("(none)");
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

QString keyName(int key, Qt::KeyboardModifiers mods)
{
    return QKeySequence(key | int(mods & ~Qt::KeypadModifier)).toString() + (mods & Qt::KeypadModifier ? " (keypad)" : "");
}

bool isReading(const QWidget *w)
{
    return qobject_cast<const TCardForm *>(w) || qobject_cast<const Tdominoes *>(w) || qobject_cast<const TDiceForm *>(w);
}

// Works in 16 bits and rounds toward zero, not down: div16(300 - 309, 2) is -4, where a floor
// would give -5. checkMain() needs this for windows smaller than their layout.
int16_t div16(int a, int b)
{
    return int16_t(int16_t(a) / int16_t(b));
}

} // namespace

QString FocusName(MonkeyFocus focus)
{
    switch (focus) {
    case MonkeyFocus::Main: return QStringLiteral("main");
    case MonkeyFocus::OneCard: return QStringLiteral("one-card");
    case MonkeyFocus::ThreeCard: return QStringLiteral("three-card");
    case MonkeyFocus::Dominoes: return QStringLiteral("dominoes");
    case MonkeyFocus::Dice: return QStringLiteral("dice");
    case MonkeyFocus::About: return QStringLiteral("about");
    case MonkeyFocus::Mixed: return QStringLiteral("mixed");
    }
    return {};
}

// An unknown name returns false and leaves *focus as it was. The names are those of FocusName(),
// compared exactly, so both functions need a new focus added.
bool FocusFromName(const QString &name, MonkeyFocus *focus)
{
    for (MonkeyFocus f : {MonkeyFocus::Main, MonkeyFocus::OneCard, MonkeyFocus::ThreeCard, MonkeyFocus::Dominoes,
                          MonkeyFocus::Dice, MonkeyFocus::About, MonkeyFocus::Mixed}) {
        if (FocusName(f) == name) {
            *focus = f;
            return true;
        }
    }
    return false;
}

// With a printer, 3000 events allow 20 pages, and anything under 1350 events gets the floor of 8.
// The second generator's seed differs from the first only to keep the two streams apart; step()
// seeds it anew for each page. The main window belongs to the bench, which has to outlive the
// monkey.
Monkey::Monkey(ReadingTestBench &bench, std::uint32_t seed, MonkeyFocus focus, int events, bool printer)
    : m_bench(bench)
    , m_main(bench.form1.get())
    , m_seed(seed)
    , m_focus(focus)
    , m_events(events)
    , m_printer(printer)
    // Each page through the print system takes its time.
    , m_maxPrints(printer ? std::max(8, events / 150) : 1000000)
    , m_rng(seed)
    , m_printRng(seed ^ 0x9e3779b9u)
    , m_trace(qEnvironmentVariableIsSet("OMENWICK_MONKEY_TRACE"))
{
    m_next.setSingleShot(true);
    connect(&m_next, &QTimer::timeout, this, &Monkey::step);
}

Monkey::~Monkey()
{
    qApp->removeEventFilter(this);
}

// While a page prints, the number of steps depends on the print system's speed. Drawing those from
// a generator of their own keeps the main stream at the same place afterwards, so a seed can be
// replayed.
std::mt19937 &Monkey::rng()
{
    return printing() ? m_printRng : m_rng;
}

int Monkey::pick(int n)
{
    // Gives 0 to n - 1, and 0 without a draw for n of 1 or less, so a caller that indexes a list
    // has to rule out an empty one first. The plain remainder is used because the standard fixes
    // mt19937's output but not that of its distributions.
    return n <= 1 ? 0 : int(rng()() % std::uint32_t(n));
}

bool Monkey::chance(double p)
{
    // Works in ten-thousandths: 0.25 succeeds for draws 0 to 2499. A probability of 0 never
    // succeeds but still uses up a draw.
    return pick(10000) < int(p * 10000);
}

QString Monkey::run()
{
    armCrashNote(QStringLiteral("monkey crashed: seed %1, focus %2; replay with OMENWICK_MONKEY_SEED=%1 "
                                "OMENWICK_MONKEY_FOCUS=%2 OMENWICK_MONKEY_EVENTS=%3")
                     .arg(m_seed)
                     .arg(FocusName(m_focus))
                     .arg(m_events));
    // Stuck: no event for this long (a page printing takes a second or two).
    m_stuckMs = qEnvironmentVariableIntValue("OMENWICK_MONKEY_STUCK") > 0
        ? qEnvironmentVariableIntValue("OMENWICK_MONKEY_STUCK") * 1000
        : 30000;
    // Installed on the application, the filter sees the Hide events of every window without each
    // having to be registered.
    qApp->installEventFilter(this);
    // Taken before the main window is shown and before any event, so later top-level widgets
    // beyond this number are leftovers.
    m_baselineWindows = int(QApplication::topLevelWidgets().size());
    QElapsedTimer sinceEvent;
    sinceEvent.start();
    int lastEvent = m_stepIndex;
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, this, [&] {
        // m_stepIndex rises in perform() alone. Steps that are put off or find nothing to do, such
        // as those waiting for a page, do not count as progress.
        if (m_stepIndex != lastEvent) {
            lastEvent = m_stepIndex;
            sinceEvent.restart();
        }
        if (sinceEvent.elapsed() < m_stuckMs)
            return;
        sinceEvent.restart();
        if (!m_draining) {
            fault(QStringLiteral("no event for %1 s (front window %2, %3, loop level %4, %5 events under way)")
                      .arg(m_stuckMs / 1000)
                      .arg(nameOf(frontWindow()), printing() ? QStringLiteral("printing") : QStringLiteral("not printing"))
                      .arg(QThread::currentThread()->loopLevel())
                      .arg(m_inProgress.size()));
            // The first stall is reported and switches to winding up, which gets the same time
            // again. Only if that stalls too does the branch below break off all loops.
            m_draining = true;
        } else {
            // Nothing winds it up: end every loop and let the windows go.
            m_finished = true;
            QCoreApplication::exit(0);
        }
    });
    watchdog.start(500);

    // The timer cannot fire yet; the first step runs once Application->Run() turns its event loop.
    schedule();
    // An event that is a way out ends Run() but not the run: the window is shown again and the
    // monkey goes on until its events are used up and it has wound up.
    while (!m_finished) {
        // The main window starts afresh, as the program would.
        m_main->SetBounds(m_main->Left(), m_main->Top(), 376, 386);
        m_main->Show();
        m_main->ThreeCardBtn->setFocus();
        Application->Run();
    }
    watchdog.stop();
    qApp->removeEventFilter(this);
    return m_fault;
}

void Monkey::schedule(int ms)
{
    // One timer: a step deferred and taken up again stays one step.
    m_next.start(ms);
}

void Monkey::step()
{
    if (m_finished)
        return;
    // loopLevel() counts running event loops, and processEvents() adds none. An event begun at
    // level 1 that calls processEvents() is still at level 1, so a step firing there is put off; a
    // modal box opened by that event runs at level 2, and the step goes ahead.
    const int level = QThread::currentThread()->loopLevel();
    if (!m_inProgress.empty() && m_inProgress.back().level >= level) {
        // Within an event's own handling, not a loop it opened: once it is
        // done, or in a loop it opens later.
        m_deferred = true;
        schedule(1);
        return;
    }
    // A new event is about to run inside these. What they change can no longer be told from what
    // it changes, so perform() will not judge them.
    for (InProgress &p : m_inProgress)
        p.nested = true;

    // What the window system has queued (activation, new sizes) lands
    // first, as it would before a user's next event.
    m_inProgress.push_back({level, false, nullptr});
    // The entry without a plan pushed above makes a step that fires during this call put itself
    // off, and eventFilter() then blames the last finished event for a window that hides here.
    QCoreApplication::processEvents();
    // Once a menu closes, a window system gives the keys back to the window
    // below it; the offscreen platform gives them to none.
    const bool popup = QApplication::activePopupWidget();
    // Done only at the moment a menu has gone and no window has the keys, so that activation lost
    // in other ways is left alone.
    if (m_popupWasUp && !popup && !shortcutWindow())
        if (QWidget *front = frontWindow()) {
            front->activateWindow();
            QCoreApplication::processEvents();
        }
    m_popupWasUp = popup;
    m_inProgress.pop_back();

    // Runs between events, after the queue is emptied, so it sees windows in a settled state.
    check();
    if (!m_fault.isEmpty())
        m_draining = true;

    const bool nowPrinting = printing();
    // Each page takes exactly one draw from the main stream, as the seed of its own, however many
    // steps the page then lasts. m_rng is named directly because rng() would already choose the
    // print generator.
    if (nowPrinting && !m_wasPrinting) {
        m_printRng.seed(m_rng());
        m_eventsThisPrint = 0;
    }
    m_wasPrinting = nowPrinting;

    Planned next;
    // planDrain() may set m_finished while returning false, so that flag is looked at before a new
    // step is scheduled.
    const bool go = m_draining ? planDrain(next) : plan(next);
    if (m_finished)
        return;
    // Nothing can be done just now, for instance because a page is still going out, so the
    // question is asked again shortly.
    if (!go) {
        schedule(5);
        return;
    }
    // The program seeds its draws from the run, so a seed replays its readings.
    FixRandomSeed(std::uint32_t(rng()()));
    // Scheduled first: the event may open a window whose loop runs the next.
    schedule();
    // perform() keeps a pointer to this local plan in m_inProgress, possibly through nested loops,
    // and pops it before returning, so the pointer does not outlive the plan.
    perform(next);
}

void Monkey::perform(Planned &plan)
{
    ++m_stepIndex;
    const QString line = QStringLiteral("#%1 %2").arg(m_tally.events).arg(plan.what);
    m_log.push_back(line);
    if (m_log.size() > 20)
        m_log.pop_front();
    noteForCrash(line);
    if (m_trace)
        std::fprintf(stderr, "%s\n", qPrintable(line));

    // The MayClose flags before the event, to be compared with those after it.
    QHash<QWidget *, bool> mayClose;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *f = qobject_cast<TCardForm *>(w))
            mayClose[w] = f->MayClose;
        else if (auto *d = qobject_cast<Tdominoes *>(w))
            mayClose[w] = d->MayClose;
        else if (auto *x = qobject_cast<TDiceForm *>(w))
            mayClose[w] = x->MayClose;
    }
    // The event may delete any of these windows. The raw pointers then serve as keys alone, and
    // the guarded ones tell whether the window can still be read.
    QHash<QWidget *, QPointer<QWidget>> alive;
    for (QWidget *w : mayClose.keys())
        alive[w] = w;
    const bool terminated = Application->Terminated();
    const qsizetype topicsBefore = m_bench.helpTopics.size();
    const int requestsBefore = m_bench.helpRequests;

    // The level lets step() recognise its own event's handling, and the plan lets eventFilter()
    // name the cause of a window that closes.
    m_inProgress.push_back({QThread::currentThread()->loopLevel(), false, &plan});
    plan.perform();
    const bool nested = m_inProgress.back().nested;
    m_inProgress.pop_back();
    // A step was put off during this event. It is taken up now unless an outer entry at the same
    // level is still being handled, in which case that one restarts it.
    if (m_deferred && (m_inProgress.empty() || m_inProgress.back().level < QThread::currentThread()->loopLevel())) {
        m_deferred = false;
        schedule();
    }
    // Kept because a window often hides only after the event that closed it has returned. The
    // callable is dropped, which frees what it captured.
    m_lastDone = plan;
    m_lastDone.perform = nullptr;
    // With other events run inside this one, or while winding up, the before-and-after comparison
    // would blame the wrong event.
    if (nested || plan.drain)
        return;

    // Only its own button ends a reading.
    for (auto it = mayClose.cbegin(); it != mayClose.cend(); ++it) {
        QWidget *w = alive[it.key()];
        // Windows that are gone, and those already allowed to close beforehand, have nothing to
        // show here.
        if (!w || it.value())
            continue;
        bool now = false;
        if (auto *f = qobject_cast<TCardForm *>(w))
            now = f->MayClose;
        else if (auto *d = qobject_cast<Tdominoes *>(w))
            now = d->MayClose;
        else if (auto *x = qobject_cast<TDiceForm *>(w))
            now = x->MayClose;
        if (now && !(plan.ends && plan.window == w))
            fault(QStringLiteral("%1 set MayClose on an event that is not its Cancel/Exit").arg(nameOf(w)));
    }
    // Only the change from running to terminated counts, so one exit is tallied once. The plan
    // must have predicted it.
    if (!terminated && Application->Terminated()) {
        ++m_tally.waysOut;
        if (!plan.waysOut)
            fault(QStringLiteral("the program was ended by an event that is no way out of the main window"));
    }

    // Help: F1 asks for the topic where the keys are, nothing else asks for one.
    const QList<unsigned long> topics = m_bench.helpTopics.mid(topicsBefore);
    // Either empty or a single topic. A predicted topic of 0 adds nothing, so F1 where it should
    // have no effect is a fault if a topic is asked for.
    QList<unsigned long> expected;
    if (plan.helpTopic > 0)
        expected << static_cast<unsigned long>(plan.helpTopic);
    if (topics != expected) {
        QStringList got;
        for (unsigned long t : topics)
            got << QString::number(t);
        fault(QStringLiteral("help topics asked for: [%1], expected %2")
                  .arg(got.join(QLatin1Char(',')), expected.isEmpty() ? QStringLiteral("none") : QString::number(plan.helpTopic)));
    }
    // The request count includes topic requests, so those are taken off. F1 gives 1 - 1 = 0 and
    // the Help button 1 - 0 = 1. The test is one-sided: contents that were not predicted are a
    // fault, predicted ones that do not come are not.
    const int contents = m_bench.helpRequests - requestsBefore - int(topics.size());
    if (contents > 0 && !plan.contents)
        fault(QStringLiteral("help contents asked for by an event that does not ask for them"));
}

bool Monkey::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Hide && !m_finished) {
        auto *form = qobject_cast<TForm *>(watched);
        if (form && form->isWindow()) {
            // The innermost event is the cause while it is under way and has had none inside it.
            // Otherwise it is the last one finished: if a click opens a box and a nested Enter
            // closes it, the box may hide after Enter has returned, when the opening click is back
            // on top but marked nested.
            const Planned *cause = !m_inProgress.empty() && !m_inProgress.back().nested && m_inProgress.back().plan
                ? m_inProgress.back().plan
                : &m_lastDone;
            if (!cause->drain) {
                // The main window needs a predicted way out; another window needs a plan that ends
                // precisely that window.
                const bool allowed = form == m_main ? cause->waysOut : cause->ends && cause->window == form;
                if (!allowed)
                    fault(QStringLiteral("%1 closed on \"%2\"").arg(nameOf(form), cause->what));
                // Forms without such a flag, like the message boxes, count as free to close.
                bool mayClose = true;
                if (auto *f = qobject_cast<TCardForm *>(form))
                    mayClose = f->MayClose;
                else if (auto *d = qobject_cast<Tdominoes *>(form))
                    mayClose = d->MayClose;
                else if (auto *x = qobject_cast<TDiceForm *>(form))
                    mayClose = x->MayClose;
                if (!mayClose)
                    fault(QStringLiteral("%1 closed with MayClose clear").arg(nameOf(form)));
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void Monkey::fault(const QString &what)
{
    // Later faults are often just consequences of the first, so the first report stands. step()
    // sees it on its next check and starts winding up; nothing is interrupted here.
    if (!m_fault.isEmpty())
        return;
    QString report = QStringLiteral("seed %1, focus %2, event #%3: %4\nlast events:\n")
                         .arg(m_seed)
                         .arg(FocusName(m_focus))
                         .arg(m_tally.events)
                         .arg(what);
    for (const QString &line : m_log)
        report += QStringLiteral("  ") + line + QLatin1Char('\n');
    report += QStringLiteral("replay: OMENWICK_MONKEY_SEED=%1 OMENWICK_MONKEY_FOCUS=%2 OMENWICK_MONKEY_EVENTS=%3 tst_monkey "
                              "(OMENWICK_MONKEY_TRACE=1 lists every event)")
                  .arg(m_seed)
                  .arg(FocusName(m_focus))
                  .arg(m_events);
    m_fault = report;
}

// ---- What the windows are like

QWidget *Monkey::frontWindow() const
{
    // In the order in which windows block one another: a menu takes input before a modal window,
    // and that before the main window. The result is null while none of them is up.
    if (QWidget *popup = QApplication::activePopupWidget())
        return popup;
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    return m_main->isVisible() ? m_main : nullptr;
}

QList<QWidget *> Monkey::visibleWindows() const
{
    QList<QWidget *> shown;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowHandle())
            shown << w;
    // Qt keeps its windows in a hash: in an order of their own, so that a
    // seed replays its run.
    std::sort(shown.begin(), shown.end(), [this](const QWidget *a, const QWidget *b) {
        // False sorts before true, so the main window comes first, then the rest by object name
        // and class name. Pointers are no use as keys because they change from run to run.
        const auto key = [this](const QWidget *w) {
            return std::make_tuple(w != m_main, w->objectName(), QString::fromLatin1(w->metaObject()->className()));
        };
        return key(a) < key(b);
    });
    return shown;
}

int Monkey::age(QWidget *w) const
{
    // Measured in counted events since check() first saw the window. Dice ticks and winding up do
    // not age it, and a window not yet seen is 0.
    for (const auto &seen : m_seen)
        if (seen.first == w)
            return m_tally.events - seen.second;
    return 0;
}

bool Monkey::isFocusKind(QWidget *w) const
{
    switch (m_focus) {
    case MonkeyFocus::OneCard:
        // One form class serves both card readings, so the title tells them apart.
        return qobject_cast<TCardForm *>(w) && w->windowTitle().startsWith(QLatin1String("One"));
    case MonkeyFocus::ThreeCard:
        return qobject_cast<TCardForm *>(w) && w->windowTitle().startsWith(QLatin1String("Three"));
    case MonkeyFocus::Dominoes: return qobject_cast<Tdominoes *>(w);
    case MonkeyFocus::Dice: return qobject_cast<TDiceForm *>(w);
    case MonkeyFocus::About: return w->objectName() == QLatin1String("MessageDlg");
    case MonkeyFocus::Mixed: return isReading(w);
    case MonkeyFocus::Main: return false;
    }
    return false;
}

int Monkey::minimumAge(QWidget *w) const
{
    // Keeps a window of the focused kind open for a while, or random keys would close it almost at
    // once. plan() throws away closing events until this age is reached.
    if (!isFocusKind(w))
        return 0;
    if (m_focus == MonkeyFocus::About)
        return 6;
    return m_focus == MonkeyFocus::Mixed ? 15 : 40;
}

bool Monkey::printing() const
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        // Deduced from the controls: a finished card or domino reading disables its Print button
        // while a page goes out, whereas the dice window hides both Print and Cancel.
        if (auto *f = qobject_cast<TCardForm *>(w); f && f->NextSlot == 4 && !f->PrintBtn->isEnabled())
            return true;
        if (auto *d = qobject_cast<Tdominoes *>(w); d && d->NextSlot == 4 && !d->PrintBtn->isEnabled())
            return true;
        if (auto *x = qobject_cast<TDiceForm *>(w); x && x->RollTicks >= 30 && !x->CancelBtn->isVisibleTo(x)
                                                    && !x->PrintBtn->isVisibleTo(x))
            return true;
    }
    return false;
}

// ---- Invariants

void Monkey::check()
{
    QList<TCardForm *> cards;
    QList<Tdominoes *> tiles;
    QList<TDiceForm *> dice;
    int forms = 0;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qobject_cast<TForm *>(w))
            ++forms;
        if (auto *f = qobject_cast<TCardForm *>(w))
            cards << f;
        if (auto *f = qobject_cast<Tdominoes *>(w))
            tiles << f;
        if (auto *f = qobject_cast<TDiceForm *>(w))
            dice << f;
        if (!w->isVisible() || !qobject_cast<TForm *>(w))
            continue;
        bool seen = false;
        for (const auto &s : m_seen)
            seen = seen || s.first == w;
        if (!seen) {
            // The first sight of a visible window starts its age and adds it to the tally once,
            // however many checks it lives through.
            m_seen.append({w, m_tally.events});
            if (isReading(w))
                ++m_tally.readings;
            if (qobject_cast<TMessageForm *>(w))
                ++m_tally.boxes;
            // The dice tumble on the run's own ticks, not the clock's.
            if (auto *x = qobject_cast<TDiceForm *>(w))
                x->Timer1->SetInterval(24 * 3600 * 1000);
        }
    }
    // Entries of deleted windows have turned null and are dropped. erase() returns the following
    // entry, so none is skipped.
    for (auto it = m_seen.begin(); it != m_seen.end();)
        it = it->first ? it + 1 : m_seen.erase(it);

    if (cards.size() + tiles.size() + dice.size() > 1)
        fault(QStringLiteral("%1 reading windows at once").arg(cards.size() + tiles.size() + dice.size()));
    // A global pointer has to agree with the windows that exist: null without one, and otherwise
    // the very window found, which must also be visible.
    const auto reference = [this](const char *name, QWidget *ref, QWidget *live) {
        if (ref != live)
            fault(QStringLiteral("%1 is %2 while its window is %3")
                      .arg(QLatin1String(name), ref ? QStringLiteral("set") : QStringLiteral("null"),
                           live ? QStringLiteral("up") : QStringLiteral("gone")));
        else if (ref && !ref->isVisible())
            fault(QStringLiteral("%1 refers to a hidden window").arg(QLatin1String(name)));
    };
    reference("CardForm", CardForm, cards.isEmpty() ? nullptr : cards.first());
    reference("dominoes", dominoes, tiles.isEmpty() ? nullptr : tiles.first());
    reference("DiceForm", DiceForm, dice.isEmpty() ? nullptr : dice.first());
    if (SplashForm)
        fault(QStringLiteral("SplashForm is set after start-up"));

    // Nothing of a reading or a box outlives it.
    if (!QApplication::activeModalWidget() && !QApplication::activePopupWidget()) {
        if (forms != 1)
            fault(QStringLiteral("%1 windows of the program exist with none open but the main window").arg(forms));
        if (QApplication::topLevelWidgets().size() > m_baselineWindows)
            fault(QStringLiteral("%1 top-level widgets left over").arg(QApplication::topLevelWidgets().size() - m_baselineWindows));
    }

    for (QWidget *w : visibleWindows()) {
        if (isReading(w))
            checkReading(w);
        else if (qobject_cast<TMessageForm *>(w))
            checkBox(w);
    }
    checkMain();

    // The hourglass and printing() must agree both ways: shown throughout a page and gone
    // afterwards, with no override cursor left on Qt's stack.
    if (printing()) {
        if (ScreenCursor() != crHourGlass)
            fault(QStringLiteral("no hourglass while a page is printed"));
    } else if (ScreenCursor() != crDefault || QApplication::overrideCursor()) {
        fault(QStringLiteral("the screen cursor is not the default one with no page printing"));
    }
}

void Monkey::checkReading(QWidget *w)
{
    QStringList wrong;
    // Collects every broken rule of the window into one report, as fault() would keep just the
    // first of several calls.
    const auto expect = [&wrong](bool ok, const char *what) {
        if (!ok)
            wrong << QLatin1String(what);
    };
    // The names of the filled slots: each piece once.
    const auto distinct = [&wrong](const QStringList &names) {
        if (QSet<QString>(names.cbegin(), names.cend()).size() != names.size())
            wrong << QStringLiteral("a piece twice: ") + names.join(QLatin1String(", "));
    };

    if (auto *f = qobject_cast<TCardForm *>(w)) {
        const bool one = f->windowTitle() == QLatin1String("One-Card  Fortune");
        expect(one || f->windowTitle() == QLatin1String("Three-Card  Fortune"), "title");
        expect(CardCount == (one ? 1 : 3), "CardCount");
        const int slot = f->NextSlot;
        // The one-card reading uses the middle place, so its slot goes from 2 straight to 4. The
        // three-card reading counts 1, 2, 3 and is complete at 4.
        expect(one ? slot == 2 || slot == 4 : slot >= 1 && slot <= 4, "NextSlot");
        // Turns the slot into a number of cards: three-card slot 3 means two are dealt, one-card
        // slot 2 means none.
        const int dealt = one ? (slot == 4 ? 1 : 0) : slot - 1;
        // The flags are numbered from 1, so the element at index 0 is left out of the count.
        expect(int(std::count(f->CardUsed.begin() + 1, f->CardUsed.end(), true)) == dealt, "cards dealt against NextSlot");
        QStringList names;
        const TImage *places[] = {f->Card1, f->Card2, f->Card3};
        for (int i = 1; i <= 3; ++i) {
            const bool shown = !one || i == 2;
            expect(places[i - 1]->isVisibleTo(f) == shown, "slots shown");
            const bool filled = shown && (one ? slot == 4 : i < slot);
            const QString name = places[i - 1]->accessibleName();
            // The accessible name tells a filled place from an empty one. At three-card slot 3,
            // places 1 and 2 must have another name and place 3 must still be face down.
            expect(filled != (name == QLatin1String("Face-down card")), "slot filled against NextSlot");
            if (filled)
                names << name;
        }
        distinct(names);
        const bool printingNow = slot == 4 && !f->PrintBtn->isEnabled();
        if (slot < 4) {
            expect(f->CancelBtn->Caption() == QLatin1String("&Cancel"), "Cancel caption while dealing");
            expect(!f->PrintBtn->isVisibleTo(f) && !f->M->isVisibleTo(f), "Print or text while dealing");
            expect(f->CardDeck->isVisibleTo(f) && f->Label1->isVisibleTo(f), "deck while dealing");
            expect(f->CancelBtn->isEnabled(), "Cancel enabled while dealing");
        } else {
            expect(f->CancelBtn->Caption() == QLatin1String("E&xit"), "Exit caption when complete");
            expect(f->PrintBtn->isVisibleTo(f) && f->M->isVisibleTo(f), "Print and text when complete");
            // Leaving is barred while the page is going out, and must be possible again as soon as
            // it has finished.
            expect(f->CancelBtn->isEnabled() == !printingNow, "Exit enabled exactly when not printing");
            if (printingNow)
                expect(!f->CardDeck->isVisibleTo(f) && !f->Label1->isVisibleTo(f), "deck hidden while printing");
        }
    } else if (auto *d = qobject_cast<Tdominoes *>(w)) {
        expect(d->windowTitle() == QLatin1String("Dominoes"), "title");
        const int slot = d->NextSlot;
        expect(slot >= 1 && slot <= 4, "NextSlot");
        expect(int(std::count(d->TileUsed.begin() + 1, d->TileUsed.end(), true)) == slot - 1, "tiles drawn against NextSlot");
        QStringList names;
        const TImage *places[] = {d->Image1, d->Image2, d->Image3};
        for (int i = 1; i <= 3; ++i) {
            const QString name = places[i - 1]->accessibleName();
            // Here an empty place has no accessible name at all, unlike a card's: at slot 2,
            // Image1 has a name and the other two have none.
            expect((i < slot) != name.isEmpty(), "slot filled against NextSlot");
            if (i < slot)
                names << name;
        }
        distinct(names);
        const bool printingNow = slot == 4 && !d->PrintBtn->isEnabled();
        if (slot < 4) {
            expect(d->CancelBtn->Caption() == QLatin1String("&Cancel"), "Cancel caption while drawing");
            expect(!d->PrintBtn->isVisibleTo(d) && !d->M->isVisibleTo(d), "Print or text while drawing");
            expect(d->Deck->isVisibleTo(d) && d->Label1->isVisibleTo(d), "deck while drawing");
            expect(d->CancelBtn->isEnabled(), "Cancel enabled while drawing");
        } else {
            expect(d->CancelBtn->Caption() == QLatin1String("E&xit"), "Exit caption when complete");
            expect(d->PrintBtn->isVisibleTo(d) && d->M->isVisibleTo(d), "Print and text when complete");
            expect(d->CancelBtn->isEnabled() == !printingNow, "Exit enabled exactly when not printing");
            if (printingNow)
                expect(!d->Deck->isVisibleTo(d) && !d->Label1->isVisibleTo(d), "deck hidden while printing");
        }
    } else if (auto *x = qobject_cast<TDiceForm *>(w)) {
        expect(x->windowTitle() == QLatin1String("Dice"), "title");
        const int ticks = x->RollTicks;
        expect(ticks >= 0 && ticks <= 30, "RollTicks");
        // Zero ticks is ready, 1 to 29 rolling, and 30 finished. The timer has to be off at both
        // ends even though the monkey itself supplies the ticks.
        expect(x->Timer1->Enabled() == (ticks >= 1 && ticks < 30), "timer runs exactly while rolling");
        if (ticks == 0) {
            expect(x->DiceClick->isVisibleTo(x) && x->CancelBtn->isVisibleTo(x), "Roll and Cancel when ready");
            expect(x->CancelBtn->Caption() == QLatin1String("&Cancel"), "Cancel caption when ready");
            expect(!x->PrintBtn->isVisibleTo(x) && !x->Fortune->isVisibleTo(x), "Print or sentence when ready");
        } else if (ticks < 30) {
            expect(!x->DiceClick->isVisibleTo(x) && !x->CancelBtn->isVisibleTo(x) && !x->PrintBtn->isVisibleTo(x),
                   "a button while rolling");
        } else {
            expect(!x->DiceClick->isVisibleTo(x), "Roll after the throw");
            expect(x->CancelBtn->Caption() == QLatin1String("E&xit"), "Exit caption when finished");
            // Both are hidden while a page prints and both shown otherwise, so they are compared
            // with each other and not with a fixed state.
            expect(x->CancelBtn->isVisibleTo(x) == x->PrintBtn->isVisibleTo(x), "Exit and Print shown together");
            expect(x->Fortune->isVisibleTo(x) && x->Label1->isVisibleTo(x), "sentence when finished");
            // The range three dice can add up to; the sentence is then looked up again from the
            // same sum.
            expect(x->DiceTotal >= 3 && x->DiceTotal <= 18, "DiceTotal");
            expect(x->Fortune->text() == QLatin1Char('\n') + OracleFor(x->DiceTotal), "sentence for the sum");
        }
    }
    if (!wrong.isEmpty())
        fault(QStringLiteral("%1: %2").arg(nameOf(w), wrong.join(QLatin1String("; "))));
}

void Monkey::checkBox(QWidget *w)
{
    // Used without a null check, because check() has already made sure that the window is a
    // TMessageForm.
    auto *box = qobject_cast<TMessageForm *>(w);
    if (box->objectName() == QLatin1String("MessageDlg")) {
        if (box->Caption() != QLatin1String("Information") || box->Message->text() != QLatin1String("Omenwick 1.1a")
            || box->OKBtn->Caption() != QLatin1String("&OK") || box->HelpContext() != 12)
            fault(QStringLiteral("the About box is not as it should be"));
        if (CardForm || dominoes || DiceForm)
            fault(QStringLiteral("the About box over a reading"));
    } else if (box->objectName() == QLatin1String("ErrorBox") && box != m_lastBox) {
        // A box stays up through several checks, so it is judged once. The single text accepted is
        // that of a run without a printer; with one, any error box is a fault.
        m_lastBox = box;
        // No printer is the one failure a run meets.
        if (box->Message->text() != QLatin1String("Printer selected is not valid.") || m_printer)
            fault(QStringLiteral("error box: \"%1\"").arg(box->Message->text()));
    } else if (box->objectName() != QLatin1String("ErrorBox")) {
        fault(QStringLiteral("an unknown box: %1").arg(box->objectName()));
    }
}

void Monkey::checkMain()
{
    if (!m_main->isVisible()) {
        // Hidden is right only after the program has been told to end. The other checks need a
        // visible window and are passed over.
        if (!Application->Terminated())
            fault(QStringLiteral("the main window is hidden while the program runs"));
        return;
    }
    const TColorBtn *buttons[] = {m_main->ThreeCardBtn, m_main->OneCardBtn, m_main->ExitBtn, m_main->DominoBtn,
                                  m_main->DiceBtn, m_main->HelpBtn, m_main->OptionBtn};
    for (int i = 0; i < 7; ++i)
        if (buttons[i]->Caption() != QLatin1String(mainCaptions[i]) || !buttons[i]->isEnabled())
            fault(QStringLiteral("main window button %1 changed").arg(nameOf(buttons[i])));
    // The layout rule for whatever size the window has now.
    const int W = m_main->Width(), H = m_main->Height();
    // At 376 by 386, top is 77 / 2 = 38 and left is 76 / 2 = 38. DiceBtn then belongs at 198,141,
    // ExitBtn at 258,244 and OptionBtn at 148,244. Random resizing can make the differences
    // negative, and these round toward zero.
    const int top = div16(H - 309, 2), left = div16(W - 2 * 140 - 20, 2);
    if (m_main->ThreeCardBtn->pos() != QPoint(left, top) || m_main->DiceBtn->pos() != QPoint(left + 160, top + 103)
        || m_main->ExitBtn->pos() != QPoint(left + 160 + 140 - 80, top + 206)
        || m_main->OptionBtn->pos() != QPoint(div16(W - 80, 2), top + 206))
        fault(QStringLiteral("main window buttons off the layout rule at %1 x %2").arg(W).arg(H));
}

// ---- Planning events

bool Monkey::plan(Planned &next)
{
    // The budget counts planned events, not ticks. Once it is spent, this same step already begins
    // winding up.
    if (m_tally.events >= m_events) {
        m_draining = true;
        return planDrain(next);
    }
    QWidget *front = frontWindow();
    if (!front)
        return false;

    // The dice tumble between other events.
    for (QWidget *w : visibleWindows()) {
        auto *x = qobject_cast<TDiceForm *>(w);
        // While dice roll, about half the steps become a tick and the rest act on the rolling
        // window. Ticks return early and use up none of the event budget.
        if (x && x->Timer1->Enabled() && chance(0.5)) {
            QPointer<TTimer> timer = x->Timer1;
            next.what = QStringLiteral("tick %1").arg(x->RollTicks);
            next.perform = [timer] {
                if (timer && timer->Enabled() && timer->OnTimer)
                    Guarded([&] { timer->OnTimer(timer); });
            };
            ++m_tally.ticks;
            return true;
        }
    }
    if (printing()) {
        // The number of events while a page goes out depends on the print
        // system; a few of them, drawn apart, keep the run's seed its own.
        // A menu's own loop holds the page up until someone closes it.
        if (m_eventsThisPrint >= 6 && !QApplication::activePopupWidget())
            return false;
        // Events during a page are limited in number because each one also counts toward the run's
        // total.
        ++m_eventsThisPrint;
    }

    // Draws again when a plan is refused. The refused draws come from the same seeded stream, so a
    // replay refuses the same ones.
    for (int tries = 0; tries < 12; ++tries) {
        next = Planned();
        if (!planFor(next, front))
            continue;
        // A focused dominoes window seen 12 events ago, for example, is still under its 40, so a
        // plan that presses its Cancel is dropped and another drawn.
        const bool tooYoung = next.ends && next.window && age(next.window) < minimumAge(next.window);
        const bool tooManyPrints = next.prints && m_tally.prints >= m_maxPrints;
        if (!tooYoung && !tooManyPrints)
            break;
        // After the twelfth refusal the step does nothing, which avoids drawing without end. It is
        // not added to the event count.
        if (tries == 11) {
            next = Planned();
            next.what = QStringLiteral("nothing");
            next.perform = [] {};
            return true;
        }
    }
    ++m_tally.events;
    if (next.prints)
        ++m_tally.prints;
    return true;
}

bool Monkey::planFor(Planned &next, QWidget *front)
{
    // The share of aimed events by what is in front. It is low over a reading of the focused kind,
    // so that random input has time to act on it, and higher over another kind, where the aim is
    // to leave.
    double targeted = 0;
    if (front == m_main && !QApplication::activeModalWidget())
        targeted = m_focus == MonkeyFocus::Main ? 0 : m_focus == MonkeyFocus::Mixed ? 0.25 : 0.5;
    else if (qobject_cast<QMenu *>(front))
        targeted = m_focus == MonkeyFocus::About ? 0.6 : 0.1;
    else if (isReading(front))
        targeted = isFocusKind(front) ? 0.12 : 0.3;
    if (chance(targeted)) {
        planTargeted(next, front);
        // planTargeted() may find its control hidden, disabled or outside the window and plan
        // nothing; the random choice below then takes over.
        if (next.perform)
            return true;
    }

    const QList<QWidget *> shown = visibleWindows();
    // Out of 100: 40 clicks, 45 keys, 8 close requests and 7 resizes.
    const int r = pick(100);
    if (r < 40) {
        // A quarter of the clicks may go to any visible window, including one a modal window
        // blocks, where they must have no effect.
        planClick(next, chance(0.75) || shown.isEmpty() ? front : shown[pick(int(shown.size()))]);
    } else if (r < 85) {
        // Keys go where the window system sends them: the focus window.
        QWidget *target = nullptr;
        if (QWindow *focus = QGuiApplication::focusWindow())
            for (QWidget *w : shown)
                if (w->windowHandle() == focus)
                    target = w;
        planKey(next, target ? target : front);
    } else if (r < 93) {
        // The window system drops a close request to a window that a modal
        // one blocks; QWindow::close would not.
        QWidget *modal = QApplication::activeModalWidget();
        QList<QWidget *> open;
        for (QWidget *w : shown)
            if (!modal || w == modal || qobject_cast<QMenu *>(w))
                open << w;
        QWidget *w = open.isEmpty() ? front : open[pick(int(open.size()))];
        QPointer<QWidget> p = w;
        next.what = QStringLiteral("close request to %1").arg(nameOf(w));
        next.window = w;
        // A close request may end the main window or a message box. A reading gets no such mark,
        // so one that closes on the request is reported by eventFilter().
        if (w == m_main)
            next.waysOut = true;
        if (qobject_cast<TMessageForm *>(w))
            next.ends = true;
        next.perform = [p] {
            if (p && p->windowHandle())
                p->windowHandle()->close();
        };
    } else {
        QList<QWidget *> sizeable;
        for (QWidget *w : shown)
            if (qobject_cast<TForm *>(w) && !qobject_cast<TMessageForm *>(w))
                sizeable << w;
        if (sizeable.isEmpty())
            return false;
        QWidget *w = sizeable[pick(int(sizeable.size()))];
        // Widths run from 60 to 999 and heights from 40 to 759, so sizes too small for the
        // controls come up as well.
        const QSize size = chance(0.3) && w == m_main ? QSize(368, 359) : QSize(60 + pick(940), 40 + pick(720));
        QPointer<QWidget> p = w;
        next.what = QStringLiteral("resize %1 to %2 x %3").arg(nameOf(w)).arg(size.width()).arg(size.height());
        next.perform = [p, size] {
            if (p && p->windowHandle())
                p->windowHandle()->resize(size);
        };
    }
    return bool(next.perform);
}

void Monkey::planClick(Planned &next, QWidget *window)
{
    QPoint press;
    QList<QWidget *> children;
    // findChildren() goes down through every level and also returns widgets that are windows of
    // their own, whose coordinates would not fit this window.
    for (QWidget *c : window->findChildren<QWidget *>())
        if (c->isVisible() && c->window() == window)
            children << c;
    // Anywhere, or somewhere on a control, which then comes up more often.
    if (children.isEmpty() || chance(0.5)) {
        press = QPoint(pick(window->width()), pick(window->height()));
    } else {
        QWidget *c = children[pick(int(children.size()))];
        press = c->mapTo(window, QPoint(pick(c->width()), pick(c->height())));
        // After a resize a control can lie partly or wholly outside, so the point is replaced by
        // one within the window.
        if (!window->rect().contains(press))
            press = QPoint(pick(window->width()), pick(window->height()));
    }
    if (press.isNull())
        press = QPoint(1, 1); // QTest reads (0, 0) as the middle
    // Values 0 to 7 are left drags, 75 to 89 right clicks, 90 to 94 middle clicks and 95 upward
    // left double clicks; the rest are single left clicks.
    const int kind = pick(100);
    Qt::MouseButton button = Qt::LeftButton;
    if (kind >= 75 && kind < 90)
        button = Qt::RightButton;
    else if (kind >= 90 && kind < 95)
        button = Qt::MiddleButton;
    const bool twice = kind >= 95;
    const bool drag = kind < 8;
    const QPoint release = drag ? QPoint(qMax(1, pick(window->width())), pick(window->height())) : press;
    Qt::KeyboardModifiers mods;
    if (chance(0.05))
        mods = chance(0.5) ? Qt::ShiftModifier : Qt::ControlModifier;

    const char *buttonName = button == Qt::LeftButton ? "left" : button == Qt::RightButton ? "right" : "middle";
    next.what = QStringLiteral("%1%2 %3 at %4,%5%6 in %7 on %8")
                    .arg(mods ? QStringLiteral("modified ") : QString(), QLatin1String(buttonName),
                         twice ? QStringLiteral("double click") : drag ? QStringLiteral("drag") : QStringLiteral("click"))
                    .arg(press.x())
                    .arg(press.y())
                    .arg(drag ? QStringLiteral(" to %1,%2").arg(release.x()).arg(release.y()) : QString())
                    .arg(nameOf(window), nameOf(hit(window, press)));
    next.window = window;
    // Other buttons get no prediction, so a window that closes on a right or middle click is a
    // fault.
    if (button == Qt::LeftButton)
        predictClick(next, window, press, release);
    QPointer<QWidget> p = window;
    next.perform = [this, p, press, release, button, twice, drag, mods] {
        if (!p || !p->windowHandle())
            return;
        QList<QPair<QEvent::Type, QPoint>> parts = {{QEvent::MouseButtonPress, press}};
        if (drag)
            parts.append({QEvent::MouseMove, release});
        parts.append({QEvent::MouseButtonRelease, release});
        // Doubling the list gives press, release, press, release; mouseParts() sees the second
        // press coming and keeps the clock close.
        if (twice)
            parts += parts;
        mouseParts(p->windowHandle(), button, mods, parts, [this] { return uninterrupted(); });
    };
}

void Monkey::predictClick(Planned &next, QWidget *window, QPoint press, QPoint release)
{
    QWidget *on = hit(window, press);
    // A button acts only if the release is on it too, so a drag that leaves the control it began
    // on predicts nothing.
    if (on != hit(window, release))
        return;
    QWidget *modal = QApplication::activeModalWidget();
    if (window == m_main) {
        // A click beside an open menu closes it and goes on to the window.
        if (modal)
            return;
        if (on == m_main->ExitBtn)
            next.waysOut = true;
        if (on == m_main->HelpBtn)
            next.contents = true;
        return;
    }
    // A window blocked by a modal one gets no click, and while a menu is open the click goes to
    // closing the menu.
    if (window != modal || QApplication::activePopupWidget())
        return;
    if (auto *box = qobject_cast<TMessageForm *>(window)) {
        next.ends = on == box->OKBtn;
        return;
    }
    auto *form = qobject_cast<TForm *>(window);
    // A hidden or disabled Cancel, as while printing, ends nothing, so closing on such a click
    // would be a fault.
    if (form && on == form->CancelButton() && usable(on))
        next.ends = true;
    if (on == buttonOf(window, "PrintBtn") && usable(on))
        next.prints = true;
}

void Monkey::planKey(Planned &next, QWidget *target)
{
    static const int letters[] = {Qt::Key_T, Qt::Key_O, Qt::Key_D, Qt::Key_I, Qt::Key_H,
                                  Qt::Key_X, Qt::Key_C, Qt::Key_P, Qt::Key_R, Qt::Key_A};
    const auto anyLetter = [this] { return Qt::Key_A + pick(26); };
    int key = 0;
    Qt::KeyboardModifiers mods;
    const int r = pick(100);
    if (r < 10) {
        key = Qt::Key_Escape;
    } else if (r < 16) {
        key = Qt::Key_Return;
    } else if (r < 18) {
        key = Qt::Key_Enter;
        mods = Qt::KeypadModifier;
    } else if (r < 25) {
        key = Qt::Key_Space;
    } else if (r < 31) {
        key = Qt::Key_Tab;
    } else if (r < 34) {
        key = Qt::Key_Backtab;
        mods = Qt::ShiftModifier;
    } else if (r < 42) {
        // Qt numbers Left, Up, Right and Down consecutively, so an offset of 0 to 3 covers the
        // four arrows.
        key = Qt::Key_Left + pick(4);
    } else if (r < 47) {
        key = Qt::Key_F1;
    } else if (r < 59) {
        // A letter some visible button of the window marks.
        QList<QChar> marked;
        for (const TColorBtn *b : target->findChildren<TColorBtn *>())
            if (b->isVisible() && !b->Mnemonic().isNull())
                marked << b->Mnemonic();
        // Qt's codes for letter keys equal the capital letters, so the marked character serves as
        // the key. predictKey() relies on the same equality when it compares the two.
        key = marked.isEmpty() ? anyLetter() : int(marked[pick(int(marked.size()))].unicode());
        mods = chance(0.15) ? Qt::AltModifier | Qt::ShiftModifier : Qt::AltModifier;
    } else if (r < 67) {
        key = letters[pick(10)];
        if (chance(0.2))
            mods = Qt::ShiftModifier;
    } else if (r < 73) {
        key = anyLetter();
        mods = Qt::AltModifier;
    } else if (r < 79) {
        key = anyLetter();
        if (chance(0.3))
            mods = Qt::ShiftModifier;
    } else if (r < 82) {
        key = anyLetter();
        mods = Qt::ControlModifier;
    } else if (r < 85) {
        key = Qt::Key_0 + pick(10);
    } else if (r < 88) {
        // Covers F2 to F12. F1 has its own branch above because it is the one with a help topic to
        // predict.
        key = Qt::Key_F2 + pick(11);
        static const Qt::KeyboardModifiers some[] = {Qt::NoModifier, Qt::ShiftModifier, Qt::AltModifier, Qt::ControlModifier};
        mods = some[pick(4)];
    } else if (r < 93) {
        static const int moves[] = {Qt::Key_Home, Qt::Key_End, Qt::Key_PageUp, Qt::Key_PageDown};
        key = moves[pick(4)];
    } else if (r < 95) {
        key = Qt::Key_Alt;
    } else if (r < 97) {
        key = Qt::Key_F4;
        mods = Qt::AltModifier;
    } else {
        static const int others[] = {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Insert, Qt::Key_Menu};
        key = others[pick(4)];
    }
    next.what = QStringLiteral("key %1 to %2 (focus %3, active %4)")
                    .arg(keyName(key, mods), nameOf(target), nameOf(target->focusWidget()), nameOf(shortcutWindow()));
    next.window = target;
    predictKey(next, target, key, mods);
    QPointer<QWidget> p = target;
    next.perform = [this, p, key, mods] {
        if (p && p->windowHandle())
            typeKey(p->windowHandle(), Qt::Key(key), mods, [this] { return uninterrupted(); });
    };
}

void Monkey::predictKey(Planned &next, QWidget *target, int key, Qt::KeyboardModifiers mods)
{
    QWidget *modal = QApplication::activeModalWidget();
    // Keys reach the window's focus widget unless a modal window or a menu
    // blocks it; shortcuts need it to be the active window as well.
    const bool delivered = !QApplication::activePopupWidget() && (!modal || modal == target);
    const bool shortcuts = delivered && target == shortcutWindow();
    // Topic 0 records that this F1 must ask for nothing, for instance when a menu is open or
    // another window has the shortcuts.
    if (key == Qt::Key_F1 && mods == Qt::NoModifier)
        next.helpTopic = shortcuts && qobject_cast<TForm *>(target) ? topicIn(target) : 0;
    if (!delivered)
        return;
    // Keys go to the window's focus widget, shown or not.
    QWidget *focused = target->focusWidget();
    // Return, Enter and Space press the focused button without needing the window to be active,
    // unlike the letters and Escape.
    const bool press = (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && usable(focused);
    const bool plainOrAlt = !(mods & (Qt::ControlModifier | Qt::MetaModifier));
    // Shift along with Alt still works a marked letter; Control or Meta does not.
    const bool alt = shortcuts && (mods & Qt::AltModifier) && plainOrAlt;
    if (target == m_main) {
        // The main window takes its letters with or without Alt, so a bare X ends the program. In
        // the readings below a letter counts with Alt alone.
        if ((shortcuts && key == Qt::Key_Escape) || (shortcuts && key == Qt::Key_X && plainOrAlt)
            || (press && focused == m_main->ExitBtn))
            next.waysOut = true;
        if ((shortcuts && key == Qt::Key_H && plainOrAlt) || (press && focused == m_main->HelpBtn))
            next.contents = true;
        return;
    }
    if (auto *box = qobject_cast<TMessageForm *>(target)) {
        // Return and Enter close a message box wherever its focus is, so they are accepted without
        // looking at the focused widget.
        next.ends = (shortcuts && key == Qt::Key_Escape) || key == Qt::Key_Return || key == Qt::Key_Enter
            || (press && focused == box->OKBtn) || (alt && QChar(key) == box->OKBtn->Mnemonic());
        return;
    }
    auto *form = qobject_cast<TForm *>(target);
    if (!form)
        return;
    TColorBtn *cancel = form->CancelButton();
    if (usable(cancel)
        && ((shortcuts && key == Qt::Key_Escape) || (press && focused == cancel)
            || (alt && QChar(key) == cancel->Mnemonic())))
        next.ends = true;
    TColorBtn *print = buttonOf(form, "PrintBtn");
    if (usable(print) && ((press && focused == print) || (alt && QChar(key) == print->Mnemonic())))
        next.prints = true;
}

void Monkey::planTargeted(Planned &next, QWidget *front)
{
    // A click on a control, or its letter, aimed rather than random.
    const auto clickOn = [&](QWidget *control, const QString &why) {
        // Returning here leaves the plan without a callable, which planFor() takes as a sign to
        // choose something random.
        if (!usable(control))
            return;
        QWidget *window = control->window();
        const QPoint at = control->mapTo(window, control->rect().center());
        // The window may have been shrunk until the middle of the control lies outside, where no
        // click could reach it.
        if (!window->rect().contains(at))
            return;
        next = Planned();
        next.what = QStringLiteral("click on %1 in %2 (%3)").arg(nameOf(control), nameOf(window), why);
        next.window = window;
        predictClick(next, window, at, at);
        QPointer<QWidget> p = window;
        next.perform = [p, at] {
            if (p && p->windowHandle())
                QTest::mouseClick(p->windowHandle(), Qt::LeftButton, {}, at);
        };
    };
    const auto keyTo = [&](int key, Qt::KeyboardModifiers mods, const QString &why) {
        next.what = QStringLiteral("key %1 to %2 (%3)").arg(keyName(key, mods), nameOf(front), why);
        next.window = front;
        predictKey(next, front, key, mods);
        QPointer<QWidget> p = front;
        next.perform = [this, p, key, mods] {
            if (p && p->windowHandle())
                typeKey(p->windowHandle(), Qt::Key(key), mods, [this] { return uninterrupted(); });
        };
    };

    if (front == m_main) {
        MonkeyFocus kind = m_focus;
        if (kind == MonkeyFocus::Mixed) {
            static const MonkeyFocus kinds[] = {MonkeyFocus::OneCard, MonkeyFocus::ThreeCard, MonkeyFocus::Dominoes,
                                                MonkeyFocus::Dice, MonkeyFocus::About};
            kind = kinds[pick(5)];
        }
        TColorBtn *button = nullptr;
        switch (kind) {
        case MonkeyFocus::OneCard: button = m_main->OneCardBtn; break;
        case MonkeyFocus::ThreeCard: button = m_main->ThreeCardBtn; break;
        case MonkeyFocus::Dominoes: button = m_main->DominoBtn; break;
        case MonkeyFocus::Dice: button = m_main->DiceBtn; break;
        case MonkeyFocus::About: button = m_main->OptionBtn; break;
        default: return;
        }
        const int how = pick(3);
        // The captions of OneCardBtn and OptionBtn both mark the letter O, so a key would not say
        // which is meant; the options are opened by a click alone.
        if (how == 0 || button == m_main->OptionBtn)
            clickOn(button, QStringLiteral("to open"));
        else
            keyTo(button->Mnemonic().unicode(), how == 1 ? Qt::NoModifier : Qt::AltModifier, QStringLiteral("to open"));
        return;
    }
    if (auto *menu = qobject_cast<QMenu *>(front)) {
        if (menu->actions().isEmpty())
            return;
        if (chance(0.5)) {
            // Aims at the menu's first entry, taken to be About; hence the test for an empty menu
            // above.
            const QPoint at = menu->actionGeometry(menu->actions().first()).center();
            QPointer<QMenu> p = menu;
            next.what = QStringLiteral("click on About in the menu");
            next.perform = [p, at] {
                if (p && p->windowHandle())
                    QTest::mouseClick(p->windowHandle(), Qt::LeftButton, {}, at);
            };
        } else {
            keyTo(Qt::Key_A, Qt::NoModifier, QStringLiteral("About"));
        }
        return;
    }
    if (!isReading(front))
        return;
    auto *form = qobject_cast<TForm *>(front);
    // A reading outside the focus is always left. One in focus is left about one time in fifty,
    // and nearly a third of the time once it is older than 150 events. plan() can still refuse
    // while the window is too young.
    const bool leave = !isFocusKind(front) || (age(front) > 150 && chance(0.3)) || chance(0.02);
    if (leave) {
        if (chance(0.5))
            keyTo(Qt::Key_Escape, Qt::NoModifier, QStringLiteral("to leave"));
        else
            clickOn(form->CancelButton(), QStringLiteral("to leave"));
        return;
    }
    // Brings the reading forward: a deal, a draw or a roll while it is incomplete, and Print after
    // that. Deck and label are tried equally often. With dice still rolling Print is hidden, so
    // nothing is planned.
    if (auto *f = qobject_cast<TCardForm *>(front); f && f->NextSlot < 4)
        clickOn(chance(0.5) ? static_cast<QWidget *>(f->CardDeck) : f->Label1, QStringLiteral("to deal"));
    else if (auto *d = qobject_cast<Tdominoes *>(front); d && d->NextSlot < 4)
        clickOn(chance(0.5) ? static_cast<QWidget *>(d->Deck) : d->Label1, QStringLiteral("to draw"));
    else if (auto *x = qobject_cast<TDiceForm *>(front); x && x->RollTicks == 0)
        clickOn(x->DiceClick, QStringLiteral("to roll"));
    else
        clickOn(buttonOf(front, "PrintBtn"), QStringLiteral("to print"));
}

bool Monkey::planDrain(Planned &next)
{
    // Tells perform() and eventFilter() not to judge these events, as winding up closes windows
    // that no prediction covers.
    next.drain = true;
    QWidget *front = frontWindow();
    if (auto *menu = qobject_cast<QMenu *>(front)) {
        QPointer<QMenu> p = menu;
        next.what = QStringLiteral("wind up: close the menu");
        next.perform = [p] {
            if (p)
                p->close();
        };
        return true;
    }
    if (auto *box = qobject_cast<TMessageForm *>(front)) {
        QPointer<TColorBtn> ok = box->OKBtn;
        next.what = QStringLiteral("wind up: OK");
        next.perform = [ok] {
            if (ok)
                ok->click();
        };
        return true;
    }
    if (isReading(front)) {
        // Cancel is disabled or hidden until the page is out, so the step waits and asks again;
        // the watchdog limits how long.
        if (printing())
            return false;
        auto *x = qobject_cast<TDiceForm *>(front);
        // The dice timer was set to a day, so the roll has to be ticked to its end here before the
        // window has a Cancel button again.
        if (x && x->Timer1->Enabled()) {
            QPointer<TTimer> timer = x->Timer1;
            next.what = QStringLiteral("wind up: tick");
            next.perform = [timer] {
                if (timer && timer->OnTimer)
                    Guarded([&] { timer->OnTimer(timer); });
            };
            return true;
        }
        QPointer<TColorBtn> cancel = qobject_cast<TForm *>(front)->CancelButton();
        next.what = QStringLiteral("wind up: Cancel");
        next.perform = [cancel] {
            if (cancel)
                cancel->click();
        };
        return true;
    }
    if (front == m_main && !QApplication::activeModalWidget()) {
        // Set before the window closes, so eventFilter() ignores the Hide, step() returns at once,
        // and run() does not show the window again.
        m_finished = true;
        next.what = QStringLiteral("wind up: close the main window");
        QPointer<TForm1> p = m_main;
        // Closing waits for the event loop, so that step() has returned by the time the main
        // window goes.
        QTimer::singleShot(0, m_main, [p] {
            if (p)
                p->Close();
        });
        return false;
    }
    // A modal window the run does not know: end every loop.
    m_finished = true;
    // Also reached when no window is in front. exit() ends nested loops as well as the outermost,
    // so run() gets control back.
    QCoreApplication::exit(0);
    return false;
}
