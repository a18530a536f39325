#pragma once

#include <QString>

#include <atomic>
#include <memory>
#include <thread>

// Stacks of every thread of a program that stops answering, for the test's
// output: a freeze that passes by itself leaves no other trace.

// Prints the stacks of every thread of the process (gdb -batch), with why.
void printStacks(qint64 pid, const QString &why);

// Watches a program on an X display from a thread of its own: twice a second
// one of its windows is pinged (_NET_WM_PING, which Qt answers from the
// program's event loop). No answer for 2 s, and the stacks are printed; once
// for each freeze.
class FreezeWatch {
public:
    FreezeWatch(const QString &display, qint64 pid);
    ~FreezeWatch();
    FreezeWatch(const FreezeWatch &) = delete;
    FreezeWatch &operator=(const FreezeWatch &) = delete;
    int freezes() const { return m_freezes; }

private:
    void run(QByteArray display, qint64 pid);
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_freezes{0};
    std::thread m_thread;
};

// The same for this process's own event loop (tests that drive windows in
// process): a timer of the loop beats, a thread watches the beat.
class EventLoopWatch {
public:
    EventLoopWatch();
    ~EventLoopWatch();
    EventLoopWatch(const EventLoopWatch &) = delete;
    EventLoopWatch &operator=(const EventLoopWatch &) = delete;
    int freezes() const { return m_freezes; }

private:
    struct Beat;
    std::shared_ptr<Beat> m_beat;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_freezes{0};
    std::thread m_thread;
};
