#include "platform/Application.h"
#include "shell/Cardunit.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Whole scale factors only, so the 16-colour pictures stay crisp.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
    QApplication app(argc, argv);
    InitApplication();

    auto mainForm = CreateForm<TForm1>();
    Application->SetMainForm(mainForm.get());
    mainForm->Show();
    Application->SetTitle(QStringLiteral("Omenwick"));
    return Application->Run();
}
