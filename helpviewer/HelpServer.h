#pragma once

#include "platform/HelpProtocol.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace omenwick::help {

// The one viewer of a user and display: an open file description lock on the
// endpoint's lock file (HelpProtocol.h), held for the viewer's life, whatever
// becomes of its socket. The kernel lets it go when the viewer ends, however.
// The file holds the viewer's process id.
class ViewerLock {
public:
    enum State { Locked, Held, Unavailable };
    ViewerLock() = default;
    ~ViewerLock();
    Q_DISABLE_COPY_MOVE(ViewerLock)

    // Held: another viewer has it. Unavailable: no private folder, or the
    // file cannot be opened there.
    State tryLock(const Endpoint &endpoint);
    // Removes the lock file, still locked, then lets the lock go. A viewer
    // that waits on the file finds it gone and makes another.
    void release();
    // Only system calls: also at exit, when nothing else may be left.
    void removeFile() const;

private:
    int m_fd = -1;
    QByteArray m_path;
};

// The running viewer's end of the socket: one request line in, one reply out.
class HelpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<Reply(const Request &)>;
    // Connections held at once; one more lets the oldest go, so that callers
    // who connect and say nothing never lock the user out.
    static constexpr std::size_t MaxConnections = 8;
    // A connection without a whole request line in this time is dropped.
    static constexpr int ReadTimeoutMs = 2000;

    explicit HelpServer(Handler handler, QObject *parent = nullptr);
    ~HelpServer() override;

    // Listens at the endpoint for this user only: at its socket file when
    // the caller holds the endpoint's lock, else, or where the file cannot
    // be had, under its abstract name. While it cannot listen, and whenever
    // its socket file goes, it tries again every second.
    bool listen(const Endpoint &endpoint, bool locked);
    bool isListening() const { return m_listener >= 0; }
    // Where it listens: a path, or '@' and the abstract name.
    QByteArray address() const { return m_address; }
    // Removes its socket file, where the file is still the one it made. Only
    // system calls: also at exit, when nothing else may be left.
    void removeSocketFile() const;
    QString errorString() const { return m_error; }

private:
    struct Connection {
        int fd = -1;
        std::unique_ptr<QSocketNotifier> notifier;
        QByteArray line;
        QElapsedTimer age;
        ~Connection();
    };

    bool bindSocket();
    void closeListener();
    void acceptPending();
    void pauseAccepting();
    void read(Connection *connection);
    void dropOldest();
    void watch();

    Handler m_handler;
    Endpoint m_endpoint;
    bool m_locked = false;
    int m_listener = -1;
    std::unique_ptr<QSocketNotifier> m_acceptor;
    QByteArray m_address;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    // Kept open for the moment no descriptor is left: closed, it lets one
    // waiting caller be taken and refused rather than left to spin on.
    int m_spare = -1;
    std::deque<std::unique_ptr<Connection>> m_connections;
    QTimer m_watch;
    QString m_error;
};

} // namespace omenwick::help
