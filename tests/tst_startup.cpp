/*
 * Tests the start of the program and the notes folder it claims: the progress steps of loading
 * Bibles, dictionaries and sermons, the splash bar drawn from them, where sermons and stray notes
 * are found, display detection, the lock that keeps two copies off one notes folder, and choosing
 * or changing that folder. runStartup runs one load in a scratch folder and collects every
 * reported step; OtherCopy starts the separate helper process so a lock can be held by another
 * process; RunningFolder makes a folder the process-wide notes folder and holds its lock for one
 * test. Several tests change shared state (environment variables, NotesFolder::use, scripted
 * dialogs, QStandardPaths test mode) and put it back before they end.
 */
#include "app/alreadyrunning.h"
#include "app/startup.h"
#include "app/verantissplash.h"
#include "data/biblemanager.h"
#include "data/dictionarymanager.h"
#include "data/notemanager.h"
#include "data/notesfolder.h"
#include "data/preferences.h"
#include "data/sermonmanager.h"
#include "platform/instancelock.h"
#include "platform/platform.h"
#include "support/testutil.h"
#include "ui/dialogs.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using TestUtil::writeFile;

namespace {
using Steps = QList<QPair<int, QString>>;

// The splash steps of one start; with a cache folder, *fromCache counts the translations
// that came out of the cache loaded.
Steps runStartup(const QString &folder, const QString &cache = QString(), int *fromCache = nullptr)
{
    // The tests lay out bibles, dict and sermons under folder itself, so the load runs with folder
    // as its working directory for the length of this call.
    TestUtil::ScopedCurrentDir cwd(folder);
    BibleManager bibles;
    // Set before loading, so the load below can read the cache and write new entries into it.
    bibles.setCacheFolder(cache);
    DictionaryManager dictionaries;
    SermonManager sermons;
    Steps steps;
    // Every step is appended in the order reported; callers compare the whole list, so percent,
    // message and order must all match.
    loadStartupData(bibles, dictionaries, sermons, [&steps](int percent, const QString &message) {
        steps.append({percent, message});
    });
    // A translation counts only when it is both loaded and has storage, the mark these tests take
    // for having come out of the cache.
    if (fromCache) {
        *fromCache = 0;
        for (const QString &name : bibles.getTranslationNames()) {
            const BibleTranslation *translation = bibles.getTranslation(name);
            *fromCache += translation->isLoaded && translation->storage ? 1 : 0;
        }
    }
    // The managers are destroyed on return, so each call is a fresh start that shares only the
    // folder and the cache on disk.
    return steps;
}

// The helper's path is fixed at build time; without the macro the result is empty and every test
// that needs a second process skips.
QString processHelper()
{
#ifdef VERANTIS_PROCESS_HELPER
    return QStringLiteral(VERANTIS_PROCESS_HELPER);
#else
    return QString();
#endif
}

// Another copy of the program holding the lock on a folder, until it is killed.
struct OtherCopy
{
    // The helper started with the arguments "lock" and a folder; it answers with one line.
    QProcess process;
    // Ends the helper however the test ended, waiting at most 3000 ms for it to go.
    ~OtherCopy()
    {
        process.kill();
        process.waitForFinished(3000);
    }
    // Returns the helper's first line, trimmed ("acquired" or "held" in these tests), or an empty
    // array if it does not start within 10 s or a wait for output passes 20 s.
    QByteArray lock(const QString &folder)
    {
        process.start(processHelper(), {"lock", folder});
        if (!process.waitForStarted(10000))
            return QByteArray();
        // Output can arrive in pieces, so the wait repeats until a whole line is there.
        while (!process.canReadLine()) {
            if (!process.waitForReadyRead(20000))
                return QByteArray();
        }
        return process.readLine().trimmed();
    }
};
} // namespace

// Each slot is one test; a slot ending in _data fills the rows for the slot of the same name
// without it, which runs once per row.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void progress_countsThroughEveryFile();
    void progress_emptyFoldersGoStraightToReady();
    void progress_sameStepsWhenTranslationsComeFromTheCache();
    void splash_drawsFilledBarFromProgress();
    void sermonDirectory_createdNextToProgramWhenMissing();
    void notesLeftInWorkingFolder_mergedOnceAndKept();
    void hasDisplay_data();
    void hasDisplay();

    void instanceLock_secondCopyInSameFolderRefused();
    void instanceLock_runningCopyKeepsFolderHoweverLong();
    void instanceLock_lockOfKilledCopyTakenOver();
    void instanceLock_ownerStillHolds_data();
    void instanceLock_ownerStillHolds();
    void instanceLock_damagedLockTakenOver_data();
    void instanceLock_damagedLockTakenOver();
    void instanceLock_runningCopyKeepsItsLockEvenWhenDamaged();
    void instanceLock_folderWithoutLockStillStarts();
    void claimNotesFolder_secondStartIsToldAndStops();

    void notesFolderAtStart_data();
    void notesFolderAtStart();
    void changeNotesFolder_movesAndEverythingFollows();
    void changeNotesFolder_folderWithNotesOfItsOwn_data();
    void changeNotesFolder_folderWithNotesOfItsOwn();
    void changeNotesFolder_refusedChangeLeavesEverything_data();
    void changeNotesFolder_refusedChangeLeavesEverything();
};

namespace {

// One note at chapter 3 verse 16 of book with no colour; notesFile("kept") gives John 3:16 with
// the text "kept". Text and book go in as they are, with no escaping.
QByteArray notesFile(const QString &text, const QString &book = QStringLiteral("John"))
{
    return QStringLiteral("<notes><note book=\"%1\" chapter=\"3\" verse=\"16\" color=\"\">%2"
                          "</note></notes>")
        .arg(book, text)
        .toUtf8();
}

// A notes folder in use for the length of a test: the store on its file, the lock held.
struct RunningFolder
{
    // Members are built in declaration order, notes before claim, as this list expects.
    explicit RunningFolder(const QString &folder)
        : notes(QDir(folder).filePath("user_notes.xml")), claim(folder)
    {
        NotesFolder::use(folder);
        // The result is not checked; the change tests rely on this folder being held, since they
        // expect another lock on it to be refused.
        claim.lock().acquire();
    }
    // Undoes the constructor's NotesFolder::use, so a later test does not start in this test's
    // folder.
    ~RunningFolder() { NotesFolder::use(QString()); }
    // The store on the folder's user_notes.xml; the change tests expect it to follow the folder.
    NoteManager notes;
    // Holds the folder's lock; changeNotesFolder is given it so the lock can move with the folder.
    NotesFolderClaim claim;
};

} // namespace

// Two Bibles and one dictionary give three file steps between 5 and 100, at 33, 61 and 90. The
// Bibles come first, American Standard before King James, then the dictionary.
void TestStartup::progress_countsThroughEveryFile()
{
    QTemporaryDir dir;
    const QByteArray bible = "<bible><book number=\"1\"><chapter number=\"1\">"
                             "<verse number=\"1\">x</verse></chapter></book></bible>";
    QVERIFY(writeFile(dir.filePath("bibles/EnglishKJBible.xml"), bible));
    QVERIFY(writeFile(dir.filePath("bibles/EnglishASVBible.xml"), bible));
    QVERIFY(writeFile(dir.filePath("dict/EASTON.xml"), "<d><item><title>a</title></item></d>"));
    // An empty sermons folder adds no step.
    QVERIFY(QDir(dir.path()).mkdir("sermons"));

    const Steps expected = {{5, "Scanning resources..."},
                            {33, "Loading Bible: American Standard Version"},
                            {61, "Loading Bible: King James Version"},
                            {90, "Loading Dictionary: Easton"},
                            {100, "Ready"}};
    // The whole list is compared, so an extra, missing or reordered step fails.
    QCOMPARE(runStartup(dir.path()), expected);
}

// With no files at all, only the scanning step and the final step at 100 are reported.
void TestStartup::progress_emptyFoldersGoStraightToReady()
{
    QTemporaryDir dir;
    for (const char *name : {"bibles", "dict", "sermons"})
        QVERIFY(QDir(dir.path()).mkdir(name));
    const Steps expected = {{5, "Scanning resources..."}, {100, "Ready"}};
    QCOMPARE(runStartup(dir.path()), expected);
}

// Three Bibles give the same 33, 61 and 90 as the mixed case, both when the cache is written and
// when it is read back.
void TestStartup::progress_sameStepsWhenTranslationsComeFromTheCache()
{
    QTemporaryDir dir;
    const QByteArray bible = "<bible><book number=\"1\"><chapter number=\"1\">"
                             "<verse number=\"1\">x</verse></chapter></book></bible>";
    QVERIFY(writeFile(dir.filePath("bibles/EnglishKJBible.xml"), bible));
    QVERIFY(writeFile(dir.filePath("bibles/EnglishASVBible.xml"), bible));
    QVERIFY(writeFile(dir.filePath("bibles/EnglishESVBible.xml"), bible));
    QVERIFY(QDir(dir.path()).mkdir("dict"));
    QVERIFY(QDir(dir.path()).mkdir("sermons"));
    const Steps expected = {{5, "Scanning resources..."},
                            {33, "Loading Bible: American Standard Version"},
                            {61, "Loading Bible: English Standard Version"},
                            {90, "Loading Bible: King James Version"},
                            {100, "Ready"}};

    // Kept inside the scratch folder, so the cache goes away with it.
    const QString cache = dir.filePath("cache");
    // Starts at -1, so the compare below fails unless runStartup really set the count.
    int fromCache = -1;
    QCOMPARE(runStartup(dir.path(), cache, &fromCache), expected); // first start: parsed
    QCOMPARE(fromCache, 3); // and handed out from the entries just written
    // The first start leaves one cache file for each of the three translations.
    QCOMPARE(QDir(cache).entryList(QDir::Files).size(), 3);
    // The second start reads those entries, and the steps it reports must not differ from the
    // first.
    QCOMPARE(runStartup(dir.path(), cache, &fromCache), expected);
    QCOMPARE(fromCache, 3);
}

void TestStartup::splash_drawsFilledBarFromProgress()
{
    // The background is all black, so any pixel the splash did not paint stays black and can be
    // told apart.
    QPixmap pixmap(612, 369);
    pixmap.fill(Qt::black);
    VerantisSplash splash(pixmap);
    splash.setVersion("Version 1.0.0.1");
    splash.setProgress(33, "Loading Bible: King James Version");
    // The value given to setProgress is read back unchanged.
    QCOMPARE(splash.progress(), 33);

    // grab renders the splash as it would be shown, so pixels of the bar and text can be checked.
    const QImage image = splash.grab().toImage();
    const QColor gold(184, 134, 11);
    // 33 * 572 / 100 = 188 pixels from x 20, rows 339 to 348.
    QCOMPARE(image.pixelColor(20, 344), gold);
    // Top and bottom rows of the bar at x 207, the last filled column, since x 20 plus 188 columns
    // ends at 207.
    QCOMPARE(image.pixelColor(207, 339), gold);
    QCOMPARE(image.pixelColor(207, 348), gold);
    // x 208 is the first column past the filled part.
    QVERIFY(image.pixelColor(208, 344) != gold);
    QVERIFY(image.pixelColor(208, 344) != QColor(Qt::black)); // the empty bar is drawn too
    // Just left of the bar and just below it, nothing is drawn.
    QCOMPARE(image.pixelColor(19, 344), QColor(Qt::black));
    QCOMPARE(image.pixelColor(100, 350), QColor(Qt::black));

    // White text somewhere on the status line and the version line above it.
    auto hasWhiteIn = [&image](int top, int bottom) {
        // Scans x 20 to 299 over rows top up to but not including bottom, and stops at the first
        // pixel with lightness above 200.
        for (int y = top; y < bottom; ++y)
            for (int x = 20; x < 300; ++x)
                if (image.pixelColor(x, y).lightness() > 200)
                    return true;
        return false;
    };
    // Rows 315 to 329 hold the status line; rows 295 to 309 hold the version above it.
    QVERIFY(hasWhiteIn(315, 330));
    QVERIFY(hasWhiteIn(295, 310));
}

void TestStartup::sermonDirectory_createdNextToProgramWhenMissing()
{
    QTemporaryDir cwd;
    TestUtil::ScopedCurrentDir scoped(cwd.path());
    // The process id in the name keeps runs of this test from clashing in the program's own
    // folder.
    const QString name = QStringLiteral("sermons-test-%1").arg(QCoreApplication::applicationPid());
    const QString besideProgram = QCoreApplication::applicationDirPath() + "/" + name;

    SermonManager sermons;
    // A relative name that is missing from the working directory yields a folder beside the
    // program, and its absolute path is returned.
    sermons.setSermonDirectory(name);
    QCOMPARE(sermons.sermonDirectory(), besideProgram);
    QVERIFY(QDir(besideProgram).exists());
    // Removed so the program's folder is left as it was and the second half starts without it.
    QVERIFY(QDir(besideProgram).removeRecursively());

    QVERIFY(QDir(cwd.path()).mkdir(name)); // a folder in the working directory wins
    sermons.setSermonDirectory(name);
    // The name comes back as given, relative to the working directory.
    QCOMPARE(sermons.sermonDirectory(), name);
    // No folder is made beside the program when the working directory already has one.
    QVERIFY(!QDir(besideProgram).exists());
}

void TestStartup::notesLeftInWorkingFolder_mergedOnceAndKept()
{
    QTemporaryDir notesFolder, started;
    // The store in the notes folder already has a note on John 3:16.
    NoteManager notes(QDir(notesFolder.path()).filePath("user_notes.xml"));
    notes.saveNote("John", 3, 16, "in the notes folder", QString());
    // The leftover file has a second note on John 3:16 and a highlight with no text on Acts 1:8.
    const QByteArray old = "<notes><note book=\"John\" chapter=\"3\" verse=\"16\" color=\"\">"
                           "left by an earlier version</note><note book=\"Acts\" chapter=\"1\" "
                           "verse=\"8\" color=\"#ffd700\"></note></notes>";
    QVERIFY(TestUtil::writeFile(QDir(started.path()).filePath("user_notes.xml"), old));

    QString problem;
    // Returns the path the leftover file was kept under; problem receives any error text.
    const QString backup = mergeNotesLeftIn(started.path(), notes, &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // The two John 3:16 texts are combined: neither replaces the other.
    QVERIFY(notes.getNote("John", 3, 16).contains("in the notes folder"));
    QVERIFY(notes.getNote("John", 3, 16).contains("left by an earlier version"));
    // The highlight colour comes across even though its note has no text.
    QCOMPARE(notes.getHighlight("Acts", 1, 8), QString("#ffd700"));
    // Kept beside where it was, under a name that is not merged again.
    QCOMPARE(TestUtil::readFile(backup), old);
    // The backup stays in the folder the leftover was found in.
    QCOMPARE(QFileInfo(backup).absolutePath(), QFileInfo(started.path()).absoluteFilePath());
    QVERIFY(!QFile::exists(QDir(started.path()).filePath("user_notes.xml")));
    // With the file renamed, a second call finds nothing and returns an empty path.
    QCOMPARE(mergeNotesLeftIn(started.path(), notes, &problem), QString());

    // Started from the notes folder itself: nothing to merge.
    QCOMPARE(mergeNotesLeftIn(notesFolder.path(), notes, &problem), QString());
    // Merging from the notes folder into its own store reports no problem.
    QVERIFY(problem.isEmpty());
}

void TestStartup::hasDisplay_data()
{
    // Each row gives the three environment variables and whether a display is expected.
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("wayland");
    QTest::addColumn<QString>("display");
    QTest::addColumn<bool>("expected");

    QTest::newRow("nothing") << ""
                             << ""
                             << "" << false;
    // The offscreen platform counts as a display, with no Wayland or X settings.
    QTest::newRow("offscreen") << "offscreen"
                               << ""
                               << "" << true;
    QTest::newRow("wayland") << ""
                             << "wayland-0"
                             << "" << true;
    // A local display number counts only when its server is really there; :4711 is taken to have
    // none.
    QTest::newRow("local X without server") << ""
                                            << ""
                                            << ":4711" << false;
    // A display on another host is taken as given.
    QTest::newRow("remote X") << ""
                              << ""
                              << "otherhost:0" << true;
}

void TestStartup::hasDisplay()
{
    QFETCH(QString, platform);
    QFETCH(QString, wayland);
    QFETCH(QString, display);
    // The three variables are saved first and put back before QTEST, so a failing row does not
    // leave them changed.
    const QByteArray saved[] = {qgetenv("QT_QPA_PLATFORM"), qgetenv("WAYLAND_DISPLAY"),
                                qgetenv("DISPLAY")};
    qputenv("QT_QPA_PLATFORM", platform.toUtf8());
    qputenv("WAYLAND_DISPLAY", wayland.toUtf8());
    qputenv("DISPLAY", display.toUtf8());
    // Platform::hasDisplay is read while the row's values are in place.
    const bool result = Platform::hasDisplay();
    qputenv("QT_QPA_PLATFORM", saved[0]);
    qputenv("WAYLAND_DISPLAY", saved[1]);
    qputenv("DISPLAY", saved[2]);
    QTEST(result, "expected");
}

void TestStartup::instanceLock_secondCopyInSameFolderRefused()
{
    QTemporaryDir notes;
    QTemporaryDir otherNotes;
    // Held through a pointer so the first copy can be ended in the middle of the test.
    auto first = std::make_unique<InstanceLock>(notes.path());
    QCOMPARE(first->acquire(), InstanceLock::Result::Acquired);
    QVERIFY(first->isLocked());
    // Acquiring a lock already held by this object is still Acquired.
    QCOMPARE(first->acquire(), InstanceLock::Result::Acquired); // asking again changes nothing

    InstanceLock second(notes.path());
    // A second lock in the same process on the same folder is refused and holds nothing.
    QCOMPARE(second.acquire(), InstanceLock::Result::HeldByOther);
    QVERIFY(!second.isLocked());
    // A lock on a different folder is not affected by the first.
    InstanceLock elsewhere(otherNotes.path());
    QCOMPARE(elsewhere.acquire(), InstanceLock::Result::Acquired);

    // Once the first copy has ended, the folder is free again.
    first.reset();
    QCOMPARE(second.acquire(), InstanceLock::Result::Acquired);
}

void TestStartup::instanceLock_runningCopyKeepsFolderHoweverLong()
{
    // Needs a second process, so it skips when the helper is not built.
    if (processHelper().isEmpty())
        QSKIP("the process helper is not built");
    QTemporaryDir notes;
    OtherCopy other;
    QCOMPARE(other.lock(notes.path()), QByteArray("acquired"));

    InstanceLock lock(notes.path());
    QCOMPARE(lock.acquire(), InstanceLock::Result::HeldByOther);

    // A copy left open for days still holds its folder.
    QFile file(lock.filePath());
    QVERIFY(file.open(QIODevice::ReadWrite));
    // The lock file's time is set three days back; the age of the file alone does not free a
    // folder whose owner still runs.
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(-3),
                             QFileDevice::FileModificationTime));
    file.close();
    QCOMPARE(lock.acquire(), InstanceLock::Result::HeldByOther);
    // Asking for the lock did not end the copy that holds it.
    QCOMPARE(other.process.state(), QProcess::Running);
}

void TestStartup::instanceLock_lockOfKilledCopyTakenOver()
{
    if (processHelper().isEmpty())
        QSKIP("the process helper is not built");
    QTemporaryDir notes;
    OtherCopy crashed;
    QCOMPARE(crashed.lock(notes.path()), QByteArray("acquired"));
    // Killing the helper leaves its lock file behind, as a crash would.
    crashed.process.kill();
    QVERIFY(crashed.process.waitForFinished(3000));
    QVERIFY(QFile::exists(notes.filePath(InstanceLock::lockFileName()))); // left behind

    InstanceLock lock(notes.path());
    // A lock file whose owner is gone is taken over.
    QCOMPARE(lock.acquire(), InstanceLock::Result::Acquired);

    // And the copy that took it over keeps it from the next one.
    OtherCopy next;
    // The helper, now the second comer, answers "held".
    QCOMPARE(next.lock(notes.path()), QByteArray("held"));
}

void TestStartup::instanceLock_ownerStillHolds_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("running");
    // running says whether a process with the lock's id exists; shortened says the name the system
    // gives was cut short; holds is the expected answer.
    QTest::addColumn<QString>("name"); // what runs under the lock's process id now
    QTest::addColumn<bool>("shortened");
    QTest::addColumn<bool>("holds");

    // A full lock has five lines: process id, program, host name, host id and boot id, matching
    // the Here values set in the test.
    const QByteArray ours = "4242\nverantis\npastor-pc\nHOST\nBOOT\n";
    // A lock without a usable process id never holds, whatever program is running.
    QTest::newRow("empty file") << QByteArray() << true << "verantis" << false << false;
    QTest::newRow("blank lines") << QByteArray("\n\n\n") << true << "verantis" << false << false;
    QTest::newRow("binary garbage")
        << QByteArray("\xff\xfe\x00\x01junk", 8) << true << "verantis" << false << false;
    QTest::newRow("no process id")
        << QByteArray("verantis\npastor-pc\n") << true << "verantis" << false << false;
    QTest::newRow("process id 0") << QByteArray("0\nverantis\npastor-pc\n") << true << "verantis"
                                  << false << false;
    QTest::newRow("negative process id")
        << QByteArray("-7\nverantis\npastor-pc\n") << true << "verantis" << false << false;
    QTest::newRow("running copy") << ours << true << "verantis" << false << true;
    // The running program's name matching the program written in the lock is enough, even when it
    // is not this program.
    QTest::newRow("the program that wrote it")
        << QByteArray("4242\nprocess_helper\npastor-pc\nHOST\nBOOT\n") << true << "process_helper"
        << false << true;
    // An empty program line is accepted when the running program is this one.
    QTest::newRow("this program under a name the lock lacks")
        << QByteArray("4242\n\npastor-pc\nHOST\nBOOT\n") << true << "verantis" << false << true;
    // The id now belongs to a different program, so the lock no longer holds.
    QTest::newRow("id now used by another program") << ours << true << "sleep" << false << false;
    QTest::newRow("process gone") << ours << false << "" << false << false;
    // A running process whose name cannot be found keeps the lock.
    QTest::newRow("program the system will not name") << ours << true << "" << false << true;
    // The running name is the first 15 characters of the lock's program, "verantis-nightl", and is
    // marked shortened, so it is taken as the same program.
    QTest::newRow("short name of the lock's program")
        << QByteArray("4242\nverantis-nightly-build\npastor-pc\nHOST\nBOOT\n") << true
        << "verantis-nightl" << true << true;
    // A shortened name that is not the start of the lock's program does not hold.
    QTest::newRow("short name of another program")
        << ours << true << "systemd-journal" << true << false;
    // A different boot id means the machine restarted since, so the process id no longer says
    // anything.
    QTest::newRow("made before the machine restarted")
        << QByteArray("4242\nverantis\npastor-pc\nHOST\nEARLIER\n") << true << "verantis" << false
        << false;
    // A lock from another host id holds even though no such process runs here, since processes
    // there cannot be checked.
    QTest::newRow("another machine")
        << QByteArray("4242\nverantis\npastor-pc\nOTHER\nBOOT\n") << false << "" << false << true;
    // An old three-line lock with a different host name is treated as from another machine and
    // holds.
    QTest::newRow("another machine, old lock without host id")
        << QByteArray("4242\nverantis\nvestry-pc\n") << false << "" << false << true;
    // An old lock whose host name differs only in letter case is taken as this machine, and its
    // running copy holds.
    QTest::newRow("old lock of this machine, copy runs")
        << QByteArray("4242\nverantis\nPASTOR-PC\n") << true << "verantis" << false << true;
    // An old lock of this machine whose id now runs another program does not hold.
    QTest::newRow("old lock of this machine, id reused")
        << QByteArray("4242\nverantis\npastor-pc\n") << true << "bash" << false << false;
}

void TestStartup::instanceLock_ownerStillHolds()
{
    QFETCH(QByteArray, contents);
    QFETCH(bool, running);
    QFETCH(QString, name);
    QFETCH(bool, shortened);

    // Fixed values for this machine and the process, so the decision is tested without looking at
    // real processes.
    InstanceLock::Here here;
    here.hostName = "pastor-pc";
    here.hostId = "HOST";
    here.bootId = "BOOT";
    here.program = "verantis";
    Platform::ProcessProgram process;
    process.running = running;
    process.name = name;
    process.nameShortened = shortened;
    // The parsed owner goes straight in; for unreadable contents parseOwner gives an empty
    // optional.
    QTEST(InstanceLock::ownerHoldsLock(InstanceLock::parseOwner(contents), here, process), "holds");
}

void TestStartup::instanceLock_damagedLockTakenOver_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("empty") << "empty";
    QTest::newRow("garbled") << "garbled";
    QTest::newRow("names a live process of another program") << "other program";
    // A named pipe with no writer would block a plain read of the file.
    QTest::newRow("a pipe, which would block a read") << "pipe";
    QTest::newRow("a link to nowhere") << "dangling link";
    QTest::newRow("a link to a file elsewhere") << "link";
}

void TestStartup::instanceLock_damagedLockTakenOver()
{
    QFETCH(QString, kind);
    QTemporaryDir notes;
    QTemporaryDir elsewhere;
    const QString path = notes.filePath(InstanceLock::lockFileName());
    const QString target = elsewhere.filePath("precious.txt");
    // The scope guard ends the sleep process on any way out of the test, failures and skips
    // included.
    QProcess sleeper;
    auto endSleeper = qScopeGuard([&sleeper] {
        sleeper.kill();
        sleeper.waitForFinished(3000);
    });

    if (kind == "empty") {
        QVERIFY(writeFile(path, QByteArray()));
    } else if (kind == "garbled") {
        // The length is passed because the bytes contain a zero byte, which would otherwise end
        // the data early.
        QVERIFY(writeFile(path, QByteArray("\x8b\x1f\x00\xffPK\x03\x04 not a lock at all", 26)));
    } else if (kind == "other program") {
        // A live process of a different program; its id goes into a lock that otherwise names this
        // machine and boot.
        sleeper.start("sleep", {"60"});
        if (!sleeper.waitForStarted(5000))
            QSKIP("no sleep program to stand in for another program");
        const InstanceLock::Here here = InstanceLock::here();
        QVERIFY(writeFile(path,
                          QByteArray::number(sleeper.processId()) + "\nverantis\n"
                              + here.hostName.toUtf8() + '\n' + here.hostId + '\n' + here.bootId
                              + '\n'));
    } else if (kind == "pipe") {
#ifdef Q_OS_UNIX
        // Created with mode 0600 where the lock file would be.
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
#else
        QSKIP("named pipes live elsewhere on this system");
#endif
    } else {
        QVERIFY(writeFile(target, "precious"));
        // A symbolic link at the lock's path, pointing either at a real file in another folder or
        // at a name that does not exist.
        QVERIFY(QFile::link(kind == "link" ? target : elsewhere.filePath("missing"), path));
    }

    InstanceLock lock(notes.path());
    // Qt itself already sets aside a lock whose id another program has taken.
    if (kind != "other program")
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^(Took over|Removing)"));
    QCOMPARE(lock.acquire(), InstanceLock::Result::Acquired);

    // The folder is ours now, in a plain lock file naming this copy.
    const QFileInfo info(path);
    // The link or pipe is replaced by a regular file rather than written through.
    QVERIFY(info.isFile() && !info.isSymLink());
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // The new file must parse and name this process as owner.
    const std::optional<InstanceLock::Owner> owner = InstanceLock::parseOwner(written.readAll());
    QVERIFY(owner);
    QCOMPARE(owner->pid, QCoreApplication::applicationPid());
    if (kind.endsWith("link"))
        QCOMPARE(TestUtil::readFile(target), QByteArray("precious"));
    if (kind == "other program")
        QCOMPARE(sleeper.state(), QProcess::Running);

    InstanceLock next(notes.path());
    // Once taken over, the folder is held against the next lock.
    QCOMPARE(next.acquire(), InstanceLock::Result::HeldByOther);
}

void TestStartup::instanceLock_runningCopyKeepsItsLockEvenWhenDamaged()
{
    if (processHelper().isEmpty())
        QSKIP("the process helper is not built");
    QTemporaryDir notes;
    OtherCopy other;
    QCOMPARE(other.lock(notes.path()), QByteArray("acquired"));

    // Whatever its file says, a copy that runs and holds it keeps its folder.
    QVERIFY(writeFile(notes.filePath(InstanceLock::lockFileName()), QByteArray()));
    InstanceLock lock(notes.path());
    // The empty file is refused here, unlike in the damaged-lock test, because its owner still
    // runs and holds the lock.
    QCOMPARE(lock.acquire(), InstanceLock::Result::HeldByOther);
    QVERIFY(!lock.isLocked());
    QCOMPARE(other.process.state(), QProcess::Running);
}

void TestStartup::instanceLock_folderWithoutLockStillStarts()
{
    QTemporaryDir base;
    // A folder that does not exist, so no lock file can be made.
    InstanceLock lock(base.filePath("missing/folder"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Could not lock the notes folder:"));
    // Unavailable is reported with a warning rather than as held by another copy.
    QCOMPARE(lock.acquire(), InstanceLock::Result::Unavailable);

    // Scripted dialogs are recorded instead of shown; the first takeRecords clears any left from
    // earlier tests.
    Dialogs::setScripted(true);
    Dialogs::takeRecords();
    InstanceLock again(base.filePath("missing/folder"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Could not lock the notes folder:"));
    // Start goes on without any dialog when the lock cannot be made at all.
    QVERIFY(claimNotesFolder(again));
    QVERIFY(Dialogs::takeRecords().isEmpty());
    Dialogs::setScripted(false);
}

void TestStartup::claimNotesFolder_secondStartIsToldAndStops()
{
    QTemporaryDir notes;
    Dialogs::setScripted(true);
    Dialogs::takeRecords();

    InstanceLock first(notes.path());
    // The first start claims the folder silently.
    QVERIFY(claimNotesFolder(first));
    QVERIFY(Dialogs::takeRecords().isEmpty());

    InstanceLock second(notes.path());
    // The second start is refused and shown exactly one information dialog telling it to switch to
    // the open window.
    QVERIFY(!claimNotesFolder(second));
    const QList<Dialogs::Record> records = Dialogs::takeRecords();
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.at(0).kind, QString("information"));
    QCOMPARE(records.at(0).title, QString("Already Running"));
    QCOMPARE(records.at(0).text,
             QString("Verantis is already open with the notes in this folder; please switch to its "
                     "window."));
    // Dialogs are shown again for later tests.
    Dialogs::setScripted(false);
}

void TestStartup::notesFolderAtStart_data()
{
    QTest::addColumn<QString>("saved");
    QTest::addColumn<bool>("usesSaved");
    // The empty row stands for no folder chosen; the others are names made under a scratch folder.
    QTest::newRow("none chosen") << "" << false;
    QTest::newRow("chosen and there") << "there" << true;
    QTest::newRow("chosen but gone") << "gone" << false;
    QTest::newRow("a file where it was") << "file" << false;
}

void TestStartup::notesFolderAtStart()
{
    QFETCH(QString, saved);
    QFETCH(bool, usesSaved);
    // Test mode gives a default path that does not touch the real user folders; the guard switches
    // it off on any way out.
    QStandardPaths::setTestModeEnabled(true);
    const auto testMode = qScopeGuard([] { QStandardPaths::setTestModeEnabled(false); });
    QTemporaryDir root;
    if (saved == "there")
        QVERIFY(QDir().mkpath(root.filePath(saved)));
    if (saved == "file")
        QVERIFY(writeFile(root.filePath(saved), "x"));
    // Empty for "none chosen", otherwise a path under the scratch folder.
    const QString folder = saved.isEmpty() ? QString() : root.filePath(saved);

    QString problem;
    // The leading :: picks the free function rather than this test slot of the same name.
    const QString used = ::notesFolderAtStart(folder, &problem);
    // Unless the saved folder exists as a folder, the default folder is used.
    QCOMPARE(used, usesSaved ? folder : NotesFolder::defaultPath());
    // A chosen folder that is missing is said, and never made afresh (empty) in its place.
    QCOMPARE(problem.isEmpty(), folder.isEmpty() || usesSaved);
    if (!problem.isEmpty())
        QVERIFY2(problem.contains(folder), qPrintable(problem));
    if (saved == "gone")
        QVERIFY(!QFile::exists(folder));
}

void TestStartup::changeNotesFolder_movesAndEverythingFollows()
{
    QTemporaryDir from, to, state;
    // One note and one sermon file to move.
    QVERIFY(writeFile(QDir(from.path()).filePath("user_notes.xml"), notesFile("kept")));
    QVERIFY(writeFile(QDir(from.path()).filePath("Sermons/Easter.odt"), "sermon"));
    RunningFolder running(from.path());
    QSettings settings(state.filePath("state.ini"), QSettings::IniFormat);
    // Counts each notesReloaded the store sends while the folder changes.
    QSignalSpy reloaded(&running.notes, &NoteManager::notesReloaded);

    const NotesFolderMove::Outcome outcome = changeNotesFolder(
        to.path(), NotesFolderMove::Choice::Move, running.notes, running.claim, settings);
    // On failure the outcome's problem text is shown.
    QVERIFY2(outcome.changed, qPrintable(outcome.problem));
    QVERIFY(outcome.problem.isEmpty());
    QCOMPARE(NotesFolder::path(), to.path());
    // The running store now reads and writes the file in the new folder.
    QCOMPARE(running.notes.filePath(), QDir(to.path()).filePath("user_notes.xml"));
    QCOMPARE(running.notes.getNote("John", 3, 16), QString("kept"));
    QVERIFY(reloaded.count() >= 1);
    // Files under Sermons move along with the notes.
    QCOMPARE(TestUtil::readFile(QDir(to.path()).filePath("Sermons/Easter.odt")), "sermon");
    QVERIFY(!QFile::exists(QDir(from.path()).filePath("user_notes.xml")));
    // The new folder is saved in the settings for the next start.
    QCOMPARE(Preferences::load(settings).notesFolder, to.path());

    // The lock went along: the new folder is held, the old one free for another copy.
    QCOMPARE(InstanceLock(to.path()).acquire(), InstanceLock::Result::HeldByOther);
    // A lock taken and dropped again at the end of this statement, which frees the folder for the
    // next check.
    QCOMPARE(InstanceLock(from.path()).acquire(), InstanceLock::Result::Acquired);

    // Notes written now land in the new file.
    running.notes.setNoteText("Acts", 1, 8, "after the move");
    QVERIFY(
        TestUtil::readFile(QDir(to.path()).filePath("user_notes.xml")).contains("after the move"));
    QVERIFY(!QFile::exists(QDir(from.path()).filePath("user_notes.xml")));

    // Back to the default folder: the setting goes, so the default follows the home folder.
    QStandardPaths::setTestModeEnabled(true);
    const auto testMode = qScopeGuard([] { QStandardPaths::setTestModeEnabled(false); });
    // Clears any default folder left from before, so the move finds it empty.
    QDir(NotesFolder::defaultPath()).removeRecursively();
    const auto cleanDefault =
        qScopeGuard([] { QDir(NotesFolder::defaultPath()).removeRecursively(); });
    // Moving into the default folder counts as a change, like any other.
    QVERIFY(changeNotesFolder(NotesFolder::defaultPath(), NotesFolderMove::Choice::Move,
                              running.notes, running.claim, settings)
                .changed);
    QCOMPARE(Preferences::load(settings).notesFolder, QString());
    QCOMPARE(running.notes.getNote("Acts", 1, 8), QString("after the move"));
    // And away again, which lets the default folder go before it is cleaned up.
    QVERIFY(changeNotesFolder(to.path(), NotesFolderMove::Choice::Move, running.notes,
                              running.claim, settings)
                .changed);
    // The note from the first folder is still there after moving away again.
    QCOMPARE(running.notes.getNote("John", 3, 16), QString("kept"));
}

void TestStartup::changeNotesFolder_folderWithNotesOfItsOwn_data()
{
    QTest::addColumn<int>("choice");
    // Adopt keeps the target's own notes; BringAlong merges the current ones into them.
    QTest::newRow("adopt the folder's own") << int(NotesFolderMove::Choice::Adopt);
    QTest::newRow("bring the current ones along") << int(NotesFolderMove::Choice::BringAlong);
}

void TestStartup::changeNotesFolder_folderWithNotesOfItsOwn()
{
    QFETCH(int, choice);
    const bool bringAlong = choice == int(NotesFolderMove::Choice::BringAlong);
    QTemporaryDir from, to, state;
    // Our note is on Romans 3:16 so it does not clash with theirs on John 3:16.
    const QByteArray ours = notesFile("ours", "Romans");
    QVERIFY(writeFile(QDir(from.path()).filePath("user_notes.xml"), ours));
    QVERIFY(writeFile(QDir(from.path()).filePath("Sermons/Easter.odt"), "our Easter"));
    QVERIFY(writeFile(QDir(to.path()).filePath("user_notes.xml"), notesFile("theirs")));
    QVERIFY(writeFile(QDir(to.path()).filePath("Sermons/Easter.odt"), "their Easter"));
    RunningFolder running(from.path());
    QSettings settings(state.filePath("state.ini"), QSettings::IniFormat);

    const NotesFolderMove::Outcome outcome = changeNotesFolder(
        to.path(), NotesFolderMove::Choice(choice), running.notes, running.claim, settings);
    QVERIFY2(outcome.changed, qPrintable(outcome.problem));
    QVERIFY2(outcome.problem.isEmpty(), qPrintable(outcome.problem));
    QCOMPARE(running.notes.filePath(), QDir(to.path()).filePath("user_notes.xml"));
    // The target's own note is kept with either choice.
    QCOMPARE(running.notes.getNote("John", 3, 16), QString("theirs"));
    // Our note is added only when brought along.
    QCOMPARE(running.notes.getNote("Romans", 3, 16), bringAlong ? QString("ours") : QString());
    // Theirs is never overwritten.
    QCOMPARE(TestUtil::readFile(QDir(to.path()).filePath("Sermons/Easter.odt")), "their Easter");
    const QDir old(from.path());
    if (bringAlong) {
        // Our sermon gets the next free name, " (2)", beside theirs.
        QCOMPARE(TestUtil::readFile(QDir(to.path()).filePath("Sermons/Easter (2).odt")),
                 "our Easter");
        // After bringing along, the old Sermons folder is removed.
        QVERIFY(!old.exists("Sermons"));
        // The merged notes file stays as a backup where it was, under a name not read again.
        QVERIFY(!old.exists("user_notes.xml"));
        const QStringList backups = old.entryList({"user_notes.xml.merged-*"});
        QCOMPARE(backups.size(), 1);
        QCOMPARE(TestUtil::readFile(old.filePath(backups.first())), ours);
    } else {
        // Adopting leaves the old folder's notes and sermons untouched.
        QCOMPARE(TestUtil::readFile(old.filePath("user_notes.xml")), ours);
        QCOMPARE(TestUtil::readFile(old.filePath("Sermons/Easter.odt")), "our Easter");
    }
}

void TestStartup::changeNotesFolder_refusedChangeLeavesEverything_data()
{
    QTest::addColumn<QString>("why");
    QTest::addColumn<QString>("problemHas");
    // The second column is text the refusal message must contain.
    QTest::newRow("another copy holds it") << "held"
                                           << "Another copy";
    QTest::newRow("inside the current one") << "inside"
                                            << "inside";
    QTest::newRow("a file cannot be copied") << "blocked"
                                             << "book.epub";
}

void TestStartup::changeNotesFolder_refusedChangeLeavesEverything()
{
    QFETCH(QString, why);
    QFETCH(QString, problemHas);
    QTemporaryDir from, to, state;
    const QByteArray ours = notesFile("ours");
    QVERIFY(writeFile(QDir(from.path()).filePath("user_notes.xml"), ours));
    // A file inside a subfolder, which the move would have to copy.
    QVERIFY(writeFile(QDir(from.path()).filePath("library/book.epub"), "book"));
    RunningFolder running(from.path());
    QSettings settings(state.filePath("state.ini"), QSettings::IniFormat);
    QString target = to.path();
    // Acquired only in the "held" row, where it plays the other copy holding the target.
    InstanceLock other(to.path());
    if (why == "held")
        QCOMPARE(other.acquire(), InstanceLock::Result::Acquired);
    else if (why == "inside")
        target = QDir(from.path()).filePath("Sermons");
    else if (why == "blocked")
        QVERIFY(writeFile(QDir(to.path()).filePath("library"), "a file"));
    else if (why == "own")
        QVERIFY(writeFile(QDir(to.path()).filePath("Sermons/Advent.odt"), "theirs"));

    // A file named like our library folder counts as the folder's own: brought along.
    const NotesFolderMove::Choice choice =
        why == "blocked" ? NotesFolderMove::Choice::BringAlong : NotesFolderMove::Choice::Move;
    const NotesFolderMove::Outcome outcome =
        changeNotesFolder(target, choice, running.notes, running.claim, settings);
    // The change is refused, and the problem says why.
    QVERIFY(!outcome.changed);
    QVERIFY2(outcome.problem.contains(problemHas), qPrintable(outcome.problem));
    // Folder, store, notes file and library in the old folder are all unchanged.
    QCOMPARE(NotesFolder::path(), from.path());
    QCOMPARE(running.notes.filePath(), QDir(from.path()).filePath("user_notes.xml"));
    QCOMPARE(running.notes.getNote("John", 3, 16), QString("ours"));
    QCOMPARE(TestUtil::readFile(QDir(from.path()).filePath("user_notes.xml")), ours);
    QCOMPARE(TestUtil::readFile(QDir(from.path()).filePath("library/book.epub")), "book");
    // Nothing was written into the target folder's notes file.
    QVERIFY(!QFile::exists(QDir(to.path()).filePath("user_notes.xml")));
    // The settings never get a notesFolder entry.
    QVERIFY(!settings.contains("Workspace/notesFolder"));
    // The old folder is still held; the new one is not taken from its owner or kept.
    QCOMPARE(InstanceLock(from.path()).acquire(), InstanceLock::Result::HeldByOther);
    if (why == "blocked")
        QCOMPARE(InstanceLock(to.path()).acquire(), InstanceLock::Result::Acquired);
}

// Creates the application object and runs every test slot in order of declaration.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
