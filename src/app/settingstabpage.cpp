/*
 * Hosts the settings view as a tab and hands it the function that carries out a notes-folder
 * change with the note store, the program's folder claim and the persistent state settings. When
 * the view reports that the folder changed, every library tab in the same container is told to
 * follow it.
 */
#include "app/settingstabpage.h"

#include "app/startup.h"
#include "app/tabcontainer.h"
#include "data/notemanager.h"
#include "views/librarytab.h"
#include "views/settingstab.h"

#include <QSettings>

SettingsTabPage::SettingsTabPage(SettingsTab *settings) : TabPage(settings), m_settings(settings)
{
    settings->setNotesFolderChange([](const QString &folder, NotesFolderMove::Choice choice) {
        QSettings state(QStringLiteral("Verantis"), QStringLiteral("State"));
        return changeNotesFolder(folder, choice, *NoteManager::instance(),
                                 NotesFolderClaim::instance(), state);
    });
    connect(settings, &SettingsTab::notesFolderChanged, this, &SettingsTabPage::followNotesFolder);
}

void SettingsTabPage::followNotesFolder()
{
    // A page not yet placed in a container has no sibling tabs to tell.
    if (!container())
        return;
    for (TabPage *page : container()->pages()) {
        if (auto *library = qobject_cast<LibraryTab *>(page->widget()))
            library->followNotesFolder();
    }
}

QString SettingsTabPage::title() const
{
    return tr("Settings");
}

QIcon SettingsTabPage::icon() const
{
    return QIcon(QStringLiteral(":/setting.png"));
}

WorkspaceTab SettingsTabPage::workspaceEntry(const QList<TabPage *> &) const
{
    return WorkspaceTab::of(kind());
}
