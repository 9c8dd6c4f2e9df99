#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

class AiHelper;
class QAction;
class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

// The left-hand panel: a column of tool icons beside the Bible, dictionary and AI pages.
// It turns clicks into requests for the main window and forwards the AI panel's signals.
class LibrarySidebar : public QWidget
{
    Q_OBJECT

public:
    // Icon bar indices; the dictionary icon was added after the original six, the list of
    // sermons beside the Sermon Builder.
    enum Icon {
        BibleIcon = 0,
        LibraryIcon = 1,
        SearchIcon = 2,
        SermonIcon = 3,
        SermonsIcon = 4,
        AiIcon = 5,
        SettingsIcon = 6,
        DictionaryIcon = 7,
    };

    // Page stack indices.
    enum Page { BiblePage = 0, DictionaryPage = 1, AiPage = 2 };

    explicit LibrarySidebar(QWidget *parent = nullptr);
    ~LibrarySidebar() override = default;

    // The height of one icon's tab when the column is `height` tall and holds `count` icons:
    // as large as the artwork allows, shrunk to fit, never below a size that can be hit.
    static int iconTabExtent(int height, int count);
    int iconTabHeight() const;

    void populateBibles(const QList<QString> &names);
    // The same with `current` chosen from the start (when it is among names), so only its
    // books are named and announced, not the first name's on the way.
    void populateBibles(const QList<QString> &names, const QString &current);
    void populateDictionaries(const QList<QString> &names);

    void setBibleVersion(const QString &name);
    QString bibleVersion() const;

    void triggerSearch(const QString &query);
    // Shows the dictionary page with that dictionary chosen and the entry's definition.
    void showDictionaryEntry(const QString &dictionary, const QString &term);

    // Selects and reveals the row of the chapter shown (the book's row when the book was
    // filled from a translation without that chapter); announces nothing.
    void showChapter(int book, int chapter);

    void setCollapsed(bool collapsed);
    bool isCollapsed() const;

    AiHelper *aiHelper() const;
    void setAiFontSize(int size);
    void setAiContext(const QString &text);

    // Brings a page (Page) to the front, opening the panel when it is collapsed.
    void showPage(int page);

    // Places the dictionary panel under the term list, so a clicked term's definition shows
    // right there.
    void setDictionaryPanel(QWidget *panel);

    // Shows the owner's "Add Books..." action as a link under the book tree.
    void setAddBooksAction(QAction *action);
    // Refill the pickers after books were added while the program runs (the stores' change
    // signals call them): the chosen translation and dictionary stay chosen and nothing is
    // announced for them. Only an empty picker that gets its first name announces it, as a
    // choice would.
    void refreshBibles(const QList<QString> &names);
    void refreshDictionaries(const QList<QString> &names);

signals:
    void chapterSelected(const QString &translation, int book, int chapter);
    void dictionaryTermSelected(const QString &term);
    void searchVerseSelected(const QString &trans, int book, int chapter, int verse,
                             const QString &query);
    void bibleVersionChanged(const QString &version);
    void sermonBuilderRequested();
    void sermonPrepRequested();
    void collapseRequested();
    void aiTextToSermon(const QString &text);
    void requestUpdateSermonPrep(const QMap<QString, QString> &data, bool requested);
    void aiRequestingContext();
    void settingsRequested();
    void libraryRequested();
    void searchTabRequested(const QString &query);
    void bibleReferenceClicked(const QString &reference);
    // The list of every sermon in the notes folder (last, so the older ones keep their place).
    void sermonsRequested();

private slots:
    void onTabChanged(int index);
    void onTreeItemClicked(QTreeWidgetItem *item, int column);
    void onDictComboChanged(const QString &name);
    void onDictItemClicked(QListWidgetItem *item);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Plain member functions, not slots, so the meta-object keeps its fixed layout.
    void setupIconBar();
    QWidget *setupBiblePage();
    QWidget *setupDictionaryPage();
    void fillBookTree();
    void fillChapters(QTreeWidgetItem *bookItem);
    // Names the books in the tree as the chosen translation does.
    void showBookNames();
    void applyTermFilter(const QString &filter);
    void fitIconTabs(int extent);
    void fitIconColumn();

    QTabBar *m_iconBar = nullptr;
    QWidget *m_iconColumn = nullptr;
    int m_iconTabExtent = 0;
    int m_fittedHeight = -1;
    QStackedWidget *m_pageStack = nullptr;
    QWidget *m_contentArea = nullptr;
    QComboBox *m_translationPicker = nullptr;
    QTreeWidget *m_bookTree = nullptr;
    QToolButton *m_addBooksLink = nullptr;
    QComboBox *m_dictionaryPicker = nullptr;
    QLineEdit *m_termFilter = nullptr;
    QListWidget *m_termList = nullptr;
    AiHelper *m_aiHelper = nullptr;
    bool m_collapsed = false;
};
