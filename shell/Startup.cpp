#include "shell/Startup.h"

#include "platform/Application.h"
#include "shell/Cardunit.h"
#include "shell/Splash.h"

#include <QCoreApplication>

int StartOmenwick()
{
    // The window class is fixed when the first window is made, the splash,
    // long before the title is set.
    QCoreApplication::setApplicationName(QStringLiteral("Omenwick"));
    InitApplication();
    // The splash's window is mapped before any control exists, so Qt's
    // accessibility bridge (its session bus round trips come with the first
    // caption) connects after the first map, not before it.
    TSplashForm::ShowWindowFirst();
    // The creation handler shows the splash screen while the window is hidden.
    auto mainForm = CreateForm<TForm1>();
    Application->SetMainForm(mainForm.get());
    mainForm->Show();
    Application->SetTitle(QStringLiteral("Omenwick"));
    const int code = Application->Run();
    Application->SetMainForm(nullptr);
    return code;
}
