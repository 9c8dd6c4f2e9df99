#pragma once

#include "data/versesearch.h"
#include "data/wordtags.h"

#include <QList>
#include <QString>

#include <functional>

class BibleManager;
struct BibleTranslation;

// The rules of a word study: what a Strong's number is translated by, where it stands, what
// the lexicon says of it in a line, and the links a chapter page wraps its tagged words in.
namespace WordStudy {

// Link target of a tagged word on a chapter page: "strong:G25", or "strong:G2316+G3588"
// for a word that carries more than one number.
inline constexpr char kLinkPrefix[] = "strong:";

// A word (or words) of a verse and the numbers it carries, in text order.
struct WordLink
{
    int at = 0;
    int length = 0;
    QList<quint32> numbers;

    bool operator==(const WordLink &other) const
    {
        return at == other.at && length == other.length && numbers == other.numbers;
    }
};

// The verse's tags with the numbers of one word put together; a tag that overlaps another
// word, or runs past the text's length, is left out.
QList<WordLink> wordLinks(const QList<WordTags::Tag> &tags, int textLength);
QString linkTarget(const QList<quint32> &numbers);
// The numbers of a link target; empty when it is no word's link.
QList<quint32> numbersOfLink(const QString &target);

// The text between from and to (blanks at either end left out) as HTML: the search's hits
// marked as emphasise() marks them, each linked word wrapped in its link so that it reads as
// the text around it (onHighlight: a highlighted verse's text), with its numbers under it when
// showNumbers is set.
QString taggedTextHtml(const QString &text, qsizetype from, qsizetype to,
                       const QList<WordLink> &links, const QString &query, SearchOptions options,
                       bool showNumbers, bool onHighlight = false);

// A page's text without the numbers shown under its words ("lovedG25 the" -> "loved the"),
// for what is quoted or handed on from a page that shows them.
QString withoutNumbers(const QString &shownText);

// A translation of the number: the words as the verses have them, in lower case, and how
// often each stands for it.
struct Rendering
{
    QString word;
    int count = 0;

    bool operator==(const Rendering &other) const
    {
        return word == other.word && count == other.count;
    }
};

// A verse that holds the number, with the places of its words.
struct Occurrence
{
    int book = 0;
    int chapter = 0;
    int verse = 0;
    QString text;
    QList<WordLink> marks; // numbers left empty
};
// Every verse that holds the number, in Bible order, each once.
QList<Occurrence> occurrences(const BibleTranslation &translation, quint32 strong);

// The words the marks cover; most frequent first, equal counts in alphabetical order.
QList<Rendering> renderings(const QList<Occurrence> &occurrences);
QList<Rendering> renderings(const BibleTranslation &translation, quint32 strong);

// The installed translations that carry Strong's numbers, in the store's order.
QStringList translationsWithNumbers(BibleManager &bibles);

// How often a number stands in each translation that carries the numbers, in the store's order.
struct TranslationCount
{
    QString translation;
    int places = 0;

    bool operator==(const TranslationCount &other) const
    {
        return translation == other.translation && places == other.places;
    }
};
QList<TranslationCount> placesAcross(BibleManager &bibles, quint32 strong);

// What a lexicon entry says of its word in a line.
struct LexiconSummary
{
    QString lemma; // ἀγαπάω
    QString transliteration; // agapáō
    QString definition; // to love (in a social or moral sense)

    bool isEmpty() const { return lemma.isEmpty() && definition.isEmpty(); }
};
// From a Strong's entry's HTML: the word in bold and its transliteration in italics from
// the first paragraph, and the gloss of the second one up to the list of renderings, cut to
// a line or two. Plain text throughout.
LexiconSummary summary(const QString &entryHtml);
// The title of the lexicon entry of a number ("G25"), as the dictionary panel looks it up.
QString entryTitle(quint32 strong);

// The card shown on resting the pointer on a tagged word: each number with its lemma and
// short definition. lexicon gives the entry of a number, empty when none is installed.
QString hoverCardHtml(const QList<quint32> &numbers,
                      const std::function<QString(quint32)> &lexicon);

// Verses listed at a time on the study page; the link "more" lists as many again.
inline constexpr int kVersesPerPage = 300;
inline constexpr char kMoreLink[] = "more";

// Link target of a verse on the study page: "verse:43:3:16".
inline constexpr char kVerseLinkPrefix[] = "verse:";

// The page of every occurrence of a number in a translation: a heading with the number, lemma
// and definition, the words it is translated by with their counts, then every verse that holds
// it with the words marked; elsewhere (when given) how often it stands in every translation
// that carries the numbers. bookName gives the name a book is shown by. Only the first
// shownVerses verses are listed (a page of thousands takes the window seconds to lay out),
// followed by a link to more (kMoreLink) when there are more.
QString studyPageHtml(quint32 strong, const LexiconSummary &lexicon, const QString &translation,
                      const QList<Rendering> &renderings, const QList<Occurrence> &occurrences,
                      const std::function<QString(int book)> &bookName, int fontSize,
                      int shownVerses = kVersesPerPage,
                      const QList<TranslationCount> &elsewhere = {});
// The page when no translation with numbers is installed, or the number is no number.
QString noStudyHtml(const QString &sentence, int fontSize);

} // namespace WordStudy
