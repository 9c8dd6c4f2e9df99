#pragma once

#include <QList>
#include <QString>
#include <QStringView>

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
    QList<VerseHit> hits;
    // The walk stopped because the limit was reached (also when exactly `limit` verses match).
    bool capped = false;
};

// The global search rule: every verse whose text contains `query` as one
// continuous piece, compared without regard to case, in stored order (books, chapters,
// verses); the walk stops at the `limit`-th match. The query is taken literally: no words,
// no wildcards. An empty query matches every verse, as QString::contains does.
VerseSearchResult findVerses(const BibleTranslation &translation, QStringView query,
                             int limit = 500);

// The texts the search tab shows, filled from their fixed templates.
// Row: "[Book chapter:verse] text", a text longer than 100 characters cut to 97 plus "...".
QString searchRowText(const QString &bookName, int chapter, int verse, const QString &text);
// Status after a walk: "Found N results for 'query' in translation." plus
// " (Showing first 500)" when the walk stopped at the cap.
QString searchStatusText(int count, const QString &query, const QString &translation, bool capped);
// The floating preview of one verse.
QString searchPreviewHtml(const QString &bookName, int chapter, int verse,
                          const QString &translation, const QString &text);
