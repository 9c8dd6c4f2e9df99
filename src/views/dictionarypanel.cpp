/*
 * Shows a term's definition in a line-edit and text-browser panel and answers clicks on the links
 * in it. A typed term or a clicked title goes through lookup(), which asks the dictionary store
 * for a description. An empty description gives the not-found page, with the closest titles as
 * entry links. Otherwise definitionHtml links the references against the preview translation and
 * adds an occurrences link when strongsNumberOf finds a number. Hovering hands a link to
 * ReferenceLinks for a preview, and a click is sorted by its scheme. m_shownTerm and m_termShown
 * let a new quotation translation redraw the page on show.
 */
#include "views/dictionarypanel.h"

#include "data/biblemanager.h"
#include "data/dictionarymanager.h"
#include "data/references.h"
#include "data/wordtags.h"
#include "ui/safetextbrowser.h"
#include "ui/theme.h"
#include "views/referencelinks.h"

#include <QLabel>
#include <QLineEdit>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const char kTitleStyle[] =
    "font-weight: bold; color: " THEME_MUTED_PANEL "; font-size: 12px; margin-bottom: "
    "5px; text-transform: uppercase;";
const char kLookupStyle[] =
    "QLineEdit { background-color: " THEME_CONTROL "; color: " THEME_TEXT_BRIGHT "; border: 1px "
    "solid " THEME_BORDER "; padding: 5px; border-radius: 3px; }";
const char kDefinitionStyle[] =
    "QTextBrowser { background-color: " THEME_PANEL "; color: " THEME_TEXT_SOFT "; border: "
    "none; font-size: 13px; padding: 10px; }";

const char16_t kNotFound[] = u"<i style='color: " THEME_MUTED_PANEL ";'>No definition found.</i>";
const char16_t kDefinition[] = u"<div style='line-height: 1.5;'><b>%1</b><br><br>%2</div>";
const char16_t kClosestTitles[] =
    u"<br><br><span style='color: " THEME_MUTED_PANEL ";'>Closest titles:</span>";
const char16_t kEveryOccurrence[] =
    u"<p><a href='occurrences:%1'>Every occurrence of %1 in the Bible</a></p>";
// A closest title offered on the not-found page: "entry:" followed by the percent-encoded title.
const char kEntryScheme[] = "entry";
// "Every occurrence" of a lexicon entry's number: occurrences:G25.
const char kOccurrencesScheme[] = "occurrences";
// A lexicon's link to another of its numbers: strongs:G25.
const char kStrongsScheme[] = "strongs";

// Leaves room for the title, the field and a few lines of definition under the term list.
constexpr int kMinimumHeight = 200;

} // namespace

DictionaryPanel::DictionaryPanel(QWidget *parent) : QWidget(parent)
{
    // Setup widgets
    auto *title = new QLabel(QStringLiteral("Dictionary"));
    title->setStyleSheet(QString::fromLatin1(kTitleStyle));

    m_lookupField = new QLineEdit;
    m_lookupField->setObjectName(QStringLiteral("lookupField"));
    m_lookupField->setPlaceholderText(QStringLiteral("Lookup term..."));
    m_lookupField->setStyleSheet(QString::fromLatin1(kLookupStyle));

    m_definitionView = new SafeTextBrowser;
    m_definitionView->setObjectName(QStringLiteral("definitionView"));
    m_definitionView->setStyleSheet(QString::fromLatin1(kDefinitionStyle));
    // Links in the definition take the theme's link style from the document's default style sheet.
    m_definitionView->document()->setDefaultStyleSheet(QString::fromLatin1(Theme::kLinkStyle));
    // The links only carry previews; a click must not replace the definition.
    m_definitionView->setOpenExternalLinks(false);
    m_definitionView->setOpenLinks(false);
    // With tracking on, the viewport sees pointer moves while no button is held, which is when
    // highlighted reports a hovered link to onHovered.
    m_definitionView->viewport()->setMouseTracking(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->addWidget(title);
    layout->addWidget(m_lookupField);
    layout->addWidget(m_definitionView);
    setMinimumHeight(kMinimumHeight);

    // Setup connections
    connect(m_lookupField, &QLineEdit::returnPressed, this, &DictionaryPanel::onSearch);
    connect(m_definitionView, qOverload<const QUrl &>(&QTextBrowser::highlighted), this,
            &DictionaryPanel::onHovered);
    connect(m_definitionView, &QTextBrowser::anchorClicked, this,
            &DictionaryPanel::onAnchorClicked);
}

void DictionaryPanel::lookup(const QString &term)
{
    // The term is kept even when nothing is found, so a later change of translation looks it up
    // again.
    m_shownTerm = term;
    m_termShown = true;
    DictionaryManager *dictionaries = DictionaryManager::instance();
    const QString description = dictionaries->lookup(term);
    if (description.isEmpty()) {
        m_definitionView->setHtml(notFoundHtml(dictionaries->closestTitles(term)));
        return;
    }
    // previewTranslation() resolves the chosen name at each lookup, so the references are checked
    // against a translation that is still installed.
    const BibleTranslation *translation =
        BibleManager::instance()->getTranslation(previewTranslation());
    m_definitionView->setHtml(
        definitionHtml(term, description, translation, strongsNumberOf(term)));
}

void DictionaryPanel::setQuotationTranslation(const QString &chosen)
{
    // Setting the same name again leaves the page as it is.
    if (chosen == m_quotationTranslation)
        return;
    m_quotationTranslation = chosen;
    // The links on show were checked against the old translation.
    if (m_termShown)
        lookup(m_shownTerm);
}

QString DictionaryPanel::previewTranslation() const
{
    return ReferenceLinks::translationFor(m_quotationTranslation);
}

void DictionaryPanel::onSearch()
{
    lookup(m_lookupField->text());
}

void DictionaryPanel::onHovered(const QUrl &url)
{
    ReferenceLinks::showPreview(url, previewTranslation());
}

void DictionaryPanel::onAnchorClicked(const QUrl &url)
{
    // Strongs::code gives 0 for a path it cannot read, and the click then does nothing. A number
    // it reads goes out in the form Strongs::name writes.
    if (url.scheme() == QLatin1String(kOccurrencesScheme)) {
        if (const quint32 number = Strongs::code(url.path()))
            emit wordStudyRequested(Strongs::name(number));
        return;
    }
    if (url.scheme() == QLatin1String(kEntryScheme)
        || url.scheme() == QLatin1String(kStrongsScheme)) {
        // The title is put into the field too, so the field and the page show the same term.
        const QString title = url.path();
        m_lookupField->setText(title);
        lookup(title);
        return;
    }
    const QString translationName = previewTranslation();
    // A link that does not resolve to a place in the preview translation emits nothing.
    const auto target = ReferenceLinks::target(ReferenceLinks::referenceOf(url), translationName);
    if (target)
        emit chapterRequested(translationName, target->bookNumber, target->chapter, target->verse);
}

QString DictionaryPanel::linkReferences(const QString &description,
                                        const BibleTranslation *translation)
{
    return ReferenceLinks::link(description, translation);
}

QString DictionaryPanel::definitionHtml(const QString &term, const QString &description,
                                        const BibleTranslation *translation,
                                        const QString &strongsNumber)
{
    // Without a description there are no titles to offer, so the plain not-found line is shown.
    if (description.isEmpty())
        return notFoundHtml({});
    // The term is plain text (typed, or a title); the description is HTML by format.
    QString html = QString::fromUtf16(kDefinition)
                       .arg(term.toHtmlEscaped(), linkReferences(description, translation));
    // Only a number of our own making goes into the link.
    if (const quint32 number = Strongs::code(strongsNumber))
        html += QString::fromUtf16(kEveryOccurrence).arg(Strongs::name(number));
    return html;
}

QString DictionaryPanel::strongsNumberOf(const QString &term)
{
    DictionaryManager *dictionaries = DictionaryManager::instance();
    // Titles are held under their lowercased form. Aliases are further simplified, so "  Agape "
    // and "agape" find the same alias.
    const QString key = term.toLower();
    const QString alias = term.simplified().toLower();
    // As lookup() goes: a title in any dictionary first, then the further names.
    for (const QString &name : dictionaries->getDictionaryNames()) {
        const Dictionary *dictionary = dictionaries->getDictionary(name);
        // A title in any dictionary ends the search before any alias is tried, and the number is
        // read from the term itself: "G25" finds the "g25" entry and gives "G25".
        if (dictionary && dictionary->entries.contains(key))
            return Strongs::name(Strongs::code(term.trimmed()));
    }
    for (const QString &name : dictionaries->getDictionaryNames()) {
        const Dictionary *dictionary = dictionaries->getDictionary(name);
        const QString title = dictionary ? dictionary->aliases.value(alias) : QString();
        if (!title.isEmpty())
            return Strongs::name(Strongs::code(title));
    }
    return QString();
}

QString DictionaryPanel::notFoundHtml(const QStringList &closestTitles)
{
    QString html = QString::fromUtf16(kNotFound);
    if (closestTitles.isEmpty())
        return html;
    html += QString::fromUtf16(kClosestTitles);
    for (const QString &title : closestTitles) {
        // Encoded, the title cannot end the attribute or be read as a scheme or a path.
        const QString target = QLatin1String(kEntryScheme) + QLatin1Char(':')
            + QString::fromLatin1(QUrl::toPercentEncoding(title));
        // The title shows escaped as the link's text, while its encoded form goes into the target.
        html += QStringLiteral("<br>")
            + ReferenceLinks::linkTemplate().toString().arg(target, title.toHtmlEscaped());
    }
    return html;
}

QString DictionaryPanel::previewHtml(const QString &reference, const QString &translation,
                                     const References::Preview &preview)
{
    // A failed preview gives no tooltip rather than an empty one.
    if (preview.failed())
        return QString();
    return References::tooltipHtml(reference, translation, preview.html);
}
