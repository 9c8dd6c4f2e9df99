#include "data/references.h"

#include "data/biblemanager.h"
#include "style/palette.h"

#include <QHash>

namespace {

const char16_t kTooltip[] =
    u"<div style='background: " THEME_PANEL "; color: " THEME_TEXT
    "; border: 1px solid " THEME_PREVIEW_EDGE "; padding: "
    u"10px; max-width: 400px;'><b style='color: " THEME_LINK ";'>%1</b><br/><br/>%2</div>";

} // namespace

namespace References {

const QRegularExpression &bracketPattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\[([^\\[\\]\\n\\x{2029}]{1,80})\\]"));
    return pattern;
}

const QRegularExpression &replyPattern()
{
    // The blank after a book number belongs to the number: an optional blank of its own
    // would let a match start with the space before a book name (" Romans 5:8").
    // A line feed never joins the parts: it becomes a line break later, inside the link.
    // "I John 4:8": a roman numeral counts only with a blank after it.
    static const QRegularExpression pattern(QStringLiteral(
        "\\b(?:[1-3][^\\S\\n]?|I{1,3}[^\\S\\n]+)?[A-Za-z]+(?:[^\\S\\n]+of[^\\S\\n]+[A-Za-z]+)?\\.?"
        "[^\\S\\n]+\\d+:\\d+(?:-\\d+)?\\b"));
    return pattern;
}

const QRegularExpression &dictionaryPattern()
{
    // Not glued to a word before it, so "1Ki 20" is not read as "Ki 20". A whole chapter
    // must not be followed by a book name: in "Jonah 2 Ki 14:25" the 2 starts the next
    // reference.
    static const QRegularExpression pattern(QStringLiteral(
        "(?<![\\w.:])(?:([1-3]|I{1,3}(?=\\s))\\s?)?([A-Z][a-z]+\\.?(?:\\s+of\\s+[A-Z][a-z]+)?)\\s+("
        "\\d{1,3})"
        "(?::(\\d{1,3})(?:[-\\x{2013}](\\d{1,3}))?|(?!\\s*[1-3]?\\s?[A-Z]))(?![\\d:])"));
    return pattern;
}

namespace {

// What follows a reference in a list of the same book: "; 4:1", ", 5", ",19-20".
// Captures: 1 chapter, 2 verse (chapter:verse form), 3 bare number, 4 last of a range.
const QRegularExpression &continuationPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("\\s?[,;]\\s?(?:(\\d{1,3}):(\\d{1,3})|(\\d{1,3})(?!\\s*[1-3]?\\s?[A-Z]))"
                       "(?:[-\\x{2013}](\\d{1,3}))?(?![\\d:])"));
    return pattern;
}

// Every book's full name and the usual short forms, lower case and without dots; the number
// of a numbered book is given apart so that "1 Cor", "1Co" and "I Cor" all find it.
struct BookForms
{
    int book;
    int number; // 0 for books without one
    const char *forms; // '|' between forms, the full name first
};

const BookForms kBookForms[] = {
    {1, 0, "genesis|gen|ge|gn"},
    {2, 0, "exodus|exod|exo|ex"},
    {3, 0, "leviticus|lev|le|lv"},
    {4, 0, "numbers|num|nu|nm|nb"},
    {5, 0, "deuteronomy|deut|deu|dt"},
    {6, 0, "joshua|josh|jos|jsh"},
    {7, 0, "judges|judg|jdg|jdgs|jg"},
    {8, 0, "ruth|rth|ru"},
    {9, 1, "samuel|sam|sa|sm"},
    {10, 2, "samuel|sam|sa|sm"},
    {11, 1, "kings|kgs|ki|kin"},
    {12, 2, "kings|kgs|ki|kin"},
    {13, 1, "chronicles|chron|chr|ch"},
    {14, 2, "chronicles|chron|chr|ch"},
    {15, 0, "ezra|ezr"},
    {16, 0, "nehemiah|neh|ne"},
    {17, 0, "esther|esth|est|es"},
    {18, 0, "job|jb"},
    {19, 0, "psalms|psalm|ps|psa|pss|psm|pslm"},
    {20, 0, "proverbs|prov|pro|prv|pr"},
    {21, 0, "ecclesiastes|eccles|eccl|ecc|ec|qoh"},
    {22, 0, "song of solomon|song of songs|song|sos|sg|sng|cant|canticles"},
    {23, 0, "isaiah|isa|is"},
    {24, 0, "jeremiah|jer|je|jr"},
    {25, 0, "lamentations|lam|la"},
    {26, 0, "ezekiel|ezek|eze|ezk"},
    {27, 0, "daniel|dan|da|dn"},
    {28, 0, "hosea|hos|ho"},
    {29, 0, "joel|jl"},
    {30, 0, "amos|am"},
    {31, 0, "obadiah|obad|oba|ob"},
    {32, 0, "jonah|jon|jnh"},
    {33, 0, "micah|mic|mi"},
    {34, 0, "nahum|nah|na"},
    {35, 0, "habakkuk|hab|hb"},
    {36, 0, "zephaniah|zeph|zep|zp"},
    {37, 0, "haggai|hag|hg"},
    {38, 0, "zechariah|zech|zec|zc"},
    {39, 0, "malachi|mal|ml"},
    {40, 0, "matthew|matt|mat|mt"},
    {41, 0, "mark|mrk|mar|mk|mr"},
    {42, 0, "luke|luk|lk"},
    {43, 0, "john|jhn|joh|jn"},
    {44, 0, "acts|act|ac"},
    {45, 0, "romans|rom|ro|rm"},
    {46, 1, "corinthians|cor|co"},
    {47, 2, "corinthians|cor|co"},
    {48, 0, "galatians|gal|ga"},
    {49, 0, "ephesians|ephes|eph"},
    {50, 0, "philippians|phil|php|pp"},
    {51, 0, "colossians|col"},
    {52, 1, "thessalonians|thess|thes|th"},
    {53, 2, "thessalonians|thess|thes|th"},
    {54, 1, "timothy|tim|ti|tm"},
    {55, 2, "timothy|tim|ti|tm"},
    {56, 0, "titus|tit"},
    {57, 0, "philemon|philem|phlm|phm"},
    {58, 0, "hebrews|heb"},
    {59, 0, "james|jas|jm"},
    {60, 1, "peter|pet|pe|pt"},
    {61, 2, "peter|pet|pe|pt"},
    {62, 1, "john|jhn|joh|jn|jo"},
    {63, 2, "john|jhn|joh|jn|jo"},
    {64, 3, "john|jhn|joh|jn|jo"},
    {65, 0, "jude|jud"},
    {66, 0, "revelation|revelation of john|rev|re|rv|apoc"},
};

// Lower case, no accents, no dots, single blanks, and the number in front as a digit with a
// blank after it: "I  Cor." -> "1 cor", "1Co" -> "1 co", "III John" -> "3 john",
// "Éxodo" -> "exodo".
QString normalizedName(const QString &name)
{
    QString text = name.normalized(QString::NormalizationForm_D);
    text.removeIf(
        [](QChar c) { return c == QLatin1Char('.') || c.category() == QChar::Mark_NonSpacing; });
    text = text.simplified().toLower();
    static const QRegularExpression roman(QStringLiteral("^(i{1,3}) (?=\\S)"));
    const QRegularExpressionMatch numeral = roman.match(text);
    if (numeral.hasMatch())
        text.replace(0, numeral.capturedLength(1), QString::number(numeral.capturedLength(1)));
    else if (text.size() > 1 && text.at(0) >= QLatin1Char('1') && text.at(0) <= QLatin1Char('3')
             && text.at(1).isLetter())
        text.insert(1, QLatin1Char(' '));
    return text;
}

// Normalised full name or short form -> book.
const QHash<QString, int> &bookKeys()
{
    static const QHash<QString, int> keys = [] {
        QHash<QString, int> table;
        // Later entries never replace earlier ones: "jud" stays Jude's, "jn" John's.
        for (const BookForms &entry : kBookForms) {
            const QString prefix =
                entry.number > 0 ? QString::number(entry.number) + QLatin1Char(' ') : QString();
            for (const QString &form : QString::fromLatin1(entry.forms).split(QLatin1Char('|'))) {
                if (!table.contains(prefix + form))
                    table.insert(prefix + form, entry.book);
            }
        }
        return table;
    }();
    return keys;
}

// Whether the translation holds the chapter (by position, as previews read it) and, when a
// verse is given, at least one verse of the range.
bool holds(const BibleTranslation &translation, int bookNumber, int chapter, int first, int last)
{
    const Book *book = translation.findBook(bookNumber);
    if (!book || chapter < 1 || chapter > book->chapters.size())
        return false;
    if (first == 0)
        return true;
    for (const Verse &verse : book->chapters.at(chapter - 1).verses) {
        if (verse.number >= first && verse.number <= last)
            return true;
    }
    return false;
}

QString targetOf(int bookNumber, int chapter, int first, int last)
{
    QString target =
        BibleManager::getBookName(bookNumber) + QLatin1Char(' ') + QString::number(chapter);
    if (first > 0) {
        target += QLatin1Char(':') + QString::number(first);
        if (last != first)
            target += QLatin1Char('-') + QString::number(last);
    }
    return target;
}

int numberOr(const QString &text, int fallback)
{
    return text.isEmpty() ? fallback : text.toInt();
}

} // namespace

int bookNumber(const QString &name, const BibleTranslation *translation)
{
    const QString key = normalizedName(name);
    // The number alone, or a single letter, is a word or an initial far more often.
    const qsizetype letters =
        key.size() - (key.size() > 1 && key.at(1) == QLatin1Char(' ') ? 2 : 0);
    if (letters < 2 || key.at(key.size() - letters).isDigit())
        return -1;

    // In a translation its own names come first: one may be another book's English short
    // form.
    if (translation) {
        for (const Book &book : translation->books) {
            if (!book.shownName.isEmpty() && normalizedName(book.shownName) == key)
                return book.number;
        }
    }
    const int known = bookKeys().value(key, -1);
    if (known > 0)
        return known;
    // The start of a full name, the first book in canonical order winning: "Deu", "Zeph".
    for (int n = 1; n <= 66; ++n) {
        if (BibleManager::getBookName(n).toLower().startsWith(key))
            return n;
    }
    return -1;
}

int bookNumberInText(const QString &number, const QString &words)
{
    if (words.isEmpty())
        return -1;
    return bookNumber(number.isEmpty() ? words : number + QLatin1Char(' ') + words);
}

Reference parse(const QString &text, const BibleTranslation *translation)
{
    // The book part holds no digit but the number in front; the chapter and verse may be
    // parted by a colon or a dot, a range by a hyphen or an en dash.
    static const QRegularExpression pattern(
        QStringLiteral("^((?:[1-3]\\s?)?[^\\d:]+?)\\.?\\s?(\\d{1,3})"
                       "(?:\\s?[:.]\\s?(\\d{1,3})(?:\\s?[-\\x{2013}]\\s?(\\d{1,3}))?)?$"));
    const QRegularExpressionMatch match = pattern.match(text.simplified());
    Reference reference;
    if (!match.hasMatch())
        return reference;
    const int book = bookNumber(match.captured(1), translation);
    if (book < 0)
        return reference;
    reference.chapter = match.captured(2).toInt();
    if (!match.captured(3).isEmpty()) {
        reference.verse = match.captured(3).toInt();
        reference.lastVerse =
            match.captured(4).isEmpty() ? reference.verse : match.captured(4).toInt();
        if (reference.verse == 0)
            return Reference();
    }
    reference.book = book;
    return reference;
}

QString referenceText(const Reference &reference, const BibleTranslation *translation)
{
    const Book *book = translation ? translation->findBook(reference.book) : nullptr;
    QString text = book && !book->shownName.isEmpty() ? book->shownName
                                                      : BibleManager::getBookName(reference.book);
    text += QLatin1Char(' ') + QString::number(reference.chapter);
    if (reference.verse > 0) {
        text += QLatin1Char(':') + QString::number(reference.verse);
        if (reference.lastVerse != reference.verse)
            text += QLatin1Char('-') + QString::number(reference.lastVerse);
    }
    return text;
}

QList<FoundReference> findReferences(const QString &text, const BibleTranslation &translation)
{
    QList<FoundReference> found;
    // Each match would check the whole text again; a long definition is matched many times.
    const QRegularExpression::MatchOptions checked = text.isValidUtf16()
        ? QRegularExpression::DontCheckSubjectStringMatchOption
        : QRegularExpression::NoMatchOption;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const QRegularExpressionMatch match =
            dictionaryPattern().match(text, pos, QRegularExpression::NormalMatch, checked);
        if (!match.hasMatch())
            break;
        const int bookNumber = bookNumberInText(match.captured(1), match.captured(2));
        const int chapter = match.captured(3).toInt();
        const int first = numberOr(match.captured(4), 0);
        const int last = numberOr(match.captured(5), first);
        if (bookNumber < 0 || !holds(translation, bookNumber, chapter, first, last)) {
            // "Book of Job 1:1" holds "Job 1:1" further on.
            pos = match.capturedStart() + 1;
            continue;
        }
        found.append({match.capturedStart(), match.capturedLength(), bookNumber, chapter, first,
                      targetOf(bookNumber, chapter, first, last)});
        pos = match.capturedEnd();

        // The list goes on with the same book, and with the same chapter for bare numbers
        // after a verse.
        int lastChapter = chapter;
        const bool versesListed = first > 0;
        while (true) {
            const QRegularExpressionMatch next = continuationPattern().match(
                text, pos, QRegularExpression::NormalMatch,
                QRegularExpression::AnchorAtOffsetMatchOption | checked);
            if (!next.hasMatch())
                break;
            int nextChapter = lastChapter;
            int nextFirst = 0;
            if (!next.captured(1).isEmpty()) {
                nextChapter = next.captured(1).toInt();
                nextFirst = next.captured(2).toInt();
            } else if (versesListed) {
                nextFirst = next.captured(3).toInt();
            } else {
                nextChapter = next.captured(3).toInt();
            }
            const int nextLast = numberOr(next.captured(4), nextFirst);
            if (!holds(translation, bookNumber, nextChapter, nextFirst, nextLast))
                break;
            // Only the numbers are linked, not the separator before them.
            qsizetype start = next.capturedStart();
            while (start < next.capturedEnd() && !text.at(start).isDigit())
                ++start;
            found.append({start, next.capturedEnd() - start, bookNumber, nextChapter, nextFirst,
                          targetOf(bookNumber, nextChapter, nextFirst, nextLast)});
            lastChapter = nextChapter;
            pos = next.capturedEnd();
        }
    }
    return found;
}

QString referenceFromLink(const QString &target)
{
    const QLatin1String scheme(kLinkScheme);
    return target.startsWith(scheme) ? target.mid(scheme.size()) : target;
}

namespace {

QString linkRun(const QString &text, const QRegularExpression &pattern, QStringView linkTemplate,
                const QString &targetPrefix)
{
    // Only what names a book is linked: "Chapter 3:16" is no reference, and in
    // "Book of Job 1:1" the reference starts at "Job".
    QString result;
    qsizetype done = 0;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const QRegularExpressionMatch match = pattern.match(text, pos);
        if (!match.hasMatch())
            break;
        const QString reference = match.captured(0);
        if (!parse(reference).isValid()) {
            pos = match.capturedStart() + 1;
            continue;
        }
        result += QStringView(text).mid(done, match.capturedStart() - done);
        // One multi-arg call: a reference is never read as a placeholder itself.
        result += linkTemplate.toString().arg(targetPrefix + reference, reference);
        done = pos = match.capturedEnd();
    }
    if (done == 0)
        return text;
    result += QStringView(text).mid(done);
    return result;
}

QString linkFoundRun(const QString &text, const BibleTranslation &translation,
                     QStringView linkTemplate)
{
    QString result;
    qsizetype done = 0;
    for (const FoundReference &reference : findReferences(text, translation)) {
        result += QStringView(text).mid(done, reference.start - done);
        // A reference is read as one: it is not split over two lines.
        QString shown = text.mid(reference.start, reference.length);
        for (QChar &c : shown) {
            if (c.isSpace())
                c = QChar::Nbsp;
        }
        result += linkTemplate.toString().arg(reference.target, shown);
        done = reference.start + reference.length;
    }
    if (done == 0)
        return text;
    result += QStringView(text).mid(done);
    return result;
}

// Links the text between markup tags with linkRun, leaving the tags as they are.
template<typename LinkRun> QString linkBetweenTags(const QString &text, LinkRun linkRun)
{
    // A reference inside an attribute value would otherwise get a link written into the
    // middle of its tag. A "<" without a closing ">" is text.
    QString result;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype tagStart = text.indexOf(QLatin1Char('<'), pos);
        if (tagStart < 0)
            break;
        const qsizetype tagEnd = text.indexOf(QLatin1Char('>'), tagStart);
        if (tagEnd < 0)
            break;
        result += linkRun(text.mid(pos, tagStart - pos));
        result += QStringView(text).mid(tagStart, tagEnd + 1 - tagStart);
        pos = tagEnd + 1;
    }
    result += linkRun(text.mid(pos));
    return result;
}

} // namespace

QString linkReferences(const QString &text, const QRegularExpression &pattern,
                       QStringView linkTemplate, const QString &targetPrefix, Markup markup)
{
    if (markup == Markup::None)
        return linkRun(text, pattern, linkTemplate, targetPrefix);
    return linkBetweenTags(text, [&](const QString &run) {
        return linkRun(run, pattern, linkTemplate, targetPrefix);
    });
}

QString linkFoundReferences(const QString &text, const BibleTranslation *translation,
                            QStringView linkTemplate, Markup markup)
{
    if (!translation)
        return text;
    if (markup == Markup::None)
        return linkFoundRun(text, *translation, linkTemplate);
    return linkBetweenTags(
        text, [&](const QString &run) { return linkFoundRun(run, *translation, linkTemplate); });
}

Preview Preview::fromText(const QString &text)
{
    Preview preview;
    preview.html = text;
    if (text == QLatin1String(kReferenceNotFound))
        preview.status = Status::ReferenceNotFound;
    else if (text == QLatin1String(kTranslationNotFound))
        preview.status = Status::TranslationNotFound;
    else
        preview.status = Status::Found;
    return preview;
}

Preview versePreview(const BibleManager &bibles, const QString &translation,
                     const QString &reference)
{
    return Preview::fromText(bibles.getVersePreview(translation, reference));
}

QString tooltipHtml(const QString &reference, const QString &translation, const QString &verses)
{
    const QString header =
        translation.isEmpty() ? reference : QStringLiteral("%1 (%2)").arg(reference, translation);
    return QString::fromUtf16(kTooltip).arg(header, verses);
}

} // namespace References
