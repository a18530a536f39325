#include "platform/DisplayPlatform.h"
#include "shell/Startup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Whole scale factors only, so the 16-colour pictures stay crisp.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
    PlatformArguments args(argc, argv);
    if (!DisplayUsable(args))
        return 1;
    QApplication app(args.argc(), args.argv());
    // Lets a desktop match the program's windows to its entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.omenwick.Omenwick"));
    const int status = StartOmenwick();
    // Qt's Wayland client can hang in its own teardown.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        LeaveWithoutPlatformTeardown(status);
    return status;
}
