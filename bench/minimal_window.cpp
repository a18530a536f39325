// Reference program for the start-up benchmark: the least a Qt Widgets program
// does to show a splash-sized window at once and a main-window-sized one 1.5 s
// later, so omenwick is measured against the cost of Qt itself. Built a second
// time with OMENWICK_BENCH_LABEL, the splash shows one label: the floor for the
// first painted frame of a window with text (its font machinery).
#include <QApplication>
#include <QByteArray>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#ifdef OMENWICK_BENCH_LABEL
#include <QLabel>
#endif

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

class Window : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape)
            QCoreApplication::exit(0);
        else
            QWidget::keyPressEvent(event);
    }
};

// Value of "--name=N", or 0; read before QApplication so Qt never sees them.
int intOption(int argc, char **argv, const char *name)
{
    const std::size_t len = std::strlen(name);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], name, len) == 0 && argv[i][len] == '=')
            return std::atoi(argv[i] + len + 1);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Only for checking the bench itself: a deliberately slower, bigger variant.
    const int delayMs = intOption(argc, argv, "--delay-ms");
    const int ballastMiB = intOption(argc, argv, "--ballast-mib");
    if (delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));

    QApplication app(argc, argv);

    // Filled, so the pages are resident and count in VmHWM.
    const QByteArray ballast(qsizetype(ballastMiB) * 1024 * 1024, 'x');

    Window splash(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint);
    splash.resize(324, 133);
#ifdef OMENWICK_BENCH_LABEL
    QLabel label(QStringLiteral("Omenwick"), &splash);
    label.setGeometry(6, 14, 312, 22);
    label.setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The splash's own title font, so both look up and load the same face.
    QFont font;
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    font.setPixelSize(19);
    font.setBold(true);
    label.setFont(font);
#endif
    splash.show();

    // Client size of omenwick's main window: without a window manager the
    // X window is the client area, so both programs map the same pixels.
    Window mainWindow;
    mainWindow.setWindowTitle(QStringLiteral("Minimal window"));
    mainWindow.resize(368, 359);

    QTimer::singleShot(1500, &mainWindow, [&] {
        splash.hide();
        mainWindow.show();
    });

    return app.exec();
}
