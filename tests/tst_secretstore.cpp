/*
 * Tests the secret store layer: an in-memory store's round trip and its unavailable mode, that the
 * system factory builds a keychain store under the program's service name, and that a keychain
 * store either completes a full round trip or answers Unavailable to every call. After the
 * keychain test, writtenToDisk scans the settings and data folders to check that the secret never
 * reached a file. initTestCase must run first. It enables QStandardPaths test mode, so those scans
 * and any writes stay in test folders, and it makes the unique service name the keychain test
 * uses.
 */
#include "platform/keychainsecretstore.h"
#include "platform/secretstore.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QUuid>
#include <QtTest>

namespace {

using Status = SecretStore::Status;

// Whether any file under the test-mode settings and data folders holds the text.
bool writtenToDisk(const QString &text)
{
    // Both the generic config and data locations are searched, because a file written to either
    // one would count as the secret being on disk.
    const QStringList roots = {
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
    };
    for (const QString &root : roots) {
        // Hidden files are included and subfolders are walked, so dot-files and nested settings
        // are scanned too.
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            // A file that cannot be opened is skipped, not counted as a match. The match compares
            // UTF-8 bytes, so the secret is only found when it was stored in that encoding.
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text.toUtf8()))
                return true;
        }
    }
    return false;
}

} // namespace

class TestSecretStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void memory_roundTripKeepsSecretExactly();
    void memory_unavailableKeepsNothing();
    void systemStore_usesProgramService();
    void keychain_withoutServiceFailsCleanly();

private:
    // Unique per run, so a machine with a real keychain only ever sees entries of ours.
    QString m_service;
};

void TestSecretStore::initTestCase()
{
    // This has to come before any writableLocation call, so that neither the test nor the store
    // touches the user's real folders.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("VerantisTest"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_secretstore"));
    m_service =
        QStringLiteral("VerantisTest-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void TestSecretStore::memory_roundTripKeepsSecretExactly()
{
    MemorySecretStore store;
    QVERIFY(store.available());
    const QString name = SecretStore::apiKeyName();
    // A fresh store answers NotFound, not Unavailable, which keeps "no such entry" apart from
    // "store unreachable".
    QCOMPARE(store.read(name).status, Status::NotFound);

    // The leading and trailing blanks and the accented letters check that the store neither trims
    // nor re-encodes what it keeps.
    const QString key = QStringLiteral("  gsk_ünïcode key  ");
    QCOMPARE(store.write(name, key), Status::Ok);
    SecretStore::ReadResult got = store.read(name);
    QCOMPARE(got.status, Status::Ok);
    QCOMPARE(got.secret, key);

    // A second write under the same name replaces the first value.
    QCOMPARE(store.write(name, QStringLiteral("sk-or-second")), Status::Ok);
    QCOMPARE(store.read(name).secret, QStringLiteral("sk-or-second"));
    // Another name is still NotFound, so entries are kept per name.
    QCOMPARE(store.read(QStringLiteral("other")).status, Status::NotFound);

    QCOMPARE(store.remove(name), Status::Ok);
    got = store.read(name);
    QCOMPARE(got.status, Status::NotFound);
    QVERIFY(got.secret.isEmpty());
    // Removing a name that is already gone still returns Ok, so repeated removal is harmless.
    QCOMPARE(store.remove(name), Status::Ok);
}

void TestSecretStore::memory_unavailableKeepsNothing()
{
    MemorySecretStore store;
    QCOMPARE(store.write(SecretStore::apiKeyName(), QStringLiteral("kept")), Status::Ok);
    // The entry "kept" was written before this point, yet the read below still returns Unavailable
    // with an empty secret.
    store.setAvailable(false);
    QVERIFY(!store.available());
    QCOMPARE(store.write(SecretStore::apiKeyName(), QStringLiteral("new")), Status::Unavailable);
    const SecretStore::ReadResult got = store.read(SecretStore::apiKeyName());
    QCOMPARE(got.status, Status::Unavailable);
    QVERIFY(got.secret.isEmpty());
    QCOMPARE(store.remove(SecretStore::apiKeyName()), Status::Unavailable);
}

void TestSecretStore::systemStore_usesProgramService()
{
    // Only built, never asked: asking would touch the user's real keychain.
    const std::unique_ptr<SecretStore> store = SecretStore::createSystemStore();
    // dynamic_cast gives null when the factory returns some other SecretStore subclass, and the
    // QVERIFY then fails.
    auto *keychain = dynamic_cast<KeychainSecretStore *>(store.get());
    QVERIFY(keychain);
    QCOMPARE(keychain->service(), QStringLiteral("Verantis"));
}

void TestSecretStore::keychain_withoutServiceFailsCleanly()
{
    KeychainSecretStore store(m_service, 5000);
    const QString name = QStringLiteral("test-key");
    // The random part keeps writtenToDisk from matching text that happens to sit in some other
    // file.
    const QString secret = QStringLiteral("gsk_") + QUuid::createUuid().toString(QUuid::Id128);

    // The test branches on available(), so it passes both on machines with a keychain and on
    // machines without one.
    if (store.available()) {
        // A desktop with a keychain: the round trip works and leaves nothing behind.
        QCOMPARE(store.write(name, secret), Status::Ok);
        QCOMPARE(store.read(name).secret, secret);
        QCOMPARE(store.remove(name), Status::Ok);
        QCOMPARE(store.read(name).status, Status::NotFound);
    } else {
        // This machine: no Secret Service. Every call says so and nothing is kept.
        QCOMPARE(store.write(name, secret), Status::Unavailable);
        const SecretStore::ReadResult got = store.read(name);
        QCOMPARE(got.status, Status::Unavailable);
        QVERIFY(got.secret.isEmpty());
        QCOMPARE(store.remove(name), Status::Unavailable);
        // available() is asked again after the failed calls, to check that those calls did not
        // change it.
        QVERIFY(!store.available());
    }
    // Never a plain-text fallback.
    QVERIFY(!writtenToDisk(secret));
}

QTEST_GUILESS_MAIN(TestSecretStore)
#include "tst_secretstore.moc"
