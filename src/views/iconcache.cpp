#include "views/iconcache.h"

#include "data/cachefile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>

namespace {

// A kept copy larger than this is not ours; the artwork is decoded again.
constexpr qint64 kMaxKeptBytes = 4 * 1024 * 1024;

QImage decodeScaled(const QByteArray &bytes, int edge)
{
    QImage image = QImage::fromData(bytes);
    if (image.isNull())
        return image;
    if (image.width() > edge || image.height() > edge)
        image = image.scaled(edge, edge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace

namespace IconCache {

QImage scaled(const QString &resource, int edge)
{
    return scaledIn(CacheFile::defaultFolder(QStringLiteral("icons")), resource, edge);
}

QImage scaledIn(const QString &folder, const QString &resource, int edge)
{
    QFile source(resource);
    if (edge <= 0 || !source.open(QIODevice::ReadOnly))
        return QImage();
    const QByteArray bytes = source.readAll();
    if (folder.isEmpty())
        return decodeScaled(bytes, edge);

    // The name carries the artwork's hash and the size, so changed artwork never meets an old
    // copy and nothing from outside picks the path.
    const QByteArray key = QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
    const QString kept = QDir(folder).filePath(
        QStringLiteral("icon-%1-%2.png").arg(QString::fromLatin1(key)).arg(edge));
    if (QFileInfo(kept).size() > 0 && QFileInfo(kept).size() <= kMaxKeptBytes) {
        QImageReader reader(kept, "png");
        const QSize size = reader.size();
        if (size.isValid() && size.width() <= edge && size.height() <= edge) {
            const QImage image = reader.read();
            if (!image.isNull())
                return image;
        }
    }

    const QImage image = decodeScaled(bytes, edge);
    if (image.isNull() || !QDir().mkpath(folder))
        return image;
    // Written whole or not at all; a copy that cannot be kept is made again next time.
    QSaveFile out(kept);
    if (out.open(QIODevice::WriteOnly) && image.save(&out, "png", 100))
        out.commit();
    else
        out.cancelWriting();
    return image;
}

} // namespace IconCache
