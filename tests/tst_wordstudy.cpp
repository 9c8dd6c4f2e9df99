/*
 * Tests the Strong's-number word study, from the helper functions up to the main window.
 * initTestCase writes a tagged translation, an untagged one, a Greek lexicon and a topical
 * dictionary into a temporary folder and scans them. The BibleManager and DictionaryManager
 * singletons then hold these files for every later test. The rule tests call WordStudy and
 * ChapterPage functions directly. The reader, study view and dictionary panel tests drive widgets
 * and answer their menus through the scripted Dialogs queue. The window tests wire these parts
 * together and check that the numbers switch is shared between tabs and remembered in settings.
 */
#include "app/mainwindow.h"
#include "data/biblemanager.h"
#include "data/chapterpage.h"
#include "data/dictionarymanager.h"
#include "data/notesfolder.h"
#include "data/wordstudy.h"
#include "platform/secretstore.h"
#include "support/testutil.h"
#include "ui/dialogs.h"
#include "views/biblereader.h"
#include "views/dictionarypanel.h"
#include "views/wordstudyview.h"

#include <QDir>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QToolTip>
#include <QtTest>

using TestUtil::writeFile;

namespace {

// These match the base names of the files written in initTestCase, and the translations are looked
// up under them.
const QString kTagged = QStringLiteral("Tagged");
const QString kPlain = QStringLiteral("Plain");

// A verse with its words element: each word given is tagged where it first stands after the
// word before.
QByteArray taggedVerse(int number, const QString &text,
                       const QList<std::pair<QString, QString>> &words)
{
    QStringList entries;
    // Searching from the end of the word before makes a repeated word take its next place: in 1
    // John 4:7 the second "love" gets G26 rather than the first one getting it twice.
    qsizetype from = 0;
    for (const auto &[word, numbers] : words) {
        const qsizetype at = text.indexOf(word, from);
        // Each word must appear after the previous one; in a debug build the assert stops on a
        // typo in the fixture.
        Q_ASSERT(at >= 0);
        // Each entry is offset:length:numbers. In John 3:16 "loved" starts after "For God so ", at
        // 11, which gives 11:5:G25, and "God" gives 4:3:G2316+G3588.
        entries << QStringLiteral("%1:%2:%3").arg(at).arg(word.size()).arg(numbers);
        from = at + word.size();
    }
    // The words element follows its verse and names it by the same number; verses without one stay
    // untagged.
    return "<verse number=\"" + QByteArray::number(number) + "\">" + text.toUtf8() + "</verse>"
        + "<words verse=\"" + QByteArray::number(number) + "\">" + entries.join(' ').toUtf8()
        + "</words>";
}

// G25 stands five times in four verses: love twice, loved twice, loveth once.
QByteArray taggedBible()
{
    // Verse 17 has no words element, so the chapter mixes tagged and untagged verses; books 43 and
    // 62 are the ones the tests later show as John and 1 John.
    return "<bible><book number=\"43\"><chapter number=\"3\">"
        + taggedVerse(16, "For God so loved the world, that he gave his only begotten Son.",
                      {{"For", "G1063"},
                       {"God", "G2316+G3588"},
                       {"loved", "G25"},
                       {"world", "G2889"},
                       {"Son", "G5207"}})
        + "<verse number=\"17\">For God sent not his Son into the world.</verse>"
        + taggedVerse(35, "The Father loveth the Son.",
                      {{"Father", "G3962"}, {"loveth", "G25"}, {"Son", "G5207"}})
        + "</chapter></book><book number=\"62\"><chapter number=\"4\">"
        + taggedVerse(7, "Beloved, let us love one another: for love is of God.",
                      {{"Beloved", "G27"}, {"love", "G25"}, {"love", "G26"}, {"God", "G2316"}})
        + taggedVerse(11, "Beloved, if God so loved us, we ought also to love one another.",
                      {{"Beloved", "G27"}, {"loved", "G25"}, {"love", "G25"}})
        + "</chapter></book></bible>";
}

// Descriptions are escaped HTML. G25 feeds the summary and the hover card. The keys give each
// entry further names to be found by, as the panel test does with "agape". G27 has no entry here.
const QByteArray kLexicon = R"(<?xml version="1.0" encoding="UTF-8"?>
<dictionary module="StrongsGreek" name="Strongs Greek">
 <item><title>G25</title><key>25</key><key>agapao</key>
  <description>&lt;p&gt;&lt;b&gt;ἀγαπάω&lt;/b&gt; &lt;i&gt;agapáō&lt;/i&gt; (ag-ap-ah-o)&lt;/p&gt;&lt;p&gt;perhaps from &lt;b&gt;ἄγαν&lt;/b&gt; (much);&lt;br/&gt;to love (in a social or moral sense):--(be-)love(-ed). Compare &lt;a href="strongs:G5368"&gt;G5368&lt;/a&gt;.&lt;/p&gt;</description></item>
 <item><title>G26</title><key>26</key><key>agape</key>
  <description>&lt;p&gt;&lt;b&gt;ἀγάπη&lt;/b&gt; &lt;i&gt;agápē&lt;/i&gt;&lt;/p&gt;&lt;p&gt;from G25;&lt;br/&gt;love, i.e. affection or benevolence:--charity, dear, love.&lt;/p&gt;</description></item>
</dictionary>
)";

// A second dictionary without Strong's entries: a term found here resolves to no number.
const QByteArray kTopics = R"(<?xml version="1.0" encoding="UTF-8"?>
<dictionary name="Topics"><item><title>LOVE</title><description>Of God. John 3:16.</description></item></dictionary>
)";

// The chapter text lives in a child browser found by object name; tests reach its document and
// viewport through it.
QTextBrowser *pageOf(BibleReader &reader)
{
    return reader.findChild<QTextBrowser *>(QStringLiteral("chapterPage"));
}

// The first character of the first fragment linked to href.
int anchorPosition(QTextBrowser *page, const QString &href)
{
    for (QTextBlock block = page->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().anchorHref() == href)
                return it.fragment().position();
        }
    }
    // -1 when no fragment carries the link; the tests also use this to show that a link is absent.
    return -1;
}

QPoint viewportPoint(QTextBrowser *page, int position)
{
    // The cursor rects before and after the character bound it; their midpoint x with the first
    // rect's y lies over that character, so a click there hits it.
    QTextCursor cursor(page->document());
    cursor.setPosition(position);
    const QPoint left = page->cursorRect(cursor).center();
    cursor.setPosition(position + 1);
    const QPoint right = page->cursorRect(cursor).center();
    return QPoint((left.x() + right.x()) / 2, left.y());
}

WordTags::Tag tag(int at, int length, const char *number)
{
    // The fourth field is left empty; the tests need only position, length and number code.
    return WordTags::Tag {at, length, Strongs::code(QString::fromLatin1(number)), QString()};
}

using Links = QList<WordStudy::WordLink>;

} // namespace

// Registers the link type so QTest data columns can hold lists of WordLink.
Q_DECLARE_METATYPE(WordStudy::WordLink)

class TestWordStudy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    // The rules
    void wordLinks_mergeAndSkip_data();
    void wordLinks_mergeAndSkip();
    void numbersOfLink_data();
    void numbersOfLink();
    void withoutNumbers_data();
    void withoutNumbers();
    void taggedTextHtml_data();
    void taggedTextHtml();
    void summary_data();
    void summary();
    void occurrencesAndRenderings_inTheFixture();
    void translationsWithNumbers_onlyThoseCarryingThem();
    void studyPageHtml_escapesMarksAndPages();
    void chapterHtml_linksOnlyForTaggedTranslations();

    // The reader
    void hover_cardShowsNumberLemmaAndDefinition();
    void clickWord_asksForTheLexiconEntry();
    void verseMenu_wordStudyListsTheWordsAndAsksForEveryOccurrence();
    void numbersSwitch_showsAndHidesTheNumbers();

    // The word study view and the dictionary panel
    void studyView_listsVersesAndCounts();
    void studyView_withoutNumbersSaysWhy();
    void dictionaryPanel_everyOccurrenceOnlyOnStrongsEntries_data();
    void dictionaryPanel_everyOccurrenceOnlyOnStrongsEntries();

    // The window
    void window_clickedWordOpensEntryThenEveryOccurrence();
    void window_numbersSwitchFollowsEveryBibleTabAndIsRemembered();

private:
    // The temporary folder is the current directory and notes folder for the whole run and holds
    // the bibles and dict files; QTemporaryDir removes it when the test object goes.
    QTemporaryDir m_home;
};

void TestWordStudy::initTestCase()
{
    // Test mode points QStandardPaths at test locations, keeping settings and data apart from a
    // real user's.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_home.isValid());
    // Made current so relative paths resolve inside the temporary folder.
    QVERIFY(QDir::setCurrent(m_home.path()));
    NotesFolder::use(m_home.path());
    QVERIFY(writeFile(m_home.filePath("bibles/Tagged.xml"), taggedBible()));
    QVERIFY(writeFile(m_home.filePath("bibles/Plain.xml"), TestUtil::smallBible("plain")));
    QVERIFY(writeFile(m_home.filePath("dict/Strongs Greek.xml"), kLexicon));
    QVERIFY(writeFile(m_home.filePath("dict/Topics.xml"), kTopics));
    // Scanned once for the whole run; every test reads these singletons, so no test may change the
    // files.
    BibleManager::instance()->scanTranslations(m_home.filePath("bibles"));
    DictionaryManager::instance()->scanDictionaries(m_home.filePath("dict"));
    const BibleTranslation *tagged = BibleManager::instance()->getTranslation(kTagged);
    // A non-null words member shows that the words elements were read; many tests below depend on
    // it.
    QVERIFY(tagged && tagged->words);
    QVERIFY(BibleManager::instance()->getTranslation(kPlain));
}

void TestWordStudy::init()
{
    // Runs before each test. Scripted dialogs answer from a queue instead of opening, and draining
    // the records drops what earlier tests left, so each test reads only its own menus.
    Dialogs::setScripted(true);
    Dialogs::takeRecords();
}

void TestWordStudy::wordLinks_mergeAndSkip_data()
{
    QTest::addColumn<QList<WordTags::Tag>>("tags");
    QTest::addColumn<Links>("expected");
    const quint32 g25 = Strongs::code(u"G25");
    const quint32 g2316 = Strongs::code(u"G2316");
    const quint32 g3588 = Strongs::code(u"G3588");
    QTest::newRow("one number per word")
        << QList<WordTags::Tag> {tag(0, 3, "G2316"), tag(4, 5, "G25")}
        << Links {{0, 3, {g2316}}, {4, 5, {g25}}};
    // Tags on the same span merge into one link with each number once, in the order first seen:
    // G2316, G3588, G3588 become {G2316, G3588}.
    QTest::newRow("two numbers on one word become one link")
        << QList<WordTags::Tag> {tag(0, 3, "G2316"), tag(0, 3, "G3588"), tag(0, 3, "G3588")}
        << Links {{0, 3, {g2316, g3588}}};
    // The tag spanning 3..7 starts inside 0..5, so it is dropped, while the one at 8 stays.
    QTest::newRow("a tag overlapping the word before is left out")
        << QList<WordTags::Tag> {tag(0, 5, "G25"), tag(3, 4, "G2316"), tag(8, 2, "G3588")}
        << Links {{0, 5, {g25}}, {8, 2, {g3588}}};
    // Against the text length of 20 passed in the test function, 18 + 5 = 23 runs past the end.
    QTest::newRow("a tag past the text's end is left out")
        << QList<WordTags::Tag> {tag(4, 5, "G25"), tag(18, 5, "G2316")} << Links {{4, 5, {g25}}};
}

void TestWordStudy::wordLinks_mergeAndSkip()
{
    QFETCH(QList<WordTags::Tag>, tags);
    QFETCH(Links, expected);
    QCOMPARE(WordStudy::wordLinks(tags, 20), expected);
}

void TestWordStudy::numbersOfLink_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("numbers");
    QTest::newRow("one") << "strong:G25" << QStringList {"G25"};
    // Several numbers are joined by +, the same form the fixture's words elements use.
    QTest::newRow("two") << "strong:G2316+G3588" << QStringList {"G2316", "G3588"};
    QTest::newRow("Hebrew") << "strong:H430" << QStringList {"H430"};
    QTest::newRow("a verse link") << "v16" << QStringList {};
    QTest::newRow("no number") << "strong:X1" << QStringList {};
    // The whole link yields nothing when any part of it fails to parse.
    QTest::newRow("one bad number spoils the link") << "strong:G25+G" << QStringList {};
    QTest::newRow("empty") << "strong:" << QStringList {};
}

void TestWordStudy::numbersOfLink()
{
    QFETCH(QString, target);
    QFETCH(QStringList, numbers);
    QStringList names;
    for (const quint32 number : WordStudy::numbersOfLink(target))
        names << Strongs::name(number);
    QCOMPARE(names, numbers);
    // For each link that parses, linkTarget must rebuild the same string, so the two functions
    // round-trip.
    if (!numbers.isEmpty()) {
        QList<quint32> codes;
        for (const QString &name : numbers)
            codes << Strongs::code(name);
        QCOMPARE(WordStudy::linkTarget(codes), target);
    }
}

void TestWordStudy::withoutNumbers_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("expected");
    // Numbers glued to a word and those standing alone after a space, like G3588, go together with
    // the space before them.
    QTest::newRow("after each word") << "For GodG2316 G3588 so lovedG25 the worldG2889."
                                     << "For God so loved the world.";
    QTest::newRow("Hebrew, before punctuation") << "In the beginningH7225 GodH430 createdH1254:"
                                                << "In the beginning God created:";
    // Digits without a letter in front, like the verse number 16, are kept.
    QTest::newRow("a verse number stays") << "16 For GodG2316"
                                          << "16 For God";
    QTest::newRow("no numbers") << "Grace and Hope"
                                << "Grace and Hope";
}

void TestWordStudy::withoutNumbers()
{
    QFETCH(QString, shown);
    QTEST(WordStudy::withoutNumbers(shown), "expected");
}

void TestWordStudy::taggedTextHtml_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Links>("links");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("showNumbers");
    QTest::addColumn<bool>("onHighlight");
    QTest::addColumn<QString>("expected");
    const quint32 g25 = Strongs::code(u"G25");
    const quint32 g2316 = Strongs::code(u"G2316");
    const quint32 g3588 = Strongs::code(u"G3588");
    // %1 takes the numbers in link form; white is the normal link colour, and black is used on a
    // highlighted verse.
    const QString link = QStringLiteral("<a href='strong:%1' style='color: #ffffff; "
                                        "text-decoration: none;'>");
    const QString mark =
        QStringLiteral("<b style='background-color: #ffd700; color: black;'>%1</b>");
    // Offsets count code units: 1..4 is God and 8..13 is loved. The text outside links is escaped,
    // and the leading and trailing spaces do not appear in the result.
    QTest::newRow("words linked, the rest as it is, markup escaped")
        << " God so loved <you> " << Links {{1, 3, {g2316, g3588}}, {8, 5, {g25}}} << QString()
        << false << false
        << link.arg("G2316+G3588") + "God</a> so " + link.arg("G25") + "loved</a> &lt;you&gt;";
    // With showNumbers each linked word carries its numbers, separated by spaces, in a sub element
    // inside its link.
    QTest::newRow("numbers under the words")
        << "God so loved" << Links {{0, 3, {g2316, g3588}}, {7, 5, {g25}}} << QString() << true
        << false
        << link.arg("G2316+G3588") + "God<sub style='color: #569cd6;'>G2316 G3588</sub></a> so "
            + link.arg("G25") + "loved<sub style='color: #569cd6;'>G25</sub></a>";
    // The query "ved us" starts inside "loved", so the mark is split at the link's end: "ved" is
    // marked inside the anchor and " us" after it.
    QTest::newRow("a hit inside a word and across its end")
        << "so loved us" << Links {{3, 5, {g25}}} << "ved us" << false << false
        << "so " + link.arg("G25") + "lo" + mark.arg("ved") + "</a>" + mark.arg(" us");
    // On a highlighted verse both the link and its numbers turn black.
    QTest::newRow("a highlighted verse keeps its text colour")
        << "loved" << Links {{0, 5, {g25}}} << QString() << true << true
        << "<a href='strong:G25' style='color: black; text-decoration: none;'>loved<sub "
           "style='color: black;'>G25</sub></a>";
    QTest::newRow("no links: the plain text")
        << "so loved" << Links {} << QString() << true << false << "so loved";
}

void TestWordStudy::taggedTextHtml()
{
    QFETCH(QString, text);
    QFETCH(Links, links);
    QFETCH(QString, query);
    QFETCH(bool, showNumbers);
    QFETCH(bool, onHighlight);
    QFETCH(QString, expected);
    // The start 0 and the text's size cover the whole text.
    QCOMPARE(
        WordStudy::taggedTextHtml(text, 0, text.size(), links, query, {}, showNumbers, onHighlight),
        expected);
}

void TestWordStudy::summary_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("lemma");
    QTest::addColumn<QString>("transliteration");
    QTest::addColumn<QString>("definition");
    // The lemma and transliteration come from the first b and i; the definition runs from after
    // the br up to the -- that starts the renderings.
    QTest::newRow("Greek: the gloss up to the renderings")
        << "<p><b>ἀγαπάω</b> <i>agapáō</i> (ag-ap-ah'-o)</p><p>perhaps from <b>ἄγαν</b> "
           "(much) [or compare <a href=\"strongs:H5689\">H5689</a>];<br/>to love (in a social "
           "or moral sense):--(be-)love(-ed).</p>"
        << "ἀγαπάω"
        << "agapáō"
        << "to love (in a social or moral sense)";
    // A " - " also ends the gloss, and inner markup and entities turn into plain text.
    QTest::newRow("Hebrew: renderings after a dash, markup and entities as text")
        << "<p><b>אב</b> <i>'âb</i> (awb)</p><p>A primitive word;<br/><i>father</i> in a "
           "literal &amp; figurative sense: - {chief} (fore-) father.</p>"
        << "אב"
        << "'âb"
        << "father in a literal & figurative sense";
    // Without a br the gloss is the second paragraph's text up to the renderings.
    QTest::newRow("no line break: the whole second paragraph")
        << "<p><b>x</b></p><p>(Chaldee); corresponding to H1: - father.</p>"
        << "x" << QString() << "(Chaldee); corresponding to H1";
    // Sixty repeats of "word " are cut back to whole words, here 32 of them or 159 characters,
    // followed by an ellipsis.
    QTest::newRow("a long gloss is cut at a word")
        << "<p><b>w</b></p><p>" + QString("word ").repeated(60) + "</p>"
        << "w" << QString() << QString("word ").repeated(32).trimmed() + QChar(0x2026);
    QTest::newRow("no entry") << QString() << QString() << QString() << QString();
}

void TestWordStudy::summary()
{
    QFETCH(QString, entry);
    const WordStudy::LexiconSummary summary = WordStudy::summary(entry);
    QTEST(summary.lemma, "lemma");
    QTEST(summary.transliteration, "transliteration");
    QTEST(summary.definition, "definition");
}

void TestWordStudy::occurrencesAndRenderings_inTheFixture()
{
    const BibleTranslation &tagged = *BibleManager::instance()->getTranslation(kTagged);
    // One occurrence per tagged verse that holds the number, in book, chapter and verse order,
    // each with a mark for every matching word.
    const QList<WordStudy::Occurrence> found =
        WordStudy::occurrences(tagged, Strongs::code(u"G25"));
    QStringList places;
    for (const WordStudy::Occurrence &occurrence : found) {
        QStringList words;
        for (const WordStudy::WordLink &mark : occurrence.marks)
            words << occurrence.text.mid(mark.at, mark.length);
        places << QStringLiteral("%1 %2:%3 %4")
                      .arg(occurrence.book)
                      .arg(occurrence.chapter)
                      .arg(occurrence.verse)
                      .arg(words.join('+'));
    }
    // Verse 17 is untagged and is absent; 1 John 4:7 marks only the first "love", since the second
    // one carries G26.
    QCOMPARE(
        places,
        (QStringList {"43 3:16 loved", "43 3:35 loveth", "62 4:7 love", "62 4:11 loved+love"}));
    // Marks are counted per lower-cased word: love 2 (4:7, 4:11), loved 2 (3:16, 4:11), loveth 1.
    QCOMPARE(WordStudy::renderings(tagged, Strongs::code(u"G25")),
             (QList<WordStudy::Rendering> {{"love", 2}, {"loved", 2}, {"loveth", 1}}));
    // A word carrying two numbers counts for each; the article in "God" once per verse.
    QCOMPARE(WordStudy::renderings(tagged, Strongs::code(u"G3588")),
             (QList<WordStudy::Rendering> {{"god", 1}}));
    // A number no word carries and a translation without words both give empty lists.
    QVERIFY(WordStudy::occurrences(tagged, Strongs::code(u"G1")).isEmpty());
    const BibleTranslation &plain = *BibleManager::instance()->getTranslation(kPlain);
    QVERIFY(WordStudy::occurrences(plain, Strongs::code(u"G25")).isEmpty());
    QVERIFY(WordStudy::renderings(plain, Strongs::code(u"G25")).isEmpty());
}

void TestWordStudy::translationsWithNumbers_onlyThoseCarryingThem()
{
    // Of the two scanned translations, only the one with words elements is listed.
    QCOMPARE(WordStudy::translationsWithNumbers(*BibleManager::instance()), QStringList {kTagged});
}

void TestWordStudy::studyPageHtml_escapesMarksAndPages()
{
    // Hand-built occurrences with empty number lists: only the text and the mark positions matter
    // to the page.
    const QList<WordStudy::Occurrence> found {
        {43, 3, 16, "God so loved <the> world", {{7, 5, {}}}},
        {62, 4, 11, "if God so loved us, we ought also to love", {{10, 5, {}}, {38, 4, {}}}}};
    // Markup and an ampersand in the lexicon fields check that the page escapes them.
    const WordStudy::LexiconSummary lexicon {"<ἀγαπάω>", "agapáō", "to love & <more>"};
    const auto name = [](int book) {
        return book == 43 ? QString("John") : QString("1 John");
    };
    const QList<WordStudy::TranslationCount> both {{"Tagged", 3}, {"<Other>", 7}};
    const QString page =
        WordStudy::studyPageHtml(Strongs::code(u"G25"), lexicon, "Tagged",
                                 WordStudy::renderings(found), found, name, 16, 1, both);
    QVERIFY(page.contains("&lt;ἀγαπάω&gt; <i>agapáō</i>"));
    QVERIFY(page.contains("to love &amp; &lt;more&gt;"));
    // Names are escaped and joined by a middle dot; the final call, with a single count, leaves
    // this line out.
    QVERIFY(page.contains("Places in each translation:</b> Tagged 3 \u00b7 &lt;Other&gt; 7"));
    // 3 places: one mark in 3:16 and two in 4:11, spread over 2 verses.
    QVERIFY(page.contains("3 places in 2 verses of the Tagged:"));
    QVERIFY(page.contains("<a href='verse:43:3:16'><b>John 3:16</b></a>&nbsp; God so "
                          "<b style='background-color: #ffd700; color: black;'>loved</b> "
                          "&lt;the&gt; world"));
    // One verse a page here: the second waits behind the link.
    QVERIFY(!page.contains("verse:62:4:11"));
    QVERIFY(page.contains("The first 1 of 2 verses. <a href='more'>Show 1 more</a>"));
    QVERIFY(!WordStudy::studyPageHtml(Strongs::code(u"G25"), lexicon, "Tagged", {}, found, name, 16,
                                      2, {{"Tagged", 3}})
                 .contains("Places in each translation"));
}

void TestWordStudy::chapterHtml_linksOnlyForTaggedTranslations()
{
    const BibleTranslation &tagged = *BibleManager::instance()->getTranslation(kTagged);
    const QList<Verse> &verses = tagged.findChapter(43, 3)->verses;
    // Every argument but the words one stays fixed, so the differences between the pages come from
    // the tags alone.
    const auto build = [&](const ChapterPage::ChapterWords &words) {
        return ChapterPage::buildChapterHtml("John", 3, verses, 21, 18, QString(), QString(), {},
                                             {}, QString(), {}, {}, words);
    };
    // Empty words, as for an untagged translation: no word links and no numbers switch.
    const QString without = build({});
    QVERIFY(!without.contains("strong:"));
    QVERIFY(!without.contains("href='numbers'"));
    QVERIFY(without.contains("For God so loved the world"));

    // Words for book 43, chapter 3, with the numbers hidden: the words are linked and the switch
    // offers Show.
    const QString with = build({tagged.words.get(), 43, 3, false});
    QVERIFY(with.contains("Show Strong's numbers"));
    QVERIFY(with.contains("href='strong:G25' style='color: #ffffff; text-decoration: none;'>"
                          "loved</a>"));
    QVERIFY(with.contains("href='strong:G25' style='color: #ffffff; text-decoration: none;'>"
                          "loveth</a>")); // verse 35, third in the chapter's list
    QVERIFY(with.contains("For God sent not his Son into the world.")); // untagged verse
    QVERIFY(!with.contains("<sub"));

    // The same chapter with the numbers shown: the switch turns to Hide and each link carries its
    // numbers.
    const QString numbers = build({tagged.words.get(), 43, 3, true});
    QVERIFY(numbers.contains("Hide Strong's numbers"));
    QVERIFY(numbers.contains("loved<sub style='color: #569cd6;'>G25</sub></a>"));
}

void TestWordStudy::hover_cardShowsNumberLemmaAndDefinition()
{
    BibleReader reader;
    reader.resize(900, 700);
    reader.show();
    QVERIFY(QTest::qWaitForWindowExposed(&reader));
    reader.displayChapter(kTagged, 43, 3, QString());
    // The chapter is laid out by the time displayChapter returns, as this anchor check shows.
    QVERIFY(anchorPosition(pageOf(reader), "strong:G25") >= 0);

    // onHovered is called directly instead of moving the mouse; the tooltip shows up later, hence
    // the QTRY waits.
    reader.onHovered(QUrl("strong:G25"));
    QTRY_VERIFY(QToolTip::isVisible());
    // The card joins the number with the lemma, the transliteration and the summary's definition
    // from the lexicon entry.
    QVERIFY2(QToolTip::text().contains("G25</b> <b>ἀγαπάω</b> <i>agapáō</i><br/>to love (in a "
                                       "social or moral sense)"),
             qPrintable(QToolTip::text()));
    // A number no installed lexicon holds shows the number alone.
    reader.onHovered(QUrl("strong:G2316+G3588"));
    QTRY_VERIFY(QToolTip::text().contains("G2316"));
    QVERIFY(QToolTip::text().contains("G3588"));
    // An empty URL means the pointer left a link, and the card is hidden.
    reader.onHovered(QUrl());
    QTRY_VERIFY(!QToolTip::isVisible());
}

void TestWordStudy::clickWord_asksForTheLexiconEntry()
{
    BibleReader reader;
    reader.resize(900, 700);
    reader.show();
    QVERIFY(QTest::qWaitForWindowExposed(&reader));
    reader.displayChapter(kTagged, 43, 3, QString());
    QSignalSpy asked(&reader, &BibleReader::strongsEntryRequested);
    QTextBrowser *page = pageOf(reader);
    const int loved = anchorPosition(page, "strong:G25");
    QVERIFY(loved >= 0);
    // Clicking at the second character keeps the point inside the word rather than on its border.
    QTest::mouseClick(page->viewport(), Qt::LeftButton, {}, viewportPoint(page, loved + 1));
    QTRY_COMPARE(asked.size(), 1);
    QCOMPARE(asked.at(0).at(0).toString(), QStringLiteral("G25"));
    // A word with two numbers opens the first.
    reader.onAnchorClicked(QUrl("strong:G2316+G3588"));
    QCOMPARE(asked.last().at(0).toString(), QStringLiteral("G2316"));
}

void TestWordStudy::verseMenu_wordStudyListsTheWordsAndAsksForEveryOccurrence()
{
    BibleReader reader;
    reader.resize(900, 700);
    reader.show();
    QVERIFY(QTest::qWaitForWindowExposed(&reader));
    reader.displayChapter(kTagged, 62, 4, QString());
    QSignalSpy asked(&reader, &BibleReader::wordStudyRequested);
    QTextBrowser *page = pageOf(reader);
    // The menu is opened at the anchor of verse 11's number.
    const int verse = anchorPosition(page, "v11");
    QVERIFY(verse >= 0);
    // The queued answer names the entry to pick as submenu/item.
    Dialogs::queueAnswer(QStringLiteral("Word study/loved \u2014 G25 ἀγαπάω"));
    // Emitting the signal stands in for a right click at the verse.
    emit page->customContextMenuRequested(viewportPoint(page, verse));
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.at(0).at(0).toString(), QStringLiteral("G25"));
    // The request names both the number and the translation being shown.
    QCOMPARE(asked.at(0).at(1).toString(), kTagged);
    const QList<Dialogs::Record> records = Dialogs::takeRecords();
    QVERIFY(!records.isEmpty());
    // The record's text holds the offered entries, one per line.
    const QStringList entries = records.last().text.split('\n');
    // G27 has no lexicon entry, so its entry shows no lemma after the number.
    QVERIFY2(entries.contains("Word study/Beloved \u2014 G27"), qPrintable(records.last().text));
    QVERIFY(entries.contains("Word study/love \u2014 G25 ἀγαπάω"));
    QVERIFY(entries.contains("Show Strong's Numbers"));

    // A translation without numbers offers neither.
    reader.displayChapter(kPlain, 1, 1, QString());
    // An empty answer picks nothing, so only the offered menu is recorded.
    Dialogs::queueAnswer(QString());
    // page is still the reader's browser after the switch of translation.
    emit page->customContextMenuRequested(viewportPoint(page, anchorPosition(page, "v1")));
    const QString plainMenu = Dialogs::takeRecords().last().text;
    QVERIFY2(!plainMenu.contains("Word study") && !plainMenu.contains("Strong's"),
             qPrintable(plainMenu));
}

void TestWordStudy::numbersSwitch_showsAndHidesTheNumbers()
{
    BibleReader reader;
    reader.resize(900, 700);
    reader.show();
    QVERIFY(QTest::qWaitForWindowExposed(&reader));
    reader.displayChapter(kTagged, 43, 3, QString());
    QTextBrowser *page = pageOf(reader);
    QVERIFY(page->toPlainText().contains("so loved the world"));
    QSignalSpy toggled(&reader, &BibleReader::showStrongsNumbersToggled);

    const int switchAt = anchorPosition(page, "numbers");
    QVERIFY(switchAt >= 0);
    QTest::mouseClick(page->viewport(), Qt::LeftButton, {}, viewportPoint(page, switchAt + 1));
    QTRY_COMPARE(toggled.size(), 1);
    QCOMPARE(toggled.at(0).at(0).toBool(), true);
    QVERIFY(reader.showsStrongsNumbers());
    // In plain text the shown numbers follow each word with no space, as in lovedG25.
    QVERIFY2(page->toPlainText().contains("so lovedG25 the worldG2889"),
             qPrintable(page->toPlainText()));
    QVERIFY(page->toPlainText().contains("Hide Strong's numbers"));
    // What the AI panel and quotations take has no numbers in it, nor the switch; it starts
    // with the chapter's heading as on a page without numbers.
    QVERIFY(reader.currentText().contains("so loved the world"));
    QVERIFY2(reader.currentText().startsWith("John 3\n"), qPrintable(reader.currentText()));

    // A direct anchor click toggles back and emits false.
    reader.onAnchorClicked(QUrl("numbers"));
    QCOMPARE(toggled.size(), 2);
    QCOMPARE(toggled.at(1).at(0).toBool(), false);
    QVERIFY(page->toPlainText().contains("so loved the world"));
    QVERIFY(reader.currentText().startsWith("John 3\n"));

    // Set from outside (another tab turned them on) it says nothing.
    reader.setShowStrongsNumbers(true);
    QVERIFY(page->toPlainText().contains("lovedG25"));
    // Still 2: setShowStrongsNumbers changed the page but emitted nothing.
    QCOMPARE(toggled.size(), 2);
    // A translation without numbers reads as before.
    reader.displayChapter(kPlain, 1, 1, QString());
    // The untagged chapter offers no switch and no word links.
    QVERIFY(anchorPosition(page, "numbers") < 0);
    QVERIFY(!page->toHtml().contains("strong:"));
}

void TestWordStudy::studyView_listsVersesAndCounts()
{
    WordStudyView view;
    view.resize(900, 700);
    view.show();
    QSignalSpy changed(&view, &WordStudyView::studyChanged);
    // Lower-case g25 becomes G25, and the empty translation picks the first one carrying numbers,
    // here Tagged.
    view.showNumber("g25", QString()); // the first translation with numbers
    QCOMPARE(view.number(), QStringLiteral("G25"));
    QCOMPARE(view.translation(), kTagged);
    QCOMPARE(view.lemma(), QStringLiteral("ἀγαπάω"));
    // One showNumber call gives exactly one studyChanged.
    QCOMPARE(changed.size(), 1);
    const QString text = view.pageText();
    QVERIFY2(text.contains("G25 ἀγαπάω agapáō"), qPrintable(text));
    QVERIFY(text.contains("to love (in a social or moral sense)"));
    QVERIFY(text.contains("Translated as (Tagged): love (2), loved (2), loveth (1)"));
    // 5 places in 4 verses: loved, loveth, love, and loved+love, as in the fixture.
    QVERIFY(text.contains("5 places in 4 verses of the Tagged:"));
    QVERIFY(text.contains("John 3:16  For God so loved the world"));
    QVERIFY(text.contains("John 3:35  The Father loveth the Son."));
    QVERIFY(text.contains("1 John 4:11  Beloved, if God so loved us"));
    // Verse 17 has no words element, so it is not listed.
    QVERIFY(!text.contains("3:17"));
    QVERIFY(!text.contains("Places in each translation")); // only one carries numbers
    // The words are marked.
    auto *page = view.findChild<QTextBrowser *>("wordStudyPage");
    // Qt's HTML export writes the mark's colour without the space the generated page had.
    QVERIFY(page->toHtml().contains("background-color:#ffd700"));

    QSignalSpy opened(&view, &WordStudyView::verseRequested);
    emit page->anchorClicked(QUrl("verse:62:4:11"));
    QCOMPARE(opened.size(), 1);
    // The verse link decodes into translation, book, chapter and verse.
    QCOMPARE(opened.at(0), (QVariantList {kTagged, 62, 4, 11}));
    // A link whose chapter is not a number is ignored: no second signal is sent.
    emit page->anchorClicked(QUrl("verse:62:x:11"));
    QCOMPARE(opened.size(), 1);
}

void TestWordStudy::studyView_withoutNumbersSaysWhy()
{
    WordStudyView view;
    view.showNumber("G25", kPlain);
    // The view keeps the translation it was given even when that translation carries no numbers.
    QCOMPARE(view.translation(), kPlain); // kept, so the workspace keeps it
    QVERIFY2(view.pageText().contains("The Plain carries no Strong's numbers"),
             qPrintable(view.pageText()));
    view.showNumber("love", kTagged);
    // A term that is not a number gets its own message, with the term in curly quotes.
    QVERIFY(view.pageText().contains("\u201clove\u201d is no Strong's number."));
}

void TestWordStudy::dictionaryPanel_everyOccurrenceOnlyOnStrongsEntries_data()
{
    QTest::addColumn<QString>("term");
    QTest::addColumn<QString>("number");
    QTest::newRow("the entry's title") << "G25"
                                       << "G25";
    QTest::newRow("in lower case") << "g26"
                                   << "G26";
    // agape is a key of G26's entry, so the panel finds that entry and its number.
    QTest::newRow("a further name of the entry") << "agape"
                                                 << "G26";
    // "love" is found only in the Topics dictionary, which gives no number.
    QTest::newRow("another dictionary's entry") << "love"
                                                << "";
    QTest::newRow("no entry at all") << "G9999"
                                     << "";
}

void TestWordStudy::dictionaryPanel_everyOccurrenceOnlyOnStrongsEntries()
{
    QFETCH(QString, term);
    QFETCH(QString, number);
    QCOMPARE(DictionaryPanel::strongsNumberOf(term), number);
    DictionaryPanel panel;
    panel.lookup(term);
    auto *view = panel.findChild<QTextBrowser *>("definitionView");
    // The occurrences link is offered exactly when the term resolves to a number.
    QCOMPARE(view->toHtml().contains("occurrences:"), !number.isEmpty());
    if (number.isEmpty())
        return;
    QVERIFY(view->toPlainText().contains("Every occurrence of " + number + " in the Bible"));
    QSignalSpy asked(&panel, &DictionaryPanel::wordStudyRequested);
    emit view->anchorClicked(QUrl("occurrences:" + number));
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.at(0).at(0).toString(), number);
    // A target that is not a number emits nothing.
    emit view->anchorClicked(QUrl("occurrences:nothing"));
    QCOMPARE(asked.size(), 1);
}

void TestWordStudy::window_clickedWordOpensEntryThenEveryOccurrence()
{
    // One Bible tab, whatever a run before left behind.
    QSettings(QStringLiteral("Verantis"), QStringLiteral("State")).clear();
    // The window takes ownership of the secret store passed as a unique_ptr.
    MainWindow window {nullptr, std::make_unique<MemorySecretStore>()};
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("workspaceTabs"));
    auto *reader = qobject_cast<BibleReader *>(tabs->currentWidget());
    QVERIFY(reader);
    reader->displayChapter(kTagged, 43, 3, QString());

    // "loved" in John 3:16: its entry in the dictionary panel, with every occurrence a click away.
    auto *definition = window.findChild<QTextBrowser *>(QStringLiteral("definitionView"));
    QVERIFY(!definition->isVisible()); // the sidebar shows the books
    // Clicking a word opens its entry in the dictionary panel and brings that panel into view.
    reader->onAnchorClicked(QUrl("strong:G25"));
    QVERIFY(definition->toPlainText().contains("to love (in a social or moral sense)"));
    QVERIFY(definition->isVisible());
    emit definition->anchorClicked(QUrl("occurrences:G25"));
    // The occurrences link opens a word study tab, titled by number and lemma, and makes it
    // current.
    auto *study = qobject_cast<WordStudyView *>(tabs->currentWidget());
    QVERIFY(study);
    QCOMPARE(study->number(), QStringLiteral("G25"));
    QCOMPARE(study->translation(), kTagged);
    QCOMPARE(tabs->tabText(tabs->currentIndex()), QStringLiteral("G25 ἀγαπάω"));
    QVERIFY(study->pageText().contains("love (2), loved (2), loveth (1)"));

    // A verse clicked there opens in the Bible tab.
    emit study->findChild<QTextBrowser *>("wordStudyPage")->anchorClicked(QUrl("verse:62:4:11"));
    // The verse opens in the existing reader tab rather than in a new one.
    QCOMPARE(tabs->currentWidget(), reader);
    QCOMPARE(reader->book(), 62);
    QCOMPARE(reader->chapter(), 4);

    // "Word study" in the verse menu opens the study of the word chosen.
    QTextBrowser *page = pageOf(*reader);
    Dialogs::queueAnswer(QStringLiteral("Word study/Beloved \u2014 G27"));
    emit page->customContextMenuRequested(viewportPoint(page, anchorPosition(page, "v7")));
    study = qobject_cast<WordStudyView *>(tabs->currentWidget());
    QVERIFY(study);
    QCOMPARE(study->number(), QStringLiteral("G27"));
    // The reader plus the G25 and G27 studies: the second study did not replace the first.
    QCOMPARE(tabs->count(), 3);
    window.close();
}

void TestWordStudy::window_numbersSwitchFollowsEveryBibleTabAndIsRemembered()
{
    // Cleared settings start the window with one Bible tab and the numbers off.
    QSettings(QStringLiteral("Verantis"), QStringLiteral("State")).clear();
    {
        MainWindow window {nullptr, std::make_unique<MemorySecretStore>()};
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("workspaceTabs"));
        auto *first = qobject_cast<BibleReader *>(tabs->currentWidget());
        QVERIFY(first);
        QVERIFY(!first->showsStrongsNumbers());
        first->displayChapter(kTagged, 43, 3, QString());
        // The queued answer picks the translation for the tab that the add button opens.
        Dialogs::queueAnswer(QStringLiteral("Open Version/Tagged"));
        window.findChild<QPushButton *>(QStringLiteral("addTabButton"))->click();
        auto *second = qobject_cast<BibleReader *>(tabs->currentWidget());
        QVERIFY(second && second != first);
        second->displayChapter(kTagged, 43, 3, QString());

        // Toggling in one reader switches every Bible tab, the second one included.
        first->toggleStrongsNumbers();
        QVERIFY(first->showsStrongsNumbers());
        QVERIFY(second->showsStrongsNumbers());
        QVERIFY(pageOf(*second)->toPlainText().contains("G25"));
        window.close();
    }
    // The choice is stored under Workspace/showStrongsNumbers.
    QVERIFY(QSettings(QStringLiteral("Verantis"), QStringLiteral("State"))
                .value(QStringLiteral("Workspace/showStrongsNumbers"))
                .toBool());
    // A new window, never shown, already starts with the numbers on, taken from settings.
    MainWindow window {nullptr, std::make_unique<MemorySecretStore>()};
    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("workspaceTabs"));
    auto *reader = qobject_cast<BibleReader *>(tabs->widget(0));
    QVERIFY(reader);
    QVERIFY(reader->showsStrongsNumbers());
    reader->toggleStrongsNumbers(); // as the next test would find it
}

// The full main is used, since these tests show widgets and tooltips.
QTEST_MAIN(TestWordStudy)
#include "tst_wordstudy.moc"
