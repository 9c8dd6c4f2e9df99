#pragma once

#include "app/tabpage.h"

class SettingsTab;

// The "Settings" tab; the window that opens it listens to its settingsSaved. A change of the
// notes folder is carried out here, and the open library tabs follow it.
class SettingsTabPage : public TabPage
{
    Q_OBJECT

public:
    explicit SettingsTabPage(SettingsTab *settings);

    SettingsTab *settings() const { return m_settings; }

    QString kind() const override { return QString::fromLatin1(WorkspaceTab::Kind::Settings); }
    QString title() const override;
    QIcon icon() const override;
    WorkspaceTab workspaceEntry(const QList<TabPage *> &pages) const override;

private:
    void followNotesFolder();

    SettingsTab *m_settings = nullptr;
};
