#pragma once

#include <QMainWindow>
#include <QPointer>

class BibleReader;
class DictionaryPanel;
class LibrarySidebar;
class QCloseEvent;
class SermonBuilder;
class QSplitter;
class QTabWidget;

// The program's only top-level window: the sidebar on the left, the tabs on the right, and
// the switchboard that decides which tab answers each request.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override = default;

    // The translation a new workspace opens with: the English Standard Version when
    // installed, else the first installed one, else none.
    static QString defaultTranslation(const QStringList &installed);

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
    void onTabCloseRequested(int index);
    void onCollapseRequested();
    void onBibleVersionChanged(const QString &version);
    void onSearchVerseSelected(const QString &translation, int book, int chapter, int verse,
                               const QString &query);
    void onBibleReferenceClicked(const QString &reference);
    void onReaderNavigateRequested(int direction);
    void openComparison(BibleReader *reader, const QString &translation);
    void onNotesWriteFailed(const QString &message);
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
    QString m_onlineModel = QStringLiteral("llama-3.1-70b-versatile");
    QString m_fontFamily = QStringLiteral("Segoe UI");
};
