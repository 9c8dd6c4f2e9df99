#include "policy/resourcepolicy.h"

#include <QAbstractTextDocumentLayout>
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QTextDocument>
#include <QTextFormat>

namespace {

// A data: URL is "data:[<mediatype>][;base64],<payload>".
bool decodeDataUrl(const QUrl &url, QByteArray *payload)
{
    const QByteArray text = url.toEncoded();
    const qsizetype comma = text.indexOf(',');
    if (comma < 0)
        return false;
    const QByteArray header = text.left(comma);
    const QByteArray body = text.mid(comma + 1);
    // Base64 needs 4 characters per 3 bytes; percent-encoding at most 3 per byte.
    if (body.size() > ResourcePolicy::kMaxEmbeddedBytes / 3 * 4 + 4)
        return false;
    const QByteArray raw = QByteArray::fromPercentEncoding(body);
    if (header.endsWith(";base64")) {
        const auto decoded = QByteArray::fromBase64Encoding(raw);
        if (!decoded)
            return false;
        *payload = decoded.decoded;
    } else {
        *payload = raw;
    }
    return payload->size() <= ResourcePolicy::kMaxEmbeddedBytes;
}

QImage embeddedImage(const QUrl &url)
{
    QByteArray payload;
    QImage image;
    // Decoded here so that bytes which are no image never reach Qt's fallback, which would
    // try the URL text as a file name.
    if (decodeDataUrl(url, &payload))
        image.loadFromData(payload);
    return image;
}

// The name of one of our resources inside the resource system: "qrc:/a" and ":/a" are ":/a".
QString ownResourcePath(const QUrl &url)
{
    const QString path = url.path();
    return path.startsWith(QLatin1Char(':')) ? path : QLatin1Char(':') + path;
}

constexpr int kUnknownType = -1;

// The answer for a request, and whether it is real content rather than the placeholder.
QVariant answer(int type, const QUrl &url, bool *real)
{
    *real = false;
    const bool wantsImage = type == QTextDocument::ImageResource || type == kUnknownType;
    if (ResourcePolicy::isOwnResource(url)) {
        // Read through the resource system only; a "qrc:" name never reaches the disk.
        QFile file(ownResourcePath(url));
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            if (wantsImage) {
                const QImage image = QImage::fromData(bytes);
                if (!image.isNull()) {
                    *real = true;
                    return image;
                }
            }
            // Bytes asked for as an image but holding none would send Qt to load the name as
            // a file itself.
            if (type != QTextDocument::ImageResource) {
                *real = true;
                return bytes;
            }
        }
    } else if (ResourcePolicy::isEmbedded(url) && wantsImage) {
        const QImage image = embeddedImage(url);
        if (!image.isNull()) {
            *real = true;
            return image;
        }
    }
    return ResourcePolicy::placeholder();
}

// Parses and lays out rich text the way a label does, noting whether it asks for anything
// the policy does not allow. It loads nothing itself.
class ProbeDocument : public QTextDocument
{
public:
    bool asksOutside = false;

    void noteImage(const QString &name)
    {
        if (!name.isEmpty() && !ResourcePolicy::allows(ImageResource, QUrl(name)))
            asksOutside = true;
    }

protected:
    QVariant loadResource(int type, const QUrl &name) override
    {
        bool real = false;
        const QVariant result = answer(type, name, &real);
        if (!real)
            asksOutside = true;
        return result;
    }
};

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
    return url.scheme().isEmpty() && url.host().isEmpty()
        && url.path().startsWith(QLatin1String(":/"));
}

bool ResourcePolicy::isEmbedded(const QUrl &url)
{
    return url.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0;
}

bool ResourcePolicy::allows(int type, const QUrl &url)
{
    bool real = false;
    answer(type, url, &real);
    return real;
}

QVariant ResourcePolicy::resource(int type, const QUrl &url)
{
    bool real = false;
    return answer(type, url, &real);
}

QVariant ResourcePolicy::resourceFor(const QUrl &url)
{
    return resource(kUnknownType, url);
}

QString ResourcePolicy::safeHtml(const QString &html)
{
    ProbeDocument probe;
    // Style sheets and backgrounds are asked for while parsing, images while laying out.
    probe.setHtml(html);
    probe.setTextWidth(400);
    probe.documentLayout()->documentSize();
    const QList<QTextFormat> formats = probe.allFormats();
    for (const QTextFormat &format : formats) {
        if (format.isImageFormat())
            probe.noteImage(format.toImageFormat().name());
        probe.noteImage(format.stringProperty(QTextFormat::BackgroundImageUrl));
    }
    if (!probe.asksOutside)
        return html;

    QString text = probe.toPlainText();
    text.remove(QChar::ObjectReplacementCharacter);
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return QLatin1String("<p>")
        + text.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>"))
        + QLatin1String("</p>");
}

QImage ResourcePolicy::placeholder()
{
    QImage image(1, 1, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}
