/*
 * Adds File, Edit and View menus ahead of any menus already in the window's menu bar. Their
 * actions go either to the caller's Commands callbacks or to the current tab of the watched
 * QTabWidget. Zoom is one shared percentage, pushed into every reader, commentary and document
 * view inside each tab and saved when it changes. The find actions only show their keys; the keys
 * themselves are caught by an event filter on the window and sent to the find bar of the page in
 * front. onCurrentChanged keeps the zoom and the enabled state of tab-dependent actions in step
 * with the current tab.
 */
#include "app/windowmenus.h"

#include "app/notesexchange.h"
#include "data/notemanager.h"
#include "data/preferences.h"
#include "ui/findbar.h"
#include "views/biblereader.h"
#include "views/commentaryview.h"
#include "views/documentreader.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTabWidget>

namespace {

// The platform's keys for a standard action, or the given ones where it has none (Windows
// names no key for quitting).
QList<QKeySequence> keysFor(QKeySequence::StandardKey key, const QList<QKeySequence> &fallback)
{
    // Example: on a platform with no Quit binding, Exit gets Ctrl+Q.
    const QList<QKeySequence> keys = QKeySequence::keyBindings(key);
    return keys.isEmpty() ? fallback : keys;
}

// The menu shows the key, but the page in front owns it (it has a find bar of its own).
QString withShownKey(const QString &text, QKeySequence::StandardKey key)
{
    // Only the first binding is shown, after a tab so the menu lines it up as a key column. No
    // shortcut is set on the action, so the focused page keeps the key.
    const QList<QKeySequence> keys = QKeySequence::keyBindings(key);
    return keys.isEmpty()
        ? text
        : text + QLatin1Char('\t') + keys.first().toString(QKeySequence::NativeText);
}

template<typename Page, typename Act> void forEachIn(QWidget *root, Act act)
{
    // The root is checked on its own because findChildren returns only descendants, which it
    // searches recursively.
    if (auto *page = qobject_cast<Page *>(root))
        act(page);
    for (Page *page : root->findChildren<Page *>())
        act(page);
}

} // namespace

WindowMenus::WindowMenus(QMainWindow *window, QTabWidget *tabs, Commands commands)
    : QObject(window), m_window(window), m_tabs(tabs), m_commands(std::move(commands))
{
    QMenuBar *bar = window->menuBar();
    // QList::value(0) gives null on an empty bar, and inserting before null appends.
    QAction *before = bar->actions().value(0);
    // Each new menu goes before the same first action, so File, Edit and View come out in call
    // order ahead of the existing menus.
    const auto addMenu = [bar, before](const QString &title) {
        auto *menu = new QMenu(title, bar);
        bar->insertMenu(before, menu);
        return menu;
    };
    addFileMenu(addMenu(tr("&File")));
    addEditMenu(addMenu(tr("&Edit")));
    addViewMenu(addMenu(tr("&View")));

    connect(m_tabs, &QTabWidget::currentChanged, this, &WindowMenus::onCurrentChanged);
    window->installEventFilter(this);
    // Run once by hand to set the first enabled states. It needs the find and close actions, so
    // the menus have to be built before this call.
    onCurrentChanged(m_tabs->currentIndex());
}

void WindowMenus::addFileMenu(QMenu *menu)
{
    QAction *newTab = menu->addAction(tr("New Bible Tab"), this, [this] {
        // Each Commands member may be empty, and an empty one leaves its action doing nothing.
        if (m_commands.newBibleTab)
            m_commands.newBibleTab();
    });
    newTab->setObjectName(QStringLiteral("newBibleTabAction"));
    newTab->setShortcuts(keysFor(QKeySequence::AddTab, {QKeySequence(Qt::CTRL | Qt::Key_T)}));

    menu->addSeparator();
    m_addBooks = menu->addAction(tr("Add Books..."), this, [this] {
        if (m_commands.addBooks)
            m_commands.addBooks();
    });
    m_addBooks->setObjectName(QStringLiteral("addBooksAction"));
    m_addBooks->setIconText(m_addBooks->text()); // the sidebar's link keeps the dots too

    menu->addSeparator();
    QMenu *exportMenu = menu->addMenu(tr("Export Notes"));
    exportMenu->setObjectName(QStringLiteral("exportNotesMenu"));
    connect(exportMenu, &QMenu::aboutToShow, this,
            [this, exportMenu] { fillExportMenu(exportMenu); });
    QAction *import = menu->addAction(tr("Import Notes..."), this, [this] {
        if (m_commands.importNotes)
            m_commands.importNotes();
    });
    import->setObjectName(QStringLiteral("importNotesAction"));

    menu->addSeparator();
    m_closeTab = menu->addAction(tr("Close Tab"), this, &WindowMenus::closeCurrentTab);
    m_closeTab->setObjectName(QStringLiteral("closeTabAction"));
    m_closeTab->setShortcuts(keysFor(QKeySequence::Close, {QKeySequence(Qt::CTRL | Qt::Key_W)}));

    QAction *quit = menu->addAction(tr("Exit"), m_window, &QWidget::close);
    quit->setObjectName(QStringLiteral("exitAction"));
    quit->setShortcuts(keysFor(QKeySequence::Quit, {QKeySequence(Qt::CTRL | Qt::Key_Q)}));
    quit->setMenuRole(QAction::QuitRole);
}

// All notes, then each book that holds some: the list changes as notes are written.
void WindowMenus::fillExportMenu(QMenu *menu)
{
    // Cleared first so repeated openings do not pile up entries.
    menu->clear();
    // Builds the slot for one book; an empty book name asks for every note.
    const auto exportBook = [this](const QString &book) {
        return [this, book] {
            if (m_commands.exportNotes)
                m_commands.exportNotes(book);
        };
    };
    menu->addAction(tr("All Notes and Highlights..."), this, exportBook(QString()))
        ->setObjectName(QStringLiteral("exportAllNotesAction"));
    const QStringList books = NotesExchange::booksWithNotes(*NoteManager::instance());
    // The heading appears only when at least one book has notes.
    if (!books.isEmpty())
        menu->addSection(tr("One Book"));
    for (const QString &book : books)
        menu->addAction(book + QStringLiteral("..."), this, exportBook(book));
}

void WindowMenus::addEditMenu(QMenu *menu)
{
    m_find = menu->addAction(withShownKey(tr("Find in Page..."), QKeySequence::Find), this,
                             [this] { findInFront(&FindBar::openBar); });
    m_find->setObjectName(QStringLiteral("findInPageAction"));
    m_findNext = menu->addAction(withShownKey(tr("Find Next"), QKeySequence::FindNext), this,
                                 [this] { findInFront(&FindBar::findNext); });
    m_findNext->setObjectName(QStringLiteral("findNextAction"));
    m_findPrevious = menu->addAction(withShownKey(tr("Find Previous"), QKeySequence::FindPrevious),
                                     this, [this] { findInFront(&FindBar::findPrevious); });
    m_findPrevious->setObjectName(QStringLiteral("findPreviousAction"));

    menu->addSeparator();
    QAction *search = menu->addAction(tr("Search the Bible..."), this, [this] {
        if (m_commands.searchTab)
            m_commands.searchTab();
    });
    search->setObjectName(QStringLiteral("searchTabAction"));
    // No platform key exists for searching everywhere; this is the one editors use.
    search->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
}

void WindowMenus::addViewMenu(QMenu *menu)
{
    QAction *in = menu->addAction(tr("Zoom In"), this, &WindowMenus::zoomIn);
    in->setObjectName(QStringLiteral("zoomInAction"));
    // Ctrl+= too: on most keyboards "+" needs Shift.
    in->setShortcuts(QKeySequence::keyBindings(QKeySequence::ZoomIn)
                     << QKeySequence(Qt::CTRL | Qt::Key_Equal));
    QAction *out = menu->addAction(tr("Zoom Out"), this, &WindowMenus::zoomOut);
    out->setObjectName(QStringLiteral("zoomOutAction"));
    out->setShortcuts(QKeySequence::ZoomOut);
    QAction *reset = menu->addAction(tr("Actual Size"), this, &WindowMenus::resetZoom);
    reset->setObjectName(QStringLiteral("zoomResetAction"));
    reset->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));

    menu->addSeparator();
    QAction *next = menu->addAction(tr("Next Tab"), this, [this] { moveToTab(1); });
    next->setObjectName(QStringLiteral("nextTabAction"));
    next->setShortcuts(QKeySequence::NextChild);
    QAction *previous = menu->addAction(tr("Previous Tab"), this, [this] { moveToTab(-1); });
    previous->setObjectName(QStringLiteral("previousTabAction"));
    // Shown as pressed, not as the Backtab the keyboard sends for it.
    previous->setShortcuts(QList<QKeySequence> {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab)}
                           << QKeySequence::keyBindings(QKeySequence::PreviousChild));
}

void WindowMenus::setZoom(int percent)
{
    // Clamped first, so presses past the limit give the same value and count as no change.
    percent = Preferences::boundedZoom(percent);
    const bool changed = percent != m_zoom;
    m_zoom = percent;
    // Applied to every tab even when unchanged, so calling this also brings all tabs up to date.
    // Saving and the signal happen only on a real change.
    for (int i = 0; i < m_tabs->count(); ++i)
        applyZoom(m_tabs->widget(i), m_zoom);
    if (!changed)
        return;
    // The window's state store, where the rest of the preferences live.
    QSettings settings(QStringLiteral("Verantis"), QStringLiteral("State"));
    Preferences::saveReadingZoom(settings, m_zoom);
    emit zoomChanged(m_zoom);
}

void WindowMenus::zoomIn()
{
    setZoom(Preferences::zoomedIn(m_zoom));
}

void WindowMenus::zoomOut()
{
    setZoom(Preferences::zoomedOut(m_zoom));
}

void WindowMenus::resetZoom()
{
    setZoom(Preferences::kDefaultReadingZoom);
}

void WindowMenus::applyZoom(QWidget *page, int percent)
{
    if (!page)
        return;
    // A comparison's halves are readers, a reader's side panel a commentary view.
    forEachIn<BibleReader>(page, [percent](BibleReader *reader) { reader->setZoom(percent); });
    forEachIn<CommentaryView>(page, [percent](CommentaryView *view) { view->setZoom(percent); });
    forEachIn<DocumentReader>(page,
                              [percent](DocumentReader *reader) { reader->setZoom(percent); });
}

FindBar *WindowMenus::findBarInFront() const
{
    QWidget *page = m_tabs->currentWidget();
    if (!page)
        return nullptr;
    // findChildren searches every descendant, so a comparison gives one bar for each half.
    const QList<FindBar *> bars = page->findChildren<FindBar *>();
    // In a comparison, the half the focus is in.
    const QWidget *focus = QApplication::focusWidget();
    for (FindBar *bar : bars) {
        // A bar whose parent widget contains the focused widget wins. Otherwise the first bar is
        // used, or null when the page has none.
        if (focus && bar->parentWidget() && bar->parentWidget()->isAncestorOf(focus))
            return bar;
    }
    return bars.value(0);
}

bool WindowMenus::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses delivered to the window itself are checked. A matching find key is consumed
    // even when no find bar is in front.
    if (watched == m_window && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->matches(QKeySequence::Find)) {
            findInFront(&FindBar::openBar);
            return true;
        }
        if (key->matches(QKeySequence::FindNext)) {
            findInFront(&FindBar::findNext);
            return true;
        }
        if (key->matches(QKeySequence::FindPrevious)) {
            findInFront(&FindBar::findPrevious);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void WindowMenus::closeCurrentTab()
{
    // The way the tab's own close button goes, with its questions.
    const int index = m_tabs->currentIndex();
    // Emitting the tab widget's own signal sends the request to whatever handles the close button,
    // including any question the page asks. An index of -1 means there is no tab.
    if (index >= 0)
        emit m_tabs->tabCloseRequested(index);
}

void WindowMenus::moveToTab(int step)
{
    const int count = m_tabs->count();
    // With fewer than two tabs there is nowhere to move.
    if (count < 2)
        return;
    // Adding count keeps the sum non-negative before %. With 3 tabs, current 0 and step -1, (0 - 1
    // + 3) % 3 = 2, the last tab; step 1 from tab 2 gives tab 0.
    m_tabs->setCurrentIndex((m_tabs->currentIndex() + step + count) % count);
}

void WindowMenus::onCurrentChanged(int index)
{
    // Index -1, when no tabs are left, gives a null widget, which applyZoom ignores.
    QWidget *page = m_tabs->widget(index);
    // A page opened since the zoom was set takes it when it comes to the front.
    applyZoom(page, m_zoom);
    // The find actions are enabled only while the page in front has a find bar.
    const bool canFind = findBarInFront() != nullptr;
    m_find->setEnabled(canFind);
    m_findNext->setEnabled(canFind);
    m_findPrevious->setEnabled(canFind);
    m_closeTab->setEnabled(page != nullptr);
}

// step is a pointer to a FindBar member function, so one helper serves open, next and previous; it
// does nothing when there is no bar.
void WindowMenus::findInFront(void (FindBar::*step)())
{
    if (FindBar *bar = findBarInFront())
        (bar->*step)();
}
