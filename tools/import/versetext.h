#pragma once

#include <QList>
#include <QString>
#include <QStringList>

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

// A word of the verse text with the Strong's numbers (and morphology) the module gives it.
struct TaggedWord
{
    int at = 0; // characters of the verse text before it
    int length = 0;
    QStringList strongs; // "G25", "H430": the letter and the number without leading zeros
    QString morph; // as the module writes it ("robinson:V-AAI-3S"); often empty
};

struct CleanVerse
{
    QString text; // as cleanOsis gives it
    QList<Heading> headings; // in the order they stand
    QList<TaggedWord> words; // in text order
};

// The Strong's numbers of an OSIS lemma attribute: "strong:G0025 lemma.TR:agapao" gives G25.
QStringList strongNumbers(const QString &lemma);

// The words of a verse as the Bible file carries them beside it: "at:length:numbers[:morph]"
// separated by blanks, several numbers joined by '+' ("0:3:G1063 12:5:G25:robinson:V-AAI-3S").
QString wordsText(const QList<TaggedWord> &words);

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
