/*
 * Builds and restores word study tabs. create reads the number from a saved entry under the same
 * key that entryFor writes, and reuses any open study of that number. The page forwards the view's
 * verse requests and refreshes its title and context whenever the study changes.
 */
#include "app/wordstudytabpage.h"

#include "app/tabcontainer.h"
#include "data/preferences.h"
#include "data/wordtags.h"
#include "views/wordstudyview.h"

namespace {

const char *const kNumberKey = "number";

} // namespace

TabPage *WordStudyTabPage::create(const WorkspaceTab &entry, TabContainer *tabs)
{
    const QString number = entry.place.value(QString::fromLatin1(kNumberKey));
    // Numbers are compared by Strongs::code rather than as text. A code of zero never matches, so
    // a number that yields no code always gets a new tab.
    const quint32 code = Strongs::code(number);
    for (TabPage *page : tabs->pages()) {
        auto *open = qobject_cast<WordStudyTabPage *>(page);
        if (open && code && Strongs::code(open->m_view->number()) == code) {
            // A reused tab changes translation only when the entry names one and it differs from
            // the one shown. Otherwise the study stays as it is.
            if (!entry.translation.isEmpty() && entry.translation != open->m_view->translation())
                open->m_view->showNumber(number, entry.translation);
            return open;
        }
    }
    auto *view = new WordStudyView(tabs);
    view->showNumber(number, entry.translation);
    return new WordStudyTabPage(view);
}

WorkspaceTab WordStudyTabPage::entryFor(const QString &number, const QString &translation)
{
    WorkspaceTab tab = WorkspaceTab::of(QString::fromLatin1(WorkspaceTab::Kind::WordStudy));
    tab.translation = translation;
    tab.place.insert(QString::fromLatin1(kNumberKey), number);
    return tab;
}

WordStudyTabPage::WordStudyTabPage(WordStudyView *view) : TabPage(view), m_view(view)
{
    connect(view, &WordStudyView::verseRequested, this, &TabPage::chapterRequested);
    connect(view, &WordStudyView::studyChanged, this, [this] {
        emit titleChanged(title());
        emit contextChanged();
    });
}

QString WordStudyTabPage::title() const
{
    // For example, "G25" with a lemma becomes "G25" plus a space and the lemma. With an empty
    // lemma the title is just "G25".
    const QString lemma = m_view->lemma();
    return lemma.isEmpty() ? m_view->number() : m_view->number() + QLatin1Char(' ') + lemma;
}

WorkspaceTab WordStudyTabPage::workspaceEntry(const QList<TabPage *> &) const
{
    // The entry is saved through entryFor, so create later finds the number under the same key.
    return entryFor(m_view->number(), m_view->translation());
}

QString WordStudyTabPage::aiContext() const
{
    return m_view->pageText();
}

void WordStudyTabPage::applyPreferences(const Preferences &preferences)
{
    m_view->setFontSize(preferences.fontSize);
}
