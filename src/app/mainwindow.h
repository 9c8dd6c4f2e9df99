#pragma once

#include "platform/secretstore.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>

class BibleReader;
class DictionaryPanel;
class LibrarySidebar;
class QCloseEvent;
class QProgressBar;
class UpdateManager;
class QSettings;
class QSplitter;
class SermonBuilder;
class QTabWidget;

// The program's only top-level window: the sidebar on the left, the tabs on the right, and
// the switchboard that decides which tab answers each request.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // The cloud API key lives in secrets (the system keychain unless a test passes a store).
    explicit MainWindow(QWidget *parent = nullptr, std::unique_ptr<SecretStore> secrets = {});
    ~MainWindow() override;

    // The translation a new workspace opens with: the English Standard Version when
    // installed, else the first installed one, else none.
    static QString defaultTranslation(const QStringList &installed);
    // The document path of a stored "D|path|title" workspace entry.
    static QString documentPathFromEntry(const QString &entry);

    UpdateManager *updateManager() const;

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
    void onCheckForUpdates();
    void onWelcomeTour();
    void onHelp();
    void onAbout();
    void onUpdateAvailable(const QString &version, const QString &url);
    void onDownloadFinished(const QString &path);

private:
    void setupUI();
    void setupMenus();
    void setupUpdates();
    void onTabCloseRequested(int index);
    void onCollapseRequested();
    void onBibleVersionChanged(const QString &version);
    void onSearchVerseSelected(const QString &translation, int book, int chapter, int verse,
                               const QString &query);
    void onBibleReferenceClicked(const QString &reference);
    void onReaderNavigateRequested(int direction);
    void openComparison(BibleReader *reader, const QString &translation);
    void onNotesWriteFailed(const QString &message);
    void onNotesLoadProblem();
    // False when notes could not be written and the user chose to stay.
    bool notesAllowQuit();
    void onSettingsSaved(const QString &fontFamily, int fontSize, int aiFontSize, int aiMaxTokens,
                         bool lowRam, int aiMode, const QString &apiKey,
                         const QString &onlineModel);
    QString loadApiKey(QSettings &settings);
    void storeApiKey(const QString &apiKey);
    void setupSermonBuilderTab(SermonBuilder *builder);
    void onSermonTitleChanged(const QString &title);
    SermonBuilder *addSermonBuilderTab(SermonBuilder *builder = nullptr);
    SermonBuilder *sermonBuilderForInput(bool switchToIt);
    void insertIntoSermon(const QString &text);
    void onSermonPrepData(const QMap<QString, QString> &data, bool requested);
    BibleReader *currentReader() const;
    int firstTabOf(const char *className) const;

    // Layout
    LibrarySidebar *m_sidebar = nullptr;
    QTabWidget *m_tabWidget = nullptr;
    QSplitter *m_splitter = nullptr;
    DictionaryPanel *m_dictionaryPanel = nullptr;
    // Made at start-up; it becomes a tab when the restored workspace holds a sermon.
    QPointer<SermonBuilder> m_sermonBuilder;

    // Preferences
    int m_sidebarWidth = 300;
    int m_fontSize = 18;
    int m_aiFontSize = 14;
    int m_aiMaxTokens = 1024;
    int m_aiMode = 0;
    QString m_apiKey;
    QString m_onlineModel = QStringLiteral("llama-3.1-70b-versatile");
    QString m_fontFamily = QStringLiteral("Segoe UI");

    std::unique_ptr<SecretStore> m_secrets;
    UpdateManager *m_updateManager = nullptr;
    QProgressBar *m_updateProgress = nullptr;
    // The key could not be kept in a keychain: it lives for this run only.
    bool m_apiKeySessionOnly = false;
};
