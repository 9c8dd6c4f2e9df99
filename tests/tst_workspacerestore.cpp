/*
 * Builds whole MainWindow instances against fixture Bibles and commentaries to check that a
 * workspace survives closing and reopening. A first window is arranged through its sidebar
 * signals, buttons and views, then closed and destroyed; the entries it stored can be read
 * directly, and a second window built afterwards must show the same tabs, places and current tab.
 * Dialogs run scripted, so prompts take queued answers and warnings are recorded instead of shown.
 * Rows cover each tab kind, sermon files that are missing or corrupt, and workspaces stored by
 * hand with only entries and an active index.
 */
#include "app/mainwindow.h"
#include "data/biblemanager.h"
#include "data/commentarymanager.h"
#include "platform/secretstore.h"
#include "support/testutil.h"
#include "ui/dialogs.h"
#include "views/biblereader.h"
#include "views/commentaryview.h"
#include "views/dictionarypanel.h"
#include "views/documentreader.h"
#include "views/librarysidebar.h"
#include "views/librarytab.h"
#include "views/parallelreader.h"
#include "views/searchtab.h"
#include "views/sermonbuilder.h"
#include "views/sermonsview.h"
#include "views/wordstudyview.h"

#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

// The main window's saved workspace, restored in a second window: every kind of tab comes back
// with its place, sermon tabs with their files, and the tab that was current is current again.
namespace {

// These names must match what the fixtures yield: the translation names checked in initTestCase
// and the name attribute written into the second commentary.
const QString kKjv = QStringLiteral("King James Version");
const QString kWorld = QStringLiteral("World");
const QString kBeta = QStringLiteral("Beta Notes");

// Genesis 1 with one verse (the tests before places rely on it), Genesis 2 long enough to
// scroll far.
QByteArray bibleFixture(const QByteArray &words)
{
    // Both Bibles share this shape and differ only in the repeated words; chapter 2 has 150 long
    // verses so a reader can scroll far enough to put verse 30 at the top.
    QByteArray xml = "<bible><book number=\"1\"><chapter number=\"1\"><verse number=\"1\">In the "
                     "beginning.</verse></chapter><chapter number=\"2\">";
    for (int v = 1; v <= 150; ++v) {
        xml += "<verse number=\"" + QByteArray::number(v) + "\">" + words + " verse "
            + QByteArray::number(v) + ", long enough to fill a line of the page.</verse>";
    }
    return xml + "</chapter></book></bible>";
}

QByteArray commentaryFixture(const QByteArray &name)
{
    // Both entries are for verse 1, chapter 2 before chapter 1, and their text names the
    // commentary.
    return "<?xml version=\"1.0\"?>\n<commentary module=\"M\" name=\"" + name
        + "\">\n<entry book=\"1\" chapter=\"2\" verse=\"1\" to=\"1\">" + name
        + " on Genesis 2.</entry>\n<entry book=\"1\" chapter=\"1\" verse=\"1\" to=\"1\">" + name
        + " on Genesis 1.</entry>\n</commentary>\n";
}

BibleReader *readerAt(QTabWidget *tabs, int index)
{
    // Returns null when the tab at index is not a BibleReader; callers check with QVERIFY.
    return qobject_cast<BibleReader *>(tabs->widget(index));
}

// Members initialise in declaration order, so the window exists before the tab widget and sidebar
// are looked up inside it; building one loads whatever workspace is stored at that moment.
struct Window
{
    MainWindow window {nullptr, std::make_unique<MemorySecretStore>()};
    QTabWidget *tabs = window.findChild<QTabWidget *>(QStringLiteral("workspaceTabs"));
    LibrarySidebar *sidebar = window.findChild<LibrarySidebar *>();

    SermonBuilder *builder(int index) const
    {
        // Returns null for a tab that is not a sermon builder.
        return qobject_cast<SermonBuilder *>(tabs->widget(index));
    }
};

QString manuscriptOf(SermonBuilder *builder)
{
    // Dereferences the editor without a check, so it must only be given a real builder.
    return builder->findChild<QTextEdit *>(QStringLiteral("sermonEditor"))->toPlainText();
}

QStringList storedTabs()
{
    // Reads the entries a closed window stored, without going through Workspace::load, so tests
    // see the raw stored form.
    return QSettings(QStringLiteral("Verantis"), QStringLiteral("State"))
        .value(QStringLiteral("Workspace/tabs"))
        .toStringList();
}

void storeWorkspace(const QStringList &tabs, int activeIndex)
{
    // Writes a workspace by hand, entries and active index only, before a Window is built.
    QSettings settings(QStringLiteral("Verantis"), QStringLiteral("State"));
    settings.setValue(QStringLiteral("Workspace/tabs"), tabs);
    settings.setValue(QStringLiteral("Workspace/activeIndex"), activeIndex);
}

} // namespace

class TestWorkspaceRestore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void sermonTabs_reopenTheirFilesAndCurrentTabReturns();
    void sermonFileGoneOrUnreadable_emptyBuilderAndOneMessage();
    void comparisonSavedToo_currentTabStillReturns();
    void everyKind_comesBackWithItsPlace_data();
    void everyKind_comesBackWithItsPlace();
    void olderWorkspace_tabsComeBackAtTheirStart();

private:
    // Saves a sermon with this text to name in the data folder.
    QString writeSermon(const QString &name, const QString &text);

    QTemporaryDir m_dir;
};

void TestWorkspaceRestore::initTestCase()
{
    // Test mode makes QStandardPaths use test locations, so the run does not touch the user's own
    // data folders.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    QDir::setCurrent(m_dir.path()); // the notes file goes to the working directory
    QVERIFY(TestUtil::writeFile(m_dir.filePath("bibles/EnglishKJBible.xml"),
                                bibleFixture("Generations")));
    QVERIFY(TestUtil::writeFile(m_dir.filePath("bibles/World.xml"), bibleFixture("Worlds")));
    BibleManager::instance()->scanTranslations(m_dir.filePath("bibles"));
    // The stored Bible entries name translations by these names, so later tests depend on this
    // exact list.
    QCOMPARE(BibleManager::instance()->getTranslationNames(), (QStringList {kKjv, kWorld}));
    QVERIFY(TestUtil::writeFile(m_dir.filePath("commentaries/alpha.xml"),
                                commentaryFixture("Alpha Notes")));
    QVERIFY(TestUtil::writeFile(m_dir.filePath("commentaries/beta.xml"),
                                commentaryFixture("Beta Notes")));
    CommentaryManager::instance()->scanCommentaries(m_dir.filePath("commentaries"));
}

void TestWorkspaceRestore::init()
{
    // Scripted dialogs record instead of showing; takeRecords clears anything a previous test left
    // behind.
    Dialogs::setScripted(true);
    Dialogs::takeRecords();
    QSettings settings(QStringLiteral("Verantis"), QStringLiteral("State"));
    // Clearing the state means each test's first Window starts without a saved workspace unless
    // the test stores one.
    settings.clear();
    settings.setValue(QStringLiteral("firstRun"), false); // no tour in between
}

QString TestWorkspaceRestore::writeSermon(const QString &name, const QString &text)
{
    const QString path = m_dir.filePath(name);
    SermonBuilder builder;
    builder.findChild<QTextEdit *>(QStringLiteral("sermonEditor"))->setPlainText(text);
    // An empty path on failure lets callers check the result with isEmpty.
    return builder.saveToFile(path) ? path : QString();
}

void TestWorkspaceRestore::sermonTabs_reopenTheirFilesAndCurrentTabReturns()
{
    const QString easter = writeSermon(QStringLiteral("Easter_Morning.odt"), "He is risen.");
    const QString advent = writeSermon(QStringLiteral("Advent.odt"), "Prepare the way.");
    QVERIFY(!easter.isEmpty() && !advent.isEmpty());
    {
        Window w;
        // The sidebar opens the first builder at tab 1; each newSermonRequested adds the next
        // builder tab, so tabs 1 to 3 are builders and tab 0 is the default Bible tab.
        emit w.sidebar->sermonBuilderRequested();
        w.builder(1)->loadSermon(easter);
        emit w.builder(1)->newSermonRequested();
        w.builder(2)->loadSermon(advent);
        emit w.builder(2)->newSermonRequested(); // never saved
        w.tabs->setCurrentIndex(2);
        w.window.close();
    }
    // The Bible tab is stored at chapter 1 of book 1, the two loaded sermons with their paths, and
    // the builder with no file as a bare "S".
    QCOMPARE(storedTabs(),
             (QStringList {"B|King James Version|1|1", "S|" + easter, "S|" + advent, "S"}));

    Window w;
    QCOMPARE(w.tabs->count(), 4);
    QCOMPARE(w.tabs->currentIndex(), 2);
    QCOMPARE(manuscriptOf(w.builder(1)), QStringLiteral("He is risen."));
    // The tab title comes from the file name: "Easter_Morning.odt" shows as "Easter Morning".
    QCOMPARE(w.tabs->tabText(1), QStringLiteral("Easter Morning"));
    QCOMPARE(w.builder(1)->currentFilePath(), easter);
    QVERIFY(!w.builder(1)->isModified());
    QCOMPARE(manuscriptOf(w.builder(2)), QStringLiteral("Prepare the way."));
    QCOMPARE(w.tabs->tabText(2), QStringLiteral("Advent"));
    QCOMPARE(manuscriptOf(w.builder(3)), QString());
    QCOMPARE(w.tabs->tabText(3), QStringLiteral("Sermon Builder"));
    // Events are processed so any deferred warning would appear; none may be recorded when every
    // file opened.
    QCoreApplication::processEvents();
    QVERIFY(Dialogs::takeRecords().isEmpty());
}

void TestWorkspaceRestore::sermonFileGoneOrUnreadable_emptyBuilderAndOneMessage()
{
    const QString kept = writeSermon(QStringLiteral("Kept.odt"), "Still here.");
    const QString gone = m_dir.filePath(QStringLiteral("Gone.odt"));
    const QString broken = m_dir.filePath(QStringLiteral("Broken.odt"));
    // The broken file exists but is not an archive, while the gone file is never written, giving
    // the two failure cases.
    QVERIFY(TestUtil::writeFile(broken, "not an archive at all"));
    // Stored index 2 is the broken sermon, so the current tab stays on a builder even though it
    // opens empty.
    storeWorkspace({"S|" + gone, "S|" + kept, "S|" + broken, "H"}, 2);

    Window w;
    QCOMPARE(w.tabs->count(), 4);
    QCOMPARE(w.tabs->currentIndex(), 2);
    for (int index : {0, 2}) {
        QCOMPARE(manuscriptOf(w.builder(index)), QString());
        QCOMPARE(w.builder(index)->currentFilePath(), QString());
        QCOMPARE(w.tabs->tabText(index), QStringLiteral("Sermon Builder"));
    }
    QCOMPARE(manuscriptOf(w.builder(1)), QStringLiteral("Still here."));

    // Told once, after the window is up, naming both files.
    QList<Dialogs::Record> records;
    // The comma expression appends any records before testing, so QTRY_VERIFY keeps collecting
    // until the deferred warning arrives; one more round of events then shows a second message
    // never follows.
    QTRY_VERIFY((records += Dialogs::takeRecords(), !records.isEmpty()));
    QCoreApplication::processEvents();
    records += Dialogs::takeRecords();
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0].kind, QStringLiteral("warning"));
    QCOMPARE(records[0].title, QStringLiteral("Sermon Not Reopened"));
    QVERIFY(records[0].text.contains(QDir::toNativeSeparators(gone)));
    QVERIFY(records[0].text.contains(QDir::toNativeSeparators(broken)));
    QVERIFY(!records[0].text.contains(QDir::toNativeSeparators(kept)));
    QVERIFY(QFile::exists(broken)); // never overwritten
}

void TestWorkspaceRestore::comparisonSavedToo_currentTabStillReturns()
{
    {
        Window w;
        // The queued answer chooses a comparison of the first translation with itself from the
        // add-tab button's prompt.
        Dialogs::queueAnswer(QStringLiteral("Split View Comparison/King James Version"));
        w.window.findChild<QPushButton *>(QStringLiteral("addTabButton"))->click(); // tab 1
        emit w.sidebar->searchTabRequested(QString()); // tab 2
        emit w.sidebar->libraryRequested(); // tab 3
        w.tabs->setCurrentIndex(2);
        w.window.close();
    }
    // The comparison is stored as a bare "C", and the current search tab, at index 2, is current
    // again after restore.
    QCOMPARE(storedTabs(), (QStringList {"B|King James Version|1|1", "C", "H", "L"}));

    Window w;
    QCOMPARE(w.tabs->count(), 4);
    QCOMPARE(w.tabs->tabText(1), QStringLiteral("King James Version / King James Version"));
    QVERIFY(qobject_cast<SearchTab *>(w.tabs->currentWidget()));
}

void TestWorkspaceRestore::everyKind_comesBackWithItsPlace_data()
{
    // Each row's kind string picks one branch, both in the setup window and in the checks on the
    // restored one.
    QTest::addColumn<QString>("kind");
    QTest::newRow("bible at the verse at the top, also behind another tab") << "bible";
    QTest::newRow("comparison with both translations") << "comparison";
    QTest::newRow("commentary with its commentary and the tab it follows") << "commentary";
    QTest::newRow("commentary that follows none stays where it is") << "commentary alone";
    QTest::newRow("search with query, options and translation") << "search";
    QTest::newRow("document at its place in the text") << "document";
    QTest::newRow("sermons with their filters") << "sermons";
    QTest::newRow("word study with its number and translation") << "word study";
}

void TestWorkspaceRestore::everyKind_comesBackWithItsPlace()
{
    QFETCH(QString, kind);
    // Only the document row creates this file; the other rows never use the path.
    const QString book = m_dir.filePath(QStringLiteral("Long Book.epub"));
    if (kind == "document") {
        QByteArray body;
        for (int i = 0; i < 400; ++i)
            body += "<p>Paragraph " + QByteArray::number(i) + " of a long study.</p>";
        // A minimal EPUB with one chapter of 400 paragraphs, long enough that paragraph 250 sits
        // far down the text.
        QVERIFY(TestUtil::zipEpub(
            book,
            {{"OEBPS/content.opf",
              "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" "
              "version=\"2.0\"><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
              "<dc:title>Long Book</dc:title></metadata><manifest><item id=\"c1\" "
              "href=\"one.xhtml\" media-type=\"application/xhtml+xml\"/></manifest>"
              "<spine><itemref idref=\"c1\"/></spine></package>"},
             {"OEBPS/one.xhtml",
              "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body>" + body + "</body></html>"}}));
    }

    // These carry positions measured in the first window into the checks on the restored one.
    int readingPosition = 0;
    int atTop = 0;
    {
        Window w;
        // Waiting until the window is exposed gives views real sizes, on which scroll positions
        // and the verse at the top depend.
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        BibleReader *reader = readerAt(w.tabs, 0);
        QVERIFY(reader);
        // Every row starts with tab 0 showing chapter 2 of book 1.
        reader->displayChapter(kKjv, 1, 2, QString());
        if (kind == "bible") {
            reader->scrollToVerse(30);
            // Scrolling settles after layout, so the test waits, then records the verse actually
            // at the top rather than assuming 30.
            QTRY_VERIFY(reader->verseAtTop() > 20);
            atTop = reader->verseAtTop();
            emit w.sidebar->libraryRequested(); // in front, so the Bible tab comes back behind
        } else if (kind == "comparison") {
            Dialogs::queueAnswer(QStringLiteral("Split View Comparison/World"));
            w.window.findChild<QPushButton *>(QStringLiteral("addTabButton"))->click();
            // Moving the reading to chapter 1 while the comparison is current must be reflected in
            // the restored comparison's chapter.
            emit w.sidebar->chapterSelected(kKjv, 1, 1); // moves the comparison
        } else if (kind.startsWith("commentary")) {
            Dialogs::queueAnswer(QStringLiteral("Commentary"));
            w.window.findChild<QPushButton *>(QStringLiteral("addTabButton"))->click();
            auto *view = qobject_cast<CommentaryView *>(w.tabs->currentWidget());
            QVERIFY(view);
            // The new commentary follows the reader at tab 0; choosing the second commentary lets
            // the restore check show the chosen one comes back rather than the first.
            view->setCommentary(kBeta);
            QCOMPARE(view->followedReader(), reader);
            // Closing tab 0 leaves the commentary with nothing to follow; it must come back alone
            // at book 1, chapter 2.
            if (kind == "commentary alone")
                emit w.tabs->tabCloseRequested(0);
        } else if (kind == "search") {
            emit w.sidebar->searchTabRequested(QString());
            auto *search = qobject_cast<SearchTab *>(w.tabs->currentWidget());
            QVERIFY(search);
            search->setTranslation(kWorld);
            SearchOptions options;
            options.wholeWords = true;
            options.allWords = true;
            search->setSearchOptions(options, false);
            search->setQuery(QStringLiteral("verse 7"));
        } else if (kind == "document") {
            emit w.sidebar->libraryRequested();
            emit qobject_cast<LibraryTab *>(w.tabs->currentWidget())->openDocumentRequested(book);
            auto *document = qobject_cast<DocumentReader *>(w.tabs->currentWidget());
            QVERIFY(document);
            QTRY_VERIFY(!document->isLoading());
            QVERIFY(document->currentText().contains("Paragraph 399"));
            // The requested position is the offset of "Paragraph 250", but the value after
            // scrolling may differ, so the measured one is kept for the comparison.
            document->setReadingPosition(document->currentText().indexOf("Paragraph 250"));
            QTRY_VERIFY(document->readingPosition() > 0);
            readingPosition = document->readingPosition();
            emit w.sidebar->libraryRequested(); // in front
        } else if (kind == "sermons") {
            emit w.sidebar->sermonsRequested();
            auto *view = qobject_cast<SermonsView *>(w.tabs->currentWidget());
            QVERIFY(view);
            view->setFilters(QStringLiteral("John 3"), QStringLiteral("wind"));
        } else if (kind == "word study") {
            // As the dictionary panel's "Every occurrence" opens it.
            emit w.window.findChild<DictionaryPanel *>()->wordStudyRequested(QStringLiteral("G25"));
            auto *view = qobject_cast<WordStudyView *>(w.tabs->currentWidget());
            QVERIFY(view);
            QCOMPARE(view->number(), QStringLiteral("G25"));
            // Switching the study to the second translation gives the restore a non-default
            // translation to check.
            view->showNumber(QStringLiteral("G25"), kWorld);
            // Asked again, the open study comes to the front instead of a second one.
            emit w.sidebar->libraryRequested();
            emit w.window.findChild<DictionaryPanel *>()->wordStudyRequested(QStringLiteral("G25"));
            QCOMPARE(w.tabs->currentWidget(), view);
            // Bible tab, word study and library: the second request added no tab.
            QCOMPARE(w.tabs->count(), 3);
        }
        w.window.close();
    }

    Window w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    if (kind == "bible") {
        // The library was current and comes back current, with the reader behind it at chapter 2
        // and no back history; the verse at the top is only checked once the reader's tab is made
        // current.
        QCOMPARE(w.tabs->count(), 2);
        QVERIFY(qobject_cast<LibraryTab *>(w.tabs->currentWidget()));
        BibleReader *reader = readerAt(w.tabs, 0);
        QCOMPARE(reader->chapter(), 2);
        QVERIFY(!reader->canGoBack());
        w.tabs->setCurrentIndex(0);
        QTRY_COMPARE(reader->verseAtTop(), atTop);
    } else if (kind == "comparison") {
        auto *comparison = qobject_cast<ParallelReader *>(w.tabs->widget(1));
        QVERIFY(comparison);
        // The comparison was current when the first window closed, so it is current again.
        QCOMPARE(w.tabs->currentIndex(), 1);
        QCOMPARE(comparison->v1(), kKjv);
        QCOMPARE(comparison->v2(), kWorld);
        QCOMPARE(comparison->chapter(), 1);
        QCOMPARE(w.tabs->tabText(1), kKjv + " / " + kWorld);
    } else if (kind == "commentary") {
        auto *view = qobject_cast<CommentaryView *>(w.tabs->widget(1));
        QVERIFY(view);
        QCOMPARE(view->commentary(), kBeta);
        // The restored commentary follows the restored reader and shows its chapter 2; changing
        // the reader to chapter 1 must move it too.
        QCOMPARE(view->followedReader(), readerAt(w.tabs, 0));
        QCOMPARE(view->chapter(), 2);
        // It goes on following.
        readerAt(w.tabs, 0)->displayChapter(kKjv, 1, 1, QString());
        QTRY_COMPARE(view->chapter(), 1);
    } else if (kind == "commentary alone") {
        QCOMPARE(w.tabs->count(), 1);
        auto *view = qobject_cast<CommentaryView *>(w.tabs->widget(0));
        QVERIFY(view);
        QCOMPARE(view->commentary(), kBeta);
        QVERIFY(!view->followedReader());
        QCOMPARE(view->book(), 1);
        QCOMPARE(view->chapter(), 2);
    } else if (kind == "search") {
        auto *search = qobject_cast<SearchTab *>(w.tabs->currentWidget());
        QVERIFY(search);
        QCOMPARE(search->query(), QStringLiteral("verse 7"));
        QCOMPARE(search->translation(), kWorld);
        QVERIFY(search->searchOptions().wholeWords);
        QVERIFY(search->searchOptions().allWords);
        QVERIFY(!search->searchOptions().matchCase);
        QVERIFY(!search->searchesAllTranslations());
        auto *results = search->findChild<QListWidget *>(QStringLiteral("searchResults"));
        // Results appearing shows the restored search runs its query again.
        QTRY_VERIFY(results->count() > 0); // the search runs again
    } else if (kind == "document") {
        QCOMPARE(w.tabs->count(), 3);
        // Bible tab, library, then the document at index 2, with the library that was brought to
        // the front last.
        auto *document = qobject_cast<DocumentReader *>(w.tabs->widget(2));
        QVERIFY(document);
        QTRY_COMPARE(w.tabs->tabText(2), QStringLiteral("Long Book"));
        QTRY_VERIFY(!document->isLoading());
        w.tabs->setCurrentIndex(2);
        // The same line at the top of the view, give or take the line's length.
        QTRY_VERIFY(qAbs(document->readingPosition() - readingPosition) < 40);
    } else if (kind == "sermons") {
        QCOMPARE(w.tabs->count(), 2);
        auto *view = qobject_cast<SermonsView *>(w.tabs->currentWidget());
        QVERIFY(view);
        // The sermons tab, opened last, is current and keeps its title and both filters.
        QCOMPARE(w.tabs->tabText(1), QStringLiteral("Sermons"));
        QCOMPARE(view->passageFilter(), QStringLiteral("John 3"));
        QCOMPARE(view->wordsFilter(), QStringLiteral("wind"));
    } else if (kind == "word study") {
        QCOMPARE(w.tabs->count(), 3);
        auto *view = qobject_cast<WordStudyView *>(w.tabs->currentWidget());
        QVERIFY(view);
        QCOMPARE(view->number(), QStringLiteral("G25"));
        QCOMPARE(view->translation(), kWorld);
        // A word study tab is titled with its number.
        QCOMPARE(w.tabs->tabText(w.tabs->currentIndex()), QStringLiteral("G25"));
    }
}

void TestWorkspaceRestore::olderWorkspace_tabsComeBackAtTheirStart()
{
    // As a version without places wrote it.
    storeWorkspace({"B|King James Version|1|2", "H", "L"}, 1);
    Window w;
    QCOMPARE(w.tabs->count(), 3);
    QCOMPARE(w.tabs->currentIndex(), 1);
    auto *search = qobject_cast<SearchTab *>(w.tabs->widget(1));
    QVERIFY(search);
    QCOMPARE(search->query(), QString());
    w.tabs->setCurrentIndex(0);
    QCOMPARE(readerAt(w.tabs, 0)->chapter(), 2);
    QTRY_COMPARE(readerAt(w.tabs, 0)->verseAtTop(), 1);
}

// QTEST_MAIN creates a full application, which the MainWindow widgets need.
QTEST_MAIN(TestWorkspaceRestore)
#include "tst_workspacerestore.moc"
