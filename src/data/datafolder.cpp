#include "data/datafolder.h"

#include <QCoreApplication>
#include <QDir>

QString resolveDataFolder(const QString &folderName)
{
    return resolveDataFolder(folderName, QCoreApplication::applicationDirPath());
}

QString resolveDataFolder(const QString &folderName, const QString &programFolder)
{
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
