// The Debian package, built by CPack from this build into a temporary folder
// and unpacked there with dpkg -x as into a root of its own.

#include "platform/HelpProtocol.h"
#include "tests/InstalledFiles.h"
#include "tests/e2e/XSession.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace help = omenwick::help;

namespace {

struct Run {
    int exitCode = -1;
    QString out;
};

Run run(const QString &program, const QStringList &args, int ms = 120000,
        const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(ms) || p.exitStatus() != QProcess::NormalExit)
        return {-1, QString::fromLocal8Bit(p.readAll())};
    return {p.exitCode(), QString::fromLocal8Bit(p.readAll())};
}

QByteArray digest(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : QByteArray();
}

// What the first group of `pattern` catches in the metainfo file.
QString metainfo(const QString &pattern)
{
    QFile f(QStringLiteral(OMENWICK_METAINFO));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QRegularExpression(pattern).match(QString::fromUtf8(f.readAll())).captured(1);
}

} // namespace

class TestPackage : public QObject {
    Q_OBJECT

    QTemporaryDir m_work;
    QString m_deb;

    QString root() const { return m_work.filePath(QStringLiteral("root")); }
    QString field(const QString &name) const { return run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), m_deb, name}).out.trimmed(); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_work.isValid());
        // Building the package must leave the list a user's `cmake --install`
        // wrote alone: uninstalling by it would otherwise remove dpkg's files.
        const QString manifest = QStringLiteral(OMENWICK_BUILD_DIR "/install_manifest.txt");
        const QByteArray before = digest(manifest);

        const Run cpack = run(QStringLiteral(OMENWICK_CPACK), {QStringLiteral("-G"), QStringLiteral("DEB"),
                                                               QStringLiteral("--config"), QStringLiteral(OMENWICK_CPACK_CONFIG),
                                                               QStringLiteral("-B"), m_work.filePath(QStringLiteral("out"))});
        QVERIFY2(cpack.exitCode == 0, qPrintable(cpack.out));
        QCOMPARE(digest(manifest), before);

        const QString arch = run(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")}).out.trimmed();
        m_deb = m_work.filePath(QStringLiteral("out/omenwick_%1_%2.deb").arg(QStringLiteral(OMENWICK_VERSION), arch));
        QVERIFY2(QFileInfo::exists(m_deb), qPrintable(cpack.out));
        const Run unpack = run(QStringLiteral("dpkg"), {QStringLiteral("-x"), m_deb, root()});
        QVERIFY2(unpack.exitCode == 0, qPrintable(unpack.out));
    }

    void fields_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("package") << "Package" << "^omenwick$";
        QTest::newRow("version") << "Version" << QStringLiteral("^%1$").arg(QRegularExpression::escape(QStringLiteral(OMENWICK_VERSION)));
        QTest::newRow("section") << "Section" << "^misc$";
        // From the programs' shared libraries, and libcups, which they load
        // only at the first print.
        for (const char *library : {"libc6", "libqt6core6", "libqt6gui6", "libqt6widgets6", "libcups2",
                                    "fonts-liberation"})
            QTest::addRow("depends on %s", library) << "Depends" << QStringLiteral("(^|, )%1( \\(|,|$)").arg(QLatin1String(library));
        QTest::newRow("maintainer") << "Maintainer" << "^[^<]+ <[^@>]+@[^>]+>$";
        QTest::newRow("homepage") << "Homepage"
                                  << QStringLiteral("^%1$").arg(QRegularExpression::escape(metainfo(QStringLiteral("<url type=\"homepage\">([^<]+)<"))));
        QTest::newRow("summary") << "Description"
                                 << QStringLiteral("^%1\\n").arg(QRegularExpression::escape(metainfo(QStringLiteral("<summary>([^<]+)<"))));
    }
    void fields()
    {
        QFETCH(QString, name);
        QFETCH(QString, pattern);
        const QString value = field(name);
        QVERIFY2(QRegularExpression(pattern).match(value).hasMatch(), qPrintable(name + QStringLiteral(": ") + value));
    }

    // What an installation holds, all under /usr, and nothing else.
    void files()
    {
        QStringList expected;
        for (const InstalledFile &f : installedFiles(QStringLiteral("usr/bin"), QStringLiteral("usr/share"),
                                                     QStringLiteral("usr/share/man"), QStringLiteral(OMENWICK_APP_ID))) {
            const QFileInfo file(QDir(root()).filePath(f.path));
            QVERIFY2(file.isFile(), qPrintable(f.path));
            QCOMPARE(file.isExecutable(), f.executable);
            expected << f.path;
        }
        QStringList found;
        QDirIterator it(root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << QDir(root()).relativeFilePath(it.next());
        expected.sort();
        found.sort();
        QCOMPARE(found, expected);
    }

    // The unpacked program starts, and F1 brings up the unpacked viewer
    // beside it, which finds the unpacked help file.
    void unpackedProgramRuns()
    {
        XSession x;
        QVERIFY2(x.ok(), qPrintable(x.error()));
        x.askHelpHere();
        QVERIFY(x.start(QDir(root()).filePath(QStringLiteral("usr/bin/omenwick"))));
        const auto main = x.waitForWindow([](const XSession::Window &w) { return w.geometry.size() == QSize(368, 359); }, 20000);
        QVERIFY2(!main.id.isEmpty(), "no main window");

        x.key(main.id, QStringLiteral("F1"));
        std::optional<help::Reply> reply;
        QTRY_VERIFY_WITH_TIMEOUT(help::send(help::serverName(), help::Request{help::Command::Status, 0, {}}, 250, 2000, &reply)
                                         == help::Delivery::Delivered
                                     && reply && reply->topic == u"1",
                                 10000);
        QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/exe").arg(reply->pid)).canonicalFilePath(),
                 QFileInfo(QDir(root()).filePath(QStringLiteral("usr/bin/omenwick-help"))).canonicalFilePath());
        QCOMPARE(QFileInfo(reply->path).canonicalFilePath(),
                 QFileInfo(QDir(root()).filePath(QStringLiteral("usr/share/omenwick/OMENWICK.HLP"))).canonicalFilePath());
        help::send(help::serverName(), help::Request{help::Command::Quit, 0, {}}, 250, 2000);

        x.key(main.id, QStringLiteral("Escape"));
        QCOMPARE(x.waitForExit(5000), 0);
    }

    void unpackedViewerAnswers()
    {
        // Both without a display, as command-line conventions expect.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        const QString viewerPath = QDir(root()).filePath(QStringLiteral("usr/bin/omenwick-help"));
        const Run version = run(viewerPath, {QStringLiteral("--version")}, 10000, env);
        QCOMPARE(version.exitCode, 0);
        QCOMPARE(version.out, QStringLiteral("omenwick-help " OMENWICK_VERSION "\n"));
        const Run usage = run(viewerPath, {QStringLiteral("--help")}, 10000, env);
        QCOMPARE(usage.exitCode, 0);
        QVERIFY2(usage.out.startsWith(QStringLiteral("usage: omenwick-help")), qPrintable(usage.out));
    }
};

QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
