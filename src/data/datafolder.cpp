/*
 * Turns a data folder's name into absolute paths: resolveDataFolder picks the first candidate that
 * exists, userDataFolder builds the per-user path, and dataFolders joins the two for scanning.
 */
#include "data/datafolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString resolveDataFolder(const QString &folderName)
{
    return resolveDataFolder(folderName, QCoreApplication::applicationDirPath());
}

QString resolveDataFolder(const QString &folderName, const QString &programFolder)
{
    // The list order is the search order, and the first existing folder wins.
    const QStringList candidates = {
        folderName,
        programFolder + QStringLiteral("/") + folderName,
        programFolder + QStringLiteral("/../share/verantis/") + folderName,
    };
    for (const QString &candidate : candidates) {
        const QDir dir(candidate);
        if (dir.exists())
            return dir.absolutePath();
    }
    return QDir(programFolder + QStringLiteral("/../") + folderName).absolutePath();
}

QString userDataFolder(const QString &folderName)
{
    const QString root = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    // Empty when the platform has no writable location; dataFolders then scans the bundled folder
    // alone.
    if (root.isEmpty())
        return QString();
    return QDir(root + QStringLiteral("/") + folderName).absolutePath();
}

QStringList dataFolders(const QString &folderName)
{
    const QString bundled = resolveDataFolder(folderName);
    QStringList folders {bundled};
    if (QDir::isAbsolutePath(folderName))
        return folders;
    const QString own = userDataFolder(folderName);
    // Comparing canonical paths keeps a user folder that is the bundled one under another spelling
    // or through a link from being scanned twice.
    if (!own.isEmpty() && QDir(own).exists()
        && QFileInfo(own).canonicalFilePath() != QFileInfo(bundled).canonicalFilePath())
        folders << own;
    return folders;
}
