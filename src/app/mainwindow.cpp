#include "app/mainwindow.h"

#include "app/addbookswindow.h"
#include "app/helpmenu.h"
#include "app/navigationbar.h"
#include "app/saveprompts.h"
#include "app/tabpages.h"
#include "app/updateprompts.h"
#include "app/windowgeometry.h"
#include "app/windowmenus.h"
#include "data/biblemanager.h"
#include "data/commentarymanager.h"
#include "data/dictionarymanager.h"
#include "data/gotoreference.h"
#include "data/workspace.h"
#include "product/version.h"
#include "ui/dialogs.h"
#include "style/palette.h"
#include "update/updatemanager.h"
#include "views/aihelper.h"
#include "views/biblereader.h"
#include "views/commentaryview.h"
#include "views/dictionarypanel.h"
#include "views/documentreader.h"
#include "views/librarysidebar.h"
#include "views/librarytab.h"
#include "views/parallelreader.h"
#include "views/searchtab.h"
#include "views/sermonbuilder.h"
#include "views/sermonprep.h"
#include "views/settingstab.h"

#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>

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

const char *const kReaderFontStyle = "QWidget { font-family: '%1'; }";

QSettings stateSettings()
{
    return QSettings(QStringLiteral("Verantis"), QStringLiteral("State"));
}

} // namespace

MainWindow::MainWindow(QWidget *parent, std::unique_ptr<SecretStore> secrets)
    : QMainWindow(parent),
      m_secrets(secrets ? std::move(secrets) : SecretStore::createSystemStore())
{
    setWindowTitle(QStringLiteral("Verantis"));
    setupUI();
    setupNavigation();
    setStyleSheet(windowStyle());
    connect(m_tabWidget, &QTabWidget::currentChanged, this, &MainWindow::onTabChanged);
    m_savePrompts = new SavePrompts(this);
    loadState();
    setupMenus();
    QSettings settings = stateSettings();
    m_helpMenu->openTourOnFirstRun(settings);
}

MainWindow::~MainWindow() = default;

void MainWindow::setupMenus()
{
    auto *menus = new WindowMenus(this, m_tabWidget,
                                  {[this] { addNewBibleTab(m_sidebar->bibleVersion()); },
                                   std::bind(&MainWindow::onSearchTabRequested, this, QString()),
                                   std::bind(&MainWindow::onAddBooksRequested, this)});
    m_sidebar->setAddBooksAction(menus->addBooksAction());
    menus->setZoom(m_preferences.readingZoom);

    m_updateManager = new UpdateManager(QStringLiteral(APP_VERSION), this);
    m_helpMenu = new HelpMenu(this, new UpdatePrompts(m_updateManager, this));
}

void MainWindow::onAddBooksRequested()
{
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
    setWindowIcon(QIcon(QStringLiteral(":/bible.png")));

    m_sidebar = new LibrarySidebar(this);
    m_sidebar->populateBibles(BibleManager::instance()->getTranslationNames());
    m_sidebar->populateDictionaries(DictionaryManager::instance()->getDictionaryNames());

    m_tabWidget = new QTabWidget(this);
    m_tabWidget->setObjectName(QStringLiteral("workspaceTabs"));
    m_tabWidget->setTabsClosable(true);

    m_sermonBuilder = new SermonBuilder(this);
    m_sermonBuilder->hide();
    setupSermonBuilderTab(m_sermonBuilder);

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
    m_tabWidget->setCornerWidget(corner, Qt::TopRightCorner);

    connect(addButton, &QPushButton::clicked, this, &MainWindow::onAddTabClicked);
    connect(m_tabWidget, &QTabWidget::tabCloseRequested, this, &MainWindow::onTabCloseRequested);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->addWidget(m_sidebar);
    m_splitter->addWidget(m_tabWidget);
    m_splitter->setStretchFactor(1, 4);
    setCentralWidget(m_splitter);

    connect(m_sidebar, &LibrarySidebar::chapterSelected, this, &MainWindow::onChapterSelected);
    connect(m_sidebar, &LibrarySidebar::bibleVersionChanged, this,
            &MainWindow::onBibleVersionChanged);
    connect(m_sidebar, &LibrarySidebar::collapseRequested, this, &MainWindow::onCollapseRequested);
    connect(m_sidebar, &LibrarySidebar::searchVerseSelected, this,
            &MainWindow::onSearchVerseSelected);
    connect(m_sidebar, &LibrarySidebar::settingsRequested, this, &MainWindow::onSettingsRequested);
    connect(m_sidebar, &LibrarySidebar::aiRequestingContext, this, &MainWindow::updateAiContext);
    connect(m_sidebar, &LibrarySidebar::searchTabRequested, this,
            &MainWindow::onSearchTabRequested);
    connect(m_sidebar, &LibrarySidebar::bibleReferenceClicked, this,
            &MainWindow::onBibleReferenceClicked);
    connect(m_sidebar, &LibrarySidebar::libraryRequested, this, &MainWindow::onLibraryRequested);
    connect(m_sidebar, &LibrarySidebar::sermonBuilderRequested, this,
            [this] { sermonBuilderForInput(true); });
    connect(m_sidebar, &LibrarySidebar::aiTextToSermon, this, [this](const QString &text) {
        insertIntoSermon(QStringLiteral("\n--- AI Response ---\n") + text + QStringLiteral("\n"));
    });
    connect(m_sidebar, &LibrarySidebar::requestUpdateSermonPrep, this,
            &MainWindow::onSermonPrepData);

    m_dictionaryPanel = new DictionaryPanel(this);
    m_sidebar->setDictionaryPanel(m_dictionaryPanel);
    connect(m_sidebar, &LibrarySidebar::dictionaryTermSelected, m_dictionaryPanel,
            &DictionaryPanel::lookup);
    connect(m_dictionaryPanel, &DictionaryPanel::chapterRequested, this,
            &MainWindow::onDictionaryChapterRequested);
}

BibleReader *MainWindow::currentReader() const
{
    return qobject_cast<BibleReader *>(m_tabWidget->currentWidget());
}

int MainWindow::firstTabOf(const char *className) const
{
    for (int i = 0; i < m_tabWidget->count(); ++i) {
        if (m_tabWidget->widget(i)->inherits(className))
            return i;
    }
    return -1;
}

bool MainWindow::switchToTab(const char *className)
{
    const int existing = firstTabOf(className);
    if (existing >= 0)
        m_tabWidget->setCurrentIndex(existing);
    return existing >= 0;
}

void MainWindow::onChapterSelected(const QString &translation, int bookNum, int chapterNum)
{
    // A comparison keeps its two translations and moves to the chapter.
    if (auto *comparison = qobject_cast<ParallelReader *>(m_tabWidget->currentWidget())) {
        comparison->displayChapter(bookNum, chapterNum);
        updateAiContext();
        return;
    }
    BibleReader *reader = currentReader();
    if (!reader) {
        const int first = firstTabOf("BibleReader");
        if (first >= 0) {
            m_tabWidget->setCurrentIndex(first);
            reader = currentReader();
        } else {
            addNewBibleTab(translation);
            reader = currentReader();
        }
    }
    reader->displayChapter(translation, bookNum, chapterNum, QString());
    m_tabWidget->setTabText(m_tabWidget->currentIndex(),
                            translation.isEmpty() ? tr("Bible Reader") : translation);
    updateAiContext();
}

void MainWindow::onAddTabClicked()
{
    QMenu menu(this);
    QMenu *versions = menu.addMenu(tr("Open Version"));
    QMenu *comparisons = menu.addMenu(tr("Split View Comparison"));
    BibleReader *reader = currentReader();
    if (reader) {
        menu.addAction(tr("Chapter Notes"), reader, [reader] { reader->toggleAnnotations(true); });
    }
    menu.addAction(tr("Commentary"), this, &MainWindow::openCommentaryTab);

    for (const QString &name : BibleManager::instance()->getTranslationNames()) {
        versions->addAction(name, this, [this, name] { addNewBibleTab(name); });
        if (reader) {
            comparisons->addAction(name, this,
                                   [this, reader, name] { openComparison(reader, name); });
        }
    }
    Dialogs::execMenu(&menu, QCursor::pos());
}

void MainWindow::openComparison(BibleReader *reader, const QString &translation)
{
    auto *comparison = new ParallelReader(reader->translation(), translation, this);
    const int index = m_tabWidget->addTab(
        comparison, QStringLiteral("%1 / %2").arg(reader->translation(), translation));
    m_tabWidget->setCurrentIndex(index);
    comparison->displayChapter(reader->book(), reader->chapter());
    comparison->setFontSize(m_preferences.fontSize);
    comparison->setFontFamily(m_preferences.fontFamily);
    connect(comparison, &ParallelReader::navigateRequested, this,
            [this](const QString &, const QString &, int book, int chapter) {
                if (auto *current = qobject_cast<ParallelReader *>(m_tabWidget->currentWidget())) {
                    current->displayChapter(book, chapter);
                    updateAiContext();
                }
            });
    connect(comparison, &ParallelReader::verseSelected, this,
            &MainWindow::insertQuotationIntoSermon);
    connect(comparison, &ParallelReader::searchRequested, m_sidebar,
            &LibrarySidebar::triggerSearch);
    // The switch above refreshed the context before the chapter was shown.
    updateAiContext();
}

void MainWindow::openCommentaryTab()
{
    BibleReader *reader = currentReader();
    if (!reader && firstTabOf("BibleReader") >= 0)
        reader = static_cast<BibleReader *>(m_tabWidget->widget(firstTabOf("BibleReader")));
    auto *view = new CommentaryView(this);
    view->setQuotationTranslation(m_preferences.quotationTranslation);
    if (reader)
        view->followReader(reader);
    else
        view->showChapter(1, 1);
    connect(view, &CommentaryView::chapterRequested, this,
            &MainWindow::onDictionaryChapterRequested);
    m_tabWidget->setCurrentIndex(m_tabWidget->addTab(view, tr("Commentary")));
}

void MainWindow::addNewBibleTab(const QString &translation)
{
    auto *reader = new BibleReader(this);
    reader->displayChapter(translation, 1, 1, QString());
    const int index =
        m_tabWidget->addTab(reader, translation.isEmpty() ? tr("Bible Reader") : translation);
    m_tabWidget->setCurrentIndex(index);

    connect(reader, &BibleReader::verseSelected, this, &MainWindow::insertQuotationIntoSermon);
    reader->setFontSize(m_preferences.fontSize);
    reader->setStyleSheet(QString::fromLatin1(kReaderFontStyle)
                              .arg(BibleReader::resolvedFontFamily(m_preferences.fontFamily)));
    connect(reader, &BibleReader::navigateRequested, this, &MainWindow::onReaderNavigateRequested);
    connect(reader, &BibleReader::searchRequested, m_sidebar, &LibrarySidebar::triggerSearch);
    reader->setFontFamily(m_preferences.fontFamily);
    connect(reader, &BibleReader::locationChanged, this, &MainWindow::onReaderLocationChanged);
    reader->setQuotationTranslation(m_preferences.quotationTranslation);
    reader->setNameTranslationInQuotations(m_preferences.nameTranslationInQuotations);
    connect(reader, &BibleReader::chapterRequested, this,
            &MainWindow::onDictionaryChapterRequested);
    followCurrentReader();
}

void MainWindow::setupSermonBuilderTab(SermonBuilder *builder)
{
    builder->setQuotationTranslation(m_preferences.quotationTranslation);
    builder->setNameTranslationInQuotations(m_preferences.nameTranslationInQuotations);
    connect(builder, &SermonBuilder::titleChanged, this, &MainWindow::onSermonTitleChanged);
    const auto edited = [this, builder] {
        if (!m_restoringTabs)
            m_lastEditedSermon = builder;
    };
    connect(builder, &SermonBuilder::titleChanged, this, edited);
    connect(builder->sermonPrep(), &SermonPrep::contentChanged, this, edited);
    if (auto *editor = builder->findChild<QTextEdit *>(QStringLiteral("sermonEditor")))
        connect(editor, &QTextEdit::textChanged, this, edited);
    connect(builder, &SermonBuilder::newSermonRequested, this,
            [this] { m_tabWidget->setCurrentWidget(addSermonBuilderTab()); });
}

void MainWindow::onSermonTitleChanged(const QString &title)
{
    auto *builder = qobject_cast<SermonBuilder *>(sender());
    const int index = builder ? m_tabWidget->indexOf(builder) : -1;
    if (index >= 0)
        m_tabWidget->setTabText(index, title.isEmpty() ? tr("Sermon Builder") : title);
}

SermonBuilder *MainWindow::addSermonBuilderTab(SermonBuilder *builder)
{
    if (!builder) {
        builder = new SermonBuilder(this);
        setupSermonBuilderTab(builder);
    }
    m_tabWidget->addTab(builder, tr("Sermon Builder"));
    return builder;
}

SermonBuilder *MainWindow::sermonBuilderForInput(bool switchToIt)
{
    auto *builder = qobject_cast<SermonBuilder *>(m_tabWidget->currentWidget());
    if (!builder && m_lastEditedSermon && m_tabWidget->indexOf(m_lastEditedSermon) >= 0)
        builder = m_lastEditedSermon;
    if (!builder) {
        const int first = firstTabOf("SermonBuilder");
        builder = first >= 0 ? static_cast<SermonBuilder *>(m_tabWidget->widget(first))
                             : addSermonBuilderTab();
    }
    if (switchToIt)
        m_tabWidget->setCurrentWidget(builder);
    return builder;
}

int MainWindow::sermonTabCount() const
{
    int count = 0;
    for (int i = 0; i < m_tabWidget->count(); ++i) {
        if (qobject_cast<SermonBuilder *>(m_tabWidget->widget(i)))
            ++count;
    }
    return count;
}

void MainWindow::tellWhereInserted(SermonBuilder *builder)
{
    if (sermonTabCount() > 1)
        statusBar()->showMessage(tr("Added to '%1'.").arg(SavePrompts::sermonName(builder)), 5000);
}

void MainWindow::insertIntoSermon(const QString &text)
{
    SermonBuilder *builder = sermonBuilderForInput(true);
    builder->insertText(text);
    tellWhereInserted(builder);
}

void MainWindow::insertQuotationIntoSermon(const QString &html)
{
    SermonBuilder *builder = sermonBuilderForInput(true);
    builder->insertAtCursor(html);
    tellWhereInserted(builder);
}

void MainWindow::onDictionaryChapterRequested(const QString &translation, int book, int chapter,
                                              int verse)
{
    onChapterSelected(translation, book, chapter);
    if (BibleReader *reader = currentReader(); reader && verse > 0)
        reader->scrollToVerse(verse);
}

void MainWindow::applyQuotationTranslation()
{
    const QString chosen = m_preferences.quotationTranslation;
    const bool named = m_preferences.nameTranslationInQuotations;
    m_dictionaryPanel->setQuotationTranslation(chosen);
    if (m_sermonBuilder) {
        m_sermonBuilder->setQuotationTranslation(chosen);
        m_sermonBuilder->setNameTranslationInQuotations(named);
    }
    for (CommentaryView *commentary : findChildren<CommentaryView *>())
        commentary->setQuotationTranslation(chosen);
    for (int i = 0; i < m_tabWidget->count(); ++i) {
        if (auto *builder = qobject_cast<SermonBuilder *>(m_tabWidget->widget(i))) {
            builder->setQuotationTranslation(chosen);
            builder->setNameTranslationInQuotations(named);
        } else if (auto *reader = qobject_cast<BibleReader *>(m_tabWidget->widget(i))) {
            reader->setNameTranslationInQuotations(named);
        }
    }
}

void MainWindow::onSermonPrepData(const QMap<QString, QString> &data, bool requested)
{
    SermonBuilder *builder = sermonBuilderForInput(false);
    SermonPrep *sheet = builder->sermonPrep();
    const QStringList keys = SermonPrep::filledKeys(data);
    if (keys.isEmpty())
        return;
    const QString name = SavePrompts::sermonName(builder);
    // The pastor's own text is never replaced without a yes.
    if (sheet->fillReplacesText(data)) {
        m_tabWidget->setCurrentWidget(builder);
        builder->showPrepSheet();
        const QMessageBox::StandardButton answer =
            Dialogs::question(this, tr("Fill Prep Sheet"), SermonPrep::fillQuestion(name, keys),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
    }
    sheet->updateFields(data);
    statusBar()->showMessage(SermonPrep::fillNotice(name, keys), 10000);
    if (requested) {
        m_tabWidget->setCurrentWidget(builder);
        builder->showPrepSheet();
    }
}

void MainWindow::onReaderNavigateRequested(int direction)
{
    auto *reader = qobject_cast<BibleReader *>(sender());
    if (!reader)
        return;
    const int chapter = reader->chapter() + direction;
    if (chapter > 0)
        onChapterSelected(reader->translation(), reader->book(), chapter);
}

void MainWindow::onTabChanged(int index)
{
    QWidget *page = m_tabWidget->widget(index);
    if (auto *reader = qobject_cast<BibleReader *>(page)) {
        if (!reader->translation().isEmpty())
            m_sidebar->setBibleVersion(reader->translation());
    } else if (auto *comparison = qobject_cast<ParallelReader *>(page)) {
        m_sidebar->setBibleVersion(comparison->v1());
    }
    followCurrentReader();
    updateAiContext();
}

void MainWindow::onTabCloseRequested(int index)
{
    QWidget *page = m_tabWidget->widget(index);
    if (!page)
        return;
    auto *builder = qobject_cast<SermonBuilder *>(page);
    if (builder
        && !m_savePrompts->sermonMayClose(
            builder, SavePrompts::closeQuestion(SavePrompts::sermonName(builder))))
        return;
    m_tabWidget->removeTab(index);
    page->deleteLater();
}

void MainWindow::onBibleVersionChanged(const QString &version)
{
    BibleReader *reader = currentReader();
    if (!reader)
        return;
    reader->displayChapter(version, reader->book(), reader->chapter(), QString());
    m_tabWidget->setTabText(m_tabWidget->currentIndex(), version);
    updateAiContext();
}

void MainWindow::onSearchVerseSelected(const QString &translation, int book, int chapter, int verse,
                                       const QString &query)
{
    onChapterSelected(translation, book, chapter);
    if (BibleReader *reader = currentReader()) {
        reader->displayChapter(translation, book, chapter, query);
        reader->showVerse(verse);
    }
}

void MainWindow::onBibleReferenceClicked(const QString &reference)
{
    const BibleManager::ReferenceComponents ref =
        BibleManager::instance()->parseReference(reference);
    if (ref.isValid)
        showVerse(m_sidebar->bibleVersion(), ref.bookNumber, ref.chapter, ref.verseStart,
                  ref.verseEnd);
}

void MainWindow::onCollapseRequested()
{
    const bool collapse = !m_sidebar->isCollapsed();
    m_sidebar->setCollapsed(collapse);
    QList<int> sizes = m_splitter->sizes();
    if (sizes.size() < 2)
        return;
    if (collapse) {
        m_sidebarWidth = sizes[0];
        sizes[0] = 100;
    } else {
        sizes[0] = m_sidebarWidth;
    }
    m_splitter->setSizes(sizes);
}

void MainWindow::setupNavigation()
{
    m_navigation = new NavigationBar(this);
    addToolBar(Qt::TopToolBarArea, m_navigation);
    connect(m_navigation, &NavigationBar::backRequested, this, [this] { moveInHistory(true); });
    connect(m_navigation, &NavigationBar::forwardRequested, this, [this] { moveInHistory(false); });
    connect(m_navigation, &NavigationBar::goToRequested, this, &MainWindow::goToReference);
    connect(m_navigation, &NavigationBar::chapterNotesRequested, this, [this] {
        if (BibleReader *reader = currentReader())
            reader->toggleAnnotations(true);
    });
    followCurrentReader();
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

void MainWindow::goToReference(const QString &typed)
{
    // The Bible tab in front, else the first one; its translation is the one to look in.
    BibleReader *reader = currentReader();
    if (!reader) {
        const int first = firstTabOf("BibleReader");
        if (first >= 0)
            reader = static_cast<BibleReader *>(m_tabWidget->widget(first));
    }
    QString translation = reader ? reader->translation() : QString();
    if (translation.isEmpty())
        translation = m_sidebar->bibleVersion();

    const GoToReference::Target target =
        GoToReference::resolve(*BibleManager::instance(), translation, typed);
    if (!target.isValid()) {
        const QString problem = GoToReference::notFoundMessage(typed);
        m_navigation->showProblem(problem);
        statusBar()->showMessage(problem, 5000);
        return;
    }
    m_navigation->showProblem(QString());
    showVerse(translation, target.book, target.chapter, target.verse, target.lastVerse);
}

void MainWindow::showVerse(const QString &translation, int book, int chapter, int verse,
                           int lastVerse)
{
    onChapterSelected(translation, book, chapter);
    if (BibleReader *reader = currentReader()) {
        reader->showVerse(verse, lastVerse);
        reader->setFocus(); // the keys scroll the text now, and Ctrl+L comes back to the box
    }
}

void MainWindow::moveInHistory(bool back)
{
    BibleReader *reader = currentReader();
    if (!reader)
        return;
    if (back)
        reader->goBack();
    else
        reader->goForward();
    // The way back may lead into another translation.
    m_tabWidget->setTabText(m_tabWidget->currentIndex(), reader->translation());
    m_sidebar->setBibleVersion(reader->translation());
    updateAiContext();
}

void MainWindow::onReaderLocationChanged()
{
    if (sender() == currentReader())
        followCurrentReader();
}

void MainWindow::followCurrentReader()
{
    if (!m_navigation)
        return;
    BibleReader *reader = currentReader();
    m_navigation->setReaderActionsEnabled(reader);
    if (!reader)
        return;
    m_navigation->setHistoryState(reader->canGoBack(), reader->canGoForward());
    if (!reader->translation().isEmpty())
        m_sidebar->showChapter(reader->book(), reader->chapter());
}

void MainWindow::updateAiContext()
{
    m_sidebar->setAiContext(TabPages::aiContext(m_tabWidget->currentWidget()));
}

void MainWindow::onSearchTabRequested(const QString &query)
{
    if (switchToTab("SearchTab")) {
        if (!query.isEmpty())
            static_cast<SearchTab *>(m_tabWidget->currentWidget())->setQuery(query);
        return;
    }

    auto *search = new SearchTab(this);
    if (!m_sidebar->bibleVersion().isEmpty())
        search->setTranslation(m_sidebar->bibleVersion());
    const int index =
        m_tabWidget->addTab(search, QIcon(QStringLiteral(":/search.png")), tr("Global Search"));
    m_tabWidget->setCurrentIndex(index);
    connect(search, &SearchTab::verseSelected, this,
            [this, search](const QString &translation, int book, int chapter, int verse,
                           const QString &query) {
                addNewBibleTab(translation);
                // The hits are marked the way the search found them.
                currentReader()->displayChapter(translation, book, chapter, query,
                                                search->searchOptions());
                currentReader()->clearHistory(); // a new tab has nowhere to go back to
                currentReader()->showVerse(verse);
                updateAiContext();
            });
    if (!query.isEmpty())
        search->setQuery(query);
}

void MainWindow::onSettingsRequested()
{
    if (switchToTab("SettingsTab"))
        return;
    // The panel holds the low-RAM choice for this run.
    m_preferences.lowRam = m_sidebar->aiHelper()->lowRamMode();
    auto *settings =
        new SettingsTab(m_preferences, BibleManager::instance()->getTranslationNames(), this);
    settings->setKeyStorageNotice(m_apiKeySessionOnly);
    const int index =
        m_tabWidget->addTab(settings, QIcon(QStringLiteral(":/setting.png")), tr("Settings"));
    m_tabWidget->setCurrentIndex(index);
    connect(settings, &SettingsTab::settingsSaved, this, &MainWindow::onSettingsSaved);
}

void MainWindow::onSettingsSaved(const Preferences &preferences)
{
    updateFonts(preferences.fontFamily, preferences.fontSize);
    // The key goes to the keychain, never to the settings file; without a keychain it is
    // kept for this run only.
    if (preferences.apiKey != m_preferences.apiKey)
        m_apiKeySessionOnly = !Preferences::storeApiKey(*m_secrets, preferences.apiKey);
    if (preferences.serverKey != m_preferences.serverKey
        && !Preferences::storeServerKey(*m_secrets, preferences.serverKey))
        m_apiKeySessionOnly = true;
    m_preferences = preferences;
    applyQuotationTranslation();

    m_sidebar->setAiFontSize(preferences.aiFontSize);
    m_sidebar->aiHelper()->applyPreferences(preferences);
    saveState();

    if (auto *tab = qobject_cast<SettingsTab *>(sender()))
        tab->setKeyStorageNotice(m_apiKeySessionOnly);
    Dialogs::information(this, tr("Settings Saved"),
                         tr("Your application settings have been updated."));
}

void MainWindow::onLibraryRequested()
{
    if (switchToTab("LibraryTab"))
        return;
    auto *library = new LibraryTab(this);
    const int index =
        m_tabWidget->addTab(library, QIcon(QStringLiteral(":/library.png")), tr("My Library"));
    m_tabWidget->setCurrentIndex(index);
    connect(library, &LibraryTab::openDocumentRequested, this,
            &MainWindow::onOpenDocumentRequested);
}

void MainWindow::onOpenDocumentRequested(const QString &filePath)
{
    // One tab per file name: the same name from another folder shares it.
    const QString title = QFileInfo(filePath).fileName();
    for (int i = 0; i < m_tabWidget->count(); ++i) {
        auto *open = qobject_cast<DocumentReader *>(m_tabWidget->widget(i));
        if (open && QFileInfo(open->filePath()).fileName() == title) {
            m_tabWidget->setCurrentIndex(i);
            return;
        }
    }
    auto *reader = new DocumentReader(filePath, this);
    m_tabWidget->setCurrentIndex(m_tabWidget->addTab(reader, title));
    // The tab shows the document's own title once it is read.
    connect(reader, &DocumentReader::titleChanged, this, [this, reader](const QString &text) {
        m_tabWidget->setTabText(m_tabWidget->indexOf(reader), text);
    });
}

void MainWindow::updateFonts(const QString &family, int size)
{
    m_preferences.fontFamily = family;
    m_preferences.fontSize = size;
    for (int i = 0; i < m_tabWidget->count(); ++i) {
        if (auto *reader = qobject_cast<BibleReader *>(m_tabWidget->widget(i))) {
            reader->setFontSize(size);
            reader->setFontFamily(family);
            reader->setStyleSheet(
                QString::fromLatin1(kReaderFontStyle).arg(BibleReader::resolvedFontFamily(family)));
        } else if (auto *comparison = qobject_cast<ParallelReader *>(m_tabWidget->widget(i))) {
            comparison->setFontSize(size);
            comparison->setFontFamily(family);
        }
    }
}

QWidget *MainWindow::restoreTab(const WorkspaceTab &tab, QStringList *unreadable)
{
    switch (tab.kind) {
    case WorkspaceTab::Kind::Bible:
        addNewBibleTab(tab.translation);
        currentReader()->displayChapter(tab.translation, tab.book, tab.chapter, QString());
        currentReader()->clearHistory();
        break;
    case WorkspaceTab::Kind::Document:
        onOpenDocumentRequested(tab.filePath);
        break;
    case WorkspaceTab::Kind::Sermon: {
        SermonBuilder *builder = m_sermonBuilder && m_tabWidget->indexOf(m_sermonBuilder) < 0
            ? addSermonBuilderTab(m_sermonBuilder)
            : addSermonBuilderTab();
        if (!tab.filePath.isEmpty()) {
            // A builder that could not open its file stays empty.
            builder->loadSermon(tab.filePath);
            if (builder->currentFilePath() != tab.filePath)
                *unreadable << tab.filePath;
        }
        return builder;
    }
    case WorkspaceTab::Kind::Settings:
        onSettingsRequested();
        break;
    case WorkspaceTab::Kind::Search:
        onSearchTabRequested(QString());
        break;
    case WorkspaceTab::Kind::Library:
        onLibraryRequested();
        break;
    }
    return m_tabWidget->currentWidget();
}

void MainWindow::saveState()
{
    Workspace workspace;
    QList<bool> saved;
    for (int i = 0; i < m_tabWidget->count(); ++i) {
        const auto tab = TabPages::workspaceTab(m_tabWidget->widget(i), m_tabWidget->tabText(i));
        saved << tab.has_value();
        if (tab)
            workspace.tabs << *tab;
    }
    // Counted among the saved tabs only, so an unsaved comparison shifts nothing.
    workspace.activeIndex = Workspace::savedActiveIndex(saved, m_tabWidget->currentIndex());
    m_preferences.commentary = CommentaryManager::instance()->rememberedCommentary();

    QSettings settings = stateSettings();
    workspace.save(settings);
    m_preferences.save(settings);
    settings.setValue(QStringLiteral("Workspace/maximized"), true);
    settings.setValue(QStringLiteral("geometry"), saveGeometry());
}

void MainWindow::loadState()
{
    QSettings settings = stateSettings();
    // A saved place is kept only as far as the screen it opens on has room for it.
    const QByteArray geometry = settings.value(QStringLiteral("geometry")).toByteArray();
    const bool restored = !geometry.isEmpty() && restoreGeometry(geometry);
    QScreen *opensOn = restored ? QGuiApplication::screenAt(normalGeometry().center()) : nullptr;
    if (!opensOn)
        opensOn = screen();
    if (opensOn) {
        const QRect available = opensOn->availableGeometry();
        setGeometry(restored ? WindowGeometry::clampedGeometry(normalGeometry(), available)
                             : WindowGeometry::firstGeometry(available));
    }
    const Workspace workspace = Workspace::load(settings);
    m_preferences = Preferences::load(settings);
    CommentaryManager::instance()->setRememberedCommentary(m_preferences.commentary);
    m_preferences.apiKey = Preferences::loadApiKey(settings, *m_secrets);
    m_preferences.serverKey = Preferences::loadServerKey(*m_secrets);
    m_apiKeySessionOnly = !m_secrets->available();
    // Not stored: the panel picks it for this machine at start-up.
    m_preferences.lowRam = m_sidebar->aiHelper()->lowRamMode();

    showMaximized();

    if (workspace.storedEmpty) {
        addNewBibleTab(
            Preferences::preferredTranslation(BibleManager::instance()->getTranslationNames()));
    } else {
        // A document opened twice shares one tab, so the current tab is kept by page.
        QWidget *active = nullptr;
        QStringList unreadable;
        m_restoringTabs = true;
        for (int i = 0; i < workspace.tabs.size(); ++i) {
            QWidget *page = restoreTab(workspace.tabs.at(i), &unreadable);
            if (i == workspace.activeIndex)
                active = page;
        }
        m_restoringTabs = false;
        if (active && m_tabWidget->indexOf(active) >= 0)
            m_tabWidget->setCurrentWidget(active);
        if (!unreadable.isEmpty())
            QTimer::singleShot(0, this, [this, unreadable] { tellSermonsNotReopened(unreadable); });
    }

    // The panel starts with the stored AI preferences, not only after the next save.
    m_sidebar->setAiFontSize(m_preferences.aiFontSize);
    m_sidebar->aiHelper()->applyPreferences(m_preferences);
    applyQuotationTranslation();
    onTabChanged(m_tabWidget->currentIndex());
}

void MainWindow::tellSermonsNotReopened(const QStringList &paths)
{
    QStringList shown;
    for (const QString &path : paths)
        shown << QDir::toNativeSeparators(path);
    const QString text = paths.size() == 1
        ? tr("The sermon %1 could not be reopened: the file is missing or unreadable. Its tab "
             "starts with an empty Sermon Builder.")
              .arg(shown.first())
        : tr("These sermons could not be reopened: the files are missing or unreadable. Their "
             "tabs start with an empty Sermon Builder.\n\n%1")
              .arg(shown.join(QLatin1Char('\n')));
    Dialogs::warning(this, tr("Sermon Not Reopened"), text);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    for (int i = 0; i < m_tabWidget->count(); ++i) {
        auto *builder = qobject_cast<SermonBuilder *>(m_tabWidget->widget(i));
        if (!builder || !builder->isModified())
            continue;
        m_tabWidget->setCurrentIndex(i);
        if (!m_savePrompts->sermonMayClose(
                builder, SavePrompts::quitQuestion(SavePrompts::sermonName(builder)))) {
            event->ignore();
            return;
        }
    }
    if (!m_savePrompts->notesAllowQuit()) {
        event->ignore();
        return;
    }
    saveState();
    event->accept();
}
