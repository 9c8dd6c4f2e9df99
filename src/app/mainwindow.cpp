/*
 * Builds and wires the program's main window. setupUI creates the sidebar, the tab container, the
 * sermon, shelf-index, dictionary and reader helpers, and registers how each tab kind is made.
 * loadState then sizes the window, reads preferences and keys, and restores the saved tabs.
 * setupMenus runs last because it reads the loaded zoom. Preferences live in one member that is
 * replaced whole on each Settings save. saveState writes them, with the workspace and geometry, to
 * the shared state store after a save and on an accepted close.
 */
#include "app/mainwindow.h"

#include "ai/shelfsources.h"
#include "app/addbookswindow.h"
#include "app/bibletabpage.h"
#include "app/commentarytabpage.h"
#include "app/comparisontabpage.h"
#include "app/documenttabpage.h"
#include "app/helpmenu.h"
#include "app/librarytabpage.h"
#include "app/notesexchange.h"
#include "app/readerdesk.h"
#include "app/saveprompts.h"
#include "app/searchtabpage.h"
#include "app/sermondesk.h"
#include "app/settingstabpage.h"
#include "app/shelfindexkeeper.h"
#include "app/shelfplaces.h"
#include "app/tabcontainer.h"
#include "app/updateprompts.h"
#include "app/windowgeometry.h"
#include "app/windowmenus.h"
#include "app/wordstudytabpage.h"
#include "data/biblemanager.h"
#include "data/commentarymanager.h"
#include "data/dictionarymanager.h"
#include "data/notemanager.h"
#include "data/workspace.h"
#include "product/version.h"
#include "style/palette.h"
#include "ui/dialogs.h"
#include "update/updatemanager.h"
#include "views/aihelper.h"
#include "views/biblereader.h"
#include "views/dictionarypanel.h"
#include "views/documentreader.h"
#include "views/iconcache.h"
#include "views/librarysidebar.h"
#include "views/searchtab.h"
#include "views/sermonbuilder.h"
#include "views/sermonprep.h"
#include "views/settingstab.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>

namespace {

const char *const kWindowStyle =
    "QWidget { background-color: " THEME_BASE "; color: " THEME_TEXT
    "; font-family: 'Segoe UI', sans-serif; }"
    "QMainWindow { background-color: " THEME_BASE "; }"
    "QMenuBar { background-color: " THEME_CONTROL "; color: " THEME_TEXT_BRIGHT "; }"
    "QMenuBar::item:selected { background-color: " THEME_CONTROL_HOVER "; }"
    "QMenu { background-color: " THEME_CONTROL "; color: " THEME_TEXT_BRIGHT
    "; border: 1px solid " THEME_BORDER "; }"
    "QMenu::item:selected { background-color: " THEME_ACCENT "; }"
    "QTabWidget::pane { border: none; background-color: " THEME_BASE "; }"
    "QTabBar::tab { background-color: " THEME_RAISED "; color: " THEME_MUTED_PANEL
    "; padding: 10px 20px;"
    " border: 1px solid " THEME_EDGE "; border-bottom: none; }"
    "QTabBar::tab:selected { background-color: " THEME_BASE "; color: " THEME_TEXT_BRIGHT ";"
    " border-bottom: 2px solid " THEME_ACCENT "; }"
    "QSplitter::handle { background-color: " THEME_CONTROL "; }"
    "QPushButton { background-color: " THEME_CONTROL "; color: " THEME_TEXT_BRIGHT
    "; border: 1px solid " THEME_BORDER ";"
    " padding: 5px 15px; }"
    "QPushButton:hover { background-color: " THEME_CONTROL_HOVER "; }"
    "QScrollBar:vertical { background: " THEME_BASE "; width: 12px; }"
    "QScrollBar::handle:vertical { background: " THEME_SELECTED
    "; min-height: 20px; border-radius: 6px; }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { background: none; }";

const char *const kAddTabButtonStyle =
    "QPushButton { color: " THEME_TEXT_BRIGHT
    "; font-size: 20px; font-weight: bold; border: none; }"
    " QPushButton:hover { background-color: " THEME_CONTROL_HOVER "; }";

// Returned by value through C++17 guaranteed copy elision, since QSettings cannot be copied; each
// call opens the same organisation and application store.
QSettings stateSettings()
{
    return QSettings(QStringLiteral("Verantis"), QStringLiteral("State"));
}

} // namespace

// The order matters: loadState uses the widgets setupUI built, setupMenus reads the zoom that
// loadState loaded, and the first-run tour needs the help menu that setupMenus made.
MainWindow::MainWindow(QWidget *parent, std::unique_ptr<SecretStore> secrets)
    : QMainWindow(parent),
      m_secrets(secrets ? std::move(secrets) : SecretStore::createSystemStore())
{
    setWindowTitle(QStringLiteral("Verantis"));
    setupUI();
    setStyleSheet(windowStyle());
    loadState();
    setupMenus();
    QSettings settings = stateSettings();
    m_helpMenu->openTourOnFirstRun(settings);
}

MainWindow::~MainWindow() = default;

void MainWindow::setupMenus()
{
    // The callbacks read the sidebar's translation when they run, not when the menus are built;
    // the search callback passes an empty query, so a search tab that is already open keeps its
    // query.
    auto *menus = new WindowMenus(this, m_tabs,
                                  {[this] { m_readers->openBible(m_sidebar->bibleVersion()); },
                                   std::bind(&MainWindow::onSearchTabRequested, this, QString()),
                                   std::bind(&MainWindow::onAddBooksRequested, this),
                                   [this](const QString &book) {
                                       NotesExchange::exportNotes(this, *NoteManager::instance(),
                                                                  book, m_sidebar->bibleVersion());
                                   },
                                   [this] {
                                       NotesExchange::importNotes(this, *NoteManager::instance());
                                   }});
    // The sidebar shows the same add-books action as the menus, so both lead to
    // onAddBooksRequested.
    m_sidebar->setAddBooksAction(menus->addBooksAction());
    menus->setZoom(m_preferences.readingZoom);

    m_updateManager = new UpdateManager(QStringLiteral(APP_VERSION), this);
    // The update prompts are children of this window and sit between the help menu and the update
    // manager.
    m_helpMenu = new HelpMenu(this, new UpdatePrompts(m_updateManager, this));
}

void MainWindow::onAddBooksRequested()
{
    // The QPointer turns null once the window is deleted, so a new one is built only then;
    // otherwise the existing window is shown again and brought to the front.
    if (!m_addBooksWindow)
        m_addBooksWindow = new AddBooksWindow(this);
    m_addBooksWindow->show();
    m_addBooksWindow->raise();
    m_addBooksWindow->activateWindow();
}

UpdateManager *MainWindow::updateManager() const
{
    return m_updateManager;
}

void MainWindow::setupUI()
{
    // Window managers show icons at 256 pixels at most; the artwork is four times that.
    setWindowIcon(QIcon(QPixmap::fromImage(IconCache::scaled(QStringLiteral(":/bible.png"), 256))));

    m_sidebar = new LibrarySidebar(this);
    // The picker starts at the translation the front tab will show, so no other one is read
    // just to name its books.
    m_sidebar->populateBibles(BibleManager::instance()->getTranslationNames(), frontTranslation());
    m_sidebar->populateDictionaries(DictionaryManager::instance()->getDictionaryNames());

    m_tabs = new TabContainer(this);
    m_savePrompts = new SavePrompts(this);
    m_sermons = new SermonDesk(m_tabs, m_savePrompts, this);
    // The keeper gets a function rather than a shelf, so it reads the sermon desk's current shelf
    // each time it needs one.
    m_shelfIndex = new ShelfIndexKeeper([this] { return m_sermons->shelf(); }, this);
    // The factories must be registered before loadState restores the workspace, because restoring
    // builds every tab through them.
    registerTabKinds();

    auto *corner = new QWidget(this);
    auto *cornerLayout = new QHBoxLayout(corner);
    cornerLayout->setContentsMargins(0, 0, 0, 0);
    cornerLayout->setSpacing(5);
    auto *addButton = new QPushButton(QStringLiteral("+"), corner);
    addButton->setObjectName(QStringLiteral("addTabButton"));
    addButton->setFlat(true);
    addButton->setFixedSize(40, 40);
    addButton->setStyleSheet(QString::fromLatin1(kAddTabButtonStyle));
    cornerLayout->addWidget(addButton);
    m_tabs->setCornerWidget(corner, Qt::TopRightCorner);
    connect(addButton, &QPushButton::clicked, this, &MainWindow::onAddTabClicked);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->addWidget(m_sidebar);
    m_splitter->addWidget(m_tabs);
    // The sidebar keeps the default stretch of 0, so when the window grows the extra width goes to
    // the tabs.
    m_splitter->setStretchFactor(1, 4);
    setCentralWidget(m_splitter);

    m_dictionaryPanel = new DictionaryPanel(this);
    m_sidebar->setDictionaryPanel(m_dictionaryPanel);
    m_readers = new ReaderDesk(m_tabs, m_sidebar, this);
    m_readers->setDictionaryPanel(m_dictionaryPanel);
    // Runs last because the routes need the reader desk and the dictionary panel built just above.
    connectSidebar();
}

QString MainWindow::frontTranslation() const
{
    QSettings settings = stateSettings();
    const Workspace workspace = Workspace::load(settings);
    if (!workspace.storedEmpty) {
        // An active index outside the list yields a default-constructed entry, and its translation
        // is returned as it stands.
        const WorkspaceTab front = workspace.tabs.value(workspace.activeIndex);
        return front.translation;
    }
    // With nothing stored, loadState opens the first Bible in this same preferred translation, so
    // the picker and the first tab agree.
    return Preferences::preferredTranslation(BibleManager::instance()->getTranslationNames());
}

void MainWindow::registerTabKinds()
{
    using K = WorkspaceTab::Kind;
    m_tabs->registerKind(K::Bible, [this](const WorkspaceTab &entry, TabContainer *tabs) {
        // Bible pages are passed through the sermon desk before the container gets them.
        return m_sermons->withSermons(BibleTabPage::create(entry, tabs));
    });
    m_tabs->registerKind(K::Comparison, &ComparisonTabPage::create);
    m_tabs->registerKind(K::Commentary, &CommentaryTabPage::create);
    m_tabs->registerKind(K::Search, [this](const WorkspaceTab &entry, TabContainer *tabs) {
        // Search pages are given the shelf index the keeper holds at the moment the page is made.
        return SearchTabPage::create(entry, tabs, m_shelfIndex->index());
    });
    m_tabs->registerKind(K::Document, &DocumentTabPage::create);
    m_tabs->registerKind(K::Library, &LibraryTabPage::create);
    m_tabs->registerKind(K::WordStudy, &WordStudyTabPage::create);
    m_tabs->registerKind(
        K::Settings, [this](const WorkspaceTab &, TabContainer *) { return createSettingsPage(); });
    m_tabs->registerKind(K::Sermon, [this](const WorkspaceTab &entry, TabContainer *) {
        return m_sermons->restore(entry);
    });
    m_tabs->registerKind(K::Sermons, [this](const WorkspaceTab &entry, TabContainer *) {
        return m_sermons->sermonsPage(entry);
    });
}

void MainWindow::connectSidebar()
{
    LibrarySidebar *bar = m_sidebar;
    ReaderDesk *readers = m_readers;
    connect(bar, &LibrarySidebar::chapterSelected, readers, &ReaderDesk::showChapter);
    connect(bar, &LibrarySidebar::bibleVersionChanged, readers, &ReaderDesk::switchTranslation);
    connect(bar, &LibrarySidebar::collapseRequested, this, &MainWindow::onCollapseRequested);
    connect(bar, &LibrarySidebar::searchVerseSelected, readers, &ReaderDesk::showFound);
    connect(bar, &LibrarySidebar::settingsRequested, this, [this] {
        // showFirst returns false when no tab of that kind exists, so the first settings tab is
        // reused and a new one opens only when none is open; the library, the Sermons and the
        // search routes below work the same way.
        if (!m_tabs->showFirst(WorkspaceTab::Kind::Settings))
            m_tabs->open(WorkspaceTab::of(QString::fromLatin1(WorkspaceTab::Kind::Settings)));
    });
    connect(bar, &LibrarySidebar::aiRequestingContext, readers, &ReaderDesk::updateAiContext);
    connect(bar, &LibrarySidebar::searchTabRequested, this, &MainWindow::onSearchTabRequested);
    connect(bar, &LibrarySidebar::bibleReferenceClicked, readers, &ReaderDesk::showReference);
    connect(bar, &LibrarySidebar::libraryRequested, this, [this] {
        if (!m_tabs->showFirst(WorkspaceTab::Kind::Library))
            m_tabs->open(WorkspaceTab::of(QString::fromLatin1(WorkspaceTab::Kind::Library)));
    });
    connect(bar, &LibrarySidebar::sermonBuilderRequested, this,
            [this] { m_sermons->builderForInput(true); });
    connect(bar, &LibrarySidebar::sermonsRequested, this, &MainWindow::showSermons);
    connect(bar, &LibrarySidebar::aiTextToSermon, this, [this](const QString &text) {
        // The AI answer goes into the sermon between marker lines, so it stays apart from the
        // user's own text.
        m_sermons->insertText(QStringLiteral("\n--- AI Response ---\n") + text
                              + QStringLiteral("\n"));
    });
    connect(bar, &LibrarySidebar::requestUpdateSermonPrep, m_sermons, &SermonDesk::fillPrepSheet);
    connect(bar, &LibrarySidebar::dictionaryTermSelected, m_dictionaryPanel,
            &DictionaryPanel::lookup);
    connect(m_dictionaryPanel, &DictionaryPanel::chapterRequested, readers,
            &ReaderDesk::showChapterAt);

    // What the pages ask for that is not a chapter
    connect(m_tabs, &TabContainer::quotationChosen, m_sermons, &SermonDesk::insertQuotation);
    connect(m_tabs, &TabContainer::searchRequested, bar, &LibrarySidebar::triggerSearch);
    connect(m_tabs, &TabContainer::dictionaryEntryRequested, bar,
            &LibrarySidebar::showDictionaryEntry);
    connect(m_tabs, &TabContainer::sermonRequested, m_sermons, &SermonDesk::openSermon);

    // Questions to the AI go with passages of the shelf; the sources it cites open here.
    AiHelper *ai = bar->aiHelper();
    ai->setSourceProvider([this](const QString &question) {
        // References are read as the sidebar's translation names books; the chapter open in
        // front comes first among the passages that match.
        ShelfIndex::ChapterId open;
        // With no page in front, the open chapter stays default-constructed and no chapter is put
        // first.
        if (TabPage *page = m_tabs->currentPage()) {
            const WorkspaceTab entry = page->workspaceEntry(m_tabs->pages());
            open = {entry.book, entry.chapter};
        }
        return ShelfSources::find(
            *m_shelfIndex->index(), question,
            BibleManager::instance()->getTranslation(m_sidebar->bibleVersion()), open);
    });
    connect(ai, &AiHelper::shelfPlaceRequested, this,
            [this](const ShelfIndex::Place &place, const QString &words) {
                ShelfPlaces::open(m_tabs, place, words, m_sidebar->bibleVersion());
            });
    // The use-shelf choice is written to the store at once, without a Settings save.
    connect(ai, &AiHelper::useShelfToggled, this, [](bool on) {
        QSettings settings = stateSettings();
        Preferences::saveUseShelf(settings, on);
    });
}

void MainWindow::onAddTabClicked()
{
    // The menu is rebuilt on each click, so it lists the translations loaded at that moment.
    QMenu menu(this);
    QMenu *versions = menu.addMenu(tr("Open Version"));
    QMenu *comparisons = menu.addMenu(tr("Split View Comparison"));
    BibleReader *reader = m_readers->currentReader();
    // Chapter Notes and the comparison entries need a reader in front; without one the comparison
    // submenu stays empty.
    if (reader) {
        menu.addAction(tr("Chapter Notes"), reader, [reader] { reader->toggleAnnotations(true); });
    }
    menu.addAction(tr("Commentary"), this, &MainWindow::openCommentaryTab);
    menu.addAction(tr("Sermons"), this, &MainWindow::showSermons);

    for (const QString &name : BibleManager::instance()->getTranslationNames()) {
        versions->addAction(name, this, [this, name] { m_readers->openBible(name); });
        if (reader) {
            comparisons->addAction(name, this, [this, reader, name] {
                // The new comparison pairs the front reader's translation with the chosen one at
                // the reader's book and chapter; the reader's own translation is listed too.
                m_tabs->open(ComparisonTabPage::entryFor(reader->translation(), name,
                                                         reader->book(), reader->chapter()));
            });
        }
    }
    Dialogs::execMenu(&menu, QCursor::pos());
}

void MainWindow::openCommentaryTab()
{
    CommentaryTabPage::openFollowing(m_tabs);
}

void MainWindow::showSermons()
{
    if (!m_tabs->showFirst(WorkspaceTab::Kind::Sermons))
        m_tabs->open(WorkspaceTab::of(QString::fromLatin1(WorkspaceTab::Kind::Sermons)));
}

void MainWindow::onCollapseRequested()
{
    // The collapsed state is flipped before the sizes are checked, so with fewer than two panes
    // the sidebar changes state but the widths stay as they are.
    const bool collapse = !m_sidebar->isCollapsed();
    m_sidebar->setCollapsed(collapse);
    QList<int> sizes = m_splitter->sizes();
    if (sizes.size() < 2)
        return;
    if (collapse) {
        // For example, with panes of 300 and 1000, collapsing stores 300 and shrinks the sidebar
        // to 100; expanding again puts back the stored 300.
        m_sidebarWidth = sizes[0];
        sizes[0] = 100;
    } else {
        // If the sidebar is expanded before it has ever been collapsed, it takes the member's
        // starting width of 300.
        sizes[0] = m_sidebarWidth;
    }
    m_splitter->setSizes(sizes);
}

QString MainWindow::windowStyle() const
{
    QString style = QString::fromLatin1(kWindowStyle);
    const QString family = QString::fromLatin1(Preferences::kDefaultFontFamily);
    const QString resolved = BibleReader::resolvedFontFamily(family);
    if (resolved != family)
        style.replace(QStringLiteral("'%1'").arg(family), QStringLiteral("'%1'").arg(resolved));
    return style;
}

void MainWindow::onSearchTabRequested(const QString &query)
{
    // The first search tab is reused; a new one starts in the sidebar's translation.
    TabPage *page = m_tabs->firstPage(WorkspaceTab::Kind::Search);
    if (page) {
        m_tabs->showPage(page);
    } else {
        WorkspaceTab entry = WorkspaceTab::of(QString::fromLatin1(WorkspaceTab::Kind::Search));
        entry.translation = m_sidebar->bibleVersion();
        page = m_tabs->open(entry);
    }
    // qobject_cast gives null for any other page type, and an empty query leaves the query already
    // in the tab untouched.
    if (auto *search = qobject_cast<SearchTabPage *>(page); search && !query.isEmpty())
        search->search()->setQuery(query);
}

TabPage *MainWindow::createSettingsPage()
{
    // The panel holds the low-RAM choice for this run.
    m_preferences.lowRam = m_sidebar->aiHelper()->lowRamMode();
    auto *settings =
        new SettingsTab(m_preferences, BibleManager::instance()->getTranslationNames(), this);
    settings->setKeyStorageNotice(m_apiKeySessionOnly);
    connect(settings, &SettingsTab::settingsSaved, this, &MainWindow::onSettingsSaved);
    // Each settings page gets its own connections, because every page is built fresh.
    connect(settings, &SettingsTab::notesFolderChanged, m_sermons, &SermonDesk::followNotesFolder);
    return new SettingsTabPage(settings);
}

void MainWindow::onSettingsSaved(const Preferences &preferences)
{
    // The key goes to the keychain, never to the settings file; without a keychain it is
    // kept for this run only.
    if (preferences.apiKey != m_preferences.apiKey)
        m_apiKeySessionOnly = !Preferences::storeApiKey(*m_secrets, preferences.apiKey);
    // A failed server-key store only sets the flag. A successful one never clears it, so only a
    // later API-key save can clear it.
    if (preferences.serverKey != m_preferences.serverKey
        && !Preferences::storeServerKey(*m_secrets, preferences.serverKey))
        m_apiKeySessionOnly = true;
    // Saved preferences replace the member whole, then go to the tabs, the panels and the state
    // store.
    m_preferences = preferences;
    m_tabs->applyPreferences(m_preferences);
    applyPanelPreferences();
    saveState();

    // sender() is null when this is called directly, and then no notice is updated.
    if (auto *tab = qobject_cast<SettingsTab *>(sender()))
        tab->setKeyStorageNotice(m_apiKeySessionOnly);
    Dialogs::information(this, tr("Settings Saved"),
                         tr("Your application settings have been updated."));
}

void MainWindow::applyPanelPreferences()
{
    m_dictionaryPanel->setQuotationTranslation(m_preferences.quotationTranslation);
    m_sidebar->setAiFontSize(m_preferences.aiFontSize);
    m_sidebar->aiHelper()->applyPreferences(m_preferences);
}

void MainWindow::saveState()
{
    const Workspace workspace = m_tabs->workspace();
    // The commentary last chosen is copied into the preferences so that it is saved with them.
    m_preferences.commentary = CommentaryManager::instance()->rememberedCommentary();

    QSettings settings = stateSettings();
    workspace.save(settings);
    m_preferences.save(settings);
    // Always written as true, since loadState always shows the window maximized.
    settings.setValue(QStringLiteral("Workspace/maximized"), true);
    settings.setValue(QStringLiteral("geometry"), saveGeometry());
}

void MainWindow::loadState()
{
    QSettings settings = stateSettings();
    // A saved place is kept only as far as the screen it opens on has room for it.
    const QByteArray geometry = settings.value(QStringLiteral("geometry")).toByteArray();
    // Saved bytes that restoreGeometry rejects count the same as no saved place.
    const bool restored = !geometry.isEmpty() && restoreGeometry(geometry);
    // A saved centre that lies on no screen gives null, and then the window's own screen is used.
    QScreen *opensOn = restored ? QGuiApplication::screenAt(normalGeometry().center()) : nullptr;
    if (!opensOn)
        opensOn = screen();
    if (opensOn) {
        const QRect available = opensOn->availableGeometry();
        // showMaximized below then fills the screen; the geometry set here is the place the window
        // returns to when it is no longer maximized.
        setGeometry(restored ? WindowGeometry::clampedGeometry(normalGeometry(), available)
                             : WindowGeometry::firstGeometry(available));
    }
    const Workspace workspace = Workspace::load(settings);
    m_preferences = Preferences::load(settings);
    CommentaryManager::instance()->setRememberedCommentary(m_preferences.commentary);
    // The API key is read with the settings store as well as the secret store; the server key
    // comes from the secret store alone.
    m_preferences.apiKey = Preferences::loadApiKey(settings, *m_secrets);
    m_preferences.serverKey = Preferences::loadServerKey(*m_secrets);
    // Without a keychain, any key entered this run is kept only for this run.
    m_apiKeySessionOnly = !m_secrets->available();
    // Not stored: the panel picks it for this machine at start-up.
    m_preferences.lowRam = m_sidebar->aiHelper()->lowRamMode();
    m_sidebar->aiHelper()->setUseShelf(m_preferences.useShelf);
    // Set before the restore below, so every restored tab opens with these preferences.
    m_tabs->setPreferences(m_preferences);

    showMaximized();

    // A fresh start opens one Bible tab in the preferred translation; otherwise the saved tabs are
    // rebuilt while the sermon desk is marked as restoring.
    if (workspace.storedEmpty) {
        m_readers->openBible(
            Preferences::preferredTranslation(BibleManager::instance()->getTranslationNames()));
    } else {
        m_sermons->setRestoring(true);
        m_tabs->restore(workspace);
        m_sermons->setRestoring(false); // and tells of sermons not reopened once the window is up
    }

    // The panel starts with the stored AI preferences, not only after the next save; the
    // tabs took them when they opened.
    applyPanelPreferences();
    // The reader desk follows the tab that ended up in front after the restore.
    m_readers->followPage(m_tabs->currentPage());
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The tabs are asked first; if they refuse, the notes are not asked, nothing is saved and the
    // window stays open.
    if (!m_tabs->mayQuit() || !m_savePrompts->notesAllowQuit()) {
        event->ignore();
        return;
    }
    saveState();
    event->accept();
}
