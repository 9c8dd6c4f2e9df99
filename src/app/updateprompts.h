#pragma once

#include <QObject>
#include <QString>

class QMainWindow;
class QProgressBar;
class UpdateManager;

// What the user sees of an update: the status-bar messages and progress bar, the offer to
// download, and the boxes for "no update", errors and a finished download. The manager
// does the network work and only reports; this decides how to show it.
class UpdatePrompts : public QObject
{
    Q_OBJECT

public:
    // Adds the (hidden) progress bar to the window's status bar.
    UpdatePrompts(UpdateManager *manager, QMainWindow *window);
    ~UpdatePrompts() override = default;

public slots:
    void checkForUpdates();

private slots:
    void onCheckStarted();
    void onUpdateAvailable(const QString &version, const QString &url);
    void onNoUpdateFound();
    void onDownloadFinished(const QString &path);
    void onErrorOccurred(const QString &error);

private:
    UpdateManager *m_manager = nullptr;
    QMainWindow *m_window = nullptr;
    QProgressBar *m_progress = nullptr;
};
