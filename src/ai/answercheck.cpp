/*
 * Checks an AI answer against a translation for references to verses that do not exist and for
 * quotations that are not the words of the verse they name. check first collects every valid
 * reference found by References::replyPattern and reports the ones missingReason rejects. Then,
 * for each quotation, it takes the nearest reference on the same line within kReach characters and
 * compares the quotation with that reference's text using quotes, which normalises both sides. The
 * findings are sorted by start, and any that overlap an earlier one are dropped.
 */
#include "ai/answercheck.h"

#include "data/biblemanager.h"
#include "data/references.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

// Translation context "AnswerCheck", so the reasons given in missingReason are looked up under
// that name.
QString tr(const char *text)
{
    return QCoreApplication::translate("AnswerCheck", text);
}

// How far a reference may stand from the quotation it names: "..." (John 3:16) after it,
// or John 3:16 says, "..." before it.
constexpr qsizetype kReach = 40;
// Shorter quotations are words, not verses ("the "Word"").
constexpr int kShortestQuotation = 12;
// A quotation is kept only if its simplified form has at least kFewestWords - 1 blanks. For
// example, "the Lord God" has 2 blanks and is checked, while "Holy Spirit" has 1 and is skipped.
constexpr int kFewestWords = 3;

// Either straight or curly quotation marks, with at least kShortestQuotation characters between
// them and no line break. Capture 1 holds the straight form and capture 2 the curly form; both %1
// become 12.
const QRegularExpression &quotationPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("\"([^\"\\n]{%1,})\"|\u201c([^\u201d\\n]{%1,})\u201d")
            .arg(kShortestQuotation));
    return pattern;
}

// Lower case letters and digits, one blank between words; tags in the verse text dropped.
QString normalised(QString text)
{
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    text.remove(tags);
    QString out;
    out.reserve(text.size());
    // Starts as true so that leading punctuation adds no blank. Apostrophes add no blank either,
    // so "God's" becomes "gods" on both sides of a comparison. For example, "Love, one another!"
    // becomes "love one another" once the trailing blank is trimmed.
    bool blank = true;
    for (const QChar c : text) {
        if (c.isLetterOrNumber()) {
            out += c.toLower();
            blank = false;
        } else if (!blank && c != QLatin1Char('\'') && c != QChar(0x2019)) {
            out += QLatin1Char(' ');
            blank = true;
        }
    }
    return out.trimmed();
}

struct Quoted
{
    References::Reference reference;
    qsizetype start = 0;
    qsizetype end = 0;
};

// Why reference names no verse of translation; empty when it does, or when the translation
// cannot tell (it lacks the book).
QString missingReason(const References::Reference &reference, const BibleTranslation &translation)
{
    // A missing book, or a book with no chapters, gives no reason, so a translation without the
    // book never marks a reference as wrong. For example, chapter 5 of a book with 3 chapters
    // gives "… has 3 chapters.".
    const Book *book = translation.findBook(reference.book);
    if (!book || book->chapters.isEmpty())
        return {};
    const QString name = book->displayName();
    const Chapter *chapter = book->findChapter(reference.chapter);
    if (!chapter) {
        return book->chapters.size() == 1
            ? tr("%1 has only one chapter.").arg(name)
            : tr("%1 has %2 chapters.").arg(name).arg(book->chapters.size());
    }
    if (chapter->verses.isEmpty())
        return {};
    // The number of the last verse stands in for the verse count, and either end of a range past
    // it is rejected.
    const int last = chapter->verses.last().number;
    if (reference.verse > last || reference.lastVerse > last)
        return tr("%1 %2 has %3 verses.").arg(name).arg(reference.chapter).arg(last);
    return {};
}

// Gives the tag-free text of every verse numbered from reference.verse to reference.lastVerse,
// joined by blanks. It is empty when the chapter is missing or no verse falls in the range.
QString verseText(const References::Reference &reference, const BibleTranslation &translation)
{
    const Chapter *chapter = translation.findChapter(reference.book, reference.chapter);
    if (!chapter)
        return {};
    QStringList texts;
    for (const Verse &verse : chapter->verses) {
        if (verse.number >= reference.verse && verse.number <= reference.lastVerse)
            texts << verse.text;
    }
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    return texts.join(QLatin1Char(' ')).remove(tags).simplified();
}

} // namespace

namespace AnswerCheck {

// The verse is padded with blanks so that a whole-word match also works at its ends. from moves
// past each part found, so the parts must appear in order. For example, with " for god so loved
// the world … " the part "for god so loved" (16 characters) is found at 0, and from becomes 17,
// the blank after it. A quotation made only of ellipses gives false.
bool quotes(const QString &quotation, const QString &verseText)
{
    static const QRegularExpression ellipsis(QStringLiteral("\\.\\s*\\.\\s*\\.|\u2026"));
    const QString verse = QLatin1Char(' ') + normalised(verseText) + QLatin1Char(' ');
    qsizetype from = 0;
    bool any = false;
    for (const QString &part : quotation.split(ellipsis)) {
        const QString words = normalised(part);
        if (words.isEmpty())
            continue;
        // Whole words only: "love" is not found in "beloved".
        const qsizetype at = verse.indexOf(QLatin1Char(' ') + words + QLatin1Char(' '), from);
        if (at < 0)
            return false;
        from = at + words.size() + 1;
        any = true;
    }
    return any;
}

QList<Finding> check(const QString &answer, const BibleTranslation *translation)
{
    QList<Finding> findings;
    // Without a translation there is nothing to compare against, so the list is empty.
    if (!translation)
        return findings;

    struct Found
    {
        References::Reference reference;
        qsizetype start;
        qsizetype end;
    };
    QList<Found> references;
    QRegularExpressionMatchIterator it = References::replyPattern().globalMatch(answer);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const References::Reference reference = References::parse(match.captured(0), translation);
        // References that do not parse are neither reported nor used to name a quotation.
        if (!reference.isValid())
            continue;
        references.append({reference, match.capturedStart(0), match.capturedEnd(0)});
        const QString reason = missingReason(reference, *translation);
        if (!reason.isEmpty()) {
            findings.append({Finding::Kind::NoSuchVerse, match.capturedStart(0),
                             match.capturedLength(0), match.captured(0), reason});
        }
    }

    it = quotationPattern().globalMatch(answer);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const qsizetype start = match.capturedStart(0);
        const qsizetype end = match.capturedEnd(0);
        // The nearest reference on the same line, after the quotation or before it.
        const Found *named = nullptr;
        // Starts one past kReach, so gaps of 0 to 40 are accepted. A gap of -1 means the reference
        // overlaps the quotation and is skipped. For example, a quotation ending at 100 and a
        // reference starting at 105 give a gap of 5. Because the comparison is strict, the earlier
        // reference in the text wins a tie.
        qsizetype distance = kReach + 1;
        for (const Found &found : references) {
            const qsizetype gap = found.start >= end ? found.start - end
                : found.end <= start                 ? start - found.end
                                                     : -1;
            if (gap < 0 || gap >= distance)
                continue;
            const qsizetype from = qMin(found.end, start);
            const qsizetype to = qMax(found.start, end);
            if (answer.mid(from, to - from).contains(QLatin1Char('\n')))
                continue;
            named = &found;
            distance = gap;
        }
        // A reference that names no verse has already been reported, so its quotation is not
        // checked again.
        if (!named || !missingReason(named->reference, *translation).isEmpty())
            continue;
        const QString real = verseText(named->reference, *translation);
        if (real.isEmpty())
            continue;
        // Capture 1 is null when the curly-quote branch matched, so the text is taken from capture
        // 2.
        const QString quotation =
            match.captured(1).isNull() ? match.captured(2) : match.captured(1);
        // A name or a path in quotation marks is no quotation of a verse.
        if (quotation.simplified().count(QLatin1Char(' ')) < kFewestWords - 1
            || quotes(quotation, real))
            continue;
        findings.append({Finding::Kind::Misquoted, start, end - start,
                         References::referenceText(named->reference, translation), real});
    }
    // Sorting is needed because reference findings and quotation findings were collected in two
    // separate passes.
    std::sort(findings.begin(), findings.end(),
              [](const Finding &a, const Finding &b) { return a.start < b.start; });
    // A reference inside a quotation that names another: the first finding stands.
    QList<Finding> apart;
    // A finding is kept only if it starts at or after the end of the last one kept. For example, a
    // quotation at 10 with length 50 drops a finding at 30.
    for (const Finding &finding : findings) {
        if (apart.isEmpty() || finding.start >= apart.last().start + apart.last().length)
            apart.append(finding);
    }
    return apart;
}

} // namespace AnswerCheck
