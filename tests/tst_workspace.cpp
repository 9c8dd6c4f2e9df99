/*
 * Checks the stored form of the workspace tabs and of the preferences, each test writing to and
 * reading from its own INI file through QSettings. Single entries go through decode, whole lists
 * through encodedTabs and decodeTabs, and full workspaces through save and load, where a tab's
 * place is kept outside its entry so the entry string stays in its plain form. Load is also fed
 * missing, empty, damaged and mixed lists to pin how unreadable entries are dropped and how the
 * stored active index is moved onto the same surviving tab. The preferences tests cover the
 * defaults, a round trip that keeps the API key out of the file, and moving a key from the INI
 * into a secret store.
 */
#include "data/preferences.h"
#include "data/workspace.h"
#include "platform/secretstore.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// The saved tabs and the preferences as plain values with their stored format.
class TestWorkspace : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void decode_data();
    void decode();
    void encodeThenDecode_roundTrip();
    void saveThenLoad_roundTrip();
    void placeThenLoad_roundTrip_data();
    void placeThenLoad_roundTrip();
    void load_olderWorkspaceWithoutPlaces();
    void load_damagedPlaces_tabsStillRead();
    void load_emptyOrUnreadableList_data();
    void load_emptyOrUnreadableList();
    void load_activeIndexNamesTheSameTab_data();
    void load_activeIndexNamesTheSameTab();
    void savedActiveIndex_data();
    void savedActiveIndex();
    void preferences_loadEmpty_usesDefaults();
    void preferences_saveThenLoad_roundTrip();
    void preferences_retiredModel_isReplaced();
    void apiKey_legacyCopy_data();
    void apiKey_legacyCopy();

private:
    // Created once for the whole test object; every test function's INI file lives inside it.
    QTemporaryDir m_dir;
    // Path of the running test function's INI file, set by init before each test.
    QString m_ini;
};

namespace {
// These helpers only forward to WorkspaceTab's factory functions so the data rows stay short.
WorkspaceTab bible(const QString &translation, int book, int chapter)
{
    return WorkspaceTab::bible(translation, book, chapter);
}
WorkspaceTab ofKind(const QString &kind)
{
    return WorkspaceTab::of(kind);
}
WorkspaceTab document(const QString &path, const QString &title)
{
    return WorkspaceTab::document(path, title);
}
} // namespace

void TestWorkspace::init()
{
    // Without a usable temporary directory every path below would be meaningless, so the test
    // stops here.
    QVERIFY(m_dir.isValid());
    // Naming the file after the test function keeps tests apart, and removing it means each test
    // starts from an empty file even if a same-named file already exists.
    m_ini = m_dir.filePath(QStringLiteral("state-%1.ini").arg(QTest::currentTestFunction()));
    QFile::remove(m_ini);
}

// Each row gives a stored entry, whether decode accepts it, and the tab expected; the tab is only
// compared when valid is true, so rejected rows carry a default WorkspaceTab.
void TestWorkspace::decode_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<WorkspaceTab>("tab");

    using K = WorkspaceTab::Kind;
    // A Bible entry needs the "B" key plus translation, book and chapter; the next row, missing
    // the chapter, is rejected.
    QTest::newRow("bible") << "B|King James Version|45|8" << true
                           << bible("King James Version", 45, 8);
    QTest::newRow("bible too short") << "B|King James Version|45" << false << WorkspaceTab();
    // An entry that begins with a translation instead of a key is still read as a Bible tab.
    QTest::newRow("older bible form")
        << "King James Version|43|3" << true << bible("King James Version", 43, 3);
    QTest::newRow("document") << "D|/home/p/Book.pdf|Book.pdf" << true
                              << document("/home/p/Book.pdf", "Book.pdf");
    // These rows put "|" inside document paths and show decode still splits the path from the
    // title correctly.
    QTest::newRow("document with bar in path") << "D|/home/p/a|b/Book.pdf|Book.pdf" << true
                                               << document("/home/p/a|b/Book.pdf", "Book.pdf");
    QTest::newRow("document with bar in folder")
        << "D|/do|cs/a.pdf|a.pdf" << true << document("/do|cs/a.pdf", "a.pdf");
    // The title is kept as stored even when it differs from the file name.
    QTest::newRow("document with another title")
        << "D|/docs/a.pdf|Renamed" << true << document("/docs/a.pdf", "Renamed");
    // With only a path after the key there is no title, and the entry is rejected.
    QTest::newRow("document without title") << "D|/home/p/Book.pdf" << false << WorkspaceTab();
    // A bare "S" is a sermon tab with no file; with a field, the rest of the entry is the file
    // path, bars included.
    QTest::newRow("sermon never saved") << "S" << true << ofKind(K::Sermon);
    QTest::newRow("sermon with its file")
        << "S|/home/p/Easter.odt" << true << WorkspaceTab::sermon("/home/p/Easter.odt");
    QTest::newRow("sermon with bar in path")
        << "S|/home/p/a|b.odt" << true << WorkspaceTab::sermon("/home/p/a|b.odt");
    QTest::newRow("settings") << "T" << true << ofKind(K::Settings);
    QTest::newRow("search") << "H" << true << ofKind(K::Search);
    QTest::newRow("library") << "L" << true << ofKind(K::Library);
    // Here "M" decodes to the Commentary kind, built with the generic factory.
    QTest::newRow("a later kind's key") << "M" << true << ofKind(K::Commentary);
    QTest::newRow("sermons list") << "R" << true << ofKind(K::Sermons);
    QTest::newRow("unknown") << "Q|x" << false << WorkspaceTab();
    // Keys are matched whole: a known letter followed by more characters is rejected, as are
    // unknown keys and the empty string.
    QTest::newRow("key with a digit") << "M2" << false << WorkspaceTab();
    QTest::newRow("empty") << "" << false << WorkspaceTab();
}

void TestWorkspace::decode()
{
    QFETCH(QString, entry);
    QFETCH(bool, valid);
    QFETCH(WorkspaceTab, tab);
    // decode reports an unreadable entry as an empty optional rather than a default tab.
    const std::optional<WorkspaceTab> decoded = Workspace::decode(entry);
    QCOMPARE(decoded.has_value(), valid);
    if (valid)
        QVERIFY(*decoded == tab);
}

void TestWorkspace::encodeThenDecode_roundTrip()
{
    const QList<WorkspaceTab> tabs = {
        bible("King James Version", 45, 8),   document("/p/a|b.pdf", "a|b.pdf"),
        ofKind(WorkspaceTab::Kind::Sermon),   WorkspaceTab::sermon("/p/S|x.odt"),
        ofKind(WorkspaceTab::Kind::Settings), ofKind(WorkspaceTab::Kind::Search),
        ofKind(WorkspaceTab::Kind::Library),  ofKind(WorkspaceTab::Kind::Sermons)};
    Workspace workspace;
    workspace.tabs = tabs;
    const QStringList entries = workspace.encodedTabs();
    // The expected strings show the encoded form: a one-letter key, then fields joined by "|" with
    // no escaping of bars inside paths or titles.
    QCOMPARE(entries,
             (QStringList {"B|King James Version|45|8", "D|/p/a|b.pdf|a|b.pdf", "S", "S|/p/S|x.odt",
                           "T", "H", "L", "R"}));
    // Decoding the encoded strings must give back the same tabs in the same order.
    QVERIFY(Workspace::decodeTabs(entries) == tabs);
}

void TestWorkspace::saveThenLoad_roundTrip()
{
    Workspace workspace;
    workspace.tabs = {bible("King James Version", 45, 8), ofKind(WorkspaceTab::Kind::Search)};
    workspace.activeIndex = 1;
    {
        // The inner scope destroys this writer, so its contents reach the file before a second
        // QSettings opens the same file to read.
        QSettings settings(m_ini, QSettings::IniFormat);
        workspace.save(settings);
    }
    QSettings settings(m_ini, QSettings::IniFormat);
    // Entries are stored under Workspace/tabs as a plain string list; the active index 1 must
    // survive the round trip.
    QCOMPARE(settings.value("Workspace/tabs").toStringList(),
             (QStringList {"B|King James Version|45|8", "H"}));
    const Workspace loaded = Workspace::load(settings);
    QVERIFY(loaded.tabs == workspace.tabs);
    QCOMPARE(loaded.activeIndex, 1);
}

// Each row pairs a tab that carries place data with the entry expected in Workspace/tabs; the
// entry never contains the place, so load must recover the place from other stored data.
void TestWorkspace::placeThenLoad_roundTrip_data()
{
    QTest::addColumn<WorkspaceTab>("tab");
    QTest::addColumn<QString>("entry");

    using K = WorkspaceTab::Kind;
    WorkspaceTab verse = bible("King James Version", 43, 3);
    // A Bible tab's verse lives only in its place, so its entry matches a plain Bible tab.
    verse.place.insert("verse", "16");
    QTest::newRow("bible at a verse") << verse << "B|King James Version|43|3";

    // Comparison and commentary tabs encode to a bare key, yet the test body checks their
    // translation, book and chapter after load, so those values travel with the place rather than
    // the entry.
    WorkspaceTab comparison = ofKind(K::Comparison);
    comparison.translation = "King James Version";
    comparison.book = 19;
    comparison.chapter = 23;
    comparison.place.insert("second", "World English Bible");
    QTest::newRow("comparison") << comparison << "C";

    WorkspaceTab commentary = ofKind(K::Commentary);
    commentary.book = 45;
    commentary.chapter = 8;
    commentary.place = {{"commentary", "Matthew Henry"}, {"verse", "28"}, {"follows", "0"}};
    QTest::newRow("commentary following a tab") << commentary << "M";

    WorkspaceTab search = ofKind(K::Search);
    search.translation = "World English Bible";
    // Quotes, a bar, an ampersand and braces in the query check that the stored place keeps such
    // characters intact while the entry stays just "H".
    search.place = {{"query", "love \"one\" | another & {x}"}, {"wholeWords", "1"}};
    QTest::newRow("search with awkward characters") << search << "H";

    WorkspaceTab document = WorkspaceTab::document("/p/a|b.pdf", "a|b.pdf");
    document.place.insert("position", "12345");
    QTest::newRow("document at its place") << document << "D|/p/a|b.pdf|a|b.pdf";

    WorkspaceTab sermons = ofKind(K::Sermons);
    sermons.place = {{"passage", "John 3"}, {"words", "wind \"spirit\""}};
    QTest::newRow("sermons with their filters") << sermons << "R";

    // A tab with an empty place must also round-trip.
    QTest::newRow("nothing to keep") << ofKind(K::Library) << "L";
}

void TestWorkspace::placeThenLoad_roundTrip()
{
    QFETCH(WorkspaceTab, tab);
    QFETCH(QString, entry);
    Workspace workspace;
    // A plain Bible tab follows so the test also shows that the first tab's place does not spill
    // onto its neighbour.
    workspace.tabs = {tab, bible("World English Bible", 1, 1)};
    {
        QSettings settings(m_ini, QSettings::IniFormat);
        workspace.save(settings);
    }
    QSettings settings(m_ini, QSettings::IniFormat);
    // The entry itself stays as older versions read it.
    QCOMPARE(settings.value("Workspace/tabs").toStringList(),
             (QStringList {entry, "B|World English Bible|1|1"}));
    const Workspace loaded = Workspace::load(settings);
    QCOMPARE(loaded.tabs.size(), 2);
    // Comparing each field before the whole tab makes a failure name the field that differs.
    QCOMPARE(loaded.tabs[0].kind, tab.kind);
    QCOMPARE(loaded.tabs[0].translation, tab.translation);
    QCOMPARE(loaded.tabs[0].book, tab.book);
    QCOMPARE(loaded.tabs[0].chapter, tab.chapter);
    QCOMPARE(loaded.tabs[0].place, tab.place);
    QVERIFY(loaded.tabs[0] == tab);
    QVERIFY(loaded.tabs[1] == workspace.tabs[1]);
}

void TestWorkspace::load_olderWorkspaceWithoutPlaces()
{
    // As the version before places wrote it.
    {
        QSettings settings(m_ini, QSettings::IniFormat);
        // Only the entries and the active index are written, with no places key, so load must cope
        // with that list being absent.
        settings.setValue("Workspace/tabs",
                          QStringList {"B|King James Version|43|3", "D|/p/Book.pdf|Book.pdf",
                                       "S|/p/Easter.odt", "T", "H", "L"});
        settings.setValue("Workspace/activeIndex", 4);
    }
    QSettings settings(m_ini, QSettings::IniFormat);
    const Workspace loaded = Workspace::load(settings);
    QVERIFY(loaded.tabs
            == (QList<WorkspaceTab> {
                bible("King James Version", 43, 3), document("/p/Book.pdf", "Book.pdf"),
                WorkspaceTab::sermon("/p/Easter.odt"), ofKind(WorkspaceTab::Kind::Settings),
                ofKind(WorkspaceTab::Kind::Search), ofKind(WorkspaceTab::Kind::Library)}));
    // Index 4 stays 4 because all six entries are readable and none is dropped before it.
    QCOMPARE(loaded.activeIndex, 4);
}

void TestWorkspace::load_damagedPlaces_tabsStillRead()
{
    {
        QSettings settings(m_ini, QSettings::IniFormat);
        // The first entry is unreadable and there are three places for four entries, so by
        // position the JSON object belongs to the dropped entry, "not json" to the Bible tab and
        // an array to "H", while "M" has none.
        settings.setValue("Workspace/tabs", QStringList {"Q|x", "B|K|1|2", "H", "M"});
        // Shifted by nothing: places pair with the stored entries, unreadable ones too.
        settings.setValue("Workspace/places",
                          QStringList {"{\"verse\":\"9\"}", "not json", "[1,2]"});
    }
    QSettings settings(m_ini, QSettings::IniFormat);
    const Workspace loaded = Workspace::load(settings);
    // The expected result is just the three readable tabs as their factories build them; none of
    // the damaged places stops its tab from loading.
    QVERIFY(loaded.tabs
            == (QList<WorkspaceTab> {bible("K", 1, 2), ofKind(WorkspaceTab::Kind::Search),
                                     ofKind(WorkspaceTab::Kind::Commentary)}));
}

// storedEmpty tells a file with no entries apart from one whose entries were all unreadable; both
// give zero tabs.
void TestWorkspace::load_emptyOrUnreadableList_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("storedEmpty");
    QTest::addColumn<int>("tabs");

    // An invalid QVariant makes the test body skip writing the key entirely.
    QTest::newRow("nothing stored") << QVariant() << true << 0;
    QTest::newRow("empty list") << QVariant(QStringList()) << true << 0;
    QTest::newRow("nothing readable") << QVariant(QStringList {"Q|x", "B|short"}) << false << 0;
    QTest::newRow("one readable") << QVariant(QStringList {"Q|x", "H"}) << false << 1;
}

void TestWorkspace::load_emptyOrUnreadableList()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, storedEmpty);
    QFETCH(int, tabs);
    {
        QSettings settings(m_ini, QSettings::IniFormat);
        if (stored.isValid())
            settings.setValue("Workspace/tabs", stored);
    }
    QSettings settings(m_ini, QSettings::IniFormat);
    const Workspace loaded = Workspace::load(settings);
    QCOMPARE(loaded.storedEmpty, storedEmpty);
    QCOMPARE(loaded.tabs.size(), tabs);
}

// Rows give the stored entries, the stored active index, and the index expected among the tabs
// that survive load.
void TestWorkspace::load_activeIndexNamesTheSameTab_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<int>("storedActive");
    QTest::addColumn<int>("active");

    // In this list "Q|x" and "" are unreadable, so H, L and T survive at indexes 0, 1 and 2.
    const QStringList mixed = {"Q|x", "H", "", "L", "T"};
    QTest::newRow("all readable") << QStringList {"H", "L", "T"} << 1 << 1;
    // Stored index 3 is "L"; two unreadable entries before it move it to 1.
    QTest::newRow("unreadable entries before it") << mixed << 3 << 1;
    // Stored index 2 is the empty entry; the nearest readable entry to its left is "H", now index
    // 0.
    QTest::newRow("the current entry unreadable: its left neighbour") << mixed << 2 << 0;
    // Stored index 0 is "Q|x", with nothing readable to its left, so the first surviving tab is
    // chosen.
    QTest::newRow("nothing readable before it: the first tab") << mixed << 0 << 0;
    // Index 9 lies beyond all five entries and lands on the last surviving tab, 2.
    QTest::newRow("past the end: the last tab") << mixed << 9 << 2;
    // A stored -1 stays -1, and with no readable tab the result is -1 whatever index was stored.
    QTest::newRow("none was current") << mixed << -1 << -1;
    QTest::newRow("nothing readable") << QStringList {"Q|x"} << 0 << -1;
}

void TestWorkspace::load_activeIndexNamesTheSameTab()
{
    QFETCH(QStringList, stored);
    QFETCH(int, storedActive);
    QFETCH(int, active);
    {
        QSettings settings(m_ini, QSettings::IniFormat);
        settings.setValue("Workspace/tabs", stored);
        settings.setValue("Workspace/activeIndex", storedActive);
    }
    QSettings settings(m_ini, QSettings::IniFormat);
    QCOMPARE(Workspace::load(settings).activeIndex, active);
}

// savedActiveIndex turns the current tab's index among all tabs into its index among the tabs that
// are written.
void TestWorkspace::savedActiveIndex_data()
{
    QTest::addColumn<QList<bool>>("saved");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("active");

    // false marks a tab that is not written, such as a comparison.
    QTest::newRow("all saved") << QList<bool> {true, true, true} << 2 << 2;
    // One unwritten tab before current tab 2 shifts it to saved index 1.
    QTest::newRow("unsaved tab before the current one")
        << QList<bool> {true, false, true, true} << 2 << 1;
    // Current tab 2 is not written; its left neighbour, tab 1, is saved index 1.
    QTest::newRow("current tab unsaved: its left neighbour")
        << QList<bool> {true, true, false, true} << 2 << 1;
    // Tabs 0 and 1 are not written and the current one is 0, so nothing lies to its left and the
    // first saved tab, saved index 0, is used.
    QTest::newRow("current tab unsaved, none to its left: the first saved")
        << QList<bool> {false, false, true} << 0 << 0;
    // With nothing written, or no tabs at all, the result is -1.
    QTest::newRow("nothing saved") << QList<bool> {false} << 0 << -1;
    QTest::newRow("no tab") << QList<bool> {} << -1 << -1;
}

void TestWorkspace::savedActiveIndex()
{
    QFETCH(QList<bool>, saved);
    QFETCH(int, current);
    QFETCH(int, active);
    QCOMPARE(Workspace::savedActiveIndex(saved, current), active);
}

void TestWorkspace::preferences_loadEmpty_usesDefaults()
{
    QSettings settings(m_ini, QSettings::IniFormat);
    // Nothing was written to this file, so every value comes from the defaults, which the
    // comparisons below pin one by one.
    const Preferences loaded = Preferences::load(settings);
    QVERIFY(loaded == Preferences());
    QCOMPARE(loaded.fontFamily, QString("Segoe UI"));
    QCOMPARE(loaded.fontSize, 18);
    QCOMPARE(loaded.aiFontSize, 14);
    QCOMPARE(loaded.aiMaxTokens, 1024);
    QCOMPARE(loaded.aiMode, Preferences::AiMode::Local);
    QCOMPARE(loaded.onlineModel, QString("llama-3.3-70b-versatile"));
}

void TestWorkspace::preferences_saveThenLoad_roundTrip()
{
    // Every field is changed from its default, so the round trip would catch any field that save
    // or load skips.
    Preferences p;
    p.fontFamily = "DejaVu Serif";
    p.fontSize = 22;
    p.aiFontSize = 12;
    p.aiMaxTokens = 2048;
    p.aiMode = Preferences::AiMode::Online;
    p.onlineModel = "some-model";
    p.apiKey = "secret-key";
    {
        QSettings settings(m_ini, QSettings::IniFormat);
        p.save(settings);
    }
    QFile file(m_ini);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The raw file bytes are searched, so the key cannot be present under any setting name.
    QVERIFY(!file.readAll().contains("secret-key"));

    QSettings settings(m_ini, QSettings::IniFormat);
    Preferences loaded = Preferences::load(settings);
    // load does not bring the API key back from the settings file; once it is copied in by hand,
    // everything else must equal what was saved.
    QVERIFY(loaded.apiKey.isEmpty());
    loaded.apiKey = p.apiKey;
    QVERIFY(loaded == p);
}

void TestWorkspace::preferences_retiredModel_isReplaced()
{
    QSettings settings(m_ini, QSettings::IniFormat);
    // A retired model name stored in the settings is replaced by the current default when loaded.
    settings.setValue("Workspace/onlineModel", "llama-3.1-70b-versatile");
    QCOMPARE(Preferences::load(settings).onlineModel, QString("llama-3.3-70b-versatile"));
}

void TestWorkspace::apiKey_legacyCopy_data()
{
    // Rows give whether the secret store works and whether the old copy of the key in the INI must
    // be gone afterwards.
    QTest::addColumn<bool>("storeAvailable");
    QTest::addColumn<bool>("legacyRemoved");

    QTest::newRow("moved to the keychain") << true << true;
    QTest::newRow("kept without a keychain") << false << false;
}

void TestWorkspace::apiKey_legacyCopy()
{
    QFETCH(bool, storeAvailable);
    QFETCH(bool, legacyRemoved);

    MemorySecretStore secrets;
    secrets.setAvailable(storeAvailable);
    QSettings settings(m_ini, QSettings::IniFormat);
    settings.setValue("Workspace/apiKey", "old-key");

    // The legacy key is returned either way; with a working store it is copied there and removed
    // from the INI, without one it stays in the INI and the store holds nothing.
    QCOMPARE(Preferences::loadApiKey(settings, secrets), QString("old-key"));
    QCOMPARE(!settings.contains("Workspace/apiKey"), legacyRemoved);
    const SecretStore::ReadResult kept = secrets.read(SecretStore::apiKeyName());
    QCOMPARE(kept.secret, storeAvailable ? QString("old-key") : QString());
    // storeApiKey reports success exactly when the store is available.
    QCOMPARE(Preferences::storeApiKey(secrets, "new-key"), storeAvailable);
}

// Runs without widgets, since only data classes are exercised here.
QTEST_GUILESS_MAIN(TestWorkspace)
#include "tst_workspace.moc"
