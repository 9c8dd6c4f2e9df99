#pragma once

#include "app/tabpage.h"

class BibleReader;
class CommentaryView;

// A commentary tab: one commentary's notes on the chapter of the Bible tab it follows, or on a
// chapter of its own once that tab is gone. Saved with its commentary, its chapter and verse,
// and the place of the tab it follows.
class CommentaryTabPage : public TabPage
{
    Q_OBJECT

public:
    static TabPage *create(const WorkspaceTab &entry, TabContainer *tabs);
    // Opens one that follows the Bible tab in front, else the first one.
    static TabPage *openFollowing(TabContainer *tabs);

    explicit CommentaryTabPage(CommentaryView *view);

    CommentaryView *view() const { return m_view; }

    QString kind() const override { return QString::fromLatin1(WorkspaceTab::Kind::Commentary); }
    QString title() const override;
    WorkspaceTab workspaceEntry(const QList<TabPage *> &pages) const override;
    void restoreLinks(const WorkspaceTab &entry, const QList<TabPage *> &pages) override;
    QString aiContext() const override;
    void applyPreferences(const Preferences &preferences) override;

private:
    CommentaryView *m_view = nullptr;
};
