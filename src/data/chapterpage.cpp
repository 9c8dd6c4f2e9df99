#include "data/chapterpage.h"

#include "data/preferences.h"
#include "style/palette.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

const char16_t kHead[] =
    u"<html><head><style>body { background-color: " THEME_BASE "; color: " THEME_TEXT_BRIGHT
    "; font-family: "
    u"%2; font-size: %1px; }a { color: " THEME_LINK "; text-decoration: none; }.v-num { "
    u"color: " THEME_MUTED "; font-size: 0.8em; margin-right: 5px; }</style></head><body><p "
    u"style='line-height: 1.6; color: " THEME_TEXT_BRIGHT ";'>";
const char16_t kNotesLink[] =
    u"<div style='float: right; margin-top: 10px;'><a href='notes' style='color: " THEME_LINK "; "
    u"text-decoration: none; font-size: 14px;'><img src=':/sermon.png' width='16' height='16'> See "
    u"chapter notes</a></div>";
// Only on pages of a translation that carries the numbers.
const char16_t kNumbersSwitch[] =
    u"<div style='float: right; margin-top: 10px;'><a href='numbers' "
    u"style='color: " THEME_LINK "; text-decoration: none; font-size: 14px;'>%1</a></div>";
// The pen-and-paper icon: the emoji once used here is missing from many fonts.
const char16_t kNoteMarker[] =
    u" <a href='note:%1'><img src=':/sermon.png' width='%2' height='%2'></a>";
const char16_t kNoteTooltip[] =
    u"<div style='background: " THEME_PANEL "; color: " THEME_TEXT
    "; border: 1px solid " THEME_PREVIEW_EDGE "; padding: "
    u"10px; max-width: 400px;'><b style='color: " THEME_LINK ";'>%1</b><br/><br/>%2</div>";
const char16_t kHeading[] = u"<h1 style='margin: 0; padding-bottom: 10px;'>%1 %2</h1>";
const char16_t kSermonsLine[] =
    u"<p style='margin: 0; padding-bottom: 10px; color: " THEME_MUTED "; font-size: 0.85em;'>"
    u"Sermons on this chapter: %1</p>";
const char16_t kSermonLink[] =
    u"<a href='sermon:%1' style='color: " THEME_LINK "; text-decoration: none;'>%2</a>";
// "14 Dec 2026" in every language, as the pastor's own notes write it.
const char16_t kSermonDateFormat[] = u"d MMM yyyy";
const char16_t kEmphasisStart[] =
    u"<b style='background-color: " THEME_HIGHLIGHT "; color: " THEME_ON_HIGHLIGHT ";'>";
const char16_t kEmphasisEnd[] = u"</b>";
// A psalm's title, in italics above the psalm as printed Bibles have it, and a speaker's
// name in the Song of Solomon on a line of its own right before the words spoken. Each links
// to the verse it belongs to, so that selecting, quoting or scrolling to the verse takes it
// along and the verse before it ends where it starts.
const char16_t kTitleBlock[] =
    u"<p style='font-style: italic;'><a href='v%1' style='color: " THEME_TEXT "; text-decoration: "
    u"none;'>%2</a></p>";
const char16_t kSpeakerLine[] =
    u"<a href='v%1' style='color: " THEME_TEXT "; text-decoration: none; font-variant: small-caps; "
    u"font-style: italic;'>%2</a><br/>";
// The same inside a verse, where a new speaker begins half-way.
const char16_t kTitleInline[] =
    u"<br/><span style='font-style: italic; color: " THEME_TEXT ";'>%1</span><br/>";
const char16_t kSpeakerInline[] =
    u"<br/><span style='font-variant: small-caps; font-style: italic; color: " THEME_TEXT
    ";'>%1</span>"
    u"<br/>";
const char16_t kHighlight[] =
    u"<span style='background-color: %1; color: " THEME_ON_HIGHLIGHT ";'>%2</span>";
const char16_t kVerse[] = u"<span style='color: " THEME_TEXT_BRIGHT
                          ";'><a href='v%1' style='color: " THEME_MUTED "; text-decoration: none; "
                          u"font-size: 0.8em;'>%1 </a>%2</span> ";
const char16_t kNavStart[] =
    u"<div style='margin-top: 50px; border-top: 1px solid " THEME_DIVIDER "; padding-top: 30px;'>"
    u"<table width='100%'><tr><td width='50%' align='center'>";
const char16_t kPrevLink[] =
    u"<a href='prev' style='color: " THEME_LINK
    "; text-decoration: none; padding: 12px 30px; border: "
    u"2px solid " THEME_LINK
    "; border-radius: 5px; font-weight: bold;'>&larr; Previous Chapter</a>";
const char16_t kNavMiddle[] = u"</td><td width='50%' align='center'>";
const char16_t kNextLink[] =
    u"<a href='next' style='color: " THEME_LINK
    "; text-decoration: none; padding: 12px 30px; border: "
    u"2px solid " THEME_LINK "; border-radius: 5px; font-weight: bold;'>Next Chapter &rarr;</a>";
const char16_t kNavEnd[] = u"</td></tr></table></div></body></html>";
const char16_t kQuotation[] =
    u"<blockquote>%1</blockquote>\n<p align='right'>\u2014 %2 %3, %4</p><br>";
const char16_t kNamedQuotation[] = u"<blockquote>%1</blockquote>\n<p align='right'>(%2)</p><br>";
const char16_t kMissingTranslation[] = u"The translation \u201c%1\u201d is not installed.";
const char16_t kNoTranslation[] =
    u"No Bible translation is installed. Put a translation file in the \u201cbibles\u201d "
    u"folder and start Verantis again.";
const char16_t kNoticeEnd[] = u"</p></body></html>";

QString head(int fontSize, const QString &fontFamily = QString())
{
    return QString::fromUtf16(kHead).arg(fontSize).arg(ChapterPage::cssFontFamily(fontFamily));
}

} // namespace

namespace ChapterPage {

QString highlightColour(const QString &stored)
{
    // The colour goes into a style attribute; anything but #rrggbb could close the attribute
    // and bring its own markup.
    if (stored.size() != 7 || stored.at(0) != QLatin1Char('#'))
        return QString();
    for (qsizetype i = 1; i < stored.size(); ++i) {
        const char16_t c = stored.at(i).unicode();
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return QString();
    }
    return stored;
}

QString emphasise(const QString &text, const QString &query, SearchOptions options)
{
    const QList<TextSpan> hits = hitSpans(text, query, options);
    // The text is escaped piece by piece, so a hit never lands inside an entity.
    QString html;
    qsizetype done = 0;
    for (const TextSpan &hit : hits) {
        html += text.mid(done, hit.start - done).toHtmlEscaped();
        html += QString::fromUtf16(kEmphasisStart) + text.mid(hit.start, hit.length).toHtmlEscaped()
            + QString::fromUtf16(kEmphasisEnd);
        done = hit.start + hit.length;
    }
    html += text.mid(done).toHtmlEscaped();
    return html;
}

QString verseTextHtml(const Verse &verse, const QString &query, SearchOptions options,
                      const QList<WordStudy::WordLink> &links, bool showNumbers, bool onHighlight)
{
    // Headings inside the verse (a new speaker half-way) go where their offset puts them;
    // those at 0 stand above the verse instead.
    const auto piece = [&](qsizetype from, qsizetype to, bool trim) {
        if (links.isEmpty()) {
            const QString part = verse.text.mid(from, to - from);
            return emphasise(trim ? part.trimmed() : part, query, options);
        }
        return WordStudy::taggedTextHtml(verse.text, from, to, links, query, options, showNumbers,
                                         onHighlight);
    };
    QString html;
    qsizetype done = 0;
    for (const Heading &heading : verse.headings) {
        if (heading.at <= 0)
            continue;
        const qsizetype at = qBound(done, qsizetype(heading.at), verse.text.size());
        html += piece(done, at, true);
        html += QString::fromUtf16(heading.kind == Heading::Kind::Speaker ? kSpeakerInline
                                                                          : kTitleInline)
                    .arg(emphasise(heading.text, query, options));
        done = at;
    }
    html += piece(done, verse.text.size(), done != 0);
    return html;
}

QString buildChapterHtml(const QString &bookName, int chapter, const QList<Verse> &verses,
                         int chapterCount, int fontSize, const QString &query,
                         const QString &chapterNote, const HighlightLookup &highlightOf,
                         const NoteLookup &noteOf, const QString &fontFamily,
                         SearchOptions searchOptions, const QList<ChapterSermon> &sermons,
                         const ChapterWords &words)
{
    QString html = head(fontSize, fontFamily);
    if (!chapterNote.trimmed().isEmpty())
        html += QString::fromUtf16(kNotesLink);
    if (words.tags)
        html += QString::fromUtf16(kNumbersSwitch)
                    .arg(words.showNumbers ? QStringLiteral("Hide Strong's numbers")
                                           : QStringLiteral("Show Strong's numbers"));
    html += QString::fromUtf16(kHeading).arg(bookName.toHtmlEscaped(), QString::number(chapter));
    html += sermonsHeaderHtml(sermons);
    const QLatin1String open("<p>");
    html += open;
    // Whether the paragraph just opened holds nothing yet: a heading then takes its place
    // instead of leaving an empty line.
    bool emptyParagraph = true;
    // The verse's place in the chapter's list, as the word tags count verses.
    int position = 0;

    for (const Verse &verse : verses) {
        // By number, not position, so a chapter with gaps still breaks at 6, 11, 16...
        if (verse.number > 1 && (verse.number - 1) % 5 == 0) {
            html += QLatin1String("</p><p>");
            emptyParagraph = true;
        }
        for (const Heading &heading : verse.headings) {
            if (heading.at > 0)
                continue;
            const QString number = QString::number(verse.number);
            const QString text = emphasise(heading.text, query, searchOptions);
            if (heading.kind == Heading::Kind::Speaker) {
                if (!emptyParagraph)
                    html += QLatin1String("<br/>");
                html += QString::fromUtf16(kSpeakerLine).arg(number, text);
                emptyParagraph = false;
                continue;
            }
            if (emptyParagraph)
                html.chop(open.size());
            else
                html += QLatin1String("</p>");
            html += QString::fromUtf16(kTitleBlock).arg(number, text);
            html += open;
            emptyParagraph = true;
        }
        const QString colour = highlightColour(highlightOf ? highlightOf(verse.number) : QString());
        const QList<WordStudy::WordLink> links = words.tags
            ? WordStudy::wordLinks(words.tags->inVerse(words.book, words.chapter, position),
                                   int(verse.text.size()))
            : QList<WordStudy::WordLink>();
        ++position;
        QString text =
            verseTextHtml(verse, query, searchOptions, links, words.showNumbers, !colour.isEmpty());
        if (!colour.isEmpty())
            text = QString::fromUtf16(kHighlight).arg(colour, text);
        if (noteOf && !noteOf(verse.number).trimmed().isEmpty()) {
            // The marker scales with the text; the note itself is the marker's tooltip.
            text += QString::fromUtf16(kNoteMarker)
                        .arg(QString::number(verse.number), QString::number(fontSize));
        }
        html += QString::fromUtf16(kVerse).arg(QString::number(verse.number), text);
        emptyParagraph = false;
    }
    html += QLatin1String("</p>");

    html += QString::fromUtf16(kNavStart);
    if (chapter > 1)
        html += QString::fromUtf16(kPrevLink);
    html += QString::fromUtf16(kNavMiddle);
    if (chapter < chapterCount)
        html += QString::fromUtf16(kNextLink);
    html += QString::fromUtf16(kNavEnd);
    return html;
}

QString sermonsHeaderHtml(const QList<ChapterSermon> &sermons)
{
    if (sermons.isEmpty())
        return QString();
    QStringList named;
    for (qsizetype i = 0; i < sermons.size(); ++i) {
        const ChapterSermon &sermon = sermons.at(i);
        QString entry =
            QString::fromUtf16(kSermonLink).arg(QString::number(i), sermon.title.toHtmlEscaped());
        if (sermon.date.isValid())
            entry += QStringLiteral(" (%1)").arg(
                QLocale::c().toString(sermon.date, QString::fromUtf16(kSermonDateFormat)));
        named << entry;
    }
    return QString::fromUtf16(kSermonsLine).arg(named.join(QStringLiteral(", ")));
}

QString cssFontFamily(const QString &family)
{
    QString name;
    for (const QChar c : family) {
        // A quote, semicolon or brace would end the declaration and start another.
        if (c.isLetterOrNumber() || c == QLatin1Char(' ') || c == QLatin1Char('-')
            || c == QLatin1Char('_') || c == QLatin1Char('.'))
            name += c;
    }
    name = name.simplified();
    if (name.isEmpty())
        return QStringLiteral("sans-serif");
    return QStringLiteral("'%1', sans-serif").arg(name);
}

QString noteTooltipHtml(const QString &reference, const QString &note)
{
    QString text = note.toHtmlEscaped();
    text.replace(QLatin1Char('\n'), QLatin1String("<br/>"));
    return QString::fromUtf16(kNoteTooltip).arg(reference.toHtmlEscaped(), text);
}

QString quotation(const QString &selection, const QTextCursor &selected, const QString &bookName,
                  int chapter, const QString &translation, bool nameTranslation)
{
    // The verse the selection starts in, and the last one whose number it runs over.
    static const QRegularExpression verseLink(QStringLiteral("^v(\\d+)$"));
    const int start = selected.selectionStart();
    const int end = selected.selectionEnd();
    int first = 0;
    int last = 0;
    const QTextDocument *page = selected.document();
    for (QTextBlock block = page ? page->begin() : QTextBlock(); block.isValid();
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QRegularExpressionMatch match =
                verseLink.match(fragment.charFormat().anchorHref());
            if (!match.hasMatch() || fragment.position() >= end)
                continue;
            const int verse = match.captured(1).toInt();
            if (fragment.position() <= start || first == 0)
                first = verse;
            if (fragment.position() > start)
                last = verse;
        }
    }
    QString place = QString::number(chapter);
    if (first > 0) {
        place += QLatin1Char(':') + QString::number(first);
        if (last > first)
            place += QLatin1Char('-') + QString::number(last);
    }
    // The selection is plain text from the page; a paragraph break stays a line break.
    QString text = selection.toHtmlEscaped();
    text.replace(QChar::ParagraphSeparator, QLatin1String("<br>"));
    if (!nameTranslation)
        return QString::fromUtf16(kQuotation)
            .arg(text, bookName.toHtmlEscaped(), place, translation.toHtmlEscaped());
    // Named, a copy cites as a bracketed quotation does.
    const QString citation = Preferences::quotationCitation(
        bookName + QLatin1Char(' ') + place, Preferences::translationShortName(translation));
    return QString::fromUtf16(kNamedQuotation).arg(text, citation.toHtmlEscaped());
}

QString unavailableHtml(const QString &requested, bool storeIsEmpty, int fontSize)
{
    QString sentence;
    if (requested.isEmpty() && storeIsEmpty)
        sentence = QString::fromUtf16(kNoTranslation);
    else if (!requested.isEmpty())
        sentence = QString::fromUtf16(kMissingTranslation).arg(requested.toHtmlEscaped());
    else
        return QString();
    return head(fontSize) + sentence + QString::fromUtf16(kNoticeEnd);
}

} // namespace ChapterPage
