/*
 * Builds the word-study views of tagged translations. wordLinks turns word tags into
 * non-overlapping links. taggedTextHtml draws a verse range as HTML, with those links, search
 * emphasis and optional number subscripts. occurrences gathers the verses that hold one number,
 * and renderings counts the words tagged with it. summary condenses lexicon HTML into lemma,
 * transliteration and a short definition, which hoverCardHtml and studyPageHtml display. Link
 * targets written by linkTarget are read back by numbersOfLink.
 */
#include "data/wordstudy.h"

#include "data/biblemanager.h"
#include "style/palette.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <set>

namespace {

// %1 is the '+'-joined number names and %2 the word colour; the theme colours in the other
// templates are joined in at compile time by string-literal concatenation, so only the %-markers
// are filled at run time.
const char16_t kWordLink[] = u"<a href='strong:%1' style='color: %2; text-decoration: none;'>";
const char16_t kNumbers[] = u"<sub style='color: %1;'>%2</sub>";
const char16_t kEmphasisStart[] =
    u"<b style='background-color: " THEME_HIGHLIGHT "; color: " THEME_ON_HIGHLIGHT ";'>";
const char16_t kEmphasisEnd[] = u"</b>";

// The hover card frame; %1 is every entry joined with a blank line between them.
const char16_t kCard[] = u"<div style='background: " THEME_PANEL "; color: " THEME_TEXT
                         "; border: 1px solid " THEME_PREVIEW_EDGE "; padding: 10px; "
                         "max-width: 400px;'>%1</div>";
const char16_t kCardEntry[] = u"<b style='color: " THEME_LINK ";'>%1</b> %2<br/>%3";
const char16_t kCardNoEntry[] = u"<b style='color: " THEME_LINK ";'>%1</b>";
const char16_t kLemma[] = u"<b>%1</b>";
const char16_t kTransliteration[] = u" <i>%1</i>";

// %1 is the font size in pixels; kStudyEnd closes what this opens.
const char16_t kStudyHead[] =
    u"<html><head><style>body { background-color: " THEME_BASE "; color: " THEME_TEXT_BRIGHT
    "; font-size: %1px; }a { color: " THEME_LINK "; text-decoration: none; }</style></head>"
    u"<body>";
const char16_t kStudyHeading[] = u"<h2 style='margin: 0; padding-bottom: 6px;'><span style='"
                                 "color: " THEME_LINK ";'>%1</span> %2</h2>";
const char16_t kStudyDefinition[] = u"<p style='color: " THEME_TEXT "; margin: 0;'>%1</p>";
const char16_t kStudyRenderings[] =
    u"<p style='color: " THEME_TEXT ";'><b>Translated as</b> (%1): %2</p>";
const char16_t kRendering[] = u"%1 <span style='color: " THEME_MUTED ";'>(%2)</span>";
const char16_t kStudyElsewhere[] =
    u"<p style='color: " THEME_TEXT ";'><b>Places in each translation:</b> %1</p>";
const char16_t kStudyCount[] = u"<p style='color: " THEME_MUTED ";'>%1</p>";
// %1 is the book number, %2 and %3 the chapter and verse, which appear both in the 'verse:' link
// and in the visible reference; %4 is the book name, %5 the verse text with its marks.
const char16_t kStudyVerse[] = u"<p style='margin: 0 0 8px 0;'><a href='verse:%1:%2:%3'><b>%4 "
                               u"%2:%3</b></a>&nbsp; %5</p>";
// %1 is the verses shown, %2 the total and %3 how many the next step adds.
const char16_t kStudyMore[] =
    u"<p style='color: " THEME_MUTED ";'>The first %1 of %2 verses. <a href='more'>Show %3 "
    u"more</a></p>";
const char16_t kStudyEnd[] = u"</body></html>";

// A card's or a heading's definition stops at a sentence's length.
constexpr qsizetype kDefinitionLimit = 160;

// Tags are removed before entities are decoded, and &amp; is decoded last, so "&amp;lt;" ends as
// "&lt;" and not "<"; simplified() then collapses runs of white space.
QString plainText(QString html)
{
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    html.remove(tag);
    html.replace(QLatin1String("&lt;"), QLatin1String("<"));
    html.replace(QLatin1String("&gt;"), QLatin1String(">"));
    html.replace(QLatin1String("&quot;"), QLatin1String("\""));
    html.replace(QLatin1String("&#39;"), QLatin1String("'"));
    html.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    html.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return html.simplified();
}

// The text of the first element of this kind in html; empty when it has none.
QString firstElement(const QString &html, const QString &name)
{
    // Only a bare opening tag such as "<b>" is matched; "<b class=...>" is not found. Example:
    // "<p><b>logos</b> <i>log'-os</i>" with name "b" gives "logos".
    const QString open = QLatin1Char('<') + name + QLatin1Char('>');
    const QString close = QLatin1String("</") + name + QLatin1Char('>');
    const qsizetype start = html.indexOf(open, 0, Qt::CaseInsensitive);
    if (start < 0)
        return {};
    const qsizetype end = html.indexOf(close, start, Qt::CaseInsensitive);
    if (end < 0)
        return {};
    return plainText(html.mid(start + open.size(), end - start - open.size()));
}

// Linear scan of the chapter; null when no verse carries that number.
const Verse *findVerse(const Chapter &chapter, int number)
{
    for (const Verse &verse : chapter.verses) {
        if (verse.number == number)
            return &verse;
    }
    return nullptr;
}

} // namespace

namespace WordStudy {

// Tags outside the text are dropped. A tag with the same span as the previous link adds its number
// to that link, with no repeats. A tag that starts inside the previous link is dropped. Only the
// last link is compared, so tags must arrive ordered by position. Example: (4,3,G2316) and
// (4,3,G3588) make one link with both numbers, and a later tag at 5 is dropped because 5 < 4+3.
QList<WordLink> wordLinks(const QList<WordTags::Tag> &tags, int textLength)
{
    QList<WordLink> links;
    for (const WordTags::Tag &tag : tags) {
        if (tag.at < 0 || tag.length <= 0 || tag.at + tag.length > textLength)
            continue;
        if (!links.isEmpty()) {
            WordLink &last = links.last();
            if (last.at == tag.at && last.length == tag.length) {
                if (!last.numbers.contains(tag.strong))
                    last.numbers.append(tag.strong);
                continue;
            }
            if (tag.at < last.at + last.length)
                continue; // overlaps the word before
        }
        links.append(WordLink {tag.at, tag.length, {tag.strong}});
    }
    return links;
}

// kLinkPrefix followed by the number names joined with '+'; numbersOfLink reverses it.
QString linkTarget(const QList<quint32> &numbers)
{
    QStringList names;
    for (const quint32 number : numbers)
        names << Strongs::name(number);
    return QLatin1String(kLinkPrefix) + names.join(QLatin1Char('+'));
}

QList<quint32> numbersOfLink(const QString &target)
{
    if (!target.startsWith(QLatin1String(kLinkPrefix)))
        return {};
    QList<quint32> numbers;
    const QStringView names = QStringView(target).mid(qstrlen(kLinkPrefix));
    // One name that Strongs::code maps to 0 empties the whole result, so a partly unreadable
    // target yields no numbers at all.
    for (const QStringView name : names.split(QLatin1Char('+'))) {
        const quint32 number = Strongs::code(name);
        if (number == 0)
            return {};
        numbers << number;
    }
    return numbers;
}

QString taggedTextHtml(const QString &text, qsizetype from, qsizetype to,
                       const QList<WordLink> &links, const QString &query, SearchOptions options,
                       bool showNumbers, bool onHighlight)
{
    // Clamping keeps from ≤ to inside the text. Trimming then drops outer white space, so no link
    // or emphasis starts or ends on a blank.
    from = qBound(qsizetype(0), from, text.size());
    to = qBound(from, to, text.size());
    while (from < to && text.at(from).isSpace())
        ++from;
    while (to > from && text.at(to - 1).isSpace())
        --to;

    // The hits and the words each cut the text; between two cuts nothing changes.
    std::set<qsizetype> cuts {from, to};
    QList<TextSpan> hits;
    if (!query.isEmpty()) {
        // hitSpans sees only the slice, so its spans are shifted by from back into positions in
        // the whole text.
        hits = hitSpans(text.mid(from, to - from), query, options);
        for (TextSpan &hit : hits) {
            hit.start += from;
            cuts.insert(hit.start);
            cuts.insert(hit.start + hit.length);
        }
    }
    QList<WordLink> inside;
    for (const WordLink &link : links) {
        // Only links lying wholly inside the range and carrying a number are drawn; a link cut by
        // the range edge is left as plain text.
        if (link.at >= from && link.at + link.length <= to && !link.numbers.isEmpty()) {
            inside << link;
            cuts.insert(link.at);
            cuts.insert(link.at + link.length);
        }
    }

    const QString wordColour =
        QString::fromLatin1(onHighlight ? THEME_ON_HIGHLIGHT : THEME_TEXT_BRIGHT);
    const QString numberColour = QString::fromLatin1(onHighlight ? THEME_ON_HIGHLIGHT : THEME_LINK);
    QString html;
    html.reserve((to - from) * 2 + inside.size() * 80);
    qsizetype hit = 0;
    qsizetype link = 0;
    // Each pair of neighbouring cuts is one piece whose hit and link state does not change.
    // Because every link edge is a cut, each anchor opens at its first piece and closes at its
    // last. Emphasis is wrapped per piece, so a hit that crosses a link edge becomes several <b>
    // elements and the tags stay nested. Example: "In the beginning" with a link at 7 of length 9
    // and the query "begin" gives cuts {0,7,12,16}: plain "In the ", then the anchor opens with
    // "begin" emphasised, then "ning" is added and the anchor closes.
    for (auto cut = cuts.cbegin(); cut != cuts.cend(); ++cut) {
        const qsizetype start = *cut;
        const auto next = std::next(cut);
        if (next == cuts.cend())
            break;
        const qsizetype end = *next;
        // Cuts only rise, so both indices move forward only, past spans that end at or before this
        // piece.
        while (hit < hits.size() && hits[hit].start + hits[hit].length <= start)
            ++hit;
        while (link < inside.size() && inside[link].at + inside[link].length <= start)
            ++link;
        const bool inHit = hit < hits.size() && hits[hit].start <= start;
        const bool inLink = link < inside.size() && inside[link].at <= start;
        if (inLink && inside[link].at == start) {
            QStringList names;
            for (const quint32 number : inside[link].numbers)
                names << Strongs::name(number);
            html += QString::fromUtf16(kWordLink).arg(names.join(QLatin1Char('+')), wordColour);
        }
        const QString piece = text.mid(start, end - start).toHtmlEscaped();
        if (inHit)
            html += QString::fromUtf16(kEmphasisStart) + piece + QString::fromUtf16(kEmphasisEnd);
        else
            html += piece;
        if (inLink && inside[link].at + inside[link].length == end) {
            // Names are joined with spaces inside one <sub>, which is the form withoutNumbers
            // removes.
            if (showNumbers) {
                QStringList names;
                for (const quint32 number : inside[link].numbers)
                    names << Strongs::name(number);
                html +=
                    QString::fromUtf16(kNumbers).arg(numberColour, names.join(QLatin1Char(' ')));
            }
            html += QLatin1String("</a>");
        }
    }
    return html;
}

// Example: "GodG2316 G3588 is" becomes "God is". The lookbehind needs a character that is neither
// a blank nor a digit right before the first number.
QString withoutNumbers(const QString &shownText)
{
    // The numbers follow their word without a blank; a word never ends in a number.
    static const QRegularExpression numbers(
        QStringLiteral("(?<=[^\\s\\d])[GH]\\d{1,5}(?: [GH]\\d{1,5})*"));
    QString text = shownText;
    return text.remove(numbers);
}

QList<Rendering> renderings(const BibleTranslation &translation, quint32 strong)
{
    return renderings(occurrences(translation, strong));
}

// Words are counted in lower case, so "God" and "god" share one count. The result is sorted by
// count, highest first, and words with equal counts go alphabetically.
QList<Rendering> renderings(const QList<Occurrence> &occurrences)
{
    QHash<QString, int> counts;
    for (const Occurrence &occurrence : occurrences) {
        for (const WordLink &mark : occurrence.marks)
            ++counts[occurrence.text.mid(mark.at, mark.length).toLower()];
    }
    QList<Rendering> result;
    result.reserve(counts.size());
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        result.append(Rendering {it.key(), it.value()});
    std::sort(result.begin(), result.end(), [](const Rendering &a, const Rendering &b) {
        return a.count != b.count ? a.count > b.count : a.word < b.word;
    });
    return result;
}

// Places of one verse are merged only when they follow each other in the list. The chapter is
// looked up again only when book or chapter changes, so grouped places cost one lookup per
// chapter. A place is skipped when its verse is missing or its span runs past the verse text. An
// empty list is returned for a translation without word tags, or for number 0.
QList<Occurrence> occurrences(const BibleTranslation &translation, quint32 strong)
{
    if (!translation.words || strong == 0)
        return {};
    QList<Occurrence> result;
    const Chapter *chapter = nullptr;
    int chapterBook = 0;
    int chapterNumber = 0;
    for (const WordTags::Place &place : translation.words->places(strong)) {
        if (!result.isEmpty()) {
            Occurrence &last = result.last();
            if (last.book == place.book && last.chapter == place.chapter
                && last.verse == place.verse) {
                // One word may stand for the number twice (G2316+G3588 on "God" counts once).
                const WordLink mark {place.at, place.length, {}};
                // Two numbers can share one tagged word; the same span is kept once, so it is also
                // counted once in renderings and places.
                if (!last.marks.contains(mark))
                    last.marks.append(mark);
                continue;
            }
        }
        if (!chapter || chapterBook != place.book || chapterNumber != place.chapter) {
            chapter = translation.findChapter(place.book, place.chapter);
            chapterBook = place.book;
            chapterNumber = place.chapter;
        }
        const Verse *verse = chapter ? findVerse(*chapter, place.verse) : nullptr;
        if (!verse || place.at + place.length > verse->text.size())
            continue;
        result.append(Occurrence {place.book,
                                  place.chapter,
                                  place.verse,
                                  verse->text,
                                  {WordLink {place.at, place.length, {}}}});
    }
    // Places within a verse may come in any order; studyPageHtml walks the marks left to right and
    // needs them sorted.
    for (Occurrence &occurrence : result) {
        std::sort(occurrence.marks.begin(), occurrence.marks.end(),
                  [](const WordLink &a, const WordLink &b) { return a.at < b.at; });
    }
    return result;
}

QStringList translationsWithNumbers(BibleManager &bibles)
{
    QStringList names;
    // Names keep the order of getTranslationNames; only translations loaded with word tags are
    // listed.
    for (const QString &name : bibles.getTranslationNames()) {
        const BibleTranslation *translation = bibles.getTranslation(name);
        if (translation && translation->words)
            names << name;
    }
    return names;
}

QList<TranslationCount> placesAcross(BibleManager &bibles, quint32 strong)
{
    QList<TranslationCount> counts;
    for (const QString &name : translationsWithNumbers(bibles))
        counts.append({name, bibles.getTranslation(name)->words->count(strong)});
    return counts;
}

// Whatever comes before the first "</p>" supplies the lemma, from the first <b>, and the
// transliteration, from the first <i>. Without a "</p>" both stay empty and the whole entry
// becomes the definition.
LexiconSummary summary(const QString &entryHtml)
{
    LexiconSummary result;
    // The first paragraph names the word; the second explains it.
    const qsizetype firstEnd = entryHtml.indexOf(QLatin1String("</p>"), 0, Qt::CaseInsensitive);
    const QString first = firstEnd < 0 ? QString() : entryHtml.left(firstEnd);
    result.lemma = firstElement(first, QStringLiteral("b"));
    result.transliteration = firstElement(first, QStringLiteral("i"));

    // The offset 4 is the length of "</p>".
    QString gloss = firstEnd < 0 ? entryHtml : entryHtml.mid(firstEnd + 4);
    // The derivation comes before the line break, the meaning after it.
    static const QRegularExpression lineBreak(QStringLiteral("<br\\s*/?>"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch lastBreak = [&] {
        QRegularExpressionMatch last;
        for (auto it = lineBreak.globalMatch(gloss); it.hasNext();)
            last = it.next();
        return last;
    }();
    if (lastBreak.hasMatch())
        gloss = gloss.mid(lastBreak.capturedEnd());
    gloss = plainText(gloss);
    // The renderings follow ":--" (Greek) or " - " (Hebrew).
    for (const QLatin1String mark : {QLatin1String(":--"), QLatin1String(" - ")}) {
        const qsizetype at = gloss.indexOf(mark);
        if (at >= 0)
            gloss.truncate(at);
    }
    while (!gloss.isEmpty() && QStringLiteral(" :;,").contains(gloss.back()))
        gloss.chop(1);
    // The search for a space runs backwards from index 160, so the cut falls on a word edge. When
    // no space is found, the text is cut hard at 160. An ellipsis marks either cut.
    if (gloss.size() > kDefinitionLimit) {
        qsizetype cut = gloss.lastIndexOf(QLatin1Char(' '), kDefinitionLimit);
        if (cut <= 0)
            cut = kDefinitionLimit;
        gloss = gloss.left(cut) + QChar(0x2026);
    }
    result.definition = gloss;
    return result;
}

QString entryTitle(quint32 strong)
{
    return Strongs::name(strong);
}

// A number whose summary is empty shows only its name. A null lexicon function is treated like an
// empty entry for every number.
QString hoverCardHtml(const QList<quint32> &numbers, const std::function<QString(quint32)> &lexicon)
{
    QStringList entries;
    for (const quint32 number : numbers) {
        const QString name = Strongs::name(number);
        const LexiconSummary entry = summary(lexicon ? lexicon(number) : QString());
        if (entry.isEmpty()) {
            entries << QString::fromUtf16(kCardNoEntry).arg(name);
            continue;
        }
        QString word = QString::fromUtf16(kLemma).arg(entry.lemma.toHtmlEscaped());
        if (!entry.transliteration.isEmpty())
            word += QString::fromUtf16(kTransliteration).arg(entry.transliteration.toHtmlEscaped());
        entries << QString::fromUtf16(kCardEntry).arg(name, word, entry.definition.toHtmlEscaped());
    }
    return QString::fromUtf16(kCard).arg(entries.join(QLatin1String("<br/><br/>")));
}

// Sections come in this order: heading, definition, renderings, counts per translation, count
// sentence, shown verses and the link for more.
QString studyPageHtml(quint32 strong, const LexiconSummary &lexicon, const QString &translation,
                      const QList<Rendering> &renderings, const QList<Occurrence> &occurrences,
                      const std::function<QString(int book)> &bookName, int fontSize,
                      int shownVerses, const QList<TranslationCount> &elsewhere)
{
    QString word = lexicon.lemma.toHtmlEscaped();
    if (!lexicon.transliteration.isEmpty())
        word += QStringLiteral(" <i>%1</i>").arg(lexicon.transliteration.toHtmlEscaped());
    QString html = QString::fromUtf16(kStudyHead).arg(fontSize);
    html += QString::fromUtf16(kStudyHeading).arg(Strongs::name(strong), word);
    if (!lexicon.definition.isEmpty())
        html += QString::fromUtf16(kStudyDefinition).arg(lexicon.definition.toHtmlEscaped());

    QStringList words;
    for (const Rendering &rendering : renderings)
        words << QString::fromUtf16(kRendering)
                     .arg(rendering.word.toHtmlEscaped(), QString::number(rendering.count));
    if (!words.isEmpty())
        html += QString::fromUtf16(kStudyRenderings)
                    .arg(translation.toHtmlEscaped(), words.join(QLatin1String(", ")));

    // The per-translation line appears only when there is more than one translation to compare.
    if (elsewhere.size() > 1) {
        QStringList counts;
        for (const TranslationCount &count : elsewhere)
            counts
                << QStringLiteral("%1 %2").arg(count.translation.toHtmlEscaped()).arg(count.places);
        html += QString::fromUtf16(kStudyElsewhere).arg(counts.join(QStringLiteral(" \u00b7 ")));
    }

    int places = 0;
    for (const Occurrence &occurrence : occurrences)
        places += int(occurrence.marks.size());
    // Places count marks, not verses. Example: 5 marks across 3 occurrences give "5 places in 3
    // verses of the" followed by the translation name.
    const QString count = occurrences.isEmpty()
        ? QStringLiteral("The %1 has no verse with %2.")
              .arg(translation.toHtmlEscaped(), Strongs::name(strong))
        : QStringLiteral("%1 in %2 %3 of the %4:")
              .arg(places == 1 ? QStringLiteral("1 place")
                               : QStringLiteral("%1 places").arg(places))
              .arg(occurrences.size())
              .arg(occurrences.size() == 1 ? QStringLiteral("verse") : QStringLiteral("verses"))
              .arg(translation.toHtmlEscaped());
    html += QString::fromUtf16(kStudyCount).arg(count);

    // Each book name is computed and escaped once per page. Without a bookName function the book
    // number stands in its place.
    QHash<int, QString> names;
    // shownVerses is clamped, so a negative or too large value shows none or all of the
    // occurrences.
    const qsizetype shown = qBound(qsizetype(0), qsizetype(shownVerses), occurrences.size());
    for (qsizetype i = 0; i < shown; ++i) {
        const Occurrence &occurrence = occurrences.at(i);
        auto name = names.constFind(occurrence.book);
        if (name == names.cend())
            name = names.insert(
                occurrence.book,
                (bookName ? bookName(occurrence.book) : QString::number(occurrence.book))
                    .toHtmlEscaped());
        QString text;
        qsizetype done = 0;
        for (const WordLink &mark : occurrence.marks) {
            // A mark that starts before the previous one ends is skipped, so no verse text is
            // written twice.
            if (mark.at < done)
                continue;
            text += occurrence.text.mid(done, mark.at - done).toHtmlEscaped();
            text += QString::fromUtf16(kEmphasisStart)
                + occurrence.text.mid(mark.at, mark.length).toHtmlEscaped()
                + QString::fromUtf16(kEmphasisEnd);
            done = mark.at + mark.length;
        }
        text += occurrence.text.mid(done).toHtmlEscaped();
        html += QString::fromUtf16(kStudyVerse)
                    .arg(QString::number(occurrence.book), QString::number(occurrence.chapter),
                         QString::number(occurrence.verse), *name, text);
    }
    // The link offers the next step: kVersesPerPage verses, or fewer when fewer are left. Example:
    // with 3 occurrences left and a larger page size, it says "Show 3 more".
    if (shown < occurrences.size())
        html += QString::fromUtf16(kStudyMore)
                    .arg(shown)
                    .arg(occurrences.size())
                    .arg(qMin(qsizetype(kVersesPerPage), occurrences.size() - shown));
    return html + QString::fromUtf16(kStudyEnd);
}

// Uses the same head and end as the study page, so the font size and colours match; the sentence
// is escaped and set as one paragraph.
QString noStudyHtml(const QString &sentence, int fontSize)
{
    return QString::fromUtf16(kStudyHead).arg(fontSize)
        + QStringLiteral("<p style='color: " THEME_TEXT ";'>%1</p>").arg(sentence.toHtmlEscaped())
        + QString::fromUtf16(kStudyEnd);
}

} // namespace WordStudy
