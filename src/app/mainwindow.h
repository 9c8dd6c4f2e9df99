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
class NavigationBar;
class QCloseEvent;
class QSplitter;
class QTabWidget;
class SavePrompts;
class SermonBuilder;
class UpdateManager;
struct WorkspaceTab;

// The program's only top-level window: the sidebar on the left, the tabs on the right, and
// the switchboard that decides which tab answers each request.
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

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void onChapterSelected(const QString &translation, int bookNum, int chapterNum);
    void onAddTabClicked();
    void addNewBibleTab(const QString &translation = QString());
    void onTabChanged(int index);
    void saveState();
    void loadState();
    void updateFonts(const QString &family, int size);
    void onSearchTabRequested(const QString &query = QString());
    void onSettingsRequested();
    void onLibraryRequested();
    void onOpenDocumentRequested(const QString &filePath);
    void updateAiContext();

private:
    void setupUI();
    // The File, Edit and View menus with the window's keys, then the Help menu with the
    // update check behind it.
    void setupMenus();
    void onTabCloseRequested(int index);
    void onCollapseRequested();
    void onBibleVersionChanged(const QString &version);
    void onSearchVerseSelected(const QString &translation, int book, int chapter, int verse,
                               const QString &query);
    void onBibleReferenceClicked(const QString &reference);
    void onReaderNavigateRequested(int direction);
    void openComparison(BibleReader *reader, const QString &translation);
    void onSettingsSaved(const Preferences &preferences);
    // The restored page; a sermon file that could not be reopened is added to unreadable.
    QWidget *restoreTab(const WorkspaceTab &tab, QStringList *unreadable);
    // Shown once the window is up.
    void tellSermonsNotReopened(const QStringList &paths);
    void setupSermonBuilderTab(SermonBuilder *builder);
    void onSermonTitleChanged(const QString &title);
    SermonBuilder *addSermonBuilderTab(SermonBuilder *builder = nullptr);
    // Where verses, AI text and prep-sheet data go: the sermon tab in front, else the sermon
    // edited last, else the first sermon tab from the left, else a new one.
    SermonBuilder *sermonBuilderForInput(bool switchToIt);
    // Says on the status line which sermon received text when more than one is open.
    void tellWhereInserted(SermonBuilder *builder);
    int sermonTabCount() const;
    void insertIntoSermon(const QString &text);
    // A quotation from a reader goes where the manuscript's cursor stands.
    void insertQuotationIntoSermon(const QString &html);
    void onDictionaryChapterRequested(const QString &translation, int book, int chapter, int verse);
    // Hands the chosen quotation translation to every sermon builder and the dictionary panel,
    // and whether quotations name it to the builders and the readers.
    void applyQuotationTranslation();
    void onSermonPrepData(const QMap<QString, QString> &data, bool requested);
    // Back, forward, the "go to" box and the chapter notes of the reader in front.
    void setupNavigation();
    void goToReference(const QString &typed);
    void moveInHistory(bool back);
    void onReaderLocationChanged();
    // The sidebar, the buttons and the tab title follow the reader in front.
    void followCurrentReader();
    // Opens the chapter as a chapter choice does, then scrolls to the verse and marks it.
    void showVerse(const QString &translation, int book, int chapter, int verse, int lastVerse = 0);
    // Adding books: one window at a time; the pickers follow the stores by themselves.
    void onAddBooksRequested();
    // The main window's look with the interface font this machine has.
    QString windowStyle() const;
    BibleReader *currentReader() const;
    int firstTabOf(const char *className) const;
    // Makes the first tab of that class current; false when there is none.
    bool switchToTab(const char *className);

    // Layout
    LibrarySidebar *m_sidebar = nullptr;
    QTabWidget *m_tabWidget = nullptr;
    QSplitter *m_splitter = nullptr;
    DictionaryPanel *m_dictionaryPanel = nullptr;
    NavigationBar *m_navigation = nullptr;
    // Made at start-up; it becomes a tab when the restored workspace holds a sermon.
    QPointer<SermonBuilder> m_sermonBuilder;
    // The sermon typed in, filled or loaded last; restoring the workspace does not count.
    QPointer<SermonBuilder> m_lastEditedSermon;
    bool m_restoringTabs = false;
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
