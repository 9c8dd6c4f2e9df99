/*
 * Wraps a SermonBuilder as a workspace tab whose title follows the builder's, and whose saved
 * entry is the builder's current file path. The AI context joins the manuscript text and the prep
 * sheet's text with a newline between them. Closing is decided by SavePrompts, with a close
 * question, or a quit question when quitting.
 */
#include "app/sermontabpage.h"

#include "app/saveprompts.h"
#include "app/tabcontainer.h"
#include "data/preferences.h"
#include "views/sermonbuilder.h"
#include "views/sermonprep.h"

SermonTabPage::SermonTabPage(SermonBuilder *builder, SavePrompts *prompts)
    : TabPage(builder), m_builder(builder), m_prompts(prompts)
{
    connect(builder, &SermonBuilder::titleChanged, this, [this] { emit titleChanged(title()); });
}

QString SermonTabPage::title() const
{
    return m_builder->title().isEmpty() ? tr("Sermon Builder") : m_builder->title();
}

WorkspaceTab SermonTabPage::workspaceEntry(const QList<TabPage *> &) const
{
    return WorkspaceTab::sermon(m_builder->currentFilePath());
}

QString SermonTabPage::aiContext() const
{
    return m_builder->currentText() + QLatin1Char('\n') + m_builder->sermonPrep()->currentText();
}

void SermonTabPage::applyPreferences(const Preferences &preferences)
{
    m_builder->setQuotationTranslation(preferences.quotationTranslation);
    m_builder->setNameTranslationInQuotations(preferences.nameTranslationInQuotations);
}

bool SermonTabPage::mayClose(bool quitting)
{
    const QString name = SavePrompts::sermonName(m_builder);
    // A plain close always reaches SavePrompts. On quit, an unmodified sermon passes without a
    // prompt, and a modified one's tab is brought to the front first, so the sermon the question
    // names is in view.
    if (!quitting)
        return m_prompts->sermonMayClose(m_builder, SavePrompts::closeQuestion(name));
    if (!m_builder->isModified())
        return true;
    if (container())
        container()->showPage(this);
    return m_prompts->sermonMayClose(m_builder, SavePrompts::quitQuestion(name));
}
