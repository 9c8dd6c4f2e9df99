/*
 * Checks two things: the order in which resolveDataFolder picks among candidate data folders, and
 * that `cmake --install` into a scratch prefix puts the programs, desktop entry, icon and metainfo
 * in place. The data-driven dataFolder test builds a set of folders under a temporary root, moves
 * the working directory there, and compares the folder the resolver returns. The install test runs
 * cmake and checks the installed files and the metainfo release line. It then confirms that any
 * converted data is found from the installed bin folder and runs the desktop validators that are
 * on PATH.
 */
#include "data/datafolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// `cmake --install` puts the program, its data and its menu entry where a Linux desktop
// looks for them, and the installed program finds its data.
class TestInstall : public QObject
{
    Q_OBJECT

private slots:
    void dataFolder_data();
    void dataFolder();
    void install_placesProgramDataAndMenuEntry();
};

void TestInstall::dataFolder_data()
{
    // Only the folders a row lists are created, so the expected folder shows which candidate wins
    // when several exist at once.
    QTest::addColumn<QStringList>("present"); // folders made under the scratch root
    QTest::addColumn<QString>("expected"); // relative to the scratch root

    // The program sits in <root>/prefix/bin; the working directory is <root>/work.
    QTest::newRow("working directory first")
        << QStringList {"work/bibles", "prefix/bin/bibles", "prefix/share/verantis/bibles"}
        << "work/bibles";
    QTest::newRow("next to the program")
        << QStringList {"prefix/bin/bibles", "prefix/bibles"} << "prefix/bin/bibles";
    QTest::newRow("installed data") << QStringList {"prefix/share/verantis/bibles", "prefix/bibles"}
                                    << "prefix/share/verantis/bibles";
    QTest::newRow("one level up") << QStringList {"prefix/bibles"} << "prefix/bibles";
    // With no candidate present the resolver still returns the one-level-up path, so callers
    // always get a path back even if it does not exist.
    QTest::newRow("none: one level up") << QStringList {} << "prefix/bibles";
}

void TestInstall::dataFolder()
{
    QFETCH(QStringList, present);
    QFETCH(QString, expected);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QDir dir(root.path());
    QVERIFY(dir.mkpath("work") && dir.mkpath("prefix/bin"));
    for (const QString &folder : present)
        QVERIFY(dir.mkpath(folder));

    const QString before = QDir::currentPath();
    // The first candidate is relative to the working directory, so it must point at <root>/work
    // before resolving; it is restored before QCOMPARE so a failing row does not leave the process
    // inside a folder QTemporaryDir is about to delete.
    QVERIFY(QDir::setCurrent(root.filePath("work")));
    const QString found = resolveDataFolder("bibles", root.filePath("prefix/bin"));
    QDir::setCurrent(before);
    // expected is relative to the root, so it is made absolute the same way before comparing.
    QCOMPARE(found, QDir(root.filePath(expected)).absolutePath());
}

void TestInstall::install_placesProgramDataAndMenuEntry()
{
    QTemporaryDir prefix;
    QVERIFY(prefix.isValid());
    QProcess cmake;
    // VERANTIS_BUILD_DIR is the build tree given at compile time; --prefix redirects the whole
    // install into the temporary folder.
    cmake.start("cmake", {"--install", VERANTIS_BUILD_DIR, "--prefix", prefix.path()});
    // Allows two minutes; on a non-zero exit, cmake's stderr becomes the failure message.
    QVERIFY(cmake.waitForFinished(120000));
    QVERIFY2(cmake.exitCode() == 0, cmake.readAllStandardError().constData());

    const QString id = "app.verantis.Verantis";
    for (const QString &file : {QString("bin/verantis"), QString("bin/verantis-import"),
                                "share/applications/" + id + ".desktop",
                                "share/icons/hicolor/256x256/apps/" + id + ".png",
                                "share/metainfo/" + id + ".metainfo.xml"}) {
        QVERIFY2(QFile::exists(prefix.filePath(file)), qPrintable(file));
    }

    QFile metainfo(prefix.filePath("share/metainfo/" + id + ".metainfo.xml"));
    QVERIFY(metainfo.open(QIODevice::ReadOnly));
    // The version macro is spliced into the literal, so the metainfo must carry a release entry
    // for exactly this version, with a date attribute.
    QVERIFY(metainfo.readAll().contains("<release version=\"" VERANTIS_VERSION "\" date=\""));

    // The bundled data goes along when the set-up has converted it.
    if (QFile::exists(QStringLiteral(VERANTIS_BIN_DIR "/bibles/EnglishKJBible.xml"))) {
        QVERIFY(QFile::exists(prefix.filePath("share/verantis/bibles/EnglishKJBible.xml")));
        QCOMPARE(resolveDataFolder("bibles", prefix.filePath("bin")),
                 QDir(prefix.filePath("share/verantis/bibles")).absolutePath());
    }
    if (QFile::exists(QStringLiteral(VERANTIS_BIN_DIR "/commentaries/Scofield.xml"))) {
        QVERIFY(QFile::exists(prefix.filePath("share/verantis/commentaries/Scofield.xml")));
        QCOMPARE(resolveDataFolder("commentaries", prefix.filePath("bin")),
                 QDir(prefix.filePath("share/verantis/commentaries")).absolutePath());
    }

    // The desktop's own checks judge what was installed.
    struct Check
    {
        const char *tool;
        const char *package;
        QStringList arguments;
    };
    const Check checks[] = {
        {"desktop-file-validate",
         "desktop-file-utils",
         {prefix.filePath("share/applications/" + id + ".desktop")}},
        {"appstreamcli",
         "appstream",
         {"validate", "--no-net", prefix.filePath("share/metainfo/" + id + ".metainfo.xml")}},
    };
    QStringList missing;
    for (const Check &check : checks) {
        // findExecutable searches PATH and returns an empty string when the tool is absent.
        const QString validator = QStandardPaths::findExecutable(check.tool);
        if (validator.isEmpty()) {
            missing << QString("%1 is not installed (package %2)").arg(check.tool, check.package);
            continue;
        }
        QProcess validate;
        // Merged channels let readAll below show both stdout and stderr when a validator fails.
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start(validator, check.arguments);
        QVERIFY(validate.waitForFinished(30000));
        QVERIFY2(validate.exitStatus() == QProcess::NormalExit && validate.exitCode() == 0,
                 validate.readAll().constData());
    }
    // The skip comes only after every validator that was found has run and passed, so a missing
    // tool reports the test as skipped instead of passed.
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing.join("; ")));
}

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
