#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What the sermon builder makes of its open file changing on disk: another program (a sync
// engine bringing the other machine's edits) wrote it, removed it, or left a conflict copy
// beside it. The builder's own saves and reads are the known state, so they never count as a
// change from outside.
namespace SermonFileWatch {

// A file's contents as last seen; the hash decides (sync engines give a file the other
// machine's time, so times say little).
struct FileStamp
{
    bool exists = false;
    qint64 size = -1;
    QByteArray hash; // SHA-1 of the bytes; empty when the file could not be read

    // Also true for a file that was removed and came back as it was.
    bool sameContents(const FileStamp &other) const
    {
        return size == other.size && !hash.isEmpty() && hash == other.hash;
    }
};

// The stamp of the file at path now; exists is false when it is missing or not a file.
FileStamp stampOf(const QString &path);

enum class Change {
    None, // as known: the builder's own save or read, a touch, or the same file put back
    Changed, // other whole contents: offer to reload or keep the builder's own
    Removed, // gone from disk: the builder keeps the text, saving puts it back
    NotReady, // other contents that cannot be read as a sermon (half-written): wait
};

// The change from what the builder last read or wrote (known) to the file now. whole tells
// whether the file now reads as a sermon; it is only looked at when the contents differ.
Change classify(const FileStamp &known, const FileStamp &now, bool whole);

// The sync engines' conflict copies of fileName among the names in its folder, newest
// first by the day their names carry (names without one last), then by name.
QStringList conflictCopies(const QStringList &namesInFolder, const QString &fileName);

// The name to save the builder's own text under beside fileName, never one in taken:
// "God So Loved (my copy).odt", then "God So Loved (my copy 2).odt", ... Always an .odt,
// which is what the builder writes.
QString copyName(const QString &fileName, const QStringList &taken);

} // namespace SermonFileWatch
