#pragma once

// A seeded monkey: random input to every window of the program, in-process,
// with what must always hold checked after each event.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>
#include <random>

class QWidget;
class TForm;
class TForm1;
struct ReadingTestBench;

// Which window a run dwells in; the others still come up now and then.
enum class MonkeyFocus { Main, OneCard, ThreeCard, Dominoes, Dice, About, Mixed };

QString FocusName(MonkeyFocus focus);
bool FocusFromName(const QString &name, MonkeyFocus *focus);

struct MonkeyTally {
    int events = 0;   // input events sent
    int ticks = 0;    // timer ticks of the dice
    int waysOut = 0;  // the main window ended the run its own way
    int readings = 0; // reading windows opened
    int prints = 0;   // presses of Print
    int boxes = 0;    // message boxes that came up
};

class Monkey : public QObject {
    Q_OBJECT

public:
    // `bench` holds the main window and counts help requests; `printer`:
    // a print system with a printer is there.
    Monkey(ReadingTestBench &bench, std::uint32_t seed, MonkeyFocus focus, int events, bool printer);
    ~Monkey() override;

    // Drives the program until the events are spent and every window is
    // closed again; the main window's ways out end its run, and it comes
    // back. Returns the report of the first fault, empty when none.
    QString run();
    const MonkeyTally &tally() const { return m_tally; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Planned {
        QString what;
        QPointer<QWidget> window;  // where it goes
        bool ends = false;         // may end that window's run its own way
        bool waysOut = false;      // may end the main window's run
        bool contents = false;     // may ask for the help contents
        int helpTopic = -1;        // F1: the topic it asks for; 0 none; -1 no F1
        bool prints = false;       // may press Print
        bool drain = false;        // winding up: may close anything
        std::function<void()> perform;
    };
    struct InProgress {
        int level;
        bool nested = false;
        const Planned *plan;
    };

    void step();
    void schedule(int ms = 0);
    void perform(Planned &plan);
    bool plan(Planned &plan);
    bool planDrain(Planned &plan);
    bool planFor(Planned &plan, QWidget *front);
    void planClick(Planned &plan, QWidget *window);
    void planKey(Planned &plan, QWidget *target);
    void planTargeted(Planned &plan, QWidget *front);
    void predictClick(Planned &plan, QWidget *window, QPoint press, QPoint release);
    void predictKey(Planned &plan, QWidget *target, int key, Qt::KeyboardModifiers mods);

    // The event under way has not opened a loop whose events ran.
    bool uninterrupted() const { return !m_inProgress.empty() && !m_inProgress.back().nested; }

    void check();
    void checkReading(QWidget *w);
    void checkBox(QWidget *w);
    void checkMain();
    bool printing() const;
    void fault(const QString &what);

    std::mt19937 &rng();
    int pick(int n);
    bool chance(double p);

    QWidget *frontWindow() const;
    QList<QWidget *> visibleWindows() const;
    int age(QWidget *w) const;
    int minimumAge(QWidget *w) const;
    bool isFocusKind(QWidget *w) const;

    ReadingTestBench &m_bench;
    TForm1 *m_main;
    const std::uint32_t m_seed;
    const MonkeyFocus m_focus;
    const int m_events;
    const bool m_printer;
    const int m_maxPrints;
    std::mt19937 m_rng;
    std::mt19937 m_printRng; // events while a page goes out, whose number varies
    const bool m_trace; // every event to stderr as it goes
    bool m_wasPrinting = false;
    int m_eventsThisPrint = 0;

    MonkeyTally m_tally;
    std::vector<InProgress> m_inProgress;
    Planned m_lastDone;
    QTimer m_next;            // the next step
    bool m_deferred = false;  // a step came while an event was handled
    bool m_popupWasUp = false;
    bool m_draining = false;
    bool m_finished = false;
    QString m_fault;
    std::deque<QString> m_log;
    int m_stepIndex = 0;

    // Windows seen, with the event index at which each came up.
    QList<QPair<QPointer<QWidget>, int>> m_seen;
    QPointer<QWidget> m_lastBox;
    int m_baselineWindows = 0;
    int m_stuckMs = 0;
};
