#pragma once

#include <QObject>

class QMainWindow;
class QSettings;
class UpdatePrompts;

// The main window's Help menu: the help guide, the welcome tour, the update check and the
// About box. The tour also opens by itself once, just after the very first start.
class HelpMenu : public QObject
{
    Q_OBJECT

public:
    // Adds "&Help" to the window's menu bar.
    HelpMenu(QMainWindow *window, UpdatePrompts *updates);
    ~HelpMenu() override = default;

    // On a first start (the store's "firstRun", true when missing) the tour opens about half
    // a second from now, over the shown window; the flag is cleared at once.
    void openTourOnFirstRun(QSettings &settings);

public slots:
    void onHelp();
    void onWelcomeTour();
    void onCheckForUpdates();
    void onAbout();

private:
    QMainWindow *m_window = nullptr;
    UpdatePrompts *m_updates = nullptr;
};
