#include "XSession.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

XSession::XSession()
{
    QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const char *tool : {"Xvfb", "xdotool", "xwininfo", "import"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) {
            m_error = QStringLiteral("%1 is not installed").arg(QLatin1String(tool));
            return;
        }
    }
    for (int n = 150; n < 250; ++n) {
        if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) || QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
            continue;
        m_display = QStringLiteral(":%1").arg(n);
        m_server.start(QStringLiteral("Xvfb"), {m_display, QStringLiteral("-screen"), QStringLiteral("0"),
                                                QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        const QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired() && m_server.state() != QProcess::NotRunning) {
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))) {
                m_ok = true;
                return;
            }
            m_server.waitForFinished(20);
        }
        m_server.kill();
        m_server.waitForFinished();
    }
    m_error = QStringLiteral("no X display could be started");
}

XSession::~XSession()
{
    if (m_program.state() != QProcess::NotRunning) {
        m_program.kill();
        m_program.waitForFinished();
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
    e.remove(QStringLiteral("QT_QPA_PLATFORM"));
    e.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return e;
}

bool XSession::start(const QString &program, const QStringList &args)
{
    m_program.setProcessEnvironment(env());
    m_program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_program.start(program, args);
    return m_program.waitForStarted();
}

int XSession::waitForExit(int ms)
{
    if (!m_program.waitForFinished(ms))
        return -1;
    return m_program.exitStatus() == QProcess::NormalExit ? m_program.exitCode() : -2;
}

QString XSession::tool(const QString &program, const QStringList &args) const
{
    QProcess p;
    p.setProcessEnvironment(env());
    p.start(program, args);
    p.waitForFinished(10000);
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

QList<XSession::Window> XSession::windows() const
{
    return describe(tool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                     QStringLiteral("--pid"), QString::number(pid())}));
}

QList<XSession::Window> XSession::windowsNamed(const QString &pattern) const
{
    return describe(tool(QStringLiteral("xdotool"),
                         {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), pattern}));
}

QList<XSession::Window> XSession::describe(const QString &idList) const
{
    QList<Window> found;
    const QStringList ids = idList.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &id : ids) {
        const QString info = tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
        auto field = [&info](const char *name) {
            const qsizetype at = info.indexOf(QLatin1String(name));
            return at < 0 ? -1 : info.mid(at + qsizetype(qstrlen(name))).section(QLatin1Char('\n'), 0, 0).trimmed().toInt();
        };
        const QRect r(field("Absolute upper-left X:"), field("Absolute upper-left Y:"), field("Width:"), field("Height:"));
        if (r.width() > 1 && r.height() > 1)
            found.append({id, r});
    }
    return found;
}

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
    tool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
}

void XSession::click(int x, int y, int button) const
{
    tool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(x),
                                     QString::number(y), QStringLiteral("click"), QString::number(button)});
}

QImage XSession::screenshot(const QString &saveAs) const
{
    QDir().mkpath(QFileInfo(saveAs).absolutePath());
    tool(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), saveAs});
    return QImage(saveAs);
}
