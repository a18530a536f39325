// An installed tree, put into a temporary prefix with `cmake --install`: the
// files a desktop expects, icons that are true scalings of MAINICON, entries
// that name each other rightly, and a viewer that finds its help file there.

#include "helpviewer/HelpProtocol.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <memory>

using namespace omenwick::help;

namespace {

const QString AppId = QStringLiteral(OMENWICK_APP_ID);
const QString BinDir = QStringLiteral(OMENWICK_INSTALL_BINDIR);
const QString DataDir = QStringLiteral(OMENWICK_INSTALL_DATADIR);

QMap<QString, QString> desktopEntry(const QString &path)
{
    QMap<QString, QString> keys;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    bool inEntry = false;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.startsWith(u'['))
            inEntry = line == u"[Desktop Entry]";
        else if (inEntry && line.contains(u'='))
            keys.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
    }
    return keys;
}

} // namespace

class TestHelpInstall : public QObject {
    Q_OBJECT

    QTemporaryDir m_prefix;

    QString installed(const QString &relative) const { return QDir(m_prefix.path()).filePath(relative); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_prefix.isValid());
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral(OMENWICK_CMAKE), {QStringLiteral("--install"), QStringLiteral(OMENWICK_BUILD_DIR),
                                                      QStringLiteral("--prefix"), m_prefix.path()});
        QVERIFY(install.waitForFinished(120000));
        const QByteArray log = install.readAll();
        QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0, log.constData());
    }

    void installedFiles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("executable");
        QTest::newRow("viewer") << BinDir + QStringLiteral("/omenwick-help") << true;
        if (OMENWICK_HAVE_PROGRAM)
            QTest::newRow("program") << BinDir + QStringLiteral("/omenwick") << true;
        QTest::newRow("help file") << DataDir + QStringLiteral("/omenwick/OMENWICK.HLP") << false;
        QTest::newRow("desktop entry") << DataDir + QStringLiteral("/applications/%1.desktop").arg(AppId) << false;
        QTest::newRow("metainfo") << DataDir + QStringLiteral("/metainfo/%1.metainfo.xml").arg(AppId) << false;
        for (const int size : {32, 64, 128, 256})
            QTest::addRow("icon %d", size)
                << DataDir + QStringLiteral("/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(AppId) << false;
    }
    void installedFiles()
    {
        QFETCH(QString, path);
        QFETCH(bool, executable);
        const QFileInfo file(installed(path));
        QVERIFY2(file.isFile(), qPrintable(file.filePath()));
        QCOMPARE(file.isExecutable(), executable);
    }

    // Each icon is MAINICON with every pixel repeated: crisp, no blending.
    void iconsAreWholeScalings_data()
    {
        QTest::addColumn<int>("size");
        for (const int size : {32, 64, 128, 256})
            QTest::addRow("%d", size) << size;
    }
    void iconsAreWholeScalings()
    {
        QFETCH(int, size);
        const QImage source = QImage(QStringLiteral(OMENWICK_MAINICON)).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(source.size(), QSize(32, 32));
        const QImage icon(installed(DataDir + QStringLiteral("/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(AppId)));
        QCOMPARE(icon.size(), QSize(size, size));
        const int factor = size / 32;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (icon.pixel(x, y) != source.pixel(x / factor, y / factor))
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
    }

    // The desktop entry, the metainfo and the icon name one another.
    void entriesNameEachOther()
    {
        const QString desktopName = AppId + QStringLiteral(".desktop");
        const auto entry = desktopEntry(installed(DataDir + QStringLiteral("/applications/") + desktopName));
        QCOMPARE(entry.value(QStringLiteral("Type")), QStringLiteral("Application"));
        QCOMPARE(entry.value(QStringLiteral("Name")), QStringLiteral("Omenwick"));
        QCOMPARE(entry.value(QStringLiteral("Icon")), AppId);
        QCOMPARE(entry.value(QStringLiteral("Exec")), QStringLiteral("omenwick"));

        QFile meta(installed(DataDir + QStringLiteral("/metainfo/%1.metainfo.xml").arg(AppId)));
        QVERIFY(meta.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&meta);
        QString id, launchable, binary, summary;
        bool rated = false;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == u"id")
                id = xml.readElementText();
            else if (xml.name() == u"launchable")
                launchable = xml.readElementText();
            else if (xml.name() == u"binary")
                binary = xml.readElementText();
            else if (xml.name() == u"summary")
                summary = xml.readElementText();
            else if (xml.name() == u"content_rating")
                rated = true;
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(id, AppId);
        QCOMPARE(launchable, desktopName);
        QCOMPARE(binary, entry.value(QStringLiteral("Exec")));
        QVERIFY(summary.contains(QStringLiteral("entertainment")));
        QVERIFY(rated);
    }

    // The installed viewer finds the installed help file, wherever the tree
    // was put, and not the one in its current folder.
    void installedViewerFindsItsHelpFile()
    {
        QTemporaryDir runtime, cwd;
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile decoy(cwd.filePath(QStringLiteral("OMENWICK.HLP")));
        QVERIFY(decoy.open(QIODevice::WriteOnly));
        decoy.write("@omenwick-help 1\n@topic contents Decoy\n@topic 1 Decoy\n");
        decoy.close();
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());

        QProcess viewer;
        viewer.setProcessChannelMode(QProcess::ForwardedChannels);
        viewer.setWorkingDirectory(cwd.path());
        viewer.start(installed(BinDir + QStringLiteral("/omenwick-help")), {QStringLiteral("--context"), QStringLiteral("1")});
        QVERIFY(viewer.waitForStarted());
        std::optional<Reply> reply;
        QTRY_VERIFY_WITH_TIMEOUT(send(serverName(), Request{Command::Status, 0, {}}, 250, 2000, &reply) == Delivery::Delivered
                                     && reply && reply->topic == u"1",
                                 10000);
        QCOMPARE(QFileInfo(reply->path).canonicalFilePath(),
                 QFileInfo(installed(DataDir + QStringLiteral("/omenwick/OMENWICK.HLP"))).canonicalFilePath());
        QCOMPARE(reply->pid, viewer.processId());
        send(serverName(), Request{Command::Quit, 0, {}}, 250, 2000);
        QVERIFY(viewer.waitForFinished(5000));
        QCOMPARE(viewer.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestHelpInstall)
#include "tst_helpinstall.moc"
