/*
 * Builds the list of files that an installation must hold, from the three folders and the
 * application id that the caller passes in. Paths are only put together here; nothing looks at the
 * disk. The icon entries of the list go through the same path function that a caller can use for a
 * single icon, so the two agree.
 */
#pragma once

#include <QList>
#include <QString>

// Every file an installation holds, relative to its prefix: the same for
// `cmake --install` and for the Debian package.
struct InstalledFile {
    QString name;   // a row name for the tests
    QString path;
    // Entries that leave it out of their braces get false, so only the two programs carry true.
    bool executable = false;
};

inline const int DesktopIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

inline QString desktopIconPath(const QString &dataDir, const QString &appId, int size)
{
    // The first arg fills both %1 marks, the second %2: size 48 gives 48x48 as the folder's name.
    return dataDir + QStringLiteral("/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(appId);
}

inline QList<InstalledFile> installedFiles(const QString &binDir, const QString &dataDir, const QString &manDir,
                                           const QString &appId, bool withProgram = true)
{
    QList<InstalledFile> files;
    // Without the program the list is one entry shorter; the viewer stays in it.
    if (withProgram)
        files.append({QStringLiteral("program"), binDir + QStringLiteral("/omenwick"), true});
    files.append({QStringLiteral("viewer"), binDir + QStringLiteral("/omenwick-help"), true});
    files.append({QStringLiteral("help file"), dataDir + QStringLiteral("/omenwick/OMENWICK.HLP")});
    files.append({QStringLiteral("desktop entry"), dataDir + QStringLiteral("/applications/%1.desktop").arg(appId)});
    files.append({QStringLiteral("viewer's desktop entry"), dataDir + QStringLiteral("/applications/%1.Help.desktop").arg(appId)});
    files.append({QStringLiteral("metainfo"), dataDir + QStringLiteral("/metainfo/%1.metainfo.xml").arg(appId)});
    for (const int size : DesktopIconSizes)
        files.append({QStringLiteral("icon %1").arg(size), desktopIconPath(dataDir, appId, size)});
    for (const char *page : {"omenwick", "omenwick-help"})
        files.append({QStringLiteral("manual page %1").arg(QLatin1String(page)),
                      manDir + QStringLiteral("/man1/%1.1.gz").arg(QLatin1String(page))});
    files.append({QStringLiteral("licence"), dataDir + QStringLiteral("/doc/omenwick/copyright")});
    files.append({QStringLiteral("change log"), dataDir + QStringLiteral("/doc/omenwick/changelog.gz")});
    return files;
}
