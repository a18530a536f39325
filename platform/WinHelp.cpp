#include "platform/WinHelp.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

namespace {
WinHelpHook &hook()
{
    static WinHelpHook h;
    return h;
}
}

void SetWinHelpHook(WinHelpHook h) { hook() = std::move(h); }

bool WinHelp(QWidget *owner, const QString &helpFile, unsigned command, unsigned long data)
{
    if (hook())
        return hook()(owner, helpFile, command, data);
    // Provisional: start the viewer beside our own executable.
    const QString viewer = QCoreApplication::applicationDirPath() + QStringLiteral("/omenwick-help");
    return QProcess::startDetached(viewer, {helpFile, QString::number(command), QString::number(data)});
}
