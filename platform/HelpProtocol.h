#pragma once

// How a program hands a help request to the viewer `omenwick-help`: on its
// command line when the viewer has to be started, or as one line over a local
// socket when a viewer is already running. Both ends build on it: header-only,
// in the layer under both, so neither links the other's code.

#include <QByteArray>
#include <QByteArrayList>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstddef>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace omenwick::help {

inline constexpr char ViewerProgram[] = "omenwick-help";
inline constexpr char DefaultHelpFile[] = "OMENWICK.HLP";
inline constexpr char ProtocolTag[] = "OMENWICK-HELP/1";
// Longest request or reply line; anything longer is dropped.
inline constexpr qsizetype MaxLine = 4096;

enum class Command { Context, Contents, Quit, Status };

struct Request {
    Command command = Command::Contents;
    quint32 context = 0;   // Command::Context only
    QString file;          // Context and Contents only
    // Command line only: the viewer that holds the name does not answer;
    // this one takes its place rather than handing the request to it.
    bool fresh = false;
    // Context and Contents only: what lets the viewer take the keyboard from
    // the asking window. On X a startup id whose "_TIME" part is the user's
    // timestamp, on Wayland an xdg-activation token; empty when there is none.
    QString activation = {};
    bool operator==(const Request &) const = default;
};

// An activation token is one word of printable ASCII.
inline bool isActivationToken(const QString &token)
{
    if (token.isEmpty() || token.size() > 256)
        return false;
    for (const QChar c : token)
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f)
            return false;
    return true;
}

// The X server time in a startup id's "_TIME" part, as startup notification
// writes it; 0 when it has none.
inline quint32 activationTime(const QString &token)
{
    const qsizetype at = token.lastIndexOf(QLatin1String("_TIME"));
    if (at < 0)
        return 0;
    bool ok = false;
    const quint32 time = token.mid(at + 5).toUInt(&ok);
    return ok ? time : 0;
}

// A file name must fit on the request line.
inline bool fitsOnLine(const QString &file)
{
    for (const QChar c : file)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

inline std::optional<quint32> parseNumber(const QString &text)
{
    if (text.isEmpty() || text.size() > 10)
        return std::nullopt;
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    bool ok = false;
    const quint32 n = text.toUInt(&ok);
    return ok ? std::optional<quint32>(n) : std::nullopt;
}

// Command line: omenwick-help [--fresh] [--activation TOKEN] [--context N | --contents | --quit] [FILE]
inline QStringList toArguments(const Request &r)
{
    QStringList args;
    if (r.fresh)
        args << QStringLiteral("--fresh");
    if (!r.activation.isEmpty() && r.command != Command::Quit)
        args << QStringLiteral("--activation") << r.activation;
    switch (r.command) {
    case Command::Context: return args << QStringLiteral("--context") << QString::number(r.context) << r.file;
    case Command::Contents: return args << QStringLiteral("--contents") << r.file;
    case Command::Quit: return {QStringLiteral("--quit")};
    case Command::Status: break;
    }
    return {};
}

// Arguments without the program name. FILE defaults to the program's help file.
inline std::optional<Request> fromArguments(const QStringList &args, QString *error = nullptr)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return std::optional<Request>();
    };
    Request r;
    bool commandSeen = false;
    QStringList files;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == u"--fresh") {
            r.fresh = true;
            continue;
        }
        if (a == u"--activation") {
            if (i + 1 >= args.size() || !isActivationToken(args[i + 1]))
                return fail(QStringLiteral("--activation needs a token"));
            r.activation = args[++i];
            continue;
        }
        if (a == u"--context" || a == u"--contents" || a == u"--quit") {
            if (commandSeen)
                return fail(QStringLiteral("only one of --context, --contents and --quit may be given"));
            commandSeen = true;
            if (a == u"--contents") {
                r.command = Command::Contents;
            } else if (a == u"--quit") {
                r.command = Command::Quit;
            } else {
                if (i + 1 >= args.size())
                    return fail(QStringLiteral("--context needs a context number"));
                const auto n = parseNumber(args[++i]);
                if (!n)
                    return fail(QStringLiteral("not a context number: %1").arg(args[i]));
                r.command = Command::Context;
                r.context = *n;
            }
        } else if (a.startsWith(u'-') && a != u"-") {
            return fail(QStringLiteral("unknown option: %1").arg(a));
        } else {
            files << a;
        }
    }
    if (files.size() > 1)
        return fail(QStringLiteral("only one help file may be given"));
    if (r.command == Command::Quit) {
        if (r.fresh)
            return fail(QStringLiteral("--quit takes no --fresh"));
        if (!files.isEmpty())
            return fail(QStringLiteral("--quit takes no help file"));
        if (!r.activation.isEmpty())
            return fail(QStringLiteral("--quit takes no --activation"));
        return r;
    }
    r.file = files.isEmpty() ? QString::fromLatin1(DefaultHelpFile) : files.first();
    if (r.file.isEmpty() || !fitsOnLine(r.file))
        return fail(QStringLiteral("not a help file name"));
    return r;
}

// Socket request: "OMENWICK-HELP/1 context N FILE", "... contents FILE",
// "... quit" or "... status", one line ending in '\n', UTF-8. FILE is the rest
// of the line, so it may hold blanks. Context and contents may follow an
// "activation TOKEN" after the tag.
inline QByteArray encode(const Request &r)
{
    QByteArray line = ProtocolTag;
    if (!r.activation.isEmpty() && (r.command == Command::Context || r.command == Command::Contents))
        line += " activation " + r.activation.toLatin1();
    switch (r.command) {
    case Command::Context: line += " context " + QByteArray::number(r.context) + ' ' + r.file.toUtf8(); break;
    case Command::Contents: line += " contents " + r.file.toUtf8(); break;
    case Command::Quit: line += " quit"; break;
    case Command::Status: line += " status"; break;
    }
    return line + '\n';
}

inline std::optional<Request> decode(QByteArray line)
{
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.size() > MaxLine)
        return std::nullopt;
    const QString text = QString::fromUtf8(line);
    if (text.toUtf8() != line || !fitsOnLine(text))
        return std::nullopt;
    const QString tag = QString::fromLatin1(ProtocolTag) + u' ';
    if (!text.startsWith(tag))
        return std::nullopt;
    QString rest = text.mid(tag.size());
    Request r;
    if (rest.startsWith(u"activation ")) {
        const qsizetype end = rest.indexOf(u' ', 11);
        r.activation = rest.mid(11, end < 0 ? -1 : end - 11);
        if (end < 0 || !isActivationToken(r.activation))
            return std::nullopt;
        rest = rest.mid(end + 1);
    }
    const qsizetype blank = rest.indexOf(u' ');
    const QString verb = rest.left(blank);
    const QString tail = blank < 0 ? QString() : rest.mid(blank + 1);
    if (verb == u"quit" || verb == u"status") {
        if (blank >= 0 || !r.activation.isEmpty())
            return std::nullopt;
        r.command = verb == u"quit" ? Command::Quit : Command::Status;
        return r;
    }
    if (verb == u"contents") {
        r.command = Command::Contents;
        r.file = tail;
    } else if (verb == u"context") {
        const qsizetype b = tail.indexOf(u' ');
        const auto n = parseNumber(tail.left(b));
        if (b < 0 || !n)
            return std::nullopt;
        r.command = Command::Context;
        r.context = *n;
        r.file = tail.mid(b + 1);
    } else {
        return std::nullopt;
    }
    if (r.file.isEmpty())
        return std::nullopt;
    return r;
}

// The viewer answers a request once it has carried it out: "ok PID TOPIC
// PATH" with its process id, the topic it shows ("contents", a context number
// or "none") and the help file it has open (empty when none); or, for one it
// could not carry out, "refused PID REASON", with the reason it gave the user.
struct Reply {
    qint64 pid = 0;
    QString topic;
    QString path;
    bool refused = false;
    QString reason;
};

inline QByteArray encodeReply(const Reply &r)
{
    if (r.refused) {
        QString reason = r.reason;
        for (QChar &c : reason)
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                c = u' ';
        QByteArray line = "refused " + QByteArray::number(r.pid) + ' ' + reason.toUtf8();
        // Cut at a character's start, to fit the line.
        if (line.size() > MaxLine - 1) {
            qsizetype cut = MaxLine - 1;
            while (cut > 0 && (uchar(line[cut]) & 0xc0) == 0x80)
                --cut;
            line.truncate(cut);
        }
        return line + '\n';
    }
    return "ok " + QByteArray::number(r.pid) + ' ' + r.topic.toUtf8() + ' ' + r.path.toUtf8() + '\n';
}

inline std::optional<Reply> decodeReply(QByteArray line)
{
    if (!line.endsWith('\n'))
        return std::nullopt;
    line.chop(1);
    const QList<QByteArray> parts = line.split(' ');
    bool ok = false;
    Reply r;
    if (parts.size() >= 3 && parts[0] == "refused") {
        r.refused = true;
        r.pid = parts[1].toLongLong(&ok);
        r.reason = QString::fromUtf8(line.mid(parts[0].size() + parts[1].size() + 2));
        if (!ok || r.reason.isEmpty())
            return std::nullopt;
        return r;
    }
    if (parts.size() < 4 || parts[0] != "ok")
        return std::nullopt;
    r.pid = parts[1].toLongLong(&ok);
    if (!ok || parts[2].isEmpty())
        return std::nullopt;
    r.topic = QString::fromUtf8(parts[2]);
    r.path = QString::fromUtf8(line.mid(parts[0].size() + parts[1].size() + parts[2].size() + 3));
    return r;
}

// ---- Where the viewer listens

// One viewer per user and display. Its socket and its lock file lie in a
// folder of the user's own: the runtime folder, else omenwick-UID in the
// temporary folder. A folder is used only when it is one (not a symbolic
// link), belongs to the user and is closed to everyone else, as ssh-agent and
// the X servers check theirs: anyone can make a name in the shared temporary
// folder first. Where no such folder can be had, or where the socket's path
// would not fit an address, the viewer listens under an abstract name, which
// any user may take; both ends check the other's user id on every connection.
struct Endpoint {
    QByteArray folder;        // empty when no private folder can be had
    QString folderProblem;    // why not
    QByteArray socketPath;    // empty when it would not fit an address
    QByteArray lockPath;      // empty without a folder
    QByteArray abstractName;  // without the leading NUL
};

// Why a folder may not hold the viewer's socket; empty when it may.
inline QString folderProblem(const QByteArray &folder)
{
    const QString name = QFile::decodeName(folder);
    struct stat st {};
    if (::lstat(folder.constData(), &st) != 0)
        return QStringLiteral("%1: %2").arg(name, QString::fromLocal8Bit(std::strerror(errno)));
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("%1 is a symbolic link").arg(name);
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("%1 is not a folder").arg(name);
    if (st.st_uid != ::getuid())
        return QStringLiteral("%1 belongs to another user").arg(name);
    if ((st.st_mode & 07777) != 0700)
        return QStringLiteral("%1 has the mode %2, not 700").arg(name).arg(st.st_mode & 07777, 3, 8, QLatin1Char('0'));
    return {};
}

// The display the viewer shows on: the X display without its screen, and
// the Wayland display. A program on another display gets a viewer there.
inline QByteArray displayKey()
{
    QByteArray x = qgetenv("DISPLAY");
    const qsizetype colon = x.lastIndexOf(':');
    if (colon >= 0 && x.indexOf('.', colon) > colon)
        x.truncate(x.indexOf('.', colon));
    if (x.startsWith("unix:"))
        x = x.mid(4);
    QByteArrayList parts;
    for (const QByteArray &part : {x, qgetenv("WAYLAND_DISPLAY")})
        if (!part.isEmpty())
            parts << part;
    const QByteArray key = parts.isEmpty() ? QByteArray("nodisplay") : parts.join('+');
    const bool plain = key.size() <= 40 && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' || c == '+'
            || c == '.' || c == '-' || c == '_';
    });
    return plain ? key : 'h' + QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24);
}

inline Endpoint endpoint()
{
    Endpoint e;
    const QByteArray uid = QByteArray::number(::getuid());
    const QByteArray display = displayKey();
    const QByteArray name = "omenwick-help-" + display;
    e.abstractName = "omenwick-help-" + uid + '-' + display;
    QByteArrayList folders;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.startsWith('/'))
        folders << runtime;
    folders << QFile::encodeName(QDir::tempPath()) + "/omenwick-" + uid;
    QStringList problems;
    for (const QByteArray &folder : folders) {
        // Only the folder of our own naming is made, by whichever end comes first.
        if (folder == folders.last())
            ::mkdir(folder.constData(), 0700);
        const QString problem = folderProblem(folder);
        if (problem.isEmpty()) {
            e.folder = folder;
            break;
        }
        problems << problem;
    }
    if (e.folder.isEmpty()) {
        e.folderProblem = problems.join(QStringLiteral("; "));
        return e;
    }
    e.lockPath = e.folder + '/' + name + ".lock";
    if (std::size_t(e.folder.size() + name.size() + 6) < sizeof(sockaddr_un::sun_path))
        e.socketPath = e.folder + '/' + name + ".sock";
    return e;
}

// How long a viewer that holds the lock may take to listen before it counts
// as one that takes no requests.
inline constexpr int ListenMs = 3000;
// omenwick-help's exit code when another viewer of this user and display is
// open but takes no requests.
inline constexpr int ExitViewerUnreachable = 3;

// The process id of the viewer that holds the endpoint's lock (0 when it
// wrote none yet); nothing when no viewer holds it. Asks without locking.
inline std::optional<qint64> lockHolder(const Endpoint &e)
{
    if (e.lockPath.isEmpty())
        return std::nullopt;
    const int fd = ::open(e.lockPath.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    std::optional<qint64> holder;
    if (::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK) {
        char text[24];
        const ssize_t n = ::pread(fd, text, sizeof text, 0);
        holder = n > 0 ? QByteArray(text, n).trimmed().toLongLong() : 0;
    }
    ::close(fd);
    return holder;
}

// A socket address: a path, or an abstract name after '@'.
struct Address {
    sockaddr_un address{};
    socklen_t length = 0;
    explicit operator bool() const { return length > 0; }
    const sockaddr *get() const { return reinterpret_cast<const sockaddr *>(&address); }
};

inline Address addressOf(const QByteArray &name)
{
    Address a;
    const bool abstract = name.startsWith('@');
    if (name.size() <= 1 || std::size_t(name.size()) >= sizeof a.address.sun_path)
        return a;
    a.address.sun_family = AF_UNIX;
    std::memcpy(a.address.sun_path, name.constData(), std::size_t(name.size()));
    if (abstract)
        a.address.sun_path[0] = '\0';
    // An abstract name is exactly as long as given; a path ends in its NUL.
    a.length = socklen_t(offsetof(sockaddr_un, sun_path) + std::size_t(name.size()) + (abstract ? 0 : 1));
    return a;
}

// The user at the other end of a connected socket; -1 when it cannot be told.
inline qint64 peerUser(int fd)
{
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof peer)
        return -1;
    return peer.uid;
}

// Delivered: the viewer has the request and answered.
// NotAnswering: it took the request but sent no answer in time (it hangs).
// Busy: something listens but takes no connection (a viewer that hangs).
// NoViewer: none listens, or it hung up without answering (it was closing).
// OtherUser: another user's process listens there, or under the abstract
// name something takes no connection (whose, cannot be told); it was told
// nothing.
enum class Delivery { Delivered, NotAnswering, Busy, NoViewer, OtherUser };

// Sends one request to the viewer at one address. A readable stopFd ends the
// wait at once, as NoViewer.
inline Delivery sendTo(const Address &address, const Request &request, int connectMs, int replyMs,
                       std::optional<Reply> *reply = nullptr, int stopFd = -1)
{
    if (!address)
        return Delivery::NoViewer;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return Delivery::NoViewer;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    QElapsedTimer clock;
    clock.start();
    // Waits for the socket, or for the time to pass; false when stopped.
    const auto wait = [fd, stopFd](short events, int ms, bool *ready) {
        pollfd p[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
        int r;
        do
            r = ::poll(p, stopFd >= 0 ? 2 : 1, std::max(ms, 0));
        while (r < 0 && errno == EINTR);
        *ready = r > 0 && p[0].revents;
        return !(r > 0 && stopFd >= 0 && p[1].revents);
    };
    bool ready = false;
    while (::connect(fd, address.get(), address.length) != 0) {
        if (errno == EINTR)
            continue;
        // A local stream socket's backlog is full: its listener takes nothing.
        if (errno == EAGAIN) {
            if (clock.elapsed() >= connectMs)
                return Delivery::Busy;
            pollfd stop{stopFd, POLLIN, 0};
            if (::poll(&stop, stopFd >= 0 ? 1 : 0, 20) > 0)
                return Delivery::NoViewer;
            continue;
        }
        if (errno != EINPROGRESS)
            return Delivery::NoViewer;
        int error = 0;
        socklen_t length = sizeof error;
        if (!wait(POLLOUT, connectMs, &ready) || !ready || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0
            || error)
            return Delivery::NoViewer;
        break;
    }
    // Only a viewer of this user is told anything.
    if (peerUser(fd) != qint64(::getuid()))
        return Delivery::OtherUser;
    clock.start();
    const auto left = [&] { return replyMs - int(clock.elapsed()); };
    const QByteArray line = encode(request);
    for (qsizetype sent = 0; sent < line.size();) {
        const ssize_t n = ::send(fd, line.constData() + sent, std::size_t(line.size() - sent), MSG_NOSIGNAL);
        if (n > 0)
            sent += n;
        else if (n < 0 && errno == EINTR)
            continue;
        else if (n < 0 && errno == EAGAIN && left() > 0 && wait(POLLOUT, left(), &ready))
            continue;
        else
            return n < 0 && errno == EAGAIN ? Delivery::NotAnswering : Delivery::NoViewer;
    }
    QByteArray answer;
    while (!answer.endsWith('\n') && answer.size() <= MaxLine) {
        if (left() <= 0)
            return Delivery::NotAnswering;
        if (!wait(POLLIN, left(), &ready))
            return Delivery::NoViewer;
        if (!ready)
            continue;
        char buffer[512];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0)
            answer.append(buffer, n);
        else if (n == 0 || (errno != EINTR && errno != EAGAIN))
            break; // hung up
    }
    const auto r = decodeReply(answer);
    if (reply)
        *reply = r;
    return r ? Delivery::Delivered : Delivery::NoViewer;
}

// Sends one request to the viewer of this user and display, wherever it
// listens: at its socket file, else under its abstract name.
inline Delivery send(const Endpoint &e, const Request &request, int connectMs, int replyMs,
                     std::optional<Reply> *reply = nullptr, int stopFd = -1)
{
    // Plain POSIX rather than QLocalSocket: the program then needs no Qt
    // Network, which alone costs a seventh of its start-up time.
    if (!e.socketPath.isEmpty()) {
        const Delivery d = sendTo(addressOf(e.socketPath), request, connectMs, replyMs, reply, stopFd);
        if (d != Delivery::NoViewer)
            return d;
    }
    const Delivery d = sendTo(addressOf('@' + e.abstractName), request, connectMs, replyMs, reply, stopFd);
    // Only this user can listen in the private folder; any user can take an
    // abstract name and fill its queue.
    return d == Delivery::Busy ? Delivery::OtherUser : d;
}

// Where a viewer listens when nothing stands in its way.
inline QString serverName()
{
    const Endpoint e = endpoint();
    return QFile::decodeName(e.socketPath.isEmpty() ? '@' + e.abstractName : e.socketPath);
}

// Sends to one named socket: a path, or an abstract name after '@'.
inline Delivery send(const QString &server, const Request &request, int connectMs, int replyMs,
                     std::optional<Reply> *reply = nullptr)
{
    return sendTo(addressOf(QFile::encodeName(server)), request, connectMs, replyMs, reply);
}

// The viewer beside the calling program's executable, else the first on PATH.
// One beside it that cannot be run is still the one meant: the caller says so.
inline QString findViewer(const QString &appDir)
{
    const QFileInfo beside(appDir + u'/' + QString::fromLatin1(ViewerProgram));
    if (!appDir.isEmpty() && beside.isFile())
        return beside.absoluteFilePath();
    return QStandardPaths::findExecutable(QString::fromLatin1(ViewerProgram));
}

} // namespace omenwick::help
