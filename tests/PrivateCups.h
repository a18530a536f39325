#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A CUPS scheduler of the test's own: its configuration, spool and socket in
// a temporary folder, never the machine's printers. Programs reach it through
// the environment that usePrivately() sets.
struct PrintQueue {
    // cups-filters' PDF printer (Letter); cups-pdf's own PPD (A4); Debian's
    // Generic PostScript Printer, these two writing PostScript; none, a raw
    // queue that writes the job as it came (a PDF of ours), naming no paper.
    enum Driver { Pdf, CupsPdf, PostScript, Raw };

    QString name;
    int resolution = 0;  // dots per inch the queue says it prints at; 0: the driver's own
    bool broken = false; // takes jobs, then cannot deliver them
    Driver driver = Pdf;
    QByteArray pageSize = {}; // the queue's default paper (a PPD name); empty: the driver's
    double filterSeconds = 0; // a filter on the way that takes this long
    bool filterFails = false; // ... and then fails the job
    // Its backend fails every try, under the scheduler's error policy
    // (Debian's: retry the job a while, then give it up).
    bool backendFails = false;
    // A class of these queues, added after them; it prints what its first
    // member prints.
    QStringList members = {};
    // The PDF printer's Letter with uneven margins: 9 points left, 36
    // right, 18 top, 54 bottom.
    bool unevenMargins = false;
    // Holds every job until it is released (job-hold-until-default).
    bool holdsJobs = false;
};

class PrivateCups {
public:
    // The first queue is the default. With none the scheduler runs but has
    // no printer at all. `settings`: more lines for cupsd.conf.
    explicit PrivateCups(const QList<PrintQueue> &queues, const QByteArray &settings = {});
    ~PrivateCups();
    PrivateCups(const PrivateCups &) = delete;
    PrivateCups &operator=(const PrivateCups &) = delete;

    bool ok() const { return m_ok; }
    QString error() const { return m_error; }
    QString socket() const;

    // Points this process, and every program it starts from now on, at the
    // scheduler, with a home and client settings of their own.
    void usePrivately() const;

    // Where the PDF queues' pages land; each job replaces the last.
    QString pdf() const;
    void removePdf() const;
    // Waits until the print system has finished writing a page.
    bool waitForPdf(int ms) const;
    // Where the queue's pages land, PDF or PostScript, and the wait for one.
    QString output(const PrintQueue &queue) const;
    bool waitForOutput(const PrintQueue &queue, int ms) const;
    // Takes the last page away before the next.
    void clearOutput(const PrintQueue &queue) const;
    // The user's lpoptions for a queue ("media=A4", "landscape"); none clears them.
    bool setUserOptions(const QString &queue, const QStringList &options) const;

    bool setDefault(const QString &queue) const;
    bool rejectJobs(const QString &queue) const;
    bool acceptJobs(const QString &queue) const;
    // A stopped (disabled) queue takes jobs and keeps them until it is
    // started again.
    bool stopQueue(const QString &queue) const;
    bool startQueue(const QString &queue) const;
    // Cancels every job of every queue.
    bool cancelAll() const;
    // Ends the scheduler, as when the print system goes away.
    void stop();
    // Kills it at once, as a crash would.
    void kill();
    // Freezes it: it takes connections but answers nothing; and lets it go on.
    bool freeze();
    void thaw();

private:
    bool sendSignal(int sig) const;
    bool admin(const QStringList &args) const;
    bool waitForFile(const QString &file, int ms) const;
    bool queueTool(const QString &tool, const QString &queue) const;
    QString path(const QString &name) const { return m_dir.filePath(name); }
    const PrintQueue *printing(const PrintQueue &queue) const;

    QTemporaryDir m_dir;
    QProcess m_cupsd;
    QList<PrintQueue> m_queues;
    bool m_ok = false;
    QString m_error;
};
