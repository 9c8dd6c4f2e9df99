#include "app/mainwindow.h"

#include "ai/aihelper.h"
#include "ai/settingstab.h"
#include "ui/dialogs.h"
#include "app/helpwindow.h"
#include "product/productinfo.h"
#include "product/version.h"
#include "app/welcomewizard.h"
#include "data/biblemanager.h"
#include "data/dictionarymanager.h"
#include "data/notemanager.h"
#include "library/documentreader.h"
#include "library/librarytab.h"
#include "platform/secretstore.h"
#include "update/updatemanager.h"
#include "sermon/sermonbuilder.h"
#include "sermon/sermonprep.h"
#include "views/biblereader.h"
#include "views/dictionarypanel.h"
#include "views/librarysidebar.h"
#include "views/parallelreader.h"
#include "views/searchtab.h"

#include <QCloseEvent>
#include <QCursor>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QTimer>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>

namespace {

const char *const kWindowStyle =
    "QWidget { background-color: #1e1e1e; color: #d4d4d4; font-family: 'Segoe UI', sans-serif; }"
    "QMainWindow { background-color: #1e1e1e; }"
    "QMenuBar { background-color: #333; color: white; }"
    "QMenuBar::item:selected { background-color: #444; }"
    "QMenu { background-color: #333; color: white; border: 1px solid #444; }"
    "QMenu::item:selected { background-color: #007acc; }"
    "QTabWidget::pane { border: none; background-color: #1e1e1e; }"
    "QTabBar::tab { background-color: #2d2d2d; color: #888; padding: 10px 20px;"
    " border: 1px solid #3d3d3d; border-bottom: none; }"
    "QTabBar::tab:selected { background-color: #1e1e1e; color: white;"
    " border-bottom: 2px solid #007acc; }"
    "QSplitter::handle { background-color: #333; }"
    "QPushButton { background-color: #333; color: white; border: 1px solid #444;"
    " padding: 5px 15px; }"
    "QPushButton:hover { background-color: #444; }"
    "QScrollBar:vertical { background: #1e1e1e; width: 12px; }"
    "QScrollBar::handle:vertical { background: #37373d; min-height: 20px; border-radius: 6px; }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { background: none; }";

const char *const kAddTabButtonStyle =
    "QPushButton { color: white; font-size: 20px; font-weight: bold; border: none; }"
    " QPushButton:hover { background-color: #444; }";

const char *const kReaderFontStyle = "QWidget { font-family: '%1'; }";

QSettings stateSettings()
{
    return QSettings(QStringLiteral("Verantis"), QStringLiteral("State"));
}

} // namespace

MainWindow::MainWindow(QWidget *parent, std::unique_ptr<SecretStore> secrets)
    : QMainWindow(parent), m_secrets(secrets ? std::move(secrets) : SecretStore::createSystemStore())
{
    setWindowTitle(QStringLiteral("Verantis"));
    resize(1280, 800);
    setupUI();
    setStyleSheet(QString::fromLatin1(kWindowStyle));
    connect(m_tabWidget, &QTabWidget::currentChanged, this, &MainWindow::onTabChanged);
    connect(NoteManager::instance(), &NoteManager::writeFailed, this,
            &MainWindow::onNotesWriteFailed);
    loadState();
    // Once the window is up, so the box has the window behind it.
    if (!NoteManager::instance()->loadProblem().isEmpty())
        QTimer::singleShot(0, this, &MainWindow::onNotesLoadProblem);

    // The tour opens by itself once, just after the first start.
    QSettings settings = stateSettings();
    if (settings.value(QStringLiteral("firstRun"), true).toBool()) {
        QTimer::singleShot(500, this, &MainWindow::onWelcomeTour);
        settings.setValue(QStringLiteral("firstRun"), false);
    }
    setupMenus();
    setupUpdates();
}

void MainWindow::setupMenus()
{
    QMenu *file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("Exit"), this, &QWidget::close);

    QMenu *help = menuBar()->addMenu(tr("&Help"));
    help->addAction(tr("Help"), this, &MainWindow::onHelp);
    help->addAction(tr("Welcome Tour"), this, &MainWindow::onWelcomeTour);
    help->addAction(tr("Check for Updates"), this, &MainWindow::onCheckForUpdates);
    help->addAction(tr("About"), this, &MainWindow::onAbout);
}

void MainWindow::setupUpdates()
{
    m_updateManager = new UpdateManager(QStringLiteral(APP_VERSION), this);
    m_updateProgress = new QProgressBar(this);
    m_updateProgress->setObjectName(QStringLiteral("updateProgress"));
    m_updateProgress->setMaximumHeight(15);
    m_updateProgress->setMaximumWidth(200);
    m_updateProgress->hide();
    statusBar()->addPermanentWidget(m_updateProgress, 0);

    connect(m_updateManager, &UpdateManager::checkStarted, this, [this] {
        statusBar()->showMessage(tr("Checking for updates..."));
        m_updateProgress->setRange(0, 0);
        m_updateProgress->show();
    });
    connect(m_updateManager, &UpdateManager::updateAvailable, this, &MainWindow::onUpdateAvailable);
    connect(m_updateManager, &UpdateManager::noUpdateFound, this, [this] {
        m_updateProgress->hide();
        statusBar()->showMessage(tr("Your version is up to date."), 5000);
        Dialogs::information(this, tr("Check for Updates"),
                             tr("No updates found. You are running the latest version."));
    });
    connect(m_updateManager, &UpdateManager::progressUpdated, m_updateProgress,
            &QProgressBar::setValue);
    connect(m_updateManager, &UpdateManager::downloadFinished, this,
            &MainWindow::onDownloadFinished);
    connect(m_updateManager, &UpdateManager::errorOccurred, this, [this](const QString &error) {
        m_updateProgress->hide();
        statusBar()->showMessage(tr("Update error: ") + error, 5000);
        Dialogs::warning(this, tr("Update Error"), error);
    });
    // Quit only once the installer really runs; if it cannot start, the program stays open.
    connect(m_updateManager, &UpdateManager::installerStarted, this, &QWidget::close);
}

UpdateManager *MainWindow::updateManager() const
{
    return m_updateManager;
}

void MainWindow::onCheckForUpdates()
{
    m_updateManager->checkForUpdates();
}

void MainWindow::onUpdateAvailable(const QString &version, const QString &url)
{
    m_updateProgress->hide();
    const QMessageBox::StandardButton answer = Dialogs::question(
        this, tr("Update Available"),
        tr("A new version (%1) is available. Would you like to download and install it now?")
            .arg(version),
        QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    m_updateProgress->setRange(0, 100);
    m_updateProgress->setValue(0);
    m_updateProgress->show();
    statusBar()->showMessage(tr("Downloading update..."));
    m_updateManager->startDownload(url);
}

void MainWindow::onDownloadFinished(const QString & /*path*/)
{
    m_updateProgress->hide();
    statusBar()->showMessage(tr("Download complete. Launching installer..."), 5000);
    Dialogs::information(
        this, tr("Update Ready"),
        tr("The update has been downloaded. The application will now close to start the installer."));
}

void MainWindow::onWelcomeTour()
{
    WelcomeWizard wizard(this);
    Dialogs::execDialog(&wizard);
}

void MainWindow::onHelp()
{
    // Each use opens another window; they live until the main window goes.
    (new HelpWindow(this))->show();
}

void MainWindow::onAbout()
{
    const QString html =
        QStringLiteral("<div style='text-align: center;'><h2>Verantis</h2><p>Created by <b>")
        + QString::fromUtf8(kAuthorName)
        + QStringLiteral("</b></p><p>Sponsored by <a style='color: #00aaff; text-decoration: "
                         "none; font-weight: bold;' href='")
        + QString::fromUtf8(kSponsorUrl) + QStringLiteral("'>") + QString::fromUtf8(kSponsorName)
        + QStringLiteral("</a></p><hr><p>Version: " APP_VERSION "</p></div>");
    Dialogs::about(this, tr("About Verantis"), html);
}

MainWindow::~MainWindow() = default;

QString MainWindow::documentPathFromEntry(const QString &entry)
{
    // "D|path|title", where the title is the path's file name; a "|" inside the path must
    // not cut it short.
    const QString rest = entry.mid(2);
    for (qsizetype bar = rest.indexOf(QLatin1Char('|')); bar >= 0;
         bar = rest.indexOf(QLatin1Char('|'), bar + 1)) {
        const QString path = rest.left(bar);
        if (rest.mid(bar + 1) == QFileInfo(path).fileName())
            return path;
    }
    return entry.section(QLatin1Char('|'), 1, 1);
}

QString MainWindow::defaultTranslation(const QStringList &installed)
{
    const QString preferred = QStringLiteral("English Standard Version");
    if (installed.contains(preferred))
        return preferred;
    return installed.value(0);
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
    connect(m_sidebar, &LibrarySidebar::dictionaryTermSelected, this, [this](const QString &term) {
        if (m_dictionaryPanel)
            m_dictionaryPanel->lookup(term);
    });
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

void MainWindow::onChapterSelected(const QString &translation, int bookNum, int chapterNum)
{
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

    for (const QString &name : BibleManager::instance()->getTranslationNames()) {
        versions->addAction(name, this, [this, name] { addNewBibleTab(name); });
        if (reader) {
            comparisons->addAction(name, this, [this, reader, name] {
                openComparison(reader, name);
            });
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
    comparison->setFontSize(m_fontSize);
    connect(comparison, &ParallelReader::navigateRequested, this,
            [this](const QString &, const QString &, int book, int chapter) {
                if (auto *current = qobject_cast<ParallelReader *>(m_tabWidget->currentWidget())) {
                    current->displayChapter(book, chapter);
                    updateAiContext();
                }
            });
    // The switch above refreshed the context before the chapter was shown.
    updateAiContext();
}

void MainWindow::addNewBibleTab(const QString &translation)
{
    auto *reader = new BibleReader(this);
    reader->displayChapter(translation, 1, 1, QString());
    const int index =
        m_tabWidget->addTab(reader, translation.isEmpty() ? tr("Bible Reader") : translation);
    m_tabWidget->setCurrentIndex(index);

    connect(reader, &BibleReader::verseSelected, this, &MainWindow::insertIntoSermon);
    reader->setFontSize(m_fontSize);
    reader->setStyleSheet(QString::fromLatin1(kReaderFontStyle).arg(m_fontFamily));
    connect(reader, &BibleReader::navigateRequested, this, &MainWindow::onReaderNavigateRequested);
    connect(reader, &BibleReader::searchRequested, m_sidebar, &LibrarySidebar::triggerSearch);
}

void MainWindow::setupSermonBuilderTab(SermonBuilder *builder)
{
    connect(builder, &SermonBuilder::titleChanged, this, &MainWindow::onSermonTitleChanged);
    connect(builder, &SermonBuilder::newSermonRequested, this, [this] {
        m_tabWidget->setCurrentWidget(addSermonBuilderTab());
    });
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

// Verses, AI text and prep-sheet data all go to the first sermon tab from the left.
SermonBuilder *MainWindow::sermonBuilderForInput(bool switchToIt)
{
    const int first = firstTabOf("SermonBuilder");
    auto *builder = first >= 0 ? static_cast<SermonBuilder *>(m_tabWidget->widget(first))
                               : addSermonBuilderTab();
    if (switchToIt)
        m_tabWidget->setCurrentWidget(builder);
    return builder;
}

void MainWindow::insertIntoSermon(const QString &text)
{
    sermonBuilderForInput(true)->insertText(text);
}

void MainWindow::onSermonPrepData(const QMap<QString, QString> &data, bool requested)
{
    SermonBuilder *builder = sermonBuilderForInput(false);
    builder->sermonPrep()->updateFields(data);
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
    updateAiContext();
}

void MainWindow::onTabCloseRequested(int index)
{
    QWidget *page = m_tabWidget->widget(index);
    if (!page)
        return;
    if (auto *builder = qobject_cast<SermonBuilder *>(page); builder && builder->isModified()) {
        const QMessageBox::StandardButton answer = Dialogs::question(
            this, tr("Unsaved Changes"),
            tr("Do you want to save changes to this sermon before closing?"),
            QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        if (answer == QMessageBox::Save) {
            if (!builder->saveSermon())
                return;
        } else if (answer != QMessageBox::Discard) {
            return;
        }
    }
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

void MainWindow::onSearchVerseSelected(const QString &translation, int book, int chapter,
                                       int /*verse*/, const QString &query)
{
    onChapterSelected(translation, book, chapter);
    if (BibleReader *reader = currentReader())
        reader->displayChapter(translation, book, chapter, query);
}

void MainWindow::onBibleReferenceClicked(const QString &reference)
{
    const BibleManager::ReferenceComponents ref =
        BibleManager::instance()->parseReference(reference);
    if (ref.isValid)
        onChapterSelected(m_sidebar->bibleVersion(), ref.bookNumber, ref.chapter);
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

void MainWindow::updateAiContext()
{
    QString context;
    QWidget *page = m_tabWidget->currentWidget();
    if (auto *reader = qobject_cast<BibleReader *>(page))
        context = reader->currentText();
    else if (auto *comparison = qobject_cast<ParallelReader *>(page))
        context = comparison->currentText();
    else if (auto *document = qobject_cast<DocumentReader *>(page))
        context = document->currentText();
    else if (auto *builder = qobject_cast<SermonBuilder *>(page))
        context = builder->currentText() + QLatin1Char('\n') + builder->sermonPrep()->currentText();
    m_sidebar->setAiContext(context);
}

void MainWindow::onSearchTabRequested(const QString &query)
{
    const int existing = firstTabOf("SearchTab");
    if (existing >= 0) {
        m_tabWidget->setCurrentIndex(existing);
        if (!query.isEmpty())
            static_cast<SearchTab *>(m_tabWidget->widget(existing))->setQuery(query);
        return;
    }

    auto *search = new SearchTab(this);
    if (!m_sidebar->bibleVersion().isEmpty())
        search->setTranslation(m_sidebar->bibleVersion());
    const int index =
        m_tabWidget->addTab(search, QIcon(QStringLiteral(":/search.png")), tr("Global Search"));
    m_tabWidget->setCurrentIndex(index);
    connect(search, &SearchTab::verseSelected, this,
            [this](const QString &translation, int book, int chapter, int, const QString &query) {
                addNewBibleTab(translation);
                currentReader()->displayChapter(translation, book, chapter, query);
                updateAiContext();
            });
    if (!query.isEmpty())
        search->setQuery(query);
}

void MainWindow::onSettingsRequested()
{
    const int existing = firstTabOf("SettingsTab");
    if (existing >= 0) {
        m_tabWidget->setCurrentIndex(existing);
        return;
    }
    auto *settings = new SettingsTab(m_fontFamily, m_fontSize, m_aiFontSize, m_aiMaxTokens,
                                     m_sidebar->aiHelper()->lowRamMode(), m_aiMode, m_apiKey,
                                     m_onlineModel, this);
    settings->setKeyStorageNotice(m_apiKeySessionOnly);
    const int index =
        m_tabWidget->addTab(settings, QIcon(QStringLiteral(":/setting.png")), tr("Settings"));
    m_tabWidget->setCurrentIndex(index);
    connect(settings, &SettingsTab::settingsSaved, this, &MainWindow::onSettingsSaved);
}

void MainWindow::onSettingsSaved(const QString &fontFamily, int fontSize, int aiFontSize,
                                 int aiMaxTokens, bool lowRam, int aiMode,
                                 const QString &apiKey, const QString &onlineModel)
{
    updateFonts(fontFamily, fontSize);
    m_aiFontSize = aiFontSize;
    m_aiMaxTokens = aiMaxTokens;
    m_aiMode = aiMode;
    if (apiKey != m_apiKey)
        storeApiKey(apiKey);
    m_onlineModel = onlineModel;

    AiHelper *ai = m_sidebar->aiHelper();
    m_sidebar->setAiFontSize(aiFontSize);
    ai->setAiMaxTokens(aiMaxTokens);
    ai->setLowRamMode(lowRam);
    ai->setAiMode(aiMode);
    ai->setApiKey(m_apiKey);
    ai->setOnlineModel(onlineModel);
    saveState();

    if (auto *tab = qobject_cast<SettingsTab *>(sender()))
        tab->setKeyStorageNotice(m_apiKeySessionOnly);
    Dialogs::information(this, tr("Settings Saved"),
                         tr("Your application settings have been updated."));
}

// The key goes to the keychain, never to the settings file; without a keychain it is kept
// for this run only.
void MainWindow::storeApiKey(const QString &apiKey)
{
    m_apiKey = apiKey;
    const SecretStore::Status status = apiKey.isEmpty()
        ? m_secrets->remove(SecretStore::apiKeyName())
        : m_secrets->write(SecretStore::apiKeyName(), apiKey);
    m_apiKeySessionOnly = status != SecretStore::Status::Ok;
}

QString MainWindow::loadApiKey(QSettings &settings)
{
    const SecretStore::ReadResult stored = m_secrets->read(SecretStore::apiKeyName());
    QString key = stored.status == SecretStore::Status::Ok ? stored.secret : QString();

    // Older versions kept the key in the settings file: move it to the keychain.
    const QString legacyName = QStringLiteral("apiKey");
    if (settings.contains(legacyName)) {
        const QString legacy = settings.value(legacyName).toString();
        if (key.isEmpty())
            key = legacy;
        // The clear-text copy goes once the keychain holds the key; without a keychain it
        // stays where it was rather than being lost.
        if (legacy.isEmpty() || key != legacy
            || m_secrets->write(SecretStore::apiKeyName(), legacy) == SecretStore::Status::Ok)
            settings.remove(legacyName);
    }
    m_apiKeySessionOnly = !m_secrets->available();
    return key;
}

void MainWindow::onLibraryRequested()
{
    const int existing = firstTabOf("LibraryTab");
    if (existing >= 0) {
        m_tabWidget->setCurrentIndex(existing);
        return;
    }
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
        if (qobject_cast<DocumentReader *>(m_tabWidget->widget(i))
            && m_tabWidget->tabText(i) == title) {
            m_tabWidget->setCurrentIndex(i);
            return;
        }
    }
    auto *reader = new DocumentReader(filePath, this);
    m_tabWidget->setCurrentIndex(m_tabWidget->addTab(reader, title));
}

void MainWindow::updateFonts(const QString &family, int size)
{
    m_fontFamily = family;
    m_fontSize = size;
    for (int i = 0; i < m_tabWidget->count(); ++i) {
        if (auto *reader = qobject_cast<BibleReader *>(m_tabWidget->widget(i))) {
            reader->setFontSize(size);
            reader->setStyleSheet(QString::fromLatin1(kReaderFontStyle).arg(family));
        }
    }
}

void MainWindow::onNotesWriteFailed(const QString &message)
{
    statusBar()->showMessage(message, 10000);
    Dialogs::warning(this, tr("Notes Not Saved"), message);
}

void MainWindow::onNotesLoadProblem()
{
    Dialogs::warning(this, tr("Notes Not Read"), NoteManager::instance()->loadProblem());
}

bool MainWindow::notesAllowQuit()
{
    NoteManager *notes = NoteManager::instance();
    // The disk may have room again by now.
    if (!notes->hasUnsavedChanges() || notes->persist())
        return true;
    const QMessageBox::StandardButton answer = Dialogs::question(
        this, tr("Notes Not Saved"),
        tr("%1\n\nYour latest notes are lost if you quit now. Quit anyway?")
            .arg(notes->unsavedReason()),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return answer == QMessageBox::Yes;
}

void MainWindow::saveState()
{
    QSettings settings = stateSettings();
    settings.beginGroup(QStringLiteral("Workspace"));
    QStringList tabs;
    for (int i = 0; i < m_tabWidget->count(); ++i) {
        QWidget *page = m_tabWidget->widget(i);
        if (auto *reader = qobject_cast<BibleReader *>(page)) {
            tabs << QStringLiteral("B|%1|%2|%3")
                        .arg(reader->translation(), QString::number(reader->book()),
                             QString::number(reader->chapter()));
        } else if (auto *document = qobject_cast<DocumentReader *>(page)) {
            tabs << QStringLiteral("D|%1|%2").arg(document->filePath(), m_tabWidget->tabText(i));
        } else if (qobject_cast<SermonBuilder *>(page)) {
            tabs << QStringLiteral("S");
        } else if (qobject_cast<SettingsTab *>(page)) {
            tabs << QStringLiteral("T");
        } else if (qobject_cast<SearchTab *>(page)) {
            tabs << QStringLiteral("H");
        } else if (qobject_cast<LibraryTab *>(page)) {
            tabs << QStringLiteral("L");
        }
    }
    settings.setValue(QStringLiteral("tabs"), tabs);
    settings.setValue(QStringLiteral("activeIndex"), m_tabWidget->currentIndex());
    settings.setValue(QStringLiteral("fontSize"), m_fontSize);
    settings.setValue(QStringLiteral("aiFontSize"), m_aiFontSize);
    settings.setValue(QStringLiteral("aiMaxTokens"), m_aiMaxTokens);
    settings.setValue(QStringLiteral("aiMode"), m_aiMode);
    settings.setValue(QStringLiteral("onlineModel"), m_onlineModel);
    settings.setValue(QStringLiteral("fontFamily"), m_fontFamily);
    settings.setValue(QStringLiteral("maximized"), true);
    settings.endGroup();
    settings.setValue(QStringLiteral("geometry"), saveGeometry());
}

void MainWindow::loadState()
{
    QSettings settings = stateSettings();
    const QByteArray geometry = settings.value(QStringLiteral("geometry")).toByteArray();
    if (!geometry.isEmpty())
        restoreGeometry(geometry);

    settings.beginGroup(QStringLiteral("Workspace"));
    const QStringList tabs = settings.value(QStringLiteral("tabs")).toStringList();
    const int activeIndex = settings.value(QStringLiteral("activeIndex"), 0).toInt();
    m_fontSize = settings.value(QStringLiteral("fontSize"), 18).toInt();
    m_aiFontSize = settings.value(QStringLiteral("aiFontSize"), 14).toInt();
    m_aiMaxTokens = settings.value(QStringLiteral("aiMaxTokens"), 1024).toInt();
    m_aiMode = settings.value(QStringLiteral("aiMode"), 0).toInt();
    m_onlineModel =
        settings.value(QStringLiteral("onlineModel"), QStringLiteral("llama-3.3-70b-versatile"))
            .toString();
    if (m_onlineModel == QLatin1String("llama-3.1-70b-versatile"))
        m_onlineModel = QStringLiteral("llama-3.3-70b-versatile");
    m_fontFamily = settings.value(QStringLiteral("fontFamily"), QStringLiteral("Segoe UI")).toString();
    m_apiKey = loadApiKey(settings);
    settings.endGroup();

    showMaximized();

    if (tabs.isEmpty()) {
        addNewBibleTab(defaultTranslation(BibleManager::instance()->getTranslationNames()));
    } else {
        while (m_tabWidget->count() > 0) {
            QWidget *page = m_tabWidget->widget(0);
            m_tabWidget->removeTab(0);
            if (page != m_sermonBuilder)
                delete page;
        }
        static const QStringList kinds = {"B", "D", "S", "T", "H", "L"};
        for (const QString &entry : tabs) {
            const QStringList fields = entry.split(QLatin1Char('|'));
            const QString &kind = fields.first();
            if (kind == QLatin1String("H")) {
                onSearchTabRequested(QString());
                continue;
            }
            if (kind == QLatin1String("T")) {
                onSettingsRequested();
                continue;
            }
            if (kind == QLatin1String("L")) {
                onLibraryRequested();
                continue;
            }
            if (kind == QLatin1String("D")) {
                if (fields.size() > 2)
                    onOpenDocumentRequested(documentPathFromEntry(entry));
                continue;
            }
            if (kind == QLatin1String("S")) {
                if (m_sermonBuilder && m_tabWidget->indexOf(m_sermonBuilder) < 0)
                    addSermonBuilderTab(m_sermonBuilder);
                else
                    addSermonBuilderTab();
                continue;
            }
            // Older workspaces wrote Bible tabs as "translation|book|chapter".
            const int at = kind == QLatin1String("B") && fields.size() > 3 ? 1
                : !kinds.contains(kind) && fields.size() > 2             ? 0
                                                                         : -1;
            if (at < 0)
                continue;
            addNewBibleTab(fields[at]);
            currentReader()->displayChapter(fields[at], fields[at + 1].toInt(),
                                            fields[at + 2].toInt(), QString());
        }
        if (activeIndex >= 0 && activeIndex < m_tabWidget->count())
            m_tabWidget->setCurrentIndex(activeIndex);
    }

    // The panel starts with the stored AI preferences, not only after the next save.
    AiHelper *ai = m_sidebar->aiHelper();
    ai->setApiKey(m_apiKey);
    ai->setOnlineModel(m_onlineModel);
    m_sidebar->setAiFontSize(m_aiFontSize);
    ai->setAiMaxTokens(m_aiMaxTokens);
    ai->setAiMode(m_aiMode);
    onTabChanged(m_tabWidget->currentIndex());
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    for (int i = 0; i < m_tabWidget->count(); ++i) {
        auto *builder = qobject_cast<SermonBuilder *>(m_tabWidget->widget(i));
        if (!builder || !builder->isModified())
            continue;
        m_tabWidget->setCurrentIndex(i);
        const QMessageBox::StandardButton answer = Dialogs::question(
            this, tr("Unsaved Changes"),
            tr("Sermon in tab %1 has unsaved changes. Save before quitting?").arg(i + 1),
            QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        if (answer == QMessageBox::Discard)
            continue;
        if (answer != QMessageBox::Save || !builder->saveSermon()) {
            event->ignore();
            return;
        }
    }
    if (!notesAllowQuit()) {
        event->ignore();
        return;
    }
    saveState();
    event->accept();
}
