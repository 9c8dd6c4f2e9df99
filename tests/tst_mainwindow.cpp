/*
 * Drives the main window the way a user's actions would: it emits sidebar and tab signals, clicks
 * the "+" button, and triggers menu entries and close requests. It then checks the tabs, readers,
 * stored settings, saved workspace and dialog records that result. Each test builds a Window
 * fixture, which owns a MainWindow fed an in-memory secret store. initTestCase lays out two small
 * Bibles, a dictionary and an empty commentary shelf in a temporary folder made current. init
 * clears the stored State settings before every test and row, so no test inherits another's
 * workspace. Dialogs run scripted: answers are queued before an action, and each question shown is
 * taken back as a record afterwards.
 */
#include "app/helpwindow.h"
#include "app/mainwindow.h"
#include "app/saveprompts.h"
#include "app/shelfindexkeeper.h"
#include "app/windowgeometry.h"
#include "data/atomicfile.h"
#include "data/biblemanager.h"
#include "data/dictionarymanager.h"
#include "data/notemanager.h"
#include "data/notesfolder.h"
#include "library/shelfindex.h"
#include "platform/platform.h"
#include "platform/secretstore.h"
#include "product/productinfo.h"
#include "product/version.h"
#include "sermon/odtfile.h"
#include "sermon/sermonfiles.h"
#include "support/fakehttpserver.h"
#include "support/testutil.h"
#include "ui/dialogs.h"
#include "update/updatemanager.h"
#include "views/aihelper.h"
#include "views/biblereader.h"
#include "views/dictionarypanel.h"
#include "views/documentreader.h"
#include "views/librarysidebar.h"
#include "views/librarytab.h"
#include "views/parallelreader.h"
#include "views/searchtab.h"
#include "views/sermonbuilder.h"
#include "views/sermonprep.h"
#include "views/sermonsview.h"
#include "views/settingstab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPdfWriter>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTextLayout>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Bundles a MainWindow with shortcuts to its workspace tab widget and sidebar. Members are
// initialised in declaration order, so store exists before window, and tabs and sidebar are looked
// up only after the window is fully built.
struct Window
{
    // keychain decides whether the in-memory store reports itself available, which in turn decides
    // whether the window keeps the API key there or leaves it in the settings file.
    explicit Window(bool keychain = true)
        : store(new MemorySecretStore),
          window(nullptr, std::unique_ptr<SecretStore>(setUp(store, keychain)))
    { }
    // Sets availability before the pointer is wrapped in the unique_ptr, so the window sees the
    // chosen state from its very first read. It returns the same pointer so the call fits inside
    // the member initialiser list.
    static SecretStore *setUp(MemorySecretStore *store, bool keychain)
    {
        store->setAvailable(keychain);
        return store;
    }

    // Kept only to read secrets back in assertions. The unique_ptr passed to MainWindow deletes
    // it, so it is valid only as long as window lives.
    MemorySecretStore *store; // owned by the window
    MainWindow window;
    // Looked up by object name. Every helper below dereferences it, so a renamed tab widget would
    // crash these tests rather than fail them.
    QTabWidget *tabs = window.findChild<QTabWidget *>("workspaceTabs");
    LibrarySidebar *sidebar = window.findChild<LibrarySidebar *>();

    // With the default -1 it uses the current tab, otherwise the tab at index. qobject_cast yields
    // null when that tab is a search, sermon, settings or plain tab, which tests use to check
    // which kind is in front.
    BibleReader *reader(int index = -1) const
    {
        return qobject_cast<BibleReader *>(index < 0 ? tabs->currentWidget() : tabs->widget(index));
    }
    // Always closes index 0 until none is left, going through the window's own close handling
    // instead of deleting widgets, so per-tab cleanup runs as it would for a user.
    void closeAll() const
    {
        while (tabs->count() > 0)
            emit tabs->tabCloseRequested(0);
    }
    // Adds an empty widget that is neither a Bible nor a sermon tab and makes it current. Tests
    // use it to see how the window behaves when no Bible chapter is in front.
    int addPlainTab(const QString &title) const
    {
        const int index = tabs->addTab(new QWidget, title);
        tabs->setCurrentIndex(index);
        return index;
    }
};

} // namespace

// Each private slot is one test. A slot with a matching _data slot runs once per row added there,
// with init run before every row.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void firstStart_opensDefaultTranslationMaximised();
    void chapterChoice_reusesCurrentOrFirstBibleTab();
    void addTabMenu_opensVersionsAndOffersNotes();
    void navigation_staysInsideTheBookAndKeepsTitle();
    void versionChange_redisplaysCurrentChapter();
    void referenceClick_opensChapterInSidebarTranslation();
    void tabSwitch_updatesPickerAndAiContext();
    void collapse_keepsIconColumnAndRestoresWidth();
    void splitView_comparesCurrentChapter();
    void dictionaryTerm_showsDefinitionInSidebar();
    void search_oneTabReusedAndResultsOpenNewBibleTab();
    void sermon_versesAiTextAndPrepGoToFirstBuilder();
    void sermon_titlesAndNewSermons();
    void sermon_aiFillOfWrittenSheetAsksFirstAndUndoes_data();
    void sermon_aiFillOfWrittenSheetAsksFirstAndUndoes();
    void sermon_saveDialogOpensInSermonsFolder_data();
    void sermon_saveDialogOpensInSermonsFolder();
    void sermonName_titleElseFileElseUntitled_data();
    void sermonName_titleElseFileElseUntitled();
    void notes_editorWrapsLongLines();
    void sermon_closingModifiedTabAsks_data();
    void sermon_closingModifiedTabAsks();
    void quit_asksForEachUnsavedSermonAndCancelKeepsWindow();
    void quit_failedSermonSaveWarnsAndAsksAgain();
    void quit_unsavedNotesAskQuitAnyway_data();
    void quit_unsavedNotesAskQuitAnyway();
    void notesNotSaved_toldOncePerFailureWhileTypingGoesOn();
    void start_damagedNotesToldOnceAfterWindowShows();
    void settings_oneTabAndSavingAppliesEverything();
    void settings_apiKeyMovedOutOfSettingsFile_data();
    void settings_apiKeyMovedOutOfSettingsFile();
    void settings_oldModelNameMigrated();
    void settings_storedValuesReachPanelReadersAndTab();
    void library_oneTabAndOneTabPerDocumentName();
    void sermons_listFromPlusAndSidebarAndChapterHeaderOpenSermons();
    void searchEverything_findsTheShelfAndOpensEachKind();
    void menus_helpTourAndAbout();
    void firstRun_tourOpensOnceAfterStart();
    void update_offeredDownloadedVerifiedAndHandedOver_data();
    void update_offeredDownloadedVerifiedAndHandedOver();
    void update_withoutInstaller_saysHowToUpdateAndDownloadsNothing();
    void update_noUpdateOrErrorIsShown_data();
    void update_noUpdateOrErrorIsShown();
    void workspace_bibleTabsRestoredInOrder();
    void workspace_searchTabCurrentAmongThree();
    void workspace_comparisonSavedCurrentTabKept();
    void workspace_nothingReadableRestoresNoTab();
    void library_documentTabShowsBookTitle_data();
    void library_documentTabShowsBookTitle();
    void fits_projectorShowsEverySidebarButtonAndAddBooks();
    void restore_savedPlaceLargerThanTheScreenIsClamped();

private:
    // Holds every file the tests write and becomes the working folder, so Bibles, notes, sermons
    // and library files stay out of the real home.
    QTemporaryDir m_dir;
};

void TestMainWindow::initTestCase()
{
    // Test mode sends QStandardPaths locations to test-only folders, so the application's own data
    // paths are kept apart from the user's.
    QStandardPaths::setTestModeEnabled(true);
    QDir::setCurrent(m_dir.path()); // the data folders are looked for here
    // Points notes and the Sermons subfolder at the temporary folder. The save-dialog test relies
    // on this when it compares the proposed path.
    NotesFolder::use(m_dir.path());
    // The test Bibles hold verses whose text reads like "KJV text of 43:3:1.", as the assertions
    // show. Searches and context checks look for these strings.
    QVERIFY(TestUtil::writeFile(m_dir.filePath("bibles/EnglishESVBible.xml"),
                                TestUtil::smallBible("ESV")));
    QVERIFY(TestUtil::writeFile(m_dir.filePath("bibles/EnglishKJBible.xml"),
                                TestUtil::smallBible("KJV")));
    // Scanned once here. Every Window built later lists exactly these two translations, the first
    // being the default on a first start.
    BibleManager::instance()->scanTranslations(m_dir.filePath("bibles"));
    // One dictionary entry, Grace, whose description contains a Bible reference. It is used by the
    // dictionary test and by the shelf search.
    QVERIFY(TestUtil::writeFile(m_dir.filePath("dict/Words.xml"),
                                "<d><item><title>Grace</title><description>Favour, see John 3:16."
                                "</description></item></d>"));
    DictionaryManager::instance()->scanDictionaries(m_dir.filePath("dict"));
    // An empty shelf of commentaries here, so the window's index never reads the bundled ones.
    QVERIFY(QDir(m_dir.path()).mkpath("commentaries"));
    // In scripted mode, a dialog records its kind, title and text and takes its answer from the
    // queue instead of waiting for a user.
    Dialogs::setScripted(true);
}

void TestMainWindow::init()
{
    // Clearing State removes any saved workspace, geometry and preferences, so each Window starts
    // with the single default Bible tab unless a test stores something first.
    QSettings("Verantis", "State").clear();
    // The tour opens on a timer after a first start; a test that runs an event loop would
    // otherwise meet it among its own questions.
    QSettings("Verantis", "State").setValue("firstRun", false);
    Dialogs::setScripted(true);
}

// With no stored workspace, exactly one tab opens: the first translation at book 1, chapter 1. The
// window is maximised and titled with the application name.
void TestMainWindow::firstStart_opensDefaultTranslationMaximised()
{
    Window w;
    QCOMPARE(w.tabs->count(), 1);
    QCOMPARE(w.tabs->tabText(0), QString("English Standard Version"));
    QCOMPARE(w.reader()->translation(), QString("English Standard Version"));
    QCOMPARE(w.reader()->book(), 1);
    QCOMPARE(w.reader()->chapter(), 1);
    QVERIFY(w.window.windowState() & Qt::WindowMaximized);
    QCOMPARE(w.window.windowTitle(), QString("Verantis"));
}

void TestMainWindow::chapterChoice_reusesCurrentOrFirstBibleTab()
{
    Window w;
    // With every tab closed, then one plain tab added, there is no Bible tab to reuse. A chapter
    // choice therefore adds one, taking the count from 1 to 2.
    w.closeAll();
    w.addPlainTab("Other");
    emit w.sidebar->chapterSelected("King James Version", 43, 3);
    QCOMPARE(w.tabs->count(), 2);
    QCOMPARE(w.tabs->tabText(w.tabs->currentIndex()), QString("King James Version"));
    QCOMPARE(w.reader()->book(), 43);
    QCOMPARE(w.reader()->chapter(), 3);
    // The AI helper's context is refreshed from the newly shown chapter, so its first verse text
    // appears there.
    QVERIFY(w.sidebar->aiHelper()->contextText().contains("KJV text of 43:3:1."));

    // Now the plain tab at index 2 is current. The choice goes to the first Bible tab at index 1
    // instead of adding a fourth tab, and that tab is brought forward.
    w.addPlainTab("Another");
    emit w.sidebar->chapterSelected("English Standard Version", 1, 2);
    QCOMPARE(w.tabs->count(), 3);
    QCOMPARE(w.tabs->currentIndex(), 1);
    QCOMPARE(w.tabs->tabText(1), QString("English Standard Version"));
    QCOMPARE(w.reader()->chapter(), 2);
}

void TestMainWindow::addTabMenu_opensVersionsAndOffersNotes()
{
    Window w;
    auto *plus = w.window.findChild<QPushButton *>("addTabButton");
    QVERIFY(plus);
    // The queued answer names the menu path to pick. The menu's record then lists every entry, one
    // per line, which the checks below read.
    Dialogs::queueAnswer("Open Version/King James Version");
    plus->click();
    QCOMPARE(w.tabs->count(), 2);
    QCOMPARE(w.tabs->tabText(1), QString("King James Version"));
    QCOMPARE(w.reader()->translation(), QString("King James Version"));
    QCOMPARE(w.reader()->chapter(), 1);
    const QStringList entries = Dialogs::takeRecords().last().text.split('\n');
    QVERIFY(entries.contains("Split View Comparison/English Standard Version"));
    QVERIFY(entries.contains("Chapter Notes"));

    // With a plain tab in front, no chapter is current, so neither chapter notes nor comparisons
    // are offered. An empty queue dismisses the menu, leaving the count at 3.
    w.addPlainTab("Other");
    plus->click(); // nothing queued: the menu is dismissed
    const QStringList plain = Dialogs::takeRecords().last().text.split('\n');
    QVERIFY(!plain.contains("Chapter Notes"));
    QVERIFY(!plain.join('\n').contains("Split View Comparison/"));
    QCOMPARE(w.tabs->count(), 3);
}

void TestMainWindow::navigation_staysInsideTheBookAndKeepsTitle()
{
    Window w;
    BibleReader *reader = w.reader();
    // Chapter 1 minus one stays at 1 because navigation does not leave the book. One forward then
    // gives chapter 2.
    emit reader->navigateRequested(-1);
    QCOMPARE(reader->chapter(), 1);
    emit reader->navigateRequested(1);
    QCOMPARE(reader->chapter(), 2);
    // A choice in another book reuses the same tab, and its title stays the translation name
    // rather than the book.
    emit w.sidebar->chapterSelected("English Standard Version", 43, 1);
    QCOMPARE(reader->book(), 43);
    QCOMPARE(w.tabs->tabText(0), QString("English Standard Version"));
    QCOMPARE(w.tabs->count(), 1);
}

void TestMainWindow::versionChange_redisplaysCurrentChapter()
{
    Window w;
    emit w.sidebar->chapterSelected("English Standard Version", 43, 2);
    // The same place is shown again in the new translation: book 43, chapter 2 stays book 43,
    // chapter 2. Only the translation and the tab title change.
    emit w.sidebar->bibleVersionChanged("King James Version");
    QCOMPARE(w.reader()->translation(), QString("King James Version"));
    QCOMPARE(w.reader()->book(), 43);
    QCOMPARE(w.reader()->chapter(), 2);
    QCOMPARE(w.tabs->tabText(0), QString("King James Version"));
}

void TestMainWindow::referenceClick_opensChapterInSidebarTranslation()
{
    Window w;
    // The reference opens in the translation chosen in the sidebar, not the one the current tab
    // shows.
    w.sidebar->setBibleVersion("King James Version");
    emit w.sidebar->bibleReferenceClicked("John 3:16");
    QCOMPARE(w.reader()->translation(), QString("King James Version"));
    QCOMPARE(w.reader()->book(), 43);
    QCOMPARE(w.reader()->chapter(), 3);
    // An unknown book name is not read as a reference, so the reader keeps chapter 3.
    emit w.sidebar->bibleReferenceClicked("Xyz 2:1"); // not a reference: ignored
    QCOMPARE(w.reader()->chapter(), 3);
    emit w.sidebar->bibleReferenceClicked("Jn 2:1"); // short forms are read as everywhere
    QCOMPARE(w.reader()->chapter(), 2);
}

void TestMainWindow::tabSwitch_updatesPickerAndAiContext()
{
    Window w;
    Dialogs::queueAnswer("Open Version/King James Version");
    // Opening a second translation makes it current and moves the sidebar's picker to it.
    // Switching back restores the first translation in the picker.
    w.window.findChild<QPushButton *>("addTabButton")->click();
    QCOMPARE(w.sidebar->bibleVersion(), QString("King James Version"));
    w.tabs->setCurrentIndex(0);
    QCOMPARE(w.sidebar->bibleVersion(), QString("English Standard Version"));
    // The AI context equals the shown chapter's text trimmed. Plain or absent tabs clear it to an
    // empty string.
    QCOMPARE(w.sidebar->aiHelper()->contextText(), w.reader()->currentText().trimmed());
    w.addPlainTab("Other");
    QCOMPARE(w.sidebar->aiHelper()->contextText(), QString());
    w.closeAll();
    QCOMPARE(w.tabs->count(), 0);
    QCOMPARE(w.sidebar->aiHelper()->contextText(), QString());
}

void TestMainWindow::collapse_keepsIconColumnAndRestoresWidth()
{
    Window w;
    auto *splitter = w.window.findChild<QSplitter *>();
    // The first size read back can differ from 320 once the splitter applies its limits. That is
    // why the width to restore is taken from sizes() rather than assumed.
    splitter->setSizes({320, 900});
    const int before = splitter->sizes().first();
    emit w.sidebar->collapseRequested();
    QVERIFY(w.sidebar->isCollapsed());
    // Collapsed, the sidebar keeps a 100-pixel column for its icons. Expanding again gives back
    // exactly the width held before collapsing.
    QCOMPARE(splitter->sizes().first(), 100);
    emit w.sidebar->collapseRequested();
    QVERIFY(!w.sidebar->isCollapsed());
    QCOMPARE(splitter->sizes().first(), before);
}

void TestMainWindow::splitView_comparesCurrentChapter()
{
    Window w;
    emit w.sidebar->chapterSelected("English Standard Version", 43, 3);
    // Comparing adds a tab titled "first / second", holding both translations' text of the current
    // chapter, John 3.
    Dialogs::queueAnswer("Split View Comparison/King James Version");
    w.window.findChild<QPushButton *>("addTabButton")->click();
    QCOMPARE(w.tabs->count(), 2);
    QCOMPARE(w.tabs->tabText(1), QString("English Standard Version / King James Version"));
    auto *comparison = qobject_cast<ParallelReader *>(w.tabs->currentWidget());
    QVERIFY(comparison);
    const QString text = comparison->currentText();
    QVERIFY(text.contains("ESV text of 43:3:1.") && text.contains("KJV text of 43:3:1."));
    QCOMPARE(w.sidebar->aiHelper()->contextText(), text.trimmed());
    // The sidebar's picker stays on the left translation of the comparison.
    QCOMPARE(w.sidebar->bibleVersion(), QString("English Standard Version"));

    // Navigation inside the comparison carries both translations and the new chapter, and the text
    // is redrawn for chapter 2.
    emit comparison->navigateRequested("English Standard Version", "King James Version", 43, 2);
    QVERIFY(comparison->currentText().contains("KJV text of 43:2:1."));
}

void TestMainWindow::dictionaryTerm_showsDefinitionInSidebar()
{
    Window w;
    // A chosen term is looked up in the scanned dictionaries and shown in the sidebar's
    // definitionView.
    emit w.sidebar->dictionaryTermSelected("Grace");
    auto *view = w.sidebar->findChild<QTextBrowser *>("definitionView");
    QVERIFY(view);
    QVERIFY(view->toPlainText().contains("Favour, see John 3:16."));
}

void TestMainWindow::search_oneTabReusedAndResultsOpenNewBibleTab()
{
    Window w;
    w.sidebar->setBibleVersion("King James Version");
    // Searching with the second translation chosen opens one Global Search tab. With these test
    // Bibles it gives three rows, the first being verse 43:2:1.
    w.sidebar->triggerSearch("text of 43:2");
    QCOMPARE(w.tabs->count(), 2);
    auto *search = qobject_cast<SearchTab *>(w.tabs->currentWidget());
    QVERIFY(search);
    QCOMPARE(w.tabs->tabText(1), QString("Global Search"));
    auto *results = search->findChild<QListWidget *>("searchResults");
    QCOMPARE(results->count(), 3);
    QVERIFY(results->item(0)->text().contains("KJV text of 43:2:1."));

    w.tabs->setCurrentIndex(0);
    // An empty query from the search icon only brings the same tab forward. Its three rows are
    // left as they were, and no tab is added.
    emit w.sidebar->searchTabRequested(QString()); // the icon: back to the same tab, same rows
    QCOMPARE(w.tabs->count(), 2);
    QCOMPARE(w.tabs->currentWidget(), search);
    QCOMPARE(results->count(), 3);

    // A reader's search reuses the same tab and replaces its rows, here narrowing them to one.
    emit w.reader(0)->searchRequested("text of 1:1:2"); // "Find in Bible"
    QCOMPARE(w.tabs->currentWidget(), search);
    QCOMPARE(results->count(), 1);

    // A chosen result opens a new Bible tab at index 2, leaving the first Bible tab as it was. The
    // AI context follows the new chapter.
    emit search->verseSelected("King James Version", 43, 2, 1, "KJV text");
    QCOMPARE(w.tabs->count(), 3);
    QCOMPARE(w.tabs->tabText(2), QString("King James Version"));
    QCOMPARE(w.reader()->chapter(), 2);
    QVERIFY(w.sidebar->aiHelper()->contextText().contains("KJV text of 43:2:1."));
}

void TestMainWindow::sermon_versesAiTextAndPrepGoToFirstBuilder()
{
    Window w;
    QMap<QString, QString> prep {{"topic", "Grace"}};
    // With false, the prep reply creates the first sermon builder at index 1 and fills its sheet,
    // but tab 0 stays in front.
    emit w.sidebar->requestUpdateSermonPrep(prep, false); // fills, stays on the Bible tab
    QCOMPARE(w.tabs->count(), 2);
    QCOMPARE(w.tabs->currentIndex(), 0);
    auto *builder = qobject_cast<SermonBuilder *>(w.tabs->widget(1));
    QVERIFY(builder);
    QCOMPARE(w.tabs->tabText(1), QString("Sermon Builder"));
    QVERIFY(builder->sermonPrep()->currentText().contains("Grace"));

    // A selected verse goes to that same builder and brings it forward. The second verse is sent
    // from the Bible tab again to show that it also reaches the builder.
    emit w.reader(0)->verseSelected("first verse");
    QCOMPARE(w.tabs->currentWidget(), builder);
    w.tabs->setCurrentIndex(0);
    emit w.reader(0)->verseSelected("second verse");
    emit w.sidebar->aiTextToSermon("an answer");
    QCOMPARE(w.tabs->count(), 2);
    const QString text = builder->currentText();
    // Text is appended in arrival order, and AI text is added under its own heading line.
    QVERIFY(text.indexOf("first verse") < text.indexOf("second verse"));
    QVERIFY(text.contains("--- AI Response ---\nan answer"));
    w.tabs->setCurrentIndex(0);
    // Switching away and back is needed because the context is refreshed on tab changes. The
    // builder's text was typed while it was already in front.
    w.tabs->setCurrentWidget(builder); // the context follows tab switches, not typing
    QVERIFY(w.sidebar->aiHelper()->contextText().startsWith(builder->currentText().trimmed()));

    w.tabs->setCurrentIndex(0);
    // With true, the builder is brought forward and its inner tab widget switches to index 1.
    emit w.sidebar->requestUpdateSermonPrep(prep, true);
    QCOMPARE(w.tabs->currentWidget(), builder);
    QCOMPARE(builder->findChild<QTabWidget *>("sermonTabs")->currentIndex(), 1);
}

void TestMainWindow::sermon_titlesAndNewSermons()
{
    Window w;
    emit w.sidebar->sermonBuilderRequested();
    auto *builder = qobject_cast<SermonBuilder *>(w.tabs->currentWidget());
    QVERIFY(builder);
    auto *title = builder->findChild<QLineEdit *>("sermonTitleEdit");
    // The tab title follows the sermon title as it is typed. An empty title falls back to "Sermon
    // Builder".
    title->setText("Easter Morning");
    QCOMPARE(w.tabs->tabText(1), QString("Easter Morning"));
    title->clear();
    QCOMPARE(w.tabs->tabText(1), QString("Sermon Builder"));

    // A new sermon gets its own tab, count 3, and becomes current.
    emit builder->newSermonRequested();
    QCOMPARE(w.tabs->count(), 3);
    QVERIFY(w.tabs->currentWidget() != builder);
    w.tabs->setCurrentIndex(0);
    // The sidebar request goes back to an existing builder, here the first one, rather than
    // opening a third.
    emit w.sidebar->sermonBuilderRequested(); // back to the one edited last, none added
    QCOMPARE(w.tabs->currentWidget(), builder);
    QCOMPARE(w.tabs->count(), 3);
}

void TestMainWindow::sermon_aiFillOfWrittenSheetAsksFirstAndUndoes_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("no") << false;
    QTest::newRow("yes") << true;
}

void TestMainWindow::sermon_aiFillOfWrittenSheetAsksFirstAndUndoes()
{
    QFETCH(bool, yes);
    Window w;
    w.window.show();
    emit w.sidebar->sermonBuilderRequested();
    auto *builder = qobject_cast<SermonBuilder *>(w.tabs->currentWidget());
    QVERIFY(builder);
    builder->findChild<QLineEdit *>("sermonTitleEdit")->setText("God So Loved");
    SermonPrep *sheet = builder->sermonPrep();
    auto *topic = sheet->findChild<QLineEdit *>("topicEdit");
    // Typed with key clicks so the entry lands in the field's own undo history, as a user's typing
    // would.
    QTest::keyClicks(topic, "Grace");
    const QMap<QString, QString> before = sheet->fieldValues();
    // The reply comes while a Bible tab is current. The window must still ask about the right
    // sheet and bring its builder forward.
    w.tabs->setCurrentIndex(0); // the answer comes while a Bible tab is in front
    Dialogs::takeRecords();

    const QMap<QString, QString> reply {
        {"topic", "Love"}, {"ets", "God loved the world."}, {"ess", "God loves you."}};
    // The answer is a message-box button value. Yes fills the sheet; No leaves every field as it
    // was before.
    Dialogs::queueAnswer(int(yes ? QMessageBox::Yes : QMessageBox::No));
    emit w.sidebar->requestUpdateSermonPrep(reply, false);
    const QList<Dialogs::Record> asked = Dialogs::takeRecords();
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].kind, QString("question"));
    QCOMPARE(asked[0].text,
             QString("Fill the prep sheet of 'God So Loved' from the AI's answer? "
                     "This replaces Topic, ETS and ESS."));
    // The sheet asked about is the one on screen.
    QCOMPARE(w.tabs->currentWidget(), builder);
    // On No, nothing else is checked: the sheet equals the snapshot taken before the reply.
    if (!yes) {
        QCOMPARE(sheet->fieldValues(), before);
        return;
    }
    QCOMPARE(sheet->fieldValues().value("topic"), QString("Love"));
    QCOMPARE(sheet->fieldValues().value("ess"), QString("God loves you."));
    QCOMPARE(w.window.statusBar()->currentMessage(),
             QString("Filled Topic, ETS and ESS in the prep sheet of 'God So Loved' from the "
                     "AI's answer (Ctrl+Z in the sheet takes it back)."));

    // One Ctrl+Z in the sheet brings every field back.
    topic->setFocus();
    // One Ctrl+Z in the Topic field restores all three filled fields at once, not just the field
    // that has focus.
    QTest::keyClick(topic, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(sheet->fieldValues(), before);

    // An empty sheet of a new sermon fills without a question.
    emit builder->newSermonRequested();
    auto *fresh = qobject_cast<SermonBuilder *>(w.tabs->currentWidget());
    QVERIFY(fresh && fresh != builder);
    emit w.sidebar->requestUpdateSermonPrep(reply, false);
    QCOMPARE(Dialogs::takeRecords().size(), 0);
    QCOMPARE(fresh->sermonPrep()->fieldValues().value("ets"), QString("God loved the world."));
    QCOMPARE(sheet->fieldValues(), before);
}

void TestMainWindow::sermon_saveDialogOpensInSermonsFolder_data()
{
    // title is the sermon title typed; proposed is the file name the save dialog should offer;
    // saveAs chooses between Save As and plain Save.
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<bool>("saveAs");
    QTest::newRow("new sermon, Save") << "God So Loved"
                                      << "God So Loved.odt" << false;
    QTest::newRow("Save As") << "God So Loved"
                             << "God So Loved.odt" << true;
    QTest::newRow("untitled") << ""
                              << "Sermon.odt" << false;
    // Path separators and the colon each become '-', so "Faith/Works: James\2" is offered as
    // "Faith-Works- James-2.odt". Leading dots are dropped, so "..hidden" becomes "hidden.odt".
    QTest::newRow("separators in title") << "Faith/Works: James\\2"
                                         << "Faith-Works- James-2.odt" << true;
    QTest::newRow("leading dots") << "..hidden"
                                  << "hidden.odt" << true;
}

void TestMainWindow::sermon_saveDialogOpensInSermonsFolder()
{
    QFETCH(QString, title);
    QFETCH(QString, proposed);
    QFETCH(bool, saveAs);
    // Sermons in the notes folder, here the test's own folder, never the real home.
    const QString sermons = NotesFolder::sermonsFolder();
    QCOMPARE(sermons, m_dir.filePath("Sermons"));
    // The Sermons folder is removed first, so the check at the end shows that saving creates it.
    QDir(sermons).removeRecursively();

    Window w;
    // A library book was added from another folder just before.
    Dialogs::queueAnswer(QString());
    // An earlier open dialog in another folder sets the last-used place. The save dialog must
    // still propose the Sermons folder.
    Dialogs::getOpenFileName(&w.window, "Add Books", m_dir.path(), QString());
    emit w.sidebar->sermonBuilderRequested();
    auto *builder = qobject_cast<SermonBuilder *>(w.tabs->currentWidget());
    builder->findChild<QLineEdit *>("sermonTitleEdit")->setText(title);
    // Inserted text marks the sermon modified, so both Save and Save As go to the file dialog.
    builder->insertText("words");
    Dialogs::takeRecords();
    Dialogs::queueAnswer(QString()); // cancelled
    // An empty answer cancels the dialog, so both save calls report failure and write nothing.
    QVERIFY(!(saveAs ? builder->saveAsOdt() : builder->saveSermon()));
    const QList<Dialogs::Record> asked = Dialogs::takeRecords();
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].kind, QString("getSaveFileName"));
    // The dialog's record text is the full proposed path, folder plus sanitised name.
    QCOMPARE(asked[0].text, sermons + "/" + proposed);
    QVERIFY(QFileInfo(sermons).isDir());
}

void TestMainWindow::sermonName_titleElseFileElseUntitled_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    // A title wins even when a file path exists. The title is trimmed and inner runs of spaces are
    // collapsed, so "  God  So Loved " gives "God So Loved".
    QTest::newRow("title") << "God So Loved"
                           << "/s/Other.odt"
                           << "God So Loved";
    QTest::newRow("title with extra spaces") << "  God  So Loved "
                                             << ""
                                             << "God So Loved";
    // A blank title falls back to the file name with its extension. Only when both are empty is
    // "Untitled sermon" used.
    QTest::newRow("file") << " "
                          << "/s/Easter Morning.odt"
                          << "Easter Morning.odt";
    QTest::newRow("neither") << ""
                             << ""
                             << "Untitled sermon";
}

void TestMainWindow::sermonName_titleElseFileElseUntitled()
{
    QFETCH(QString, title);
    QFETCH(QString, path);
    // QTEST compares the result with the row's "name" column.
    QTEST(SavePrompts::sermonName(title, path), "name");
}

void TestMainWindow::notes_editorWrapsLongLines()
{
    Window w;
    w.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    // Showing annotations makes the notes editor visible, and it must wrap at the widget's width.
    w.reader(0)->toggleAnnotations(true);
    auto *editor = w.reader(0)->findChild<QTextEdit *>("notesEditor");
    QVERIFY(editor && editor->isVisible());
    QCOMPARE(editor->lineWrapMode(), QTextEdit::WidgetWidth);
    // About a thousand characters of spaced words, then a 600-character word with no space. The
    // word can only fit if it is broken inside, which the second check requires.
    const QString words = QString("grace upon grace ").repeated(60);
    const QString oneWord = QString("x").repeated(600);
    editor->setPlainText(words + "\n" + oneWord);
    // QTRY is used because text layout happens after the editor has been shown and resized.
    QTRY_VERIFY(editor->document()->firstBlock().layout()->lineCount() > 1);
    // On failure, the message prints the line count and the editor width, so it is clear whether
    // the editor was simply too wide.
    QTRY_VERIFY2(editor->document()->lastBlock().layout()->lineCount() > 1,
                 qPrintable(QString::number(editor->document()->lastBlock().layout()->lineCount())
                            + " " + QString::number(editor->width())));
    // With every line wrapped, no horizontal scroll bar may appear.
    QVERIFY(!editor->horizontalScrollBar()->isVisible());
}

void TestMainWindow::sermon_closingModifiedTabAsks_data()
{
    QTest::addColumn<QVariantList>("answers");
    QTest::addColumn<bool>("closed");
    // Cancel keeps the tab. Save followed by an empty file-dialog answer also keeps it, since the
    // sermon stays unsaved. Only Discard closes it.
    QTest::newRow("cancel") << QVariantList {int(QMessageBox::Cancel)} << false;
    QTest::newRow("save, dialog cancelled")
        << QVariantList {int(QMessageBox::Save), QString()} << false;
    QTest::newRow("discard") << QVariantList {int(QMessageBox::Discard)} << true;
}

void TestMainWindow::sermon_closingModifiedTabAsks()
{
    QFETCH(QVariantList, answers);
    Window w;
    // The selected verse creates the untitled builder at index 1 holding unsaved text.
    emit w.reader(0)->verseSelected("unsaved words");
    QVERIFY(qobject_cast<SermonBuilder *>(w.tabs->widget(1))->isModified());
    Dialogs::takeRecords();
    for (const QVariant &answer : answers)
        Dialogs::queueAnswer(answer);
    emit w.tabs->tabCloseRequested(1);
    const QList<Dialogs::Record> asked = Dialogs::takeRecords();
    QCOMPARE(asked.first().title, QString("Unsaved Changes"));
    // The question names the sermon by sermonName, which gives "Untitled sermon" because the
    // builder has neither title nor file.
    QCOMPARE(asked.first().text,
             QString("Do you want to save changes to 'Untitled sermon' before closing?"));
    // "closed" holds when only the Bible tab is left.
    QTEST(w.tabs->count() == 1, "closed");
}

void TestMainWindow::quit_asksForEachUnsavedSermonAndCancelKeepsWindow()
{
    Window w;
    // The tabs end up as: 0 the first translation, 1 the titled sermon, 2 the second translation,
    // 3 an untitled new sermon holding "two".
    emit w.reader(0)->verseSelected("one"); // tab 2
    Dialogs::queueAnswer("Open Version/King James Version");
    w.window.findChild<QPushButton *>("addTabButton")->click(); // tab 3
    emit qobject_cast<SermonBuilder *>(w.tabs->widget(1))->newSermonRequested(); // tab 4
    qobject_cast<SermonBuilder *>(w.tabs->widget(3))->insertText("two");
    w.tabs->widget(1)->findChild<QLineEdit *>("sermonTitleEdit")->setText("God So Loved");
    w.window.show();
    Dialogs::takeRecords();

    // Discard answers the first sermon. Cancel on the second stops quitting, so close() returns
    // false.
    Dialogs::queueAnswer(int(QMessageBox::Discard));
    Dialogs::queueAnswer(int(QMessageBox::Cancel));
    QVERIFY(!w.window.close());
    const QList<Dialogs::Record> asked = Dialogs::takeRecords();
    QCOMPARE(asked.size(), 2);
    // Sermons are asked about in tab order, each by its title or the untitled fallback.
    QCOMPARE(asked[0].text, QString("'God So Loved' has unsaved changes. Save before quitting?"));
    QCOMPARE(asked[1].text,
             QString("'Untitled sermon' has unsaved changes. Save before quitting?"));
    // The tab asked about last, index 3, is left in front, and the window stays shown.
    QCOMPARE(w.tabs->currentIndex(), 3);
    QVERIFY(w.window.isVisible());
}

void TestMainWindow::quit_failedSermonSaveWarnsAndAsksAgain()
{
    Window w;
    emit w.reader(0)->verseSelected("unsaved words"); // tab 2
    auto *builder = qobject_cast<SermonBuilder *>(w.tabs->widget(1));
    const QString path = m_dir.filePath("Quit.odt");
    Dialogs::queueAnswer(path);
    // Saving once gives the sermon a file, so the quit-time Save writes there without a dialog.
    // The saved bytes are kept for comparison.
    QVERIFY(builder->saveAsOdt());
    const QByteArray saved = TestUtil::readFile(path);
    builder->insertText("more words");
    w.tabs->setCurrentIndex(0);
    w.window.show();
    Dialogs::takeRecords();

    // Every atomic write now fails with this reason until it is cleared.
    setAtomicWriteFailureForTesting("No space left on device");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Sermon not saved"));
    Dialogs::queueAnswer(int(QMessageBox::Save));
    // Save fails. The user gets a warning naming the native path and the reason, the quit is
    // stopped, and the sermon tab, index 1, is brought forward.
    QVERIFY(!w.window.close());
    setAtomicWriteFailureForTesting(QString());
    QList<Dialogs::Record> records = Dialogs::takeRecords();
    QCOMPARE(records.size(), 2);
    QCOMPARE(records[0].title, QString("Unsaved Changes"));
    QCOMPARE(records[1].kind, QString("warning"));
    QCOMPARE(records[1].text,
             QString("The sermon could not be saved to %1: No space left on device")
                 .arg(QDir::toNativeSeparators(path)));
    QVERIFY(w.window.isVisible());
    QCOMPARE(w.tabs->currentIndex(), 1);
    QVERIFY(builder->isModified());
    // The failed write leaves the earlier file byte for byte as it was, and the sermon is still
    // marked modified.
    QCOMPARE(TestUtil::readFile(path), saved);

    // Quitting again asks again; with room the save goes through and the window closes.
    Dialogs::queueAnswer(int(QMessageBox::Save));
    QVERIFY(w.window.close());
    records = Dialogs::takeRecords();
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0].title, QString("Unsaved Changes"));
    QVERIFY(!builder->isModified());
}

void TestMainWindow::quit_unsavedNotesAskQuitAnyway_data()
{
    // roomAgain lets the write succeed at quit time. answer is the reply to the "quit anyway"
    // question, and closed is whether the window should close.
    QTest::addColumn<bool>("roomAgain");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closed");
    QTest::newRow("stay") << false << int(QMessageBox::No) << false;
    QTest::newRow("quit anyway") << false << int(QMessageBox::Yes) << true;
    QTest::newRow("room again: written, nothing asked") << true << int(QMessageBox::No) << true;
}

void TestMainWindow::quit_unsavedNotesAskQuitAnyway()
{
    QFETCH(bool, roomAgain);
    QFETCH(int, answer);
    QFETCH(bool, closed);

    Window w;
    w.window.show();
    NoteManager *notes = NoteManager::instance();
    Dialogs::takeRecords();

    setAtomicWriteFailureForTesting("No space left on device");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Notes not saved"));
    // Both saves hit the injected failure. Notes then hold unsaved changes without any dialog
    // being recorded while typing.
    notes->saveNote("Genesis", 1, 0, "In the beginning", QString());
    notes->saveNote("Genesis", 1, 0, "In the beginning, God", QString());
    // Told while typing without a modal box (see notesNotSaved_...).
    QList<Dialogs::Record> records = Dialogs::takeRecords();
    QVERIFY(records.isEmpty());
    QVERIFY(notes->hasUnsavedChanges());
    if (roomAgain)
        setAtomicWriteFailureForTesting(QString());

    Dialogs::queueAnswer(answer);
    // At close the notes are written again. If that works, nothing is asked. Otherwise one
    // question is asked, and Yes quits anyway.
    QCOMPARE(w.window.close(), closed);
    setAtomicWriteFailureForTesting(QString());
    records = Dialogs::takeRecords();
    if (roomAgain) {
        QVERIFY(records.isEmpty());
        QVERIFY(!notes->hasUnsavedChanges());
    } else {
        QCOMPARE(records.size(), 1);
        QCOMPARE(records[0].kind, QString("question"));
        QCOMPARE(records[0].title, QString("Notes Not Saved"));
        // The question starts with the manager's own reason text, contains the failure message and
        // ends asking to quit anyway.
        QVERIFY(records[0].text.startsWith(notes->unsavedReason()));
        QVERIFY(records[0].text.contains("No space left on device"));
        QVERIFY(records[0].text.endsWith("Quit anyway?"));
        QCOMPARE(w.window.isVisible(), !closed);
    }
    // With writing restored, persist writes the last note. A separate NoteManager read from the
    // same file sees the final text.
    QVERIFY(notes->persist());
    QCOMPARE(NoteManager(notes->filePath()).getNote("Genesis", 1, 0),
             QString("In the beginning, God"));
}

void TestMainWindow::notesNotSaved_toldOncePerFailureWhileTypingGoesOn()
{
    Window w;
    w.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    BibleReader *reader = w.reader();
    reader->toggleAnnotations(true);
    auto *editor = reader->findChild<QTextEdit *>("notesEditor");
    QVERIFY(editor && editor->isVisible());
    editor->clear();
    w.window.activateWindow();
    editor->setFocus();
    QTRY_VERIFY(editor->hasFocus());
    Dialogs::takeRecords();
    // Clears the injected failure however the test ends, including an early return from a failed
    // check.
    const auto restore = qScopeGuard([] { setAtomicWriteFailureForTesting(QString()); });
    // Closed boxes can stay as children of the window, so only visible ones with this object name
    // are counted.
    const auto shownBoxes = [&w] {
        QList<QMessageBox *> shown;
        for (QMessageBox *box : w.window.findChildren<QMessageBox *>("notesNotSavedBox")) {
            if (box->isVisible())
                shown << box;
        }
        return shown;
    };
    // Each key goes where the keyboard focus is at that moment, as a person's typing does.
    const auto type = [](const QString &text) {
        for (const QChar c : text) {
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
            QCoreApplication::processEvents();
        }
    };

    setAtomicWriteFailureForTesting("No space left on device");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Notes not saved"));
    type("Grace ");
    QCOMPARE(editor->toPlainText(), QString("Grace "));
    // The first failure shows one box whose text is the manager's reason. The box is plain text
    // and not modal, so typing continues behind it.
    QCOMPARE(shownBoxes().size(), 1);
    QMessageBox *box = shownBoxes().constFirst();
    QCOMPARE(box->windowTitle(), QString("Notes Not Saved"));
    QCOMPARE(box->text(), NoteManager::instance()->unsavedReason());
    QVERIFY(box->text().contains("No space left on device"));
    QCOMPARE(box->textFormat(), Qt::PlainText);
    QVERIFY(!box->isModal());
    QVERIFY(w.window.statusBar()->currentMessage().contains("No space left on device"));
    QVERIFY(Dialogs::takeRecords().isEmpty());

    // More failed writes in the same run: still the one box, and the keys still land.
    type("and peace");
    QCOMPARE(editor->toPlainText(), QString("Grace and peace"));
    QCOMPARE(shownBoxes(), QList<QMessageBox *> {box});
    box->close();
    QTRY_VERIFY(shownBoxes().isEmpty());

    // Written again, then a new failure: told again, once.
    setAtomicWriteFailureForTesting(QString());
    // A successful write clears the unsaved state. The next failure, with a different reason,
    // shows a new single box.
    type(" to");
    QVERIFY(!NoteManager::instance()->hasUnsavedChanges());
    QVERIFY(shownBoxes().isEmpty());
    setAtomicWriteFailureForTesting("Input/output error");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Notes not saved"));
    type(" you");
    QCOMPARE(editor->toPlainText(), QString("Grace and peace to you"));
    QCOMPARE(shownBoxes().size(), 1);
    QVERIFY(shownBoxes().constFirst()->text().contains("Input/output error"));

    setAtomicWriteFailureForTesting(QString());
    // The full typed text is saved as the verse-0 note of the reader's book and chapter.
    QVERIFY(NoteManager::instance()->persist());
    QCOMPARE(NoteManager(NoteManager::instance()->filePath())
                 .getNote(BibleManager::getBookName(reader->book()), reader->chapter(), 0),
             QString("Grace and peace to you"));
}

void TestMainWindow::start_damagedNotesToldOnceAfterWindowShows()
{
    NoteManager *notes = NoteManager::instance();
    const QString path = notes->filePath();
    // The XML is cut off inside a second note element, so loading it must fail part-way.
    QVERIFY(TestUtil::writeFile(path,
                                "<notes><note book=\"Genesis\" chapter=\"1\" verse=\"0\" "
                                "color=\"\">kept</note><note book=\"Gen"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Notes file is damaged"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Kept the damaged notes file"));
    // Loading records a problem text and keeps a damaged copy of the file, both checked below.
    notes->loadNotes();
    QVERIFY(!notes->loadProblem().isEmpty());
    QSettings("Verantis", "State").setValue("firstRun", false); // no tour in between

    Window w;
    // Nothing is shown while the window is being built. The warning comes later from the event
    // loop.
    QVERIFY(Dialogs::takeRecords().isEmpty()); // not before the window is up
    QList<Dialogs::Record> records;
    // takeRecords empties the list on each call, so records are accumulated across QTRY's polls
    // until one arrives.
    QTRY_VERIFY((records += Dialogs::takeRecords(), !records.isEmpty()));
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0].kind, QString("warning"));
    QCOMPARE(records[0].title, QString("Notes Not Read"));
    QCOMPARE(records[0].text, notes->loadProblem());
    // The warning names where the damaged copy was kept, in native separators, and that copy
    // exists.
    QVERIFY(records[0].text.contains(QDir::toNativeSeparators(notes->damagedCopyPath())));
    QVERIFY(QFile::exists(notes->damagedCopyPath()));

    // Nothing more once the file reads whole again.
    QVERIFY(notes->persist());
    notes->loadNotes();
    Window again;
    QCoreApplication::processEvents();
    QVERIFY(Dialogs::takeRecords().isEmpty());
    // Damaged copies are removed so later tests reading the notes folder do not meet them.
    for (const QString &copy : QDir(m_dir.path()).entryList({"user_notes.xml.damaged-*"}))
        QFile::remove(m_dir.filePath(copy));
}

void TestMainWindow::settings_oneTabAndSavingAppliesEverything()
{
    Window w;
    emit w.reader(0)->navigateRequested(1);
    Dialogs::queueAnswer("Split View Comparison/King James Version");
    w.window.findChild<QPushButton *>("addTabButton")->click();
    auto *comparison = w.tabs->currentWidget();
    // Asking twice gives one settings tab. The count is 3: the Bible tab, the comparison and
    // settings.
    emit w.sidebar->settingsRequested();
    emit w.sidebar->settingsRequested();
    QCOMPARE(w.tabs->count(), 3);
    auto *settings = qobject_cast<SettingsTab *>(w.tabs->currentWidget());
    QVERIFY(settings);
    QCOMPARE(w.tabs->tabText(2), QString("Settings"));
    Dialogs::takeRecords();

    AiHelper *ai = w.sidebar->aiHelper();
    // The tab shows the panel's low-RAM choice of this run.
    QCOMPARE(settings->findChild<QCheckBox *>("lowRamCheck")->isChecked(), ai->lowRamMode());

    Preferences saved;
    saved.fontFamily = "DejaVu Serif";
    saved.fontSize = 24;
    saved.aiFontSize = 16;
    saved.aiMaxTokens = 512;
    saved.lowRam = !ai->lowRamMode();
    saved.aiMode = Preferences::AiMode::Online;
    // The key is stored exactly as entered, surrounding spaces included.
    saved.apiKey = " gsk_secret ";
    saved.onlineModel = "model-x";
    emit settings->settingsSaved(saved);
    // Only Bible readers take the font as a style sheet; the comparison tab's style sheet stays
    // empty.
    QCOMPARE(w.reader(0)->styleSheet(), QString("QWidget { font-family: 'DejaVu Serif'; }"));
    QVERIFY(comparison->styleSheet().isEmpty()); // comparisons keep their look
    QCOMPARE(ai->fontSize(), 16);
    QCOMPARE(ai->aiMaxTokens(), 512);
    // The Online mode is reported and stored as 1.
    QCOMPARE(ai->aiMode(), 1);
    QCOMPARE(ai->lowRamMode(), saved.lowRam);
    QCOMPARE(w.store->read(SecretStore::apiKeyName()).secret, QString(" gsk_secret "));

    const QList<Dialogs::Record> asked = Dialogs::takeRecords();
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].title, QString("Settings Saved"));
    QCOMPARE(asked[0].text, QString("Your application settings have been updated."));

    QSettings stored("Verantis", "State");
    QCOMPARE(stored.value("Workspace/fontSize").toInt(), 24);
    QCOMPARE(stored.value("Workspace/fontFamily").toString(), QString("DejaVu Serif"));
    QCOMPARE(stored.value("Workspace/aiMode").toInt(), 1);
    QCOMPARE(stored.value("Workspace/onlineModel").toString(), QString("model-x"));
    // Saving also writes the workspace, where the settings tab appears as the entry "T".
    QVERIFY(stored.value("Workspace/tabs").toStringList().contains("T"));
    // The key goes to the secret store only. Low-RAM is never written, so the next run decides it
    // again.
    QVERIFY(!stored.contains("Workspace/apiKey"));
    QVERIFY(!stored.contains("Workspace/lowRam")); // for this run only

    // Opened again, the tab shows what was saved.
    w.closeAll();
    emit w.sidebar->settingsRequested();
    auto *again = qobject_cast<SettingsTab *>(w.tabs->currentWidget());
    QVERIFY(again && again != settings);
    // A second settings tab starts from what was saved. Pressing Save emits Preferences equal to
    // the saved ones, field by field, through operator==.
    QSignalSpy resaved(again, &SettingsTab::settingsSaved);
    again->findChild<QPushButton *>("saveButton")->click();
    QCOMPARE(resaved.count(), 1);
    QVERIFY(resaved.at(0).at(0).value<Preferences>() == saved);
}

void TestMainWindow::settings_apiKeyMovedOutOfSettingsFile_data()
{
    QTest::addColumn<bool>("keychain");
    QTest::newRow("keychain answers") << true;
    QTest::newRow("no keychain") << false;
}

void TestMainWindow::settings_apiKeyMovedOutOfSettingsFile()
{
    QFETCH(bool, keychain);
    // A key left in the settings file from earlier use.
    QSettings("Verantis", "State").setValue("Workspace/apiKey", "sk-or-old");
    Window w(keychain);
    // With a keychain, the key is moved into the store and removed from the file. Without one, it
    // stays in the file and the store stays empty.
    QCOMPARE(QSettings("Verantis", "State").contains("Workspace/apiKey"), !keychain);
    QCOMPARE(w.store->read(SecretStore::apiKeyName()).secret,
             keychain ? QString("sk-or-old") : QString());

    emit w.sidebar->settingsRequested();
    auto *settings = qobject_cast<SettingsTab *>(w.tabs->currentWidget());
    QCOMPARE(settings->findChild<QLineEdit *>("apiKeyEdit")->text(), QString("sk-or-old"));
    // Either way the field shows the key. The storage notice is visible only when there is no
    // keychain.
    QCOMPARE(!settings->findChild<QWidget *>("keyStorageNotice")->isHidden(), !keychain);

    w.window.close();
    QSettings stored("Verantis", "State");
    // Closing never writes the key into the file again. Without a keychain it is still there only
    // because it was never moved.
    QCOMPARE(stored.contains("Workspace/apiKey"), !keychain); // never written anew
}

void TestMainWindow::settings_oldModelNameMigrated()
{
    // A retired model name stored by an earlier run. Loading replaces it with its successor, and
    // closing writes the new name back.
    QSettings("Verantis", "State").setValue("Workspace/onlineModel", "llama-3.1-70b-versatile");
    Window w;
    w.window.close();
    QCOMPARE(QSettings("Verantis", "State").value("Workspace/onlineModel").toString(),
             QString("llama-3.3-70b-versatile"));
}

void TestMainWindow::settings_storedValuesReachPanelReadersAndTab()
{
    {
        QSettings stored("Verantis", "State");
        stored.setValue("Workspace/fontFamily", "DejaVu Sans");
        stored.setValue("Workspace/fontSize", 22);
        stored.setValue("Workspace/aiFontSize", 20);
        stored.setValue("Workspace/aiMaxTokens", 2048);
        stored.setValue("Workspace/aiMode", 1);
        stored.setValue("Workspace/onlineModel", "vendor/model");
    }
    // A standalone helper shows what this machine picks for low-RAM mode on its own.
    const bool machineLowRam = AiHelper().lowRamMode();
    Window w;
    AiHelper *ai = w.sidebar->aiHelper();
    // Stored values reach the AI panel. The reader's style sheet carries the family only; the size
    // is checked on the settings tab.
    QCOMPARE(ai->fontSize(), 20);
    QCOMPARE(ai->aiMaxTokens(), 2048);
    QCOMPARE(ai->aiMode(), 1);
    QCOMPARE(ai->lowRamMode(), machineLowRam); // not stored: the machine decides
    QCOMPARE(w.reader(0)->styleSheet(), QString("QWidget { font-family: 'DejaVu Sans'; }"));

    emit w.sidebar->settingsRequested();
    auto *settings = qobject_cast<SettingsTab *>(w.tabs->currentWidget());
    QVERIFY(settings);
    // The settings tab shows every stored value, and the machine's low-RAM choice.
    QCOMPARE(settings->findChild<QComboBox *>("fontCombo")->currentText(), QString("DejaVu Sans"));
    QCOMPARE(settings->findChild<QSpinBox *>("fontSizeSpin")->value(), 22);
    QCOMPARE(settings->findChild<QSpinBox *>("aiFontSizeSpin")->value(), 20);
    QCOMPARE(settings->findChild<QComboBox *>("aiModeCombo")->currentIndex(), 1);
    QCOMPARE(settings->findChild<QLineEdit *>("modelEdit")->text(), QString("vendor/model"));
    QCOMPARE(settings->findChild<QCheckBox *>("lowRamCheck")->isChecked(), machineLowRam);
}

void TestMainWindow::library_oneTabAndOneTabPerDocumentName()
{
    QTemporaryDir other;
    // Two files with the same name in different folders, used to show that a second one reuses the
    // first's tab.
    QVERIFY(TestUtil::writeFile(m_dir.filePath("notes.pdf"), "not really a pdf"));
    QVERIFY(TestUtil::writeFile(other.filePath("notes.pdf"), "another"));
    {
        Window w;
        emit w.sidebar->libraryRequested();
        emit w.sidebar->libraryRequested();
        // Asking twice gives one library tab, so the count is 2.
        QCOMPARE(w.tabs->count(), 2);
        QCOMPARE(w.tabs->tabText(1), QString("My Library"));
        auto *library = qobject_cast<LibraryTab *>(w.tabs->currentWidget());
        QVERIFY(library);

        emit library->openDocumentRequested(m_dir.filePath("notes.pdf"));
        QCOMPARE(w.tabs->count(), 3);
        QCOMPARE(w.tabs->tabText(2), QString("notes.pdf"));
        w.tabs->setCurrentIndex(0);
        // The same file name from another folder goes to the existing document tab and makes it
        // current. No fourth tab is opened.
        emit library->openDocumentRequested(other.filePath("notes.pdf")); // same name: same tab
        QCOMPARE(w.tabs->count(), 3);
        QCOMPARE(w.tabs->currentIndex(), 2);
        w.window.close();
    }
    // The saved workspace lists a Bible entry with translation, book and chapter; "L" for the
    // library; and a document entry with the path first opened and its tab name.
    QCOMPARE(QSettings("Verantis", "State").value("Workspace/tabs").toStringList(),
             (QStringList {"B|English Standard Version|1|1", "L",
                           "D|" + m_dir.filePath("notes.pdf") + "|notes.pdf"}));
    // Restoring opens all three tabs, and the document tab, last in the list, becomes current with
    // the saved path.
    Window restored;
    QCOMPARE(restored.tabs->count(), 3);
    auto *document = qobject_cast<DocumentReader *>(restored.tabs->currentWidget());
    QVERIFY(document);
    QCOMPARE(document->filePath(), m_dir.filePath("notes.pdf"));
}

void TestMainWindow::sermons_listFromPlusAndSidebarAndChapterHeaderOpenSermons()
{
    // A sermon on John 3 in the notes folder, as another machine's sync may bring it.
    const QString path = NotesFolder::sermonsFolder() + "/God So Loved.odt";
    QVERIFY(QDir().mkpath(NotesFolder::sermonsFolder()));
    // The sermon file is removed when the test ends, whether it passes or fails.
    const auto cleanUp = qScopeGuard([&path] { QFile::remove(path); });
    {
        QTextDocument manuscript;
        manuscript.setPlainText("For God so loved the world.");
        SermonFiles::Metadata record;
        record.title = "God So Loved";
        record.passage = "John 3:16";
        record.date = QDate(2026, 12, 14);
        record.html = manuscript.toHtml();
        QString reason;
        QVERIFY2(OdtFile::write(&manuscript, record, path, &reason), qPrintable(reason));
    }

    Window w;
    const auto sermonTab = [&w](int index) {
        return qobject_cast<SermonBuilder *>(w.tabs->widget(index));
    };
    // The chapter's header names it once the sermons are read, and opens it.
    emit w.sidebar->chapterSelected("English Standard Version", 43, 3);
    BibleReader *reader = w.reader();
    // The header lists sermons on the chapter once the folder has been read, which happens
    // asynchronously, hence QTRY.
    QTRY_VERIFY(
        reader->currentText().contains("Sermons on this chapter: God So Loved (14 Dec 2026)"));
    // "sermon:0" is the first sermon listed in the header. It opens in a new tab at index 1,
    // titled from the file's metadata.
    reader->onAnchorClicked(QUrl("sermon:0"));
    QCOMPARE(w.tabs->count(), 2);
    QCOMPARE(w.tabs->currentIndex(), 1);
    QVERIFY(sermonTab(1));
    QCOMPARE(sermonTab(1)->currentFilePath(), path);
    QCOMPARE(w.tabs->tabText(1), QString("God So Loved"));

    // "+" opens the list; the sidebar shows the one open.
    auto *plus = w.window.findChild<QPushButton *>("addTabButton");
    // The "+" menu's Sermons entry opens the list. The sidebar's request later brings that same
    // tab forward without adding one.
    Dialogs::queueAnswer("Sermons");
    plus->click();
    QCOMPARE(w.tabs->count(), 3);
    QCOMPARE(w.tabs->tabText(2), QString("Sermons"));
    auto *view = qobject_cast<SermonsView *>(w.tabs->currentWidget());
    QVERIFY(view);
    w.tabs->setCurrentIndex(0);
    emit w.sidebar->sermonsRequested();
    QCOMPARE(w.tabs->count(), 3);
    QCOMPARE(w.tabs->currentIndex(), 2);

    // Opening from the list: the sermon's open tab, else a new one.
    auto *list = view->findChild<QTreeWidget *>("sermonsList");
    // The list fills asynchronously, so QTRY waits for the single file.
    QTRY_COMPARE(list->topLevelItemCount(), 1);
    // The sermon's tab is already open, so activating it only switches to index 1. After that tab
    // is closed, activation opens a new one, count 2 to 3.
    emit list->itemActivated(list->topLevelItem(0), 0);
    QCOMPARE(w.tabs->count(), 3);
    QCOMPARE(w.tabs->currentIndex(), 1);
    emit w.tabs->tabCloseRequested(1);
    QCOMPARE(w.tabs->count(), 2);
    emit list->itemActivated(list->topLevelItem(0), 0);
    QCOMPARE(w.tabs->count(), 3);
    QCOMPARE(sermonTab(w.tabs->currentIndex())->currentFilePath(), path);

    // A file gone in between is told about and opens nothing.
    emit view->openSermonRequested(NotesFolder::sermonsFolder() + "/Gone.odt");
    QCOMPARE(w.tabs->count(), 3);
    const QList<Dialogs::Record> records = Dialogs::takeRecords();
    QVERIFY(!records.isEmpty());
    QCOMPARE(records.last().title, QString("Sermon Not Opened"));

    // The notes folder moved on the settings tab: the list reads the new one.
    emit w.sidebar->settingsRequested();
    auto *settings = qobject_cast<SettingsTab *>(w.tabs->currentWidget());
    QVERIFY(settings);
    const QString before = NotesFolder::path();
    QTemporaryDir elsewhere;
    // Restores the original notes folder even if a check below fails first.
    const auto back = qScopeGuard([&before] { NotesFolder::use(before); });
    NotesFolder::use(elsewhere.path());
    // After the folder change is signalled, the list is read again from the empty folder, then
    // from the original one.
    emit settings->notesFolderChanged(elsewhere.path());
    QTRY_COMPARE(list->topLevelItemCount(), 0);
    NotesFolder::use(before);
    emit settings->notesFolderChanged(before);
    QTRY_COMPARE(list->topLevelItemCount(), 1);
}

// The window's index of the whole shelf is searched from the search tab, and each kind of hit
// opens where it stands.
void TestMainWindow::searchEverything_findsTheShelfAndOpensEachKind()
{
    Window w;
    NoteManager::instance()->saveNote("John", 2, 1, "Water into wine at Cana", QString());
    auto *keeper = w.window.findChild<ShelfIndexKeeper *>();
    QVERIFY(keeper);
    // The spy is made before the build starts, so a ready signal emitted quickly is not missed.
    // The wait allows up to a minute.
    QSignalSpy ready(keeper->index(), &ShelfIndex::ready);
    keeper->buildNow();
    QVERIFY(ready.wait(60000));

    emit w.sidebar->searchTabRequested(QString());
    auto *search = qobject_cast<SearchTab *>(w.tabs->currentWidget());
    QVERIFY(search);
    search->setSearchesEverything(true);
    search->setQuery("Cana");
    auto *results = search->findChild<QListWidget *>("searchResults");
    QStringList rows;
    for (int i = 0; i < results->count(); ++i)
        rows << results->item(i)->text().section(QStringLiteral("  "), 0, 0);
    QVERIFY2(rows.contains("My notes (about 1)"), qPrintable(rows.join("|")));
    search->setQuery("Favour");
    // Searching for Favour finds the dictionary entry, shown under the dictionary name and term.
    QVERIFY(!results->findItems("Words: Grace", Qt::MatchStartsWith).isEmpty());

    using Kind = ShelfIndex::Kind;
    // Builds a Place as the search tab would and emits it, so each kind can be opened without a
    // matching row.
    const auto open = [search](Kind kind, const QString &source, int book, int chapter, int verse,
                               const QString &key = QString()) {
        ShelfIndex::Place place;
        place.kind = kind;
        place.source = source;
        place.book = book;
        place.chapter = chapter;
        place.verse = verse;
        place.key = key;
        emit search->placeSelected(place, QStringLiteral("text"));
    };
    open(Kind::Bible, "English Standard Version", 43, 3, 2);
    QVERIFY(w.reader());
    QCOMPARE(w.reader()->chapter(), 3);
    // A note opens its Bible chapter. QTRY allows that to arrive later.
    open(Kind::Note, QString(), 1, 2, 3);
    QTRY_VERIFY(w.reader() && w.reader()->book() == 1 && w.reader()->chapter() == 2);
    const int before = w.tabs->count();
    open(Kind::Commentary, "Study Notes", 43, 3, 16);
    QCOMPARE(w.tabs->count(), before + 1);
    // The commentary view's type is compared by class name only.
    QCOMPARE(w.tabs->currentWidget()->metaObject()->className(), "CommentaryView");
    open(Kind::Dictionary, "Words", 0, 0, 0, "grace");
    auto *definition = w.window.findChild<DictionaryPanel *>()->findChild<QTextBrowser *>();
    QVERIFY(definition && definition->toPlainText().contains("Favour"));
    // A missing library file still opens a document tab. A missing sermon opens nothing and shows
    // the "Sermon Not Opened" dialog.
    open(Kind::Library, m_dir.filePath("library/Missing.pdf"), 0, 0, 0);
    QVERIFY(qobject_cast<DocumentReader *>(w.tabs->currentWidget()));
    Dialogs::takeRecords();
    open(Kind::Sermon, m_dir.filePath("Sermons/Gone.odt"), 0, 0, 0);
    const QList<Dialogs::Record> records = Dialogs::takeRecords();
    QVERIFY(!records.isEmpty());
    QCOMPARE(records.last().title, QString("Sermon Not Opened"));
}

namespace {
// Matches top-level and entry texts exactly, mnemonic '&' and shortcut suffix included. It returns
// null when nothing matches, and callers trigger the result directly.
QAction *menuAction(QMenuBar *bar, const QString &menu, const QString &entry)
{
    for (QAction *top : bar->actions()) {
        if (top->text() != menu)
            continue;
        for (QAction *action : top->menu()->actions())
            if (action->text() == entry)
                return action;
    }
    return nullptr;
}

// Lists every entry as "Menu/entry". Separators have empty text, so they appear as "Menu/".
QStringList menuEntries(QMenuBar *bar)
{
    QStringList entries;
    for (QAction *top : bar->actions())
        for (QAction *action : top->menu()->actions())
            entries << top->text() + "/" + action->text();
    return entries;
}
} // namespace

void TestMainWindow::menus_helpTourAndAbout()
{
    QSettings("Verantis", "State").setValue("firstRun", false);
    Window w;
    QMenuBar *bar = w.window.menuBar();
    // Entry order is checked exactly, separators included. Edit entries carry their shortcut after
    // a tab.
    QCOMPARE(menuEntries(bar),
             (QStringList {"&File/New Bible Tab",
                           "&File/",
                           "&File/Add Books...",
                           "&File/",
                           "&File/Export Notes",
                           "&File/Import Notes...",
                           "&File/",
                           "&File/Close Tab",
                           "&File/Exit",
                           "&Edit/Find in Page...\tCtrl+F",
                           "&Edit/Find Next\tF3",
                           "&Edit/Find Previous\tShift+F3",
                           "&Edit/",
                           "&Edit/Search the Bible...",
                           "&View/Zoom In",
                           "&View/Zoom Out",
                           "&View/Actual Size",
                           "&View/",
                           "&View/Next Tab",
                           "&View/Previous Tab",
                           "&Help/Help",
                           "&Help/Welcome Tour",
                           "&Help/Check for Updates",
                           "&Help/About"}));
    Dialogs::takeRecords();

    menuAction(bar, "&Help", "Help")->trigger();
    menuAction(bar, "&Help", "Help")->trigger();
    // Each Help trigger opens another HelpWindow, so two triggers leave two children.
    QCOMPARE(w.window.findChildren<HelpWindow *>().size(), 2);

    menuAction(bar, "&Help", "Welcome Tour")->trigger();
    menuAction(bar, "&Help", "About")->trigger();
    const QList<Dialogs::Record> asked = Dialogs::takeRecords();
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked[0].title, QString("Welcome to Verantis"));
    QCOMPARE(asked[1].title, QString("About Verantis"));
    QVERIFY(asked[1].text.contains("Created by <b>the Verantis contributors</b>"));
    // The About text is rebuilt from the same product constants and version macro, so only its
    // layout is pinned here.
    QCOMPARE(asked[1].text,
             QString("<div style='text-align: center;'><h2>Verantis</h2><p>Created by <b>%1</b>"
                     "</p><p>Sponsored by <a style='color: #00aaff; text-decoration: none; "
                     "font-weight: bold;' href='%2'>%3</a></p><hr><p>Version: %4</p></div>")
                 .arg(kAuthorName, kSponsorUrl, kSponsorName, APP_VERSION));

    // An unsaved sermon is created, so Exit raises the close question. Cancel keeps the window
    // shown.
    emit w.reader(0)->verseSelected("unsaved");
    w.window.show();
    Dialogs::queueAnswer(int(QMessageBox::Cancel));
    menuAction(bar, "&File", "Exit")->trigger(); // the usual close handling
    QVERIFY(w.window.isVisible());
}

void TestMainWindow::firstRun_tourOpensOnceAfterStart()
{
    // Without the key, this counts as a first start.
    QSettings("Verantis", "State").remove("firstRun");
    {
        Window w;
        // The flag is written false during construction, before the tour shows, so a second start
        // will not see it.
        QCOMPARE(QSettings("Verantis", "State").value("firstRun").toBool(), false);
        QVERIFY(Dialogs::takeRecords().isEmpty()); // not at once
        QList<Dialogs::Record> seen;
        // The tour comes from a timer after start, not at once. Records are accumulated for up to
        // three seconds.
        QTRY_VERIFY_WITH_TIMEOUT((seen += Dialogs::takeRecords(), !seen.isEmpty()), 3000);
        QCOMPARE(seen.first().title, QString("Welcome to Verantis"));
    }
    Window again;
    // Waits long enough that a tour would have shown, to confirm none does.
    QTest::qWait(800);
    QVERIFY(Dialogs::takeRecords().isEmpty());
}

void TestMainWindow::update_offeredDownloadedVerifiedAndHandedOver_data()
{
    QTest::addColumn<bool>("installerStarts");
    QTest::newRow("installer starts: the window closes") << true;
    QTest::newRow("installer fails: the window stays") << false;
}

void TestMainWindow::update_offeredDownloadedVerifiedAndHandedOver()
{
    QFETCH(bool, installerStarts);
    // The scope guard puts the platform's update setting back to -1 when the test ends.
    Platform::setInstallsUpdatesForTesting(1);
    const auto undo = qScopeGuard([] { Platform::setInstallsUpdatesForTesting(-1); });
    QSettings("Verantis", "State").setValue("firstRun", false);
    const QByteArray installer = "installer bytes";
    const QString path = "/releases/download/v2.0/Verantis_Setup.exe";
    FakeHttpServer server;
    QVERIFY(server.listen());
    server.setRoute("/raw/branch/master/version.txt", 200, "2.0\n");
    server.setRoute(path, 200, installer);
    // The checksum route serves the hex SHA-256 of the installer bytes, so verification of the
    // download succeeds.
    server.setRoute(path + ".sha256", 200,
                    QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex());

    Window w;
    w.window.show();
    UpdateManager *updates = w.window.updateManager();
    updates->setBaseUrl(server.baseUrl());
    QStringList started;
    QList<qint64> sizes;
    // Instead of starting a real installer, the starter records the handed-over file and its size.
    // It returns the row's outcome.
    updates->setInstallerStarter([&](const QString &file) {
        started << file;
        sizes << QFile(file).size();
        return installerStarts;
    });
    Dialogs::takeRecords();
    // Yes answers the "Update Available" question, which starts the download.
    Dialogs::queueAnswer(int(QMessageBox::Yes));
    menuAction(w.window.menuBar(), "&Help", "Check for Updates")->trigger();

    QTRY_COMPARE_WITH_TIMEOUT(started.size(), 1, 5000);
    // The file handed over is complete, its size equal to the served bytes.
    QCOMPARE(sizes.first(), installer.size());
    // The window closes only when the installer starts. Otherwise an "Update Error" dialog follows
    // and the window stays.
    QTRY_COMPARE_WITH_TIMEOUT(w.window.isVisible(), !installerStarts, 5000);

    QStringList titles;
    for (const Dialogs::Record &record : Dialogs::takeRecords())
        titles << record.title;
    QStringList expected {"Update Available", "Update Ready"};
    if (!installerStarts)
        expected << "Update Error";
    QCOMPARE(titles, expected);
}

void TestMainWindow::update_withoutInstaller_saysHowToUpdateAndDownloadsNothing()
{
    // With 0, the platform installs no updates: a newer version is only described, with how to
    // update.
    Platform::setInstallsUpdatesForTesting(0);
    const auto undo = qScopeGuard([] { Platform::setInstallsUpdatesForTesting(-1); });
    QSettings("Verantis", "State").setValue("firstRun", false);
    FakeHttpServer server;
    QVERIFY(server.listen());
    server.setRoute("/raw/branch/master/version.txt", 200, "2.0\n");

    Window w;
    w.window.show();
    w.window.updateManager()->setBaseUrl(server.baseUrl());
    Dialogs::takeRecords();
    menuAction(w.window.menuBar(), "&Help", "Check for Updates")->trigger();

    QList<Dialogs::Record> records;
    QTRY_VERIFY_WITH_TIMEOUT((records += Dialogs::takeRecords(), !records.isEmpty()), 5000);
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().kind, QString("information"));
    QCOMPARE(records.first().title, QString("Update Available"));
    QVERIFY(records.first().text.startsWith("Verantis 2.0 is available (this is " APP_VERSION ")"));
    QVERIFY(records.first().text.contains("./scripts/run"));
    // A short wait allows any late request to arrive before checking that only the version file
    // was asked for.
    QTest::qWait(200);
    QCOMPARE(server.requestedPaths(), QStringList {"/raw/branch/master/version.txt"});
}

void TestMainWindow::update_noUpdateOrErrorIsShown_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("versionFile");
    QTest::addColumn<QString>("statusMessage");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    // A version file equal to this build's version means no update. A 500 reply means the server
    // could not be reached.
    QTest::newRow("same version") << 200 << QByteArray(APP_VERSION "\n")
                                  << "Your version is up to date."
                                  << "information"
                                  << "Check for Updates"
                                  << "No updates found. You are running the latest version.";
    QTest::newRow("server error") << 500 << QByteArray("broken") << "Update error: "
                                  << "warning"
                                  << "Update Error"
                                  << "Could not reach update server: ";
}

void TestMainWindow::update_noUpdateOrErrorIsShown()
{
    QFETCH(int, status);
    QFETCH(QByteArray, versionFile);
    QFETCH(QString, statusMessage);
    QFETCH(QString, kind);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QSettings("Verantis", "State").setValue("firstRun", false);
    FakeHttpServer server;
    QVERIFY(server.listen());
    server.setRoute("/raw/branch/master/version.txt", status, versionFile);

    Window w;
    w.window.updateManager()->setBaseUrl(server.baseUrl());
    auto *progress = w.window.findChild<QProgressBar *>("updateProgress");
    QVERIFY(progress);
    Dialogs::takeRecords();
    menuAction(w.window.menuBar(), "&Help", "Check for Updates")->trigger();
    // Straight after the trigger, the status bar says it is checking. The progress bar is shown
    // with maximum 0, which QProgressBar draws as busy.
    QCOMPARE(w.window.statusBar()->currentMessage(), QString("Checking for updates..."));
    QVERIFY(!progress->isHidden());
    QCOMPARE(progress->maximum(), 0); // busy

    QList<Dialogs::Record> records;
    QTRY_VERIFY_WITH_TIMEOUT((records += Dialogs::takeRecords(), !records.isEmpty()), 5000);
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0].kind, kind);
    QCOMPARE(records[0].title, title);
    QVERIFY2(records[0].text.startsWith(text), qPrintable(records[0].text));
    // When the answer arrives, the bar is hidden again. For a warning, the status bar repeats the
    // dialog text after "Update error: ".
    QVERIFY(progress->isHidden());
    QVERIFY(w.window.statusBar()->currentMessage().startsWith(statusMessage));
    if (kind == "warning")
        QCOMPARE(w.window.statusBar()->currentMessage(), "Update error: " + records[0].text);
}

void TestMainWindow::workspace_bibleTabsRestoredInOrder()
{
    {
        QSettings settings("Verantis", "State");
        // Of these seven entries, four can be restored. The translation entry without the "B"
        // prefix is still read as a Bible tab. "B|too|short", "Q" and the empty string are
        // dropped.
        settings.setValue("Workspace/tabs",
                          QStringList {"B|King James Version|43|3", "H",
                                       "English Standard Version|1|2", "S", "B|too|short", "Q",
                                       ""});
        // Index 2 counts restored tabs, so it selects the third one, the Bible tab at book 1,
        // chapter 2.
        settings.setValue("Workspace/activeIndex", 2);
    }
    {
        Window w;
        QCOMPARE(w.tabs->count(), 4);
        QCOMPARE(w.tabs->currentIndex(), 2);
        QCOMPARE(w.tabs->tabText(3), QString("Sermon Builder"));
        QCOMPARE(w.reader(0)->translation(), QString("King James Version"));
        QCOMPARE(w.reader(0)->chapter(), 3);
        QVERIFY(qobject_cast<SearchTab *>(w.tabs->widget(1)));
        QCOMPARE(w.reader(2)->book(), 1);
        QCOMPARE(w.reader(2)->chapter(), 2);
        // The picker follows the current tab, not the first one.
        QCOMPARE(w.sidebar->bibleVersion(), QString("English Standard Version"));
        w.window.close(); // saves the workspace
    }
    QSettings settings("Verantis", "State");
    // Saving again writes only the restored tabs, with the prefix-less entry now saved with its
    // "B".
    QCOMPARE(
        settings.value("Workspace/tabs").toStringList(),
        (QStringList {"B|King James Version|43|3", "H", "B|English Standard Version|1|2", "S"}));
    QCOMPARE(settings.value("Workspace/activeIndex").toInt(), 2);
}

void TestMainWindow::workspace_searchTabCurrentAmongThree()
{
    {
        Window w;
        emit w.sidebar->chapterSelected("King James Version", 45, 8);
        emit w.sidebar->libraryRequested();
        emit w.sidebar->searchTabRequested(QString());
        // Moving the search tab from 2 to 1 keeps it current, so the saved active index is 1.
        w.tabs->tabBar()->moveTab(2, 1); // Bible, search, library
        QCOMPARE(w.tabs->currentIndex(), 1);
        w.window.close();
    }
    QSettings settings("Verantis", "State");
    QCOMPARE(settings.value("Workspace/tabs").toStringList(),
             (QStringList {"B|King James Version|45|8", "H", "L"}));
    QCOMPARE(settings.value("Workspace/activeIndex").toInt(), 1);

    Window w;
    QCOMPARE(w.tabs->count(), 3);
    QCOMPARE(w.reader(0)->book(), 45);
    QVERIFY(qobject_cast<SearchTab *>(w.tabs->widget(1)));
    QVERIFY(qobject_cast<LibraryTab *>(w.tabs->widget(2)));
    QCOMPARE(w.tabs->currentIndex(), 1);
}

void TestMainWindow::workspace_comparisonSavedCurrentTabKept()
{
    {
        Window w;
        Dialogs::queueAnswer("Split View Comparison/King James Version");
        w.window.findChild<QPushButton *>("addTabButton")->click(); // tab 1
        emit w.sidebar->searchTabRequested(QString()); // tab 2, current
        w.window.close();
    }
    QSettings settings("Verantis", "State");
    // The comparison is saved as "C" and the search tab as "H". Index 2 is restored as current.
    QCOMPARE(settings.value("Workspace/tabs").toStringList(),
             (QStringList {"B|English Standard Version|1|1", "C", "H"}));
    QCOMPARE(settings.value("Workspace/activeIndex").toInt(), 2);

    Window w;
    QCOMPARE(w.tabs->count(), 3);
    QCOMPARE(w.tabs->currentIndex(), 2);
}

void TestMainWindow::workspace_nothingReadableRestoresNoTab()
{
    // The key exists, so this is not a first start. None of its entries can be read, so no tab
    // opens, not even the default Bible tab.
    QSettings("Verantis", "State").setValue("Workspace/tabs", QStringList {"Q", "B|too|short"});
    Window w; // not a first start: the stored workspace just holds no tab it can open
    QCOMPARE(w.tabs->count(), 0);
    QCOMPARE(w.sidebar->aiHelper()->contextText(), QString());
}

void TestMainWindow::library_documentTabShowsBookTitle_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::newRow("epub") << "grace.epub";
    QTest::newRow("pdf") << "grace.pdf";
}

void TestMainWindow::library_documentTabShowsBookTitle()
{
    QFETCH(QString, fileName);
    const QString title = QStringLiteral("Grace Abounding");
    QTemporaryDir dir;
    const QString path = dir.filePath(fileName);
    if (fileName.endsWith(".epub")) {
        QVERIFY(TestUtil::zipEpub(
            path,
            {{"OEBPS/content.opf",
              "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" "
              "version=\"2.0\"><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
              "<dc:title>"
                  + title.toUtf8()
                  + "</dc:title></metadata><manifest><item id=\"c1\" href=\"one.xhtml\" "
                    "media-type=\"application/xhtml+xml\"/></manifest><spine>"
                    "<itemref idref=\"c1\"/></spine></package>"},
             {"OEBPS/one.xhtml",
              "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body>"
              "<p>Chapter words.</p></body></html>"}}));
    } else {
        // The PDF title is read through this tool, so the row is skipped where it is missing.
        if (QStandardPaths::findExecutable("pdfinfo").isEmpty())
            QSKIP("pdfinfo (poppler-utils) is not installed");
        // Painter and writer both end with this block, so the PDF is complete on disk before the
        // window opens it.
        QPdfWriter pdf(path);
        pdf.setTitle(title);
        QPainter painter(&pdf);
        painter.drawText(100, 100, "Chapter words.");
    }

    Window w;
    emit w.sidebar->libraryRequested();
    auto *library = qobject_cast<LibraryTab *>(w.tabs->currentWidget());
    QVERIFY(library);
    // The library tab goes before the book's title arrives: the title still finds its tab.
    const int bible = w.tabs->count() - 2;
    emit library->openDocumentRequested(path);
    auto *document = qobject_cast<DocumentReader *>(w.tabs->currentWidget());
    QVERIFY(document);
    // Closing the library shifts the document's index. The title, which arrives later, must still
    // reach the document's tab, found again by indexOf.
    emit w.tabs->tabCloseRequested(w.tabs->indexOf(library));
    QTRY_COMPARE(w.tabs->tabText(w.tabs->indexOf(document)), title);
    QCOMPARE(w.tabs->tabText(bible), QString("English Standard Version"));
    QCOMPARE(w.tabs->count(), bible + 2);
}

void TestMainWindow::fits_projectorShowsEverySidebarButtonAndAddBooks()
{
    Window w;
    // A 1280 by 720 screen. The window's minimum size must fit within it with these heavy tabs
    // open.
    const QRect projector(0, 0, 1280, 720);
    // With every page that once asked for more room open as well.
    emit w.sidebar->searchTabRequested(QString());
    emit w.sidebar->libraryRequested();
    emit w.sidebar->settingsRequested();
    emit w.sidebar->sermonBuilderRequested();
    QVERIFY(w.window.minimumSizeHint().height() <= projector.height());
    QVERIFY(w.window.minimumSizeHint().width() <= projector.width());
    w.window.showNormal();
    // The first geometry for this screen fills it exactly, as QTRY_COMPARE checks once the window
    // is shown.
    w.window.setGeometry(WindowGeometry::firstGeometry(projector));
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    QTRY_COMPARE(w.window.size(), projector.size());

    // The sidebar settles its icons once it knows its height.
    auto inWindow = [&w](QWidget *inner, const QRect &rect) {
        return QRect(inner->mapTo(&w.window, rect.topLeft()), rect.size());
    };
    auto *iconBar = w.window.findChild<QTabBar *>("iconBar");
    QVERIFY(iconBar);
    // Waits until the last icon tab sits inside the bar's height. After that, every tab must lie
    // within the window's height.
    QTRY_VERIFY(iconBar->tabRect(iconBar->count() - 1).bottom() < iconBar->height());
    for (int i = 0; i < iconBar->count(); ++i) {
        const QRect tab = inWindow(iconBar, iconBar->tabRect(i));
        QVERIFY2(tab.top() >= 0 && tab.bottom() < w.window.height(),
                 qPrintable(iconBar->tabToolTip(i)));
    }
    auto *addBooks = w.window.findChild<QWidget *>("addBooksLink");
    QVERIFY(addBooks && addBooks->isVisible());
    // The Add Books link must be visible and lie wholly inside the window.
    QVERIFY(w.window.rect().contains(inWindow(addBooks, addBooks->rect())));
}

void TestMainWindow::restore_savedPlaceLargerThanTheScreenIsClamped()
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    {
        // Saved on a monitor far larger than this screen, partly beyond its right edge.
        Window w;
        w.window.showNormal();
        // Twice the screen's size, starting 100 pixels before its right edge, so the saved place
        // reaches well beyond it.
        w.window.setGeometry(available.right() - 100, available.top() + 50, available.width() * 2,
                             available.height() * 2);
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        QVERIFY(w.window.close());
    }
    // Closing stores the geometry in State.
    QVERIFY(!QSettings("Verantis", "State").value("geometry").toByteArray().isEmpty());

    Window reopened;
    // On reopening, the normal geometry is pulled inside the available area. The window opens
    // maximised, and the failure message prints the geometry found.
    QVERIFY2(available.contains(reopened.window.normalGeometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(reopened.window.normalGeometry().x())
                            .arg(reopened.window.normalGeometry().y())
                            .arg(reopened.window.normalGeometry().width())
                            .arg(reopened.window.normalGeometry().height())));
    QVERIFY(reopened.window.windowState() & Qt::WindowMaximized);
}

// QTEST_MAIN creates the application and runs every slot. The moc include is needed because the
// Q_OBJECT test class lives in this .cpp file.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
