#include "data/notemanager.h"
#include "support/testutil.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using TestUtil::readFile;
using TestUtil::writeFile;

class TestNoteManager : public QObject
{
    Q_OBJECT

private slots:
    void freshStart_firstHighlightCreatesFile();
    void saveNote_replacesTextAndColourTogether_data();
    void saveNote_replacesTextAndColourTogether();
    void file_writtenInKeyOrderAndReadsBack();
    void load_oddEntries();
    void load_damagedFileKeepsOriginalBesideIt();
    void persist_failureReportedOnce();
};

void TestNoteManager::freshStart_firstHighlightCreatesFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("user_notes.xml");
    NoteManager notes(path);
    QCOMPARE(notes.getNote("John", 3, 16), QString());
    QCOMPARE(notes.getHighlight("John", 3, 16), QString());
    QVERIFY(!QFile::exists(path));

    notes.saveNote("John", 3, 16, QString(), "#ffd700");
    const QByteArray expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<notes>\n"
                                "    <note book=\"John\" chapter=\"3\" verse=\"16\" color=\"#ffd700\"></note>\n"
                                "</notes>\n";
    QCOMPARE(readFile(path), expected);
    QCOMPARE(notes.getHighlight("John", 3, 16), QString("#ffd700"));
}

void TestNoteManager::saveNote_replacesTextAndColourTogether_data()
{
    QTest::addColumn<QString>("firstText");
    QTest::addColumn<QString>("firstColor");
    QTest::addColumn<QString>("secondText");
    QTest::addColumn<QString>("secondColor");

    // What the reader passes: highlight, margin note, removing a highlight.
    QTest::newRow("highlight clears a margin note") << "my note" << "" << "" << "#ffd700";
    QTest::newRow("margin note clears a highlight") << "" << "#ffd700" << "my note" << "";
    QTest::newRow("removing a highlight clears both") << "my note" << "#ffd700" << "" << "";
}

void TestNoteManager::saveNote_replacesTextAndColourTogether()
{
    QFETCH(QString, firstText);
    QFETCH(QString, firstColor);
    QFETCH(QString, secondText);
    QFETCH(QString, secondColor);

    QTemporaryDir dir;
    const QString path = dir.filePath("user_notes.xml");
    NoteManager notes(path);
    notes.saveNote("Romans", 8, 28, firstText, firstColor);
    notes.saveNote("Romans", 8, 28, secondText, secondColor);
    QCOMPARE(notes.getNote("Romans", 8, 28), secondText);
    QCOMPARE(notes.getHighlight("Romans", 8, 28), secondColor);

    NoteManager reread(path); // the entry stays, even when empty
    QCOMPARE(reread.getNote("Romans", 8, 28), secondText);
    QCOMPARE(reread.getHighlight("Romans", 8, 28), secondColor);
    QCOMPARE(readFile(path).count("<note "), 1);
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
        notes.saveNote("Genesis", 1, 4, "windows\r\nline\rends", QString());
    }
    const QByteArray file = readFile(path);
    const qsizetype zero = file.indexOf("verse=\"0\"");
    const qsizetype ten = file.indexOf("verse=\"10\"");
    const qsizetype two = file.indexOf("verse=\"2\"");
    QVERIFY(zero >= 0 && zero < ten && ten < two); // Genesis|1|0 < Genesis|1|10 < Genesis|1|2
    QVERIFY(file.contains("&lt;b&gt; &amp;"));

    NoteManager reread(path);
    QCOMPARE(reread.getNote("Genesis", 1, 0), chapterNote);
    QCOMPARE(reread.getNote("Genesis", 1, 10), QString("ten"));
    // Characters XML cannot hold are dropped instead of making the file unreadable.
    QCOMPARE(reread.getNote("Genesis", 1, 3), QString("bell and  gone"));
    QCOMPARE(reread.getNote("Genesis", 1, 4), QString("windows\r\nline\rends"));
    QVERIFY(reread.damagedCopyPath().isEmpty());
}

void TestNoteManager::load_oddEntries()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("user_notes.xml");
    QVERIFY(writeFile(path, R"(<?xml version="1.0"?>
        <anything><deeper>
          <note book="John" chapter="3" verse="16" color="red">first</note>
          <note book="John" chapter="3" verse="16" color="">second</note>
          <note>no attributes</note>
          <note book="Acts" chapter="two" verse="x">not numbers</note>
          <other book="Acts" chapter="1" verse="1">ignored</other>
        </deeper></anything>)"));
    NoteManager notes(path);
    QCOMPARE(notes.getNote("John", 3, 16), QString("second"));
    QCOMPARE(notes.getHighlight("John", 3, 16), QString());
    QCOMPARE(notes.getNote(QString(), 0, 0), QString("no attributes"));
    QCOMPARE(notes.getNote("Acts", 0, 0), QString("not numbers"));
    QCOMPARE(notes.getNote("Acts", 1, 1), QString());
}

void TestNoteManager::load_damagedFileKeepsOriginalBesideIt()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("user_notes.xml");
    const QByteArray damaged = R"(<notes>
        <note book="John" chapter="1" verse="1" color="">kept</note>
        <note book="John" chapter="1" verse="2" color="">child <b>element</b></note>
        <note book="John" chapter="1" verse="3" color="">unread</note>
        </notes>)";
    QVERIFY(writeFile(path, damaged));

    NoteManager notes(path);
    QCOMPARE(notes.getNote("John", 1, 1), QString("kept"));
    QCOMPARE(notes.getNote("John", 1, 3), QString());

    notes.saveNote("John", 1, 4, "new", QString());
    const QString copy = notes.damagedCopyPath();
    QVERIFY(copy.startsWith(path + ".damaged-"));
    QCOMPARE(readFile(copy), damaged);
    QVERIFY(readFile(path).contains(">new<"));

    notes.saveNote("John", 1, 5, "again", QString()); // only the first rewrite keeps a copy
    QCOMPARE(QDir(dir.path()).entryList({"*.damaged-*"}).size(), 1);

    // A truncated file counts as damaged too; an empty one holds nothing to keep.
    QVERIFY(writeFile(path, damaged.left(90)));
    NoteManager truncated(path);
    truncated.saveNote("John", 1, 6, "x", QString());
    QVERIFY(!truncated.damagedCopyPath().isEmpty());
    QVERIFY(writeFile(path, QByteArray()));
    NoteManager empty(path);
    empty.saveNote("John", 1, 7, "x", QString());
    QVERIFY(empty.damagedCopyPath().isEmpty());
}

void TestNoteManager::persist_failureReportedOnce()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("missing");
    NoteManager notes(folder + "/user_notes.xml");
    QSignalSpy failures(&notes, &NoteManager::writeFailed);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Notes not saved"));
    for (int i = 1; i <= 3; ++i) // typing: one warning, not one per keystroke
        notes.saveNote("Psalms", 23, 0, QString(i, 'x'), QString());
    QCOMPARE(failures.size(), 1);
    QVERIFY(failures.first().first().toString().contains("user_notes.xml"));
    QCOMPARE(notes.getNote("Psalms", 23, 0), QString("xxx")); // kept in memory

    QVERIFY(QDir().mkpath(folder));
    notes.saveNote("Psalms", 23, 1, "saved", QString());
    QVERIFY(readFile(folder + "/user_notes.xml").contains("xxx"));
    QVERIFY(QDir(folder).removeRecursively());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Notes not saved"));
    notes.saveNote("Psalms", 23, 2, "lost again", QString());
    QCOMPARE(failures.size(), 2);
}

QTEST_GUILESS_MAIN(TestNoteManager)
#include "tst_notemanager.moc"
