#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class FreezeWatch;

// A Wayland desktop of its own, weston's, KDE's KWin or GNOME's mutter, shown
// in a window on a private X server, with the program under test on it:
// through XWayland or as a Wayland client. The user's pointer and keys go in through
// the outer X server, and what the user sees comes out of it.
class WestonSession {
public:
    enum class Client { XWayland, Wayland };
    enum class Compositor { Weston, KWin, Mutter };

    // KWin and mutter start an XWayland only for a client that needs one.
    explicit WestonSession(Compositor compositor = Compositor::Weston, Client client = Client::XWayland);
    ~WestonSession();
    bool ok() const { return m_ok; }
    QString error() const { return m_error; }
    // Weston's output, where it shows on the outer screen.
    QRect output() const { return m_output; }

    bool start(const QString &program, Client client);
    // Waits for the program to end; returns its exit code, or -1 on a timeout.
    int waitForExit(int ms);
    bool running() const { return m_program.state() == QProcess::Running; }

    // Through XWayland alone: the program's visible windows, their client
    // areas in screen coordinates. Natively nothing lists a client's windows.
    struct Window {
        QString id;
        QString title;
        QRect geometry;
    };
    QList<Window> windows() const;

    void click(QPoint at) const;
    // Presses the first button there, moves to the other point and lets go.
    void drag(QPoint from, QPoint to) const;
    // Leaves the pointer there.
    void pointTo(QPoint at) const;
    void key(const QString &keys) const;
    // The screen once it has stopped changing, or as it is after a while.
    QImage screenshot() const;
    QImage screenshot(const QString &saveAs) const;

private:
    QProcessEnvironment environment(const QString &display) const;
    QString tool(const QString &display, const QString &program, const QStringList &args) const;
    bool startWeston();
    bool startKWin(Client client);
    bool startMutter(Client client);
    bool waitForWeston();
    bool waitForOutput(const QString &title);
    Compositor m_compositor;
    QTemporaryDir m_runtime;
    QProcess m_server;
    QProcess m_weston;
    QProcess m_program;
    QProcess m_bus;   // mutter's session bus
    std::unique_ptr<FreezeWatch> m_watch;   // of a program on XWayland
    QString m_display;
    QString m_xwayland;
    QString m_xauthority;   // where XWayland asks for one
    QRect m_output;
    bool m_ok = false;
    QString m_error;
};
