/*
 * Builds and saves the Global Search tab. create restores a SearchTab from a WorkspaceTab, reading
 * the query and options from the entry's place map, and workspaceEntry writes the same keys back.
 * Flags are stored as "1" only when they are set and are read as nonzero numbers, so a missing key
 * means off. Hits go out through the container: verses go to a Bible tab along with the search's
 * options, and shelf places go through ShelfPlaces.
 */
#include "app/searchtabpage.h"

#include "app/bibletabpage.h"
#include "app/shelfplaces.h"
#include "app/tabcontainer.h"
#include "views/searchtab.h"

#include <QComboBox>
#include <QSignalBlocker>

namespace {

// The keys of the place map. create and workspaceEntry have to use the same names, or a saved
// search comes back with its settings lost.
const char *const kQueryKey = "query";
const char *const kWholeWordsKey = "wholeWords";
const char *const kMatchCaseKey = "matchCase";
const char *const kAllWordsKey = "allWords";
const char *const kAllTranslationsKey = "allTranslations";
const char *const kEverythingKey = "everything";

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

} // namespace

TabPage *SearchTabPage::create(const WorkspaceTab &entry, TabContainer *tabs, ShelfIndex *index)
{
    auto *search = new SearchTab(tabs);
    if (index) {
        search->setShelfIndex(index);
        // The "everything" flag is applied only when an index is given; without one, the saved
        // flag is ignored.
        search->setSearchesEverything(entry.placeNumber(key(kEverythingKey)) != 0);
    }
    if (!entry.translation.isEmpty())
        search->setTranslation(entry.translation);
    SearchOptions options;
    options.wholeWords = entry.placeNumber(key(kWholeWordsKey)) != 0;
    options.matchCase = entry.placeNumber(key(kMatchCaseKey)) != 0;
    options.allWords = entry.placeNumber(key(kAllWordsKey)) != 0;
    // The all-translations flag is passed beside SearchOptions rather than inside it.
    search->setSearchOptions(options, entry.placeNumber(key(kAllTranslationsKey)) != 0);
    const QString query = entry.place.value(key(kQueryKey));
    // An empty saved query leaves the box as SearchTab made it.
    if (!query.isEmpty())
        search->setQuery(query);
    return new SearchTabPage(search);
}

SearchTabPage::SearchTabPage(SearchTab *search) : TabPage(search), m_search(search)
{
    connect(search, &SearchTab::verseSelected, this, &SearchTabPage::openVerse);
    connect(search, &SearchTab::placeSelected, this, &SearchTabPage::openPlace);
}

void SearchTabPage::openVerse(const QString &translation, int book, int chapter, int verse,
                              const QString &query)
{
    // A page not yet placed in a container has nowhere to open the verse.
    if (!container())
        return;
    // The hits are marked the way the search found them.
    auto *bible = qobject_cast<BibleTabPage *>(
        container()->open(WorkspaceTab::bible(translation, book, chapter)));
    // The cast is null when open gives back something other than a Bible tab, and then nothing is
    // marked.
    if (bible)
        bible->showFound(translation, book, chapter, verse, query, m_search->searchOptions());
}

void SearchTabPage::openPlace(const ShelfIndex::Place &place, const QString &query)
{
    // The search's own translation and options go along, so the place that opens can mark the hits
    // the same way.
    ShelfPlaces::open(container(), place, query, m_search->translation(),
                      m_search->searchOptions());
}

void SearchTabPage::refreshTranslations(const QStringList &translations)
{
    // The picker is found by its object name inside SearchTab; if the name does not match,
    // refreshing does nothing.
    auto *picker = m_search->findChild<QComboBox *>(QStringLiteral("searchTranslation"));
    if (!picker)
        return;
    const QString current = picker->currentText();
    // Blocking the picker's signals keeps clear() and addItems from reporting a change of
    // translation halfway through the refresh.
    const QSignalBlocker blocker(picker);
    picker->clear();
    picker->addItems(translations);
    // findText gives -1 when the earlier choice is gone, and qMax turns that into the first item:
    // if "C" was picked and the new list is ["A","B"], "A" is selected.
    picker->setCurrentIndex(qMax(0, picker->findText(current)));
}

QString SearchTabPage::title() const
{
    return tr("Global Search");
}

QIcon SearchTabPage::icon() const
{
    return QIcon(QStringLiteral(":/search.png"));
}

WorkspaceTab SearchTabPage::workspaceEntry(const QList<TabPage *> &) const
{
    WorkspaceTab tab = WorkspaceTab::of(kind());
    tab.translation = m_search->translation();
    // A query of whitespace alone is not saved.
    const QString query = m_search->query().trimmed();
    if (!query.isEmpty())
        tab.place.insert(key(kQueryKey), query);
    const SearchOptions options = m_search->searchOptions();
    // Flags that are not set are left out; create treats any key that does not read as a nonzero
    // number as off.
    const auto flag = [&tab](const char *name, bool set) {
        if (set)
            tab.place.insert(key(name), QStringLiteral("1"));
    };
    flag(kWholeWordsKey, options.wholeWords);
    flag(kMatchCaseKey, options.matchCase);
    flag(kAllWordsKey, options.allWords);
    flag(kAllTranslationsKey, m_search->searchesAllTranslations());
    flag(kEverythingKey, m_search->searchesEverything());
    return tab;
}
