/*
 * Puts a Help menu on the window's menu bar and sends its four entries to this object's slots: a
 * new help window, the welcome wizard run as a dialog, the update check passed to the given
 * prompts object, and the About box. The object is a child of the window, so it lives as long as
 * the window does. openTourOnFirstRun can queue the tour slot once, keyed on a flag in the given
 * settings.
 */
#include "app/helpmenu.h"

#include "app/aboutbox.h"
#include "app/helpwindow.h"
#include "app/updateprompts.h"
#include "app/welcomewizard.h"
#include "ui/dialogs.h"

#include <QAction>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTimer>

namespace {

constexpr int kFirstRunTourDelayMs = 500;

} // namespace

HelpMenu::HelpMenu(QMainWindow *window, UpdatePrompts *updates)
    : QObject(window), m_window(window), m_updates(updates)
{
    QMenu *help = window->menuBar()->addMenu(tr("&Help"));
    QAction *guide = help->addAction(tr("Help"), this, &HelpMenu::onHelp);
    guide->setObjectName(QStringLiteral("helpAction"));
    guide->setShortcuts(QKeySequence::HelpContents);
    help->addAction(tr("Welcome Tour"), this, &HelpMenu::onWelcomeTour);
    help->addAction(tr("Check for Updates"), this, &HelpMenu::onCheckForUpdates);
    help->addAction(tr("About"), this, &HelpMenu::onAbout);
}

void HelpMenu::openTourOnFirstRun(QSettings &settings)
{
    const QString key = QStringLiteral("firstRun");
    if (!settings.value(key, true).toBool())
        return;
    // The timer has this object as its context, so the tour is dropped if the menu is destroyed
    // before the delay ends.
    QTimer::singleShot(kFirstRunTourDelayMs, this, &HelpMenu::onWelcomeTour);
    // The flag is written before the timer fires, so quitting within the delay still counts the
    // first run as done.
    settings.setValue(key, false);
}

void HelpMenu::onHelp()
{
    // Each use opens another window; they live until the main window goes.
    (new HelpWindow(m_window))->show();
}

void HelpMenu::onWelcomeTour()
{
    WelcomeWizard wizard(m_window);
    Dialogs::execDialog(&wizard);
}

void HelpMenu::onCheckForUpdates()
{
    m_updates->checkForUpdates();
}

void HelpMenu::onAbout()
{
    Dialogs::about(m_window, tr("About Verantis"), aboutBoxHtml());
}
