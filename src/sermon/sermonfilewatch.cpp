/*
 * Stamps a file by existence, size and SHA-1 of its bytes, and compares a known stamp with the
 * current one to decide whether the builder should reload, keep its text, or wait. It also finds
 * the sync engines' conflict copies of a file and picks a free name for the builder's own copy.
 * The functions share no state. The caller keeps the stamp from its own last save or read and
 * passes it to classify together with a fresh stampOf result.
 */
#include "sermon/sermonfilewatch.h"

#include "data/syncconflicts.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace SermonFileWatch {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("SermonFileWatch", text);
}

} // namespace

FileStamp stampOf(const QString &path)
{
    FileStamp stamp;
    const QFileInfo info(path);
    if (!info.isFile())
        return stamp;
    stamp.exists = true;
    stamp.size = info.size();
    QFile file(path);
    // A file that exists but cannot be opened or read keeps an empty hash, so sameContents matches
    // nothing and classify reports it as Changed or NotReady.
    if (!file.open(QIODevice::ReadOnly))
        return stamp;
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (!hash.addData(&file))
        return stamp;
    // Read as it stood: a file growing while it was hashed is caught at the next change.
    stamp.size = file.size();
    stamp.hash = hash.result();
    return stamp;
}

Change classify(const FileStamp &known, const FileStamp &now, bool whole)
{
    // Missing now and missing before is no change; only a file that was known to exist counts as
    // Removed.
    if (!now.exists)
        return known.exists ? Change::Removed : Change::None;
    if (now.sameContents(known))
        return Change::None;
    return whole ? Change::Changed : Change::NotReady;
}

QStringList conflictCopies(const QStringList &namesInFolder, const QString &fileName)
{
    QStringList copies;
    for (const QString &name : namesInFolder) {
        if (SyncConflicts::originalName(name) == fileName)
            copies << name;
    }
    std::sort(copies.begin(), copies.end(), [](const QString &a, const QString &b) {
        const QDate dayA = SyncConflicts::madeOn(a);
        const QDate dayB = SyncConflicts::madeOn(b);
        // Dated names come before undated ones and newer before older: for a dated a and an
        // undated b this returns true, so a sorts first.
        if (dayA != dayB)
            return !dayB.isValid() || (dayA.isValid() && dayA > dayB);
        // Same day, or both undated: the name decides, so the order never depends on the folder
        // listing.
        return a < b;
    });
    return copies;
}

QString copyName(const QString &fileName, const QStringList &taken)
{
    const QFileInfo info(fileName);
    // completeBaseName drops only the last suffix: "A.B.odt" gives "A.B". A name without a suffix
    // is kept whole.
    const QString base = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
    const auto isTaken = [&taken](const QString &name) {
        return std::any_of(taken.cbegin(), taken.cend(), [&name](const QString &other) {
            // Folders on Windows and macOS do not tell "A" from "a".
            return other.compare(name, Qt::CaseInsensitive) == 0;
        });
    };
    QString name = tr("%1 (my copy).odt").arg(base);
    // Counting starts at 2, so the second name tried reads "(my copy 2)".
    for (int n = 2; isTaken(name); ++n)
        name = tr("%1 (my copy %2).odt").arg(base).arg(n);
    return name;
}

} // namespace SermonFileWatch
