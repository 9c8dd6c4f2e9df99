#include "views/versesearch.h"

#include "data/biblemanager.h"
#include "data/searchindex.h"

#include <QLocale>
#include <QStringMatcher>

namespace {

char32_t codePointBefore(const QString &text, qsizetype at)
{
    const QChar last = text.at(at - 1);
    if (last.isLowSurrogate() && at >= 2 && text.at(at - 2).isHighSurrogate())
        return QChar::surrogateToUcs4(text.at(at - 2), last);
    return last.unicode();
}

char32_t codePointAt(const QString &text, qsizetype at)
{
    const QChar first = text.at(at);
    if (first.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(first, text.at(at + 1));
    return first.unicode();
}

// Boundaries are only needed where the query itself begins or ends with a word character:
// "(of" may follow a letter, "of" may not.
struct WholeWordCheck
{
    bool atStart = false;
    bool atEnd = false;
    qsizetype length = 0;

    explicit WholeWordCheck(QStringView query) : length(query.size())
    {
        if (query.isEmpty())
            return;
        const QString text = query.toString();
        atStart = SearchIndex::isWordCharacter(codePointAt(text, 0));
        atEnd = SearchIndex::isWordCharacter(codePointBefore(text, text.size()));
    }

    bool standsAlone(const QString &text, qsizetype at) const
    {
        if (atStart && at > 0 && SearchIndex::isWordCharacter(codePointBefore(text, at)))
            return false;
        const qsizetype end = at + length;
        return !(atEnd && end < text.size()
                 && SearchIndex::isWordCharacter(codePointAt(text, end)));
    }
};

// The rule for one verse text, with everything that depends on the query prepared once.
class VerseMatcher
{
public:
    VerseMatcher(QStringView query, SearchOptions options)
        // One matcher for the whole walk: its skip table is built once, and matching the
        // stored text in place allocates nothing per verse.
        : m_matcher(query.data(), query.size(),
                    options.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive),
          m_words(query),
          m_wholeWords(options.wholeWords)
    { }

    bool operator()(const QString &text) const
    {
        qsizetype at = m_matcher.indexIn(text);
        if (!m_wholeWords)
            return at >= 0;
        for (; at >= 0; at = m_matcher.indexIn(text, at + 1)) {
            if (m_words.standsAlone(text, at))
                return true;
        }
        return false;
    }

private:
    const QStringMatcher m_matcher;
    const WholeWordCheck m_words;
    const bool m_wholeWords;
};

VerseSearchResult scanBooks(const QList<Book> &books, QStringView query, int limit,
                            SearchOptions options)
{
    VerseSearchResult result;
    const int kept = qMax(0, limit);
    const VerseMatcher matches(query, options);
    for (const Book &book : books) {
        for (const Chapter &chapter : book.chapters) {
            for (const Verse &verse : chapter.verses) {
                if (!verseMatches(verse, matches))
                    continue;
                // Past the cap the walk only counts, so the status can tell the true number.
                if (result.total++ < kept)
                    result.hits.append(VerseHit {&book, &chapter, &verse});
            }
        }
    }
    result.capped = result.total > result.hits.size();
    return result;
}

} // namespace

VerseSearchResult findVerses(const BibleTranslation &translation, QStringView query, int limit,
                             SearchOptions options)
{
    return scanBooks(translation.books, query, limit, options);
}

VerseSearchResult findVerses(const SearchIndex &index, QStringView query, int limit,
                             SearchOptions options)
{
    const SearchIndex::Candidates candidates = index.candidates(query);
    if (!candidates.usable)
        return scanBooks(index.books(), query, limit, options);

    VerseSearchResult result;
    const int kept = qMax(0, limit);
    if (candidates.exact && !options.wholeWords && !options.matchCase) {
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

constexpr int kRowTextLimit = 100;
constexpr int kRowTextKept = 97;

const char *const kRowTemplate = "[%1 %2:%3] %4";
const char *const kTranslationRowTemplate = "[%1 %2:%3, %4] %5";
const char *const kStatusTemplate = "Found %1 results for '%2' in %3.";
const char *const kCappedSuffix = " (Showing the first %1 of %2 verses)";
const char *const kPreviewTitleTemplate = "%1 %2:%3";
const char *const kPreviewTemplate =
    "<div style='background: #252526; color: #d4d4d4; border: 1px solid #3e3e42; padding: "
    "15px; max-width: 500px; font-size: 16px;'><b style='color: #569cd6;'>%1 "
    "(%2)</b><br/><br/>%3</div>";

} // namespace

// The templates are filled with the multi-argument arg() so that a "%1" inside a query or a
// verse is never taken for a placeholder.
QString searchRowText(const QString &bookName, int chapter, int verse, const QString &text)
{
    const QString shown =
        text.size() > kRowTextLimit ? text.left(kRowTextKept) + QLatin1String("...") : text;
    return QString::fromLatin1(kRowTemplate)
        .arg(bookName, QString::number(chapter), QString::number(verse), shown);
}

QString searchRowText(const QString &bookName, int chapter, int verse, const QString &text,
                      const QString &translation)
{
    const QString shown =
        text.size() > kRowTextLimit ? text.left(kRowTextKept) + QLatin1String("...") : text;
    return QString::fromLatin1(kTranslationRowTemplate)
        .arg(bookName, QString::number(chapter), QString::number(verse), translation, shown);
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
