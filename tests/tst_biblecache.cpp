/*
 * Checks that translations loaded through the on-disk cache match what the XML parser produces,
 * and that no damaged, stale or moved entry is ever served or read outside its bytes. Before each
 * test, init() clears the translation and cache folders and writes the fixture back. Stores are
 * then built in one of two ways: parsedTree gives the parser's tree with no cache, and loadCached
 * goes through the cache folder. Damage tests read an entry back, find its sections with layoutOf,
 * rewrite chosen fields with putU32, and expect the next load to fall back to the XML and write a
 * good entry. Other tests cover changed keys, files changed under a live store, pipes and links at
 * the cache path, word tags and background preloading.
 */
#include "data/biblecache.h"
#include "data/biblemanager.h"
#include "data/wordtags.h"
#include "platform/platform.h"
#include "support/testutil.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using TestUtil::readFile;
using TestUtil::writeFile;

namespace {

// Entities, text outside the Basic Multilingual Plane, an empty verse, stray verses, books
// outside 1-66, headings and books' own names: everything the parser keeps must come back from the
// cache.
const QByteArray kFixture = R"(<?xml version="1.0" encoding="UTF-8"?>
<bible>
  <verse number="9">before any chapter: dropped</verse>
  <testament name="Old">
    <book number="1" name="Génesis">
      <chapter number="1">
        <title>The first &amp; oldest</title>
        <verse number="1">In the beginning God created the heaven and the earth.</verse>
        <words verse="1">7:9:H7225 17:3:H430:strongMorph:TH8804 x:y:G1 21:7:H1254</words>
        <speaker>Narrator</speaker>
        <speaker at="9">Voice</speaker>
        <verse number="2">And the earth was without form, &amp; void; &#x1D50A; &lt;here&gt;</verse>
        <words verse="99">0:1:G1</words>
        <verse number="3"></verse>
      </chapter>
      <chapter number="2"/>
    </book>
  </testament>
  <book number="67"><chapter number="1"><verse number="1">Ἐν ἀρχῇ ἦν ὁ λόγος</verse></chapter></book>
  <book number="43" name="Juan">
    <verse number="5">after a new book, before its chapter</verse>
    <chapter number="3">
      <verse number="16">For God so loved the world.</verse>
      <words verse="16">0:3:G1063 4:3:G2316+G3588 11:5:G0025 17:9:G2889</words>
      <title at="4">𝔊 and &lt;b&gt;</title>
      <verse number="17">For God sent not his Son.</verse>
    </chapter>
  </book>
  <book/>
</bible>
)";

// Matches the file name Cached.xml that xmlPath() writes, and is the name the tests look the
// fixture up by.
const char *const kName = "Cached";

// Bundled translation under the build folder; cachedLoad_givesTheParsedTree skips its row when the
// file is not there.
QString kjvPath()
{
    return QStringLiteral(VERANTIS_BIN_DIR "/bibles/EnglishKJBible.xml");
}

// Every field of two trees, with the first difference in the failure message.
bool sameTree(const QList<Book> &a, const QList<Book> &b, QString *difference)
{
    // Records where the trees first part and returns false, so each check below can set the
    // message and end the comparison in one return.
    const auto differ = [difference](const QString &where) {
        *difference = where;
        return false;
    };
    if (a.size() != b.size())
        return differ(QStringLiteral("book count %1 vs %2").arg(a.size()).arg(b.size()));
    for (qsizetype i = 0; i < a.size(); ++i) {
        const Book &x = a[i], &y = b[i];
        if (x.number != y.number || x.name != y.name || x.shownName != y.shownName
            || x.chapters.size() != y.chapters.size())
            return differ(QStringLiteral("book %1").arg(i));
        for (qsizetype c = 0; c < x.chapters.size(); ++c) {
            const Chapter &p = x.chapters[c], &q = y.chapters[c];
            if (p.number != q.number || p.verses.size() != q.verses.size())
                return differ(QStringLiteral("book %1 chapter %2").arg(i).arg(c));
            for (qsizetype v = 0; v < p.verses.size(); ++v) {
                const Verse &s = p.verses[v], &t = q.verses[v];
                // A null and an empty QString compare equal with !=, so isNull is checked on its
                // own; an empty verse must keep whichever of the two the parser gave it.
                if (s.number != t.number || s.text != t.text || s.text.isNull() != t.text.isNull())
                    return differ(QStringLiteral("book %1 chapter %2 verse %3: \"%4\" vs \"%5\"")
                                      .arg(i)
                                      .arg(c)
                                      .arg(v)
                                      .arg(s.text, t.text));
                if (s.headings.size() != t.headings.size())
                    return differ(QStringLiteral("book %1 chapter %2 verse %3: %4 vs %5 headings")
                                      .arg(i)
                                      .arg(c)
                                      .arg(v)
                                      .arg(s.headings.size())
                                      .arg(t.headings.size()));
                for (qsizetype h = 0; h < s.headings.size(); ++h) {
                    const Heading &g = s.headings[h], &k = t.headings[h];
                    // Headings are compared index by index, so the cache must keep the order the
                    // parser produced as well as each field.
                    if (g.kind != k.kind || g.at != k.at || g.text != k.text)
                        return differ(QStringLiteral("book %1 chapter %2 verse %3 heading %4: "
                                                     "\"%5\" vs \"%6\"")
                                          .arg(i)
                                          .arg(c)
                                          .arg(v)
                                          .arg(h)
                                          .arg(g.text, k.text));
                }
            }
        }
    }
    return true;
}

// Wrapped in do/while so the macro acts as one statement after an if. QVERIFY2 returns from the
// calling test, which is why the check sits here and not inside sameTree.
#define COMPARE_TREES(actual, expected)                                                            \
    do {                                                                                           \
        QString difference;                                                                        \
        QVERIFY2(sameTree(actual, expected, &difference), qPrintable(difference));                 \
    } while (false)

// The tree the parser makes, from a store without a cache.
QList<Book> parsedTree(const QString &folder, const QString &name)
{
    // No cache folder is set, so this is the parser's result alone, the reference that every
    // cached load is compared with.
    BibleManager store;
    store.scanTranslations(folder);
    const BibleTranslation *translation = store.getTranslation(name);
    // An unknown name gives an empty list, which the callers' isEmpty check or tree comparison
    // then catches.
    return translation ? translation->books : QList<Book>();
}

// Section starts of a cache entry, read from its header, for crafting damage.
struct Layout
{
    // Record counts from the header: books at offset 36, chapters at 40, verses at 44, headings at
    // 56.
    quint32 books = 0, chapters = 0, verses = 0, headings = 0;
    // Byte offsets of each section in the entry; each section starts at the next multiple of 8
    // after the one before.
    qint64 booksAt = 0, chaptersAt = 0, versesAt = 0, headingsAt = 0, namesAt = 0, textAt = 0;
};

Layout layoutOf(const QByteArray &bytes)
{
    // Copies four bytes at a fixed offset without swapping, so the result only makes sense when
    // the entry was written in the host's byte order.
    const auto u32 = [&bytes](int at) {
        quint32 value;
        std::memcpy(&value, bytes.constData() + at, 4);
        return value;
    };
    // Rounds up to a multiple of 8: align(74) = 80, align(80) = 80.
    const auto align = [](qint64 n) {
        return (n + 7) & ~qint64(7);
    };
    Layout l;
    l.books = u32(36);
    l.chapters = u32(40);
    l.verses = u32(44);
    l.headings = u32(56);
    // The header is 64 bytes followed by as many two-byte units as the field at offset 32 gives.
    // With 5 units that is 74 bytes, so the book records start at 80.
    l.booksAt = align(64 + qint64(u32(32)) * 2);
    // Record sizes are 12 bytes per book, chapter and verse, 20 per heading and 8 per book name;
    // the texts follow the names.
    l.chaptersAt = align(l.booksAt + l.books * 12);
    l.versesAt = align(l.chaptersAt + l.chapters * 12);
    l.headingsAt = align(l.versesAt + l.verses * 12);
    l.namesAt = align(l.headingsAt + l.headings * 20);
    l.textAt = align(l.namesAt + l.books * 8);
    return l;
}

// Writes without swapping or bounds checks, the mirror of u32 in layoutOf; every caller passes an
// offset with four bytes inside the buffer.
void putU32(QByteArray &bytes, qint64 at, quint32 value)
{
    std::memcpy(bytes.data() + at, &value, 4);
}

// A made-up Bible of all 66 books whose cache entry is far larger than 64 KiB, with
// Revelation 22 last.
QByteArray wholeBible()
{
    // 65 books of 2 chapters and book 66 of 22 chapters, each chapter with 21 verses of about 60
    // characters. That is 3192 verses stored as two-byte units, several hundred KiB, well past the
    // 4 × 65536 bytes the live-store test requires.
    QByteArray xml = "<bible>\n";
    for (int book = 1; book <= 66; ++book) {
        xml += "<book number=\"" + QByteArray::number(book) + "\">";
        const int chapters = book == 66 ? 22 : 2;
        for (int chapter = 1; chapter <= chapters; ++chapter) {
            xml += "<chapter number=\"" + QByteArray::number(chapter) + "\">";
            for (int verse = 1; verse <= 21; ++verse)
                xml += "<verse number=\"" + QByteArray::number(verse) + "\">Book "
                    + QByteArray::number(book) + ", chapter " + QByteArray::number(chapter)
                    + ", verse " + QByteArray::number(verse)
                    + ": words that only fill the page.</verse>";
            xml += "</chapter>\n";
        }
        xml += "</book>\n";
    }
    return xml + "</bible>\n";
}

// Matches the text wholeBible writes for book 66, chapter 22, verse 21, the last verse it
// generates.
const char *const kLastVerse = "Book 66, chapter 22, verse 21: words that only fill the page.";

// The last verse of the last book.
QString lastVerseOf(const BibleTranslation &translation)
{
    const Book &book = translation.books.constLast();
    // Gives a null string when the last book is not 66, so a shortened or reordered tree fails the
    // comparison instead of reading some other book.
    return book.number == 66 ? book.chapters.constLast().verses.constLast().text : QString();
}

} // namespace

class TestBibleCache : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void cachedLoad_givesTheParsedTree_data();
    void cachedLoad_givesTheParsedTree();
    void warmLoad_readsTheCacheNotTheXml();
    void changedXml_isParsedAgainAndRecached_data();
    void changedXml_isParsedAgainAndRecached();
    void damagedCache_fallsBackToTheXml_data();
    void damagedCache_fallsBackToTheXml();
    void decode_survivesEveryTruncationAndByteChange();
    void unwritableCacheFolder_stillLoads();
    void missingXml_isNotServedFromTheCache();
    void copiedTranslation_keepsItsTextsAfterTheStoreIsGone();
    void cacheChangedUnderALiveStore_readsStayRight_data();
    void cacheChangedUnderALiveStore_readsStayRight();
    void pipeAtCachePath_doesNotHoldUpTheLoad();
    void linkAtCachePath_isReplacedAndItsTargetUntouched();
    void wordTags_fromTheFileAndFromTheCache();
    void wordTags_damagedBlockNeverReadsOutside();
    void preload_parsesIntoTheCacheInTheBackground();
    void preload_withACurrentEntryReadsNothing();

private:
    // A translation folder with the fixture, and a cache folder beside it.
    QString bibles() const { return m_dir.filePath(QStringLiteral("bibles")); }
    QString xmlPath() const { return bibles() + QStringLiteral("/Cached.xml"); }
    QString cache() const { return m_dir.filePath(QStringLiteral("cache")); }
    // Entry path the cache uses for the fixture; the damage tests read and rewrite this file
    // directly.
    QString cacheFile() const { return BibleCache::filePathFor(cache(), xmlPath()); }
    // A store with the cache, its translation loaded.
    const BibleTranslation *loadCached(BibleManager &store, const QString &folder,
                                       const QString &name);

    // One temporary folder for the whole test object, removed with it; init clears only its bibles
    // and cache subfolders.
    QTemporaryDir m_dir;
};

void TestBibleCache::init()
{
    // Both folders go before each test, so no entry from an earlier test is reused, and the
    // fixture is written back fresh, undoing any edit a test made to it.
    QDir(bibles()).removeRecursively();
    QDir(cache()).removeRecursively();
    QVERIFY(writeFile(xmlPath(), kFixture));
}

const BibleTranslation *TestBibleCache::loadCached(BibleManager &store, const QString &folder,
                                                   const QString &name)
{
    // The cache folder is set before the scan, as every cached load in these tests does.
    // getTranslation then loads the translation, from the entry when one matches.
    store.setCacheFolder(cache());
    store.scanTranslations(folder);
    return store.getTranslation(name);
}

void TestBibleCache::cachedLoad_givesTheParsedTree_data()
{
    QTest::addColumn<QString>("file");
    // An empty file column means the fixture in the test's own folder.
    QTest::newRow("hand-written fixture") << QString();
    QTest::newRow("bundled King James Version") << kjvPath();
}

void TestBibleCache::cachedLoad_givesTheParsedTree()
{
    QFETCH(QString, file);
    QString folder = bibles();
    QString name = QString::fromLatin1(kName);
    if (!file.isEmpty()) {
        if (!QFileInfo::exists(file))
            QSKIP("the bundled Bibles are not prepared (scripts/setup)");
        folder = QFileInfo(file).absolutePath();
        // The bundled file's folder is scanned, and its translation is looked up under the name
        // the store derives from the file.
        name = BibleManager::translationNameForFile(file);
    }
    const QList<Book> parsed = parsedTree(folder, name);
    QVERIFY(!parsed.isEmpty());
    // The headings are there to be compared: the fixture's four, the KJV's psalm titles.
    int headings = 0;
    for (const Book &book : parsed)
        for (const Chapter &chapter : book.chapters)
            for (const Verse &verse : chapter.verses)
                headings += int(verse.headings.size());
    // Headings are counted first, so a parser that dropped them could not make the round trip pass
    // on empty lists.
    QCOMPARE(headings, file.isEmpty() ? 4 : 116);
    // Index 2 in parse order must carry its name attribute as shownName, and the cache must give
    // it back the same.
    if (file.isEmpty())
        QCOMPARE(parsed.at(2).shownName, QStringLiteral("Juan"));

    // First load: parsed, written, and handed out from the fresh entry.
    BibleManager first;
    // The entry path is built from the translation's own filePath, so the check uses the path the
    // store recorded and not the test's guess at it.
    const BibleTranslation *written = loadCached(first, folder, name);
    QVERIFY(written && written->isLoaded);
    QVERIFY2(QFileInfo::exists(BibleCache::filePathFor(cache(), written->filePath)),
             "no cache entry was written");
    QVERIFY(written->storage);
    COMPARE_TREES(written->books, parsed);

    // Next start: mapped from the entry.
    BibleManager second;
    // A fresh store with the same folders now finds a matching entry.
    const BibleTranslation *mapped = loadCached(second, folder, name);
    QVERIFY(mapped && mapped->isLoaded && mapped->storage);
    COMPARE_TREES(mapped->books, parsed);
}

void TestBibleCache::warmLoad_readsTheCacheNotTheXml()
{
    {
        BibleManager store;
        QVERIFY(loadCached(store, bibles(), kName));
    }
    // Same size, so only a read of the entry can show the change.
    QByteArray bytes = readFile(cacheFile());
    // Texts sit in the entry as UTF-16 units in host order, so the encoded word can be found
    // directly among the entry's bytes.
    const QString original = QStringLiteral("loved");
    const QString changed = QStringLiteral("LOVED");
    const qsizetype at = bytes.indexOf(
        QByteArray(reinterpret_cast<const char *>(original.utf16()), original.size() * 2));
    // Offset 0 is the header's start, so a real match in the texts lies after it.
    QVERIFY(at > 0);
    // The same number of units is replaced, so the file size stays as it was and no size check can
    // reject the edited entry.
    bytes.replace(at, changed.size() * 2,
                  QByteArray(reinterpret_cast<const char *>(changed.utf16()), changed.size() * 2));
    QVERIFY(writeFile(cacheFile(), bytes));

    BibleManager store;
    const BibleTranslation *translation = loadCached(store, bibles(), kName);
    QVERIFY(translation);
    // The capitals can only come from the entry, since the XML still says loved.
    QCOMPARE(translation->findChapter(43, 3)->verses[0].text,
             QStringLiteral("For God so LOVED the world."));
}

void TestBibleCache::changedXml_isParsedAgainAndRecached_data()
{
    QTest::addColumn<bool>("sameSize");
    QTest::addColumn<bool>("sameTime");
    // Each row changes the text and keeps one of the two keys as it was.
    QTest::newRow("size changed, time kept") << false << true;
    QTest::newRow("time changed, size kept") << true << false;
    QTest::newRow("both changed") << false << false;
}

void TestBibleCache::changedXml_isParsedAgainAndRecached()
{
    QFETCH(bool, sameSize);
    QFETCH(bool, sameTime);
    {
        BibleManager store;
        QVERIFY(loadCached(store, bibles(), kName));
    }
    const QDateTime before = QFileInfo(xmlPath()).lastModified();
    QByteArray edited = kFixture;
    // SO LOVED has the same 8 characters as so loved, so the file size stays the same; the longer
    // phrase changes it.
    edited.replace("so loved", sameSize ? "SO LOVED" : "so dearly loved");
    QVERIFY(writeFile(xmlPath(), edited));
    {
        QFile file(xmlPath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The modification time is set back to its old value, or moved on a minute. In the two
        // single-key rows the other key still matches the old entry.
        QVERIFY(file.setFileTime(sameTime ? before : before.addSecs(60),
                                 QFileDevice::FileModificationTime));
    }
    const QString expected = sameSize ? QStringLiteral("For God SO LOVED the world.")
                                      : QStringLiteral("For God so dearly loved the world.");

    BibleManager store;
    const BibleTranslation *translation = loadCached(store, bibles(), kName);
    QVERIFY(translation);
    QCOMPARE(translation->findChapter(43, 3)->verses[0].text, expected);

    // The entry now matches the new file.
    BibleTranslation reread;
    // Reading the entry directly with the new file's stamp shows that it was rewritten, not just
    // bypassed.
    QVERIFY(BibleCache::load(cache(), BibleFileStamp::of(xmlPath()), reread));
    QCOMPARE(reread.findChapter(43, 3)->verses[0].text, expected);
}

void TestBibleCache::damagedCache_fallsBackToTheXml_data()
{
    using Damage = std::function<void(QByteArray &, const Layout &)>;
    QTest::addColumn<Damage>("damage");

    QTest::newRow("empty file") << Damage([](QByteArray &b, const Layout &) { b.clear(); });
    QTest::newRow("header cut short")
        << Damage([](QByteArray &b, const Layout &) { b.resize(40); });
    QTest::newRow("truncated in the records")
        << Damage([](QByteArray &b, const Layout &l) { b.resize(l.versesAt + 6); });
    // Two bytes make one text unit, so the file ends one unit short of what its header counts.
    QTest::newRow("last text unit missing")
        << Damage([](QByteArray &b, const Layout &) { b.chop(2); });
    QTest::newRow("bytes after the end")
        << Damage([](QByteArray &b, const Layout &) { b.append(8, 'x'); });
    // Header fields the next rows touch: magic at offset 0, format version at 8, byte-order field
    // at 12.
    QTest::newRow("wrong magic") << Damage([](QByteArray &b, const Layout &) { b[0] = 'X'; });
    QTest::newRow("other format version") << Damage(
        [](QByteArray &b, const Layout &) { putU32(b, 8, BibleCache::kFormatVersion + 1); });
    QTest::newRow("other byte order")
        << Damage([](QByteArray &b, const Layout &) { putU32(b, 12, 0x04030201); });
    // The row relies on the eight bytes just before the book records being part of what ties the
    // entry to its source file.
    QTest::newRow("another file's entry")
        << Damage([](QByteArray &b, const Layout &l) { b[l.booksAt - 8] ^= 1; });
    // Book record fields as these rows use them: at +4 a chapter index, set to 1 so the first book
    // points at chapters beyond its own, and at +8 its chapter count.
    QTest::newRow("book claims chapters it does not own")
        << Damage([](QByteArray &b, const Layout &l) { putU32(b, l.booksAt + 4, 1); });
    QTest::newRow("book with a huge chapter count")
        << Damage([](QByteArray &b, const Layout &l) { putU32(b, l.booksAt + 8, 0xffffffffu); });
    // Chapter records hold the verse count at +8. Verse records hold the text start at +4 and the
    // length at +8, so versesAt + 12 + 8 is the second verse's length.
    QTest::newRow("chapter with a huge verse count")
        << Damage([](QByteArray &b, const Layout &l) { putU32(b, l.chaptersAt + 8, 0x7fffffffu); });
    QTest::newRow("verse text beyond the end")
        << Damage([](QByteArray &b, const Layout &l) { putU32(b, l.versesAt + 4, 0xfffffff0u); });
    QTest::newRow("verse text longer than the section") << Damage(
        [](QByteArray &b, const Layout &l) { putU32(b, l.versesAt + 12 + 8, 0x40000000u); });
    // Both header counts are raised together, so the chapter and verse records would need far more
    // bytes than the file holds.
    QTest::newRow("counts larger than the file") << Damage([](QByteArray &b, const Layout &) {
        putU32(b, 40, 0x7fffffffu);
        putU32(b, 44, 0x7fffffffu);
    });
    // Heading records: {verse index, kind, at, first text unit, length}.
    QTest::newRow("heading of a verse that does not exist")
        << Damage([](QByteArray &b, const Layout &l) { putU32(b, l.headingsAt, l.verses); });
    // The fourth heading record starts at headingsAt + 60, and its verse index is its first field.
    QTest::newRow("headings out of verse order")
        << Damage([](QByteArray &b, const Layout &l) { putU32(b, l.headingsAt + 3 * 20, 0); });
    QTest::newRow("unknown heading kind")
        << Damage([](QByteArray &b, const Layout &l) { putU32(b, l.headingsAt + 4, 7); });
    QTest::newRow("heading text beyond the end") << Damage(
        [](QByteArray &b, const Layout &l) { putU32(b, l.headingsAt + 12, 0xfffffff0u); });
    // Book name records: {first text unit, length}.
    QTest::newRow("book name beyond the end")
        << Damage([](QByteArray &b, const Layout &l) { putU32(b, l.namesAt, 0xfffffff0u); });
    QTest::newRow("book name longer than the section")
        << Damage([](QByteArray &b, const Layout &l) { putU32(b, l.namesAt + 4, 0x40000000u); });
    QTest::newRow("huge heading count")
        << Damage([](QByteArray &b, const Layout &) { putU32(b, 56, 0xffffffffu); });
    QTest::newRow("huge text unit count") << Damage([](QByteArray &b, const Layout &) {
        // The 64-bit text unit count at offset 48 is set to half the unsigned range; doubled to a
        // byte size, it passes the largest signed 64-bit value.
        const quint64 huge = ~quint64(0) / 2;
        std::memcpy(b.data() + 48, &huge, 8);
    });
}

void TestBibleCache::damagedCache_fallsBackToTheXml()
{
    using Damage = std::function<void(QByteArray &, const Layout &)>;
    QFETCH(Damage, damage);
    // Reference tree taken before any entry exists.
    const QList<Book> parsed = parsedTree(bibles(), kName);
    {
        BibleManager store;
        QVERIFY(loadCached(store, bibles(), kName));
    }
    QByteArray bytes = readFile(cacheFile());
    const Layout layout = layoutOf(bytes);
    // Confirms the header read back matches the fixture before the rows rewrite fields at offsets
    // computed from it.
    QCOMPARE(layout.books, quint32(4));
    damage(bytes, layout);
    QVERIFY(writeFile(cacheFile(), bytes));

    BibleManager store;
    const BibleTranslation *translation = loadCached(store, bibles(), kName);
    // No damaged entry may be partly used: the whole tree has to equal the parsed one.
    QVERIFY(translation && translation->isLoaded);
    COMPARE_TREES(translation->books, parsed);

    // The damaged entry was replaced by a good one.
    BibleTranslation reread;
    // The fallback parse wrote over the damaged file, so the entry now loads by itself.
    QVERIFY(BibleCache::load(cache(), BibleFileStamp::of(xmlPath()), reread));
    COMPARE_TREES(reread.books, parsed);
}

void TestBibleCache::decode_survivesEveryTruncationAndByteChange()
{
    BibleManager store;
    const BibleTranslation *translation = loadCached(store, bibles(), kName);
    QVERIFY(translation);
    const BibleFileStamp stamp = BibleFileStamp::of(xmlPath());
    // An entry built in memory from the loaded tree, for decode to be fed every variant of it.
    const QByteArray good = BibleCache::encode(stamp, *translation);
    QVERIFY(!good.isEmpty());

    QList<Book> books;
    // Every strict prefix, from no bytes to one byte short, must be refused; n in the message
    // names the length that got through.
    for (qsizetype n = 0; n < good.size(); ++n) {
        const QByteArray cut = good.left(n);
        QVERIFY2(!BibleCache::decode(cut.constData(), cut.size(), stamp, books),
                 qPrintable(QString::number(n)));
    }
    // Every byte before the texts, set to values that make counts and offsets large, small or
    // off by one; a decode that succeeds must still give texts inside the buffer.
    const Layout layout = layoutOf(good);
    // Only bytes before textAt are changed, since those hold the counts and offsets; a changed
    // text byte only alters wording.
    for (qint64 at = 0; at < layout.textAt; ++at) {
        for (const char value : {'\x00', '\x01', '\x7f', '\xff'}) {
            QByteArray bad = good;
            bad[at] = value;
            books.clear();
            // Some changes, in padding for example, can still decode; that is allowed, but the
            // texts must then stay in bounds.
            if (!BibleCache::decode(bad.constData(), bad.size(), stamp, books))
                continue;
            // Texts are checked by their data pointers against the buffer's first and last byte,
            // so a decoded text has to point into the buffer it came from.
            const auto *begin = reinterpret_cast<const QChar *>(bad.constData());
            const auto *end = reinterpret_cast<const QChar *>(bad.constData() + bad.size());
            // Empty texts pass wherever they point, since nothing is read through them.
            const auto inside = [begin, end](const QString &text) {
                return text.isEmpty()
                    || (text.constData() >= begin && text.constData() + text.size() <= end);
            };
            for (const Book &book : books)
                for (const Chapter &chapter : book.chapters)
                    for (const Verse &verse : chapter.verses) {
                        QVERIFY(inside(verse.text));
                        for (const Heading &heading : verse.headings)
                            QVERIFY(inside(heading.text));
                    }
        }
    }
}

void TestBibleCache::unwritableCacheFolder_stillLoads()
{
    const QList<Book> parsed = parsedTree(bibles(), kName);
    // Below a plain file no folder can be made, not even by root.
    const QString blocker = m_dir.filePath(QStringLiteral("blocker"));
    QVERIFY(writeFile(blocker, "not a folder"));

    // Two starts: the second must not find anything the first left behind, and must still parse.
    for (int start = 0; start < 2; ++start) {
        BibleManager store;
        store.setCacheFolder(blocker + QStringLiteral("/cache"));
        store.scanTranslations(bibles());
        const BibleTranslation *translation = store.getTranslation(kName);
        QVERIFY(translation && translation->isLoaded);
        // No storage means the tree was parsed, not read from an entry.
        QVERIFY(!translation->storage);
        COMPARE_TREES(translation->books, parsed);
    }
}

void TestBibleCache::missingXml_isNotServedFromTheCache()
{
    BibleManager store;
    store.setCacheFolder(cache());
    // The scan happens while the XML exists; the load itself waits until getTranslation, after the
    // file is gone.
    store.scanTranslations(bibles());
    {
        // A second store writes a matching entry, so the cache alone could have supplied the text.
        BibleManager warm;
        QVERIFY(loadCached(warm, bibles(), kName));
    }
    QVERIFY(QFile::remove(xmlPath()));
    const BibleTranslation *translation = store.getTranslation(kName);
    QVERIFY(translation);
    // With its source file gone the entry is not used, and the translation stays unloaded with no
    // books.
    QVERIFY(!translation->isLoaded);
    QVERIFY(translation->books.isEmpty());
}

void TestBibleCache::copiedTranslation_keepsItsTextsAfterTheStoreIsGone()
{
    {
        BibleManager warm;
        QVERIFY(loadCached(warm, bibles(), kName));
    }
    BibleTranslation copy;
    {
        BibleManager store;
        const BibleTranslation *translation = loadCached(store, bibles(), kName);
        QVERIFY(translation && translation->storage);
        // The copy shares the storage pointer, which keeps the entry's data alive after the store
        // is destroyed at the end of this block.
        copy = *translation;
    }
    // Index 1 in John 3 is verse 17.
    QCOMPARE(copy.findChapter(43, 3)->verses[1].text, QStringLiteral("For God sent not his Son."));
    COMPARE_TREES(copy.books, parsedTree(bibles(), kName));
}

void TestBibleCache::cacheChangedUnderALiveStore_readsStayRight_data()
{
    QTest::addColumn<bool>("mapped");
    QTest::addColumn<QString>("change");
    // Each change is tried with the entry mapped and with it copied into memory when opened.
    for (const bool mapped : {true, false}) {
        const char *how = mapped ? "mapped" : "copied at open";
        QTest::addRow("%s, cut to 64 KiB", how) << mapped << "cut";
        QTest::addRow("%s, cut to nothing", how) << mapped << "empty";
        QTest::addRow("%s, overwritten in place", how) << mapped << "overwrite";
    }
}

void TestBibleCache::cacheChangedUnderALiveStore_readsStayRight()
{
    QFETCH(bool, mapped);
    QFETCH(QString, change);
    // Chooses mapping or copying for every load in this test; the guard turns mapping back on even
    // when a check fails partway.
    Platform::setFileMappingForTesting(mapped);
    const auto restore = qScopeGuard([] { Platform::setFileMappingForTesting(true); });

    const QString folder = m_dir.filePath(QStringLiteral("whole"));
    const QString xml = folder + QStringLiteral("/Whole.xml");
    QVERIFY(writeFile(xml, wholeBible()));
    {
        BibleManager first;
        QVERIFY(loadCached(first, folder, QStringLiteral("Whole")));
    }
    BibleManager store;
    const BibleTranslation *translation = loadCached(store, folder, QStringLiteral("Whole"));
    QVERIFY(translation && translation->storage);
    // storage points to a MappedCacheFile whose snapshot tells whether its bytes are still read
    // through a mapping.
    const auto entry = std::static_pointer_cast<const MappedCacheFile>(translation->storage);
    QCOMPARE(entry->snapshot->isMapped(), mapped);
    const QString path = BibleCache::filePathFor(cache(), xml);
    const qint64 size = QFileInfo(path).size();
    // The entry must be several times 64 KiB, so the cut row removes most of it.
    QVERIFY(size > 4 * 65536);

    // What a second copy, a disk tool or a user cleaning up does to the file.
    if (change == QLatin1String("cut")) {
        // Cut to 64 KiB, the file loses most of the entry, the last verse's text included.
        QVERIFY(QFile::resize(path, 65536));
    } else if (change == QLatin1String("empty")) {
        QVERIFY(QFile::resize(path, 0));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Same size, filled with x bytes, so a size check alone cannot notice the overwrite.
        QCOMPARE(file.write(QByteArray(size, 'x')), size);
    }

    // Revelation 22, read after the change: the text as it was, no fault.
    QCOMPARE(lastVerseOf(*translation), QString::fromLatin1(kLastVerse));
    // For the mapped rows the store has stopped reading through the mapping, and the reads above
    // still gave the text the entry had before the change.
    QVERIFY(!entry->snapshot->isMapped());

    // The next start does not trust the changed entry: the XML is read and cached again.
    BibleManager next;
    const BibleTranslation *again = loadCached(next, folder, QStringLiteral("Whole"));
    QVERIFY(again);
    QCOMPARE(lastVerseOf(*again), QString::fromLatin1(kLastVerse));
    // The rewritten entry has its original size again, so the XML was parsed and the entry written
    // anew.
    QCOMPARE(QFileInfo(path).size(), size);
}

void TestBibleCache::pipeAtCachePath_doesNotHoldUpTheLoad()
{
#ifndef Q_OS_UNIX
    QSKIP("named pipes live in the file system only on Unix");
#else
    const QList<Book> parsed = parsedTree(bibles(), kName);
    QVERIFY(QDir().mkpath(cache()));
    // mkfifo makes a named pipe where the entry would be; opening it for reading waits until some
    // writer opens it.
    const QByteArray pipe = QFile::encodeName(cacheFile());
    QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);

    // Loaded on a thread of its own, so a load that waits for a writer cannot hang the suite.
    std::atomic<bool> done {false};
    BibleTranslation loaded; // a copy keeps the texts' storage
    // The store lives only on this thread, and loaded gets a copy so the tree outlives it.
    std::thread loader([&] {
        BibleManager store;
        store.setCacheFolder(cache());
        store.scanTranslations(bibles());
        if (const BibleTranslation *translation = store.getTranslation(kName))
            loaded = *translation;
        done = true;
    });
    // Polls for up to 10 seconds while processing events.
    const bool finished = QTest::qWaitFor([&done] { return done.load(); }, 10000);
    if (!finished) {
        // A writer lets the waiting open() return, so the thread can end.
        const int writer = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }
    // Joined in every case, so the thread never outlives the locals it captured by reference.
    loader.join();
    QVERIFY2(finished, "the load waited on a pipe at the cache path");
    COMPARE_TREES(loaded.books, parsed);

    // The entry written after the parse took the pipe's place.
    QVERIFY(QFileInfo(cacheFile()).isFile());
    BibleTranslation reread;
    QVERIFY(BibleCache::load(cache(), BibleFileStamp::of(xmlPath()), reread));
    COMPARE_TREES(reread.books, parsed);
#endif
}

void TestBibleCache::linkAtCachePath_isReplacedAndItsTargetUntouched()
{
    const QList<Book> parsed = parsedTree(bibles(), kName);
    // A good entry, moved out of the cache folder and linked back in: a link is not read
    // either, whatever it points at.
    {
        BibleManager first;
        QVERIFY(loadCached(first, bibles(), kName));
    }
    const QString outside = m_dir.filePath(QStringLiteral("outside.cache"));
    QFile::remove(outside);
    // The good entry is moved out of the cache folder, and a link to it is put at the cache path.
    QVERIFY(QFile::rename(cacheFile(), outside));
    const QByteArray target = readFile(outside);
    QVERIFY(QFile::link(outside, cacheFile()));

    BibleManager store;
    const BibleTranslation *translation = loadCached(store, bibles(), kName);
    QVERIFY(translation);
    COMPARE_TREES(translation->books, parsed);

    // The linked-to file keeps its bytes: writing the new entry replaced the link, not the file
    // behind it.
    QCOMPARE(readFile(outside), target);
    const QFileInfo entry(cacheFile());
    QVERIFY(!entry.isSymLink());
    QVERIFY(entry.isFile());
    BibleTranslation reread;
    QVERIFY(BibleCache::load(cache(), BibleFileStamp::of(xmlPath()), reread));
    COMPARE_TREES(reread.books, parsed);
}

namespace {

// What the tests see of a translation's word tags: each tag as "word=G25[/morph]".
QStringList taggedWords(const BibleTranslation &translation, int book, int chapter, int position)
{
    QStringList words;
    // position indexes the chapter's verse list, not verse numbers; each tag's at and length count
    // units into that text.
    const QString text = translation.findChapter(book, chapter)->verses[position].text;
    // The morph is added after a slash only when the tag has one.
    for (const WordTags::Tag &tag : translation.words->inVerse(book, chapter, position))
        words << text.mid(tag.at, tag.length) + QLatin1Char('=') + Strongs::name(tag.strong)
                + (tag.morph.isEmpty() ? QString() : QLatin1Char('/') + tag.morph);
    return words;
}

} // namespace

// The same tags from the file, from the cache written after it, and with no cache at all.
void TestBibleCache::wordTags_fromTheFileAndFromTheCache()
{
    // The first pass parses and writes the entry, the second reads that entry, the third has no
    // cache folder. The same tags must come from all three.
    for (const QString &folder : {cache(), cache(), QString()}) {
        BibleManager store;
        store.setCacheFolder(folder);
        store.scanTranslations(bibles());
        const BibleTranslation *t = store.getTranslation(QString::fromLatin1(kName));
        QVERIFY(t && t->words);
        // The x:y tag cannot be read and is dropped, and the morph keeps everything after the
        // number. In John a plus gives two tags on one span, and G0025 comes back as G25.
        QCOMPARE(taggedWords(*t, 1, 1, 0),
                 (QStringList {"beginning=H7225", "God=H430/strongMorph:TH8804", "created=H1254"}));
        QCOMPARE(
            taggedWords(*t, 43, 3, 0),
            (QStringList {"For=G1063", "God=G2316", "God=G3588", "loved=G25", "the world=G2889"}));
        QVERIFY(t->words->inVerse(1, 1, 1).isEmpty()); // its words element named another verse
        // A chapter the book lacks and a position past the chapter's end both give no tags.
        QVERIFY(t->words->inVerse(43, 4, 0).isEmpty());
        QVERIFY(t->words->inVerse(43, 3, 9).isEmpty());
        // places reports verse numbers, not positions: John 3's first verse is verse 16, and at is
        // 11, the offset of loved.
        const QList<WordTags::Place> places = t->words->places(Strongs::code(u"G25"));
        QCOMPARE(places.size(), 1);
        QCOMPARE(places[0].book, 43);
        QCOMPARE(places[0].chapter, 3);
        QCOMPARE(places[0].verse, 16);
        QCOMPARE(places[0].at, 11);
        // G1 appears only in the unreadable tag and in the tag for verse 99, so neither one was
        // kept.
        QCOMPARE(t->words->count(Strongs::code(u"G1")), 0);
    }
    // A translation without words elements has none.
    QVERIFY(writeFile(xmlPath(), TestUtil::smallBible("X")));
    // The translation rebuilt from this new file has a null words pointer.
    BibleManager store;
    store.setCacheFolder(cache());
    store.scanTranslations(bibles());
    QVERIFY(!store.getTranslation(QString::fromLatin1(kName))->words);
}

void TestBibleCache::wordTags_damagedBlockNeverReadsOutside()
{
    BibleManager store;
    const BibleTranslation *translation = loadCached(store, bibles(), kName);
    QVERIFY(translation && translation->words);
    const BibleFileStamp stamp = BibleFileStamp::of(xmlPath());
    const QByteArray entry = readFile(BibleCache::filePathFor(cache(), xmlPath()));
    QList<Book> books;
    qint64 wordsStart = -1;
    // decode also reports where the word-tag block starts within the entry.
    QVERIFY(BibleCache::decode(entry.constData(), entry.size(), stamp, books, &wordsStart));
    QVERIFY(wordsStart > 0);
    const QByteArray block = entry.mid(wordsStart);
    // The intact block is accepted with the decoded books; each cut to a multiple of 4 bytes short
    // of its size must fail.
    QVERIFY(WordTags::fromBlock(block.constData(), block.size(), nullptr, books));
    for (qsizetype n = 0; n < block.size(); n += 4)
        QVERIFY(!WordTags::fromBlock(block.constData(), n, nullptr, books));
    for (qsizetype at = 0; at < block.size(); ++at) {
        for (const char value : {'\x00', '\x01', '\x7f', '\xff'}) {
            QByteArray bad = block;
            bad[at] = value;
            const auto tags = WordTags::fromBlock(bad.constData(), bad.size(), nullptr, books);
            if (!tags)
                continue;
            // An accepted damaged block may only point at books 1 and 43, the ones the fixture
            // tags.
            for (const char *number : {"G1063", "G2316", "G3588", "G25", "G2889", "H430"})
                for (const WordTags::Place &place :
                     tags->places(Strongs::code(QString::fromLatin1(number))))
                    QVERIFY(place.book == 1 || place.book == 43);
            // inVerse is called only for its reads; its results are not checked.
            for (int position = 0; position < 3; ++position) {
                tags->inVerse(1, 1, position);
                tags->inVerse(43, 3, position);
            }
        }
    }
}

void TestBibleCache::preload_parsesIntoTheCacheInTheBackground()
{
    const QList<Book> parsed = parsedTree(bibles(), QString::fromLatin1(kName));
    BibleManager store;
    store.setCacheFolder(cache());
    store.scanTranslations(bibles());
    const BibleFileStamp stamp = BibleFileStamp::of(xmlPath());
    // No entry exists yet, since this store has loaded nothing.
    QVERIFY(!BibleCache::isCurrent(cache(), stamp));

    store.preloadTranslation(kName);
    // Nothing runs before the window is up.
    QTest::qWait(50);
    // After the wait the entry is still missing, so the preload did not run before
    // startBackgroundWork.
    QVERIFY(!BibleCache::isCurrent(cache(), stamp));
    // From here the queued preload may run.
    store.startBackgroundWork();
    // The entry is made behind the caller's back; the store's tree waits for a first use.
    QTRY_VERIFY(BibleCache::isCurrent(cache(), stamp));
    const BibleTranslation *translation = store.getTranslation(kName);
    QVERIFY(translation && translation->isLoaded);
    QVERIFY(translation->storage); // mapped from the entry, not parsed again
    COMPARE_TREES(translation->books, parsed);
}

void TestBibleCache::preload_withACurrentEntryReadsNothing()
{
    {
        BibleManager warm;
        QVERIFY(loadCached(warm, bibles(), kName));
    }
    BibleManager store;
    store.setCacheFolder(cache());
    store.scanTranslations(bibles());
    store.preloadTranslation(kName);
    store.startBackgroundWork();
    // Stopping right after starting leaves the existing entry in place, still matching the
    // unchanged file.
    store.stopBackgroundWork();
    QVERIFY(BibleCache::isCurrent(cache(), BibleFileStamp::of(xmlPath())));
    // A changed file is no longer current, so a start parses it again.
    QVERIFY(writeFile(xmlPath(), kFixture + "\n"));
    // One added byte changes the size, which the stamp compares.
    QVERIFY(!BibleCache::isCurrent(cache(), BibleFileStamp::of(xmlPath())));
}

QTEST_GUILESS_MAIN(TestBibleCache)
#include "tst_biblecache.moc"
