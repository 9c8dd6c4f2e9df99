/*
 * Tests NoteManager against real files in temporary folders. Most tests build a manager on a path
 * and drive it through saveNote, setHighlight, setNoteText, useFile or importNotes. They then
 * check both what the manager answers and what lands on disk, often by opening a second manager on
 * the same path to read the file back. The watcher tests write the file from outside and wait with
 * the QTRY_ macros, which process events, for the change to be merged. The damaged-file and
 * failed-write tests also expect given warnings and check the damagedCopyPath, loadProblem,
 * writeFailed and unsavedReason reports.
 */
#include "data/atomicfile.h"
#include "data/notemanager.h"
#include "support/testutil.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using TestUtil::readFile;
using TestUtil::writeFile;

// Qt Test runs each private slot as a test function, and a slot ending in _data supplies the rows
// for the slot of the same name without that ending.
class TestNoteManager : public QObject
{
    Q_OBJECT

private slots:
    void freshStart_firstHighlightCreatesFile();
    void saveNote_keepsTextAndColourApart_data();
    void saveNote_keepsTextAndColourApart();
    void setters_changeOnePartOnly();
    void colour_onlyPlainHexKept_data();
    void colour_onlyPlainHexKept();
    void file_writtenInKeyOrderAndReadsBack();
    void load_oddEntries();
    void load_damagedFileKeepsOriginalBesideIt();
    void load_damagedFileReportedOnceWithCopy_data();
    void load_damagedFileReportedOnceWithCopy();
    void persist_failureReportedOnce();
    void persist_failedWriteKeepsOldFileByteForByte();
    void watch_changeFromOutsideMergedAndShown();
    void watch_conflictCopyMergedAndKeptAside();
    void watch_halfWrittenFileNeitherMergedNorOverwritten();
    void importNotes_mergesAnotherMachinesFile();
    void useFile_readsTheNewFileAndFollowsItAlone();
};

void TestNoteManager::watch_changeFromOutsideMergedAndShown()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("user_notes.xml");
    NoteManager office(path);
    office.saveNote("John", 3, 16, "office note", QString());
    // The spy is made after office's own save, so it counts only reloads caused by the outside
    // write.
    QSignalSpy reloaded(&office, &NoteManager::notesReloaded);

    // Another machine's store (through a sync engine) writes the same file.
    {
        // The inner block ends home's lifetime before office is checked, so office is the only
        // manager left following the file.
        NoteManager home(path);
        home.saveNote("Romans", 8, 28, "home note", QString());
        // home read office's note when it was built, so this changes only the colour of John 3:16.
        // After the merge office must show its own text together with home's colour.
        home.setHighlight("John", 3, 16, "#98fb98");
    }
    // Polls for up to 2000 ms while processing events, which gives the file watcher time to fire
    // and reload.
    QTRY_COMPARE_WITH_TIMEOUT(office.getNote("Romans", 8, 28), QString("home note"), 2000);
    QCOMPARE(office.getNote("John", 3, 16), QString("office note"));
    QCOMPARE(office.getHighlight("John", 3, 16), QString("#98fb98"));
    QVERIFY(reloaded.size() >= 1);

    // A note written here now keeps what came from outside.
    office.saveNote("Psalms", 23, 1, "psalm", QString());
    // A fresh manager sees only the file, so this shows that office's save wrote the merged notes
    // rather than its state from before the merge.
    NoteManager reread(path);
    QCOMPARE(reread.getNote("Romans", 8, 28), QString("home note"));
    QCOMPARE(reread.getNote("Psalms", 23, 1), QString("psalm"));
}

void TestNoteManager::watch_conflictCopyMergedAndKeptAside()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("user_notes.xml");
    NoteManager office(path);
    office.saveNote("John", 3, 16, "office text", QString());

    // A file beside the notes file whose name carries the sync-conflict part is taken by the
    // watcher as a conflict copy to merge.
    const QString copyName = "user_notes.sync-conflict-20261214-101500-ABCDEF1.xml";
    // The copy gives John 3:16 a different text and adds a highlight-only entry for Acts 2:38.
    QVERIFY(writeFile(dir.filePath(copyName), R"(<notes>
<note book="John" chapter="3" verse="16" color="">home text</note>
<note book="Acts" chapter="2" verse="38" color="#ffd700"></note>
</notes>)"));
    // The Acts highlight appearing is the sign that the copy has been merged.
    QTRY_COMPARE_WITH_TIMEOUT(office.getHighlight("Acts", 2, 38), QString("#ffd700"), 2000);
    const QString both = office.getNote("John", 3, 16);
    // Two texts for the same verse are both kept in the merged note instead of one replacing the
    // other.
    QVERIFY2(both.contains("office text") && both.contains("home text"), qPrintable(both));
    // After merging, the copy leaves the watched folder and is kept under merged/ with its name
    // unchanged. The main file is rewritten to hold the merged text.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(dir.filePath(copyName)), 2000);
    QVERIFY(QFile::exists(dir.filePath("merged/" + copyName)));
    QVERIFY(readFile(path).contains("home text"));
}

void TestNoteManager::watch_halfWrittenFileNeitherMergedNorOverwritten()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("user_notes.xml");
    NoteManager office(path);
    office.saveNote("John", 3, 16, "kept", QString());
    // A file cut off inside a note's text, so the XML does not parse.
    const QByteArray half = "<notes><note book=\"John\" chapter=\"3\" verse=\"16\" color=\"\">par";
    QVERIFY(writeFile(path, half));
    // Waits 800 ms with events processed, so the watcher can see the change. Nothing is expected
    // to come of it.
    QTest::qWait(800);
    // The partial file is neither merged into memory nor replaced by the manager's own notes, so
    // its bytes stay exactly as written.
    QCOMPARE(office.getNote("John", 3, 16), QString("kept"));
    QCOMPARE(readFile(path), half);
    // The whole file, once it comes, is merged.
    QVERIFY(writeFile(path,
                      "<notes><note book=\"John\" chapter=\"3\" verse=\"17\" "
                      "color=\"\">whole</note></notes>"));
    // A complete file written later is still picked up, so the watcher keeps following the path
    // after rejecting the partial one.
    QTRY_COMPARE_WITH_TIMEOUT(office.getNote("John", 3, 17), QString("whole"), 2000);
}

void TestNoteManager::useFile_readsTheNewFileAndFollowsItAlone()
{
    QTemporaryDir oldFolder, newFolder;
    const QString oldPath = oldFolder.filePath("user_notes.xml");
    const QString newPath = newFolder.filePath("user_notes.xml");
    NoteManager notes(oldPath);
    notes.saveNote("John", 3, 16, "old folder", QString());
    // The conflict copy is in place before the switch, as it would be in a folder that is already
    // synced.
    const QString conflict = "user_notes.sync-conflict-20261214-101500-ABCDEF1.xml";
    QVERIFY(writeFile(newPath,
                      "<notes><note book=\"Acts\" chapter=\"2\" verse=\"38\" "
                      "color=\"#ffd700\">new folder</note></notes>"));
    QVERIFY(writeFile(newFolder.filePath(conflict),
                      "<notes><note book=\"Mark\" chapter=\"1\" verse=\"1\" "
                      "color=\"\">conflict copy</note></notes>"));
    // Made after all setup, so the single signal expected comes from useFile.
    QSignalSpy reloaded(&notes, &NoteManager::notesReloaded);

    // useFile reads the new file once and emits notesReloaded exactly once for it.
    notes.useFile(newPath);
    QCOMPARE(reloaded.size(), 1);
    QCOMPARE(notes.filePath(), newPath);
    QCOMPARE(notes.getNote("Acts", 2, 38), QString("new folder"));
    // The note from the old file is gone: useFile replaces the notes in memory rather than merging
    // the two files.
    QCOMPARE(notes.getNote("John", 3, 16), QString());
    // A conflict copy waiting beside the new file is merged as at start.
    QTRY_COMPARE_WITH_TIMEOUT(notes.getNote("Mark", 1, 1), QString("conflict copy"), 2000);

    // Changes go to the new file; the old one is neither written nor followed any more.
    const QByteArray oldBytes = readFile(oldPath);
    // setNoteText writes at once, and to the new path only.
    notes.setNoteText("Acts", 2, 39, "written after");
    QVERIFY(readFile(newPath).contains("written after"));
    QCOMPARE(readFile(oldPath), oldBytes);
    // A change to the old path must be ignored now that the manager follows the new one.
    QVERIFY(writeFile(oldPath,
                      "<notes><note book=\"Ruth\" chapter=\"1\" verse=\"16\" "
                      "color=\"\">old side</note></notes>"));
    // Adds a Ruth 1:17 note to the new file by inserting it before the closing tag, so the watcher
    // on the new path sees a change.
    QVERIFY(writeFile(newPath,
                      readFile(newPath).replace("</notes>",
                                                "<note book=\"Ruth\" chapter=\"1\" "
                                                "verse=\"17\" color=\"\">synced"
                                                "</note></notes>")));
    // Waiting for 1:17 also gives any event from the old path time to arrive. Ruth 1:16 staying
    // empty shows it was not followed.
    QTRY_COMPARE_WITH_TIMEOUT(notes.getNote("Ruth", 1, 17), QString("synced"), 2000);
    QCOMPARE(notes.getNote("Ruth", 1, 16), QString());
}

void TestNoteManager::importNotes_mergesAnotherMachinesFile()
{
    QTemporaryDir dir;
    NoteManager notes(dir.filePath("user_notes.xml"));
    notes.saveNote("John", 3, 16, "mine", QString());
    QVERIFY(
        writeFile(dir.filePath("other/user_notes.xml"),
                  "<notes><note book=\"John\" chapter=\"3\" verse=\"16\" color=\"\">theirs</note>"
                  "<note book=\"Mark\" chapter=\"1\" verse=\"1\" color=\"\">start</note></notes>"));
    QString reason;
    // importNotes returns true on success and otherwise sets the reason. Here the reason is
    // printed if the import fails.
    QVERIFY2(notes.importNotes(dir.filePath("other/user_notes.xml"), &reason), qPrintable(reason));
    // The same verse in both files ends with both texts, as in the conflict-copy merge.
    QVERIFY(notes.getNote("John", 3, 16).contains("mine"));
    QVERIFY(notes.getNote("John", 3, 16).contains("theirs"));
    QCOMPARE(notes.getNote("Mark", 1, 1), QString("start"));
    // A truncated file is refused with a non-empty reason instead of merging part of it.
    QVERIFY(writeFile(dir.filePath("broken.xml"), "<notes><note book="));
    QVERIFY(!notes.importNotes(dir.filePath("broken.xml"), &reason));
    QVERIFY(!reason.isEmpty());
    // A file that does not exist is refused as well.
    QVERIFY(!notes.importNotes(dir.filePath("missing.xml"), &reason));
}

void TestNoteManager::freshStart_firstHighlightCreatesFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("user_notes.xml");
    NoteManager notes(path);
    QCOMPARE(notes.getNote("John", 3, 16), QString());
    QCOMPARE(notes.getHighlight("John", 3, 16), QString());
    // Reading notes from a manager whose file does not exist creates nothing on disk.
    QVERIFY(!QFile::exists(path));

    // Taken before the save, so the changed stamp written with the entry can be checked to be no
    // older than this.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    // A colour with no text still makes an entry, and that first entry creates the file.
    notes.saveNote("John", 3, 16, QString(), "#ffd700");
    // The element as other readers know it, and when it changed (which they skip).
    QByteArray file = readFile(path);
    // Captures the changed attribute with its millisecond value. It is removed from the bytes
    // below, so the rest of the file can be compared exactly.
    static const QRegularExpression changed(QStringLiteral(" changed=\"(\\d+)\""));
    const QRegularExpressionMatch time = changed.match(QString::fromUtf8(file));
    QVERIFY(time.hasMatch());
    QVERIFY(time.captured(1).toLongLong() >= before);
    file.replace(time.captured(0).toUtf8(), "");
    const QByteArray expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<notes>\n"
        "    <note book=\"John\" chapter=\"3\" verse=\"16\" color=\"#ffd700\"></note>\n"
        "</notes>\n";
    // The file has an XML declaration, four-space indentation, attributes in the order book,
    // chapter, verse, color, and an open and close tag around empty text.
    QCOMPARE(file, expected);
    QCOMPARE(notes.getHighlight("John", 3, 16), QString("#ffd700"));
}

void TestNoteManager::saveNote_keepsTextAndColourApart_data()
{
    // Each row holds the verse, the text and colour of the first save, those of the second save,
    // and then the text and colour expected afterwards.
    QTest::addColumn<int>("verse");
    QTest::addColumn<QString>("firstText");
    QTest::addColumn<QString>("firstColor");
    QTest::addColumn<QString>("secondText");
    QTest::addColumn<QString>("secondColor");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("color");

    // What the reader passes: highlight, margin note, removing a highlight, chapter note.
    QTest::newRow("highlight keeps a margin note") << 28 << "my note"
                                                   << ""
                                                   << ""
                                                   << "#ffd700"
                                                   << "my note"
                                                   << "#ffd700";
    // Empty text together with an empty colour on a verse removes the highlight and keeps the
    // note: my note with #ffd700, then empty and empty, gives my note with no colour.
    QTest::newRow("removing a highlight keeps the margin note") << 28 << "my note"
                                                                << "#ffd700"
                                                                << ""
                                                                << ""
                                                                << "my note"
                                                                << "";
    // With text given and an empty colour, the colour is kept: empty with #ffd700, then my note
    // with empty, gives my note with #ffd700.
    QTest::newRow("margin note keeps a highlight") << 28 << ""
                                                   << "#ffd700"
                                                   << "my note"
                                                   << ""
                                                   << "my note"
                                                   << "#ffd700";
    QTest::newRow("new margin note replaces the old one") << 28 << "old note"
                                                          << "#ffd700"
                                                          << "new note"
                                                          << ""
                                                          << "new note"
                                                          << "#ffd700";
    QTest::newRow("note and colour given together") << 28 << "old note"
                                                    << "#ffd700"
                                                    << "new note"
                                                    << "#00ff00"
                                                    << "new note"
                                                    << "#00ff00";
    // On verse 0, the chapter note, empty text with an empty colour clears the text.
    QTest::newRow("chapter note emptied by deleting its text") << 0 << "chapter thoughts"
                                                               << ""
                                                               << ""
                                                               << ""
                                                               << ""
                                                               << "";
}

void TestNoteManager::saveNote_keepsTextAndColourApart()
{
    QFETCH(int, verse);
    QFETCH(QString, firstText);
    QFETCH(QString, firstColor);
    QFETCH(QString, secondText);
    QFETCH(QString, secondColor);

    QTemporaryDir dir;
    const QString path = dir.filePath("user_notes.xml");
    NoteManager notes(path);
    // The first save sets up the entry and the second is the call under test.
    notes.saveNote("Romans", 8, verse, firstText, firstColor);
    notes.saveNote("Romans", 8, verse, secondText, secondColor);
    QTEST(notes.getNote("Romans", 8, verse), "text");
    QTEST(notes.getHighlight("Romans", 8, verse), "color");

    NoteManager reread(path); // the entry stays, even when empty
    QTEST(reread.getNote("Romans", 8, verse), "text");
    QTEST(reread.getHighlight("Romans", 8, verse), "color");
    // The two saves update one entry instead of adding a second one, even in the row that leaves
    // both parts empty.
    QCOMPARE(readFile(path).count("<note "), 1);
}

void TestNoteManager::setters_changeOnePartOnly()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("user_notes.xml");
    NoteManager notes(path);
    notes.saveNote("Romans", 8, 28, "all things", "#ffd700");

    // An empty colour given to setHighlight clears only the highlight and leaves the text alone.
    notes.setHighlight("Romans", 8, 28, QString());
    QCOMPARE(notes.getNote("Romans", 8, 28), QString("all things"));
    QCOMPARE(notes.getHighlight("Romans", 8, 28), QString());
    notes.setHighlight("Romans", 8, 28, "#00ff00");
    notes.setNoteText("Romans", 8, 28, QString()); // the only way to remove a margin note
    QCOMPARE(notes.getNote("Romans", 8, 28), QString());
    QCOMPARE(notes.getHighlight("Romans", 8, 28), QString("#00ff00"));
    // A value that is not plain hex is stored as no highlight, so it clears the #00ff00 instead of
    // being ignored.
    notes.setHighlight("Romans", 8, 28, "url(/dev/zero)");
    QCOMPARE(notes.getHighlight("Romans", 8, 28), QString());

    // After the last setter both parts are empty, and the file read back agrees.
    NoteManager reread(path);
    QCOMPARE(reread.getNote("Romans", 8, 28), QString());
    QCOMPARE(reread.getHighlight("Romans", 8, 28), QString());
}

void TestNoteManager::colour_onlyPlainHexKept_data()
{
    // Only '#' followed by exactly six hex digits, in either case, is kept as given. Names, the
    // three-digit form, extra or leading characters, and anything after the digits all become
    // empty.
    QTest::addColumn<QString>("color");
    QTest::addColumn<QString>("kept");

    QTest::newRow("reader's gold") << "#ffd700"
                                   << "#ffd700";
    QTest::newRow("upper case") << "#FFD700"
                                << "#FFD700";
    QTest::newRow("colour name") << "red"
                                 << "";
    QTest::newRow("short form") << "#fd0"
                                << "";
    QTest::newRow("too long") << "#ffd7000"
                              << "";
    QTest::newRow("not hex") << "#ffd70g"
                             << "";
    QTest::newRow("leading blank") << " #ffd700"
                                   << "";
    QTest::newRow("breaks out of the style") << "red'><img src='/dev/zero'>"
                                             << "";
    QTest::newRow("hex then more") << "#ffd700;background:url(/dev/zero)"
                                   << "";
}

void TestNoteManager::colour_onlyPlainHexKept()
{
    QFETCH(QString, color);
    QFETCH(QString, kept);

    QTemporaryDir dir;
    const QString stored = dir.filePath("stored.xml");
    NoteManager notes(stored);
    notes.saveNote("John", 3, 16, "note", color);
    QCOMPARE(notes.getHighlight("John", 3, 16), kept);
    // A temporary manager on the same file checks that the rule held for what was written, not
    // only for what is in memory.
    QCOMPARE(NoteManager(stored).getHighlight("John", 3, 16), kept);

    // A file written by hand or by another program is checked when it is read.
    const QString handWritten = dir.filePath("handwritten.xml");
    // Escaping keeps quotes and angle brackets in the bad values from breaking the XML itself, so
    // the file parses and the read is refused only by the colour rule.
    QString escaped = color.toHtmlEscaped();
    QVERIFY(writeFile(handWritten,
                      "<notes><note book=\"John\" chapter=\"3\" verse=\"16\" color=\""
                          + escaped.toUtf8() + "\">note</note></notes>"));
    NoteManager loaded(handWritten);
    QCOMPARE(loaded.getHighlight("John", 3, 16), kept);
    // A refused colour does not cost the entry its text.
    QCOMPARE(loaded.getNote("John", 3, 16), QString("note"));
}

void TestNoteManager::file_writtenInKeyOrderAndReadsBack()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("user_notes.xml");
    const QString chapterNote = "Line one <b> & \"two\"\n\tline three\nfour";
    {
        NoteManager notes(path);
        notes.saveNote("Genesis", 1, 2, "two", QString());
        notes.saveNote("Genesis", 1, 10, "ten", QString());
        notes.saveNote("Genesis", 1, 0, chapterNote, QString());
        notes.saveNote("Genesis", 1, 3, QString("bell\x07 and \xef\xbf\xbf gone"), QString());
        // XML parsing turns \r\n and a lone \r into \n, so reading these line ends back exactly
        // shows the writer keeps carriage returns through the file.
        notes.saveNote("Genesis", 1, 4, "windows\r\nline\rends", QString());
    }
    const QByteArray file = readFile(path);
    // Positions in the file show the order of writing. Keys compare as text, not as numbers, so
    // "10" comes before "2".
    const qsizetype zero = file.indexOf("verse=\"0\"");
    const qsizetype ten = file.indexOf("verse=\"10\"");
    const qsizetype two = file.indexOf("verse=\"2\"");
    QVERIFY(zero >= 0 && zero < ten && ten < two); // Genesis|1|0 < Genesis|1|10 < Genesis|1|2
    // Markup characters in note text are escaped as entities instead of being written as raw XML.
    QVERIFY(file.contains("&lt;b&gt; &amp;"));

    NoteManager reread(path);
    QCOMPARE(reread.getNote("Genesis", 1, 0), chapterNote);
    QCOMPARE(reread.getNote("Genesis", 1, 10), QString("ten"));
    // Characters XML cannot hold are dropped instead of making the file unreadable.
    QCOMPARE(reread.getNote("Genesis", 1, 3), QString("bell and  gone"));
    QCOMPARE(reread.getNote("Genesis", 1, 4), QString("windows\r\nline\rends"));
    // Reading the file the manager wrote itself must never count as damage.
    QVERIFY(reread.damagedCopyPath().isEmpty());
}

void TestNoteManager::load_oddEntries()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("user_notes.xml");
    // Note elements are found at any depth under any root element, not only directly under a notes
    // root.
    QVERIFY(writeFile(path, R"(<?xml version="1.0"?>
        <anything><deeper>
          <note book="John" chapter="3" verse="16" color="red">first</note>
          <note book="John" chapter="3" verse="16" color="">second</note>
          <note>no attributes</note>
          <note book="Acts" chapter="two" verse="x">not numbers</note>
          <other book="Acts" chapter="1" verse="1">ignored</other>
        </deeper></anything>)"));
    NoteManager notes(path);
    // For the duplicate Jn 3:16 entry, the later one replaces the earlier, so its text is the one
    // kept.
    QCOMPARE(notes.getNote("John", 3, 16), QString("second"));
    QCOMPARE(notes.getHighlight("John", 3, 16), QString());
    // A note without attributes is read with an empty book and chapter and verse 0.
    QCOMPARE(notes.getNote(QString(), 0, 0), QString("no attributes"));
    // A chapter or verse that is not a number is read as 0.
    QCOMPARE(notes.getNote("Acts", 0, 0), QString("not numbers"));
    // Elements with any other name are skipped even when they carry the same attributes.
    QCOMPARE(notes.getNote("Acts", 1, 1), QString());
}

void TestNoteManager::load_damagedFileKeepsOriginalBesideIt()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("user_notes.xml");
    // A child element inside a note counts as damage. Reading stops there, keeping the notes
    // before it and dropping the ones after.
    const QByteArray damaged = R"(<notes>
        <note book="John" chapter="1" verse="1" color="">kept</note>
        <note book="John" chapter="1" verse="2" color="">child <b>element</b></note>
        <note book="John" chapter="1" verse="3" color="">unread</note>
        </notes>)";
    QVERIFY(writeFile(path, damaged));

    // Both warnings must be emitted in this order. Qt Test fails the test otherwise and keeps them
    // out of the output.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Notes file is damaged"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Kept the damaged notes file"));
    NoteManager notes(path);
    QCOMPARE(notes.getNote("John", 1, 1), QString("kept"));
    QCOMPARE(notes.getNote("John", 1, 3), QString());
    // Kept at start, so the user can be told where it is; the file then holds what was read.
    const QString copy = notes.damagedCopyPath();
    // The copy sits beside the notes file, named after it plus ".damaged-" and a suffix.
    QVERIFY(copy.startsWith(path + ".damaged-"));
    QCOMPARE(readFile(copy), damaged);
    // At start the notes file is rewritten with only what could be read.
    QVERIFY(readFile(path).contains(">kept<"));
    QVERIFY(!readFile(path).contains("unread"));

    notes.saveNote("John", 1, 4, "new", QString());
    // Later saves leave the copy unchanged.
    QCOMPARE(readFile(copy), damaged);
    QVERIFY(readFile(path).contains(">new<"));

    notes.saveNote("John", 1, 5, "again", QString()); // only one copy
    NoteManager nextStart(path); // and no more at the next start
    QVERIFY(nextStart.loadProblem().isEmpty());
    QCOMPARE(nextStart.getNote("John", 1, 1), QString("kept"));
    // One damaged copy exists in the folder after two more saves and a second start.
    QCOMPARE(QDir(dir.path()).entryList({"*.damaged-*"}).size(), 1);
}

void TestNoteManager::load_damagedFileReportedOnceWithCopy_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("damaged");

    QTest::newRow("whole file") << QByteArray("<notes><note book=\"A\" chapter=\"1\" verse=\"1\" "
                                              "color=\"\">a</note></notes>")
                                << false;
    QTest::newRow("no notes yet") << QByteArray("<?xml version=\"1.0\"?>\n<notes>\n</notes>\n")
                                  << false;
    QTest::newRow("truncated") << QByteArray("<notes><note book=\"A\" chapter=\"1\" verse=\"1\" "
                                             "color=\"\">a</note><note book=\"A\" cha")
                               << true;
    // We never write an empty file: an empty one lost its notes somewhere else.
    QTest::newRow("empty") << QByteArray() << true;
    // The length is given so the QByteArray keeps the bytes after the leading NUL.
    QTest::newRow("binary") << QByteArray("\x00\x01\xff\xfe garbage", 12) << true;
}

void TestNoteManager::load_damagedFileReportedOnceWithCopy()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, damaged);

    QTemporaryDir dir;
    const QString path = dir.filePath("user_notes.xml");
    QVERIFY(writeFile(path, content));
    if (damaged) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Notes file is damaged"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Kept the damaged notes file"));
    }
    NoteManager notes(path);
    QCOMPARE(notes.loadProblem().isEmpty(), !damaged);
    QCOMPARE(notes.damagedCopyPath().isEmpty(), !damaged);
    if (damaged) {
        // loadProblem names both the notes file and the copy, in native separators, so it can be
        // shown to the user as it stands.
        QVERIFY(notes.loadProblem().contains(QDir::toNativeSeparators(path)));
        QVERIFY(notes.loadProblem().contains(QDir::toNativeSeparators(notes.damagedCopyPath())));
        QCOMPARE(readFile(notes.damagedCopyPath()), content);
        // Written afresh with what could be read; the next start is quiet.
        NoteManager nextStart(path);
        QVERIFY(nextStart.loadProblem().isEmpty());
        // The next start reads the rewritten file and gets the same notes. For the empty and
        // binary rows that is nothing, so both sides are empty.
        QCOMPARE(nextStart.getNote("A", 1, 1), notes.getNote("A", 1, 1));
    } else {
        QCOMPARE(readFile(path), content); // reading a whole file never writes
    }
}

void TestNoteManager::persist_failureReportedOnce()
{
    QTemporaryDir dir;
    // The folder does not exist, and the saves fail because it is not created for them.
    const QString folder = dir.filePath("missing");
    NoteManager notes(folder + "/user_notes.xml");
    QSignalSpy failures(&notes, &NoteManager::writeFailed);

    // One warning is expected for all three failing saves.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Notes not saved"));
    for (int i = 1; i <= 3; ++i) // typing: one warning, not one per keystroke
        notes.saveNote("Psalms", 23, 0, QString(i, 'x'), QString());
    QCOMPARE(failures.size(), 1);
    QVERIFY(failures.first().first().toString().contains("user_notes.xml"));
    QCOMPARE(notes.getNote("Psalms", 23, 0), QString("xxx")); // kept in memory
    QVERIFY(notes.hasUnsavedChanges());
    // unsavedReason is the same text that was sent with writeFailed.
    QCOMPARE(notes.unsavedReason(), failures.first().first().toString());

    // Once the folder exists, the next save writes every note held in memory, including those
    // whose writes failed.
    QVERIFY(QDir().mkpath(folder));
    notes.saveNote("Psalms", 23, 1, "saved", QString());
    QVERIFY(readFile(folder + "/user_notes.xml").contains("xxx"));
    QVERIFY(!notes.hasUnsavedChanges());
    QVERIFY(notes.unsavedReason().isEmpty());
    // After a successful write the once-only rule starts over, so a new failure is reported again
    // and the count reaches 2.
    QVERIFY(QDir(folder).removeRecursively());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Notes not saved"));
    notes.saveNote("Psalms", 23, 2, "lost again", QString());
    QCOMPARE(failures.size(), 2);
}

void TestNoteManager::persist_failedWriteKeepsOldFileByteForByte()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("user_notes.xml");
    NoteManager notes(path);
    notes.saveNote("Psalms", 23, 1, "The Lord is my shepherd", "#ffd700");
    const QByteArray before = readFile(path);
    QVERIFY(!before.isEmpty());
    QSignalSpy failures(&notes, &NoteManager::writeFailed);

    // Makes atomic writes fail with this reason until it is cleared with an empty string.
    setAtomicWriteFailureForTesting("No space left on device");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Notes not saved"));
    notes.saveNote("Psalms", 23, 2, "I shall not want", QString());
    notes.saveNote("Psalms", 23, 3, "He restoreth my soul", QString());
    setAtomicWriteFailureForTesting(QString());

    // The failed writes leave the old file byte for byte. Counting hidden files too shows no
    // temporary file is left beside it.
    QCOMPARE(readFile(path), before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList {"user_notes.xml"});
    // Two failing saves in a row give one writeFailed signal.
    QCOMPARE(failures.size(), 1);
    QVERIFY(notes.unsavedReason().contains("No space left on device"));
    QVERIFY(notes.hasUnsavedChanges());

    // Quitting tries once more; with room again everything is written.
    QVERIFY(notes.persist());
    QVERIFY(!notes.hasUnsavedChanges());
    NoteManager reread(path);
    QCOMPARE(reread.getNote("Psalms", 23, 3), QString("He restoreth my soul"));
    QCOMPARE(reread.getHighlight("Psalms", 23, 1), QString("#ffd700"));
}

// QTEST_GUILESS_MAIN builds a QCoreApplication, whose event loop is enough for the file watcher
// and signals these tests use.
QTEST_GUILESS_MAIN(TestNoteManager)
#include "tst_notemanager.moc"
