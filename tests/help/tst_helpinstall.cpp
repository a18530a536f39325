// An installed tree, put into a temporary prefix with `cmake --install`: the
// files a desktop expects, icons that show on any panel, manual pages as
// Debian keeps them, entries that name each other rightly, and a viewer that
// finds its help file there.

#include "platform/HelpProtocol.h"
#include "tests/InstalledFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <cstdlib>
#include <memory>

using namespace omenwick::help;

namespace {

const QString AppId = QStringLiteral(OMENWICK_APP_ID);
const QString BinDir = QStringLiteral(OMENWICK_INSTALL_BINDIR);
const QString DataDir = QStringLiteral(OMENWICK_INSTALL_DATADIR);
const QString ManDir = QStringLiteral(OMENWICK_INSTALL_MANDIR);

QString iconPath(int size) { return desktopIconPath(DataDir, AppId, size); }

int luminance(QRgb c) { return (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114) / 1000; }

// The icon as a panel of that colour shows it: how many of its pixels, and
// of the pixels along its outline, stand out from the panel.
struct Contrast {
    double ofPixels = 0, ofOutline = 0;
};
Contrast onPanel(const QImage &icon, QRgb panel)
{
    QImage shown(icon.size(), QImage::Format_ARGB32);
    shown.fill(panel);
    QPainter(&shown).drawImage(0, 0, icon);
    const auto opaque = [&](int x, int y) { return icon.rect().contains(x, y) && qAlpha(icon.pixel(x, y)) == 255; };
    int pixels = 0, standing = 0, outline = 0, standingOutline = 0;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x) {
            if (!opaque(x, y))
                continue;
            const bool stands = std::abs(luminance(shown.pixel(x, y)) - luminance(panel)) >= 64;
            ++pixels;
            standing += stands;
            if (!opaque(x - 1, y) || !opaque(x + 1, y) || !opaque(x, y - 1) || !opaque(x, y + 1)) {
                ++outline;
                standingOutline += stands;
            }
        }
    return {double(standing) / pixels, double(standingOutline) / outline};
}

QByteArray gunzip(const QString &path)
{
    QProcess gzip;
    gzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), path});
    gzip.waitForFinished(10000);
    return gzip.exitCode() == 0 ? gzip.readAllStandardOutput() : QByteArray();
}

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
        // One named component (every rule's) keeps build/install_manifest.txt,
        // the user's list for uninstalling, as their own install wrote it.
        install.start(QStringLiteral(OMENWICK_CMAKE), {QStringLiteral("--install"), QStringLiteral(OMENWICK_BUILD_DIR),
                                                      QStringLiteral("--prefix"), m_prefix.path(),
                                                      QStringLiteral("--component"), QStringLiteral("Unspecified")});
        QVERIFY(install.waitForFinished(120000));
        const QByteArray log = install.readAll();
        QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0, log.constData());
    }

    void installedFiles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("executable");
        for (const InstalledFile &f : ::installedFiles(BinDir, DataDir, ManDir, AppId, OMENWICK_HAVE_PROGRAM))
            QTest::newRow(qPrintable(f.name)) << f.path << f.executable;
    }
    void installedFiles()
    {
        QFETCH(QString, path);
        QFETCH(bool, executable);
        const QFileInfo file(installed(path));
        QVERIFY2(file.isFile(), qPrintable(file.filePath()));
        QCOMPARE(file.isExecutable(), executable);
    }

    // Each size drawn for itself on a transparent ground: no square behind
    // it, no blur at the small sizes, no blocks of a scaled-up smaller icon,
    // and it stands out on a dark panel and on a light one: its outline on
    // a dark one, and on both a good part of what lies inside.
    void iconsShowOnAnyPanel_data()
    {
        QTest::addColumn<int>("size");
        for (const int size : DesktopIconSizes)
            QTest::addRow("%d", size) << size;
    }
    void iconsShowOnAnyPanel()
    {
        QFETCH(int, size);
        const QImage icon = QImage(installed(iconPath(size))).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(icon.size(), QSize(size, size));
        const int last = size - 1;
        for (const QPoint corner : {QPoint(0, 0), QPoint(last, 0), QPoint(0, last), QPoint(last, last)})
            QCOMPARE(qAlpha(icon.pixel(corner)), 0);

        int clear = 0, halfway = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const int a = qAlpha(icon.pixel(x, y));
                clear += a == 0;
                halfway += a != 0 && a != 255;
            }
        QVERIFY2(clear > size * size / 4, "hardly anything of the panel shows through");
        if (size <= 32)
            QCOMPARE(halfway, 0);

        // Blocks of equal pixels: a smaller icon with its pixels repeated.
        for (int factor = 2; size >= 48 && factor <= size / 16; ++factor) {
            if (size % factor)
                continue;
            bool blocks = true;
            for (int y = 0; y < size && blocks; ++y)
                for (int x = 0; x < size && blocks; ++x)
                    blocks = icon.pixel(x, y) == icon.pixel(x - x % factor, y - y % factor);
            QVERIFY2(!blocks, qPrintable(QStringLiteral("a scaling by %1").arg(factor)));
        }

        const Contrast dark = onPanel(icon, qRgb(0x20, 0x20, 0x20));
        const Contrast light = onPanel(icon, qRgb(0xf0, 0xf0, 0xf0));
        QVERIFY2(dark.ofOutline > 0.9, qPrintable(QString::number(dark.ofOutline)));
        QVERIFY2(dark.ofPixels > 0.3, qPrintable(QString::number(dark.ofPixels)));
        QVERIFY2(light.ofPixels > 0.3, qPrintable(QString::number(light.ofPixels)));
    }

    // Compressed without a name or time inside (the same page always packs
    // the same), naming its program, and with every option the viewer takes.
    void manualPages_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("omenwick") << "omenwick";
        QTest::newRow("omenwick-help") << "omenwick-help";
    }
    void manualPages()
    {
        QFETCH(QString, program);
        const QString path = installed(ManDir + QStringLiteral("/man1/%1.1.gz").arg(program));
        QFile packed(path);
        QVERIFY(packed.open(QIODevice::ReadOnly));
        const QByteArray header = packed.read(10);
        QVERIFY(header.startsWith("\x1f\x8b"));
        QCOMPARE(header.mid(3, 5), QByteArray(5, '\0'));   // no flags, no time stamp

        const QString page = QString::fromUtf8(gunzip(path));
        const QString escaped = QString(program).replace(u'-', QStringLiteral("\\-"));
        QVERIFY(page.contains(QStringLiteral(".SH NAME\n") + escaped + QStringLiteral(" \\- ")));
        if (program != u"omenwick-help")
            return;
        QProcess viewer;
        viewer.start(installed(BinDir + QStringLiteral("/omenwick-help")), {QStringLiteral("--help")});
        QVERIFY(viewer.waitForFinished(10000));
        const QString usage = QString::fromUtf8(viewer.readAllStandardOutput());
        static const QRegularExpression option(QStringLiteral("--[a-z]+"));
        auto it = option.globalMatch(usage);
        QVERIFY(it.hasNext());
        while (it.hasNext()) {
            const QString name = it.next().captured().replace(u'-', QStringLiteral("\\-"));
            QVERIFY2(page.contains(QStringLiteral(".B ") + name) || page.contains(QStringLiteral(".BI ") + name),
                     qPrintable(name));
        }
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
