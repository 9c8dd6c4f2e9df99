#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

class QTextDocument;

// Mends what Qt's OpenDocument writer gets wrong, so that other word processors read the
// sermon as it looks here. The writer saves headings as plain paragraphs (LibreOffice then
// shows no outline); it leaves a list open until the next paragraph outside any list, so a
// table, a new table cell or the end of a frame that follows a list ends up inside the list
// with its elements shifted, and LibreOffice drops the table; and it writes a cell element
// for every paragraph, so a cell of two paragraphs or a list becomes several cells.
//
// Both are mended in two steps around the writer: markDocument() readies the copy that is
// written and says how its paragraphs will be named in content.xml, fixContent() then
// rewrites content.xml with that knowledge.
namespace OdfContentFix {

// A block the writer puts in a table: its cell, and its list (none when level is 0).
struct TableBlock
{
    int row = 0;
    int column = 0;
    int list = -1; // tells lists apart
    QString listStyle; // the writer's list style ("L" and the list format's index)
    int level = 0; // the list's nesting level, from 1

    bool operator==(const TableBlock &other) const
    {
        return row == other.row && column == other.column && list == other.list
            && listStyle == other.listStyle && level == other.level;
    }
};

struct Marks
{
    // The writer's paragraph style of each heading block ("p" and the block format's index)
    // and the heading's level.
    QHash<QString, int> headingStyles;
    // The paragraph style of the empty paragraphs put in to make the writer close a list
    // before a frame begins or ends; empty when none were needed.
    QString separatorStyle;
    // The blocks of each table in the order the writer writes tables and their blocks; the
    // writer gives every block a cell element of its own, so a cell of several paragraphs
    // would become several cells. Empty when a table holds another frame: such tables are
    // left as written.
    QList<QList<TableBlock>> tables;

    bool isEmpty() const
    {
        return headingStyles.isEmpty() && separatorStyle.isEmpty() && tables.isEmpty();
    }
};

// Puts an empty paragraph of its own after every list item that the writer would otherwise
// leave open across a table, a table cell or a frame, and notes the styles of heading
// blocks and the cells and lists of the blocks in tables. Meant for the copy that is
// written, right before writing.
Marks markDocument(QTextDocument *document);

// content.xml with the paragraphs of a heading style written as text:h with their
// text:outline-level, the empty separator paragraphs left out, and each table written again
// from its blocks: one cell element per cell holding all its paragraphs, lists opened and
// closed inside the cell. Everything else is copied as it is. Content that is not
// well-formed, does not match the marks, or holds nothing to mend, comes back unchanged,
// byte for byte.
QByteArray fixContent(const QByteArray &content, const Marks &marks);

} // namespace OdfContentFix
