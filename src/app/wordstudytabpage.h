#pragma once

#include "app/tabpage.h"

class WordStudyView;

// A word study tab: every occurrence of one Strong's number, saved with its number and the
// translation picked.
class WordStudyTabPage : public TabPage
{
    Q_OBJECT

public:
    // An open tab that studies the same number is shown instead of a second one.
    static TabPage *create(const WorkspaceTab &entry, TabContainer *tabs);
    // The entry of a study of number ("G25") in translation (empty: the first that carries
    // numbers).
    static WorkspaceTab entryFor(const QString &number, const QString &translation);

    explicit WordStudyTabPage(WordStudyView *view);

    WordStudyView *view() const { return m_view; }

    QString kind() const override { return QString::fromLatin1(WorkspaceTab::Kind::WordStudy); }
    QString title() const override;
    WorkspaceTab workspaceEntry(const QList<TabPage *> &pages) const override;
    QString aiContext() const override;
    void applyPreferences(const Preferences &preferences) override;

private:
    WordStudyView *m_view = nullptr;
};
