#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cstring>
#include <vector>

// The display platform, chosen once, before the QApplication exists, by the
// program and its help viewer alike. Where the session offers an X display
// they run on X11, through XWayland on a Wayland desktop: only there can a
// program place its own windows, and Qt alone takes Wayland whenever its
// plugin is installed. Wayland stays the fallback should the X display fail.
// A platform the user chose, in QT_QPA_PLATFORM or with -platform, stands.
class PlatformArguments {
public:
    // The environment's values are passed in, so the choice can be tested.
    PlatformArguments(int argc, char **argv, const QByteArray &qpaPlatform, const QByteArray &display)
    {
        m_argv.assign(argv, argv + argc);
        m_chosen = qpaPlatform;
        for (int i = 1; i < argc; ++i) {
            const char *arg = argv[i];
            if (!std::strcmp(arg, "-platform") || !std::strcmp(arg, "--platform"))
                m_chosen = i + 1 < argc ? QByteArray(argv[i + 1]) : QByteArray("?");
        }
        if (m_chosen.isEmpty() && !display.isEmpty()) {
            m_argv.push_back(m_option.data());
            m_argv.push_back(m_platform.data());
        }
        m_argc = int(m_argv.size());
        m_argv.push_back(nullptr);
    }
    PlatformArguments(int argc, char **argv)
        : PlatformArguments(argc, argv, qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"))
    {
    }
    Q_DISABLE_COPY_MOVE(PlatformArguments)

    // For QApplication, which keeps both for its whole life.
    int &argc() { return m_argc; }
    char **argv() { return m_argv.data(); }
    // The platform the user chose; empty when the program chooses.
    QByteArray chosen() const { return m_chosen; }

private:
    QByteArray m_chosen;
    QByteArray m_option{"-platform"};
    QByteArray m_platform{"xcb;wayland"};
    std::vector<char *> m_argv;
    int m_argc = 0;
};

// Whether the platform the program will run on can show its windows, asked
// before the QApplication exists: Qt aborts without a display, and on one of
// few colours it draws every window black. Prints why not, one sentence, and
// returns false then; the caller ends with status 1.
bool DisplayUsable(const PlatformArguments &platform);

// Ends the process with the given status while the QApplication still
// exists, so that Qt's Wayland client is never torn down. Its teardown can
// hang for good (Qt 6.4 and 6.8 alike): when it stops its event thread just
// after the main thread prepared a read for that thread, the thread quits
// without finishing the read, and the frame-queue thread then waits in
// wl_display_read_events() for a reader that is gone, while the destructor
// waits for it. The compositor takes the windows away as the connection
// closes. A build with the leak sanitizer checks for leaks first, as a normal
// exit would, with everything the QApplication holds still reachable.
[[noreturn]] void LeaveWithoutPlatformTeardown(int status);
