#pragma once

#include "data/preferences.h"
#include "data/workspace.h"

#include <QHash>
#include <QTabWidget>

#include <functional>

class TabPage;

// The workspace's tabs: opens them by kind (through the factory registered for it), closes
// them after asking the page, saves and restores them as a workspace, hands new preferences to
// every page and says which page is in front. The window never loops over the tabs itself.
class TabContainer : public QTabWidget
{
    Q_OBJECT

public:
    // Builds the page an entry describes (or returns an open one that already shows it).
    using Factory = std::function<TabPage *(const WorkspaceTab &entry, TabContainer *tabs)>;

    explicit TabContainer(QWidget *parent = nullptr);
    ~TabContainer() override = default;

    void registerKind(const QString &kind, Factory factory);

    // Opens the page the entry describes and puts it in front; null for an unknown kind.
    TabPage *open(const WorkspaceTab &entry, bool makeCurrent = true);
    // Adds a page built elsewhere (or shows it when it is open already).
    TabPage *add(TabPage *page, bool makeCurrent = true);
    void showPage(TabPage *page);

    TabPage *currentPage() const;
    TabPage *pageAt(int index) const;
    QList<TabPage *> pages() const;
    TabPage *firstPage(const char *kind) const;
    int countOf(const char *kind) const;
    // Puts the first page of the kind in front; false when there is none.
    bool showFirst(const char *kind);

    const Preferences &preferences() const { return m_preferences; }
    // Taken by every open page and by the pages opened later.
    void applyPreferences(const Preferences &preferences);
    // Remembered for pages opened later, without touching the open ones.
    void setPreferences(const Preferences &preferences) { m_preferences = preferences; }

    Workspace workspace() const;
    // Opens every tab of the workspace and puts its current one in front; a kind no factory
    // knows is left out.
    void restore(const Workspace &workspace);
    // Asks every page (the unsaved sermons) whether the program may quit.
    bool mayQuit();

signals:
    void currentPageChanged(TabPage *page);
    // Requests of the pages, as the pages send them.
    void quotationChosen(const QString &html);
    void chapterRequested(const QString &translation, int book, int chapter, int verse);
    void searchRequested(const QString &query);
    void dictionaryEntryRequested(const QString &dictionary, const QString &term);
    void sermonRequested(const QString &path);
    // The page in front has something new for the AI.
    void currentContextChanged();
    void locationChanged(TabPage *page);

private:
    void closePage(int index);
    void wire(TabPage *page);

    QHash<QString, Factory> m_factories;
    Preferences m_preferences;
};
