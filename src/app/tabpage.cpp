/*
 * Makes each page object a Qt child of its widget, so it is deleted along with it and of finds it
 * among direct children; the base hooks do nothing.
 */
#include "app/tabpage.h"

#include "data/preferences.h"

#include <QWidget>

TabPage::TabPage(QWidget *widget) : QObject(widget), m_widget(widget)
{ }

TabPage *TabPage::of(QWidget *widget)
{
    return widget ? widget->findChild<TabPage *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void TabPage::restoreLinks(const WorkspaceTab &, const QList<TabPage *> &)
{ }

void TabPage::applyPreferences(const Preferences &)
{ }

bool TabPage::mayClose(bool)
{
    return true;
}
