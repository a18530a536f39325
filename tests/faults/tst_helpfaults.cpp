// The help file missing: the real program and its viewer under their own X
// server. The viewer says so itself; the program does nothing more.

#include "tests/Skip.h"
#include "tests/e2e/XSession.h"

#include "platform/HelpProtocol.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace help = omenwick::help;

class tst_HelpFaults : public QObject {
    Q_OBJECT

private slots:
    void missingHelpFile_data();
    void missingHelpFile();
};

void tst_HelpFaults::missingHelpFile_data()
{
    QTest::addColumn<bool>("inReading"); // asked from a card reading, else the main window
    QTest::addColumn<QString>("keys");
    QTest::newRow("Help button") << false << "h";
    QTest::newRow("F1 in the main window") << false << "F1";
    QTest::newRow("F1 in a card reading") << true << "F1";
}

void tst_HelpFaults::missingHelpFile()
{
    QFETCH(bool, inReading);
    QFETCH(QString, keys);
    if (QFile::exists(QStringLiteral(OMENWICK_HELPDIR "/OMENWICK.HLP")))
        SKIP_OUTSIDE_CI("an installed help file at " OMENWICK_HELPDIR " would be found");
    // The two programs side by side, as installed, without their help file.
    QTemporaryDir bin;
    for (const char *program : {OMENWICK_PROGRAM, OMENWICK_VIEWER}) {
        const QString copy = bin.filePath(QFileInfo(QString::fromLocal8Bit(program)).fileName());
        QVERIFY(QFile::copy(QString::fromLocal8Bit(program), copy));
    }
    XSession x;
    QVERIFY2(x.ok(), qPrintable(x.error()));
    x.askHelpHere();
    QVERIFY(x.start(bin.filePath(QStringLiteral("omenwick"))));
    const auto main = x.waitForWindow([](const XSession::Window &w) { return w.geometry.size() == QSize(368, 359); }, 20000);
    QVERIFY2(!main.id.isEmpty(), "no main window");
    QString target = main.id;
    if (inReading) {
        x.key(main.id, QStringLiteral("t"));
        target = x.waitForWindow([](const XSession::Window &w) { return w.geometry.size() == QSize(407, 265); }, 5000).id;
        QVERIFY2(!target.isEmpty(), "no card window");
    }
    const auto windowsBefore = x.windows().size();

    x.key(target, keys);
    QTRY_VERIFY_WITH_TIMEOUT(!x.windowsNamed(QStringLiteral("^Omenwick Help$")).isEmpty(), 10000);
    std::optional<help::Reply> reply;
    QCOMPARE(help::send(help::serverName(), help::Request{help::Command::Status, 0, {}}, 500, 2000, &reply),
             help::Delivery::Delivered);
    QVERIFY(reply);
    QCOMPARE(reply->topic, QStringLiteral("none"));
    QCOMPARE(reply->path, QString());
    // The viewer's message alone: the program shows nothing of its own.
    const auto warning = x.windowsNamed(QStringLiteral("^Omenwick Help$"));
    QCOMPARE(warning.size(), 1);
    QVERIFY2(warning.first().geometry.width() < 600, "the viewer's window rather than its message");
    QCOMPARE(x.windows().size(), windowsBefore);
    QTest::qWait(300);
    x.screenshot(QStringLiteral(SHOT_DIR "/help-missing-") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')) + QStringLiteral(".png"));

    // Dismissed, the viewer has nothing to show and ends.
    x.key(warning.first().id, QStringLiteral("Return"));
    QTRY_VERIFY_WITH_TIMEOUT(x.windowsNamed(QStringLiteral("^Omenwick Help$")).isEmpty(), 5000);

    // The program goes on as before.
    if (inReading) {
        x.key(target, QStringLiteral("Escape"));
        QTRY_COMPARE(x.windows().size(), 1);
    }
    x.key(main.id, QStringLiteral("Escape"));
    QCOMPARE(x.waitForExit(5000), 0);
}

QTEST_MAIN(tst_HelpFaults)
#include "tst_helpfaults.moc"
