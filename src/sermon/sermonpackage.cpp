/*
 * Completes an OpenDocument archive that Qt's writer left in a work folder, and reads the same
 * parts back. finish lists the members already in the archive from its central directory, then
 * writes a manifest, meta.xml and the JSON metadata beside it, and may mend content.xml with
 * OdfContentFix. It then adds them all with the zip tool and checks that the archive still opens
 * with a stored mimetype member. On the reading side, parseManifest and parseMetaXml fill their
 * output only when the whole XML reads without error. xmlText and writeText keep every written
 * text valid XML.
 */
#include "sermon/sermonpackage.h"

#include "data/xmlbytes.h"
#include "product/version.h"
#include "sermon/sermonworkfolder.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace SermonPackage {

namespace {

// Reading matches namespaces by URI, through isElement, so files that use other prefixes still
// match.
const char kOfficeNs[] = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
const char kMetaNs[] = "urn:oasis:names:tc:opendocument:xmlns:meta:1.0";
const char kDcNs[] = "http://purl.org/dc/elements/1.1/";
const char kManifestNs[] = "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0";
// Written on the root elements and on the manifest's root entry.
const char kOdfVersion[] = "1.2";

// The tools answer in milliseconds on a local file; the bound only matters when one hangs.
constexpr int kToolTimeoutMs = 10000;
// zip -q says nothing unless something is wrong.
constexpr qint64 kMaxToolOutput = 1024 * 1024;
// Enough for the local header of the first member and the media type it holds.
constexpr qint64 kHeadBytes = 256;
// The text of a sermon, far beyond any manuscript.
constexpr qint64 kMaxContentBytes = 64 * 1024 * 1024;

// Little-endian fields of zip headers; the caller has checked that they lie inside bytes.
quint16 u16At(const QByteArray &bytes, qsizetype at)
{
    // Low byte first: the bytes 0x1A, 0x00 give 26.
    return quint16(quint8(bytes.at(at)) | (quint8(bytes.at(at + 1)) << 8));
}

quint32 u32At(const QByteArray &bytes, qsizetype at)
{
    // Two 16-bit halves, low first: the bytes 0x50 0x4B 0x05 0x06 give 0x06054b50, the end
    // record's signature.
    return quint32(u16At(bytes, at)) | (quint32(u16At(bytes, at + 2)) << 16);
}

QString tr(const char *text)
{
    return QCoreApplication::translate("SermonPackage", text);
}

bool fail(QString *reason, const QString &text)
{
    // The caller may pass no reason. The false return lets a caller write "return fail(...)".
    if (reason)
        *reason = text;
    return false;
}

// XML 1.0 has no place for most control characters: a title pasted with one would make
// meta.xml unreadable, and LibreOffice then refuses the whole file.
QString xmlText(const QString &text)
{
    QString clean;
    clean.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A valid surrogate pair is copied whole, because a surrogate on its own is dropped below.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            clean += c;
            clean += text.at(++i);
            continue;
        }
        const char16_t u = c.unicode();
        // Keeps tab, line feed, carriage return and everything from 0x20 up, except lone
        // surrogates and U+FFFE/U+FFFF: "A\x01B" becomes "AB".
        const bool allowed = (u >= 0x20 || u == 0x09 || u == 0x0A || u == 0x0D) && !c.isSurrogate()
            && u != 0xFFFE && u != 0xFFFF;
        if (allowed)
            clean += c;
    }
    return clean;
}

// Text as it was: a carriage return written as such would come back as a line feed, so it
// goes out as a character reference.
void writeText(QXmlStreamWriter &xml, const QString &text)
{
    // "a\rb" splits into "a" and "b" and is written as a, &#13;, b. xmlText keeps the carriage
    // return, so the split still finds it.
    const QStringList pieces = xmlText(text).split(QLatin1Char('\r'));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            xml.writeEntityReference(QStringLiteral("#13"));
        xml.writeCharacters(pieces.at(i));
    }
}

void writeTextElement(QXmlStreamWriter &xml, const char *ns, const char *name, const QString &text)
{
    xml.writeStartElement(QLatin1String(ns), QLatin1String(name));
    writeText(xml, text);
    xml.writeEndElement();
}

QString jsonText(const QJsonDocument &document)
{
    // Compact JSON, stored as the text of a meta field.
    return QString::fromUtf8(document.toJson(QJsonDocument::Compact));
}

void writeUserDefined(QXmlStreamWriter &xml, const char *name, const QString &value,
                      const char *type = "string")
{
    // A meta:user-defined element whose name and value-type are attributes and whose value is the
    // text. Only the sermon date passes "date".
    xml.writeStartElement(QLatin1String(kMetaNs), QStringLiteral("user-defined"));
    xml.writeAttribute(QLatin1String(kMetaNs), QStringLiteral("name"), QLatin1String(name));
    xml.writeAttribute(QLatin1String(kMetaNs), QStringLiteral("value-type"), QLatin1String(type));
    writeText(xml, value);
    xml.writeEndElement();
}

// "2024-03-31", or the date of "2024-03-31T10:00:00": a word processor may add the time.
QDate dateOf(const QString &text)
{
    // "2024-03-31T10:00:00" gives 31 March 2024. "31/03/2024", or a day that does not exist such
    // as 2024-02-30, gives an invalid date.
    static const QRegularExpression pattern(QStringLiteral(R"(^(\d{4}-\d{2}-\d{2})(T.*)?$)"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    return match.hasMatch() ? QDate::fromString(match.captured(1), Qt::ISODate) : QDate();
}

bool isElement(const QXmlStreamReader &xml, const char *ns, const char *name)
{
    return xml.namespaceUri() == QLatin1String(ns) && xml.name() == QLatin1String(name);
}

// Reads on to the end, so that a document damaged after the part we used still counts as
// damaged.
bool wellFormedToTheEnd(QXmlStreamReader &xml)
{
    // Only the reader's error flag decides: a document cut short or broken past the last element
    // used reports false.
    while (!xml.atEnd())
        xml.readNext();
    return !xml.hasError();
}

} // namespace

QString generator()
{
    return QStringLiteral("Verantis/") + QLatin1String(APP_VERSION);
}

QString mediaTypeFor(const QString &member)
{
    // Named members come first, then the lowercased text after the last dot: "Pictures/a.PNG"
    // gives image/png.
    if (member == QLatin1String(SermonFiles::kMetadataMember))
        return QStringLiteral("application/json");
    if (member == QLatin1String("manifest.rdf"))
        return QStringLiteral("application/rdf+xml");
    const QString suffix = member.section(QLatin1Char('.'), -1).toLower();
    static const QMap<QString, QString> bySuffix {
        {QStringLiteral("xml"), QStringLiteral("text/xml")},
        {QStringLiteral("json"), QStringLiteral("application/json")},
        {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("bmp"), QStringLiteral("image/bmp")},
        {QStringLiteral("svg"), QStringLiteral("image/svg+xml")},
        {QStringLiteral("webp"), QStringLiteral("image/webp")},
    };
    // For a name without a dot, section(-1) is the whole name, so a member called "xml" would
    // otherwise get text/xml.
    if (member.contains(QLatin1Char('.')))
        return bySuffix.value(suffix, QStringLiteral("application/octet-stream"));
    return QStringLiteral("application/octet-stream");
}

QByteArray manifestXml(const QStringList &members)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    xml.writeStartDocument();
    xml.writeNamespace(QLatin1String(kManifestNs), QStringLiteral("manifest"));
    xml.writeStartElement(QLatin1String(kManifestNs), QStringLiteral("manifest"));
    xml.writeAttribute(QLatin1String(kManifestNs), QStringLiteral("version"),
                       QLatin1String(kOdfVersion));

    const auto entry = [&xml](const QString &path, const QString &type, bool withVersion) {
        xml.writeEmptyElement(QLatin1String(kManifestNs), QStringLiteral("file-entry"));
        xml.writeAttribute(QLatin1String(kManifestNs), QStringLiteral("full-path"), path);
        if (withVersion)
            xml.writeAttribute(QLatin1String(kManifestNs), QStringLiteral("version"),
                               QLatin1String(kOdfVersion));
        xml.writeAttribute(QLatin1String(kManifestNs), QStringLiteral("media-type"), type);
    };
    // The package itself as the root entry, the only one that carries a version.
    entry(QStringLiteral("/"), QLatin1String(kMediaType), true);
    // A member named twice gets one entry.
    QSet<QString> listed;
    for (const QString &member : members) {
        // The format lists neither the mimetype nor anything under META-INF, the manifest
        // included; folders have no entry of their own.
        if (member.isEmpty() || member == QLatin1String(kMimetypeMember)
            || member.startsWith(QLatin1String("META-INF/")) || member.endsWith(QLatin1Char('/'))
            || listed.contains(member))
            continue;
        listed.insert(member);
        // The path is cleaned the same way as any text, so a control character in a member name
        // cannot make the manifest unreadable.
        entry(xmlText(member), mediaTypeFor(member), false);
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

bool parseManifest(const QByteArray &xml, QMap<QString, QString> *entries)
{
    QXmlStreamReader reader(repairedUtf8Xml(xml));
    if (!reader.readNextStartElement() || !isElement(reader, kManifestNs, "manifest"))
        return false;
    QMap<QString, QString> found;
    // Only the root's direct children are read; skipCurrentElement passes over each child's
    // contents. For a repeated full-path, the last media type wins.
    while (reader.readNextStartElement()) {
        if (isElement(reader, kManifestNs, "file-entry")) {
            const QXmlStreamAttributes attributes = reader.attributes();
            found.insert(
                attributes.value(QLatin1String(kManifestNs), QLatin1String("full-path")).toString(),
                attributes.value(QLatin1String(kManifestNs), QLatin1String("media-type"))
                    .toString());
        }
        reader.skipCurrentElement();
    }
    // entries is left as it was unless the whole manifest is well-formed.
    if (!wellFormedToTheEnd(reader))
        return false;
    *entries = found;
    return true;
}

QByteArray metaXml(const SermonFiles::Metadata &metadata, const QDateTime &savedAt)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    xml.writeStartDocument();
    xml.writeNamespace(QLatin1String(kOfficeNs), QStringLiteral("office"));
    xml.writeNamespace(QLatin1String(kMetaNs), QStringLiteral("meta"));
    xml.writeNamespace(QLatin1String(kDcNs), QStringLiteral("dc"));
    xml.writeStartElement(QLatin1String(kOfficeNs), QStringLiteral("document-meta"));
    xml.writeAttribute(QLatin1String(kOfficeNs), QStringLiteral("version"),
                       QLatin1String(kOdfVersion));
    xml.writeStartElement(QLatin1String(kOfficeNs), QStringLiteral("meta"));

    // The generator text is built from constants, so it goes out without xmlText.
    xml.writeTextElement(QLatin1String(kMetaNs), QStringLiteral("generator"), generator());
    writeTextElement(xml, kDcNs, "title", metadata.title);
    writeTextElement(xml, kDcNs, "subject", metadata.subject);
    // When the file was written, as the format means it; the sermon's own date is a field.
    xml.writeTextElement(QLatin1String(kDcNs), QStringLiteral("date"),
                         savedAt.toUTC().toString(Qt::ISODate));

    writeUserDefined(xml, kPassageField, metadata.passage);
    // An invalid date writes no field, so reading the file back gives an invalid date again.
    if (metadata.date.isValid())
        writeUserDefined(xml, kDateField, metadata.date.toString(Qt::ISODate), "date");
    // Both sheet fields are written only when the record holds a sheet. A file without them reads
    // back with hasPrepSheet false.
    if (metadata.hasPrepSheet) {
        writeUserDefined(xml, kPrepSheetField,
                         jsonText(QJsonDocument(SermonFiles::prepSheetObject(metadata))));
        writeUserDefined(
            xml, kPrepSheetFromReplyField,
            jsonText(QJsonDocument(QJsonArray::fromStringList(metadata.prepSheetFromReply))));
    }

    xml.writeEndElement(); // meta
    xml.writeEndElement(); // document-meta
    xml.writeEndDocument();
    return bytes;
}

bool parseMetaXml(const QByteArray &xml, SermonFiles::Metadata *metadata)
{
    QXmlStreamReader reader(repairedUtf8Xml(xml));
    if (!reader.readNextStartElement() || !isElement(reader, kOfficeNs, "document-meta"))
        return false;

    // Filled apart from the caller's record, so a damaged file leaves *metadata as it was.
    SermonFiles::Metadata found;
    QString sheet;
    QString fromReply;
    bool hasSheet = false;
    while (reader.readNextStartElement()) {
        // Any child of document-meta other than office:meta is skipped whole.
        if (!isElement(reader, kOfficeNs, "meta")) {
            reader.skipCurrentElement();
            continue;
        }
        while (reader.readNextStartElement()) {
            if (isElement(reader, kDcNs, "title")) {
                // IncludeChildElements takes the text of nested elements too, rather than stopping
                // with an error.
                found.title = reader.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (isElement(reader, kDcNs, "subject")) {
                found.subject = reader.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (isElement(reader, kMetaNs, "user-defined")) {
                const QString name = reader.attributes()
                                         .value(QLatin1String(kMetaNs), QLatin1String("name"))
                                         .toString();
                const QString value =
                    reader.readElementText(QXmlStreamReader::IncludeChildElements);
                if (name == QLatin1String(kPassageField)) {
                    found.passage = value;
                } else if (name == QLatin1String(kDateField)) {
                    found.date = dateOf(value);
                } else if (name == QLatin1String(kPrepSheetField)) {
                    // The sheet is kept as text until the end, because the field listing reply
                    // keys may come before or after it.
                    sheet = value;
                    hasSheet = true;
                } else if (name == QLatin1String(kPrepSheetFromReplyField)) {
                    fromReply = value;
                }
            } else {
                reader.skipCurrentElement();
            }
        }
    }
    if (!wellFormedToTheEnd(reader))
        return false;

    if (hasSheet) {
        // A sheet that is not a JSON object, or keys that are not an array, are passed as null
        // values for readPrepSheet to handle.
        const QJsonDocument fields = QJsonDocument::fromJson(sheet.toUtf8());
        const QJsonDocument keys = QJsonDocument::fromJson(fromReply.toUtf8());
        SermonFiles::readPrepSheet(fields.isObject() ? QJsonValue(fields.object()) : QJsonValue(),
                                   keys.isArray() ? QJsonValue(keys.array()) : QJsonValue(),
                                   &found);
    }
    *metadata = found;
    return true;
}

bool startsWithStoredMimetype(const QByteArray &head)
{
    // The local header of the first member: signature, flags, method, sizes, name, extra.
    constexpr qsizetype kNameAt = 30;
    // Thirty bytes of fixed local header must be present before the name. Offset 6 holds the flags
    // (bit 0 means encrypted), 8 the method (0 means stored), 18 and 22 the compressed and
    // uncompressed sizes, 26 the name length and 28 the extra field's length.
    if (head.size() < kNameAt || !head.startsWith(QByteArrayLiteral("PK\x03\x04")))
        return false;
    const QByteArray name(kMimetypeMember);
    const QByteArray type(kMediaType);
    const bool encrypted = u16At(head, 6) & 0x0001;
    const bool stored = u16At(head, 8) == 0;
    if (encrypted || !stored || u16At(head, 26) != name.size()
        || u32At(head, 18) != quint32(type.size()) || u32At(head, 22) != quint32(type.size()))
        return false;
    // The member's data follows its name and extra field. QByteArray::mid returns a shorter array
    // past the end, so a short head fails the comparison instead of reading outside the bytes.
    const qsizetype dataAt = kNameAt + u16At(head, 26) + u16At(head, 28);
    return head.mid(kNameAt, name.size()) == name && head.mid(dataAt, type.size()) == type;
}

bool zipMemberNames(const QByteArray &archive, QStringList *names)
{
    // The end record (22 bytes, then a comment of up to 64 KiB) says where the central
    // directory lies and how many entries it holds.
    constexpr qsizetype kEndSize = 22;
    constexpr qsizetype kEntrySize = 46;
    if (archive.size() < kEndSize)
        return false;
    qsizetype end = -1;
    // The end record can only start within the last 22 + 65535 bytes, because its comment is at
    // most 64 KiB.
    const qsizetype lowest = qMax<qsizetype>(0, archive.size() - kEndSize - 0xFFFF);
    // Scans backwards from the last place a record fits and stops at the first signature found.
    for (qsizetype at = archive.size() - kEndSize; at >= lowest && end < 0; --at) {
        if (u32At(archive, at) == 0x06054b50)
            end = at;
    }
    if (end < 0)
        return false;
    // The end record's offset 10 holds the number of entries, and offset 16 where the central
    // directory starts.
    const int count = u16At(archive, end + 10);
    qsizetype at = u32At(archive, end + 16);
    QStringList found;
    for (int i = 0; i < count; ++i) {
        // Each entry must start with the central header signature and lie wholly before the end
        // record, or the archive counts as damaged.
        if (at < 0 || at + kEntrySize > end || u32At(archive, at) != 0x02014b50)
            return false;
        const qsizetype nameLength = u16At(archive, at + 28);
        if (at + kEntrySize + nameLength > end)
            return false;
        found << QString::fromUtf8(archive.mid(at + kEntrySize, nameLength));
        // Skips the fixed part, the name and the extra field (offset 30) and comment (offset 32)
        // lengths: an 11-byte name with neither moves on 57 bytes.
        at += kEntrySize + nameLength + u16At(archive, at + 30) + u16At(archive, at + 32);
    }
    *names = found;
    return true;
}

bool finish(const SermonWorkFolder &work, const QString &archiveName,
            const OdfContentFix::Marks &marks, const SermonFiles::Metadata &metadata,
            const QDateTime &savedAt, QString *reason)
{
    QFile written(work.filePath(archiveName));
    QStringList members;
    // The archive is read whole to list what Qt's writer put in it.
    if (!written.open(QIODevice::ReadOnly) || !zipMemberNames(written.readAll(), &members))
        return fail(reason, tr("the OpenDocument file could not be made"));
    written.close();
    // These two are listed now, before they are added, so the manifest covers them. If the archive
    // already holds either, manifestXml lists it once.
    members << QLatin1String(kMetaMember) << QLatin1String(SermonFiles::kMetadataMember);

    QStringList added {QLatin1String(kManifestMember), QLatin1String(kMetaMember),
                       QLatin1String(SermonFiles::kMetadataMember)};
    // writeFile sets reason itself, so a failure here returns without fail. The positions in added
    // name the three members written here.
    if (!work.writeFile(added.at(0), manifestXml(members), reason)
        || !work.writeFile(added.at(1), metaXml(metadata, savedAt), reason)
        || !work.writeFile(added.at(2), SermonFiles::metadataJson(metadata), reason))
        return false;

    // With no marks, content.xml is left as Qt wrote it.
    if (!marks.isEmpty()) {
        // Headings and tables as other word processors expect them; zip replaces the member
        // in place. Without the mending the sermon is still whole, so a failure here only
        // costs its look elsewhere.
        const SermonFiles::ToolResult unzip =
            SermonFiles::runTool(QStringLiteral("unzip"),
                                 QStringList {QStringLiteral("-p"), archiveName,
                                              QLatin1String(SermonFiles::kContentMember)},
                                 work.path(), kToolTimeoutMs, kMaxContentBytes);
        // unzip -p writes the member to standard output. Text beyond kMaxContentBytes leaves the
        // run unfinished, so this falls to the warning.
        if (unzip.finished && unzip.exitCode == 0) {
            const QByteArray fixed = OdfContentFix::fixContent(unzip.output, marks);
            // Only changed text is written and added, so an unchanged content.xml is not zipped
            // again.
            if (fixed != unzip.output) {
                if (!work.writeFile(QLatin1String(SermonFiles::kContentMember), fixed, reason))
                    return false;
                added << QLatin1String(SermonFiles::kContentMember);
            }
        } else {
            qWarning() << "The text of the sermon could not be read back for mending; saved as"
                       << "Qt wrote it";
        }
    }

    // Without -j the manifest keeps its folder inside the archive; -X leaves out the owner
    // and time fields other programs have no use for.
    const SermonFiles::ToolResult zip = SermonFiles::runTool(
        QStringLiteral("zip"),
        QStringList {QStringLiteral("-q"), QStringLiteral("-X"), archiveName} + added, work.path(),
        kToolTimeoutMs, kMaxToolOutput);
    if (!zip.finished)
        return fail(reason, tr("the zip tool could not be run or did not finish"));
    if (zip.exitCode != 0)
        return fail(reason, tr("the zip tool failed (exit code %1)").arg(zip.exitCode));

    QFile archive(work.filePath(archiveName));
    // Only the first kHeadBytes are read: the mimetype member must still be first, stored and
    // uncompressed after zip rewrote the archive.
    if (!archive.open(QIODevice::ReadOnly) || !startsWithStoredMimetype(archive.read(kHeadBytes)))
        return fail(reason, tr("the OpenDocument file could not be made"));
    return true;
}

} // namespace SermonPackage
