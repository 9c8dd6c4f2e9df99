#include "views/dictionarypanel.h"

#include "data/biblemanager.h"
#include "data/dictionarymanager.h"
#include "data/references.h"
#include "ui/resourcepolicy.h"
#include "ui/safetextbrowser.h"

#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QTextBrowser>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const char kTitleStyle[] = "font-weight: bold; color: #888; font-size: 12px; margin-bottom: "
                           "5px; text-transform: uppercase;";
const char kLookupStyle[] = "QLineEdit { background-color: #333; color: white; border: 1px "
                            "solid #444; padding: 5px; border-radius: 3px; }";
const char kDefinitionStyle[] = "QTextBrowser { background-color: #252526; color: #ccc; border: "
                                "none; font-size: 13px; padding: 10px; }";

const char16_t kNotFound[] = u"<i style='color: #888;'>No definition found.</i>";
const char16_t kDefinition[] = u"<div style='line-height: 1.5;'><b>%1</b><br><br>%2</div>";
// The link target is the reference itself.
const char16_t kReferenceLink[] =
    u"<a href='%1' style='color: #569cd6; text-decoration: none;'>%2</a>";
const char kPreviewTranslation[] = "ESV";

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
    // The links only carry previews; a click must not replace the definition.
    m_definitionView->setOpenExternalLinks(false);
    m_definitionView->setOpenLinks(false);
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
}

void DictionaryPanel::lookup(const QString &term)
{
    const QString description = DictionaryManager::instance()->lookup(term);
    m_definitionView->setHtml(definitionHtml(term, description));
}

void DictionaryPanel::onSearch()
{
    lookup(m_lookupField->text());
}

void DictionaryPanel::onHovered(const QUrl &url)
{
    QString reference = url.toString();
    // "John 3:16" is no valid URL, so Qt hands it over empty; take the link under the
    // pointer instead. Only a truly empty URL means the pointer left the link.
    if (reference.isEmpty() && !url.isEmpty()) {
        reference =
            m_definitionView->anchorAt(m_definitionView->viewport()->mapFromGlobal(QCursor::pos()));
    }
    if (reference.isEmpty()) {
        QToolTip::hideText();
        return;
    }
    const References::Preview preview = References::versePreview(
        *BibleManager::instance(), QString::fromLatin1(kPreviewTranslation), reference);
    const QString tooltip = previewHtml(reference, preview);
    if (!tooltip.isEmpty())
        QToolTip::showText(QCursor::pos(), ResourcePolicy::safeHtml(tooltip));
}

QString DictionaryPanel::linkReferences(const QString &description)
{
    return References::linkReferences(description, References::dictionaryPattern(), kReferenceLink,
                                      QString(), References::Markup::SkipTags);
}

QString DictionaryPanel::definitionHtml(const QString &term, const QString &description)
{
    if (description.isEmpty())
        return QString::fromUtf16(kNotFound);
    // The term is plain text (typed, or a title); the description is HTML by format.
    return QString::fromUtf16(kDefinition).arg(term.toHtmlEscaped(), linkReferences(description));
}

QString DictionaryPanel::previewHtml(const QString &reference, const References::Preview &preview)
{
    if (preview.failed())
        return QString();
    return References::tooltipHtml(reference, QString::fromLatin1(kPreviewTranslation),
                                   preview.html);
}
