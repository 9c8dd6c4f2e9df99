#pragma once

#include "data/biblemanager.h"
#include "data/versesearch.h"
#include "data/wordstudy.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>

class QTextCursor;

// The HTML of a reader page, built without any widget so it can be checked as a string.
namespace ChapterPage {

// Highlight colour of a verse number, empty when the verse has none.
using HighlightLookup = std::function<QString(int verse)>;
// Margin-note text of a verse number, empty when the verse has none.
using NoteLookup = std::function<QString(int verse)>;

// Link target of the marker after a verse with a margin note: "note:12".
inline constexpr char kNoteLinkPrefix[] = "note:";
// Link target of a sermon in the chapter's header: its place in the list the page was built
// with ("sermon:0"), so a page never names a file itself.
inline constexpr char kSermonLinkPrefix[] = "sermon:";

// Link target of the switch in the chapter's header that shows or hides the Strong's numbers.
inline constexpr char kNumbersLink[] = "numbers";

// A sermon that touches the chapter, as its header names it.
struct ChapterSermon
{
    QString title;
    QDate date; // invalid: the title stands alone
    QString path; // for the reader; never put into the page

    bool operator==(const ChapterSermon &other) const
    {
        return title == other.title && date == other.date && path == other.path;
    }
};

// The Strong's numbers of a chapter's words: each tagged word becomes a link to its numbers
// (WordStudy::kLinkPrefix), with the numbers under it when showNumbers is set. No tags: the
// page is built as for a translation without numbers.
struct ChapterWords
{
    const WordTags *tags = nullptr;
    int book = 0;
    int chapter = 0;
    bool showNumbers = false;
};

// An empty fontFamily leaves the page in the default sans-serif family.
QString buildChapterHtml(const QString &bookName, int chapter, const QList<Verse> &verses,
                         int chapterCount, int fontSize, const QString &query,
                         const QString &chapterNote, const HighlightLookup &highlightOf,
                         const NoteLookup &noteOf = {}, const QString &fontFamily = QString(),
                         SearchOptions searchOptions = {}, const QList<ChapterSermon> &sermons = {},
                         const ChapterWords &words = {});

// The line under the chapter's heading: "Sermons on this chapter: God So Loved (14 Dec 2026)",
// each title a link; empty when no sermon touches the chapter.
QString sermonsHeaderHtml(const QList<ChapterSermon> &sermons);

// The family as it goes into the page's style: quoted, with sans-serif behind it, and only
// with characters a family name needs.
QString cssFontFamily(const QString &family);

// The tooltip of a margin-note marker: the note as plain text under its reference.
QString noteTooltipHtml(const QString &reference, const QString &note);

// The stored colour when it is #rrggbb, else empty: the page shows no highlight then.
QString highlightColour(const QString &stored);

// The plain text as HTML, every hit of the query that the search with these options finds
// wrapped in the search emphasis and kept as written. Markup in the text shows as written.
QString emphasise(const QString &text, const QString &query, SearchOptions options = {});

// A verse's text as HTML with the search emphasis and the headings that stand inside it
// (a new speaker half-way through); the headings above it are the page's.
// links: the verse's tagged words (WordStudy::wordLinks), wrapped as taggedTextHtml() wraps them.
QString verseTextHtml(const Verse &verse, const QString &query, SearchOptions options = {},
                      const QList<WordStudy::WordLink> &links = {}, bool showNumbers = false,
                      bool onHighlight = false);

// What "Copy to Sermon Builder" sends: the selected text as a block quotation, then a line
// naming the verses and the translation ("— John 3:16-18, King James Version"), or with
// nameTranslation as a bracketed quotation cites: "(John 3:16-18, KJV)".
// selected is the cursor holding the selection on the chapter page; the verse numbers come
// from the verse links it starts in and runs over.
QString quotation(const QString &selection, const QTextCursor &selected, const QString &bookName,
                  int chapter, const QString &translation, bool nameTranslation = false);

// The page a reader shows when it cannot show what was asked and has nothing on screen yet:
// a notice naming a missing translation, or saying that none is installed at all. Empty when
// there is nothing worth saying (an empty name while translations exist).
QString unavailableHtml(const QString &requested, bool storeIsEmpty, int fontSize);

} // namespace ChapterPage
