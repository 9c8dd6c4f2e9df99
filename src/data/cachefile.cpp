/*
 * Shared helpers for caches of parsed files. A stamp records a source's absolute path, size and
 * modification time, and a fixed 64-byte header stores it. The cache file name comes from a hash
 * of the source path. A writer fills the header with writeHeaderStart, pads with padTo8 and saves
 * atomically. A reader maps the file and trusts an entry only when headerStartMatches finds the
 * same magic, version, byte order, stamp and path.
 */
#include "data/cachefile.h"

#include "data/atomicfile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstring>

namespace {

// Offsets of the common header fields.
constexpr qint64 kVersionAt = 8;
// The layout is magic 0–7, version 8–11, mark 12–15, size 16–23, time 24–31 and path unit count
// 32–35; the rest up to kHeaderBytes is left to each cache.
constexpr qint64 kByteOrderAt = 12;
constexpr qint64 kSizeAt = 16;
constexpr qint64 kModifiedAt = 24;
constexpr qint64 kPathUnitsAt = 32;

// memcpy allows reads and writes at offsets that are not aligned for T.
template<typename T> T valueAt(const char *data, qint64 at)
{
    T value;
    std::memcpy(&value, data + at, sizeof value);
    return value;
}

template<typename T> void putAt(char *data, qint64 at, T value)
{
    std::memcpy(data + at, &value, sizeof value);
}

} // namespace

CacheFileStamp CacheFileStamp::of(const QString &path)
{
    CacheFileStamp stamp;
    const QFileInfo info(path);
    stamp.absolutePath = info.absoluteFilePath();
    // A path that is not a regular file keeps size -1, so isValid is false.
    if (info.isFile()) {
        stamp.size = info.size();
        stamp.modifiedMs = info.lastModified().toMSecsSinceEpoch();
    }
    return stamp;
}

namespace CacheFile {

void padTo8(QByteArray &out)
{
    // For example, a size of 13 rounds up to 16, so 3 zero bytes are appended.
    out.append(int(alignedTo8(out.size()) - out.size()), '\0');
}

QString defaultFolder(const QString &subfolder)
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return base.isEmpty() ? QString() : base + QLatin1Char('/') + subfolder;
}

QString filePathFor(const QString &folder, const QString &prefix, const QString &sourcePath)
{
    // The key is the SHA-1 of the absolute path's UTF-8, of which 32 hex digits (128 bits) are
    // kept.
    const QByteArray key = QCryptographicHash::hash(
        QFileInfo(sourcePath).absoluteFilePath().toUtf8(), QCryptographicHash::Sha1);
    return folder + QLatin1Char('/') + prefix + QString::fromLatin1(key.toHex().left(32))
        + QStringLiteral(".cache");
}

void writeHeaderStart(char *header, const char (&magic)[8], quint32 version,
                      const CacheFileStamp &stamp)
{
    std::memcpy(header, magic, sizeof magic);
    putAt(header, kVersionAt, version);
    putAt(header, kByteOrderAt, kByteOrderMark);
    putAt(header, kSizeAt, stamp.size);
    putAt(header, kModifiedAt, stamp.modifiedMs);
    // The count is in UTF-16 units, not bytes; the path itself is expected at offset kHeaderBytes.
    putAt(header, kPathUnitsAt, quint32(stamp.absolutePath.size()));
}

bool headerStartMatches(const char *data, qint64 size, const char (&magic)[8], quint32 version,
                        const CacheFileStamp &stamp)
{
    // The mark only reads back as kByteOrderMark on a machine with the writer's byte order, so
    // files from another byte order are rejected.
    if (!data || size < kHeaderBytes || std::memcmp(data, magic, sizeof magic) != 0
        || valueAt<quint32>(data, kVersionAt) != version
        || valueAt<quint32>(data, kByteOrderAt) != kByteOrderMark
        || valueAt<qint64>(data, kSizeAt) != stamp.size
        || valueAt<qint64>(data, kModifiedAt) != stamp.modifiedMs)
        return false;
    const quint32 pathUnits = valueAt<quint32>(data, kPathUnitsAt);
    // The length check comes before memcmp, so the path comparison never reads past size.
    return pathUnits == quint64(stamp.absolutePath.size())
        && size - kHeaderBytes >= qint64(pathUnits) * 2
        && std::memcmp(data + kHeaderBytes, stamp.absolutePath.utf16(), qsizetype(pathUnits) * 2)
        == 0;
}

std::shared_ptr<MappedCacheFile> map(const QString &path, qint64 minimumSize)
{
    auto mapped = std::make_shared<MappedCacheFile>();
    mapped->snapshot = Platform::FileSnapshot::open(path);
    if (!mapped->snapshot)
        return nullptr;
    mapped->data = mapped->snapshot->data();
    mapped->size = mapped->snapshot->size();
    // A size of 0 is rejected even when minimumSize is 0.
    if (mapped->size < minimumSize || mapped->size <= 0)
        return nullptr;
    return mapped;
}

bool save(const QString &path, const QByteArray &bytes)
{
    // Empty content is refused, so no zero-length entry is ever written.
    return !bytes.isEmpty() && QDir().mkpath(QFileInfo(path).path())
        && writeFileAtomically(path, bytes);
}

} // namespace CacheFile
