#include "data/references.h"

#include "data/biblemanager.h"

#include <QMap>

namespace {

const char16_t kTooltip[] =
    u"<div style='background: #252526; color: #d4d4d4; border: 1px solid #3e3e42; padding: "
    u"10px; max-width: 400px;'><b style='color: #569cd6;'>%1</b><br/><br/>%2</div>";

} // namespace

namespace References {

const QRegularExpression &navigationPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^((?:[1-3]\\s+)?(?:[A-Za-z]+))\\s+(\\d+):(\\d+)(?:-(\\d+))?$"));
    return pattern;
}

const QRegularExpression &previewPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^(.+)\\s+(\\d+):(\\d+)(?:-(\\d+))?$"));
    return pattern;
}

const QRegularExpression &bracketPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("\\[((?:[1-3]?\\s?[A-Za-z]+))\\s+(\\d+):(\\d+)(?:-(\\d+))?\\]"));
    return pattern;
}

const QRegularExpression &replyPattern()
{
    // The blank after a book number belongs to the number: an optional blank of its own
    // would let a match start with the space before a book name (" Romans 5:8").
    // A line feed never joins the parts: it becomes a line break later, inside the link.
    static const QRegularExpression pattern(
        QStringLiteral("\\b(?:[1-3][^\\S\\n]?)?[A-Za-z]+[^\\S\\n]+\\d+:\\d+(?:-\\d+)?\\b"));
    return pattern;
}

const QRegularExpression &dictionaryPattern()
{
    // Not glued to a word before it, so "1Ki 20" is not read as "Ki 20". A whole chapter
    // must not be followed by a book name: in "Jonah 2 Ki 14:25" the 2 starts the next
    // reference.
    static const QRegularExpression pattern(QStringLiteral(
        "(?<![\\w.:])(?:([1-3])\\s?)?([A-Z][a-z]+\\.?(?:\\s+of\\s+[A-Z][a-z]+)?)\\s+(\\d{1,3})"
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

// Short forms that are no start of the book's name.
const QMap<QString, int> &bookAliases()
{
    static const QMap<QString, int> aliases {
        {QStringLiteral("jn"), 43},   {QStringLiteral("mt"), 40},
        {QStringLiteral("mk"), 41},   {QStringLiteral("lk"), 42},
        {QStringLiteral("jas"), 59},  {QStringLiteral("jdg"), 7},
        {QStringLiteral("php"), 50},  {QStringLiteral("phm"), 57},
        {QStringLiteral("1 jn"), 62}, {QStringLiteral("2 jn"), 63},
        {QStringLiteral("3 jn"), 64}, {QStringLiteral("song of songs"), 22},
    };
    return aliases;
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

int bookNumberInText(const QString &number, const QString &words)
{
    QString name = words;
    name.remove(QLatin1Char('.'));
    name = name.simplified().toLower();
    if (name.isEmpty())
        return -1;
    const QString key = number.isEmpty() ? name : number + QLatin1Char(' ') + name;

    for (int n = 1; n <= 66; ++n) {
        if (BibleManager::getBookName(n).compare(key, Qt::CaseInsensitive) == 0)
            return n;
    }
    const int alias = bookAliases().value(key, -1);
    if (alias > 0)
        return alias;
    // A single letter is too likely a word or an initial.
    if (name.size() < 2)
        return -1;
    for (int n = 1; n <= 66; ++n) {
        if (BibleManager::getBookName(n).toLower().startsWith(key))
            return n;
    }
    return -1;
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
    QString result;
    qsizetype done = 0;
    QRegularExpressionMatchIterator it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString reference = match.captured(0);
        result += QStringView(text).mid(done, match.capturedStart() - done);
        // One multi-arg call: a reference is never read as a placeholder itself.
        result += linkTemplate.toString().arg(targetPrefix + reference, reference);
        done = match.capturedEnd();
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
