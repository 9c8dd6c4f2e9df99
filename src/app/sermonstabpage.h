#pragma once

#include "app/tabpage.h"

class SermonShelf;
class SermonsView;

// The "Sermons" tab: every sermon in the notes folder, saved with its passage and words
// filters. A sermon chosen there is only asked for; the window opens it in the Sermon Builder.
class SermonsTabPage : public TabPage
{
    Q_OBJECT

public:
    static SermonsTabPage *create(const WorkspaceTab &entry, TabContainer *tabs,
                                  SermonShelf *shelf);

    explicit SermonsTabPage(SermonsView *view);

    SermonsView *view() const { return m_view; }

    QString kind() const override { return QString::fromLatin1(WorkspaceTab::Kind::Sermons); }
    QString title() const override;
    QIcon icon() const override;
    WorkspaceTab workspaceEntry(const QList<TabPage *> &pages) const override;
    QString aiContext() const override;

signals:
    void openSermonRequested(const QString &path);

private:
    SermonsView *m_view = nullptr;
};
