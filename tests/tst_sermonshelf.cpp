// The list of sermons in the notes folder: what it reads of each file, the passage and word
// filter, and that it follows files coming and changing.
#include "sermon/odtfile.h"
#include "sermon/sermonshelf.h"
#include "support/testutil.h"
#include "views/sermonsview.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Builds a QTextDocument from the HTML and writes it as an .odt through OdtFile::write. The title
// and passage come from the caller; the subject and date are fixed, and
// readsSermonsAndFollowsTheFolder reads them back. Returns false when the write fails, and the
// reason text is dropped.
bool writeSermon(const QString &path, const QString &title, const QString &passage,
                 const QString &html)
{
    QTextDocument document;
    document.setHtml(html);
    SermonFiles::Metadata metadata;
    metadata.title = title;
    metadata.subject = QStringLiteral("Love");
    metadata.passage = passage;
    metadata.date = QDate(2026, 12, 14);
    // The metadata takes the document's own toHtml output rather than the html argument, so it
    // matches what the document holds after parsing.
    metadata.html = document.toHtml();
    QString reason;
    return OdtFile::write(&document, metadata, path, &reason);
}

// Makes a SermonSummary without any file, for matches(). The chapters come from chaptersIn over
// the passage and the text joined by a newline, so a reference in either one is indexed, and the
// newline keeps the end of the passage from running into the start of the text.
SermonSummary summary(const QString &passage, const QString &text)
{
    SermonSummary s;
    s.title = QStringLiteral("Title");
    s.passage = passage;
    s.text = text;
    s.chapters = SermonShelf::chaptersIn(passage + QLatin1Char('\n') + text);
    return s;
}

} // namespace

class TestSermonShelf : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Each row gives a text and the book:chapter pairs chaptersIn should find, space-separated and
    // in order; an empty string means none. The numbered-book row shows that the same chapter,
    // named once short and once in full, comes out only once. The last row shows that "Chapter 3"
    // with no book name yields nothing.
    void chaptersIn_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("chapters");
        QTest::newRow("verse and chapter") << "As John 3:16 and Ps 23 say"
                                           << "43:3 19:23";
        QTest::newRow("numbered book, once") << "1 Cor 13:4-7; then 1 Corinthians 13:13"
                                             << "46:13";
        // Quotation marks, the translation tag and the parentheses around the reference must not
        // keep it from being found.
        QTest::newRow("quotation mark") << "\"For God so loved\" (John 3:16, KJV)"
                                        << "43:3";
        QTest::newRow("no reference") << "Chapter 3 of the book"
                                      << "";
    }

    // Formatting each pair as "book:chapter" and joining them with spaces lets one QCOMPARE check
    // the values, their order and that there are no extras.
    void chaptersIn()
    {
        QFETCH(QString, text);
        QFETCH(QString, chapters);
        QStringList found;
        // The structured binding takes each element of the result as a book and a chapter number.
        for (const auto &[book, chapter] : SermonShelf::chaptersIn(text))
            found << QStringLiteral("%1:%2").arg(book).arg(chapter);
        QCOMPARE(found.join(QLatin1Char(' ')), chapters);
    }

    // Columns: the passage filter, the words filter, and whether the fixed sermon built in
    // matches() passes both. The rows show several rules. Empty filters match. A chapter matches
    // from the sermon's own passage or from a reference quoted in its text. A verse narrows only
    // to its chapter ("Jn 3:1" still matches because the text quotes John 3:16). A bare book name,
    // in any case, matches when any chapter of that book is quoted.
    void matches_data()
    {
        QTest::addColumn<QString>("passage");
        QTest::addColumn<QString>("words");
        QTest::addColumn<bool>("expected");
        // The sermon: passage Romans 8:28, quoting John 3:16 in its text.
        QTest::newRow("no filter") << ""
                                   << "" << true;
        QTest::newRow("its passage's chapter") << "Romans 8"
                                               << "" << true;
        QTest::newRow("a quoted chapter") << "John 3"
                                          << "" << true;
        QTest::newRow("a verse of a quoted chapter") << "Jn 3:1"
                                                     << "" << true;
        QTest::newRow("another chapter") << "John 4"
                                         << "" << false;
        // A lower-case book with no chapter still matches, because the text quotes a chapter of
        // that book.
        QTest::newRow("a book it quotes") << "john"
                                          << "" << true;
        QTest::newRow("a book it does not") << "Genesis"
                                            << "" << false;
        // Both words are in the text whatever their case. The next row fails because "hate" is
        // missing even though "good" is there, so every word must be found.
        QTest::newRow("words anywhere, any case") << ""
                                                  << "GOOD loved" << true;
        QTest::newRow("a word it lacks") << ""
                                         << "good hate" << false;
        // "title" appears only in the summary's title, set in summary(), so words are searched in
        // the title as well as the text.
        QTest::newRow("both") << "John 3"
                              << "title" << true;
    }

    void matches()
    {
        QFETCH(QString, passage);
        QFETCH(QString, words);
        QFETCH(bool, expected);
        const SermonSummary sermon =
            summary(QStringLiteral("Romans 8:28"),
                    QStringLiteral("All things work for good. God so loved (John 3:16)."));
        QCOMPARE(SermonShelf::matches(sermon, passage, words), expected);
    }

    // Reads a real folder: a written .odt, a plain HTML file in a subfolder and a file that is not
    // a zip. It checks the fields read from the .odt and the chapter lookup through touching(). It
    // then adds a file and waits for the shelf to pick it up by itself, and finally drives a
    // SermonsView over the same shelf.
    void readsSermonsAndFollowsTheFolder()
    {
        QTemporaryDir folder;
        QVERIFY(writeSermon(folder.filePath(QStringLiteral("God So Loved.odt")),
                            QStringLiteral("God So Loved"), QStringLiteral("John 3:16"),
                            QStringLiteral("<h1>Point</h1><p>Quoting Romans 5:8 here.</p>")));
        // A plain HTML file has no metadata, so its title below, "Shepherd", comes from the file
        // name. Its body reference is still indexed.
        QVERIFY(TestUtil::writeFile(folder.filePath(QStringLiteral("Old/Shepherd.html")),
                                    "<p>The Lord is my shepherd (Psalm 23:1)</p>"));
        // A file with the .odt suffix that is not a zip must be skipped without making the whole
        // reading fail; the count of 2 checks that.
        QVERIFY(TestUtil::writeFile(folder.filePath(QStringLiteral("broken.odt")), "not a zip"));

        SermonShelf shelf(folder.path());
        // The spy is made right after construction and the test then waits for the first changed
        // signal, because the reading finishes after the constructor returns.
        QSignalSpy changed(&shelf, &SermonShelf::changed);
        QVERIFY(changed.wait(10000));
        QCOMPARE(shelf.sermons().size(), 2); // the broken file is left out
        // The test relies on the .odt being first in sermons().
        const SermonSummary first = shelf.sermons().first();
        QCOMPARE(first.title, QStringLiteral("God So Loved"));
        QCOMPARE(first.passage, QStringLiteral("John 3:16"));
        QCOMPARE(first.subject, QStringLiteral("Love"));
        QCOMPARE(first.date, QDate(2026, 12, 14));
        QVERIFY(first.text.contains(QStringLiteral("Quoting Romans 5:8")));
        // touching looks sermons up by book and chapter number. The pairs are those chaptersIn
        // yields, so body references count as well as passages: 19:23 is the pair chaptersIn_data
        // expects for "Ps 23", and here it is found in the HTML file's text.
        QCOMPARE(shelf.touching(45, 5).size(), 1);
        QCOMPARE(shelf.touching(19, 23).first().title, QStringLiteral("Shepherd"));

        // A sermon another machine's sync brings in shows up by itself.
        QVERIFY(writeSermon(folder.filePath(QStringLiteral("Old/Grace.odt")),
                            QStringLiteral("Grace"), QStringLiteral("Ephesians 2:8"),
                            QStringLiteral("<p>By grace</p>")));
        // QTRY polls while processing events, so no signal spy is needed. The new file sits in a
        // subfolder, so subfolders are followed as well as the top folder.
        QTRY_VERIFY_WITH_TIMEOUT(shelf.sermons().size() == 3, 10000);
        QCOMPARE(shelf.touching(49, 2).size(), 1);

        // The view lists them, filters by passage and words, and asks to open the one chosen.
        SermonsView view(&shelf);
        // The view is built after the shelf already holds three sermons and fills its list from
        // them at once; the list is found by object name.
        auto *list = view.findChild<QTreeWidget *>(QStringLiteral("sermonsList"));
        QCOMPARE(list->topLevelItemCount(), 3);
        // setFilters takes the passage, then the words. "Romans 5" matches only the sermon whose
        // body quotes Romans 5:8; its passage is John.
        view.setFilters(QStringLiteral("Romans 5"), QString());
        QCOMPARE(list->topLevelItemCount(), 1);
        QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("God So Loved"));
        view.setFilters(QString(), QStringLiteral("grace"));
        QCOMPARE(list->topLevelItemCount(), 1);
        // Each filter alone matches one sermon, but no sermon passes both, so the filters must
        // both hold.
        view.setFilters(QStringLiteral("Psalm 23"), QStringLiteral("grace"));
        QCOMPARE(list->topLevelItemCount(), 0);
        // "Ps 23" leaves only the HTML file, so item 0 is that one when it is activated below.
        view.setFilters(QStringLiteral("Ps 23"), QString());
        QSignalSpy open(&view, &SermonsView::openSermonRequested);
        // Activating an item must emit openSermonRequested once, with the sermon file's full path
        // as its first argument.
        emit list->itemActivated(list->topLevelItem(0), 0);
        QCOMPARE(open.size(), 1);
        QCOMPARE(open.first().first().toString(),
                 folder.filePath(QStringLiteral("Old/Shepherd.html")));
    }

    // Files named by two different sync-conflict patterns are read as other versions of a sermon.
    // The title gets "(other version, day)", with the day taken from the file's modification time,
    // and versionOf holds the path the name points back to. The shelf lists both versions and
    // leaves every file in place.
    void conflictCopy_listedAsAnotherVersionOfItsSermon()
    {
        QTemporaryDir folder;
        const QString mine = folder.filePath(QStringLiteral("God So Loved.odt"));
        const QString theirs = folder.filePath(
            QStringLiteral("God So Loved.sync-conflict-20261215-101500-ABCDEF1.odt"));
        const QString untitled = folder.filePath(
            QStringLiteral("Shepherd (Office PC's conflicted copy 2026-12-16).html"));
        QVERIFY(writeSermon(mine, QStringLiteral("God So Loved"), QStringLiteral("John 3:16"),
                            QStringLiteral("<p>Mine</p>")));
        QVERIFY(writeSermon(theirs, QStringLiteral("God So Loved"), QStringLiteral("John 3:16"),
                            QStringLiteral("<p>Theirs</p>")));
        QVERIFY(TestUtil::writeFile(untitled, "<p>Psalm 23</p>"));
        // The modification times are set on purpose, so the day shown in each version title is
        // known. The file is opened first because QFileDevice::setFileTime works only on an open
        // file.
        for (const auto &[path, day] : {qMakePair(theirs, 15), qMakePair(untitled, 16)}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime(QDate(2026, 12, day), QTime(10, 15)),
                                     QFileDevice::FileModificationTime));
        }

        const std::optional<SermonSummary> copy = SermonShelf::readSummary(theirs);
        QVERIFY(copy);
        QCOMPARE(copy->title, QStringLiteral("God So Loved (other version, 15 Dec 2026)"));
        // versionOf is the name with the conflict part removed. Below, the HTML copy points to
        // Shepherd.html, which does not exist, so the path is derived from the name alone.
        QCOMPARE(copy->versionOf, mine);
        QCOMPARE(copy->passage, QStringLiteral("John 3:16"));
        const std::optional<SermonSummary> named = SermonShelf::readSummary(untitled);
        QVERIFY(named);
        // The copy with no metadata takes its base name, minus the conflict part, as its title.
        QCOMPARE(named->title, QStringLiteral("Shepherd (other version, 16 Dec 2026)"));
        QCOMPARE(named->versionOf, folder.filePath(QStringLiteral("Shepherd.html")));
        // The original's versionOf stays empty; that is what tells it apart from its copies.
        QVERIFY(SermonShelf::readSummary(mine)->versionOf.isEmpty());

        // Both versions are listed and both touch the chapter; nothing is moved or removed.
        SermonShelf shelf(folder.path());
        QSignalSpy changed(&shelf, &SermonShelf::changed);
        QVERIFY(changed.wait(10000));
        QCOMPARE(shelf.sermons().size(), 3);
        // Both versions of the sermon count when looking up their shared chapter.
        QCOMPARE(shelf.touching(43, 3).size(), 2);
        // Neither reading nor listing moves, renames or deletes the conflict copies.
        QVERIFY(QFile::exists(theirs) && QFile::exists(untitled));
    }

    void setFolder_readsTheOtherFolderAndFollowsIt()
    {
        QTemporaryDir first;
        QTemporaryDir second;
        QVERIFY(writeSermon(first.filePath(QStringLiteral("One.odt")), QStringLiteral("One"),
                            QStringLiteral("John 1:1"), QStringLiteral("<p>1</p>")));
        QVERIFY(writeSermon(second.filePath(QStringLiteral("Two.odt")), QStringLiteral("Two"),
                            QStringLiteral("John 2:1"), QStringLiteral("<p>2</p>")));
        // setFolder is called right after construction, before the first reading has finished.
        // folder() reports the new path at once and isReady() stays false until the new reading
        // completes. The result must hold only the second folder's sermon, so the unfinished
        // reading of the first folder must not leak in.
        SermonShelf shelf(first.path());
        // Moved before the first reading finished: only the new folder's sermons show.
        shelf.setFolder(second.path());
        QCOMPARE(shelf.folder(), second.path());
        QVERIFY(!shelf.isReady());
        QTRY_VERIFY_WITH_TIMEOUT(shelf.isReady(), 10000);
        QCOMPARE(shelf.sermons().size(), 1);
        QCOMPARE(shelf.sermons().first().title, QStringLiteral("Two"));

        // The old folder is not followed any more, the new one is.
        QSignalSpy changed(&shelf, &SermonShelf::changed);
        QVERIFY(writeSermon(first.filePath(QStringLiteral("Late.odt")), QStringLiteral("Late"),
                            QStringLiteral("John 5:1"), QStringLiteral("<p>5</p>")));
        QVERIFY(writeSermon(second.filePath(QStringLiteral("Three.odt")), QStringLiteral("Three"),
                            QStringLiteral("John 3:1"), QStringLiteral("<p>3</p>")));
        // A sermon is written to each folder; only the one in the folder now followed may appear.
        QTRY_VERIFY_WITH_TIMEOUT(shelf.sermons().size() == 2, 10000);
        // Reaching a count of 2 could still be followed by a late change from the old folder; the
        // extra wait gives it time before the titles are checked.
        QTest::qWait(800); // a late change of the old folder would have come by now
        QStringList titles;
        for (const SermonSummary &sermon : shelf.sermons())
            titles << sermon.title;
        // The titles are sorted because the order of sermons() is not what this test checks.
        titles.sort();
        QCOMPARE(titles, (QStringList {QStringLiteral("Three"), QStringLiteral("Two")}));
    }
};

// QTEST_MAIN sets up the application object that the widget-based SermonsView needs.
QTEST_MAIN(TestSermonShelf)
#include "tst_sermonshelf.moc"
