#pragma once

#include <QObject>

#include <functional>

class QAction;
class QMainWindow;
class QMenu;
class QTabWidget;
class QWidget;
class FindBar;

// The main window's File, Edit and View menus with the keys a desktop program answers: a new
// Bible tab, the search tab, closing and switching tabs, finding in the page in front,
// zooming the reading text of every page, and quitting. Closing a tab goes the way of the
// tab's own close button; quitting closes the window with its usual questions. The zoom is
// remembered and given to every page, those opened later included.
class WindowMenus : public QObject
{
    Q_OBJECT

public:
    // What the menus ask the window to do.
    struct Commands
    {
        std::function<void()> newBibleTab;
        std::function<void()> searchTab;
        std::function<void()> addBooks;
        // The notes of book (all of them for an empty book) out to a file; another
        // machine's notes in.
        std::function<void(const QString &book)> exportNotes;
        std::function<void()> importNotes;
    };

    // Adds the menus to window's menu bar (before any menu already there); tabs are the
    // window's pages.
    WindowMenus(QMainWindow *window, QTabWidget *tabs, Commands commands);
    ~WindowMenus() override = default;

    // "Add Books...", which the sidebar's link shares.
    QAction *addBooksAction() const { return m_addBooks; }

    // The reading zoom in percent; setting it brings every page to it and remembers it.
    int zoom() const { return m_zoom; }
    void setZoom(int percent);
    void zoomIn();
    void zoomOut();
    void resetZoom();

    // The find bar of the page in front: the one around the focus, else the page's first;
    // null when the page has none.
    FindBar *findBarInFront() const;

    // Gives page and the pages inside it (a comparison's halves, a reader's commentary) the
    // zoom.
    static void applyZoom(QWidget *page, int percent);

signals:
    void zoomChanged(int percent);

protected:
    // The find keys reach the window when the focus is outside every page (the sidebar,
    // the tab bar): they go to the page in front.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addFileMenu(QMenu *menu);
    void addEditMenu(QMenu *menu);
    void addViewMenu(QMenu *menu);
    void fillExportMenu(QMenu *menu);
    void closeCurrentTab();
    void moveToTab(int step);
    void onCurrentChanged(int index);
    void findInFront(void (FindBar::*step)());

    QMainWindow *m_window = nullptr;
    QTabWidget *m_tabs = nullptr;
    Commands m_commands;

    QAction *m_addBooks = nullptr;
    QAction *m_closeTab = nullptr;
    QAction *m_find = nullptr;
    QAction *m_findNext = nullptr;
    QAction *m_findPrevious = nullptr;
    int m_zoom = 100;
};
