#pragma once

#include "library/shelfindex.h"

struct BibleTranslation;

#include <QList>
#include <QString>
#include <QStringList>

// A passage from the pastor's shelf sent with a question, so the answer can rest on it and
// cite it by number.
struct ShelfSource
{
    QString title; // "Scofield: John 3:3", "Easton: Regeneration"
    QString text; // the passage as sent, trimmed
    QString words; // the first word it matched, for the find bar of the book it opens
    ShelfIndex::Place place;
    bool operator==(const ShelfSource &other) const
    {
        return title == other.title && text == other.text;
    }
};

// Which passages of the shelf go with a question to the AI, how they are written into it, and
// how the answer's citations of them ("[1]") become links that open them. Bible verses are no
// sources here: the answer's references are checked against the Bible store as they are.
namespace ShelfSources {

// At most this many passages, each at most kMaxChars long, all together at most kMaxTotalChars.
constexpr int kMaxSources = 5;
constexpr int kMaxChars = 400;
constexpr int kMaxTotalChars = 1600;
// A passage cut shorter than this to fit the total is left out instead.
constexpr int kMinChars = 80;

// The kinds a question is grounded in.
QList<ShelfIndex::Kind> kinds();

// The words of a question worth looking up: lower case, letters and digits only, common words
// and bare numbers left out, each once, at most 16. Nothing in them is query syntax.
QStringList queryWords(const QString &question);

// The passages to send from the index's hits, best first: other kinds than kinds(), empty
// snippets and repeated titles left out; each cut at a word to maxChars with an ellipsis; no
// more than maxSources, and no more than maxTotalChars of text in all.
QList<ShelfSource> choose(const QList<ShelfIndex::Hit> &hits, int maxSources = kMaxSources,
                          int maxChars = kMaxChars, int maxTotalChars = kMaxTotalChars);

// The passages of the index for a question, most telling first: the commentary notes and the
// pastor's notes on verses the question names (as the translation reads references), then the
// passages matching its words in those chapters and in the chapter open beside the question
// (openChapter, book 0: none), then those matching its words anywhere. None when it names no
// verse and has no words worth looking up, no index is built yet or nothing matches.
QList<ShelfSource> find(ShelfIndex &index, const QString &question,
                        const BibleTranslation *translation = nullptr,
                        ShelfIndex::ChapterId openChapter = {});

// The user message with the passages numbered [1]..[n] before it and the instruction to cite
// them by number; the message as it is without passages.
QString withSources(const QString &userMessage, const QList<ShelfSource> &sources);

// Link targets of sources in the transcript: this scheme and the source's number in the
// conversation (from 0). No "//": a URL would read the number as a host address and rewrite it.
inline constexpr char kSourceScheme[] = "source:";
QString link(int id);
// The number of a source link; -1 for any other target.
int idFromLink(const QString &target);

// "Sources sent: [1] Scofield: John 3:3, [2] ..." under the question, each a link; the first
// source has the id firstId. Empty without sources.
QString sentListHtml(const QList<ShelfSource> &sources, int firstId);

// Turns the citations "[1]" and "[1, 3]" in an answer's HTML into links to the sources sent
// with its question (numbers 1..count, the first with id firstId); other numbers, and text
// inside tags and links, stay as they are.
QString linkCitations(const QString &html, int firstId, int count);

} // namespace ShelfSources
