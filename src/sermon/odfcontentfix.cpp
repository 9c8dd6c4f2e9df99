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

// The blocks of every table, tables in the order the writer visits frames.
QList<QList<TableBlock>> tableBlocks(QTextDocument *document)
{
    QList<QList<TableBlock>> tables;
    QList<QTextFrame *> frames = document->rootFrame()->childFrames();
    while (!frames.isEmpty()) {
        QTextFrame *frame = frames.takeFirst();
        const QList<QTextFrame *> children = frame->childFrames();
        auto *table = qobject_cast<QTextTable *>(frame);
        if (!table) {
            frames = children + frames;
            continue;
        }
        if (!children.isEmpty())
            return {}; // a frame inside a table: left as written
        QList<TableBlock> blocks;
        for (auto it = table->begin(); !it.atEnd(); ++it) {
            const QTextBlock block = it.currentBlock();
            const QTextTableCell cell = table->cellAt(block.position());
            TableBlock place;
            place.row = cell.row();
            place.column = cell.column();
            if (QTextList *list = block.textList()) {
                place.list = list->objectIndex();
                place.listStyle = QStringLiteral("L") + QString::number(list->formatIndex());
                place.level = qMax(1, list->format().indent());
            }
            blocks << place;
        }
        tables << blocks;
    }
    return tables;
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

    marks.tables = tableBlocks(document);
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        if (format.boolProperty(kSeparatorProperty))
            marks.separatorStyle = paragraphStyle(block);
        else if (format.headingLevel() > 0)
            marks.headingStyles.insert(paragraphStyle(block), format.headingLevel());
    }
    return marks;
}

namespace {

const char kTableNs[] = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";

struct Token
{
    QXmlStreamReader::TokenType type = QXmlStreamReader::NoToken;
    StartTag tag; // start elements
    QString namespaceUri; // start elements
    QString name; // start elements: the local name
    QString text; // characters, comments, DTD, entity names, the XML version
    QString target; // processing instructions
    bool cdata = false;
    qsizetype end = -1; // start elements, within a table's tokens: where they end
};

Token tokenOf(const QXmlStreamReader &reader)
{
    Token token;
    token.type = reader.tokenType();
    switch (token.type) {
    case QXmlStreamReader::StartDocument:
        token.text = reader.documentVersion().toString();
        break;
    case QXmlStreamReader::StartElement:
        token.tag = startTagOf(reader);
        token.namespaceUri = reader.namespaceUri().toString();
        token.name = reader.name().toString();
        break;
    case QXmlStreamReader::Characters:
        token.cdata = reader.isCDATA();
        token.text = reader.text().toString();
        break;
    case QXmlStreamReader::Comment:
    case QXmlStreamReader::DTD:
        token.text = reader.text().toString();
        break;
    case QXmlStreamReader::EntityReference:
        token.text = reader.name().toString();
        break;
    case QXmlStreamReader::ProcessingInstruction:
        token.target = reader.processingInstructionTarget().toString();
        token.text = reader.processingInstructionData().toString();
        break;
    default:
        break;
    }
    return token;
}

bool isText(const Token &token, const char *name)
{
    return token.namespaceUri == QLatin1String(kTextNs) && token.name == QLatin1String(name);
}

bool isTable(const Token &token, const char *name)
{
    return token.namespaceUri == QLatin1String(kTableNs) && token.name == QLatin1String(name);
}

QString prefixOf(const QString &qualifiedName)
{
    const qsizetype colon = qualifiedName.indexOf(QLatin1Char(':'));
    return colon > 0 ? qualifiedName.left(colon) : QString();
}

// The text of a document without white space, which the tables written again leave out
// between their elements; empty with ok false when the bytes are not well-formed.
QString wordsOf(const QByteArray &xml, bool *ok)
{
    QXmlStreamReader reader(xml);
    QString words;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::Characters)
            continue;
        for (const QChar c : reader.text()) {
            if (!c.isSpace())
                words += c;
        }
    }
    *ok = !reader.hasError();
    return words;
}

// Copies content.xml token by token, mending as it goes. Only a table is held in memory
// as a whole, to be written again from its parts.
class ContentWriter
{
public:
    ContentWriter(const Marks &marks, QByteArray *out) : m_marks(marks), m_writer(out) { }

    // False when the content is not well-formed or a table does not look as the marks say
    // the writer wrote it.
    bool write(const QByteArray &content)
    {
        QXmlStreamReader reader(content);
        // A separator paragraph is left out only when nothing comes between its tags; its
        // start tag waits here until that is known.
        std::optional<StartTag> separator;
        while (!reader.atEnd() && m_ok) {
            reader.readNext();
            if (reader.hasError())
                break;
            if (separator) {
                if (reader.tokenType() == QXmlStreamReader::EndElement) {
                    separator.reset();
                    m_changed = true;
                    continue;
                }
                writeStartTag(m_writer, *separator);
                separator.reset();
            }
            Token token = tokenOf(reader);
            if (token.type != QXmlStreamReader::StartElement) {
                writeSimple(token);
                continue;
            }
            if (isTable(token, "table") && m_tableCount < m_marks.tables.size()) {
                const QList<TableBlock> &blocks = m_marks.tables.at(m_tableCount++);
                QList<Token> table;
                if (!readElement(reader, std::move(token), &table))
                    break;
                m_tokens = &table;
                writeTable(0, blocks);
                m_tokens = nullptr;
                continue;
            }
            if (isTable(token, "table"))
                ++m_tableCount;
            if (isSeparator(token))
                separator = token.tag;
            else
                writeStartTag(m_writer, mended(token));
        }
        return m_ok && !reader.hasError() && !m_writer.hasError();
    }
    bool changed() const { return m_changed; }

private:
    // The element that begins with start, to its end, with the end of each start element.
    static bool readElement(QXmlStreamReader &reader, Token start, QList<Token> *tokens)
    {
        QList<qsizetype> open {0};
        *tokens << std::move(start);
        while (!open.isEmpty() && !reader.atEnd()) {
            reader.readNext();
            if (reader.hasError())
                return false;
            if (reader.tokenType() == QXmlStreamReader::EndElement)
                (*tokens)[open.takeLast()].end = tokens->size();
            else if (reader.tokenType() == QXmlStreamReader::StartElement)
                open << tokens->size();
            *tokens << tokenOf(reader);
        }
        return open.isEmpty();
    }

    bool isSeparator(const Token &token) const
    {
        if (!isText(token, "p") || m_marks.separatorStyle.isEmpty())
            return false;
        return token.tag.attributes.value(QLatin1String(kTextNs), QLatin1String("style-name"))
            == m_marks.separatorStyle;
    }

    // A paragraph in a heading style as a heading with its level. The level attribute needs
    // the text prefix; an unprefixed paragraph stays one.
    StartTag mended(const Token &token)
    {
        StartTag tag = token.tag;
        if (!isText(token, "p"))
            return tag;
        const QString prefix = prefixOf(tag.qualifiedName);
        const int level = prefix.isEmpty()
            ? 0
            : m_marks.headingStyles.value(
                tag.attributes.value(QLatin1String(kTextNs), QLatin1String("style-name"))
                    .toString(),
                0);
        if (level <= 0)
            return tag;
        tag.qualifiedName = prefix + QStringLiteral(":h");
        if (!tag.attributes.hasAttribute(QLatin1String(kTextNs), QLatin1String("outline-level")))
            tag.attributes.append(prefix + QStringLiteral(":outline-level"),
                                  QString::number(level));
        m_changed = true;
        return tag;
    }

    void writeSimple(const Token &token)
    {
        switch (token.type) {
        case QXmlStreamReader::StartDocument:
            m_writer.writeStartDocument(token.text.isEmpty() ? QStringLiteral("1.0") : token.text);
            break;
        case QXmlStreamReader::DTD:
            m_writer.writeDTD(token.text);
            break;
        case QXmlStreamReader::EndElement:
            m_writer.writeEndElement();
            break;
        case QXmlStreamReader::Characters:
            if (token.cdata)
                m_writer.writeCDATA(token.text);
            else
                writeText(m_writer, token.text);
            break;
        case QXmlStreamReader::Comment:
            m_writer.writeComment(token.text);
            break;
        case QXmlStreamReader::ProcessingInstruction:
            m_writer.writeProcessingInstruction(token.target, token.text);
            break;
        case QXmlStreamReader::EntityReference:
            m_writer.writeEntityReference(token.text);
            break;
        case QXmlStreamReader::EndDocument:
            m_writer.writeEndDocument();
            break;
        default:
            break;
        }
    }

    // Writes the held token at i (an element with all it holds) and returns the last index
    // used.
    qsizetype writeHeld(qsizetype i)
    {
        const Token &token = m_tokens->at(i);
        if (token.type != QXmlStreamReader::StartElement) {
            writeSimple(token);
            return i;
        }
        if (isSeparator(token) && token.end == i + 1) {
            m_changed = true;
            return token.end;
        }
        writeStartTag(m_writer, mended(token));
        for (qsizetype j = i + 1; j < token.end; ++j)
            j = writeHeld(j);
        m_writer.writeEndElement();
        return token.end;
    }

    // What the writer made of a table, gathered: its columns, the cell element it opened for
    // each block, and each block's paragraph.
    struct TableParts
    {
        QList<qsizetype> columns;
        QList<qsizetype> cells;
        QList<qsizetype> paragraphs;
    };

    bool gatherTable(qsizetype from, qsizetype to, TableParts *parts) const
    {
        for (qsizetype i = from; i < to; ++i) {
            const Token &token = m_tokens->at(i);
            if (token.type == QXmlStreamReader::Characters) {
                // Words outside any paragraph would be lost.
                if (!token.text.trimmed().isEmpty())
                    return false;
                continue;
            }
            if (token.type != QXmlStreamReader::StartElement)
                continue;
            if (token.end < 0)
                return false;
            if (isTable(token, "table-column")) {
                parts->columns << i;
                i = token.end;
            } else if (isTable(token, "table-cell")) {
                parts->cells << i;
            } else if (isText(token, "p") || isText(token, "h")) {
                if (prefixOf(token.tag.qualifiedName).isEmpty())
                    return false;
                parts->paragraphs << i;
                i = token.end;
            } else if (!isTable(token, "table-row") && !isText(token, "list")
                       && !isText(token, "list-item")) {
                return false; // another table, a section, anything that may hold words
            }
        }
        return true;
    }

    void writeTable(qsizetype i, const QList<TableBlock> &blocks)
    {
        const Token &table = m_tokens->at(i);
        TableParts parts;
        // Rows and lists are written with the prefixes the table and its paragraphs use.
        const QString tablePrefix = prefixOf(table.tag.qualifiedName);
        if (tablePrefix.isEmpty() || !gatherTable(i + 1, table.end, &parts)
            || parts.cells.size() != blocks.size() || parts.paragraphs.size() != blocks.size()) {
            m_ok = false;
            return;
        }
        const QString textPrefix =
            prefixOf(m_tokens->at(parts.paragraphs.first()).tag.qualifiedName);
        const auto name = [](const QString &prefix, const char *local) -> QString {
            return prefix + QLatin1Char(':') + QLatin1String(local);
        };

        writeStartTag(m_writer, table.tag);
        for (const qsizetype column : parts.columns)
            writeHeld(column);

        // The writer's own way with lists, kept within each cell.
        QList<int> lists;
        const auto closeList = [&] {
            lists.removeLast();
            m_writer.writeEndElement(); // list
            if (!lists.isEmpty())
                m_writer.writeEndElement(); // list-item
        };
        int row = -1;
        int column = -1;
        for (qsizetype b = 0; b < blocks.size(); ++b) {
            const TableBlock &block = blocks.at(b);
            if (block.row != row || block.column != column) {
                while (!lists.isEmpty())
                    closeList();
                if (column >= 0)
                    m_writer.writeEndElement(); // table-cell
                if (block.row != row) {
                    if (row >= 0)
                        m_writer.writeEndElement(); // table-row
                    m_writer.writeStartElement(name(tablePrefix, "table-row"));
                }
                writeStartTag(m_writer, m_tokens->at(parts.cells.at(b)).tag);
                row = block.row;
                column = block.column;
            }
            if (block.level <= 0) {
                while (!lists.isEmpty())
                    closeList();
                writeHeld(parts.paragraphs.at(b));
                continue;
            }
            if (lists.isEmpty() || lists.last() != block.list) {
                while (lists.size() >= block.level && !lists.isEmpty()
                       && lists.last() != block.list)
                    closeList();
                while (lists.size() < block.level) {
                    if (!lists.isEmpty())
                        m_writer.writeStartElement(name(textPrefix, "list-item"));
                    m_writer.writeStartElement(name(textPrefix, "list"));
                    if (lists.size() == block.level - 1) {
                        lists << block.list;
                        m_writer.writeAttribute(name(textPrefix, "style-name"), block.listStyle);
                    } else {
                        lists << -1;
                    }
                }
            }
            m_writer.writeStartElement(name(textPrefix, "list-item"));
            writeHeld(parts.paragraphs.at(b));
            m_writer.writeEndElement(); // list-item
        }
        while (!lists.isEmpty())
            closeList();
        if (column >= 0)
            m_writer.writeEndElement(); // table-cell
        if (row >= 0)
            m_writer.writeEndElement(); // table-row
        m_writer.writeEndElement(); // table
        m_changed = true;
    }

    const Marks &m_marks;
    QXmlStreamWriter m_writer;
    const QList<Token> *m_tokens = nullptr; // the table being written again
    qsizetype m_tableCount = 0;
    bool m_ok = true;
    bool m_changed = false;
};

} // namespace

QByteArray fixContent(const QByteArray &content, const Marks &marks)
{
    if (marks.isEmpty())
        return content;
    QByteArray fixed;
    ContentWriter writer(marks, &fixed);
    if (!writer.write(content) || !writer.changed())
        return content;
    // The mended text must read back, word for word; anything else keeps what Qt wrote.
    bool fixedOk = false;
    bool contentOk = false;
    if (wordsOf(fixed, &fixedOk) != wordsOf(content, &contentOk) || !fixedOk || !contentOk)
        return content;
    return fixed;
}

} // namespace OdfContentFix
