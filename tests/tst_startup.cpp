#include "app/alreadyrunning.h"
#include "app/startup.h"
#include "app/verantissplash.h"
#include "data/biblemanager.h"
#include "data/dictionarymanager.h"
#include "data/sermonmanager.h"
#include "platform/instancelock.h"
#include "platform/platform.h"
#include "support/testutil.h"
#include "ui/dialogs.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using TestUtil::writeFile;

namespace {
using Steps = QList<QPair<int, QString>>;

// The splash steps of one start; with a cache folder, *fromCache counts the translations
// that came out of the cache loaded.
Steps runStartup(const QString &folder, const QString &cache = QString(), int *fromCache = nullptr)
{
    TestUtil::ScopedCurrentDir cwd(folder);
    BibleManager bibles;
    bibles.setCacheFolder(cache);
    DictionaryManager dictionaries;
    SermonManager sermons;
    Steps steps;
    loadStartupData(bibles, dictionaries, sermons, [&steps](int percent, const QString &message) {
        steps.append({percent, message});
    });
    if (fromCache) {
        *fromCache = 0;
        for (const QString &name : bibles.getTranslationNames()) {
            const BibleTranslation *translation = bibles.getTranslation(name);
            *fromCache += translation->isLoaded && translation->storage ? 1 : 0;
        }
    }
    return steps;
}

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
    QProcess process;
    ~OtherCopy()
    {
        process.kill();
        process.waitForFinished(3000);
    }
    QByteArray lock(const QString &folder)
    {
        process.start(processHelper(), {"lock", folder});
        if (!process.waitForStarted(10000))
            return QByteArray();
        while (!process.canReadLine()) {
            if (!process.waitForReadyRead(20000))
                return QByteArray();
        }
        return process.readLine().trimmed();
    }
};
} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void progress_countsThroughEveryFile();
    void progress_emptyFoldersGoStraightToReady();
    void progress_sameStepsWhenTranslationsComeFromTheCache();
    void splash_drawsFilledBarFromProgress();
    void sermonDirectory_createdNextToProgramWhenMissing();
    void hasDisplay_data();
    void hasDisplay();

    void instanceLock_secondCopyInSameFolderRefused();
    void instanceLock_runningCopyKeepsFolderHoweverLong();
    void instanceLock_lockOfKilledCopyTakenOver();
    void instanceLock_folderWithoutLockStillStarts();
    void claimNotesFolder_secondStartIsToldAndStops();
};

void TestStartup::progress_countsThroughEveryFile()
{
    QTemporaryDir dir;
    const QByteArray bible = "<bible><book number=\"1\"><chapter number=\"1\">"
                             "<verse number=\"1\">x</verse></chapter></book></bible>";
    QVERIFY(writeFile(dir.filePath("bibles/EnglishKJBible.xml"), bible));
    QVERIFY(writeFile(dir.filePath("bibles/EnglishASVBible.xml"), bible));
    QVERIFY(writeFile(dir.filePath("dict/EASTON.xml"), "<d><item><title>a</title></item></d>"));
    QVERIFY(QDir(dir.path()).mkdir("sermons"));

    const Steps expected = {{5, "Scanning resources..."},
                            {33, "Loading Bible: American Standard Version"},
                            {61, "Loading Bible: King James Version"},
                            {90, "Loading Dictionary: Easton"},
                            {100, "Ready"}};
    QCOMPARE(runStartup(dir.path()), expected);
}

void TestStartup::progress_emptyFoldersGoStraightToReady()
{
    QTemporaryDir dir;
    for (const char *name : {"bibles", "dict", "sermons"})
        QVERIFY(QDir(dir.path()).mkdir(name));
    const Steps expected = {{5, "Scanning resources..."}, {100, "Ready"}};
    QCOMPARE(runStartup(dir.path()), expected);
}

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

    const QString cache = dir.filePath("cache");
    int fromCache = -1;
    QCOMPARE(runStartup(dir.path(), cache, &fromCache), expected); // first start: parsed
    QCOMPARE(fromCache, 3); // and handed out from the entries just written
    QCOMPARE(QDir(cache).entryList(QDir::Files).size(), 3);
    QCOMPARE(runStartup(dir.path(), cache, &fromCache), expected);
    QCOMPARE(fromCache, 3);
}

void TestStartup::splash_drawsFilledBarFromProgress()
{
    QPixmap pixmap(612, 369);
    pixmap.fill(Qt::black);
    VerantisSplash splash(pixmap);
    splash.setVersion("Version 1.0.0.1");
    splash.setProgress(33, "Loading Bible: King James Version");
    QCOMPARE(splash.progress(), 33);

    const QImage image = splash.grab().toImage();
    const QColor gold(184, 134, 11);
    // 33 * 572 / 100 = 188 pixels from x 20, rows 339 to 348.
    QCOMPARE(image.pixelColor(20, 344), gold);
    QCOMPARE(image.pixelColor(207, 339), gold);
    QCOMPARE(image.pixelColor(207, 348), gold);
    QVERIFY(image.pixelColor(208, 344) != gold);
    QVERIFY(image.pixelColor(208, 344) != QColor(Qt::black)); // the empty bar is drawn too
    QCOMPARE(image.pixelColor(19, 344), QColor(Qt::black));
    QCOMPARE(image.pixelColor(100, 350), QColor(Qt::black));

    // White text somewhere on the status line and the version line above it.
    auto hasWhiteIn = [&image](int top, int bottom) {
        for (int y = top; y < bottom; ++y)
            for (int x = 20; x < 300; ++x)
                if (image.pixelColor(x, y).lightness() > 200)
                    return true;
        return false;
    };
    QVERIFY(hasWhiteIn(315, 330));
    QVERIFY(hasWhiteIn(295, 310));
}

void TestStartup::sermonDirectory_createdNextToProgramWhenMissing()
{
    QTemporaryDir cwd;
    TestUtil::ScopedCurrentDir scoped(cwd.path());
    const QString name = QStringLiteral("sermons-test-%1").arg(QCoreApplication::applicationPid());
    const QString besideProgram = QCoreApplication::applicationDirPath() + "/" + name;

    SermonManager sermons;
    sermons.setSermonDirectory(name);
    QCOMPARE(sermons.sermonDirectory(), besideProgram);
    QVERIFY(QDir(besideProgram).exists());
    QVERIFY(QDir(besideProgram).removeRecursively());

    QVERIFY(QDir(cwd.path()).mkdir(name)); // a folder in the working directory wins
    sermons.setSermonDirectory(name);
    QCOMPARE(sermons.sermonDirectory(), name);
    QVERIFY(!QDir(besideProgram).exists());
}

void TestStartup::hasDisplay_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("wayland");
    QTest::addColumn<QString>("display");
    QTest::addColumn<bool>("expected");

    QTest::newRow("nothing") << ""
                             << ""
                             << "" << false;
    QTest::newRow("offscreen") << "offscreen"
                               << ""
                               << "" << true;
    QTest::newRow("wayland") << ""
                             << "wayland-0"
                             << "" << true;
    QTest::newRow("local X without server") << ""
                                            << ""
                                            << ":4711" << false;
    QTest::newRow("remote X") << ""
                              << ""
                              << "otherhost:0" << true;
}

void TestStartup::hasDisplay()
{
    QFETCH(QString, platform);
    QFETCH(QString, wayland);
    QFETCH(QString, display);
    const QByteArray saved[] = {qgetenv("QT_QPA_PLATFORM"), qgetenv("WAYLAND_DISPLAY"),
                                qgetenv("DISPLAY")};
    qputenv("QT_QPA_PLATFORM", platform.toUtf8());
    qputenv("WAYLAND_DISPLAY", wayland.toUtf8());
    qputenv("DISPLAY", display.toUtf8());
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
    auto first = std::make_unique<InstanceLock>(notes.path());
    QCOMPARE(first->acquire(), InstanceLock::Result::Acquired);
    QVERIFY(first->isLocked());
    QCOMPARE(first->acquire(), InstanceLock::Result::Acquired); // asking again changes nothing

    InstanceLock second(notes.path());
    QCOMPARE(second.acquire(), InstanceLock::Result::HeldByOther);
    QVERIFY(!second.isLocked());
    InstanceLock elsewhere(otherNotes.path());
    QCOMPARE(elsewhere.acquire(), InstanceLock::Result::Acquired);

    // Once the first copy has ended, the folder is free again.
    first.reset();
    QCOMPARE(second.acquire(), InstanceLock::Result::Acquired);
}

void TestStartup::instanceLock_runningCopyKeepsFolderHoweverLong()
{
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
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(-3),
                             QFileDevice::FileModificationTime));
    file.close();
    QCOMPARE(lock.acquire(), InstanceLock::Result::HeldByOther);
    QCOMPARE(other.process.state(), QProcess::Running);
}

void TestStartup::instanceLock_lockOfKilledCopyTakenOver()
{
    if (processHelper().isEmpty())
        QSKIP("the process helper is not built");
    QTemporaryDir notes;
    OtherCopy crashed;
    QCOMPARE(crashed.lock(notes.path()), QByteArray("acquired"));
    crashed.process.kill();
    QVERIFY(crashed.process.waitForFinished(3000));
    QVERIFY(QFile::exists(notes.filePath(InstanceLock::lockFileName()))); // left behind

    InstanceLock lock(notes.path());
    QCOMPARE(lock.acquire(), InstanceLock::Result::Acquired);

    // And the copy that took it over keeps it from the next one.
    OtherCopy next;
    QCOMPARE(next.lock(notes.path()), QByteArray("held"));
}

void TestStartup::instanceLock_folderWithoutLockStillStarts()
{
    QTemporaryDir base;
    InstanceLock lock(base.filePath("missing/folder"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Could not lock the notes folder:"));
    QCOMPARE(lock.acquire(), InstanceLock::Result::Unavailable);

    Dialogs::setScripted(true);
    Dialogs::takeRecords();
    InstanceLock again(base.filePath("missing/folder"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Could not lock the notes folder:"));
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
    QVERIFY(claimNotesFolder(first));
    QVERIFY(Dialogs::takeRecords().isEmpty());

    InstanceLock second(notes.path());
    QVERIFY(!claimNotesFolder(second));
    const QList<Dialogs::Record> records = Dialogs::takeRecords();
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.at(0).kind, QString("information"));
    QCOMPARE(records.at(0).title, QString("Already Running"));
    QCOMPARE(records.at(0).text,
             QString("Verantis is already open with the notes in this folder; please switch to its "
                     "window."));
    Dialogs::setScripted(false);
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
