// The one notes folder: where it is, and moving the pastor's files to another one safely.
#include "data/notesfolder.h"
#include "support/testutil.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QMap<QString, QByteArray> kOwnFiles = {
    {"user_notes.xml", "<notes/>"},
    {"Sermons/God So Loved.odt", "sermon"},
    {"Sermons/2025/Advent.odt", "older sermon"},
    {"library/book.epub", "book"},
};

void writeOwnFiles(const QString &folder)
{
    for (auto it = kOwnFiles.cbegin(); it != kOwnFiles.cend(); ++it)
        QVERIFY(TestUtil::writeFile(QDir(folder).filePath(it.key()), it.value()));
    // Not ours: stays where it is.
    QVERIFY(TestUtil::writeFile(QDir(folder).filePath("other.txt"), "other"));
}

} // namespace

class TestNotesFolder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void folderInUse()
    {
        QVERIFY(NotesFolder::defaultPath().endsWith(QStringLiteral("/Verantis")));
        QVERIFY(!NotesFolder::defaultPath().startsWith(QDir::homePath() + "/Verantis"));
        NotesFolder::use(QStringLiteral("/srv/sync/notes/"));
        QCOMPARE(NotesFolder::notesFile(), QStringLiteral("/srv/sync/notes/user_notes.xml"));
        QCOMPARE(NotesFolder::sermonsFolder(), QStringLiteral("/srv/sync/notes/Sermons"));
        NotesFolder::use(QString());
        QCOMPARE(NotesFolder::path(), NotesFolder::defaultPath());
    }

    void move_carriesEverythingOfOurs()
    {
        QTemporaryDir from, to;
        writeOwnFiles(from.path());
        QVERIFY(!NotesFolder::holdsOwnFiles(to.path()));
        QString reason;
        QVERIFY2(NotesFolder::moveOwnFiles(from.path(), to.path(), &reason), qPrintable(reason));
        for (auto it = kOwnFiles.cbegin(); it != kOwnFiles.cend(); ++it) {
            QCOMPARE(TestUtil::readFile(to.filePath(it.key())), it.value());
            QVERIFY(!QFile::exists(from.filePath(it.key())));
        }
        QVERIFY(!QFile::exists(from.filePath("Sermons")));
        QVERIFY(QFile::exists(from.filePath("other.txt")));
        QVERIFY(!QFile::exists(to.filePath("other.txt")));
        QVERIFY(NotesFolder::holdsOwnFiles(to.path()));
    }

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
        QVERIFY(!QFile::exists(to.filePath("user_notes.xml")));

        // Into a folder inside the current one.
        QVERIFY(!NotesFolder::moveOwnFiles(from.path(), from.filePath("Sermons/inner"), &reason));

        // A copy that cannot be made (a file stands where the library folder would go): the
        // copies made before it go again, and every original stays.
        QTemporaryDir blocked;
        QVERIFY(TestUtil::writeFile(blocked.filePath("library"), "a file"));
        QVERIFY(!NotesFolder::moveOwnFiles(from.path(), blocked.path(), &reason));
        QVERIFY2(reason.contains("book.epub"), qPrintable(reason));
        QVERIFY(!QFile::exists(blocked.filePath("user_notes.xml")));
        QVERIFY(!QFile::exists(blocked.filePath("Sermons/God So Loved.odt")));
        for (auto it = kOwnFiles.cbegin(); it != kOwnFiles.cend(); ++it)
            QCOMPARE(TestUtil::readFile(from.filePath(it.key())), it.value());
    }
};

QTEST_GUILESS_MAIN(TestNotesFolder)
#include "tst_notesfolder.moc"
