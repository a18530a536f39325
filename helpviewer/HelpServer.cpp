#include "helpviewer/HelpServer.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace omenwick::help {

namespace {

QString lastError(const QByteArray &what)
{
    return QStringLiteral("%1: %2").arg(QFile::decodeName(what), QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

ViewerLock::~ViewerLock()
{
    release();
}

void ViewerLock::removeFile() const
{
    struct stat held {}, named {};
    if (m_fd >= 0 && ::fstat(m_fd, &held) == 0 && ::lstat(m_path.constData(), &named) == 0
        && held.st_dev == named.st_dev && held.st_ino == named.st_ino)
        ::unlink(m_path.constData());
}

void ViewerLock::release()
{
    if (m_fd < 0)
        return;
    removeFile();
    ::close(m_fd);
    m_fd = -1;
}

ViewerLock::State ViewerLock::tryLock(const Endpoint &endpoint)
{
    if (m_fd >= 0)
        return Locked;
    if (endpoint.lockPath.isEmpty())
        return Unavailable;
    const int fd = ::open(endpoint.lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return Unavailable;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        const bool held = errno == EAGAIN || errno == EACCES;
        ::close(fd);
        return held ? Held : Unavailable;
    }
    // A viewer that ended removed the file after this one opened it: the
    // lock is on a file no one else finds.
    struct stat locked {}, named {};
    if (::fstat(fd, &locked) != 0 || ::lstat(endpoint.lockPath.constData(), &named) != 0
        || locked.st_dev != named.st_dev || locked.st_ino != named.st_ino) {
        ::close(fd);
        return Held;
    }
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    // The lock alone counts; the number only names the holder.
    const bool written = ::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.constData(), std::size_t(pid.size()), 0) > 0;
    Q_UNUSED(written)
    m_fd = fd;
    m_path = endpoint.lockPath;
    return Locked;
}

HelpServer::Connection::~Connection()
{
    // Qt must forget the descriptor before it is closed.
    notifier.reset();
    ::close(fd);
}

HelpServer::HelpServer(Handler handler, QObject *parent)
    : QObject(parent)
    , m_handler(std::move(handler))
{
    m_watch.setInterval(1000);
    connect(&m_watch, &QTimer::timeout, this, &HelpServer::watch);
}

HelpServer::~HelpServer()
{
    m_connections.clear();
    removeSocketFile();
    closeListener();
    if (m_spare >= 0)
        ::close(m_spare);
}

bool HelpServer::listen(const Endpoint &endpoint, bool locked)
{
    m_endpoint = endpoint;
    m_locked = locked;
    if (m_spare < 0)
        m_spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    m_watch.start();
    return bindSocket();
}

bool HelpServer::bindSocket()
{
    const auto bindTo = [this](const QByteArray &name) {
        const Address a = addressOf(name);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0 || !a || ::bind(fd, a.get(), a.length) != 0 || ::listen(fd, 16) != 0) {
            m_error = a ? lastError(name) : QStringLiteral("%1: the name is too long").arg(QFile::decodeName(name));
            if (fd >= 0)
                ::close(fd);
            return -1;
        }
        return fd;
    };
    m_error.clear();
    QString fileError;
    int fd = -1;
    const QByteArray &path = m_endpoint.socketPath;
    if (m_locked && !path.isEmpty()) {
        // Under the lock a socket left at the path is a dead viewer's; anything
        // else there is left alone, and the abstract name serves instead.
        struct stat st {};
        if (::lstat(path.constData(), &st) == 0 && S_ISSOCK(st.st_mode))
            ::unlink(path.constData());
        fd = bindTo(path);
        if (fd >= 0 && ::stat(path.constData(), &st) == 0) {
            ::chmod(path.constData(), 0600);
            m_device = st.st_dev;
            m_inode = st.st_ino;
            m_address = path;
        }
        fileError = m_error;
    }
    if (fd < 0) {
        m_address = '@' + m_endpoint.abstractName;
        fd = bindTo(m_address);
        if (fd < 0 && !fileError.isEmpty())
            m_error = fileError + QStringLiteral("; ") + m_error;
    }
    if (fd < 0) {
        m_address.clear();
        return false;
    }
    m_listener = fd;
    m_acceptor = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_acceptor.get(), &QSocketNotifier::activated, this, &HelpServer::acceptPending);
    return true;
}

void HelpServer::removeSocketFile() const
{
    struct stat st {};
    if (m_listener >= 0 && m_address == m_endpoint.socketPath && !m_address.isEmpty()
        && ::lstat(m_address.constData(), &st) == 0 && st.st_dev == m_device && st.st_ino == m_inode)
        ::unlink(m_address.constData());
}

void HelpServer::closeListener()
{
    if (m_listener < 0)
        return;
    m_acceptor.reset();
    ::close(m_listener);
    m_listener = -1;
    m_address.clear();
}

void HelpServer::acceptPending()
{
    for (;;) {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            // This user's requests only.
            if (peerUser(fd) != qint64(::getuid())) {
                ::close(fd);
                continue;
            }
            if (m_connections.size() >= MaxConnections)
                dropOldest();
            auto c = std::make_unique<Connection>();
            c->fd = fd;
            c->age.start();
            c->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
            Connection *raw = c.get();
            connect(c->notifier.get(), &QSocketNotifier::activated, this, [this, raw] { read(raw); });
            m_connections.push_back(std::move(c));
            // A caller sends its line as it connects: served now, it frees its
            // descriptor before the next caller may need it.
            read(raw);
            if (m_listener < 0)
                return; // the handler served events, and the socket went meanwhile
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno == EAGAIN)
            return;
        if (errno == EMFILE || errno == ENFILE) {
            // The kernel says so before it looks for a caller: is one waiting?
            pollfd waiting{m_listener, POLLIN, 0};
            if (::poll(&waiting, 1, 0) <= 0)
                return;
            // Out of descriptors: the newest caller is served before the oldest.
            if (!m_connections.empty()) {
                dropOldest();
                continue;
            }
            if (m_spare >= 0) {
                ::close(m_spare);
                const int refused = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (refused >= 0)
                    ::close(refused);
                m_spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
                if (refused >= 0 && m_spare >= 0)
                    continue;
            }
        }
        // Never stop listening: a caller left waiting would wake us at once
        // again, so wait a moment before the next try.
        pauseAccepting();
        return;
    }
}

void HelpServer::pauseAccepting()
{
    m_acceptor->setEnabled(false);
    QTimer::singleShot(200, m_acceptor.get(), [this] {
        m_acceptor->setEnabled(true);
        if (m_spare < 0)
            m_spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    });
}

void HelpServer::dropOldest()
{
    m_connections.pop_front();
}

void HelpServer::read(Connection *connection)
{
    for (;;) {
        char buffer[1024];
        const ssize_t n = ::recv(connection->fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return;
        if (n > 0) {
            connection->line.append(buffer, n);
            if (!connection->line.contains('\n') && connection->line.size() <= MaxLine)
                continue;
        }
        break;
    }
    // Taken out of the list first: the handler may open a box, and the
    // events served meanwhile may drop connections.
    const auto it = std::find_if(m_connections.begin(), m_connections.end(),
                                 [connection](const auto &c) { return c.get() == connection; });
    if (it == m_connections.end())
        return;
    std::unique_ptr<Connection> c = std::move(*it);
    m_connections.erase(it);
    c->notifier->setEnabled(false);
    const qsizetype end = c->line.indexOf('\n');
    if (end < 0)
        return; // hung up, or a line too long
    const auto request = decode(c->line.left(end + 1));
    const QByteArray answer = request ? encodeReply(m_handler(*request)) : QByteArray("error bad request\n");
    // A reply this short fits the socket's buffer; a caller gone by now goes
    // without.
    const ssize_t sent = ::send(c->fd, answer.constData(), std::size_t(answer.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    Q_UNUSED(sent)
}

void HelpServer::watch()
{
    while (!m_connections.empty() && m_connections.front()->age.elapsed() > ReadTimeoutMs)
        dropOldest();
    if (m_listener >= 0 && m_address == m_endpoint.socketPath) {
        // The file was removed or replaced: listen anew.
        struct stat st {};
        if (::lstat(m_endpoint.socketPath.constData(), &st) != 0 || st.st_dev != m_device || st.st_ino != m_inode)
            closeListener();
    }
    if (m_listener < 0)
        bindSocket();
}

} // namespace omenwick::help
