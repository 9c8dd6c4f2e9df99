#pragma once

#include <QList>
#include <QString>

// Text rules of the SWORD import, kept free of SWORD so they can be tested on their own.
namespace VerseText {

// OSIS verse markup (as stored in a module) to plain reading text: notes, headings,
// Psalm titles and speaker labels are dropped with their content, every other tag is
// dropped keeping its text, entities are decoded and stray USFM markers removed.
QString cleanOsis(const QString &raw);

// A line printed with a verse that is not part of its text.
struct Heading
{
    bool speaker = false; // a speaker's name; else a canonical title (a psalm's)
    int at = 0; // characters of the verse text before it
    QString text;
};

struct CleanVerse
{
    QString text; // as cleanOsis gives it
    QList<Heading> headings; // in the order they stand
};

// Like cleanOsis, but the canonical titles (canonical="true", or a psalm title not marked
// otherwise) and the speaker labels are kept as headings, their text cleaned the same way;
// other titles (section headings, the KJV's acrostic letters and epistle subscriptions) are
// still dropped.
CleanVerse cleanVerse(const QString &raw);

// Whitespace collapsed to single blanks, none before closing punctuation or after
// opening quotes and brackets, none at either end.
QString tidySpacing(const QString &text);

// 1..66 for an OSIS book id of the Protestant canon ("Gen", "1Kgs", "Rev"), else 0.
int bookNumber(const QString &osisBook);

// Canonical English name of book 1..66 ("Song of Solomon"), empty outside that range.
QString bookName(int number);

// An OSIS reference such as "Exod.6.16-Exod.6.20" written as "Exodus 6:16-20";
// empty when it names a book outside the 66 or cannot be read.
QString osisRefText(const QString &osisRef);

// A dictionary entry (TEI/OSIS-style markup as in Nave's) to simple HTML: line breaks
// as <br/>, list items indented, Bible references written out as "Book C:V".
QString dictEntryHtml(const QString &raw);

} // namespace VerseText
