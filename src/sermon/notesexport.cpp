/*
 * Turns the user's notes map into sorted Entry records, then renders them either as Markdown text
 * or into a QTextDocument, which writeOdt hands to OdtFile along with that document's HTML. Both
 * renderers need the list from entries(), grouped by book and then by chapter, because they open a
 * new heading whenever the book or chapter differs from the previous entry. A verse of 0 marks a
 * chapter note; it is shown as lines under "Chapter notes:" rather than as a verse line.
 */
#include "sermon/notesexport.h"

#include "data/biblemanager.h"
#include "sermon/odtfile.h"
#include "style/palette.h"

#include <QCoreApplication>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace NotesExport {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("NotesExport", text);
}

QString verseReference(const Entry &entry)
{
    // Verse 0 is the chapter note, so the reference leaves out the verse: "John 3" rather than
    // "John 3:0".
    return entry.verse == 0
        ? QStringLiteral("%1 %2").arg(entry.book).arg(entry.chapter)
        : QStringLiteral("%1 %2:%3").arg(entry.book).arg(entry.chapter).arg(entry.verse);
}

// "Gold highlight" or empty.
QString highlightText(const Entry &entry)
{
    return entry.colourName.isEmpty() ? QString() : tr("%1 highlight").arg(entry.colourName);
}

// Markdown would read these as formatting inside a verse or a note.
QString escapedMarkdown(QString text)
{
    // Each of these characters gets a backslash before it, so "a*b_c" is written as "a\*b\_c".
    static const QString special = QStringLiteral("\\`*_[]<>#|");
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (special.contains(c))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

} // namespace

QString colourName(const QString &colour)
{
    // The colour is matched without regard to case; one that is not in the palette is returned as
    // given, so the export still shows something.
    for (const auto &choice : Palette::kHighlightColours) {
        if (colour.compare(QLatin1String(choice.colour), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(choice.name);
    }
    return colour;
}

QList<Entry> entries(const QMap<QString, UserNote> &notes, const BibleTranslation *translation,
                     const QString &book)
{
    QList<Entry> out;
    for (const UserNote &note : notes) {
        // A note that is only white space and has no colour has nothing to export. A highlight
        // with no text is still kept.
        if (note.text.trimmed().isEmpty() && note.color.isEmpty())
            continue;
        if (!book.isEmpty() && note.book != book)
            continue;
        Entry entry;
        entry.bookNumber = BibleManager::getBookNumber(note.book);
        entry.book = note.book;
        entry.chapter = note.chapter;
        entry.verse = note.verse;
        entry.note = note.text.trimmed();
        entry.colourName = note.color.isEmpty() ? QString() : colourName(note.color);
        // Verse text is looked up only for verse notes. If several verses share the number, the
        // loop keeps the last one.
        if (translation && note.verse > 0) {
            if (const Chapter *chapter = translation->findChapter(entry.bookNumber, note.chapter)) {
                for (const Verse &verse : chapter->verses) {
                    if (verse.number == note.verse)
                        entry.verseText = verse.text;
                }
            }
        }
        out.append(entry);
    }
    // Books the store does not know (number -1 or 0) go last, by name.
    const auto order = [](const Entry &e) {
        // Unknown books get 1000, which is after every real book number, and then sort by name.
        // Because the sort is stable, entries that tie on book, chapter and verse keep the map's
        // order.
        return std::make_tuple(e.bookNumber > 0 ? e.bookNumber : 1000, e.book, e.chapter, e.verse);
    };
    std::stable_sort(out.begin(), out.end(),
                     [&order](const Entry &a, const Entry &b) { return order(a) < order(b); });
    return out;
}

QString markdown(const QList<Entry> &entries)
{
    QString out = QStringLiteral("# %1\n").arg(tr("Notes and highlights"));
    QString book;
    // -1 is never a real chapter, so the first entry of a book always opens a chapter heading. It
    // is reset when the book changes, so a new book that starts at the same chapter number still
    // gets its heading.
    int chapter = -1;
    for (const Entry &entry : entries) {
        if (entry.book != book) {
            book = entry.book;
            chapter = -1;
            out += QStringLiteral("\n## %1\n").arg(escapedMarkdown(book));
        }
        if (entry.chapter != chapter) {
            chapter = entry.chapter;
            out += QStringLiteral("\n### %1 %2\n\n").arg(escapedMarkdown(book)).arg(chapter);
        }
        if (entry.verse == 0) {
            out += tr("Chapter notes:") + QLatin1Char('\n');
            // Each line becomes its own "> " line, so a note with several lines stays inside one
            // quote.
            for (const QString &line : entry.note.split(QLatin1Char('\n')))
                out += QStringLiteral("> %1\n").arg(escapedMarkdown(line));
            out += QLatin1Char('\n');
            continue;
        }
        out += QStringLiteral("- **%1**").arg(escapedMarkdown(verseReference(entry)));
        if (!entry.colourName.isEmpty())
            out += QStringLiteral(" (%1)").arg(highlightText(entry));
        if (!entry.verseText.isEmpty())
            out += QLatin1Char(' ') + escapedMarkdown(entry.verseText);
        out += QLatin1Char('\n');
        if (!entry.note.isEmpty()) {
            for (const QString &line : entry.note.split(QLatin1Char('\n')))
                out += QStringLiteral("  %1 %2\n").arg(tr("Note:"), escapedMarkdown(line));
        }
    }
    return out;
}

void fillDocument(QTextDocument *document, const QList<Entry> &entries)
{
    document->clear();
    QTextCursor cursor(document);
    // The first heading reuses the empty block the cleared document already has. Later headings
    // insert a new block, so the document does not begin with a blank paragraph.
    const auto heading = [&cursor](const QString &text, int level, bool first = false) {
        QTextBlockFormat block;
        block.setHeadingLevel(level);
        QTextCharFormat chars;
        chars.setFontWeight(QFont::Bold);
        // Level 1 is 20 points, level 2 is 16, and every deeper level is 13.
        chars.setFontPointSize(level == 1 ? 20 : level == 2 ? 16 : 13);
        if (first) {
            cursor.setBlockFormat(block);
            cursor.setCharFormat(chars);
        } else {
            cursor.insertBlock(block, chars);
        }
        cursor.insertText(text);
    };
    const auto paragraph = [&cursor](const QString &bold, const QString &text) {
        QTextCharFormat plain;
        plain.setFontPointSize(11);
        // A fresh default block format is used, so the paragraph does not inherit the preceding
        // heading's level.
        cursor.insertBlock(QTextBlockFormat(), plain);
        if (!bold.isEmpty()) {
            QTextCharFormat strong = plain;
            strong.setFontWeight(QFont::Bold);
            cursor.insertText(bold, strong);
            // The space is added only when a label and a text both follow.
            if (!text.isEmpty())
                cursor.insertText(QStringLiteral(" "), plain);
        }
        cursor.insertText(text, plain);
    };

    heading(tr("Notes and highlights"), 1, true);
    QString book;
    int chapter = -1;
    for (const Entry &entry : entries) {
        if (entry.book != book) {
            book = entry.book;
            chapter = -1;
            heading(book, 2);
        }
        if (entry.chapter != chapter) {
            chapter = entry.chapter;
            heading(QStringLiteral("%1 %2").arg(book).arg(chapter), 3);
        }
        if (entry.verse == 0) {
            paragraph(tr("Chapter notes:"), QString());
            for (const QString &line : entry.note.split(QLatin1Char('\n')))
                paragraph(QString(), line);
            continue;
        }
        QString label = verseReference(entry);
        if (!entry.colourName.isEmpty())
            label += QStringLiteral(" (%1)").arg(highlightText(entry));
        paragraph(label, entry.verseText);
        if (!entry.note.isEmpty())
            paragraph(tr("Note:"), entry.note);
    }
}

bool writeOdt(const QList<Entry> &entries, const QString &path, QString *reason)
{
    QTextDocument document;
    fillDocument(&document, entries);
    SermonFiles::Metadata metadata;
    metadata.title = tr("Notes and highlights");
    // The HTML of the filled document goes into the metadata next to the document itself.
    metadata.html = document.toHtml();
    return OdtFile::write(&document, metadata, path, reason);
}

} // namespace NotesExport
