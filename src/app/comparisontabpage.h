#pragma once

#include "app/tabpage.h"

class ParallelReader;

// A comparison tab: one chapter in two translations side by side.
class ComparisonTabPage : public TabPage
{
    Q_OBJECT

public:
    // entry.translation on the left, place "second" on the right.
    static TabPage *create(const WorkspaceTab &entry, TabContainer *tabs);
    static WorkspaceTab entryFor(const QString &left, const QString &right, int book, int chapter);

    explicit ComparisonTabPage(ParallelReader *comparison);

    ParallelReader *comparison() const { return m_comparison; }

    QString kind() const override { return QString::fromLatin1(WorkspaceTab::Kind::Comparison); }
    QString title() const override;
    WorkspaceTab workspaceEntry(const QList<TabPage *> &pages) const override;
    QString aiContext() const override;
    void applyPreferences(const Preferences &preferences) override;
    QString sidebarTranslation() const override;

private:
    ParallelReader *m_comparison = nullptr;
};
