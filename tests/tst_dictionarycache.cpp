/*
 * Checks that a DictionaryManager given a cache folder writes a binary entry after parsing a
 * dictionary's XML and later loads from that entry with the same answers as a plain parse. It also
 * checks that a change to the XML's size or modification time makes the store parse the XML again
 * and rewrite the entry. Damaged, truncated or byte-altered entries must be rejected, and the
 * store must fall back to the XML. Broken XML, an unwritable cache folder, a deleted XML file, a
 * copy that outlives its store, and an entry cut short while in use are covered as well. Helpers
 * read the entry header to find where each section starts, so that damage can be aimed; init()
 * resets the shared temporary folder before every test.
 */
#include "data/dictionarycache.h"
#include "data/dictionarymanager.h"
#include "platform/platform.h"
#include "support/testutil.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <functional>

using TestUtil::readFile;
using TestUtil::writeFile;

namespace {

// Nested markup, CDATA, entities, text outside the Basic Multilingual Plane, titles equal
// apart from case, an empty and a blank description, other names in <key>, an item without a
// title: everything the parser keeps must come back from the cache.
const QByteArray kFixture = R"(<?xml version="1.0" encoding="UTF-8"?>
<dictionary>
  <item><title>Grace</title><description>  Unmerited <b>favour</b>, see <ref>Eph 2:8</ref>.  </description></item>
  <item><title>Ark</title><description><![CDATA[<i>chest</i>]]> of &amp; acacia</description></item>
  <item><title>ARK</title><description>the later spelling wins</description></item>
  <item><title>G26</title><key>26</key><key>  Agape </key><description>love &#x1D50A; ἀγάπη</description></item>
  <item><title>G25</title><key>agape</key><key>25</key><description>to love</description></item>
  <item><title>Abba</title></item>
  <item><title>Amen</title><description>   </description></item>
  <item><title></title><description>no title, dropped</description></item>
  <item><title>Grace of God</title><description>see Grace</description></item>
  <item><title>Aaron</title><key>aaron</key><description>brother of Moses</description></item>
</dictionary>
)";

// Matches the fixture's file name Cached.xml, since the store names each dictionary after its
// file.
const char *const kName = "Cached";

// Points into the build's dict folder; rows that use it skip when the file is not there.
QString bundledDictionary(const char *file)
{
    return QStringLiteral(VERANTIS_BIN_DIR "/dict/") + QLatin1String(file);
}

// Every entry and alias of two dictionaries, with the first difference in the message.
bool sameContent(const Dictionary &a, const Dictionary &b, QString *difference)
{
    const auto differ = [difference](const QString &where) {
        *difference = where;
        return false;
    };
    // QMap keys come out sorted, so equal lists mean the same set of keys.
    if (a.entries.keys() != b.entries.keys())
        return differ(QStringLiteral("entry keys differ (%1 and %2 entries)")
                          .arg(a.entries.size())
                          .arg(b.entries.size()));
    // Titles and descriptions are compared per key; the first entry that differs is named in the
    // message.
    for (auto it = a.entries.cbegin(); it != a.entries.cend(); ++it) {
        const DictionaryItem other = b.entries.value(it.key());
        if (it->title != other.title || it->description != other.description)
            return differ(QStringLiteral("entry %1").arg(it.key()));
    }
    if (a.aliases != b.aliases)
        return differ(QStringLiteral("aliases differ (%1 and %2)")
                          .arg(a.aliases.size())
                          .arg(b.aliases.size()));
    return true;
}

// The do/while wrapper lets the macro stand as a single statement. QVERIFY2 returns from the
// enclosing test function on failure, so the macro only works inside a void test slot.
#define COMPARE_CONTENT(actual, expected)                                                          \
    do {                                                                                           \
        QString difference;                                                                        \
        QVERIFY2(sameContent(actual, expected, &difference), qPrintable(difference));              \
    } while (false)

// A store without a cache that parsed the folder's dictionary of that name.
Dictionary parsedDictionary(const QString &folder, const QString &name)
{
    DictionaryManager store;
    store.scanDictionaries(folder);
    const Dictionary *dictionary = store.getDictionary(name);
    // An unknown name yields an empty Dictionary, so a later comparison fails instead of
    // dereferencing null.
    return dictionary ? *dictionary : Dictionary();
}

// Section starts of a cache entry, read from its header, for crafting damage.
struct Layout
{
    quint32 entries = 0, aliases = 0;
    qint64 entriesAt = 0, aliasesAt = 0, textAt = 0;
};

// Reads the header in host byte order with no bounds check, so it must be given a whole entry of
// at least 44 bytes. The records start after a 64-byte header plus two bytes per unit of the count
// at offset 32, with entries of 24 bytes and aliases of 12 bytes, and each section is rounded up
// to 8. For example, a count of 5 at 32, 10 entries and 7 aliases give entriesAt 80, aliasesAt 320
// and textAt 408.
Layout layoutOf(const QByteArray &bytes)
{
    const auto u32 = [&bytes](int at) {
        quint32 value;
        std::memcpy(&value, bytes.constData() + at, 4);
        return value;
    };
    const auto align = [](qint64 n) {
        // Rounds up to a multiple of 8: 74 becomes 80, and 80 stays 80.
        return (n + 7) & ~qint64(7);
    };
    Layout l;
    l.entries = u32(36);
    l.aliases = u32(40);
    l.entriesAt = align(64 + qint64(u32(32)) * 2);
    l.aliasesAt = align(l.entriesAt + l.entries * 24);
    l.textAt = align(l.aliasesAt + l.aliases * 12);
    return l;
}

// Writes in host byte order with no bounds check; the caller picks an offset inside the buffer.
void putU32(QByteArray &bytes, qint64 at, quint32 value)
{
    std::memcpy(bytes.data() + at, &value, 4);
}

QByteArray utf16(const QString &text)
{
    // Gives the raw UTF-16 units of the text in host order, so text can be searched for inside an
    // entry. "to love" becomes 14 bytes.
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

} // namespace

class TestDictionaryCache : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void cachedLoad_answersLikeTheParse_data();
    void cachedLoad_answersLikeTheParse();
    void warmLoad_readsTheCacheNotTheXml();
    void changedXml_isParsedAgainAndRecached_data();
    void changedXml_isParsedAgainAndRecached();
    void damagedCache_fallsBackToTheXml_data();
    void damagedCache_fallsBackToTheXml();
    void decode_survivesEveryTruncationAndByteChange();
    void brokenXml_isNotCachedAndStillReported();
    void unwritableCacheFolder_stillLoads();
    void missingXml_isNotServedFromTheCache();
    void copiedDictionary_keepsItsTextsAfterTheStoreIsGone();
    void cacheCutShortUnderALiveStore_readsStayRight_data();
    void cacheCutShortUnderALiveStore_readsStayRight();

private:
    QString dicts() const { return m_dir.filePath(QStringLiteral("dict")); }
    QString xmlPath() const { return dicts() + QStringLiteral("/Cached.xml"); }
    QString cache() const { return m_dir.filePath(QStringLiteral("cache")); }
    // The entry's path is derived from both the cache folder and the XML path, so it changes
    // whenever either one does.
    QString cacheFile() const { return DictionaryCache::filePathFor(cache(), xmlPath()); }
    // A store with the cache, its dictionary loaded.
    const Dictionary *loadCached(DictionaryManager &store, const QString &folder,
                                 const QString &name);

    QTemporaryDir m_dir;
};

// Runs before every test function and every data row, so no cache entry or edited XML carries over
// from an earlier test.
void TestDictionaryCache::init()
{
    QDir(dicts()).removeRecursively();
    QDir(cache()).removeRecursively();
    QVERIFY(writeFile(xmlPath(), kFixture));
}

// Returns null when the scan found no file of that name.
const Dictionary *TestDictionaryCache::loadCached(DictionaryManager &store, const QString &folder,
                                                  const QString &name)
{
    store.setCacheFolder(cache());
    store.scanDictionaries(folder);
    return store.getDictionary(name);
}

void TestDictionaryCache::cachedLoad_answersLikeTheParse_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("near");
    // An empty file column means the hand-written fixture. The near column holds terms passed to
    // closestTitles, including a misspelling, a prefix and a term with a trailing blank.
    QTest::newRow("hand-written fixture")
        << QString() << QStringList {"grace", "gracr", "ar", "agape", "Amen ", "g2"};
    QTest::newRow("bundled Nave's") << bundledDictionary("Naves Topical Bible.xml")
                                    << QStringList {"grace", "faith", "jerusalam", "ab"};
    QTest::newRow("bundled Strong's Greek")
        << bundledDictionary("Strongs Greek.xml") << QStringList {"g26", "agape", "logos", "g1"};
    QTest::newRow("bundled Strong's Hebrew")
        << bundledDictionary("Strongs Hebrew.xml") << QStringList {"h430", "elohim", "shalom"};
}

void TestDictionaryCache::cachedLoad_answersLikeTheParse()
{
    QFETCH(QString, file);
    QFETCH(QStringList, near);
    QString folder = dicts();
    QString name = QString::fromLatin1(kName);
    if (!file.isEmpty()) {
        if (!QFileInfo::exists(file))
            QSKIP("the bundled dictionaries are not prepared (scripts/setup)");
        folder = QFileInfo(file).absolutePath();
        name = DictionaryManager::dictionaryNameForFile(file);
    }
    // The reference store has no cache folder, so it parses the XML and has no storage.
    DictionaryManager parsedStore;
    parsedStore.scanDictionaries(folder);
    const Dictionary *parsed = parsedStore.getDictionary(name);
    QVERIFY(parsed && parsed->loaded && !parsed->entries.isEmpty());
    QVERIFY(!parsed->storage);

    // First load: parsed, written, and handed out from the fresh entry.
    DictionaryManager first;
    // This store finds no entry yet, so it parses, writes the entry, and must then hand out a
    // dictionary backed by that entry.
    const Dictionary *written = loadCached(first, folder, name);
    QVERIFY(written && written->loaded);
    QVERIFY2(QFileInfo::exists(DictionaryCache::filePathFor(cache(), written->filePath)),
             "no cache entry was written");
    QVERIFY(written->storage);
    COMPARE_CONTENT(*written, *parsed);

    // Next start: mapped from the entry, and every question answered as after the parse.
    DictionaryManager second;
    const Dictionary *mapped = loadCached(second, folder, name);
    QVERIFY(mapped && mapped->loaded && mapped->storage);
    COMPARE_CONTENT(*mapped, *parsed);

    // Terms include every key, every alias, every title in its own case, an unknown term and the
    // empty string, so both hits and misses are compared.
    QStringList terms = parsed->entries.keys();
    terms += parsed->aliases.keys();
    for (auto it = parsed->entries.cbegin(); it != parsed->entries.cend(); ++it)
        terms << it->title;
    terms << "no such term"
          << "";
    for (const QString &term : std::as_const(terms))
        QCOMPARE(second.lookup(term), parsedStore.lookup(term));
    for (const QString &term : std::as_const(near))
        QCOMPARE(second.closestTitles(term), parsedStore.closestTitles(term));
}

void TestDictionaryCache::warmLoad_readsTheCacheNotTheXml()
{
    {
        DictionaryManager store;
        // The block destroys the store before the entry is edited on disk.
        QVERIFY(loadCached(store, dicts(), kName));
    }
    // Same size, so only a read of the entry can show the change.
    QByteArray bytes = readFile(cacheFile());
    const qsizetype at = bytes.indexOf(utf16(QStringLiteral("to love")));
    QVERIFY(at > 0);
    // 14 bytes is the 7 UTF-16 units of "to love", so the entry keeps its size and its section
    // offsets.
    bytes.replace(at, 14, utf16(QStringLiteral("TO LOVE")));
    QVERIFY(writeFile(cacheFile(), bytes));

    DictionaryManager store;
    QVERIFY(loadCached(store, dicts(), kName));
    // The title g25 and its alias 25 both return the edited text, which shows both were answered
    // from the entry.
    QCOMPARE(store.lookup("g25"), QStringLiteral("TO LOVE"));
    QCOMPARE(store.lookup("25"), QStringLiteral("TO LOVE"));
}

void TestDictionaryCache::changedXml_isParsedAgainAndRecached_data()
{
    QTest::addColumn<bool>("sameSize");
    QTest::addColumn<bool>("sameTime");
    // Each row changes the text and keeps one of the two keys as it was.
    QTest::newRow("size changed, time kept") << false << true;
    QTest::newRow("time changed, size kept") << true << false;
    QTest::newRow("both changed") << false << false;
}

void TestDictionaryCache::changedXml_isParsedAgainAndRecached()
{
    QFETCH(bool, sameSize);
    QFETCH(bool, sameTime);
    {
        DictionaryManager store;
        QVERIFY(loadCached(store, dicts(), kName));
    }
    const QDateTime before = QFileInfo(xmlPath()).lastModified();
    QByteArray edited = kFixture;
    // "TO LOVE" keeps the file size, while "to love dearly" adds 7 bytes.
    edited.replace("to love", sameSize ? "TO LOVE" : "to love dearly");
    QVERIFY(writeFile(xmlPath(), edited));
    {
        // setFileTime needs an open file. Moving the time forward 60 seconds, or restoring the old
        // time, isolates which of the two keys changed.
        QFile file(xmlPath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(sameTime ? before : before.addSecs(60),
                                 QFileDevice::FileModificationTime));
    }
    const QString expected =
        sameSize ? QStringLiteral("TO LOVE") : QStringLiteral("to love dearly");

    DictionaryManager store;
    QVERIFY(loadCached(store, dicts(), kName));
    QCOMPARE(store.lookup("G25"), expected);

    // The entry now matches the new file.
    Dictionary reread;
    // Loading with the new file's stamp succeeds only if the entry was rewritten after the new
    // parse.
    QVERIFY(DictionaryCache::load(cache(), CacheFileStamp::of(xmlPath()), reread));
    QCOMPARE(reread.entries.value("g25").description, expected);
}

void TestDictionaryCache::damagedCache_fallsBackToTheXml_data()
{
    using Damage = std::function<void(QByteArray &, const Layout &)>;
    QTest::addColumn<Damage>("damage");

    // Each row alters the written entry in one way; every one of them must make the store parse
    // the XML again. Offsets come from layoutOf, so records are hit even though the text before
    // them varies in length.
    QTest::newRow("empty file") << Damage([](QByteArray &b, const Layout &) { b.clear(); });
    QTest::newRow("header cut short")
        << Damage([](QByteArray &b, const Layout &) { b.resize(40); });
    QTest::newRow("truncated in the records")
        << Damage([](QByteArray &b, const Layout &l) { b.resize(l.aliasesAt + 6); });
    QTest::newRow("last text unit missing")
        << Damage([](QByteArray &b, const Layout &) { b.chop(2); });
    QTest::newRow("bytes after the end")
        << Damage([](QByteArray &b, const Layout &) { b.append(8, 'x'); });
    QTest::newRow("wrong magic") << Damage([](QByteArray &b, const Layout &) { b[0] = 'X'; });
    QTest::newRow("other format version") << Damage(
        [](QByteArray &b, const Layout &) { putU32(b, 8, DictionaryCache::kFormatVersion + 1); });
    QTest::newRow("other byte order")
        << Damage([](QByteArray &b, const Layout &) { putU32(b, 12, 0x04030201); });
    QTest::newRow("another file's entry")
        << Damage([](QByteArray &b, const Layout &l) { b[l.entriesAt - 8] ^= 1; });
    QTest::newRow("title beyond the text")
        << Damage([](QByteArray &b, const Layout &l) { putU32(b, l.entriesAt + 8, 0xfffffff0u); });
    QTest::newRow("description longer than the text")
        << Damage([](QByteArray &b, const Layout &l) { putU32(b, l.entriesAt + 20, 0x40000000u); });
    QTest::newRow("keys out of order") << Damage([](QByteArray &b, const Layout &l) {
        // The second entry's key made the first's.
        std::memcpy(b.data() + l.entriesAt + 24, b.constData() + l.entriesAt, 8);
    });
    QTest::newRow("alias of an entry that is not there")
        << Damage([](QByteArray &b, const Layout &l) { putU32(b, l.aliasesAt + 8, l.entries); });
    QTest::newRow("counts larger than the file") << Damage([](QByteArray &b, const Layout &) {
        // Both counts are set so large that their records cannot fit in the file.
        putU32(b, 36, 0x7fffffffu);
        putU32(b, 40, 0x7fffffffu);
    });
    QTest::newRow("huge text unit count") << Damage([](QByteArray &b, const Layout &) {
        const quint64 huge = ~quint64(0) / 2;
        // A 64-bit value at offset 48 is set to half of the largest unsigned value.
        std::memcpy(b.data() + 48, &huge, 8);
    });
}

void TestDictionaryCache::damagedCache_fallsBackToTheXml()
{
    using Damage = std::function<void(QByteArray &, const Layout &)>;
    QFETCH(Damage, damage);
    const Dictionary parsed = parsedDictionary(dicts(), kName);
    {
        DictionaryManager store;
        QVERIFY(loadCached(store, dicts(), kName));
    }
    QByteArray bytes = readFile(cacheFile());
    const Layout layout = layoutOf(bytes);
    // The header counts must equal the parsed sizes, which confirms that layoutOf located the
    // fields before any damage is aimed with it.
    QCOMPARE(layout.entries, quint32(parsed.entries.size()));
    QCOMPARE(layout.aliases, quint32(parsed.aliases.size()));
    damage(bytes, layout);
    QVERIFY(writeFile(cacheFile(), bytes));

    DictionaryManager store;
    const Dictionary *dictionary = loadCached(store, dicts(), kName);
    QVERIFY(dictionary && dictionary->loaded);
    COMPARE_CONTENT(*dictionary, parsed);

    // The damaged entry was replaced by a good one.
    Dictionary reread;
    // The fallback parse must also have replaced the damaged entry with one that loads and matches
    // the parse.
    QVERIFY(DictionaryCache::load(cache(), CacheFileStamp::of(xmlPath()), reread));
    COMPARE_CONTENT(reread, parsed);
}

void TestDictionaryCache::decode_survivesEveryTruncationAndByteChange()
{
    DictionaryManager store;
    const Dictionary *dictionary = loadCached(store, dicts(), kName);
    QVERIFY(dictionary);
    const CacheFileStamp stamp = CacheFileStamp::of(xmlPath());
    // encode is called directly with the XML's current stamp, so decode sees a matching stamp and
    // can only fail on the bytes themselves.
    const QByteArray good = DictionaryCache::encode(stamp, *dictionary);
    QVERIFY(!good.isEmpty());

    QMap<QString, DictionaryItem> entries;
    QHash<QString, QString> aliases;
    // Every proper prefix, from empty up to one byte short, must be rejected. The outputs are not
    // cleared because every decode in this loop must fail.
    for (qsizetype n = 0; n < good.size(); ++n) {
        const QByteArray cut = good.left(n);
        QVERIFY2(!DictionaryCache::decode(cut.constData(), cut.size(), stamp, entries, aliases),
                 qPrintable(QString::number(n)));
    }
    // Every byte before the texts, set to values that make counts and offsets large, small or
    // off by one; a decode that succeeds must still give texts inside the buffer and aliases
    // that name entries.
    const Layout layout = layoutOf(good);
    // Only bytes before textAt are changed, since changing the text itself only alters what a
    // string reads and not its bounds. That means 4 values times textAt decodes.
    for (qint64 at = 0; at < layout.textAt; ++at) {
        for (const char value : {'\x00', '\x01', '\x7f', '\xff'}) {
            QByteArray bad = good;
            bad[at] = value;
            entries.clear();
            aliases.clear();
            if (!DictionaryCache::decode(bad.constData(), bad.size(), stamp, entries, aliases))
                continue;
            // Decoded strings are checked by address, which assumes decode returns views into the
            // buffer rather than copies. Empty strings are skipped because their data pointer need
            // not lie in the buffer.
            const auto *begin = reinterpret_cast<const QChar *>(bad.constData());
            const auto *end = reinterpret_cast<const QChar *>(bad.constData() + bad.size());
            const auto inside = [begin, end](const QString &text) {
                return text.isEmpty()
                    || (text.constData() >= begin && text.constData() + text.size() <= end);
            };
            for (auto it = entries.cbegin(); it != entries.cend(); ++it)
                QVERIFY(inside(it.key()) && inside(it->title) && inside(it->description));
            for (auto it = aliases.cbegin(); it != aliases.cend(); ++it)
                QVERIFY(inside(it.key()) && entries.contains(it.value()));
        }
    }
}

void TestDictionaryCache::brokenXml_isNotCachedAndStillReported()
{
    QVERIFY(writeFile(xmlPath(),
                      "<dictionary><item><title>Grace</title>"
                      "<description>favour</description></item><item><title>Ark"
                      "</wrong></item></dictionary>"));
    // Two starts show the second load also parsed, rather than finding an entry from the first.
    // The expected debug message must be registered before each load logs it.
    for (int start = 0; start < 2; ++start) {
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Dictionary XML Error: .* in .*"));
        DictionaryManager store;
        const Dictionary *dictionary = loadCached(store, dicts(), kName);
        QVERIFY(dictionary && dictionary->loaded);
        QVERIFY(!dictionary->storage);
        // The item before the error is still kept and answered.
        QCOMPARE(store.lookup("grace"), QStringLiteral("favour"));
    }
    QVERIFY(!QFileInfo::exists(cacheFile()));
}

void TestDictionaryCache::unwritableCacheFolder_stillLoads()
{
    const Dictionary parsed = parsedDictionary(dicts(), kName);
    // Below a plain file no folder can be made, not even by root.
    const QString blocker = m_dir.filePath(QStringLiteral("blocker"));
    QVERIFY(writeFile(blocker, "not a folder"));

    for (int start = 0; start < 2; ++start) {
        DictionaryManager store;
        store.setCacheFolder(blocker + QStringLiteral("/cache"));
        store.scanDictionaries(dicts());
        const Dictionary *dictionary = store.getDictionary(kName);
        QVERIFY(dictionary && dictionary->loaded);
        QVERIFY(!dictionary->storage);
        COMPARE_CONTENT(*dictionary, parsed);
        // Alias lookup still works without a cache, including text outside the Basic Multilingual
        // Plane.
        QCOMPARE(store.lookup("agape"), QStringLiteral("love \U0001D50A ἀγάπη"));
    }
}

void TestDictionaryCache::missingXml_isNotServedFromTheCache()
{
    // This store scans before the entry exists and before the XML is removed; it is first loaded
    // by the lookup below.
    DictionaryManager store;
    store.setCacheFolder(cache());
    store.scanDictionaries(dicts());
    {
        DictionaryManager warm;
        QVERIFY(loadCached(warm, dicts(), kName));
    }
    QVERIFY(QFile::remove(xmlPath()));
    // With the XML gone, the entry written by the warm store must not be used, so the lookup
    // misses and the dictionary stays unloaded and empty.
    QCOMPARE(store.lookup("grace"), QString());
    const Dictionary *dictionary = store.getDictionary(kName);
    QVERIFY(dictionary);
    QVERIFY(!dictionary->loaded);
    QVERIFY(dictionary->entries.isEmpty());
}

void TestDictionaryCache::copiedDictionary_keepsItsTextsAfterTheStoreIsGone()
{
    {
        DictionaryManager warm;
        QVERIFY(loadCached(warm, dicts(), kName));
    }
    Dictionary copy;
    {
        DictionaryManager store;
        const Dictionary *dictionary = loadCached(store, dicts(), kName);
        QVERIFY(dictionary && dictionary->storage);
        // The copy takes the shared storage pointer along with the entries, which keeps the
        // entry's data alive after the store is destroyed.
        copy = *dictionary;
    }
    QCOMPARE(copy.entries.value("ark").description, QStringLiteral("the later spelling wins"));
    COMPARE_CONTENT(copy, parsedDictionary(dicts(), kName));
}

void TestDictionaryCache::cacheCutShortUnderALiveStore_readsStayRight_data()
{
    QTest::addColumn<bool>("mapped");
    QTest::newRow("mapped") << true;
    QTest::newRow("copied at open") << false;
}

void TestDictionaryCache::cacheCutShortUnderALiveStore_readsStayRight()
{
    QFETCH(bool, mapped);
    Platform::setFileMappingForTesting(mapped);
    // The guard restores file mapping even when a QVERIFY returns early.
    const auto restore = qScopeGuard([] { Platform::setFileMappingForTesting(true); });
    const Dictionary parsed = parsedDictionary(dicts(), kName);
    {
        DictionaryManager first;
        QVERIFY(loadCached(first, dicts(), kName));
    }
    DictionaryManager store;
    const Dictionary *dictionary = loadCached(store, dicts(), kName);
    QVERIFY(dictionary && dictionary->storage);
    // The storage is a shared pointer whose object is a MappedCacheFile; its snapshot reports
    // whether the entry is mapped.
    const auto entry = std::static_pointer_cast<const MappedCacheFile>(dictionary->storage);
    QCOMPARE(entry->snapshot->isMapped(), mapped);

    // Only the header is left; every text read afterwards is the one loaded.
    QVERIFY(QFile::resize(cacheFile(), 64));
    QVERIFY(!entry->snapshot->isMapped());
    COMPARE_CONTENT(*dictionary, parsed);
    QCOMPARE(dictionary->entries.value("ark").description,
             QStringLiteral("the later spelling wins"));
}

QTEST_GUILESS_MAIN(TestDictionaryCache)
#include "tst_dictionarycache.moc"
