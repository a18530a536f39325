// What a screen reader finds of the real program: its accessibility tree
// through AT-SPI, on a session bus of the test's own, walked and acted on by
// accessible_tree.py with Debian's pyatspi.

#include "XSession.h"

#include <QFileInfo>
#include <QTest>

class tst_Accessible : public QObject {
    Q_OBJECT

private slots:
    void treeOfAReading_data();
    void treeOfAReading();
};

void tst_Accessible::treeOfAReading_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("three cards") << "three cards";
    QTest::newRow("dominoes") << "dominoes";
    QTest::newRow("dice") << "dice";
}

// The main window and one reading: roles, names, the deck's press and its
// key, the buttons' Alt letters, each piece named in the tree and told the
// moment it comes, and the program ended by its Exit button, all by the
// actions a screen reader offers.
void tst_Accessible::treeOfAReading()
{
    QFETCH(QString, kind);
    for (const char *needed : {"/usr/bin/dbus-run-session", "/usr/bin/python3", "/usr/libexec/at-spi-bus-launcher"})
        QVERIFY2(QFileInfo::exists(QLatin1String(needed)), needed);
    XSession x;
    QVERIFY2(x.ok(), qPrintable(x.error()));
    // The script starts the program on the bus it shares with it.
    QVERIFY(x.start(QStringLiteral("dbus-run-session"),
                    {QStringLiteral("--"), QStringLiteral("/usr/bin/python3"), QStringLiteral(ACCESSIBLE_TREE),
                     QStringLiteral(OMENWICK_PROGRAM), kind}));
    QCOMPARE(x.waitForExit(120000), 0);
}

QTEST_GUILESS_MAIN(tst_Accessible)
#include "tst_accessible.moc"
