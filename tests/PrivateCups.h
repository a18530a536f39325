#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A CUPS scheduler of the test's own: its configuration, spool and socket in
// a temporary folder, never the machine's printers. Programs reach it through
// the environment that usePrivately() sets.
struct PrintQueue {
    QString name;
    int resolution = 0;  // dots per inch the queue says it prints at; 0: the driver's own
    bool broken = false; // takes jobs, then cannot deliver them
};

class PrivateCups {
public:
    // The first queue is the default. With none the scheduler runs but has
    // no printer at all.
    explicit PrivateCups(const QList<PrintQueue> &queues);
    ~PrivateCups();
    PrivateCups(const PrivateCups &) = delete;
    PrivateCups &operator=(const PrivateCups &) = delete;

    bool ok() const { return m_ok; }
    QString error() const { return m_error; }
    QString socket() const;

    // Points this process, and every program it starts from now on, at the
    // scheduler, with a home and client settings of their own.
    void usePrivately() const;

    // Where the PDF queue's pages land; each job replaces the last.
    QString pdf() const;
    void removePdf() const;
    // Waits until the print system has finished writing a page.
    bool waitForPdf(int ms) const;

    bool setDefault(const QString &queue) const;
    bool rejectJobs(const QString &queue) const;
    bool acceptJobs(const QString &queue) const;
    // A stopped queue takes jobs and keeps them until it is started again.
    bool stopQueue(const QString &queue) const;
    bool startQueue(const QString &queue) const;
    // Ends the scheduler, as when the print system goes away.
    void stop();

private:
    bool admin(const QStringList &args) const;
    bool queueTool(const QString &tool, const QString &queue) const;
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    QProcess m_cupsd;
    bool m_ok = false;
    QString m_error;
};
