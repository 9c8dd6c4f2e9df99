// The AI set-up part of the preferences: the engine mode as stored, the own server and the
// local model, and the own server's key kept out of the settings file.
#include "data/preferences.h"
#include "platform/secretstore.h"

#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Each settings test writes an INI file through one QSettings object and reads it back through
// another, checking both the raw file text and what Preferences::load returns.
class TestPreferences : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void aiMode_storedNumberReadsAs_data();
    void aiMode_storedNumberReadsAs();
    void ownServerAndLocalModel_saveThenLoad_roundTrip();
    void nameTranslationInQuotations_offByDefault_saveThenLoad_roundTrip();
    void strongsNumbers_offByDefault_writtenOnlyBySwitch();
    void translationShortName_data();
    void translationShortName();
    void quotationCitation_namesTranslationOnlyWhenGiven();

private:
    // Each settings test deletes this shared file first, so no earlier test or row leaks values
    // into it.
    QString iniFile() const { return m_dir.filePath("settings.ini"); }
    QTemporaryDir m_dir;
};

void TestPreferences::initTestCase()
{
    // Test mode points QStandardPaths at test locations, so nothing written through standard paths
    // during the run reaches the user's own files.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
}

void TestPreferences::aiMode_storedNumberReadsAs_data()
{
    // A stored 0, 1 or 2 reads back as that same mode; each other row, whether absent, out of
    // range, negative or text, falls back to mode 0, the local mode.
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("mode");

    QTest::newRow("nothing stored") << QVariant() << 0;
    QTest::newRow("local") << QVariant(0) << 0;
    QTest::newRow("online") << QVariant(1) << 1;
    QTest::newRow("own server") << QVariant(2) << 2;
    QTest::newRow("a later version's mode") << QVariant(3) << 0;
    QTest::newRow("negative") << QVariant(-1) << 0;
    QTest::newRow("text") << QVariant("online") << 0;
}

void TestPreferences::aiMode_storedNumberReadsAs()
{
    QFETCH(QVariant, stored);
    QFETCH(int, mode);
    QFile::remove(iniFile());
    {
        // The writer lives in its own block so QSettings flushes to disk when it is destroyed,
        // before the reader below opens the same file.
        QSettings settings(iniFile(), QSettings::IniFormat);
        if (stored.isValid())
            settings.setValue("Workspace/aiMode", stored);
    }
    QSettings settings(iniFile(), QSettings::IniFormat);
    // The enum is cast to int to compare with the table's numbers.
    QCOMPARE(int(Preferences::load(settings).aiMode), mode);
}

void TestPreferences::ownServerAndLocalModel_saveThenLoad_roundTrip()
{
    QFile::remove(iniFile());
    Preferences p;
    p.aiMode = Preferences::AiMode::OwnServer;
    p.serverAddress = "http://192.168.1.20:11434/v1";
    p.serverModel = "llama3.1:8b";
    p.serverKey = "own-server-secret";
    p.unencryptedServer = "http://192.168.1.20:11434/v1/chat/completions";
    p.localModel = "phi-3.gguf";
    {
        QSettings settings(iniFile(), QSettings::IniFormat);
        p.save(settings);
    }
    QFile file(iniFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    QVERIFY(written.contains("aiMode=2"));
    // Scanning the raw bytes, not just loading, shows the key is absent from the file itself.
    QVERIFY(!written.contains("own-server-secret"));

    QSettings settings(iniFile(), QSettings::IniFormat);
    Preferences loaded = Preferences::load(settings);
    // Load leaves serverKey empty, and once it is filled from the secret store the objects compare
    // equal, so the key is the only field the file does not carry.
    QVERIFY(loaded.serverKey.isEmpty());
    QVERIFY(loaded != p);

    // The key lives in the secret store, apart from the cloud key.
    MemorySecretStore secrets;
    // Both keys go into one MemorySecretStore; storing an empty server key clears it while the
    // cloud key under apiKeyName stays as written.
    QVERIFY(Preferences::storeServerKey(secrets, p.serverKey));
    QVERIFY(Preferences::storeApiKey(secrets, "gsk_cloud"));
    loaded.serverKey = Preferences::loadServerKey(secrets);
    QVERIFY(loaded == p);
    QVERIFY(Preferences::storeServerKey(secrets, QString()));
    QCOMPARE(Preferences::loadServerKey(secrets), QString());
    QCOMPARE(secrets.read(SecretStore::apiKeyName()).secret, QString("gsk_cloud"));
    // With the store marked unavailable, storeServerKey reports failure by returning false.
    secrets.setAvailable(false);
    QVERIFY(!Preferences::storeServerKey(secrets, "kept for this run only"));
}

void TestPreferences::nameTranslationInQuotations_offByDefault_saveThenLoad_roundTrip()
{
    QFile::remove(iniFile());
    {
        QSettings settings(iniFile(), QSettings::IniFormat);
        QVERIFY(!Preferences::load(settings).nameTranslationInQuotations);
    }
    Preferences p;
    p.nameTranslationInQuotations = true;
    // Differing from a default object shows the field takes part in ==, so the equality check
    // after the round trip would catch it being lost.
    QVERIFY(p != Preferences());
    {
        QSettings settings(iniFile(), QSettings::IniFormat);
        p.save(settings);
    }
    QSettings settings(iniFile(), QSettings::IniFormat);
    QVERIFY(Preferences::load(settings) == p);
}

void TestPreferences::strongsNumbers_offByDefault_writtenOnlyBySwitch()
{
    QFile::remove(iniFile());
    {
        QSettings settings(iniFile(), QSettings::IniFormat);
        QVERIFY(!Preferences::load(settings).showStrongsNumbers);
        // saveShowStrongsNumbers writes this one switch on its own, apart from a whole save.
        Preferences::saveShowStrongsNumbers(settings, true);
    }
    {
        // The window's copy, read before the switch was turned, must not turn it back.
        QSettings settings(iniFile(), QSettings::IniFormat);
        Preferences older;
        older.save(settings);
    }
    QSettings settings(iniFile(), QSettings::IniFormat);
    // The switch is still on after a whole save of a default object, so save leaves this key as it
    // finds it.
    QVERIFY(Preferences::load(settings).showStrongsNumbers);
}

void TestPreferences::translationShortName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shortName");

    // Worked example: 'Easy-to-Read Version' expects ERV, so the hyphens split words like blanks
    // and the lowercase 'to' gives no letter; a year such as 1909 is kept whole after the
    // initials.
    QTest::newRow("initials") << "King James Version"
                              << "KJV";
    QTest::newRow("four words") << "New King James Version"
                                << "NKJV";
    QTest::newRow("apostrophe") << "Young's Literal Translation"
                                << "YLT";
    QTest::newRow("small word left out") << "Easy-to-Read Version"
                                         << "ERV";
    QTest::newRow("hyphen and year") << "Reina-Valera 1909"
                                     << "RV1909";
    QTest::newRow("spaces and year") << "Reina Valera 1909"
                                     << "RV1909";
    QTest::newRow("one word as it is") << "WEB"
                                       << "WEB";
    QTest::newRow("one long word") << "Luther"
                                   << "Luther";
    // These names expect a fixed short form instead of their initials, matched whatever the case,
    // as the lowercase row shows.
    QTest::newRow("known exception") << "World English Bible with Deuterocanon"
                                     << "WEB";
    QTest::newRow("known, other case") << "god's word translation"
                                       << "GW";
    QTest::newRow("extra spaces") << "  English   Standard Version "
                                  << "ESV";
    // Without capitals there are no initials to take, so the name comes back whole.
    QTest::newRow("no capitals") << "my own bible"
                                 << "my own bible";
    QTest::newRow("empty") << ""
                           << "";
}

void TestPreferences::translationShortName()
{
    QFETCH(QString, name);
    QFETCH(QString, shortName);
    QCOMPARE(Preferences::translationShortName(name), shortName);
}

void TestPreferences::quotationCitation_namesTranslationOnlyWhenGiven()
{
    // Without a translation the citation is the reference alone; with one, it follows the
    // reference after a comma and a blank.
    QCOMPARE(Preferences::quotationCitation("John 3:16", QString()), QString("John 3:16"));
    QCOMPARE(Preferences::quotationCitation("John 3:16-18", "KJV"), QString("John 3:16-18, KJV"));
}

QTEST_GUILESS_MAIN(TestPreferences)
#include "tst_preferences.moc"
