#include "PrivateCups.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>
#include <sys/stat.h>

namespace {

QString sbin(const QString &tool)
{
    const QString found = QStandardPaths::findExecutable(tool, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
    return found.isEmpty() ? QStandardPaths::findExecutable(tool) : found;
}

bool write(const QString &file, const QByteArray &text)
{
    QFile f(file);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

} // namespace

PrivateCups::PrivateCups(const QList<PrintQueue> &queues)
    : m_dir(QDir::tempPath() + QStringLiteral("/omenwick-cups-XXXXXX"))
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    // Run as root, the scheduler hands jobs to filters that run as lp, which
    // must reach the spool and temporary folders.
    QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                            | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                            | QFileDevice::ExeOther);
    for (const char *sub : {"spool", "cache", "state", "log", "tmp", "out", "ppd", "client", "home"})
        QDir(m_dir.path()).mkpath(QString::fromLatin1(sub));
    ::chmod(QFile::encodeName(path(QStringLiteral("tmp"))).constData(), 01777);
    ::chmod(QFile::encodeName(path(QStringLiteral("out"))).constData(), 0777);

    const QByteArray dir = QFile::encodeName(m_dir.path());
    const bool written = write(path(QStringLiteral("cupsd.conf")),
                               "Listen " + dir + "/sock\n"
                               "Browsing Off\nWebInterface No\nLogLevel warn\nDefaultPolicy allowall\n"
                               "<Policy allowall>\n<Limit All>\nOrder allow,deny\nAllow all\n</Limit>\n</Policy>\n"
                               "<Location />\nOrder allow,deny\nAllow all\n</Location>\n")
        && write(path(QStringLiteral("cups-files.conf")),
                 "FileDevice Yes\nServerRoot " + dir + "\nStateDir " + dir + "/state\nCacheDir " + dir
                     + "/cache\nRequestRoot " + dir + "/spool\nTempDir " + dir + "/tmp\nErrorLog " + dir
                     + "/log/error_log\nAccessLog " + dir + "/log/access_log\nPageLog " + dir
                     + "/log/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n");
    if (!written) {
        m_error = QStringLiteral("cannot write the scheduler's configuration");
        return;
    }

    const QString cupsd = sbin(QStringLiteral("cupsd"));
    if (cupsd.isEmpty()) {
        m_error = QStringLiteral("cupsd is not installed");
        return;
    }
    m_cupsd.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_cupsd.setStandardOutputFile(path(QStringLiteral("log/cupsd.out")));
    // A test that crashes takes its scheduler with it, else it holds the
    // test's error output open and the runner waits for it.
    m_cupsd.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_cupsd.start(cupsd, {QStringLiteral("-f"), QStringLiteral("-c"), path(QStringLiteral("cupsd.conf")),
                          QStringLiteral("-s"), path(QStringLiteral("cups-files.conf"))});
    if (!m_cupsd.waitForStarted(5000)) {
        m_error = QStringLiteral("cupsd did not start");
        return;
    }
    usePrivately();
    QDeadlineTimer deadline(15000);
    bool running = false;
    while (!deadline.hasExpired() && m_cupsd.state() == QProcess::Running) {
        QProcess lpstat;
        lpstat.start(QStringLiteral("lpstat"), {QStringLiteral("-r")});
        lpstat.waitForFinished(5000);
        if (lpstat.readAllStandardOutput().contains("scheduler is running")) {
            running = true;
            break;
        }
        QThread::msleep(50);
    }
    if (!running) {
        m_error = QStringLiteral("the private scheduler did not come up; see ") + path(QStringLiteral("log"));
        return;
    }

    // The driver's PPD, but without its job control language: PDF viewers
    // cannot read a PDF wrapped in printer commands.
    QFile ppd(QStringLiteral("/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd"));
    if (!ppd.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("cups-filters' PDF printer driver is not installed");
        return;
    }
    const QList<QByteArray> driver = ppd.readAll().split('\n');
    for (const PrintQueue &queue : queues) {
        QByteArray text;
        for (const QByteArray &line : driver) {
            if (line.startsWith("*JCL"))
                continue;
            if (queue.resolution > 0 && line.startsWith("*DefaultResolution:"))
                text += "*DefaultResolution: " + QByteArray::number(queue.resolution) + "dpi\n";
            else
                text += line + '\n';
        }
        const QString queuePpd = path(QStringLiteral("ppd/%1.ppd").arg(queue.name));
        const QString device = queue.broken ? QStringLiteral("file:///nonexistent/folder/page.pdf")
                                            : QStringLiteral("file://") + pdf();
        QStringList args{QStringLiteral("-p"), queue.name, QStringLiteral("-E"), QStringLiteral("-v"), device,
                         QStringLiteral("-P"), queuePpd};
        if (queue.broken)
            args << QStringLiteral("-o") << QStringLiteral("printer-error-policy=abort-job");
        if (!write(queuePpd, text) || !admin(args)) {
            m_error = QStringLiteral("cannot add the queue ") + queue.name;
            return;
        }
    }
    if (!queues.isEmpty() && !setDefault(queues.first().name)) {
        m_error = QStringLiteral("cannot make a default queue");
        return;
    }
    m_ok = true;
}

PrivateCups::~PrivateCups()
{
    stop();
}

void PrivateCups::stop()
{
    if (m_cupsd.state() != QProcess::NotRunning) {
        m_cupsd.terminate();
        if (!m_cupsd.waitForFinished(5000))
            m_cupsd.kill();
        m_cupsd.waitForFinished(2000);
    }
}

QString PrivateCups::socket() const
{
    return path(QStringLiteral("sock"));
}

void PrivateCups::usePrivately() const
{
    qputenv("CUPS_SERVER", QFile::encodeName(socket()));
    // No user's or machine's lpoptions and client.conf leak in.
    qputenv("CUPS_SERVERROOT", QFile::encodeName(path(QStringLiteral("client"))));
    qputenv("HOME", QFile::encodeName(path(QStringLiteral("home"))));
    qunsetenv("LPDEST");
    qunsetenv("PRINTER");
}

QString PrivateCups::pdf() const
{
    return path(QStringLiteral("out/page.pdf"));
}

void PrivateCups::removePdf() const
{
    QFile::remove(pdf());
}

bool PrivateCups::waitForPdf(int ms) const
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QFile f(pdf());
        if (f.open(QIODevice::ReadOnly) && f.size() > 0) {
            f.seek(qMax<qint64>(0, f.size() - 32));
            if (f.readAll().contains("%%EOF"))
                return true;
        }
        QTest::qWait(50);
    }
    return false;
}

bool PrivateCups::setDefault(const QString &queue) const
{
    return admin({QStringLiteral("-d"), queue});
}

bool PrivateCups::rejectJobs(const QString &queue) const
{
    return queueTool(QStringLiteral("cupsreject"), queue);
}

bool PrivateCups::acceptJobs(const QString &queue) const
{
    return queueTool(QStringLiteral("cupsaccept"), queue);
}

bool PrivateCups::stopQueue(const QString &queue) const
{
    return queueTool(QStringLiteral("cupsdisable"), queue);
}

bool PrivateCups::startQueue(const QString &queue) const
{
    return queueTool(QStringLiteral("cupsenable"), queue);
}

bool PrivateCups::queueTool(const QString &name, const QString &queue) const
{
    QProcess tool;
    tool.start(sbin(name), {queue});
    return tool.waitForFinished(10000) && tool.exitCode() == 0;
}

bool PrivateCups::admin(const QStringList &args) const
{
    QProcess tool;
    tool.start(sbin(QStringLiteral("lpadmin")), args);
    return tool.waitForFinished(10000) && tool.exitCode() == 0;
}
