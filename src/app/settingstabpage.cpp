#include "app/settingstabpage.h"

#include "views/settingstab.h"

SettingsTabPage::SettingsTabPage(SettingsTab *settings) : TabPage(settings), m_settings(settings)
{ }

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
