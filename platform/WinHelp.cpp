#include "platform/WinHelp.h"

#include "helpviewer/HelpProtocol.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <optional>

namespace help = omenwick::help;

namespace {

WinHelpHook &hook()
{
    static WinHelpHook h;
    return h;
}

// The program's one thread must not wait on the viewer: a viewer that does
// not answer in this time is taken to have the request.
constexpr int ConnectMs = 250;
constexpr int ReplyMs = 750;

std::optional<help::Request> requestFor(const QString &helpFile, unsigned command, unsigned long data)
{
    help::Request r;
    r.file = helpFile;
    switch (command) {
    case HELP_CONTEXT:
        if (data > 0xffffffffUL)
            return std::nullopt;
        r.command = help::Command::Context;
        r.context = static_cast<quint32>(data);
        break;
    case HELP_CONTENTS:
        r.command = help::Command::Contents;
        break;
    case HELP_QUIT:
        r.command = help::Command::Quit;
        r.file.clear();
        break;
    default:
        return std::nullopt;
    }
    if (r.command != help::Command::Quit && (r.file.isEmpty() || !help::fitsOnLine(r.file)))
        return std::nullopt;
    return r;
}

} // namespace

void SetWinHelpHook(WinHelpHook h) { hook() = std::move(h); }

bool WinHelp(QWidget *owner, const QString &helpFile, unsigned command, unsigned long data)
{
    if (hook())
        return hook()(owner, helpFile, command, data);
    // The viewer is a program of its own; no window of ours owns it.
    const auto request = requestFor(helpFile, command, data);
    if (!request)
        return false;
    if (help::send(help::serverName(), *request, ConnectMs, ReplyMs) == help::Delivery::Delivered)
        return true;
    if (request->command == help::Command::Quit)
        return true;   // no viewer open: nothing to close
    const QString viewer = help::findViewer(QCoreApplication::applicationDirPath());
    if (viewer.isEmpty())
        return false;
    // Detached, so the viewer outlives a reading window and the program itself.
    return QProcess::startDetached(viewer, help::toArguments(*request), QFileInfo(viewer).absolutePath());
}
