/*
 * Chooses shelf passages to send with a question, and turns the answer's bracketed numbers back
 * into links to them. find removes the Bible references from the question and collects index hits
 * for the named verses. It then collects hits for the remaining words in the relevant chapters,
 * then anywhere, and hands the combined list to choose, which drops repeats by title and trims to
 * the size limits. withSources writes the chosen passages, numbered from 1, before the message.
 * sentListHtml and linkCitations both map number n to link(firstId + n - 1), so they need the same
 * firstId to point at the same sources.
 */
#include "ai/shelfsources.h"

#include "data/references.h"
#include "style/palette.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace ShelfSources {

namespace {

constexpr int kMaxWords = 16;
// The index is asked for more than are sent: some are left out as repeats or empty.
constexpr int kHitsAsked = 3 * kMaxSources;
// Bytes of text around the matches, a little more than a passage may keep.
constexpr int kExcerptBytes = 2 * kMaxChars;
// Verses of a question whose notes are looked up, and the entries read of each chapter.
constexpr int kMaxNamed = 3;
// Per named verse, this many entries of its chapter are read; find then keeps only those whose
// verse range covers the verse.
constexpr int kChapterEntriesAsked = 200;

// Written once before the numbered passages. The [n] marks it asks for are what linkCitations
// later turns into links.
const char kInstruction[] =
    "SOURCES FROM THE USER'S SHELF (their own commentaries, dictionaries, notes, sermons and "
    "books). Use them where they bear on the question, and cite each one you use by its "
    "number in square brackets, as [1].";
const char16_t kSentList[] =
    u"<div style='color: " THEME_MUTED_PANEL "; font-size: 11px; margin-bottom: 15px;'>"
    u"Sources sent: %1</div>";
// %1 the link target, %2 what it shows.
const char16_t kSentLink[] =
    u"<a href=\"%1\" style='color: " THEME_LINK_LIGHT "; text-decoration: none;'>%2</a>";
const char16_t kCitationLink[] = u"<a href=\"%1\" style='color: " THEME_LINK
                                 "; text-decoration: none; font-weight: bold;'>%2</a>";

// Words that say little about what a question is about, in English and Spanish.
const QSet<QString> &commonWords()
{
    // Built on the first call and then shared. queryWords lowers each word before looking it up,
    // so every entry here is lower case.
    static const QSet<QString> words = [] {
        QSet<QString> set;
        const char *const list[] = {
            // English
            "a", "about", "after", "all", "also", "am", "an", "and", "any", "are", "as", "at", "be",
            "been", "before", "being", "between", "both", "but", "by", "can", "could", "did", "do",
            "does", "doing", "each", "explain", "for", "from", "give", "had", "has", "have", "he",
            "her", "here", "him", "his", "how", "i", "if", "in", "into", "is", "it", "its", "me",
            "mean", "meaning", "means", "more", "most", "my", "no", "not", "of", "on", "or",
            "other", "our", "please", "say", "says", "she", "should", "so", "some", "tell", "than",
            "that", "the", "their", "them", "then", "there", "these", "they", "this", "those", "to",
            "was", "we", "were", "what", "when", "where", "which", "who", "whom", "why", "will",
            "with", "would", "you", "your",
            // Spanish
            "al", "como", "con", "cual", "cuando", "de", "del", "donde", "el", "ella", "en", "es",
            "esta", "este", "la", "las", "lo", "los", "mi", "para", "pero", "por", "que", "qué",
            "se", "significa", "sobre", "su", "sus", "un", "una", "y"};
        for (const char *word : list)
            set.insert(QString::fromUtf8(word));
        return set;
    }();
    return words;
}

// The text cut at a word to at most max characters, an ellipsis marking the cut.
QString cut(const QString &text, int max)
{
    // Example: a 500-character text with max 400 keeps 399 characters and backs up to the last
    // space if that lies past position 200. Trailing spaces and punctuation are then stripped and
    // the ellipsis is added, so the result is never longer than max.
    if (text.size() <= max)
        return text;
    QString kept = text.left(max - 1);
    const qsizetype blank = kept.lastIndexOf(QLatin1Char(' '));
    // A space in the first half is ignored, so one long word cannot shrink the passage to a stub;
    // the cut then falls mid-word.
    if (blank > max / 2)
        kept.truncate(blank);
    // If only spaces and punctuation were kept, the result is the ellipsis alone.
    while (!kept.isEmpty() && (kept.back().isSpace() || kept.back().isPunct()))
        kept.chop(1);
    return kept + QChar(0x2026);
}

// Links each number of a list such as "1, 3" that lies in 1..count to source firstId + n - 1;
// other numbers stay as plain text. *linked tells the caller whether any number got a link, so it
// can keep the original text when none did.
QString citationLinks(const QString &numbers, int firstId, int count, bool *linked)
{
    const QStringList parts = numbers.split(QLatin1Char(','));
    QStringList shown;
    *linked = false;
    for (const QString &part : parts) {
        const QString number = part.trimmed();
        const int n = number.toInt();
        if (n >= 1 && n <= count) {
            shown << QString::fromUtf16(kCitationLink).arg(link(firstId + n - 1), number);
            *linked = true;
        } else {
            shown << number;
        }
    }
    return shown.join(QStringLiteral(", "));
}

QString linkCitationsInText(const QString &text, int firstId, int count)
{
    // Matches only 1 to 3 digit numbers without a leading zero, alone or comma-separated, inside
    // brackets. "[0]", "[1234]" and "[a]" are not matches and pass through with the surrounding
    // text.
    static const QRegularExpression citation(
        QStringLiteral("\\[([1-9]\\d{0,2}(?:\\s*,\\s*[1-9]\\d{0,2})*)\\]"));
    QString out;
    qsizetype done = 0;
    auto it = citation.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        out += text.mid(done, match.capturedStart() - done);
        done = match.capturedEnd();
        bool linked = false;
        const QString numbers = match.captured(1);
        // A single number keeps its brackets inside the link text: with firstId 4 and count 3,
        // "[2]" becomes a link to "source:5" showing "[2]". A number out of range is copied
        // unchanged.
        if (!numbers.contains(QLatin1Char(','))) {
            const int n = numbers.toInt();
            if (n >= 1 && n <= count) {
                out +=
                    QString::fromUtf16(kCitationLink)
                        .arg(link(firstId + n - 1), QLatin1Char('[') + numbers + QLatin1Char(']'));
                continue;
            }
            out += match.captured(0);
            continue;
        }
        const QString links = citationLinks(numbers, firstId, count, &linked);
        // For a list the brackets stay outside the links, and the separators are rewritten as ",
        // ". If no number was in range, the whole match is kept exactly as written.
        out += linked ? QLatin1Char('[') + links + QLatin1Char(']') : match.captured(0);
    }
    out += text.mid(done);
    return out;
}

} // namespace

QList<ShelfIndex::Kind> kinds()
{
    using K = ShelfIndex::Kind;
    return {K::Commentary, K::Dictionary, K::Note, K::Sermon, K::Library};
}

QStringList queryWords(const QString &question)
{
    QStringList words;
    QString word;
    // Keeps the word gathered so far only if it has at least two characters, is not all digits, is
    // not common, is not already taken and the cap is not reached; then it starts a new word.
    // Traced: "What is John 316 about?" gives only "john".
    const auto take = [&] {
        bool number = true;
        for (const QChar c : word)
            number = number && c.isDigit();
        if (word.size() > 1 && !number && !commonWords().contains(word) && !words.contains(word)
            && words.size() < kMaxWords)
            words << word;
        word.clear();
    };
    for (const QChar c : question) {
        if (c.isLetterOrNumber())
            word += c.toLower();
        else
            take();
    }
    // The last word has no separator after it, so it is taken here.
    take();
    return words;
}

QList<ShelfSource> choose(const QList<ShelfIndex::Hit> &hits, int maxSources, int maxChars,
                          int maxTotalChars)
{
    const QList<ShelfIndex::Kind> wanted = kinds();
    QList<ShelfSource> sources;
    QSet<QString> titles;
    int total = 0;
    for (const ShelfIndex::Hit &hit : hits) {
        // Hits are read in their given order, so the first ones win. Reading ends at maxSources
        // passages or once the total is used up.
        if (sources.size() >= maxSources || total >= maxTotalChars)
            break;
        // Titles are compared as the index gave them, before simplified(), and each title is sent
        // at most once.
        if (!wanted.contains(hit.place.kind) || titles.contains(hit.title))
            continue;
        const QString text = hit.snippet.simplified();
        if (text.isEmpty())
            continue;
        int room = std::min(maxChars, maxTotalChars - total);
        // room is the smaller of the per-passage limit and what is left of the total. With the
        // defaults, after 1540 characters room is 60. Since that is under 80, a longer passage
        // ends the choice instead of being cut to a stub, while a passage of 60 characters or
        // fewer still fits whole.
        if (room < std::min(kMinChars, maxChars) && text.size() > room)
            break;
        ShelfSource source;
        source.title = hit.title.simplified();
        source.text = cut(text, room);
        source.place = hit.place;
        // The matched words come from the raw snippet, which is what the mark offsets are applied
        // to, not from the simplified text.
        if (!hit.marks.isEmpty()) {
            const TextSpan &mark = hit.marks.first();
            source.words = hit.snippet.mid(mark.start, mark.length);
        }
        titles.insert(hit.title);
        total += int(source.text.size());
        sources.append(source);
    }
    return sources;
}

QList<ShelfSource> find(ShelfIndex &index, const QString &question,
                        const BibleTranslation *translation, ShelfIndex::ChapterId openChapter)
{
    using Kind = ShelfIndex::Kind;
    // The references are no words to look up: "Explain John 3:16" is about the verse, not
    // about every passage that names John.
    QString rest = question;
    QList<References::FoundReference> named;
    if (translation) {
        named = References::findReferences(question, *translation);
        // References are replaced from the last one backwards, so the start offsets of earlier
        // references stay valid as each is blanked.
        for (auto it = named.crbegin(); it != named.crend(); ++it)
            rest.replace(it->start, it->length, QLatin1Char(' '));
    }
    const QStringList words = queryWords(rest);

    QList<ShelfIndex::Hit> hits;
    QList<ShelfIndex::ChapterId> chapters;
    // Only the first three references are looked up. Each chapter is recorded once, even when
    // several of its verses are named.
    for (const References::FoundReference &reference : named.mid(0, kMaxNamed)) {
        const ShelfIndex::ChapterId chapter {reference.bookNumber, reference.chapter};
        if (!chapters.contains(chapter))
            chapters << chapter;
        // A reference without a verse (a whole chapter) still adds its chapter to the word search
        // but gets no verse notes.
        if (reference.verse <= 0)
            continue;
        for (const ShelfIndex::Hit &hit :
             index.passages({}, {Kind::Commentary, Kind::Note}, kChapterEntriesAsked, kExcerptBytes,
                            {chapter})) {
            // A hit covers verse through lastVerse; a lastVerse at or below verse means a single
            // verse. For example, a note on 3:14-17 is kept for 3:16.
            const int last = std::max(hit.place.verse, hit.place.lastVerse);
            if (hit.place.verse <= reference.verse && reference.verse <= last)
                hits << hit;
        }
    }
    // With no words left, only the verse notes are sent and the open chapter is not searched.
    if (words.isEmpty())
        return choose(hits);
    if (openChapter.first > 0 && !chapters.contains(openChapter))
        chapters << openChapter;
    // Chapter-limited hits come before the unrestricted ones, so choose prefers them. Any repeat
    // from the second search is dropped by its title.
    if (!chapters.isEmpty())
        hits += index.passages(words, kinds(), kHitsAsked, kExcerptBytes, chapters);
    hits += index.passages(words, kinds(), kHitsAsked, kExcerptBytes);
    return choose(hits);
}

QString withSources(const QString &userMessage, const QList<ShelfSource> &sources)
{
    if (sources.isEmpty())
        return userMessage;
    // With one source the result reads: the instruction, "\n[1] title\ntext", a blank line, "---",
    // then the message.
    QString block = QString::fromLatin1(kInstruction);
    for (int i = 0; i < sources.size(); ++i) {
        block += QStringLiteral("\n[%1] %2\n%3")
                     .arg(QString::number(i + 1), sources.at(i).title, sources.at(i).text);
    }
    return block + QStringLiteral("\n\n---\n") + userMessage;
}

QString link(int id)
{
    // For example, link(7) gives "source:7", and idFromLink turns that back into 7.
    return QLatin1String(kSourceScheme) + QString::number(id);
}

int idFromLink(const QString &target)
{
    if (!target.startsWith(QLatin1String(kSourceScheme)))
        return -1;
    const QString rest = target.mid(int(qstrlen(kSourceScheme)));
    bool ok = false;
    const int id = rest.toInt(&ok);
    // A leading '+', a negative number and any non-numeric rest all give -1.
    return ok && id >= 0 && !rest.startsWith(QLatin1Char('+')) ? id : -1;
}

QString sentListHtml(const QList<ShelfSource> &sources, int firstId)
{
    if (sources.isEmpty())
        return QString();
    QStringList links;
    for (int i = 0; i < sources.size(); ++i) {
        // The number is filled in first and the title last, so a '%' in a title is not read as a
        // placeholder. The title is escaped with the number, since shelf titles may hold markup.
        const QString shown = QStringLiteral("[%1] %2").arg(i + 1).arg(sources.at(i).title);
        links << QString::fromUtf16(kSentLink).arg(link(firstId + i), shown.toHtmlEscaped());
    }
    return QString::fromUtf16(kSentList).arg(links.join(QStringLiteral(", ")));
}

QString linkCitations(const QString &html, int firstId, int count)
{
    // A count of 0 means nothing was sent, so the html is returned untouched.
    if (count <= 0)
        return html;
    // Only text between tags, and outside links, is looked at.
    QString out;
    // Counts open <a> tags so citations already inside a link are left alone. A closing tag never
    // takes it below zero.
    int linkDepth = 0;
    qsizetype pos = 0;
    while (pos < html.size()) {
        const qsizetype tag = html.indexOf(QLatin1Char('<'), pos);
        const qsizetype textEnd = tag < 0 ? html.size() : tag;
        const QString text = html.mid(pos, textEnd - pos);
        out += linkDepth > 0 ? text : linkCitationsInText(text, firstId, count);
        if (tag < 0)
            break;
        // A '<' with no closing '>' runs the tag to the end of the html, which ends the loop.
        qsizetype tagEnd = html.indexOf(QLatin1Char('>'), tag);
        tagEnd = tagEnd < 0 ? html.size() : tagEnd + 1;
        const QString tagText = html.mid(tag, tagEnd - tag);
        // Only the start of the tag text is tested, so "<a>" and "<a href=...>" count but "<abbr>"
        // does not.
        static const QRegularExpression opening(QStringLiteral("^<a[\\s>]"),
                                                QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression closing(QStringLiteral("^</a\\s*>"),
                                                QRegularExpression::CaseInsensitiveOption);
        if (opening.match(tagText).hasMatch())
            ++linkDepth;
        else if (closing.match(tagText).hasMatch() && linkDepth > 0)
            --linkDepth;
        out += tagText;
        pos = tagEnd;
    }
    return out;
}

} // namespace ShelfSources
