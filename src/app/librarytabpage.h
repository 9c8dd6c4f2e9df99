#pragma once

#include "app/tabpage.h"

class LibraryTab;

// The "My Library" tab; a document chosen there opens in a tab of its own.
class LibraryTabPage : public TabPage
{
    Q_OBJECT

public:
    static TabPage *create(const WorkspaceTab &entry, TabContainer *tabs);

    explicit LibraryTabPage(LibraryTab *library);

    QString kind() const override { return QString::fromLatin1(WorkspaceTab::Kind::Library); }
    QString title() const override;
    QIcon icon() const override;
    WorkspaceTab workspaceEntry(const QList<TabPage *> &pages) const override;
};
