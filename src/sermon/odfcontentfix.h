#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

class QTextDocument;

// Mends what Qt's OpenDocument writer gets wrong, so that other word processors read the
// sermon as it looks here. The writer saves headings as plain paragraphs (LibreOffice then
// shows no outline), and it leaves a list open until the next paragraph outside any list:
// a table, a new table cell or the end of a frame that follows a list ends up inside the
// list with its elements shifted, and LibreOffice drops the table.
//
// Both are mended in two steps around the writer: markDocument() readies the copy that is
// written and says how its paragraphs will be named in content.xml, fixContent() then
// rewrites content.xml with that knowledge.
namespace OdfContentFix {

struct Marks
{
    // The writer's paragraph style of each heading block ("p" and the block format's index)
    // and the heading's level.
    QHash<QString, int> headingStyles;
    // The paragraph style of the empty paragraphs put in to make the writer close a list
    // before a frame begins or ends; empty when none were needed.
    QString separatorStyle;

    bool isEmpty() const { return headingStyles.isEmpty() && separatorStyle.isEmpty(); }
};

// Puts an empty paragraph of its own after every list item that the writer would otherwise
// leave open across a table, a table cell or a frame, and notes the styles of heading
// blocks. Meant for the copy that is written, right before writing.
Marks markDocument(QTextDocument *document);

// content.xml with the paragraphs of a heading style written as text:h with their
// text:outline-level, and the empty separator paragraphs left out. Everything else is
// copied as it is. Content that is not well-formed, or holds nothing to mend, comes back
// unchanged, byte for byte.
QByteArray fixContent(const QByteArray &content, const Marks &marks);

} // namespace OdfContentFix
