#include "XSession.h"

#include "tests/e2e/FreezeWatch.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

XSession::XSession(int depth)
{
    QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const char *tool : {"Xvfb", "xdotool", "xwininfo", "xdpyinfo", "import"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) {
            m_error = QStringLiteral("%1 is not installed").arg(QLatin1String(tool));
            return;
        }
    }
    // The server takes a free number itself, under its lock file, and names
    // it once it takes connections: a number picked by looking for a free
    // one can be taken by a parallel session before this server starts.
    // Also when the test is killed, on a timeout say, the server goes with it.
    m_server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // Its warnings into no pipe that fills: a server blocked on writing one
    // would stop every client.
    m_server.setStandardErrorFile(QProcess::nullDevice());
    m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                            QStringLiteral("0"), QStringLiteral("1024x768x%1").arg(depth), QStringLiteral("-nolisten"),
                                            QStringLiteral("tcp"),
                                            // Not reset when its first client leaves.
                                            QStringLiteral("-noreset")});
    QByteArray number;
    const QDeadlineTimer deadline(10000);
    while (!number.endsWith('\n') && !deadline.hasExpired() && m_server.state() != QProcess::NotRunning) {
        m_server.waitForReadyRead(100);
        number += m_server.readAllStandardOutput();
    }
    if (!number.endsWith('\n')) {
        m_server.kill();
        m_server.waitForFinished();
        m_error = QStringLiteral("no X display could be started");
        return;
    }
    m_display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    m_ok = true;
}

XSession::~XSession()
{
    // The watch's thread uses the program's pid and the display, so it is joined before either
    // goes.
    m_watch.reset();
    if (m_program.state() != QProcess::NotRunning) {
        m_program.kill();
        m_program.waitForFinished();
    }
    if (m_manager.state() != QProcess::NotRunning) {
        m_manager.kill();
        m_manager.waitForFinished();
    }
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(3000))
            m_server.kill();
        m_server.waitForFinished();
    }
}

QProcessEnvironment XSession::env() const
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("DISPLAY"), m_display);
    e.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    // No session bus here: without an address that fails at once, libdbus
    // would try to autolaunch one, which under load can stall for seconds.
    e.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + m_runtime.path() + QStringLiteral("/no-bus"));
    // Settings inherited from the desktop of whoever runs the test could otherwise draw the
    // program away from this X server.
    e.remove(QStringLiteral("QT_QPA_PLATFORM"));
    e.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return e;
}

bool XSession::start(const QString &program, const QStringList &args)
{
    m_program.setProcessEnvironment(env());
    m_program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_program.start(program, args);
    if (!m_program.waitForStarted())
        return false;
    // A program that stops answering for 2 s leaves its stacks in the output.
    m_watch = std::make_unique<FreezeWatch>(m_display, m_program.processId());
    return true;
}

int XSession::freezes() const
{
    return m_watch ? m_watch->freezes() : 0;
}

int XSession::waitForExit(int ms)
{
    // -1 stands for a wait that failed, as on a timeout, and -2 for a program that crashed, so
    // both stay apart from ordinary exit codes.
    if (!m_program.waitForFinished(ms))
        return -1;
    return m_program.exitStatus() == QProcess::NormalExit ? m_program.exitCode() : -2;
}

QString XSession::tool(const QString &program, const QStringList &args) const
{
    // Blocks for up to 10 s. A failure is not reported: the caller gets what was printed so far,
    // perhaps nothing, and a tool still running is killed as p is destroyed.
    QProcess p;
    p.setProcessEnvironment(env());
    p.start(program, args);
    p.waitForFinished(10000);
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

QList<XSession::Window> XSession::windows() const
{
    return describe({QStringLiteral("--pid"), QString::number(pid())});
}

QList<XSession::Window> XSession::windowsNamed(const QString &pattern) const
{
    // xdotool takes the pattern as a regular expression, and windows of other processes can match
    // too.
    return describe({QStringLiteral("--name"), pattern});
}

QList<XSession::Window> XSession::describe(const QStringList &filter) const
{
    // One process a poll, so that a short-lived window is not missed on a
    // loaded machine; --all, or a --pid search also matches by name alone.
    QStringList args{QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible")};
    args << filter;
    if (!filter.contains(QStringLiteral("--name")))
        args << QStringLiteral("--name") << QString();
    args << QStringLiteral("getwindowgeometry") << QStringLiteral("%@");
    QList<Window> found;
    Window w;
    const QStringList lines = tool(QStringLiteral("xdotool"), args).split(u'\n', Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1String("Window "))) {
            // Each window prints its id, position and size in this order. A new Window here drops
            // what the previous one left, and the size line, the last, completes it.
            w = Window{t.mid(7), {}};
        } else if (t.startsWith(QLatin1String("Position: "))) {
            // "Position: 10,20 (screen: 0)" leaves "10,20" once the 10-character label and the
            // part after the space are cut. value() gives an empty string for a missing part,
            // which reads as 0.
            const QStringList xy = t.mid(10).section(u' ', 0, 0).split(u',');
            w.geometry.moveTo(xy.value(0).toInt(), xy.value(1).toInt());
        } else if (t.startsWith(QLatin1String("Geometry: "))) {
            const QStringList wh = t.mid(10).split(u'x');
            w.geometry.setSize(QSize(wh.value(0).toInt(), wh.value(1).toInt()));
            if (w.geometry.width() > 1 && w.geometry.height() > 1)
                found.append(w);
        }
    }
    return found;
}

// Returns the first match, or a Window without an id once time is up. The deadline is checked
// before each poll: ms 0 looks at nothing, and a poll under way may end later.
XSession::Window XSession::waitForWindow(const std::function<bool(const Window &)> &match, int ms) const
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        for (const Window &w : windows())
            if (match(w))
                return w;
        QThread::msleep(20);
    }
    return {};
}

void XSession::key(const QString &window, const QString &keys) const
{
    // Keys go to whatever has the focus, so it must have arrived before the next call; --sync
    // waits for that. The focus is set directly, which works without a window manager too.
    tool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
}

void XSession::pointTo(const QPoint &at) const
{
    // A --sync move waits for the pointer to move: never when it is there already.
    if (tool(QStringLiteral("xdotool"), {QStringLiteral("getmouselocation")})
            .startsWith(QStringLiteral("x:%1 y:%2 ").arg(at.x()).arg(at.y())))
        return;
    tool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                                     QString::number(at.y())});
}

void XSession::click(int x, int y, int button) const
{
    // A --sync move waits for the pointer to move: never when it is there already.
    const QString at = tool(QStringLiteral("xdotool"), {QStringLiteral("getmouselocation")});
    // The space after y is part of the test: without it, "y:2" would also match a pointer at
    // "y:20".
    if (at.startsWith(QStringLiteral("x:%1 y:%2 ").arg(x).arg(y))) {
        tool(QStringLiteral("xdotool"), {QStringLiteral("click"), QString::number(button)});
        return;
    }
    tool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(x),
                                     QString::number(y), QStringLiteral("click"), QString::number(button)});
}

QImage XSession::screenshot(const QString &saveAs) const
{
    QDir().mkpath(QFileInfo(saveAs).absolutePath());
    tool(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), saveAs});
    return QImage(saveAs);
}

bool XSession::startWindowManager(const QString &program, const QStringList &arguments)
{
    m_manager.setProcessEnvironment(env());
    // What a desktop's manager says of its missing sound card and session
    // services goes to a file, told only when it fails to start. Never a pipe
    // that nobody reads while the test waits: a manager blocked on a full pipe
    // would stop framing and focusing windows.
    const QString log = m_runtime.filePath(QStringLiteral("manager.log"));
    m_manager.setProcessChannelMode(QProcess::MergedChannels);
    m_manager.setStandardOutputFile(log);
    m_manager.start(program, arguments);
    if (!m_manager.waitForStarted())
        return false;
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired() && m_manager.state() == QProcess::Running) {
        if (tool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                .contains(QLatin1String("window id")))
            return true;
        QThread::msleep(50);
    }
    QFile said(log);
    if (said.open(QIODevice::ReadOnly))
        qWarning("%s", said.readAll().right(4000).constData());
    return false;
}

QRect XSession::clientGeometry(const QString &window) const
{
    QRect r;
    const QStringList lines = tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}).split(u'\n');
    for (const QString &line : lines) {
        const QString value = line.section(u':', 1).trimmed();
        // xwininfo also prints a relative position, measured from the parent, which may be a
        // manager's frame; the absolute one is on the screen.
        if (line.contains(QLatin1String("Absolute upper-left X")))
            r.moveLeft(value.toInt());
        else if (line.contains(QLatin1String("Absolute upper-left Y")))
            r.moveTop(value.toInt());
        else if (line.trimmed().startsWith(QLatin1String("Width:")))
            r.setWidth(value.toInt());
        else if (line.trimmed().startsWith(QLatin1String("Height:")))
            r.setHeight(value.toInt());
    }
    return r;
}

bool XSession::waitUntilShown(const QString &window, int ms) const
{
    // mutter 48 on X11 leaves its click-to-focus button grab on a window it
    // maps: the grab is made before the window's frame exists (the frames
    // come from a separate mutter-x11-frames client) and released on the
    // frame. So every click there goes through mutter, which passes it on
    // only to a window its compositor shows under the pointer, and drops it
    // before the first frame and outside the map animation's shrunken window
    // ("Syncing events" in its log). No property tells when that is; the
    // screen does. mutter 43 makes frames itself and grabs no focused window,
    // but under load it can leave a window it maps black on the screen, the
    // window's own pixels drawn and mutter idle, until an input event has it
    // paint again (seen for over 50 s). The pointer comes onto the window
    // before a user's click does, and with it the window shows; so here too,
    // onto a corner of it, where no control is.
    const QString own = m_runtime.filePath(QStringLiteral("own.png"));
    const QString screen = m_runtime.filePath(QStringLiteral("screen.png"));
    const auto same = [](QRgb a, QRgb b) {
        return qAbs(qRed(a) - qRed(b)) < 8 && qAbs(qGreen(a) - qGreen(b)) < 8 && qAbs(qBlue(a) - qBlue(b)) < 8;
    };
    const QDeadlineTimer deadline(ms);
    for (int tries = 0; !deadline.hasExpired(); ++tries) {
        const QRect at = clientGeometry(window);
        // A step on each try: a pointer that stands still there moves nothing.
        if (!at.isEmpty())
            pointTo(at.topLeft() + QPoint(1 + tries % 2, 1));
        tool(QStringLiteral("import"), {QStringLiteral("-window"), window, own});
        tool(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), screen});
        const QImage drawn = QImage(own).convertToFormat(QImage::Format_RGB32);
        const QImage shown = QImage(screen).convertToFormat(QImage::Format_RGB32);
        bool match = !at.isEmpty() && drawn.size() == at.size() && shown.rect().contains(at);
        for (int y = 0; match && y < drawn.height(); y += 2)
            for (int x = 0; match && x < drawn.width(); x += 2)
                match = same(drawn.pixel(x, y), shown.pixel(at.topLeft() + QPoint(x, y)));
        if (match)
            return true;
        QThread::msleep(20);
    }
    return false;
}

QString XSession::property(const QString &window, const QString &name) const
{
    // "NAME(TYPE) = value", or "NAME(TYPE): window id # 0x..." for a window;
    // "NAME:  not found." when unset.
    const QString line = tool(QStringLiteral("xprop"), {QStringLiteral("-id"), window, name}).trimmed();
    // WM_NAME(STRING) = "Notes" gives "Notes" with its quotes. An unset property prints no
    // parenthesis and gives a null string, as does a call that prints nothing.
    const int type = line.indexOf(u')');
    if (type < 0)
        return QString();
    QString value = line.mid(type + 1).trimmed();
    if (value.startsWith(u':') || value.startsWith(u'='))
        value = value.mid(1).trimmed();
    return value;
}
