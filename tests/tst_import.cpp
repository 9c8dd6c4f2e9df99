// The SWORD import tool: its text rules, and the tool itself run on the installed modules.

#include "booknames.h"
#include "commentarytext.h"
#include "lexicontext.h"
#include "moduleindex.h"
#include "versetext.h"

#include "data/biblemanager.h"
#include "data/commentarymanager.h"
#include "data/dictionarymanager.h"
#include "data/searchindex.h"
#include "data/versesearch.h"
#include "support/testutil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// Path of the built import tool, fixed at compile time by joining the build directory macro and
// the tool name as adjacent string literals.
QString importTool()
{
    return QStringLiteral(VERANTIS_BIN_DIR "/verantis-import");
}

// Outcome of one tool run. exitCode keeps -1 when the process timed out or did not exit normally.
// No test accepts that: each checks for exactly 0, or for a value above 0.
struct RunResult
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the tool synchronously and allows up to two minutes, enough for a whole module conversion.
// Both streams are read only after exit and decoded as UTF-8. On a timeout or crash, the result
// comes back with empty output and exitCode -1.
RunResult runImport(const QStringList &args)
{
    QProcess process;
    process.start(importTool(), args);
    RunResult result;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// The installed SWORD modules, as the tool lists them.
bool moduleInstalled(const QString &module)
{
    // The list is fetched once per test process and kept in a function-local static, so later
    // checks cost no further run. If the tool cannot run, the list is empty and every module
    // counts as not installed, so the dependent tests skip.
    static const QString list = runImport({QStringLiteral("--list")}).out;
    // A module counts as installed only when a line starts with two spaces, the escaped name and
    // then a space. That way a name is not matched by a longer module name that begins the same
    // way.
    return list.contains(
        QRegularExpression(QStringLiteral("^  %1 ").arg(QRegularExpression::escape(module)),
                           QRegularExpression::MultilineOption));
}

// Wrapped in do/while(false) so it behaves as one statement after an if. QSKIP returns from the
// function it is expanded in, so the macro must be used in the test slot itself, not in a helper.
#define SKIP_UNLESS_INSTALLED(module, package)                                                     \
    do {                                                                                           \
        if (!moduleInstalled(module))                                                              \
            QSKIP(                                                                                 \
                qPrintable(QStringLiteral("SWORD module %1 is not installed (Debian package %2)")  \
                               .arg(module, package)));                                            \
    } while (false)

// A resolver for the module's own reference notation, as the tool's SWORD parser answers.
CommentaryText::Point fakeResolve(const QString &reference)
{
    // Only the prefix decides the answer; the chapter and verse in the rest of the reference are
    // ignored.
    if (reference.startsWith(QLatin1String("joh ")))
        return {43, 3, 3};
    if (reference.startsWith(QLatin1String("Mt ")))
        return {40, 6, 33};
    // Anything else gets a default Point. The "unknown book" and "words" rows rely on this to keep
    // their shown text.
    return {};
}

// One dictionary entry as read back: all of its key elements in file order, plus its description.
struct LexiconItem
{
    QStringList keys;
    QString description;
};

// title -> keys and description, read from a dictionary file the tool wrote.
QHash<QString, LexiconItem> readLexicon(const QString &path, QString *error)
{
    // A key or description is filed under the title element read most recently, so the tool must
    // write each title before that entry's keys and description. Two entries with the same title
    // merge their keys, and the later description wins. importLexicon would then see fewer items
    // than the tool reported.
    QHash<QString, LexiconItem> items;
    QFile file(path);
    // error must point to a string. On an open failure, the empty hash is returned with the file's
    // error text.
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return items;
    }
    QXmlStreamReader xml(&file);
    QString title;
    while (!xml.atEnd() && !xml.hasError()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("title"))
            title = xml.readElementText();
        else if (xml.name() == QLatin1String("key"))
            items[title].keys.append(xml.readElementText());
        else if (xml.name() == QLatin1String("description"))
            items[title].description = xml.readElementText();
    }
    // After a parse error, the entries read up to that point are still returned, so callers must
    // check error before trusting the count.
    if (xml.hasError())
        *error = xml.errorString();
    return items;
}

struct ParsedBible
{
    // Book numbers in file order, with duplicates kept. Comparing this list with 1 to 66 therefore
    // also catches a repeated, missing or shifted book.
    QList<int> bookNumbers;
    // Chapter elements counted over the whole file, not per book.
    int chapters = 0;
    QHash<QString, QString> verses; // "book chapter:verse" -> text
    QMap<int, QString> bookNames; // from the book elements' "name"
    // Empty unless the file could not be opened or the XML is malformed.
    QString xmlError;
};

// Reads the file the way the program's Bible store does: verse text via readElementText.
ParsedBible parseBible(const QString &path)
{
    ParsedBible bible;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        bible.xmlError = file.errorString();
        return bible;
    }
    QXmlStreamReader xml(&file);
    int book = 0;
    int chapter = 0;
    while (!xml.atEnd() && !xml.hasError()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // The number attribute is read for every start element; an element without it gives 0.
        // Book and chapter keep their values until the next book or chapter element, so each verse
        // is keyed by the elements around it, e.g. "43 3:16".
        const int number = xml.attributes().value(QLatin1String("number")).toInt();
        if (xml.name() == QLatin1String("book")) {
            book = number;
            bible.bookNumbers.append(number);
            const QString name = xml.attributes().value(QLatin1String("name")).toString();
            if (!name.isEmpty())
                bible.bookNames.insert(book, name);
        } else if (xml.name() == QLatin1String("chapter")) {
            chapter = number;
            ++bible.chapters;
        } else if (xml.name() == QLatin1String("verse")) {
            // readElementText in its default mode raises an error when it meets a child element. A
            // verse holding nested markup therefore ends the loop with xmlError set, rather than
            // losing text silently. Elements other than book, chapter and verse, such as the words
            // lists, are passed over.
            bible.verses.insert(QStringLiteral("%1 %2:%3").arg(book).arg(chapter).arg(number),
                                xml.readElementText());
        }
    }
    if (xml.hasError())
        bible.xmlError = xml.errorString();
    return bible;
}

} // namespace

// All slots share one temporary directory, m_dir, for the life of the test object. Files written
// by one row stay available to later rows, and importCommentary relies on this to convert each
// module only once.
class TestImport : public QObject
{
    Q_OBJECT

private slots:
    // Text rules called in-process; none of these needs an installed SWORD module.
    void cleanOsis_data();
    void cleanOsis();
    void cleanVerse_data();
    void cleanVerse();
    void cleanVerse_words_data();
    void cleanVerse_words();
    void osisRefText_data();
    void osisRefText();
    void dictEntryHtml_data();
    void dictEntryHtml();

    // Commentary, lexicon, index-driver and book-name rules, also called in-process.
    void commentaryHtml_data();
    void commentaryHtml();
    void referenceText_data();
    void referenceText();
    void headingLastVerse_data();
    void headingLastVerse();
    void commentRanges_data();
    void commentRanges();
    void lexiconEntry_data();
    void lexiconEntry();
    void repairDoubleEncoding_data();
    void repairDoubleEncoding();
    void checkedDriver_data();
    void checkedDriver();
    void bookNames_fromLocaleText_data();
    void bookNames_fromLocaleText();
    void bookNames_localeFileOfTheLanguage();

    // These run the built tool as a child process. Several skip when the SWORD module they need is
    // not installed.
    void importBible_data();
    void importBible();
    void importBible_matchesDiatheke();
    void importCommentary_data();
    void importCommentary();
    void importLexicon_data();
    void importLexicon();
    void swordReadErrors_summedUpNotPrinted();
    void importNave_writesLinkableEntries();
    void badInvocation_failsWithOneLineAndKeepsOldFile_data();
    void badInvocation_failsWithOneLineAndKeepsOldFile();
    void helpAndList_describeModules();

private:
    // Removed together with its contents when the test object is destroyed.
    QTemporaryDir m_dir;
};

void TestImport::cleanOsis_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("expected");

    // The Strong's wrappers vanish, but the space between them survives, and the full stop stays
    // attached to the word before it.
    QTest::newRow("strong's words") << QStringLiteral(
        "<w lemma=\"strong:H0430\">God</w> <w lemma=\"strong:H1254\">created</w>.")
                                    << QStringLiteral("God created.");
    // The note is dropped whole, including its reference. A single space stands where it was, so
    // the two words do not run together.
    QTest::newRow("note between words keeps them apart")
        << QStringLiteral("<w>God</w><note placement=\"foot\"><reference type=\"annotateRef\">1:1 "
                          "</reference>The Hebrew word is “Elohim”.</note><w>created</w> the")
        << QStringLiteral("God created the");
    // Where a note sits before closing punctuation or after an opening quote, no space is left
    // behind. This row and the next two check those cases.
    QTest::newRow("note before closing quote")
        << QStringLiteral("“Let there be light<note>Or, shine</note>”, and")
        << QStringLiteral("“Let there be light”, and");
    QTest::newRow("note before comma")
        << QStringLiteral("the <w>darkness</w><note>Heb. between</note>, and")
        << QStringLiteral("the darkness, and");
    QTest::newRow("note after opening quote")
        << QStringLiteral("said, “<note>x</note>Let") << QStringLiteral("said, “Let");
    // A canonical psalm title, its note and the paragraph milestone before it are all removed
    // here. cleanVerse keeps such titles as headings instead.
    QTest::newRow("psalm title and heading dropped")
        << QStringLiteral("<div sID=\"a\" type=\"x-p\"/><title canonical=\"true\" type=\"psalm\">A "
                          "<w>Psalm</w> of David<note>n</note>.</title><w>LORD</w>, how")
        << QStringLiteral("LORD, how");
    QTest::newRow("speaker label dropped")
        << QStringLiteral("<speaker>Beloved</speaker> <l sID=\"x\"/>They")
        << QStringLiteral("They");
    // USFM-style backslash markers are stripped, together with a stray closing divineName tag that
    // has no opener.
    QTest::newRow("usfm divine-name markers")
        << QStringLiteral("my <w>name</w> \\nd <w>JEHOVAH</w></divineName> was")
        << QStringLiteral("my name JEHOVAH was");
    QTest::newRow("usfm closing marker") << QStringLiteral("to the \\nd LORD\\+nd*, because")
                                         << QStringLiteral("to the LORD, because");
    // The divine name is written in capitals even when nested inside seg and transChange.
    QTest::newRow("divine name in small capitals")
        << QStringLiteral("meet <transChange type=\"added\">the "
                          "<seg><divineName>Lord</divineName></seg></transChange> yonder")
        << QStringLiteral("meet the LORD yonder");
    // Only the name turns into capitals; the possessive ending after the apostrophe stays lower
    // case.
    QTest::newRow("divine name possessive")
        << QStringLiteral("the <divineName>Lord’s</divineName> passover")
        << QStringLiteral("the LORD’s passover");
    // Known named entities and both decimal and hexadecimal character references are decoded. An
    // unknown entity and a lone ampersand pass through as written.
    QTest::newRow("entities") << QStringLiteral(
        "Tom &amp; Jerry &lt;3 &#8220;hi&#x201D; &bogus; & so")
                              << QStringLiteral("Tom & Jerry <3 “hi” &bogus; & so");
    // A character reference to a control character is not decoded; its literal text is kept.
    QTest::newRow("control character entity kept as text")
        << QStringLiteral("a&#1;b") << QStringLiteral("a&#1;b");
    QTest::newRow("doubled spaces and line breaks")
        << QStringLiteral("  and  the\n\tearth  ") << QStringLiteral("and the earth");
    // Spaces before closing punctuation and after opening brackets and quotes are removed. Spaces
    // on the other side stay.
    QTest::newRow("space before punctuation")
        << QStringLiteral("light : and ; good ! really ? ( yes ) ‘ so ’ ”")
        << QStringLiteral("light: and; good! really? (yes) ‘so’”");
    // Line ends, line breaks and division milestones each become a single space between the words.
    QTest::newRow("line and paragraph boundaries")
        << QStringLiteral("rooms.<l eID=\"a\"/><lb/>We<div sID=\"p\"/>will")
        << QStringLiteral("rooms. We will");
    // Everything after the marker that closes the book's division is cut off, including the
    // glossary that follows.
    QTest::newRow("text after the end of the book")
        << QStringLiteral("Amen. <chapter eID=\"Rev.22\"/><div canonical=\"true\" eID=\"g1\" "
                          "osisID=\"Rev\" type=\"book\"/> "
                          "<div sID=\"g2\" type=\"glossary\"/> The following words")
        << QStringLiteral("Amen.");
    // The paragraph sign is removed together with the space after it.
    QTest::newRow("paragraph sign")
        << QStringLiteral("¶ For God so loved") << QStringLiteral("For God so loved");
    // Input made only of markup gives an empty string, not a single space.
    QTest::newRow("only markup") << QStringLiteral(
        "<div eID=\"gen25\" type=\"x-p\"/> <note>x</note>")
                                 << QString();
    // An unterminated tag at the end is dropped from its "<" onward, and the trailing space before
    // it is trimmed.
    QTest::newRow("cut-off tag") << QStringLiteral("In the <w lemma=\"strong")
                                 << QStringLiteral("In the");
    // An unclosed note swallows the rest of the input.
    QTest::newRow("unclosed note")
        << QStringLiteral("word<note>never closed") << QStringLiteral("word");
    // Close tags with no opener are removed, and so is a lone ">" left in the text.
    QTest::newRow("stray close tags")
        << QStringLiteral("a</note></title> b >") << QStringLiteral("a b");
}

void TestImport::cleanOsis()
{
    QFETCH(QString, raw);
    QFETCH(QString, expected);
    QCOMPARE(VerseText::cleanOsis(raw), expected);
}

// Headings written "T" (title) or "S" (speaker), their offset, a colon and their text,
// joined with " | ".
QString headingsText(const QList<VerseText::Heading> &headings)
{
    // Example: a speaker label at offset 16 becomes "S16:Friends". An empty list joins to an empty
    // string, which the rows use for "no headings".
    QStringList parts;
    for (const VerseText::Heading &heading : headings)
        parts << QStringLiteral("%1%2:%3")
                     .arg(heading.speaker ? QLatin1Char('S') : QLatin1Char('T'))
                     .arg(heading.at)
                     .arg(heading.text);
    return parts.join(QStringLiteral(" | "));
}

void TestImport::cleanVerse_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("headings");

    // As the KJV module has Psalm 36:1: Strong's words, an added word and the divine name in
    // the title, which comes before the verse's own words.
    QTest::newRow("canonical psalm title")
        << QStringLiteral("<div type=\"x-milestone\" subType=\"x-preverse\" sID=\"pv1\"/><title "
                          "canonical=\"true\" type=\"psalm\">To the chief <w "
                          "lemma=\"strong:H5329\">Musician</w>, <transChange type=\"added\">A "
                          "Psalm</transChange> of the <divineName><w>Lord</w></divineName>"
                          "<note>n</note>.</title> <lg sID=\"g1\"/> <l level=\"1\" sID=\"g2\"/> "
                          "<div type=\"x-milestone\" subType=\"x-preverse\" eID=\"pv1\"/>The "
                          "<w>transgression</w> of the wicked")
        << QStringLiteral("The transgression of the wicked")
        << QStringLiteral("T0:To the chief Musician, A Psalm of the LORD.");
    // A psalm title without a canonical attribute is kept as a heading. One marked "false" is
    // dropped, as the next row shows.
    QTest::newRow("psalm title without the canonical mark")
        << QStringLiteral("<title type=\"psalm\">A Song.</title>Sing") << QStringLiteral("Sing")
        << QStringLiteral("T0:A Song.");
    QTest::newRow("psalm title marked not canonical")
        << QStringLiteral("<title type=\"psalm\" canonical=\"false\">A Song.</title>Sing")
        << QStringLiteral("Sing") << QString();
    // The KJV's acrostic letters in Psalm 119 and its epistle subscriptions.
    QTest::newRow("other titles dropped")
        << QStringLiteral("<title><foreign>ב BETH.</foreign></title>Wherewithal shall "
                          "<title type=\"x-section\">Sub</title>a young man")
        << QStringLiteral("Wherewithal shall a young man") << QString();
    // The speaker comes before any verse text, so its offset is 0 and it yields "S0:Beloved".
    QTest::newRow("speaker before the verse")
        << QStringLiteral("<speaker>Beloved</speaker> <lg sID=\"g\"/> <l level=\"1\"/>Let him "
                          "kiss me")
        << QStringLiteral("Let him kiss me") << QStringLiteral("S0:Beloved");
    // Song of Solomon 1:4 in the WEB: two speakers take turns inside one verse.
    QTest::newRow("speakers inside the verse")
        << QStringLiteral(
               "Into his rooms.<l eID=\"a\"/> <lg eID=\"b\"/> <speaker>Friends</speaker> "
               "<lg sID=\"c\"/> <l sID=\"d\"/>We will be glad!<l eID=\"d\"/> <lg "
               "eID=\"c\"/> <speaker> Beloved </speaker> <lg sID=\"e\"/>They are right.")
        << QStringLiteral("Into his rooms. We will be glad! They are right.")
        << QStringLiteral("S16:Friends | S33:Beloved");
    // Offsets count characters of the cleaned text up to where the heading stands. "said, “" is
    // seven characters, hence S7. In the row above, "Into his rooms. " is 16 characters, and "We
    // will be glad! " brings it to 33.
    QTest::newRow("after an opening quote")
        << QStringLiteral("said, “<speaker>Voice</speaker> Come") << QStringLiteral("said, “Come")
        << QStringLiteral("S7:Voice");
    // A speaker after the last word takes the full text length, 5 for "Amen.", because the
    // trailing space is trimmed first.
    QTest::newRow("at the end") << QStringLiteral("Amen. <speaker>Choir</speaker>")
                                << QStringLiteral("Amen.") << QStringLiteral("S5:Choir");
    // A speaker whose content cleans to nothing is dropped rather than kept as an empty heading.
    QTest::newRow("empty speaker") << QStringLiteral("<speaker> <note>n</note></speaker>Go")
                                   << QStringLiteral("Go") << QString();
    // Escaped markup in the module is text, in the verse as in its title: it reaches the
    // Bible file as characters and is shown as written.
    QTest::newRow("escaped markup stays text")
        << QStringLiteral("<title type=\"psalm\">A &lt;b&gt;Song&lt;/b&gt;</title>See "
                          "&lt;img src=\"/etc/passwd\"&gt; &amp; <b>bold</b>")
        << QStringLiteral("See <img src=\"/etc/passwd\"> & bold")
        << QStringLiteral("T0:A <b>Song</b>");
}

void TestImport::cleanVerse()
{
    QFETCH(QString, raw);
    QFETCH(QString, text);
    QFETCH(QString, headings);
    const VerseText::CleanVerse verse = VerseText::cleanVerse(raw);
    QCOMPARE(verse.text, text);
    QCOMPARE(headingsText(verse.headings), headings);
    // The plain cleaner must give exactly the same text as cleanVerse, so keeping the headings is
    // the only difference between the two.
    QCOMPARE(VerseText::cleanOsis(raw), text);
}

void TestImport::cleanVerse_words_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("words"); // as the Bible file writes them

    // The words string lists offset:length:numbers for each tagged word, counted in the cleaned
    // text. Here "For" is 0:3, "God" 4:3, "loved" 8:5, and "the world" is one word at 14:9. The
    // paragraph sign is already gone when counting, and leading zeros are dropped, so G0025 is
    // written G25.
    QTest::newRow("KJV John 3:16, opening")
        << QStringLiteral("<q marker=\"\">¶ <w lemma=\"strong:G1063\">For</w> <w "
                          "lemma=\"strong:G2316\">God</w> <w lemma=\"strong:G0025\">loved</w> <w "
                          "lemma=\"strong:G2889\">the world</w>, that</q>")
        << QStringLiteral("For God loved the world, that")
        << QStringLiteral("0:3:G1063 4:3:G2316 8:5:G25 14:9:G2889");
    // Two numbers in one lemma are joined with "+", and the morph attribute follows after another
    // colon.
    QTest::newRow("two numbers and morphology")
        << QStringLiteral("<w lemma=\"strong:H0853 strong:H0430\" morph=\"strongMorph:TH8804\">God"
                          "</w> said")
        << QStringLiteral("God said") << QStringLiteral("0:3:H853+H430:strongMorph:TH8804");
    // Blanks inside the w element are trimmed off the span: "word" starts at 2 with length 4.
    QTest::newRow("blanks inside the word stay outside it")
        << QStringLiteral("a <w lemma=\"strong:G1\"> word </w> b") << QStringLiteral("a word b")
        << QStringLiteral("2:4:G1");
    // Only strong: lemmas are tagged, and a w inside a note disappears with the note. No words are
    // written, so the expected string is empty.
    QTest::newRow("a word with no number, and one in a note, are not tagged")
        << QStringLiteral("<w>the</w> <w lemma=\"lemma.TR:x\">Son</w><note><w "
                          "lemma=\"strong:G5\">n</w></note> came")
        << QStringLiteral("the Son came") << QString();
    // Offsets are taken after the title is removed, so the capitalised "LORD" starts at 0.
    QTest::newRow("after a psalm title, the divine name in capitals")
        << QStringLiteral("<title type=\"psalm\">A Psalm.</title> <w lemma=\"strong:H3068\">"
                          "<divineName>Lord</divineName></w>, how")
        << QStringLiteral("LORD, how") << QStringLiteral("0:4:H3068");
    // A w element cut off by the end of the input stays untagged, though its text is kept.
    QTest::newRow("cut off inside a word")
        << QStringLiteral("<w lemma=\"strong:G1\">Grace</w> <w lemma=\"strong:G2\">and")
        << QStringLiteral("Grace and") << QStringLiteral("0:5:G1");
}

void TestImport::cleanVerse_words()
{
    QFETCH(QString, raw);
    QFETCH(QString, text);
    QFETCH(QString, words);
    const VerseText::CleanVerse verse = VerseText::cleanVerse(raw);
    QCOMPARE(verse.text, text);
    // wordsText writes the list in the format the Bible file uses, so this compares exactly what
    // the file would hold.
    QCOMPARE(VerseText::wordsText(verse.words), words);
}

void TestImport::osisRefText_data()
{
    QTest::addColumn<QString>("osisRef");
    QTest::addColumn<QString>("expected");

    QTest::newRow("verse") << QStringLiteral("John.3.16") << QStringLiteral("John 3:16");
    // OSIS abbreviations expand to full English names; numbered books get a space after the
    // number.
    QTest::newRow("numbered book")
        << QStringLiteral("1Chr.6.2") << QStringLiteral("1 Chronicles 6:2");
    // A range inside one chapter repeats only the verse. A range across chapters (next row)
    // repeats chapter and verse.
    QTest::newRow("verse range") << QStringLiteral("Exod.6.16-Exod.6.20")
                                 << QStringLiteral("Exodus 6:16-20");
    QTest::newRow("across chapters")
        << QStringLiteral("Gen.1.31-Gen.2.3") << QStringLiteral("Genesis 1:31-2:3");
    QTest::newRow("chapter") << QStringLiteral("Ps.23") << QStringLiteral("Psalms 23");
    QTest::newRow("chapter range") << QStringLiteral("Ruth.1-Ruth.2") << QStringLiteral("Ruth 1-2");
    // A book outside the 66, a non-numeric chapter, a bare book and empty input all give an empty
    // string.
    QTest::newRow("apocrypha") << QStringLiteral("Wis.2") << QString();
    QTest::newRow("garbage") << QStringLiteral("Gen.x.1") << QString();
    QTest::newRow("book only") << QStringLiteral("Gen") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestImport::osisRefText()
{
    QFETCH(QString, osisRef);
    QFETCH(QString, expected);
    QCOMPARE(VerseText::osisRefText(osisRef), expected);
}

void TestImport::dictEntryHtml_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("expected");

    // A leading lb is dropped, and later ones become <br/>. Each osisRef reference is written from
    // the osisRef instead of the shown text, so the bare "16" reads "Romans 8:16". A space is
    // added after the comma that followed it.
    QTest::newRow("lines and references") << QStringLiteral(
        "<entryFree n=\"ABBA\"> <def> <lb/>→ Father <ref osisRef=\"Mark.14.36\">Mr 14:36</ref>;"
        "<ref osisRef=\"Rom.8.15\">Ro 8:15</ref>,<ref osisRef=\"Rom.8.16\">16</ref>"
        " <lb/>→ Sons <ref osisRef=\"Gal.4.6\">Ga 4:6</ref></def> </entryFree>")
                                          << QStringLiteral("→ Father Mark 14:36; Romans 8:15, "
                                                            "Romans 8:16<br/>→ Sons Galatians 4:6");
    // A list item starts a new line indented by four non-breaking spaces. A target reference to
    // another entry keeps only its shown text.
    QTest::newRow("list item and cross link")
        << QStringLiteral("<def>1. A judge <list> <item>See <ref "
                          "target=\"Nave:ACHBOR\">ACHBOR</ref></item> </list> <lb/>2. More</def>")
        << QStringLiteral("1. A judge<br/>&nbsp;&nbsp;&nbsp;&nbsp;See ACHBOR<br/>2. More");
    // A reference to a book outside the 66 keeps its shown text. The entry's other tags are
    // dropped, and the text is HTML-escaped again, so the decoded ampersand reappears as &amp;.
    QTest::newRow("unknown book keeps its text and text is escaped")
        << QStringLiteral(
               "Song of <ref osisRef=\"PrAzar.1.2\">Azariah 2</ref> &amp; <b>more</b> &lt;x&gt;")
        << QStringLiteral("Song of Azariah 2 &amp; more &lt;x&gt;");
    // An unclosed reference keeps its shown text as written.
    QTest::newRow("unclosed reference")
        << QStringLiteral("See <ref osisRef=\"Gen.1.1\">Ge 1:1") << QStringLiteral("See Ge 1:1");
}

void TestImport::dictEntryHtml()
{
    QFETCH(QString, raw);
    QFETCH(QString, expected);
    QCOMPARE(VerseText::dictEntryHtml(raw), expected);
}

void TestImport::commentaryHtml_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("html");

    // The x-s2 title becomes both the entry heading and an h4. Each x-p start or end milestone
    // closes one paragraph and opens the next, and the preverse milestones leave no trace.
    QTest::newRow("title and paragraphs")
        << QStringLiteral("<div type=\"x-milestone\" subType=\"x-preverse\" sID=\"pv1\"/><title "
                          "type=\"x-s2\">Chapter 23</title> <div sID=\"g1\" type=\"x-p\"/> <div "
                          "type=\"x-milestone\" subType=\"x-preverse\" eID=\"pv1\"/>Confidence in "
                          "God's care. <div eID=\"g1\" type=\"x-p\"/> <div sID=\"g2\" "
                          "type=\"x-p\"/>The Lord is my shepherd.<div eID=\"g2\" type=\"x-p\"/>")
        << QStringLiteral("Chapter 23")
        << QStringLiteral("<h4>Chapter 23</h4><p>Confidence in God's care.</p><p>The Lord is my "
                          "shepherd.</p>");
    // Italics still open at a paragraph break are closed before it and reopened after it, so each
    // p holds balanced tags.
    QTest::newRow("emphasis across a paragraph")
        << QStringLiteral("<hi type=\"italic\">one<div sID=\"a\" type=\"x-p\"/>two</hi> three")
        << QString() << QStringLiteral("<p><i>one</i></p><p><i>two</i> three</p>");
    // An unknown hi type keeps its text without a tag, and an empty bold element writes nothing at
    // all.
    QTest::newRow("bold and unknown emphasis")
        << QStringLiteral("<hi type=\"bold\">Verses 28-31</hi> <div eID=\"g\" type=\"x-p\"/> "
                          "That is <hi type=\"super\">good</hi><hi type=\"bold\"></hi>")
        << QString() << QStringLiteral("<p><b>Verses 28-31</b></p><p>That is good</p>");
    // References in the module's own notation take their book from the resolver and their numbers
    // from the shown text. OSIS references are written from the osisRef, so a bare "51" becomes
    // "John 6:51".
    QTest::newRow("references written out") << QStringLiteral(
        "God <reference osisRef=\"joh 3:3 joh 3:5\">John 3:3,5</reference>; <reference "
        "osisRef=\"joh 1:12 joh 1:13\"> 1:12,13</reference>; <reference "
        "osisRef=\"Rev.13.8\">13:8</reference>, <reference osisRef=\"John.6.51\">51</reference>")
                                            << QString()
                                            << QStringLiteral("<p>God John 3:3,5; John 1:12,13; "
                                                              "Revelation 13:8, John 6:51</p>");
    // A space is put between a reference and a word glued to it, and quote marks are escaped. A
    // module prefix in the osisRef does not stop the reference being resolved.
    QTest::newRow("glued and quoted references")
        << QStringLiteral("see<reference osisRef=\"Ps.23.1\">Ps 23:1</reference>and (See "
                          "\"<reference osisRef=\"Scofield:Mt 6:33\">Matthew 6:33</reference>\")")
        << QString() << QStringLiteral("<p>see Psalms 23:1 and (See &quot;Matthew 6:33&quot;)</p>");
    // A reference whose shown text is words rather than numbers keeps those words unchanged.
    QTest::newRow("words in a reference stay")
        << QStringLiteral("<reference osisRef=\"ge 1\">Read first chapter of Genesis</reference>")
        << QString() << QStringLiteral("<p>Read first chapter of Genesis</p>");
    // Each list item and each table row becomes a paragraph, with the cells of a row joined by a
    // space. lb becomes <br/> inside the current paragraph.
    QTest::newRow("lists, table rows and line breaks")
        << QStringLiteral("<list><item>(1) first</item><item>(2) second</item></list><table>"
                          "<row><cell>God creates.</cell><cell>(1-2)</cell></row></table>a<lb/>b")
        << QString()
        << QStringLiteral(
               "<p>(1) first</p><p>(2) second</p><p>God creates. (1-2)</p><p>a<br/>b</p>");
    // A note goes with its content. An unknown element such as script loses its tags but keeps its
    // text, escaped like all other text.
    QTest::newRow("notes dropped, text escaped")
        << QStringLiteral("a <note>hidden</note>b &amp; c &lt;d&gt; <script>x()</script>")
        << QString() << QStringLiteral("<p>a b &amp; c &lt;d&gt; x()</p>");
    // References inside a title are written out too, in both the heading and the h4.
    QTest::newRow("reference in a title")
        << QStringLiteral("<title>On <reference osisRef=\"Ps.23\">Ps 23</reference></title>")
        << QStringLiteral("On Psalms 23") << QStringLiteral("<h4>On Psalms 23</h4>");
    // The open bold is closed at the end, and the cut-off tag after it is dropped.
    QTest::newRow("cut-off tag") << QStringLiteral("kept <hi type=\"bold\">bold <hi") << QString()
                                 << QStringLiteral("<p>kept <b>bold</b></p>");
    // Input of nothing but milestones gives an empty html and heading, so no empty paragraph is
    // written.
    QTest::newRow("only markup") << QStringLiteral(
        "<chapter n=\"23\" osisID=\"Ps.23\" sID=\"Ps.23\"/> <div eID=\"g\" "
        "type=\"x-p\"/> <div eID=\"h\" type=\"introduction\"/>")
                                 << QString() << QString();
}

void TestImport::commentaryHtml()
{
    QFETCH(QString, raw);
    QFETCH(QString, heading);
    QFETCH(QString, html);
    // fakeResolve answers the module-notation references in the rows above.
    const CommentaryText::Entry entry = CommentaryText::toHtml(raw, &fakeResolve);
    QCOMPARE(entry.html, html);
    QCOMPARE(entry.heading, heading);
}

void TestImport::referenceText_data()
{
    QTest::addColumn<QString>("osisRef");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("expected");

    QTest::newRow("osis verse shown bare") << "John.6.51"
                                           << "51"
                                           << "John 6:51";
    QTest::newRow("osis range") << "Luke.14.18-Luke.14.20"
                                << "Lu 14:18-20"
                                << "Luke 14:18-20";
    QTest::newRow("own notation, book shown") << "joh 3:3 joh 3:5 joh 3:6"
                                              << "John 3:3,5,6"
                                              << "John 3:3,5,6";
    QTest::newRow("own notation, book left out") << "joh 1:12 joh 1:13"
                                                 << " 1:12,13"
                                                 << "John 1:12,13";
    QTest::newRow("module prefix, abbreviation") << "Scofield:Mt 6:33"
                                                 << "Mt 6:33"
                                                 << "Matthew 6:33";
    QTest::newRow("verse number only") << "joh 3:3"
                                       << "3"
                                       << "John 3:3";
    QTest::newRow("unknown book keeps the text") << "xyz 1:1"
                                                 << "Xyz 1:1"
                                                 << "Xyz 1:1";
    QTest::newRow("no osisRef") << ""
                                << "Jn 3:16"
                                << "Jn 3:16";
    QTest::newRow("words") << "ge 1"
                           << "Read first chapter of Genesis"
                           << "Read first chapter of Genesis";
}

void TestImport::referenceText()
{
    QFETCH(QString, osisRef);
    QFETCH(QString, shown);
    QFETCH(QString, expected);
    // Rows whose osisRef contains a dot are OSIS references, which need no resolver. Only the
    // other rows are also checked with an empty resolver, which returns the shown text with its
    // spacing simplified, e.g. " 1:12,13" as "1:12,13".
    QCOMPARE(CommentaryText::referenceText(osisRef, shown, &fakeResolve), expected);
    // Without a resolver, the module's own notation is kept as shown.
    if (!osisRef.contains(QLatin1Char('.')))
        QCOMPARE(CommentaryText::referenceText(osisRef, shown, {}), shown.simplified());
}

void TestImport::headingLastVerse_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<int>("verse");
    QTest::addColumn<int>("last");

    // Only a bold "Verse" or "Verses" heading at the start of a paragraph counts. For the second
    // number to be taken, the first must be the verse asked for; otherwise the verse itself comes
    // back, as in "names another verse".
    QTest::newRow("range heading") << "<p><b>Verses 28-31</b></p><p>That</p>" << 28 << 31;
    QTest::newRow("en dash") << "<p><b>Verses 10\u201312</b> are</p>" << 10 << 12;
    QTest::newRow("one verse") << "<p><b>Verse 5</b></p>" << 5 << 5;
    QTest::newRow("names another verse") << "<p><b>Verses 3-5</b></p>" << 4 << 4;
    // A range that runs backwards, or one implausibly long, is ignored, and the verse itself comes
    // back.
    QTest::newRow("backwards") << "<p><b>Verses 9-1</b></p>" << 9 << 9;
    QTest::newRow("absurd length") << "<p><b>Verses 1-999</b></p>" << 1 << 1;
    // A range heading after an introduction paragraph still counts.
    QTest::newRow("after an introduction")
        << "<h4>Genesis</h4><p>In the</p><p><b>Verses 1-2</b></p>" << 1 << 2;
    // In a run of single-verse headings the highest number is kept, here 6. The later "Verse 1."
    // does not lower it.
    QTest::newRow("verse by verse") << "<p><b>Verse 1.</b> The</p><p><b>Verse 2.</b> He</p><p>"
                                       "<b>Verse 6.</b> Surely</p><p><b>Verse 1.</b> Hints</p>"
                                    << 1 << 6;
    // An unbolded mention, a mention mid-sentence and another word beginning "Verse" are not
    // headings, so the given verse comes back.
    QTest::newRow("sentence about a verse") << "<p>Verse 14 has a reference</p>" << 3 << 3;
    QTest::newRow("inside a sentence") << "<p>as in Verses 1-6 above</p>" << 1 << 1;
    QTest::newRow("other word") << "<p>Versed in the law 3-9</p>" << 3 << 3;
    QTest::newRow("no heading") << "<p>born again</p>" << 3 << 3;
}

void TestImport::headingLastVerse()
{
    QFETCH(QString, html);
    QFETCH(int, verse);
    QFETCH(int, last);
    QCOMPARE(CommentaryText::headingLastVerse(html, verse), last);
}

void TestImport::commentRanges_data()
{
    QTest::addColumn<QStringList>("verses"); // "book chapter:verse chapterEnd text"
    QTest::addColumn<QStringList>("comments"); // "book chapter:verse-last"

    // Consecutive verses of one chapter with the same text merge, so 3:1 to 3:3 is one comment.
    // The gap at 3:4 and the change of chapter each start a new comment even with equal text. 4:2
    // differs in text.
    QTest::newRow("linked verses become one comment")
        << QStringList {"43 3:1 36 A", "43 3:2 36 A", "43 3:3 36 A",
                        "43 3:5 36 A", "43 4:1 54 A", "43 4:2 54 B"}
        << QStringList {"43 3:1-3", "43 3:5-5", "43 4:1-1", "43 4:2-2"};
    // "Verses 28-31" would widen 8:28 to 31, but the next comment starts at 8:30, so the range
    // stops at 29.
    QTest::newRow("heading widens up to the next comment")
        << QStringList {"45 8:28 39 <p><b>Verses 28-31</b></p><p>That</p>", "45 8:30 39 x"}
        << QStringList {"45 8:28-29", "45 8:30-30"};
    // The bold verse headings in 23:1 reach verse 9, beyond the chapter's last verse 6, so the
    // range is cut at 6. The next chapter's heading is honoured up to 3.
    QTest::newRow("heading stops at the chapter's end")
        << QStringList {"19 23:1 6 <p><b>Verse 1.</b> A</p><p><b>Verse 9.</b> B</p>",
                        "19 24:1 10 <p><b>Verses 1-3</b></p>"}
        << QStringList {"19 23:1-6", "19 24:1-3"};
    // Verse 0 entries are introductions. They keep the range 0-0 even when their text holds a
    // range.
    QTest::newRow("introductions cover no verses")
        << QStringList {"1 0:0 0 <p>Verses 1-5</p>", "1 1:0 31 <p>Verses 0-5</p>"}
        << QStringList {"1 0:0-0", "1 1:0-0"};
}

void TestImport::commentRanges()
{
    QFETCH(QStringList, verses);
    QFETCH(QStringList, comments);
    // Captures book, chapter, verse, the chapter's last verse and the text, in that order, from
    // one data line.
    static const QRegularExpression line(QStringLiteral("^(\\d+) (\\d+):(\\d+) (\\d+) (.*)$"));
    QList<CommentaryText::Comment> added;
    for (const QString &verse : std::as_const(verses)) {
        const QRegularExpressionMatch m = line.match(verse);
        QVERIFY(m.hasMatch());
        // When addVerse reports true, a new comment was added. The test then gives that last
        // comment the verse's text as its HTML, which widenByHeadings reads.
        if (CommentaryText::addVerse(added, m.captured(1).toInt(), m.captured(2).toInt(),
                                     m.captured(3).toInt(), m.captured(4).toInt(), m.captured(5)))
            added.last().html = m.captured(5);
    }
    // The returned count must equal the number of comments that span more than one verse, tallied
    // below from the result.
    const int ranges = CommentaryText::widenByHeadings(added);
    QStringList result;
    int several = 0;
    for (const CommentaryText::Comment &c : std::as_const(added)) {
        result << QStringLiteral("%1 %2:%3-%4").arg(c.book).arg(c.chapter).arg(c.verse).arg(c.last);
        // The comparison adds 1 for each comment whose range covers several verses.
        several += c.last > c.verse;
    }
    QCOMPARE(result, comments);
    QCOMPARE(ranges, several);
}

void TestImport::lexiconEntry_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QChar>("prefix");
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("html");

    // The title is the prefix plus the number without leading zeros. The keys hold that number,
    // the key as given, the headword, the headword without accents and in lower case, and the
    // transliteration without accents. In the HTML, the headword is bold, the transliteration
    // italic and the pronunciation in brackets, and a Strong's reference becomes a strongs: link.
    QTest::newRow("greek word")
        << "00026" << QChar(u'G')
        << QStringLiteral(
               "<entryFree n=\"00026\">     <orth>ἀγάπη</orth> <orth "
               "type=\"writing\">A)GA/PH</orth>"
               "   <orth rend=\"bold\" type=\"trans\">agápē</orth>    <pron "
               "rend=\"italic\">ag-ah'-pay</pron><lb/> <lb/> <def><orig>from <ref "
               "target=\"StrongsGreek:25\">G25</ref>;</orig><lb/> love, i.e. affection:--charity. "
               "</def> </entryFree>")
        << "G26" << QStringList {"26", "00026", "ἀγάπη", "αγαπη", "agape"}
        << QStringLiteral("<p><b>ἀγάπη</b> <i>agápē</i> (ag-ah'-pay)</p><p>from <a "
                          "href=\"strongs:G25\">G25</a>;<br/>love, i.e. affection:--charity.</p>");
    // The module names itself as the target of references to Hebrew entries.
    QTest::newRow("hebrew number in the greek lexicon")
        << "00002" << QChar(u'G')
        << QStringLiteral("<orth>Ἀαρών</orth><def><orig>of Hebrew origin (<ref "
                          "target=\"StrongsGreek:0175\">H0175</ref>);</orig></def>")
        << "G2" << QStringList {"2", "00002", "Ἀαρών", "ααρων"}
        << QStringLiteral("<p><b>Ἀαρών</b></p><p>of Hebrew origin (<a "
                          "href=\"strongs:H175\">H175</a>);</p>");
    // The headword and transliteration arrive double-encoded and are repaired before the keys are
    // made, and doubled spaces collapse to one. The keys use the given key "00157" even though n
    // says "157". The osisRef reference is written out as plain text, not as a link.
    QTest::newRow("hebrew read as windows-1252")
        << "00157" << QChar(u'H')
        << QStringLiteral("<entryFree n=\"157\"><orth>×\u0090×”×‘</orth><lb/><orth rend=\"bold\" "
                          "type=\"trans\">'Ã¢hab  'Ã¢hÃªb</orth> <pron "
                          "rend=\"italic\">aw-hab'</pron><lb/><def>to <hi rend=\"italic\">have "
                          "affection</hi> for: - love. See <ref "
                          "target=\"StrongsHebrew:1\">H1</ref>, <ref osisRef=\"Gen.1.1\">Gen "
                          "1:1</ref></def></entryFree>")
        << "H157" << QStringList {"157", "00157", "אהב", "ahab", "aheb"}
        << QStringLiteral("<p><b>אהב</b> <i>'âhab 'âhêb</i> (aw-hab')</p><p>to <i>have "
                          "affection</i> for: - love. See <a href=\"strongs:H1\">H1</a>, "
                          "Genesis 1:1</p>");
    // Escaped markup in the headword stays text in both the HTML and the keys. A further key keeps
    // only its letters.
    QTest::newRow("markup in the word is escaped")
        << "7" << QChar(u'H') << QStringLiteral("<orth>&lt;b&gt;</orth><def>x &amp; y</def>")
        << "H7" << QStringList {"7", "<b>", "b"}
        << QStringLiteral("<p><b>&lt;b&gt;</b></p><p>x &amp; y</p>");
    // With no content, the keys are just the two number forms and the HTML is empty.
    QTest::newRow("nothing but markup") << "00010" << QChar(u'G') << QStringLiteral("<entryFree/>")
                                        << "G10" << QStringList {"10", "00010"} << QString();
}

void TestImport::lexiconEntry()
{
    QFETCH(QString, key);
    QFETCH(QChar, prefix);
    QFETCH(QString, raw);
    QFETCH(QString, title);
    QFETCH(QStringList, keys);
    QFETCH(QString, html);
    // The second row shows that a link takes its letter and number from the reference text, H0175
    // giving strongs:H175, whatever module the target attribute names.
    const LexiconText::Entry entry = LexiconText::toEntry(key, prefix, raw);
    QCOMPARE(entry.title, title);
    QCOMPARE(entry.keys, keys);
    QCOMPARE(entry.html, html);
}

void TestImport::repairDoubleEncoding_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // The first four rows pair text whose UTF-8 bytes were read as single-byte characters with the
    // text it should be.
    QTest::newRow("hebrew as windows-1252") << QStringLiteral("×\u0090×”×‘") << "אהב";
    QTest::newRow("hebrew as latin-1") << QStringLiteral("×\u0090×\u0094×\u0091") << "אהב";
    QTest::newRow("greek as windows-1252") << QStringLiteral("á¼€Î³Î¬Ï€Î·") << "ἀγάπη";
    QTest::newRow("accented letter") << QStringLiteral("'Ã¢hab") << "'âhab";
    // Text that is already right, genuine accented Latin-1 letters and plain ASCII all come back
    // unchanged.
    QTest::newRow("correct text stays") << "אהב"
                                        << "אהב";
    QTest::newRow("latin-1 text stays") << "café naïve"
                                        << "café naïve";
    QTest::newRow("ascii stays") << "abc"
                                 << "abc";
    // A string with an incomplete sequence is returned exactly as given.
    QTest::newRow("broken sequence stays")
        << QStringLiteral("Ã© and ×") << QStringLiteral("Ã© and ×");
    QTest::newRow("empty") << ""
                           << "";
}

void TestImport::repairDoubleEncoding()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(LexiconText::repairDoubleEncoding(text), expected);
}

void TestImport::checkedDriver_data()
{
    QTest::addColumn<QString>("stated");
    QTest::addColumn<QList<qint64>>("bytes");
    QTest::addColumn<QString>("expected");

    // Index entries of the KJV versification, introductions included.
    QTest::newRow("zCom4 stated, zCom files (Debian's MHCC)")
        << "zCom4" << QList<qint64> {241150, 82460} << "zCom";
    // Sizes that are twelve bytes per entry (289380, 98952) confirm zCom4. In the first row, ten
    // bytes per entry (241150, 82460) turn the stated zCom4 into zCom.
    QTest::newRow("zCom4 stated and written (TDavid)")
        << "zCom4" << QList<qint64> {289380, 98952} << "zCom4";
    QTest::newRow("zCom stated and written (Scofield)")
        << "zCom" << QList<qint64> {241150, 82460} << "zCom";
    QTest::newRow("zCom stated, zCom4 files") << "zCom" << QList<qint64> {289380, 98952} << "zCom4";
    // A testament with no index file is left out of the check, so the Old Testament alone decides.
    QTest::newRow("old testament only") << "zCom4" << QList<qint64> {241150, 0} << "zCom";
    // When the sizes fit neither layout, or the files are missing, the stated driver is returned
    // unchanged.
    QTest::newRow("sizes fit neither") << "zCom4" << QList<qint64> {1001, 1001} << "zCom4";
    // When the two testaments fit different drivers, the stated one stands.
    QTest::newRow("one testament fits the other driver only")
        << "zCom4" << QList<qint64> {241150, 98952} << "zCom4";
    QTest::newRow("no index files") << "zCom4" << QList<qint64> {0, 0} << "zCom4";
    // Bible text drivers are checked the same way. Any other driver is returned as stated, even
    // when the sizes fit.
    QTest::newRow("bible text too") << "zText4" << QList<qint64> {241150, 82460} << "zText";
    QTest::newRow("other driver untouched")
        << "RawCom" << QList<qint64> {241150, 82460} << "RawCom";
}

void TestImport::checkedDriver()
{
    QFETCH(QString, stated);
    QFETCH(QList<qint64>, bytes);
    QFETCH(QString, expected);
    // The last argument gives the expected index entries per testament. Each row's byte counts are
    // ten or twelve times these numbers, or fit neither.
    QCOMPARE(ModuleIndex::checkedDriver(stated, bytes, {24115, 8246}), expected);
}

void TestImport::bookNames_fromLocaleText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QMap<int, QString>>("names");

    // Keys are book names as SWORD writes them: "I Samuel" maps to 9, "III John" to 64 and
    // "Revelation of John" to 66. The first of the two John lines wins, a line starting with # is
    // ignored, and the [Book Abbrevs] section is not read.
    QTest::newRow("UTF-8, SWORD's English keys")
        << QByteArray("[Meta]\nName=es\nEncoding=UTF-8\n\n[Text]\nGenesis=G\xc3\xa9nesis\n"
                      "I Samuel=1 Samuel\nIII John=3 Juan\nRevelation of John=Apocalipsis\n"
                      "John=Juan\nJohn=Second\n# Acts=Hechos\n\n[Book Abbrevs]\nJUAN=John\n")
        << QMap<int, QString> {{1, QString::fromUtf8("G\xc3\xa9nesis")},
                               {9, "1 Samuel"},
                               {43, "Juan"},
                               {64, "3 Juan"},
                               {66, "Apocalipsis"}};
    // The Encoding line selects Latin-1 decoding; CR line ends and the spaces around the name and
    // the "=" are trimmed.
    QTest::newRow("Latin-1") << QByteArray(
        "[Meta]\r\nEncoding=ISO8859-1\r\n[Text]\r\nGenesis = G\xe9nesis \r\n")
                             << QMap<int, QString> {{1, QString::fromUtf8("G\xc3\xa9nesis")}};
    // The program's own English names are accepted as keys too. Books outside the 66 and empty
    // values are skipped, and padding around a name is trimmed.
    QTest::newRow("our own names, unknown keys and empty names")
        << QByteArray("[Text]\n1 Kings=1 Reyes\nTobit=Tobias\nJude=\nMatthew=  Mateo  \n")
        << QMap<int, QString> {{11, "1 Reyes"}, {40, "Mateo"}};
    // Lines before the [Text] header and after the next header are not read.
    QTest::newRow("outside the [Text] section")
        << QByteArray("John=Juan\n[Other]\nActs=Hechos\n") << QMap<int, QString> {};
    // The explicit length keeps the leading NUL byte in the array. No usable line is found, so the
    // map stays empty.
    QTest::newRow("binary") << QByteArray("\x00\xff[Text]\n=\x01\n", 12) << QMap<int, QString> {};
}

void TestImport::bookNames_fromLocaleText()
{
    QFETCH(QByteArray, text);
    // QTEST fetches the "names" column and compares the result with it.
    QTEST(BookNames::fromLocaleText(text), "names");
}

void TestImport::bookNames_localeFileOfTheLanguage()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(TestUtil::writeFile(dir.filePath("es.conf"), "[Text]\nJohn=Juan\n"));
    QVERIFY(TestUtil::writeFile(dir.filePath("es-utf8.conf"), "[Text]\nJohn=Juan\n"));
    QVERIFY(TestUtil::writeFile(dir.filePath("fr.conf"), "[Text]\nJohn=Jean\n"));
    QVERIFY(TestUtil::writeFile(dir.filePath("en.conf"), "[Text]\nJohn=John\n"));
    // The missing folder comes first in the search list and must simply be passed over.
    const QStringList folders {dir.filePath("missing"), dir.path()};
    // When both exist, the -utf8 file of a language is preferred.
    QCOMPARE(BookNames::localeFile(folders, "es"), dir.filePath("es-utf8.conf"));
    QCOMPARE(BookNames::localeFile(folders, "fr"), dir.filePath("fr.conf"));
    // No file comes back for English, although en.conf exists, nor for unknown or empty names, nor
    // for names with path parts. "es/../fr" would lead to an existing file and is still refused.
    for (const char *none : {"en", "de", "", "../es", "es/../fr", "e"})
        QVERIFY2(BookNames::localeFile(folders, none).isEmpty(), none);

    // SWORD's own Spanish file names the books as the Reina-Valera does.
    const QString spanish =
        BookNames::localeFile({QString::fromLatin1(BookNames::kLocaleFolder)}, "es");
    if (spanish.isEmpty())
        QSKIP("SWORD's locale files are not installed (Debian package libsword-common)");
    const QMap<int, QString> names = BookNames::fromLocaleFile(spanish);
    // SWORD's Spanish file is expected to name all 66 books.
    QCOMPARE(names.size(), 66);
    QCOMPARE(names.value(1), QString::fromUtf8("G\xc3\xa9nesis"));
    QCOMPARE(names.value(43), QStringLiteral("Juan"));
    QCOMPARE(names.value(62), QStringLiteral("1 Juan"));
    QCOMPARE(names.value(66), QStringLiteral("Apocalipsis"));
}

void TestImport::importBible_data()
{
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("package");
    QTest::addColumn<int>("verseCount");
    // Psalm titles (with the WEB's acrostic letters in Psalm 119, which it marks canonical)
    // and the WEB's speakers in the Song of Solomon.
    QTest::addColumn<int>("titles");
    QTest::addColumn<int>("speakers");
    QTest::addColumn<QString>("genesis1_1");
    QTest::addColumn<QString>("john3_16");
    QTest::addColumn<QString>("revelation22_21");
    QTest::addColumn<QStringList>("names"); // of Genesis, John, 1 John, Revelation; none: English

    // This row expects no localized names, so the written Bible must carry no name attributes on
    // its books.
    QTest::newRow("KJV")
        << QStringLiteral("engKJV2006eb") << QStringLiteral("sword-text-kjv") << 31102 << 116 << 0
        << QStringLiteral("In the beginning God created the heaven and the earth.")
        << QStringLiteral(
               "For God so loved the world, that he gave his only begotten Son, that whosoever "
               "believeth in him should not perish, but have everlasting life.")
        << QStringLiteral("The grace of our Lord Jesus Christ be with you all. Amen.")
        << QStringList {};
    // Its deuterocanonical books follow Malachi in the module and must not shift the numbering.
    QTest::newRow("WEB")
        << QStringLiteral("engWEB2015eb") << QStringLiteral("sword-text-web") << 31095 << 138 << 29
        << QStringLiteral("In the beginning, God created the heavens and the earth.")
        << QStringLiteral(
               "For God so loved the world, that he gave his only born Son, that whoever "
               "believes in him should not perish, but have eternal life.")
        << QStringLiteral("The grace of the Lord Jesus Christ be with all the saints. Amen.")
        << QStringList {};
    // A Bible in another language: accented letters come through as they are.
    QTest::newRow("Reina-Valera 1909")
        << QStringLiteral("spaRV1909eb") << QStringLiteral("sword-text-sparv") << 31084 << 0 << 0
        << QStringLiteral("EN el principio crió Dios los cielos y la tierra.")
        << QStringLiteral("Porque de tal manera amó Dios al mundo, que ha dado á su Hijo "
                          "unigénito, para que todo aquel que en él cree, no se pierda, mas tenga "
                          "vida eterna.")
        << QStringLiteral("La gracia de nuestro Señor Jesucristo sea con todos vosotros. Amén.")
        << QStringList {QStringLiteral("Génesis"), QStringLiteral("Juan"), QStringLiteral("1 Juan"),
                        QStringLiteral("Apocalipsis")};
}

void TestImport::importBible()
{
    QFETCH(QString, module);
    QFETCH(QString, package);
    QFETCH(int, verseCount);
    QFETCH(int, titles);
    QFETCH(int, speakers);
    QFETCH(QString, genesis1_1);
    QFETCH(QString, john3_16);
    QFETCH(QString, revelation22_21);
    QFETCH(QStringList, names);
    // The skip comes after the fetches, so a skipped row still reports under its own name with the
    // package to install.
    SKIP_UNLESS_INSTALLED(module, package);
    QVERIFY(m_dir.isValid());

    // The output file name contains a space.
    const QString path = m_dir.filePath(module + QStringLiteral(" out.xml"));
    const RunResult run = runImport({QStringLiteral("bible"), module, path});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // The summary line is matched up to the arrow; the output path that follows is left unchecked.
    QVERIFY2(run.out.contains(
                 QStringLiteral("%1: 66 books, 1189 chapters, %2 verses, %3 titles, %4 speaker "
                                "labels -> ")
                     .arg(module)
                     .arg(verseCount)
                     .arg(titles)
                     .arg(speakers)),
             qPrintable(run.out));

    const ParsedBible bible = parseBible(path);
    QVERIFY2(bible.xmlError.isEmpty(), qPrintable(bible.xmlError));
    // Books must be numbered 1 to 66 in order. An extra book in the module would show up here as
    // an extra or shifted number.
    QList<int> oneTo66;
    for (int i = 1; i <= 66; ++i)
        oneTo66.append(i);
    QCOMPARE(bible.bookNumbers, oneTo66);
    QCOMPARE(bible.chapters, 1189);
    QCOMPARE(bible.verses.size(), verseCount);
    QCOMPARE(bible.verses.value(QStringLiteral("1 1:1")), genesis1_1);
    QCOMPARE(bible.verses.value(QStringLiteral("43 3:16")), john3_16);
    QCOMPARE(bible.verses.value(QStringLiteral("66 22:21")), revelation22_21);
    // Without expected names, the file must have no name attributes. Localized names are checked
    // only when SWORD's locale folder exists, since they are read from its files.
    if (names.isEmpty()) {
        QVERIFY(bible.bookNames.isEmpty());
    } else if (QFileInfo::exists(QString::fromLatin1(BookNames::kLocaleFolder))) {
        QCOMPARE(bible.bookNames.size(), 66);
        QCOMPARE((QStringList {bible.bookNames.value(1), bible.bookNames.value(43),
                               bible.bookNames.value(62), bible.bookNames.value(66)}),
                 names);
        // The program reads them, and a reference in them finds the verse.
        BibleManager store;
        // The scan covers the whole temporary folder, which can also hold other outputs of this
        // test object. translationNameForFile picks the translation of this file.
        store.scanTranslations(QFileInfo(path).absolutePath());
        const QString name = BibleManager::translationNameForFile(path);
        QCOMPARE(store.getTranslation(name)->findBook(43)->shownName, QStringLiteral("Juan"));
        // The preview is asked for with the Spanish book name, so the store must map "Juan" to
        // book 43. The preview only has to end with the verse text.
        QVERIFY(store.getVersePreview(name, QStringLiteral("Juan 3:16")).endsWith(john3_16));
    }

    // Every verse: no markup, markers or entities left, spacing tidy, nothing empty, and
    // nothing appended (the longest verse, Esther 8:9, has about 530 characters).
    static const QRegularExpression leftovers(
        QStringLiteral("[<>\\\\¶]|&[#a-z]|  | [,.;:!?)\\]”’]|[“‘(\\[] |^ | $|^$"));
    // The pattern above matches an angle bracket, backslash or paragraph sign, the start of an
    // entity, a double space, a space before closing punctuation or after opening punctuation, a
    // leading or trailing space, and an empty verse. The failure message shows the verse key, the
    // match and the verse.
    for (auto it = bible.verses.cbegin(); it != bible.verses.cend(); ++it) {
        const QRegularExpressionMatch m = leftovers.match(it.value());
        QVERIFY2(
            !m.hasMatch(),
            qPrintable(QStringLiteral("%1: \"%2\" in %3").arg(it.key(), m.captured(), it.value())));
        // The bound of 600 leaves room above the longest real verse but catches text run on from
        // other verses.
        QVERIFY2(it.value().size() < 600, qPrintable(it.key()));
    }
}

namespace {

// What diatheke prints for a key list: per verse "<book> <chapter>:<verse>: <text>" on one
// line, with any heading of the verse on the lines before it.
struct DiathekeVerse
{
    int chapter = 0;
    int verse = 0;
    QString text;
    QString heading;
};

// Each non-empty line that is not a verse line counts as heading text for the next verse and is
// cleared after it. A psalm title printed above verse 1 therefore lands in that verse's heading.
// Heading lines after the last verse are dropped. On a timeout or crash the list is empty.
QList<DiathekeVerse> runDiatheke(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral("diatheke"), args);
    QList<DiathekeVerse> verses;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return verses;
    // The book name is matched lazily up to the first " chapter:verse: ". For example, "Psalms
    // 23:1: The LORD is my shepherd" gives chapter 23 and verse 1.
    static const QRegularExpression label(QStringLiteral("^\\s*\\S.*? (\\d+):(\\d+): (.*)$"));
    QStringList heading;
    const QStringList lines =
        QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = label.match(line);
        if (!m.hasMatch()) {
            if (!line.trimmed().isEmpty())
                heading << line.trimmed();
            continue;
        }
        // The verse text is simplified, and the heading lines are joined with single spaces.
        verses.append(DiathekeVerse {m.captured(1).toInt(), m.captured(2).toInt(),
                                     m.captured(3).simplified(), heading.join(QLatin1Char(' '))});
        heading.clear();
    }
    return verses;
}

} // namespace

// The converted KJV against SWORD's own command-line tool: a sample of verses from both
// testaments, every psalm title, and a search count that only comes right with the titles.
void TestImport::importBible_matchesDiatheke()
{
    if (QStandardPaths::findExecutable(QStringLiteral("diatheke")).isEmpty())
        QSKIP("diatheke is not installed (Debian package diatheke)");
    SKIP_UNLESS_INSTALLED(QStringLiteral("engKJV2006eb"), QStringLiteral("sword-text-kjv"));
    QVERIFY(m_dir.isValid());
    // A folder of its own, so the store scans only this one file.
    const QString folder = m_dir.filePath(QStringLiteral("diatheke"));
    QVERIFY(QDir().mkpath(folder));
    const RunResult run = runImport({QStringLiteral("bible"), QStringLiteral("engKJV2006eb"),
                                     folder + QStringLiteral("/EnglishKJBible.xml")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(run.out.contains(QStringLiteral(", 116 titles, 0 speaker labels -> ")),
             qPrintable(run.out));

    // Read by the program's own store.
    BibleManager store;
    store.scanTranslations(folder);
    // The store is expected to name the translation read from this file "KJ".
    const BibleTranslation *kjv = store.getTranslation(QStringLiteral("KJ"));
    QVERIFY(kjv && !kjv->books.isEmpty());

    // Verses: diatheke's key, then where the store has it. Added words (printed in italics),
    // the divine name, notes, a paragraph sign, poetry and both testaments' ends.
    struct Sample
    {
        const char *key;
        int book;
        int chapter;
        int verse;
    };
    // Samples follow the order of the keys passed to diatheke, which prints the verses in that
    // order. Results are therefore matched by position.
    const Sample samples[] = {
        {"Genesis 1:2", 1, 1, 2},         {"Exodus 20:2", 2, 20, 2},    {"Ruth 1:16", 8, 1, 16},
        {"Esther 8:9", 17, 8, 9},         {"Psalm 3:1", 19, 3, 1},      {"Psalm 23:1", 19, 23, 1},
        {"Psalm 119:105", 19, 119, 105},  {"Song 1:2", 22, 1, 2},       {"Isaiah 53:5", 23, 53, 5},
        {"Malachi 4:6", 39, 4, 6},        {"Matthew 1:1", 40, 1, 1},    {"John 3:16", 43, 3, 16},
        {"Acts 8:37", 44, 8, 37},         {"Romans 16:27", 45, 16, 27}, {"1 John 5:7", 62, 5, 7},
        {"Revelation 22:21", 66, 22, 21},
    };
    QStringList keys;
    for (const Sample &sample : samples)
        keys << QString::fromLatin1(sample.key);
    const QList<DiathekeVerse> printed =
        runDiatheke({QStringLiteral("-b"), QStringLiteral("engKJV2006eb"), QStringLiteral("-f"),
                     QStringLiteral("plain"), QStringLiteral("-k"), keys.join(QLatin1Char(';'))});
    // The counts must agree before the position-by-position comparison below.
    QCOMPARE(printed.size(), qsizetype(std::size(samples)));
    for (qsizetype i = 0; i < printed.size(); ++i) {
        const Sample &sample = samples[i];
        QCOMPARE(printed[i].chapter, sample.chapter);
        QCOMPARE(printed[i].verse, sample.verse);
        const Chapter *chapter = kjv->findChapter(sample.book, sample.chapter);
        QVERIFY2(chapter, sample.key);
        // Stays empty if the store lacks the verse, which then fails the comparison.
        QString ours;
        for (const Verse &verse : chapter->verses) {
            if (verse.number == sample.verse)
                ours = verse.text;
        }
        // The paragraph sign is a printer's mark the program leaves out.
        QString theirs = printed[i].text;
        theirs.remove(QChar(0x00B6));
        // Simplified because removing the sign can leave a double or leading space.
        QCOMPARE(ours, theirs.simplified());
    }

    // Every psalm title, by the psalm it heads (diatheke shows the KJV's acrostic letters
    // in Psalm 119 as well; the module does not mark them canonical).
    const QList<DiathekeVerse> psalms =
        runDiatheke({QStringLiteral("-b"), QStringLiteral("engKJV2006eb"), QStringLiteral("-o"),
                     QStringLiteral("h"), QStringLiteral("-f"), QStringLiteral("plain"),
                     QStringLiteral("-k"), QStringLiteral("Psalms")});
    // diatheke prints every verse of the Psalms, so one missing or extra verse line changes this
    // count.
    QCOMPARE(psalms.size(), 2461);
    QMap<int, QString> theirTitles;
    // Only headings printed before verse 1 are taken as psalm titles, keyed by the psalm's number.
    for (const DiathekeVerse &verse : psalms) {
        if (verse.verse == 1 && !verse.heading.isEmpty())
            theirTitles.insert(verse.chapter, verse.heading);
    }
    QMap<int, QString> ourTitles;
    int headingsElsewhere = 0;
    // Every heading the store holds for Psalms must be a title at offset 0 of verse 1. Anything
    // else is counted in headingsElsewhere, which must stay 0.
    for (const Chapter &chapter : kjv->findBook(19)->chapters) {
        for (const Verse &verse : chapter.verses) {
            for (const Heading &heading : verse.headings) {
                if (verse.number == 1 && heading.kind == Heading::Kind::Title && heading.at == 0)
                    ourTitles.insert(chapter.number, heading.text);
                else
                    ++headingsElsewhere;
            }
        }
    }
    // The same 116 as in the tool's summary line.
    QCOMPARE(theirTitles.size(), 116);
    QCOMPARE(ourTitles, theirTitles);
    QCOMPARE(headingsElsewhere, 0);
    QCOMPARE(ourTitles.value(3),
             QStringLiteral("A Psalm of David, when he fled from Absalom his son."));

    // SWORD's search counts the verses whose entry holds "LORD" in any case, titles included:
    // Psalm 36's title is the one verse that has it only there. The search finds as many,
    // by its walk and through its word index, and a phrase of the title opens that psalm.
    QProcess search;
    search.start(QStringLiteral("diatheke"),
                 {QStringLiteral("-b"), QStringLiteral("engKJV2006eb"), QStringLiteral("-s"),
                  QStringLiteral("phrase"), QStringLiteral("-k"), QStringLiteral("LORD")});
    QVERIFY(search.waitForFinished(60000));
    // The count is read from diatheke's "N matches total" line.
    const QRegularExpressionMatch total =
        QRegularExpression(QStringLiteral("(\\d+) matches total"))
            .match(QString::fromUtf8(search.readAllStandardOutput()));
    QVERIFY(total.hasMatch());
    QCOMPARE(total.captured(1).toInt(), 6782);
    // The word index is built from the same books and storage. The linear walk and the index must
    // both agree with diatheke.
    const SearchIndex index(kjv->books, kjv->storage);
    QCOMPARE(findVerses(*kjv, u"LORD", 0).total, 6782);
    QCOMPARE(findVerses(index, u"LORD", 0).total, 6782);
    // The phrase occurs only in Psalm 36's title, so both searches must find exactly one verse,
    // Psalms 36:1.
    for (const VerseSearchResult &found : {findVerses(*kjv, u"David the servant of the LORD"),
                                           findVerses(index, u"David the servant of the LORD")}) {
        QCOMPARE(found.total, 1);
        QCOMPARE(found.hits[0].book->number, 19);
        QCOMPARE(found.hits[0].chapter->number, 36);
        QCOMPARE(found.hits[0].verse->number, 1);
    }

    // The words element after a verse: each word's place in the verse text and its Strong's
    // numbers as the module tags them (diatheke's raw entry).
    const QByteArray file = TestUtil::readFile(folder + QStringLiteral("/EnglishKJBible.xml"));
    // Genesis 1:2, John 3:16 and Revelation 22:21, by their positions in samples.
    for (const Sample &sample : {samples[0], samples[11], samples[15]}) {
        QProcess raw;
        raw.start(QStringLiteral("diatheke"),
                  {QStringLiteral("-b"), QStringLiteral("engKJV2006eb"), QStringLiteral("-f"),
                   QStringLiteral("internal"), QStringLiteral("-k"), QLatin1String(sample.key)});
        QVERIFY(raw.waitForFinished(60000));
        // A tagged word is a w element with a lemma or savlm attribute and plain text inside it.
        static const QRegularExpression tagged(
            QStringLiteral("<w [^>]*?(?:lemma|savlm)=\"([^\"]*)\"[^>]*>([^<]*)</w>"));
        QStringList theirs;
        for (const QRegularExpressionMatch &m :
             tagged.globalMatch(QString::fromUtf8(raw.readAllStandardOutput()))) {
            QStringList numbers;
            // Each strong: number keeps its letter and loses its leading zeros; several are joined
            // with "+". So strong:G0025 becomes G25.
            for (const QRegularExpressionMatch &n :
                 QRegularExpression(QStringLiteral("strong:([GH])0*(\\d+)"))
                     .globalMatch(m.captured(1)))
                numbers << n.captured(1) + n.captured(2);
            // Each entry pairs the word's text with its numbers, e.g. "God=G2316", the same form
            // built from the file below.
            theirs << m.captured(2).simplified() + QLatin1Char('=')
                    + numbers.join(QLatin1Char('+'));
        }
        QString verseText;
        for (const Verse &verse : kjv->findChapter(sample.book, sample.chapter)->verses) {
            if (verse.number == sample.verse)
                verseText = verse.text;
        }
        // The words element is found by the book and chapter elements last seen and its verse
        // attribute. The loop stops as soon as one has been read.
        QXmlStreamReader xml(file);
        QStringList ours;
        int book = 0;
        int chapter = 0;
        while (!xml.atEnd() && ours.isEmpty()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            const int number = xml.attributes().value(QLatin1String("number")).toInt();
            if (xml.name() == u"book")
                book = number;
            else if (xml.name() == u"chapter")
                chapter = number;
            else if (xml.name() == u"words" && book == sample.book && chapter == sample.chapter
                     && xml.attributes().value(QLatin1String("verse")).toInt() == sample.verse) {
                // Each word is offset:length:numbers. The text is cut from the store's verse at
                // that offset and length, so a wrong offset shows up as a different word. Only
                // part 2 is taken, which leaves out any morphology after a further colon.
                for (const QString &word : xml.readElementText().split(QLatin1Char(' '))) {
                    const QStringList parts = word.split(QLatin1Char(':'));
                    ours << verseText.mid(parts.value(0).toInt(), parts.value(1).toInt())
                            + QLatin1Char('=') + parts.value(2);
                }
            }
        }
        // The sample must have had tagged words; otherwise two empty lists would compare equal.
        QVERIFY2(!theirs.isEmpty(), sample.key);
        QCOMPARE(ours, theirs);
    }
}

void TestImport::importCommentary_data()
{
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("package");
    QTest::addColumn<int>("book");
    QTest::addColumn<int>("chapter");
    QTest::addColumn<int>("verse");
    QTest::addColumn<int>("lastVerse");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("text"); // part of the entry's HTML

    // Scofield's entry for John 3:3 covers that verse alone and has no heading.
    QTest::newRow("Scofield John 3:3") << "Scofield"
                                       << "sword-comm-scofield" << 43 << 3 << 3 << 3 << ""
                                       << "<p><b>born again</b></p>";
    QTest::newRow("Scofield references written out")
        << "Scofield"
        << "sword-comm-scofield" << 43 << 3 << 3 << 3 << ""
        << "please God John 3:3,5,6; Psalms 51:5;";
    // The TDavid entry at Psalm 23:1 covers the whole psalm, verses 1 to 6.
    QTest::newRow("TDavid Psalm 23:1")
        << "TDavid"
        << "sword-comm-tdavid" << 19 << 23 << 1 << 6 << "Psalm 23 OVERVIEW"
        << "Heavenly Pastoral";
    // The MHCC Genesis introduction reaches the first comment at 1:1, which covers verses 1 and 2.
    QTest::newRow("MHCC Genesis 1:1") << "MHCC"
                                      << "sword-comm-mhcc" << 1 << 1 << 1 << 2 << "Genesis"
                                      << "Genesis is a name taken from the Greek";
    // The bold "Verses 28-31" heading widens the 8:28 comment to 31.
    QTest::newRow("MHCC Romans 8:28") << "MHCC"
                                      << "sword-comm-mhcc" << 45 << 8 << 28 << 31 << ""
                                      << "<p><b>Verses 28-31</b></p>";
    QTest::newRow("MHCC Psalm 23:1") << "MHCC"
                                     << "sword-comm-mhcc" << 19 << 23 << 1 << 1 << "Chapter 23"
                                     << "The Lord is my shepherd";
}

void TestImport::importCommentary()
{
    QFETCH(QString, module);
    QFETCH(QString, package);
    QFETCH(int, book);
    QFETCH(int, chapter);
    QFETCH(int, verse);
    QFETCH(int, lastVerse);
    QFETCH(QString, heading);
    QFETCH(QString, text);
    SKIP_UNLESS_INSTALLED(module, package);
    QVERIFY(m_dir.isValid());

    // One run per module, read back by the program's own commentary store.
    static QHash<QString, QString> outputs;
    // One folder per module, so the store below finds only that module's file.
    const QString folder = m_dir.filePath(QStringLiteral("commentaries-") + module);
    // The cache makes later rows of a module reuse the first run's output. If an assertion fails
    // before the insert, the next row runs the tool again.
    if (!outputs.contains(module)) {
        QVERIFY(QDir().mkpath(folder));
        const RunResult run =
            runImport({QStringLiteral("commentary"), module, folder + QStringLiteral("/out.xml")});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // SWORD's own read errors never reach the terminal.
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err.left(300)));
        // The summary line must start a line of output, with the module name, a book count and an
        // entry count.
        QVERIFY2(QRegularExpression(QStringLiteral("^%1: \\d+ books, \\d+ entries").arg(module),
                                    QRegularExpression::MultilineOption)
                     .match(run.out)
                     .hasMatch(),
                 qPrintable(run.out));
        QVERIFY2(!run.out.contains(QLatin1String("read errors")), qPrintable(run.out));
        // Debian's MHCC names the wrong index driver; the tool reads it right and says so.
        QCOMPARE(run.out.contains(QLatin1String("reading it with zCom")),
                 module == QLatin1String("MHCC"));
        outputs.insert(module, run.out);
    }

    CommentaryManager store;
    store.scanCommentaries(folder);
    // The folder holds a single file, so exactly one commentary must be found.
    QCOMPARE(store.getCommentaryNames().size(), 1);
    const Commentary *commentary = store.getCommentary(store.getCommentaryNames().first());
    QVERIFY2(commentary->error.isEmpty(), qPrintable(commentary->error));
    QCOMPARE(commentary->module, module);
    // A lower bound that shows a real conversion happened.
    QVERIFY(commentary->entries.size() > 100);

    const CommentaryEntry *entry = store.entryFor(commentary->name, book, chapter, verse);
    QVERIFY(entry);
    QCOMPARE(entry->verse, verse);
    QCOMPARE(entry->lastVerse, lastVerse);
    QCOMPARE(entry->heading, heading);
    QVERIFY2(entry->html.contains(text), qPrintable(entry->html.left(600)));
    // Every verse in the entry's range must map to the same entry object, so the range is used in
    // the store's lookup and not just recorded in lastVerse.
    for (int v = verse; v <= lastVerse; ++v)
        QCOMPARE(store.entryFor(commentary->name, book, chapter, v), entry);

    // No module markup is left, in any entry.
    static const QRegularExpression markup(
        QStringLiteral("<(?!/?(p|b|i|h4|br/)>)|osisRef|&(?!(amp|lt|gt|quot);)"));
    // The pattern above matches any tag other than p, b, i, h4 and br/, the text "osisRef", and
    // any entity other than the four HTML escapes. The failure shows 100 characters starting 40
    // before the match.
    for (const CommentaryEntry &e : commentary->entries) {
        const QRegularExpressionMatch m = markup.match(e.html);
        QVERIFY2(!m.hasMatch(),
                 qPrintable(QStringLiteral("%1 %2:%3: %4")
                                .arg(e.book)
                                .arg(e.chapter)
                                .arg(e.verse)
                                .arg(e.html.mid(qMax(0, m.capturedStart() - 40), 100))));
    }
}

void TestImport::importLexicon_data()
{
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("package");
    QTest::addColumn<int>("entries");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("keys"); // among the entry's keys
    QTest::addColumn<QStringList>("html"); // parts of its description

    QTest::newRow("StrongsGreek") << "StrongsGreek"
                                  << "sword-dict-strongs-greek" << 5624 << "G26"
                                  << QStringList {"26", "00026", "agape", "ἀγάπη"}
                                  << QStringList {"<p><b>ἀγάπη</b> <i>agápē</i> (ag-ah'-pay)</p>",
                                                  "from <a href=\"strongs:G25\">G25</a>;", "love"};
    QTest::newRow("StrongsHebrew")
        << "StrongsHebrew"
        << "sword-dict-strongs-hebrew" << 8674 << "H157"
        << QStringList {"157", "00157", "ahab", "אהב"}
        << QStringList {"<p><b>אהב", "<i>'âhab", "<i>have affection</i>"};
}

void TestImport::importLexicon()
{
    QFETCH(QString, module);
    QFETCH(QString, package);
    QFETCH(int, entries);
    QFETCH(QString, title);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, html);
    SKIP_UNLESS_INSTALLED(module, package);
    QVERIFY(m_dir.isValid());

    const QString folder = m_dir.filePath(QStringLiteral("dict-") + module);
    QVERIFY(QDir().mkpath(folder));
    // The file takes the module's name inside its own folder, which the store scans below.
    const QString path = folder + QStringLiteral("/") + module + QStringLiteral(".xml");
    const RunResult run = runImport({QStringLiteral("dict"), module, path});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(run.err.isEmpty(), qPrintable(run.err.left(300)));
    // The entry count on the summary line must equal the count read back below.
    QVERIFY2(run.out.startsWith(QStringLiteral("%1: %2 entries -> ").arg(module).arg(entries)),
             qPrintable(run.out));

    QString error;
    const QHash<QString, LexiconItem> items = readLexicon(path, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The hash merges entries that share a title, so an equal size also means every title is
    // unique.
    QCOMPARE(items.size(), entries);
    const LexiconItem item = items.value(title);
    for (const QString &key : std::as_const(keys))
        QVERIFY2(item.keys.contains(key), qPrintable(item.keys.join(QLatin1Char('|'))));
    for (const QString &part : std::as_const(html))
        QVERIFY2(item.description.contains(part), qPrintable(item.description));

    // Every cross reference is a link the program can follow; no text is double-encoded.
    static const QRegularExpression leftovers(
        QStringLiteral("<ref|target=|×|Ã|Î|href=\"(?!strongs:[GH][1-9]\\d*\")"));
    // The pattern above matches a leftover ref tag or target attribute, a character that starts a
    // double-encoded sequence in the repair rows, and a link to anything but strongs: with a
    // letter and a number without leading zero.
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        const QRegularExpressionMatch m = leftovers.match(it.value().description);
        QVERIFY2(!m.hasMatch(),
                 qPrintable(it.key() + QStringLiteral(": ") + it.value().description.left(300)));
    }

    // The program's dictionary store finds the entry under its title.
    DictionaryManager store;
    store.scanDictionaries(folder);
    // The store is asked with the lower-case title and must return the same description.
    QCOMPARE(store.lookup(title.toLower()), item.description);
}

void TestImport::swordReadErrors_summedUpNotPrinted()
{
    SKIP_UNLESS_INSTALLED(QStringLiteral("Scofield"), QStringLiteral("sword-comm-scofield"));
    QTemporaryDir sword;
    QVERIFY(sword.isValid());
    // A private module set: Scofield's files with cut-off indexes, described with the wrong
    // driver, make SWORD complain about every verse it reads.
    const QString data = sword.filePath(QStringLiteral("modules/comments/zcom/broken"));
    QVERIFY(QDir().mkpath(data));
    QVERIFY(QDir().mkpath(sword.filePath(QStringLiteral("mods.d"))));
    const QDir scofield(QStringLiteral("/usr/share/sword/modules/comments/zcom/scofield"));
    // Every file of the installed module is copied. Each index file with the .bzv ending is then
    // truncated to 1001 bytes, which fits neither index layout, so the stated zCom4 stays, as in
    // the "sizes fit neither" row of checkedDriver.
    for (const QString &name : scofield.entryList(QDir::Files)) {
        QVERIFY(QFile::copy(scofield.filePath(name), data + QLatin1Char('/') + name));
        if (name.endsWith(QLatin1String(".bzv")))
            QVERIFY(QFile::resize(data + QLatin1Char('/') + name, 1001));
    }
    QFile conf(sword.filePath(QStringLiteral("mods.d/broken.conf")));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    // The section name is the module name the tool is asked for, and DataPath is relative to the
    // private set's root.
    conf.write("[Broken]\nDataPath=./modules/comments/zcom/broken/\nModDrv=zCom4\n"
               "BlockType=BOOK\nCompressType=ZIP\nSourceType=OSIS\nEncoding=UTF-8\n"
               "Description=Damaged commentary\n");
    conf.close();

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // SWORD_PATH points the run at the private set, and HOME at the same folder, keeping the
    // user's own setup out of the run.
    env.insert(QStringLiteral("SWORD_PATH"), sword.path());
    env.insert(QStringLiteral("HOME"), sword.path());
    process.setProcessEnvironment(env);
    process.start(importTool(),
                  {QStringLiteral("commentary"), QStringLiteral("Broken"),
                   sword.filePath(QStringLiteral("out.xml"))});
    QVERIFY(process.waitForFinished(120000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    // SWORD's per-verse messages must not reach stderr; at most one line is allowed there.
    QVERIFY2(!err.contains(QLatin1String("Error reading")), qPrintable(err.left(300)));
    QVERIFY2(err.count(QLatin1Char('\n')) <= 1, qPrintable(err.left(300)));
    // The run may fail if nothing is readable. Only a successful run must report its error count
    // on the summary line.
    if (process.exitCode() == 0)
        QVERIFY2(QRegularExpression(QStringLiteral("^Broken: SWORD reported \\d+ read errors"),
                                    QRegularExpression::MultilineOption)
                     .match(out)
                     .hasMatch(),
                 qPrintable(out));
}

void TestImport::importNave_writesLinkableEntries()
{
    QVERIFY(m_dir.isValid());
    // The output name contains spaces.
    const QString path = m_dir.filePath(QStringLiteral("Naves Topical Bible.xml"));
    // Runs without a skip check, so this needs the Nave module installed.
    const RunResult run = runImport({QStringLiteral("dict"), QStringLiteral("Nave"), path});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(
        QRegularExpression(QStringLiteral("^Nave: \\d+ entries -> ")).match(run.out).hasMatch(),
        qPrintable(run.out));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QHash<QString, QString> entries;
    QString title;
    // Each description is filed under the title read before it.
    while (!xml.atEnd() && !xml.hasError()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("title"))
            title = xml.readElementText();
        else if (xml.name() == QLatin1String("description"))
            entries.insert(title, xml.readElementText());
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    // A lower bound that shows the whole module was converted.
    QVERIFY2(entries.size() > 5000, qPrintable(QString::number(entries.size())));

    const QString aaron = entries.value(QStringLiteral("AARON"));
    // OSIS references are written out, and a range within one chapter keeps only the last verse
    // number.
    QVERIFY(aaron.contains(QStringLiteral("Lineage of Exodus 6:16-20; Joshua 21:4, Joshua 21:10")));
    QVERIFY(aaron.contains(QStringLiteral("<br/>→ Marriage of Exodus 6:23")));
    // A line break that opens the entry is dropped, not written as a leading <br/>.
    QVERIFY(!aaron.startsWith(QStringLiteral("<br/>")));
    // The dictionary panel links references with this pattern.
    static const QRegularExpression reference(QStringLiteral("([A-Z][a-z]+\\.?\\s+\\d+:\\d+)"));
    // At least one entry must hold a reference the panel's pattern can link.
    QVERIFY(reference.match(entries.value(QStringLiteral("ABBA"))).hasMatch());
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        QVERIFY2(!it.value().contains(QStringLiteral("<ref"))
                     && !it.value().contains(QStringLiteral("osisRef")),
                 qPrintable(it.key()));
}

void TestImport::badInvocation_failsWithOneLineAndKeepsOldFile_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");

    // "OUT" in the arguments is replaced below with the path of an existing file.
    QTest::newRow("unknown module")
        << QStringList {QStringLiteral("bible"), QStringLiteral("NoSuchModule"),
                        QStringLiteral("OUT")}
        << QStringLiteral("no installed SWORD module named 'NoSuchModule'");
    QTest::newRow("bible as dictionary")
        << QStringList {QStringLiteral("dict"), QStringLiteral("engKJV2006eb"),
                        QStringLiteral("OUT")}
        << QStringLiteral("is of type");
    QTest::newRow("dictionary as commentary")
        << QStringList {QStringLiteral("commentary"), QStringLiteral("Nave"), QStringLiteral("OUT")}
        << QStringLiteral("is of type");
    QTest::newRow("dictionary as bible")
        << QStringList {QStringLiteral("bible"), QStringLiteral("Nave"), QStringLiteral("OUT")}
        << QStringLiteral("is of type");
    // The output path treats the existing file as a folder, so it cannot be written.
    QTest::newRow("unwritable output")
        << QStringList {QStringLiteral("bible"), QStringLiteral("engKJV2006eb"),
                        QStringLiteral("OUT/missing/dir/x.xml")}
        << QStringLiteral("cannot write");
    // The last two rows have no output argument, so the old file is never named, and its check
    // below holds trivially.
    QTest::newRow("missing argument")
        << QStringList {QStringLiteral("bible"), QStringLiteral("engKJV2006eb")}
        << QStringLiteral("expected");
    QTest::newRow("unknown command")
        << QStringList {QStringLiteral("convert"), QStringLiteral("engKJV2006eb"),
                        QStringLiteral("OUT")}
        << QStringLiteral("expected");
}

void TestImport::badInvocation_failsWithOneLineAndKeepsOldFile()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QVERIFY(m_dir.isValid());

    // The file already holds content that a failed run must leave untouched.
    const QString old = m_dir.filePath(QStringLiteral("old.xml"));
    QFile oldFile(old);
    QVERIFY(oldFile.open(QIODevice::WriteOnly));
    oldFile.write("<bible/>");
    oldFile.close();
    args.replaceInStrings(QStringLiteral("OUT"), old);

    const RunResult run = runImport(args);
    // Above 0, which also excludes the -1 that runImport gives on a timeout or crash.
    QVERIFY(run.exitCode > 0);
    // The message must be one line, starting with the tool's name.
    QVERIFY2(run.err.startsWith(QStringLiteral("verantis-import: "))
                 && run.err.count(QLatin1Char('\n')) == 1,
             qPrintable(run.err));
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QVERIFY(oldFile.open(QIODevice::ReadOnly));
    // The old file must still hold exactly what was written before the run.
    QCOMPARE(oldFile.readAll(), QByteArray("<bible/>"));
}

void TestImport::helpAndList_describeModules()
{
    const RunResult help = runImport({QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    // The help must list the three commands, their output folders, --list, and usage examples
    // including a sample link.
    for (const char *part :
         {"bible <Module> <out.xml>", "dict <Module> <out.xml>", "commentary <Module> <out.xml>",
          "bibles/", "dict/", "commentaries/", "--list", "verantis-import bible engKJV2006eb",
          "<a href=\"strongs:G25\">G25</a>", "verantis-import commentary Scofield"})
        QVERIFY2(help.out.contains(QLatin1String(part)), part);

    const RunResult list = runImport({QStringLiteral("--list")});
    QCOMPARE(list.exitCode, 0);
    // The listing must show a Bibles section, with the KJV among its two-space-indented entries,
    // followed later by a Lexicons section with Nave.
    static const QRegularExpression bibleThenDict(
        QStringLiteral("^Bibles.*\\n(  .*\\n)*  engKJV2006eb +King James "
                       "Version\\n(.*\\n)*Lexicons.*\\n(  .*\\n)*  Nave +Nave's Topical Bible"),
        QRegularExpression::MultilineOption);
    QVERIFY2(bibleThenDict.match(list.out).hasMatch(), qPrintable(list.out));
    // Commentaries are convertible now.
    QVERIFY2(!list.out.contains(QLatin1String("not convertible):\n  Scofield")),
             qPrintable(list.out));
    // The commentary section header is expected only when a commentary module is installed.
    if (moduleInstalled(QStringLiteral("Scofield")))
        QVERIFY2(list.out.contains(QLatin1String(
                     "Commentaries (verantis-import commentary <Module> <out.xml>):")),
                 qPrintable(list.out));
}

// Only a QCoreApplication is created, with no GUI. The moc file included below supplies the
// meta-object code for the class declared in this file.
QTEST_GUILESS_MAIN(TestImport)
#include "tst_import.moc"
