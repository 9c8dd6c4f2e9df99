/*
 * Exercises the updater in two layers. The pure UpdateRules functions are checked through data
 * tables covering version files, version ordering, URLs, checksum files, progress percentages and
 * the too-slow rule. UpdateManager is then driven against a local FakeHttpServer, created in init
 * and deleted in cleanup, or against a TrickleServer that drips bytes. The temporary location is
 * redirected into m_tempBase, so each test can assert which files it left behind. No installer
 * ever runs: prepare installs a starter that only records the path and reads the file.
 */
#include "update/updatemanager.h"
#include "update/updaterules.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "support/fakehttpserver.h"
#include "support/trickleserver.h"

namespace {

// The running version every manager here is built with; offered versions are compared against it.
const char kCurrent[] = "1.0.0.1";
// The path under the base URL where the manager looks for the latest version.
const QString kVersionPath = QStringLiteral("/raw/branch/master/version.txt");

QString installerPath(const QString &version)
{
    // The installer's release path, with v before the version; urls() pins the same layout.
    return QStringLiteral("/releases/download/v%1/Verantis_Setup.exe").arg(version);
}

QByteArray sha256Hex(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QByteArray installerBytes()
{
    QByteArray bytes;
    // A deterministic 300000-byte body, byte i being i*31 mod 251, so its checksum is reproducible
    // and the downloaded bytes can be compared with it.
    for (int i = 0; i < 300000; ++i)
        bytes.append(char(i * 31 % 251));
    return bytes;
}

// What the starter saw when it was called: it never runs anything.
struct StartRecord
{
    // How often the starter was called; the tests expect 0 or 1.
    int calls = 0;
    QString path;
    // The file's contents read during the call, while the installer is still on disk.
    QByteArray bytes;
};

} // namespace

class TestUpdateManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // rules
    void parseVersionFile_data();
    void parseVersionFile();
    void compareVersions_data();
    void compareVersions();
    void isUpdate_data();
    void isUpdate();
    void urls_data();
    void urls();
    void parseChecksumFile_data();
    void parseChecksumFile();
    void downloadPercentage_data();
    void downloadPercentage();
    void downloadTooSlow_data();
    void downloadTooSlow();

    // against a local server
    void check_versionFile_data();
    void check_versionFile();
    void check_unreadableVersion_reportsError_data();
    void check_unreadableVersion_reportsError();
    void check_serverError_data();
    void check_serverError();
    void download_verified_startsInstallerFromPrivateFolder_data();
    void download_verified_startsInstallerFromPrivateFolder();
    void download_rejected_startsNothing_data();
    void download_rejected_startsNothing();
    void download_installerWontStart_reportsError();
    void download_newOneReplacesRunningOne();
    void download_managerGoneMidway_leavesNothing();
    void download_tooLargeOrSilent_givenUp_data();
    void download_tooLargeOrSilent_givenUp();
    void trickle_everyRequestEndsWithTheTimeoutMessage_data();
    void trickle_everyRequestEndsWithTheTimeoutMessage();

private:
    // Leaves the manager pointed at the server, with a starter that records its call.
    void prepare(UpdateManager &manager, StartRecord &record, bool startResult = true);
    QStringList tempEntries() const;

    // Becomes the temporary location in initTestCase. Anything still in it at the end of a test
    // counts as left behind.
    QTemporaryDir m_tempBase;
    // Recreated for each test. check_serverError may delete it early, so it can be null before
    // cleanup.
    FakeHttpServer *m_server = nullptr;
};

void TestUpdateManager::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_tempBase.isValid());
    // Everything the manager puts in the temporary location lands here, where the tests
    // can see whether it was cleaned up.
    qputenv("TMPDIR", QFile::encodeName(m_tempBase.path()));
    // On Unix, QDir::tempPath reads TMPDIR. This confirms the redirect took effect before any test
    // relies on it.
    QCOMPARE(QDir::cleanPath(QDir::tempPath()), QDir::cleanPath(m_tempBase.path()));
}

void TestUpdateManager::init()
{
    // A fresh server for each test keeps one test's routes and recorded requests away from the
    // next.
    m_server = new FakeHttpServer(this);
    QVERIFY(m_server->listen());
}

void TestUpdateManager::cleanup()
{
    // Deleting a null pointer does nothing when a test has already removed the server.
    delete m_server;
    m_server = nullptr;
    // Empties the temporary location so that the next test's tempEntries checks start from
    // nothing.
    for (const QString &entry : tempEntries())
        QDir(m_tempBase.filePath(entry)).removeRecursively();
}

QStringList TestUpdateManager::tempEntries() const
{
    // Hidden entries are included, so a dot-named folder cannot slip past the cleanup checks.
    return QDir(m_tempBase.path())
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

void TestUpdateManager::prepare(UpdateManager &manager, StartRecord &record, bool startResult)
{
    manager.setBaseUrl(m_server->baseUrl());
    // The lambda holds record by reference, so record must outlive every call the manager can
    // make. Returning startResult lets a test act out an installer that fails to start.
    manager.setInstallerStarter([&record, startResult](const QString &program) {
        ++record.calls;
        record.path = program;
        QFile file(program);
        // Reading during the call captures exactly the bytes handed over, before any later cleanup
        // removes the file.
        if (file.open(QIODevice::ReadOnly))
            record.bytes = file.readAll();
        return startResult;
    });
}

// ---- rules ----

void TestUpdateManager::parseVersionFile_data()
{
    // Surrounding white space, CR LF and a UTF-8 byte-order mark are stripped; a body with nothing
    // left gives an empty string.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("version");

    QTest::newRow("trailing line break") << QByteArray("1.0.0.1\n") << QStringLiteral("1.0.0.1");
    QTest::newRow("windows line break and blanks")
        << QByteArray("  2.0 \r\n") << QStringLiteral("2.0");
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF"
                                                   "1.0.0.2\n")
                                     << QStringLiteral("1.0.0.2");
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("only white space") << QByteArray(" \n\t\n") << QString();
}

void TestUpdateManager::parseVersionFile()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, version);
    QCOMPARE(UpdateRules::parseVersionFile(body), version);
}

void TestUpdateManager::compareVersions_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order"); // -1 older, 0 equal, 1 newer, 2 not comparable

    // Parts compare as numbers, so 10 beats 9 even though "1" sorts before "9" as text.
    QTest::newRow("parts are numbers, not text") << "1.0.0.10"
                                                 << "1.0.0.9" << 1;
    QTest::newRow("and the other way round") << "1.0.0.9"
                                             << "1.0.0.10" << -1;
    QTest::newRow("equal") << "1.0.0.1"
                           << "1.0.0.1" << 0;
    QTest::newRow("older") << "1.0.0.0"
                           << "1.0.0.1" << -1;
    QTest::newRow("first part decides") << "2.0"
                                        << "1.9.9.9" << 1;
    QTest::newRow("missing parts are 0") << "1.0"
                                         << "1.0.0.0" << 0;
    QTest::newRow("one more part") << "1.0.0.1.1"
                                   << "1.0.0.1" << 1;
    QTest::newRow("leading zeros") << "1.0.0.010"
                                   << "1.0.0.9" << 1;
    // Thirty digits exceed any 64-bit integer, yet the row expects an ordering, not a refusal.
    QTest::newRow("longer than any integer") << "1.0.0.123456789012345678901234567890"
                                             << "1.0.0.9" << 1;
    QTest::newRow("single number") << "3"
                                   << "2.9" << 1;
    // Anything other than dot-separated runs of ASCII digits cannot be compared: markup, a prefix,
    // a suffix, an empty part, a blank, a sign, digits of another script or an empty string.
    QTest::newRow("garbage") << "<html>Sign in</html>"
                             << "1.0.0.1" << 2;
    QTest::newRow("letter in front") << "v1.0.0.2"
                                     << "1.0.0.1" << 2;
    QTest::newRow("suffix") << "1.0.0.2-beta"
                            << "1.0.0.1" << 2;
    QTest::newRow("empty part") << "1..0.2"
                                << "1.0.0.1" << 2;
    QTest::newRow("trailing dot") << "1.0.0."
                                  << "1.0.0.1" << 2;
    QTest::newRow("leading dot") << ".1"
                                 << "1.0.0.1" << 2;
    QTest::newRow("inner blank") << "1.0 .2"
                                 << "1.0.0.1" << 2;
    QTest::newRow("other digits") << QString::fromUtf8("\u0661.\u0660") << "1.0" << 2;
    QTest::newRow("minus") << "-1.0"
                           << "1.0" << 2;
    QTest::newRow("empty") << ""
                           << "1.0.0.1" << 2;
    QTest::newRow("second one garbage") << "1.0.0.1"
                                        << "latest" << 2;
}

void TestUpdateManager::compareVersions()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    const std::optional<int> result = UpdateRules::compareVersions(a, b);
    // 2 marks the case where the function returns no value.
    if (order == 2) {
        QVERIFY(!result);
        return;
    }
    QVERIFY(result);
    QCOMPARE(*result, order);
    // Swapping the arguments must negate the result; for equal versions -0 is 0.
    QCOMPARE(*UpdateRules::compareVersions(b, a), -order);
}

void TestUpdateManager::isUpdate_data()
{
    QTest::addColumn<QString>("latest");
    QTest::addColumn<bool>("update");

    // An update is offered only for a strictly newer, readable version. An empty or unreadable
    // latest version gives false rather than an error.
    QTest::newRow("same") << QStringLiteral("1.0.0.1") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("newer") << QStringLiteral("1.0.0.2") << true;
    QTest::newRow("newer by a two-digit part") << QStringLiteral("1.0.0.10") << true;
    QTest::newRow("older is never offered") << QStringLiteral("1.0.0.0") << false;
    QTest::newRow("same, written longer") << QStringLiteral("1.0.0.1.0") << false;
    QTest::newRow("not a version number") << QStringLiteral("V1.0.0.1") << false;
}

void TestUpdateManager::isUpdate()
{
    QFETCH(QString, latest);
    QFETCH(bool, update);
    QCOMPARE(UpdateRules::isUpdate(QString::fromLatin1(kCurrent), latest), update);
}

void TestUpdateManager::urls_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("versionFile");
    QTest::addColumn<QString>("installer");

    QTest::newRow("plain")
        << QStringLiteral("https://example.org/repo") << QStringLiteral("1.0.0.2")
        << QStringLiteral("https://example.org/repo/raw/branch/master/version.txt")
        << QStringLiteral("https://example.org/repo/releases/download/v1.0.0.2/Verantis_Setup.exe");
    // A trailing slash on the base does not produce a double slash.
    QTest::newRow("two-part version, trailing slash")
        << QStringLiteral("https://example.org/repo/") << QStringLiteral("2.0")
        << QStringLiteral("https://example.org/repo/raw/branch/master/version.txt")
        << QStringLiteral("https://example.org/repo/releases/download/v2.0/Verantis_Setup.exe");
}

void TestUpdateManager::urls()
{
    QFETCH(QString, base);
    QFETCH(QString, version);
    QFETCH(QString, versionFile);
    QFETCH(QString, installer);
    QCOMPARE(UpdateRules::versionFileUrl(base), versionFile);
    QCOMPARE(UpdateRules::installerUrl(base, version), installer);
    // The checksum URL is the installer URL with .sha256 appended.
    QCOMPARE(UpdateRules::checksumUrl(installer), installer + QStringLiteral(".sha256"));
}

void TestUpdateManager::parseChecksumFile_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("digest");

    // toHex gives lower-case digits, so the upper-case row shows that parsing normalises case.
    const QByteArray digest = sha256Hex("installer");
    QTest::newRow("bare") << digest << digest;
    QTest::newRow("bare with line break") << digest + "\r\n" << digest;
    // These are sha256sum lines: two spaces before the name in text mode, a space and an asterisk
    // in binary mode. Only the 64-digit first field is kept.
    QTest::newRow("sha256sum line") << digest + "  Verantis_Setup.exe\n" << digest;
    QTest::newRow("binary-mode line") << digest + " *Verantis_Setup.exe\n" << digest;
    QTest::newRow("upper case") << digest.toUpper() << digest;
    // Leading blank lines and indentation are skipped.
    QTest::newRow("blank line first") << "\n  " + digest + "\n" << digest;
    // Anything other than exactly 64 hex digits gives an empty digest: 63 or 65 characters, a
    // non-hex letter, HTML or binary bytes.
    QTest::newRow("too short") << digest.left(63) << QByteArray();
    QTest::newRow("too long") << digest + "0" << QByteArray();
    QTest::newRow("not hex") << QByteArray(64, 'g') << QByteArray();
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("error page") << QByteArray("<html><body>Not here</body></html>") << QByteArray();
    QTest::newRow("binary") << QByteArray("\0\xff\x01\n", 4) << QByteArray();
}

void TestUpdateManager::parseChecksumFile()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, digest);
    QCOMPARE(UpdateRules::parseChecksumFile(body), digest);
}

void TestUpdateManager::downloadPercentage_data()
{
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("percentage");

    // -1 means no percentage can be shown, and a total of 0 counts as unknown as well.
    QTest::newRow("length unknown") << qint64(500) << qint64(-1) << -1;
    QTest::newRow("length zero") << qint64(0) << qint64(0) << -1;
    QTest::newRow("start") << qint64(0) << qint64(1000) << 0;
    // The result is truncated, so 2/3 gives 66, not 67.
    QTest::newRow("truncated") << qint64(2) << qint64(3) << 66;
    QTest::newRow("done") << qint64(1000) << qint64(1000) << 100;
    // The percentage is clamped to 100 when more arrives than was announced.
    QTest::newRow("more than announced") << qint64(1500) << qint64(1000) << 100;
    // 3·2^60 out of 2^62 is 75 %. Multiplying received by 100 first would go past qint64 (about
    // 3.5e20 against 9.2e18), so the expected 75 needs a computation that never forms that
    // product.
    QTest::newRow("huge sizes") << (qint64(3) << 60) << (qint64(1) << 62) << 75;
}

void TestUpdateManager::downloadPercentage()
{
    QFETCH(qint64, received);
    QFETCH(qint64, total);
    QFETCH(int, percentage);
    QCOMPARE(UpdateRules::downloadPercentage(received, total), percentage);
}

void TestUpdateManager::downloadTooSlow_data()
{
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("minBytesPerSecond");
    QTest::addColumn<bool>("tooSlow");

    // The minimum is 20 KiB/s; the grace period is passed as 30000 ms in downloadTooSlow below.
    const qint64 rate = 20 * 1024;
    // Within the grace period, and at exactly 30000 ms, a download is never too slow, even with
    // zero bytes. From 30001 ms on, the average rate is judged.
    QTest::newRow("nothing yet, within the first 30 s")
        << qint64(29999) << qint64(0) << rate << false;
    QTest::newRow("nothing at exactly 30 s") << qint64(30000) << qint64(0) << rate << false;
    QTest::newRow("nothing after 30 s") << qint64(30001) << qint64(0) << rate << true;
    QTest::newRow("one byte a second") << qint64(120000) << qint64(120) << rate << true;
    // 40 s at 20480 B/s is 819200 bytes. One byte fewer is too slow; the exact amount is not.
    QTest::newRow("just under the rate") << qint64(40000) << qint64(40 * rate - 1) << rate << true;
    QTest::newRow("exactly the rate") << qint64(40000) << qint64(40 * rate) << rate << false;
    QTest::newRow("a fast line") << qint64(31000) << qint64(100000000) << rate << false;
    // 3 h is 10800 s and needs 221184000 bytes at the minimum. 300 MiB is 314572800 bytes, so the
    // whole-download average passes.
    QTest::newRow("slow for hours, on average fast enough")
        << qint64(3) * 3600 * 1000 << qint64(300) * 1024 * 1024 << rate << false;
    // A minimum of 0 turns the rule off.
    QTest::newRow("no minimum") << qint64(90000) << qint64(0) << qint64(0) << false;
}

void TestUpdateManager::downloadTooSlow()
{
    QFETCH(qint64, elapsedMs);
    QFETCH(qint64, received);
    QFETCH(qint64, minBytesPerSecond);
    // QTEST fetches the expected tooSlow column itself.
    QTEST(UpdateRules::downloadTooSlow(elapsedMs, received, 30000, minBytesPerSecond), "tooSlow");
}

// ---- against a local server ----

void TestUpdateManager::check_versionFile_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("offered"); // empty: no update

    // Only a strictly newer version produces an offer; the same, older or empty file ends in
    // noUpdateFound.
    QTest::newRow("same version with line break") << QByteArray("1.0.0.1\n") << QString();
    QTest::newRow("empty file") << QByteArray() << QString();
    QTest::newRow("older version is not offered") << QByteArray("1.0.0.0") << QString();
    QTest::newRow("two-part version") << QByteArray("2.0\n") << QStringLiteral("2.0");
    QTest::newRow("two-digit part") << QByteArray("1.0.0.10\n") << QStringLiteral("1.0.0.10");
}

void TestUpdateManager::check_versionFile()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, offered);
    m_server->setRoute(kVersionPath, 200, body);

    UpdateManager manager(QString::fromLatin1(kCurrent));
    manager.setBaseUrl(m_server->baseUrl());
    // The spies are attached before the call. checkStarted is counted right after checkForUpdates
    // returns, so it must be emitted synchronously.
    QSignalSpy started(&manager, &UpdateManager::checkStarted);
    QSignalSpy available(&manager, &UpdateManager::updateAvailable);
    QSignalSpy none(&manager, &UpdateManager::noUpdateFound);
    QSignalSpy errors(&manager, &UpdateManager::errorOccurred);

    manager.checkForUpdates();
    QCOMPARE(started.count(), 1);
    // Waits for any outcome, then checks that it was the right one and that it came exactly once.
    QTRY_VERIFY(available.count() + none.count() + errors.count() > 0);
    QCOMPARE(errors.count(), 0);

    if (offered.isEmpty()) {
        QCOMPARE(none.count(), 1);
        QCOMPARE(available.count(), 0);
        return;
    }
    QCOMPARE(available.count(), 1);
    QCOMPARE(available.at(0).at(0).toString(), offered);
    // The second argument is the installer URL built from the base and the offered version.
    QCOMPARE(available.at(0).at(1).toString(), m_server->baseUrl() + installerPath(offered));
    QCOMPARE(manager.latestVersion(), offered);
}

void TestUpdateManager::check_unreadableVersion_reportsError_data()
{
    QTest::addColumn<QByteArray>("body");

    // A 200 answer whose body holds no version number, such as a sign-in page, must end in an
    // error, not in no update.
    QTest::newRow("a portal's sign-in page")
        << QByteArray("<html><body>Sign in to the Wi-Fi</body></html>");
    QTest::newRow("letter in front") << QByteArray("v1.0.0.2\n");
    QTest::newRow("binary") << QByteArray("\x00\x01\xff", 3);
}

void TestUpdateManager::check_unreadableVersion_reportsError()
{
    QFETCH(QByteArray, body);
    m_server->setRoute(kVersionPath, 200, body);

    UpdateManager manager(QString::fromLatin1(kCurrent));
    manager.setBaseUrl(m_server->baseUrl());
    QSignalSpy available(&manager, &UpdateManager::updateAvailable);
    QSignalSpy none(&manager, &UpdateManager::noUpdateFound);
    QSignalSpy errors(&manager, &UpdateManager::errorOccurred);

    manager.checkForUpdates();
    QVERIFY(errors.wait());
    QCOMPARE(errors.at(0).at(0).toString(),
             QStringLiteral("The update server's version file does not hold a version number."));
    // Neither outcome signal follows the error.
    QCOMPARE(available.count() + none.count(), 0);
}

void TestUpdateManager::check_serverError_data()
{
    QTest::addColumn<int>("status"); // 0: the server is gone
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("sendLength");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<QString>("reason"); // empty: whatever the network says

    QTest::newRow("nothing listening") << 0 << QByteArray() << true << 0 << QString();
    QTest::newRow("not found") << 404 << QByteArray("missing") << true << 0 << QString();
    QTest::newRow("server error") << 500 << QByteArray("1.0.0.9") << true << 0 << QString();
    // A megabyte sent without a length must end the check as too large instead of being read
    // whole.
    QTest::newRow("huge body without length") << 200 << QByteArray(1 << 20, 'x') << false << 0
                                              << QStringLiteral("the version file is too large.");
    // The delay is far beyond the 300 ms check timeout set below.
    QTest::newRow("never answers") << 200 << QByteArray("1.0.0.9") << true << 60000
                                   << QStringLiteral("the server did not answer in time.");
}

void TestUpdateManager::check_serverError()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, sendLength);
    QFETCH(int, delayMs);
    QFETCH(QString, reason);
    FakeHttpServer::Route route;
    route.status = status;
    route.body = body;
    route.sendContentLength = sendLength;
    route.delayMs = delayMs;
    m_server->setRoute(kVersionPath, route);
    // The base is taken before the server is deleted, so status 0 rows point the manager at a port
    // where nothing listens.
    const QString base = m_server->baseUrl();
    if (status == 0) {
        delete m_server;
        m_server = nullptr;
    }

    UpdateManager manager(QString::fromLatin1(kCurrent));
    manager.setBaseUrl(base);
    UpdateManager::Limits limits;
    // A short timeout keeps the never-answers row well under a second.
    limits.checkTimeoutMs = 300;
    manager.setLimits(limits);
    QSignalSpy available(&manager, &UpdateManager::updateAvailable);
    QSignalSpy none(&manager, &UpdateManager::noUpdateFound);
    QSignalSpy errors(&manager, &UpdateManager::errorOccurred);

    manager.checkForUpdates();
    QVERIFY(errors.wait());
    // Rows without a reason fix only the prefix, because the network layer words those errors
    // itself.
    QVERIFY(errors.at(0).at(0).toString().startsWith(
        QStringLiteral("Could not reach update server: ")));
    if (!reason.isEmpty())
        QCOMPARE(errors.at(0).at(0).toString(),
                 QStringLiteral("Could not reach update server: ") + reason);
    QCOMPARE(available.count() + none.count(), 0);
}

void TestUpdateManager::download_verified_startsInstallerFromPrivateFolder_data()
{
    QTest::addColumn<bool>("sendLength");
    QTest::addColumn<QByteArray>("checksumSuffix"); // after the digest

    // A download with an announced length and a sha256sum line must verify, and so must one
    // without a length and with a bare digest.
    QTest::newRow("with length, sha256sum line") << true << QByteArray("  Verantis_Setup.exe\n");
    QTest::newRow("without length, bare digest") << false << QByteArray();
}

void TestUpdateManager::download_verified_startsInstallerFromPrivateFolder()
{
    QFETCH(bool, sendLength);
    QFETCH(QByteArray, checksumSuffix);
    const QByteArray bytes = installerBytes();
    FakeHttpServer::Route installer;
    installer.body = bytes;
    installer.sendContentLength = sendLength;
    m_server->setRoute(installerPath(QStringLiteral("1.0.0.2")), installer);
    m_server->setRoute(installerPath(QStringLiteral("1.0.0.2")) + QStringLiteral(".sha256"), 200,
                       sha256Hex(bytes) + checksumSuffix);

    UpdateManager manager(QString::fromLatin1(kCurrent));
    StartRecord record;
    prepare(manager, record);
    // The owner hears of the finished download before the installer starts, and may close
    // the program once it runs.
    QStringList order;
    connect(&manager, &UpdateManager::downloadFinished, this,
            [&] { order << QStringLiteral("finished:%1").arg(record.calls); });
    connect(&manager, &UpdateManager::installerStarted, this,
            [&] { order << QStringLiteral("started:%1").arg(record.calls); });
    QSignalSpy finished(&manager, &UpdateManager::downloadFinished);
    QSignalSpy progress(&manager, &UpdateManager::progressUpdated);
    QSignalSpy errors(&manager, &UpdateManager::errorOccurred);
    QSignalSpy started(&manager, &UpdateManager::installerStarted);

    manager.startDownload(m_server->baseUrl() + installerPath(QStringLiteral("1.0.0.2")));
    QTRY_VERIFY(started.count() + errors.count() > 0);
    QCOMPARE(errors.count(), 0);
    // downloadFinished fires before the starter is called (calls 0), and installerStarted fires
    // after it (calls 1).
    QCOMPARE(order, QStringList({QStringLiteral("finished:0"), QStringLiteral("started:1")}));

    QCOMPARE(record.calls, 1);
    // The signal reports the same path the starter received.
    QCOMPARE(finished.at(0).at(0).toString(), record.path);
    QCOMPARE(record.bytes.size(), bytes.size());
    // The starter saw the full, unaltered download.
    QVERIFY(record.bytes == bytes);

    // Its own folder inside the temporary location, not a fixed name in the shared one.
    const QFileInfo file(record.path);
    // The installer's folder must be a direct child of the temporary location, not the location
    // itself.
    const QString folder = file.absolutePath();
    QVERIFY(QDir::cleanPath(folder) != QDir::cleanPath(m_tempBase.path()));
    QCOMPARE(QDir::cleanPath(QFileInfo(folder).absolutePath()), QDir::cleanPath(m_tempBase.path()));
#ifdef Q_OS_UNIX
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
        | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // On Unix, no group or other permission bit may be set on that folder.
    QCOMPARE(QFile::permissions(folder) & others, QFile::Permissions());
#endif
    // Left in place for the running installer.
    QVERIFY(file.exists());

    QVERIFY(!progress.isEmpty());
    // The last progress report must reach 100.
    QCOMPARE(progress.last().at(0).toInt(), 100);
    if (!sendLength) {
        // Nothing to measure against: the bar stays at 0 until the download is complete.
        for (const QList<QVariant> &report : progress)
            QCOMPARE(report.at(0).toInt(), 100);
    }
}

void TestUpdateManager::download_rejected_startsNothing_data()
{
    QTest::addColumn<int>("checksumStatus");
    QTest::addColumn<QByteArray>("checksumBody");
    QTest::addColumn<int>("installerStatus");
    QTest::addColumn<bool>("installerRequested");
    QTest::addColumn<QString>("error"); // the message starts with this

    // good matches the installer, while other is a well-formed digest of different bytes.
    const QByteArray good = sha256Hex(installerBytes());
    const QByteArray other = sha256Hex("something else");
    // A mismatch can only be found after the installer is fetched, so this row expects the
    // installer to have been requested.
    QTest::newRow("checksum differs")
        << 200 << other + "  Verantis_Setup.exe\n"
        << 200 << true
        << QStringLiteral("The downloaded update does not match its published checksum.");
    // When the checksum is missing or unreadable, the installer is never requested, because the
    // checksum is fetched first.
    QTest::newRow("checksum missing") << 404 << QByteArray("no such file") << 200 << false
                                      << QStringLiteral("Could not verify the update: ");
    QTest::newRow("checksum not a digest")
        << 200 << QByteArray("<html>maintenance</html>") << 200 << false
        << QStringLiteral("Could not verify the update: the published checksum is not valid.");
    // With a good checksum, an installer answering 404 or 500 is requested but fails with the
    // download prefix.
    QTest::newRow("installer not found")
        << 200 << good << 404 << true << QStringLiteral("Download failed: ");
    QTest::newRow("installer server error")
        << 200 << good << 500 << true << QStringLiteral("Download failed: ");
}

void TestUpdateManager::download_rejected_startsNothing()
{
    QFETCH(int, checksumStatus);
    QFETCH(QByteArray, checksumBody);
    QFETCH(int, installerStatus);
    QFETCH(bool, installerRequested);
    QFETCH(QString, error);
    const QString path = installerPath(QStringLiteral("1.0.0.2"));
    m_server->setRoute(path, installerStatus, installerBytes());
    m_server->setRoute(path + QStringLiteral(".sha256"), checksumStatus, checksumBody);

    UpdateManager manager(QString::fromLatin1(kCurrent));
    StartRecord record;
    prepare(manager, record);
    QSignalSpy finished(&manager, &UpdateManager::downloadFinished);
    QSignalSpy errors(&manager, &UpdateManager::errorOccurred);
    QSignalSpy started(&manager, &UpdateManager::installerStarted);

    manager.startDownload(m_server->baseUrl() + path);
    QVERIFY(errors.wait());
    QVERIFY2(errors.at(0).at(0).toString().startsWith(error),
             qPrintable(errors.at(0).at(0).toString()));
    // requestedPaths shows whether the installer request was ever made.
    QCOMPARE(m_server->requestedPaths().contains(path), installerRequested);

    QCOMPARE(record.calls, 0);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(started.count(), 0);
    // No partial or rejected installer is left behind.
    QCOMPARE(tempEntries(), QStringList());
}

void TestUpdateManager::download_installerWontStart_reportsError()
{
    const QByteArray bytes = installerBytes();
    const QString path = installerPath(QStringLiteral("1.0.0.2"));
    m_server->setRoute(path, 200, bytes);
    m_server->setRoute(path + QStringLiteral(".sha256"), 200, sha256Hex(bytes));

    UpdateManager manager(QString::fromLatin1(kCurrent));
    StartRecord record;
    // The starter reports failure here.
    prepare(manager, record, false);
    QSignalSpy finished(&manager, &UpdateManager::downloadFinished);
    QSignalSpy errors(&manager, &UpdateManager::errorOccurred);
    QSignalSpy started(&manager, &UpdateManager::installerStarted);

    manager.startDownload(m_server->baseUrl() + path);
    QVERIFY(errors.wait());
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Could not start the installer."));
    QCOMPARE(record.calls, 1);
    QVERIFY(record.bytes == bytes);
    // downloadFinished is still emitted once, since the download succeeded before the start
    // failed.
    QCOMPARE(finished.count(), 1);
    // No go-ahead to close the program, and the unused installer is gone.
    QCOMPARE(started.count(), 0);
    QCOMPARE(tempEntries(), QStringList());
}

void TestUpdateManager::download_newOneReplacesRunningOne()
{
    const QByteArray first = QByteArray("first installer");
    const QByteArray second = installerBytes();
    FakeHttpServer::Route slow;
    slow.body = first;
    slow.delayMs = 10000; // still open when the second download starts
    m_server->setRoute(installerPath(QStringLiteral("1.0.0.2")), slow);
    m_server->setRoute(installerPath(QStringLiteral("1.0.0.2")) + QStringLiteral(".sha256"), 200,
                       sha256Hex(first));
    m_server->setRoute(installerPath(QStringLiteral("1.0.0.3")), 200, second);
    m_server->setRoute(installerPath(QStringLiteral("1.0.0.3")) + QStringLiteral(".sha256"), 200,
                       sha256Hex(second));

    UpdateManager manager(QString::fromLatin1(kCurrent));
    StartRecord record;
    prepare(manager, record);
    QSignalSpy errors(&manager, &UpdateManager::errorOccurred);
    QSignalSpy started(&manager, &UpdateManager::installerStarted);

    manager.startDownload(m_server->baseUrl() + installerPath(QStringLiteral("1.0.0.2")));
    // Waits until the server has seen the first installer request, so the second startDownload
    // interrupts a download that is really running.
    QTRY_VERIFY(m_server->requestedPaths().contains(installerPath(QStringLiteral("1.0.0.2"))));
    manager.startDownload(m_server->baseUrl() + installerPath(QStringLiteral("1.0.0.3")));

    // Only the second installer is started, and abandoning the first raises no error.
    QVERIFY(started.wait());
    QCOMPARE(errors.count(), 0);
    QCOMPARE(record.calls, 1);
    QVERIFY(record.bytes == second);
    // The first download's folder went with it; only the started installer's is left.
    QCOMPARE(tempEntries().size(), 1);
}

void TestUpdateManager::download_managerGoneMidway_leavesNothing()
{
    const QByteArray bytes = installerBytes();
    const QString path = installerPath(QStringLiteral("1.0.0.2"));
    FakeHttpServer::Route slow;
    slow.body = bytes;
    slow.delayMs = 10000;
    m_server->setRoute(path, slow);
    m_server->setRoute(path + QStringLiteral(".sha256"), 200, sha256Hex(bytes));

    // Declared outside the block, so the starter's reference stays valid while the manager is
    // destroyed.
    StartRecord record;
    {
        UpdateManager manager(QString::fromLatin1(kCurrent));
        prepare(manager, record);
        manager.startDownload(m_server->baseUrl() + path);
        QTRY_VERIFY(m_server->requestedPaths().contains(path));
        // While the download runs, the manager holds exactly one entry: its private folder.
        QCOMPARE(tempEntries().size(), 1);
    }
    // Destroying the manager mid-download removes that folder and never calls the starter.
    QCOMPARE(tempEntries(), QStringList());
    QCOMPARE(record.calls, 0);
}

void TestUpdateManager::download_tooLargeOrSilent_givenUp_data()
{
    QTest::addColumn<bool>("sendLength");
    QTest::addColumn<int>("installerDelayMs");
    QTest::addColumn<int>("checksumDelayMs");
    QTest::addColumn<QString>("error");

    const QString tooLarge =
        QStringLiteral("Download failed: the update is larger than any installer of ours.");
    QTest::newRow("larger than allowed, length announced") << true << 0 << 0 << tooLarge;
    QTest::newRow("larger than allowed, length not announced") << false << 0 << 0 << tooLarge;
    QTest::newRow("installer never sent")
        << true << 60000 << 0
        << QStringLiteral("Download failed: the server did not answer in time.");
    // A silent checksum is reported with the verify wording, not the download wording.
    QTest::newRow("checksum never sent")
        << true << 0 << 60000
        << QStringLiteral("Could not verify the update: the server did not answer in time.");
}

void TestUpdateManager::download_tooLargeOrSilent_givenUp()
{
    QFETCH(bool, sendLength);
    QFETCH(int, installerDelayMs);
    QFETCH(int, checksumDelayMs);
    QFETCH(QString, error);
    const QByteArray bytes = installerBytes();
    const QString path = installerPath(QStringLiteral("1.0.0.2"));
    FakeHttpServer::Route installer;
    installer.body = bytes;
    installer.sendContentLength = sendLength;
    installer.delayMs = installerDelayMs;
    m_server->setRoute(path, installer);
    FakeHttpServer::Route checksum;
    checksum.body = sha256Hex(bytes);
    checksum.delayMs = checksumDelayMs;
    m_server->setRoute(path + QStringLiteral(".sha256"), checksum);

    UpdateManager manager(QString::fromLatin1(kCurrent));
    StartRecord record;
    prepare(manager, record);
    UpdateManager::Limits limits;
    limits.checkTimeoutMs = 300;
    limits.downloadTimeoutMs = 300;
    // The size rows cap the installer at a third of its bytes (100000 of 300000), whether or not
    // the length is announced. The delay rows allow the full size, so only the 300 ms timeouts can
    // end them.
    limits.maxInstallerBytes =
        installerDelayMs > 0 || checksumDelayMs > 0 ? bytes.size() : bytes.size() / 3;
    manager.setLimits(limits);
    QSignalSpy finished(&manager, &UpdateManager::downloadFinished);
    QSignalSpy errors(&manager, &UpdateManager::errorOccurred);
    QSignalSpy started(&manager, &UpdateManager::installerStarted);

    manager.startDownload(m_server->baseUrl() + path);
    QVERIFY(errors.wait());
    QCOMPARE(errors.at(0).at(0).toString(), error);
    // Exactly one error, so the failure is not reported twice.
    QCOMPARE(errors.count(), 1);
    QCOMPARE(record.calls, 0);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(started.count(), 0);
    // The partial download and its folder are removed.
    QCOMPARE(tempEntries(), QStringList());
}

void TestUpdateManager::trickle_everyRequestEndsWithTheTimeoutMessage_data()
{
    QTest::addColumn<QString>("stage"); // the request the server trickles
    QTest::addColumn<QString>("error");

    // Each stage ends with the same "did not answer in time" wording a silent server gets, under
    // that stage's own prefix.
    QTest::newRow("version file")
        << "version"
        << "Could not reach update server: the server did not answer in time.";
    QTest::newRow("checksum file")
        << "checksum"
        << "Could not verify the update: the server did not answer in time.";
    QTest::newRow("installer") << "installer"
                               << "Download failed: the server did not answer in time.";
}

void TestUpdateManager::trickle_everyRequestEndsWithTheTimeoutMessage()
{
    QFETCH(QString, stage);
    QFETCH(QString, error);
    TrickleServer trickle;
    QVERIFY(trickle.listen());
    const QString path = installerPath(QStringLiteral("1.0.0.2"));
    // For the installer stage the checksum is served at once, so the trickle hits the installer.
    // In the checksum stage the checksum itself is left to trickle.
    if (stage == "installer")
        trickle.setImmediate(path + QStringLiteral(".sha256"), sha256Hex("the installer"));

    UpdateManager manager(QString::fromLatin1(kCurrent));
    StartRecord record;
    prepare(manager, record);
    // Replaces the base set by prepare, which pointed at the per-test FakeHttpServer.
    manager.setBaseUrl(trickle.baseUrl().toString());
    // The waits for silence stay as they are: a byte arrives every few milliseconds, so
    // only the totals can end these requests.
    UpdateManager::Limits limits;
    // The total allowed for the version check.
    limits.checkDeadlineMs = 400;
    // After 300 ms the download must average 1 MiB/s, which a trickling connection never reaches.
    limits.downloadGraceMs = 300;
    limits.downloadMinBytesPerSecond = 1024 * 1024;
    manager.setLimits(limits);
    QSignalSpy errors(&manager, &UpdateManager::errorOccurred);
    QSignalSpy available(&manager, &UpdateManager::updateAvailable);
    QSignalSpy none(&manager, &UpdateManager::noUpdateFound);

    if (stage == "version")
        manager.checkForUpdates();
    else
        manager.startDownload(trickle.baseUrl().toString() + path);
    QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, 5000);
    QCOMPARE(errors.at(0).at(0).toString(), error);
    QCOMPARE(available.count() + none.count(), 0);
    QCOMPARE(record.calls, 0);
    // The last request made is the trickled one, so no later stage was started.
    QCOMPARE(trickle.requestedPaths().last(),
             stage == "version"        ? kVersionPath
                 : stage == "checksum" ? path + QStringLiteral(".sha256")
                                       : path);
    // The connection is given up, and the partial installer with its folder.
    QTRY_COMPARE(trickle.tricklingCount(), 0);
    // No partial installer or private folder remains.
    QCOMPARE(tempEntries(), QStringList());
}

// These tests need no widgets, so only a core application is created.
QTEST_GUILESS_MAIN(TestUpdateManager)
#include "tst_updatemanager.moc"
