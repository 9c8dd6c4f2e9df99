/*
 * Keeps the workspace's tabs as widgets in a QTabWidget, each paired with the TabPage that
 * TabPage::of finds on that widget. Pages come in through open, which builds them with the factory
 * registered for the entry's kind, or through add, which wires a new page once and re-sends its
 * requests as the container's own signals. The stored preferences go to every page as it is added.
 * workspace and restore turn the pages into saved entries and back, and links between pages are
 * restored only after every page is open. Closing a tab asks its page first through mayClose.
 */
#include "app/tabcontainer.h"

#include "app/tabpage.h"

TabContainer::TabContainer(QWidget *parent) : QTabWidget(parent)
{
    setObjectName(QStringLiteral("workspaceTabs"));
    setTabsClosable(true);
    // Every close-button press goes through closePage, so the page can refuse.
    connect(this, &QTabWidget::tabCloseRequested, this, &TabContainer::closePage);
    // The index is turned into a page here, so a tab whose widget has no TabPage reports null.
    connect(this, &QTabWidget::currentChanged, this,
            [this](int index) { emit currentPageChanged(pageAt(index)); });
}

void TabContainer::registerKind(const QString &kind, Factory factory)
{
    m_factories.insert(kind, std::move(factory));
}

TabPage *TabContainer::open(const WorkspaceTab &entry, bool makeCurrent)
{
    // QHash::value gives an empty Factory for a kind nobody registered, and the next line turns
    // that into a null page.
    const Factory factory = m_factories.value(entry.kind);
    TabPage *page = factory ? factory(entry, this) : nullptr;
    // A factory may also return null, and only a real page is added.
    return page ? add(page, makeCurrent) : nullptr;
}

TabPage *TabContainer::add(TabPage *page, bool makeCurrent)
{
    // A factory may hand back a page that is already open. Such a page is not wired or added a
    // second time, so its signals are never connected twice; it is only brought to the front when
    // makeCurrent is set.
    if (indexOf(page->widget()) < 0) {
        page->setContainer(this);
        page->applyPreferences(m_preferences);
        wire(page);
        // Icon and title are read once here; later titles arrive through titleChanged.
        addTab(page->widget(), page->icon(), page->title());
    }
    if (makeCurrent)
        showPage(page);
    return page;
}

void TabContainer::wire(TabPage *page)
{
    connect(page, &TabPage::titleChanged, this,
            [this, page](const QString &title) { setTabText(indexOf(page->widget()), title); });
    connect(page, &TabPage::quotationChosen, this, &TabContainer::quotationChosen);
    connect(page, &TabPage::chapterRequested, this, &TabContainer::chapterRequested);
    connect(page, &TabPage::searchRequested, this, &TabContainer::searchRequested);
    connect(page, &TabPage::dictionaryEntryRequested, this,
            &TabContainer::dictionaryEntryRequested);
    connect(page, &TabPage::sermonRequested, this, &TabContainer::sermonRequested);
    connect(page, &TabPage::contextChanged, this, [this, page] {
        // Only the page in front speaks for the AI, so a change in a background page is dropped.
        if (currentPage() == page)
            emit currentContextChanged();
    });
    connect(page, &TabPage::locationChanged, this, [this, page] { emit locationChanged(page); });
}

void TabContainer::showPage(TabPage *page)
{
    if (page)
        setCurrentWidget(page->widget());
}

TabPage *TabContainer::currentPage() const
{
    return TabPage::of(currentWidget());
}

TabPage *TabContainer::pageAt(int index) const
{
    return TabPage::of(widget(index));
}

QList<TabPage *> TabContainer::pages() const
{
    QList<TabPage *> result;
    for (int i = 0; i < count(); ++i) {
        // Widgets without a TabPage are skipped, so positions in this list can differ from tab
        // indexes.
        if (TabPage *page = pageAt(i))
            result << page;
    }
    return result;
}

TabPage *TabContainer::firstPage(const char *kind) const
{
    for (TabPage *page : pages()) {
        if (page->is(kind))
            return page;
    }
    return nullptr;
}

int TabContainer::countOf(const char *kind) const
{
    int result = 0;
    for (TabPage *page : pages())
        result += page->is(kind) ? 1 : 0;
    return result;
}

bool TabContainer::showFirst(const char *kind)
{
    TabPage *page = firstPage(kind);
    showPage(page);
    // The page pointer converts to bool: true when a page was found and shown.
    return page;
}

void TabContainer::applyPreferences(const Preferences &preferences)
{
    // Stored first so pages opened later take the same preferences.
    m_preferences = preferences;
    for (TabPage *page : pages())
        page->applyPreferences(preferences);
}

Workspace TabContainer::workspace() const
{
    Workspace workspace;
    const QList<TabPage *> saved = pages();
    QList<bool> written;
    // written marks, for each tab index, whether that tab has a page and therefore a saved entry.
    // savedActiveIndex gets this together with the current tab index.
    for (int i = 0; i < count(); ++i)
        written << (pageAt(i) != nullptr);
    for (TabPage *page : saved)
        workspace.tabs << page->workspaceEntry(saved);
    workspace.activeIndex = Workspace::savedActiveIndex(written, currentIndex());
    return workspace;
}

void TabContainer::restore(const Workspace &workspace)
{
    // A document opened twice shares one tab, so the current tab is kept by page; a tab that
    // does not come back leaves the current one to its left neighbour.
    QList<TabPage *> restored;
    TabPage *active = nullptr;
    for (int i = 0; i < workspace.tabs.size(); ++i) {
        TabPage *page = open(workspace.tabs.at(i), false);
        restored << page;
        // The active page is the last opened page at or before activeIndex, or the first page that
        // opened when none before it came back. With activeIndex 2 and tab 2 of an unknown kind,
        // tab 1 becomes current. With activeIndex 0 and tab 0 missing, tab 1 does.
        if (page && (i <= workspace.activeIndex || !active))
            active = page;
    }
    // Links are restored in a second pass so a page can refer to one that opens after it. restored
    // keeps its nulls so positions still match workspace.tabs.
    for (int i = 0; i < restored.size(); ++i) {
        if (restored.at(i))
            restored.at(i)->restoreLinks(workspace.tabs.at(i), restored);
    }
    // Nothing is brought forward for a negative activeIndex or when no tab came back, and only a
    // page still in the tab widget is shown.
    if (workspace.activeIndex >= 0 && active && indexOf(active->widget()) >= 0)
        showPage(active);
}

bool TabContainer::mayQuit()
{
    for (TabPage *page : pages()) {
        // The first page that refuses stops the loop; pages after it are not asked.
        if (!page->mayClose(true))
            return false;
    }
    return true;
}

void TabContainer::closePage(int index)
{
    QWidget *page = widget(index);
    if (!page)
        return;
    // A widget without a TabPage closes without a question.
    if (TabPage *tab = TabPage::of(page); tab && !tab->mayClose(false))
        return;
    removeTab(index);
    // The widget is deleted once control returns to the event loop, after the signal that asked
    // for the close has finished.
    page->deleteLater();
}
