/*
 * Tests the sermon package code from its pure helpers up to LibreOffice. The helpers under test
 * write and read the manifest and meta.xml, check the ZIP head and member list, and mend the
 * content.xml that Qt's writer makes so it has real headings and has tables outside lists. Other
 * tests cover the package a SermonBuilder window saves, the temporary work folders and their
 * cleanup, and, when soffice is installed, LibreOffice reading and re-saving a sermon. Archives
 * are read back through the external unzip tool, so the program's own ZIP reading is checked
 * against an independent reader. outlineOf and wordSizes reduce XML to short strings the tests
 * compare. The same executable also serves as a child process: main checks for the hold flag
 * first, and that child holds a work folder open for the cleanup test.
 */
#include "product/version.h"
#include "sermon/odfcontentfix.h"
#include "sermon/sermonfiles.h"
#include "sermon/sermonpackage.h"
#include "sermon/sermonworkfolder.h"
#include "support/libreoffice.h"
#include "support/sermonbuilderparts.h"
#include "support/testutil.h"
#include "ui/dialogs.h"
#include "views/sermonbuilder.h"
#include "views/sermonprep.h"

#include <QApplication>
#include <QBuffer>
#include <QDateEdit>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentWriter>
#include <QTextEdit>
#include <QTimer>
#include <QXmlStreamReader>
#include <QtTest>

#include <cstdio>

using TestUtil::dateOf;
using TestUtil::editorOf;
using TestUtil::lineOf;
using TestUtil::readFile;
using TestUtil::writeFile;

namespace {

// Flag that makes main run holdWorkFolder instead of the tests; removeStale_removesLeftoversOnly
// starts this same executable with it and passes the root folder as the second argument.
const char kHoldWorkFolder[] = "--hold-work-folder";

using Entries = QMap<QString, QString>; // full path -> media type
using HeadingStyles = QHash<QString, int>;

// Namespace URIs that outlineOf matches, so an element counts by the namespace it is bound to,
// whatever prefix it uses.
const char kTextNs[] = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
const char kTableNs[] = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";

// content.xml as Qt's writer begins and ends it, around a body.
QByteArray contentXml(const QByteArray &body)
{
    // Only the office, text and table prefixes are declared on the root, so a body can use text:
    // and table: directly; any other prefix must be declared inside the body, as the fixContent
    // rows with t: and a default namespace do.
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
                             "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                             "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                             "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                             "office:version=\"1.2\"><office:body><office:text>")
        + body + QByteArrayLiteral("</office:text></office:body></office:document-content>");
}

// The text structure of content.xml in short, as word processors see it:
// "h1[Head] p[words] list(item(p[a])) table(row(cell(p[b])))".
QString outlineOf(const QByteArray &content)
{
    // Container elements that show in the outline, with their short names; any other element,
    // office:body included, opens silently and only its children appear.
    static const QMap<QString, QString> containers {
        {QStringLiteral("list"), QStringLiteral("list")},
        {QStringLiteral("list-item"), QStringLiteral("item")},
        {QStringLiteral("table"), QStringLiteral("table")},
        {QStringLiteral("table-row"), QStringLiteral("row")},
        {QStringLiteral("table-cell"), QStringLiteral("cell")}};
    QXmlStreamReader xml(content);
    QString outline;
    QList<bool> open; // for each open element: whether it shows in the outline
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        // Matching the namespace URI instead of the prefix lets a t:p bound to the text namespace
        // show as p, while a p in any other namespace is treated as an unknown element.
        const bool known = xml.namespaceUri() == QLatin1String(kTextNs)
            || xml.namespaceUri() == QLatin1String(kTableNs);
        if (token == QXmlStreamReader::StartElement) {
            const QString name = xml.name().toString();
            // A paragraph or heading is written whole, spans included, because readElementText
            // reads up to its end tag. That end tag therefore never reaches the open stack, which
            // is why nothing is pushed for it. The text:outline-level value becomes the digit, as
            // in h1 or h2, and an element without it gets none.
            if (known && (name == QLatin1String("p") || name == QLatin1String("h"))) {
                const QString level =
                    xml.attributes()
                        .value(QLatin1String(kTextNs), QLatin1String("outline-level"))
                        .toString();
                outline += name + level + QLatin1Char('[')
                    + xml.readElementText(QXmlStreamReader::IncludeChildElements)
                    + QStringLiteral("] ");
                continue;
            }
            const bool shown = known && containers.contains(name);
            if (shown)
                outline += containers.value(name) + QLatin1Char('(');
            // Every other start element pushes exactly one flag, so each end element pops the one
            // that matches it.
            open << shown;
        } else if (token == QXmlStreamReader::EndElement && !open.isEmpty()) {
            // Trimming first pulls the closing parenthesis onto the last child: "list(item(p[a] "
            // becomes "list(item(p[a]) " at the item's end and "list(item(p[a])) " at the list's
            // end.
            if (open.takeLast())
                outline = outline.trimmed() + QStringLiteral(") ");
        }
    }
    // The parser's error text is returned in place of an outline, so a failed QCOMPARE against an
    // expected outline shows why the XML was rejected.
    if (xml.hasError())
        return QStringLiteral("not well-formed: ") + xml.errorString();
    return outline.trimmed();
}

// Saves through the real Save As path: the queued path is given as the answer to the file dialog.
// The dialog records are taken and dropped afterwards, so a later check does not see them.
bool saveAs(SermonBuilder &builder, const QString &path)
{
    Dialogs::queueAnswer(path);
    const bool saved = builder.saveAsOdt();
    Dialogs::takeRecords();
    return saved;
}

QByteArray runTool(const QString &program, const QStringList &arguments,
                   const QString &workingDirectory = QString())
{
    QProcess process;
    process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
    // A tool that is still running after 60 seconds or exits with a non-zero code yields an empty
    // array, so callers see no members or no bytes instead of partial output; standard error is
    // never read.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QByteArray();
    return process.readAllStandardOutput();
}

QStringList memberNames(const QString &archive)
{
    // unzip -Z1 prints one member name per line, in archive order; empty lines, including the one
    // after the final newline, are skipped.
    return QString::fromUtf8(runTool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archive}))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QByteArray member(const QString &archive, const QString &name)
{
    // unzip -p writes the member's uncompressed bytes to standard output, so the result is the
    // member's content or an empty array if the tool fails.
    return runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, name});
}

QByteArray pngBytes()
{
    // A 3 by 2 red picture encoded as PNG, small enough to embed as a base64 data URL in the
    // editors' HTML.
    QImage red(3, 2, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    return png;
}

// The archive Qt's writer makes of a small document.
QByteArray qtOdfBytes()
{
    QTextDocument document;
    document.setPlainText(QStringLiteral("words"));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QTextDocumentWriter writer(&buffer, "odf");
    // Gives an empty array if writing fails; the data functions check for that before they corrupt
    // copies of it.
    return writer.write(&document) ? bytes : QByteArray();
}

// The font size LibreOffice gives the first occurrence of each word in a flat OpenDocument
// file: the size set by the innermost span or paragraph style (through its parent styles),
// else the default paragraph style's.
QMap<QString, QString> wordSizes(const QByteArray &flatXml)
{
    // A named style's own font size, empty if it sets none, and its parent, from which the size is
    // inherited when its own is empty.
    struct Style
    {
        QString parent;
        QString size;
    };
    QHash<QString, Style> styles;
    QString defaultSize;
    // Name of the style:style element being read; text-properties found inside it set that style's
    // size.
    QString openStyle;
    bool inDefaultStyle = false;
    QStringList open; // style names of the open paragraphs, headings and spans
    QMap<QString, QString> sizes;

    // Follows parent links until a style with a size is found. An unknown name yields an empty
    // Style, whose empty parent stops the loop. The cap of 32 steps ends the walk if the parent
    // links form a cycle, such as a style naming itself as its parent.
    const auto sizeOf = [&styles](QString name) {
        for (int depth = 0; !name.isEmpty() && depth < 32; ++depth) {
            const Style style = styles.value(name);
            if (!style.size.isEmpty())
                return style.size;
            name = style.parent;
        }
        return QString();
    };
    static const QRegularExpression word(QStringLiteral("\\w+"));

    QXmlStreamReader xml(flatXml);
    while (!xml.atEnd()) {
        xml.readNext();
        const QStringView name = xml.name();
        if (xml.isStartElement()) {
            const QXmlStreamAttributes attributes = xml.attributes();
            if (name == u"style") {
                // Elements match by local name whatever their prefix, but attributes are looked up
                // by qualified name, so this reading expects LibreOffice's usual style:, fo: and
                // text: prefixes.
                openStyle = attributes.value(QStringLiteral("style:name")).toString();
                styles[openStyle].parent =
                    attributes.value(QStringLiteral("style:parent-style-name")).toString();
            } else if (name == u"default-style") {
                // Only the default style of the paragraph family supplies the fallback size;
                // defaults for other families are ignored.
                inDefaultStyle = attributes.value(QStringLiteral("style:family")) == u"paragraph";
            } else if (name == u"text-properties") {
                const QString size = attributes.value(QStringLiteral("fo:font-size")).toString();
                // Properties without a font size leave the style's size unset, so its parent still
                // decides.
                if (size.isEmpty())
                    continue;
                if (inDefaultStyle)
                    defaultSize = size;
                else if (!openStyle.isEmpty())
                    styles[openStyle].size = size;
            } else if (name == u"p" || name == u"h" || name == u"span") {
                // Every paragraph, heading or span pushes its style name, even an empty one, so
                // its end element pops exactly one entry.
                open << attributes.value(QStringLiteral("text:style-name")).toString();
            }
        } else if (xml.isEndElement()) {
            if (name == u"style")
                openStyle.clear();
            else if (name == u"default-style")
                inDefaultStyle = false;
            else if ((name == u"p" || name == u"h" || name == u"span") && !open.isEmpty())
                open.removeLast();
        } else if (xml.isCharacters() && !open.isEmpty()) {
            QString size;
            // Searches from the innermost open element outwards and stops at the first style chain
            // that has a size. For example, a span without a size inside a paragraph whose style
            // gives 14pt gets nothing from the span and 14pt from the paragraph.
            for (qsizetype i = open.size() - 1; i >= 0 && size.isEmpty(); --i)
                size = sizeOf(open.at(i));
            if (size.isEmpty())
                size = defaultSize;
            for (auto it = word.globalMatch(xml.text()); it.hasNext();) {
                const QString found = it.next().captured();
                // Only the first occurrence of a word is recorded, so a later repeat in another
                // size does not overwrite it.
                if (!sizes.contains(found))
                    sizes.insert(found, size);
            }
        }
    }
    return sizes;
}

// Splits text into runs of word characters and drops spaces and punctuation, so each word can be
// looked for on its own in LibreOffice's text export.
QStringList wordsOf(const QString &text)
{
    static const QRegularExpression word(QStringLiteral("\\w+"));
    QStringList words;
    for (auto it = word.globalMatch(text); it.hasNext();)
        words << it.next().captured();
    return words;
}

// A second copy of this program that makes a work folder and stays until it is ended.
int holdWorkFolder(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // argv[2] is the root folder, as passed by the cleanup test; the folder lives as long as this
    // process keeps running in app.exec.
    SermonWorkFolder folder(QString::fromLocal8Bit(argv[2]));
    // The path is printed and flushed at once because the parent blocks in waitForReadyRead until
    // this first line arrives; output left in the buffer would not reach it.
    std::printf("%s\n", qPrintable(folder.path()));
    std::fflush(stdout);
    QTimer::singleShot(60000, &app, &QCoreApplication::quit); // never left behind for long
    return app.exec();
}

} // namespace

// QTest runs the slots in declaration order, with initTestCase once at the start and init before
// each test. The groups go from functions needing no window, to saved packages, work folders and
// finally the real LibreOffice.
class TestSermonPackage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    // Package parts without a window
    void manifest_listsEveryMember_data();
    void manifest_listsEveryMember();
    void parseManifest_rejectsWhatIsNoManifest_data();
    void parseManifest_rejectsWhatIsNoManifest();
    void metaXml_roundTrip();
    void parseMetaXml_data();
    void parseMetaXml();
    void startsWithStoredMimetype_data();
    void startsWithStoredMimetype();
    void zipMemberNames_data();
    void zipMemberNames();
    void shownPointSize_data();
    void shownPointSize();
    void setExplicitPointSizes_everyTextHasItsShownSize();
    void fixContent_data();
    void fixContent();
    void markDocument_writerOutputMended_data();
    void markDocument_writerOutputMended();

    // The saved package
    void save_packageListsEveryMemberAndStartsWithMimetype();
    void save_contentHasHeadingsAndTablesOutsideLists();

    // Work folders
    void workFolder_inOurCacheAndRemovedAfterUse();
    void removeStale_removesLeftoversOnly();

    // With the real LibreOffice
    void libreOffice_readsSavedSermonWithWordsAndSizes();
    void libreOffice_resavedSermonReopensWithItsData();
};

void TestSermonPackage::initTestCase()
{
    // Test mode moves the standard locations, the cache among them, into a separate test area, so
    // the work folders these tests make stay out of the user's own cache.
    QStandardPaths::setTestModeEnabled(true);
}

void TestSermonPackage::init()
{
    // Runs before every test function, so each test starts in scripted dialog mode, which the
    // answers saveAs queues need.
    Dialogs::setScripted(true);
}

void TestSermonPackage::manifest_listsEveryMember_data()
{
    QTest::addColumn<QStringList>("members");
    QTest::addColumn<Entries>("entries");

    const QString odt = QString::fromLatin1(SermonPackage::kMediaType);
    // A typical saved package: mimetype and META-INF/manifest.xml get no entries, the root "/"
    // carries the package media type, and each other member gets a type from its extension.
    QTest::newRow("as saved, with pictures")
        << QStringList {"mimetype",          "META-INF/manifest.xml", "content.xml",
                        "Pictures/1.png",    "Pictures/2.jpg",        "meta.xml",
                        "verantis_data.json"}
        << QMap<QString, QString> {{"/", odt},
                                   {"content.xml", "text/xml"},
                                   {"Pictures/1.png", "image/png"},
                                   {"Pictures/2.jpg", "image/jpeg"},
                                   {"meta.xml", "text/xml"},
                                   {"verantis_data.json", "application/json"}};
    // Folder entries ending in "/", a repeated name, any META-INF member and an empty name add no
    // entry of their own; the repeated content.xml is listed once.
    QTest::newRow("folders, doubles and META-INF left out")
        << QStringList {"Pictures/",
                        "content.xml",
                        "content.xml",
                        "META-INF/documentsignatures.xml",
                        "styles.xml",
                        "Thumbnails/thumbnail.png",
                        ""}
        << QMap<QString, QString> {{"/", odt},
                                   {"content.xml", "text/xml"},
                                   {"styles.xml", "text/xml"},
                                   {"Thumbnails/thumbnail.png", "image/png"}};
    // The characters &, < and quotes must survive escaping. The upper-case .PNG extension still
    // maps to image/png, and names without a known extension get application/octet-stream.
    QTest::newRow("names that need escaping, unknown kinds")
        << QStringList {"Pictures/a&b<\"c\">.PNG", "data.bin", "README"}
        << QMap<QString, QString> {{"/", odt},
                                   {"Pictures/a&b<\"c\">.PNG", "image/png"},
                                   {"data.bin", "application/octet-stream"},
                                   {"README", "application/octet-stream"}};
}

void TestSermonPackage::manifest_listsEveryMember()
{
    QFETCH(QStringList, members);
    QFETCH(Entries, entries);

    const QByteArray xml = SermonPackage::manifestXml(members);
    QMap<QString, QString> parsed;
    // Writing and reading are checked together; the written XML is shown as the message if parsing
    // fails.
    QVERIFY2(SermonPackage::parseManifest(xml, &parsed), xml.constData());
    QCOMPARE(parsed, entries);
    // The root entry must also carry the version attribute 1.2, which parseManifest does not hand
    // back.
    QVERIFY(xml.contains(R"(manifest:full-path="/" manifest:version="1.2")"));
}

void TestSermonPackage::parseManifest_rejectsWhatIsNoManifest_data()
{
    QTest::addColumn<QByteArray>("xml");

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("binary") << QByteArray("PK\x03\x04\x00\xff", 6);
    QTest::newRow("other root") << QByteArray(
        R"(<office:document-meta xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"/>)");
    QTest::newRow("manifest of another namespace")
        << QByteArray(R"(<manifest:manifest xmlns:manifest="urn:example"/>)");
    // chopped(12) cuts the closing tags off a genuine manifest, so a document that starts
    // correctly but ends early must still be refused.
    QTest::newRow("cut off") << SermonPackage::manifestXml({"content.xml"}).chopped(12);
}

void TestSermonPackage::parseManifest_rejectsWhatIsNoManifest()
{
    QFETCH(QByteArray, xml);
    // The map starts non-empty to show that a refused document leaves the caller's map as it was
    // instead of clearing it.
    QMap<QString, QString> entries {{"kept", "as it was"}};
    QVERIFY(!SermonPackage::parseManifest(xml, &entries));
    QCOMPARE(entries, (QMap<QString, QString> {{"kept", "as it was"}}));
}

void TestSermonPackage::metaXml_roundTrip()
{
    SermonFiles::Metadata written;
    // Control characters have no place in XML; they would make the whole file unreadable.
    written.title = QStringLiteral("Grace\x01\x0b & <Truth> \U0001F54A");
    written.subject = QStringLiteral("Hope \"and\" 'joy'\r\n\tnext");
    written.passage = QStringLiteral("John 1:14-18");
    written.date = QDate(2024, 12, 25);
    written.hasPrepSheet = true;
    // The prep sheet values hold newlines, markup and quotes, which metaXml must escape and
    // parseMetaXml must restore.
    written.prepSheet = {{"ets", "Line one\nline <b>two</b> \"quoted\""}, {"point1", "First"}};
    written.prepSheetFromReply = {"ets"};
    // A fixed UTC save time makes dc:date predictable, written in ISO form with a trailing Z.
    const QDateTime savedAt(QDate(2024, 12, 1), QTime(9, 30), Qt::UTC);

    const QByteArray xml = SermonPackage::metaXml(written, savedAt);
    // APP_VERSION is joined into the string literal by the preprocessor, so the generator element
    // must name the product's version.
    QVERIFY(xml.contains("<meta:generator>Verantis/" APP_VERSION "</meta:generator>"));
    QVERIFY(xml.contains("<dc:date>2024-12-01T09:30:00Z</dc:date>"));
    QVERIFY(xml.contains(R"(meta:name="date" meta:value-type="date">2024-12-25<)"));
    QVERIFY(!xml.contains('\x01'));
    // Reading the whole output with a fresh reader proves it is well-formed XML from start to end.
    QXmlStreamReader check(xml);
    while (!check.atEnd())
        check.readNext();
    QVERIFY2(!check.hasError(), qPrintable(check.errorString()));

    SermonFiles::Metadata read;
    QVERIFY(SermonPackage::parseMetaXml(xml, &read));
    // The control characters are removed, not escaped, so the title comes back without them while
    // the rest, the emoji included, survives.
    QCOMPARE(read.title, QStringLiteral("Grace & <Truth> \U0001F54A"));
    // Carriage return, newline and tab are allowed XML characters, so the subject comes back
    // unchanged.
    QCOMPARE(read.subject, written.subject);
    QCOMPARE(read.passage, written.passage);
    QCOMPARE(read.date, written.date);
    // meta.xml carries no body text, so reading it leaves the sermon's HTML empty.
    QVERIFY(read.html.isEmpty());
    QVERIFY(read.hasPrepSheet);
    QCOMPARE(read.prepSheet, written.prepSheet);
    QCOMPARE(read.prepSheetFromReply, written.prepSheetFromReply);

    // Without a sheet or a date nothing stands in for them.
    SermonFiles::Metadata bare;
    bare.title = QStringLiteral("Bare");
    QVERIFY(SermonPackage::parseMetaXml(SermonPackage::metaXml(bare, savedAt), &read));
    QCOMPARE(read.title, QStringLiteral("Bare"));
    QVERIFY(!read.date.isValid());
    QVERIFY(!read.hasPrepSheet);
    QVERIFY(read.prepSheet.isEmpty());
}

void TestSermonPackage::parseMetaXml_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("passage");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QStringList>("sheetKeys"); // empty: no sheet

    // Header shared by most rows; the meta and dc namespaces are declared on the root, so the rows
    // can use those prefixes.
    const QByteArray open =
        R"(<?xml version="1.0" encoding="UTF-8"?><office:document-meta xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0" xmlns:dc="http://purl.org/dc/elements/1.1/"><office:meta>)";
    const QByteArray close = "</office:meta></office:document-meta>";
    // Builds an untyped meta:user-defined element with the given name and raw value; rows that
    // need a value type write the element by hand.
    const auto field = [](const char *name, const QByteArray &value) {
        return QByteArray(R"(<meta:user-defined meta:name=")") + name + R"(">)" + value
            + "</meta:user-defined>";
    };
    const QStringList none;

    // A date typed as a date but carrying a time part still yields just the date.
    QTest::newRow("title, passage, typed date with a time")
        << open + "<dc:title>Advent</dc:title>" + field("passage", "Isaiah 9")
            + R"(<meta:user-defined meta:name="date" meta:value-type="date">2024-12-01T00:00:00</meta:user-defined>)"
            + close
        << true << "Advent"
        << "Isaiah 9" << QDate(2024, 12, 1) << none;
    // The accepted rows show what parseMetaXml keeps: the text of child elements inside a title, a
    // title only in the dc namespace, fields only inside office:meta, and dates only when they are
    // valid ISO dates.
    QTest::newRow("markup inside the title keeps its text")
        << open + "<dc:title>Grace <b>and</b> truth</dc:title>" + close << true << "Grace and truth"
        << "" << QDate() << none;
    QTest::newRow("title of another namespace is not ours")
        << open + R"(<x:title xmlns:x="urn:example">Other</x:title>)" + close << true << ""
        << "" << QDate() << none;
    QTest::newRow("fields outside office:meta are not read") << QByteArray(
        R"(<office:document-meta xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>Stray</dc:title><office:meta/></office:document-meta>)")
                                                             << true << ""
                                                             << "" << QDate() << none;
    QTest::newRow("dates that are no dates")
        << open + field("date", "31.03.2024") + close << true << ""
        << "" << QDate() << none;
    QTest::newRow("30 February") << open + field("date", "2024-02-30") + close << true << ""
                                 << "" << QDate() << none;
    // JSON members whose values are not strings are dropped, so only "ets" remains and
    // hasPrepSheet is set.
    QTest::newRow("sheet: strings kept, others left out")
        << open + field("prepSheet", R"({"ets": "kept", "ess": 5, "point1": null})") + close << true
        << ""
        << "" << QDate() << QStringList {"ets"};
    // An array, unparseable JSON and non-JSON text each give no sheet, while the document as a
    // whole is still accepted.
    QTest::newRow("sheet that is no JSON object")
        << open + field("prepSheet", R"(["ets"])") + field("prepSheetFromReply", "{") + close
        << true << ""
        << "" << QDate() << none;
    QTest::newRow("sheet that is no JSON at all")
        << open + field("prepSheet", "ets = kept") + close << true << ""
        << "" << QDate() << none;
    // The byte 0xE9 on its own is not valid UTF-8; it is expected back as U+FFFD, and the document
    // is still accepted.
    QTest::newRow("damaged byte in the title")
        << open + "<dc:title>caf\xe9</dc:title>" + close << true
        << QStringLiteral("caf") + QChar(0xFFFD) << "" << QDate() << none;

    // The rows from here on must be refused outright: truncated input, anything after the root
    // element, a different root, and empty or binary input.
    QTest::newRow("cut off") << open + "<dc:title>Advent" << false << ""
                             << "" << QDate() << none;
    QTest::newRow("garbage after the document")
        << open + "<dc:title>Advent</dc:title>" + close + "<more/>" << false << ""
        << "" << QDate() << none;
    QTest::newRow("other root") << QByteArray(
        R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"><office:meta/></office:document-content>)")
                                << false << ""
                                << "" << QDate() << none;
    QTest::newRow("empty") << QByteArray() << false << ""
                           << "" << QDate() << none;
    QTest::newRow("binary") << QByteArray("\x00\x01\xffPK", 5) << false << ""
                            << "" << QDate() << none;
    // Entities that expand to gigabytes: refused without growing.
    QTest::newRow("entity expansion")
        << QByteArray(
               R"(<?xml version="1.0"?><!DOCTYPE d [<!ENTITY a "aaaaaaaaaaaaaaaaaaaaaaaaaaaa">
<!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">
<!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;"><!ENTITY e "&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;">
<!ENTITY f "&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;"><!ENTITY g "&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;">]>)")
            + open.mid(open.indexOf("<office:document-meta")) + "<dc:title>&g;</dc:title>" + close
        << false << ""
        << "" << QDate() << none;
}

void TestSermonPackage::parseMetaXml()
{
    QFETCH(QByteArray, xml);
    QFETCH(bool, accepted);
    QFETCH(QString, title);
    QFETCH(QString, passage);
    QFETCH(QDate, date);
    QFETCH(QStringList, sheetKeys);

    SermonFiles::Metadata read;
    read.title = QStringLiteral("before");
    // parseMetaXml returns whether it accepted the document; the title preset to "before" shows
    // whether anything was written.
    QCOMPARE(SermonPackage::parseMetaXml(xml, &read), accepted);
    if (!accepted) {
        QCOMPARE(read.title, QStringLiteral("before")); // nothing taken
        return;
    }
    QCOMPARE(read.title, title);
    QCOMPARE(read.passage, passage);
    QCOMPARE(read.date, date);
    QCOMPARE(read.hasPrepSheet, !sheetKeys.isEmpty());
    // keys() comes back sorted from the map, which matches the one-key lists in the data.
    QCOMPARE(read.prepSheet.keys(), sheetKeys);
}

void TestSermonPackage::startsWithStoredMimetype_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<bool>("valid");

    // Every corrupted row starts from a genuine archive written by Qt, whose first member is the
    // stored mimetype.
    const QByteArray qt = qtOdfBytes();
    QVERIFY(!qt.isEmpty());
    QTest::newRow("Qt's writer") << qt << true;
    QByteArray deflated = qt;
    // Offset 8 of the first local file header holds the compression method; 8 means deflate, so
    // mimetype no longer counts as stored.
    deflated[8] = 8;
    QTest::newRow("mimetype compressed") << deflated << false;
    QByteArray renamed = qt;
    // A local header is 30 bytes long, so the member name starts at offset 30; changing its last
    // letter puts a different member first.
    renamed.replace(30, 8, "mimetypx");
    QTest::newRow("another member first") << renamed << false;
    QByteArray otherType = qt;
    // Swaps in a spreadsheet media type, which is one byte longer than the text type.
    otherType.replace(otherType.indexOf("opendocument.text"), 17, "opendocument.sheet");
    QTest::newRow("a spreadsheet") << otherType << false;
    QByteArray encrypted = qt;
    // Bit 0 of the general purpose flags at offset 6 marks a member as encrypted.
    encrypted[6] = char(encrypted[6] | 1);
    QTest::newRow("encrypted") << encrypted << false;
    // 29 bytes end before the 30-byte local header is complete.
    QTest::newRow("cut off in the header") << qt.left(29) << false;
    // The header plus the 8-byte name "mimetype" is 38 bytes, and the 39-character media type
    // would end at 77, so 50 bytes cut it off.
    QTest::newRow("cut off in the media type") << qt.left(50) << false;
    QTest::newRow("no archive") << QByteArray("application/vnd.oasis.opendocument.text") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestSermonPackage::startsWithStoredMimetype()
{
    QFETCH(QByteArray, head);
    QFETCH(bool, valid);
    QCOMPARE(SermonPackage::startsWithStoredMimetype(head), valid);
}

void TestSermonPackage::zipMemberNames_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<bool>("readable");

    const QByteArray qt = qtOdfBytes();
    QTest::newRow("Qt's writer") << qt << true;
    QByteArray commented = qt;
    // The last two bytes of the end record give the comment length; setting it to 5 and appending
    // five bytes makes a valid commented archive whose end record is no longer at the very end.
    commented[commented.size() - 2] = 5; // the end record announces a comment
    QTest::newRow("with a comment") << commented + "12345" << true;
    // Removing 4 bytes leaves the 22-byte end record incomplete.
    QTest::newRow("end record cut off") << qt.chopped(4) << false;
    // Keeps the local headers and the end record but drops the central directory between them, so
    // the entries the end record promises are missing.
    QTest::newRow("central directory cut away")
        << qt.left(qt.indexOf("PK\x01\x02")) + qt.mid(qt.indexOf("PK\x05\x06")) << false;
    QByteArray pointsOutside = qt;
    // Offset 16 of the end record holds the start offset of the central directory; the value
    // written here points far past the data.
    pointsOutside.replace(pointsOutside.indexOf("PK\x05\x06") + 16, 4, "\xff\xff\xff\x7f");
    QTest::newRow("directory offset outside") << pointsOutside << false;
    QByteArray tooMany = qt;
    // Offset 10 of the end record holds the total entry count; 200 promises more entries than the
    // directory holds.
    tooMany[tooMany.indexOf("PK\x05\x06") + 10] = char(200);
    QTest::newRow("more entries than there are") << tooMany << false;
    QTest::newRow("no archive") << QByteArray("mimetype content.xml") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestSermonPackage::zipMemberNames()
{
    QFETCH(QByteArray, archive);
    QFETCH(bool, readable);

    // The list starts non-empty, so a refused archive must leave it as it was.
    QStringList names {"kept"};
    QCOMPARE(SermonPackage::zipMemberNames(archive, &names), readable);
    if (!readable) {
        QCOMPARE(names, QStringList {"kept"});
        return;
    }
    // The real tool is the judge of what the archive holds.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.zip"));
    QVERIFY(writeFile(path, archive));
    // The names must match unzip's in content and in order.
    QCOMPARE(names, memberNames(path));
}

void TestSermonPackage::shownPointSize_data()
{
    QTest::addColumn<QTextCharFormat>("format");
    QTest::addColumn<QFont>("defaultFont");
    QTest::addColumn<double>("points");

    // With AA_Use96Dpi set in main, one pixel is 0.75 point, so 16 px is 12 pt and an own size of
    // 14 px is 10.5 pt.
    QFont fourteen;
    fourteen.setPointSizeF(14);
    QFont sixteenPixels;
    sixteenPixels.setPixelSize(16);

    QTextCharFormat none;
    QTest::newRow("no size of its own: the default font") << none << fourteen << 14.0;
    QTest::newRow("default font in pixels") << none << sixteenPixels << 12.0;
    QTextCharFormat points;
    points.setFontPointSize(20);
    QTest::newRow("own point size") << points << fourteen << 20.0;
    QTextCharFormat pixels;
    pixels.setProperty(QTextFormat::FontPixelSize, 14);
    QTest::newRow("own pixel size") << pixels << fourteen << 10.5;
    // Size adjustment steps scale the 14-point default: step 3 doubles it to 28, step -1 gives 0.8
    // times, which is 11.2, and a step far past the scale is expected at the top factor of 2.4.
    QTextCharFormat h1;
    h1.setProperty(QTextFormat::FontSizeAdjustment, 3);
    QTest::newRow("heading 1 step") << h1 << fourteen << 28.0;
    QTextCharFormat small;
    small.setProperty(QTextFormat::FontSizeAdjustment, -1);
    QTest::newRow("small step") << small << fourteen << 11.2;
    QTextCharFormat huge;
    huge.setProperty(QTextFormat::FontSizeAdjustment, 40);
    QTest::newRow("step beyond the scale") << huge << fourteen << 14 * 2.4;
}

void TestSermonPackage::shownPointSize()
{
    QFETCH(QTextCharFormat, format);
    QFETCH(QFont, defaultFont);
    QFETCH(double, points);
    QCOMPARE(SermonFiles::shownPointSize(format, defaultFont), points);
}

void TestSermonPackage::setExplicitPointSizes_everyTextHasItsShownSize()
{
    QTextDocument document;
    QFont font;
    font.setPointSizeF(14);
    document.setDefaultFont(font);
    // Mixes a heading sized by an adjustment step, pixel and point spans, plain text and a table
    // cell; each must end up with a point size alone.
    document.setHtml(QStringLiteral(
        "<h1>Heading</h1><p>plain <span style='font-size:12px'>pixels</span> "
        "<span style='font-size:20pt'>twenty</span></p><table><tr><td>cell</td></tr></table>"));
    const QString text = document.toPlainText();
    SermonFiles::setExplicitPointSizes(&document);
    // Rewriting the formats must not change the text.
    QCOMPARE(document.toPlainText(), text);

    QMap<QString, double> sizes;
    // Each fragment is keyed by its trimmed text. The heading's 28 comes from its adjustment, 12
    // px gives 9 pt, and unsized text and the cell take the 14-point default.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            QVERIFY(format.hasProperty(QTextFormat::FontPointSize));
            QVERIFY(!format.hasProperty(QTextFormat::FontPixelSize));
            QVERIFY(!format.hasProperty(QTextFormat::FontSizeAdjustment));
            sizes.insert(it.fragment().text().trimmed(), format.fontPointSize());
        }
    }
    QCOMPARE(sizes.value("Heading"), 28.0);
    QCOMPARE(sizes.value("plain"), 14.0);
    QCOMPARE(sizes.value("pixels"), 9.0);
    QCOMPARE(sizes.value("twenty"), 20.0);
    QCOMPARE(sizes.value("cell"), 14.0);
}

void TestSermonPackage::fixContent_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<HeadingStyles>("headings");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("tables"); // "row.column ..." for each block, tables split by "|"
    QTest::addColumn<QString>("outline"); // empty: the content comes back byte for byte

    // Styles p2 and p5 stand for heading levels 1 and 2; every other style name is an ordinary
    // paragraph.
    const HeadingStyles levels {{"p2", 1}, {"p5", 2}};
    const QByteArray list =
        "<text:list text:style-name=\"L7\"><text:list-item><text:p text:style-name=\"p9\">"
        "listed</text:p></text:list-item></text:list>";
    const QByteArray table =
        "<table:table table:style-name=\"Table1\"><table:table-row><table:table-cell>"
        "<text:p text:style-name=\"p16\">cell</text:p></table:table-cell></table:table-row>"
        "</table:table>";

    // Paragraphs with heading styles become headings of the mapped level and keep their spans; an
    // empty p5 paragraph still becomes an empty h2.
    QTest::newRow("headings with their levels, spans kept")
        << contentXml("<text:p text:style-name=\"p2\"><text:span text:style-name=\"c3\">Head"
                      "</text:span></text:p><text:p text:style-name=\"p4\">para</text:p>"
                      "<text:p text:style-name=\"p5\"/>")
        << levels << QString() << QString() << "h1[Head] p[para] h2[]";
    // An empty paragraph in the separator style between a list and a table is dropped, but one
    // with words is kept and the content comes back unchanged.
    QTest::newRow("separator between a list and a table left out")
        << contentXml(list + "<text:p text:style-name=\"p20\"/>" + table) << HeadingStyles()
        << "p20" << QString() << "list(item(p[listed])) table(row(cell(p[cell])))";
    QTest::newRow("separator with words kept")
        << contentXml(list + "<text:p text:style-name=\"p20\">words</text:p>") << HeadingStyles()
        << "p20" << QString() << QString();
    // Entities, a character reference, CDATA and a comment must pass through; in the outline the
    // reference shows as a carriage return.
    QTest::newRow("text and its escapes kept")
        << contentXml("<text:p text:style-name=\"p2\">Head</text:p><text:p>a &amp; b &lt;c&gt; "
                      "&#13;line<![CDATA[raw <x>]]><!-- note --></text:p>")
        << levels << QString() << QString() << "h1[Head] p[a & b <c> \rlineraw <x>]";
    // A p whose other prefix is bound to the text namespace is mended; the same element in the
    // default namespace is expected back unchanged.
    QTest::newRow("another prefix, declared on the paragraph")
        << contentXml("<t:p xmlns:t=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                      "t:style-name=\"p2\">Head</t:p>")
        << levels << QString() << QString() << "h1[Head]";
    QTest::newRow("paragraph in the default namespace left alone")
        << contentXml("<p xmlns=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                      "text:style-name=\"p2\">Head</p>")
        << levels << QString() << QString() << QString();
    // With nothing to mend, or no marks at all, the bytes must come back identical.
    QTest::newRow("nothing to mend") << contentXml("<text:p text:style-name=\"p4\">para</text:p>")
                                     << levels << "p20" << QString() << QString();
    QTest::newRow("no marks") << contentXml("<text:p text:style-name=\"p2\">Head</text:p>")
                              << HeadingStyles() << QString() << QString() << QString();

    // Tables as Qt's writer leaves them: a cell element for each block.
    const QByteArray cells =
        "<table:table table:style-name=\"Table1\"><table:table-column "
        "table:number-columns-repeated=\"2\"/><table:table-row><table:table-cell "
        "table:style-name=\"T1\" table:number-columns-spanned=\"2\"><text:p>a</text:p>"
        "</table:table-cell><table:table-cell table:style-name=\"T1\" "
        "table:number-columns-spanned=\"2\"><text:p>b</text:p></table:table-cell>"
        "</table:table-row><table:table-row><table:table-cell><text:p>c</text:p>"
        "</table:table-cell><table:table-cell><text:p>d</text:p></table:table-cell>"
        "</table:table-row></table:table>";
    // The marks put blocks a and b both at row 0, column 0, and c and d at 1.0 and 1.1, so the two
    // cells Qt wrote for a and b merge into one cell holding both paragraphs.
    QTest::newRow("cell of two paragraphs made one")
        << contentXml(cells + "<text:p>after</text:p>") << HeadingStyles() << QString()
        << "0.0 0.0 1.0 1.1"
        << "table(row(cell(p[a] p[b])) row(cell(p[c]) cell(p[d]))) p[after]";
    // Only one table is marked, so the second, identical table keeps one cell for each block.
    QTest::newRow("second table left as written")
        << contentXml(cells + cells) << HeadingStyles() << QString() << "0.0 0.0 1.0 1.1"
        << "table(row(cell(p[a] p[b])) row(cell(p[c]) cell(p[d]))) "
           "table(row(cell(p[a]) cell(p[b])) row(cell(p[c]) cell(p[d])))";
    // Five marks for four blocks, a section inside a cell, or loose text between cells each make
    // the whole content come back unchanged, headings included.
    QTest::newRow("table with fewer blocks than marked")
        << contentXml(cells) << levels << QString() << "0.0 0.0 1.0 1.1 1.1" << QString();
    QTest::newRow("table holding a section")
        << contentXml("<table:table><table:table-row><table:table-cell><text:section><text:p>"
                      "a</text:p></text:section></table:table-cell></table:table-row>"
                      "</table:table>")
        << levels << QString() << "0.0" << QString();
    QTest::newRow("words between cells")
        << contentXml("<table:table><table:table-row>loose<table:table-cell><text:p>a</text:p>"
                      "</table:table-cell></table:table-row></table:table>")
        << levels << QString() << "0.0" << QString();

    // Not well-formed: nothing is changed, so no word can be lost.
    QTest::newRow("truncated")
        << contentXml("<text:p text:style-name=\"p2\">Head</text:p>").chopped(40) << levels << "p20"
        << QString() << QString();
    QTest::newRow("tags crossed") << contentXml("<text:p text:style-name=\"p2\">Head</text:h>")
                                  << levels << "p20" << QString() << QString();
    QTest::newRow("broken after the heading")
        << contentXml("<text:p text:style-name=\"p2\">Head</text:p><text:p>&unknown;</text:p>")
        << levels << "p20" << QString() << QString();
    // sizeof counts the terminating zero, hence the minus one; the length has to be given because
    // the data holds a zero byte.
    QTest::newRow("binary") << QByteArray("\x00\xffPK\x03\x04<text:p",
                                          sizeof("\x00\xffPK\x03\x04<text:p") - 1)
                            << levels << "p20" << QString() << QString();
    QTest::newRow("empty") << QByteArray() << levels << "p20" << QString() << QString();
}

void TestSermonPackage::fixContent()
{
    QFETCH(QByteArray, content);
    QFETCH(HeadingStyles, headings);
    QFETCH(QString, separator);
    QFETCH(QString, tables);
    QFETCH(QString, outline);
    OdfContentFix::Marks marks;
    marks.headingStyles = headings;
    marks.separatorStyle = separator;
    // Parses the tables column: each "|"-separated part is one table, and each space-separated
    // "row.column" is one block, so "1.1" gives row 1, column 1.
    for (const QString &table : tables.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        QList<OdfContentFix::TableBlock> blocks;
        for (const QString &place : table.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            OdfContentFix::TableBlock block;
            block.row = place.section(QLatin1Char('.'), 0, 0).toInt();
            block.column = place.section(QLatin1Char('.'), 1, 1).toInt();
            blocks << block;
        }
        marks.tables << blocks;
    }

    const QByteArray fixed = OdfContentFix::fixContent(content, marks);
    // An empty expected outline means the fix must leave the content byte for byte as it was.
    if (outline.isEmpty()) {
        QCOMPARE(fixed, content);
        return;
    }
    QCOMPARE(outlineOf(fixed), outline);
    // Mended content needs no more mending.
    QCOMPARE(OdfContentFix::fixContent(fixed, marks), fixed);
}

void TestSermonPackage::markDocument_writerOutputMended_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("outline");

    QTest::newRow("headings") << "<h1>Head</h1><p>para</p><h2>Sub</h2><h3>Third</h3>"
                              << "h1[Head] p[para] h2[Sub] h3[Third]";
    // In the expected outlines tables come with empty paragraphs around them, except where a list
    // directly precedes the table.
    QTest::newRow("table after a list")
        << "<ul><li>listed</li><li>two</li></ul><table><tr><td>a</td><td>b</td></tr></table>"
           "<p>closing</p>"
        << "list(item(p[listed]) item(p[two])) table(row(cell(p[a]) cell(p[b]))) p[] p[closing]";
    // Lists inside cells must stay in their cells, and the last list in a cell must not swallow
    // the next cell.
    QTest::newRow("list ending a cell")
        << "<table><tr><td><ul><li>inner</li></ul></td><td>next</td></tr>"
           "<tr><td>low</td><td><ol><li>last</li></ol></td></tr></table><p>after</p>"
        << "p[] table(row(cell(list(item(p[inner]))) cell(p[next])) row(cell(p[low]) "
           "cell(list(item(p[last]))))) p[] p[after]";
    QTest::newRow("nested list before a table")
        << "<ul><li>outer<ul><li>inner</li></ul></li></ul><table><tr><td>x</td></tr></table>"
        << "list(item(p[outer]) item(list(item(p[inner])))) table(row(cell(p[x]))) p[]";
    QTest::newRow("list at the end") << "<p>first</p><ol><li>last</li></ol>"
                                     << "p[first] list(item(p[last]))";
    // Several blocks in one cell must end up in one cell element, and that includes a heading in a
    // cell spanning two columns.
    QTest::newRow("paragraphs in one cell")
        << "<table><tr><td><p>a</p><p>b</p></td><td>c</td></tr></table>"
        << "p[] table(row(cell(p[a] p[b]) cell(p[c]))) p[]";
    QTest::newRow("list and paragraph in one cell")
        << "<table><tr><td><ul><li>one</li><li>two<ol><li>deep</li></ol></li></ul><p>after</p>"
           "</td></tr></table>"
        << "p[] table(row(cell(list(item(p[one]) item(p[two]) item(list(item(p[deep])))) "
           "p[after]))) p[]";
    QTest::newRow("heading in a cell, spanned cell")
        << "<table><tr><td colspan=\"2\"><h2>Head</h2></td></tr><tr><td>l</td><td>r</td></tr>"
           "</table>"
        << "p[] table(row(cell(h2[Head])) row(cell(p[l]) cell(p[r]))) p[]";
}

void TestSermonPackage::markDocument_writerOutputMended()
{
    QFETCH(QString, html);
    QFETCH(QString, outline);
    QTextDocument document;
    document.setHtml(html);
    // The text is compared simplified, because the empty paragraphs that are added only add line
    // breaks.
    const QString text = document.toPlainText().simplified();
    const OdfContentFix::Marks marks = OdfContentFix::markDocument(&document);
    QCOMPARE(document.toPlainText().simplified(), text); // only empty paragraphs were added

    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("written.odt"));
    // Writes with Qt's own ODF writer, so the fix is tested on the writer's real output, read back
    // through unzip.
    QTextDocumentWriter writer(archive, "odf");
    QVERIFY(writer.write(&document));
    const QByteArray content = member(archive, QStringLiteral("content.xml"));
    QVERIFY(!content.isEmpty());
    QCOMPARE(outlineOf(OdfContentFix::fixContent(content, marks)), outline);
}

void TestSermonPackage::save_packageListsEveryMemberAndStartsWithMimetype()
{
    QTemporaryDir dir;
    SermonBuilder builder;
    lineOf(builder, "sermonTitleEdit")->setText(QStringLiteral("Pictured Grace"));
    lineOf(builder, "sermonSubjectEdit")->setText(QStringLiteral("Grace"));
    QTextEdit *editor = editorOf(builder);
    QImage red(3, 2, QImage::Format_RGB32);
    red.fill(Qt::red);
    // One picture comes from a document resource and the other from a data URL; both must end up
    // as Pictures/ members.
    editor->document()->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("pasted_1")),
                                    red);
    editor->setHtml(QStringLiteral("<p>A<img src=\"pasted_1\">B<img "
                                   "src=\"data:image/png;base64,%1\">C</p>")
                        .arg(QString::fromLatin1(pngBytes().toBase64())));
    const QString path = dir.filePath(QStringLiteral("Pictured.odt"));
    // One second of slack on either side covers a stamp that is written in whole seconds.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    QVERIFY(saveAs(builder, path));

    const QStringList members = memberNames(path);
    // unzip lists members in archive order, so mimetype must come first, and
    // startsWithStoredMimetype confirms that it is stored uncompressed.
    QCOMPARE(members.value(0), QStringLiteral("mimetype"));
    QVERIFY(SermonPackage::startsWithStoredMimetype(readFile(path)));
    QVERIFY(members.contains(QStringLiteral("meta.xml")));
    QVERIFY(members.contains(QStringLiteral("verantis_data.json")));
    QCOMPARE(members.filter(QRegularExpression(QStringLiteral("^Pictures/.+"))).size(), 2);
    QStringList inMemory;
    // The program's own directory reader must list the same names in the same order as unzip.
    QVERIFY(SermonPackage::zipMemberNames(readFile(path), &inMemory));
    QCOMPARE(inMemory, members);

    QMap<QString, QString> manifest;
    QVERIFY(SermonPackage::parseManifest(member(path, QStringLiteral("META-INF/manifest.xml")),
                                         &manifest));
    QCOMPARE(manifest.value(QStringLiteral("/")), QString::fromLatin1(SermonPackage::kMediaType));
    int listed = 1; // the package itself
    for (const QString &name : members) {
        // mimetype and META-INF members never get manifest entries, the same rule the manifest
        // rows check.
        if (name == QLatin1String("mimetype") || name.startsWith(QLatin1String("META-INF/")))
            continue;
        QVERIFY2(manifest.contains(name), qPrintable(name + " is not in the manifest"));
        QCOMPARE(manifest.value(name), SermonPackage::mediaTypeFor(name));
        ++listed;
    }
    QCOMPARE(manifest.size(), listed); // and nothing that is not there
    QCOMPARE(manifest.value(QStringLiteral("verantis_data.json")),
             QStringLiteral("application/json"));

    const QByteArray meta = member(path, QStringLiteral("meta.xml"));
    SermonFiles::Metadata read;
    QVERIFY(SermonPackage::parseMetaXml(meta, &read));
    QCOMPARE(read.title, QStringLiteral("Pictured Grace"));
    QCOMPARE(read.subject, QStringLiteral("Grace"));
    // The metadata date must equal the builder's date field, whatever that field's default is.
    QCOMPARE(read.date, dateOf(builder)->date());
    QVERIFY(read.hasPrepSheet);
    // The save stamp is taken from dc:date and must fall between just before the save and just
    // after it.
    const QRegularExpressionMatch savedAt =
        QRegularExpression(QStringLiteral("<dc:date>([^<]+)</dc:date>")).match(meta);
    QVERIFY(savedAt.hasMatch());
    const QDateTime stamp = QDateTime::fromString(savedAt.captured(1), Qt::ISODate);
    QVERIFY2(stamp >= before && stamp <= QDateTime::currentDateTimeUtc().addSecs(1),
             qPrintable(savedAt.captured(1)));
}

void TestSermonPackage::save_contentHasHeadingsAndTablesOutsideLists()
{
    QTemporaryDir dir;
    SermonBuilder builder;
    // A heading, a list followed directly by a table, and a second heading; the saved content must
    // keep headings as headings and the table outside the list, with one empty paragraph after the
    // table.
    editorOf(builder)->setHtml(
        QStringLiteral("<h1>Grace</h1><ul><li>listed</li></ul><table><tr><td>cell</td></tr>"
                       "</table><h2>Amen</h2>"));
    const QString path = dir.filePath(QStringLiteral("Outline.odt"));
    QVERIFY(saveAs(builder, path));
    QCOMPARE(
        outlineOf(member(path, QStringLiteral("content.xml"))),
        QStringLiteral("h1[Grace] list(item(p[listed])) table(row(cell(p[cell]))) p[] h2[Amen]"));
    QCOMPARE(memberNames(path).value(0), QStringLiteral("mimetype"));
    QVERIFY(SermonPackage::startsWithStoredMimetype(readFile(path)));
}

void TestSermonPackage::workFolder_inOurCacheAndRemovedAfterUse()
{
    // The default root must lie under the cache location, which test mode has moved.
    const QString root = SermonWorkFolder::defaultRoot();
    QVERIFY(root.startsWith(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)));
    QString path;
    {
        // The folder lives only in this scope; when it ends, the folder and everything written
        // into it, nested folders included, must be gone.
        SermonWorkFolder folder;
        QVERIFY2(folder.isValid(), qPrintable(folder.errorString()));
        path = folder.path();
        QCOMPARE(QFileInfo(path).absolutePath(), root);
        // Every work folder carries an "owner" file, which removeStale reads later.
        QVERIFY(QFileInfo(folder.filePath(QStringLiteral("owner"))).isFile());
        QVERIFY(writeFile(folder.filePath(QStringLiteral("META-INF/manifest.xml")), "x"));
    }
    QVERIFY(!QFileInfo::exists(path));

    // A root that cannot be made gives no folder and says why.
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath(QStringLiteral("file")), "not a folder"));
    // A path that runs through a regular file can never become a folder.
    const SermonWorkFolder impossible(dir.filePath(QStringLiteral("file/work")));
    QVERIFY(!impossible.isValid());
    QVERIFY(!impossible.errorString().isEmpty());
}

void TestSermonPackage::removeStale_removesLeftoversOnly()
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("work"));
    QVERIFY(QDir().mkpath(root));
    // now is fixed before any folder exists; later calls pass times shifted from it, which ages
    // the folders without waiting.
    const QDateTime now = QDateTime::currentDateTimeUtc();

    // A save running in this copy, and one in another copy that is then killed.
    const SermonWorkFolder live(root);
    QVERIFY(live.isValid());
    QProcess other;
    // The child prints its folder's path as its first line, which is read here with a 30-second
    // limit.
    other.start(QCoreApplication::applicationFilePath(), {QLatin1String(kHoldWorkFolder), root});
    QVERIFY(other.waitForReadyRead(30000));
    const QString killed = QString::fromLocal8Bit(other.readLine()).trimmed();
    QVERIFY2(QFileInfo(killed).isDir(), qPrintable(killed));
    // A file in the killed copy's folder means its removal must take the contents too.
    QVERIFY(writeFile(killed + QStringLiteral("/sermon.odt"), "half a sermon"));

    // A folder that died before its owner record, one with a damaged record, a folder of
    // someone else, and a link to a folder that is not ours.
    const QString bare = root + QStringLiteral("/sermon-bare");
    QVERIFY(QDir().mkpath(bare));
    const QString damaged = root + QStringLiteral("/sermon-damaged");
    QVERIFY(writeFile(damaged + QStringLiteral("/owner"), QByteArray("\x00\xffgarbage", 9)));
    const QString foreign = root + QStringLiteral("/unrelated");
    QVERIFY(writeFile(foreign + QStringLiteral("/keep.txt"), "keep"));
    const QString target = dir.filePath(QStringLiteral("elsewhere"));
    QVERIFY(writeFile(target + QStringLiteral("/precious.txt"), "precious"));
    // The link points outside the root, so cleanup must not follow it into the target.
    QVERIFY(QFile::link(target, root + QStringLiteral("/sermon-link")));

    // Lists every entry, links included, sorted so it can be compared exactly.
    const auto present = [&]() {
        QStringList names =
            QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        names.sort();
        return names;
    };
    const QString liveName = QFileInfo(live.path()).fileName();
    const QString killedName = QFileInfo(killed).fileName();

    // While the other copy runs, everything stays.
    QCOMPARE(SermonWorkFolder::removeStale(root, now), 0);
    // The six entries are the live and the held folders, sermon-bare, sermon-damaged, unrelated
    // and sermon-link.
    QCOMPARE(present().size(), 6);

    other.kill();
    QVERIFY(other.waitForFinished(10000));
    // Once its owner process is gone the held folder counts as stale at once, so exactly that one
    // is removed.
    QCOMPARE(SermonWorkFolder::removeStale(root, now), 1);
    QVERIFY(!present().contains(killedName));
    QVERIFY(present().contains(liveName));

    // Without a readable owner: left alone for a few minutes, removed after.
    QCOMPARE(SermonWorkFolder::removeStale(root, now.addSecs(20 * 60)), 2);
    // Twenty minutes on, sermon-bare and sermon-damaged are gone, two removals; the live folder,
    // the link and the unrelated folder remain.
    QStringList expected {liveName, "sermon-link", "unrelated"};
    expected.sort();
    QCOMPARE(present(), expected);

    // After a day nothing of ours is a running save.
    QCOMPARE(SermonWorkFolder::removeStale(root, now.addDays(2)), 1);
    QCOMPARE(present(), (QStringList {"sermon-link", "unrelated"}));
    // The link's target and the unrelated folder must keep their files through every call.
    QCOMPARE(readFile(target + QStringLiteral("/precious.txt")), QByteArray("precious"));
    QCOMPARE(readFile(foreign + QStringLiteral("/keep.txt")), QByteArray("keep"));
}

void TestSermonPackage::libreOffice_readsSavedSermonWithWordsAndSizes()
{
    LibreOffice office;
    // The test is skipped rather than failed when soffice is not present.
    if (!office.isInstalled())
        QSKIP("LibreOffice (soffice) is not installed: the package is not checked by its reader");

    QTemporaryDir dir;
    // A sermon typed as a pastor does: default size, one word set in the size box, a heading,
    // a passage line in pixels, a list.
    SermonBuilder builder;
    builder.show();
    lineOf(builder, "sermonTitleEdit")->setText(QStringLiteral("Grace Abounding"));
    lineOf(builder, "sermonSubjectEdit")->setText(QStringLiteral("Grace"));
    lineOf(builder, "sermonPassageEdit")->setText(QStringLiteral("Romans 5:20"));
    QTextEdit *editor = editorOf(builder);
    editor->setHtml(QStringLiteral("<h1>Amazing</h1><p>Where sin increased</p>"
                                   "<p><span style='font-size:20pt'>Twenty</span> "
                                   "<span style='font-size:12px'>Pixels</span></p>"
                                   "<ul><li>Listed</li></ul><p></p>"));
    // Typing at the end, before and after setting the size box to 18, puts "Typed" in the default
    // size and "Eighteen" in 18 pt.
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, QStringLiteral("Typed "));
    builder.findChild<QDoubleSpinBox *>(QStringLiteral("sermonSizeSpin"))->setValue(18);
    QTest::keyClicks(editor, QStringLiteral("Eighteen"));
    const QString grace = dir.filePath(QStringLiteral("Grace.odt"));
    QVERIFY(saveAs(builder, grace));

    SermonBuilder pictured;
    editorOf(pictured)->setHtml(
        QStringLiteral("<p>Picture <img src=\"data:image/png;base64,%1\"> words</p>")
            .arg(QString::fromLatin1(pngBytes().toBase64())));
    const QString pictures = dir.filePath(QStringLiteral("Pictures.odt"));
    QVERIFY(saveAs(pictured, pictures));

    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    QString log;
    QVERIFY2(office.convert(QStringLiteral("txt:Text"), {grace, pictures}, out, &log),
             qPrintable(log));
    const QString graceText = QString::fromUtf8(readFile(out + QStringLiteral("/Grace.txt")));
    // Every word of the editor's text must appear in LibreOffice's text export; the message names
    // the missing word and shows the tool's log.
    for (const QString &word : wordsOf(editor->toPlainText()))
        QVERIFY2(graceText.contains(word), qPrintable(word + " is missing:\n" + log));
    const QString picturesText = QString::fromUtf8(readFile(out + QStringLiteral("/Pictures.txt")));
    QVERIFY2(picturesText.contains(QStringLiteral("Picture"))
                 && picturesText.contains(QStringLiteral("words")),
             qPrintable(picturesText + log));

    // Exports flat XML so that wordSizes can resolve the size of each word through LibreOffice's
    // own styles.
    QVERIFY2(office.convert(QStringLiteral("fodt"), {grace}, out, &log), qPrintable(log));
    const QByteArray flat = readFile(out + QStringLiteral("/Grace.fodt"));
    const QMap<QString, QString> sizes = wordSizes(flat);
    // The expected sizes follow from the 14-point default: the heading doubles to 28, 12 px
    // becomes 9 pt, and typed text keeps the size that was active when it was typed.
    const QMap<QString, QString> expected {
        {"Amazing", "28pt"}, {"Where", "14pt"}, {"Twenty", "20pt"},   {"Pixels", "9pt"},
        {"Listed", "14pt"},  {"Typed", "14pt"}, {"Eighteen", "18pt"},
    };
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QVERIFY2(sizes.value(it.key()) == it.value(),
                 qPrintable(QStringLiteral("%1: %2 instead of %3")
                                .arg(it.key(), sizes.value(it.key()), it.value())));
    // The metadata LibreOffice read from meta.xml.
    QVERIFY(flat.contains("<dc:title>Grace Abounding</dc:title>"));
    QVERIFY(flat.contains("<dc:subject>Grace</dc:subject>"));
    QVERIFY(flat.contains(R"(meta:name="passage")"));
}

void TestSermonPackage::libreOffice_resavedSermonReopensWithItsData()
{
    LibreOffice office;
    if (!office.isInstalled())
        QSKIP("LibreOffice (soffice) is not installed: a re-saved sermon cannot be made");

    QTemporaryDir dir;
    SermonBuilder writer;
    lineOf(writer, "sermonTitleEdit")->setText(QStringLiteral("Grace Abounding & More"));
    lineOf(writer, "sermonSubjectEdit")->setText(QStringLiteral("Grace <and> sin"));
    lineOf(writer, "sermonPassageEdit")->setText(QStringLiteral("Romans 5:20-21"));
    dateOf(writer)->setDate(QDate(2024, 6, 2));
    // Prep sheet values with quotes and newlines, and a topic typed with markup, must survive the
    // round trip through LibreOffice.
    writer.sermonPrep()->updateFields(
        {{"ets", "Where sin increased,\ngrace abounded."}, {"point1", "Sin \"increased\""}});
    writer.sermonPrep()
        ->findChild<QLineEdit *>(QStringLiteral("topicEdit"))
        ->setText(QStringLiteral("Typed <i>topic</i>"));
    editorOf(writer)->setHtml(QStringLiteral("<p>Where sin increased, grace abounded all the "
                                             "more.</p><p>Second paragraph</p>"));
    const QString saved = dir.filePath(QStringLiteral("Grace.odt"));
    QVERIFY(saveAs(writer, saved));

    const QString out = dir.filePath(QStringLiteral("resaved"));
    QVERIFY(QDir().mkpath(out));
    QString log;
    // Re-saving as odt through LibreOffice produces a package that this program did not write.
    QVERIFY2(office.convert(QStringLiteral("odt"), {saved}, out, &log), qPrintable(log));
    const QString resaved = out + QStringLiteral("/Grace.odt");
    const QStringList members = memberNames(resaved);
    QVERIFY2(members.contains(QStringLiteral("meta.xml")), qPrintable(members.join(' ')));
    // LibreOffice 7.4 drops our record; should a later one keep it, the test drops it, so
    // that what it checks stays the way back through meta.xml.
    if (members.contains(QStringLiteral("verantis_data.json")))
        QVERIFY(!runTool(QStringLiteral("zip"),
                         {QStringLiteral("-qd"), resaved, QStringLiteral("verantis_data.json")})
                     .isNull());
    // Either way the record is now gone, so loading must rebuild everything from meta.xml.
    QVERIFY(!memberNames(resaved).contains(QStringLiteral("verantis_data.json")));

    SermonBuilder reader;
    reader.loadSermon(resaved);
    QCOMPARE(lineOf(reader, "sermonTitleEdit")->text(), QStringLiteral("Grace Abounding & More"));
    QCOMPARE(lineOf(reader, "sermonSubjectEdit")->text(), QStringLiteral("Grace <and> sin"));
    QCOMPARE(lineOf(reader, "sermonPassageEdit")->text(), QStringLiteral("Romans 5:20-21"));
    QCOMPARE(dateOf(reader)->date(), QDate(2024, 6, 2));
    // The prep fields, and which of them came from a reply, must match the writer's.
    QCOMPARE(reader.sermonPrep()->fieldValues(), writer.sermonPrep()->fieldValues());
    QCOMPARE(reader.sermonPrep()->fieldsFromReply(), writer.sermonPrep()->fieldsFromReply());
    const QString text = editorOf(reader)->toPlainText();
    QVERIFY2(text.contains(QStringLiteral("Where sin increased, grace abounded all the more.")),
             qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("Second paragraph")));
    // Loading must not leave the window marked as changed.
    QVERIFY(!reader.isModified());
}

int main(int argc, char *argv[])
{
    // This is checked before any application object exists, so the child used by the cleanup test
    // runs with only a core application.
    if (argc == 3 && qstrcmp(argv[1], kHoldWorkFolder) == 0)
        return holdWorkFolder(argc, argv);
    QApplication app(argc, argv);
    // Asks for 96 dots per inch, which the pixel-to-point expectations rest on: 16 px as 12 pt and
    // 12 px as 9 pt.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestSermonPackage test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sermonpackage.moc"
