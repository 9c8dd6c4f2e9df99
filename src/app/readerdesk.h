#pragma once

#include <QObject>
#include <QString>

class BibleReader;
class DictionaryPanel;
class LibrarySidebar;
class NavigationBar;
class QMainWindow;
class TabContainer;
class TabPage;

// Where chapters and references go: the Bible tab in front (a comparison in front moves both
// halves), else the first Bible tab, else a new one. Keeps the sidebar, the navigation bar and
// the AI panel's context in step with the page in front.
class ReaderDesk : public QObject
{
    Q_OBJECT

public:
    ReaderDesk(TabContainer *tabs, LibrarySidebar *sidebar, QMainWindow *window);
    ~ReaderDesk() override = default;

    NavigationBar *navigation() const { return m_navigation; }
    BibleReader *currentReader() const;
    // The reader in front, else the first Bible tab's.
    BibleReader *readerForInput() const;

    void openBible(const QString &translation);
    void showChapter(const QString &translation, int book, int chapter);
    // The chapter, then verse at the top of the page (0: the chapter's top).
    void showChapterAt(const QString &translation, int book, int chapter, int verse);
    // Opens the chapter as a chapter choice does, then scrolls to the verse and marks it.
    void showVerse(const QString &translation, int book, int chapter, int verse, int lastVerse = 0);
    // A search hit from the sidebar: the chapter with the hits marked and the verse in view.
    void showFound(const QString &translation, int book, int chapter, int verse,
                   const QString &query);
    void showReference(const QString &reference);
    void switchTranslation(const QString &translation);
    void goToReference(const QString &typed);
    void moveInHistory(bool back);
    void updateAiContext();
    // Clicked words open their lexicon entry in the panel, and the panel's "Every occurrence"
    // opens a word study tab.
    void setDictionaryPanel(DictionaryPanel *panel);
    // Every occurrence of the number ("G25") in a translation (empty: the reader's, when it
    // carries numbers).
    void openWordStudy(const QString &number, const QString &translation = QString());
    // The sidebar's translation, the navigation bar and the AI panel follow the page in front.
    void followPage(TabPage *page);

private:
    // A clicked word's lexicon entry, in the dictionary panel brought to the front.
    void showLexiconEntry(const QString &entry);
    // The sidebar, the buttons and the tab title follow the reader in front.
    void followCurrentReader();

    TabContainer *m_tabs = nullptr;
    LibrarySidebar *m_sidebar = nullptr;
    QMainWindow *m_window = nullptr;
    NavigationBar *m_navigation = nullptr;
    DictionaryPanel *m_dictionaryPanel = nullptr;
};
