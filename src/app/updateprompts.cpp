/*
 * Turns the update manager's signals into what the user sees: status-bar messages, a progress bar
 * kept in the status bar, and message boxes. A check shows a busy bar. A found update either
 * explains how to update by hand or asks to download. On Yes the download starts with a 0–100 bar
 * fed directly by the manager's progress signal. Every result hides the bar again, and the window
 * is closed only when the manager reports that the installer has started.
 */
#include "app/updateprompts.h"

#include "platform/platform.h"
#include "product/version.h"
#include "ui/dialogs.h"
#include "update/updatemanager.h"

#include <QMainWindow>
#include <QProgressBar>
#include <QStatusBar>

namespace {

// How long result messages stay in the status bar, in milliseconds. The checking and downloading
// messages have no timeout and stay until they are replaced or cleared.
constexpr int kResultMessageMs = 5000;

} // namespace

// Parented to the window, so this object and its bar live exactly as long as the window does.
UpdatePrompts::UpdatePrompts(UpdateManager *manager, QMainWindow *window)
    : QObject(window), m_manager(manager), m_window(window)
{
    m_progress = new QProgressBar(window);
    m_progress->setObjectName(QStringLiteral("updateProgress"));
    m_progress->setMaximumHeight(15);
    m_progress->setMaximumWidth(200);
    m_progress->hide();
    // Added as a permanent widget with stretch 0, so ordinary status messages do not cover it.
    window->statusBar()->addPermanentWidget(m_progress, 0);

    connect(m_manager, &UpdateManager::checkStarted, this, &UpdatePrompts::onCheckStarted);
    connect(m_manager, &UpdateManager::updateAvailable, this, &UpdatePrompts::onUpdateAvailable);
    connect(m_manager, &UpdateManager::noUpdateFound, this, &UpdatePrompts::onNoUpdateFound);
    connect(m_manager, &UpdateManager::progressUpdated, m_progress, &QProgressBar::setValue);
    connect(m_manager, &UpdateManager::downloadFinished, this, &UpdatePrompts::onDownloadFinished);
    connect(m_manager, &UpdateManager::errorOccurred, this, &UpdatePrompts::onErrorOccurred);
    // Quit only once the installer really runs; if it cannot start, the program stays open.
    connect(m_manager, &UpdateManager::installerStarted, window, &QWidget::close);
}

void UpdatePrompts::checkForUpdates()
{
    m_manager->checkForUpdates();
}

void UpdatePrompts::onCheckStarted()
{
    m_window->statusBar()->showMessage(tr("Checking for updates..."));
    // A range of 0..0 makes QProgressBar show a busy indicator, because the check reports no
    // progress.
    m_progress->setRange(0, 0);
    m_progress->show();
}

void UpdatePrompts::onUpdateAvailable(const QString &version, const QString &url)
{
    m_progress->hide();
    m_window->statusBar()->clearMessage();
    // Where the platform cannot install updates itself, the user is only told about the new
    // version and nothing is downloaded.
    if (!Platform::installsUpdatesItself()) {
        // No installer for this system: say what is new and how to get it.
        Dialogs::information(
            m_window, tr("Update Available"),
            tr("Verantis %1 is available (this is %2). To update a copy built from its source "
               "folder, pull the latest changes there and run ./scripts/run again; a copy "
               "installed by a package manager is updated through it.")
                .arg(version, QStringLiteral(APP_VERSION)));
        return;
    }
    const QMessageBox::StandardButton answer = Dialogs::question(
        m_window, tr("Update Available"),
        tr("A new version (%1) is available. Would you like to download and install it now?")
            .arg(version),
        QMessageBox::Yes | QMessageBox::No);
    // Any answer but Yes leaves things as they are; the bar is already hidden.
    if (answer != QMessageBox::Yes)
        return;
    // Reset to a real range and to zero before downloading, so the values from progressUpdated
    // fill the bar from the start.
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->show();
    m_window->statusBar()->showMessage(tr("Downloading update..."));
    m_manager->startDownload(url);
}

void UpdatePrompts::onNoUpdateFound()
{
    m_progress->hide();
    m_window->statusBar()->showMessage(tr("Your version is up to date."), kResultMessageMs);
    Dialogs::information(m_window, tr("Check for Updates"),
                         tr("No updates found. You are running the latest version."));
}

// The path is not used here. Closing the window waits for the manager's installerStarted signal.
void UpdatePrompts::onDownloadFinished(const QString & /*path*/)
{
    m_progress->hide();
    m_window->statusBar()->showMessage(tr("Download complete. Launching installer..."),
                                       kResultMessageMs);
    Dialogs::information(m_window, tr("Update Ready"),
                         tr("The update has been downloaded. The application will now close to "
                            "start the installer."));
}

void UpdatePrompts::onErrorOccurred(const QString &error)
{
    m_progress->hide();
    m_window->statusBar()->showMessage(tr("Update error: ") + error, kResultMessageMs);
    Dialogs::warning(m_window, tr("Update Error"), error);
}
