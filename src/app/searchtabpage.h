#pragma once

#include "app/tabpage.h"
#include "library/shelfindex.h"

class SearchTab;

// The "Global Search" tab, saved with its query, its options, its translation and whether it
// searches the whole shelf; a verse opens in a new Bible tab, any other hit where it stands.
class SearchTabPage : public TabPage
{
    Q_OBJECT

public:
    // With an index, the tab can search the whole shelf too.
    static TabPage *create(const WorkspaceTab &entry, TabContainer *tabs,
                           ShelfIndex *index = nullptr);

    explicit SearchTabPage(SearchTab *search);

    SearchTab *search() const { return m_search; }
    // Lists these in the translation picker, keeping the one picked.
    void refreshTranslations(const QStringList &translations);

    QString kind() const override { return QString::fromLatin1(WorkspaceTab::Kind::Search); }
    QString title() const override;
    QIcon icon() const override;
    WorkspaceTab workspaceEntry(const QList<TabPage *> &pages) const override;

private:
    void openVerse(const QString &translation, int book, int chapter, int verse,
                   const QString &query);
    // Opens a hit of the whole shelf where it stands.
    void openPlace(const ShelfIndex::Place &place, const QString &query);

    SearchTab *m_search = nullptr;
};
