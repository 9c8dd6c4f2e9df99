#include "data/syncconflicts.h"

#include <QRegularExpression>

namespace SyncConflicts {

QString originalName(const QString &fileName)
{
    // Syncthing: name.sync-conflict-<yyyyMMdd>-<HHmmss>-<device short id>.ext
    // Nextcloud, ownCloud: name (conflicted copy <date time>).ext
    // Dropbox: name (<machine>'s conflicted copy <date>[ (n)]).ext
    static const QRegularExpression pattern(
        QStringLiteral("^(.+?)(?:\\.sync-conflict-\\d{8}-\\d{6}-[A-Z0-9]{7}"
                       "| \\((?:.+['\u2019]s )?conflicted copy [^()]*(?:\\(\\d+\\))?\\))"
                       "(\\.[^.]+)?$"));
    const QRegularExpressionMatch match = pattern.match(fileName);
    return match.hasMatch() ? match.captured(1) + match.captured(2) : QString();
}

} // namespace SyncConflicts
