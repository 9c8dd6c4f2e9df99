#include "sermon/odfcontentfix.h"

#include <QList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <optional>
#include <utility>

namespace OdfContentFix {

namespace {

const char kTextNs[] = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";

// Marks the separator paragraphs; a property of ours gives them a block format of their own,
// and so a paragraph style no other block shares.
constexpr int kSeparatorProperty = QTextFormat::UserProperty + 0x0df;

QString paragraphStyle(const QTextBlock &block)
{
    // The name Qt's writer gives a block's paragraph style.
    return QStringLiteral("p") + QString::number(block.blockFormatIndex());
}

// Where the writer puts a block: its innermost frame, and within a table its cell.
std::pair<QTextFrame *, int> placeOf(const QTextBlock &block)
{
    QTextFrame *frame = QTextCursor(block).currentFrame();
    int cell = -1;
    if (auto *table = qobject_cast<QTextTable *>(frame))
        cell = table->cellAt(block.position()).firstPosition();
    return {frame, cell};
}

// A start tag as read, to be written later or not at all.
struct StartTag
{
    QString qualifiedName;
    QXmlStreamNamespaceDeclarations namespaces;
    QXmlStreamAttributes attributes;
};

StartTag startTagOf(const QXmlStreamReader &reader)
{
    return {reader.qualifiedName().toString(), reader.namespaceDeclarations(), reader.attributes()};
}

// Names are written as they were read, prefixes and declarations included, so nothing
// depends on how the writer would choose prefixes of its own.
void writeStartTag(QXmlStreamWriter &writer, const StartTag &tag)
{
    writer.writeStartElement(tag.qualifiedName);
    for (const QXmlStreamNamespaceDeclaration &declaration : tag.namespaces) {
        const QString name = declaration.prefix().isEmpty()
            ? QStringLiteral("xmlns")
            : QStringLiteral("xmlns:") + declaration.prefix().toString();
        writer.writeAttribute(name, declaration.namespaceUri().toString());
    }
    for (const QXmlStreamAttribute &attribute : tag.attributes) {
        if (!attribute.isDefault())
            writer.writeAttribute(attribute.qualifiedName().toString(),
                                  attribute.value().toString());
    }
}

// A carriage return written as such would be read back as a line feed.
void writeText(QXmlStreamWriter &writer, const QString &text)
{
    const QStringList pieces = text.split(QLatin1Char('\r'));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            writer.writeEntityReference(QStringLiteral("#13"));
        if (!pieces.at(i).isEmpty())
            writer.writeCharacters(pieces.at(i));
    }
}

} // namespace

Marks markDocument(QTextDocument *document)
{
    Marks marks;
    if (!document)
        return marks;

    // The writer closes an open list only at the next paragraph outside a list; when that
    // paragraph lies in another frame or cell, the list's closing tags land in the wrong
    // place. An empty paragraph right after the last list item closes it in time.
    QList<int> ends;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextBlock next = block.next();
        if (block.textList() && next.isValid() && placeOf(next) != placeOf(block))
            ends << block.position() + block.length() - 1;
    }
    QTextBlockFormat separator;
    separator.setProperty(kSeparatorProperty, true);
    // From the back, so that the positions still to come stay where they were.
    for (auto it = ends.crbegin(); it != ends.crend(); ++it) {
        QTextCursor cursor(document);
        cursor.setPosition(*it);
        cursor.insertBlock(separator, QTextCharFormat());
    }

    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        if (format.boolProperty(kSeparatorProperty))
            marks.separatorStyle = paragraphStyle(block);
        else if (format.headingLevel() > 0)
            marks.headingStyles.insert(paragraphStyle(block), format.headingLevel());
    }
    return marks;
}

QByteArray fixContent(const QByteArray &content, const Marks &marks)
{
    if (marks.isEmpty())
        return content;

    QXmlStreamReader reader(content);
    QByteArray fixed;
    QXmlStreamWriter writer(&fixed);
    bool changed = false;
    // A separator paragraph is left out only when nothing comes between its tags; its start
    // tag waits here until that is known.
    std::optional<StartTag> separator;

    const auto isParagraph = [&reader] {
        return reader.namespaceUri() == QLatin1String(kTextNs)
            && reader.name() == QLatin1String("p");
    };

    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (separator) {
            if (token == QXmlStreamReader::EndElement) {
                separator.reset();
                changed = true;
                continue;
            }
            writeStartTag(writer, *separator);
            separator.reset();
        }

        switch (token) {
        case QXmlStreamReader::StartDocument: {
            const QString version = reader.documentVersion().toString();
            writer.writeStartDocument(version.isEmpty() ? QStringLiteral("1.0") : version);
            break;
        }
        case QXmlStreamReader::DTD:
            writer.writeDTD(reader.text().toString());
            break;
        case QXmlStreamReader::StartElement: {
            StartTag tag = startTagOf(reader);
            const QString style = reader.attributes()
                                      .value(QLatin1String(kTextNs), QLatin1String("style-name"))
                                      .toString();
            const QString prefix = reader.prefix().toString();
            if (isParagraph() && !style.isEmpty() && style == marks.separatorStyle) {
                separator = tag;
                break;
            }
            // The level attribute needs the text prefix; an unprefixed paragraph stays one.
            const int level =
                isParagraph() && !prefix.isEmpty() ? marks.headingStyles.value(style, 0) : 0;
            if (level > 0) {
                tag.qualifiedName = prefix + QStringLiteral(":h");
                if (!tag.attributes.hasAttribute(QLatin1String(kTextNs),
                                                 QLatin1String("outline-level")))
                    tag.attributes.append(prefix + QStringLiteral(":outline-level"),
                                          QString::number(level));
                changed = true;
            }
            writeStartTag(writer, tag);
            break;
        }
        case QXmlStreamReader::EndElement:
            writer.writeEndElement();
            break;
        case QXmlStreamReader::Characters:
            if (reader.isCDATA())
                writer.writeCDATA(reader.text().toString());
            else
                writeText(writer, reader.text().toString());
            break;
        case QXmlStreamReader::Comment:
            writer.writeComment(reader.text().toString());
            break;
        case QXmlStreamReader::ProcessingInstruction:
            writer.writeProcessingInstruction(reader.processingInstructionTarget().toString(),
                                              reader.processingInstructionData().toString());
            break;
        case QXmlStreamReader::EntityReference:
            writer.writeEntityReference(reader.name().toString());
            break;
        case QXmlStreamReader::EndDocument:
            writer.writeEndDocument();
            break;
        default:
            break;
        }
    }
    if (reader.hasError() || writer.hasError() || !changed)
        return content;
    return fixed;
}

} // namespace OdfContentFix
