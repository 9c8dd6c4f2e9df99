#include "data/xmlbytes.h"

#include <QList>
#include <QStringDecoder>

namespace {

// Whether the XML is in UTF-8: no UTF-16 or UTF-32 layout (a byte-order mark or zero bytes
// around the first "<") and no declaration naming another encoding.
bool isUtf8Xml(const QByteArray &bytes)
{
    if (bytes.size() >= 2
        && (bytes.at(0) == '\0' || bytes.at(1) == '\0' || uchar(bytes.at(0)) == 0xFE
            || uchar(bytes.at(0)) == 0xFF))
        return false;
    QByteArray start = bytes.left(256);
    if (start.startsWith("\xEF\xBB\xBF"))
        start.remove(0, 3);
    if (!start.startsWith("<?xml"))
        return true;
    const qsizetype end = start.indexOf("?>");
    if (end >= 0)
        start.truncate(end);
    const qsizetype at = start.indexOf("encoding");
    if (at < 0)
        return true;
    const QByteArray value = start.mid(at + 8)
                                 .replace('=', ' ')
                                 .replace('"', ' ')
                                 .replace('\'', ' ')
                                 .simplified()
                                 .split(' ')
                                 .value(0)
                                 .toLower();
    return value == "utf-8" || value == "utf8";
}

} // namespace

QByteArray repairedUtf8Xml(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    return decoder.hasError() && isUtf8Xml(bytes) ? text.toUtf8() : bytes;
}
