// omenwick-help: the help viewer of Omenwick. One viewer runs per user and
// display; a later request goes to it over a local socket (HelpProtocol.h).

#include "platform/HelpProtocol.h"
#include "helpviewer/HelpServer.h"
#include "helpviewer/HelpWindow.h"
#include "platform/DisplayPlatform.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

using namespace omenwick::help;

namespace {

const char Version[] = "omenwick-help " OMENWICK_VERSION "\n";

// Beside the executable (the build tree), the data folder of the prefix it is
// installed in (a moved installation), then the configured data folder. Asked
// of the kernel, as --help needs them before the application exists.
QStringList searchFolders()
{
    const QString appDir = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).path();
    QStringList folders{appDir, QDir::cleanPath(appDir + QStringLiteral("/" OMENWICK_HELPDIR_FROM_BINDIR)),
                        QStringLiteral(OMENWICK_HELPDIR)};
    folders.removeDuplicates();
    return folders;
}

// The usage, naming the folders this copy of the viewer looks in.
QByteArray usage()
{
    QByteArray text = "usage: omenwick-help [--fresh] [--activation TOKEN] [--context N | --contents | --quit] [FILE]\n"
                      "       omenwick-help --help | --version\n"
                      "Shows topic N, or the contents, of the help file FILE (default OMENWICK.HLP),\n"
                      "a name without a folder looked for in\n";
    for (const QString &folder : searchFolders())
        text += "  " + QFile::encodeName(folder) + '\n';
    text += "With --fresh it takes the place of an open viewer that does not answer.\n"
            "--activation gives the startup id or activation token that lets it take the keyboard.\n";
    return text;
}

// Prints the usage or the version for these arguments; false for others.
bool printedInfo(const QStringList &args)
{
    if (args == QStringList{QStringLiteral("--help")})
        std::fputs(usage().constData(), stdout);
    else if (args == QStringList{QStringLiteral("--version")})
        std::fputs(Version, stdout);
    else
        return false;
    return true;
}

// What the viewer leaves in the runtime folder, removed however it ends:
// returning from main, exit(), a signal that ends it, or its display gone
// (Qt's display plugins end the process on their own, the Wayland one with
// _exit(), after a warning).
const HelpServer *leftServer = nullptr;
const ViewerLock *leftLock = nullptr;

void removeLeftFiles()
{
    if (leftServer)
        leftServer->removeSocketFile();
    if (leftLock)
        leftLock->removeFile();
}

QtMessageHandler qtHandler = nullptr;

void watchForDisplayLoss(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(u"The Wayland connection") || message.startsWith(u"The X11 connection broke"))
        removeLeftFiles();
    if (qtHandler)
        qtHandler(type, context, message);
}

int signalPipe[2] = {-1, -1};

void onEndSignal(int)
{
    const char byte = 1;
    const ssize_t written = ::write(signalPipe[1], &byte, 1);
    (void)written;
}

// SIGTERM, SIGHUP and SIGINT end the viewer as closing it does.
void endOnSignals(QObject *context)
{
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        removeLeftFiles();
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int sig : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(sig, &action, nullptr);
}

} // namespace

int main(int argc, char *argv[])
{
    // Before the application, which needs a display: these need none.
    if (argc == 2 && printedInfo({QString::fromLocal8Bit(argv[1])}))
        return 0;

    // Whole scale factors, as the program rounds them, so both look alike.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
    // On the same display platform as the program that asks for it.
    // A startup id from the program that asked: Qt names it on the first
    // window, whose manager then lets it take the keyboard as the user's own.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--activation") == 0 && activationTime(QString::fromLatin1(argv[i + 1])))
            qputenv("DESKTOP_STARTUP_ID", argv[i + 1]);
    PlatformArguments platformArgs(argc, argv);
    if (!DisplayUsable(platformArgs))
        return 1;
    QApplication app(platformArgs.argc(), platformArgs.argv());
    QApplication::setApplicationName(QStringLiteral("omenwick-help"));
    QApplication::setDesktopFileName(QStringLiteral(OMENWICK_APP_ID));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral(OMENWICK_APP_ID)));

    const QStringList args = QApplication::arguments().mid(1);
    if (printedInfo(args))
        return 0;
    QString error;
    const auto request = fromArguments(args, &error);
    if (!request) {
        std::fprintf(stderr, "omenwick-help: %s\n%s", qPrintable(error), usage().constData());
        return 2;
    }

    const Endpoint endpoint = omenwick::help::endpoint();
    // Handed to the viewer that is open: 0 when it has it, else why not.
    const auto handOver = [&]() -> std::optional<int> {
        const Delivery d = send(endpoint, *request, 250, 3000);
        if (d == Delivery::Delivered)
            return 0;
        if (d == Delivery::Busy || d == Delivery::NotAnswering) {
            std::fprintf(stderr, "omenwick-help: the help viewer that is open does not answer\n");
            return ExitViewerUnreachable;
        }
        return std::nullopt;
    };
    // A fresh viewer replaces one that hangs: it hands nothing to it.
    if (!request->fresh) {
        if (const auto handed = handOver())
            return *handed;
    }
    if (request->command == Command::Quit)
        return 0;

    // At most one viewer, whatever becomes of its socket. One that holds the
    // lock may be starting: give it the time to listen.
    ViewerLock lock;
    ViewerLock::State locked = lock.tryLock(endpoint);
    QElapsedTimer clock;
    clock.start();
    for (; locked == ViewerLock::Held; locked = lock.tryLock(endpoint)) {
        if (!request->fresh) {
            if (const auto handed = handOver())
                return *handed;
        }
        if (clock.elapsed() > ListenMs) {
            const auto holder = lockHolder(endpoint);
            std::fprintf(stderr, "omenwick-help: the help viewer that is open (process %lld) takes no requests\n",
                         holder ? *holder : 0LL);
            return ExitViewerUnreachable;
        }
        QThread::msleep(50);
    }
    if (!endpoint.folderProblem.isEmpty())
        std::fprintf(stderr, "omenwick-help: no private folder for the socket: %s\n", qPrintable(endpoint.folderProblem));

    HelpWindow window(searchFolders());
    // Answered once carried out: the page's cost is bounded, so the caller
    // waits a fraction of its patience at most, and a refusal says why.
    HelpServer server([&](const Request &r) {
        const Reply reply = window.handle(r);
        if (r.command == Command::Quit)
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return reply;
    });
    leftServer = &server;
    if (locked == ViewerLock::Locked)
        leftLock = &lock;
    std::atexit(removeLeftFiles);
    qtHandler = qInstallMessageHandler(watchForDisplayLoss);
    endOnSignals(&app);
    if (!server.listen(endpoint, locked == ViewerLock::Locked)) {
        // Without the lock another viewer may have the name: let it show the topic.
        if (locked != ViewerLock::Locked && !request->fresh && handOver() == 0)
            return 0;
        std::fprintf(stderr, "omenwick-help: cannot listen for requests, trying again: %s\n",
                     qPrintable(server.errorString()));
    }
    QObject::connect(&window, &HelpWindow::nothingToShow, &app, &QCoreApplication::quit);
    window.handle(*request);
    const int code = QApplication::exec();
    removeLeftFiles();
    leftServer = nullptr;
    leftLock = nullptr;
    qInstallMessageHandler(qtHandler);
    // A page still being tried may take a while to its end; it shows nothing.
    if (!HelpBrowser::waitForTrials(1000)) {
        std::fflush(nullptr);
        ::_exit(code);
    }
    // Qt's Wayland client can hang in its own teardown.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        LeaveWithoutPlatformTeardown(code);
    return code;
}
