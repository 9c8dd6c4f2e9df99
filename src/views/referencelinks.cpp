/*
 * Links scripture references inside outside HTML and serves the hover card and the click target
 * for them. link wraps each reference in the kLink template, whose target is the reference text;
 * referenceOf takes that text back from a hovered or clicked URL. previewHtml and showPreview turn
 * it into a tooltip card, and target resolves it to one reference in a translation. translationFor
 * picks which installed translation those calls use.
 */
#include "views/referencelinks.h"

#include "data/biblemanager.h"
#include "data/preferences.h"
#include "policy/resourcepolicy.h"
#include "style/palette.h"

#include <QCursor>
#include <QToolTip>
#include <QUrl>

namespace ReferenceLinks {

namespace {
const char16_t kLink[] =
    u"<a href='%1' style='color: " THEME_LINK "; text-decoration: none;'>%2</a>";
const char kChapterOpening[] = ":1-3";
} // namespace

QStringView linkTemplate()
{
    // The view points at a static array, so it stays valid for the whole run.
    return QStringView(kLink);
}

QString translationFor(const QString &chosen)
{
    // This Preferences value only carries the chosen name, so its quotationTranslationIn rule
    // picks among the installed names here just as it does for quotations.
    Preferences preferences;
    preferences.quotationTranslation = chosen;
    return preferences.quotationTranslationIn(BibleManager::instance()->getTranslationNames());
}

QString link(const QString &html, const BibleTranslation *translation)
{
    return References::linkFoundReferences(html, translation, linkTemplate(),
                                           References::Markup::SkipTags);
}

QString referenceOf(const QUrl &url)
{
    // A reference target such as "John 3:16" is no valid URL, but Qt keeps it as the path.
    return url.scheme().isEmpty() ? url.path() : QString();
}

QString previewHtml(const QString &reference, const QString &translation)
{
    const BibleManager &bibles = *BibleManager::instance();
    References::Preview preview = References::versePreview(bibles, translation, reference);
    // A whole chapter is previewed by its opening verses.
    if (preview.failed() && !reference.contains(QLatin1Char(':'))) {
        preview = References::versePreview(bibles, translation,
                                           reference + QLatin1String(kChapterOpening));
        if (!preview.failed())
            preview.html += QStringLiteral(" \u2026");
    }
    if (preview.failed())
        return QString();
    return References::tooltipHtml(reference, translation, preview.html);
}

void showPreview(const QUrl &url, const QString &translation)
{
    const QString reference = referenceOf(url);
    // A target with a scheme yields an empty reference, and the lookup is skipped.
    const QString card = reference.isEmpty() ? QString() : previewHtml(reference, translation);
    if (card.isEmpty()) {
        QToolTip::hideText();
        return;
    }
    // Verse text comes from a translation file.
    QToolTip::showText(QCursor::pos(), ResourcePolicy::safeHtml(card));
}

std::optional<References::FoundReference> target(const QString &reference,
                                                 const QString &translationName)
{
    const BibleTranslation *translation = BibleManager::instance()->getTranslation(translationName);
    if (!translation || reference.isEmpty())
        return std::nullopt;
    const QList<References::FoundReference> found =
        References::findReferences(reference, *translation);
    // Only a match covering the whole string counts: in "John 3:16 and more" the first match is
    // shorter than the string, so nothing is returned.
    if (found.isEmpty() || found.first().length != reference.size())
        return std::nullopt;
    return found.first();
}

} // namespace ReferenceLinks
