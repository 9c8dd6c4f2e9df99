#include "data/versesearch.h"

#include "data/biblemanager.h"
#include "data/searchindex.h"
#include "style/palette.h"

#include <QLocale>
#include <QStringMatcher>

#include <algorithm>
#include <vector>

char16_t foldQuote(char16_t c)
{
    switch (c) {
    case u'\u2018': // left single quotation mark
    case u'\u2019': // right single quotation mark, the printed apostrophe
    case u'\u02bc': // modifier letter apostrophe
        return u'\'';
    case u'\u201c': // left double quotation mark
    case u'\u201d': // right double quotation mark
        return u'"';
    default:
        return c;
    }
}

QString foldQuotes(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        const char16_t folded = foldQuote(c);
        if (folded != c)
            text[i] = QChar(folded);
    }
    return text;
}

QStringList searchTerms(QStringView query, SearchOptions options)
{
    if (!options.allWords)
        return {foldQuotes(query.toString())};
    QStringList terms;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= query.size(); ++i) {
        const bool blank = i == query.size() || query.at(i).isSpace();
        if (!blank && start < 0) {
            start = i;
        } else if (blank && start >= 0) {
            const QString term = foldQuotes(query.mid(start, i - start).toString());
            if (!terms.contains(term))
                terms << term;
            start = -1;
        }
    }
    return terms;
}

namespace {

char32_t codePointBefore(QStringView text, qsizetype at)
{
    const QChar last = text.at(at - 1);
    if (last.isLowSurrogate() && at >= 2 && text.at(at - 2).isHighSurrogate())
        return QChar::surrogateToUcs4(text.at(at - 2), last);
    return last.unicode();
}

char32_t codePointAt(QStringView text, qsizetype at)
{
    const QChar first = text.at(at);
    if (first.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(first, text.at(at + 1));
    return first.unicode();
}

// Boundaries are only needed where the term itself begins or ends with a word character:
// "(of" may follow a letter, "of" may not.
struct WholeWordCheck
{
    bool atStart = false;
    bool atEnd = false;
    qsizetype length = 0;

    explicit WholeWordCheck(QStringView term) : length(term.size())
    {
        if (term.isEmpty())
            return;
        atStart = SearchIndex::isWordCharacter(codePointAt(term, 0));
        atEnd = SearchIndex::isWordCharacter(codePointBefore(term, term.size()));
    }

    bool standsAlone(QStringView text, qsizetype at) const
    {
        if (atStart && at > 0 && SearchIndex::isWordCharacter(codePointBefore(text, at)))
            return false;
        const qsizetype end = at + length;
        return !(atEnd && end < text.size()
                 && SearchIndex::isWordCharacter(codePointAt(text, end)));
    }
};

// One term: where it stands in a text, under the options.
class TermFinder
{
public:
    TermFinder(const QString &term, SearchOptions options)
        // One matcher for the whole walk: its skip table is built once, and matching the
        // stored text in place allocates nothing per verse.
        : m_matcher(term, options.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive),
          m_words(term),
          m_wholeWords(options.wholeWords)
    { }

    qsizetype length() const { return m_words.length; }

    // The first place at or after `from`, or -1.
    qsizetype find(QStringView text, qsizetype from = 0) const
    {
        qsizetype at = m_matcher.indexIn(text, from);
        if (!m_wholeWords)
            return at;
        for (; at >= 0; at = m_matcher.indexIn(text, at + 1)) {
            if (m_words.standsAlone(text, at))
                return at;
        }
        return -1;
    }

private:
    QStringMatcher m_matcher;
    WholeWordCheck m_words;
    bool m_wholeWords;
};

bool holdsCurlyQuote(const QString &text)
{
    for (const QChar c : text) {
        if (foldQuote(c.unicode()) != c.unicode())
            return true;
    }
    return false;
}

// The rule for one verse text, with everything that depends on the query prepared once.
class VerseMatcher
{
public:
    VerseMatcher(QStringView query, SearchOptions options)
    {
        for (const QString &term : searchTerms(query, options)) {
            // An empty term stands everywhere, as in QString::contains.
            if (term.isEmpty())
                continue;
            m_terms.emplace_back(term, options);
            // Only a term holding a straight mark can meet a folded one.
            m_foldText =
                m_foldText || term.contains(QLatin1Char('\'')) || term.contains(QLatin1Char('"'));
        }
    }

    bool operator()(const QString &text) const
    {
        const QStringView view = prepared(text);
        for (const TermFinder &term : m_terms) {
            if (term.find(view) < 0)
                return false;
        }
        return true;
    }

    QList<TextSpan> spans(const QString &text) const
    {
        const QStringView view = prepared(text);
        QList<TextSpan> found;
        for (const TermFinder &term : m_terms) {
            qsizetype at = term.find(view);
            // A verse without every term shows no hits at all.
            if (at < 0)
                return {};
            for (; at >= 0; at = term.find(view, at + term.length()))
                found.append(TextSpan {at, term.length()});
        }
        std::sort(found.begin(), found.end(),
                  [](const TextSpan &a, const TextSpan &b) { return a.start < b.start; });
        QList<TextSpan> joined;
        for (const TextSpan &span : found) {
            if (!joined.isEmpty() && span.start <= joined.last().start + joined.last().length) {
                TextSpan &last = joined.last();
                last.length = qMax(last.length, span.start + span.length - last.start);
            } else {
                joined.append(span);
            }
        }
        return joined;
    }

private:
    // The text as matched: the stored one in place, or a folded copy when quotation marks
    // matter and the text has curly ones.
    QStringView prepared(const QString &text) const
    {
        if (!m_foldText || !holdsCurlyQuote(text))
            return text;
        m_folded = foldQuotes(text);
        return m_folded;
    }

    std::vector<TermFinder> m_terms;
    bool m_foldText = false;
    mutable QString m_folded;
};

template<typename Visit> void forEachVerse(const QList<Book> &books, Visit visit)
{
    for (const Book &book : books) {
        for (const Chapter &chapter : book.chapters) {
            for (const Verse &verse : chapter.verses)
                visit(book, chapter, verse);
        }
    }
}

VerseSearchResult scanBooks(const QList<Book> &books, QStringView query, int limit,
                            SearchOptions options)
{
    VerseSearchResult result;
    const int kept = qMax(0, limit);
    const VerseMatcher matches(query, options);
    forEachVerse(books, [&](const Book &book, const Chapter &chapter, const Verse &verse) {
        if (!verseMatches(verse, matches))
            return;
        // Past the cap the walk only counts, so the status can tell the true number.
        if (result.total++ < kept)
            result.hits.append(VerseHit {&book, &chapter, &verse});
    });
    result.capped = result.total > result.hits.size();
    return result;
}

// The verses that may hold every term, from the index; usable false when no term narrows
// them. Exact when each term is one run of letters and digits matched without options.
SearchIndex::Candidates candidatesFor(const SearchIndex &index, QStringView query,
                                      SearchOptions options)
{
    if (!options.allWords)
        return index.candidates(query);
    SearchIndex::Candidates joined;
    bool exact = true;
    for (const QString &term : searchTerms(query, options)) {
        SearchIndex::Candidates one = index.candidates(term);
        if (!one.usable) {
            exact = false;
            continue;
        }
        exact = exact && one.exact;
        if (!joined.usable) {
            joined = std::move(one);
            continue;
        }
        for (size_t w = 0; w < joined.bits.size(); ++w)
            joined.bits[w] &= one.bits[w];
    }
    joined.exact = joined.usable && exact;
    return joined;
}

} // namespace

bool verseMatches(const QString &text, QStringView query, SearchOptions options)
{
    return VerseMatcher(query, options)(text);
}

QList<TextSpan> hitSpans(const QString &text, QStringView query, SearchOptions options)
{
    return VerseMatcher(query, options).spans(text);
}

struct VerseRule::Data
{
    VerseMatcher matcher;
};

VerseRule::VerseRule(QStringView query, SearchOptions options)
    : d(std::make_unique<Data>(Data {VerseMatcher(query, options)}))
{ }

VerseRule::~VerseRule() = default;
VerseRule::VerseRule(VerseRule &&) noexcept = default;
VerseRule &VerseRule::operator=(VerseRule &&) noexcept = default;

bool VerseRule::matches(const QString &text) const
{
    return d->matcher(text);
}

QList<TextSpan> VerseRule::hits(const QString &text) const
{
    return d->matcher.spans(text);
}

VerseSearchResult findVerses(const BibleTranslation &translation, QStringView query, int limit,
                             SearchOptions options)
{
    return scanBooks(translation.books, query, limit, options);
}

VerseSearchResult findVerses(const SearchIndex &index, QStringView query, int limit,
                             SearchOptions options)
{
    const SearchIndex::Candidates candidates = candidatesFor(index, query, options);
    if (!candidates.usable)
        return scanBooks(index.books(), query, limit, options);

    VerseSearchResult result;
    const int kept = qMax(0, limit);
    // With all words the index's candidates may hold the words split between a title and its
    // verse, which the rule does not accept: those are checked one by one.
    if (candidates.exact && !options.wholeWords && !options.matchCase && !options.allWords) {
        // Every candidate matches: count the bits, and visit only the verses that are kept.
        for (quint64 bits : candidates.bits)
            result.total += int(qPopulationCount(bits));
        if (kept > 0) {
            index.forEachVerse(
                candidates.bits,
                [&](int, const Book &book, const Chapter &chapter, const Verse &verse) {
                    result.hits.append(VerseHit {&book, &chapter, &verse});
                    return result.hits.size() < kept;
                });
        }
    } else {
        const VerseMatcher matches(query, options);
        index.forEachVerse(candidates.bits,
                           [&](int, const Book &book, const Chapter &chapter, const Verse &verse) {
                               if (verseMatches(verse, matches) && result.total++ < kept)
                                   result.hits.append(VerseHit {&book, &chapter, &verse});
                               return true;
                           });
    }
    result.capped = result.total > result.hits.size();
    return result;
}

namespace {

const char *const kRowTemplate = "[%1 %2:%3] %4";
const char *const kTranslationRowTemplate = "[%1 %2:%3, %4] %5";
const char *const kStatusTemplate = "Found %1 results for '%2' in %3.";
const char *const kCappedSuffix = " (Showing the first %1 of %2 verses)";
const char *const kPreviewTitleTemplate = "%1 %2:%3";
const char *const kPreviewTemplate =
    "<div style='background: " THEME_PANEL "; color: " THEME_TEXT
    "; border: 1px solid " THEME_PREVIEW_EDGE "; padding: "
    "15px; max-width: 500px; font-size: 16px;'><b style='color: " THEME_LINK ";'>%1 "
    "(%2)</b><br/><br/>%3</div>";

} // namespace

// The templates are filled with the multi-argument arg() so that a "%1" inside a query or a
// verse is never taken for a placeholder.
QString searchRowText(const QString &bookName, int chapter, int verse, const QString &text)
{
    return QString::fromLatin1(kRowTemplate)
        .arg(bookName, QString::number(chapter), QString::number(verse), text);
}

QString searchRowText(const QString &bookName, int chapter, int verse, const QString &text,
                      const QString &translation)
{
    return QString::fromLatin1(kTranslationRowTemplate)
        .arg(bookName, QString::number(chapter), QString::number(verse), translation, text);
}

SearchRow searchRow(const QString &bookName, int chapter, int verse, const QString &text,
                    const QString &translation, const QList<TextSpan> &verseHits)
{
    SearchRow row;
    row.text = translation.isEmpty() ? searchRowText(bookName, chapter, verse, text)
                                     : searchRowText(bookName, chapter, verse, text, translation);
    // The verse ends the row, after the reference and one space.
    const qsizetype verseStart = row.text.size() - text.size();
    row.referenceLength = verseStart - 1;
    for (const TextSpan &hit : verseHits) {
        if (hit.start >= 0 && hit.length > 0 && hit.start + hit.length <= text.size())
            row.hits.append(TextSpan {verseStart + hit.start, hit.length});
    }
    return row;
}

QString searchStatusText(int total, int shown, const QString &query, const QString &translation)
{
    // The program's texts are English, and so are its numbers.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    QString status =
        QString::fromLatin1(kStatusTemplate).arg(english.toString(total), query, translation);
    if (total > shown)
        status += QString::fromLatin1(kCappedSuffix)
                      .arg(english.toString(shown), english.toString(total));
    return status;
}

QString searchPreviewHtml(const QString &bookName, int chapter, int verse,
                          const QString &translation, const QString &text)
{
    const QString title = QString::fromLatin1(kPreviewTitleTemplate)
                              .arg(bookName, QString::number(chapter), QString::number(verse));
    // Verse text is text: markup written in a translation file shows as written.
    return QString::fromLatin1(kPreviewTemplate).arg(title, translation, text.toHtmlEscaped());
}
