/*
 * Wraps a DocumentReader in a tab page, one tab per file name. Before building a reader, create
 * returns any open tab whose file has the same name, whatever its folder. The reader's reading
 * position is saved under "position" and restored only when it is above 0. The title starts as the
 * file name and becomes the document's own title once the reader reports it.
 */
#include "app/documenttabpage.h"

#include "app/tabcontainer.h"
#include "views/documentreader.h"

#include <QFileInfo>

namespace {

const char *const kPositionKey = "position";

} // namespace

TabPage *DocumentTabPage::create(const WorkspaceTab &entry, TabContainer *tabs)
{
    // One tab per file name: the same name from another folder shares it.
    const QString name = QFileInfo(entry.filePath).fileName();
    // On a match the existing page is returned, and this entry's saved position is not applied to
    // it.
    for (TabPage *page : tabs->pages()) {
        auto *open = qobject_cast<DocumentTabPage *>(page);
        if (open && QFileInfo(open->m_reader->filePath()).fileName() == name)
            return open;
    }
    auto *reader = new DocumentReader(entry.filePath, tabs);
    const int position = entry.placeNumber(QString::fromLatin1(kPositionKey));
    // A position of 0 or less leaves the reader's position untouched.
    if (position > 0)
        reader->setReadingPosition(position);
    return new DocumentTabPage(reader, name);
}

TabPage *DocumentTabPage::open(TabContainer *tabs, const QString &filePath)
{
    return tabs->open(WorkspaceTab::document(filePath, QFileInfo(filePath).fileName()));
}

DocumentTabPage::DocumentTabPage(DocumentReader *reader, const QString &title)
    : TabPage(reader), m_reader(reader), m_title(title)
{
    // The tab shows the document's own title once it is read.
    connect(reader, &DocumentReader::titleChanged, this, [this](const QString &text) {
        m_title = text;
        emit titleChanged(text);
    });
}

WorkspaceTab DocumentTabPage::workspaceEntry(const QList<TabPage *> &) const
{
    WorkspaceTab tab = WorkspaceTab::document(m_reader->filePath(), m_title);
    const int position = m_reader->readingPosition();
    // A position of 0 writes no key, matching create's check for a value above 0.
    if (position > 0)
        tab.place.insert(QString::fromLatin1(kPositionKey), QString::number(position));
    return tab;
}

QString DocumentTabPage::aiContext() const
{
    return m_reader->currentText();
}
