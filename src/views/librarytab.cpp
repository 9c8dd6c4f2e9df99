/*
 * Lists the study documents in the notes folder's library folder and lets the user add, open and
 * remove them. The constructor builds the page and calls followNotesFolder, which sets the folder
 * path, creates the folder when missing and runs scanLibrary. scanLibrary refills the list from
 * the folder, naming a file by the title kept in m_known when its size and modification time still
 * match, and passes the rest to the DocumentInfoReader. Each infoRead answer reaches onInfoRead,
 * which stores the info and renames the matching rows. Every row carries its absolute path in
 * Qt::UserRole, which opening, removing and renaming go by.
 */
#include "views/librarytab.h"

#include "data/atomicfile.h"
#include "data/notesfolder.h"
#include "library/documentinforeader.h"
#include "library/documentrules.h"
#include "ui/dialogs.h"
#include "ui/theme.h"
#include "views/documentreader.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

namespace {

const char kAddButtonStyle[] =
    "QPushButton { background-color: " THEME_ACCENT "; color: " THEME_TEXT_BRIGHT
    "; padding: 12px; font-weight: bold; "
    "border-radius: 4px; border: none; font-size: 15px; } QPushButton:hover { "
    "background-color: " THEME_ACCENT_HOVER "; }";
const char kHeadingStyle[] = "font-size: 28px; font-weight: bold; color: " THEME_LINK ";";
const char kDescriptionStyle[] = "color: " THEME_MUTED "; font-size: 14px;";
const char *const kListStyle = Theme::kResultListStyle;
const char kRefreshButtonStyle[] =
    "QPushButton { background-color: " THEME_CONTROL "; color: " THEME_TEXT_BRIGHT
    "; border: 1px solid " THEME_BORDER "; padding: 10px; "
    "} QPushButton:hover { background-color: " THEME_CONTROL_HOVER "; }";

} // namespace

LibraryTab::LibraryTab(QWidget *parent) : QWidget(parent)
{
    // Setup page
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(20);

    auto *addButton =
        new QPushButton(QIcon::fromTheme(QStringLiteral("list-add")), tr(" Add to Library"), this);
    addButton->setObjectName(QStringLiteral("addToLibraryButton"));
    addButton->setStyleSheet(QLatin1String(kAddButtonStyle));
    connect(addButton, &QPushButton::clicked, this, &LibraryTab::onAddToLibrary);
    layout->addWidget(addButton);

    auto *heading = new QLabel(tr("My Library"), this);
    heading->setStyleSheet(QLatin1String(kHeadingStyle));
    layout->addWidget(heading);

    auto *description = new QLabel(tr("Browse and read your PDF and EPUB study materials."), this);
    description->setStyleSheet(QLatin1String(kDescriptionStyle));
    layout->addWidget(description);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("libraryList"));
    m_list->setStyleSheet(QLatin1String(kListStyle));
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(m_list);

    // The reader is created and connected before followNotesFolder runs the first scan, since that
    // scan hands it the unread paths and its answers must already reach onInfoRead.
    m_infoReader = new DocumentInfoReader(DocumentReader::utilsFolder(), this);
    connect(m_infoReader, &DocumentInfoReader::infoRead, this, &LibraryTab::onInfoRead);

    // Setup folder
    followNotesFolder();

    connect(m_list, &QListWidget::itemDoubleClicked, this, &LibraryTab::onItemDoubleClicked);
    connect(m_list, &QListWidget::customContextMenuRequested, this,
            &LibraryTab::onCustomContextMenu);

    auto *refreshButton = new QPushButton(tr("Refresh Library"), this);
    refreshButton->setObjectName(QStringLiteral("refreshLibraryButton"));
    refreshButton->setStyleSheet(QLatin1String(kRefreshButtonStyle));
    connect(refreshButton, &QPushButton::clicked, this, &LibraryTab::scanLibrary);
    layout->addWidget(refreshButton);
}

void LibraryTab::followNotesFolder()
{
    m_libraryPath = NotesFolder::libraryFolder();
    // A missing folder is created, so later copies from onAddToLibrary have somewhere to go; an
    // empty folder simply lists no rows.
    if (!QFileInfo::exists(m_libraryPath))
        QDir().mkpath(m_libraryPath);
    scanLibrary();
}

void LibraryTab::scanLibrary()
{
    // Every row is rebuilt from the folder; a title survives a rescan only through m_known, never
    // through the old rows.
    m_list->clear();
    const QDir folder(m_libraryPath);
    // Only plain files, in no set order; DocumentRules decides which file names count as
    // documents.
    const QFileInfoList files = folder.entryInfoList(QDir::Files, QDir::Unsorted);
    QStringList unread;
    for (const QFileInfo &file : files) {
        if (!DocumentRules::isLibraryDocument(file.fileName()))
            continue;
        const QString path = file.absoluteFilePath();
        auto *item = new QListWidgetItem(file.fileName(), m_list);
        item->setData(Qt::UserRole, path);
        item->setIcon(QIcon::fromTheme(DocumentRules::iconNameFor(file.fileName())));
        // A cached title is reused only when both the size and the modification time equal what
        // was stored, so a file rewritten in place is read again.
        const auto known = m_known.constFind(path);
        if (known != m_known.constEnd() && known->size == file.size()
            && known->modified == file.lastModified())
            item->setText(DocumentRules::displayName(known->info, file.fileName()));
        else
            unread << path;
    }
    // All files without a matching cache entry go in one batch; until an answer arrives, their
    // rows show the file name.
    m_infoReader->read(unread);
}

void LibraryTab::onInfoRead(const QString &path, const DocumentRules::DocumentInfo &info)
{
    const QFileInfo file(path);
    // The size and time stored are the file's state when the answer arrives, which the next scan
    // compares against.
    m_known.insert(path, {file.size(), file.lastModified(), info});
    // Every row with that path is renamed; a path no longer listed, such as a file removed since
    // the scan, only updates the cache.
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem *item = m_list->item(row);
        if (item->data(Qt::UserRole).toString() == path)
            item->setText(DocumentRules::displayName(info, file.fileName()));
    }
}

void LibraryTab::onItemDoubleClicked(QListWidgetItem *item)
{
    if (item)
        emit openDocumentRequested(item->data(Qt::UserRole).toString());
}

void LibraryTab::onAddToLibrary()
{
    const QStringList chosen = Dialogs::getOpenFileNames(
        this, tr("Add Documents to Library"), QString(),
        tr("Study Documents (*.pdf *.epub);;PDF Files (*.pdf);;EPUB Files (*.epub)"));
    if (chosen.isEmpty())
        return;

    int added = 0;
    for (const QString &source : chosen) {
        const QString fileName = QFileInfo(source).fileName();
        // The target keeps the source's file name, so two picked files with the same name collide:
        // the second finds the first's copy and asks whether to overwrite it.
        const QString target = m_libraryPath + QLatin1Char('/') + fileName;
        if (QFileInfo::exists(target)) {
            // Picked from inside the library: it is already there, and replacing it with
            // itself would only put the one copy at risk.
            if (QFileInfo(source) == QFileInfo(target))
                continue;
            const QMessageBox::StandardButton answer = Dialogs::question(
                this, tr("File Exists"),
                tr("The file '%1' already exists in your library. Overwrite?").arg(fileName),
                QMessageBox::Yes | QMessageBox::No);
            if (answer != QMessageBox::Yes)
                continue;
        }
        // Only a copy that reports success counts toward added; a failed one is passed over
        // without a message.
        if (replaceFileAtomically(source, target))
            ++added;
    }

    // When every file was declined, skipped or failed (say two picked, one declined and one
    // failing, leaving added at 0), nothing is rescanned or announced.
    if (added > 0) {
        scanLibrary();
        Dialogs::information(this, tr("Success"),
                             tr("Successfully added %1 document(s) to your library.").arg(added));
    }
}

void LibraryTab::onCustomContextMenu(const QPoint &pos)
{
    // Right-clicking empty space below the rows finds no item, so no menu opens.
    QListWidgetItem *item = m_list->itemAt(pos);
    if (!item)
        return;
    const QString path = item->data(Qt::UserRole).toString();
    // The file that goes is named, whatever title the list shows for it.
    const QString name = QFileInfo(path).fileName();

    QMenu menu(this);
    QAction *openAction = menu.addAction(tr("Open Document"));
    QAction *removeAction =
        menu.addAction(QIcon::fromTheme(QStringLiteral("list-remove")), tr("Remove from Library"));
    // The requested position is in the viewport's coordinates, so it is mapped from the viewport
    // to place the menu at the pointer.
    QAction *chosen = Dialogs::execMenu(&menu, m_list->viewport()->mapToGlobal(pos));

    if (chosen == openAction) {
        emit openDocumentRequested(path);
    } else if (chosen == removeAction) {
        const QMessageBox::StandardButton answer = Dialogs::question(
            this, tr("Remove Document"),
            tr("Are you sure you want to permanently remove '%1' from your library?").arg(name),
            QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
        // The file is deleted from disk, not just unlisted; the list is rescanned only when the
        // deletion succeeded.
        if (QFile::remove(path))
            scanLibrary();
        else
            Dialogs::critical(
                this, tr("Error"),
                tr("Could not remove the file. It may be in use by another program."));
    }
}
