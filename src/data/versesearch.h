#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringView>

#include <memory>

class SearchIndex;
struct BibleTranslation;
struct Book;
struct Chapter;
struct Verse;

// One verse that contains the query; the pointers point into the searched translation.
struct VerseHit
{
    const Book *book = nullptr;
    const Chapter *chapter = nullptr;
    const Verse *verse = nullptr;
};

struct VerseSearchResult
{
    // The first `limit` matching verses.
    QList<VerseHit> hits;
    // Every matching verse in the translation, also those past the limit.
    int total = 0;
    // More verses match than the list holds.
    bool capped = false;
};

struct SearchOptions
{
    // The query must stand as whole words: "the" does not find "there" or "bathe".
    bool wholeWords = false;
    bool matchCase = false;
    // Every word of the query (the pieces between white space) somewhere in the verse, in any
    // order, instead of the query as one piece.
    bool allWords = false;
};

// Bibles print curly apostrophes and quotation marks, people type straight ones: ’ ‘ ʼ
// count as ' and “ ” as ", everywhere text is matched. One code unit for one, so a place in
// the folded text is the same place in the original.
char16_t foldQuote(char16_t c);
QString foldQuotes(QString text);

// What a verse must hold: the query as one piece, or with all words each of its words
// (once, in typed order; none for a blank query). The quotation marks come folded.
QStringList searchTerms(QStringView query, SearchOptions options);

// The global search rule for one verse text: it contains every search term (by default
// without regard to case, anywhere inside words; with whole words only where the term does
// not continue a word on either side). Terms are taken literally: no wildcards. An empty
// query matches every verse, as QString::contains does.
bool verseMatches(const QString &text, QStringView query, SearchOptions options = {});

// One hit inside a text, in code units of the text.
struct TextSpan
{
    qsizetype start = 0;
    qsizetype length = 0;
    bool operator==(const TextSpan &other) const
    {
        return start == other.start && length == other.length;
    }
};

// Where a verse shows its hits: every place a term matches, left to right without overlaps
// (spans that touch or overlap are joined). None when the verse does not match the query
// (with all words: unless every word is there) or the query is empty.
QList<TextSpan> hitSpans(const QString &text, QStringView query, SearchOptions options = {});

// The same rule prepared once, for many verse texts.
class VerseRule
{
public:
    explicit VerseRule(QStringView query, SearchOptions options = {});
    ~VerseRule();
    VerseRule(VerseRule &&) noexcept;
    VerseRule &operator=(VerseRule &&) noexcept;

    bool matches(const QString &text) const;
    QList<TextSpan> hits(const QString &text) const;

private:
    struct Data;
    std::unique_ptr<Data> d;
};

// The verses matching the rule, in stored order (books, chapters, verses); the first
// `limit` matches are kept and the rest only counted.
VerseSearchResult findVerses(const BibleTranslation &translation, QStringView query,
                             int limit = 500, SearchOptions options = {});
// The same rule and the same result, answered through the translation's word index: only
// the verses the index names are checked against their text.
VerseSearchResult findVerses(const SearchIndex &index, QStringView query, int limit = 500,
                             SearchOptions options = {});

// The texts the search tab shows, filled from their fixed templates.
// Row: "[Book chapter:verse] text" with the whole verse.
QString searchRowText(const QString &bookName, int chapter, int verse, const QString &text);
// A row of a search over all translations names its translation: "[Book chapter:verse,
// translation] text".
QString searchRowText(const QString &bookName, int chapter, int verse, const QString &text,
                      const QString &translation);
// A result row as the list draws it: the row text above (the translation left out when
// empty), how long the reference at its start is, and the verse's hits as places in the row
// text.
struct SearchRow
{
    QString text;
    qsizetype referenceLength = 0;
    QList<TextSpan> hits;
};
SearchRow searchRow(const QString &bookName, int chapter, int verse, const QString &text,
                    const QString &translation, const QList<TextSpan> &verseHits);
// Status after a walk: "Found N results for 'query' in translation." plus
// " (Showing the first 500 of N verses)" when the list stops at its cap; counts are written
// with the thousands separator.
QString searchStatusText(int total, int shown, const QString &query, const QString &translation);
// The floating preview of one verse.
QString searchPreviewHtml(const QString &bookName, int chapter, int verse,
                          const QString &translation, const QString &text);

Q_DECLARE_METATYPE(SearchRow)
