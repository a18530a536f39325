#include "WestonSession.h"

#include "tests/e2e/FreezeWatch.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

namespace {
// Larger than weston's output, so that the pointer can leave its window.
const QSize screenSize(1100, 850);
const QSize outputSize(1024, 768);
const QString socketName = QStringLiteral("wayland-omenwick");

// No panel: its launcher is where a stray click would start a terminal; and
// no on-screen keyboard. No fading out of closed windows either: weston gives
// the keys to the next window only once the fade is done, well after the
// closed one has gone from the screen.
const char westonIni[] = "[core]\n"
                         "idle-time=0\n"
                         "[shell]\n"
                         "panel-position=none\n"
                         "startup-animation=none\n"
                         "close-animation=none\n"
                         "[input-method]\n"
                         "path=\n";

// Also when the test itself is killed, on a timeout say, nothing it started
// stays behind.
void endWithTest(QProcess &process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// A window's place on its server as xwininfo describes it.
struct Place {
    QString title;
    QRect geometry;
    bool viewable = false;
};

Place placeOf(const QString &xwininfo)
{
    Place place;
    const QStringList lines = xwininfo.split(u'\n');
    for (const QString &line : lines) {
        const QString value = line.section(u':', 1).trimmed();
        if (line.startsWith(QLatin1String("xwininfo: Window id:")) && line.contains(u'"'))
            place.title = line.mid(line.indexOf(u'"') + 1).chopped(1);
        else if (line.contains(QLatin1String("Absolute upper-left X")))
            place.geometry.moveLeft(value.toInt());
        else if (line.contains(QLatin1String("Absolute upper-left Y")))
            place.geometry.moveTop(value.toInt());
        else if (line.trimmed().startsWith(QLatin1String("Width:")))
            place.geometry.setWidth(value.toInt());
        else if (line.trimmed().startsWith(QLatin1String("Height:")))
            place.geometry.setHeight(value.toInt());
        else if (line.contains(QLatin1String("Map State: IsViewable")))
            place.viewable = true;
    }
    return place;
}

void stop(QProcess &process, bool gently)
{
    if (process.state() == QProcess::NotRunning)
        return;
    if (gently) {
        process.terminate();
        if (process.waitForFinished(5000))
            return;
    }
    process.kill();
    process.waitForFinished();
}
}

WestonSession::WestonSession(Compositor compositor, Client client)
    : m_compositor(compositor)
{
    QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const char *const server = compositor == Compositor::KWin     ? "kwin_wayland"
                             : compositor == Compositor::Mutter ? "mutter"
                                                                : "weston";
    for (const char *tool : {server, "Xwayland", "Xvfb", "xdotool", "xwininfo", "import", "dbus-daemon"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) {
            m_error = QStringLiteral("%1 is not installed").arg(QLatin1String(tool));
            return;
        }
    }

    endWithTest(m_server);
    endWithTest(m_weston);
    endWithTest(m_program);
    endWithTest(m_bus);
    // The server picks a free display itself and names it when it takes
    // connections, so parallel sessions cannot race for one.
    m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                            QStringLiteral("0"),
                                            QStringLiteral("%1x%2x24").arg(screenSize.width()).arg(screenSize.height()),
                                            QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QByteArray number;
    const QDeadlineTimer serverDeadline(10000);
    while (!number.endsWith('\n') && !serverDeadline.hasExpired() && m_server.state() != QProcess::NotRunning) {
        m_server.waitForReadyRead(100);
        number += m_server.readAllStandardOutput();
    }
    if (!number.endsWith('\n')) {
        m_error = QStringLiteral("Xvfb did not start");
        return;
    }
    m_display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    m_ok = compositor == Compositor::KWin     ? startKWin(client)
         : compositor == Compositor::Mutter ? startMutter(client)
                                            : startWeston();
}

bool WestonSession::startWeston()
{
    QFile ini(m_runtime.filePath(QStringLiteral("weston.ini")));
    if (!ini.open(QIODevice::WriteOnly) || ini.write(westonIni) < 0) {
        m_error = QStringLiteral("cannot write weston.ini");
        return false;
    }
    ini.close();
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("DISPLAY"), m_display);
    e.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    e.remove(QStringLiteral("WAYLAND_DISPLAY"));
    e.remove(QStringLiteral("WAYLAND_SOCKET"));
    m_weston.setProcessEnvironment(e);
    m_weston.setStandardOutputFile(QProcess::nullDevice());
    m_weston.setStandardErrorFile(QProcess::nullDevice());
    m_weston.start(QStringLiteral("weston"),
                   {QStringLiteral("--backend=x11-backend.so"), QStringLiteral("--use-pixman"), QStringLiteral("--xwayland"),
                    QStringLiteral("--width=%1").arg(outputSize.width()), QStringLiteral("--height=%1").arg(outputSize.height()),
                    QStringLiteral("--socket=") + socketName, QStringLiteral("--idle-time=0"),
                    QStringLiteral("--log=") + m_runtime.filePath(QStringLiteral("weston.log")),
                    QStringLiteral("--config=") + ini.fileName()});
    return waitForWeston();
}

// KWin in a window of the outer server, drawing without OpenGL, with no lock
// screen and no session services. Debian installs kwin_wayland with file
// capabilities, which a process without them may not run: a copy has none.
// KWin names its XWayland's display only to the programs it starts itself:
// one of them writes it down.
bool WestonSession::startKWin(Client client)
{
    const QString announced = m_runtime.filePath(QStringLiteral("xdisplay"));
    const QString announce = m_runtime.filePath(QStringLiteral("announce"));
    QFile script(announce);
    if (!script.open(QIODevice::WriteOnly)
        || script.write(QStringLiteral("#!/bin/sh\necho \"$DISPLAY $XAUTHORITY\" > %1.new && mv %1.new %1\nexec sleep 100000\n")
                            .arg(announced)
                            .toLocal8Bit())
               < 0
        || !script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        m_error = QStringLiteral("cannot write the XWayland announcer");
        return false;
    }
    script.close();
    const QString kwin = m_runtime.filePath(QStringLiteral("kwin_wayland"));
    if (!QFile::copy(QStandardPaths::findExecutable(QStringLiteral("kwin_wayland")), kwin)) {
        m_error = QStringLiteral("cannot copy kwin_wayland");
        return false;
    }
    QProcessEnvironment e = environment(m_display);
    e.insert(QStringLiteral("KWIN_COMPOSE"), QStringLiteral("Q"));
    e.insert(QStringLiteral("HOME"), m_runtime.path());
    e.insert(QStringLiteral("XDG_CONFIG_HOME"), m_runtime.filePath(QStringLiteral("config")));
    m_weston.setProcessEnvironment(e);
    m_weston.setProcessChannelMode(QProcess::MergedChannels);
    m_weston.setStandardOutputFile(m_runtime.filePath(QStringLiteral("kwin.log")));
    QStringList args{QStringLiteral("--x11-display"), m_display, QStringLiteral("--socket"), socketName,
                     QStringLiteral("--width"), QString::number(outputSize.width()), QStringLiteral("--height"),
                     QString::number(outputSize.height()), QStringLiteral("--no-lockscreen"),
                     QStringLiteral("--no-global-shortcuts")};
    if (client == Client::XWayland)
        args << QStringLiteral("--xwayland") << announce;
    m_weston.start(kwin, args);
    if (waitForOutput(QStringLiteral("KDE Wayland Compositor"))) {
        const QDeadlineTimer deadline(20000);
        while (client == Client::XWayland && m_xwayland.isEmpty() && !deadline.hasExpired()) {
            QFile file(announced);
            if (file.open(QIODevice::ReadOnly)) {
                const QStringList words = QString::fromLocal8Bit(file.readAll()).split(u' ');
                m_xwayland = words.value(0).trimmed();
                m_xauthority = words.value(1).trimmed();
            } else {
                QThread::msleep(50);
            }
        }
        if (client == Client::Wayland || !m_xwayland.isEmpty())
            return true;
    }
    QFile file(m_runtime.filePath(QStringLiteral("kwin.log")));
    file.open(QIODevice::ReadOnly);
    m_error = QStringLiteral("KWin did not start:\n") + QString::fromLocal8Bit(file.readAll().right(2000));
    return false;
}

// mutter nested in a window of the outer server, on a session bus of its
// own, which it cannot do without. Its XWayland takes only clients that
// bring the key it writes into the runtime folder.
bool WestonSession::startMutter(Client client)
{
    QProcessEnvironment e = environment(m_display);
    e.insert(QStringLiteral("HOME"), m_runtime.path());
    e.insert(QStringLiteral("XDG_CONFIG_HOME"), m_runtime.filePath(QStringLiteral("config")));
    m_bus.setProcessEnvironment(e);
    const QString bus = QStringLiteral("unix:path=") + m_runtime.filePath(QStringLiteral("bus"));
    m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                QStringLiteral("--address=") + bus, QStringLiteral("--print-address=1")});
    QByteArray address;
    const QDeadlineTimer busDeadline(10000);
    while (!address.endsWith('\n') && !busDeadline.hasExpired() && m_bus.state() != QProcess::NotRunning) {
        m_bus.waitForReadyRead(100);
        address += m_bus.readAllStandardOutput();
    }
    if (!address.endsWith('\n')) {
        m_error = QStringLiteral("the session bus did not start");
        return false;
    }
    e.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLocal8Bit(address.trimmed()));
    m_weston.setProcessEnvironment(e);
    m_weston.setProcessChannelMode(QProcess::MergedChannels);
    const QString log = m_runtime.filePath(QStringLiteral("mutter.log"));
    m_weston.setStandardOutputFile(log);
    QStringList args{QStringLiteral("--nested"), QStringLiteral("--wayland"), QStringLiteral("--wayland-display=") + socketName};
    if (client == Client::Wayland)
        args << QStringLiteral("--no-x11");
    m_weston.start(QStringLiteral("mutter"), args);
    if (waitForOutput(QStringLiteral("mutter\""))) {
        const QRegularExpression listening(QStringLiteral("Using public X11 display (:\\d+)"));
        const QDeadlineTimer deadline(20000);
        while (client == Client::XWayland && m_xwayland.isEmpty() && !deadline.hasExpired()) {
            QFile file(log);
            if (file.open(QIODevice::ReadOnly))
                m_xwayland = listening.match(QString::fromLocal8Bit(file.readAll())).captured(1);
            if (m_xwayland.isEmpty())
                QThread::msleep(50);
        }
        const QStringList keys =
            QDir(m_runtime.path()).entryList({QStringLiteral(".mutter-Xwaylandauth.*")}, QDir::Files | QDir::Hidden);
        if (!keys.isEmpty())
            m_xauthority = m_runtime.filePath(keys.first());
        if (client == Client::Wayland || !m_xwayland.isEmpty())
            return true;
    }
    QFile file(log);
    file.open(QIODevice::ReadOnly);
    m_error = QStringLiteral("mutter did not start:\n") + QString::fromLocal8Bit(file.readAll().right(2000));
    return false;
}

bool WestonSession::waitForWeston()
{
    const QString log = m_runtime.filePath(QStringLiteral("weston.log"));
    const QRegularExpression listening(QStringLiteral("xserver listening on display (:\\d+)"));
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired() && m_weston.state() != QProcess::NotRunning && m_xwayland.isEmpty()) {
        QFile file(log);
        if (file.open(QIODevice::ReadOnly))
            m_xwayland = listening.match(QString::fromLocal8Bit(file.readAll())).captured(1);
        if (m_xwayland.isEmpty())
            QThread::msleep(50);
    }
    if (!m_xwayland.isEmpty() && waitForOutput(QStringLiteral("Weston Compositor - screen0\"")))
        return true;
    QFile file(log);
    file.open(QIODevice::ReadOnly);
    m_error = QStringLiteral("weston did not start:\n") + QString::fromLocal8Bit(file.readAll().right(2000));
    return false;
}

// The compositor's socket, and its output's window mapped where the outer
// server put it.
bool WestonSession::waitForOutput(const QString &title)
{
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired() && m_weston.state() != QProcess::NotRunning) {
        // The outer server has no window manager: the output is a child of
        // its root, named by its title.
        const QRegularExpression named(QStringLiteral("^\\s*(0x[0-9a-f]+) \"") + title, QRegularExpression::MultilineOption);
        const QString id =
            named.match(tool(m_display, QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")}))
                .captured(1);
        if (!id.isEmpty() && QFile::exists(m_runtime.filePath(socketName))) {
            const Place output = placeOf(tool(m_display, QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}));
            if (output.viewable) {
                m_output = output.geometry;
                // The compositor follows the pointer only once it has come
                // into its window, and a window mapped under the pointer sees
                // no entry.
                tool(m_display, QStringLiteral("xdotool"),
                     {QStringLiteral("mousemove"), QString::number(screenSize.width() - 1),
                      QString::number(screenSize.height() - 1)});
                QThread::msleep(150);
                pointTo(m_output.bottomRight());
                return true;
            }
        }
        QThread::msleep(50);
    }
    return false;
}

WestonSession::~WestonSession()
{
    m_watch.reset();
    stop(m_program, false);
    // The compositor ends XWayland and its shell's clients as it goes.
    stop(m_weston, true);
    stop(m_bus, true);
    stop(m_server, true);
}

QProcessEnvironment WestonSession::environment(const QString &display) const
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("DISPLAY"), display);
    e.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    // No session bus here: without an address that fails at once, libdbus
    // would try to autolaunch one, which under load can stall for seconds.
    e.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + m_runtime.path() + QStringLiteral("/no-bus"));
    if (display == m_xwayland && !m_xauthority.isEmpty())
        e.insert(QStringLiteral("XAUTHORITY"), m_xauthority);
    e.remove(QStringLiteral("QT_QPA_PLATFORM"));
    e.remove(QStringLiteral("WAYLAND_SOCKET"));
    e.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return e;
}

bool WestonSession::start(const QString &program, Client client)
{
    if (client == Client::XWayland && m_xwayland.isEmpty())
        return false;
    // As on a Wayland desktop: the compositor's socket always, an X display
    // only where XWayland offers one; the program picks its platform itself.
    QProcessEnvironment e = environment(m_xwayland);
    e.insert(QStringLiteral("WAYLAND_DISPLAY"), socketName);
    if (client == Client::Wayland)
        e.remove(QStringLiteral("DISPLAY"));
    m_program.setProcessEnvironment(e);
    m_program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_program.start(program, {});
    if (!m_program.waitForStarted())
        return false;
    // Through XWayland a stop of 2 s leaves the program's stacks in the
    // output; a Wayland client has no such ping to answer.
    if (client == Client::XWayland) {
        // The watch connects from this process.
        if (!m_xauthority.isEmpty())
            qputenv("XAUTHORITY", QFile::encodeName(m_xauthority));
        m_watch = std::make_unique<FreezeWatch>(m_xwayland, m_program.processId());
    }
    return true;
}

int WestonSession::waitForExit(int ms)
{
    if (!m_program.waitForFinished(ms))
        return -1;
    return m_program.exitStatus() == QProcess::NormalExit ? m_program.exitCode() : -2;
}

QString WestonSession::tool(const QString &display, const QString &program, const QStringList &args) const
{
    QProcess p;
    p.setProcessEnvironment(environment(display));
    p.start(program, args);
    p.waitForFinished(10000);
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

QList<WestonSession::Window> WestonSession::windows() const
{
    // xwininfo, not xdotool, for the place: under weston's frames xdotool
    // counts the frame's offset twice.
    QList<Window> found;
    const QStringList ids = tool(m_xwayland, QStringLiteral("xdotool"),
                                 {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                                  QStringLiteral("--pid"), QString::number(m_program.processId()), QStringLiteral("--name"),
                                  QString()})
                                .split(u'\n', Qt::SkipEmptyParts);
    for (const QString &id : ids) {
        const Place place = placeOf(tool(m_xwayland, QStringLiteral("xwininfo"), {QStringLiteral("-id"), id.trimmed()}));
        if (place.geometry.width() > 1 && place.geometry.height() > 1)
            found.append({id.trimmed(), place.title, place.geometry.translated(m_output.topLeft())});
    }
    return found;
}

void WestonSession::pointTo(QPoint at) const
{
    // A single jump may not reach weston; the second, small move does.
    for (const QPoint p : {at - QPoint(1, 0), at}) {
        tool(m_display, QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
        QThread::msleep(150);
    }
}

void WestonSession::click(QPoint at) const
{
    pointTo(at);
    tool(m_display, QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")});
    // Out of the way of the screenshots, yet inside weston's window, where
    // the outer server sends the keys.
    pointTo(m_output.bottomRight());
}

void WestonSession::drag(QPoint from, QPoint to) const
{
    pointTo(from);
    const auto xdotool = [&](const QStringList &args) { tool(m_display, QStringLiteral("xdotool"), args); };
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    // In steps, as a hand moves: weston follows a grab from motion to motion.
    const int steps = 10;
    for (int i = 1; i <= steps; ++i) {
        const QPoint p = from + (to - from) * i / steps;
        xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
        QThread::msleep(30);
    }
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    pointTo(m_output.bottomRight());
}

void WestonSession::key(const QString &keys) const
{
    tool(m_display, QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
}

QImage WestonSession::screenshot() const
{
    const QString file = m_runtime.filePath(QStringLiteral("screen.png"));
    const auto take = [&] {
        tool(m_display, QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file});
        return QImage(file).convertToFormat(QImage::Format_RGB32);
    };
    QImage shot = take();
    const QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        const QImage again = take();
        if (again == shot)
            break;
        shot = again;
    }
    return shot;
}

QImage WestonSession::screenshot(const QString &saveAs) const
{
    const QImage shot = screenshot();
    QDir().mkpath(QFileInfo(saveAs).absolutePath());
    shot.save(saveAs);
    return shot;
}
