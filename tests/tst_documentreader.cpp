/*
 * Tests the document reader: the rules it keeps in DocumentRules and EpubPackage (contents
 * parsing, zoom steps, tool choice, which paths need a private copy, page templates) and
 * DocumentReader itself on real PDF and EPUB files, read through the external pdftotext, unzip and
 * pdfinfo tools. The PDF is printed with QPrinter at run time, and EPUBs are packed either by
 * TestUtil::zipEpub or by the real zip through zipInOrder where archive order matters. spineBook's
 * book reads gamma, alpha, beta by its spine but lies in another order in the archive, so reading
 * order, contents, links and images can each be told apart. Reader tests find children by object
 * name, wait with QTRY until loading ends, then compare currentText or the browser. Named pipes
 * hold tools mid-run to test closing and the busy bar, and cleanup resets the shared utils folder.
 */
#include "library/documentrules.h"
#include "library/epubcontent.h"
#include "library/epubpackage.h"
#include "support/testutil.h"
#include "views/documentreader.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFile>
#include <QFutureWatcher>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QThreadPool>
#include <QtTest>

#include <memory>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

using EpubPackage::ContentsEntry;
using TestUtil::writeFile;
using Member = QPair<QString, QByteArray>;

namespace {

// The line holds "&", "<" and ">" so the page must escape them to show them literally.
const QString kPdfFirstLine = QStringLiteral("Grace & truth <John 1:14> came");
const QString kPdfSecondLine = QStringLiteral("Second line of the study");

bool makePdf(const QString &path)
{
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    QTextDocument document;
    document.setPlainText(kPdfFirstLine + QLatin1Char('\n') + kPdfSecondLine);
    document.print(&printer);
    // Success is judged only by the file having some bytes.
    return QFileInfo(path).size() > 0;
}

// Wraps a body in a minimal XHTML document with the XHTML namespace, as an EPUB chapter would
// carry.
QByteArray xhtml(const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t</title></head><body>"
        + body + "</body></html>\n";
}

// Enough paragraphs make a chapter taller than the browser, so a jump to an anchor further on
// shows as a change in the scroll bar.
QByteArray filler(int paragraphs)
{
    QByteArray text;
    for (int i = 0; i < paragraphs; ++i)
        text += "<p>Filler paragraph " + QByteArray::number(i) + " of the first chapter.</p>";
    return text;
}

// Two entries: one a file alone, the other a fragment in the second chapter; they become the
// contents rows "Chapter One=c1" and "Section Two=c2-sec2".
const QByteArray kNcx =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\">"
    "<docTitle><text>The Book</text></docTitle><navMap>"
    "<navPoint id=\"n1\" playOrder=\"1\"><navLabel><text>Chapter One</text></navLabel>"
    "<content src=\"chap1.xhtml\"/></navPoint>"
    "<navPoint id=\"n2\" playOrder=\"2\"><navLabel><text>Section Two</text></navLabel>"
    "<content src=\"chap2.xhtml#sec2\"/></navPoint>"
    "</navMap></ncx>\n";

// An EPUB of two chapters and a contents list; firstWords opens chapter one.
bool makeEpub(const QString &path, const QByteArray &firstWords)
{
    // The package lists chap1 before chap2 in its spine and names toc.ncx as the contents, so
    // firstWords appear first in the text.
    return TestUtil::zipEpub(
        path,
        {{"OEBPS/content.opf",
          "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" "
          "version=\"2.0\"><manifest>"
          "<item id=\"c1\" href=\"chap1.xhtml\" media-type=\"application/xhtml+xml\"/>"
          "<item id=\"c2\" href=\"chap2.xhtml\" media-type=\"application/xhtml+xml\"/>"
          "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>"
          "</manifest><spine toc=\"ncx\"><itemref idref=\"c1\"/>"
          "<itemref idref=\"c2\"/></spine></package>"},
         {"OEBPS/chap1.xhtml",
          xhtml("<h1>Chapter One</h1><p>" + firstWords + "</p>" + filler(200))},
         {"OEBPS/chap2.xhtml", xhtml("<h2 id=\"sec2\">Section Two</h2><p>Grace upon grace.</p>")},
         {"OEBPS/toc.ncx", kNcx}});
}

// The page's text built on the calling thread from the tools' output: a PDF's text at once, an
// EPUB's chapters (read one by one) made into a page.
QString textBuiltAtOnce(const QString &path, const QStringList &chapters)
{
    // A PDF goes through pdftotext and pdfTextPage in one step, with the same arguments the reader
    // uses.
    const bool pdf = DocumentRules::documentType(path) == DocumentRules::DocumentType::Pdf;
    QString html;
    if (pdf) {
        QProcess tool;
        tool.start("pdftotext", DocumentRules::pdfTextArguments(path));
        // The wait is bounded at 30 seconds; an empty result makes the caller's check for "Grace"
        // fail instead of hanging.
        if (!tool.waitForFinished(30000))
            return QString();
        html = DocumentRules::pdfTextPage(QString::fromUtf8(tool.readAllStandardOutput()));
    } else {
        // Each chapter is taken out by its own unzip run, so the page is built from exactly the
        // listed chapters in list order.
        QList<EpubContent::Chapter> read;
        for (const QString &chapter : chapters) {
            QProcess tool;
            tool.start("unzip", EpubPackage::memberArguments(path, chapter));
            if (!tool.waitForFinished(30000))
                return QString();
            read << EpubContent::Chapter {chapter, tool.readAllStandardOutput(), false};
        }
        html = EpubContent::bookPage(read, EpubPackage::Members(chapters)).html;
    }
    // Converting through QTextDocument gives the same plain text the reader's browser would, so
    // the comparison is like for like.
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

// Packs an EPUB with the real zip: the mimetype first and stored, then the members in the
// order given, which is the archive's order.
bool zipInOrder(const QString &path, const QList<Member> &members)
{
    // The book is assembled in a temporary folder that is deleted when the function returns, after
    // the archive has been copied out.
    QTemporaryDir work;
    const QString root = work.filePath("book");
    if (!writeFile(root + "/mimetype", "application/epub+zip"))
        return false;
    QStringList names;
    for (const Member &member : members) {
        if (!writeFile(root + '/' + member.first, member.second))
            return false;
        names << member.first;
    }
    const QString archive = work.filePath("book.epub");
    QProcess zip;
    zip.setWorkingDirectory(root);
    // -0 stores the mimetype uncompressed and this first run puts it first in the archive, as the
    // EPUB format requires; -X leaves out extra file attributes.
    zip.start("zip", {"-X", "-0", "-q", archive, "mimetype"});
    if (!zip.waitForFinished() || zip.exitCode() != 0)
        return false;
    // The members are added in the order of the list, which becomes their order in the archive.
    zip.start("zip", QStringList {"-X", "-q", archive} + names);
    if (!zip.waitForFinished() || zip.exitCode() != 0)
        return false;
    // QFile::copy does not overwrite an existing file, so any old one is removed first.
    QFile::remove(path);
    return QFile::copy(archive, path);
}

// A solid image of a chosen size and colour, so a test can tell by size and pixel which image was
// shown.
QByteArray pngBytes(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Points at OEBPS/content.opf; one reading-order row replaces that name to make a container that
// names a missing package.
const QByteArray kContainer =
    "<?xml version=\"1.0\"?><container version=\"1.0\" "
    "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>"
    "<rootfile full-path=\"OEBPS/content.opf\" "
    "media-type=\"application/oebps-package+xml\"/></rootfiles></container>";

// The metadata gives the title and creator that the reader shows as "title — creator";
// spineAttributes is placed straight after "<spine".
QByteArray packageFile(const QByteArray &manifest, const QByteArray &spine,
                       const QByteArray &spineAttributes = QByteArray())
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\">"
           "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
           "<dc:title>Grace Abounding</dc:title><dc:creator>John Bunyan</dc:creator>"
           "<dc:language>en</dc:language></metadata><manifest>"
        + manifest + "</manifest><spine" + spineAttributes + ">" + spine + "</spine></package>";
}

// Three chapters, the contents page marked with properties="nav", and one image the book may show.
const QByteArray kSpineManifest =
    "<item id=\"a\" href=\"text/alpha.xhtml\" media-type=\"application/xhtml+xml\"/>"
    "<item id=\"b\" href=\"text/beta.xhtml\" media-type=\"application/xhtml+xml\"/>"
    "<item id=\"g\" href=\"text/gamma.xhtml\" media-type=\"application/xhtml+xml\"/>"
    "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" "
    "properties=\"nav\"/>"
    "<item id=\"dove\" href=\"images/dove.png\" media-type=\"image/png\"/>";
// The spine's order is gamma, alpha, beta, which their headings call Chapter One, Two and Three.
const QByteArray kSpine = "<itemref idref=\"g\"/><itemref idref=\"a\"/><itemref idref=\"b\"/>";

// The contents page's own words, which are no part of the reading text.
const QString kContentsPageWords = QStringLiteral("Pages of this pilgrimage");

// A landmarks nav comes before the toc nav; only the toc one is expected in the contents list,
// where the nested entry for "#deep" is shown one level in.
const QByteArray kNav =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\">"
    "<head><title>Contents</title></head><body>"
    "<nav epub:type=\"landmarks\"><ol><li><a href=\"text/alpha.xhtml\">Start</a></li></ol></nav>"
    "<nav epub:type=\"toc\" id=\"toc\"><h1>Pages of this pilgrimage</h1><ol>"
    "<li><a href=\"text/gamma.xhtml\">Chapter One</a></li>"
    "<li><a href=\"text/alpha.xhtml\">Chapter Two</a></li>"
    "<li><a href=\"text/beta.xhtml\">Chapter Three</a><ol>"
    "<li><a href=\"text/beta.xhtml#deep\">The Deep River</a></li></ol></li>"
    "</ol></nav></body></html>\n";

// The book of the issue: its spine reads gamma, alpha, beta; its archive holds alpha, beta,
// the contents page, then gamma. Gamma links to a place in beta and shows an image from the
// book, and two that lie outside it.
QList<Member> spineBook(const QByteArray &package, const QString &outsideImage)
{
    // The outside image is named twice in gamma: once as an absolute file URL and once by a
    // relative path that climbs above the archive root; only the dove from inside the book may be
    // shown.
    const QByteArray outside = QUrl::fromLocalFile(outsideImage).toEncoded();
    return {
        {"META-INF/container.xml", kContainer},
        {"OEBPS/content.opf", package},
        {"OEBPS/text/alpha.xhtml",
         xhtml("<h1 id=\"top\">Chapter Two</h1><p>Alpha words.</p>" + filler(40))},
        {"OEBPS/text/beta.xhtml",
         xhtml("<h1 id=\"top\">Chapter Three</h1>" + filler(80)
               + "<h2 id=\"deep\">The Deep River</h2><p>Beta words.</p>" + filler(40))},
        {"OEBPS/nav.xhtml", kNav},
        {"OEBPS/text/gamma.xhtml",
         xhtml("<h1 id=\"top\">Chapter One</h1><p>Read on to <a href=\"beta.xhtml#deep\">the "
               "deep river</a>.</p><p><img src=\"../images/dove.png\" alt=\"Dove\"/>"
               "<img src=\"../../../../../../../../outside.png\" alt=\"Climbing out\"/>"
               "<img src=\""
               + outside + "\" alt=\"Outside\"/></p>" + filler(40))},
        {"OEBPS/images/dove.png", pngBytes(40, 30, Qt::white)},
    };
}

// A chapter of about `bytes` bytes of paragraphs.
QByteArray longChapter(qint64 bytes)
{
    // Repeated paragraphs until the size is reached, so the chapter overshoots `bytes` by less
    // than one paragraph before wrapping; the reserve avoids reallocating while growing.
    const QByteArray paragraph = "<p>And the Word was made flesh, and dwelt among us.</p>\n";
    QByteArray text;
    text.reserve(bytes + paragraph.size());
    while (text.size() < bytes)
        text += paragraph;
    return xhtml(text);
}

QTextBrowser *browserOf(DocumentReader &reader)
{
    return reader.findChild<QTextBrowser *>(QStringLiteral("documentBrowser"));
}

QListWidget *tocListOf(DocumentReader &reader)
{
    return reader.findChild<QListWidget *>(QStringLiteral("tocList"));
}

// Judges loading by the placeholder page the reader shows while a tool runs, unlike the reader's
// own isLoading().
bool isLoading(DocumentReader &reader)
{
    const QString text = reader.currentText();
    return text.contains(QLatin1String("Extracting PDF Text..."))
        || text.contains(QLatin1String("Loading EPUB Content..."));
}

QString tocRows(QListWidget *list)
{
    QStringList rows;
    for (int row = 0; row < list->count(); ++row) {
        // The anchor a row leads to is kept in Qt::UserRole; a row without one shows "(none)".
        const QVariant anchor = list->item(row)->data(Qt::UserRole);
        rows << list->item(row)->text() + QLatin1Char('=')
                + (anchor.isValid() ? anchor.toString() : QStringLiteral("(none)"));
    }
    return rows.join(QLatin1Char('|'));
}

QString ncxRows(const QList<ContentsEntry> &entries)
{
    QStringList rows;
    for (const ContentsEntry &entry : entries) {
        // isNull tells a target with no '#' from one with an empty fragment after it; an invalid
        // target shows "(none)".
        const QString target = !entry.target.valid ? QStringLiteral("(none)")
            : entry.target.fragment.isNull()       ? entry.target.path
                                             : entry.target.path + '#' + entry.target.fragment;
        rows << QString(entry.depth, '>') + entry.label + QLatin1Char('=') + target;
    }
    return rows.join(QLatin1Char('|'));
}

// Where the block holding text starts in the browser's document.
int topOf(QTextBrowser *browser, const QString &text)
{
    // Case-sensitive, so lower-case words in a link such as "the deep river" do not match a
    // heading; the top comes from the layout, in document coordinates.
    const QTextBlock block =
        browser->document()->find(text, 0, QTextDocument::FindCaseSensitively).block();
    return qRound(browser->document()->documentLayout()->blockBoundingRect(block).top());
}

// The browser shows text at its top (within a line), or is scrolled as far as it goes.
bool showsAtTop(QTextBrowser *browser, const QString &text)
{
    QScrollBar *scroll = browser->verticalScrollBar();
    const int top = topOf(browser, text);
    // Within 10 pixels counts as shown at the top; a block lying below the furthest scroll
    // position can never reach the top, so the scroll bar being at its maximum counts too.
    return qAbs(scroll->value() - top) < 10
        || (scroll->value() == scroll->maximum() && top > scroll->maximum());
}

} // namespace

class TestDocumentReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void parseNcx_data();
    void parseNcx();
    void zoomSteps_data();
    void zoomSteps();
    void toolProgram_prefersUtilsFolder();
    void needsPrivateCopy_data();
    void needsPrivateCopy();
    void pdfTextPage_escapesAndKeepsTemplate();

    void pdf_showsTextEscapedWithLineBreaks_data();
    void pdf_showsTextEscapedWithLineBreaks();
    void pdf_unreadable_showsErrorPage_data();
    void pdf_unreadable_showsErrorPage();
    void epub_showsContentAndContentsList_data();
    void epub_showsContentAndContentsList();
    void epub_notAnArchive_showsErrorPage();
    void epub_contentsEntry_scrollsToItsTarget();
    void epub3_readsSpineOrderWithTitleAndNavContents();
    void epub2_ncxOnly_givesNestedContents();
    void epub_readingOrder_data();
    void epub_readingOrder();
    void epub_listedSizesThatLie_readOneByOne();
    void epub_link_jumpsToChapterAndAnchor();
    void epub_image_fromBookShownFromOutsideRefused();
    void pdf_titleAndPageCount_fromPdfinfo();
    void zoom_stopsAtEightAndGrowsWithoutCeiling();
    void toolNotStartable_showsErrorPage_data();
    void toolNotStartable_showsErrorPage();
    void closeWhileExtracting_endsTool_data();
    void closeWhileExtracting_endsTool();
    void page_builtInBackgroundWithSameText_data();
    void page_builtInBackgroundWithSameText();
    void epub_pastTextLimit_showsMessageNotContent();
    void closeWhileBuildingPage_isSafe();
    void slowLoad_showsBusyBarUntilDone();

private:
    QTemporaryDir m_dir;
    QString m_pdf;
    QString m_epub;
};

void TestDocumentReader::initTestCase()
{
    // Test mode keeps QStandardPaths away from the user's real folders; the PDF and EPUB made here
    // are shared by many tests, and some copy them under other names.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    m_pdf = m_dir.filePath("sample.pdf");
    m_epub = m_dir.filePath("book.epub");
    QVERIFY(makePdf(m_pdf));
    QVERIFY(makeEpub(m_epub, "In the beginning"));
}

void TestDocumentReader::cleanup()
{
    // The utils folder is static and shared by every reader, so a bundled tool set by one test
    // must not reach the next.
    DocumentReader::setUtilsFolder(QString());
}

void TestDocumentReader::parseNcx_data()
{
    QTest::addColumn<QByteArray>("ncx");
    QTest::addColumn<QString>("entries");

    // Targets are resolved against the NCX's folder, so "chap1.xhtml" becomes "OEBPS/chap1.xhtml".
    QTest::newRow("fragment and plain file")
        << kNcx << "Chapter One=OEBPS/chap1.xhtml|Section Two=OEBPS/chap2.xhtml#sec2";
    // A fragment is all that follows the first '#', as in any URL.
    QTest::newRow("fragment after the first hash")
        << QByteArray("<ncx><navMap><navPoint><navLabel><text>A</text></navLabel>"
                      "<content src=\"a.xhtml#x#y\"/></navPoint></navMap></ncx>")
        << "A=OEBPS/a.xhtml#x#y";
    // Elements are matched by local name, so a namespace prefix does not hide them.
    QTest::newRow("prefixed names by local name")
        << QByteArray("<n:ncx xmlns:n=\"http://www.daisy.org/z3986/2005/ncx/\"><n:navPoint>"
                      "<n:navLabel><n:text>P</n:text></n:navLabel><n:content src=\"p#q\"/>"
                      "</n:navPoint></n:ncx>")
        << "P=OEBPS/p#q";
    // A navPoint without content keeps its label with no target, and parsing goes on to the next
    // entry.
    QTest::newRow("label without target keeps the next entry")
        << QByteArray("<ncx><navPoint><navLabel><text>A</text></navLabel></navPoint>"
                      "<navPoint><navLabel><text>B</text></navLabel><content src=\"b#k\"/>"
                      "</navPoint></ncx>")
        << "A=(none)|B=OEBPS/b#k";
    // Input cut off mid-label keeps the entries completed before it; the half-read B is dropped.
    QTest::newRow("truncated keeps what came before")
        << QByteArray("<ncx><navPoint><navLabel><text>A</text></navLabel><content src=\"a#1\"/>"
                      "</navPoint><navPoint><navLabel><text>B")
        << "A=OEBPS/a#1";
    // The document title's text is not taken as a contents entry.
    QTest::newRow("document title is no entry")
        << QByteArray("<ncx><docTitle><text>T</text></docTitle></ncx>") << "";
    // Found by fuzzing: one byte that is not UTF-8 made Qt's reader give up before the first
    // entry.
    QTest::newRow("damaged byte keeps the entries")
        << QByteArray("<ncx><navPoint><navLabel><text>A</text></navLabel><content src=\"a#1\"/>"
                      "</navPoint><navPoint><navLabel><text>B\xff</text></navLabel></navPoint>"
                      "<navLabel><text>C<b>x\xff\xff")
        << "A=OEBPS/a#1|B" + QString(QChar(0xFFFD)) + "=(none)";
    // Each level of nesting adds one to depth, shown as one '>'; "../Text" from the OEBPS folder
    // resolves to "Text" at the archive root, and pageList targets are left out.
    QTest::newRow("nested points, page list left out")
        << QByteArray("<ncx><navMap><navPoint><navLabel><text>Part I</text></navLabel>"
                      "<content src=\"../Text/p1.xhtml\"/><navPoint><navLabel><text>Ch 1"
                      "</text></navLabel><content src=\"../Text/c1.xhtml#s\"/><navPoint>"
                      "<navLabel><text>Deep</text></navLabel><content src=\"../Text/c1.xhtml#d\"/>"
                      "</navPoint></navPoint></navPoint><navPoint><navLabel><text>Part II</text>"
                      "</navLabel><content src=\"../Text/p2.xhtml\"/></navPoint></navMap>"
                      "<pageList><pageTarget><navLabel><text>12</text></navLabel>"
                      "<content src=\"../Text/c1.xhtml#p12\"/></pageTarget></pageList></ncx>")
        << "Part I=Text/p1.xhtml|>Ch 1=Text/c1.xhtml#s|>>Deep=Text/c1.xhtml#d|"
           "Part II=Text/p2.xhtml";
    // A path climbing above the archive root and a URL with a scheme both leave the entry with no
    // target, while its label is kept.
    QTest::newRow("target outside the archive leads nowhere")
        << QByteArray("<ncx><navMap><navPoint><navLabel><text>Out</text></navLabel>"
                      "<content src=\"../../../etc/passwd\"/></navPoint><navPoint><navLabel>"
                      "<text>Web</text></navLabel><content src=\"http://example.com/#x\"/>"
                      "</navPoint></navMap></ncx>")
        << "Out=(none)|Web=(none)";
    // Entities are decoded, &nbsp; included, and runs of white space are collapsed and trimmed:
    // the label becomes "Faith & Works—I".
    QTest::newRow("entities and white space in labels")
        << QByteArray("<ncx><navMap><navPoint><navLabel><text>\n  Faith&nbsp;&amp;\n  Works&mdash;"
                      "I </text></navLabel><content src=\"f.xhtml\"/></navPoint></navMap></ncx>")
        << QStringLiteral("Faith & Works\u2014I=OEBPS/f.xhtml");
    // Empty and binary input give no entries rather than an error.
    QTest::newRow("empty") << QByteArray() << "";
    QTest::newRow("binary") << QByteArray("\x00\xff<\x01navLabel", 10) << "";
}

void TestDocumentReader::parseNcx()
{
    QFETCH(QByteArray, ncx);
    QFETCH(QString, entries);
    QCOMPARE(ncxRows(EpubPackage::parseNcx(ncx, "OEBPS/toc.ncx")), entries);
}

void TestDocumentReader::zoomSteps_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("in");
    QTest::addColumn<int>("out");

    // Zoom moves by 2 points each step; zooming out stops at 8, and zooming in has no ceiling, as
    // 400 to 402 shows.
    QTest::newRow("start") << 14 << 16 << 12;
    QTest::newRow("last step down") << 10 << 12 << 8;
    QTest::newRow("floor") << 8 << 10 << 8;
    QTest::newRow("large") << 400 << 402 << 398;
}

void TestDocumentReader::zoomSteps()
{
    QFETCH(int, size);
    QFETCH(int, in);
    QFETCH(int, out);
    QCOMPARE(DocumentRules::zoomedIn(size), in);
    QCOMPARE(DocumentRules::zoomedOut(size), out);
}

void TestDocumentReader::toolProgram_prefersUtilsFolder()
{
    QTemporaryDir utils;
    // A file with the tool's name in the utils folder is enough for it to be chosen, whatever it
    // holds.
    QVERIFY(writeFile(utils.filePath("pdftotext"), "x"));
    // A folder with the tool's name is not taken as the tool, so the bare name is returned for a
    // search of PATH.
    QVERIFY(QDir(utils.path()).mkdir("unzip")); // a folder is no tool

    // A utils folder that does not exist also falls back to the bare name.
    QCOMPARE(DocumentRules::toolProgram("pdftotext", utils.path()), utils.filePath("pdftotext"));
    QCOMPARE(DocumentRules::toolProgram("unzip", utils.path()), QStringLiteral("unzip"));
    QCOMPARE(DocumentRules::toolProgram("pdftotext", utils.filePath("missing")),
             QStringLiteral("pdftotext"));
}

void TestDocumentReader::needsPrivateCopy_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("copy");

    // A space or a leading dash does not need a copy; glob characters ([, ], *, ?) anywhere in the
    // path do, folder names included, since unzip would read them as a pattern.
    QTest::newRow("plain") << "/home/p/library/Romans Study.epub" << false;
    QTest::newRow("leading dash") << "/home/p/library/-notes.epub" << false;
    QTest::newRow("brackets") << "/home/p/library/book[1].epub" << true;
    QTest::newRow("star") << "/home/p/library/a*.epub" << true;
    QTest::newRow("question mark") << "/home/p/library/why?.epub" << true;
    QTest::newRow("in the folder") << "/home/p/[old]/book.epub" << true;
}

void TestDocumentReader::needsPrivateCopy()
{
    QFETCH(QString, path);
    QFETCH(bool, copy);
    QCOMPARE(DocumentRules::needsPrivateCopy(path), copy);
}

void TestDocumentReader::pdfTextPage_escapesAndKeepsTemplate()
{
    // <, & and " are escaped, "%1" stays as written, and newlines and leading blanks are kept for
    // the pre-wrap style.
    QCOMPARE(DocumentRules::pdfTextPage(QStringLiteral("a < b & %1 \"c\"\n  d")),
             QStringLiteral("<html><body style='white-space: pre-wrap; line-height: 1.8; "
                            "font-family: serif;'>a &lt; b &amp; %1 &quot;c&quot;\n  d"
                            "</body></html>"));
}

void TestDocumentReader::pdf_showsTextEscapedWithLineBreaks_data()
{
    QTest::addColumn<QString>("fileName");
    // Names awkward on a command line: a leading dash could be read as an option, and brackets and
    // stars as a pattern; an upper-case suffix must still count as a PDF.
    QTest::newRow("plain name") << "sample.pdf";
    QTest::newRow("upper-case suffix") << "UPPER.PDF";
    QTest::newRow("leading dash") << "-layout.pdf";
    QTest::newRow("wildcard characters") << "study [1] *.pdf";
}

void TestDocumentReader::pdf_showsTextEscapedWithLineBreaks()
{
    QFETCH(QString, fileName);
    QTemporaryDir dir;
    QVERIFY(QFile::copy(m_pdf, dir.filePath(fileName)));
    // Relative to the working directory, as a bare "-layout.pdf" would reach the tool.
    TestUtil::ScopedCurrentDir cwd(dir.path());

    DocumentReader reader(fileName);
    // The path is kept as given, relative to the working directory.
    QCOMPARE(reader.filePath(), fileName);
    // A PDF has no contents list, so its contents button is disabled.
    QVERIFY(!reader.findChild<QPushButton *>("tocButton")->isEnabled());
    QCOMPARE(reader.findChild<QPushButton *>("systemViewerButton")->text(),
             QStringLiteral("Open in System Viewer (Full Layout)"));

    QTRY_VERIFY(!isLoading(reader));
    // The page is read once loading has ended; the check below allows blanks around the line
    // break, which pdftotext may add.
    const QString text = reader.currentText();
    QVERIFY2(text.contains(kPdfFirstLine), qPrintable(text));
    // The tool's line breaks survive only with pre-wrap.
    QVERIFY2(QRegularExpression(QRegularExpression::escape(kPdfFirstLine) + "\\s*\\n\\s*"
                                + QRegularExpression::escape(kPdfSecondLine))
                 .match(text)
                 .hasMatch(),
             qPrintable(text));
}

void TestDocumentReader::pdf_unreadable_showsErrorPage_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("exists");
    // Plain text under a PDF name and a file that does not exist both give the same error page.
    QTest::newRow("text with a pdf suffix") << QByteArray("just some notes\n") << true;
    QTest::newRow("missing file") << QByteArray() << false;
}

void TestDocumentReader::pdf_unreadable_showsErrorPage()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, exists);
    QTemporaryDir dir;
    const QString path = dir.filePath("notes.pdf");
    if (exists)
        QVERIFY(writeFile(path, bytes));

    DocumentReader reader(path);
    QTRY_VERIFY(!isLoading(reader));
    QCOMPARE(reader.currentText(),
             QStringLiteral("PDF Viewing Error\nCould not extract text from this PDF."));
}

void TestDocumentReader::epub_showsContentAndContentsList_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("decoy");
    QTest::newRow("plain name") << "book.epub"
                                << "";
    QTest::newRow("upper-case suffix") << "BOOK.EPUB"
                                       << "";
    QTest::newRow("leading dash") << "-p.epub"
                                  << "";
    // unzip would open "book1.epub" for the pattern "book[1].epub".
    QTest::newRow("brackets beside a look-alike") << "book[1].epub"
                                                  << "book1.epub";
    // unzip would open "bz.epub" for the pattern "b*.epub", so the decoy holds other words to show
    // which book was read.
    QTest::newRow("star beside a look-alike") << "b*.epub"
                                              << "bz.epub";
}

void TestDocumentReader::epub_showsContentAndContentsList()
{
    QFETCH(QString, fileName);
    QFETCH(QString, decoy);
    QTemporaryDir dir;
    QVERIFY(QFile::copy(m_epub, dir.filePath(fileName)));
    if (!decoy.isEmpty())
        QVERIFY(makeEpub(dir.filePath(decoy), "Wrong book"));
    TestUtil::ScopedCurrentDir cwd(dir.path());

    DocumentReader reader(fileName);
    auto *tocButton = reader.findChild<QPushButton *>("tocButton");
    QVERIFY(tocButton->isEnabled());
    QCOMPARE(reader.findChild<QPushButton *>("systemViewerButton")->text(),
             QStringLiteral("Open in System Viewer"));

    QTRY_VERIFY(!isLoading(reader));
    const QString text = reader.currentText();
    QVERIFY2(text.contains("In the beginning"), qPrintable(text.left(200)));
    QVERIFY(text.contains("Grace upon grace."));
    // The decoy's words must not appear, so the chosen file was the one named.
    QVERIFY(!text.contains("Wrong book"));
    // Each entry leads to its chapter, and within it to its anchor.
    QTRY_COMPARE(tocRows(tocListOf(reader)), QStringLiteral("Chapter One=c1|Section Two=c2-sec2"));

    // The contents panel starts hidden and each click of the button toggles it.
    auto *panel = reader.findChild<QWidget *>("tocPanel");
    QVERIFY(panel->isHidden());
    tocButton->click();
    QVERIFY(!panel->isHidden());
    tocButton->click();
    QVERIFY(panel->isHidden());
}

void TestDocumentReader::epub_notAnArchive_showsErrorPage()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("notes.epub");
    QVERIFY(writeFile(path, "not an archive"));

    DocumentReader reader(path);
    QTRY_VERIFY(!isLoading(reader));
    QCOMPARE(reader.currentText(),
             QStringLiteral("EPUB Loading Error\nCould not extract HTML content from this EPUB."));
    // An error page leaves the contents list empty.
    QCOMPARE(tocListOf(reader)->count(), 0);
}

void TestDocumentReader::epub_contentsEntry_scrollsToItsTarget()
{
    DocumentReader reader(m_epub);
    reader.resize(900, 500);
    reader.show();
    QVERIFY(QTest::qWaitForWindowExposed(&reader));
    // Shows the contents list so its rows have on-screen rectangles to click.
    reader.toggleToc();
    QListWidget *list = tocListOf(reader);
    QTRY_COMPARE(list->count(), 2);
    QTRY_VERIFY(!isLoading(reader));
    QTextBrowser *browser = browserOf(reader);
    QScrollBar *scroll = browser->verticalScrollBar();
    // The page arrives after loading ends; the scroll range exists only once it has been laid out.
    QTRY_VERIFY(scroll->maximum() > 0);
    QCOMPARE(scroll->value(), 0);

    auto clickRow = [list](int row) {
        QListWidgetItem *item = list->item(row);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(item).center());
    };
    // Row 1 leads to "#sec2" in the second chapter, which lies below the 200 filler paragraphs, so
    // the view must scroll down.
    clickRow(1); // "#sec2", after the long first chapter
    QVERIFY(scroll->value() > 0);
    QVERIFY(showsAtTop(browser, "Section Two"));
    clickRow(0); // a file name alone: the start of its chapter
    QVERIFY(showsAtTop(browser, "Chapter One"));
    QVERIFY(scroll->value() < 10);
}

void TestDocumentReader::zoom_stopsAtEightAndGrowsWithoutCeiling()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("plain.txt");
    QVERIFY(writeFile(path, "x"));
    DocumentReader reader(path);
    QTextBrowser *browser = browserOf(reader);
    // A plain-text file opens in Georgia at 14 points.
    QCOMPARE(browser->font().family(), QStringLiteral("Georgia"));
    QCOMPARE(browser->font().pointSize(), 14);
    // Other files get no viewer button and no tool.
    QVERIFY(!reader.findChild<QPushButton *>("systemViewerButton"));
    // A plain-text file starts no QProcess, unlike PDF and EPUB files.
    QVERIFY(reader.findChildren<QProcess *>().isEmpty());

    auto *out = reader.findChild<QPushButton *>("zoomOutButton");
    auto *in = reader.findChild<QPushButton *>("zoomInButton");
    // The zoom-out button is labelled with an em dash, U+2014.
    QCOMPARE(out->text(), QString(QChar(0x2014)));
    QList<int> sizes;
    for (int i = 0; i < 4; ++i) {
        out->click();
        sizes << reader.fontSize();
    }
    // 14 → 12 → 10 → 8, then 8 again: the floor holds.
    QCOMPARE(sizes, QList<int>({12, 10, 8, 8}));
    QCOMPARE(browser->font().pointSize(), 8);
    QCOMPARE(browser->font().family(), QStringLiteral("Arial"));

    for (int i = 0; i < 100; ++i)
        in->click();
    // 100 steps of 2 from 8 give 8 + 200 = 208, with no cap.
    QCOMPARE(reader.fontSize(), 208);
    QCOMPARE(browser->font().pointSize(), 208);
}

void TestDocumentReader::toolNotStartable_showsErrorPage_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("page");
    QTest::newRow("pdf") << "pdftotext"
                         << "sample.pdf"
                         << "PDF Viewing Error\nCould not extract text from this PDF.";
    QTest::newRow("epub") << "unzip"
                          << "book.epub"
                          << "EPUB Loading Error\nCould not extract HTML content from this EPUB.";
}

void TestDocumentReader::toolNotStartable_showsErrorPage()
{
    QFETCH(QString, tool);
    QFETCH(QString, fileName);
    QFETCH(QString, page);
    // A bundled tool that exists but cannot be run: it is chosen before the search path.
    QTemporaryDir utils;
    // Owner read and write only, with no execute bit, so starting the bundled tool fails; the
    // reader chooses it over a working tool on PATH.
    QVERIFY(writeFile(utils.filePath(tool), "not a program"));
    QFile(utils.filePath(tool)).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    DocumentReader::setUtilsFolder(utils.path());

    DocumentReader reader(m_dir.filePath(fileName));
    QTRY_VERIFY(!isLoading(reader));
    QCOMPARE(reader.currentText(), page);
    QCOMPARE(tocListOf(reader)->count(), 0);
    // The failed process is removed through the event loop, hence the retrying check.
    QTRY_VERIFY(reader.findChildren<QProcess *>().isEmpty());
}

void TestDocumentReader::closeWhileExtracting_endsTool_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("tools");
    // tools is how many tool processes run at once while the file blocks them.
    QTest::newRow("pdf text") << "blocked.pdf" << 1;
    // The book's member list comes first; everything else waits for it.
    QTest::newRow("epub member list") << "blocked.epub" << 1;
}

void TestDocumentReader::closeWhileExtracting_endsTool()
{
#ifdef Q_OS_UNIX
    QFETCH(QString, fileName);
    QFETCH(int, tools);
    // The tools wait on a pipe with no writer for as long as they are let run.
    QTemporaryDir dir;
    const QString path = dir.filePath(fileName);
    // mkfifo makes a named pipe; a tool opening it for reading waits until a writer appears, so it
    // never finishes on its own.
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);

    auto reader = std::make_unique<DocumentReader>(path);
    // The processes are found right after construction, so the reader starts its tools in its
    // constructor.
    const QList<QProcess *> processes = reader->findChildren<QProcess *>();
    QCOMPARE(processes.size(), tools);
    QList<qint64> pids;
    QList<QPointer<QProcess>> watches;
    for (QProcess *process : processes) {
        // A running process has a pid to check after the reader is gone.
        QTRY_COMPARE(process->state(), QProcess::Running);
        pids << process->processId();
        watches << process;
    }

    // The reader ends its tools itself, before QProcess would have to.
    QTest::failOnWarning(QRegularExpression("Destroyed while process"));
    // QTest::failOnWarning turns QProcess's warning about being destroyed while still running into
    // a failure, so the reader must end its tools before deleting them.
    reader.reset();
    for (const QPointer<QProcess> &watch : watches)
        QVERIFY(watch.isNull());
    // Ended and reaped: no such process is left.
    for (qint64 pid : pids) {
        // kill with signal 0 only checks whether the pid exists; ESRCH means it does not, which
        // needs the child to have been reaped as well as ended, since an unreaped child still
        // holds its pid.
        QCOMPARE(::kill(pid_t(pid), 0), -1);
        QCOMPARE(errno, ESRCH);
    }
    // Delivers anything the reader posted while it was being destroyed, so it runs within this
    // test.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
#else
    QSKIP("Needs a named pipe to hold the tools");
#endif
}

void TestDocumentReader::page_builtInBackgroundWithSameText_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QStringList>("chapters");
    QTest::newRow("pdf") << "sample.pdf" << QStringList();
    QTest::newRow("epub") << "book.epub" << QStringList({"OEBPS/chap1.xhtml", "OEBPS/chap2.xhtml"});
}

void TestDocumentReader::page_builtInBackgroundWithSameText()
{
    QFETCH(QString, fileName);
    QFETCH(QStringList, chapters);
    const QString path = m_dir.filePath(fileName);
    // Built on this thread with the same rules, as the page the reader should build in the
    // background; both books hold "Grace".
    const QString expected = textBuiltAtOnce(path, chapters);
    QVERIFY(expected.contains("Grace"));

    DocumentReader reader(path);
    // Loading is asynchronous: it is still under way right after construction.
    QVERIFY(reader.isLoading());
    QTRY_VERIFY(!reader.isLoading());
    QCOMPARE(reader.currentText(), expected);
    QTextBrowser *browser = browserOf(reader);
    QCOMPARE(browser->toPlainText(), expected);
    // The page follows the zoom like one set on the browser directly.
    QCOMPARE(browser->document()->defaultFont().family(), QStringLiteral("Georgia"));
    // Zooming from 14 to 16 must reach the page's document font as well as the browser's.
    reader.zoomIn();
    QCOMPARE(browser->document()->defaultFont().pointSize(), 16);
    // The busy bar is hidden once loading has ended.
    QVERIFY(reader.findChild<QProgressBar *>("loadingBar")->isHidden());
}

void TestDocumentReader::epub_pastTextLimit_showsMessageNotContent()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("long.epub");
    // A small archive whose chapters unpack to half as much again as the limit: the tool is
    // still writing when the reader stops it.
    const QByteArray half = longChapter(DocumentRules::kMaxTextBytes / 2);
    // Each chapter is half the limit, so three of them unpack to one and a half times the limit.
    QVERIFY(TestUtil::zipEpub(
        path,
        {{"OEBPS/chap1.xhtml", half}, {"OEBPS/chap2.xhtml", half}, {"OEBPS/chap3.xhtml", half}}));
    // Repeated text compresses well, so the archive is small although its text is large.
    QVERIFY(QFileInfo(path).size() < 4 * 1024 * 1024);

    // The stopped tool is let go without a wait on the GUI thread.
    QTest::failOnWarning(QRegularExpression("Destroyed while process"));
    // The stopped tool is let go with no wait, so no "Destroyed while process" warning may appear.
    DocumentReader reader(path);
    QTRY_VERIFY_WITH_TIMEOUT(!reader.isLoading(), 30000);
    // This message states a 32 MB limit for EPUBs.
    const QString message =
        "EPUB Too Large\nThis book holds more than 32 MB of text, the most the reader opens. "
        "Open it in the system viewer instead.";
    QCOMPARE(reader.currentText(), message);
    QCOMPARE(browserOf(reader)->toPlainText(), message);
    QTRY_VERIFY(reader.findChildren<QProcess *>().isEmpty());
    // Nothing is being parsed behind the message.
    QVERIFY(!reader.findChild<QFutureWatcherBase *>());

    // The figure in the message comes from the byte count passed in: 64 × 1024 × 1024 bytes is
    // shown as "64 MB".
    QCOMPARE(DocumentRules::tooLargePage(DocumentRules::DocumentType::Pdf, 64 * 1024 * 1024),
             QStringLiteral("<div style='text-align:center; padding-top: 100px;'><h3>PDF Too "
                            "Large</h3><p>This PDF holds more than 64 MB of text, the most the "
                            "reader opens. Open it in the system viewer instead.</p></div>"));
}

void TestDocumentReader::closeWhileBuildingPage_isSafe()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("long.epub");
    // Long enough that parsing it takes a while after unzip is done.
    QVERIFY(TestUtil::zipEpub(path, {{"OEBPS/chap1.xhtml", longChapter(8 * 1024 * 1024)}}));

    // An 8 MiB chapter leaves unzip done while the page is still being parsed in the thread pool.
    auto reader = std::make_unique<DocumentReader>(path);
    // Waits until a future watcher appears (parsing has started) or loading has already ended.
    QTRY_VERIFY_WITH_TIMEOUT(reader->findChild<QFutureWatcherBase *>() || !reader->isLoading(),
                             30000);
    // The reader must be caught mid-parse; if loading had already ended, the close would test
    // nothing.
    QVERIFY(reader->isLoading());
    // The worker keeps running after the reader is destroyed; the pool is drained and posted
    // events are delivered, so any result the worker sends back arrives within this test.
    reader.reset();
    // The worker finishes on its own; its page must reach nobody.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void TestDocumentReader::slowLoad_showsBusyBarUntilDone()
{
#ifdef Q_OS_UNIX
    // pdftotext waits on a pipe until the test opens and closes its writing end.
    QTemporaryDir dir;
    const QString path = dir.filePath("slow.pdf");
    // pdftotext opens the pipe for reading and waits for a writer.
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);

    DocumentReader reader(path);
    auto *bar = reader.findChild<QProgressBar *>("loadingBar");
    QVERIFY(bar->isHidden());
    // The bar starts hidden and appears later while the tool is still waiting.
    QTRY_VERIFY(!bar->isHidden());
    QVERIFY(reader.isLoading());

    // Opening the writing end lets the tool's open finish; closing it at once gives the tool an
    // empty file, so extraction fails.
    const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY);
    QVERIFY(writer >= 0);
    ::close(writer);
    // Loading ends with the error page and the bar is hidden again.
    QTRY_VERIFY(!reader.isLoading());
    QVERIFY(bar->isHidden());
    QCOMPARE(reader.currentText(),
             QStringLiteral("PDF Viewing Error\nCould not extract text from this PDF."));
#else
    QSKIP("Needs a named pipe to hold the tool");
#endif
}

void TestDocumentReader::epub3_readsSpineOrderWithTitleAndNavContents()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Grace3.epub");
    // zipInOrder keeps the archive order alpha, beta, nav, gamma, which differs from the spine
    // order gamma, alpha, beta.
    QVERIFY(zipInOrder(
        path, spineBook(packageFile(kSpineManifest, kSpine), dir.filePath("outside.png"))));

    DocumentReader reader(path);
    // The spy is connected after construction, yet the title arrives once, later, so the package
    // is read after the constructor returns.
    QSignalSpy titles(&reader, &DocumentReader::titleChanged);
    QTRY_VERIFY(!reader.isLoading());
    const QString text = reader.currentText();
    const qsizetype one = text.indexOf("Chapter One");
    const qsizetype two = text.indexOf("Chapter Two");
    const qsizetype three = text.indexOf("Chapter Three");
    QVERIFY2(one >= 0 && one < two && two < three, qPrintable(text.left(300)));
    // The contents page also says "Chapter One"; one occurrence shows that it was left out of the
    // text.
    QCOMPARE(text.count("Chapter One"), 1);
    // The contents page lies outside the spine: it is the contents list, not the text.
    QVERIFY(!text.contains(kContentsPageWords));

    QCOMPARE(titles.count(), 1);
    QCOMPARE(titles.at(0).at(0).toString(), QStringLiteral("Grace Abounding"));
    QCOMPARE(reader.title(), QStringLiteral("Grace Abounding"));
    // Title and creator are joined by an em dash.
    QCOMPARE(reader.findChild<QLabel *>("documentName")->text(),
             QStringLiteral("Grace Abounding \u2014 John Bunyan"));
    // Anchors number chapters by spine position, so gamma is c1; the nested entry is indented with
    // two em spaces (U+2003) and leads to c3-deep.
    QTRY_COMPARE(tocRows(tocListOf(reader)),
                 QStringLiteral("Chapter One=c1|Chapter Two=c2|Chapter Three=c3|"
                                "\u2003\u2003The Deep River=c3-deep"));
}

void TestDocumentReader::epub2_ncxOnly_givesNestedContents()
{
    // An EPUB 2 book with an NCX and no nav page; the NCX nests Application under First Sermon.
    const QByteArray ncx =
        "<?xml version=\"1.0\"?><ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" "
        "version=\"2005-1\"><docTitle><text>Sermons</text></docTitle><navMap>"
        "<navPoint id=\"p1\"><navLabel><text>First Sermon</text></navLabel>"
        "<content src=\"Text/one.html\"/><navPoint id=\"p1a\"><navLabel><text>Application"
        "</text></navLabel><content src=\"Text/one.html#apply\"/></navPoint></navPoint>"
        "<navPoint id=\"p2\"><navLabel><text>Second Sermon</text></navLabel>"
        "<content src=\"Text/two.html\"/></navPoint></navMap></ncx>";
    const QByteArray package =
        "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\">"
        "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Village Sermons"
        "</dc:title></metadata><manifest>"
        "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>"
        "<item id=\"s2\" href=\"Text/two.html\" media-type=\"application/xhtml+xml\"/>"
        "<item id=\"s1\" href=\"Text/one.html\" media-type=\"application/xhtml+xml\"/>"
        "</manifest><spine toc=\"ncx\"><itemref idref=\"s1\"/><itemref idref=\"s2\"/></spine>"
        "</package>";
    QTemporaryDir dir;
    const QString path = dir.filePath("village.epub");
    // The manifest lists two before one, and so does the archive, but the spine puts one first,
    // and the text follows the spine.
    QVERIFY(zipInOrder(path,
                       {{"META-INF/container.xml", kContainer},
                        {"OEBPS/content.opf", package},
                        {"OEBPS/toc.ncx", ncx},
                        {"OEBPS/Text/two.html", xhtml("<h1>Second Sermon</h1>")},
                        {"OEBPS/Text/one.html",
                         xhtml("<h1>First Sermon</h1><h2 id=\"apply\">Application</h2>")}}));

    DocumentReader reader(path);
    QTRY_VERIFY(!reader.isLoading());
    QVERIFY2(reader.currentText().startsWith("First Sermon\nApplication\nSecond Sermon"),
             qPrintable(reader.currentText()));
    // With no creator in the metadata, the name label shows the title alone.
    QCOMPARE(reader.title(), QStringLiteral("Village Sermons"));
    QCOMPARE(reader.findChild<QLabel *>("documentName")->text(), QStringLiteral("Village Sermons"));
    QTRY_COMPARE(tocRows(tocListOf(reader)),
                 QStringLiteral("First Sermon=c1|\u2003\u2003Application=c1-apply|"
                                "Second Sermon=c2"));
}

void TestDocumentReader::epub_readingOrder_data()
{
    QTest::addColumn<QList<Member>>("members");
    // Words that must appear in this order; "!" before words that must not appear at all.
    QTest::addColumn<QStringList>("reading");

    const QString outside = QStringLiteral("/nonexistent/outside.png");
    const QList<Member> book = spineBook(packageFile(kSpineManifest, kSpine), outside);
    // Returns the book with one member's bytes replaced, or with that member left out when bytes
    // is a null QByteArray, as the "no container" row passes.
    auto with = [&book](const QString &name, const QByteArray &bytes) {
        QList<Member> changed;
        for (const Member &member : book) {
            if (member.first != name)
                changed << member;
            else if (!bytes.isNull())
                changed << Member(name, bytes);
        }
        return changed;
    };
    // Archive order, which a book with no usable package is read in: alpha, beta, the contents
    // page, then gamma.
    const QStringList archiveOrder = {"Chapter Two", "Chapter Three", kContentsPageWords,
                                      "Chapter One"};

    QTest::newRow("spine order, contents page outside it")
        << book
        << QStringList({"Chapter One", "Chapter Two", "Chapter Three", "!" + kContentsPageWords});
    // Once the contents page is in the spine it is read as a chapter, first here.
    QTest::newRow("contents page in the spine is a chapter")
        << with("OEBPS/content.opf",
                packageFile(kSpineManifest, "<itemref idref=\"nav\"/>" + kSpine))
        << QStringList({kContentsPageWords, "Chapter One", "Chapter Two", "Chapter Three"});
    // The part marked linear="no" moves to the end of the reading order.
    QTest::newRow("non-linear part last")
        << with("OEBPS/content.opf",
                packageFile(kSpineManifest,
                            "<itemref idref=\"g\"/><itemref idref=\"a\" "
                            "linear=\"no\"/><itemref idref=\"b\"/>"))
        << QStringList({"Chapter One", "Chapter Three", "Chapter Two"});
    // A manifest item whose file is missing leaves a line naming that file in its place, while an
    // idref naming no manifest item ("nobody") is skipped without a trace.
    QTest::newRow("spine names a missing file")
        << with("OEBPS/content.opf",
                packageFile(kSpineManifest
                                + "<item id=\"lost\" href=\"text/lost.xhtml\" "
                                  "media-type=\"application/xhtml+xml\"/>",
                            "<itemref idref=\"g\"/><itemref idref=\"lost\"/>"
                            "<itemref idref=\"nobody\"/><itemref idref=\"a\"/>"
                            "<itemref idref=\"b\"/>"))
        << QStringList({"Chapter One", "This part of the book is missing: OEBPS/text/lost.xhtml",
                        "Chapter Two", "Chapter Three"});
    // Without a readable package the book is read as it lies in the archive.
    QTest::newRow("no container") << with("META-INF/container.xml", QByteArray()) << archiveOrder;
    // Each of these rows leaves no usable package, so the reader falls back to archive order.
    QTest::newRow("container names a missing package") << with(
        "META-INF/container.xml", QByteArray(kContainer).replace("content.opf", "missing.opf"))
                                                       << archiveOrder;
    // The package is cut at 300 bytes, in the middle of its markup.
    QTest::newRow("broken package")
        << with("OEBPS/content.opf", packageFile(kSpineManifest, kSpine).left(300)) << archiveOrder;
    QTest::newRow("package that is no XML at all")
        << with("OEBPS/content.opf", QByteArray("\x00\x01\xff\xfe garbage", 12)) << archiveOrder;
    // A spine whose only file is missing falls back to archive order rather than showing a lone
    // missing-part line.
    QTest::newRow("spine of only missing files") << with(
        "OEBPS/content.opf",
        packageFile("<item id=\"x\" href=\"x.xhtml\" media-type=\"application/xhtml+xml\"/>",
                    "<itemref idref=\"x\"/>")) << archiveOrder;
    QByteArray deepNav =
        "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\" "
        "xmlns:epub=\"http://www.idpf.org/2007/ops\"><body><nav epub:type=\"toc\">";
    // 20000 nested lists, none of them closed; the contents must not stop the book from loading.
    for (int i = 0; i < 20000; ++i)
        deepNav += "<ol><li><a href=\"text/alpha.xhtml\">Level</a>";
    QTest::newRow("contents nested 20000 deep")
        << with("OEBPS/nav.xhtml", deepNav)
        << QStringList({"Chapter One", "Chapter Two", "Chapter Three"});
    QByteArray deepChapter;
    for (int i = 0; i < 20000; ++i)
        deepChapter += "<div>";
    deepChapter += "Deep inside";
    for (int i = 0; i < 20000; ++i)
        deepChapter += "</div>";
    // 20000 nested divs must still give the words inside them, in order.
    QTest::newRow("chapter nested 20000 deep")
        << with("OEBPS/text/alpha.xhtml", xhtml("<h1>Chapter Two</h1>" + deepChapter))
        << QStringList({"Chapter One", "Chapter Two", "Deep inside", "Chapter Three"});
    // HTML that is not well-formed XML is still read for its words.
    QTest::newRow("chapter that is no XML")
        << with("OEBPS/text/alpha.xhtml",
                QByteArray("<html><body><h1>Chapter Two</h1><p>Unclosed<br>tags & all</body>"))
        << QStringList({"Chapter One", "Chapter Two", "Unclosed", "tags & all", "Chapter Three"});
}

void TestDocumentReader::epub_readingOrder()
{
    QFETCH(QList<Member>, members);
    QFETCH(QStringList, reading);
    QTemporaryDir dir;
    const QString path = dir.filePath("book.epub");
    QVERIFY(zipInOrder(path, members));

    DocumentReader reader(path);
    QTRY_VERIFY_WITH_TIMEOUT(!reader.isLoading(), 20000);
    const QString text = reader.currentText();
    qsizetype from = 0;
    // "!" entries are checked anywhere in the text and do not move the search position.
    for (const QString &words : reading) {
        if (words.startsWith('!')) {
            QVERIFY2(!text.contains(words.mid(1)), qPrintable(words));
            continue;
        }
        // Each entry is searched for after the end of the previous match, so the words must appear
        // in the order listed.
        const qsizetype at = text.indexOf(words, from);
        QVERIFY2(at >= 0, qPrintable(words + " in order in: " + text.left(400)));
        from = at + words.size();
    }
}

void TestDocumentReader::epub_listedSizesThatLie_readOneByOne()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("lying.epub");
    QVERIFY(zipInOrder(
        path, spineBook(packageFile(kSpineManifest, kSpine), dir.filePath("outside.png"))));
    // The central directory claims a size for one chapter that its data does not have, so
    // the chapters read together cannot be told apart by their sizes.
    QByteArray archive = TestUtil::readFile(path);
    // Finds the central directory record of one chapter. Each record starts with the signature
    // "PK\x01\x02", holds its name length as two little-endian bytes at offsets 28 and 29, and its
    // name at offset 46; the last match is kept.
    const QByteArray name = "OEBPS/text/alpha.xhtml";
    qsizetype entry = -1;
    for (qsizetype at = archive.indexOf("PK\x01\x02"); at >= 0;
         at = archive.indexOf("PK\x01\x02", at + 4)) {
        const int nameLength = uchar(archive[at + 28]) | uchar(archive[at + 29]) << 8;
        if (archive.mid(at + 46, nameLength) == name)
            entry = at;
    }
    QVERIFY(entry > 0);
    // The uncompressed size is a little-endian field starting at offset 24, so adding 1 to byte 25
    // adds 256 bytes to the size listed.
    archive[entry + 25] = char(archive[entry + 25] + 1); // 256 bytes more
    QVERIFY(writeFile(path, archive));

    DocumentReader reader(path);
    QTRY_VERIFY_WITH_TIMEOUT(!reader.isLoading(), 20000);
    const QString text = reader.currentText();
    const qsizetype one = text.indexOf("Chapter One");
    const qsizetype two = text.indexOf("Alpha words.");
    const qsizetype three = text.indexOf("Beta words.");
    // The order stays right although a listed size is wrong, so the chapters are taken out one by
    // one rather than split by their sizes.
    QVERIFY2(one >= 0 && one < two && two < three, qPrintable(text.left(300)));
}

void TestDocumentReader::epub_link_jumpsToChapterAndAnchor()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Grace3.epub");
    QVERIFY(zipInOrder(
        path, spineBook(packageFile(kSpineManifest, kSpine), dir.filePath("outside.png"))));
    DocumentReader reader(path);
    reader.resize(900, 500);
    reader.show();
    QVERIFY(QTest::qWaitForWindowExposed(&reader));
    QTRY_VERIFY(!reader.isLoading());
    QTextBrowser *browser = browserOf(reader);
    QScrollBar *scroll = browser->verticalScrollBar();
    QTRY_VERIFY(scroll->maximum() > 0);
    QCOMPARE(scroll->value(), 0);

    // A click on the link in chapter one (gamma) lands on the anchor in chapter three (beta).
    QTextCursor link = browser->document()->find("the deep river");
    // The link must be a real anchor in the page, not just text.
    QVERIFY(!link.isNull());
    QVERIFY(link.charFormat().isAnchor());
    // Three characters in, so the click lands inside the link's text.
    link.setPosition(link.selectionStart() + 3);
    const QPoint at = browser->cursorRect(link).center();
    QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, at);
    QTRY_VERIFY(scroll->value() > 0);
    QVERIFY2(
        showsAtTop(browser, "The Deep River"),
        qPrintable(QString("%1 vs %2").arg(scroll->value()).arg(topOf(browser, "The Deep River"))));

    // The contents lead to a chapter's start and to an anchor inside it.
    QListWidget *list = tocListOf(reader);
    QTRY_COMPARE(list->count(), 4);
    // Called directly with the rows: row 1 is the start of alpha, row 3 the "#deep" anchor in
    // beta, and row 0 gamma at the top.
    reader.onTocItemClicked(list->item(1));
    QVERIFY(showsAtTop(browser, "Chapter Two"));
    reader.onTocItemClicked(list->item(3));
    QVERIFY(showsAtTop(browser, "The Deep River"));
    reader.onTocItemClicked(list->item(0));
    QVERIFY(scroll->value() < 10);
}

void TestDocumentReader::epub_image_fromBookShownFromOutsideRefused()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Grace3.epub");
    // A real image where the book's outward paths point.
    const QString outside = dir.filePath("outside.png");
    QVERIFY(writeFile(outside, pngBytes(77, 33, Qt::red)));
    QVERIFY(zipInOrder(path, spineBook(packageFile(kSpineManifest, kSpine), outside)));

    DocumentReader reader(path);
    reader.resize(900, 600);
    reader.show();
    QVERIFY(QTest::qWaitForWindowExposed(&reader));
    QTRY_VERIFY(!reader.isLoading());
    QTextDocument *document = browserOf(reader)->document();

    QStringList names;
    // The formats list each image once; only the dove may be among them.
    for (const QTextFormat &format : document->allFormats()) {
        if (format.isImageFormat())
            names << format.toImageFormat().name();
    }
    // The book's image is given an internal name, and the two outside ones are not added at all.
    QCOMPARE(names, QStringList({"book-image:0"}));
    const QImage shown =
        document->resource(QTextDocument::ImageResource, QUrl("book-image:0")).value<QImage>();
    // 40 × 30 and white is the dove from the book, not the 77 × 33 red image written outside it.
    QCOMPARE(shown.size(), QSize(40, 30));
    QCOMPARE(shown.pixelColor(0, 0), QColor(Qt::white));
    // The refused ones leave their words, and nothing was asked for in their place.
    const QString text = reader.currentText();
    // A refused image leaves its alt text in brackets; the shown image leaves none.
    QVERIFY2(text.contains("[Climbing out]") && text.contains("[Outside]"), qPrintable(text));
    QVERIFY(!text.contains("[Dove]"));
}

void TestDocumentReader::pdf_titleAndPageCount_fromPdfinfo()
{
    // Title and page count come from pdfinfo, so the test is skipped where it is not installed.
    if (QStandardPaths::findExecutable("pdfinfo").isEmpty())
        QSKIP("pdfinfo (Debian package poppler-utils) is not installed");
    QTemporaryDir dir;
    const QString titled = dir.filePath("romans-notes.pdf");
    {
        // The writer and painter are scoped so the PDF is finished and closed before the reader
        // opens it.
        QPdfWriter writer(titled);
        writer.setTitle(QStringLiteral("Notes on Romans \u2014 Grace"));
        QPainter painter(&writer);
        for (int page = 1; page <= 3; ++page) {
            if (page > 1)
                writer.newPage();
            painter.drawText(200, 200, QStringLiteral("Page %1").arg(page));
        }
    }

    DocumentReader reader(titled);
    QSignalSpy titles(&reader, &DocumentReader::titleChanged);
    auto *name = reader.findChild<QLabel *>("documentName");
    auto *details = reader.findChild<QLabel *>("documentDetails");
    // Until pdfinfo answers, the name label shows the file name.
    QCOMPARE(name->text(), QStringLiteral("romans-notes.pdf"));
    QTRY_COMPARE(titles.count(), 1);
    QCOMPARE(titles.at(0).at(0).toString(), QStringLiteral("Notes on Romans \u2014 Grace"));
    QCOMPARE(reader.title(), QStringLiteral("Notes on Romans \u2014 Grace"));
    QCOMPARE(name->text(), QStringLiteral("Notes on Romans \u2014 Grace"));
    // The page count is plural for 3 pages; the untitled PDF below shows the singular "1 page".
    QCOMPARE(details->text(), QStringLiteral("3 pages"));
    QVERIFY(!details->isHidden());
    QVERIFY(reader.currentText().contains("Page 3"));

    // Without a title the file name stays; the page count is shown all the same.
    DocumentReader untitled(m_pdf);
    QSignalSpy untitledTitles(&untitled, &DocumentReader::titleChanged);
    auto *untitledDetails = untitled.findChild<QLabel *>("documentDetails");
    QTRY_COMPARE(untitledDetails->text(), QStringLiteral("1 page"));
    QCOMPARE(untitled.findChild<QLabel *>("documentName")->text(), QStringLiteral("sample.pdf"));
    QCOMPARE(untitled.title(), QStringLiteral("sample.pdf"));
    // A PDF with no title keeps its file name and emits no titleChanged.
    QCOMPARE(untitledTitles.count(), 0);
}

QTEST_MAIN(TestDocumentReader)
#include "tst_documentreader.moc"
