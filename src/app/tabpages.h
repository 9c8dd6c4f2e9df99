#pragma once

#include "data/workspace.h"

#include <QString>

#include <optional>

class QWidget;

// What the main window needs to know about a tab page, by the page's class (the first
// matching kind wins).
namespace TabPages {

// The page's entry in the saved workspace; nothing for a comparison or an unknown page.
std::optional<WorkspaceTab> workspaceTab(QWidget *page, const QString &tabTitle);
// The text the AI panel sees while the page is current; empty for pages without one.
QString aiContext(QWidget *page);

} // namespace TabPages
