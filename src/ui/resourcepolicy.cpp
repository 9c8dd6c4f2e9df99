/*
 * Decides what every QTextDocument may load. resourceFor returns an invalid QVariant for qrc: and
 * ":/" names, so the document loads those itself. It decodes data: URLs into images within
 * kMaxEmbeddedBytes and answers everything else with a 1×1 transparent placeholder. install
 * registers resourceFor as the default provider, and runs by itself once the application object
 * exists.
 */
#include "ui/resourcepolicy.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QImage>
#include <QTextDocument>

namespace {

// A data: URL is "data:[<mediatype>][;base64],<payload>".
bool decodeDataUrl(const QUrl &url, QByteArray *payload)
{
    const QByteArray text = url.toEncoded();
    const qsizetype comma = text.indexOf(',');
    if (comma < 0)
        return false;
    const QByteArray header = text.left(comma);
    // The body is everything after the first comma; with the 4 MiB cap it may hold at most 5592408
    // characters.
    const QByteArray body = text.mid(comma + 1);
    // Base64 needs 4 characters per 3 bytes; percent-encoding at most 3 per byte.
    if (body.size() > ResourcePolicy::kMaxEmbeddedBytes / 3 * 4 + 4)
        return false;
    // Escapes that toEncoded added to the body are undone before any base64 decoding.
    const QByteArray raw = QByteArray::fromPercentEncoding(body);
    if (header.endsWith(";base64")) {
        const auto decoded = QByteArray::fromBase64Encoding(raw);
        if (!decoded)
            return false;
        *payload = decoded.decoded;
    } else {
        *payload = raw;
    }
    // The cap is checked again on the decoded bytes, and this is the only size check a plain,
    // non-base64 payload gets after decoding.
    return payload->size() <= ResourcePolicy::kMaxEmbeddedBytes;
}

void installAtStart()
{
    ResourcePolicy::install();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installAtStart)

void ResourcePolicy::install()
{
    QTextDocument::setDefaultResourceProvider(&ResourcePolicy::resourceFor);
}

bool ResourcePolicy::isOwnResource(const QUrl &url)
{
    if (url.scheme().compare(QLatin1String("qrc"), Qt::CaseInsensitive) == 0)
        return true;
    // A path with no scheme that starts with ":/" also names a compiled-in resource.
    return url.scheme().isEmpty() && url.path().startsWith(QLatin1String(":/"));
}

bool ResourcePolicy::isEmbedded(const QUrl &url)
{
    return url.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0;
}

QVariant ResourcePolicy::resourceFor(const QUrl &url)
{
    if (isOwnResource(url))
        return QVariant();
    if (isEmbedded(url)) {
        QByteArray payload;
        if (decodeDataUrl(url, &payload)) {
            QImage image;
            // Decoded here so that bytes which are no image never reach Qt's fallback,
            // which would try the URL text as a file name.
            if (image.loadFromData(payload) && !image.isNull())
                return image;
        }
    }
    return placeholder();
}

QImage ResourcePolicy::placeholder()
{
    QImage image(1, 1, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}
