/*
 * Tests the library tab against a temporary notes folder: which file names count as library
 * documents and which icon each gets, how the tab lists the library folder, copies chosen files
 * in, opens and removes documents, and shows titles read from EPUB and PDF metadata in place of
 * file names. Each test gets a fresh temporary directory as both working directory and notes
 * folder. The tab is built lazily on first use, so a test can lay out files before construction.
 * Dialogs run scripted: answers are queued in the order the tab will ask, and each dialog shown is
 * recorded as kind, title and text for comparison.
 */
#include "data/notesfolder.h"
#include "library/documentrules.h"
#include "support/testutil.h"
#include "ui/dialogs.h"
#include "views/librarytab.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using TestUtil::readFile;
using TestUtil::writeFile;

namespace {

// Flattens recorded dialogs to one 'kind|title|text' line each, joined by newlines, so a whole
// dialog sequence compares as one string; an empty list gives an empty string.
QString recordsText(const QList<Dialogs::Record> &records)
{
    QStringList lines;
    for (const Dialogs::Record &record : records)
        lines << record.kind + QLatin1Char('|') + record.title + QLatin1Char('|') + record.text;
    return lines.join(QLatin1Char('\n'));
}

// Returns the item texts sorted, so comparisons do not depend on the order the list shows them in.
QStringList listedNames(const QListWidget *list)
{
    QStringList names;
    for (int row = 0; row < list->count(); ++row)
        names << list->item(row)->text();
    names.sort();
    return names;
}

// Returns the first item whose text matches name exactly, or null when none does.
QListWidgetItem *itemNamed(QListWidget *list, const QString &name)
{
    const QList<QListWidgetItem *> found = list->findItems(name, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

// An EPUB whose package names its title and author (none when title is empty).
bool makeEpub(const QString &path, const QByteArray &title, const QByteArray &author)
{
    // Creates the parent folder first, so the archive can be written into a library folder that
    // does not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QByteArray metadata;
    if (!title.isEmpty())
        metadata = "<dc:title>" + title + "</dc:title><dc:creator>" + author + "</dc:creator>";
    // The archive has two entries: a package document whose single manifest item is the only spine
    // entry, and that one XHTML page.
    return TestUtil::zipEpub(
        path,
        {{"OEBPS/content.opf",
          "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" "
          "version=\"3.0\"><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
              + metadata
              + "</metadata><manifest><item id=\"c\" href=\"c.xhtml\" "
                "media-type=\"application/xhtml+xml\"/></manifest><spine>"
                "<itemref idref=\"c\"/></spine></package>"},
         {"OEBPS/c.xhtml",
          "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>x</p>"
          "</body></html>"}});
}

// Writes a one-page PDF whose document title is set through the writer; with an empty title the
// test expects the file to stay listed under its file name.
bool makePdf(const QString &path, const QString &title)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QPdfWriter writer(path);
    writer.setTitle(title);
    QPainter painter(&writer);
    painter.drawText(100, 100, QStringLiteral("Study"));
    // Success needs both a clean end of painting and a non-empty file on disk.
    return painter.end() && QFileInfo(path).size() > 0;
}

// Caption the add button's file dialog is expected to show, reused in the expected record strings.
const QString kOpenCaption = QStringLiteral("Add Documents to Library");
// Expected text of the context-menu record: the two entries joined by a newline.
const QString kMenu = QStringLiteral("Open Document\nRemove from Library");

} // namespace

// QtTest runs these slots in declaration order, calling init before each one and cleanup after it;
// each _data slot supplies rows for the slot of the same name.
class TestLibraryTab : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void libraryRules_data();
    void libraryRules();

    void construction_createsFolderAndListsDocuments();
    void refresh_picksUpNewFiles();
    void add_countsCopiesAndAsksBeforeOverwriting_data();
    void add_countsCopiesAndAsksBeforeOverwriting();
    void add_nothingCopied_showsNoMessage_data();
    void add_nothingCopied_showsNoMessage();
    void add_libraryOwnCopy_keepsFile_data();
    void add_libraryOwnCopy_keepsFile();
    void doubleClick_requestsAbsolutePath();
    void contextMenu_onEmptySpace_showsNothing();
    void contextMenu_open_requestsDocument();
    void remove_confirmedDeletesFromDisk_data();
    void remove_confirmedDeletesFromDisk();
    void remove_failure_showsErrorAndKeepsItem();
    void titles_replaceFileNamesOnceRead();
    void remove_titledDocument_namesTheFile();

private:
    // Builds the tab on first call, so construction lists whatever files were written before that
    // call.
    LibraryTab &tab();
    QListWidget *list();
    // Path inside the temporary directory's library folder; an empty name gives the folder itself.
    QString libraryFile(const QString &name) const { return m_dir->filePath("library/" + name); }

    // Fresh for each test, so no files carry over from one test to the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestUtil::ScopedCurrentDir> m_cwd;
    // Null until tab() is first called.
    std::unique_ptr<LibraryTab> m_tab;
};

void TestLibraryTab::initTestCase()
{
    // Keeps standard locations in test mode, so the run does not touch the user's real folders.
    QStandardPaths::setTestModeEnabled(true);
}

void TestLibraryTab::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_cwd = std::make_unique<TestUtil::ScopedCurrentDir>(m_dir->path());
    // Points the notes folder at the temporary directory; the tests expect the library folder to
    // be created under it as 'library'.
    NotesFolder::use(m_dir->path());
    // From here on, dialogs return queued answers instead of waiting for user input.
    Dialogs::setScripted(true);
}

void TestLibraryTab::cleanup()
{
    // The tab goes first, while its folder and the scripted dialogs still exist; the directory is
    // deleted last, after the notes folder is reset.
    m_tab.reset();
    Dialogs::setScripted(false);
    m_cwd.reset();
    NotesFolder::use(QString());
    m_dir.reset();
}

LibraryTab &TestLibraryTab::tab()
{
    if (!m_tab)
        m_tab = std::make_unique<LibraryTab>();
    return *m_tab;
}

QListWidget *TestLibraryTab::list()
{
    // Finds the list by object name, so every list check here depends on the name 'libraryList'.
    return tab().findChild<QListWidget *>(QStringLiteral("libraryList"));
}

void TestLibraryTab::libraryRules_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<QString>("icon");

    QTest::newRow("pdf") << "Romans.pdf" << true << "document-pdf";
    QTest::newRow("upper-case pdf") << "ROMANS.PDF" << true << "document-pdf";
    QTest::newRow("epub") << "Acts.epub" << true << "document-epub";
    QTest::newRow("mixed-case epub") << "Acts.ePub" << true << "document-epub";
    // Only the last suffix counts: 'notes.v2.pdf' is a PDF, while 'notes.pdf.bak' below is not.
    QTest::newRow("two dots") << "notes.v2.pdf" << true << "document-pdf";
    // In these rows any name whose suffix is not pdf gets the EPUB icon, whether it is listed or
    // not.
    QTest::newRow("text") << "notes.txt" << false << "document-epub";
    QTest::newRow("pdf in the middle") << "notes.pdf.bak" << false << "document-epub";
    // A bare 'pdf' has no suffix at all, so it is not listed.
    QTest::newRow("no suffix") << "pdf" << false << "document-epub";
}

void TestLibraryTab::libraryRules()
{
    QFETCH(QString, fileName);
    QFETCH(bool, listed);
    QFETCH(QString, icon);
    QCOMPARE(DocumentRules::isLibraryDocument(fileName), listed);
    QCOMPARE(DocumentRules::iconNameFor(fileName), icon);
}

void TestLibraryTab::construction_createsFolderAndListsDocuments()
{
    // The library folder must not exist yet; the list() call on the next line constructs the tab
    // and, with it, the folder.
    QVERIFY(!QFileInfo::exists(libraryFile(QString())));
    QCOMPARE(list()->count(), 0);
    QVERIFY(QFileInfo(m_dir->filePath("library")).isDir());
    // Drops the tab, so the next list() call builds a new one that scans the files written below.
    m_tab.reset();

    for (const char *name : {"a.pdf", "B.PDF", "c.epub", "D.Epub", "notes.txt", "e.pdf.bak"})
        QVERIFY(writeFile(libraryFile(name), "x"));
    // A folder with a PDF-like name must not be listed, and neither must the .txt or .pdf.bak
    // files; that leaves four of the six files.
    QVERIFY(QDir(libraryFile(QString())).mkdir("folder.pdf"));

    QCOMPARE(listedNames(list()), QStringList({"B.PDF", "D.Epub", "a.pdf", "c.epub"}));
    // Each item's UserRole holds the absolute path of its file, which open requests pass on.
    for (int row = 0; row < list()->count(); ++row) {
        QListWidgetItem *item = list()->item(row);
        QCOMPARE(item->data(Qt::UserRole).toString(),
                 QFileInfo(libraryFile(item->text())).absoluteFilePath());
    }
}

void TestLibraryTab::refresh_picksUpNewFiles()
{
    QCOMPARE(list()->count(), 0);
    QVERIFY(writeFile(libraryFile("later.epub"), "x"));
    // Writing a file after construction does not change the list by itself; only the refresh
    // button rescans.
    QCOMPARE(list()->count(), 0);
    tab().findChild<QPushButton *>("refreshLibraryButton")->click();
    QCOMPARE(listedNames(list()), QStringList({"later.epub"}));
}

void TestLibraryTab::add_countsCopiesAndAsksBeforeOverwriting_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("added");
    QTest::addColumn<QByteArray>("duplicateBytes");
    // Declining keeps the old bytes and counts only the other two files; accepting overwrites and
    // counts all three.
    QTest::newRow("declined") << int(QMessageBox::No) << 2 << QByteArray("old");
    QTest::newRow("accepted") << int(QMessageBox::Yes) << 3 << QByteArray("new");
}

void TestLibraryTab::add_countsCopiesAndAsksBeforeOverwriting()
{
    QFETCH(int, answer);
    QFETCH(int, added);
    QFETCH(QByteArray, duplicateBytes);
    QVERIFY(writeFile(libraryFile("dup.pdf"), "old"));
    const QString source = m_dir->filePath("outside/");
    QVERIFY(writeFile(source + "first.pdf", "1"));
    QVERIFY(writeFile(source + "dup.pdf", "new"));
    // A name with a percent sign and brackets checks that such characters survive the copy into
    // the library unchanged.
    QVERIFY(writeFile(source + "100% [draft].epub", "3"));
    // Before adding, only the existing dup.pdf is listed.
    QCOMPARE(list()->count(), 1);

    // The first answer is the file list for the open dialog and the second answers the overwrite
    // question, which only dup.pdf raises.
    Dialogs::queueAnswer(
        QStringList({source + "first.pdf", source + "dup.pdf", source + "100% [draft].epub"}));
    Dialogs::queueAnswer(answer);
    tab().findChild<QPushButton *>("addToLibraryButton")->click();

    // Expected sequence: the open dialog with empty text, one overwrite question, then the success
    // message with its count.
    QCOMPARE(recordsText(Dialogs::takeRecords()),
             QStringList({"getOpenFileNames|" + kOpenCaption + "|",
                          "question|File Exists|The file 'dup.pdf' already exists in your "
                          "library. Overwrite?",
                          QStringLiteral("information|Success|Successfully added %1 "
                                         "document(s) to your library.")
                              .arg(added)})
                 .join('\n'));
    QCOMPARE(readFile(libraryFile("dup.pdf")), duplicateBytes);
    QCOMPARE(readFile(libraryFile("first.pdf")), QByteArray("1"));
    QCOMPARE(readFile(libraryFile("100% [draft].epub")), QByteArray("3"));
    QCOMPARE(listedNames(list()), QStringList({"100% [draft].epub", "dup.pdf", "first.pdf"}));
}

void TestLibraryTab::add_nothingCopied_showsNoMessage_data()
{
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QString>("records");
    // An empty choice stands for a cancelled dialog, so only the open dialog is recorded.
    QTest::newRow("cancelled") << QStringList() << "getOpenFileNames|" + kOpenCaption + "|";
    QTest::newRow("every duplicate declined") << QStringList({"outside/dup.pdf"})
                                              << "getOpenFileNames|" + kOpenCaption
            + "|\nquestion|File Exists|The file 'dup.pdf' already exists in your library. "
              "Overwrite?";
    // A source that does not exist copies nothing and raises neither a question nor a message.
    QTest::newRow("unreadable source")
        << QStringList({"outside/missing.pdf"}) << "getOpenFileNames|" + kOpenCaption + "|";
}

void TestLibraryTab::add_nothingCopied_showsNoMessage()
{
    QFETCH(QStringList, chosen);
    QFETCH(QString, records);
    // Every row starts with dup.pdf in the library and a newer copy outside it, so only the
    // duplicate row reaches the question.
    QVERIFY(writeFile(libraryFile("dup.pdf"), "old"));
    QVERIFY(writeFile(m_dir->filePath("outside/dup.pdf"), "new"));
    QStringList absolute;
    for (const QString &name : chosen)
        absolute << m_dir->filePath(name);
    Dialogs::queueAnswer(absolute);
    // Queued in every row, though the records show the question only in the duplicate row.
    Dialogs::queueAnswer(int(QMessageBox::No));
    // Calls the slot directly instead of clicking the button.
    tab().onAddToLibrary();

    QCOMPARE(recordsText(Dialogs::takeRecords()), records);
    // Nothing changes on disk: the old bytes stay, and the missing source leaves no file behind.
    QCOMPARE(readFile(libraryFile("dup.pdf")), QByteArray("old"));
    QVERIFY(!QFileInfo::exists(libraryFile("missing.pdf")));
}

void TestLibraryTab::add_libraryOwnCopy_keepsFile_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::newRow("absolute") << "library/own.pdf";
    // This path reaches the same file through '..' and '.', and the test expects the tab to treat
    // it as the library's own copy.
    QTest::newRow("round about") << "library/../library/./own.pdf";
}

void TestLibraryTab::add_libraryOwnCopy_keepsFile()
{
    QFETCH(QString, chosen);
    QVERIFY(writeFile(libraryFile("own.pdf"), "the only copy"));
    Dialogs::queueAnswer(QStringList({m_dir->path() + '/' + chosen}));
    Dialogs::queueAnswer(int(QMessageBox::Yes)); // in case it were asked
    tab().onAddToLibrary();

    // The file keeps its content and stays the only item, and no question or message follows the
    // open dialog.
    QCOMPARE(readFile(libraryFile("own.pdf")), QByteArray("the only copy"));
    QCOMPARE(listedNames(list()), QStringList({"own.pdf"}));
    QCOMPARE(recordsText(Dialogs::takeRecords()), "getOpenFileNames|" + kOpenCaption + "|");
}

void TestLibraryTab::doubleClick_requestsAbsolutePath()
{
    QVERIFY(writeFile(libraryFile("Romans.pdf"), "x"));
    // Sized and shown, so item rectangles are real and mouse events reach the viewport.
    tab().resize(600, 500);
    tab().show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab()));
    QSignalSpy spy(&tab(), &LibraryTab::openDocumentRequested);
    QListWidgetItem *item = itemNamed(list(), "Romans.pdf");
    QVERIFY(item);
    // Centre of the item's visual rectangle, in viewport coordinates.
    const QPoint at = list()->visualItemRect(item).center();
    // A real double click starts with a press on the item.
    QTest::mousePress(list()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(list()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, at);
    // Exactly one request for the whole press, release and double-click sequence, carrying the
    // absolute path.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QFileInfo(libraryFile("Romans.pdf")).absoluteFilePath());
}

void TestLibraryTab::contextMenu_onEmptySpace_showsNothing()
{
    QVERIFY(writeFile(libraryFile("Romans.pdf"), "x"));
    tab().resize(600, 500);
    // The tab is sized but not shown; the point 40 pixels below the single item's bottom edge lies
    // on empty list space.
    const QRect itemRect = list()->visualItemRect(list()->item(0));
    emit list()->customContextMenuRequested(QPoint(itemRect.center().x(), itemRect.bottom() + 40));
    // No menu or any other dialog is recorded for a point without an item.
    QCOMPARE(recordsText(Dialogs::takeRecords()), QString());
}

void TestLibraryTab::contextMenu_open_requestsDocument()
{
    QVERIFY(writeFile(libraryFile("Acts.epub"), "x"));
    QSignalSpy spy(&tab(), &LibraryTab::openDocumentRequested);
    // Chooses the menu entry by its text.
    Dialogs::queueAnswer(QStringLiteral("Open Document"));
    emit list()->customContextMenuRequested(list()->visualItemRect(list()->item(0)).center());

    // The menu record has an empty title and the entries as its text.
    QCOMPARE(recordsText(Dialogs::takeRecords()), "menu||" + kMenu);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QFileInfo(libraryFile("Acts.epub")).absoluteFilePath());
}

void TestLibraryTab::remove_confirmedDeletesFromDisk_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("removed");
    QTest::newRow("yes") << int(QMessageBox::Yes) << true;
    QTest::newRow("no") << int(QMessageBox::No) << false;
}

void TestLibraryTab::remove_confirmedDeletesFromDisk()
{
    QFETCH(int, answer);
    QFETCH(bool, removed);
    QVERIFY(writeFile(libraryFile("Acts.epub"), "x"));
    QVERIFY(writeFile(libraryFile("Romans.pdf"), "x"));
    // The menu choice is queued first, then the answer to the confirmation.
    Dialogs::queueAnswer(QStringLiteral("Remove from Library"));
    Dialogs::queueAnswer(answer);
    // Targets Acts.epub by name, so the row order of the two items does not matter.
    emit list()->customContextMenuRequested(
        list()->visualItemRect(itemNamed(list(), "Acts.epub")).center());

    QCOMPARE(recordsText(Dialogs::takeRecords()),
             "menu||" + kMenu
                 + "\nquestion|Remove Document|Are you sure you want to permanently remove "
                   "'Acts.epub' from your library?");
    // The file is deleted only on Yes, and the list matches what is on disk.
    QCOMPARE(QFileInfo::exists(libraryFile("Acts.epub")), !removed);
    QCOMPARE(listedNames(list()),
             removed ? QStringList({"Romans.pdf"}) : QStringList({"Acts.epub", "Romans.pdf"}));
}

void TestLibraryTab::remove_failure_showsErrorAndKeepsItem()
{
    QVERIFY(writeFile(libraryFile("Acts.epub"), "x"));
    // Position taken while the file still exists; the list is not refreshed after the deletion
    // below, so the item stays under this point.
    const QPoint pos = list()->visualItemRect(list()->item(0)).center();
    // Gone behind the list's back, so the removal cannot succeed.
    QVERIFY(QFile::remove(libraryFile("Acts.epub")));
    Dialogs::queueAnswer(QStringLiteral("Remove from Library"));
    Dialogs::queueAnswer(int(QMessageBox::Yes));
    emit list()->customContextMenuRequested(pos);

    const QList<Dialogs::Record> records = Dialogs::takeRecords();
    // Three records: the menu, the confirmation, then the error.
    QCOMPARE(records.size(), 3);
    QCOMPARE(recordsText({records.last()}),
             QStringLiteral("critical|Error|Could not remove the file. It may be in use by "
                            "another program."));
    // The item stays listed even though its file is gone.
    QCOMPARE(listedNames(list()), QStringList({"Acts.epub"}));
}

void TestLibraryTab::titles_replaceFileNamesOnceRead()
{
    // Needs pdfinfo on the PATH, so the test is skipped without it.
    if (QStandardPaths::findExecutable("pdfinfo").isEmpty())
        QSKIP("pdfinfo (Debian package poppler-utils) is not installed");
    QVERIFY(makeEpub(libraryFile("Grace3.epub"), "Grace Abounding", "John Bunyan"));
    // unzip would read the brackets as a pattern and open "Acts1.epub".
    QVERIFY(makeEpub(libraryFile("Acts[1].epub"), "The Acts &amp; the Apostles", "Luke"));
    // A file the bracketed name would match as a pattern, with a different title, so a wrong read
    // shows up as a wrong title.
    QVERIFY(makeEpub(libraryFile("Acts1.epub"), "Wrong Book", "Nobody"));
    // Empty metadata, a PDF without a title and a file that is not an archive all keep their file
    // names.
    QVERIFY(makeEpub(libraryFile("untitled.epub"), "", ""));
    QVERIFY(makePdf(libraryFile("romans.pdf"), QStringLiteral("Notes on Romans")));
    QVERIFY(makePdf(libraryFile("plain.pdf"), QString()));
    QVERIFY(writeFile(libraryFile("broken.epub"), "not an archive"));

    // EPUB titles appear as title, em dash, author, and the metadata's '&amp;' appears decoded as
    // '&'.
    const QStringList titles = {QStringLiteral("Grace Abounding \u2014 John Bunyan"),
                                "Notes on Romans",
                                QStringLiteral("The Acts & the Apostles \u2014 Luke"),
                                QStringLiteral("Wrong Book \u2014 Nobody"),
                                "broken.epub",
                                "plain.pdf",
                                "untitled.epub"};
    QStringList sorted = titles;
    sorted.sort();
    // Titles arrive after construction, so the comparison retries until they match.
    QTRY_COMPARE(listedNames(list()), sorted);
    for (int row = 0; row < list()->count(); ++row) {
        QListWidgetItem *item = list()->item(row);
        // Items keep their file path in UserRole after their text becomes a title.
        QVERIFY(QFileInfo(item->data(Qt::UserRole).toString()).isFile());
    }
    // The title 'Notes on Romans' maps back to romans.pdf.
    QCOMPARE(
        QFileInfo(itemNamed(list(), "Notes on Romans")->data(Qt::UserRole).toString()).fileName(),
        QStringLiteral("romans.pdf"));

    // Known titles stay on a refresh; a changed file is read again.
    QVERIFY(makeEpub(libraryFile("untitled.epub"), "Now Titled", "Someone"));
    tab().findChild<QPushButton *>("refreshLibraryButton")->click();
    // Checked without retrying, so this title must already be there straight after the click.
    QVERIFY(itemNamed(list(), QStringLiteral("Grace Abounding \u2014 John Bunyan")));
    // The rewritten file's new title may take time to appear, hence the retrying check.
    QTRY_VERIFY(itemNamed(list(), QStringLiteral("Now Titled \u2014 Someone")));
}

void TestLibraryTab::remove_titledDocument_namesTheFile()
{
    QVERIFY(makeEpub(libraryFile("Grace3.epub"), "Grace Abounding", "John Bunyan"));
    const QString title = QStringLiteral("Grace Abounding \u2014 John Bunyan");
    // Waits for the title to replace the file name before aiming the menu at the item.
    QTRY_VERIFY(itemNamed(list(), title));
    Dialogs::queueAnswer(QStringLiteral("Remove from Library"));
    Dialogs::queueAnswer(int(QMessageBox::No));
    emit list()->customContextMenuRequested(
        list()->visualItemRect(itemNamed(list(), title)).center());
    // The confirmation names the file, not the displayed title; the queued No leaves it in place.
    QCOMPARE(recordsText(Dialogs::takeRecords()),
             "menu||" + kMenu
                 + "\nquestion|Remove Document|Are you sure you want to permanently remove "
                   "'Grace3.epub' from your library?");
}

// QTEST_MAIN, because the tab is a widget and needs a GUI application.
QTEST_MAIN(TestLibraryTab)
#include "tst_librarytab.moc"
