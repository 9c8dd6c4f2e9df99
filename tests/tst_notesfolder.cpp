// The one notes folder: where it is, and moving the pastor's files to another one safely.
#include "data/notesfolder.h"
#include "data/notesfoldermove.h"
#include "support/testutil.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Files the notes folder counts as its own, with their contents. The move and bring-along tests
// compare each file against these bytes afterwards. The keys are paths relative to the folder, so
// "Sermons/2025/Advent.odt" puts a file two folders deep.
const QMap<QString, QByteArray> kOwnFiles = {
    {"user_notes.xml", "<notes/>"},
    {"Sermons/God So Loved.odt", "sermon"},
    {"Sermons/2025/Advent.odt", "older sermon"},
    {"library/book.epub", "book"},
};

// Fills a folder with every file of kOwnFiles plus other.txt. other.txt is the control that shows
// only the folder's own files are carried.
void writeOwnFiles(const QString &folder)
{
    for (auto it = kOwnFiles.cbegin(); it != kOwnFiles.cend(); ++it)
        QVERIFY(TestUtil::writeFile(QDir(folder).filePath(it.key()), it.value()));
    // Not ours: stays where it is.
    QVERIFY(TestUtil::writeFile(QDir(folder).filePath("other.txt"), "other"));
}

} // namespace

// QtTest runs each private slot in the order declared. A slot with a matching _data slot runs once
// per row of that table.
class TestNotesFolder : public QObject
{
    Q_OBJECT

private slots:
    // Test mode makes QStandardPaths hand out test-only locations, so defaultPath and saved
    // settings never reach the user's real folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void folderInUse()
    {
        // The default folder is named Verantis, but the next check shows it is not placed straight
        // in the home folder.
        QVERIFY(NotesFolder::defaultPath().endsWith(QStringLiteral("/Verantis")));
        QVERIFY(!NotesFolder::defaultPath().startsWith(QDir::homePath() + "/Verantis"));
        // The trailing slash is dropped: the expected paths below have single slashes,
        // "/srv/sync/notes/user_notes.xml" rather than "notes//user_notes.xml".
        NotesFolder::use(QStringLiteral("/srv/sync/notes/"));
        QCOMPARE(NotesFolder::notesFile(), QStringLiteral("/srv/sync/notes/user_notes.xml"));
        QCOMPARE(NotesFolder::sermonsFolder(), QStringLiteral("/srv/sync/notes/Sermons"));
        // An empty choice clears the folder in use, so path() falls back to the default.
        NotesFolder::use(QString());
        QCOMPARE(NotesFolder::path(), NotesFolder::defaultPath());
    }

    // moveOwnFiles must carry every listed file with its content, delete the originals and the
    // emptied Sermons folder, and leave other.txt behind.
    void move_carriesEverythingOfOurs()
    {
        QTemporaryDir from, to;
        writeOwnFiles(from.path());
        // A fresh folder holds none of the own files. holdsOwnFiles is false here and true at the
        // end, so it looks at what the folder contains.
        QVERIFY(!NotesFolder::holdsOwnFiles(to.path()));
        QString reason;
        // reason is filled when the move fails; printing it shows the cause if this check fails.
        QVERIFY2(NotesFolder::moveOwnFiles(from.path(), to.path(), &reason), qPrintable(reason));
        for (auto it = kOwnFiles.cbegin(); it != kOwnFiles.cend(); ++it) {
            QCOMPARE(TestUtil::readFile(to.filePath(it.key())), it.value());
            QVERIFY(!QFile::exists(from.filePath(it.key())));
        }
        // The whole Sermons tree is gone, 2025 subfolder included, so folders the move empties are
        // removed too.
        QVERIFY(!QFile::exists(from.filePath("Sermons")));
        QVERIFY(QFile::exists(from.filePath("other.txt")));
        QVERIFY(!QFile::exists(to.filePath("other.txt")));
        QVERIFY(NotesFolder::holdsOwnFiles(to.path()));
    }

    // Each failure returns false with a reason and leaves no partial result. The call into
    // Sermons/inner shows a target inside the source is refused as well.
    void move_failsWholeAndLeavesEveryFile()
    {
        QTemporaryDir from, to;
        writeOwnFiles(from.path());
        QString reason;

        // A sermon of the same name is already there: neither is overwritten.
        QVERIFY(TestUtil::writeFile(to.filePath("Sermons/2025/Advent.odt"), "theirs"));
        QVERIFY(!NotesFolder::moveOwnFiles(from.path(), to.path(), &reason));
        QVERIFY2(reason.contains("Advent.odt"), qPrintable(reason));
        QCOMPARE(TestUtil::readFile(to.filePath("Sermons/2025/Advent.odt")), QByteArray("theirs"));
        // The refusal leaves none of our files in the target, not even the notes file that had no
        // clash.
        QVERIFY(!QFile::exists(to.filePath("user_notes.xml")));

        // Into a folder inside the current one.
        QVERIFY(!NotesFolder::moveOwnFiles(from.path(), from.filePath("Sermons/inner"), &reason));

        // A copy that cannot be made (a file stands where the library folder would go): the
        // copies made before it go again, and every original stays.
        QTemporaryDir blocked;
        // A plain file named library stops the library folder from being made, so copying
        // library/book.epub fails after other files may already have been copied.
        QVERIFY(TestUtil::writeFile(blocked.filePath("library"), "a file"));
        QVERIFY(!NotesFolder::moveOwnFiles(from.path(), blocked.path(), &reason));
        QVERIFY2(reason.contains("book.epub"), qPrintable(reason));
        QVERIFY(!QFile::exists(blocked.filePath("user_notes.xml")));
        QVERIFY(!QFile::exists(blocked.filePath("Sermons/God So Loved.odt")));
        // Not just the copied files but the Sermons folder made for them is removed again.
        QVERIFY(!QFile::exists(blocked.filePath("Sermons")));
        for (auto it = kOwnFiles.cbegin(); it != kOwnFiles.cend(); ++it)
            QCOMPARE(TestUtil::readFile(from.filePath(it.key())), it.value());
    }

    // Each row holds two paths and the Relation expected for them. The enum is stored as int so
    // the column needs no registered metatype.
    void relation_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("expected");
        const auto row = [](const char *name, const char *current, const char *chosen,
                            NotesFolderMove::Relation expected) {
            QTest::newRow(name) << QString::fromLatin1(current) << QString::fromLatin1(chosen)
                                << int(expected);
        };
        using R = NotesFolderMove::Relation;
        row("same", "/srv/notes", "/srv/notes", R::Same);
        // A trailing slash and ".." do not count, so paths are compared after cleaning, not as raw
        // strings.
        row("same with a slash", "/srv/notes", "/srv/notes/", R::Same);
        row("same written roundabout", "/srv/notes", "/srv/other/../notes", R::Same);
        row("inside", "/srv/notes", "/srv/notes/Sermons", R::Inside);
        row("deep inside", "/srv/notes", "/srv/notes/a/b", R::Inside);
        // Contains is the reverse of Inside: the chosen folder holds the current one, and the root
        // "/" holds everything.
        row("holds the current", "/srv/notes/a", "/srv", R::Contains);
        row("whole disk", "/srv/notes", "/", R::Contains);
        // "/srv/notes2" begins with "/srv/notes" but is a sibling folder. Inside must therefore
        // need a separator after the prefix, not just matching leading characters.
        row("same start of name", "/srv/notes", "/srv/notes2", R::Apart);
        row("shorter name", "/srv/notes2", "/srv/notes", R::Apart);
        row("beside", "/srv/notes", "/home/pastor/Sync", R::Apart);
    }

    void relation()
    {
        QFETCH(QString, current);
        QFETCH(QString, chosen);
        QFETCH(int, expected);
        // The Relation is cast to int to compare with the int column.
        QCOMPARE(int(NotesFolderMove::relation(current, chosen)), expected);
    }

    // Each row names how the chosen folder is set up, the Step plan must pick, and a text its
    // reason must contain.
    void plan_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("reasonHas");
        using S = NotesFolderMove::Step;
        // The current folder is "current"; the chosen one "chosen"; setup names what is there.
        QTest::newRow("empty folder") << "empty" << int(S::Move) << "";
        // A chosen folder that does not exist yet can still be moved into.
        QTest::newRow("folder not there yet") << "missing" << int(S::Move) << "";
        QTest::newRow("only files of others") << "other" << int(S::Move) << "";
        // Own files already in the chosen folder lead to Ask, not Move. One sermon alone is
        // enough.
        QTest::newRow("holds notes") << "notes" << int(S::Ask) << "";
        QTest::newRow("holds only a sermon") << "sermon" << int(S::Ask) << "";
        QTest::newRow("the current one") << "same" << int(S::Refuse) << "already";
        // A symbolic link to the current folder is refused like the folder itself, so plan
        // compares the folders the links resolve to.
        QTest::newRow("a link to the current one") << "link" << int(S::Refuse) << "already";
        QTest::newRow("inside the current one") << "inside" << int(S::Refuse) << "inside";
        QTest::newRow("holds the current one") << "outside" << int(S::Refuse) << "lies inside";
        QTest::newRow("a file") << "file" << int(S::Refuse) << "not a folder";
    }

    // Every row starts from a fresh root whose "current" folder holds a notes file, so only the
    // chosen side differs.
    void plan()
    {
        QFETCH(QString, setup);
        QFETCH(int, step);
        QFETCH(QString, reasonHas);
        QTemporaryDir root;
        const QString current = root.filePath("current");
        QString chosen = root.filePath("chosen");
        QVERIFY(TestUtil::writeFile(QDir(current).filePath("user_notes.xml"), "<notes/>"));
        // "missing" matches no branch, so chosen is never created. "link" makes chosen a symbolic
        // link to current. "outside" makes chosen the root, which holds current. "file" makes
        // chosen a regular file.
        if (setup == "empty")
            QVERIFY(QDir().mkpath(chosen));
        else if (setup == "other")
            QVERIFY(TestUtil::writeFile(QDir(chosen).filePath("todo.txt"), "x"));
        else if (setup == "notes")
            QVERIFY(TestUtil::writeFile(QDir(chosen).filePath("user_notes.xml"), "<notes/>"));
        else if (setup == "sermon")
            QVERIFY(TestUtil::writeFile(QDir(chosen).filePath("Sermons/Easter.odt"), "x"));
        else if (setup == "same")
            chosen = current;
        else if (setup == "link")
            QVERIFY(QFile::link(current, chosen));
        else if (setup == "inside")
            chosen = QDir(current).filePath("Sermons");
        else if (setup == "outside")
            chosen = root.path();
        else if (setup == "file")
            QVERIFY(TestUtil::writeFile(chosen, "x"));

        const NotesFolderMove::Plan plan = NotesFolderMove::plan(current, chosen);
        QCOMPARE(int(plan.step), step);
        QVERIFY2(plan.reason.contains(reasonHas), qPrintable(plan.reason));
        // An empty reasonHas passes the contains check for any reason. This line is what demands
        // an empty reason for the Move and Ask rows.
        QCOMPARE(plan.reason.isEmpty(), reasonHas.isEmpty());
    }

    // Rows give a relative name, the names already taken, and the free name expected back.
    void freeName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free") << "Sermons/Advent.odt" << QStringList() << "Sermons/Advent.odt";
        // The number goes before the last suffix: with "Sermons/Advent.odt" taken, the result is
        // "Sermons/Advent (2).odt".
        QTest::newRow("taken") << "Sermons/Advent.odt" << QStringList {"Sermons/Advent.odt"}
                               << "Sermons/Advent (2).odt";
        // Numbers count up until one is free. With Advent.odt and Advent (2).odt taken, the answer
        // is Advent (3).odt.
        QTest::newRow("next one taken too")
            << "Sermons/Advent.odt" << QStringList {"Sermons/Advent.odt", "Sermons/Advent (2).odt"}
            << "Sermons/Advent (3).odt";
        // Only the last dot in the file name starts the suffix; earlier dots stay in the base
        // name.
        QTest::newRow("dots in the name")
            << "Sermons/Mr. Smith.odt" << QStringList {"Sermons/Mr. Smith.odt"}
            << "Sermons/Mr. Smith (2).odt";
        QTest::newRow("no ending")
            << "library/notes" << QStringList {"library/notes"} << "library/notes (2)";
        // A leading dot is not a suffix, so the number goes at the end of ".hidden". The next row
        // shows the same for a dot in a folder name, since only the last path part is looked at.
        QTest::newRow("leading dot") << ".hidden" << QStringList {".hidden"} << ".hidden (2)";
        QTest::newRow("dot in a folder name")
            << "Sermons/2025.1/Advent" << QStringList {"Sermons/2025.1/Advent"}
            << "Sermons/2025.1/Advent (2)";
    }

    // freeName asks a predicate instead of the disk. The lambda here answers from the taken list,
    // which it captures by reference.
    void freeName()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, taken);
        QFETCH(QString, expected);
        QCOMPARE(
            NotesFolderMove::freeName(
                name, [&taken](const QString &candidate) { return taken.contains(candidate); }),
            expected);
    }

    // Three cases are checked against a folder that already holds own files. Identical files are
    // kept once, and a differing file of the same name gets a free name. Files named in the third
    // argument stay where they are.
    void bringAlong_keepsBothVersionsAndLeavesTheNotesFile()
    {
        QTemporaryDir from, to;
        writeOwnFiles(from.path());
        QVERIFY(TestUtil::writeFile(to.filePath("user_notes.xml"), "<notes>theirs</notes>"));
        QVERIFY(TestUtil::writeFile(to.filePath("Sermons/God So Loved.odt"), "sermon"));
        QVERIFY(TestUtil::writeFile(to.filePath("Sermons/2025/Advent.odt"), "theirs"));
        QString reason;
        // Excluding user_notes.xml leaves both notes files untouched, the source one and the
        // target one.
        QVERIFY2(
            NotesFolder::bringOwnFilesAlong(from.path(), to.path(), {"user_notes.xml"}, &reason),
            qPrintable(reason));
        // The same sermon on both sides is kept once; a different one of the same name
        // arrives beside theirs; nothing there is overwritten.
        QCOMPARE(TestUtil::readFile(to.filePath("Sermons/God So Loved.odt")), QByteArray("sermon"));
        // Same name, same content: no numbered copy. A different content, as for Advent.odt below,
        // arrives as "(2)".
        QVERIFY(!QFile::exists(to.filePath("Sermons/God So Loved (2).odt")));
        QCOMPARE(TestUtil::readFile(to.filePath("Sermons/2025/Advent.odt")), QByteArray("theirs"));
        QCOMPARE(TestUtil::readFile(to.filePath("Sermons/2025/Advent (2).odt")),
                 QByteArray("older sermon"));
        QCOMPARE(TestUtil::readFile(to.filePath("library/book.epub")), QByteArray("book"));
        QCOMPARE(TestUtil::readFile(to.filePath("user_notes.xml")),
                 QByteArray("<notes>theirs</notes>"));
        // The notes file is left for the store to merge; everything else is gone from here.
        QCOMPARE(TestUtil::readFile(from.filePath("user_notes.xml")), QByteArray("<notes/>"));
        // Sermons and library are gone from the source once their files arrived.
        QVERIFY(!QFile::exists(from.filePath("Sermons")));
        QVERIFY(!QFile::exists(from.filePath("library")));

        // A copy that cannot be made: nothing arrives, nothing goes.
        QTemporaryDir again, blocked;
        writeOwnFiles(again.path());
        QVERIFY(TestUtil::writeFile(blocked.filePath("user_notes.xml"), "<notes/>"));
        QVERIFY(TestUtil::writeFile(blocked.filePath("library"), "a file"));
        // The exclusion list is empty here, so the notes file is part of the attempt. After the
        // failure every source file, notes file included, must still be in place, and no Sermons
        // folder may appear in the target.
        QVERIFY(!NotesFolder::bringOwnFilesAlong(again.path(), blocked.path(), {}, &reason));
        QVERIFY2(reason.contains("book.epub"), qPrintable(reason));
        QVERIFY(!QFile::exists(blocked.filePath("Sermons")));
        for (auto it = kOwnFiles.cbegin(); it != kOwnFiles.cend(); ++it)
            QCOMPARE(TestUtil::readFile(again.filePath(it.key())), it.value());
    }
};

// QTEST_GUILESS_MAIN gives a QCoreApplication; nothing here needs widgets.
QTEST_GUILESS_MAIN(TestNotesFolder)
#include "tst_notesfolder.moc"
