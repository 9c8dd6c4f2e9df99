#pragma once

#include "data/preferences.h"
#include "platform/secretstore.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>

class AddBooksWindow;
class BibleReader;
class DictionaryPanel;
class HelpMenu;
class LibrarySidebar;
class QCloseEvent;
class QSplitter;
class ReaderDesk;
class SavePrompts;
class SermonDesk;
class ShelfIndexKeeper;
class TabContainer;
class TabPage;
class UpdateManager;

// The program's only top-level window: the menus, the sidebar on the left, the tabs on the
// right and the panels, with the routes between them. The tabs carry their own state.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // The cloud API key lives in secrets (the system keychain unless a test passes a store).
    explicit MainWindow(QWidget *parent = nullptr, std::unique_ptr<SecretStore> secrets = {});
    ~MainWindow() override;

    UpdateManager *updateManager() const;

public slots:
    // A commentary tab that follows the Bible tab in front (else the first one).
    void openCommentaryTab();
    // The first Sermons tab, else a new one.
    void showSermons();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void setupUI();
    // The translation of the tab that will be in front once the workspace is restored.
    QString frontTranslation() const;
    // Every kind of tab the workspace can open and restore, one line each.
    void registerTabKinds();
    void connectSidebar();
    // The File, Edit and View menus with the window's keys, then the Help menu with the
    // update check behind it.
    void setupMenus();
    void saveState();
    void loadState();

    // Opening tabs
    void onAddTabClicked();
    void onSearchTabRequested(const QString &query = QString());
    TabPage *createSettingsPage();
    void onSettingsSaved(const Preferences &preferences);
    // The dictionary and the AI panel take the preferences.
    void applyPanelPreferences();

    void onCollapseRequested();
    // Adding books: one window at a time; the pickers follow the stores by themselves.
    void onAddBooksRequested();
    // The main window's look with the interface font this machine has.
    QString windowStyle() const;

    // Layout
    LibrarySidebar *m_sidebar = nullptr;
    TabContainer *m_tabs = nullptr;
    QSplitter *m_splitter = nullptr;
    DictionaryPanel *m_dictionaryPanel = nullptr;
    ReaderDesk *m_readers = nullptr;
    SermonDesk *m_sermons = nullptr;
    ShelfIndexKeeper *m_shelfIndex = nullptr;
    int m_sidebarWidth = 300;

    // Preferences, read at start-up and replaced as a whole when settings are saved
    Preferences m_preferences;
    std::unique_ptr<SecretStore> m_secrets;
    // The key could not be kept in a keychain: it lives for this run only.
    bool m_apiKeySessionOnly = false;

    // Questions before writing is lost, menus and updates
    SavePrompts *m_savePrompts = nullptr;
    UpdateManager *m_updateManager = nullptr;
    HelpMenu *m_helpMenu = nullptr;
    QPointer<AddBooksWindow> m_addBooksWindow;
};
