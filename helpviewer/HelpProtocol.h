#pragma once

// How a program hands a help request to the viewer `omenwick-help`: on its
// command line when the viewer has to be started, or as one line over a local
// socket when a viewer is already running. Header-only, so the program's help
// client needs no link to the viewer's code.

#include <QByteArray>
#include <QCoreApplication>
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
#include <optional>

#include <poll.h>
#include <sys/socket.h>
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
    bool operator==(const Request &) const = default;
};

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

// Command line: omenwick-help [--context N | --contents | --quit] [FILE]
inline QStringList toArguments(const Request &r)
{
    switch (r.command) {
    case Command::Context: return {QStringLiteral("--context"), QString::number(r.context), r.file};
    case Command::Contents: return {QStringLiteral("--contents"), r.file};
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
        if (!files.isEmpty())
            return fail(QStringLiteral("--quit takes no help file"));
        return r;
    }
    r.file = files.isEmpty() ? QString::fromLatin1(DefaultHelpFile) : files.first();
    if (r.file.isEmpty() || !fitsOnLine(r.file))
        return fail(QStringLiteral("not a help file name"));
    return r;
}

// Socket request: "OMENWICK-HELP/1 context N FILE", "... contents FILE",
// "... quit" or "... status", one line ending in '\n', UTF-8. FILE is the rest
// of the line, so it may hold blanks.
inline QByteArray encode(const Request &r)
{
    QByteArray line = ProtocolTag;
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
    const QString rest = text.mid(tag.size());
    const qsizetype blank = rest.indexOf(u' ');
    const QString verb = rest.left(blank);
    const QString tail = blank < 0 ? QString() : rest.mid(blank + 1);
    Request r;
    if (verb == u"quit" || verb == u"status") {
        if (blank >= 0)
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

// The viewer answers every request with "ok PID TOPIC PATH": its process id,
// the topic it shows ("contents", a context number or "none") and the help
// file it has open (empty when none).
struct Reply {
    qint64 pid = 0;
    QString topic;
    QString path;
};

inline QByteArray encodeReply(const Reply &r)
{
    return "ok " + QByteArray::number(r.pid) + ' ' + r.topic.toUtf8() + ' ' + r.path.toUtf8() + '\n';
}

inline std::optional<Reply> decodeReply(QByteArray line)
{
    if (!line.endsWith('\n'))
        return std::nullopt;
    line.chop(1);
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() < 4 || parts[0] != "ok")
        return std::nullopt;
    bool ok = false;
    Reply r;
    r.pid = parts[1].toLongLong(&ok);
    if (!ok || parts[2].isEmpty())
        return std::nullopt;
    r.topic = QString::fromUtf8(parts[2]);
    r.path = QString::fromUtf8(line.mid(parts[0].size() + parts[1].size() + parts[2].size() + 3));
    return r;
}

// One viewer per user: the socket lives in the user's runtime folder, or under
// a name carrying the user id in the temporary folder.
inline QString serverName()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime + QStringLiteral("/omenwick-help");
    return QStringLiteral("omenwick-help-%1").arg(::getuid());
}

enum class Delivery { Delivered, NoViewer };

// Sends one request to a running viewer. NoViewer when none listens, or when
// it hung up without answering (it was closing). A viewer that is slow to
// answer counts as reached: the caller must not wait for it.
inline Delivery send(const QString &server, const Request &request, int connectMs, int replyMs,
                     std::optional<Reply> *reply = nullptr)
{
    // Plain POSIX rather than QLocalSocket: the program then needs no Qt
    // Network, which alone costs a seventh of its start-up time. QLocalServer
    // listens on a file-system socket: the name itself when it is a path, else
    // the name in the temporary folder.
    const QByteArray path = QFile::encodeName(server.startsWith(u'/') ? server : QDir::tempPath() + u'/' + server);
    sockaddr_un address{};
    if (path.isEmpty() || std::size_t(path.size()) >= sizeof(address.sun_path))
        return Delivery::NoViewer;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return Delivery::NoViewer;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    const auto wait = [fd](short events, int ms) {
        pollfd p{fd, events, 0};
        int r;
        do
            r = ::poll(&p, 1, std::max(ms, 0));
        while (r < 0 && errno == EINTR);
        return r > 0;
    };
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS && errno != EAGAIN)
            return Delivery::NoViewer;
        int error = 0;
        socklen_t length = sizeof error;
        if (!wait(POLLOUT, connectMs) || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error)
            return Delivery::NoViewer;
    }
    QElapsedTimer clock;
    clock.start();
    const auto left = [&] { return replyMs - int(clock.elapsed()); };
    const QByteArray line = encode(request);
    for (qsizetype sent = 0; sent < line.size();) {
        const ssize_t n = ::send(fd, line.constData() + sent, std::size_t(line.size() - sent), MSG_NOSIGNAL);
        if (n > 0)
            sent += n;
        else if (n < 0 && errno == EINTR)
            continue;
        else if (n < 0 && errno == EAGAIN && left() > 0 && wait(POLLOUT, left()))
            continue;
        else
            return n < 0 && errno == EAGAIN ? Delivery::Delivered : Delivery::NoViewer;
    }
    QByteArray answer;
    while (!answer.endsWith('\n') && answer.size() <= MaxLine) {
        if (left() <= 0)
            return Delivery::Delivered; // slow to answer, but it has the request
        if (!wait(POLLIN, left()))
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

// The viewer beside the calling program's executable, else the first on PATH.
inline QString findViewer(const QString &appDir)
{
    const QFileInfo beside(appDir + u'/' + QString::fromLatin1(ViewerProgram));
    if (!appDir.isEmpty() && beside.isFile() && beside.isExecutable())
        return beside.absoluteFilePath();
    return QStandardPaths::findExecutable(QString::fromLatin1(ViewerProgram));
}

} // namespace omenwick::help
