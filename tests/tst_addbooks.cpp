/*
 * Tests the Add Books feature: the BookShelf rules, the stores' rescans and data folders, the real
 * import tool when it is built, the BookImport service, the AddBooksWindow, and the pickers that
 * must take in new books. Most tests run the tool named by VERANTIS_FAKE_IMPORT. It reads its
 * module list from the file in VERANTIS_FAKE_IMPORT_LIST and logs its arguments to
 * VERANTIS_FAKE_IMPORT_LOG, both set by initTestCase. Before each test, init empties the user's
 * shelf and the log and rewrites the list. cleanup destroys any window, so every test starts from
 * the same shelf.
 */
#include "app/addbookswindow.h"
#include "app/mainwindow.h"
#include "data/biblemanager.h"
#include "data/bookimport.h"
#include "data/bookshelf.h"
#include "data/commentarymanager.h"
#include "data/datafolder.h"
#include "data/dictionarymanager.h"
#include "data/notesfolder.h"
#include "platform/platform.h"
#include "platform/secretstore.h"
#include "support/testutil.h"
#include "ui/dialogs.h"
#include "views/librarysidebar.h"
#include "views/searchtab.h"

#include <QAction>
#include <QComboBox>
#include <QDirIterator>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <algorithm>
#include <memory>

using BookShelf::Kind;
using BookShelf::Module;
using TestUtil::writeFile;

namespace {

// The modules the stand-in tool lists: kind, name, description.
const QByteArray kModuleList = "bible\tStudyBible\tStandin Study Bible\n"
                               "bible\tOnShelfBible\tA Bible already there\n"
                               "bible\tFailBible\tA Bible that fails\n"
                               "bible\tCrashBible\tA Bible that crashes the tool\n"
                               "bible\tEmptyBible\tA Bible the tool never writes\n"
                               "bible\tHangBible\tA Bible that never finishes\n"
                               "bible\tOdd;$(touch_x)\t../../Outside/Escape\n"
                               "bible\tMainBible\tMain Window Bible\n"
                               "commentary\tStudyNotes\tStandin Notes\n"
                               "dict\tStudyWords\tStandin Words\n"
                               "dict\tMainWords\tMain Window Words\n"
                               "genbook\tJosephus\tNot convertible\n";

// Every file, hidden ones too, below a folder.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    // QDir::Hidden is needed because the import's part files start with a dot; without it a
    // half-written book would go unseen.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // Sorted, so two listings compare equal with QCOMPARE whatever order the iterator gave.
    files.sort();
    return files;
}

// The calls the stand-in logged, each as its argument list.
QList<QStringList> loggedCalls(const QString &logPath)
{
    QList<QStringList> calls;
    QStringList current;
    // The log holds one argument per line, and each call ends with a "==" line. Blank lines are
    // skipped. Lines after the last "==" make no call, so a call still being written is not
    // counted.
    for (const QString &line : QString::fromUtf8(TestUtil::readFile(logPath)).split('\n')) {
        if (line == "==") {
            calls << current;
            current.clear();
        } else if (!line.isEmpty()) {
            current << line;
        }
    }
    return calls;
}

} // namespace

// Shares one temporary working directory for the whole run, and it is also the bundled shelf. The
// list and log paths are the test tool's files. m_window owns the window that the current test
// opened.
class TestAddBooks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    // The rules behind the window
    void parseModuleList_keepsConvertibleModules_data();
    void parseModuleList_keepsConvertibleModules();
    void progressOf_readsProgressLines_data();
    void progressOf_readsProgressLines();
    void errorText_prefersTheToolsOwnLines_data();
    void errorText_prefersTheToolsOwnLines();
    void fileStem_isASafeName_data();
    void fileStem_isASafeName();
    void modulesOnShelf_byRootAttributeOrFileName();

    // The stores and their folders
    void rescan_keepsRegisteredAndLoadedEntries();
    void dataFolders_addTheUsersOwnFolder();

    void staleImportFiles_olderThanADayAreRemoved();

    // The real tool, when built
    void realTool_listsTsvAndReportsProgress();
    void realTool_takesNamesAfterDashesAsNames();

    // An import whose program is killed
    void killedProgram_importEndsWithIt_data();
    void killedProgram_importEndsWithIt();

    // The service alone
    void service_listsImportsAndReportsBySignals();
    void service_failureAndCancelLeaveNothing_data();
    void service_failureAndCancelLeaveNothing();

    // The window
    void list_showsModulesGroupedWithShelfState();
    void list_withoutBooksOrToolSaysWhatToInstall_data();
    void list_withoutBooksOrToolSaysWhatToInstall();
    void add_importsMarksAddedAndRegisters_data();
    void add_importsMarksAddedAndRegisters();
    void add_failureShowsErrorAndLeavesShelfUnchanged_data();
    void add_failureShowsErrorAndLeavesShelfUnchanged();
    void add_runsInChildProcessShowsProgressAndCancels();
    void add_moduleNameIsOneArgumentAndFileStaysOnShelf();
    void add_namesWithBlanksOrDashesAreListedAndAdded();
    void list_longNameIsCutShortAndAddStaysInView();

    // The pickers
    void sidebar_refreshKeepsTheChoiceAndAnnouncesOnlyAFirstName();
    void stores_newBooksReachOpenPickersWithoutTheMainWindow();
    void mainWindow_menuAndSidebarOpenOneWindowAndPickersGrow();

private:
    // Each call replaces and destroys the earlier window, so the log and the signals belong to
    // this test's window alone.
    AddBooksWindow *openWindow(const QString &tool = QString(VERANTIS_FAKE_IMPORT));
    // Each module's row widget carries the object name "book-" plus the module name; null when the
    // module is not listed.
    QWidget *rowCell(AddBooksWindow *window, const QString &module) const;
    QString statusOf(AddBooksWindow *window, const QString &module) const;
    QPushButton *addButtonOf(AddBooksWindow *window, const QString &module) const;
    // Scrolls the module's row into view and clicks its Add button, as the user would.
    bool clickAdd(AddBooksWindow *window, const QString &module) const;
    // The user's shelf root, under which the added books' folders lie.
    QString shelfRoot() const;

    QTemporaryDir m_dir;
    QString m_listPath;
    QString m_logPath;
    std::unique_ptr<AddBooksWindow> m_window;
};

void TestAddBooks::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Test mode moves the standard writable locations to a test area, so userDataFolder and the
    // shelf removed by init are not the real user's.
    QStandardPaths::setTestModeEnabled(true);
    // The bundled shelf is the one in the working directory; one book is on it already.
    QDir::setCurrent(m_dir.path());
    NotesFolder::use(m_dir.path());
    // The module attribute ties this bundled file to OnShelfBible in kModuleList, so the window
    // must show that module as already on the shelf.
    QVERIFY(writeFile(m_dir.filePath("bibles/EnglishKJBible.xml"),
                      "<bible module=\"OnShelfBible\" name=\"On Shelf\"><book number=\"1\">"
                      "<chapter number=\"1\"><verse number=\"1\">Text.</verse></chapter></book>"
                      "</bible>"));
    QVERIFY(
        writeFile(m_dir.filePath("dict/Words.xml"),
                  "<d><item><title>Grace</title><description>Favour.</description></item></d>"));
    // An empty commentaries folder, so the bundled shelf has all three kinds of folder.
    QVERIFY(QDir().mkpath(m_dir.filePath("commentaries")));
    // The program's stores as start-up leaves them.
    BibleManager::instance()->scanTranslations(m_dir.filePath("bibles"));
    DictionaryManager::instance()->scanDictionaries(m_dir.filePath("dict"));

    m_listPath = m_dir.filePath("modules.tsv");
    m_logPath = m_dir.filePath("calls.log");
    QVERIFY(writeFile(m_listPath, kModuleList));
    // Read by the test tool: where its module list lies and where it logs each call.
    qputenv("VERANTIS_FAKE_IMPORT_LIST", m_listPath.toLocal8Bit());
    qputenv("VERANTIS_FAKE_IMPORT_LOG", m_logPath.toLocal8Bit());
    Dialogs::setScripted(true);
}

void TestAddBooks::init()
{
    // Books added by an earlier test would change every shelf listing, so the user's shelf goes
    // first. The list is rewritten because several tests replace it.
    QDir(shelfRoot()).removeRecursively();
    QFile::remove(m_logPath);
    QVERIFY(writeFile(m_listPath, kModuleList));
}

void TestAddBooks::cleanup()
{
    // Destroys the window of the test that just ran; a test that opened none leaves an empty
    // pointer, and resetting it does nothing.
    m_window.reset();
}

void TestAddBooks::cleanupTestCase()
{
    // Leaves no user-added books behind after the run.
    QDir(shelfRoot()).removeRecursively();
}

QString TestAddBooks::shelfRoot() const
{
    // The parent of the user's Bible folder. The add tests expect the commentaries and dict
    // folders beside it, so one listing of this root covers all three kinds.
    return QFileInfo(userDataFolder("bibles")).absolutePath();
}

AddBooksWindow *TestAddBooks::openWindow(const QString &tool)
{
    m_window = std::make_unique<AddBooksWindow>(nullptr, tool);
    m_window->show();
    return m_window.get();
}

QWidget *TestAddBooks::rowCell(AddBooksWindow *window, const QString &module) const
{
    // Null when no row exists, which is how the list tests show that a kind such as genbook was
    // left out.
    return window->findChild<QWidget *>("book-" + module);
}

QString TestAddBooks::statusOf(AddBooksWindow *window, const QString &module) const
{
    QWidget *cell = rowCell(window, module);
    // Empty text both for a row without a status and for a module with no row.
    auto *status = cell ? cell->findChild<QLabel *>("bookStatus") : nullptr;
    return status ? status->text() : QString();
}

QPushButton *TestAddBooks::addButtonOf(AddBooksWindow *window, const QString &module) const
{
    QWidget *cell = rowCell(window, module);
    return cell ? cell->findChild<QPushButton *>("addButton") : nullptr;
}

bool TestAddBooks::clickAdd(AddBooksWindow *window, const QString &module) const
{
    auto *list = window->findChild<QTreeWidget *>("bookList");
    const QList<QTreeWidgetItem *> items =
        list->findItems(module, Qt::MatchExactly | Qt::MatchRecursive);
    QPushButton *add = addButtonOf(window, module);
    if (items.size() != 1 || !add)
        return false;
    // The Add button sits in the row's item widget. A row scrolled out of view may not be visible,
    // and a click on it would do nothing, so this waits up to qWaitFor's default time.
    list->scrollToItem(items.first());
    if (!QTest::qWaitFor([add] { return add->isVisible(); }))
        return false;
    QTest::mouseClick(add, Qt::LeftButton);
    return true;
}

// ---- the rules ----

void TestAddBooks::parseModuleList_keepsConvertibleModules_data()
{
    QTest::addColumn<QByteArray>("tsv");
    QTest::addColumn<QList<Module>>("expected");

    // Order is kept as listed, and "dict" maps to Dictionary.
    QTest::newRow("three kinds in listed order")
        << QByteArray("dict\tNave\tNave's Topical Bible\nbible\tKJV\tKing James Version\n"
                      "commentary\tMHCC\tMatthew Henry\n")
        << QList<Module> {{Kind::Dictionary, "Nave", "Nave's Topical Bible"},
                          {Kind::Bible, "KJV", "King James Version"},
                          {Kind::Commentary, "MHCC", "Matthew Henry"}};
    // Carriage returns are dropped, a missing description becomes empty, and a last line without a
    // newline is still read.
    QTest::newRow("carriage returns, missing description, no final newline")
        << QByteArray("bible\tKJV\tKing James\r\nbible\tWEB")
        << QList<Module> {{Kind::Bible, "KJV", "King James"}, {Kind::Bible, "WEB", ""}};
    // Kinds match case-sensitively, so "BIBLE" is dropped like the heading, and genbook is not a
    // kind that can be converted.
    QTest::newRow("other kinds, headings and blank lines are skipped")
        << QByteArray("Bibles:\n\ngenbook\tJosephus\tWorks\nBIBLE\tKJV\tx\nbible\tWEB\tWorld\n")
        << QList<Module> {{Kind::Bible, "WEB", "World"}};
    // Names are neither trimmed nor taken as options when parsed; the window later passes them
    // after "--".
    QTest::newRow("names with blanks or a leading '-' are kept as listed")
        << QByteArray("bible\t--help\tx\nbible\t-o\tx\nbible\tA B\tx\nbible\t Padded \tx\n")
        << QList<Module> {{Kind::Bible, "--help", "x"},
                          {Kind::Bible, "-o", "x"},
                          {Kind::Bible, "A B", "x"},
                          {Kind::Bible, " Padded ", "x"}};
    // The literal is split after \x01 so that the B after it is not read into the hex escape. The
    // name "A", \x01, "B" is dropped along with the empty name.
    QTest::newRow("empty names and control characters are skipped")
        << QByteArray("bible\t\tx\nbible\tA\x01"
                      "B\tx\nbible\tOK\ty\n")
        << QList<Module> {{Kind::Bible, "OK", "y"}};
    // Duplicates are counted per kind: the second Bible named KJV goes, but the commentary named
    // KJV stays.
    QTest::newRow("a second listing of a name is dropped, another kind is not")
        << QByteArray("bible\tKJV\tfirst\nbible\tKJV\tsecond\ncommentary\tKJV\tnotes\n")
        << QList<Module> {{Kind::Bible, "KJV", "first"}, {Kind::Commentary, "KJV", "notes"}};
    // Fields after the third join the description with blanks, and runs of blanks shrink to one:
    // "Greek  Words" ends as "Greek Words".
    QTest::newRow("tabs inside the description are kept as blanks")
        << QByteArray("dict\tStrongs\tStrong's\tGreek  Words\n")
        << QList<Module> {{Kind::Dictionary, "Strongs", "Strong's Greek Words"}};
    QTest::newRow("nothing installed") << QByteArray() << QList<Module> {};
}

void TestAddBooks::parseModuleList_keepsConvertibleModules()
{
    QFETCH(QByteArray, tsv);
    QFETCH(QList<Module>, expected);
    // Compared field by field, so a failure names the field that differs.
    const QList<Module> modules = BookShelf::parseModuleList(tsv);
    QCOMPARE(modules.size(), expected.size());
    for (qsizetype i = 0; i < modules.size(); ++i) {
        QCOMPARE(modules[i].kind, expected[i].kind);
        QCOMPARE(modules[i].name, expected[i].name);
        QCOMPARE(modules[i].description, expected[i].description);
    }
}

void TestAddBooks::progressOf_readsProgressLines_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("percent");
    QTest::newRow("start") << QByteArray("progress 0") << 0;
    // A trailing CRLF is allowed, so lines read from the tool's output need no trimming first.
    QTest::newRow("end with CRLF") << QByteArray("progress 100\r\n") << 100;
    QTest::newRow("middle") << QByteArray("progress 42") << 42;
    // Only 0 to 100 count as progress. Anything else, a capitalised word or the tool's summary
    // line gives -1, which callers take as "not a progress line".
    QTest::newRow("above 100") << QByteArray("progress 101") << -1;
    QTest::newRow("negative") << QByteArray("progress -1") << -1;
    QTest::newRow("not a number") << QByteArray("progress x") << -1;
    QTest::newRow("capital") << QByteArray("Progress 5") << -1;
    QTest::newRow("human line") << QByteArray("KJV: 66 books, 1189 chapters -> /x.xml") << -1;
    QTest::newRow("empty") << QByteArray() << -1;
}

void TestAddBooks::progressOf_readsProgressLines()
{
    QFETCH(QByteArray, line);
    QFETCH(int, percent);
    QCOMPARE(BookShelf::progressOf(line), percent);
}

void TestAddBooks::errorText_prefersTheToolsOwnLines_data()
{
    QTest::addColumn<QByteArray>("standardError");
    QTest::addColumn<QString>("expected");
    // A line with the tool's "verantis-import: " prefix is preferred, and the prefix is dropped.
    QTest::newRow("own line") << QByteArray(
        "verantis-import: no installed SWORD module named 'X' (see "
        "verantis-import --list)\n")
                              << "no installed SWORD module named 'X' (see verantis-import --list)";
    // Several prefixed lines are joined with one blank; lines without the prefix are ignored while
    // any prefixed line exists.
    QTest::newRow("own lines among others")
        << QByteArray("noise\nverantis-import: first\n\nverantis-import: second\n")
        << "first second";
    // With no prefixed line, the other lines are kept whole. Here the loader's
    // "./verantis-import:" does not match the prefix.
    QTest::newRow("the system's lines when the tool never spoke")
        << QByteArray("./verantis-import: error while loading shared libraries: libsword.so\n")
        << "./verantis-import: error while loading shared libraries: libsword.so";
    QTest::newRow("nothing") << QByteArray("\n\n") << QString();
    // A 2000-character message is cut to 497 characters plus "...", 500 in all.
    QTest::newRow("capped") << QByteArray("verantis-import: " + QByteArray(2000, 'x'))
                            << QString(497, 'x') + "...";
}

void TestAddBooks::errorText_prefersTheToolsOwnLines()
{
    QFETCH(QByteArray, standardError);
    QFETCH(QString, expected);
    QCOMPARE(BookShelf::errorText(standardError), expected);
}

void TestAddBooks::fileStem_isASafeName_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("stem");
    // The description is preferred over the module name as the file stem.
    QTest::newRow("description") << "World English Bible"
                                 << "engWEB2015eb"
                                 << "World English Bible";
    QTest::newRow("apostrophe, comma and brackets kept") << "Nave's Topical Bible, (1896) & more"
                                                         << "Nave"
                                                         << "Nave's Topical Bible, (1896) & more";
    QTest::newRow("letters of other languages kept")
        << QString::fromUtf8("Reina-Valera 1909 Español") << "spaRV1909eb"
        << QString::fromUtf8("Reina-Valera 1909 Español");
    // Slashes and dots become blanks, runs of blanks shrink, and the ends are trimmed:
    // "../../etc/passwd" gives "etc passwd".
    QTest::newRow("path parts become blanks") << "../../etc/passwd"
                                              << "X"
                                              << "etc passwd";
    // The characters Windows forbids in file names become blanks as well as the dot.
    QTest::newRow("dots and backslashes") << "v1.2\\b:c*d?e|f\"g<h>"
                                          << "X"
                                          << "v1 2 b c d e f g h";
    QTest::newRow("line breaks and tabs") << "Two\nLines\tHere"
                                          << "X"
                                          << "Two Lines Here";
    // A one-letter description is not enough, so the module name is used instead.
    QTest::newRow("too short a description gives the module") << "x"
                                                              << "engKJV2006eb"
                                                              << "engKJV2006eb";
    // The module name is cleaned the same way: "../KJV" gives "KJV".
    QTest::newRow("unsafe module name") << ""
                                        << "../KJV"
                                        << "KJV";
    // When neither text leaves anything after cleaning, the stem is "Book".
    QTest::newRow("nothing usable") << "..."
                                    << "/"
                                    << "Book";
    // Reserved device names get a "_" added, whatever their case.
    QTest::newRow("device names") << "CON"
                                  << "X"
                                  << "CON_";
    QTest::newRow("device name in lower case") << ""
                                               << "nul"
                                               << "nul_";
    // 100 characters are cut to 80.
    QTest::newRow("long") << QString(100, 'a') << "X" << QString(80, 'a');
}

void TestAddBooks::fileStem_isASafeName()
{
    QFETCH(QString, description);
    QFETCH(QString, module);
    QFETCH(QString, stem);
    const QString result = BookShelf::fileStem(description, module);
    QCOMPARE(result, stem);
    // Whatever the row, the stem has no separator and no dot, so it stays in its folder and the
    // caller's extension is the only one.
    QVERIFY(!result.contains('/') && !result.contains('\\') && !result.contains('.'));
}

void TestAddBooks::modulesOnShelf_byRootAttributeOrFileName()
{
    QTemporaryDir a;
    QTemporaryDir b;
    QVERIFY(writeFile(a.filePath("EnglishKJBible.xml"),
                      "<?xml version=\"1.0\"?><!-- made --><bible module=\"engKJV2006eb\">"
                      "</bible>"));
    QVERIFY(writeFile(a.filePath("MyModule.xml"), "<bible><book number=\"1\"/></bible>"));
    QVERIFY(writeFile(a.filePath("broken.xml"), "<<<"));
    QVERIFY(writeFile(a.filePath("notes.txt"), "<bible module=\"Ignored\"/>"));
    QVERIFY(writeFile(b.filePath("Nave.xml"), "<dictionary module=\"Nave\"/>"));

    // The module attribute of the root element is found past the XML declaration and a comment; a
    // missing file gives an empty string.
    QCOMPARE(BookShelf::moduleOfFile(a.filePath("EnglishKJBible.xml")), QString("engKJV2006eb"));
    QCOMPARE(BookShelf::moduleOfFile(a.filePath("missing.xml")), QString());
    // Each .xml file gives its lower-cased stem, plus its lower-cased module attribute when it has
    // one. EnglishKJBible.xml gives both names. An unreadable file gives its stem, notes.txt is
    // ignored, and a missing folder is skipped.
    const QSet<QString> modules = BookShelf::modulesOnShelf({a.path(), b.path(), "/no/such"});
    QCOMPARE(modules,
             (QSet<QString> {"engkjv2006eb", "englishkjbible", "mymodule", "broken", "nave"}));
}

// ---- the stores ----

void TestAddBooks::rescan_keepsRegisteredAndLoadedEntries()
{
    QTemporaryDir first;
    QTemporaryDir later;
    QVERIFY(writeFile(first.filePath("EnglishKJBible.xml"),
                      "<bible><book number=\"1\"><chapter number=\"1\"><verse number=\"1\">old"
                      "</verse></chapter></book></bible>"));
    QVERIFY(writeFile(first.filePath("dict/Words.xml"),
                      "<d><item><title>Grace</title><description>old</description></item></d>"));
    // The later folder holds a new book of each kind and one under a name taken already.
    QVERIFY(writeFile(later.filePath("EnglishKJBible.xml"), "<bible></bible>"));
    QVERIFY(writeFile(later.filePath("EnglishESVBible.xml"), "<bible></bible>"));
    QVERIFY(writeFile(later.filePath("dict/Words.xml"), "<d></d>"));
    QVERIFY(writeFile(later.filePath("dict/Nave.xml"), "<d></d>"));

    // A store of its own, so the program's store set up in initTestCase is left as it is.
    BibleManager bibles;
    bibles.scanTranslations(first.path());
    BibleTranslation *kjv = bibles.getTranslation("King James Version");
    QVERIFY(kjv && kjv->isLoaded);
    // The second folder adds the ESV file, but the KJV loaded from the first folder stays the same
    // object, with its first path and its old text.
    bibles.scanTranslations(later.path());
    QCOMPARE(bibles.getTranslationNames(),
             (QStringList {"English Standard Version", "King James Version"}));
    QCOMPARE(bibles.getTranslation("King James Version"), kjv);
    QVERIFY(kjv->isLoaded);
    QCOMPARE(kjv->filePath, first.filePath("EnglishKJBible.xml"));
    QCOMPARE(kjv->books.value(0).chapters.value(0).verses.value(0).text, QString("old"));

    DictionaryManager dictionaries;
    dictionaries.scanDictionaries(first.filePath("dict"));
    // Loaded from the first folder, so "grace" looks up "old" and not the empty later file.
    Dictionary *words = dictionaries.getDictionary("Words");
    QVERIFY(words && words->loaded);
    dictionaries.scanDictionaries(later.filePath("dict"));
    QCOMPARE(dictionaries.getDictionaryNames(), (QList<QString> {"Nave", "Words"}));
    QCOMPARE(dictionaries.getDictionary("Words"), words);
    QCOMPARE(words->filePath, first.filePath("dict/Words.xml"));
    QCOMPARE(dictionaries.lookup("grace"), QString("old"));

    // A commentary file scanned again is not registered a second time under another name.
    QVERIFY(writeFile(first.filePath("c/Notes.xml"), "<commentary name=\"Notes\"></commentary>"));
    CommentaryManager commentaries;
    commentaries.scanCommentaries(first.filePath("c"));
    QVERIFY(writeFile(first.filePath("c/More.xml"), "<commentary name=\"More\"></commentary>"));
    // The second scan of the same folder adds only More; Notes keeps its one entry.
    commentaries.scanCommentaries(first.filePath("c"));
    QCOMPARE(commentaries.getCommentaryNames(), (QStringList {"More", "Notes"}));
}

void TestAddBooks::dataFolders_addTheUsersOwnFolder()
{
    // The working directory holds the bundled bibles/ (initTestCase); the user's own folder
    // joins once it exists, and a fixture path given whole is scanned alone.
    const QString own = userDataFolder("bibles");
    // The user's own folder lies under the app's writable data location, which test mode moved.
    QVERIFY(own.startsWith(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)));
    // Before it holds a file, only the bundled folder from the working directory is listed.
    QCOMPARE(dataFolders("bibles"), QStringList {m_dir.filePath("bibles")});
    QVERIFY(writeFile(own + "/Added.xml",
                      "<bible module=\"Added\"><book number=\"1\"></book></bible>"));
    QCOMPARE(dataFolders("bibles"), (QStringList {m_dir.filePath("bibles"), own}));
    // An absolute folder given whole is scanned alone, without the user's folder.
    QCOMPARE(dataFolders(m_dir.filePath("bibles")), QStringList {m_dir.filePath("bibles")});

    // So a book added in an earlier run is found at start-up.
    BibleManager store;
    // The relative "bibles" resolves against the working directory set in initTestCase, and then
    // the user's folder joins it. Both books are found, sorted by name.
    store.scanTranslations("bibles");
    QCOMPARE(store.getTranslationNames(), (QStringList {"Added", "King James Version"}));
}

void TestAddBooks::staleImportFiles_olderThanADayAreRemoved()
{
    QTemporaryDir dir;
    const QDateTime now = QDateTime::currentDateTime();
    struct File
    {
        const char *name;
        qint64 ageSeconds;
        bool removed;
    };
    // Only hidden files with the import prefix are the import's, and text after ".part" is
    // allowed. The ages fall on both sides of a day: 48 h and 25 h go, 23 h and 0 h stay.
    const File files[] = {
        {".verantis-import-00000000000000aa.part", 2 * 24 * 3600, true},
        {".verantis-import-00000000000000bb.part.Xy12Ab", 25 * 3600, true}, // the tool's own
        {".verantis-import-00000000000000cc.part", 23 * 3600, false}, // may be running now
        {".verantis-import-00000000000000dd.part", 0, false},
        {"Old Book.xml", 30 * 24 * 3600, false}, // not ours
        {"verantis-import-00000000000000ee.part", 30 * 24 * 3600, false}, // not hidden: not ours
    };
    QStringList kept;
    for (const File &file : files) {
        const QString path = dir.filePath(file.name);
        QVERIFY(writeFile(path, "half a book"));
        // The file must be open to set its modification time.
        QFile stamp(path);
        QVERIFY(stamp.open(QIODevice::ReadWrite));
        QVERIFY(
            stamp.setFileTime(now.addSecs(-file.ageSeconds), QFileDevice::FileModificationTime));
        if (!file.removed)
            kept << path;
    }
    kept.sort();
    // The empty folder entry is skipped. The count is of removed files, two here.
    QCOMPARE(BookShelf::removeStaleImportFiles({dir.path(), QString()}, now), 2);
    QCOMPARE(filesBelow(dir.path()), kept);
}

// ---- the real tool ----

void TestAddBooks::realTool_listsTsvAndReportsProgress()
{
#ifndef VERANTIS_IMPORT_TOOL
    QSKIP("verantis-import is not built");
#else
    QProcess list;
    // The listing may need SWORD to start, hence the long timeout.
    list.start(VERANTIS_IMPORT_TOOL, {"--list", "--tsv"});
    QVERIFY(list.waitForFinished(120000));
    QCOMPARE(list.exitCode(), 0);
    const QByteArray out = list.readAllStandardOutput();
    // mid(0, count of '\n') drops the piece after the final newline, so only complete lines are
    // checked. Each of them must also have been kept by parseModuleList.
    const QList<QByteArray> lines = out.split('\n').mid(0, out.count('\n'));
    QCOMPARE(BookShelf::parseModuleList(out).size(), lines.size());
    for (const QByteArray &line : lines) {
        QCOMPARE(line.count('\t'), 2);
        QVERIFY2(QList<QByteArray>({"bible", "dict", "commentary"}).contains(line.split('\t')[0]),
                 line.constData());
    }
    const QList<Module> modules = BookShelf::parseModuleList(out);
    const auto nave = std::find_if(modules.cbegin(), modules.cend(),
                                   [](const Module &m) { return m.name == "Nave"; });
    // Progress needs an installed module to convert, so without Nave the rest is skipped.
    if (nave == modules.cend())
        QSKIP("Nave's Topical Bible (sword-dict-naves) is not installed");

    QTemporaryDir dir;
    // The same conversion with and without --progress: the summary line must look the same either
    // way.
    for (const bool withProgress : {true, false}) {
        QProcess run;
        QStringList args {"dict", "Nave", dir.filePath("Nave.xml")};
        if (withProgress)
            args.prepend("--progress");
        run.start(VERANTIS_IMPORT_TOOL, args);
        QVERIFY(run.waitForFinished(300000));
        QCOMPARE(run.exitCode(), 0);
        QList<int> percents;
        QStringList others;
        for (const QByteArray &line : run.readAllStandardOutput().split('\n')) {
            if (BookShelf::progressOf(line) >= 0)
                percents << BookShelf::progressOf(line);
            else if (!line.isEmpty())
                others << QString::fromUtf8(line);
        }
        // The human line stays as it was; progress counts up once through to 100.
        QCOMPARE(others.size(), 1);
        QVERIFY2(others[0].startsWith("Nave: ") && others[0].contains(" entries -> "),
                 qPrintable(others[0]));
        if (!withProgress) {
            QVERIFY(percents.isEmpty());
            continue;
        }
        // More than ten reports, starting at 0, ending at 100, sorted and without repeats, so the
        // percentage only ever rises.
        QVERIFY(percents.size() > 10);
        QCOMPARE(percents.first(), 0);
        QCOMPARE(percents.last(), 100);
        QVERIFY(std::is_sorted(percents.cbegin(), percents.cend()));
        QCOMPARE(QSet<int>(percents.cbegin(), percents.cend()).size(), percents.size());
        // The written book carries its module name as the root attribute, which is how the shelf
        // recognises it later.
        QCOMPARE(BookShelf::moduleOfFile(dir.filePath("Nave.xml")), QString("Nave"));
    }
#endif
}

void TestAddBooks::realTool_takesNamesAfterDashesAsNames()
{
#ifndef VERANTIS_IMPORT_TOOL
    QSKIP("verantis-import is not built");
#else
    // Each name is looked up as a module, never read as an option.
    QTemporaryDir dir;
    for (const QString &name : {QString("--help"), QString("--list"), QString("-x y")}) {
        QProcess run;
        // "--" ends the options, so each name, even "--help", is the module argument.
        run.start(VERANTIS_IMPORT_TOOL, {"--progress", "--", "bible", name, dir.filePath("out")});
        QVERIFY(run.waitForFinished(120000));
        // Exit code 1 and the not-installed message show that the name was looked up; no usage
        // text shows it was not taken for an option.
        QCOMPARE(run.exitCode(), 1);
        QCOMPARE(
            BookShelf::errorText(run.readAllStandardError()),
            QString("no installed SWORD module named '%1' (see verantis-import --list)").arg(name));
        QVERIFY(!run.readAllStandardOutput().contains("Usage"));
    }
    // A failed lookup writes nothing into the output folder.
    QCOMPARE(filesBelow(dir.path()), QStringList());
#endif
}

// ---- an import whose program is killed ----

void TestAddBooks::killedProgram_importEndsWithIt_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("module");
    // The real tool writes its book only at the end: a killed import leaves none.
    QTest::addColumn<bool>("writesAtTheEnd");
    QTest::newRow("stand-in tool that never ends")
        << QString(VERANTIS_FAKE_IMPORT) << "HangBible" << false;
#ifdef VERANTIS_IMPORT_TOOL
    QProcess list;
    // The real row uses the first Bible the installed tool lists; with none, only the test tool's
    // row runs.
    list.start(VERANTIS_IMPORT_TOOL, BookShelf::listArguments());
    list.waitForFinished(120000);
    for (const Module &module : BookShelf::parseModuleList(list.readAllStandardOutput())) {
        if (module.kind == Kind::Bible) {
            QTest::newRow("real tool converting a Bible")
                << QString(VERANTIS_IMPORT_TOOL) << module.name << true;
            break;
        }
    }
#endif
}

void TestAddBooks::killedProgram_importEndsWithIt()
{
    QFETCH(QString, tool);
    QFETCH(QString, module);
    QFETCH(bool, writesAtTheEnd);
    QTemporaryDir dir;
    QTemporaryDir outputDir;
    // The hidden part name an import in dir would write to.
    const QString part = BookShelf::importPartPath(dir.path());
    const QString toolOutput = outputDir.filePath("tool.log");

    // The program's side of the import, started alone so that it can be killed.
    QProcess program;
    // VERANTIS_IMPORT_PARENT plays the program's side. It runs the tool with these arguments,
    // prints "child " and the tool's process id, and the tool's progress lines are read back from
    // toolOutput.
    program.start(VERANTIS_IMPORT_PARENT, {tool, "bible", module, part, toolOutput});
    qint64 child = 0;
    const auto working = [&] {
        const QByteArray said = program.readAllStandardOutput();
        // mid(6) skips "child " to reach the id.
        if (said.startsWith("child "))
            child = said.mid(6).trimmed().toLongLong();
        // Into its work: past the start, not yet done.
        const QList<QByteArray> lines = TestUtil::readFile(toolOutput).split('\n');
        return child > 0 && std::any_of(lines.cbegin(), lines.cend(), [](const QByteArray &l) {
                   const int percent = BookShelf::progressOf(l);
                   // Progress above 0 and below 90 means the tool is converting and not yet
                   // writing its end, so the kill lands mid-work.
                   return percent > 0 && percent < 90;
               });
    };
    QVERIFY2(QTest::qWaitFor(working, 60000), TestUtil::readFile(toolOutput).constData());
    // The start time in the identity tells the tool apart from a later process that gets the same
    // id.
    const std::optional<Platform::ProcessIdentity> identity = Platform::processIdentity(child);
    QVERIFY2(identity, "the import ended before the program was killed");

    program.kill(); // SIGKILL: no chance to clean up
    QVERIFY(program.waitForFinished(10000));
    const auto childGone = [&] {
        const std::optional<Platform::ProcessIdentity> now = Platform::processIdentity(child);
        // The tool counts as gone when no process has its id, or when the one that has it started
        // at another time.
        return !now || now->startTime != identity->startTime;
    };
    QVERIFY2(QTest::qWaitFor(childGone, 10000), "the import tool outlived its program");
    // The real tool writes its book only at the end, so a killed import must leave no book at the
    // part path.
    if (writesAtTheEnd)
        QVERIFY2(!QFileInfo::exists(part), "the killed program's import finished its book");

    // What it left is taken away at a start a day later, not sooner.
    const QDateTime now = QDateTime::currentDateTime();
    // What is left is fresh now, so nothing is stale. Two days on, all of it is stale, and
    // removing it empties the folder.
    QCOMPARE(BookShelf::staleImportFiles({dir.path()}, now), QStringList());
    const QStringList left = filesBelow(dir.path());
    QCOMPARE(BookShelf::staleImportFiles({dir.path()}, now.addDays(2)), left);
    BookShelf::removeStaleImportFiles({dir.path()}, now.addDays(2));
    QCOMPARE(filesBelow(dir.path()), QStringList());
}

// ---- the service ----

void TestAddBooks::service_listsImportsAndReportsBySignals()
{
    // Only one module can be converted, so modulesListed carries a list of one.
    QVERIFY(writeFile(m_listPath,
                      "bible\tServiceBible\tService Bible\n"
                      "genbook\tJosephus\tNot convertible\n"));
    BookImport import(VERANTIS_FAKE_IMPORT);
    QSignalSpy listed(&import, &BookImport::modulesListed);
    QSignalSpy progress(&import, &BookImport::progress);
    QSignalSpy imported(&import, &BookImport::imported);
    QSignalSpy failed(&import, &BookImport::failed);
    QSignalSpy translations(BibleManager::instance(), &BibleManager::translationsChanged);

    // listModules returns at once and runs in the background. While it runs, neither an import nor
    // a second listing is accepted.
    QVERIFY(import.listModules());
    QVERIFY(import.isListing());
    // One thing at a time: nothing starts while the list runs.
    QVERIFY(!import.start({Kind::Bible, "ServiceBible", "Service Bible"}));
    QVERIFY(!import.listModules());
    QTRY_COMPARE(listed.size(), 1);
    // The first argument of modulesListed is the list of Modules.
    const auto modules = listed.at(0).at(0).value<QList<Module>>();
    QCOMPARE(modules.size(), 1);
    QCOMPARE(modules.at(0).name, QString("ServiceBible"));

    QVERIFY(import.start(modules.at(0)));
    QVERIFY(import.isImporting());
    QCOMPARE(import.currentModule().name, QString("ServiceBible"));
    QTRY_COMPARE(imported.size(), 1);
    QVERIFY(!import.isImporting());
    QCOMPARE(failed.size(), 0);
    QList<int> percents;
    for (const QList<QVariant> &report : std::as_const(progress))
        percents << report.at(0).toInt();
    // The test tool reports 0, 50 and 100.
    QCOMPARE(percents, (QList<int> {0, 50, 100}));

    // On the shelf and in its store (which told its listeners) before imported is heard.
    const QString path = imported.at(0).at(1).toString();
    // The second argument of imported is the final path: the description as file stem, in the
    // user's Bible folder.
    QCOMPARE(path, userDataFolder("bibles") + "/Service Bible.xml");
    QCOMPARE(filesBelow(shelfRoot()), QStringList {path});
    // The store announced the new book exactly once.
    QCOMPARE(translations.size(), 1);
    QVERIFY(BibleManager::instance()->getTranslationNames().contains("Service Bible"));

    // A tool that is not there is a message for the user, not a silent empty list.
    BookImport missing(m_dir.filePath("no-such-tool"));
    QSignalSpy listFailed(&missing, &BookImport::listFailed);
    // listModules returns true, yet listFailed has been emitted by the time it returns, since it
    // is checked without waiting.
    QVERIFY(missing.listModules());
    QCOMPARE(listFailed.size(), 1);
    QVERIFY(listFailed.at(0).at(0).toString().contains("was not found next to Verantis"));
}

void TestAddBooks::service_failureAndCancelLeaveNothing_data()
{
    QTest::addColumn<QString>("module");
    // "destroyed" is not an error text: it marks the row that deletes the service mid-import.
    QTest::addColumn<QString>("error"); // empty: cancelled while it hangs
    QTest::newRow("the tool fails") << "FailService"
                                    << "module 'FailService' yields no verses of the 66 books";
    QTest::newRow("the tool crashes") << "CrashService"
                                      << "The import tool stopped unexpectedly.";
    QTest::newRow("the tool writes nothing") << "EmptyService"
                                             << "The import tool wrote no book.";
    QTest::newRow("cancelled") << "HangService" << QString();
    QTest::newRow("the service goes away in the middle") << "HangService"
                                                         << "destroyed";
}

void TestAddBooks::service_failureAndCancelLeaveNothing()
{
    QFETCH(QString, module);
    QFETCH(QString, error);
    const QStringList names = BibleManager::instance()->getTranslationNames();

    auto import = std::make_unique<BookImport>(VERANTIS_FAKE_IMPORT);
    QSignalSpy progress(import.get(), &BookImport::progress);
    QSignalSpy imported(import.get(), &BookImport::imported);
    QSignalSpy failed(import.get(), &BookImport::failed);
    QSignalSpy cancelled(import.get(), &BookImport::cancelled);
    // A module need not come from a listing: the start takes the Module as given.
    QVERIFY(import->start({Kind::Bible, module, module}));

    if (module.startsWith("Hang")) {
        // It hangs at 10 percent, half a file written, while this thread goes on.
        QTRY_VERIFY(!progress.isEmpty() && progress.constLast().at(0).toInt() == 10);
        // The half-written file already lies on the shelf, so the checks below show that something
        // removed it.
        QVERIFY(!filesBelow(shelfRoot()).isEmpty());
        // Busy importing, the service refuses a second start.
        QVERIFY(!import->start({Kind::Bible, "ServiceBible", "x"}));
        if (error == "destroyed") {
            import.reset();
            QCOMPARE(filesBelow(shelfRoot()), QStringList());
            return;
        }
        import->cancel();
        // cancelled carries the Module that was being imported.
        QTRY_COMPARE(cancelled.size(), 1);
        QCOMPARE(cancelled.at(0).at(0).value<Module>().name, module);
        QCOMPARE(failed.size(), 0);
    } else {
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(failed.at(0).at(1).toString(), error);
        QCOMPARE(cancelled.size(), 0);
    }
    QVERIFY(!import->isImporting());
    QCOMPARE(imported.size(), 0);
    QCOMPARE(filesBelow(shelfRoot()), QStringList());
    // Neither a failure nor a cancel adds a name to the program's store.
    QCOMPARE(BibleManager::instance()->getTranslationNames(), names);
}

// ---- the window ----

void TestAddBooks::list_showsModulesGroupedWithShelfState()
{
    AddBooksWindow *window = openWindow();
    auto *list = window->findChild<QTreeWidget *>("bookList");
    // Three groups in a fixed order. Bibles holds all eight "bible" rows of kModuleList, and
    // Josephus, a genbook, appears in none.
    QTRY_COMPARE(list->topLevelItemCount(), 3);
    QCOMPARE(list->topLevelItem(0)->text(0), QString("Bibles"));
    QCOMPARE(list->topLevelItem(1)->text(0), QString("Commentaries"));
    QCOMPARE(list->topLevelItem(2)->text(0), QString("Dictionaries and lexicons"));
    QCOMPARE(list->topLevelItem(0)->childCount(), 8);
    QCOMPARE(list->topLevelItem(1)->child(0)->text(0), QString("StudyNotes"));
    QCOMPARE(list->topLevelItem(1)->child(0)->text(1), QString("Standin Notes"));
    QCOMPARE(list->topLevelItem(2)->childCount(), 2);
    QVERIFY(!window->findChild<QLabel *>("addBooksMessage")->isVisible());

    // The book made from OnShelfBible lies in the working directory's bibles/.
    QCOMPARE(statusOf(window, "OnShelfBible"), QString("On the shelf"));
    QVERIFY(addButtonOf(window, "OnShelfBible")->isHidden());
    for (const char *module : {"StudyBible", "StudyNotes", "StudyWords"}) {
        QCOMPARE(statusOf(window, module), QString());
        QPushButton *add = addButtonOf(window, module);
        QVERIFY(add && !add->isHidden() && add->isEnabled());
        QCOMPARE(add->text(), QString("Add"));
    }
    QVERIFY(!rowCell(window, "Josephus"));
    // Opening the window made exactly one call to the tool, the TSV listing.
    QCOMPARE(loggedCalls(m_logPath), (QList<QStringList> {{"--list", "--tsv"}}));
}

void TestAddBooks::list_withoutBooksOrToolSaysWhatToInstall_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<bool>("toolThere");
    QTest::addColumn<QStringList>("said");
    QTest::newRow("no modules installed")
        << QByteArray() << true
        << QStringList {"No SWORD books are installed", "sword-text-*", "sword-comm-*",
                        "sword-dict-*"};
    QTest::newRow("only modules that cannot be converted")
        << QByteArray("genbook\tJosephus\tWorks\n") << true
        << QStringList {"sword-text-*", "sword-comm-*", "sword-dict-*"};
    // The list file here is full, so the message can only come from the missing program.
    QTest::newRow("no import tool")
        << kModuleList << false << QStringList {"verantis-import-missing", "was not found"};
}

void TestAddBooks::list_withoutBooksOrToolSaysWhatToInstall()
{
    QFETCH(QByteArray, list);
    QFETCH(bool, toolThere);
    QFETCH(QStringList, said);
    QVERIFY(writeFile(m_listPath, list));
    AddBooksWindow *window = openWindow(toolThere ? QString(VERANTIS_FAKE_IMPORT)
                                                  : m_dir.filePath("verantis-import-missing"));
    auto *message = window->findChild<QLabel *>("addBooksMessage");
    // The refresh button is enabled again once the listing has ended, however it ended.
    QTRY_VERIFY(window->findChild<QPushButton *>("refreshButton")->isEnabled());
    QVERIFY(message->isVisible());
    for (const QString &text : said)
        QVERIFY2(message->text().contains(text), qPrintable(message->text()));
    // Plain text, so names and patterns in the message are never read as markup.
    QCOMPARE(message->textFormat(), Qt::PlainText);
    QCOMPARE(window->findChild<QTreeWidget *>("bookList")->topLevelItemCount(), 0);
}

void TestAddBooks::add_importsMarksAddedAndRegisters_data()
{
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("registeredAs");
    QTest::newRow("Bible") << "StudyBible"
                           << "bibles"
                           << "Standin Study Bible.xml"
                           << "Standin Study Bible";
    QTest::newRow("commentary") << "StudyNotes"
                                << "commentaries"
                                << "Standin Notes.xml"
                                << "StudyNotes Notes";
    QTest::newRow("dictionary") << "StudyWords"
                                << "dict"
                                << "Standin Words.xml"
                                << "Standin Words";
}

void TestAddBooks::add_importsMarksAddedAndRegisters()
{
    QFETCH(QString, module);
    QFETCH(QString, folder);
    QFETCH(QString, fileName);
    QFETCH(QString, registeredAs);

    AddBooksWindow *window = openWindow();
    // The window's own BookImport, so the imported signal is counted directly.
    QSignalSpy added(window->bookImport(), &BookImport::imported);
    // Rows appear only once the listing has come back.
    QTRY_VERIFY(addButtonOf(window, module));
    QVERIFY(clickAdd(window, module));
    QTRY_COMPARE(statusOf(window, module), QString("Added"));
    QCOMPARE(added.size(), 1);
    QVERIFY(!window->isImporting());
    QVERIFY(addButtonOf(window, module)->isHidden());
    // Other Add buttons are enabled again afterwards. The StudyBible row is excused when it is the
    // one added, because its button is now hidden.
    QVERIFY(addButtonOf(window, "StudyBible")->isEnabled() || module == "StudyBible");

    // The book lies in the user's own folder under its description, and nothing else does.
    const QString shelf = userDataFolder(folder);
    QCOMPARE(filesBelow(shelfRoot()), QStringList {shelf + "/" + fileName});
    QCOMPARE(BookShelf::moduleOfFile(shelf + "/" + fileName), module);

    // The tool wrote to a hidden name beside it, with progress asked for.
    const QList<QStringList> calls = loggedCalls(m_logPath);
    // Two calls: the listing when the window opened, then the import.
    QCOMPARE(calls.size(), 2);
    const QStringList import = calls.at(1);
    // Five arguments: --progress, "--", the kind's command word, the module name and the output
    // path.
    QCOMPARE(import.size(), 5);
    QCOMPARE(import.mid(0, 4),
             (QStringList {"--progress", "--",
                           BookShelf::command(folder == "bibles"     ? Kind::Bible
                                                  : folder == "dict" ? Kind::Dictionary
                                                                     : Kind::Commentary),
                           module}));
    // The output goes beside the final book, in the same shelf folder, under a hidden name without
    // the .xml ending.
    QCOMPARE(QFileInfo(import.at(4)).absolutePath(), shelf);
    QVERIFY(QFileInfo(import.at(4)).fileName().startsWith('.'));
    QVERIFY(!import.at(4).endsWith(".xml"));

    // The store knows it without a restart.
    if (folder == "bibles") {
        QVERIFY(BibleManager::instance()->getTranslationNames().contains(registeredAs));
        const BibleTranslation *bible = BibleManager::instance()->getTranslation(registeredAs);
        // The book was read, so a lookup of book 43, chapter 1 finds a chapter.
        QVERIFY(bible && bible->findChapter(43, 1));
    } else if (folder == "dict") {
        QVERIFY(DictionaryManager::instance()->getDictionaryNames().contains(registeredAs));
        QCOMPARE(DictionaryManager::instance()->lookup("standin"), QString("A stand-in entry."));
    } else {
        QVERIFY(CommentaryManager::instance()->getCommentaryNames().contains(registeredAs));
        QVERIFY(CommentaryManager::instance()->entryFor(registeredAs, 43, 1, 1));
    }

    // Opened again, the list shows it on the shelf.
    window->hide();
    window->show();
    QTRY_COMPARE(statusOf(window, module), QString("On the shelf"));
}

void TestAddBooks::add_failureShowsErrorAndLeavesShelfUnchanged_data()
{
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("error");
    QTest::newRow("the tool reports an error")
        << "FailBible"
        << "module 'FailBible' yields no verses of the 66 books";
    QTest::newRow("the tool crashes") << "CrashBible"
                                      << "The import tool stopped unexpectedly.";
    QTest::newRow("the tool writes nothing") << "EmptyBible"
                                             << "The import tool wrote no book.";
}

void TestAddBooks::add_failureShowsErrorAndLeavesShelfUnchanged()
{
    QFETCH(QString, module);
    QFETCH(QString, error);

    // A book added before stays as it is.
    QVERIFY(writeFile(userDataFolder("bibles") + "/Earlier.xml", "<bible module=\"Earlier\"/>"));
    const QStringList before = filesBelow(shelfRoot());

    AddBooksWindow *window = openWindow();
    QSignalSpy added(window->bookImport(), &BookImport::imported);
    QTRY_VERIFY(addButtonOf(window, module));
    const QStringList names = BibleManager::instance()->getTranslationNames();
    QVERIFY(clickAdd(window, module));
    // Waiting on the window and not on a signal, because a failure emits no imported signal to
    // wait for.
    QTRY_VERIFY(!window->isImporting());

    QCOMPARE(statusOf(window, module), error);
    auto *status = rowCell(window, module)->findChild<QLabel *>("bookStatus");
    // The tool's words are shown as text and never read as markup.
    QCOMPARE(status->textFormat(), Qt::PlainText);
    // The tool tip is rich text, so the error appears in it HTML-escaped.
    QVERIFY(status->toolTip().contains(error.toHtmlEscaped()));
    // It may be tried again; the half-written files are gone.
    QVERIFY(!addButtonOf(window, module)->isHidden() && addButtonOf(window, module)->isEnabled());
    // Only the earlier book remains; the failed import left no part file.
    QCOMPARE(filesBelow(shelfRoot()), before);
    QCOMPARE(added.size(), 0);
    QCOMPARE(BibleManager::instance()->getTranslationNames(), names);
}

void TestAddBooks::add_runsInChildProcessShowsProgressAndCancels()
{
    AddBooksWindow *window = openWindow();
    QSignalSpy added(window->bookImport(), &BookImport::imported);
    QTRY_VERIFY(addButtonOf(window, "HangBible"));
    QVERIFY(clickAdd(window, "HangBible"));

    // The tool hangs at 10 percent while the window goes on: the bar follows it, the other
    // books wait, and a click on Cancel is taken.
    QWidget *cell = rowCell(window, "HangBible");
    auto *progress = cell->findChild<QProgressBar *>("importProgress");
    // The test tool stops at 10 percent, which the bar must show.
    QTRY_COMPARE(progress->value(), 10);
    QVERIFY(progress->isVisible());
    QVERIFY(window->isImporting());
    QVERIFY(!addButtonOf(window, "StudyBible")->isEnabled());
    QVERIFY(!window->findChild<QPushButton *>("refreshButton")->isEnabled());
    // A zero-delay timer firing shows that the event loop keeps running during the import, so the
    // tool runs apart and does not block the window.
    bool timerRan = false;
    QTimer::singleShot(0, window, [&timerRan] { timerRan = true; });
    QTRY_VERIFY(timerRan);

    auto *cancel = cell->findChild<QPushButton *>("cancelButton");
    QVERIFY(cancel->isVisible());
    QTest::mouseClick(cancel, Qt::LeftButton);
    QTRY_VERIFY(!window->isImporting());
    QCOMPARE(statusOf(window, "HangBible"), QString("Cancelled"));
    // The bar hides again once the import is cancelled.
    QVERIFY(!progress->isVisible());
    QVERIFY(addButtonOf(window, "StudyBible")->isEnabled());
    QCOMPARE(added.size(), 0);
    // The cancelled import's part file is gone too.
    QCOMPARE(filesBelow(shelfRoot()), QStringList());
}

void TestAddBooks::add_moduleNameIsOneArgumentAndFileStaysOnShelf()
{
    // The name carries shell punctuation. The checks below show that it reaches the tool as one
    // argument and that no file named touch_x appears in the working directory.
    const QString module = "Odd;$(touch_x)";
    AddBooksWindow *window = openWindow();
    QTRY_VERIFY(addButtonOf(window, module));
    QVERIFY(clickAdd(window, module));
    QTRY_COMPARE(statusOf(window, module), QString("Added"));

    // The fourth argument of the second call, the import, is the whole name unchanged.
    QCOMPARE(loggedCalls(m_logPath).value(1).value(3), module);
    QVERIFY(!QFile::exists(m_dir.filePath("touch_x")));
    // The description "../../Outside/Escape" names a file inside the shelf folder.
    const QString shelf = userDataFolder("bibles");
    QCOMPARE(filesBelow(shelfRoot()), QStringList {shelf + "/Outside Escape.xml"});
    // Nothing was made beside the shelf root, where the description's "../.." would lead.
    QVERIFY(!QFileInfo::exists(QFileInfo(shelfRoot()).absolutePath() + "/Outside"));
    QVERIFY(BibleManager::instance()->getTranslationNames().contains("Outside Escape"));
}

void TestAddBooks::add_namesWithBlanksOrDashesAreListedAndAdded()
{
    const QStringList names = {"--help", "-x", "Two Words"};
    QVERIFY(writeFile(m_listPath,
                      "bible\t--help\tDash Help Bible\nbible\t-x\tDash X Bible\n"
                      "bible\tTwo Words\tTwo Words Bible\n"));
    AddBooksWindow *window = openWindow();
    auto *list = window->findChild<QTreeWidget *>("bookList");
    // Only Bibles are listed, so there is one group.
    QTRY_COMPARE(list->topLevelItemCount(), 1);
    QCOMPARE(list->topLevelItem(0)->childCount(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        // Rows keep the listed order, dashes and blanks included.
        QCOMPARE(list->topLevelItem(0)->child(i)->text(0), names[i]);
        QVERIFY(clickAdd(window, names[i]));
        QTRY_COMPARE(statusOf(window, names[i]), QString("Added"));
        // The stand-in takes the same arguments as the real tool: the name after "--".
        const QStringList call = loggedCalls(m_logPath).constLast();
        QCOMPARE(call.mid(0, 4), (QStringList {"--progress", "--", "bible", names[i]}));
    }
    // One book per name; none overwrote another.
    QCOMPARE(filesBelow(shelfRoot()).size(), names.size());
}

void TestAddBooks::list_longNameIsCutShortAndAddStaysInView()
{
    // 18 letters repeated 20 times, 360 characters, followed by markup that must show as text.
    const QString longName = QString("VeryLongModuleName").repeated(20) + "<b>End</b>";
    QVERIFY(writeFile(m_listPath,
                      "bible\t" + longName.toUtf8()
                          + "\tLong Bible\nbible\tStudyBible\tStandin Study Bible\n"));
    AddBooksWindow *window = openWindow();
    // A fixed size, so where the buttons land does not depend on the default window size.
    window->resize(860, 560);
    auto *list = window->findChild<QTreeWidget *>("bookList");
    QTRY_COMPARE(list->topLevelItemCount(), 1);
    QTreeWidgetItem *item = list->topLevelItem(0)->child(0);
    QCOMPARE(item->text(0), longName);
    // The whole name is its tool tip, as text.
    QCOMPARE(item->toolTip(0), "<p>" + longName.toHtmlEscaped() + "</p>");

    // Both rows' Add buttons lie inside the list's visible area, with room for a description.
    for (const QString &module : {longName, QString("StudyBible")}) {
        QPushButton *add = addButtonOf(window, module);
        QVERIFY(add);
        QTRY_VERIFY(add->isVisible());
        // The button's rectangle in the viewport's coordinates, to be compared with the visible
        // area.
        const QRect shown(add->mapTo(list->viewport(), QPoint(0, 0)), add->size());
        QVERIFY2(list->viewport()->rect().contains(shown),
                 qPrintable(QString("Add at x %1-%2, list %3 wide")
                                .arg(shown.left())
                                .arg(shown.right())
                                .arg(list->viewport()->width())));
    }
    // The long name must not push the description column below 100 pixels.
    QVERIFY(list->columnWidth(1) >= 100);
    QVERIFY(clickAdd(window, longName));
    QTRY_COMPARE(statusOf(window, longName), QString("Added"));
}

// ---- the pickers ----

void TestAddBooks::sidebar_refreshKeepsTheChoiceAndAnnouncesOnlyAFirstName()
{
    LibrarySidebar sidebar;
    auto *bibles = sidebar.findChild<QComboBox *>("translationPicker");
    auto *dictionaries = sidebar.findChild<QComboBox *>("dictionaryPicker");
    auto *terms = sidebar.findChild<QListWidget *>("termList");
    QSignalSpy changed(&sidebar, &LibrarySidebar::bibleVersionChanged);

    // The first books on an empty shelf are chosen as a pick would choose them.
    sidebar.refreshBibles({"King James Version"});
    // The first Bible on an empty picker is announced once, as a user's pick would be.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.takeFirst().at(0).toString(), QString("King James Version"));
    sidebar.refreshDictionaries({"Words"});
    QCOMPARE(dictionaries->currentText(), QString("Words"));
    // Choosing the dictionary fills the term list from the program's store: Words holds one term,
    // Grace.
    QCOMPARE(terms->count(), 1);
    QCOMPARE(terms->item(0)->text(), QString("Grace"));

    // Later books join without changing the choice or announcing anything.
    sidebar.refreshBibles({"A Bible", "King James Version", "Zeta"});
    // The picker grows to three, but the earlier choice stays.
    QCOMPARE(bibles->count(), 3);
    QCOMPARE(bibles->currentText(), QString("King James Version"));
    QCOMPARE(changed.size(), 0);
    sidebar.refreshDictionaries({"Aaa", "Words"});
    QCOMPARE(dictionaries->count(), 2);
    QCOMPARE(dictionaries->currentText(), QString("Words"));
    // The term list still shows the chosen Words, not the new Aaa.
    QCOMPARE(terms->count(), 1);
}

void TestAddBooks::stores_newBooksReachOpenPickersWithoutTheMainWindow()
{
    LibrarySidebar sidebar;
    // Filled from the program's stores, as start-up fills them.
    sidebar.populateBibles(BibleManager::instance()->getTranslationNames());
    sidebar.populateDictionaries(DictionaryManager::instance()->getDictionaryNames());
    SearchTab search;
    auto *sidebarBibles = sidebar.findChild<QComboBox *>("translationPicker");
    auto *sidebarDictionaries = sidebar.findChild<QComboBox *>("dictionaryPicker");
    auto *searchBibles = search.findChild<QComboBox *>("searchTranslation");
    const QString chosen = sidebarBibles->currentText();
    const QString chosenDictionary = sidebarDictionaries->currentText();
    QVERIFY(!chosen.isEmpty() && !chosenDictionary.isEmpty());
    // The search tab's picker starts on the same Bible as the sidebar.
    QCOMPARE(searchBibles->currentText(), chosen);
    QSignalSpy translations(BibleManager::instance(), &BibleManager::translationsChanged);
    QSignalSpy dictionaries(DictionaryManager::instance(), &DictionaryManager::dictionariesChanged);

    // A folder scanned again with nothing new says nothing.
    BibleManager::instance()->scanTranslations(m_dir.filePath("bibles"));
    QCOMPARE(translations.size(), 0);

    QTemporaryDir added;
    QVERIFY(writeFile(added.filePath("Zeta.xml"), "<bible module=\"Zeta\"></bible>"));
    QVERIFY(writeFile(added.filePath("dict/Lexicon.xml"), "<d></d>"));
    BibleManager::instance()->scanTranslations(added.path());
    DictionaryManager::instance()->scanDictionaries(added.filePath("dict"));
    // Each store announces its new books once.
    QCOMPARE(translations.size(), 1);
    QCOMPARE(dictionaries.size(), 1);

    // Both Bible pickers take in Zeta, without being filled again by hand, and keep their choice.
    for (QComboBox *picker : {sidebarBibles, searchBibles}) {
        QVERIFY(picker->findText("Zeta") >= 0);
        QCOMPARE(picker->currentText(), chosen);
    }
    QVERIFY(sidebarDictionaries->findText("Lexicon") >= 0);
    QCOMPARE(sidebarDictionaries->currentText(), chosenDictionary);
}

// ---- the main window ----

void TestAddBooks::mainWindow_menuAndSidebarOpenOneWindowAndPickersGrow()
{
    // Windows opened by MainWindow run the test tool. The setting is cleared at the end so that
    // later tests get the default again.
    BookImport::setDefaultTool(VERANTIS_FAKE_IMPORT);
    // Settings are emptied, and firstRun is set to false before the window is built.
    QSettings("Verantis", "State").clear();
    QSettings("Verantis", "State").setValue("firstRun", false);
    // Secrets are kept in memory for this window.
    MainWindow window(nullptr, std::make_unique<MemorySecretStore>());
    auto *sidebar = window.findChild<LibrarySidebar *>();
    auto *bibles = sidebar->findChild<QComboBox *>("translationPicker");
    auto *dictionaries = sidebar->findChild<QComboBox *>("dictionaryPicker");
    auto *tabs = window.findChild<QTabWidget *>("workspaceTabs");
    const QString chosenBible = bibles->currentText();
    QVERIFY(!chosenBible.isEmpty());
    const int bibleCount = bibles->count();
    QSignalSpy versionChanged(sidebar, &LibrarySidebar::bibleVersionChanged);

    // One window, from the File menu and from the link under the book tree alike.
    auto *action = window.findChild<QAction *>("addBooksAction");
    QVERIFY(action);
    QCOMPARE(action->text(), QString("Add Books..."));
    auto *link = sidebar->findChild<QToolButton *>("addBooksLink");
    QVERIFY(link && !link->isHidden());
    QCOMPARE(link->defaultAction(), action);
    QCOMPARE(link->text(), QString("Add Books..."));
    // Both the menu action and the link are used, and they leave a single window: the second one
    // reuses the first.
    action->trigger();
    QTest::mouseClick(link, Qt::LeftButton);
    QCOMPARE(window.findChildren<AddBooksWindow *>().size(), 1);
    AddBooksWindow *books = window.findChild<AddBooksWindow *>();
    QVERIFY(books->isVisible() && books->isWindow());

    // A search tab, with a picker of its own.
    sidebar->triggerSearch(QString());
    auto *search = qobject_cast<SearchTab *>(tabs->currentWidget());
    QVERIFY(search);
    auto *searchPicker = search->findChild<QComboBox *>("searchTranslation");
    const QString searchChosen = searchPicker->currentText();

    QTRY_VERIFY(addButtonOf(books, "MainBible"));
    QVERIFY(clickAdd(books, "MainBible"));
    QTRY_COMPARE(statusOf(books, "MainBible"), QString("Added"));
    QVERIFY(clickAdd(books, "MainWords"));
    QTRY_COMPARE(statusOf(books, "MainWords"), QString("Added"));

    // Exactly one Bible more, the choice kept and nothing announced, so adding a book does not
    // switch the user's Bible.
    QCOMPARE(bibles->count(), bibleCount + 1);
    QVERIFY(bibles->findText("Main Window Bible") >= 0);
    QCOMPARE(bibles->currentText(), chosenBible);
    QCOMPARE(versionChanged.size(), 0);
    QVERIFY(dictionaries->findText("Main Window Words") >= 0);
    QVERIFY(searchPicker->findText("Main Window Bible") >= 0);
    QCOMPARE(searchPicker->currentText(), searchChosen);
    BookImport::setDefaultTool(QString());
}

QTEST_MAIN(TestAddBooks)
#include "tst_addbooks.moc"
