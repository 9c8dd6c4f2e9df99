// OpenDocument text from other word processors: what the reader makes of hand-written
// content.xml and styles.xml, and of files the real LibreOffice writes, and what LibreOffice
// reads back after the sermon builder saved such a file.
#include "sermon/odfreader.h"
#include "support/libreoffice.h"
#include "support/testutil.h"
#include "ui/dialogs.h"
#include "views/sermonbuilder.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>
#include <QTextTable>
#include <QtTest>

#include <memory>

using TestUtil::readFile;
using TestUtil::writeFile;

namespace {

const QByteArray kNamespaces =
    R"(xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
    R"(xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" )"
    R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" )"
    R"(xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" )"
    R"(xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" )"
    R"(xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" )"
    R"(xmlns:xlink="http://www.w3.org/1999/xlink" )"
    R"(xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" )"
    R"(xmlns:dc="http://purl.org/dc/elements/1.1/")";

// Wraps a body and its automatic styles into a whole content.xml. The automatic-styles element is
// always written, even when empty, so every fixture has the same shape. For example,
// contentXml("<text:p>a</text:p>") gives an empty automatic-styles element and a body holding one
// paragraph.
QByteArray contentXml(const QByteArray &body, const QByteArray &automaticStyles = QByteArray())
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content " + kNamespaces
        + "><office:automatic-styles>" + automaticStyles
        + "</office:automatic-styles><office:body><office:text>" + body
        + "</office:text></office:body></office:document-content>";
}

// Builds a styles.xml the same way. The font-face declarations come before the styles, so a style
// can name a face by style:font-name, as read_styles does with "Serif Face".
QByteArray stylesXml(const QByteArray &styles, const QByteArray &fontFaces = QByteArray())
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-styles " + kNamespaces
        + "><office:font-face-decls>" + fontFaces + "</office:font-face-decls><office:styles>"
        + styles + "</office:styles></office:document-styles>";
}

// The document's text with paragraphs as "\n"; line breaks stay U+2028, pictures U+FFFC.
QString rawText(const QTextDocument &document)
{
    // toRawText keeps U+2029 between blocks, U+2028 for line breaks and U+FFFC for objects. Only
    // the paragraph separators are turned into newlines, so the expected strings in the tests can
    // still tell a line break from a new paragraph.
    QString text = document.toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    // Without this step every expected string for a document with a table would have to hold these
    // frame marks around the cell text.
    text.remove(QChar(0xFDD0)).remove(QChar(0xFDD1)); // the ends of table frames
    return text;
}

// Finds the first occurrence of the word, case-sensitive, in the raw text. It returns an invalid
// format when the word is missing, which read_styles reports with the document's text. Each word a
// test asks for must therefore first appear where its format is wanted.
QTextCharFormat formatOf(const QTextDocument &document, const QString &word)
{
    const int at = document.toRawText().indexOf(word);
    if (at < 0)
        return QTextCharFormat();
    QTextCursor cursor(const_cast<QTextDocument *>(&document));
    // A cursor's charFormat is the format of the character just before it, so the position one
    // past the start gives the word's first character. For "plain loud", the word "loud" starts at
    // 6 and the cursor at 7 reads the format of its 'l'.
    cursor.setPosition(at + 1);
    return cursor.charFormat();
}

QTextBlock blockOf(const QTextDocument &document, const QString &text)
{
    // First looks for a block whose whole text equals the one asked for, so "quoted struck bigger"
    // must be the entire paragraph.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.text() == text)
            return block;
    }
    // Blocks inside tables are not in the top-level walk above.
    const QTextCursor found = document.find(text);
    // The fallback matches the text anywhere, so the block it returns may hold more than was asked
    // for. A null cursor gives an invalid block, which tests check with isValid() or by finding no
    // textList().
    return found.isNull() ? QTextBlock() : found.block();
}

// Collects the image formats in document order by visiting each U+FFFC. Object characters that
// carry no image format are skipped, so the count is of pictures alone.
QList<QTextImageFormat> imagesOf(const QTextDocument &document)
{
    QList<QTextImageFormat> images;
    const QString text = document.toRawText();
    QTextCursor cursor(const_cast<QTextDocument *>(&document));
    for (qsizetype at = text.indexOf(QChar::ObjectReplacementCharacter); at >= 0;
         at = text.indexOf(QChar::ObjectReplacementCharacter, at + 1)) {
        // Placed one past the object character, so charFormat reads that character's own format.
        cursor.setPosition(int(at) + 1);
        if (cursor.charFormat().isImageFormat())
            images << cursor.charFormat().toImageFormat();
    }
    return images;
}

// Walks the frame tree breadth first from the root frame. Outer tables come before the tables
// nested in their cells: in read_tables the nested table is at index 1 and its parentFrame is
// index 0. The document keeps ownership of the pointers.
QList<QTextTable *> tablesOf(QTextDocument &document)
{
    QList<QTextTable *> tables;
    QList<QTextFrame *> frames = {document.rootFrame()};
    while (!frames.isEmpty()) {
        QTextFrame *frame = frames.takeFirst();
        if (auto *table = qobject_cast<QTextTable *>(frame))
            tables << table;
        // A table's cells hold no frames of their own, so a table nested in a cell shows up among
        // the table's childFrames.
        frames << frame->childFrames();
    }
    return tables;
}

// Makes a solid-colour picture and encodes it as PNG in memory. Tests compare the decoded size,
// and sometimes a pixel colour, against the size and colour given here.
QByteArray pngBytes(const QSize &size, const QColor &colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A document that records every resource it is asked for and loads none but embedded ones.
class RecordingDocument : public QTextDocument
{
public:
    // Every URL the document asked to load, in order and with repeats. read_pictures checks that
    // each one is a data URL.
    QList<QUrl> asked;

protected:
    // The name is recorded before anything is refused, so a request for a file or web address
    // still shows up in asked. It is then answered with an empty QVariant, which leaves the
    // picture unloaded.
    QVariant loadResource(int type, const QUrl &name) override
    {
        asked << name;
        if (name.scheme() != QLatin1String("data"))
            return QVariant();
        // Only data URLs reach the base class, which decodes the embedded bytes.
        return QTextDocument::loadResource(type, name);
    }
};

OdfReader::Summary readInto(QTextDocument *document, const QByteArray &content,
                            const QByteArray &styles = QByteArray(),
                            const QHash<QString, QByteArray> &pictures = {})
{
    OdfReader::Package package;
    package.content = content;
    package.styles = styles;
    package.pictures = pictures;
    return OdfReader::read(package, document);
}

// ---- LibreOffice ----

// One LibreOffice for the whole suite: it converts in a single run what it is given.
LibreOffice &libreOffice()
{
    // A function-local static, built on first use and kept until the program ends. initTestCase
    // and the save test share this one instance.
    static LibreOffice office;
    return office;
}

bool convertWithLibreOffice(const QStringList &files, const QString &format, const QString &outDir,
                            QString *log)
{
    // Returns whether the conversion reported success. The tests then look for the output under
    // the input's base name with the new extension, such as Grace.fodt turning into Grace.odt.
    return libreOffice().convert(format, files, outDir, log);
}

// A sermon written in LibreOffice, in its own flat format, with everything the reader knows.
QByteArray flatFixture(const QByteArray &pngBase64)
{
    // A whole flat document, with named styles, automatic styles, two two-level list styles,
    // headings on three levels, a footnote, a table with a spanning cell, an embedded picture, and
    // a tab, spaces and a line break. Each word in it appears in kFixtureWords, which the
    // LibreOffice tests check after every round trip. The raw string starts right after its
    // delimiter, so the XML declaration is at the very start of the file.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document )"
        + kNamespaces
        + R"( office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:styles>
 <style:style style:name="Quote" style:family="paragraph"><style:paragraph-properties fo:margin-left="1cm"/><style:text-properties fo:font-style="italic"/></style:style>
 <style:style style:name="Loud" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>
 <style:style style:name="LoudRed" style:family="text"><style:text-properties fo:font-weight="bold" fo:color="#c00000" fo:font-size="150%"/></style:style>
</office:styles>
<office:automatic-styles>
 <style:style style:name="P1" style:family="paragraph"><style:paragraph-properties fo:text-align="center"/></style:style>
 <style:style style:name="T1" style:family="text"><style:text-properties style:text-underline-style="solid" style:text-underline-width="auto" style:text-underline-color="font-color"/></style:style>
 <style:style style:name="T2" style:family="text"><style:text-properties style:text-line-through-style="solid"/></style:style>
 <style:style style:name="T3" style:family="text"><style:text-properties fo:color="#0000ff" fo:font-size="20pt"/></style:style>
 <style:style style:name="T4" style:family="text"><style:text-properties fo:font-style="italic"/></style:style>
 <text:list-style style:name="L1">
  <text:list-level-style-bullet text:level="1" text:bullet-char="&#x2022;"/>
  <text:list-level-style-bullet text:level="2" text:bullet-char="&#x25E6;"/>
 </text:list-style>
 <text:list-style style:name="L2">
  <text:list-level-style-number text:level="1" style:num-format="1" style:num-suffix="."/>
  <text:list-level-style-number text:level="2" style:num-format="a" style:num-suffix="&#41;"/>
 </text:list-style>
</office:automatic-styles>
<office:body><office:text>
<text:h text:outline-level="1">Grace Alone</text:h>
<text:p>Plain <text:span text:style-name="Loud">bold</text:span> <text:span text:style-name="T4">italic</text:span> <text:span text:style-name="T1">underlined</text:span> <text:span text:style-name="T2">struck</text:span> <text:span text:style-name="T3">bigblue</text:span> <text:span text:style-name="LoudRed">loudred</text:span>.</text:p>
<text:p text:style-name="P1">Centred words</text:p>
<text:p text:style-name="Quote">Quoted words<text:note text:id="ftn1" text:note-class="footnote"><text:note-citation>1</text:note-citation><text:note-body><text:p>Footnote words here.</text:p></text:note-body></text:note> end.</text:p>
<text:h text:outline-level="2">Second Level</text:h>
<text:list text:style-name="L1"><text:list-item><text:p>apple</text:p><text:list><text:list-item><text:p>seed</text:p></text:list-item></text:list></text:list-item><text:list-item><text:p>pear</text:p></text:list-item></text:list>
<text:list text:style-name="L2"><text:list-item><text:p>first</text:p><text:list><text:list-item><text:p>inner</text:p></text:list-item></text:list></text:list-item><text:list-item><text:p>second</text:p></text:list-item></text:list>
<text:p>Between</text:p>
<table:table table:name="Grid"><table:table-column table:number-columns-repeated="2"/><table:table-row><table:table-cell table:number-columns-spanned="2"><text:p>wide</text:p></table:table-cell><table:covered-table-cell/></table:table-row><table:table-row><table:table-cell><text:p>left</text:p></table:table-cell><table:table-cell><text:p>right</text:p></table:table-cell></table:table-row></table:table>
<text:p>Picture <draw:frame draw:name="dot" text:anchor-type="as-char" svg:width="2cm" svg:height="1.5cm"><draw:image><office:binary-data>)"
        + pngBase64 + R"(</office:binary-data></draw:image></draw:frame> here.</text:p>
<text:p>Tab<text:tab/>here and<text:s text:c="3"/>spaces.<text:line-break/>Next line.</text:p>
<text:h text:outline-level="3">Third</text:h>
</office:text></office:body></office:document>
)";
}

// The same kind of sermon as a web page, LibreOffice's other common way in.
QByteArray htmlFixture(const QByteArray &pngBase64)
{
    // The same features as a web page: heading, bold, numbered list, a table with a two-column
    // cell, and a picture given as a data URL with a pixel width and height.
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Web</title></head><body>"
           "<h1>Web Heading</h1><p>Some <b>strong</b> text.</p>"
           "<ol><li>one</li><li>two</li></ol>"
           "<p>Gap</p>"
           "<table border=\"1\"><tr><td colspan=\"2\">top</td></tr><tr><td>bl</td><td>br</td></tr>"
           "</table><p>Image <img src=\"data:image/png;base64,"
        + pngBase64 + "\" width=\"80\" height=\"60\" alt=\"dot\"> done.</p></body></html>";
}

// Every word here must still be found in the text after LibreOffice reads the sermon, after the
// builder saves it and after the result is converted again. The check is by substring, so "here"
// also matches "here." and "words" matches both "Centred words" and "Quoted words".
const QStringList kFixtureWords = {
    "Grace",   "Alone",   "Plain",   "bold",  "italic", "underlined", "struck",
    "bigblue", "loudred", "Centred", "words", "Quoted", "Footnote",   "here",
    "end",     "Second",  "Level",   "apple", "seed",   "pear",       "first",
    "inner",   "second",  "Between", "wide",  "left",   "right",      "Picture",
    "Tab",     "spaces",  "Next",    "line",  "Third"};

} // namespace

// The slots run in the order they are declared. Each _data slot feeds its rows to the test slot of
// the same name, which runs once per row.
class TestOdfReader : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before every test: prepares the converted LibreOffice fixtures, or records why
    // there are none.
    void initTestCase();
    // Runs before each test function.
    void init();

    // Hand-written content.xml and styles.xml
    void read_text_data();
    void read_text();
    void read_styles_data();
    void read_styles();
    void read_lists();
    void read_tables();
    void read_pictures_data();
    void read_pictures();
    void read_pictureWrittenIntoTheFile();
    void read_footnotes();
    void read_hostileSizesAndCounts();
    void read_replacesDocumentInOneStep();
    void pictureMembers_data();
    void pictureMembers();
    void gatherPackage_asksOnlyForPackageMembersWithinCaps();

    // The real LibreOffice
    void libreOffice_sermonOpensWithItsFormatting();
    void libreOffice_webPageSermonOpensWithItsFormatting();
    void libreOffice_builderSaveKeepsWordsAndFormatting();

private:
    // Called first by each LibreOffice test so that missing fixtures give a skip or a failure with
    // the reason, not a confusing comparison later.
    void requireFixtures();

    QTemporaryDir m_fixtures; // the files LibreOffice wrote, converted once for all tests
    // Stays empty when the conversion succeeded.
    QString m_fixtureProblem; // why there are none
};

void TestOdfReader::initTestCase()
{
    // Sends QStandardPaths to test locations, so nothing the builder stores lands in the user's
    // own settings or data folders.
    QStandardPaths::setTestModeEnabled(true);
    // Without a temporary folder no fixture can be written, and this stops the whole suite.
    QVERIFY(m_fixtures.isValid());
    // When LibreOffice is missing the fixtures are not written at all. requireFixtures later turns
    // this reason into a skip, not a failure.
    if (!libreOffice().isInstalled()) {
        m_fixtureProblem = QStringLiteral("LibreOffice (soffice) is not installed; the Debian "
                                          "package libreoffice-writer-nogui provides it");
        return;
    }
    // The 8 by 6 size and this colour are checked again when the converted sermon is opened: the
    // picture's size and the colour of pixel (1, 1).
    const QByteArray png = pngBytes(QSize(8, 6), QColor(200, 30, 30)).toBase64();
    // The base names decide the names of the converted files that are checked below and opened by
    // the tests.
    const QString flat = m_fixtures.filePath(QStringLiteral("Grace.fodt"));
    const QString web = m_fixtures.filePath(QStringLiteral("Web.html"));
    QVERIFY(writeFile(flat, flatFixture(png)));
    QVERIFY(writeFile(web, htmlFixture(png)));
    QString log;
    // One run for both: LibreOffice takes seconds to start.
    if (!convertWithLibreOffice({flat, web}, QStringLiteral("odt"), m_fixtures.path(), &log)
        || !QFileInfo::exists(m_fixtures.filePath(QStringLiteral("Grace.odt")))
        || !QFileInfo::exists(m_fixtures.filePath(QStringLiteral("Web.odt"))))
        m_fixtureProblem = QStringLiteral("LibreOffice did not convert the fixtures: ") + log;
}

void TestOdfReader::init()
{
    // Set before each test. The save test relies on it when it queues file names with
    // Dialogs::queueAnswer before saveAsOdt.
    Dialogs::setScripted(true);
}

void TestOdfReader::requireFixtures()
{
    // When LibreOffice is not installed the test is skipped. When it is installed but the
    // conversion failed, the test fails with the stored log.
    if (!libreOffice().isInstalled())
        QSKIP(qPrintable(m_fixtureProblem));
    QVERIFY2(m_fixtureProblem.isEmpty(), qPrintable(m_fixtureProblem));
}

// Each row gives the bytes of content.xml, the text expected with paragraphs as "\n", and whether
// the summary must say the whole file was read.
void TestOdfReader::read_text_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("complete");

    QTest::newRow("paragraphs and heading")
        << contentXml(R"(<text:h text:outline-level="1">Title</text:h><text:p>One</text:p>)"
                      "<text:p>Two</text:p>")
        << "Title\nOne\nTwo" << true;
    // A span adds no break of its own, and a line break stays inside the same block as U+2028.
    QTest::newRow("spans flow, line breaks")
        << contentXml(R"(<text:p>Go <text:span>now</text:span><text:line-break/>then</text:p>)")
        << "Go now\u2028then" << true;
    // text:s with c="3" gives three spaces and without c gives one. A tab stays a literal tab
    // character.
    QTest::newRow("runs of spaces and tabs")
        << contentXml(R"(<text:p>a<text:s text:c="3"/>b<text:s/>c<text:tab/>d</text:p>)")
        << "a   b c\td" << true;
    // Plain white space in the file collapses as in XML text: "  a \n\t b " gives "a b", the span
    // adds " c", and the trailing spaces at the paragraph's end are dropped, so the result is "a b
    // c".
    QTest::newRow("white space in the file is one space")
        << contentXml("<text:p>  a \n\t b <text:span> c</text:span>  </text:p>") << "a b c" << true;
    // The ordinary space before text:s is kept as well, so one plus two makes three spaces between
    // a and b.
    QTest::newRow("a space before text:s counts")
        << contentXml(R"(<text:p>a <text:s text:c="2"/>b</text:p>)") << "a   b" << true;
    // Unlike plain leading white space, spaces from text:s at the start of a paragraph are kept:
    // four here.
    QTest::newRow("leading spaces kept")
        << contentXml(R"(<text:p><text:s text:c="4"/>indented</text:p>)") << "    indented" << true;
    // The tab and the newline with indentation before the line break all vanish, leaving only
    // U+2028 between a and b.
    QTest::newRow("tab before a line break dropped, as Qt's writer adds one")
        << contentXml("<text:p>a<text:tab/>\n   <text:line-break/>b</text:p>") << "a\u2028b"
        << true;
    // Entities are decoded into characters and stay text: the expected string holds the literal
    // angle brackets, never a tag.
    QTest::newRow("markup in the text stays text")
        << contentXml("<text:p>a &lt;b&gt; &amp; &lt;img src=x&gt;</text:p>")
        << "a <b> & <img src=x>" << true;
    // An element from an unknown namespace keeps its inner text in line. A bookmark adds nothing,
    // a link keeps its words, and a section's paragraph becomes its own block.
    QTest::newRow("unknown elements keep their text")
        << contentXml(R"(<text:p>x<other:thing xmlns:other="urn:other">inner</other:thing>y)"
                      R"(<text:bookmark text:name="m"/><text:a xlink:href="http://e.org">)"
                      R"(link</text:a></text:p><text:section><text:p>in section</text:p>)"
                      "</text:section>")
        << "xinnerylink\nin section" << true;
    // A tracked deletion, the sequence declarations and an annotation, with its author and its
    // paragraph, all add nothing. Only "kept" and " words" remain.
    QTest::newRow("comments, deleted text and captions are not text")
        << contentXml(R"(<text:tracked-changes><text:changed-region><text:deletion>)"
                      "<text:p>deleted</text:p></text:deletion></text:changed-region>"
                      "</text:tracked-changes><text:sequence-decls><text:sequence-decl "
                      "text:name=\"Figure\"/></text:sequence-decls><text:p>kept"
                      "<office:annotation><dc:creator>Ann</dc:creator><text:p>comment</text:p>"
                      "</office:annotation> words</text:p>")
        << "kept words" << true;
    // Bare text between paragraphs becomes a block of its own, between the two paragraphs.
    QTest::newRow("text outside paragraphs gets one")
        << contentXml("<text:p>a</text:p>stray<text:p>b</text:p>") << "a\nstray\nb" << true;
    // A mismatched end tag makes the read incomplete, but both paragraphs reached before it stay,
    // including the unfinished "lost".
    QTest::newRow("malformed keeps what came before")
        << contentXml("<text:p>kept</text:p><text:p>lost</text:x>") << "kept\nlost" << false;
    const QByteArray whole = contentXml("<text:p>one</text:p><text:p>two words</text:p>");
    // Cut just before "words", the file ends inside the second paragraph. The expectation is "one"
    // followed by one empty block, and the read is incomplete.
    QTest::newRow("cut off in the middle") << whole.left(whole.indexOf("words")) << "one\n"
                                           << false;
    // One byte that is not UTF-8 must not lose the rest.
    QTest::newRow("damaged byte keeps the rest")
        << contentXml("<text:p>kept</text:p><text:p>caf\xe9</text:p>") << "kept\ncaf\uFFFD" << true;
    // With ISO-8859-1 declared, the same byte is é. The expected string is built from é's UTF-8
    // bytes.
    QTest::newRow("declared Latin-1 is no damage") << QByteArray(
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><office:document-content " + kNamespaces
        + "><office:body><office:text><text:p>caf\xe9</text:p></office:text>"
          "</office:body></office:document-content>")
                                                   << QString::fromUtf8("caf\xc3\xa9") << true;
    // The length is given because the literal starts with a NUL byte, which would end it if read
    // as a C string. Bytes that are not XML give no text and an incomplete read.
    QTest::newRow("not xml") << QByteArray("\x00\x01PK garbage", 12) << "" << false;
    // The root of the flat format, office:document, is also accepted. The text inside
    // office:scripts, outside the body, adds nothing.
    QTest::newRow("scripts and settings outside the body")
        << QByteArray("<office:document " + kNamespaces
                      + "><office:scripts>alert()</office:scripts><office:body><office:text>"
                        "<text:p>body</text:p></office:text></office:body></office:document>")
        << "body" << true;
}

void TestOdfReader::read_text()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, text);
    QFETCH(bool, complete);

    // A fresh document for each row, so no text or format carries over between rows.
    QTextDocument document;
    const OdfReader::Summary summary = readInto(&document, content);
    QCOMPARE(rawText(document), text);
    QCOMPARE(summary.complete, complete);
}

// Each row names a word from the body built in read_styles and the character format expected on
// its first character. A point size of 0 is what fontPointSize reports when no size is set.
void TestOdfReader::read_styles_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<int>("weight");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<bool>("underline");
    QTest::addColumn<bool>("strike");
    QTest::addColumn<double>("pointSize"); // 0: none of its own
    QTest::addColumn<QString>("colour"); // empty: none of its own
    QTest::addColumn<QString>("family"); // empty: none of its own

    const int normal = QFont::Normal;
    const int bold = QFont::Bold;
    QTest::newRow("plain") << "plain" << normal << false << false << false << 0.0 << ""
                           << "";
    QTest::newRow("named text style") << "loud" << bold << false << false << false << 0.0 << ""
                                      << "";
    // 150% of the default paragraph style's 10 pt.
    QTest::newRow("parent text style and a percentage")
        << "loudred" << bold << false << false << false << 15.0 << "#c00000"
        << "";
    // The chain runs P1, then Quote, then Body. Underline comes from P1, italic from Quote, and 16
    // pt and the face from Body. The face's family is given in single quotes in the file and is
    // expected without them.
    QTest::newRow("paragraph style chain: automatic, named, its parent")
        << "quoted" << normal << true << true << false << 16.0 << ""
        << "Liberation Serif";
    // T1 adds strike-out on top of everything the paragraph inherits.
    QTest::newRow("span on an inherited paragraph")
        << "struck" << normal << true << true << true << 16.0 << ""
        << "Liberation Serif";
    // T2's 150% is of the paragraph's own 16 pt, which gives 24 pt.
    QTest::newRow("percentage of the paragraph's size")
        << "bigger" << normal << true << true << false << 24.0 << ""
        << "Liberation Serif";
    // Unbold inherits Loud's bold, and its own fo:font-weight="normal" takes it away again.
    QTest::newRow("text style takes bold away")
        << "unbold" << normal << false << false << false << 0.0 << ""
        << "";
    // A numeric weight such as 800 is passed through as that number.
    QTest::newRow("weight as a number") << "heavy" << 800 << false << false << false << 0.0 << ""
                                        << "";
    // An underline type of "none" cancels the solid underline style given beside it.
    QTest::newRow("underline type none")
        << "nounder" << normal << false << false << false << 0.0 << ""
        << "";
    // T5 holds a named colour, a five-digit hex background, a negative size, a font name that
    // matches no declared face, and "bolder". The row expects none of them to take effect and no
    // background.
    QTest::newRow("bad colours and sizes are not used")
        << "badvalues" << normal << false << false << false << 0.0 << ""
        << "";
    // 99999 pt comes out as 400 pt.
    QTest::newRow("huge size capped") << "huge" << normal << false << false << false << 400.0 << ""
                                      << "";
    // A and B name each other as parent. Reading still ends, and the word gets A's bold and B's
    // italic.
    QTest::newRow("styles naming each other as parent")
        << "cycle" << bold << true << false << false << 0.0 << ""
        << "";
    // Black overrides Red's #ff0000 with #000000. The expectation is no foreground property at
    // all, so black is left as the automatic colour.
    QTest::newRow("black is the automatic colour")
        << "black" << normal << false << false << false << 0.0 << ""
        << "";
    // text:h with neither a style nor an outline level is checked below to be a level-1 heading,
    // and here to be bold.
    QTest::newRow("heading without a style")
        << "Unstyled" << bold << false << false << false << 0.0 << ""
        << "";
}

void TestOdfReader::read_styles()
{
    QFETCH(QString, word);
    QFETCH(int, weight);
    QFETCH(bool, italic);
    QFETCH(bool, underline);
    QFETCH(bool, strike);
    QFETCH(double, pointSize);
    QFETCH(QString, colour);
    QFETCH(QString, family);

    // The default paragraph style's 10 pt is the base that percentages on text styles work from
    // when no paragraph size is set.
    const QByteArray styles = stylesXml(
        R"(<style:default-style style:family="paragraph"><style:text-properties fo:font-size="10pt"/></style:default-style>
<style:style style:name="Body" style:family="paragraph"><style:text-properties fo:font-size="16pt" style:font-name="Serif Face"/></style:style>
<style:style style:name="Quote" style:family="paragraph" style:parent-style-name="Body"><style:paragraph-properties fo:text-align="center" fo:margin-left="0.5in"/><style:text-properties fo:font-style="italic"/></style:style>
<style:style style:name="Loud" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>
<style:style style:name="LoudRed" style:family="text" style:parent-style-name="Loud"><style:text-properties fo:color="#C00000" fo:font-size="150%"/></style:style>
<style:style style:name="Unbold" style:family="text" style:parent-style-name="Loud"><style:text-properties fo:font-weight="normal"/></style:style>
<style:style style:name="A" style:family="text" style:parent-style-name="B"><style:text-properties fo:font-weight="bold"/></style:style>
<style:style style:name="B" style:family="text" style:parent-style-name="A"><style:text-properties fo:font-style="italic"/></style:style>)",
        R"(<style:font-face style:name="Serif Face" svg:font-family="'Liberation Serif'"/>)");
    const QByteArray automatic =
        R"(<style:style style:name="P1" style:family="paragraph" style:parent-style-name="Quote"><style:text-properties style:text-underline-style="solid"/></style:style>
<style:style style:name="T1" style:family="text"><style:text-properties style:text-line-through-style="solid" style:text-line-through-type="single"/></style:style>
<style:style style:name="T2" style:family="text"><style:text-properties fo:font-size="150%"/></style:style>
<style:style style:name="T3" style:family="text"><style:text-properties fo:font-weight="800"/></style:style>
<style:style style:name="T4" style:family="text"><style:text-properties style:text-underline-style="solid" style:text-underline-type="none"/></style:style>
<style:style style:name="T5" style:family="text"><style:text-properties fo:color="red" fo:background-color="#12345" fo:font-size="-5pt" style:font-name="x;}{" fo:font-weight="bolder"/></style:style>
<style:style style:name="T6" style:family="text"><style:text-properties fo:font-size="99999pt"/></style:style>
<style:style style:name="Red" style:family="text"><style:text-properties fo:color="#ff0000"/></style:style>
<style:style style:name="Black" style:family="text" style:parent-style-name="Red"><style:text-properties fo:color="#000000"/></style:style>)";
    // Each word appears once, and ahead of any longer word it is part of ("loud" before
    // "loudred"), so formatOf finds the intended span. The line breaks between spans collapse into
    // single spaces.
    const QByteArray body = R"(<text:p>plain <text:span text:style-name="Loud">loud</text:span>
<text:span text:style-name="LoudRed">loudred</text:span> <text:span text:style-name="Unbold">unbold</text:span>
<text:span text:style-name="T3">heavy</text:span> <text:span text:style-name="T4">nounder</text:span>
<text:span text:style-name="T5">badvalues</text:span> <text:span text:style-name="T6">huge</text:span>
<text:span text:style-name="A">cycle</text:span> <text:span text:style-name="Black">black</text:span></text:p>
<text:p text:style-name="P1">quoted <text:span text:style-name="T1">struck</text:span> <text:span text:style-name="T2">bigger</text:span></text:p>
<text:h>Unstyled</text:h>)";

    QTextDocument document;
    QVERIFY(readInto(&document, contentXml(body, automatic), styles).complete);
    const QTextCharFormat format = formatOf(document, word);
    // An invalid format means the word was not found. The message shows the text that was read
    // instead.
    QVERIFY2(format.isValid(), qPrintable(rawText(document)));
    QCOMPARE(format.fontWeight(), weight);
    QCOMPARE(format.fontItalic(), italic);
    QCOMPARE(format.fontUnderline(), underline);
    QCOMPARE(format.fontStrikeOut(), strike);
    QCOMPARE(format.fontPointSize(), pointSize);
    QCOMPARE(format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color().name()
                                                              : QString(),
             colour);
    // No row may carry a background, T5's malformed background colour included.
    QCOMPARE(format.hasProperty(QTextFormat::BackgroundBrush), false);
    // The first family, or an empty string when the format names none.
    QCOMPARE(format.fontFamilies().toStringList().value(0), family);

    const QTextBlock quoted = blockOf(document, QStringLiteral("quoted struck bigger"));
    QCOMPARE(quoted.blockFormat().alignment(), Qt::AlignHCenter);
    // Half an inch is 48 here, so the expectation is 96 units to the inch.
    QCOMPARE(quoted.blockFormat().leftMargin(), 48.0); // half an inch
    const QTextBlock heading = blockOf(document, QStringLiteral("Unstyled"));
    QCOMPARE(heading.blockFormat().headingLevel(), 1);
    // Looks as a rich-text heading does: bigger than the text around it.
    QVERIFY(formatOf(document, QStringLiteral("Unstyled")).font().pointSizeF()
            > formatOf(document, QStringLiteral("plain")).font().pointSizeF());
}

// L1 has a bullet first level, a second level in lower-case roman numbers with a prefix and
// suffix, and a third level with an empty number format. L2 numbers with capital letters and is
// also reached through the paragraph style PL2.
void TestOdfReader::read_lists()
{
    const QByteArray automatic = R"(<text:list-style style:name="L1">
 <text:list-level-style-bullet text:level="1" text:bullet-char="&#x2022;"/>
 <text:list-level-style-number text:level="2" style:num-format="i" style:num-prefix="(" style:num-suffix="&#41;"/>
 <text:list-level-style-number text:level="3" style:num-format=""/>
</text:list-style>
<text:list-style style:name="L2"><text:list-level-style-number text:level="1" style:num-format="A" style:num-suffix="."/></text:list-style>
<style:style style:name="PL2" style:family="paragraph" style:list-style-name="L2"/>)";
    // The first list holds a two-paragraph item, nested lists two deep and a header. Then come an
    // unstyled list with an xml:id, an interrupting paragraph, two lists that continue the
    // numbering in different ways, a fresh L2 list and a nested list with no style at all.
    const QByteArray body = R"(<text:list text:style-name="L1">
 <text:list-item><text:p>dot one</text:p><text:p>more of one</text:p>
  <text:list><text:list-item><text:p>roman one</text:p></text:list-item><text:list-item><text:p>roman two</text:p>
   <text:list><text:list-item><text:p>unlabelled</text:p></text:list-item></text:list></text:list-item></text:list>
 </text:list-item>
 <text:list-header><text:p>header</text:p></text:list-header>
 <text:list-item><text:p>dot two</text:p></text:list-item>
</text:list>
<text:list xml:id="first"><text:list-item><text:p text:style-name="PL2">alpha A</text:p></text:list-item><text:list-item><text:p text:style-name="PL2">alpha B</text:p></text:list-item></text:list>
<text:p>interruption</text:p>
<text:list text:style-name="L2" text:continue-list="first"><text:list-item><text:p>alpha C</text:p></text:list-item></text:list>
<text:list text:style-name="L2" text:continue-numbering="true"><text:list-item><text:p>alpha D</text:p></text:list-item></text:list>
<text:list text:style-name="L2"><text:list-item><text:p>fresh A</text:p></text:list-item></text:list>
<text:list><text:list-item><text:p>no style</text:p><text:list><text:list-item><text:p>no style inner</text:p></text:list-item></text:list></text:list-item></text:list>)";

    QTextDocument document;
    QVERIFY(readInto(&document, contentXml(body, automatic)).complete);
    // Null when the block is missing or belongs to no list.
    const auto listOf = [&](const char *text) {
        const QTextBlock block = blockOf(document, QLatin1String(text));
        return block.isValid() ? block.textList() : nullptr;
    };
    // The mark Qt draws for the item, such as "(ii)", or empty outside a list.
    const auto label = [&](const char *text) {
        const QTextBlock block = blockOf(document, QLatin1String(text));
        return block.textList() ? block.textList()->itemText(block) : QString();
    };

    QTextList *dots = listOf("dot one");
    QVERIFY(dots);
    // The bullet character of level 1 becomes a disc, at indent 1.
    QCOMPARE(dots->format().style(), QTextListFormat::ListDisc);
    QCOMPARE(dots->format().indent(), 1);
    QCOMPARE(listOf("dot two"), dots);
    // Only the two item paragraphs belong to the list. The item's second paragraph and the header
    // do not count.
    QCOMPARE(dots->count(), 2);
    // A second paragraph of an item and a header have no mark, but stand in line with it.
    QVERIFY(!listOf("more of one"));
    QCOMPARE(blockOf(document, QStringLiteral("more of one")).blockFormat().indent(), 1);
    QVERIFY(!listOf("header"));

    QTextList *roman = listOf("roman one");
    QVERIFY(roman && roman != dots);
    QCOMPARE(roman->format().indent(), 2);
    // The second item of the roman level takes the prefix and suffix from the style: "(ii)".
    QCOMPARE(label("roman two"), QStringLiteral("(ii)"));
    // With an empty number format the third level gets no list, but keeps indent 3 so it still
    // lines up.
    QVERIFY(!listOf("unlabelled"));
    QCOMPARE(blockOf(document, QStringLiteral("unlabelled")).blockFormat().indent(), 3);

    // The list style of the paragraph style, and numbering that goes on after a paragraph.
    QTextList *alpha = listOf("alpha A");
    QVERIFY(alpha);
    // The list has no style of its own and takes L2 from PL2, so its first item is lettered A.
    QCOMPARE(alpha->format().style(), QTextListFormat::ListUpperAlpha);
    QCOMPARE(label("alpha B"), QStringLiteral("B."));
    // text:continue-list names the first list's xml:id, so alpha C joins that same QTextList after
    // the paragraph and is lettered C.
    QCOMPARE(listOf("alpha C"), alpha);
    QCOMPARE(label("alpha C"), QStringLiteral("C."));
    // continue-numbering="true" carries the count on, so this is D.
    QCOMPARE(label("alpha D"), QStringLiteral("D."));
    // A new L2 list without either attribute starts again at A.
    QCOMPARE(label("fresh A"), QStringLiteral("A."));
    QVERIFY(!listOf("interruption"));

    // Without a list style: bullets as rich text draws them.
    QCOMPARE(listOf("no style")->format().style(), QTextListFormat::ListDisc);
    QCOMPARE(listOf("no style inner")->format().style(), QTextListFormat::ListCircle);
}

void TestOdfReader::read_tables()
{
    // Full asks for a 6 inch width aligned to the margins, Fixed for 0.5 inch. The two column
    // styles have relative widths of 1000* and 3000*.
    const QByteArray automatic =
        R"(<style:style style:name="Full" style:family="table"><style:table-properties style:width="6in" table:align="margins"/></style:style>
<style:style style:name="Fixed" style:family="table"><style:table-properties style:width="0.5in"/></style:style>
<style:style style:name="Shaded" style:family="table-cell"><style:table-cell-properties fo:background-color="#ffff00"/></style:style>
<style:style style:name="Narrow" style:family="table-column"><style:table-column-properties style:rel-column-width="1000*"/></style:style>
<style:style style:name="Wide" style:family="table-column"><style:table-column-properties style:rel-column-width="3000*"/></style:style>)";
    // The outer table has a header row, a cell spanning two columns beside a covered cell with
    // text in it, and a cell spanning two rows. Its last row holds a list and a table nested in a
    // cell. A list comes before the table and a paragraph after it.
    const QByteArray body =
        R"(<text:list><text:list-item><text:p>listed</text:p></text:list-item></text:list>
<table:table table:style-name="Full"><table:table-column table:style-name="Narrow"/><table:table-column table:style-name="Wide" table:number-columns-repeated="2"/>
<table:table-header-rows><table:table-row><table:table-cell><text:p>h1</text:p></table:table-cell><table:table-cell><text:p>h2</text:p></table:table-cell><table:table-cell><text:p>h3</text:p></table:table-cell></table:table-row></table:table-header-rows>
<table:table-row><table:table-cell table:number-columns-spanned="2" table:style-name="Shaded"><text:p>spans two</text:p></table:table-cell><table:covered-table-cell><text:p>hidden</text:p></table:covered-table-cell><table:table-cell table:number-rows-spanned="2"><text:p>spans down</text:p><text:p>second para</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell><text:list><text:list-item><text:p>cell list</text:p></text:list-item></text:list></table:table-cell>
<table:table-cell><table:table table:style-name="Fixed"><table:table-column table:style-name="Narrow"/><table:table-row><table:table-cell><text:p>nested</text:p></table:table-cell></table:table-row></table:table></table:table-cell><table:covered-table-cell/></table:table-row>
</table:table>
<text:p>after</text:p>)";

    QTextDocument document;
    QVERIFY(readInto(&document, contentXml(body, automatic)).complete);
    const QList<QTextTable *> tables = tablesOf(document);
    // The outer table and the one nested in its cell.
    QCOMPARE(tables.size(), 2);
    QTextTable *table = tables.at(0);
    // One header row and two body rows. Three columns: Narrow once and Wide repeated twice.
    QCOMPARE(table->rows(), 3);
    QCOMPARE(table->columns(), 3);
    QCOMPARE(table->format().headerRowCount(), 1);
    const QList<QTextLength> widths = table->format().columnWidthConstraints();
    QCOMPARE(widths.size(), 3);
    // The relative widths add up to 1000 + 3000 + 3000 = 7000. 1000/7000 is 14.3% and 3000/7000 is
    // 42.9%, which round to 14 and 43.
    QCOMPARE(qRound(widths.at(0).rawValue()), 14); // 1000 of 7000
    QCOMPARE(qRound(widths.at(1).rawValue()), 43);

    // Selects from the cell's first position to its last, with paragraphs as "\n", so a cell with
    // two paragraphs reads as two lines.
    const auto cellText = [](const QTextTableCell &cell) {
        QTextCursor cursor = cell.firstCursorPosition();
        cursor.setPosition(cell.lastPosition(), QTextCursor::KeepAnchor);
        return cursor.selectedText().replace(QChar::ParagraphSeparator, u'\n');
    };
    QCOMPARE(cellText(table->cellAt(0, 2)), QStringLiteral("h3"));
    const QTextTableCell wide = table->cellAt(1, 0);
    QCOMPARE(wide.columnSpan(), 2);
    QCOMPARE(cellText(wide), QStringLiteral("spans two"));
    // #ffff00 from the Shaded cell style is the same colour as Qt::yellow.
    QCOMPARE(wide.format().background().color(), QColor(Qt::yellow));
    // The cell at row 1, column 2 spans down over row 2.
    QCOMPARE(table->cellAt(1, 2).rowSpan(), 2);
    QCOMPARE(cellText(table->cellAt(1, 2)), QStringLiteral("spans down\nsecond para"));
    // Text inside a covered cell is dropped.
    QVERIFY(!rawText(document).contains(QStringLiteral("hidden")));

    // A list in a cell is its own, not the one before the table.
    QTextList *outer = blockOf(document, QStringLiteral("listed")).textList();
    QTextList *inCell = blockOf(document, QStringLiteral("cell list")).textList();
    QVERIFY(outer && inCell && outer != inCell);
    QCOMPARE(inCell->format().indent(), 1);

    // Aligned to the margins, the table takes the full width rather than the 6 inches asked for.
    QCOMPARE(table->format().width(), QTextLength(QTextLength::PercentageLength, 100));
    // The nested table's parent frame is the outer table, whose cell holds it.
    QCOMPARE(tables.at(1)->parentFrame(), table);
    // A width fixed for the printed page is not kept: the table is as wide as its text.
    QCOMPARE(tables.at(1)->format().width().type(), QTextLength::VariableLength);
    // Even the nested table's relative column width is not kept.
    QVERIFY(tables.at(1)->format().columnWidthConstraints().isEmpty());
    QVERIFY(blockOf(document, QStringLiteral("after")).isValid());
    // The paragraph after the table lies outside it.
    QVERIFY(!QTextCursor(blockOf(document, QStringLiteral("after"))).currentTable());
}

// Each row gives the href written into the frame, the bytes the package holds under that name, and
// whether the picture must appear.
void TestOdfReader::read_pictures_data()
{
    QTest::addColumn<QString>("href");
    QTest::addColumn<QByteArray>("bytes"); // what the package would hand over for that name
    QTest::addColumn<bool>("shown");

    const QByteArray png = pngBytes(QSize(8, 6), Qt::red);
    QTest::newRow("package picture") << "Pictures/10000000A.png" << png << true;
    // An 8 by 6 JPEG must be shown just like a PNG.
    QTest::newRow("jpeg re-coded only when needed") << "Pictures/photo.jpg" << [] {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(Qt::blue);
        image.save(&buffer, "JPEG");
        return bytes;
    }() << true;
    // These names are rejected for their form alone. The PNG bytes are still handed over under
    // each of them, so it is not the absence of bytes that keeps them out.
    QTest::newRow("climbing out of the package") << "../../etc/passwd" << png << false;
    QTest::newRow("climbing out from Pictures") << "Pictures/../../secret.png" << png << false;
    QTest::newRow("absolute path") << "/etc/passwd" << png << false;
    QTest::newRow("file URL") << "file:///etc/passwd" << png << false;
    QTest::newRow("web address") << "http://example.com/a.png" << png << false;
    QTest::newRow("another member") << "content.xml" << png << false;
    QTest::newRow("hidden name") << "Pictures/.png" << png << false;
    // An empty byte array means the name is left out of the package entirely (see read_pictures).
    QTest::newRow("not handed over") << "Pictures/missing.png" << QByteArray() << false;
    QTest::newRow("bytes that are no picture")
        << "Pictures/x.png" << QByteArray("not an image") << false;
    // The PNG plus kMaxPictureBytes zero bytes is larger than the cap by the size of the PNG.
    QTest::newRow("over the size cap")
        << "Pictures/big.png" << png + QByteArray(OdfReader::kMaxPictureBytes, '\0') << false;
    // An 8000 by 8000 single-colour picture is small as a PNG, but it decodes to 64 million
    // pixels. It must not be shown.
    QTest::newRow("decompression bomb") << "Pictures/bomb.png" << [] {
        QImage image(8000, 8000, QImage::Format_Mono);
        image.fill(0);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }() << false;
}

void TestOdfReader::read_pictures()
{
    QFETCH(QString, href);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, shown);

    QHash<QString, QByteArray> pictures;
    // Empty bytes stand for a member missing from the archive.
    if (!bytes.isEmpty())
        pictures.insert(href, bytes);
    // The first frame has a 1 by 0.75 inch size and a title. The second has neither, and the
    // rejected cases also check the text that follows.
    const QByteArray body =
        "<text:p>before <draw:frame svg:width=\"1in\" svg:height=\"0.75in\"><draw:image "
        "xlink:href=\""
        + href.toUtf8()
        + "\"/><svg:title>caption</svg:title></draw:frame> after</text:p>"
          // Only pictures inside the package are asked for in the first place.
          "<text:p>listed: <draw:frame><draw:image xlink:href=\""
        + href.toUtf8() + "\"/></draw:frame></text:p>";

    // Records every resource the layout asks for, to show that nothing outside data URLs is
    // requested.
    RecordingDocument document;
    const OdfReader::Summary summary = readInto(&document, contentXml(body), {}, pictures);
    document.setTextWidth(600);
    // Pictures load only during layout, so asking for the size forces every loadResource call
    // before the checks.
    document.documentLayout()->documentSize(); // lays out, which loads the pictures
    const QList<QTextImageFormat> images = imagesOf(document);
    // When shown, both frames give a picture. When not, neither leaves an object character behind.
    QCOMPARE(images.size(), shown ? 2 : 0);
    QCOMPARE(summary.images, images.size());
    // pictureMembers lists the href once, although two frames use it, and only when
    // isPictureMember accepts it.
    QCOMPARE(OdfReader::pictureMembers(contentXml(body)).size(),
             OdfReader::isPictureMember(href) ? 1 : 0);
    QVERIFY(!rawText(document).contains(QStringLiteral("caption")));
    QCOMPARE(rawText(document).left(14),
             shown ? QStringLiteral("before \uFFFC after") : QStringLiteral("before after\nl"));
    for (const QUrl &url : std::as_const(document.asked))
        QCOMPARE(url.scheme(), QStringLiteral("data"));
    if (!shown)
        return;

    const QTextImageFormat image = images.first();
    QVERIFY(image.name().startsWith(QLatin1String("data:image/")));
    // 1 inch is 96 and 0.75 inch is 72, from the frame's svg:width and svg:height.
    QCOMPARE(image.width(), 96.0); // one inch
    QCOMPARE(image.height(), 72.0);
    const QVariant loaded = document.resource(QTextDocument::ImageResource, QUrl(image.name()));
    // A plain document hands embedded images out as pixmaps.
    const QImage decoded = loaded.value<QPixmap>().toImage();
    QCOMPARE(decoded.size(), QSize(8, 6));
}

void TestOdfReader::read_pictureWrittenIntoTheFile()
{
    // As LibreOffice writes it into its flat format: base64 in lines.
    QByteArray base64 = pngBytes(QSize(5, 4), Qt::blue).toBase64();
    // Breaks the base64 with a newline and indentation at intervals, which the reader must skip.
    // The first break comes after 20 characters and each later one after 17 more, because the 4
    // inserted characters count toward the step of 21.
    for (qsizetype at = 20; at < base64.size(); at += 21)
        base64.insert(at, "\n   ");
    // Three cases: a valid embedded picture, a frame whose data gives no picture, and binary data
    // outside any frame.
    const QByteArray body = "<text:p>in <draw:frame><draw:image><office:binary-data>" + base64
        + "</office:binary-data></draw:image></draw:frame> line</text:p>"
          "<text:p>broken <draw:frame><draw:image><office:binary-data>bm90IGFuIGltYWdl"
          "</office:binary-data></draw:image></draw:frame></text:p>"
          "<text:p>stray <office:binary-data>"
        + base64 + "</office:binary-data>bytes</text:p>";

    QTextDocument document;
    QVERIFY(readInto(&document, contentXml(body)).complete);
    // The frame without a usable picture leaves nothing, not even its space. The stray binary data
    // adds no text, so "stray" and "bytes" are joined by the one space written before it.
    QCOMPARE(rawText(document), QStringLiteral("in \uFFFC line\nbroken\nstray bytes"));
    const QList<QTextImageFormat> images = imagesOf(document);
    QCOMPARE(images.size(), 1);
    const QVariant image =
        document.resource(QTextDocument::ImageResource, QUrl(images.first().name()));
    // The pixmap has the 5 by 4 size of the encoded picture, so the line breaks inside the data
    // were skipped.
    QCOMPARE(image.value<QPixmap>().size(), QSize(5, 4));
}

void TestOdfReader::read_footnotes()
{
    const QByteArray automatic =
        R"(<style:style style:name="Small" style:family="paragraph"><style:text-properties fo:font-size="9pt"/></style:style>)";
    // A footnote with citation 1 and two paragraphs, the first in the 9 pt Small style. Then an
    // endnote with no citation whose body holds a list and a table.
    const QByteArray body =
        R"(<text:p>Grace<text:note text:id="n1" text:note-class="footnote"><text:note-citation>1</text:note-citation><text:note-body><text:p text:style-name="Small">First <text:span>note</text:span>.</text:p><text:p>Its second paragraph.</text:p></text:note-body></text:note> and peace<text:note text:note-class="endnote"><text:note-body><text:list><text:list-item><text:p>listed note</text:p></text:list-item></text:list><table:table><table:table-row><table:table-cell><text:p>table note</text:p></table:table-cell></table:table-row></table:table></text:note-body></text:note>.</text:p>
<text:p>Last paragraph.</text:p>)";

    QTextDocument document;
    const OdfReader::Summary summary = readInto(&document, contentXml(body, automatic));
    // Footnotes and endnotes are both counted.
    QCOMPARE(summary.notes, 2);
    // The marks are numbered 1 and 2 in order of appearance, even for the endnote that gives no
    // citation. The notes move after the last paragraph, behind an empty block, each starting with
    // its number and a space. The list and the table inside a note become plain paragraphs.
    QCOMPARE(rawText(document),
             QStringLiteral("Grace1 and peace2.\nLast paragraph.\n\n1 First note.\nIts second "
                            "paragraph.\n2 listed note\ntable note"));
    // formatOf reads the first character of "Grace1", the 'G', which stays normal.
    QCOMPARE(formatOf(document, QStringLiteral("Grace1")).verticalAlignment(),
             QTextCharFormat::AlignNormal);
    QTextCursor mark(&document);
    // One past the start of "1 and" reads the format of the mark "1" itself.
    mark.setPosition(int(rawText(document).indexOf(QStringLiteral("1 and")) + 1));
    QCOMPARE(mark.charFormat().verticalAlignment(), QTextCharFormat::AlignSuperScript);
    QCOMPARE(formatOf(document, QStringLiteral("First")).fontPointSize(), 9.0);
    // The table inside the endnote does not stay a table.
    QVERIFY(tablesOf(document).isEmpty());
    // The notes sit under a rule.
    const QTextBlock rule = blockOf(document, QStringLiteral("1 First note.")).previous();
    QVERIFY(rule.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth));
}

// Bounds on nesting, repeated counts, the number of pictures and the length of a style chain: each
// must cut the work short without losing the text around it.
void TestOdfReader::read_hostileSizesAndCounts()
{
    // Nesting deeper than any document: reading stops there with what came before.
    {
        // 100000 spans are opened and never closed.
        QByteArray body = "<text:p>before</text:p><text:p>";
        for (int i = 0; i < 100000; ++i)
            body += "<text:span>";
        body += "deep";
        QTextDocument document;
        const OdfReader::Summary summary = readInto(&document, contentXml(body));
        // The read stops early and says so, but the paragraph before the deep one stays.
        QVERIFY(!summary.complete);
        QVERIFY(rawText(document).startsWith(QLatin1String("before\n")));
    }
    // Counts from the file are capped.
    {
        // A space count of two billion, a column repeat of a billion, spans of billions of columns
        // and millions of rows, and a cell repeated 100000 times.
        const QByteArray body = R"(<text:p>a<text:s text:c="2000000000"/>b</text:p>
<table:table><table:table-column table:number-columns-repeated="1000000000"/><table:table-row>
<table:table-cell table:number-columns-spanned="2000000000" table:number-rows-spanned="99999999"><text:p>cell</text:p></table:table-cell>
<table:table-cell table:number-columns-repeated="100000"/><table:table-cell><text:p>beyond</text:p></table:table-cell></table:table-row></table:table>)";
        QTextDocument document;
        QVERIFY(readInto(&document, contentXml(body)).complete);
        // The two billion spaces come out as exactly 1000.
        QCOMPARE(blockOf(document, QStringLiteral("a") + QString(1000, u' ') + u'b').isValid(),
                 true);
        const QList<QTextTable *> tables = tablesOf(document);
        QCOMPARE(tables.size(), 1);
        // However many columns are asked for, the table is at most 64 wide and keeps its single
        // row. The cell after the repeated ones is still read.
        QCOMPARE(tables.first()->columns(), 64);
        QCOMPARE(tables.first()->rows(), 1);
        QVERIFY(rawText(document).contains(QStringLiteral("beyond")));
    }
    // More pictures than the cap.
    {
        QByteArray body = "<text:p>";
        QHash<QString, QByteArray> pictures;
        const QByteArray png = pngBytes(QSize(2, 2), Qt::green);
        // Ten more frames than kMaxPictures, each with its own package member and valid bytes.
        for (int i = 0; i < OdfReader::kMaxPictures + 10; ++i) {
            const QString name = QStringLiteral("Pictures/%1.png").arg(i);
            pictures.insert(name, png);
            body += "<draw:frame><draw:image xlink:href=\"" + name.toUtf8() + "\"/></draw:frame>";
        }
        body += "</text:p>";
        QTextDocument document;
        QCOMPARE(readInto(&document, contentXml(body), {}, pictures).images,
                 OdfReader::kMaxPictures);
        // pictureMembers stops at the same cap, so the caller never fetches more than can be used.
        QCOMPARE(OdfReader::pictureMembers(contentXml(body)).size(), OdfReader::kMaxPictures);
    }
    // Many styles, each the parent of the next: the chain followed is bounded.
    {
        QByteArray styles;
        // s0 names s1 as parent, and so on to s4999, which names an s5000 that does not exist.
        // Resolving the style of the one span must end, and its text stays.
        for (int i = 0; i < 5000; ++i)
            styles += "<style:style style:name=\"s" + QByteArray::number(i)
                + "\" style:family=\"text\" style:parent-style-name=\"s" + QByteArray::number(i + 1)
                + "\"/>";
        QTextDocument document;
        QVERIFY(readInto(
                    &document,
                    contentXml(R"(<text:p><text:span text:style-name="s0">x</text:span></text:p>)"),
                    stylesXml(styles))
                    .complete);
        QCOMPARE(rawText(document), QStringLiteral("x"));
    }
}

void TestOdfReader::read_replacesDocumentInOneStep()
{
    // An editor with rich text and undo history, to show what reading into an existing document
    // does to both.
    QTextEdit editor;
    editor.setHtml(QStringLiteral("<p>old <b>text</b></p>"));
    editor.document()->setUndoRedoEnabled(true);
    editor.insertPlainText(QStringLiteral(" typed"));
    QVERIFY(editor.document()->isUndoAvailable());
    // Counts textChanged from here on, so only what the read emits is counted.
    QSignalSpy changes(&editor, &QTextEdit::textChanged);

    OdfReader::Package package;
    package.content =
        contentXml("<text:p>one</text:p><text:list><text:list-item><text:p>two</text:p>"
                   "</text:list-item></text:list><text:p>three</text:p>");
    OdfReader::read(package, editor.document());
    QCOMPARE(rawText(*editor.document()), QStringLiteral("one\ntwo\nthree"));
    // Once for emptying, once for the new text: not once per paragraph.
    QVERIFY2(changes.size() <= 2, qPrintable(QString::number(changes.size())));
    // Undo cannot bring the old text back over the opened file, nor empty it.
    QVERIFY(!editor.document()->isUndoAvailable());
    QVERIFY(editor.document()->isUndoRedoEnabled());
}

void TestOdfReader::pictureMembers_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("members");

    // First appearance decides the order and a repeated b.png is listed once. Both images of one
    // frame count. A parent path, a subfolder, a wildcard, a leading dash, a web address and an
    // href in a namespace other than xlink are all left out.
    QTest::newRow("in order, once each, package members only")
        << contentXml(R"(<text:p><draw:frame><draw:image xlink:href="Pictures/b.png"/></draw:frame>
<draw:frame><draw:image xlink:href="Pictures/a.jpg"/><draw:image xlink:href="Pictures/a.png"/></draw:frame>
<draw:frame><draw:image xlink:href="Pictures/b.png"/></draw:frame>
<draw:frame><draw:image xlink:href="../Pictures/c.png"/></draw:frame>
<draw:frame><draw:image xlink:href="Pictures/sub/d.png"/></draw:frame>
<draw:frame><draw:image xlink:href="Pictures/*.png"/></draw:frame>
<draw:frame><draw:image xlink:href="Pictures/-x.png"/></draw:frame>
<draw:frame><draw:image xlink:href="http://example.com/e.png"/></draw:frame>
<draw:frame><draw:image xlink:href="Pictures/f.png" xmlns:xlink="urn:not-xlink"/></draw:frame></text:p>)")
        << QStringList {"Pictures/b.png", "Pictures/a.jpg", "Pictures/a.png"};
    // The mismatched end tag ends the scan, so only the member before it is listed.
    QTest::newRow("broken XML keeps what came before") << contentXml(
        R"(<text:p><draw:image xlink:href="Pictures/a.png"/></text:x><draw:image xlink:href="Pictures/b.png"/>)")
                                                       << QStringList {"Pictures/a.png"};
    QTest::newRow("none") << contentXml("<text:p>words</text:p>") << QStringList();
}

void TestOdfReader::pictureMembers()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, members);
    // An exact list comparison, so order and repeats both matter.
    QCOMPARE(OdfReader::pictureMembers(content), members);
}

void TestOdfReader::gatherPackage_asksOnlyForPackageMembersWithinCaps()
{
    // Twelve package pictures, p0 to p11, and one absolute path.
    QByteArray body = "<text:p>";
    for (int i = 0; i < 12; ++i)
        body += "<draw:frame><draw:image xlink:href=\"Pictures/p" + QByteArray::number(i)
            + ".png\"/></draw:frame>";
    body += R"(<draw:frame><draw:image xlink:href="/etc/passwd"/></draw:frame></text:p>)";
    const QByteArray content = contentXml(body);

    QStringList asked;
    const OdfReader::Package package =
        OdfReader::gatherPackage(content, [&](const QString &member, qsizetype maxBytes) {
            asked << member;
            if (member == QLatin1String("styles.xml"))
                return QByteArray("<styles/>");
            if (member == QLatin1String("Pictures/p1.png"))
                return QByteArray(); // missing from the archive
            // Each picture as large as one may be: the total cap ends the gathering.
            return QByteArray(qMin(maxBytes, OdfReader::kMaxPictureBytes), 'x');
        });
    QCOMPARE(package.content, content);
    QCOMPARE(package.styles, QByteArray("<styles/>"));
    QCOMPARE(asked.first(), QStringLiteral("styles.xml"));
    QVERIFY(!asked.contains(QStringLiteral("/etc/passwd")));
    // The number of whole per-picture caps that fit in the total. The test needs this to be at
    // most 11, so that the total cap ends the gathering before the twelve pictures run out.
    const int fit = int(OdfReader::kMaxPictureBytesTotal / OdfReader::kMaxPictureBytes);
    QCOMPARE(package.pictures.size(), fit);
    QVERIFY(!package.pictures.contains(QStringLiteral("Pictures/p1.png")));
    // styles.xml is asked for first, then p0, then the missing p1, then pictures up to the cap,
    // and nothing after. The absolute path is never asked for.
    QCOMPARE(asked.size(), 1 + fit + 1); // styles, the pictures that fit, the missing one
}

void TestOdfReader::libreOffice_sermonOpensWithItsFormatting()
{
    requireFixtures();
    // Goes through the builder's own loading, not the reader alone, with the .odt that LibreOffice
    // wrote from the flat fixture.
    SermonBuilder builder;
    builder.loadSermon(m_fixtures.filePath(QStringLiteral("Grace.odt")));
    auto *editor = builder.findChild<QTextEdit *>(QStringLiteral("sermonEditor"));
    QVERIFY(editor);
    QTextDocument &document = *editor->document();
    const QString text = rawText(document);
    // Each fixture word must survive LibreOffice's conversion and the builder's reading.
    for (const QString &word : kFixtureWords)
        QVERIFY2(text.contains(word), qPrintable(word + QStringLiteral(" missing in ") + text));

    // Headings and their levels.
    QCOMPARE(blockOf(document, QStringLiteral("Grace Alone")).blockFormat().headingLevel(), 1);
    QCOMPARE(blockOf(document, QStringLiteral("Second Level")).blockFormat().headingLevel(), 2);
    QCOMPARE(blockOf(document, QStringLiteral("Third")).blockFormat().headingLevel(), 3);
    // The heading is bold as LibreOffice's heading style makes it.
    QCOMPARE(formatOf(document, QStringLiteral("Grace Alone")).fontWeight(), int(QFont::Bold));

    // Character formats, from automatic and named styles with a parent.
    QCOMPARE(formatOf(document, QStringLiteral("bold")).fontWeight(), int(QFont::Bold));
    QVERIFY(formatOf(document, QStringLiteral("italic")).fontItalic());
    QVERIFY(formatOf(document, QStringLiteral("underlined")).fontUnderline());
    QVERIFY(formatOf(document, QStringLiteral("struck")).fontStrikeOut());
    // From automatic style T3: 20 pt and blue.
    QCOMPARE(formatOf(document, QStringLiteral("bigblue")).fontPointSize(), 20.0);
    QCOMPARE(formatOf(document, QStringLiteral("bigblue")).foreground().color(), QColor(0, 0, 255));
    const QTextCharFormat loudRed = formatOf(document, QStringLiteral("loudred"));
    QCOMPARE(loudRed.fontWeight(), int(QFont::Bold));
    QCOMPARE(loudRed.foreground().color(), QColor(0xc0, 0, 0));
    QCOMPARE(loudRed.fontPointSize(), 18.0); // 150% of LibreOffice's 12 pt
    // The plain word either carries no weight at all or a normal one.
    QVERIFY(!formatOf(document, QStringLiteral("Plain")).hasProperty(QTextFormat::FontWeight)
            || formatOf(document, QStringLiteral("Plain")).fontWeight() == QFont::Normal);
    // Only the horizontal bits are compared, so other alignment flags on the block do not matter.
    QCOMPARE(blockOf(document, QStringLiteral("Centred words")).blockFormat().alignment()
                 & Qt::AlignHorizontal_Mask,
             Qt::AlignHCenter);
    const QTextBlock quoted = document.find(QStringLiteral("Quoted words")).block();
    QVERIFY(formatOf(document, QStringLiteral("Quoted")).fontItalic());
    // 1 cm at 96 units to the inch is 37.8, which rounds to 38.
    QCOMPARE(qRound(quoted.blockFormat().leftMargin()), 38); // 1 cm
    // LibreOffice's heading styles take their font from the "Heading" style they inherit
    // (it keeps no parent of styles a file brings, so its own ones show inheritance).
    const QTextCharFormat first = formatOf(document, QStringLiteral("Grace Alone"));
    const QTextCharFormat level2 = formatOf(document, QStringLiteral("Second Level"));
    QVERIFY(!first.fontFamilies().toStringList().isEmpty());
    QCOMPARE(level2.fontFamilies(), first.fontFamilies());
    // Level 1 is larger than level 2, and level 2 is larger than 12 pt, the text size the loudred
    // check is based on.
    QVERIFY(first.fontPointSize() > level2.fontPointSize() && level2.fontPointSize() > 12);

    // Lists with their nesting and marks.
    QTextList *bullets = blockOf(document, QStringLiteral("apple")).textList();
    QVERIFY(bullets);
    QCOMPARE(bullets->format().style(), QTextListFormat::ListDisc);
    QCOMPARE(blockOf(document, QStringLiteral("pear")).textList(), bullets);
    QTextList *seeds = blockOf(document, QStringLiteral("seed")).textList();
    QVERIFY(seeds && seeds != bullets);
    // The nested list of L1 is at indent 2 with the level-2 bullet, a circle.
    QCOMPARE(seeds->format().indent(), 2);
    QCOMPARE(seeds->format().style(), QTextListFormat::ListCircle);
    const QTextBlock second = blockOf(document, QStringLiteral("second"));
    QVERIFY(second.textList());
    QCOMPARE(second.textList()->format().style(), QTextListFormat::ListDecimal);
    // L2's first level numbers in decimal with a "." suffix, so the second item reads "2.".
    QCOMPARE(second.textList()->itemText(second), QStringLiteral("2."));
    const QTextBlock inner = blockOf(document, QStringLiteral("inner"));
    // L2's second level uses letters with a ")" suffix.
    QCOMPARE(inner.textList()->itemText(inner), QStringLiteral("a)"));

    // The table with its spanning cell.
    const QList<QTextTable *> tables = tablesOf(document);
    QCOMPARE(tables.size(), 1);
    QCOMPARE(tables.first()->rows(), 2);
    QCOMPARE(tables.first()->columns(), 2);
    // The cell spanning the first row takes both columns, and the second row's right cell holds
    // "right".
    QCOMPARE(tables.first()->cellAt(0, 0).columnSpan(), 2);
    QCOMPARE(tables.first()->cellAt(1, 1).firstCursorPosition().block().text(),
             QStringLiteral("right"));

    // The picture LibreOffice moved into the package, shown from the document itself.
    const QList<QTextImageFormat> images = imagesOf(document);
    QCOMPARE(images.size(), 1);
    // 2 cm is 75.6 at 96 units to the inch, which rounds to 76.
    QCOMPARE(qRound(images.first().width()), 76); // 2 cm
    const QVariant image =
        document.resource(QTextDocument::ImageResource, QUrl(images.first().name()));
    QCOMPARE(image.value<QImage>().size(), QSize(8, 6));
    // The picture comes back from inside the package at the size and colour written in
    // initTestCase.
    QCOMPARE(image.value<QImage>().pixelColor(1, 1), QColor(200, 30, 30));

    // The footnote's mark in the text, its words at the end.
    QVERIFY(text.contains(QStringLiteral("Quoted words1 end.")));
    // The note's words come after the text, on a line of their own, with their number in front.
    QVERIFY(text.contains(QStringLiteral("\n1 Footnote words here.")));

    // Tabs, runs of spaces and line breaks.
    QVERIFY(text.contains(QStringLiteral("Tab\there and   spaces.\u2028Next line.")));

    // Opening a file must not mark the sermon as changed.
    QVERIFY(!builder.isModified());
}

void TestOdfReader::libreOffice_webPageSermonOpensWithItsFormatting()
{
    requireFixtures();
    SermonBuilder builder;
    builder.loadSermon(m_fixtures.filePath(QStringLiteral("Web.odt")));
    QTextDocument &document =
        *builder.findChild<QTextEdit *>(QStringLiteral("sermonEditor"))->document();
    // LibreOffice writes the web page's heading as a paragraph in the "Heading 1" style.
    QCOMPARE(blockOf(document, QStringLiteral("Web Heading")).blockFormat().headingLevel(), 1);
    QCOMPARE(formatOf(document, QStringLiteral("strong")).fontWeight(), int(QFont::Bold));
    const QTextBlock two = blockOf(document, QStringLiteral("two"));
    QVERIFY(two.textList());
    // The HTML ordered list keeps its decimal numbering.
    QCOMPARE(two.textList()->itemText(two), QStringLiteral("2."));
    QCOMPARE(tablesOf(document).size(), 1);
    QCOMPARE(tablesOf(document).first()->cellAt(0, 0).columnSpan(), 2);
    // The data URL picture is kept once through LibreOffice's import and the builder.
    QCOMPARE(imagesOf(document).size(), 1);
}

void TestOdfReader::libreOffice_builderSaveKeepsWordsAndFormatting()
{
    requireFixtures();
    // The saved files and their conversions live here and are removed with it.
    QTemporaryDir work;
    const QString saved = work.filePath(QStringLiteral("Saved.odt"));
    const QString listTable = work.filePath(QStringLiteral("ListTable.odt"));
    {
        SermonBuilder builder;
        builder.loadSermon(m_fixtures.filePath(QStringLiteral("Grace.odt")));
        // Queued first, so the save dialog answers with this path.
        Dialogs::queueAnswer(saved);
        QVERIFY(builder.saveAsOdt());
    }
    {
        SermonBuilder builder;
        // A list before a table, a list and two paragraphs inside cells, and a paragraph after the
        // table. This is the layout whose list must close before the table.
        builder.findChild<QTextEdit *>(QStringLiteral("sermonEditor"))
            ->setHtml(QStringLiteral(
                "<ul><li>listed</li></ul><table border=\"1\"><tr><td>tablecell</td>"
                "<td><ul><li>cellitem</li><li>cellnext</li></ul></td></tr><tr><td><p>upper</p>"
                "<p>lower</p></td><td>corner</td></tr></table><p>closing</p>"));
        Dialogs::queueAnswer(listTable);
        QVERIFY(builder.saveAsOdt());
    }
    Dialogs::takeRecords();

    // LibreOffice opens what the builder wrote and finds every word.
    QString log;
    // Both saved files are converted to plain text in one LibreOffice run, giving Saved.txt and
    // ListTable.txt.
    QVERIFY2(
        convertWithLibreOffice({saved, listTable}, QStringLiteral("txt:Text"), work.path(), &log),
        qPrintable(log));
    const QString text = QString::fromUtf8(readFile(work.filePath(QStringLiteral("Saved.txt"))));
    // An empty text file means LibreOffice could not load what the builder saved.
    QVERIFY2(!text.isEmpty(),
             qPrintable(QStringLiteral("LibreOffice could not load the saved sermon: ") + log));
    for (const QString &word : kFixtureWords)
        QVERIFY2(text.contains(word), qPrintable(word + QStringLiteral(" missing in ") + text));
    const QString listTableText =
        QString::fromUtf8(readFile(work.filePath(QStringLiteral("ListTable.txt"))));
    QVERIFY(listTableText.contains(QStringLiteral("listed")));
    QVERIFY(listTableText.contains(QStringLiteral("closing")));
    // Qt's writer alone leaves the list open around the table, and LibreOffice drops it.
    QVERIFY(listTableText.contains(QStringLiteral("tablecell")));

    // And the formatting: LibreOffice writes what it read as its flat format, read back here.
    QVERIFY2(convertWithLibreOffice({saved, listTable}, QStringLiteral("fodt"), work.path(), &log),
             qPrintable(log));
    QTextDocument listAndTable;
    // The flat file holds styles and content together, so it is given to the reader as content
    // alone.
    readInto(&listAndTable, readFile(work.filePath(QStringLiteral("ListTable.fodt"))));
    QVERIFY(blockOf(listAndTable, QStringLiteral("listed")).textList());
    QCOMPARE(tablesOf(listAndTable).size(), 1);
    // Each cell whole, with its list and both its paragraphs.
    QTextTable *table = tablesOf(listAndTable).first();
    QCOMPARE(table->rows(), 2);
    QCOMPARE(table->columns(), 2);
    // Joins a cell's paragraphs with "/", so "upper/lower" shows both paragraphs survived in one
    // cell.
    const auto cellText = [table](int row, int column) {
        const QTextTableCell cell = table->cellAt(row, column);
        QTextCursor cursor = cell.firstCursorPosition();
        cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
        return cursor.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('/'));
    };
    QCOMPARE(cellText(0, 0), QStringLiteral("tablecell"));
    QCOMPARE(cellText(0, 1), QStringLiteral("cellitem/cellnext"));
    QVERIFY(blockOf(listAndTable, QStringLiteral("cellnext")).textList());
    QCOMPARE(cellText(1, 0), QStringLiteral("upper/lower"));
    QCOMPARE(cellText(1, 1), QStringLiteral("corner"));
    // The paragraph after the table is no longer part of the list that came before it.
    QVERIFY(!blockOf(listAndTable, QStringLiteral("closing")).textList());

    QTextDocument document;
    readInto(&document, readFile(work.filePath(QStringLiteral("Saved.fodt"))));
    // The formats checked here are the ones LibreOffice read from the builder's file and wrote
    // back out.
    QCOMPARE(formatOf(document, QStringLiteral("bold")).fontWeight(), int(QFont::Bold));
    QVERIFY(formatOf(document, QStringLiteral("italic")).fontItalic());
    QVERIFY(formatOf(document, QStringLiteral("underlined")).fontUnderline());
    QVERIFY(formatOf(document, QStringLiteral("struck")).fontStrikeOut());
    QCOMPARE(formatOf(document, QStringLiteral("bigblue")).fontPointSize(), 20.0);
    QCOMPARE(formatOf(document, QStringLiteral("bigblue")).foreground().color(), QColor(0, 0, 255));
    QCOMPARE(blockOf(document, QStringLiteral("Centred words")).blockFormat().alignment()
                 & Qt::AlignHorizontal_Mask,
             Qt::AlignHCenter);
    QVERIFY(blockOf(document, QStringLiteral("apple")).textList());
    QCOMPARE(blockOf(document, QStringLiteral("seed")).textList()->format().indent(), 2);
    const QTextBlock second = blockOf(document, QStringLiteral("second"));
    QVERIFY(second.textList());
    QCOMPARE(second.textList()->itemText(second), QStringLiteral("2."));
    QCOMPARE(tablesOf(document).size(), 1);
    QCOMPARE(tablesOf(document).first()->rows(), 2);
    QCOMPARE(imagesOf(document).size(), 1);
    QVERIFY(rawText(document).contains(QStringLiteral("Tab\there and   spaces.\u2028Next line.")));
    // The spanning cell survives both the builder's save and LibreOffice's reading.
    QCOMPARE(tablesOf(document).first()->cellAt(0, 0).columnSpan(), 2);
    // Headings stay headings, with their levels.
    QCOMPARE(blockOf(document, QStringLiteral("Grace Alone")).blockFormat().headingLevel(), 1);
    QCOMPARE(blockOf(document, QStringLiteral("Second Level")).blockFormat().headingLevel(), 2);
    QCOMPARE(blockOf(document, QStringLiteral("Third")).blockFormat().headingLevel(), 3);
    // A plain paragraph must not come back as a heading: its level is 0.
    QCOMPARE(blockOf(document, QStringLiteral("Between")).blockFormat().headingLevel(), 0);
}

// Creates the application object the widget tests need and runs every slot of TestOdfReader in
// order.
QTEST_MAIN(TestOdfReader)
#include "tst_odfreader.moc"
