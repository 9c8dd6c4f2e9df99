/*
 * Converts commentary markup to simple HTML and groups a module's verse comments into ranges.
 * toHtml scans the raw text once and reads tags through Markup. It drops notes, collects titles
 * and references apart, and feeds text, references, emphasis and boundaries to HtmlBuilder, which
 * keeps the open paragraph with its emphasis stack and appends finished <p> and <h4> blocks.
 * referenceText writes references out with the caller's Resolver. addVerse builds the Comment list
 * in verse order, merging verses that share one text. widenByHeadings reads each comment's html,
 * so the caller fills that in before calling it.
 */
#include "commentarytext.h"

#include "markup.h"
#include "versetext.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

using Markup::Tag;

// Both the opening and the closing form of these tags end the current paragraph in toHtml.
bool isParagraphBoundary(const QString &tag)
{
    static const QStringList boundaries = {
        QStringLiteral("div"),  QStringLiteral("p"),    QStringLiteral("list"),
        QStringLiteral("item"), QStringLiteral("row"),  QStringLiteral("table"),
        QStringLiteral("lg"),   QStringLiteral("head"), QStringLiteral("entryfree")};
    return boundaries.contains(tag);
}

bool isReference(const QString &tag)
{
    return tag == QLatin1String("reference") || tag == QLatin1String("ref")
        || tag == QLatin1String("scripref");
}

// b or i for an emphasis tag (OSIS hi type=, TEI rend=, HTML b/i/em/strong), else empty.
QString emphasisOf(const Tag &tag)
{
    if (tag.name == QLatin1String("b") || tag.name == QLatin1String("strong"))
        return QStringLiteral("b");
    if (tag.name == QLatin1String("i") || tag.name == QLatin1String("em"))
        return QStringLiteral("i");
    if (tag.name != QLatin1String("hi"))
        return QString();
    QString type = Markup::attribute(tag.body, QLatin1String("type"));
    if (type.isEmpty())
        type = Markup::attribute(tag.body, QLatin1String("rend"));
    if (type == QLatin1String("bold"))
        return QStringLiteral("b");
    if (type == QLatin1String("italic") || type == QLatin1String("emphasis"))
        return QStringLiteral("i");
    return QString();
}

// Builds the paragraphs; emphasis open across a paragraph boundary is closed and reopened.
class HtmlBuilder
{
public:
    void text(const QString &plain)
    {
        if (plain.isEmpty())
            return;
        // Whitespace before a paragraph's first content is dropped.
        if (m_para.isEmpty() && plain.trimmed().isEmpty())
            return;
        openPending();
        // After a reference, a following word gets a space; text starting with punctuation stays
        // glued to it.
        if (m_spaceBeforeWord && plain.at(0).isLetterOrNumber())
            m_para += QLatin1Char(' ');
        m_spaceBeforeWord = false;
        m_para += plain.toHtmlEscaped();
        m_lastChar = plain.back();
    }
    // A reference: kept apart from words glued to it in the module ("God<ref>..</ref>and"),
    // not from punctuation.
    void reference(const QString &written)
    {
        openPending();
        // Example: after "God", the reference "John 3:5" comes out as "God John 3:5"; after "(" no
        // space is added.
        if (m_lastChar.isLetterOrNumber() || m_lastChar == QLatin1Char(',')
            || m_lastChar == QLatin1Char(';') || m_lastChar == QLatin1Char(':'))
            m_para += QLatin1Char(' ');
        m_para += written.toHtmlEscaped();
        // An empty reference leaves m_lastChar unchanged, so spacing still follows the last real
        // character.
        m_lastChar = written.isEmpty() ? m_lastChar : written.back();
        m_spaceBeforeWord = true;
    }
    void lineBreak()
    {
        // No break at a paragraph's start; the " " start marker trims to empty.
        if (!m_para.trimmed().isEmpty())
            m_para += QStringLiteral("<br/>");
    }
    void openEmphasis(const QString &tag)
    {
        // Every open pushes an entry, including an empty one, so each close pops its own opener.
        // Before the paragraph starts, openPending writes the tag instead.
        m_stack.append(tag);
        if (!m_para.isEmpty() && !tag.isEmpty())
            m_para += QLatin1Char('<') + tag + QLatin1Char('>');
    }
    // Closes the innermost emphasis (an empty string for a hi that emphasised nothing).
    void closeEmphasis()
    {
        if (m_stack.isEmpty())
            return;
        const QString tag = m_stack.takeLast();
        if (tag.isEmpty())
            return;
        // Example: "<i>" closed right away leaves "<i>" at the end, which is chopped (tag size
        // plus two brackets).
        if (m_para.endsWith(QLatin1Char('<') + tag + QLatin1Char('>'))) {
            m_para.chop(tag.size() + 2); // nothing was emphasised
        } else if (!m_para.isEmpty()) {
            // "<b>bold </b>" reads better as "<b>bold</b> ".
            const bool space = m_para.endsWith(QLatin1Char(' '));
            if (space)
                m_para.chop(1);
            m_para += QStringLiteral("</") + tag + QLatin1Char('>');
            if (space)
                m_para += QLatin1Char(' ');
        }
    }
    void heading(const QString &plain)
    {
        // The heading goes between paragraphs. The stack survives, so emphasis that is still open
        // reopens in the next paragraph.
        endParagraph();
        const QString tidy = VerseText::tidySpacing(plain);
        if (!tidy.isEmpty())
            m_out += QStringLiteral("<h4>") + tidy.toHtmlEscaped() + QStringLiteral("</h4>");
    }
    void endParagraph()
    {
        while (m_para.endsWith(QLatin1Char(' ')))
            m_para.chop(1);
        // Closes innermost first, and only within this paragraph; the stack is kept for the next
        // one.
        for (int i = m_stack.size() - 1; i >= 0 && !m_para.isEmpty(); --i) {
            if (!m_stack.at(i).isEmpty())
                m_para += QStringLiteral("</") + m_stack.at(i) + QLatin1Char('>');
        }
        QString tidy = VerseText::tidySpacing(m_para);
        // Trailing breaks are removed one at a time, tidying again after each.
        while (tidy.endsWith(QLatin1String("<br/>")))
            tidy = VerseText::tidySpacing(tidy.chopped(5));
        // A paragraph of only tags and spaces, such as " " or "<b></b>", is not emitted.
        static const QRegularExpression empty(QStringLiteral("^(<[a-z/]+>| )*$"));
        if (!empty.match(tidy).hasMatch())
            m_out += QStringLiteral("<p>") + tidy + QStringLiteral("</p>");
        m_para.clear();
        m_lastChar = QChar();
    }
    QString result()
    {
        endParagraph();
        return m_out;
    }

private:
    void openPending()
    {
        if (!m_para.isEmpty())
            return;
        // Outermost first, so the reopened tags nest as on the stack.
        for (const QString &tag : std::as_const(m_stack)) {
            if (!tag.isEmpty())
                m_para += QLatin1Char('<') + tag + QLatin1Char('>');
        }
        if (m_para.isEmpty())
            m_para = QStringLiteral(" "); // marks the paragraph as started
    }

    // Finished <p> and <h4> blocks.
    QString m_out;
    // The open paragraph's HTML; empty until openPending starts it.
    QString m_para;
    // Open emphasis tags, outermost first, with "" for a hi that emphasises nothing.
    QStringList m_stack;
    bool m_spaceBeforeWord = false;
    QChar m_lastChar; // of the text, not of its escaped form
};

} // namespace

namespace CommentaryText {

QString referenceText(const QString &osisRef, const QString &shown, const Resolver &resolve)
{
    const QString shownTidy = VerseText::tidySpacing(shown);
    static const QRegularExpression digit(QStringLiteral("\\d"));
    if (!shownTidy.contains(digit))
        return shownTidy; // "Read first chapter of Genesis": words, not a reference

    const QString written = VerseText::osisRefText(osisRef);
    if (!written.isEmpty())
        return written;

    // The module's own form: strip a "Module:" prefix and let the resolver read it.
    QString ref = osisRef.trimmed();
    // Example: in "Scofield:Mt 6:33" the colon follows a letter, so "Mt 6:33" is resolved; in
    // "3:16" the colon follows a digit and stays.
    const int colon = ref.indexOf(QLatin1Char(':'));
    if (colon > 0 && !ref.at(colon - 1).isDigit())
        ref = ref.mid(colon + 1).trimmed();
    // Without a resolver or a remaining reference, the default Point with book 0 is used.
    const Point point = resolve && !ref.isEmpty() ? resolve(ref) : Point();
    const QString book = VerseText::bookName(point.book);
    if (book.isEmpty())
        return shownTidy;

    // The shown chapter and verses ("3:3,5,6", "24:37-39") after the resolved book's name.
    static const QRegularExpression verses(
        QStringLiteral("(\\d+:\\d+(?:\\s*[-,\u2013]\\s*\\d+(?::\\d+)?)*)\\s*\\W*$"));
    // Example: shown " 1:12,13" with a resolved John gives "John 1:12,13"; for "24:37-39." the
    // trailing dot falls outside the capture.
    const QRegularExpressionMatch m = verses.match(shownTidy);
    if (m.hasMatch())
        return book + QLatin1Char(' ') + m.captured(1).remove(QLatin1Char(' '));
    // When the shown text has no chapter:verse, e.g. "51", the resolved point supplies them.
    if (point.chapter <= 0)
        return shownTidy;
    QString text = book + QLatin1Char(' ') + QString::number(point.chapter);
    if (point.verse > 0)
        text += QLatin1Char(':') + QString::number(point.verse);
    return text;
}

Entry toHtml(const QString &raw, const Resolver &resolve)
{
    Entry entry;
    HtmlBuilder out;
    int titleDepth = 0;
    QString title;
    int dropDepth = 0;
    bool inRef = false;
    QString refOsis;
    QString refShown;
    QString text; // plain text waiting for the builder
    auto flush = [&]() {
        out.text(text);
        text.clear();
    };

    int i = 0;
    while (i < raw.size()) {
        const QChar c = raw.at(i);
        if (c == QLatin1Char('<')) {
            Tag tag;
            const int next = Markup::readTag(raw, i, tag);
            if (next < 0)
                break; // a cut-off tag: nothing after it can be trusted as text
            i = next;
            if (tag.name == QLatin1String("note") && !tag.selfClosing) {
                // Footnotes would break the reading; their text is not part of the comment.
                dropDepth = qMax(0, dropDepth + (tag.closing ? -1 : 1));
                continue;
            }
            if (dropDepth > 0)
                continue;
            if (tag.name == QLatin1String("title") && !tag.selfClosing) {
                if (!tag.closing) {
                    // Only the outermost title flushes pending text, so text before the title
                    // stays ahead of the heading.
                    if (titleDepth++ == 0) {
                        flush();
                        title.clear();
                    }
                } else if (titleDepth > 0 && --titleDepth == 0) {
                    const QString heading = VerseText::tidySpacing(title);
                    // Each title becomes an <h4>; only the first becomes entry.heading.
                    if (entry.heading.isEmpty())
                        entry.heading = heading;
                    out.heading(heading);
                }
                continue;
            }
            if (isReference(tag.name)) {
                // A nested reference opening is ignored; only the outermost pair is handled.
                if (!tag.closing && !tag.selfClosing && !inRef) {
                    inRef = true;
                    refShown.clear();
                    refOsis = Markup::attribute(tag.body, QLatin1String("osisRef"));
                    if (refOsis.isEmpty())
                        refOsis = Markup::attribute(tag.body, QLatin1String("passage"));
                } else if (tag.closing && inRef) {
                    inRef = false;
                    const QString written = referenceText(refOsis, refShown, resolve);
                    // A reference inside a title becomes part of the title's text.
                    if (titleDepth > 0) {
                        title += written;
                    } else {
                        flush();
                        out.reference(written);
                    }
                }
                continue;
            }
            // Other tags inside a reference or title add nothing; their text still goes to
            // refShown or title.
            if (inRef || titleDepth > 0)
                continue;
            const QString emphasis = emphasisOf(tag);
            // A hi of unknown type pushes an empty entry so that its closing tag pairs up.
            if (tag.name == QLatin1String("hi") || !emphasis.isEmpty()) {
                if (tag.selfClosing)
                    continue;
                flush();
                if (tag.closing)
                    out.closeEmphasis();
                else
                    out.openEmphasis(emphasis);
                continue;
            }
            if (tag.name == QLatin1String("lb") || tag.name == QLatin1String("br")) {
                flush();
                out.lineBreak();
            } else if (tag.name == QLatin1String("l")) {
                // A poem line ends with a break, not a new paragraph.
                if (tag.closing || !Markup::attribute(tag.body, QLatin1String("eID")).isEmpty()) {
                    flush();
                    out.lineBreak();
                }
            } else if (isParagraphBoundary(tag.name)) {
                // Milestone divs do not split paragraphs.
                if (tag.name == QLatin1String("div")
                    && Markup::attribute(tag.body, QLatin1String("type"))
                        == QLatin1String("x-milestone"))
                    continue;
                flush();
                out.endParagraph();
            } else if (tag.name == QLatin1String("cell") && tag.closing) {
                // Keeps the cells of a row apart within the row's paragraph.
                text += QLatin1Char(' ');
            }
            continue;
        }
        // Text goes to an open reference first, then to an open title, else to the pending body
        // text.
        QString &target = inRef ? refShown : (titleDepth > 0 ? title : text);
        if (dropDepth > 0) {
            // Inside notes, characters are skipped one by one, entities and markers included.
            ++i;
        } else if (c == QLatin1Char('&')) {
            i = Markup::readEntity(raw, i, target);
        } else if (c == QLatin1Char('\\')) {
            i = Markup::skipUsfmMarker(raw, i);
        } else {
            target +=
                (c.isSpace() || c.category() == QChar::Other_Control) ? QChar(QLatin1Char(' ')) : c;
            ++i;
        }
    }
    // An unclosed reference keeps its shown text as plain text.
    if (inRef)
        text += refShown;
    flush();
    entry.html = out.result();
    return entry;
}

int headingLastVerse(const QString &html, int verse)
{
    // Paragraphs that open with the verses they explain, in bold ("<b>Verse 1.</b> The");
    // a sentence that merely begins with "Verse 14 has" is not a heading.
    static const QRegularExpression heading(QStringLiteral(
        "(?:^|<p>|<br/>)<b>Verses?\\s+(\\d+)(?:\\s*[-\u2013]\\s*(\\d+))?\\.?\\s*</b>"));
    // Starting at verse means no heading can lower the result.
    int last = verse;
    QRegularExpressionMatchIterator it = heading.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const int first = m.captured(1).toInt();
        // A single "Verse 4" counts as ending at 4.
        const int end = m.captured(2).isEmpty() ? first : m.captured(2).toInt();
        // Verses before the entry's own, backwards ranges and absurd numbers are misreadings.
        if (first < verse || end < first || end - verse >= 200)
            continue;
        last = qMax(last, end);
    }
    return last;
}

bool addVerse(QList<Comment> &comments, int book, int chapter, int verse, int chapterEnd,
              const QString &raw)
{
    if (!comments.isEmpty()) {
        Comment &last = comments.last();
        // Example: the last comment is John 3:16 with text X. Adding 3:17 with X extends it to
        // 16..17 and returns false. A gap, or other text, starts a new comment.
        if (last.book == book && last.chapter == chapter && last.last + 1 == verse
            && last.raw == raw) {
            last.last = verse;
            return false;
        }
    }
    Comment comment;
    comment.book = book;
    comment.chapter = chapter;
    comment.verse = verse;
    comment.last = verse;
    comment.chapterEnd = chapterEnd;
    comment.raw = raw;
    comments.append(comment);
    return true;
}

int widenByHeadings(QList<Comment> &comments)
{
    int ranges = 0;
    for (int i = 0; i < comments.size(); ++i) {
        Comment &comment = comments[i];
        if (comment.verse > 0) { // introductions cover no verses
            // Capped at the chapter's last verse. With chapterEnd 0 the cap is the verse itself,
            // so nothing widens.
            int last = qMin(headingLastVerse(comment.html, comment.verse),
                            qMax(comment.chapterEnd, comment.verse));
            if (i + 1 < comments.size() && comments.at(i + 1).book == comment.book
                && comments.at(i + 1).chapter == comment.chapter)
                last = qMin(last, comments.at(i + 1).verse - 1);
            // qMax keeps ranges already merged by addVerse from shrinking.
            comment.last = qMax(comment.last, last);
        }
        // Counts each comment whose range passes its first verse, whether it was widened here or
        // merged earlier.
        ranges += comment.last > comment.verse;
    }
    return ranges;
}

} // namespace CommentaryText
