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

QDate madeOn(const QString &fileName)
{
    if (originalName(fileName).isEmpty())
        return {};
    // Syncthing writes the day as yyyyMMdd, the others as yyyy-MM-dd.
    static const QRegularExpression syncthing(
        QStringLiteral("\\.sync-conflict-(\\d{4})(\\d{2})(\\d{2})-\\d{6}-"));
    static const QRegularExpression others(
        QStringLiteral("conflicted copy (\\d{4})-(\\d{2})-(\\d{2})"));
    QRegularExpressionMatch match = syncthing.match(fileName);
    if (!match.hasMatch())
        match = others.match(fileName);
    if (!match.hasMatch())
        return {};
    return QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
}

} // namespace SyncConflicts
