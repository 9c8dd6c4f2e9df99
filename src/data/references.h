#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringView>

class BibleManager;
struct BibleTranslation;

// Everything the program knows about scripture references written as text: the patterns
// that find them, the one function that turns them into links, what a verse preview gave,
// and the hover card that shows it.
namespace References {

// ---- parsing ----
// A reference as the program understands it; the numbers are as written, unchecked.
struct Reference
{
    int book = -1; // 1-66, -1 when the text names no book
    int chapter = 0;
    int verse = 0; // 0: the whole chapter
    int lastVerse = 0; // equals verse for a single verse

    bool isValid() const { return book > 0; }
    bool isWholeChapter() const { return verse == 0; }
};

// The book (1-66) a name stands for: the full name or a usual abbreviation in any case, a
// dot after it or not ("Rom", "Rom.", "Jn", "Ps", "Song"), the number of 1 John etc. as a
// digit or a roman numeral, glued or not ("1 Cor", "1Co", "I John", "III John"), or the
// start of a full name of at least two letters; with a translation, its own book names
// too ("Juan"). -1 when it names none.
int bookNumber(const QString &name, const BibleTranslation *translation = nullptr);

// The whole text is one reference: "John 3:16", "Rom. 8:28", "1 Cor 13:4-7", "Ps 23",
// "I John 4:8", "Song of Solomon 2:1"; a range may use an en dash. Invalid when the text is
// anything else.
Reference parse(const QString &text, const BibleTranslation *translation = nullptr);

// The reference written out with the book's full name: "1 Corinthians 13:4-7", "Psalms 23";
// with a translation that has its own name for the book, that name ("Juan 3:16").
QString referenceText(const Reference &reference, const BibleTranslation *translation = nullptr);

// ---- patterns ----
// Anything in square brackets on one line typed into a manuscript: "[John 3:16]". Capture 1
// is the text inside; parse tells whether it is a reference.
const QRegularExpression &bracketPattern();
// References inside an AI answer.
const QRegularExpression &replyPattern();
// A reference written in running text, such as a dictionary definition: "2 Samuel 22:31",
// "Ps 34:1-8", "1Co 13:4", "Song of Solomon 2:1", or a whole chapter ("Numbers 17").
// Captures: 1 book number (a digit, or a roman numeral before a blank), 2 book word(s),
// 3 chapter, 4 verse, 5 last verse.
const QRegularExpression &dictionaryPattern();

// ---- links ----
// Link targets that carry a reference start with this.
inline constexpr char kLinkScheme[] = "bible://";
// The reference in a link target: the text after "bible://", or the target itself.
QString referenceFromLink(const QString &target);

// Whether text holds markup whose tags must stay as they are.
enum class Markup { None, SkipTags };

// Puts every match of pattern that parse reads as a reference into linkTemplate, whose %1 is
// the link target and %2 the shown text (both the matched reference; targetPrefix goes
// before the target). Text between matches is kept as it stands. With SkipTags only the
// text between tags is linked.
QString linkReferences(const QString &text, const QRegularExpression &pattern,
                       QStringView linkTemplate, const QString &targetPrefix = QString(),
                       Markup markup = Markup::None);

// ---- references in running text ----
// The book number (1-66) that a book written in running text names, as bookNumber reads
// it; number is the digit or roman numeral written before the words, if any.
int bookNumberInText(const QString &number, const QString &words);

// A reference found in text that exists in the translation it was checked against.
struct FoundReference
{
    qsizetype start = 0;
    qsizetype length = 0;
    int bookNumber = -1;
    int chapter = -1;
    int verse = 0; // 0: the whole chapter
    // The reference with the book's full name: "1 Chronicles 8:35", "Psalms 34:1-8",
    // "Numbers 17". A link target that previews and opens.
    QString target;
};

// Every reference in text whose book, chapter and verses the translation holds, including
// the chapter:verse and verse numbers of a list that goes on with the same book
// ("John 3:16; 4:1, 5" gives John 3:16, John 4:1 and John 4:5). Others are left out.
QList<FoundReference> findReferences(const QString &text, const BibleTranslation &translation);

// Like linkReferences, for the references findReferences finds; %1 of linkTemplate is the
// target, %2 the text as written with no-break blanks. Without a translation nothing is
// linked.
QString linkFoundReferences(const QString &text, const BibleTranslation *translation,
                            QStringView linkTemplate, Markup markup = Markup::None);

// ---- previews ----
// What BibleManager::getVersePreview gave, without comparing failure texts at each caller.
struct Preview
{
    enum class Status { Found, ReferenceNotFound, TranslationNotFound };

    Status status = Status::ReferenceNotFound;
    QString html; // the verse pieces when found, else the failure text

    bool failed() const { return status != Status::Found; }
    // Classifies a getVersePreview result.
    static Preview fromText(const QString &text);
};

Preview versePreview(const BibleManager &bibles, const QString &translation,
                     const QString &reference);

// The hover card for a preview: the reference in bold, followed by " (translation)" when a
// translation is named, then the verses.
QString tooltipHtml(const QString &reference, const QString &translation, const QString &verses);

} // namespace References
