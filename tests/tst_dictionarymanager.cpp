/*
 * Tests DictionaryManager on small XML files written into temporary folders. It covers naming
 * dictionaries after their files, parsing items, keeping what was read before an XML error,
 * retrying a missing file, case-insensitive lookup across dictionaries, and closestTitles
 * suggestions. Each test builds its own store and folder; scanDictionaries comes first, and later
 * calls load dictionaries from the scanned files.
 */
#include "data/dictionarymanager.h"
#include "support/testutil.h"

#include <QTemporaryDir>
#include <QtTest>

using TestUtil::writeFile;

namespace {
// Pastes its arguments into the markup unescaped, so they must already be valid XML fragments.
QByteArray item(const QByteArray &title, const QByteArray &description)
{
    return "<item><title>" + title + "</title><description>" + description
        + "</description></item>\n";
}
} // namespace

class TestDictionaryManager : public QObject
{
    Q_OBJECT

private slots:
    void scan_namesFromFileNames();
    void load_readsItems();
    void load_errorsKeepWhatWasRead_data();
    void load_errorsKeepWhatWasRead();
    void load_missingFileRetried();
    void lookup_wholeTermAnyCaseFirstDictionaryWins();
    void lookup_otherKeysOnlyAfterEveryTitle();
    void closestTitles_data();
    void closestTitles();
};

void TestDictionaryManager::scan_namesFromFileNames()
{
    QTemporaryDir dir;
    // Only .xml files are taken. Shown here: EASTON becomes Easton, TCT becomes Thompson Chain,
    // and Smith.v2 becomes Smith; other names are kept as they are.
    for (const char *name : {"EASTON.xml", "eastons_bible.xml", "TCT.xml",
                             "Naves Topical Bible.xml", "Smith.v2.xml", "notes.txt"})
        QVERIFY(writeFile(dir.filePath(name), "<dictionary/>"));
    DictionaryManager store;
    store.scanDictionaries(dir.path());
    // Names come back sorted, with upper case before lower case.
    QCOMPARE(store.getDictionaryNames(),
             (QList<QString> {"Easton", "Naves Topical Bible", "Smith", "Thompson Chain",
                              "eastons_bible"}));
    // A name must match in full; "Nave" finds nothing.
    QVERIFY(!store.getDictionary("Nave"));
    // A file with no items still counts as loaded.
    QVERIFY(store.getDictionary("Easton")->loaded);
}

void TestDictionaryManager::load_readsItems()
{
    QTemporaryDir dir;
    // Items are found at any nesting depth. Inline markup keeps only its text, descriptions are
    // trimmed, CDATA and entities are decoded, unknown child elements are skipped, an empty title
    // drops the item, and keys are lower-case titles.
    QVERIFY(writeFile(dir.filePath("Test.xml"),
                      "<root><group>"
                          + item("Grace", "  Unmerited <b>favour</b>, see <ref>Eph 2:8</ref>.  \n")
                          + item("Ark", "<![CDATA[<i>chest</i>]]> of &amp; acacia")
                          + item("", "no title, dropped")
                          + "<item><extra>skipped</extra><title>Abba</title></item>"
                          + item("ARK", "the later spelling wins") + "</group></root>"));
    DictionaryManager store;
    store.scanDictionaries(dir.path());
    const Dictionary *dictionary = store.getDictionary("Test");
    QVERIFY(dictionary);
    QCOMPARE(dictionary->entries.keys(), (QList<QString> {"abba", "ark", "grace"}));
    QCOMPARE(dictionary->entries["grace"].title, QString("Grace"));
    QCOMPARE(dictionary->entries["grace"].description, QString("Unmerited favour, see Eph 2:8."));
    // ARK follows Ark and replaces it, title included.
    QCOMPARE(dictionary->entries["ark"].title, QString("ARK"));
    QCOMPARE(dictionary->entries["ark"].description, QString("the later spelling wins"));
    QCOMPARE(dictionary->entries["abba"].description, QString());

    QMap<QString, DictionaryItem> entries;
    // An empty returned string means the fragment parsed without error.
    QVERIFY(DictionaryManager::parseEntries(item("Ark", "<![CDATA[<i>chest</i>]]> of &amp; acacia"),
                                            entries)
                .isEmpty());
    QCOMPARE(entries["ark"].description, QString("<i>chest</i> of & acacia"));
}

void TestDictionaryManager::load_errorsKeepWhatWasRead_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("entries");
    QTest::addColumn<bool>("logged");

    const QByteArray good = "<d>" + item("One", "1") + item("Two", "2");
    QTest::newRow("empty file") << QByteArray() << 0 << false;
    // Text cut off at the end keeps the two whole items and logs nothing.
    QTest::newRow("ends too early") << good + "<item><title>Thr" << 2 << false;
    // The item being read when the error strikes keeps the title read so far.
    QTest::newRow("bad markup") << good + "<item><title>x</titel></item>" << 3 << true;
    QTest::newRow("element inside title")
        << good + "<item><title>a<b/></title></item></d>" << 3 << true;
    // An explicit length of 8 keeps the NUL byte in the content.
    QTest::newRow("binary") << QByteArray("\x00\x01\xff<item>", 8) << 0 << true;
}

void TestDictionaryManager::load_errorsKeepWhatWasRead()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("Broken.xml"), content));
    DictionaryManager store;
    store.scanDictionaries(dir.path());

    QFETCH(bool, logged);
    // Loading happens in getDictionary below, so the expected message must be registered before
    // that call. Rows that expect no log fail on any such warning instead.
    if (logged)
        QTest::ignoreMessage(
            QtDebugMsg,
            QRegularExpression(
                "^Dictionary XML Error: .+ at line \\d+ column \\d+ in .*Broken\\.xml$"));
    else
        QTest::failOnWarning(QRegularExpression("Dictionary XML Error"));
    const Dictionary *dictionary = store.getDictionary("Broken");
    QVERIFY(dictionary->loaded);
    // An error never leaves the dictionary unloaded.
    QTEST(int(dictionary->entries.size()), "entries");
}

void TestDictionaryManager::load_missingFileRetried()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Later.xml");
    QVERIFY(writeFile(path, "<d/>"));
    DictionaryManager store;
    store.scanDictionaries(dir.path());
    QVERIFY(QFile::remove(path));
    // The file was removed after the scan, so the load fails and the dictionary is not marked
    // loaded.
    QVERIFY(!store.getDictionary("Later")->loaded);

    QVERIFY(writeFile(path, item("Zion", "a hill")));
    // The next lookup tries the file again, and a bare item with no root element is enough.
    QCOMPARE(store.lookup("zion"), QString("a hill"));
}

void TestDictionaryManager::lookup_wholeTermAnyCaseFirstDictionaryWins()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("Beta.xml"),
                      "<d>" + item("GRACE", "from Beta") + item("Hope", "h") + "</d>"));
    QVERIFY(writeFile(dir.filePath("Alpha.xml"), "<d>" + item("Grace", "from Alpha") + "</d>"));
    DictionaryManager store;
    store.scanDictionaries(dir.path());

    // Alpha answers first although Beta was written first, and titles match in any case.
    QCOMPARE(store.lookup("grace"), QString("from Alpha"));
    QCOMPARE(store.lookup("HOPE"), QString("h"));
    QCOMPARE(store.lookup("gra"), QString());
    // Title lookup needs the whole term: a prefix or a leading blank finds nothing.
    QCOMPARE(store.lookup(" grace"), QString());
    QCOMPARE(DictionaryManager().lookup("grace"), QString());
}

void TestDictionaryManager::lookup_otherKeysOnlyAfterEveryTitle()
{
    const auto lexiconItem = [](const QByteArray &title, const QList<QByteArray> &keys,
                                const QByteArray &text) {
        QByteArray xml = "<item><title>" + title + "</title>";
        for (const QByteArray &key : keys)
            xml += "<key>" + key + "</key>";
        return xml + "<description>" + text + "</description></item>";
    };
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("Naves.xml"), "<d>" + item("AARON", "the priest") + "</d>"));
    // G27 also claims "agape" after G26, but G26 keeps it. H26 shares the key "26" with G26.
    QVERIFY(writeFile(dir.filePath("Strongs Greek.xml"),
                      "<d>" + lexiconItem("G2", {"2", "aaron"}, "Aaron in Greek")
                          + lexiconItem("G26", {"26", "00026", "ἀγάπη", "agape"}, "love")
                          + lexiconItem("G27", {"27", "agape"}, "a later claim") + "</d>"));
    QVERIFY(writeFile(dir.filePath("Strongs Hebrew.xml"),
                      "<d>" + lexiconItem("H26", {"26"}, "Hebrew 26") + "</d>"));
    DictionaryManager store;
    store.scanDictionaries(dir.path());

    // G26 is found by its title, by each of its keys, and, in the line below, by " Agape " with
    // blanks and other case.
    QCOMPARE(store.lookup("G26"), QString("love"));
    QCOMPARE(store.lookup("26"), QString("love"));
    QCOMPARE(store.lookup("00026"), QString("love"));
    QCOMPARE(store.lookup("ἀγάπη"), QString("love"));
    QCOMPARE(store.lookup(" Agape "), QString("love"));
    // h26 matches the Hebrew title, while "26" above goes to the Greek key.
    QCOMPARE(store.lookup("h26"), QString("Hebrew 26"));
    // A title anywhere comes before another name.
    QCOMPARE(store.lookup("Aaron"), QString("the priest"));
}

void TestDictionaryManager::closestTitles_data()
{
    QTest::addColumn<QString>("term");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("titles");

    // Order: titles starting with the term, shortest first; then titles holding it as a whole
    // word; and only when neither exists, titles within a spelling slip. The limit caps the count,
    // and one-letter or too-short terms get no guesses.
    QTest::newRow("titles starting with it, shortest first")
        << "Grace" << 8 << QStringList {"GRACES", "GRACE OF GOD"};
    QTest::newRow("then titles holding it as a word")
        << "god" << 8 << QStringList {"GODLINESS", "SON OF GOD", "GRACE OF GOD"};
    QTest::newRow("else titles spelt nearly like it")
        << "Forgivness" << 8 << QStringList {"FORGIVENESS"};
    QTest::newRow("one letter off") << "Grapse" << 8 << QStringList {"GRAPE"};
    QTest::newRow("two letters swapped") << "Wien" << 8 << QStringList {"WINE"};
    QTest::newRow("no spelling guesses beside titles holding it")
        << "Vine" << 8 << QStringList {"GRAPE VINE"};
    QTest::newRow("no spelling guesses for short words") << "Wne" << 8 << QStringList {};
    QTest::newRow("case and blanks do not count")
        << "  grace   of " << 8 << QStringList {"GRACE OF GOD"};
    // HOPE in Naves and Hope in Easton give one suggestion, spelled as Easton has it.
    QTest::newRow("one title per name across dictionaries") << "hop" << 8 << QStringList {"Hope"};
    QTest::newRow("limit") << "Grace" << 1 << QStringList {"GRACES"};
    // "race" sits inside GRACE but not at a word start, and no spelling guess applies.
    QTest::newRow("inside a word is not close") << "race" << 8 << QStringList {};
    QTest::newRow("one letter") << "g" << 8 << QStringList {};
    QTest::newRow("nothing close") << "Zebulun" << 8 << QStringList {};
}

void TestDictionaryManager::closestTitles()
{
    QFETCH(QString, term);
    QFETCH(int, limit);
    QTemporaryDir dir;
    // Every title is upper case, as a topical index might hold them; the data rows rely on this
    // exact set, so adding a title can change their expected lists.
    QVERIFY(writeFile(dir.filePath("Naves.xml"),
                      "<d>" + item("GRACE OF GOD", "g") + item("GRACES", "g")
                          + item("GODLINESS", "g") + item("SON OF GOD", "s")
                          + item("FORGIVENESS", "f") + item("HOPE", "h") + item("GRAPE", "g")
                          + item("GRAPE VINE", "g") + item("GRAVE", "g") + item("WINE", "w")
                          + "</d>"));
    // A second file with one title that differs from a Naves title only in case.
    QVERIFY(writeFile(dir.filePath("Easton.xml"), "<d>" + item("Hope", "h") + "</d>"));
    DictionaryManager store;
    store.scanDictionaries(dir.path());

    // The expected list is compared in order, including the shortest-first ranking.
    QTEST(store.closestTitles(term, limit), "titles");
}

QTEST_GUILESS_MAIN(TestDictionaryManager)
#include "tst_dictionarymanager.moc"
