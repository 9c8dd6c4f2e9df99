/*
 * Sends every request to show Bible text to one reader: the Bible tab in front, else the first
 * Bible tab brought forward, else a newly opened one. It owns the NavigationBar it adds to the
 * window and turns that bar's signals into history moves, reference lookups and the chapter notes.
 * After each move it calls followCurrentReader and updateAiContext, so the bar's buttons, the
 * sidebar's chapter and translation, and the AI context match the page in front. TabContainer's
 * signals drive the same path when the tabs change.
 */
#include "app/readerdesk.h"

#include "app/bibletabpage.h"
#include "app/comparisontabpage.h"
#include "app/navigationbar.h"
#include "app/tabcontainer.h"
#include "app/wordstudytabpage.h"
#include "data/biblemanager.h"
#include "data/gotoreference.h"
#include "views/biblereader.h"
#include "views/dictionarypanel.h"
#include "views/librarysidebar.h"
#include "views/parallelreader.h"

#include <QMainWindow>
#include <QStatusBar>

// The desk is a child of the window and goes away with it. followCurrentReader runs once before
// the tab signals are connected, so the bar's buttons start out matching the page already in
// front.
ReaderDesk::ReaderDesk(TabContainer *tabs, LibrarySidebar *sidebar, QMainWindow *window)
    : QObject(window), m_tabs(tabs), m_sidebar(sidebar), m_window(window)
{
    m_navigation = new NavigationBar(window);
    window->addToolBar(Qt::TopToolBarArea, m_navigation);
    connect(m_navigation, &NavigationBar::backRequested, this, [this] { moveInHistory(true); });
    connect(m_navigation, &NavigationBar::forwardRequested, this, [this] { moveInHistory(false); });
    connect(m_navigation, &NavigationBar::goToRequested, this, &ReaderDesk::goToReference);
    connect(m_navigation, &NavigationBar::chapterNotesRequested, this, [this] {
        if (BibleReader *reader = currentReader())
            reader->toggleAnnotations(true);
    });
    followCurrentReader();

    connect(tabs, &TabContainer::currentPageChanged, this, &ReaderDesk::followPage);
    connect(tabs, &TabContainer::chapterRequested, this, &ReaderDesk::showChapterAt);
    connect(tabs, &TabContainer::currentContextChanged, this, &ReaderDesk::updateAiContext);
    // Location changes of tabs in the background are ignored; only the page in front drives the
    // bar and the sidebar.
    connect(tabs, &TabContainer::locationChanged, this, [this](TabPage *page) {
        if (page == m_tabs->currentPage())
            followCurrentReader();
    });
}

BibleReader *ReaderDesk::currentReader() const
{
    // Null for any page that is not a Bible tab, and when no page is in front, since qobject_cast
    // of a null pointer is null.
    auto *bible = qobject_cast<BibleTabPage *>(m_tabs->currentPage());
    return bible ? bible->reader() : nullptr;
}

BibleReader *ReaderDesk::readerForInput() const
{
    if (BibleReader *reader = currentReader())
        return reader;
    // This lets the go-to box and word studies work while a comparison or a search tab is in
    // front.
    auto *first = qobject_cast<BibleTabPage *>(m_tabs->firstPage(WorkspaceTab::Kind::Bible));
    return first ? first->reader() : nullptr;
}

void ReaderDesk::openBible(const QString &translation)
{
    // A new Bible tab starts at book 1, chapter 1.
    m_tabs->open(WorkspaceTab::bible(translation, 1, 1));
    followCurrentReader();
}

void ReaderDesk::showChapter(const QString &translation, int book, int chapter)
{
    // A comparison keeps its two translations and moves to the chapter.
    if (auto *comparison = qobject_cast<ComparisonTabPage *>(m_tabs->currentPage())) {
        comparison->comparison()->displayChapter(book, chapter);
        updateAiContext();
        return;
    }
    // The next line uses currentReader() without a check, so one of these steps has to leave a
    // Bible tab in front. showFirst is tried only when no Bible tab is in front, and a new tab is
    // opened only when showFirst finds none.
    if (!currentReader() && !m_tabs->showFirst(WorkspaceTab::Kind::Bible))
        openBible(translation);
    currentReader()->displayChapter(translation, book, chapter, QString());
    updateAiContext();
}

void ReaderDesk::showChapterAt(const QString &translation, int book, int chapter, int verse)
{
    showChapter(translation, book, chapter);
    // A verse of 0 or less leaves the view at the top of the chapter.
    if (BibleReader *reader = currentReader(); reader && verse > 0)
        reader->scrollToVerse(verse);
}

void ReaderDesk::showVerse(const QString &translation, int book, int chapter, int verse,
                           int lastVerse)
{
    showChapter(translation, book, chapter);
    if (BibleReader *reader = currentReader()) {
        reader->showVerse(verse, lastVerse);
        reader->setFocus(); // the keys scroll the text now, and Ctrl+L comes back to the box
    }
}

void ReaderDesk::showFound(const QString &translation, int book, int chapter, int verse,
                           const QString &query)
{
    showChapter(translation, book, chapter);
    if (BibleReader *reader = currentReader()) {
        // The chapter is displayed a second time, now with the query, so that showChapter's
        // handling of missing tabs is reused. When a comparison is in front, showChapter moves it,
        // currentReader() is null, and no hits are marked.
        reader->displayChapter(translation, book, chapter, query);
        reader->showVerse(verse);
    }
}

void ReaderDesk::showReference(const QString &reference)
{
    // A reference is parsed against the sidebar's translation. Unlike goToReference, an invalid
    // one is dropped and the user is not told.
    const BibleManager::ReferenceComponents ref =
        BibleManager::instance()->parseReference(reference);
    if (ref.isValid)
        showVerse(m_sidebar->bibleVersion(), ref.bookNumber, ref.chapter, ref.verseStart,
                  ref.verseEnd);
}

void ReaderDesk::switchTranslation(const QString &translation)
{
    BibleReader *reader = currentReader();
    if (!reader)
        return;
    // The book and chapter are kept, and the empty query drops any marked search hits.
    reader->displayChapter(translation, reader->book(), reader->chapter(), QString());
    updateAiContext();
}

void ReaderDesk::goToReference(const QString &typed)
{
    // The Bible tab in front, else the first one; its translation is the one to look in.
    BibleReader *reader = readerForInput();
    // For example, with no Bible tab at all the sidebar's translation is used for the lookup, and
    // showVerse then opens a new tab in it.
    QString translation = reader ? reader->translation() : QString();
    if (translation.isEmpty())
        translation = m_sidebar->bibleVersion();

    const GoToReference::Target target =
        GoToReference::resolve(*BibleManager::instance(), translation, typed);
    // A failed lookup is reported in two places: beside the box until the next move or try, and
    // for 5 seconds on the status line.
    if (!target.isValid()) {
        const QString problem = GoToReference::notFoundMessage(typed);
        m_navigation->showProblem(problem);
        m_window->statusBar()->showMessage(problem, 5000);
        return;
    }
    // A lookup that succeeds clears the line left by an earlier failed try.
    m_navigation->showProblem(QString());
    showVerse(translation, target.book, target.chapter, target.verse, target.lastVerse);
}

void ReaderDesk::moveInHistory(bool back)
{
    BibleReader *reader = currentReader();
    if (!reader)
        return;
    // Each move is made on the reader in front only; with no Bible tab in front the request is
    // ignored.
    if (back)
        reader->goBack();
    else
        reader->goForward();
    // The way back may lead into another translation.
    m_sidebar->setBibleVersion(reader->translation());
    updateAiContext();
}

void ReaderDesk::setDictionaryPanel(DictionaryPanel *panel)
{
    m_dictionaryPanel = panel;
    connect(panel, &DictionaryPanel::wordStudyRequested, this,
            [this](const QString &number) { openWordStudy(number); });
    // followPage runs again for the page already in front, because that page's lexicon signal was
    // not connected while no panel was set.
    followPage(m_tabs->currentPage());
}

void ReaderDesk::showLexiconEntry(const QString &entry)
{
    // Until setDictionaryPanel is called, clicked words do nothing.
    if (!m_dictionaryPanel)
        return;
    m_dictionaryPanel->lookup(entry);
    m_sidebar->showPage(LibrarySidebar::DictionaryPage);
}

void ReaderDesk::openWordStudy(const QString &number, const QString &translation)
{
    QString shown = translation;
    if (shown.isEmpty()) {
        // The reader's translation when it carries the numbers; else the study picks one.
        if (BibleReader *reader = readerForInput(); reader && reader->hasStrongsNumbers())
            shown = reader->translation();
    }
    m_tabs->open(WordStudyTabPage::entryFor(number, shown));
}

void ReaderDesk::followPage(TabPage *page)
{
    // A word clicked on a Bible page opens its entry in the dictionary panel.
    if (auto *bible = qobject_cast<BibleTabPage *>(page); bible && m_dictionaryPanel)
        connect(bible, &BibleTabPage::lexiconEntryRequested, this, &ReaderDesk::showLexiconEntry,
                Qt::UniqueConnection);
    // A page without a translation of its own leaves the sidebar's choice as it is.
    if (page && !page->sidebarTranslation().isEmpty())
        m_sidebar->setBibleVersion(page->sidebarTranslation());
    followCurrentReader();
    updateAiContext();
}

void ReaderDesk::followCurrentReader()
{
    BibleReader *reader = currentReader();
    // The pointer converts to false when no Bible tab is in front, which disables the reader
    // actions.
    m_navigation->setReaderActionsEnabled(reader);
    if (!reader)
        return;
    m_navigation->setHistoryState(reader->canGoBack(), reader->canGoForward());
    // A reader with no translation yet has no chapter to show in the sidebar.
    if (!reader->translation().isEmpty())
        m_sidebar->showChapter(reader->book(), reader->chapter());
}

void ReaderDesk::updateAiContext()
{
    TabPage *page = m_tabs->currentPage();
    // Every kind of page supplies its own context, and having no page clears it.
    m_sidebar->setAiContext(page ? page->aiContext() : QString());
}
