#include "data/datafolder.h"

#include <QCoreApplication>
#include <QDir>

QString resolveDataFolder(const QString &folderName)
{
    QDir dir(folderName);
    if (dir.exists())
        return dir.absolutePath();
    const QString appDir = QCoreApplication::applicationDirPath();
    dir.setPath(appDir + "/" + folderName);
    if (dir.exists())
        return dir.absolutePath();
    return QDir(appDir + "/../" + folderName).absolutePath();
}
