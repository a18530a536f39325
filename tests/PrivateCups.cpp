/*
 * Runs a separate cupsd in a temporary folder and gives it print queues, so that tests print
 * through a real scheduler. The constructor works in a fixed order: folders and configuration,
 * start, wait for an answer, printers, classes, default queue; the first failure leaves an error
 * text and ends it. The later calls run CUPS's command line tools, which find the scheduler
 * through this process's environment, so with several objects the last usePrivately() decides
 * which one they reach. Pages are awaited by polling the output files for their end mark.
 */
#include "PrivateCups.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <csignal>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A user's PATH often lacks /usr/sbin, so the system folders are searched first and PATH after
// them. The result is empty when neither has the tool.
QString sbin(const QString &tool)
{
    const QString found = QStandardPaths::findExecutable(tool, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
    return found.isEmpty() ? QStandardPaths::findExecutable(tool) : found;
}

// Replaces the whole file; a short write counts as a failure, like a file that does not open.
bool write(const QString &file, const QByteArray &text)
{
    QFile f(file);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

} // namespace

// QTemporaryDir replaces the X's with random characters, so tests running side by side get folders
// of their own. The queues are kept because output() must later find a class's members by name.
PrivateCups::PrivateCups(const QList<PrintQueue> &queues, const QByteArray &settings)
    : m_dir(QDir::tempPath() + QStringLiteral("/omenwick-cups-XXXXXX")), m_queues(queues)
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
    // A new folder's mode is cut by the umask, which is why tmp and out get theirs from chmod
    // afterwards. "nodevice" has to remain a folder: it is the device of the queues whose backend
    // fails.
    for (const char *sub : {"spool", "cache", "state", "log", "tmp", "out", "ppd", "client", "home", "nodevice"})
        QDir(m_dir.path()).mkpath(QString::fromLatin1(sub));
    ::chmod(QFile::encodeName(path(QStringLiteral("tmp"))).constData(), 01777);
    ::chmod(QFile::encodeName(path(QStringLiteral("out"))).constData(), 0777);

    const QByteArray dir = QFile::encodeName(m_dir.path());
    // The caller's settings come before the first section, so they count for the whole server.
    // FileDevice in the second file is what permits the file: devices that queues get below; the
    // scheduler refuses them otherwise.
    const bool written = write(path(QStringLiteral("cupsd.conf")),
                               "Listen " + dir + "/sock\n"
                               "Browsing Off\nWebInterface No\nLogLevel warn\nDefaultPolicy allowall\n"
                               // Debian's error policy, with its retries quicker.
                               "ErrorPolicy retry-job\nJobRetryInterval 1\nJobRetryLimit 2\n"
                               + settings + "\n"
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
    // test's error output open and the runner waits for it; SIGKILL, as a
    // frozen one would never act on SIGTERM. A session of its own: ctest runs
    // every test in one process group, and a signal another test sends to its
    // group (kill(0, ...)) must not wake a frozen scheduler.
    m_cupsd.setChildProcessModifier([] {
        // This runs in the child between fork and exec, where only async-signal-safe calls are
        // allowed. The death signal is tied to the thread that started the child, so that thread
        // has to last as long as the scheduler is needed.
        setsid();
        prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    // With -f cupsd stays in the foreground, so the QProcess follows the scheduler itself and its
    // process id is the right one for signals.
    m_cupsd.start(cupsd, {QStringLiteral("-f"), QStringLiteral("-c"), path(QStringLiteral("cupsd.conf")),
                          QStringLiteral("-s"), path(QStringLiteral("cups-files.conf"))});
    if (!m_cupsd.waitForStarted(5000)) {
        m_error = QStringLiteral("cupsd did not start");
        return;
    }
    // Must come before the first lpstat or lpadmin, which would otherwise talk to the machine's
    // own scheduler. The environment stays changed even if a later step fails.
    usePrivately();
    // A started process does not yet answer on its socket, so lpstat is asked again and again. The
    // deadline is checked between tries; a last lpstat may run up to 5 seconds beyond it.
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

    // The drivers' PPDs, but without their job control language: PDF and
    // PostScript readers cannot read a page wrapped in printer commands.
    const auto driverPpd = [](const QString &file) {
        // An empty list means that the file could not be opened; an empty file would still give
        // one empty line.
        QFile ppd(file);
        return ppd.open(QIODevice::ReadOnly) ? ppd.readAll().split('\n') : QList<QByteArray>();
    };
    const QList<QByteArray> pdfDriver = driverPpd(QStringLiteral("/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd"));
    const QList<QByteArray> cupsPdfDriver = driverPpd(QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"));
    // The PDF driver is required whatever the queues are, even with none. The cups-pdf driver is
    // checked further down, only when a queue uses it.
    if (pdfDriver.isEmpty()) {
        m_error = QStringLiteral("cups-filters' PDF printer driver is not installed");
        return;
    }
    // Classes after their members.
    QList<PrintQueue> ordered;
    for (const PrintQueue &queue : queues)
        if (queue.members.isEmpty())
            ordered << queue;
    for (const PrintQueue &queue : queues)
        if (!queue.members.isEmpty())
            ordered << queue;
    for (const PrintQueue &queue : std::as_const(ordered)) {
        if (!queue.members.isEmpty()) {
            for (const QString &member : queue.members)
                if (!admin({QStringLiteral("-p"), member, QStringLiteral("-c"), queue.name})) {
                    m_error = QStringLiteral("cannot add %1 to the class %2").arg(member, queue.name);
                    return;
                }
            // A printer is enabled by -E when it is added; a class, which lpadmin creates with its
            // first member, gets the same from these two calls.
            if (!acceptJobs(queue.name) || !startQueue(queue.name)) {
                m_error = QStringLiteral("cannot start the class ") + queue.name;
                return;
            }
            continue;
        }
        // The parallel port's backend fails at once on a folder, and writes
        // into a file as into a port: a raw queue's job on a file: device
        // would go nowhere, as no filter runs to write it.
        QString device = queue.broken         ? QStringLiteral("file:///nonexistent/folder/page.pdf")
                       : queue.backendFails ? QStringLiteral("parallel:") + path(QStringLiteral("nodevice"))
                                            : QStringLiteral("file://") + output(queue);
        // A broken or failing raw queue keeps the device chosen above. A working one needs its
        // output file in place before the first job, so it is made here.
        if (queue.driver == PrintQueue::Raw && !queue.broken && !queue.backendFails) {
            device = QStringLiteral("parallel:") + output(queue);
            clearOutput(queue);
        }
        // The place of -E matters: after -p it enables the queue and lets it accept jobs, while
        // before it lpadmin reads it as a demand for encryption.
        QStringList args{QStringLiteral("-p"), queue.name, QStringLiteral("-E"), QStringLiteral("-v"), device};
        // Resolution, uneven margins and the slow filter are worked into a PPD in the last branch,
        // so they have no effect on raw and PostScript queues.
        if (queue.driver == PrintQueue::Raw) {
            args << QStringLiteral("-m") << QStringLiteral("raw");
        } else if (queue.driver == PrintQueue::PostScript) {
            // The scheduler makes the PPD from CUPS's own driver file.
            args << QStringLiteral("-m") << QStringLiteral("drv:///sample.drv/generic.ppd");
        } else {
            const QList<QByteArray> &driver = queue.driver == PrintQueue::CupsPdf ? cupsPdfDriver : pdfDriver;
            if (driver.isEmpty()) {
                m_error = QStringLiteral("cups-pdf's driver is not installed");
                return;
            }
            QByteArray text;
            for (const QByteArray &line : driver) {
                if (line.startsWith("*JCL"))
                    continue;
                // The four numbers are left, bottom, right and top in points. On Letter, 612 by
                // 792, they leave 9 at the left, 54 at the bottom, 612 - 576 = 36 at the right and
                // 792 - 774 = 18 at the top.
                if (queue.unevenMargins && line.startsWith("*ImageableArea Letter/"))
                    text += "*ImageableArea Letter/Letter: \"9 54 576 774\"\n";
                else if (queue.resolution > 0 && line.startsWith("*DefaultResolution:"))
                    text += "*DefaultResolution: " + QByteArray::number(queue.resolution) + "dpi\n";
                else if (queue.filterSeconds > 0 && line.startsWith("*cupsFilter"))
                    continue;
                else
                    text += line + '\n';
            }
            // The loop has dropped the driver's own filter lines, *cupsFilter2 included, as it has
            // the same beginning. The script thus stands alone on the way instead of competing
            // with them.
            if (queue.filterSeconds > 0) {
                // On the PDF printer's way: sleeps, then passes the page on or fails it.
                const QString filter = path(QStringLiteral("filter-%1").arg(queue.name));
                // CUPS gives a filter the job's file as sixth argument, or none when the job comes
                // on standard input. "${6:--}" turns a missing one into "-", which cat reads as
                // standard input. With filterSeconds 1.5 the script sleeps 1.5 seconds first.
                const QByteArray script = "#!/bin/sh\nsleep " + QByteArray::number(queue.filterSeconds) + "\n"
                    + (queue.filterFails ? QByteArray("echo 'ERROR: the test filter gives up' >&2\nexit 1\n")
                                         : QByteArray("exec cat \"${6:--}\"\n"));
                if (!write(filter, script) || !QFile::setPermissions(filter, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                              | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                                                              | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                                              | QFileDevice::ExeOther)) {
                    m_error = QStringLiteral("cannot write the filter of ") + queue.name;
                    return;
                }
                // The fields are source type, destination type, cost and program. The keyword
                // found is put back after the new line; a driver without it would leave the queue
                // with no filter.
                text.replace("*PCFileName:", "*cupsFilter2: \"application/vnd.cups-pdf application/pdf 0 " + QFile::encodeName(filter)
                                                 + "\"\n*PCFileName:");
            }
            const QString queuePpd = path(QStringLiteral("ppd/%1.ppd").arg(queue.name));
            if (!write(queuePpd, text)) {
                m_error = QStringLiteral("cannot write the PPD of ") + queue.name;
                return;
            }
            args << QStringLiteral("-P") << queuePpd;
        }
        if (!queue.pageSize.isEmpty())
            args << QStringLiteral("-o") << QStringLiteral("PageSize=") + QString::fromLatin1(queue.pageSize);
        // Overrides the scheduler's retry-job for this queue, so a failed job is given up at once.
        // Queues with backendFails alone are not included and go through the retries.
        if (queue.broken || queue.filterFails)
            args << QStringLiteral("-o") << QStringLiteral("printer-error-policy=abort-job");
        if (queue.holdsJobs)
            args << QStringLiteral("-o") << QStringLiteral("job-hold-until-default=indefinite");
        if (!admin(args)) {
            m_error = QStringLiteral("cannot add the queue ") + queue.name;
            return;
        }
    }
    // This is the first of the caller's list, not of the sorted one: a class named first is added
    // after the printers and still becomes the default.
    if (!queues.isEmpty() && !setDefault(queues.first().name)) {
        m_error = QStringLiteral("cannot make a default queue");
        return;
    }
    // Reached only when every step has succeeded, so ok() also vouches for each queue.
    m_ok = true;
}

PrivateCups::~PrivateCups()
{
    stop();
}

void PrivateCups::kill()
{
    // SIGKILL ends a frozen scheduler too, so no thaw is needed. The wait collects the ended
    // process, after which stop() finds nothing left to do.
    if (m_cupsd.state() != QProcess::NotRunning) {
        m_cupsd.kill();
        m_cupsd.waitForFinished(5000);
    }
}

// Once the scheduler has ended its id reads 0, and kill(0, ...) would reach
// this process's whole group: under ctest, every test running beside it.
bool PrivateCups::sendSignal(int sig) const
{
    const pid_t pid = pid_t(m_cupsd.processId());
    return m_cupsd.state() == QProcess::Running && pid > 0 && ::kill(pid, sig) == 0;
}

bool PrivateCups::freeze()
{
    return sendSignal(SIGSTOP);
}

void PrivateCups::thaw()
{
    sendSignal(SIGCONT);
}

void PrivateCups::stop()
{
    // A frozen process does not act on SIGTERM until it is continued. For one that is running,
    // SIGCONT changes nothing.
    thaw();
    if (m_cupsd.state() != QProcess::NotRunning) {
        m_cupsd.terminate();
        // After 5 seconds without an end it is killed; the last wait then collects it, and a
        // second stop() does nothing.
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
    // CUPS clients take a value that begins with a slash as the path of a local socket, not as a
    // host name.
    qputenv("CUPS_SERVER", QFile::encodeName(socket()));
    // No user's or machine's lpoptions and client.conf leak in.
    qputenv("CUPS_SERVERROOT", QFile::encodeName(path(QStringLiteral("client"))));
    // The client tools look for the user's options in .cups under HOME, which is where
    // setUserOptions() writes them.
    qputenv("HOME", QFile::encodeName(path(QStringLiteral("home"))));
    // Either variable would take precedence over the default queue that setDefault() chooses.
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

// The queue that prints a queue's pages: itself, or a class's first member.
const PrintQueue *PrivateCups::printing(const PrintQueue &queue) const
{
    // Follows first members until it meets a queue that is no class, so classes must not contain
    // each other in a circle. An unknown first member gives null. The pointer may be to the
    // caller's own object and is good only as long as that lives.
    if (queue.members.isEmpty())
        return &queue;
    for (const PrintQueue &q : m_queues)
        if (q.name == queue.members.first())
            return printing(q);
    return nullptr;
}

QString PrivateCups::output(const PrintQueue &queue) const
{
    const PrintQueue *q = printing(queue);
    if (!q)
        return {};
    // Raw queues get a file each, while all Pdf queues share one. For a class whose first member
    // is a raw queue "a" the result is out/a.pdf; CupsPdf and PostScript queues end in .ps.
    if (q->driver == PrintQueue::Raw)
        return path(QStringLiteral("out/%1.pdf").arg(q->name));
    return q->driver == PrintQueue::Pdf ? pdf() : path(QStringLiteral("out/%1.ps").arg(q->name));
}

void PrivateCups::clearOutput(const PrintQueue &queue) const
{
    const PrintQueue *q = printing(queue);
    if (!q || q->driver != PrintQueue::Raw) {
        QFile::remove(output(queue));
        return;
    }
    // The port's backend opens the file, but never makes or empties it.
    QFile port(output(queue));
    // An emptied file does not count as output, since waitForFile() wants a size above 0. Everyone
    // may write to it because the backend can run as another user than the test.
    if (port.open(QIODevice::WriteOnly | QIODevice::Truncate))
        port.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                            | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther);
}

bool PrivateCups::waitForOutput(const PrintQueue &queue, int ms) const
{
    return waitForFile(output(queue), ms);
}

bool PrivateCups::waitForPdf(int ms) const
{
    return waitForFile(pdf(), ms);
}

bool PrivateCups::setUserOptions(const QString &queue, const QStringList &options) const
{
    const QString file = path(QStringLiteral("home/.cups/lpoptions"));
    // No options means no file, and a file that was never there is a success as well.
    if (options.isEmpty())
        return !QFile::exists(file) || QFile::remove(file);
    QDir().mkpath(path(QStringLiteral("home/.cups")));
    // The file is replaced, so only one queue has options at a time. Queue "a" with media=A4 and
    // landscape gives the line "Dest a media=A4 landscape".
    return write(file, "Dest " + queue.toUtf8() + ' ' + options.join(QLatin1Char(' ')).toUtf8() + '\n');
}

bool PrivateCups::waitForFile(const QString &file, int ms) const
{
    // A page left from an earlier job satisfies the wait at once, so it must be cleared before the
    // next job is sent. With ms 0 the file is not looked at and the result is false.
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly) && f.size() > 0) {
            // Both PDF and PostScript end with this mark, so finding it near the end shows that
            // the page is complete and not just begun. A file of 1000 bytes is read from 968, one
            // of 20 bytes from 0.
            f.seek(qMax<qint64>(0, f.size() - 32));
            if (f.readAll().contains("%%EOF"))
                return true;
        }
        // Unlike a plain sleep, this keeps the event loop running, so the test's timers and
        // windows go on during the wait.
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
    // Refuses new jobs when they are submitted, whereas stopQueue() lets them in and keeps them
    // waiting.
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

bool PrivateCups::cancelAll() const
{
    QProcess tool;
    tool.start(QStringLiteral("cancel"), {QStringLiteral("-a")});
    // A tool that does not start, or gets no answer within 10 seconds, as from a frozen scheduler,
    // counts as failed.
    return tool.waitForFinished(10000) && tool.exitCode() == 0;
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
