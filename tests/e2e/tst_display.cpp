// Both programs where no window can be shown: one sentence and status 1,
// never Qt's abort or black windows.

#include "tests/e2e/XSession.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Each row runs one program as a process of its own, in an environment built for that row, and
// checks how it ended and everything it wrote to standard error.
class tst_Display : public QObject {
    Q_OBJECT
private slots:
    void refused_data();
    void refused();
};

void tst_Display::refused_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("display");   // "few colours": an 8-bit server of the test's own
    QTest::addColumn<QString>("wayland");
    QTest::addColumn<QString>("said");      // %1: the display
    const QString none = QStringLiteral("Omenwick needs a graphical display: none could be opened at %1.");
    for (const QString &program : {QStringLiteral(OMENWICK_PROGRAM), QStringLiteral(OMENWICK_VIEWER)}) {
        const QString name = QFileInfo(program).fileName();
        // The sentence keeps its %1 here and refused() fills it in; the Wayland row below fills
        // its own, since its display column is empty.
        QTest::addRow("%s: no server at the X display", qPrintable(name)) << program << ":9999" << "" << none;
        QTest::addRow("%s: no compositor at the Wayland display", qPrintable(name))
            << program << "" << "wayland-none" << none.arg(QStringLiteral("wayland-none"));
        QTest::addRow("%s: no display named", qPrintable(name))
            << program << "" << ""
            << "Omenwick needs a graphical display: none could be opened, as neither DISPLAY nor WAYLAND_DISPLAY is set.";
        QTest::addRow("%s: 256 colours", qPrintable(name))
            << program << "few colours" << ""
            << "Omenwick needs a display of at least 15 bits a pixel (32768 colours): the one at %1 has 8 bits (256 "
               "colours).";
    }
}

void tst_Display::refused()
{
    QFETCH(QString, program);
    QFETCH(QString, display);
    QFETCH(QString, wayland);
    QFETCH(QString, said);
    // Declared outside the branch so that the 8-bit server outlives the program started further
    // down.
    std::unique_ptr<XSession> x;
    if (display == u"few colours") {
        x = std::make_unique<XSession>(8);
        QVERIFY2(x->ok(), qPrintable(x->error()));
        // The real display name replaces the marker before the environment and the expected
        // sentence use it.
        display = x->display();
    }
    QTemporaryDir runtime;
    // Qt warns on standard error about a runtime folder open to others, which would spoil the
    // exact comparison at the end.
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Either variable, if inherited, would override the display choice under test: one names Qt's
    // platform plugin, the other an already open Wayland connection.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("WAYLAND_SOCKET"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + runtime.path() + "/no-bus");
    // An empty column means the variable is unset, not set to an empty string.
    for (const auto &[name, value] : {std::pair{QStringLiteral("DISPLAY"), display}, {QStringLiteral("WAYLAND_DISPLAY"), wayland}})
        value.isEmpty() ? env.remove(name) : env.insert(name, value);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, {});
    QVERIFY(p.waitForFinished(20000));
    // Checked first because the exit code means nothing after a crash, and an abort counts as one.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 1);
    // The whole output must match, so one extra warning line fails the row; with :9999 it ends
    // "opened at :9999." and a newline.
    QCOMPARE(QString::fromLocal8Bit(p.readAllStandardError()), (said.contains(u"%1") ? said.arg(display) : said) + u'\n');
}

QTEST_GUILESS_MAIN(tst_Display)
#include "tst_display.moc"
