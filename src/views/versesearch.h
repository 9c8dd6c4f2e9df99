#pragma once

#include <QList>
#include <QString>
#include <QStringView>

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
};

// The global search rule: every verse whose text contains `query` as one continuous piece
// (by default without regard to case, anywhere inside words), in stored order (books,
// chapters, verses); the first `limit` matches are kept and the rest only counted. The query
// is taken literally: no wildcards. An empty query matches every verse, as QString::contains
// does.
VerseSearchResult findVerses(const BibleTranslation &translation, QStringView query,
                             int limit = 500, SearchOptions options = {});
// The same rule and the same result, answered through the translation's word index: only
// the verses the index names are checked against their text.
VerseSearchResult findVerses(const SearchIndex &index, QStringView query, int limit = 500,
                             SearchOptions options = {});

// The texts the search tab shows, filled from their fixed templates.
// Row: "[Book chapter:verse] text", a text longer than 100 characters cut to 97 plus "...".
QString searchRowText(const QString &bookName, int chapter, int verse, const QString &text);
// A row of a search over all translations names its translation: "[Book chapter:verse,
// translation] text".
QString searchRowText(const QString &bookName, int chapter, int verse, const QString &text,
                      const QString &translation);
// Status after a walk: "Found N results for 'query' in translation." plus
// " (Showing the first 500 of N verses)" when the list stops at its cap; counts are written
// with the thousands separator.
QString searchStatusText(int total, int shown, const QString &query, const QString &translation);
// The floating preview of one verse.
QString searchPreviewHtml(const QString &bookName, int chapter, int verse,
                          const QString &translation, const QString &text);
