#include "app/startup.h"
#include "app/verantissplash.h"
#include "data/biblemanager.h"
#include "data/dictionarymanager.h"
#include "data/sermonmanager.h"
#include "platform/platform.h"
#include "support/testutil.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

using TestUtil::writeFile;

namespace {
using Steps = QList<QPair<int, QString>>;

Steps runStartup(const QString &folder)
{
    TestUtil::ScopedCurrentDir cwd(folder);
    BibleManager bibles;
    DictionaryManager dictionaries;
    SermonManager sermons;
    Steps steps;
    loadStartupData(bibles, dictionaries, sermons,
                    [&steps](int percent, const QString &message) { steps.append({percent, message}); });
    return steps;
}
} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void progress_countsThroughEveryFile();
    void progress_emptyFoldersGoStraightToReady();
    void splash_drawsFilledBarFromProgress();
    void sermonDirectory_createdNextToProgramWhenMissing();
    void hasDisplay_data();
    void hasDisplay();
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

    QTest::newRow("nothing") << "" << "" << "" << false;
    QTest::newRow("offscreen") << "offscreen" << "" << "" << true;
    QTest::newRow("wayland") << "" << "wayland-0" << "" << true;
    QTest::newRow("local X without server") << "" << "" << ":4711" << false;
    QTest::newRow("remote X") << "" << "" << "otherhost:0" << true;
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

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
