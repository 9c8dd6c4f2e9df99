// The SWORD import tool: its text rules, and the tool itself run on the installed modules.

#include "versetext.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

QString importTool()
{
    return QStringLiteral(VERANTIS_BIN_DIR "/verantis-import");
}

struct RunResult
{
    int exitCode = -1;
    QString out;
    QString err;
};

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

struct ParsedBible
{
    QList<int> bookNumbers;
    int chapters = 0;
    QHash<QString, QString> verses; // "book chapter:verse" -> text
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
        const int number = xml.attributes().value(QLatin1String("number")).toInt();
        if (xml.name() == QLatin1String("book")) {
            book = number;
            bible.bookNumbers.append(number);
        } else if (xml.name() == QLatin1String("chapter")) {
            chapter = number;
            ++bible.chapters;
        } else if (xml.name() == QLatin1String("verse")) {
            bible.verses.insert(QStringLiteral("%1 %2:%3").arg(book).arg(chapter).arg(number),
                                xml.readElementText());
        }
    }
    if (xml.hasError())
        bible.xmlError = xml.errorString();
    return bible;
}

} // namespace

class TestImport : public QObject
{
    Q_OBJECT

private slots:
    void cleanOsis_data();
    void cleanOsis();
    void osisRefText_data();
    void osisRefText();
    void dictEntryHtml_data();
    void dictEntryHtml();

    void importBible_data();
    void importBible();
    void importNave_writesLinkableEntries();
    void badInvocation_failsWithOneLineAndKeepsOldFile_data();
    void badInvocation_failsWithOneLineAndKeepsOldFile();
    void helpAndList_describeModules();

private:
    QTemporaryDir m_dir;
};

void TestImport::cleanOsis_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("expected");

    QTest::newRow("strong's words") << QStringLiteral(
        "<w lemma=\"strong:H0430\">God</w> <w lemma=\"strong:H1254\">created</w>.")
                                    << QStringLiteral("God created.");
    QTest::newRow("note between words keeps them apart")
        << QStringLiteral("<w>God</w><note placement=\"foot\"><reference type=\"annotateRef\">1:1 "
                          "</reference>The Hebrew word is “Elohim”.</note><w>created</w> the")
        << QStringLiteral("God created the");
    QTest::newRow("note before closing quote")
        << QStringLiteral("“Let there be light<note>Or, shine</note>”, and")
        << QStringLiteral("“Let there be light”, and");
    QTest::newRow("note before comma")
        << QStringLiteral("the <w>darkness</w><note>Heb. between</note>, and")
        << QStringLiteral("the darkness, and");
    QTest::newRow("note after opening quote")
        << QStringLiteral("said, “<note>x</note>Let") << QStringLiteral("said, “Let");
    QTest::newRow("psalm title and heading dropped")
        << QStringLiteral("<div sID=\"a\" type=\"x-p\"/><title canonical=\"true\" type=\"psalm\">A "
                          "<w>Psalm</w> of David<note>n</note>.</title><w>LORD</w>, how")
        << QStringLiteral("LORD, how");
    QTest::newRow("speaker label dropped")
        << QStringLiteral("<speaker>Beloved</speaker> <l sID=\"x\"/>They")
        << QStringLiteral("They");
    QTest::newRow("usfm divine-name markers")
        << QStringLiteral("my <w>name</w> \\nd <w>JEHOVAH</w></divineName> was")
        << QStringLiteral("my name JEHOVAH was");
    QTest::newRow("usfm closing marker") << QStringLiteral("to the \\nd LORD\\+nd*, because")
                                         << QStringLiteral("to the LORD, because");
    QTest::newRow("divine name in small capitals")
        << QStringLiteral("meet <transChange type=\"added\">the "
                          "<seg><divineName>Lord</divineName></seg></transChange> yonder")
        << QStringLiteral("meet the LORD yonder");
    QTest::newRow("divine name possessive")
        << QStringLiteral("the <divineName>Lord’s</divineName> passover")
        << QStringLiteral("the LORD’s passover");
    QTest::newRow("entities") << QStringLiteral(
        "Tom &amp; Jerry &lt;3 &#8220;hi&#x201D; &bogus; & so")
                              << QStringLiteral("Tom & Jerry <3 “hi” &bogus; & so");
    QTest::newRow("control character entity kept as text")
        << QStringLiteral("a&#1;b") << QStringLiteral("a&#1;b");
    QTest::newRow("doubled spaces and line breaks")
        << QStringLiteral("  and  the\n\tearth  ") << QStringLiteral("and the earth");
    QTest::newRow("space before punctuation")
        << QStringLiteral("light : and ; good ! really ? ( yes ) ‘ so ’ ”")
        << QStringLiteral("light: and; good! really? (yes) ‘so’”");
    QTest::newRow("line and paragraph boundaries")
        << QStringLiteral("rooms.<l eID=\"a\"/><lb/>We<div sID=\"p\"/>will")
        << QStringLiteral("rooms. We will");
    QTest::newRow("text after the end of the book")
        << QStringLiteral("Amen. <chapter eID=\"Rev.22\"/><div canonical=\"true\" eID=\"g1\" "
                          "osisID=\"Rev\" type=\"book\"/> "
                          "<div sID=\"g2\" type=\"glossary\"/> The following words")
        << QStringLiteral("Amen.");
    QTest::newRow("paragraph sign")
        << QStringLiteral("¶ For God so loved") << QStringLiteral("For God so loved");
    QTest::newRow("only markup") << QStringLiteral(
        "<div eID=\"gen25\" type=\"x-p\"/> <note>x</note>")
                                 << QString();
    QTest::newRow("cut-off tag") << QStringLiteral("In the <w lemma=\"strong")
                                 << QStringLiteral("In the");
    QTest::newRow("unclosed note")
        << QStringLiteral("word<note>never closed") << QStringLiteral("word");
    QTest::newRow("stray close tags")
        << QStringLiteral("a</note></title> b >") << QStringLiteral("a b");
}

void TestImport::cleanOsis()
{
    QFETCH(QString, raw);
    QFETCH(QString, expected);
    QCOMPARE(VerseText::cleanOsis(raw), expected);
}

void TestImport::osisRefText_data()
{
    QTest::addColumn<QString>("osisRef");
    QTest::addColumn<QString>("expected");

    QTest::newRow("verse") << QStringLiteral("John.3.16") << QStringLiteral("John 3:16");
    QTest::newRow("numbered book")
        << QStringLiteral("1Chr.6.2") << QStringLiteral("1 Chronicles 6:2");
    QTest::newRow("verse range") << QStringLiteral("Exod.6.16-Exod.6.20")
                                 << QStringLiteral("Exodus 6:16-20");
    QTest::newRow("across chapters")
        << QStringLiteral("Gen.1.31-Gen.2.3") << QStringLiteral("Genesis 1:31-2:3");
    QTest::newRow("chapter") << QStringLiteral("Ps.23") << QStringLiteral("Psalms 23");
    QTest::newRow("chapter range") << QStringLiteral("Ruth.1-Ruth.2") << QStringLiteral("Ruth 1-2");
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

    QTest::newRow("lines and references") << QStringLiteral(
        "<entryFree n=\"ABBA\"> <def> <lb/>→ Father <ref osisRef=\"Mark.14.36\">Mr 14:36</ref>;"
        "<ref osisRef=\"Rom.8.15\">Ro 8:15</ref>,<ref osisRef=\"Rom.8.16\">16</ref>"
        " <lb/>→ Sons <ref osisRef=\"Gal.4.6\">Ga 4:6</ref></def> </entryFree>")
                                          << QStringLiteral("→ Father Mark 14:36; Romans 8:15, "
                                                            "Romans 8:16<br/>→ Sons Galatians 4:6");
    QTest::newRow("list item and cross link")
        << QStringLiteral("<def>1. A judge <list> <item>See <ref "
                          "target=\"Nave:ACHBOR\">ACHBOR</ref></item> </list> <lb/>2. More</def>")
        << QStringLiteral("1. A judge<br/>&nbsp;&nbsp;&nbsp;&nbsp;See ACHBOR<br/>2. More");
    QTest::newRow("unknown book keeps its text and text is escaped")
        << QStringLiteral(
               "Song of <ref osisRef=\"PrAzar.1.2\">Azariah 2</ref> &amp; <b>more</b> &lt;x&gt;")
        << QStringLiteral("Song of Azariah 2 &amp; more &lt;x&gt;");
    QTest::newRow("unclosed reference")
        << QStringLiteral("See <ref osisRef=\"Gen.1.1\">Ge 1:1") << QStringLiteral("See Ge 1:1");
}

void TestImport::dictEntryHtml()
{
    QFETCH(QString, raw);
    QFETCH(QString, expected);
    QCOMPARE(VerseText::dictEntryHtml(raw), expected);
}

void TestImport::importBible_data()
{
    QTest::addColumn<QString>("module");
    QTest::addColumn<int>("verseCount");
    QTest::addColumn<QString>("genesis1_1");
    QTest::addColumn<QString>("john3_16");
    QTest::addColumn<QString>("revelation22_21");

    QTest::newRow("KJV")
        << QStringLiteral("engKJV2006eb") << 31102
        << QStringLiteral("In the beginning God created the heaven and the earth.")
        << QStringLiteral(
               "For God so loved the world, that he gave his only begotten Son, that whosoever "
               "believeth in him should not perish, but have everlasting life.")
        << QStringLiteral("The grace of our Lord Jesus Christ be with you all. Amen.");
    // Its deuterocanonical books follow Malachi in the module and must not shift the numbering.
    QTest::newRow("WEB")
        << QStringLiteral("engWEB2015eb") << 31095
        << QStringLiteral("In the beginning, God created the heavens and the earth.")
        << QStringLiteral(
               "For God so loved the world, that he gave his only born Son, that whoever "
               "believes in him should not perish, but have eternal life.")
        << QStringLiteral("The grace of the Lord Jesus Christ be with all the saints. Amen.");
}

void TestImport::importBible()
{
    QFETCH(QString, module);
    QFETCH(int, verseCount);
    QFETCH(QString, genesis1_1);
    QFETCH(QString, john3_16);
    QFETCH(QString, revelation22_21);
    QVERIFY(m_dir.isValid());

    const QString path = m_dir.filePath(module + QStringLiteral(" out.xml"));
    const RunResult run = runImport({QStringLiteral("bible"), module, path});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(run.out.contains(QStringLiteral("%1: 66 books, 1189 chapters, %2 verses -> ")
                                  .arg(module)
                                  .arg(verseCount)),
             qPrintable(run.out));

    const ParsedBible bible = parseBible(path);
    QVERIFY2(bible.xmlError.isEmpty(), qPrintable(bible.xmlError));
    QList<int> oneTo66;
    for (int i = 1; i <= 66; ++i)
        oneTo66.append(i);
    QCOMPARE(bible.bookNumbers, oneTo66);
    QCOMPARE(bible.chapters, 1189);
    QCOMPARE(bible.verses.size(), verseCount);
    QCOMPARE(bible.verses.value(QStringLiteral("1 1:1")), genesis1_1);
    QCOMPARE(bible.verses.value(QStringLiteral("43 3:16")), john3_16);
    QCOMPARE(bible.verses.value(QStringLiteral("66 22:21")), revelation22_21);

    // Every verse: no markup, markers or entities left, spacing tidy, nothing empty, and
    // nothing appended (the longest verse, Esther 8:9, has about 530 characters).
    static const QRegularExpression leftovers(
        QStringLiteral("[<>\\\\¶]|&[#a-z]|  | [,.;:!?)\\]”’]|[“‘(\\[] |^ | $|^$"));
    for (auto it = bible.verses.cbegin(); it != bible.verses.cend(); ++it) {
        const QRegularExpressionMatch m = leftovers.match(it.value());
        QVERIFY2(
            !m.hasMatch(),
            qPrintable(QStringLiteral("%1: \"%2\" in %3").arg(it.key(), m.captured(), it.value())));
        QVERIFY2(it.value().size() < 600, qPrintable(it.key()));
    }
}

void TestImport::importNave_writesLinkableEntries()
{
    QVERIFY(m_dir.isValid());
    const QString path = m_dir.filePath(QStringLiteral("Naves Topical Bible.xml"));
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
    while (!xml.atEnd() && !xml.hasError()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("title"))
            title = xml.readElementText();
        else if (xml.name() == QLatin1String("description"))
            entries.insert(title, xml.readElementText());
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QVERIFY2(entries.size() > 5000, qPrintable(QString::number(entries.size())));

    const QString aaron = entries.value(QStringLiteral("AARON"));
    QVERIFY(aaron.contains(QStringLiteral("Lineage of Exodus 6:16-20; Joshua 21:4, Joshua 21:10")));
    QVERIFY(aaron.contains(QStringLiteral("<br/>→ Marriage of Exodus 6:23")));
    QVERIFY(!aaron.startsWith(QStringLiteral("<br/>")));
    // The dictionary panel links references with this pattern.
    static const QRegularExpression reference(QStringLiteral("([A-Z][a-z]+\\.?\\s+\\d+:\\d+)"));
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

    QTest::newRow("unknown module")
        << QStringList {QStringLiteral("bible"), QStringLiteral("NoSuchModule"),
                        QStringLiteral("OUT")}
        << QStringLiteral("no installed SWORD module named 'NoSuchModule'");
    QTest::newRow("bible as dictionary")
        << QStringList {QStringLiteral("dict"), QStringLiteral("engKJV2006eb"),
                        QStringLiteral("OUT")}
        << QStringLiteral("is of type");
    QTest::newRow("dictionary as bible")
        << QStringList {QStringLiteral("bible"), QStringLiteral("Nave"), QStringLiteral("OUT")}
        << QStringLiteral("is of type");
    QTest::newRow("unwritable output")
        << QStringList {QStringLiteral("bible"), QStringLiteral("engKJV2006eb"),
                        QStringLiteral("OUT/missing/dir/x.xml")}
        << QStringLiteral("cannot write");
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

    const QString old = m_dir.filePath(QStringLiteral("old.xml"));
    QFile oldFile(old);
    QVERIFY(oldFile.open(QIODevice::WriteOnly));
    oldFile.write("<bible/>");
    oldFile.close();
    args.replaceInStrings(QStringLiteral("OUT"), old);

    const RunResult run = runImport(args);
    QVERIFY(run.exitCode > 0);
    QVERIFY2(run.err.startsWith(QStringLiteral("verantis-import: "))
                 && run.err.count(QLatin1Char('\n')) == 1,
             qPrintable(run.err));
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QVERIFY(oldFile.open(QIODevice::ReadOnly));
    QCOMPARE(oldFile.readAll(), QByteArray("<bible/>"));
}

void TestImport::helpAndList_describeModules()
{
    const RunResult help = runImport({QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    for (const char *part : {"bible <Module> <out.xml>", "dict <Module> <out.xml>", "bibles/",
                             "dict/", "--list", "verantis-import bible engKJV2006eb"})
        QVERIFY2(help.out.contains(QLatin1String(part)), part);

    const RunResult list = runImport({QStringLiteral("--list")});
    QCOMPARE(list.exitCode, 0);
    static const QRegularExpression bibleThenDict(
        QStringLiteral("^Bibles.*\\n(  .*\\n)*  engKJV2006eb +King James "
                       "Version\\n(.*\\n)*Lexicons.*\\n(  .*\\n)*  Nave +Nave's Topical Bible"),
        QRegularExpression::MultilineOption);
    QVERIFY2(bibleThenDict.match(list.out).hasMatch(), qPrintable(list.out));
}

QTEST_GUILESS_MAIN(TestImport)
#include "tst_import.moc"
