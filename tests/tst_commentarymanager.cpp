/*
 * Tests CommentaryManager against commentary XML files written into temporary directories,
 * covering scanning, verse lookup, damaged or vanished files, rescans, background loading and
 * choosing the commentary to open. Each test writes its files, calls scanCommentaries on the
 * directory, then queries the same store. The tests expect reading to happen on demand:
 * getCommentary and entryFor read a registered file, findCommentary and isLoaded only report what
 * is already held. Parse failures are expected to leave partial entries plus an error string and a
 * "Commentary XML Error: " warning.
 */
#include "data/commentarymanager.h"
#include "support/testutil.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using TestUtil::writeFile;

namespace {
// Builds one entry element; text is appended raw, so callers can pass XML-escaped markup. For
// example, entry(1, 1, 3, 3, "three") gives <entry book="1" chapter="1" verse="3"
// to="3">three</entry> and a newline. The newline lets the damaged-file rows predict error line
// numbers.
QByteArray entry(int book, int chapter, int verse, int to, const QByteArray &text)
{
    return QStringLiteral("<entry book=\"%1\" chapter=\"%2\" verse=\"%3\" to=\"%4\">")
               .arg(book)
               .arg(chapter)
               .arg(verse)
               .arg(to)
               .toUtf8()
        + text + "</entry>\n";
}

// Genesis 1 with an introduction, ranges and a note inside a range, written out of order.
QByteArray fixture()
{
    // Seven entries in all, a count the background-load test relies on. Verse 0 marks a chapter
    // introduction, and chapter 0 with verse 0 a book introduction.
    return "<?xml version=\"1.0\"?>\n<commentary module=\"Test\" name=\"Test Notes\">\n"
        + entry(1, 1, 6, 13, "six to thirteen") + entry(1, 1, 0, 0, "chapter intro")
        + entry(1, 1, 1, 2, "one and two") + entry(1, 1, 3, 3, "three") + entry(1, 1, 8, 8, "eight")
        + entry(43, 3, 3, 3, "born again") + entry(1, 0, 0, 0, "&lt;b&gt;book&lt;/b&gt; intro")
        + "</commentary>\n";
}
} // namespace

class TestCommentaryManager : public QObject
{
    Q_OBJECT

private slots:
    void scan_namesFromFileOrModule();
    void entryFor_findsTheCoveringEntry_data();
    void entryFor_findsTheCoveringEntry();
    void chapterEntries_inVerseOrder();
    void load_damagedFileGivesClearError_data();
    void load_damagedFileGivesClearError();
    void load_missingFileIsAnErrorNotACrash();
    void rescan_keepsRegisteredAndLoadedAddsNewFiles();
    void loadInBackground_readsInWorkerThenHandsOver_data();
    void loadInBackground_readsInWorkerThenHandsOver();
    void commentaryToOpen_rememberedWhileInstalled_data();
    void commentaryToOpen_rememberedWhileInstalled();
};

// Copy.xml sorts before Scofield.xml, so it keeps the plain name and Scofield.xml gets its base
// name in parentheses. Unparsable and nameless files are still listed under their base name cut at
// the first dot ("mine.v2" gives "mine"). Only .xml files are taken.
void TestCommentaryManager::scan_namesFromFileOrModule()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("Scofield.xml"),
                      "<commentary module=\"Scofield\" name=\"Scofield Reference Notes\"/>"));
    QVERIFY(writeFile(dir.filePath("Copy.xml"),
                      "<commentary module=\"Scofield\" name=\"Scofield Reference Notes\"/>"));
    QVERIFY(writeFile(dir.filePath("mine.v2.xml"), "<commentary/>"));
    QVERIFY(writeFile(dir.filePath("broken.xml"), "\x01\x02 not xml"));
    QVERIFY(writeFile(dir.filePath("notes.txt"), "<commentary name=\"Not me\"/>"));
    CommentaryManager store;
    store.scanCommentaries(dir.path());
    // Files are taken in name order, so the copy is the one that gets its file name added.
    QCOMPARE(store.getCommentaryNames(),
             (QStringList {"Scofield Reference Notes", "Scofield Reference Notes (Scofield)",
                           "broken", "mine"}));
    QCOMPARE(store.getCommentary("Scofield Reference Notes")->module, QString("Scofield"));
    // Lookup goes by display name, not by module attribute.
    QVERIFY(!store.getCommentary("Scofield"));
}

void TestCommentaryManager::entryFor_findsTheCoveringEntry_data()
{
    QTest::addColumn<int>("book");
    QTest::addColumn<int>("chapter");
    QTest::addColumn<int>("verse");
    QTest::addColumn<QString>("expected"); // empty: no entry

    QTest::newRow("first verse of a range") << 1 << 1 << 1 << "one and two";
    QTest::newRow("last verse of a range") << 1 << 1 << 2 << "one and two";
    QTest::newRow("single verse") << 1 << 1 << 3 << "three";
    QTest::newRow("verse without a comment") << 1 << 1 << 4 << "";
    // Verse 8 lies in both 6-13 and 8-8; the single-verse note is expected.
    QTest::newRow("note inside a range wins") << 1 << 1 << 8 << "eight";
    QTest::newRow("range goes on after the note") << 1 << 1 << 9 << "six to thirteen";
    QTest::newRow("range end") << 1 << 1 << 13 << "six to thirteen";
    QTest::newRow("past the range") << 1 << 1 << 14 << "";
    QTest::newRow("chapter introduction") << 1 << 1 << 0 << "chapter intro";
    // The parser decodes &lt;b&gt; once, and the stored html keeps the resulting tags as they are.
    QTest::newRow("book introduction, HTML unescaped once") << 1 << 0 << 0 << "<b>book</b> intro";
    QTest::newRow("other book") << 43 << 3 << 3 << "born again";
    QTest::newRow("missing chapter") << 1 << 2 << 1 << "";
    QTest::newRow("missing book") << 2 << 1 << 1 << "";
    // Out-of-range numbers must yield null rather than fail.
    QTest::newRow("nonsense numbers") << -1 << 99999 << -5 << "";
}

void TestCommentaryManager::entryFor_findsTheCoveringEntry()
{
    QFETCH(int, book);
    QFETCH(int, chapter);
    QFETCH(int, verse);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("test.xml"), fixture()));
    CommentaryManager store;
    store.scanCommentaries(dir.path());
    // No explicit load precedes this, so entryFor must read the file itself.
    const CommentaryEntry *found = store.entryFor("Test Notes", book, chapter, verse);
    if (expected.isEmpty()) {
        QVERIFY2(!found, found ? qPrintable(found->html) : "");
        return;
    }
    QVERIFY(found);
    QCOMPARE(found->html, expected);
    // The returned range must actually contain the verse that was asked for.
    QVERIFY(found->verse <= verse && verse <= found->lastVerse);
    QCOMPARE(found->book, book);
    QCOMPARE(found->chapter, chapter);
}

void TestCommentaryManager::chapterEntries_inVerseOrder()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("test.xml"), fixture()));
    CommentaryManager store;
    store.scanCommentaries(dir.path());
    QStringList ranges;
    for (const CommentaryEntry *e : store.chapterEntries("Test Notes", 1, 1))
        ranges << QStringLiteral("%1-%2").arg(e->verse).arg(e->lastVerse);
    // Ordered by first verse, so 6-13 comes before 8-8 even though the file lists them
    // differently.
    QCOMPARE(ranges, (QStringList {"0-0", "1-2", "3-3", "6-13", "8-8"}));
    QVERIFY(store.chapterEntries("Test Notes", 1, 2).isEmpty());
    QVERIFY(store.chapterEntries("No such", 1, 1).isEmpty());
    QVERIFY(store.getCommentary("Test Notes")->error.isEmpty());
}

void TestCommentaryManager::load_damagedFileGivesClearError_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("error"); // part of the error; empty: none
    // Each entry is rendered like "1 2:5-5" so a whole row compares as one list.
    QTest::addColumn<QStringList>("kept"); // entries (book chapter:verse-last) read

    const QByteArray head = "<commentary name=\"Test Notes\">\n";
    QTest::newRow("cut off in an entry")
        << head + entry(1, 1, 1, 1, "first") + "<entry book=\"1\" chapter=\"1\" verse=\"2\">sec"
        << "line 3" << QStringList {"1 1:1-1"};
    QTest::newRow("mismatched tags")
        << head + entry(1, 1, 1, 1, "first") + "<entry book=\"1\" chapter=\"1\"></oops>"
        << "line 3" << QStringList {"1 1:1-1"};
    // Well-formed XML whose root is not a commentary.
    QTest::newRow("not a commentary")
        << QByteArray("<dictionary><item><title>x</title></item></dictionary>")
        << "not a commentary file" << QStringList();
    QTest::newRow("empty file") << QByteArray() << "empty" << QStringList();
    // The length is given explicitly because the data starts with a NUL byte.
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe<<\x01", 6) << " at line 1" << QStringList();
    // Book 67, book 0, a non-numeric chapter, a missing verse and whitespace-only text are all
    // dropped without an error. A "to" before its verse (5 to 3) and a missing "to" both shrink to
    // a single verse.
    QTest::newRow("entries naming no place are skipped")
        << head + entry(67, 1, 1, 1, "no such book") + entry(0, 1, 1, 1, "book zero")
            + "<entry book=\"1\" chapter=\"x\" verse=\"1\">bad chapter</entry>"
            + "<entry book=\"1\" chapter=\"2\">no verse</entry>" + entry(1, 2, 5, 3, "to before")
            + "<entry book=\"1\" chapter=\"2\" verse=\"7\">no to</entry>" + entry(1, 2, 9, 9, "  ")
            + "</commentary>"
        << "" << QStringList {"1 2:5-5", "1 2:7-7"};
}

void TestCommentaryManager::load_damagedFileGivesClearError()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, error);
    QFETCH(QStringList, kept);

    QTemporaryDir dir;
    // Naming the file "Test Notes.xml" lets rows without a name attribute fall back to the same
    // display name.
    QVERIFY(writeFile(dir.filePath("Test Notes.xml"), content));
    CommentaryManager store;
    store.scanCommentaries(dir.path());
    QCOMPARE(store.getCommentaryNames(), QStringList {"Test Notes"});
    if (!error.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Commentary XML Error: "));
    const Commentary *commentary = store.getCommentary("Test Notes");
    // Still marked loaded on error, so any entries read before the damage stay usable.
    QVERIFY(commentary && commentary->loaded);
    if (error.isEmpty())
        QVERIFY2(commentary->error.isEmpty(), qPrintable(commentary->error));
    else
        QVERIFY2(commentary->error.contains(error), qPrintable(commentary->error));
    QStringList read;
    for (const CommentaryEntry &e : commentary->entries)
        read << QStringLiteral("%1 %2:%3-%4")
                    .arg(e.book)
                    .arg(e.chapter)
                    .arg(e.verse)
                    .arg(e.lastVerse);
    QCOMPARE(read, kept);
    // None of the rows ever yields a valid Genesis 1:2 entry.
    QVERIFY(!store.entryFor("Test Notes", 1, 1, 2));
}

void TestCommentaryManager::load_missingFileIsAnErrorNotACrash()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("gone.xml"), "<commentary/>"));
    CommentaryManager store;
    store.scanCommentaries(dir.path());
    // Removed after scanning, so the commentary is registered but its read fails.
    QVERIFY(QFile::remove(dir.filePath("gone.xml")));
    const Commentary *commentary = store.getCommentary("gone");
    QVERIFY(commentary);
    QVERIFY(!commentary->loaded);
    QVERIFY(!commentary->error.isEmpty());
    QVERIFY(!store.entryFor("gone", 1, 1, 1));
}

void TestCommentaryManager::rescan_keepsRegisteredAndLoadedAddsNewFiles()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("test.xml"), fixture()));
    QVERIFY(writeFile(dir.filePath("other.xml"), "<commentary name=\"Other\"/>"));
    CommentaryManager store;
    // Attached before the first scan so that scan's emission is counted.
    QSignalSpy changed(&store, &CommentaryManager::commentariesChanged);
    store.scanCommentaries(dir.path());
    QCOMPARE(changed.size(), 1);
    const Commentary *loaded = store.getCommentary("Test Notes");
    QVERIFY(loaded && loaded->loaded);

    // Scanning again finds the same files: no copies under other names, nothing reloaded.
    store.scanCommentaries(dir.path());
    QCOMPARE(store.getCommentaryNames(), (QStringList {"Other", "Test Notes"}));
    // Rescanning an unchanged directory must not emit again.
    QCOMPARE(changed.size(), 1);

    // A new file is added, one that has gone stays registered, the loaded one stays loaded.
    QVERIFY(writeFile(dir.filePath("new.xml"), "<commentary name=\"New Notes\"/>"));
    QVERIFY(writeFile(dir.filePath("copy.xml"), fixture()));
    QVERIFY(QFile::remove(dir.filePath("other.xml")));
    // Takes no path, so it reuses the directory from the last scan.
    store.rescanCommentaries();
    QCOMPARE(changed.size(), 2);
    QCOMPARE(store.getCommentaryNames(),
             (QStringList {"New Notes", "Other", "Test Notes", "Test Notes (copy)"}));
    // Same pointer: the loaded object survives the rescan rather than being rebuilt.
    QCOMPARE(store.findCommentary("Test Notes"), loaded);
    QVERIFY(store.isLoaded("Test Notes"));
    QVERIFY(!store.isLoaded("New Notes"));
    QCOMPARE(store.entryFor("Test Notes", 43, 3, 3)->html, QString("born again"));
}

void TestCommentaryManager::loadInBackground_readsInWorkerThenHandsOver_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: the file is removed after the scan
    QTest::addColumn<int>("entries");
    QTest::addColumn<bool>("loaded");

    QTest::newRow("whole file") << fixture() << 7 << true;
    QTest::newRow("damaged file keeps what it read")
        << QByteArray("<commentary name=\"Test Notes\">") + entry(1, 1, 1, 1, "first")
            + "<entry book=\"1\""
        << 1 << true;
    QTest::newRow("file gone") << QByteArray() << 0 << false;
}

void TestCommentaryManager::loadInBackground_readsInWorkerThenHandsOver()
{
    QFETCH(QByteArray, content);
    QFETCH(int, entries);
    QFETCH(bool, loaded);

    QTemporaryDir dir;
    // The "file gone" row still writes the fixture so the scan registers it, then deletes it
    // below.
    QVERIFY(writeFile(dir.filePath("Test Notes.xml"), content.isEmpty() ? fixture() : content));
    CommentaryManager store;
    store.scanCommentaries(dir.path());
    if (content.isEmpty())
        QVERIFY(QFile::remove(dir.filePath("Test Notes.xml")));
    QSignalSpy done(&store, &CommentaryManager::commentaryLoaded);

    // Only the damaged row logs a parse warning; its entry count of 1 identifies it.
    if (entries == 1)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Commentary XML Error: "));
    store.loadInBackground("Test Notes");
    // The duplicate request must not cause a second read, and the unknown name must not emit at
    // all.
    store.loadInBackground("Test Notes"); // asked twice, read once
    store.loadInBackground("No such notes");
    // Handed over only on this thread, through the event loop.
    QVERIFY(store.isLoading("Test Notes"));
    QVERIFY(!store.isLoaded("Test Notes"));
    QVERIFY(store.findCommentary("Test Notes")->entries.isEmpty());

    // QTRY_COMPARE spins the event loop until the signal arrives or the timeout passes.
    QTRY_COMPARE(done.size(), 1);
    QCOMPARE(done.first().first().toString(), QString("Test Notes"));
    QVERIFY(!store.isLoading("Test Notes"));
    const Commentary *commentary = store.findCommentary("Test Notes");
    QCOMPARE(commentary->loaded, loaded);
    QCOMPARE(int(commentary->entries.size()), entries);
    // Both the damaged file and the vanished file are expected to report an error.
    QCOMPARE(commentary->error.isEmpty(), entries == 7);
    if (entries == 7)
        QCOMPARE(store.entryFor("Test Notes", 1, 1, 9)->html, QString("six to thirteen"));
    // Gives a late duplicate emission time to show up before the count is checked again.
    QTest::qWait(20);
    QCOMPARE(done.size(), 1);
}

void TestCommentaryManager::commentaryToOpen_rememberedWhileInstalled_data()
{
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("expected");

    const QStringList two {"Matthew Henry", "Scofield"};
    QTest::newRow("remembered installed") << "Scofield" << two << "Scofield";
    // An unknown or empty remembered name falls back to the first installed commentary.
    QTest::newRow("remembered gone") << "Treasury" << two << "Matthew Henry";
    QTest::newRow("nothing remembered") << "" << two << "Matthew Henry";
    QTest::newRow("none installed") << "Scofield" << QStringList() << "";
    // Matching is case-sensitive, so "scofield" also falls back.
    QTest::newRow("case matters") << "scofield" << two << "Matthew Henry";
}

void TestCommentaryManager::commentaryToOpen_rememberedWhileInstalled()
{
    QFETCH(QString, remembered);
    QFETCH(QStringList, installed);
    QFETCH(QString, expected);
    // A static function, so no manager instance is needed.
    QCOMPARE(CommentaryManager::commentaryToOpen(remembered, installed), expected);
}

// Needs only an event loop for the background-load signal, not a GUI application.
QTEST_GUILESS_MAIN(TestCommentaryManager)
#include "tst_commentarymanager.moc"
