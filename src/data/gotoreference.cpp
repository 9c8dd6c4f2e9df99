#include "data/gotoreference.h"

#include "data/biblemanager.h"

#include <QHash>
#include <QRegularExpression>

namespace {

// Short forms in common use that are no prefix of the book's name (prefixes are handled by
// the reference parser itself). The leading number of 1 John etc. is added back afterwards.
const QHash<QString, QString> &shortForms()
{
    static const QHash<QString, QString> forms = {
        {QStringLiteral("gn"), QStringLiteral("Genesis")},
        {QStringLiteral("ex"), QStringLiteral("Exodus")},
        {QStringLiteral("lv"), QStringLiteral("Leviticus")},
        {QStringLiteral("nm"), QStringLiteral("Numbers")},
        {QStringLiteral("dt"), QStringLiteral("Deuteronomy")},
        {QStringLiteral("jsh"), QStringLiteral("Joshua")},
        {QStringLiteral("jdg"), QStringLiteral("Judges")},
        {QStringLiteral("jdgs"), QStringLiteral("Judges")},
        {QStringLiteral("sm"), QStringLiteral("Samuel")},
        {QStringLiteral("kgs"), QStringLiteral("Kings")},
        {QStringLiteral("chr"), QStringLiteral("Chronicles")},
        {QStringLiteral("neh"), QStringLiteral("Nehemiah")},
        {QStringLiteral("jb"), QStringLiteral("Job")},
        {QStringLiteral("pss"), QStringLiteral("Psalms")},
        {QStringLiteral("prv"), QStringLiteral("Proverbs")},
        {QStringLiteral("qoh"), QStringLiteral("Ecclesiastes")},
        {QStringLiteral("sg"), QStringLiteral("Song of Solomon")},
        {QStringLiteral("sng"), QStringLiteral("Song of Solomon")},
        {QStringLiteral("jl"), QStringLiteral("Joel")},
        {QStringLiteral("jnh"), QStringLiteral("Jonah")},
        {QStringLiteral("mi"), QStringLiteral("Micah")},
        {QStringLiteral("na"), QStringLiteral("Nahum")},
        {QStringLiteral("zep"), QStringLiteral("Zephaniah")},
        {QStringLiteral("hg"), QStringLiteral("Haggai")},
        {QStringLiteral("mt"), QStringLiteral("Matthew")},
        {QStringLiteral("mk"), QStringLiteral("Mark")},
        {QStringLiteral("mrk"), QStringLiteral("Mark")},
        {QStringLiteral("lk"), QStringLiteral("Luke")},
        {QStringLiteral("jn"), QStringLiteral("John")},
        {QStringLiteral("jhn"), QStringLiteral("John")},
        {QStringLiteral("rm"), QStringLiteral("Romans")},
        {QStringLiteral("php"), QStringLiteral("Philippians")},
        {QStringLiteral("phm"), QStringLiteral("Philemon")},
        {QStringLiteral("th"), QStringLiteral("Thessalonians")},
        {QStringLiteral("thess"), QStringLiteral("Thessalonians")},
        {QStringLiteral("tm"), QStringLiteral("Timothy")},
        {QStringLiteral("jas"), QStringLiteral("James")},
        {QStringLiteral("pt"), QStringLiteral("Peter")},
        {QStringLiteral("jd"), QStringLiteral("Jude")},
        {QStringLiteral("rv"), QStringLiteral("Revelation")},
    };
    return forms;
}

// The canonical number of the book the text names, -1 when none.
int bookNumber(const BibleManager &bibles, const QString &number, const QString &word)
{
    const QString prefix = number.isEmpty() ? QString() : number + QLatin1Char(' ');
    const QString name = prefix + word;
    for (const QString &canonical : BibleManager::getAllBookNames()) {
        if (canonical.compare(name, Qt::CaseInsensitive) == 0)
            return BibleManager::getBookNumber(canonical);
    }
    const QString expanded = shortForms().value(word.toLower());
    if (!expanded.isEmpty()) {
        const int found = BibleManager::getBookNumber(prefix + expanded);
        if (found > 0)
            return found;
    }
    // The parser's own prefix rule wants one word (with its number) and a chapter:verse.
    if (word.contains(QLatin1Char(' ')))
        return -1;
    const BibleManager::ReferenceComponents parsed =
        bibles.parseReference(name + QStringLiteral(" 1:1"));
    return parsed.isValid ? parsed.bookNumber : -1;
}

} // namespace

namespace GoToReference {

Target resolve(BibleManager &bibles, const QString &translation, const QString &typed)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(?:([1-3])\\s*)?([A-Za-z]+(?:\\s+of\\s+[A-Za-z]+)?)\\.?\\s*(\\d{1,3})"
                       "(?:\\s*[:.]\\s*(\\d{1,3})(?:\\s*-\\s*(\\d{1,3}))?)?$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(typed.simplified());
    if (!match.hasMatch())
        return {};

    const int book = bookNumber(bibles, match.captured(1), match.captured(2));
    const BibleTranslation *record = bibles.getTranslation(translation);
    if (book <= 0 || !record)
        return {};
    const int chapterNumber = match.captured(3).toInt();
    const Chapter *chapter = record->findChapter(book, chapterNumber);
    if (!chapter)
        return {};

    Target target;
    target.book = book;
    target.chapter = chapterNumber;
    if (match.captured(4).isEmpty())
        return target;

    const int verse = match.captured(4).toInt();
    const int last = match.captured(5).isEmpty() ? verse : match.captured(5).toInt();
    int lastHeld = 0;
    bool held = false;
    for (const Verse &v : chapter->verses) {
        held = held || v.number == verse;
        lastHeld = qMax(lastHeld, v.number);
    }
    if (!held || last < verse)
        return {};
    target.verse = verse;
    target.lastVerse = qMin(last, lastHeld);
    return target;
}

QString notFoundMessage(const QString &typed)
{
    return QStringLiteral("No such reference: %1").arg(typed.simplified());
}

} // namespace GoToReference
