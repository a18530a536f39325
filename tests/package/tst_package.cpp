// The Debian package, built from a copy of the source tree with
// dpkg-buildpackage into a temporary folder, checked by lintian, installed
// there with dpkg --root into a root of its own, run from there and removed
// again.

#include "platform/HelpProtocol.h"
#include "tests/InstalledFiles.h"
#include "tests/e2e/XSession.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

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

// What the first group of `pattern` catches in a source file.
QString sourceText(const char *file, const QString &pattern)
{
    QFile f(QStringLiteral(OMENWICK_SOURCE_DIR "/") + QLatin1String(file));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QRegularExpression(pattern, QRegularExpression::MultilineOption).match(QString::fromUtf8(f.readAll())).captured(1);
}

} // namespace

class TestPackage : public QObject {
    Q_OBJECT

    QTemporaryDir m_work;
    QString m_deb;
    QString m_changes;

    QString root() const { return m_work.filePath(QStringLiteral("root")); }
    Run dpkg(QStringList args) const
    {
        // The root holds none of the libraries the package depends on: the
        // programs run on this machine's.
        args.prepend(QStringLiteral("--root=") + root());
        args.prepend(QStringLiteral("--force-depends"));
        if (geteuid() != 0)
            args.prepend(QStringLiteral("--force-not-root"));
        return run(QStringLiteral("dpkg"), args);
    }
    // Every file and folder under the root but dpkg's database and log.
    QStringList rootEntries(QDir::Filters filters) const
    {
        QStringList found;
        QDirIterator it(root(), filters | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = QDir(root()).relativeFilePath(it.next());
            if (path != u"var" && path != u"var/lib" && !path.startsWith(u"var/lib/dpkg") && !path.startsWith(u"var/log"))
                found << path;
        }
        found.sort();
        return found;
    }
    QString field(const QString &name) const { return run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), m_deb, name}).out.trimmed(); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_work.isValid());
        // A copy of the sources without what builds leave in them, as a
        // clean clone has it.
        const QString source = m_work.filePath(QStringLiteral("src/omenwick"));
        QVERIFY(QDir().mkpath(source));
        const Run copy = run(QStringLiteral("sh"), {QStringLiteral("-c"),
                                                    QStringLiteral("tar -C \"$1\" --exclude=./.git --exclude='./build*' --exclude='./obj-*' "
                                                                   "--exclude=./debian/.debhelper --exclude=./debian/omenwick "
                                                                   "--exclude=./debian/omenwick-dbgsym --exclude=./debian/files "
                                                                   "--exclude='./debian/*.substvars' --exclude=./debian/debhelper-build-stamp "
                                                                   "-cf - . | tar -C \"$2\" -xf -"),
                                                    QStringLiteral("copy"), QStringLiteral(OMENWICK_SOURCE_DIR), source});
        QVERIFY2(copy.exitCode == 0, qPrintable(copy.out));

        // The tests are this suite's; the package is built without them.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DEB_BUILD_OPTIONS"), QStringLiteral("nocheck parallel=6"));
        env.insert(QStringLiteral("DEB_BUILD_PROFILES"), QStringLiteral("nocheck"));
        QProcess build;
        build.setProcessEnvironment(env);
        build.setWorkingDirectory(source);
        build.setProcessChannelMode(QProcess::MergedChannels);
        build.setStandardOutputFile(m_work.filePath(QStringLiteral("build.log")));
        build.start(QStringLiteral("dpkg-buildpackage"), {QStringLiteral("-us"), QStringLiteral("-uc"), QStringLiteral("-b")});
        const bool built = build.waitForFinished(600000) && build.exitStatus() == QProcess::NormalExit && build.exitCode() == 0;
        QFile log(m_work.filePath(QStringLiteral("build.log")));
        QVERIFY2(built, log.open(QIODevice::ReadOnly) ? log.readAll().right(6000).constData() : "no log");

        const QString arch = run(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")}).out.trimmed();
        m_deb = m_work.filePath(QStringLiteral("src/omenwick_%1_%2.deb").arg(QStringLiteral(OMENWICK_VERSION), arch));
        m_changes = m_work.filePath(QStringLiteral("src/omenwick_%1_%2.changes").arg(QStringLiteral(OMENWICK_VERSION), arch));
        QVERIFY2(QFileInfo::exists(m_deb), qPrintable(m_deb));

        // An empty dpkg database makes a root of its own.
        for (const char *folder : {"var/lib/dpkg/info", "var/lib/dpkg/updates", "var/lib/dpkg/triggers", "var/log"})
            QVERIFY(QDir().mkpath(QDir(root()).filePath(QLatin1String(folder))));
        for (const char *file : {"var/lib/dpkg/status", "var/lib/dpkg/available"})
            QVERIFY(QFile(QDir(root()).filePath(QLatin1String(file))).open(QIODevice::WriteOnly));
        const Run install = dpkg({QStringLiteral("--install"), m_deb});
        QVERIFY2(install.exitCode == 0, qPrintable(install.out));
    }

    // Nothing above lintian's infos, the mistakes a distribution would
    // refuse the package for, missing hardening among them.
    void lintianFindsNothing()
    {
        // --tag-display-limit 0: every tag, on lintian old and new.
        const Run lintian = run(QStringLiteral("lintian"), {QStringLiteral("--pedantic"), QStringLiteral("--tag-display-limit"),
                                                            QStringLiteral("0"), m_changes});
        static const QRegularExpression serious(QStringLiteral("^[EWX]: .*$"), QRegularExpression::MultilineOption);
        QStringList found;
        for (auto it = serious.globalMatch(lintian.out); it.hasNext();)
            found << it.next().captured();
        // AppStream 1.0 fails a metainfo without a homepage, and lintian on
        // Debian 13 says so. None is known: that alone may stand.
        if (found.size() == 1 && found.first().contains(QStringLiteral("appstream-metadata-validation-failed"))) {
            const Run validate = run(QStringLiteral("appstreamcli"), {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                                                      QDir(root()).filePath(QStringLiteral("usr/share/metainfo/" OMENWICK_APP_ID ".metainfo.xml"))});
            static const QRegularExpression problem(QStringLiteral("^[EW]: (?!.*url-homepage-missing).*$"), QRegularExpression::MultilineOption);
            QVERIFY2(validate.out.contains(QStringLiteral("url-homepage-missing")) && !problem.match(validate.out).hasMatch(),
                     qPrintable(validate.out));
            found.clear();
        }
        QVERIFY2(found.isEmpty(), qPrintable(lintian.out));
        QVERIFY2(lintian.exitCode == 0, qPrintable(lintian.out));
    }

    // Debian's hardening in both programs. Fortify can only show in a
    // program with a call whose buffer the compiler could size: the viewer
    // has one, so the flag is in the package's build.
    void programsAreHardened()
    {
        int fortified = 0;
        for (const char *program : {"usr/bin/omenwick", "usr/bin/omenwick-help"}) {
            const Run check = run(QStringLiteral("hardening-check"), {QDir(root()).filePath(QLatin1String(program))});
            for (const char *feature : {"Position Independent Executable: yes", "Stack protected: yes",
                                        "Read-only relocations: yes", "Immediate binding: yes"})
                QVERIFY2(check.out.contains(QLatin1String(feature)), qPrintable(check.out));
            if (check.out.contains(QStringLiteral("Fortify Source functions: yes")))
                ++fortified;
            else
                QVERIFY2(check.out.contains(QStringLiteral("Fortify Source functions: no, only unprotected functions found")),
                         qPrintable(check.out));
        }
        QVERIFY(fortified > 0);
    }

    // The programs find their libraries where the system keeps them.
    void programsHaveNoRunpath()
    {
        for (const char *program : {"usr/bin/omenwick", "usr/bin/omenwick-help"}) {
            const Run dynamic = run(QStringLiteral("readelf"), {QStringLiteral("-d"), QDir(root()).filePath(QLatin1String(program))});
            QCOMPARE(dynamic.exitCode, 0);
            QVERIFY2(!dynamic.out.contains(QStringLiteral("RUNPATH")) && !dynamic.out.contains(QStringLiteral("RPATH")),
                     qPrintable(dynamic.out));
        }
    }

    void fields_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("package") << "Package" << "^omenwick$";
        QTest::newRow("version") << "Version" << QStringLiteral("^%1$").arg(QRegularExpression::escape(QStringLiteral(OMENWICK_VERSION)));
        QTest::newRow("section") << "Section" << "^misc$";
        // From the programs' shared libraries, and libcups, which they load
        // only at the first print; Debian 13 names the libraries of the
        // 64-bit time_t with t64, which dpkg-shlibdeps knows.
        for (const char *library : {"libc6", "libqt6core6", "libqt6gui6", "libqt6widgets6", "libcups2",
                                    "fonts-liberation"})
            QTest::addRow("depends on %s", library) << "Depends" << QStringLiteral("(^|, |\\| )%1(t64)?( \\(|,| \\||$)").arg(QLatin1String(library));
        QTest::newRow("maintainer") << "Maintainer"
                                    << QStringLiteral("^%1$").arg(QRegularExpression::escape(sourceText("debian/control", QStringLiteral("^Maintainer: (.+)$"))));
        QTest::newRow("no placeholder maintainer") << "Maintainer" << QStringLiteral("^(?!.*YOUR (NAME|MAIL))[^<>]+ <[^<>@ ]+@[^<>@ ]+>$");
        // None is known, and none is invented.
        QTest::newRow("homepage") << "Homepage" << QStringLiteral("^$");
        QTest::newRow("summary") << "Description"
                                 << QStringLiteral("^%1\\n").arg(QRegularExpression::escape(sourceText(
                                        "resources/" OMENWICK_APP_ID ".metainfo.xml", QStringLiteral("<summary>([^<]+)<"))).toLower());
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
        expected.sort();
        QCOMPARE(rootEntries(QDir::Files), expected);
        // dpkg knows them all as the package's.
        const Run listed = run(QStringLiteral("dpkg-query"), {QStringLiteral("--admindir=") + root() + QStringLiteral("/var/lib/dpkg"),
                                                              QStringLiteral("--listfiles"), QStringLiteral("omenwick")});
        QCOMPARE(listed.exitCode, 0);
        for (const QString &path : std::as_const(expected))
            QVERIFY2(listed.out.contains(QStringLiteral("\n/") + path + QLatin1Char('\n')), qPrintable(path));
    }

    // The installed program starts, and F1 brings up the installed viewer
    // beside it, which finds the installed help file.
    void installedProgramRuns()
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

    void installedViewerAnswers()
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
        // It names the folder the package put the help file in.
        QVERIFY2(usage.out.contains(QStringLiteral("\n  ") + QDir(QFileInfo(root()).canonicalFilePath()).filePath(QStringLiteral("usr/share/omenwick")) + u'\n'),
                 qPrintable(usage.out));
    }

    // Last: removing the package leaves nothing of it behind, no folder
    // either, only dpkg's database.
    void removalLeavesNothing()
    {
        const Run purge = dpkg({QStringLiteral("--purge"), QStringLiteral("omenwick")});
        QVERIFY2(purge.exitCode == 0, qPrintable(purge.out));
        QCOMPARE(rootEntries(QDir::AllEntries), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
