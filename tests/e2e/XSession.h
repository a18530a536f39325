#pragma once

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class FreezeWatch;

// A private X server with the program under test on it, and the few X tools
// a user's actions go through.
class XSession {
public:
    // depth: the screen's bits a pixel.
    explicit XSession(int depth = 24);
    ~XSession();
    bool ok() const { return m_ok; }
    QString error() const { return m_error; }
    QString display() const { return m_display; }
    QString runtimeDir() const { return m_runtime.path(); }
    // This process's help requests go where the session's programs send
    // theirs: the viewer's socket is keyed by runtime folder and display.
    void askHelpHere() const
    {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir()));
        qputenv("DISPLAY", m_display.toLocal8Bit());
        qunsetenv("WAYLAND_DISPLAY");
    }

    bool start(const QString &program, const QStringList &args = {});
    // Waits for the program to end; returns its exit code, or -1 on a timeout.
    int waitForExit(int ms);
    qint64 pid() const { return m_program.processId(); }
    // How often the program stopped answering for 2 s (its stacks are in
    // the output).
    int freezes() const;

    // Visible top-level windows of the program, with their client geometry.
    struct Window {
        QString id;
        QRect geometry;
    };
    QList<Window> windows() const;
    // Visible windows whose title matches, of any program on the display.
    QList<Window> windowsNamed(const QString &pattern) const;
    Window waitForWindow(const std::function<bool(const Window &)> &match, int ms) const;

    // Starts a window manager on the display (openbox, say) and waits until
    // it has taken the screen; it ends with the session.
    bool startWindowManager(const QString &program, const QStringList &arguments = {});
    // Where the server has a window's client area, on the screen: right also
    // inside a manager's frame, where xdotool's place is the frame's off.
    QRect clientGeometry(const QString &window) const;
    // Waits until the screen shows the window as the window draws itself.
    // Under a compositing manager a mapped window is not yet on the screen,
    // and a click there may reach no window (see the .cpp).
    bool waitUntilShown(const QString &window, int ms) const;
    // A property of a window as xprop prints it, without its name and type;
    // empty when unset.
    QString property(const QString &window, const QString &name) const;

    QString tool(const QString &program, const QStringList &args) const;
    void key(const QString &window, const QString &keys) const;
    void click(int x, int y, int button = 1) const;
    // Moves the pointer there, as a user's hand would.
    void pointTo(const QPoint &at) const;
    QImage screenshot(const QString &saveAs) const;

private:
    QProcessEnvironment env() const;
    QList<Window> describe(const QStringList &filter) const;
    QProcess m_server;
    QProcess m_program;
    std::unique_ptr<FreezeWatch> m_watch;   // of the program while it runs
    QProcess m_manager;
    QString m_display;
    QTemporaryDir m_runtime;
    bool m_ok = false;
    QString m_error;
};
