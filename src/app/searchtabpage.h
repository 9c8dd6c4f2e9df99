#pragma once

#include "app/tabpage.h"

class SearchTab;

// The "Global Search" tab, saved with its query, its options and its translation; a result
// opens in a new Bible tab.
class SearchTabPage : public TabPage
{
    Q_OBJECT

public:
    static TabPage *create(const WorkspaceTab &entry, TabContainer *tabs);

    explicit SearchTabPage(SearchTab *search);

    SearchTab *search() const { return m_search; }
    // Lists these in the translation picker, keeping the one picked.
    void refreshTranslations(const QStringList &translations);

    QString kind() const override { return QString::fromLatin1(WorkspaceTab::Kind::Search); }
    QString title() const override;
    QIcon icon() const override;
    WorkspaceTab workspaceEntry(const QList<TabPage *> &pages) const override;

private:
    SearchTab *m_search = nullptr;
};
