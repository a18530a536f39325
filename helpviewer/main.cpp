// omenwick-help: the help viewer of Omenwick. One viewer runs per user; a
// later request goes to it over a local socket (HelpProtocol.h).

#include "helpviewer/HelpProtocol.h"
#include "helpviewer/HelpServer.h"
#include "helpviewer/HelpWindow.h"
#include "platform/DisplayPlatform.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QTimer>

#include <cstdio>

using namespace omenwick::help;

namespace {

const char Usage[] = "usage: omenwick-help [--context N | --contents | --quit] [FILE]\n"
                     "Shows topic N, or the contents, of the help file FILE (default OMENWICK.HLP),\n"
                     "looked for beside this program and in " OMENWICK_HELPDIR ".\n";

// Beside the executable (the build tree), the data folder of the prefix it is
// installed in (a moved installation), then the configured data folder.
QStringList searchFolders()
{
    const QString appDir = QCoreApplication::applicationDirPath();
    return {appDir, QDir::cleanPath(appDir + QStringLiteral("/" OMENWICK_HELPDIR_FROM_BINDIR)),
            QStringLiteral(OMENWICK_HELPDIR)};
}

} // namespace

int main(int argc, char *argv[])
{
    // On the same display platform as the program that asks for it.
    PlatformArguments platformArgs(argc, argv);
    QApplication app(platformArgs.argc(), platformArgs.argv());
    QApplication::setApplicationName(QStringLiteral("omenwick-help"));
    QApplication::setDesktopFileName(QStringLiteral(OMENWICK_APP_ID));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral(OMENWICK_APP_ID)));

    const QStringList args = QApplication::arguments().mid(1);
    if (args == QStringList{QStringLiteral("--help")}) {
        std::fputs(Usage, stdout);
        return 0;
    }
    QString error;
    const auto request = fromArguments(args, &error);
    if (!request) {
        std::fprintf(stderr, "omenwick-help: %s\n%s", qPrintable(error), Usage);
        return 2;
    }

    const QString name = serverName();
    if (send(name, *request, 250, 2000) == Delivery::Delivered)
        return 0;
    if (request->command == Command::Quit)
        return 0;

    HelpWindow window(searchFolders());
    HelpServer server([&window](const Request &r) {
        const Reply reply = window.handle(r);
        if (r.command == Command::Quit)
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return reply;
    });
    if (!server.listen(name)) {
        // Another viewer may have started at the same moment: let it show the topic.
        if (send(name, *request, 250, 2000) == Delivery::Delivered)
            return 0;
        std::fprintf(stderr, "omenwick-help: cannot listen for requests: %s\n", qPrintable(server.errorString()));
    }
    QObject::connect(&window, &HelpWindow::nothingToShow, &app, &QCoreApplication::quit);
    window.handle(*request);
    return QApplication::exec();
}
