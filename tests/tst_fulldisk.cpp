// What a full disk does to the files the program replaces: the old file stays byte for byte
// and the failure is reported. The real runs use a small tmpfs (mounting needs root, as in
// CI); the write-failure seam covers the same paths without it.
#include "data/atomicfile.h"
#include "data/notemanager.h"
#include "support/testutil.h"
#include "ui/dialogs.h"
#include "views/librarytab.h"
#include "views/sermonbuilder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

using TestUtil::readFile;
using TestUtil::writeFile;

namespace {

// Name of the file that fill() grows until the tmpfs is full; the listing checks expect it beside
// the target, sorted by name.
const char kFillerName[] = "filler";

// Looks the editor up by object name; findChild returns null when no child has that name, and the
// callers dereference the result without checking.
QTextEdit *editorOf(SermonBuilder &builder)
{
    return builder.findChild<QTextEdit *>(QStringLiteral("sermonEditor"));
}

// "Save As (.odt)" answered with path.
bool saveAs(SermonBuilder &builder, const QString &path)
{
    // The scripted dialog answers the Save As prompt with this path; takeRecords afterwards drops
    // the records this save left, so a test's later record count covers only what follows.
    Dialogs::queueAnswer(path);
    const bool saved = builder.saveAsOdt();
    Dialogs::takeRecords();
    return saved;
}

QStringList filesIn(const QString &folder)
{
    // Hidden entries are included so a temporary file left behind by a failed atomic write would
    // show up, and sorting by name makes the list comparisons independent of directory order.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

// Tests that a failed replace leaves the old file byte for byte and reports the reason, first
// against a real 64 KiB tmpfs and then through the injected-failure seam.
class TestFullDisk : public QObject
{
    Q_OBJECT

private slots:
    // Mounts the tmpfs once for the whole run; when that fails, the reason is kept so the
    // real-disk tests skip with it instead of failing.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // A real full filesystem
    void atomicWrite_fullDiskKeepsOldFile_data();
    void atomicWrite_fullDiskKeepsOldFile();
    void notes_fullDiskKeepsOldFileAndReports();
    void sermon_fullDiskKeepsOldFileAndStaysModified();

    // The seam, without root
    void atomicWrite_failedWriteKeepsOldFile();
    void atomicWrite_linkAtTarget_data();
    void atomicWrite_linkAtTarget();
    void atomicWrite_keepsPermissionsOfTheFileItReplaces();
    void sermon_failedWriteShowsFileAndReason();
    void library_failedCopyKeepsOldDocument();

private:
    // Fills the small filesystem up to its last byte.
    bool fill();
    void unfill();

    // Empty directory used as the mount point, unmounted in cleanupTestCase before QTemporaryDir
    // removes it.
    QTemporaryDir m_mountPoint;
    // Empty unless mounting failed; passed to QSKIP as the skip message.
    QString m_mountFailure; // why the tmpfs could not be used
    bool m_mounted = false;
};

void TestFullDisk::initTestCase()
{
    // Qt's test mode points standard locations at test folders, away from the user's real data.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_mountPoint.isValid());

    QProcess mount;
    mount.start(QStringLiteral("mount"),
                {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                 QStringLiteral("size=64k"), QStringLiteral("verantis-fulldisk"),
                 m_mountPoint.path()});
    // A timeout, a crash or a nonzero exit code all count as a failed mount.
    if (!mount.waitForFinished(30000) || mount.exitStatus() != QProcess::NormalExit
        || mount.exitCode() != 0) {
        // mount's own stderr is preferred; when it says nothing, for example because the program
        // could not be started, QProcess's error string is used.
        const QString said = QString::fromLocal8Bit(mount.readAllStandardError()).trimmed();
        m_mountFailure = QStringLiteral("a 64 KiB tmpfs could not be mounted (%1)")
                             .arg(said.isEmpty() ? mount.errorString() : said);
        return;
    }
    m_mounted = true;
}

void TestFullDisk::cleanupTestCase()
{
    // Unmounts only what initTestCase mounted; the result of umount is not checked.
    if (m_mounted)
        QProcess::execute(QStringLiteral("umount"), {m_mountPoint.path()});
}

void TestFullDisk::init()
{
    // Dialogs are scripted so no modal box blocks the run, and the recent-sermons list is cleared
    // so each test starts without entries from the previous one.
    Dialogs::setScripted(true);
    QSettings(QStringLiteral("Verantis"), QStringLiteral("RecentSermons")).clear();
    // Empties the tmpfs between tests and data rows, so a filler or target left by the previous
    // row neither takes up space nor shows in a listing.
    if (m_mounted) {
        QDir folder(m_mountPoint.path());
        for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden))
            folder.remove(name);
    }
}

void TestFullDisk::cleanup()
{
    // Runs even when a test stops early on a failed check, so an injected failure never leaks into
    // the next test; an empty string turns the seam off.
    setAtomicWriteFailureForTesting(QString());
}

bool TestFullDisk::fill()
{
    // Unbuffered, so every write reaches the filesystem at once and the first short write marks
    // the point where space runs out.
    QFile filler(QDir(m_mountPoint.path()).filePath(QLatin1String(kFillerName)));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray block(512, 'f');
    // 512-byte blocks take most of the space quickly; the byte loop below then uses the remainder,
    // which is smaller than a block.
    while (filler.write(block) == block.size()) { }
    // Single bytes until not even one fits.
    while (filler.write("f", 1) == 1) { }
    // Reports false only if the filler cannot be opened; it still returns true if no byte at all
    // could be written.
    return true;
}

void TestFullDisk::unfill()
{
    QFile::remove(QDir(m_mountPoint.path()).filePath(QLatin1String(kFillerName)));
}

void TestFullDisk::atomicWrite_fullDiskKeepsOldFile_data()
{
    // Each of the three sizes runs once through writeFileAtomically and once through
    // replaceFileAtomically, six rows in all.
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("copy");

    // Below the 16 KiB QSaveFile would keep buffered until commit(), above it, and more
    // than the whole filesystem.
    for (bool copy : {false, true}) {
        const char *how = copy ? "copy" : "write";
        QTest::addRow("%s 20 bytes", how) << 20 << copy;
        QTest::addRow("%s 20 KiB", how) << 20 * 1024 << copy;
        QTest::addRow("%s 200 KiB", how) << 200 * 1024 << copy;
    }
}

void TestFullDisk::atomicWrite_fullDiskKeepsOldFile()
{
    QFETCH(int, size);
    QFETCH(bool, copy);
    // Without a mounted tmpfs this test skips, with the reason stored by initTestCase.
    if (!m_mounted)
        QSKIP(qPrintable(m_mountFailure));

    const QString path = QDir(m_mountPoint.path()).filePath(QStringLiteral("target.xml"));
    QVERIFY(writeFileAtomically(path, "the good file"));
    QVERIFY(fill());

    // The tmpfs is full at this point, so the copy source must be written elsewhere; only the
    // destination side can then fail.
    QTemporaryDir elsewhere; // the source of a copy lives on a disk with room
    const QByteArray data(size, 'n');
    const QString source = elsewhere.filePath(QStringLiteral("source"));
    QVERIFY(writeFile(source, data));

    QString error;
    const bool written = copy ? replaceFileAtomically(source, path, &error)
                              : writeFileAtomically(path, data, &error);
    QVERIFY(!written);
    // The error must carry the system's text for ENOSPC, not just a bare failure flag.
    QVERIFY2(error.contains(QStringLiteral("No space left on device")), qPrintable(error));
    QCOMPARE(readFile(path), QByteArray("the good file"));
    // Only the filler and the target are left, so the failed write removed its temporary file.
    QCOMPARE(filesIn(m_mountPoint.path()), QStringList({kFillerName, "target.xml"}));

    unfill();
    // Once the filler is gone, 20 bytes and 20 KiB fit in the 64 KiB tmpfs; 200 KiB never fits, so
    // those rows stop after checking the failure.
    if (size < 32 * 1024) { // with room again the same write goes through
        QVERIFY(copy ? replaceFileAtomically(source, path) : writeFileAtomically(path, data));
        QCOMPARE(readFile(path), data);
    }
}

void TestFullDisk::notes_fullDiskKeepsOldFileAndReports()
{
    if (!m_mounted)
        QSKIP(qPrintable(m_mountFailure));

    const QString path = QDir(m_mountPoint.path()).filePath(QStringLiteral("user_notes.xml"));
    NoteManager notes(path);
    // Six verse notes are saved while there is still room, so the file on disk holds them all
    // before the disk fills.
    for (int verse = 1; verse <= 6; ++verse)
        notes.saveNote(QStringLiteral("Psalms"), 23, verse, QStringLiteral("note %1").arg(verse),
                       QStringLiteral("#ffd700"));
    const QByteArray before = readFile(path);
    QVERIFY(before.contains("note 6"));
    QSignalSpy failures(&notes, &NoteManager::writeFailed);

    QVERIFY(fill());
    // The failed save must log exactly one warning beginning with this text; any other warning
    // fails the test.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Notes not saved")));
    // Two saves on a full disk, a chapter note (verse 0, empty colour) and then its edit, stand
    // for repeated typing.
    notes.saveNote(QStringLiteral("Psalms"), 23, 0, QStringLiteral("Chapter thoughts"), QString());
    notes.saveNote(QStringLiteral("Psalms"), 23, 0, QStringLiteral("Chapter thoughts, more"),
                   QString());

    QCOMPARE(readFile(path), before);
    QCOMPARE(filesIn(m_mountPoint.path()), QStringList({kFillerName, "user_notes.xml"}));
    // Two failed saves emit writeFailed only once.
    QCOMPARE(failures.size(), 1); // one warning, not one per keystroke
    // The first argument of the first emission is the reason, which must name both the error and
    // the file.
    const QString reason = failures.first().first().toString();
    QVERIFY2(reason.contains(QStringLiteral("No space left on device")), qPrintable(reason));
    QVERIFY(reason.contains(QDir::toNativeSeparators(path)));
    // The manager still holds the unwritten changes, so a later persist can write them.
    QVERIFY(notes.hasUnsavedChanges());

    // The next start reads every note that was saved.
    NoteManager nextStart(path);
    QVERIFY(nextStart.loadProblem().isEmpty());
    QCOMPARE(nextStart.getNote(QStringLiteral("Psalms"), 23, 6), QStringLiteral("note 6"));

    unfill();
    // With room again, persist writes the pending state; the second chapter text replaces the
    // first.
    QVERIFY(notes.persist());
    QCOMPARE(NoteManager(path).getNote(QStringLiteral("Psalms"), 23, 0),
             QStringLiteral("Chapter thoughts, more"));
}

void TestFullDisk::sermon_fullDiskKeepsOldFileAndStaysModified()
{
    if (!m_mounted)
        QSKIP(qPrintable(m_mountFailure));

    const QString path = QDir(m_mountPoint.path()).filePath(QStringLiteral("Easter.odt"));
    SermonBuilder builder;
    builder.insertText(QStringLiteral("He is risen."));
    // Save As gives the builder its path; only then does saveSermon write to that file without
    // asking.
    QVERIFY(saveAs(builder, path));
    const QByteArray before = readFile(path);
    QVERIFY(!before.isEmpty());

    QVERIFY(fill());
    builder.insertText(QStringLiteral("He is risen indeed."));
    // A save to the existing path on a full disk must fail and report it.
    QVERIFY(!builder.saveSermon());

    const QList<Dialogs::Record> records = Dialogs::takeRecords();
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().kind, QStringLiteral("warning"));
    QVERIFY(records.first().text.contains(QDir::toNativeSeparators(path)));
    QVERIFY2(records.first().text.contains(QStringLiteral("No space left on device")),
             qPrintable(records.first().text));
    // The document stays modified after the failed save, so the unsaved text is not treated as
    // saved.
    QVERIFY(builder.isModified()); // closing the tab or quitting asks again
    QCOMPARE(readFile(path), before);
    // "Easter.odt" comes before "filler" because the name sort puts capitals first.
    QCOMPARE(filesIn(m_mountPoint.path()), QStringList({"Easter.odt", kFillerName}));

    // A separate builder loads the file to show that it still holds the first version, readable as
    // a document.
    SermonBuilder reader;
    reader.loadSermon(path);
    QCOMPARE(editorOf(reader)->toPlainText(), QStringLiteral("He is risen."));

    unfill();
    // With the filler removed, the same save succeeds and clears the modified flag.
    QVERIFY(builder.saveSermon());
    QVERIFY(!builder.isModified());
}

void TestFullDisk::atomicWrite_failedWriteKeepsOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("target"));
    const QString source = dir.filePath(QStringLiteral("source"));
    QVERIFY(writeFile(path, "old"));
    QVERIFY(writeFile(source, "new"));

    // While set, the seam makes every atomic write and replace fail with exactly this text as the
    // error.
    setAtomicWriteFailureForTesting(QStringLiteral("Input/output error"));
    QString error;
    QVERIFY(!writeFileAtomically(path, "new", &error));
    QCOMPARE(error, QStringLiteral("Input/output error"));
    error.clear();
    QVERIFY(!replaceFileAtomically(source, path, &error));
    QCOMPARE(error, QStringLiteral("Input/output error"));
    // A target that did not exist fails too, and no "fresh" file appears in the listing below.
    QVERIFY(!writeFileAtomically(dir.filePath(QStringLiteral("fresh")), "new"));
    QCOMPARE(readFile(path), QByteArray("old"));
    QCOMPARE(filesIn(dir.path()), QStringList({"source", "target"}));

    setAtomicWriteFailureForTesting(QString());
    QVERIFY(replaceFileAtomically(source, path));
    QCOMPARE(readFile(path), QByteArray("new"));
}

void TestFullDisk::atomicWrite_linkAtTarget_data()
{
    // writer picks the path taken (writeFileAtomically, NoteManager, or replaceFileAtomically for
    // a file the user chose); followed says whether the link should survive and the file it points
    // to receive the data.
    QTest::addColumn<QString>("writer");
    QTest::addColumn<bool>("dangling");
    QTest::addColumn<bool>("followed");
    // Files the program owns never write through a link: the link is replaced.
    QTest::newRow("own file, link to a file") << "own" << false << false;
    QTest::newRow("own file, dangling link") << "own" << true << false;
    QTest::newRow("notes file") << "notes" << false << false;
    // A file the user chose may be a link they made: its file is the one they mean.
    QTest::newRow("user's file, link followed") << "user" << false << true;
}

void TestFullDisk::atomicWrite_linkAtTarget()
{
    QFETCH(QString, writer);
    QFETCH(bool, dangling);
    QFETCH(bool, followed);
    QTemporaryDir dir;
    const QString outside = dir.filePath(QStringLiteral("elsewhere/file"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("elsewhere"))));
    if (!dangling)
        QVERIFY(writeFile(outside, "outside"));
    const QString path = dir.filePath(QStringLiteral("user_notes.xml"));
    // The target path is a symbolic link to a file in another folder; in the dangling rows that
    // file does not exist.
    QVERIFY(QFile::link(outside, path));

    if (writer == QLatin1String("own")) {
        QVERIFY(writeFileAtomically(path, "new"));
    } else if (writer == QLatin1String("notes")) {
        NoteManager notes(path);
        notes.saveNote(QStringLiteral("John"), 3, 16, QStringLiteral("new"), QString());
        // No unsaved changes remain, which shows that the notes write succeeded through the link's
        // path.
        QVERIFY(!notes.hasUnsavedChanges());
    } else {
        const QString source = dir.filePath(QStringLiteral("source"));
        QVERIFY(writeFile(source, "new"));
        QVERIFY(replaceFileAtomically(source, path));
    }

    const QFileInfo entry(path);
    // For the program's own files the link is replaced by a regular file; for the user's file the
    // link stays.
    QCOMPARE(entry.isSymLink(), followed);
    if (followed) {
        QCOMPARE(readFile(outside), QByteArray("new"));
        return;
    }
    QVERIFY(entry.isFile());
    QVERIFY(readFile(path).contains("new"));
    // The file the link pointed to is untouched, and a dangling link does not lead to a file being
    // created at its target.
    QCOMPARE(QFileInfo::exists(outside), !dangling);
    if (!dangling)
        QCOMPARE(readFile(outside), QByteArray("outside"));
    QCOMPARE(filesIn(dir.filePath(QStringLiteral("elsewhere"))),
             dangling ? QStringList() : QStringList {"file"});
}

void TestFullDisk::atomicWrite_keepsPermissionsOfTheFileItReplaces()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("private"));
    QVERIFY(writeFile(path, "old"));
    // Owner and user bits are set together because for the test's own file QFileInfo reports the
    // current user's bits equal to the owner's, so the comparison below holds.
    const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner
        | QFileDevice::ReadUser | QFileDevice::WriteUser;
    QVERIFY(QFile::setPermissions(path, owner));
    QVERIFY(writeFileAtomically(path, "new"));
    QCOMPARE(readFile(path), QByteArray("new"));
    QCOMPARE(QFileInfo(path).permissions(), owner);

    // A new file gets what any new file of the user gets.
    const QString fresh = dir.filePath(QStringLiteral("fresh"));
    const QString plain = dir.filePath(QStringLiteral("plain"));
    QVERIFY(writeFileAtomically(fresh, "new"));
    QVERIFY(writeFile(plain, "new"));
    // A new file written atomically must get the same permissions as one written plainly, that is,
    // the user's default for new files.
    QCOMPARE(QFileInfo(fresh).permissions(), QFileInfo(plain).permissions());
}

void TestFullDisk::sermon_failedWriteShowsFileAndReason()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Easter.odt"));
    SermonBuilder builder;
    builder.insertText(QStringLiteral("He is risen."));
    QVERIFY(saveAs(builder, path));
    const QByteArray before = readFile(path);

    builder.insertText(QStringLiteral("He is risen indeed."));
    // The seam is on only around saveSermon, so the Save As above wrote a real file to compare
    // against.
    setAtomicWriteFailureForTesting(QStringLiteral("No space left on device"));
    QVERIFY(!builder.saveSermon());
    setAtomicWriteFailureForTesting(QString());

    const QList<Dialogs::Record> records = Dialogs::takeRecords();
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().kind, QStringLiteral("warning"));
    QCOMPARE(records.first().title, QStringLiteral("Sermon Not Saved"));
    // The warning names the file with native separators and quotes the reason text unchanged.
    QCOMPARE(records.first().text,
             QStringLiteral("The sermon could not be saved to %1: No space left on device")
                 .arg(QDir::toNativeSeparators(path)));
    QVERIFY(builder.isModified());
    QCOMPARE(readFile(path), before);
    // Only the sermon file remains; the failed save left no temporary file in the folder.
    QCOMPARE(filesIn(dir.path()), QStringList {"Easter.odt"});
}

void TestFullDisk::library_failedCopyKeepsOldDocument()
{
    QTemporaryDir dir;
    TestUtil::ScopedCurrentDir cwd(dir.path());
    LibraryTab tab;
    const QString target = tab.libraryPath() + QStringLiteral("/Commentary.pdf");
    QVERIFY(writeFile(target, "%PDF-1.4 the old copy"));
    const QString source = dir.filePath(QStringLiteral("picked/Commentary.pdf"));
    QVERIFY(writeFile(source, "%PDF-1.4 the new copy"));

    setAtomicWriteFailureForTesting(QStringLiteral("No space left on device"));
    // The answers are queued in order: the first answers the file picker with the source, the
    // second answers the overwrite question with Yes.
    Dialogs::queueAnswer(QStringList {source});
    Dialogs::queueAnswer(int(QMessageBox::Yes)); // overwrite
    tab.onAddToLibrary();
    setAtomicWriteFailureForTesting(QString());

    // Skipped, not counted: no "Success" box.
    const QList<Dialogs::Record> records = Dialogs::takeRecords();
    // Two dialog records and the last is the overwrite question, so no success box followed the
    // failed copy.
    QCOMPARE(records.size(), 2);
    QCOMPARE(records.last().title, QStringLiteral("File Exists"));
    QCOMPARE(readFile(target), QByteArray("%PDF-1.4 the old copy"));
    // The library folder holds only the original document; the failed copy left no temporary file
    // there.
    QCOMPARE(filesIn(tab.libraryPath()), QStringList {"Commentary.pdf"});
}

// Creates the application object that the widget tests need and runs each private slot as a test.
QTEST_MAIN(TestFullDisk)
#include "tst_fulldisk.moc"
