#include "views/versesearch.h"

#include "data/biblemanager.h"

#include <QStringMatcher>

VerseSearchResult findVerses(const BibleTranslation &translation, QStringView query, int limit)
{
    VerseSearchResult result;
    if (limit <= 0) {
        result.capped = true;
        return result;
    }

    // One matcher for the whole walk: its skip table is built once, and matching the stored
    // text in place allocates nothing per verse.
    const QStringMatcher matcher(query.data(), query.size(), Qt::CaseInsensitive);
    for (const Book &book : translation.books) {
        for (const Chapter &chapter : book.chapters) {
            for (const Verse &verse : chapter.verses) {
                if (matcher.indexIn(verse.text) < 0)
                    continue;
                result.hits.append(VerseHit {&book, &chapter, &verse});
                if (result.hits.size() >= limit) {
                    result.capped = true;
                    return result;
                }
            }
        }
    }
    return result;
}

namespace {

constexpr int kRowTextLimit = 100;
constexpr int kRowTextKept = 97;

const char *const kRowTemplate = "[%1 %2:%3] %4";
const char *const kStatusTemplate = "Found %1 results for '%2' in %3.";
const char *const kCappedSuffix = " (Showing first 500)";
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

QString searchStatusText(int count, const QString &query, const QString &translation, bool capped)
{
    QString status =
        QString::fromLatin1(kStatusTemplate).arg(QString::number(count), query, translation);
    if (capped)
        status += QLatin1String(kCappedSuffix);
    return status;
}

QString searchPreviewHtml(const QString &bookName, int chapter, int verse,
                          const QString &translation, const QString &text)
{
    const QString title = QString::fromLatin1(kPreviewTitleTemplate)
                              .arg(bookName, QString::number(chapter), QString::number(verse));
    return QString::fromLatin1(kPreviewTemplate).arg(title, translation, text);
}
