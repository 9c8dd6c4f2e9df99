/*
 * Wraps a ParallelReader in a tab page that shows one chapter in two translations. The left
 * translation travels in the entry's translation field and the right in the place key "second".
 * entryFor builds such an entry, and workspaceEntry uses it to save the current pair and chapter,
 * so saving and create read the same layout. Navigation from the reader is handled inside the tab
 * rather than passed to the container.
 */
#include "app/comparisontabpage.h"

#include "app/tabcontainer.h"
#include "data/preferences.h"
#include "views/parallelreader.h"

namespace {

const char *const kSecondKey = "second";

} // namespace

TabPage *ComparisonTabPage::create(const WorkspaceTab &entry, TabContainer *tabs)
{
    auto *comparison = new ParallelReader(entry.translation,
                                          entry.place.value(QString::fromLatin1(kSecondKey)), tabs);
    // A book or chapter of 0 or less falls back to 1.
    comparison->displayChapter(entry.book > 0 ? entry.book : 1,
                               entry.chapter > 0 ? entry.chapter : 1);
    return new ComparisonTabPage(comparison);
}

WorkspaceTab ComparisonTabPage::entryFor(const QString &left, const QString &right, int book,
                                         int chapter)
{
    WorkspaceTab entry = WorkspaceTab::of(QString::fromLatin1(WorkspaceTab::Kind::Comparison));
    entry.translation = left;
    entry.book = book;
    entry.chapter = chapter;
    entry.place.insert(QString::fromLatin1(kSecondKey), right);
    return entry;
}

ComparisonTabPage::ComparisonTabPage(ParallelReader *comparison)
    : TabPage(comparison), m_comparison(comparison)
{
    connect(comparison, &ParallelReader::navigateRequested, this,
            [this](const QString &, const QString &, int book, int chapter) {
                m_comparison->displayChapter(book, chapter);
                emit contextChanged();
            });
    connect(comparison, &ParallelReader::verseSelected, this, &TabPage::quotationChosen);
    connect(comparison, &ParallelReader::searchRequested, this, &TabPage::searchRequested);
}

QString ComparisonTabPage::title() const
{
    // The left and right translation names are joined with " / ".
    return QStringLiteral("%1 / %2").arg(m_comparison->v1(), m_comparison->v2());
}

WorkspaceTab ComparisonTabPage::workspaceEntry(const QList<TabPage *> &) const
{
    return entryFor(m_comparison->v1(), m_comparison->v2(), m_comparison->book(),
                    m_comparison->chapter());
}

QString ComparisonTabPage::aiContext() const
{
    return m_comparison->currentText();
}

void ComparisonTabPage::applyPreferences(const Preferences &preferences)
{
    m_comparison->setFontSize(preferences.fontSize);
    m_comparison->setFontFamily(preferences.fontFamily);
}

QString ComparisonTabPage::sidebarTranslation() const
{
    // The sidebar follows the left translation.
    return m_comparison->v1();
}
