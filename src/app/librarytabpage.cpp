/*
 * Wraps a LibraryTab as a workspace tab page: create ignores the stored entry and builds a fresh
 * library, and a document the library asks for opens as a DocumentTabPage in the same container.
 */
#include "app/librarytabpage.h"

#include "app/documenttabpage.h"
#include "app/tabcontainer.h"
#include "views/librarytab.h"

TabPage *LibraryTabPage::create(const WorkspaceTab &, TabContainer *tabs)
{
    return new LibraryTabPage(new LibraryTab(tabs));
}

LibraryTabPage::LibraryTabPage(LibraryTab *library) : TabPage(library)
{
    connect(library, &LibraryTab::openDocumentRequested, this, [this](const QString &path) {
        // The page may be outside any container; then the request is dropped.
        if (container())
            DocumentTabPage::open(container(), path);
    });
}

QString LibraryTabPage::title() const
{
    return tr("My Library");
}

QIcon LibraryTabPage::icon() const
{
    return QIcon(QStringLiteral(":/library.png"));
}

WorkspaceTab LibraryTabPage::workspaceEntry(const QList<TabPage *> &) const
{
    // Only the kind is saved, so a restored library comes back with no place of its own.
    return WorkspaceTab::of(kind());
}
