/*
 * Tests the Bible store from folder scan to verse preview. The store turns a folder of XML
 * translation files into named translations. It reads a file into books, chapters, verses and
 * headings on the first lookup of its name. It answers reference parsing and preview queries. Most
 * tests write a small fixture into a temporary folder, call scanTranslations on a fresh
 * BibleManager and then ask getTranslation, which is where reading happens. The static book
 * tables, parseReference and the in-memory model lookups are tested without files, and two tests
 * give a store a cache folder.
 */
#include "data/biblecache.h"
#include "data/biblemanager.h"
#include "support/testutil.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using TestUtil::writeFile;

namespace {

// John's chapters are written out of order on purpose: previews go by position.
const QByteArray kSmallBible = R"(<?xml version="1.0" encoding="UTF-8"?>
<bible>
  <testament name="Old">
    <book number="1">
      <chapter number="1">
        <verse number="1">In the beginning God created the heaven and the earth.</verse>
        <verse number="2">And the earth was without form, &amp; void.</verse>
      </chapter>
    </book>
  </testament>
  <book number="43">
    <chapter number="1"><verse number="1">In the beginning was the Word.</verse></chapter>
    <chapter number="2"><verse number="1">And the third day there was a marriage.</verse></chapter>
    <chapter number="9">
      <verse number="16">For God so loved the world.</verse>
      <verse number="17">For God sent not his Son.</verse>
    </chapter>
  </book>
</bible>
)";

} // namespace

// QtTest runs each private slot as one test, in the order declared; a slot ending in _data fills
// the rows that its partner slot without the suffix is run against, once per row.
class TestBibleManager : public QObject
{
    Q_OBJECT

private slots:
    void modelLookups_findByNumberAndName();
    void scan_registersNamesFromFileNames();
    void scan_laterFileWithSameNameWins();
    void lookup_acceptsFullNameOrShortCode();
    void load_keepsStructureOfOddFiles();
    void load_headingsBelongToTheVerseAfterThem();
    void load_xmlErrorKeepsWhatWasReadAndIsNotRetried();
    void load_unreadableFileIsRetriedLater();
    void cache_onlyTheProgramsStoreUsesTheUserCacheFolder();
    void cache_brokenFileIsNeverCachedAndReportedEachStart();
    void bookTables();
    void parseReference_data();
    void parseReference();
    void ownBookNames_readShownAndParsed();
    void versePreview_data();
    void versePreview();
    void resolveDataFolder_fallsBackNextToProgram();
};

// Six .xml files and a folder go in and six names come out, so readme.txt, which is not .xml, and
// the folder named folder.xml are both skipped.
void TestBibleManager::scan_registersNamesFromFileNames()
{
    QTemporaryDir dir;
    for (const char *name :
         {"EnglishKJBible.xml", "EnglishESVBible.xml", "EnglishBible.xml", "englishKJBible.xml",
          "MyStudyBible.xml", "EnglishWEBBible.xml", "readme.txt"})
        QVERIFY(writeFile(dir.filePath(name), kSmallBible));
    QDir(dir.path()).mkdir("folder.xml");

    BibleManager store;
    store.scanTranslations(dir.path());
    // Worked mapping: EnglishKJBible gives the code KJ and so King James Version; EnglishESVBible
    // gives English Standard Version; EnglishWEBBible gives WEB, a code with no full name, kept as
    // is; EnglishBible gives the empty entry; MyStudyBible and englishKJBible lack the exact
    // English...Bible frame and keep their base names. The list is in case-sensitive order, which
    // puts the lower-case englishKJBible last.
    const QStringList expected = {"",
                                  "English Standard Version",
                                  "King James Version",
                                  "MyStudyBible",
                                  "WEB",
                                  "englishKJBible"};
    QCOMPARE(store.getTranslationNames(), expected);
}

void TestBibleManager::scan_laterFileWithSameNameWins()
{
    // EnglishKJBible.xml and "EnglishKJBible.old.xml" share the base name and so the name.
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("EnglishKJBible.xml"), kSmallBible));
    QVERIFY(writeFile(dir.filePath("EnglishKJBible.old.xml"), kSmallBible));
    BibleManager store;
    store.scanTranslations(dir.path());
    // Two files, one entry: registering a name a second time replaces the entry rather than adding
    // another.
    QCOMPARE(store.getTranslationNames(), QStringList {"King James Version"});
}

void TestBibleManager::lookup_acceptsFullNameOrShortCode()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("EnglishKJBible.xml"), kSmallBible));
    BibleManager store;
    store.scanTranslations(dir.path());

    // getTranslation reads the file on the first request, so isLoaded is already true when it
    // returns.
    BibleTranslation *byName = store.getTranslation("King James Version");
    QVERIFY(byName);
    QVERIFY(byName->isLoaded);
    QCOMPARE(byName->filePath, QDir(dir.path()).absoluteFilePath("EnglishKJBible.xml"));
    // The short code taken from the file name reaches the very same object, compared by pointer;
    // KJV is neither a registered name nor that code, and an empty name matches nothing.
    QCOMPARE(store.getTranslation("KJ"), byName);
    QVERIFY(!store.getTranslation("KJV"));
    QVERIFY(!store.getTranslation(QString()));
    store.preloadTranslation("No Such Bible"); // must simply do nothing
}

void TestBibleManager::load_keepsStructureOfOddFiles()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("Odd.xml"), R"(<root>
        <verse number="1">before any chapter</verse>
        <chapter number="1"><verse number="1">before any book</verse></chapter>
        <book number="67"><chapter number="1"><verse number="1">a</verse></chapter></book>
        <book number="2">
          <verse number="5">after a new book, before its chapter</verse>
          <chapter number="3"/>
        </book>
        <book><chapter number="x"><verse>no numbers</verse></chapter></book>
        </root>)"));
    BibleManager store;
    store.scanTranslations(dir.path());
    const BibleTranslation *bible = store.getTranslation("Odd");
    QVERIFY(bible);
    // Three books: the verse before any chapter and the chapter before any book have no book to
    // join and leave nothing behind, while each <book> element, numbered or not, makes one book.
    QCOMPARE(bible->books.size(), 3);

    // Number 67 lies outside the 66 names of the book table, so the name falls back to Unknown.
    QCOMPARE(bible->books[0].number, 67);
    QCOMPARE(bible->books[0].name, QString("Unknown"));
    // The stray verse joins the previous book's last chapter.
    const QList<Verse> &verses = bible->books[0].chapters[0].verses;
    // Verse 5 sits in book 2 before that book has a chapter, so it is appended to the last chapter
    // seen, chapter 1 of book 67, after that chapter's own verse 1.
    QCOMPARE(verses.size(), 2);
    QCOMPARE(verses[1].number, 5);
    QCOMPARE(verses[1].text, QString("after a new book, before its chapter"));

    // Book 2 takes its English name from the table, and its empty chapter 3 is still kept as a
    // chapter.
    QCOMPARE(bible->books[1].name, QString("Exodus"));
    QCOMPARE(bible->books[1].chapters[0].number, 3);
    // Missing or unreadable numbers read as 0: the book without a number, the chapter numbered x
    // and the verse without a number all get 0.
    QCOMPARE(bible->books[2].number, 0);
    QCOMPARE(bible->books[2].name, QString("Unknown"));
    QVERIFY(bible->books[2].shownName.isEmpty()); // files without own names load as before
    QCOMPARE(bible->books[2].chapters[0].number, 0);
    QCOMPARE(bible->books[2].chapters[0].verses[0].number, 0);
}

void TestBibleManager::load_headingsBelongToTheVerseAfterThem()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("Psalms.xml"), R"(<bible>
        <title>outside any chapter</title>
        <book number="19">
          <chapter number="3">
            <title>A Psalm of <i>David</i>,
              when he fled.</title>
            <verse number="1">LORD, how are they increased!</verse>
            <speaker>Beloved</speaker>
            <speaker at="4">Friends</speaker>
            <speaker at="-3">Odd</speaker>
            <verse number="2">Many there be.</verse>
            <title>after the last verse</title>
          </chapter>
          <title>before a chapter</title>
          <chapter number="4">
            <verse number="1">Hear me.</verse>
            <title><verse number="2">a verse inside a title</verse></title>
            <speaker> </speaker>
            <verse number="3">Stand in awe.</verse>
          </chapter>
        </book>
        </bible>)"));
    BibleManager store;
    store.scanTranslations(dir.path());
    const BibleTranslation *bible = store.getTranslation("Psalms");
    QVERIFY(bible);
    // The title outside any chapter and the one between chapters create no book, so a single book
    // remains.
    QCOMPARE(bible->books.size(), 1);

    // Chapter 3 traced: the title before verse 1 goes to verse 1; Beloved, Friends and Odd all
    // come before verse 2 and go to it; the title after verse 2 has no verse to join and is
    // dropped, as is the title outside any chapter.
    const QList<Verse> &psalm3 = bible->books[0].chapters[0].verses;
    QCOMPARE(psalm3.size(), 2);
    // The verse text is the verse's alone.
    QCOMPARE(psalm3[0].text, QString("LORD, how are they increased!"));
    QCOMPARE(psalm3[0].headings.size(), 1);
    QCOMPARE(psalm3[0].headings[0].kind, Heading::Kind::Title);
    // A heading without an at attribute gets offset 0, the start of its verse.
    QCOMPARE(psalm3[0].headings[0].at, 0);
    // Inline markup inside a heading is reduced to its text, and the line break with its
    // indentation collapses to one space.
    QCOMPARE(psalm3[0].headings[0].text, QString("A Psalm of David, when he fled."));
    QCOMPARE(psalm3[1].headings.size(), 3);
    QCOMPARE(psalm3[1].headings[0].kind, Heading::Kind::Speaker);
    QCOMPARE(psalm3[1].headings[0].text, QString("Beloved"));
    // at="4" is kept as a character offset into verse 2's text.
    QCOMPARE(psalm3[1].headings[1].at, 4);
    QCOMPARE(psalm3[1].headings[1].text, QString("Friends"));
    // A negative at is read as 0 rather than kept.
    QCOMPARE(psalm3[1].headings[2].at, 0);

    // Headings with no verse after them in their chapter are dropped; a verse inside a
    // heading is read as the verse it is; an empty heading is no heading.
    const QList<Verse> &psalm4 = bible->books[0].chapters[1].verses;
    // Three verses: 1, the verse 2 written inside the title, and 3.
    QCOMPARE(psalm4.size(), 3);
    QVERIFY(psalm4[0].headings.isEmpty());
    QCOMPARE(psalm4[1].text, QString("a verse inside a title"));
    QVERIFY(psalm4[1].headings.isEmpty());
    QVERIFY(psalm4[2].headings.isEmpty());
}

void TestBibleManager::load_xmlErrorKeepsWhatWasReadAndIsNotRetried()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Broken.xml");
    // The <i> inside verse 1 of book 2 makes reading stop with an XML error; book 1 is complete by
    // then and verse 2 of book 2 is never reached.
    QVERIFY(writeFile(path, R"(<bible><book number="1"><chapter number="1">
        <verse number="1">kept</verse></chapter></book>
        <book number="2"><chapter number="1"><verse number="1">bad <i>markup</i></verse>
        <verse number="2">never read</verse></chapter></book></bible>)"));
    BibleManager store;
    store.scanTranslations(dir.path());

    // ignoreMessage also fails the test if the message never comes, so this pins the error report
    // to the first lookup, where the file is read, and not to the scan.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^XML Error: .* in file .*Broken\\.xml"));
    const BibleTranslation *bible = store.getTranslation("Broken");
    // A file that failed part way still counts as loaded, and that flag is what keeps it from
    // being read a second time.
    QVERIFY(bible->isLoaded);
    QCOMPARE(bible->books.size(), 2);
    QCOMPARE(bible->books[0].chapters[0].verses[0].text, QString("kept"));
    // The bound allows book 2's chapter to hold the broken verse or nothing, but never the verse
    // after it.
    QVERIFY(bible->books[1].chapters[0].verses.size() <= 1);

    QVERIFY(writeFile(path, kSmallBible)); // a repaired file is not read again this run
    QCOMPARE(store.getTranslation("Broken")->books.size(), 2);
}

void TestBibleManager::load_unreadableFileIsRetriedLater()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Later.xml");
    QVERIFY(writeFile(path, kSmallBible));
    BibleManager store;
    store.scanTranslations(dir.path());
    // Removing the file after the scan leaves a registered name whose file cannot be opened at
    // lookup time.
    QVERIFY(QFile::remove(path));

    const BibleTranslation *bible = store.getTranslation("Later");
    QVERIFY(bible);
    // A file that could not be opened leaves the entry unloaded and empty, unlike an XML error, so
    // the next lookup tries again.
    QVERIFY(!bible->isLoaded);
    QVERIFY(bible->books.isEmpty());

    QVERIFY(writeFile(path, kSmallBible));
    // Restored, the file is read on this lookup: kSmallBible holds two books, 1 and 43.
    QCOMPARE(store.getTranslation("Later")->books.size(), 2);
}

void TestBibleManager::cache_onlyTheProgramsStoreUsesTheUserCacheFolder()
{
    // A store built directly has an empty cache folder; only the program-wide instance() gets one,
    // under the user's cache location.
    QVERIFY(BibleManager().cacheFolder().isEmpty());
    const QString userCache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // Without a writable cache location the comparison below would prove nothing.
    QVERIFY(!userCache.isEmpty());
    QCOMPARE(BibleManager::instance()->cacheFolder(), userCache + "/bibles");
}

void TestBibleManager::cache_brokenFileIsNeverCachedAndReportedEachStart()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("bibles/Broken.xml");
    // The file ends inside an open chapter tag, so every read hits an XML error after book 1.
    QVERIFY(writeFile(path, R"(<bible><book number="1"><chapter number="1">
        <verse number="1">kept</verse></chapter></book><book number="2"><chapter)"));
    const QString cache = dir.filePath("cache");
    // Two passes stand for two starts, each a fresh store over the same cache folder; the error
    // must be logged again in the second pass, which shows that pass read the XML rather than a
    // cached copy.
    for (int start = 0; start < 2; ++start) {
        BibleManager store;
        store.setCacheFolder(cache);
        store.scanTranslations(dir.filePath("bibles"));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^XML Error: .* in file .*Broken"));
        const BibleTranslation *bible = store.getTranslation("Broken");
        QVERIFY(bible && bible->isLoaded);
        QCOMPARE(bible->books.size(), 2);
        QCOMPARE(bible->books[0].chapters[0].verses[0].text, QString("kept"));
    }
    // BibleCache::filePathFor names the file a cache entry for this source would have; none was
    // written.
    QVERIFY(!QFileInfo::exists(BibleCache::filePathFor(cache, path)));
}

void TestBibleManager::bookTables()
{
    // Lookup by full name is case-sensitive: John gives 43 and john gives -1, unlike
    // parseReference, which accepts lower case.
    QCOMPARE(BibleManager::getBookNumber("John"), 43);
    QCOMPARE(BibleManager::getBookNumber("john"), -1);
    QCOMPARE(BibleManager::getBookNumber("Song of Solomon"), 22);
    // Numbers outside 1..66 give Unknown.
    QCOMPARE(BibleManager::getBookName(0), QString("Unknown"));
    QCOMPARE(BibleManager::getBookName(67), QString("Unknown"));
    QCOMPARE(BibleManager::getBookName(46), QString("1 Corinthians"));

    const QStringList names = BibleManager::getAllBookNames();
    // All 66 names in book-number order, checked at both ends.
    QCOMPARE(names.size(), 66);
    QCOMPARE(names.mid(0, 2), (QStringList {"Genesis", "Exodus"}));
    QCOMPARE(names.mid(64), (QStringList {"Jude", "Revelation"}));

    // A known code expands; an unknown one such as KJV comes back unchanged, which is how WEB
    // stays WEB in the scan test.
    QCOMPARE(BibleManager::getFullTranslationName("NKJ"), QString("New King James Version"));
    QCOMPARE(BibleManager::getFullTranslationName("KJV"), QString("KJV"));
}

void TestBibleManager::parseReference_data()
{
    // Each row gives the input and every expected field; an input that cannot be parsed gives an
    // empty book and -1 everywhere.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("book");
    QTest::addColumn<int>("chapter");
    QTest::addColumn<int>("verseStart");
    QTest::addColumn<int>("verseEnd");
    QTest::addColumn<int>("bookNumber");

    QTest::newRow("plain") << "John 3:16"
                           << "John" << 3 << 16 << 16 << 43;
    // Surrounding blanks are trimmed and the name is matched without regard to case: cor after the
    // number 1 gives 1 Corinthians, book 46.
    QTest::newRow("range, lower case, padded") << "  1 cor 13:4-7 "
                                               << "1 Corinthians" << 13 << 4 << 7 << 46;
    QTest::newRow("abbreviation") << "Gen 1:1"
                                  << "Genesis" << 1 << 1 << 1 << 1;
    // Short forms that begin several names resolve to one fixed book each: Phil to Philippians
    // (50) rather than Philemon, Jud to Jude (65) while Judg gives Judges (7), and Ma to Malachi
    // (39).
    QTest::newRow("Phil before Philemon") << "Phil 4:13"
                                          << "Philippians" << 4 << 13 << 13 << 50;
    QTest::newRow("Judg for Judges") << "Judg 1:1"
                                     << "Judges" << 1 << 1 << 1 << 7;
    QTest::newRow("Jud for Jude") << "Jud 1:1"
                                  << "Jude" << 1 << 1 << 1 << 65;
    QTest::newRow("Ma") << "Ma 1:2"
                        << "Malachi" << 1 << 2 << 2 << 39;
    QTest::newRow("lower-case full name") << "john 1:1"
                                          << "John" << 1 << 1 << 1 << 43;
    QTest::newRow("numbered prefix") << "1 Jo 1:9"
                                     << "1 John" << 1 << 9 << 9 << 62;
    // Runs of blanks after the digit, inside the name or before the chapter are accepted.
    QTest::newRow("blank after digit") << "2 Kings   2:11"
                                       << "2 Kings" << 2 << 11 << 11 << 12;
    QTest::newRow("several blanks in name") << "2  Kings 2:11"
                                            << "2 Kings" << 2 << 11 << 11 << 12;
    // Backwards ranges and chapter 0 are parsed as written; it is the verse preview that then
    // answers Reference not found for both.
    QTest::newRow("backwards range kept") << "John 3:17-16"
                                          << "John" << 3 << 17 << 16 << 43;
    QTest::newRow("chapter zero kept") << "John 0:1"
                                       << "John" << 0 << 1 << 1 << 43;
    // Jn is not a prefix of John yet resolves to it, while J alone and Johnny, longer than the
    // name, are rejected further down.
    QTest::newRow("Jn") << "Jn 3:16"
                        << "John" << 3 << 16 << 16 << 43;
    QTest::newRow("digit glued") << "1John 3:16"
                                 << "1 John" << 3 << 16 << 16 << 62;
    QTest::newRow("roman numeral") << "I John 4:8"
                                   << "1 John" << 4 << 8 << 8 << 62;
    QTest::newRow("several words") << "Song of Solomon 2:1"
                                   << "Song of Solomon" << 2 << 1 << 1 << 22;
    // With no verse part both verse fields are 0.
    QTest::newRow("whole chapter") << "John 3"
                                   << "John" << 3 << 0 << 0 << 43;
    // An en dash (U+2013) separates a range like a hyphen.
    QTest::newRow("en dash") << "John 3:16\u201317"
                             << "John" << 3 << 16 << 17 << 43;
    QTest::newRow("J") << "J 1:1"
                       << "" << -1 << -1 << -1 << -1;
    QTest::newRow("longer than the name") << "Johnny 1:1"
                                          << "" << -1 << -1 << -1 << -1;
    QTest::newRow("unknown book") << "Xyz 1:1"
                                  << "" << -1 << -1 << -1 << -1;
    // A comma list is not a range, and the whole reference is rejected.
    QTest::newRow("verse list") << "John 3:16,18"
                                << "" << -1 << -1 << -1 << -1;
    QTest::newRow("empty") << ""
                           << "" << -1 << -1 << -1 << -1;
}

void TestBibleManager::parseReference()
{
    QFETCH(QString, text);
    // A store with nothing scanned is enough: parsing draws only on the built-in book tables.
    const BibleManager::ReferenceComponents ref = BibleManager().parseReference(text);
    QTEST(ref.book, "book");
    QTEST(ref.chapter, "chapter");
    QTEST(ref.verseStart, "verseStart");
    QTEST(ref.verseEnd, "verseEnd");
    QTEST(ref.bookNumber, "bookNumber");
    // isValid must agree with bookNumber in every row, valid or not.
    QCOMPARE(ref.isValid, ref.bookNumber != -1);
}

void TestBibleManager::versePreview_data()
{
    QTest::addColumn<QString>("translation");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("expected");

    // Each verse is its number in a grey span, a space, then its text; several verses are joined
    // by single spaces.
    const QString v16 = "<span style='color: #9d9d9d;'>16</span> For God so loved the world.";
    const QString v17 = "<span style='color: #9d9d9d;'>17</span> For God sent not his Son.";
    // Chapters are taken by position and verses by number: John 3 is the third chapter element,
    // numbered 9 in the file, and verse 16 is the one numbered 16 there.
    QTest::newRow("one verse, by position") << "English Standard Version"
                                            << "John 3:16" << v16;
    // The translation can be named by its short code, and the reference may be padded and in lower
    // case.
    QTest::newRow("range, any case") << "ESV"
                                     << " john 3:16-17 " << v16 + " " + v17;
    // A range is cut at the last verse present: 17-99 gives only 17.
    QTest::newRow("range past the end") << "ESV"
                                        << "John 3:17-99" << v17;
    // The stored text is text: an "&" in it is written as HTML writes it.
    QTest::newRow("text escaped")
        << "ESV"
        << "Genesis 1:2"
        << "<span style='color: #9d9d9d;'>2</span> And the earth was without form, &amp; void.";
    // The reversed range parsed as 17 to 16 finds nothing.
    QTest::newRow("backwards") << "ESV"
                               << "John 3:17-16"
                               << "Reference not found.";
    QTest::newRow("abbreviation") << "ESV"
                                  << "Jn 3:16" << v16;
    QTest::newRow("chapter too big") << "ESV"
                                     << "John 99:1"
                                     << "Reference not found.";
    // Chapter 0 has no position among John's chapters.
    QTest::newRow("chapter zero") << "ESV"
                                  << "John 0:1"
                                  << "Reference not found.";
    // John's first chapter holds verse 1 only.
    QTest::newRow("no such verse") << "ESV"
                                   << "John 1:5"
                                   << "Reference not found.";
    QTest::newRow("book not in file") << "ESV"
                                      << "Exodus 1:1"
                                      << "Reference not found.";
    // John 3 parses with verse 0, which matches no verse.
    QTest::newRow("no verse part") << "ESV"
                                   << "John 3"
                                   << "Reference not found.";
    QTest::newRow("unknown translation") << "KJV"
                                         << "John 3:16"
                                         << "Translation not found.";
    // The translation is checked before the reference, so an unknown translation wins over a
    // nonsense reference.
    QTest::newRow("unknown translation wins") << ""
                                              << "nonsense"
                                              << "Translation not found.";
}

void TestBibleManager::versePreview()
{
    QTemporaryDir dir;
    // The file name registers the fixture as English Standard Version, which the rows reach by
    // full name or by the code ESV.
    QVERIFY(writeFile(dir.filePath("EnglishESVBible.xml"), kSmallBible));
    BibleManager store;
    store.scanTranslations(dir.path());

    QFETCH(QString, translation);
    QFETCH(QString, reference);
    QTEST(store.getVersePreview(translation, reference), "expected");
}

void TestBibleManager::resolveDataFolder_fallsBackNextToProgram()
{
    QTemporaryDir dir;
    // The temporary folder becomes the working directory, so a relative folder name is looked for
    // there first.
    TestUtil::ScopedCurrentDir cwd(dir.path());
    BibleManager store;
    const QString missing = "verantis-no-such-folder";
    // The name is not found there, so the store tries it beside the program, at
    // applicationDirPath/../name, and logs the absolute path it ends up with.
    QTest::ignoreMessage(
        QtDebugMsg,
        qPrintable(QString("Loading bibles from: \"%1\"")
                       .arg(QDir(QCoreApplication::applicationDirPath() + "/../" + missing)
                                .absolutePath())));
    // Nothing exists there either, so no translation is registered.
    store.scanTranslations(missing);
    QVERIFY(store.getTranslationNames().isEmpty());

    QVERIFY(writeFile(dir.filePath("bibles/EnglishKJBible.xml"), kSmallBible));
    BibleManager local;
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Loading bibles from: "));
    // bibles now exists under the working directory and is used; the log line is expected, but its
    // path is not pinned.
    local.scanTranslations("bibles");
    QCOMPARE(local.getTranslationNames(), QStringList {"King James Version"});
}

void TestBibleManager::ownBookNames_readShownAndParsed()
{
    QTemporaryDir dir;
    // The name attribute gives a book its own name, trimmed of blanks; a book without it keeps
    // only its English name.
    QVERIFY(writeFile(dir.filePath("Spanish.xml"), R"(<bible>
        <book number="43" name=" Juan "><chapter number="1">
          <verse number="16">Porque de tal manera.</verse></chapter></book>
        <book number="62" name="1 Juan"><chapter number="1">
          <verse number="8">Dios es amor.</verse></chapter></book>
        <book number="45"><chapter number="1"><verse number="28">Y sabemos.</verse></chapter></book>
        </bible>)"));
    BibleManager store;
    store.scanTranslations(dir.path());
    const BibleTranslation *bible = store.getTranslation("Spanish");
    QVERIFY(bible);
    QCOMPARE(bible->books.size(), 3);
    QCOMPARE(bible->books[0].name, QString("John")); // notes stay under the English name
    QCOMPARE(bible->books[0].shownName, QString("Juan"));
    // displayName prefers the book's own name and falls back to the English one, as book 45 shows
    // with Romans.
    QCOMPARE(bible->books[0].displayName(), QString("Juan"));
    QCOMPARE(bible->books[2].displayName(), QString("Romans"));
    // findBookByName accepts the book's own name in any case as well as its English name.
    QCOMPARE(bible->findBookByName("juan"), &bible->books[0]);
    QCOMPARE(bible->findBookByName("John"), &bible->books[0]);

    const QString v16 = "<span style='color: #9d9d9d;'>16</span> Porque de tal manera.";
    QCOMPARE(store.getVersePreview("Spanish", "Juan 1:16"), v16);
    QCOMPARE(store.getVersePreview("Spanish", "John 1:16"), v16);
    QCOMPARE(store.getVersePreview("Spanish", "I Juan 1:8"),
             QString("<span style='color: #9d9d9d;'>8</span> Dios es amor."));
    QCOMPARE(store.getVersePreview("Spanish", "Rom 1:28"),
             QString("<span style='color: #9d9d9d;'>28</span> Y sabemos."));
}

void TestBibleManager::modelLookups_findByNumberAndName()
{
    // Chapters numbered out of order and a book missing: lookups go by stored numbers.
    BibleTranslation t;
    // Genesis lists chapter 2 before chapter 1, John has no chapters, and there is no book 2.
    t.books = {Book {1, "Genesis", {Chapter {2, {}}, Chapter {1, {}}}}, Book {43, "John", {}}};
    QCOMPARE(t.findBook(43)->name, QString("John"));
    QVERIFY(!t.findBook(2));
    // Lookup by name ignores case but needs the full name.
    QCOMPARE(t.findBookByName("genesis"), &t.books.at(0));
    QVERIFY(!t.findBookByName("Gen"));
    // findChapter matches the stored chapter number, so chapter 1 is the element at index 1; the
    // preview instead goes by position.
    QCOMPARE(t.findChapter(1, 1), &t.books.at(0).chapters.at(1));
    QVERIFY(!t.findChapter(1, 3));
    // A book with no chapters yields null, just as a missing chapter does.
    QVERIFY(!t.findChapter(43, 1));
}

// Runs the tests under a QCoreApplication, which the data-folder test needs for
// applicationDirPath.
QTEST_GUILESS_MAIN(TestBibleManager)
#include "tst_biblemanager.moc"
