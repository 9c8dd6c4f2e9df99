#pragma once

#include "platform/platform.h"

#include <QByteArray>
#include <QString>

#include <memory>

// The pieces every parsed-file cache shares: what an entry is checked against, where it
// lives, how it is mapped and how it is written.

// A source file as it was when it was parsed.
struct CacheFileStamp
{
    QString absolutePath;
    qint64 size = -1;
    qint64 modifiedMs = 0;

    // The file's absolute path, size and modification time; size -1 when it is not a file.
    static CacheFileStamp of(const QString &path);
    bool isValid() const { return size >= 0; }
};

// A cache file's bytes, read-only, mapped where the system allows it. Entries are written
// beside the file and renamed over it, which leaves the old file's bytes intact; the
// snapshot also keeps them when someone truncates or rewrites the file in place.
struct MappedCacheFile
{
    std::unique_ptr<Platform::FileSnapshot> snapshot;
    const char *data = nullptr;
    qint64 size = 0;
};

namespace CacheFile {

// Every entry starts with a header of this size whose first fields are, in native byte order:
// magic (8 bytes), format version (u32), byte-order mark (u32), the stamp's size (i64) and
// time (i64), the count of path units (u32); the source's absolute path in UTF-16 follows it.
constexpr qint64 kHeaderBytes = 64;
constexpr quint32 kByteOrderMark = 0x01020304;

inline qint64 alignedTo8(qint64 bytes)
{
    return (bytes + 7) & ~qint64(7);
}
void padTo8(QByteArray &out);

// subfolder of the user's cache location, empty when there is none.
QString defaultFolder(const QString &subfolder);
// The entry of a source file inside folder: prefix, a hash of the absolute path, ".cache".
QString filePathFor(const QString &folder, const QString &prefix, const QString &sourcePath);

// Fills the common header fields at the start of header (kHeaderBytes long).
void writeHeaderStart(char *header, const char (&magic)[8], quint32 version,
                      const CacheFileStamp &stamp);
// Whether data starts with a common header and path for this magic, version and stamp.
bool headerStartMatches(const char *data, qint64 size, const char (&magic)[8], quint32 version,
                        const CacheFileStamp &stamp);

// The whole file, or null when it is missing, not a regular file (a link, a pipe, a device),
// shorter than minimumSize or unreadable.
std::shared_ptr<MappedCacheFile> map(const QString &path, qint64 minimumSize);
// Writes bytes atomically to path, making its folder first; a link at path is replaced, its
// target never written. False when it cannot.
bool save(const QString &path, const QByteArray &bytes);

} // namespace CacheFile
