#pragma once

#include <QList>
#include <QString>

#include <functional>

// Text rules for commentary modules, kept free of SWORD so they can be tested on their own.
namespace CommentaryText {

// A place in the 66 books; book 0 when unknown.
struct Point
{
    int book = 0;
    int chapter = 0;
    int verse = 0;
};

// Reads the first place of a reference written in a module's own way ("joh 3:3 joh 3:5",
// "Scofield:Mt 6:33"); the tool answers with SWORD's reference parser.
using Resolver = std::function<Point(const QString &reference)>;

struct Entry
{
    QString heading; // plain text of the entry's first title, empty when it has none
    QString html;
};

// OSIS commentary markup to simple HTML: paragraphs (<p>), emphasis (<b>, <i>), titles as
// short headings (<h4>), line breaks, table rows as paragraphs. References are written out
// ("John 3:5") so the program links them; everything else is reduced to its text.
Entry toHtml(const QString &raw, const Resolver &resolve);

// How a reference is written: the osisRef (OSIS "John.6.51" or the module's own form)
// decides the book, the text shown in the module ("51", " 1:12,13", "Joh 6:48") keeps
// its verse list. Returns the shown text when nothing can be resolved.
QString referenceText(const QString &osisRef, const QString &shown, const Resolver &resolve);

// The last verse an entry at verse covers by the bold headings its paragraphs open with
// ("<b>Verses 28-31</b>" at verse 28 gives 31; "<b>Verse 1.</b>" .. "<b>Verse 6.</b>" gives
// 6); verse itself when the entry names no later verses.
int headingLastVerse(const QString &html, int verse);

// One comment of a module, placed on verse..last of a chapter.
struct Comment
{
    int book = 0;
    int chapter = 0;
    int verse = 0;
    int last = 0;
    int chapterEnd = 0; // the chapter's last verse
    QString raw; // the module's text, to recognise the following verses sharing it
    QString heading;
    QString html;
};

// Adds a verse's text: on the next verse of the same chapter, the same text as the comment
// before extends that comment (SWORD links verses that share one). Returns true when a new
// comment was started (its html is left to the caller).
bool addVerse(QList<Comment> &comments, int book, int chapter, int verse, int chapterEnd,
              const QString &raw);

// Widens each comment to the verses its paragraph headings name, up to the next comment
// and the chapter's end. Returns the number of comments over several verses.
int widenByHeadings(QList<Comment> &comments);

} // namespace CommentaryText
